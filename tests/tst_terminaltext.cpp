/*
 * Table-driven check of TerminalText, where each row pairs a message with the text expected once
 * it is sanitized. The same rows also check needsSanitizing against whether sanitize changed
 * anything.
 */
#include "TerminalText.h"

#include <QtTest>

// What may reach a terminal from a message: every control that could move
// the cursor, end a line or start an escape sequence, and every character
// that reorders the text around it, comes out as something visible.
class TestTerminalText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sanitize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printed");
        // ASCII, accented Latin letters and CJK characters pass through unchanged, so only control
        // and direction characters are replaced.
        QTest::newRow("plain text unchanged") << QStringLiteral("Invoice 2025 \u00e9t\u00e9 \u65e5\u672c")
                                              << QStringLiteral("Invoice 2025 \u00e9t\u00e9 \u65e5\u672c");
        QTest::newRow("tab kept") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
        // C0 controls map into the Control Pictures block by adding 0x2400 to the code point: line
        // feed 0x0A becomes U+240A, and ESC 0x1B and BEL 0x07 in the escape row become U+241B and
        // U+2407.
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a\u240ab");
        QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("a\u240db");
        QTest::newRow("NUL") << QString(QChar(0)) << QStringLiteral("\u2400");
        QTest::newRow("escape sequence") << QStringLiteral("\x1b]0;pwned\x07")
                                         << QStringLiteral("\u241b]0;pwned\u2407");
        QTest::newRow("unit separator") << QStringLiteral("\x1f") << QStringLiteral("\u241f");
        // DEL 0x7F does not follow that offset and gets its own picture, U+2421.
        QTest::newRow("DEL") << QStringLiteral("\x7f") << QStringLiteral("\u2421");
        // C1 controls have no picture and become U+FFFD; the rows at 0x85, 0x9B and 0x9F cover the
        // range, and the no-break space at 0xA0 just past it is kept.
        QTest::newRow("C1 next line") << QStringLiteral("a\u0085b") << QStringLiteral("a\ufffdb");
        QTest::newRow("C1 CSI") << QStringLiteral("\u009b31m") << QStringLiteral("\ufffd31m");
        QTest::newRow("C1 upper bound") << QStringLiteral("\u009f") << QStringLiteral("\ufffd");
        QTest::newRow("no-break space kept") << QStringLiteral("\u00a0") << QStringLiteral("\u00a0");
        // Embedding, override and isolate characters are written out as "<U+" plus four uppercase
        // hex digits and ">", so they are shown instead of reordering the text.
        QTest::newRow("right-to-left override")
            << QStringLiteral("invoice\u202efdp.exe") << QStringLiteral("invoice<U+202E>fdp.exe");
        QTest::newRow("every embedding and override") << QStringLiteral("\u202a\u202b\u202c\u202d\u202e")
                                                      << QStringLiteral("<U+202A><U+202B><U+202C><U+202D><U+202E>");
        QTest::newRow("every isolate") << QStringLiteral("\u2066\u2067\u2068\u2069")
                                       << QStringLiteral("<U+2066><U+2067><U+2068><U+2069>");
        // These are the code points just outside U+202A..U+202E and U+2066..U+2069, which pins
        // both ends of each replaced range.
        QTest::newRow("neighbours of the bidi ranges kept")
            << QStringLiteral("\u2029\u202f\u2065\u206a") << QStringLiteral("\u2029\u202f\u2065\u206a");
        QTest::newRow("empty") << QString() << QString();
    }

    void sanitize()
    {
        QFETCH(QString, text);
        QFETCH(QString, printed);
        QCOMPARE(TerminalText::sanitize(text), printed);
        // needsSanitizing must answer true exactly when sanitize would change the text, and false
        // for the empty string.
        QCOMPARE(TerminalText::needsSanitizing(text), text != printed);
    }
};

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_terminaltext.moc"
