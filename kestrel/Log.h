#pragma once

#include "kestrel_export.h"

#include <QStringList>

class KESTREL_EXPORT Log
{
public:
    /** The supported language codes, in the "en_US" form: "en_US", "fr_FR". */
    static QStringList languages();
};
