/*
 * Tests EmlParser's parseFile and parseData against .eml fixture files, checking the MimeMessage
 * model they return: subject, identifier, date, addresses, the MimePart tree, decoded body bytes,
 * null results and thrown Exceptions. Helpers in the anonymous namespace flatten a whole parsed
 * message into one text, so two ways of parsing the same bytes can be compared with a single
 * QCOMPARE. Each test takes the raw MimeMessage pointer it gets back into a std::unique_ptr, which
 * frees it when the test ends. initTestCase calls g_mime_init once, before any slot parses
 * anything.
 */
#include "EmlParser.h"
#include "Exception.h"
#include "MimeMessage.h"
#include "MimePart.h"
#include "testutil.h"

#include <QtTest>

#include <gmime/gmime.h>

#include <functional>
#include <memory>

namespace {

// Wraps the raw pointer from parseFile so the message is freed at the end of the test. A null
// result stays an empty unique_ptr, and the tests check it with QVERIFY before using it.
std::unique_ptr<MimeMessage> parseFixture(const QString& name)
{
    return std::unique_ptr<MimeMessage>(EmlParser::parseFile(testutil::dataPath(name)));
}

QString describeAddresses(QList<FullEmailAddress> addresses)
{
    QString text;
    // The list is a by-value copy, so the loop can bind non-const references without touching the
    // message.
    for (FullEmailAddress& address : addresses)
        text += address.displayName() + QLatin1Char('|') + address.mailbox() + QLatin1Char('@') + address.domain()
                + QLatin1Char(';');
    return text;
}

// Writes one line per part: content type, charset, disposition, filename, content ID and the
// content as hex. Then it writes each header, indented by two spaces, and recurses into the
// children, so parents come before their children in depth-first order. Hex keeps NUL and CR LF
// bytes readable and comparable. A null string and an empty string both print as nothing here.
void appendPart(QString& text, std::shared_ptr<MimePart> part)
{
    text += part->contentType() + QLatin1Char('|') + part->charset() + QLatin1Char('|') + part->disposition()
            + QLatin1Char('|') + part->filename() + QLatin1Char('|') + part->contentID() + QLatin1Char('|')
            + QString::fromLatin1(part->content().toHex()) + QLatin1Char('\n');
    // The headers come from a QMap, so they print in key order and not in the order they appear in
    // the file.
    const QMap<QString, QString> headers = part->headesr();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        text += QStringLiteral("  ") + it.key() + QStringLiteral(": ") + it.value() + QLatin1Char('\n');
    for (const auto& child : part->children())
        appendPart(text, child);
}

// Everything the model holds, as text, or the detail of what was thrown.
QString describe(const std::function<MimeMessage*()>& parse)
{
    std::unique_ptr<MimeMessage> message;
    try {
        // reset takes ownership of whatever parse returns. Only Exception is caught; any other
        // throw leaves describe and fails the test.
        message.reset(parse());
    } catch (Exception& e) {
        // When both parse paths throw, their descriptions match only if the two details are
        // identical.
        return QStringLiteral("thrown: ") + e.detail();
    }
    // A null result gets its own marker, so it is never confused with an empty model or with a
    // throw.
    if (!message)
        return QStringLiteral("null");
    // Subject, message ID, ISO date and sender each get their own line, followed by one line
    // joining from, to, cc, bcc and replyTo. An invalid date prints as an empty string.
    QString text = message->subject() + QLatin1Char('\n') + message->messageID() + QLatin1Char('\n')
                   + message->date().toString(Qt::ISODate) + QLatin1Char('\n') + describeAddresses({message->sender()})
                   + QLatin1Char('\n') + describeAddresses(message->from()) + describeAddresses(message->to())
                   + describeAddresses(message->cc()) + describeAddresses(message->bcc())
                   + describeAddresses(message->replyTo()) + QLatin1Char('\n');
    // A message without a root part ends its description after the header lines.
    if (message->rootPart())
        appendPart(text, message->rootPart());
    return text;
}

} // namespace

// Each private slot is a QtTest test. A slot with a _data twin runs once per row added there, and
// reads the row's columns with QFETCH.
class TestEmlParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { g_mime_init(); }

    // catch (...) turns any exception into a failure. So this test shows that parseFile reports a
    // missing file only by returning nullptr.
    void missingPathGivesNullWithoutThrowing()
    {
        MimeMessage* message = nullptr;
        try {
            message = EmlParser::parseFile(testutil::dataPath(QStringLiteral("no-such-file.eml")));
        } catch (...) {
            QFAIL("parseFile threw for a missing file");
        }
        QCOMPARE(message, nullptr);
    }

    // GMime builds no message from these; the parser says so with a null
    // result instead of an empty model.
    void inputWithoutMessageGivesNull_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty file") << testutil::dataPath(QStringLiteral("parser-empty.eml"));
        QTest::newRow("prose without headers") << testutil::dataPath(QStringLiteral("parser-not-a-message.eml"));
        // The test data directory itself is passed as the path: the path exists but is not a file.
        QTest::newRow("directory") << QStringLiteral(PLICO_TEST_DATA_DIR);
    }

    void inputWithoutMessageGivesNull()
    {
        QFETCH(QString, path);
        std::unique_ptr<MimeMessage> message(EmlParser::parseFile(path));
        QVERIFY(!message);
    }

    // Bytes in memory go the same way as a file of those bytes.
    void parseDataMatchesParseFile_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("single text part") << QStringLiteral("parser-single-text.eml");
        QTest::newRow("alternative") << QStringLiteral("parser-alternative.eml");
        QTest::newRow("base64 attachment with NUL bytes") << QStringLiteral("parser-base64-attachment.eml");
        QTest::newRow("embedded message") << QStringLiteral("parser-embedded-message.eml");
        QTest::newRow("encoded subject") << QStringLiteral("parser-encoded-subject.eml");
        // This row throws on both paths, so it checks that both give the same "thrown:" detail.
        QTest::newRow("malformed From throws") << QStringLiteral("parser-from-without-dot.eml");
        // This row gives "null" on both paths.
        QTest::newRow("prose without headers") << QStringLiteral("parser-not-a-message.eml");
        QTest::newRow("group in To") << QStringLiteral("addr-group-in-to.eml");
    }

    void parseDataMatchesParseFile()
    {
        QFETCH(QString, fixture);
        const QString path = testutil::dataPath(fixture);
        const QByteArray bytes = testutil::readFile(path);
        // Without this guard, a missing fixture would make both paths return null, and the
        // comparison would pass without testing anything.
        QVERIFY(!bytes.isEmpty());
        // The lambdas capture by reference; this is fine because describe calls them at once,
        // while path and bytes are still alive.
        const QString fromFile = describe([&path] { return EmlParser::parseFile(path); });
        const QString fromData = describe([&bytes] { return EmlParser::parseData(bytes); });
        QCOMPARE(fromData, fromFile);
    }

    void parseDataOfNothingGivesNull_data()
    {
        QTest::addColumn<QByteArray>("data");
        // QByteArray() is null while QByteArray("") is empty but not null. Both must yield no
        // message.
        QTest::newRow("null") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
    }

    void parseDataOfNothingGivesNull()
    {
        QFETCH(QByteArray, data);
        std::unique_ptr<MimeMessage> message(EmlParser::parseData(data));
        QVERIFY(!message);
    }

    void singleTextPart()
    {
        auto message = parseFixture(QStringLiteral("parser-single-text.eml"));
        QVERIFY(message);
        QCOMPARE(message->subject(), QStringLiteral("Plain note"));
        QCOMPARE(message->messageID(), QStringLiteral("note-1@example.org"));
        // The fixture has a Subject and a Message-ID, yet the message-level header map is expected
        // to be empty; those values reach the model only through their own accessors.
        QVERIFY(message->headers().isEmpty());

        std::shared_ptr<MimePart> root = message->rootPart();
        QVERIFY(root);
        QCOMPARE(root->contentType(), QStringLiteral("text/plain"));
        QCOMPARE(root->charset(), QStringLiteral("utf-8"));
        QVERIFY(root->disposition().isNull());
        QVERIFY(root->filename().isNull());
        QVERIFY(root->contentID().isNull());
        QVERIFY(root->children().isEmpty());
        // The body bytes stay UTF-8; the charset is only recorded.
        QCOMPARE(root->content(), QByteArray("Caf\xc3\xa9 at noon.\n"));

        const QMap<QString, QString> headers = root->headesr();
        // QMap keys come back sorted, so comparing the whole key list checks both which headers
        // the part keeps and that no others are kept.
        QCOMPARE(headers.keys(),
                 (QStringList{QStringLiteral("Content-Transfer-Encoding"), QStringLiteral("Content-Type")}));
        QCOMPARE(headers.value(QStringLiteral("Content-Transfer-Encoding")), QStringLiteral("8bit"));
        QCOMPARE(headers.value(QStringLiteral("Content-Type")), QStringLiteral("text/plain; charset=utf-8"));
    }

    void alternativeKeepsChildrenInFileOrder()
    {
        auto message = parseFixture(QStringLiteral("parser-alternative.eml"));
        QVERIFY(message);
        std::shared_ptr<MimePart> root = message->rootPart();
        QCOMPARE(root->contentType(), QStringLiteral("multipart/alternative"));
        // The multipart container has no charset and no body bytes of its own; its content lives
        // in its children.
        QVERIFY(root->charset().isNull());
        QVERIFY(root->content().isEmpty());
        QVERIFY(root->filename().isNull());

        const QList<std::shared_ptr<MimePart>> children = root->children();
        // The X-Order headers show that index 0 and index 1 follow the order of the parts in the
        // file.
        QCOMPARE(children.size(), 2);
        QCOMPARE(children.at(0)->contentType(), QStringLiteral("text/plain"));
        QCOMPARE(children.at(0)->charset(), QStringLiteral("us-ascii"));
        QCOMPARE(children.at(0)->headesr().value(QStringLiteral("X-Order")), QStringLiteral("first"));
        QCOMPARE(children.at(0)->content(), QByteArray("Plain body"));
        QVERIFY(children.at(0)->children().isEmpty());

        QCOMPARE(children.at(1)->contentType(), QStringLiteral("text/html"));
        QCOMPARE(children.at(1)->charset(), QStringLiteral("utf-8"));
        QCOMPARE(children.at(1)->headesr().value(QStringLiteral("X-Order")), QStringLiteral("second"));
        QCOMPARE(children.at(1)->content(), QByteArray("<p>HTML body</p>"));
    }

    void base64AttachmentIsDecoded()
    {
        auto message = parseFixture(QStringLiteral("parser-base64-attachment.eml"));
        QVERIFY(message);
        const QList<std::shared_ptr<MimePart>> children = message->rootPart()->children();
        QCOMPARE(children.size(), 2);
        std::shared_ptr<MimePart> attachment = children.at(1);
        QCOMPARE(attachment->contentType(), QStringLiteral("image/png"));
        QCOMPARE(attachment->disposition(), QStringLiteral("attachment"));
        // The disposition's filename is preferred over the content type's name.
        QCOMPARE(attachment->filename(), QStringLiteral("tiny.png"));
        QCOMPARE(attachment->contentID(), QStringLiteral("pic-1@example.org"));
        // Binary bytes, CR LF and NUL included, come back untouched.
        QCOMPARE(attachment->content(), QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\xff\xfe", 19));
    }

    void quotedPrintableIsDecoded()
    {
        auto message = parseFixture(QStringLiteral("parser-quoted-printable.eml"));
        QVERIFY(message);
        // The expected bytes are the decoded UTF-8 text, with é as C3 A9 and è as C3 A8, not the
        // transfer-encoded form.
        QCOMPARE(message->rootPart()->content(), QByteArray("Caf\xc3\xa9 cr\xc3\xa8me, 1+1=2, one long line.\n"));
    }

    void embeddedMessageIsNotParsed()
    {
        auto message = parseFixture(QStringLiteral("parser-embedded-message.eml"));
        QVERIFY(message);
        const QList<std::shared_ptr<MimePart>> children = message->rootPart()->children();
        QCOMPARE(children.size(), 2);
        std::shared_ptr<MimePart> embedded = children.at(1);
        QCOMPARE(embedded->contentType(), QStringLiteral("message/rfc822"));
        QCOMPARE(embedded->disposition(), QStringLiteral("inline"));
        // The message/rfc822 part keeps its own two headers but has no children and no content.
        // The embedded message is neither parsed into a subtree nor kept as raw bytes.
        QCOMPARE(embedded->headesr().size(), 2);
        QVERIFY(embedded->children().isEmpty());
        QVERIFY(embedded->content().isEmpty());
        QVERIFY(embedded->filename().isNull());
    }

    void laterHeaderOfSameNameWins()
    {
        auto message = parseFixture(QStringLiteral("parser-duplicate-header.eml"));
        QVERIFY(message);
        const QList<std::shared_ptr<MimePart>> children = message->rootPart()->children();
        QCOMPARE(children.size(), 1);
        const QMap<QString, QString> headers = children.at(0)->headesr();
        // Two keys but only one X-Tag: repeated header names collapse into one map entry, and the
        // later value replaces the earlier one.
        QCOMPARE(headers.size(), 2);
        QCOMPARE(headers.value(QStringLiteral("X-Tag")), QStringLiteral("late"));
    }

    // The date is the instant of the header, expressed in local time (the
    // suite runs with TZ=UTC); the written offset is not kept.
    void date_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QDateTime>("expected");
        // Both the UTC row and the +0200 row expect this same instant, so the +0200 fixture's
        // written clock time must be two hours off from 10:20:30.
        const QDateTime instant(QDate(2026, 6, 2), QTime(10, 20, 30), Qt::UTC);
        QTest::newRow("UTC offset") << QStringLiteral("parser-single-text.eml") << instant;
        QTest::newRow("+0200 offset") << QStringLiteral("parser-date-offset.eml") << instant;
        QTest::newRow("no Date header") << QStringLiteral("parser-bare-headers.eml") << QDateTime();
        QTest::newRow("unparsable Date") << QStringLiteral("parser-date-unparsable.eml") << QDateTime();
    }

    void date()
    {
        QFETCH(QString, fixture);
        QFETCH(QDateTime, expected);
        auto message = parseFixture(fixture);
        QVERIFY(message);
        const QDateTime date = message->date();
        // An invalid expected value means the row checks only that the date is invalid. This
        // covers both an absent header and an unparsable one.
        if (!expected.isValid()) {
            QVERIFY(!date.isValid());
            return;
        }
        QVERIFY(date.isValid());
        QCOMPARE(date.toSecsSinceEpoch(), expected.toSecsSinceEpoch());
        // Because the suite runs with TZ=UTC, local time equals UTC, so the time of day reads
        // 10:20:30 in both valid rows.
        QCOMPARE(date.timeSpec(), Qt::LocalTime);
        QCOMPARE(date.time(), QTime(10, 20, 30));
    }

    void encodedSubjectIsDecoded()
    {
        auto message = parseFixture(QStringLiteral("parser-encoded-subject.eml"));
        QVERIFY(message);
        QCOMPARE(message->subject(), QStringLiteral("R\u00e9union \u00e0 midi"));
    }

    // Adjacent base64 encoded words read as RFC 2047 section 6.2 says, also
    // where the installed GMime stops at the first word's padding.
    void joinedEncodedWords_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("subject") << QStringLiteral("header-joined-words-subject.eml") << QStringLiteral("subject")
                                 << QStringLiteral("R\u00e9union de lundi \u00e0 9 h");
        QTest::newRow("From name") << QStringLiteral("header-joined-words-from.eml") << QStringLiteral("from 0")
                                   << QStringLiteral("Harbor Supplies Billing|billing@example.com");
        QTest::newRow("first To of three, untouched")
            << QStringLiteral("header-joined-words-to-list.eml") << QStringLiteral("to 0")
            << QStringLiteral("Priya Shah|priya.shah@example.org");
        QTest::newRow("second To of three")
            << QStringLiteral("header-joined-words-to-list.eml") << QStringLiteral("to 1")
            << QStringLiteral("Ana Mar\u00eda Ortega|ana@example.org");
        QTest::newRow("third To of three, untouched")
            << QStringLiteral("header-joined-words-to-list.eml") << QStringLiteral("to 2")
            << QStringLiteral("Li Wei|li.wei@example.org");
        QTest::newRow("disposition file name")
            << QStringLiteral("header-joined-words-filename.eml") << QStringLiteral("child 1")
            << QStringLiteral("Devis n\u00b042 sign\u00e9.pdf");
        QTest::newRow("content-type name")
            << QStringLiteral("header-joined-words-filename.eml") << QStringLiteral("child 2")
            << QStringLiteral("Devis n\u00b042 sign\u00e9.txt");
        QTest::newRow("RFC 2231 file name, GMime's reading")
            << QStringLiteral("header-joined-words-filename.eml") << QStringLiteral("child 3")
            << QStringLiteral("Devis n\u00b042 sign\u00e9.bin");
    }

    void joinedEncodedWords()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        auto message = parseFixture(fixture);
        QVERIFY(message);
        // The field text is "name index". For example, "to 1" splits into "to" and "1", giving
        // index 1. "subject" has no second word, so value(1) returns an empty string and toInt
        // gives 0.
        const QStringList words = field.split(QLatin1Char(' '));
        const int index = words.value(1).toInt();
        QString actual;
        if (words.at(0) == QLatin1String("subject")) {
            actual = message->subject();
        } else if (words.at(0) == QLatin1String("child")) {
            // The index picks a child of the root part. For example, "child 1" is the root's
            // second child.
            actual = message->rootPart()->children().value(index)->filename();
        } else {
            // Any word other than subject, child or from selects the To list.
            QList<FullEmailAddress> list = words.at(0) == QLatin1String("from") ? message->from() : message->to();
            // The size is checked before indexing, so a short list fails the row instead of
            // reading past the end of the list.
            QVERIFY(index < list.size());
            // This compares the display name with email(), whereas describeAddresses builds the
            // address from mailbox and domain.
            actual = list[index].displayName() + QLatin1Char('|') + list[index].email();
        }
        QCOMPARE(actual, expected);
    }

    void malformedFromThrows()
    {
        try {
            std::unique_ptr<MimeMessage> message(
                EmlParser::parseFile(testutil::dataPath(QStringLiteral("parser-from-without-dot.eml"))));
            QFAIL("no exception for a From address without a dot in its domain");
        } catch (Exception& e) {
            // The detail holds the signature of the throwing function, then an arrow, then the
            // message with the address in brackets. Here the address is john@example, whose domain
            // has no dot.
            QCOMPARE(e.detail(), QStringLiteral("QString EmailAddress::setEmail(const QString&) -> "
                                                "Malformed email address: [john@example]"));
            // The exception is thrown with no parent exception set.
            QVERIFY(!e.parent());
        }
    }

    void missingSubjectAndIdentifierStayNull()
    {
        auto message = parseFixture(QStringLiteral("parser-bare-headers.eml"));
        QVERIFY(message);
        // The test uses isNull rather than isEmpty: an absent header gives a null QString, which
        // is distinct from a header that is present but empty.
        QVERIFY(message->subject().isNull());
        QVERIFY(message->messageID().isNull());
        QVERIFY(!message->date().isValid());
        // Even with bare headers and no MIME structure, the message has a root part, and the body
        // text becomes that part's content.
        QVERIFY(message->rootPart());
        QCOMPARE(message->rootPart()->content(), QByteArray("No subject, no identifier, no date.\n"));
    }
};

// QTEST_GUILESS_MAIN generates a main() with a QCoreApplication and no GUI. The .moc include is
// needed because this Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestEmlParser)
#include "tst_emlparser.moc"
