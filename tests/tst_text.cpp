/*
 * Table-driven tests of two Text helpers. stringFromBase64 turns a string's UTF-8 bytes into
 * standard Base64. frenchDateTime writes a date in French with a chosen separator, full or
 * abbreviated names, and optional seconds. Each *_data slot builds named rows that the matching
 * slot fetches and compares.
 */
#include "Text.h"

#include <QtTest>

class TestText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stringFromBase64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("base64");
        QTest::newRow("empty") << QString() << QString();
        // Padding follows the byte count modulo 3: one byte gives four characters ending in "==",
        // two bytes end in "=", and three bytes need none.
        QTest::newRow("one byte, two pad characters") << QStringLiteral("a") << QStringLiteral("YQ==");
        QTest::newRow("two bytes, one pad character") << QStringLiteral("ab") << QStringLiteral("YWI=");
        QTest::newRow("three bytes, no padding") << QStringLiteral("abc") << QStringLiteral("YWJj");
        QTest::newRow("ASCII words") << QStringLiteral("Alice Martin") << QStringLiteral("QWxpY2UgTWFydGlu");
        // U+00E9 is the two UTF-8 bytes 0xC3 0xA9, giving "w6k=" with one pad character, so the
        // input is encoded as UTF-8 rather than Latin-1.
        QTest::newRow("accent is encoded as UTF-8") << QStringLiteral("\u00e9") << QStringLiteral("w6k=");
        QTest::newRow("accented word") << QStringLiteral("R\u00e9union") << QStringLiteral("UsOpdW5pb24=");
        // A character outside the BMP is encoded from its four UTF-8 bytes, not its UTF-16
        // surrogate pair: four bytes give eight characters with two pads.
        QTest::newRow("character outside the BMP")
            << QString::fromUtf8("\xf0\x9f\x98\x80") << QStringLiteral("8J+YgA==");
        // The standard alphabet, not the URL-safe one.
        QTest::newRow("plus and slash") << QStringLiteral(">>>???") << QStringLiteral("Pj4+Pz8/");
        // Sixty bytes give 80 characters in one unbroken run, so no line break is inserted at 76
        // columns.
        QTest::newRow("no line breaks in long text")
            << QString(60, QLatin1Char('x')) << QStringLiteral("eHh4").repeated(20);
    }

    void stringFromBase64()
    {
        QFETCH(QString, text);
        QFETCH(QString, base64);
        QCOMPARE(Text::stringFromBase64(text), base64);
    }

    void frenchDateTime_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("abbreviated");
        QTest::addColumn<bool>("withSeconds");
        QTest::addColumn<QString>("text");
        // 2 June 2026 falls on a Tuesday; the first rows reuse this date and vary only the flags.
        const QDateTime tuesday(QDate(2026, 6, 2), QTime(10, 20, 30));
        const QString dash = QStringLiteral(" - ");
        QTest::newRow("full names, seconds")
            << tuesday << dash << false << true << QStringLiteral("mardi 2 juin 2026 - 10:20:30");
        QTest::newRow("full names, no seconds")
            << tuesday << dash << false << false << QStringLiteral("mardi 2 juin 2026 - 10:20");
        // Abbreviation shortens the weekday to "mar."; "juin" stays whole, while the short
        // accented month row below expects "févr.".
        QTest::newRow("short names, seconds")
            << tuesday << dash << true << true << QStringLiteral("mar. 2 juin 2026 - 10:20:30");
        QTest::newRow("short names, no seconds")
            << tuesday << dash << true << false << QStringLiteral("mar. 2 juin 2026 - 10:20");
        QTest::newRow("first of the month, accented month")
            << QDateTime(QDate(2026, 8, 1), QTime(23, 59, 0)) << dash << false << true
            << QStringLiteral("samedi 1 ao\u00fbt 2026 - 23:59:00");
        // Hours, minutes and seconds are padded to two digits, but the day of the month is not, as
        // "1 août" shows.
        QTest::newRow("single-digit hour is padded") << QDateTime(QDate(2026, 6, 2), QTime(7, 5, 9)) << dash << false
                                                     << true << QStringLiteral("mardi 2 juin 2026 - 07:05:09");
        QTest::newRow("midnight") << QDateTime(QDate(2026, 12, 31), QTime(0, 0, 0)) << dash << false << true
                                  << QStringLiteral("jeudi 31 d\u00e9cembre 2026 - 00:00:00");
        QTest::newRow("short accented month") << QDateTime(QDate(2026, 2, 11), QTime(8, 0, 0)) << dash << true << false
                                              << QStringLiteral("mer. 11 f\u00e9vr. 2026 - 08:00");
        QTest::newRow("other separator") << tuesday << QStringLiteral(" \u00e0 ") << false << false
                                         << QStringLiteral("mardi 2 juin 2026 \u00e0 10:20");
        // The date's own clock, not the local one.
        QTest::newRow("fixed offset keeps its clock")
            << QDateTime(QDate(2026, 6, 2), QTime(23, 30, 0), Qt::OffsetFromUTC, 2 * 3600) << dash << false << true
            << QStringLiteral("mardi 2 juin 2026 - 23:30:00");
        // A null date and an invalid one (30 February) both yield an empty string instead of
        // partial text.
        QTest::newRow("null date") << QDateTime() << dash << false << true << QString();
        QTest::newRow("day that does not exist")
            << QDateTime(QDate(2026, 2, 30), QTime(10, 0, 0)) << dash << false << true << QString();
    }

    void frenchDateTime()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, separator);
        QFETCH(bool, abbreviated);
        QFETCH(bool, withSeconds);
        QFETCH(QString, text);
        const QString result = Text::frenchDateTime(date, separator, abbreviated, withSeconds);
        QCOMPARE(result, text);
        if (text.isEmpty())
            QVERIFY(result.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
