#pragma once

#include "kestrel_export.h"

#include <QDateTime>
#include <QString>

class KESTREL_EXPORT Text
{
public:
    /** Base64 (standard alphabet, padded, no line breaks) of the UTF-8 bytes of text. */
    static QString stringFromBase64(const QString& text);

    /**
     * The date as French text, in the date's own time zone, with French day
     * and month names from QLocale:
     *   abbreviated false, withSeconds true:  "mardi 2 juin 2026 - 10:20:30"
     *   abbreviated false, withSeconds false: "mardi 2 juin 2026 - 10:20"
     *   abbreviated true,  withSeconds true:  "mar. 2 juin 2026 - 10:20:30"
     * abbreviated selects the short day and month names, withSeconds adds the
     * seconds to the time. separator stands between date and time.
     * An invalid date gives an empty text.
     */
    static QString frenchDateTime(const QDateTime& date, const QString& separator, bool abbreviated, bool withSeconds);
};
