/*
 * Checks text one UTF-16 unit at a time and rebuilds it only when needsSanitizing finds a unit
 * that isUnsafe: a C0 control other than TAB, DEL, a C1 control, or a bidi embedding, override or
 * isolate. Text with none of these comes back unchanged.
 */
#include "TerminalText.h"

namespace {

bool isBidiControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isUnsafe(char16_t c)
{
    return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || isBidiControl(c);
}

} // namespace

namespace TerminalText {

bool needsSanitizing(const QString& text)
{
    for (const QChar c : text) {
        if (isUnsafe(c.unicode()))
            return true;
    }
    return false;
}

QString sanitize(const QString& text)
{
    if (!needsSanitizing(text))
        return text;
    QString result;
    // The extra 16 leaves room for bidi controls, each of which grows from one unit to the eight
    // of "<U+202E>".
    result.reserve(text.size() + 16);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // Control pictures sit at 0x2400 plus the code: a line feed, 0x0A, becomes U+240A.
        if (c < 0x20 && c != u'\t')
            result.append(QChar(char16_t(0x2400 + c)));
        else if (c == 0x7F)
            result.append(QChar(char16_t(0x2421)));
        else if (c >= 0x80 && c <= 0x9F)
            result.append(QChar::ReplacementCharacter);
        else if (isBidiControl(c))
            result.append(QStringLiteral("<U+%1>").arg(QString::number(uint(c), 16).toUpper()));
        else
            result.append(qc);
    }
    return result;
}

} // namespace TerminalText
