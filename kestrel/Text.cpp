/*
 * Holds text helpers: Base64 of the UTF-8 bytes of a text, and a French date and time built with
 * QLocale.
 */
#include "Text.h"

#include <QLocale>

QString Text::stringFromBase64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString Text::frenchDateTime(const QDateTime& date, const QString& separator, bool abbreviated, bool withSeconds)
{
    if (!date.isValid())
        return QString();
    // Built once, on the first call. Only the date part uses it; the time part is purely numeric.
    static const QLocale french(QLocale::French, QLocale::France);
    const QString datePart = french.toString(date.date(), abbreviated ? QStringLiteral("ddd d MMM yyyy")
                                                                      : QStringLiteral("dddd d MMMM yyyy"));
    const QString timePart = date.time().toString(withSeconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return datePart + separator + timePart;
}
