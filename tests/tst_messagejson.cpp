/*
 * Checks the JSON description that plico builds for a mail file or a byte buffer: addresses,
 * defects, bodies, digests, embedded messages, header decoding, key order, failures with no
 * message, and calls from several threads. Each check inspects a fixture or a message built by
 * messageWithHeader, either as an OrderedJson when exact key order or serialized text matters, or
 * as one JSON line parsed back into a QJsonObject. The helpers at, compact and codes then reach a
 * value by a slash-separated path, print a value compactly and list the defect codes. initTestCase
 * must run g_mime_init first.
 */
#include "MessageJson.h"
#include "OrderedJson.h"
#include "testutil.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <gmime/gmime.h>

#include <thread>
#include <vector>

namespace {

// Inspects a file from the test data directory and returns its one serialized JSON line.
QByteArray inspectFixture(const QString& name)
{
    return plico::inspectFileJson(testutil::dataPath(name));
}

// The parsed object of one line, failing the test on invalid JSON.
QJsonObject parseLine(const QByteArray& line)
{
    // On a parse error this only warns and returns the document's empty object, so the comparisons
    // that follow fail with the invalid line already in the log.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("invalid JSON (%s): %s", qPrintable(error.errorString()), line.constData());
    return document.object();
}

// A value reached by a path of keys and indexes: "parts/children/1/message".
QJsonValue at(const QJsonObject& object, const QString& path)
{
    QJsonValue value = object;
    // Empty steps are skipped, so an empty path returns the object itself. A step that reads as an
    // integer always indexes an array, any other step is an object key. A missing step gives an
    // undefined value and the later steps stay undefined, e.g. "parts/children/9" on a list of two
    // children.
    for (const QString& step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        value = isIndex ? value.toArray().at(index) : value.toObject().value(step);
    }
    return value;
}

QByteArray compact(const QJsonValue& value)
{
    // QJsonDocument only serializes objects and arrays, so the value is wrapped in a one-element
    // array and the brackets are cut off: the string ok becomes ["ok"] and then "ok" with its
    // quotes, and null stays null.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

QStringList codes(const QJsonValue& defects)
{
    QStringList result;
    // A value that is not an array gives no codes, so a missing defects key compares equal to an
    // empty list.
    for (const QJsonValue& defect : defects.toArray())
        result.append(defect.toObject().value(QStringLiteral("code")).toString());
    return result;
}

QByteArray messageWithHeader(const QByteArray& header, const QByteArray& body = "Body.\n")
{
    // The given header sits between From and MIME-Version, so in the headers array From is at
    // index 0 and the given header at index 1, which the headers/1 paths below rely on; an empty
    // body gives a message with no body bytes.
    return "From: Alice Martin <alice@example.org>\n" + header + "\nMIME-Version: 1.0\n\n" + body;
}

} // namespace

class TestMessageJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { g_mime_init(); }

    // Address lists keep groups with their members and give every mailbox
    // the verdict of the library's own check.
    void addresses_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("expected");
        // Expected values are exact serializations, so key order, null names and each mailbox's
        // valid flag are all compared.
        QTest::newRow("group with members, then a mailbox, in To")
            << QStringLiteral("json-group-with-members.eml") << QStringLiteral("to")
            << QByteArray(R"([{"group":"Project Team","members":[{"name":"Bob Stone","address":"bob@example.org",)"
                          R"("valid":true},{"name":null,"address":"carol@example.com","valid":true}]},)"
                          R"({"name":"Dave","address":"dave@example.net","valid":true}])");
        QTest::newRow("empty group in Cc") << QStringLiteral("json-group-with-members.eml") << QStringLiteral("cc")
                                           << QByteArray(R"([{"group":"Nobody","members":[]}])");
        QTest::newRow("undisclosed recipients") << QStringLiteral("addr-group-in-to.eml") << QStringLiteral("to")
                                                << QByteArray(R"([{"group":"Undisclosed recipients","members":[]}])");
        QTest::newRow("From without a dot in its domain")
            << QStringLiteral("parser-from-without-dot.eml") << QStringLiteral("from")
            << QByteArray(R"([{"name":"John","address":"john@example","valid":false}])");
        // The field compared here is bcc: an absent header gives an empty array, not null.
        QTest::newRow("no Cc header") << QStringLiteral("json-group-with-members.eml") << QStringLiteral("bcc")
                                      << QByteArray("[]");
    }

    void addresses()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, field);
        QFETCH(QByteArray, expected);
        // OrderedJson keeps keys in output order; value returns a pointer that is null for an
        // absent key, hence the QVERIFY before it is dereferenced.
        const plico::OrderedJson object = plico::inspectFileOrdered(testutil::dataPath(fixture));
        QCOMPARE(object.value(QStringLiteral("status"))->scalar().toString(), QStringLiteral("ok"));
        QVERIFY(object.value(field));
        QCOMPARE(object.value(field)->toJson(), expected);
    }

    // An address the report refuses is listed, never a reason to fail the file.
    void invalidAddressIsADefect()
    {
        // Status stays ok although the From address fails the check; the defect names the address
        // as its item.
        const QJsonObject object = parseLine(inspectFixture(QStringLiteral("parser-from-without-dot.eml")));
        QCOMPARE(object.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        const QJsonArray defects = object.value(QStringLiteral("defects")).toArray();
        QCOMPARE(codes(defects), QStringList{QStringLiteral("invalid-address")});
        QCOMPARE(defects.at(0).toObject().value(QStringLiteral("item")).toString(), QStringLiteral("john@example"));
        // The offset of the From header: the file's first byte.
        QCOMPARE(defects.at(0).toObject().value(QStringLiteral("offset")).toInteger(), 0);
    }

    void embeddedMessageWithItsOwnAttachment()
    {
        const QJsonObject object = parseLine(inspectFixture(QStringLiteral("json-forward-with-attachment.eml")));
        // children/1 is the message/rfc822 part, which carries a message object instead of a
        // digest or children.
        const QJsonObject part = at(object, QStringLiteral("parts/children/1")).toObject();
        QCOMPARE(part.value(QStringLiteral("content_type")).toString(), QStringLiteral("message/rfc822"));
        QVERIFY(!part.contains(QStringLiteral("sha256")));
        QVERIFY(!part.contains(QStringLiteral("children")));

        const QJsonObject inner = part.value(QStringLiteral("message")).toObject();
        // The embedded message has only message keys; file and status belong to the top-level
        // object alone.
        QVERIFY(!inner.contains(QStringLiteral("file")));
        QVERIFY(!inner.contains(QStringLiteral("status")));
        QCOMPARE(inner.value(QStringLiteral("subject")).toString(), QStringLiteral("Quarterly figures"));
        QCOMPARE(inner.value(QStringLiteral("date")).toString(), QStringLiteral("2024-06-02T18:30:00-05:00"));
        QCOMPARE(at(inner, QStringLiteral("text_body/characters")).toInteger(), 23);

        const QJsonObject attachment = at(inner, QStringLiteral("parts/children/1")).toObject();
        QCOMPARE(attachment.value(QStringLiteral("filename")).toString(), QStringLiteral("q2.csv"));
        // The attachment's size and digest are those of this content, with no trailing newline.
        const QByteArray csv("quarter,total\nQ2,1200");
        QCOMPARE(attachment.value(QStringLiteral("size")).toInteger(), csv.size());
        QCOMPARE(attachment.value(QStringLiteral("sha256")).toString().toLatin1(),
                 QCryptographicHash::hash(csv, QCryptographicHash::Sha256).toHex());

        // Each message carries its own address defects.
        QCOMPARE(codes(inner.value(QStringLiteral("defects"))), QStringList{QStringLiteral("invalid-address")});
        // The outer message has no defects, so the inner message's invalid-address defect is not
        // copied upwards.
        QVERIFY(object.value(QStringLiteral("defects")).toArray().isEmpty());
    }

    void parserWarningsAreDefects_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("code");
        // Each row gives raw message bytes and one code that must be among the defects, while the
        // status stays ok.
        QTest::newRow("truncated multipart")
            << testutil::readFile(testutil::dataPath(QStringLiteral("json-truncated-multipart.eml")))
            << QStringLiteral("truncated-message");
        // A raw 0xE9 byte in Subject, not wrapped in an encoded word.
        QTest::newRow("8-bit bytes in a header")
            << messageWithHeader("Subject: caf\xe9") << QStringLiteral("unencoded-8bit-header");
        QTest::newRow("multipart without boundary")
            << messageWithHeader("Content-Type: multipart/mixed") << QStringLiteral("multipart-without-boundary");
    }

    void parserWarningsAreDefects()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, code);
        const QJsonObject object = parseLine(plico::inspectDataJson(data, QStringLiteral("input")));
        QCOMPARE(object.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        // On failure the message shows the whole defects array in compact form.
        QVERIFY2(codes(object.value(QStringLiteral("defects"))).contains(code),
                 compact(object.value(QStringLiteral("defects"))).constData());
    }

    // What survives of a cut-off multipart is still described.
    void truncatedMultipartKeepsItsParts()
    {
        const QJsonObject object = parseLine(inspectFixture(QStringLiteral("json-truncated-multipart.eml")));
        // Both parts before the cut are listed, the second with its file name, and the truncation
        // is the first defect, with neither item nor offset.
        QCOMPARE(at(object, QStringLiteral("parts/children")).toArray().size(), 2);
        QCOMPARE(at(object, QStringLiteral("parts/children/1/filename")).toString(), QStringLiteral("report.pdf"));
        const QJsonObject defect = at(object, QStringLiteral("defects/0")).toObject();
        QCOMPARE(compact(defect), QByteArray(R"({"code":"truncated-message","item":null,"offset":null})"));
    }

    // Characters are counted after decoding in the part's own charset.
    void bodies_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("expected");
        // bytes counts the decoded body, characters the code points after conversion from the
        // declared charset: this Shift_JIS body has 22 bytes for 11 characters.
        QTest::newRow("Shift_JIS") << testutil::readFile(testutil::dataPath(QStringLiteral("json-shift-jis-body.eml")))
                                   << QStringLiteral("text_body")
                                   << QByteArray(R"({"bytes":22,"characters":11,"charset":"Shift_JIS"})");
        // 26 bytes are 13 UTF-16 code units; 11 characters means the byte order mark is not
        // counted and the surrogate pair counts as one.
        QTest::newRow("UTF-16 with a byte order mark and a surrogate pair")
            << testutil::readFile(testutil::dataPath(QStringLiteral("json-utf16-html-body.eml")))
            << QStringLiteral("html_body") << QByteArray(R"({"bytes":26,"characters":11,"charset":"UTF-16"})");
        // Latin-1 has one byte per character, so these 10 bytes give 10 characters.
        QTest::newRow("ISO-8859-1") << messageWithHeader("Content-Type: text/plain; charset=iso-8859-1",
                                                         "caf\xe9 cr\xe8me")
                                    << QStringLiteral("text_body")
                                    << QByteArray(R"({"bytes":10,"characters":10,"charset":"iso-8859-1"})");
        // An unknown charset name is reported as written, but the bytes are read as UTF-8: five
        // bytes, the last two forming one character, give four characters.
        QTest::newRow("unknown charset read as UTF-8")
            << messageWithHeader("Content-Type: text/plain; charset=x-no-such-charset", "caf\xc3\xa9")
            << QStringLiteral("text_body") << QByteArray(R"({"bytes":5,"characters":4,"charset":"x-no-such-charset"})");
        // With no charset the key is null and UTF-8 is used: a three-byte sequence and "!" give
        // two characters.
        QTest::newRow("no charset read as UTF-8")
            << messageWithHeader("Content-Type: text/plain", "\xe2\x82\xac!") << QStringLiteral("text_body")
            << QByteArray(R"({"bytes":4,"characters":2,"charset":null})");
        // A missing body is null, not an object with zero counts, and an empty text part is
        // treated the same way.
        QTest::newRow("no HTML part") << messageWithHeader("Content-Type: text/plain", "x")
                                      << QStringLiteral("html_body") << QByteArray("null");
        QTest::newRow("empty text part is no body")
            << messageWithHeader("Content-Type: text/plain", "") << QStringLiteral("text_body") << QByteArray("null");
    }

    void bodies()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, body);
        QFETCH(QByteArray, expected);
        const plico::OrderedJson object = plico::inspectDataOrdered(data, QStringLiteral("input"));
        QVERIFY(object.value(body));
        QCOMPARE(object.value(body)->toJson(), expected);
    }

    // The digest is of the transfer-decoded bytes, as sha256sum gives it.
    void sha256OfDecodedContent()
    {
        // The explicit length keeps the embedded zero byte and everything after it; from the
        // literal alone the array would stop at "plico".
        const QByteArray decoded("plico\x00\xff\r\nbytes\x80", 15);
        const QJsonObject object = parseLine(inspectFixture(QStringLiteral("json-sha256-attachment.eml")));
        const QJsonObject part = at(object, QStringLiteral("parts/children/1")).toObject();
        QCOMPARE(part.value(QStringLiteral("size")).toInteger(), decoded.size());
        const QString digest = part.value(QStringLiteral("sha256")).toString();
        QCOMPARE(digest.toLatin1(), QCryptographicHash::hash(decoded, QCryptographicHash::Sha256).toHex());

        // The same bytes are written to a file and hashed by the sha256sum tool, whose output
        // starts with the 64 hex digits that must equal the JSON digest.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("decoded.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(decoded), decoded.size());
        file.close();
        QProcess sha256sum;
        sha256sum.start(QStringLiteral("sha256sum"), {file.fileName()});
        QVERIFY(sha256sum.waitForFinished());
        QCOMPARE(sha256sum.readAllStandardOutput().left(64), digest.toLatin1());

        // A container has no digest of its own.
        QVERIFY(!at(object, QStringLiteral("parts")).toObject().contains(QStringLiteral("sha256")));
    }

    // Whatever the message holds, the line is UTF-8 JSON with no raw control byte.
    void hostileTextStaysValidJson_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Rows hold the whole inspected line, a path into it and the expected string after JSON
        // decoding.
        QTest::newRow("controls in the subject")
            << inspectFixture(QStringLiteral("json-control-subject.eml")) << QStringLiteral("subject")
            << QStringLiteral("bell\a escape\x1b[31m red tab\tbell\aend bad\u00ff\u00fe"
                              "byte");
        // Invalid UTF-8 in a header name comes out as U+FFFD rather than as raw bytes.
        QTest::newRow("bad bytes in a header name")
            << plico::inspectDataJson(messageWithHeader("Bad\xffName: x"), QStringLiteral("input"))
            << QStringLiteral("headers/1/name") << QStringLiteral("Bad\ufffdName");
        // fromUtf8 already replaces the 0xFF byte in the name given, while the 0x01 control
        // character must be escaped in the line and come back intact after parsing.
        QTest::newRow("bad bytes in the name given")
            << plico::inspectDataJson(QByteArray(), QString::fromUtf8("in\xff\x01put")) << QStringLiteral("file")
            << QStringLiteral("in\ufffd\x01put");
    }

    void hostileTextStaysValidJson()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // No byte below 0x20 means every control character, tab and newline included, was escaped,
        // and the line has no trailing newline.
        for (const char c : line)
            QVERIFY2(static_cast<unsigned char>(c) >= 0x20, line.constData());
        // A lossless round trip through QString shows the line is valid UTF-8.
        QCOMPARE(QString::fromUtf8(line).toUtf8(), line);
        QCOMPARE(at(parseLine(line), path).toString(), expected);
    }

    void noMessage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // Rows pair an input path with the French reason the error object must give.
        QTest::newRow("missing file") << testutil::dataPath(QStringLiteral("no-such-file.eml"))
                                      << QStringLiteral("fichier introuvable");
        QTest::newRow("directory") << QStringLiteral(PLICO_TEST_DATA_DIR) << QStringLiteral("ce n'est pas un fichier");
        QTest::newRow("empty file") << testutil::dataPath(QStringLiteral("parser-empty.eml"))
                                    << QStringLiteral("fichier vide");
        QTest::newRow("prose without headers") << testutil::dataPath(QStringLiteral("parser-not-a-message.eml"))
                                               << QStringLiteral("aucun message n'a pu être lu dans ce fichier");
        QTest::newRow("name that was not UTF-8") << testutil::dataPath(QStringLiteral("bad\ufffdname.eml"))
                                                 << QStringLiteral("nom de fichier non UTF-8, le fichier ne peut pas "
                                                                   "être ouvert");
    }

    void noMessage()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        const plico::OrderedJson object = plico::inspectFileOrdered(path);
        // A failure object has exactly file, status and error, in that order, with no message
        // keys.
        QCOMPARE(object.keys(),
                 (QStringList{QStringLiteral("file"), QStringLiteral("status"), QStringLiteral("error")}));
        const QJsonObject parsed = parseLine(object.toJson());
        QCOMPARE(parsed.value(QStringLiteral("file")).toString(), path);
        QCOMPARE(parsed.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        QCOMPARE(at(parsed, QStringLiteral("error/reason")).toString(), reason);
        // The reason is fixed text, while the detail only has to be non-empty.
        QVERIFY(!at(parsed, QStringLiteral("error/detail")).toString().isEmpty());
        // missingMessageReason gives the same reason for the path on its own.
        QCOMPARE(plico::missingMessageReason(path), reason);
    }

    void noMessageInMemory_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no bytes") << QByteArray() << QStringLiteral("fichier vide");
        QTest::newRow("prose") << testutil::readFile(testutil::dataPath(QStringLiteral("parser-not-a-message.eml")))
                               << QStringLiteral("aucun message n'a pu être lu dans ce fichier");
    }

    void noMessageInMemory()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, reason);
        // inspectData returns the parsed object directly, so no JSON line is involved here.
        const QJsonObject object = plico::inspectData(data, QStringLiteral("-"));
        QCOMPARE(object.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        QCOMPARE(at(object, QStringLiteral("error/reason")).toString(), reason);
    }

    // Keys come out in the documented order, which QJsonObject would lose.
    void keyOrder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("keys");
        // Key lists for a message and for a part; the rows below extend them, and the message list
        // alone fits the embedded message, which has no file or status.
        const QStringList message = {
            QStringLiteral("subject"), QStringLiteral("date"),      QStringLiteral("message_id"),
            QStringLiteral("from"),    QStringLiteral("sender"),    QStringLiteral("reply_to"),
            QStringLiteral("to"),      QStringLiteral("cc"),        QStringLiteral("bcc"),
            QStringLiteral("headers"), QStringLiteral("text_body"), QStringLiteral("html_body"),
            QStringLiteral("parts"),   QStringLiteral("defects")};
        const QStringList part = {QStringLiteral("content_type"), QStringLiteral("charset"),
                                  QStringLiteral("disposition"),  QStringLiteral("filename"),
                                  QStringLiteral("header_count"), QStringLiteral("size")};
        // An empty path selects the root object.
        QTest::newRow("message") << QString()
                                 << QStringList{QStringLiteral("file"), QStringLiteral("status")} + message;
        QTest::newRow("multipart") << QStringLiteral("parts") << part + QStringList{QStringLiteral("children")};
        QTest::newRow("leaf") << QStringLiteral("parts/children/0") << part + QStringList{QStringLiteral("sha256")};
        QTest::newRow("message/rfc822") << QStringLiteral("parts/children/1")
                                        << part + QStringList{QStringLiteral("message")};
        QTest::newRow("embedded message") << QStringLiteral("parts/children/1/message") << message;
        QTest::newRow("mailbox") << QStringLiteral(
            "from/0") << QStringList{QStringLiteral("name"), QStringLiteral("address"), QStringLiteral("valid")};
        QTest::newRow("body") << QStringLiteral("text_body")
                              << QStringList{QStringLiteral("bytes"), QStringLiteral("characters"),
                                             QStringLiteral("charset")};
        QTest::newRow("header") << QStringLiteral("headers/0")
                                << QStringList{QStringLiteral("name"), QStringLiteral("value")};
        QTest::newRow("defect") << QStringLiteral("parts/children/1/message/defects/0")
                                << QStringList{QStringLiteral("code"), QStringLiteral("offset"),
                                               QStringLiteral("item")};
    }

    void keyOrder()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, keys);
        const plico::OrderedJson root =
            plico::inspectFileOrdered(testutil::dataPath(QStringLiteral("json-forward-with-attachment.eml")));
        // Numeric steps use at and other steps use value, whose null result for a missing key
        // stops the test before it is dereferenced.
        const plico::OrderedJson* node = &root;
        for (const QString& step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            bool isIndex = false;
            const int index = step.toInt(&isIndex);
            node = isIndex ? &node->at(index) : node->value(step);
            QVERIFY(node);
        }
        QCOMPARE(node->keys(), keys);
        // The serialized line has them in that order too.
        const QByteArray line = node->toJson();
        // Each key, with its quotes and colon so values cannot match, is searched from the
        // previous key's position, so finding all of them in turn proves the serialized order
        // equals keys().
        qsizetype from = 0;
        for (const QString& key : keys) {
            const qsizetype found = line.indexOf("\"" + key.toUtf8() + "\":", from);
            QVERIFY2(found >= from, qPrintable(key));
            from = found;
        }
    }

    // The written offset is kept; a Date that cannot be read is a defect.
    void date_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QStringList>("defects");
        // Dates are compared in compact form, so a string keeps its quotes and a missing date
        // reads null.
        QTest::newRow("+0200") << QStringLiteral("parser-date-offset.eml")
                               << QByteArray("\"2026-06-02T12:20:30+02:00\"") << QStringList();
        QTest::newRow("-0800") << QStringLiteral("../../examples/invoice.eml")
                               << QByteArray("\"2025-02-28T16:45:10-08:00\"") << QStringList();
        // A zero offset is written as Z.
        QTest::newRow("UTC") << QStringLiteral("parser-single-text.eml") << QByteArray("\"2026-06-02T10:20:30Z\"")
                             << QStringList();
        QTest::newRow("unparsable") << QStringLiteral("parser-date-unparsable.eml") << QByteArray("null")
                                    << QStringList{QStringLiteral("unparsable-date")};
        // A missing Date gives null with no defect; only an unreadable one is a defect.
        QTest::newRow("missing") << QStringLiteral("parser-bare-headers.eml") << QByteArray("null") << QStringList();
    }

    void date()
    {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, date);
        QFETCH(QStringList, defects);
        const QJsonObject object = parseLine(inspectFixture(fixture));
        QCOMPARE(compact(object.value(QStringLiteral("date"))), date);
        QCOMPARE(codes(object.value(QStringLiteral("defects"))), defects);
    }

    // Every top-level header in file order, the Content-* ones included,
    // unfolded and decoded.
    void headersInFileOrder()
    {
        // Read from the examples directory of the source tree; Content-Type and X-Mailer must
        // appear in their file positions among the other headers.
        const QJsonObject object =
            parseLine(plico::inspectFileJson(QStringLiteral(PLICO_SOURCE_DIR "/examples/invoice.eml")));
        QStringList names;
        for (const QJsonValue& header : object.value(QStringLiteral("headers")).toArray())
            names.append(header.toObject().value(QStringLiteral("name")).toString());
        QCOMPARE(names,
                 (QStringList{QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Subject"),
                              QStringLiteral("Date"), QStringLiteral("Message-ID"), QStringLiteral("MIME-Version"),
                              QStringLiteral("Content-Type"), QStringLiteral("X-Mailer")}));

        // The second header of this fixture must come out as one line, unfolded and decoded.
        const QJsonObject folded = parseLine(inspectFixture(QStringLiteral("header-joined-words-to-list.eml")));
        QCOMPARE(at(folded, QStringLiteral("headers/1/value")).toString(),
                 QStringLiteral("Priya Shah <priya.shah@example.org>, Ana Mar\u00eda Ortega <ana@example.org>, "
                                "Li Wei <li.wei@example.org>"));
    }

    // Adjacent base64 words: their bytes joined, the space between them dropped
    // (RFC 2047 section 6.2), wherever GMime itself reads them right or not.
    void encodedWordsInSubject_data()
    {
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<QString>("expected");
        // Each row becomes the Subject header; in the first the bytes of both words are joined
        // into "abcd", with no space between.
        QTest::newRow("two words, first padded")
            << QByteArray("=?UTF-8?B?YWI=?= =?UTF-8?B?Y2Q=?=") << QStringLiteral("abcd");
        QTest::newRow("three words, folded")
            << QByteArray("=?UTF-8?B?YWI=?=\n =?UTF-8?B?Y2Q=?=\n\t=?UTF-8?B?ZQ==?=") << QStringLiteral("abcde");
        QTest::newRow("no space between words")
            << QByteArray("=?UTF-8?B?YWI=?==?UTF-8?B?Y2Q=?=") << QStringLiteral("abcd");
        QTest::newRow("charset names in two cases")
            << QByteArray("=?UTF-8?B?YQ==?= =?utf-8?B?Y2Q=?=") << QStringLiteral("acd");
        // One UTF-8 character has its bytes split over the two words, so the result is right only
        // if the bytes are joined before the charset is applied.
        QTest::newRow("character split across words")
            << QByteArray("=?UTF-8?B?UsM=?= =?UTF-8?B?qXVuaW9u?=") << QStringLiteral("R\u00e9union");
        QTest::newRow("unpadded words") << QByteArray("=?UTF-8?B?YWJj?= =?UTF-8?B?ZGVm?=") << QStringLiteral("abcdef");
        // Words in different charsets are each decoded in their own charset before they are
        // joined.
        QTest::newRow("two charsets") << QByteArray("=?UTF-8?B?YWI=?= =?ISO-8859-1?B?6Q==?=")
                                      << QStringLiteral("ab\u00e9");
        QTest::newRow("quoted-printable word first")
            << QByteArray("=?UTF-8?Q?a?= =?UTF-8?B?Y2Q=?=") << QStringLiteral("acd");
        // Plain text between encoded words keeps its spaces; only whitespace between two adjacent
        // encoded words is dropped.
        QTest::newRow("text between the words")
            << QByteArray("x =?UTF-8?B?YWI=?= y =?UTF-8?B?Y2Q=?=") << QStringLiteral("x ab y cd");
        QTest::newRow("plain text") << QByteArray("Plain subject") << QStringLiteral("Plain subject");
    }

    void encodedWordsInSubject()
    {
        QFETCH(QByteArray, subject);
        QFETCH(QString, expected);
        // The decoded subject must appear both in the subject key and as the header value at
        // headers/1, right after From.
        const QJsonObject object = plico::inspectData(messageWithHeader("Subject: " + subject), QStringLiteral("-"));
        QCOMPARE(object.value(QStringLiteral("subject")).toString(), expected);
        QCOMPARE(at(object, QStringLiteral("headers/1/value")).toString(), expected);
    }

    void encodedWordsInNames_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Paths reach names in address lists and part file names, the latter taken from
        // Content-Disposition, the Content-Type name parameter and an RFC 2231 parameter.
        QTest::newRow("From name") << QStringLiteral("header-joined-words-from.eml") << QStringLiteral("from/0/name")
                                   << QStringLiteral("Harbor Supplies Billing");
        QTest::newRow("second To name of three")
            << QStringLiteral("header-joined-words-to-list.eml") << QStringLiteral("to/1/name")
            << QStringLiteral("Ana Mar\u00eda Ortega");
        // The address after the repaired name shows the repair neither shifted nor swallowed the
        // next entry.
        QTest::newRow("To address after the repaired name")
            << QStringLiteral("header-joined-words-to-list.eml") << QStringLiteral("to/2/address")
            << QStringLiteral("li.wei@example.org");
        QTest::newRow("disposition file name")
            << QStringLiteral("header-joined-words-filename.eml") << QStringLiteral("parts/children/1/filename")
            << QStringLiteral("Devis n\u00b042 sign\u00e9.pdf");
        QTest::newRow("content-type name")
            << QStringLiteral("header-joined-words-filename.eml") << QStringLiteral("parts/children/2/filename")
            << QStringLiteral("Devis n\u00b042 sign\u00e9.txt");
        QTest::newRow("RFC 2231 file name")
            << QStringLiteral("header-joined-words-filename.eml") << QStringLiteral("parts/children/3/filename")
            << QStringLiteral("Devis n\u00b042 sign\u00e9.bin");
    }

    void encodedWordsInNames()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(at(parseLine(inspectFixture(fixture)), path).toString(), expected);
    }

    // The three forms agree, and bytes in memory read like the file.
    void formsAgree_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("embedded message") << QStringLiteral("json-forward-with-attachment.eml");
        QTest::newRow("truncated") << QStringLiteral("json-truncated-multipart.eml");
        QTest::newRow("no message") << QStringLiteral("parser-not-a-message.eml");
    }

    void formsAgree()
    {
        QFETCH(QString, fixture);
        // The object from inspectFile must equal the parsed line from inspectFileJson for the same
        // path.
        const QString path = testutil::dataPath(fixture);
        const QByteArray line = plico::inspectFileJson(path);
        QCOMPARE(plico::inspectFile(path), parseLine(line));
        const QByteArray data = testutil::readFile(path);
        // Passing the path as the buffer's name makes the file keys match, so only the error
        // object can differ.
        QByteArray fromData = plico::inspectDataJson(data, path);
        QJsonObject fromFile = parseLine(line);
        QJsonObject fromMemory = parseLine(fromData);
        // Only the technical detail of a failure may differ.
        fromFile.remove(QStringLiteral("error"));
        fromMemory.remove(QStringLiteral("error"));
        QCOMPARE(fromMemory, fromFile);
    }

    // A caller adds its own keys where they belong before writing the line.
    void callerExtendsTheObject()
    {
        plico::OrderedJson object =
            plico::inspectFileOrdered(testutil::dataPath(QStringLiteral("parser-single-text.eml")));
        // insertAfter puts a key right after an existing one and returns false, adding nothing,
        // when the anchor key is missing.
        QVERIFY(object.insertAfter(QStringLiteral("file"), QStringLiteral("index"), plico::OrderedJson(3)));
        // 2^40, that is 1099511627776, is beyond 32 bits, so the checks below show the integer is
        // written and read back without loss.
        QVERIFY(
            object.insertAfter(QStringLiteral("index"), QStringLiteral("offset"), plico::OrderedJson(qint64(1) << 40)));
        QVERIFY(!object.insertAfter(QStringLiteral("no-such-key"), QStringLiteral("x"), plico::OrderedJson(true)));
        // insert on the parts object appends the key at its end, which the check for the closing
        // brace after "extracted" confirms.
        object.value(QStringLiteral("parts"))->insert(QStringLiteral("extracted"), QStringLiteral("out/body.txt"));
        const QByteArray line = object.toJson();
        // The line starts with file, then the two inserted keys, then status, so both insertions
        // landed where asked.
        QVERIFY(line.startsWith("{\"file\":\"" PLICO_TEST_DATA_DIR "/parser-single-text.eml\",\"index\":3,"
                                "\"offset\":1099511627776,\"status\":\"ok\",\"subject\":"));
        QVERIFY(line.contains(",\"extracted\":\"out/body.txt\"}"));
        QCOMPARE(parseLine(line).value(QStringLiteral("offset")).toInteger(), qint64(1) << 40);
    }

    // Calls from several threads at once give what one thread gives.
    void concurrentCalls()
    {
        QStringList paths;
        // Every .eml in the test data directory, each inspected once on this thread to give the
        // reference results.
        for (const QString& name : QDir(QStringLiteral(PLICO_TEST_DATA_DIR)).entryList({QStringLiteral("*.eml")}))
            paths.append(testutil::dataPath(name));
        QList<QByteArray> serial;
        for (const QString& path : std::as_const(paths))
            serial.append(plico::inspectFileJson(path));

        // Four threads each inspect every file three times into their own list, so no list is
        // written by two threads and paths is only read.
        std::vector<QList<QByteArray>> results(4);
        std::vector<std::thread> threads;
        for (auto& result : results) {
            threads.emplace_back([&paths, &result] {
                for (int round = 0; round < 3; ++round)
                    for (const QString& path : paths)
                        result.append(plico::inspectFileJson(path));
            });
        }
        // All comparisons run on the test thread after the joins, so the QTest macros are never
        // used inside a worker.
        for (auto& thread : threads)
            thread.join();
        for (const auto& result : results) {
            QCOMPARE(result.size(), serial.size() * 3);
            // Entry i of a thread's list came from file i modulo the file count; with 10 files,
            // entry 13 is the fourth file in its second round.
            for (qsizetype i = 0; i < result.size(); ++i)
                QCOMPARE(result.at(i), serial.at(i % serial.size()));
        }
    }
};

QTEST_GUILESS_MAIN(TestMessageJson)
#include "tst_messagejson.moc"
