#pragma once

#include "plico_export.h"

#include <QString>

/** The library's own version. */
class PLICO_EXPORT Plico
{
public:
    Plico();

    /** "1.1.0" */
    static QString version();
    /** The build number, "202605202021". */
    static QString build();
    /** "1.1.0 (202605202021)" */
    static QString fullVersion();
};
