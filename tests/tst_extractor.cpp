// Extractor: hostile part names made safe, nothing written outside the
// chosen directory, no file replaced or made executable, no part lost
// silently, and the bytes on disk equal to the decoded parts.

#include "EmlParser.h"
#include "Extractor.h"
#include "MessageJson.h"
#include "MimeMessage.h"
#include "MimePart.h"
#include "testutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <gmime/gmime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PartPtr = std::shared_ptr<MimePart>;

// Parses a file from the test data folder and takes ownership of the message the parser returns;
// the pointer is null when parsing fails, which callers check with QVERIFY.
std::unique_ptr<MimeMessage> parseFixture(const QString& name)
{
    return std::unique_ptr<MimeMessage>(EmlParser::parseFile(testutil::dataPath(name)));
}

// An empty disposition or filename is passed through as an empty QString, so a row can model an
// unnamed or undisposed part.
PartPtr makeLeaf(const QString& type, const QString& disposition, const QString& filename, const QByteArray& content)
{
    auto part = std::make_shared<MimePart>();
    part->setContentType(type);
    part->setDisposition(disposition);
    part->setFilename(filename);
    part->setContent(content);
    return part;
}

// multipart/mixed (1) > text/plain body (2) > the given leaves (3, 4, ...).
std::unique_ptr<MimeMessage> makeMessage(const QList<PartPtr>& attachments)
{
    auto message = std::make_unique<MimeMessage>();
    auto root = std::make_shared<MimePart>();
    root->setContentType(QStringLiteral("multipart/mixed"));
    // The body has neither disposition nor filename, and the tests expect only the leaves after it
    // to be written.
    root->appendSubpart(makeLeaf(QStringLiteral("text/plain"), QString(), QString(), QByteArray("Body.\n")));
    for (const PartPtr& part : attachments)
        root->appendSubpart(part);
    message->setRootPart(root);
    return message;
}

// Lists each part before its children, depth first, so list index i holds the part at 1-based
// position i+1; verifyWritten relies on this to find a written part's source.
void preOrder(const PartPtr& part, QList<PartPtr>& out)
{
    out.append(part);
    for (const PartPtr& child : part->children())
        preOrder(child, out);
}

QStringList listing(const QString& path)
{
    // Hidden and system entries are included, so a dotfile or a broken symbolic link left behind
    // still shows up as an unexpected entry; sorting by name lets results be compared with sorted
    // expectations.
    QStringList names =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

int modeOf(const QString& path)
{
    struct stat info;
    // lstat describes a symbolic link itself rather than its target, so a planted link never
    // passes for a regular file or a folder; -1 on failure matches no expected mode.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode);
}

QString u(const char16_t* text)
{
    // Turns a char16_t literal, which may hold non-ASCII characters or surrogate pairs, into a
    // QString.
    return QString::fromUtf16(text);
}

// The bytes of fixture from the first start marker up to, not including,
// the first end marker after it: an embedded message as the file holds it.
QByteArray fixtureSlice(const QString& fixture, const QByteArray& start, const QByteArray& end)
{
    const QByteArray bytes = testutil::readFile(testutil::dataPath(fixture));
    const qsizetype from = bytes.indexOf(start);
    const qsizetype to = bytes.indexOf(end, from);
    // When a marker is missing, a fixed text is returned instead of an empty array, so the content
    // comparison fails visibly.
    if (from < 0 || to < 0)
        return QByteArray("fixture markers not found");
    return bytes.mid(from, to - from);
}

// The value at a route of object keys and array indices ("parts",
// "children", "1", ...); null when the route leads nowhere.
const plico::OrderedJson* jsonAt(const plico::OrderedJson& root, const QStringList& route)
{
    const plico::OrderedJson* node = &root;
    for (const QString& step : route) {
        bool isIndex = false;
        // A step that parses as an integer is always taken as an array index, even on an object;
        // for example parts/children/1 reads the key parts, then the key children, then element 1.
        const int index = step.toInt(&isIndex);
        if (isIndex) {
            // A non-array node or an out-of-range index ends the walk with null instead of reading
            // past the end.
            if (node->kind() != plico::OrderedJson::Kind::Array || index < 0 || index >= node->size())
                return nullptr;
            node = &node->at(index);
        } else {
            // value returns null for a missing key, and that stops the walk.
            node = node->value(step);
            if (!node)
                return nullptr;
        }
    }
    return node;
}

QStringList resultPaths(const ExtractionResult& result)
{
    QStringList paths;
    // pathText gives the dotted form, such as 3.3, that the data rows list.
    for (const ExtractedPart& part : result.written)
        paths.append(part.pathText());
    return paths;
}

// Restores the process umask on every way out of a test.
class UmaskGuard
{
public:
    // umask returns the mask it replaces, and that mask is kept for the destructor.
    explicit UmaskGuard(mode_t mask)
        : m_old(::umask(mask))
    {
    }
    // Restoring in the destructor also covers a QVERIFY that returns early from the test.
    ~UmaskGuard() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

class TestExtractor : public QObject
{
    Q_OBJECT

private:
    // Checks that the written parts are exactly expectedNames in entry
    // (pre-order positions given), byte for byte, 0600 in a 0700 folder,
    // and that nothing else appeared in root or out.
    void verifyWritten(const QString& root, const QString& out, MimeMessage& message, const ExtractionResult& result,
                       const QString& entry, const QStringList& expectedNames, const QList<int>& expectedPositions)
    {
        // No errors, and only the out folder under root, so nothing was created beside the chosen
        // directory.
        QCOMPARE(result.errors, QStringList());
        QCOMPARE(listing(root), QStringList{QStringLiteral("out")});
        // Exactly one entry folder, whatever the number of parts.
        QCOMPARE(listing(out), QStringList{entry});
        // The entry folder must be exactly 0700; modeOf uses lstat, so a symbolic link here would
        // fail too.
        QCOMPARE(modeOf(out + QLatin1Char('/') + entry), int(S_IFDIR | 0700));

        QList<PartPtr> parts;
        preOrder(message.rootPart(), parts);
        // The counts are compared first, so the loop below cannot index past result.written.
        QCOMPARE(result.written.size(), expectedNames.size());
        QStringList sortedNames = expectedNames;
        sortedNames.sort();
        // listing sorts by name, so the expected names are sorted to match, while the loop below
        // keeps the written order.
        QCOMPARE(listing(out + QLatin1Char('/') + entry), sortedNames);
        for (int i = 0; i < expectedNames.size(); ++i) {
            const ExtractedPart& written = result.written.at(i);
            // Written parts must come in the order given, each at its expected pre-order position.
            QCOMPARE(written.position, expectedPositions.at(i));
            QCOMPARE(written.relativePath, entry + QLatin1Char('/') + expectedNames.at(i));
            QVERIFY(expectedNames.at(i).toUtf8().size() <= 255);
            // The lookup by position must agree with the part's own relative path.
            QCOMPARE(result.pathForPosition(written.position), written.relativePath);

            // Positions are 1-based, so position p is index p-1 in the pre-order list.
            const QByteArray content = parts.at(written.position - 1)->content();
            const QString path = out + QLatin1Char('/') + written.relativePath;
            QCOMPARE(modeOf(path), int(S_IFREG | 0600));
            const QByteArray onDisk = testutil::readFile(path);
            // The file holds the decoded content of the source part, byte for byte.
            QCOMPARE(onDisk, content);
            QCOMPARE(written.size, qint64(content.size()));
            // The reported digest is checked against a hash of what is on disk, not of the source
            // part.
            QCOMPARE(written.sha256Hex, QCryptographicHash::hash(onDisk, QCryptographicHash::Sha256).toHex());
        }
        // Every written part in these rows is top level, so each must be reachable by position.
        QCOMPARE(result.pathsByPosition().size(), expectedNames.size());
    }

private Q_SLOTS:
    // GMime is initialized once, before any parsing or message building.
    void initTestCase() { g_mime_init(); }

    // One message per row, from a fixture or built by hand where the name
    // cannot stand in a file; the attachment is part 3 unless said.
    void hostileNames_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::addColumn<QList<int>>("positions");

        // Hand-made rows use this type unless the row is about the type itself.
        const QString octets = QStringLiteral("application/octet-stream");
        // Fixture rows leave the name and type columns empty; hostileNames uses an empty fixture
        // column to choose the hand-made path.
        auto fromFile = [](const char* row, const char* fixture, const QStringList& names,
                           const QList<int>& positions = {3}) {
            QTest::newRow(row) << QStringLiteral("extract/") + QLatin1String(fixture) << QString() << QString() << names
                               << positions;
        };
        // Hand-made rows always expect one file at position 3, the leaf that makeMessage appends
        // after the body.
        auto byHand = [](const char* row, const QString& name, const QString& type, const QString& expected) {
            QTest::newRow(row) << QString() << name << type << QStringList{expected} << QList<int>{3};
        };

        fromFile("relative path climbing out", "name-traversal.eml", {QStringLiteral("passwd")});
        fromFile("absolute path", "name-absolute.eml", {QStringLiteral("passwd")});
        fromFile("windows path with backslashes", "name-windows-path.eml", {QStringLiteral("evil.exe")});
        // A dot-dot name leaves nothing usable, so the part falls back to a name made from its
        // position.
        fromFile("dot dot", "name-dotdot.eml", {QStringLiteral("part-3")});
        fromFile("hidden file", "name-dotfile.eml", {QStringLiteral("bashrc")});
        // 400 bytes: "ab", 197 two-byte characters, ".pdf"; cut at 254, not
        // at 255 in the middle of a character.
        fromFile("400-byte name of two-byte characters", "name-long-utf8.eml",
                 {QStringLiteral("ab") + QString(124, QChar(0xE9)) + QStringLiteral(".pdf")});
        // The line feed and the escape character are dropped, while the printable text around them
        // stays.
        fromFile("line feed and escape sequence", "name-line-feed.eml", {QStringLiteral("evil[31mred.txt")});
        // The override character is removed and the letters stay in stored order, so the real .exe
        // ending is visible.
        fromFile("right-to-left override", "name-bidi-override.eml", {QStringLiteral("invoicefdp.exe")});
        // The second part with the same name gets a number before its extension, as numberedName
        // does.
        fromFile("same name twice", "name-twice.eml", {QStringLiteral("report.pdf"), QStringLiteral("report (2).pdf")},
                 {3, 4});
        fromFile("encoded-word name hiding a path", "name-encoded-word.eml", {u(u"Résumé.pdf")});
        fromFile("RFC 2231 name in two pieces", "name-rfc2231.eml", {u(u"résumé final.pdf")});
        // Containers and the inline bodies stay out; unnamed parts are named
        // by position, with the type's extension where one is known.
        fromFile("unnamed parts under a nested multipart", "no-name-types.eml",
                 {QStringLiteral("part-5.pdf"), QStringLiteral("part-6")}, {5, 6});
        // An attachment disposition on a container: its leaves are the files.
        fromFile("container marked as attachment", "attached-multipart.eml", {QStringLiteral("inner.txt")}, {4});

        // The NUL is dropped and the letters on both sides of it join.
        byHand("NUL inside the name", QStringLiteral("a") + QChar(0) + QStringLiteral("b.txt"), octets,
               QStringLiteral("ab.txt"));
        // DEL and the C1 controls 0x85 and 0x9B are all removed, leaving xyz.txt.
        byHand("DEL and C1 controls",
               QStringLiteral("x") + QChar(0x7F) + QLatin1Char('y') + QChar(0x85) + QChar(0x9B)
                   + QStringLiteral("z.txt"),
               octets, QStringLiteral("xyz.txt"));
        byHand("bidirectional isolates and marks", u(u"\u2066a\u2069\u200Eb\u200F\u061Cc\u202A.txt"), octets,
               QStringLiteral("abc.txt"));
        byHand("line separator", u(u"one\u2028two.txt"), octets, QStringLiteral("onetwo.txt"));
        // 0xD800 with no low surrogate after it is not valid UTF-16, and it is removed.
        byHand("lone surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b.txt"), octets,
               QStringLiteral("ab.txt"));
        // The expected part-3 shows that the dot-dot rule is applied to the name after its control
        // character is removed.
        byHand("control character hiding a dot dot", QStringLiteral(".\x01."), octets, QStringLiteral("part-3"));
        // A trailing slash leaves an empty last component, which also falls back to the position
        // name.
        byHand("nothing after the last slash", QStringLiteral("folder/"), octets, QStringLiteral("part-3"));
        QString emoji;
        // x, 100 emoji of four UTF-8 bytes each, and .txt make 1 + 400 + 4 = 405 bytes, far over
        // the limit.
        for (int i = 0; i < 100; ++i)
            emoji += u(u"\U0001F600");
        QString emojiKept;
        // Kept: 1 + 62 × 4 + 4 = 253 bytes; a 63rd emoji would reach 257, over 255, so the cut
        // falls on a character boundary.
        for (int i = 0; i < 62; ++i)
            emojiKept += u(u"\U0001F600");
        byHand("four-byte characters, too long", QStringLiteral("x") + emoji + QStringLiteral(".txt"), octets,
               QStringLiteral("x") + emojiKept + QStringLiteral(".txt"));
        // The expected result is 255 n's with no extension: the stem fills the whole limit and the
        // extension is not kept.
        byHand("too long with an extension too long to keep",
               QString(300, QLatin1Char('n')) + QStringLiteral(".an-extension-of-31-bytes-long"), octets,
               QString(255, QLatin1Char('n')));
        // Percent signs pass through unchanged.
        byHand("percent signs", QStringLiteral("%1%2.txt"), octets, QStringLiteral("%1%2.txt"));
        // The capitalised type still yields the .pdf extension for the position name.
        byHand("no name, type in capitals", QString(), QStringLiteral("APPLICATION/PDF"), QStringLiteral("part-3.pdf"));
        // A type holding slashes gives no extension, and nothing of it reaches the name.
        byHand("no name, type that looks like a path", QString(), QStringLiteral("../../x"), QStringLiteral("part-3"));
    }

    void hostileNames()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        QFETCH(QString, contentType);
        QFETCH(QStringList, expectedNames);
        QFETCH(QList<int>, positions);

        std::unique_ptr<MimeMessage> message;
        if (!fixture.isEmpty()) {
            message = parseFixture(fixture);
            QVERIFY(message);
        } else {
            // The content holds a NUL and 0xFF, so its length of 11 (9 letters plus 2 bytes) is
            // given explicitly; without it QByteArray would stop at the NUL.
            message = makeMessage(
                {makeLeaf(contentType, QStringLiteral("attachment"), name, QByteArray("hand-made\0\xff", 11))});
        }

        QTemporaryDir root;
        QVERIFY(root.isValid());
        // out does not exist yet; after open it must be the only entry under root, which
        // verifyWritten checks.
        const QString out = root.filePath(QStringLiteral("out"));
        Extractor extractor(out);
        QString error;
        QVERIFY2(extractor.open(&error), qPrintable(error));
        const ExtractionResult result = extractor.extract(*message, QStringLiteral("msg.eml"));
        verifyWritten(root.path(), out, *message, result, QStringLiteral("msg.eml"), expectedNames, positions);

        // Read from the input itself, the same message gives the same
        // files at the same top-level positions.
        if (!fixture.isEmpty()) {
            QTemporaryDir otherRoot;
            QVERIFY(otherRoot.isValid());
            const QString otherOut = otherRoot.filePath(QStringLiteral("out"));
            Extractor fromInput(otherOut);
            QVERIFY(fromInput.open(nullptr));
            // extractFile parses the file itself instead of reusing the model parsed above.
            const ExtractionResult again =
                fromInput.extractFile(testutil::dataPath(fixture), QStringLiteral("msg.eml"));
            verifyWritten(otherRoot.path(), otherOut, *message, again, QStringLiteral("msg.eml"), expectedNames,
                          positions);
            // These fixtures hold no embedded messages, so each path is just the part's one
            // top-level position.
            for (const ExtractedPart& part : again.written)
                QCOMPARE(part.path, QList<int>{part.position});
        }
    }

    // Forwarded messages: what is inside them is written too, named and
    // numbered through them; the bytes are the decoded parts, or the
    // embedded message as the input holds it (a multipart one keeps the
    // line feed after its close delimiter, which GMime writes).
    void embeddedMessages_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QByteArray>>("contents");

        // The columns are parallel lists: the i-th path, name and content describe the i-th
        // written part.
        const QString attached = QStringLiteral("extract/forwarded-attachment.eml");
        // The attached message is written as figures.eml, with its bytes sliced from the fixture;
        // its own two attachments follow as 3.3 and 3.4, and the unnamed PDF is named from its
        // path.
        QTest::newRow("attached message with attachments of its own")
            << attached << QStringList{QStringLiteral("3"), QStringLiteral("3.3"), QStringLiteral("3.4")}
            << QStringList{QStringLiteral("figures.eml"), QStringLiteral("inner.bin"), QStringLiteral("part-3.4.pdf")}
            << QList<QByteArray>{fixtureSlice(attached, "From: Colleague", "--outer--"),
                                 QByteArray("inner attachment\0\xff\n", 19), QByteArray("%PDF-1.4 tiny\n")};

        // No disposition and no name: the message is not a file, its named part is.
        QTest::newRow("forwarded inline, named part inside")
            << QStringLiteral("extract/forwarded-inline.eml") << QStringList{QStringLiteral("3.3")}
            << QStringList{QStringLiteral("notes.txt")} << QList<QByteArray>{u(u"café at nine, not ten").toUtf8()};

        // Top-level numbering does not count what the embedded messages hold.
        const QString twice = QStringLiteral("extract/forwarded-twice.eml");
        // Parts inside embedded messages are named by their dotted path, as in part-3.3.eml and
        // part-3.3.3, while the CSV after them stays at top-level position 4.
        QTest::newRow("two levels deep, unnamed")
            << twice << QStringList{QStringLiteral("3.3"), QStringLiteral("3.3.3"), QStringLiteral("4")}
            << QStringList{QStringLiteral("part-3.3.eml"), QStringLiteral("part-3.3.3"), QStringLiteral("part-4.csv")}
            << QList<QByteArray>{fixtureSlice(twice, "From: Bottom", "--middle--"), QByteArray("deep bytes\x01\x02"),
                                 QByteArray("a,b\n1,2")};

        // A name in the content type only, climbing out; the embedded
        // message's root is its part 1.
        const QString named = QStringLiteral("extract/forwarded-named-by-type.eml");
        // The name taken from the type loses its path, and the part at 3.1 is the embedded
        // message's root; the slice ends before the line feed that precedes the outer delimiter.
        QTest::newRow("message named by its type, root part an attachment")
            << named << QStringList{QStringLiteral("3"), QStringLiteral("3.1")}
            << QStringList{QStringLiteral("one line.eml"), QStringLiteral("part-3.1.txt")}
            << QList<QByteArray>{fixtureSlice(named, "From: Colleague", "\n--outer--"), QByteArray("Only a line.")};
    }

    void embeddedMessages()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, names);
        QFETCH(QList<QByteArray>, contents);

        const QByteArray input = testutil::readFile(testutil::dataPath(fixture));
        QVERIFY(!input.isEmpty());
        // Both entry points must give the same result: extractFile reads the path, and extractData
        // parses bytes already read.
        for (const bool fromFile : {true, false}) {
            QTemporaryDir root;
            QVERIFY(root.isValid());
            Extractor extractor(root.path());
            QVERIFY(extractor.open(nullptr));
            const ExtractionResult result =
                fromFile ? extractor.extractFile(testutil::dataPath(fixture), QStringLiteral("msg.eml"))
                         : extractor.extractData(input, QStringLiteral("msg.eml"));
            QCOMPARE(result.errors, QStringList());
            // The parts are written in the order of the row's paths.
            QCOMPARE(resultPaths(result), paths);
            QStringList sortedNames = names;
            sortedNames.sort();
            QCOMPARE(listing(root.filePath(QStringLiteral("msg.eml"))), sortedNames);
            for (int i = 0; i < result.written.size(); ++i) {
                const ExtractedPart& part = result.written.at(i);
                QCOMPARE(part.relativePath, QStringLiteral("msg.eml/") + names.at(i));
                // Only a top-level part, whose path is one number, has a position; nested parts
                // report 0.
                QCOMPARE(part.position, part.path.size() == 1 ? part.path.first() : 0);
                // Each path must lead back to the same relative path through pathForPath.
                QCOMPARE(result.pathForPath(part.path), part.relativePath);
                const QString onDiskPath = root.filePath(part.relativePath);
                QCOMPARE(modeOf(onDiskPath), int(S_IFREG | 0600));
                const QByteArray onDisk = testutil::readFile(onDiskPath);
                QCOMPARE(onDisk, contents.at(i));
                QCOMPARE(part.size, qint64(onDisk.size()));
                // The digest is compared with a hash of the expected bytes rather than of the
                // file.
                QCOMPARE(part.sha256Hex, QCryptographicHash::hash(contents.at(i), QCryptographicHash::Sha256).toHex());
            }
            // Only top-level parts answer by position.
            QCOMPARE(result.pathsByPosition().size(),
                     int(std::count_if(paths.cbegin(), paths.cend(),
                                       [](const QString& path) { return !path.contains(QLatin1Char('.')); })));
        }
    }

    // The model alone holds no embedded message: only the top level is
    // reached, as before.
    void modelDoesNotDescend()
    {
        const auto message = parseFixture(QStringLiteral("extract/forwarded-inline.eml"));
        QVERIFY(message);
        QTemporaryDir root;
        Extractor extractor(root.path());
        QVERIFY(extractor.open(nullptr));
        // Extracting from the already parsed model finds nothing to write in this fixture, and
        // raises no error either.
        const ExtractionResult result = extractor.extract(*message, QStringLiteral("msg.eml"));
        QCOMPARE(result.errors, QStringList());
        QCOMPARE(result.written.size(), 0);
    }

    // Where the extraction went is added to the JSON of the same input:
    // after the digest, or after the size where there is none, and only on
    // written parts.
    void annotatedJson_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("extracted");

        // The order of keys in a leaf's JSON object; comparing whole key lists checks both whether
        // extracted is present and where it sits.
        const QStringList leafKeys{QStringLiteral("content_type"), QStringLiteral("charset"),
                                   QStringLiteral("disposition"),  QStringLiteral("filename"),
                                   QStringLiteral("header_count"), QStringLiteral("size"),
                                   QStringLiteral("sha256")};
        // A part holding a message has the first six keys, no sha256, and then message, so
        // extracted goes right after size.
        const QStringList messageKeys = leafKeys.mid(0, 6) + QStringList{QStringLiteral("message")};
        // Routes into nested messages: element 1 of the top-level children holds the middle
        // message, and element 1 of its children holds the bottom one.
        const QString middle = QStringLiteral("parts/children/1/message/parts/children/");
        const QString bottom = middle + QStringLiteral("1/message/parts/children/");

        // JSON indices start at 0, so children/2 is the third child, the part at position 4
        // written as part-4.csv.
        QTest::newRow("top-level leaf after the embedded message")
            << QStringLiteral("parts/children/2") << leafKeys + QStringList{QStringLiteral("extracted")}
            << QStringLiteral("msg.eml/part-4.csv");
        // Unwritten parts keep the plain key list and expect an empty value.
        QTest::newRow("top-level body, not written") << QStringLiteral("parts/children/0") << leafKeys << QString();
        QTest::newRow("inline forwarded message, not written")
            << QStringLiteral("parts/children/1") << messageKeys << QString();
        QTest::newRow("embedded message written, after its size")
            << middle + QStringLiteral("1")
            << leafKeys.mid(0, 6) + QStringList{QStringLiteral("extracted"), QStringLiteral("message")}
            << QStringLiteral("msg.eml/part-3.3.eml");
        QTest::newRow("leaf two levels down")
            << bottom + QStringLiteral("1") << leafKeys + QStringList{QStringLiteral("extracted")}
            << QStringLiteral("msg.eml/part-3.3.3");
        QTest::newRow("body two levels down, not written") << bottom + QStringLiteral("0") << leafKeys << QString();
    }

    void annotatedJson()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, keys);
        QFETCH(QString, extracted);

        const QString fixture = testutil::dataPath(QStringLiteral("extract/forwarded-twice.eml"));
        QTemporaryDir root;
        Extractor extractor(root.path());
        QVERIFY(extractor.open(nullptr));
        const ExtractionResult result = extractor.extractFile(fixture, QStringLiteral("msg.eml"));
        // Three parts are written, 3.3, 3.3.3 and 4, which match the three extracted keys counted
        // below.
        QCOMPARE(result.written.size(), 3);

        plico::OrderedJson json = plico::inspectFileOrdered(fixture);
        Extractor::annotate(json, result);
        // Counting the key in the serialized JSON shows that no part besides those three got one.
        QCOMPARE(json.toJson().count("\"extracted\":"), 3);
        const plico::OrderedJson* part = jsonAt(json, route.split(QLatin1Char('/')));
        QVERIFY(part);
        QCOMPARE(part->keys(), keys);
        const plico::OrderedJson* value = part->value(QStringLiteral("extracted"));
        // A missing key reads as an empty string, which is what the unwritten rows expect.
        QCOMPARE(value ? value->scalar().toString() : QString(), extracted);
    }

    // An error object has no parts to mark; a result for parts the
    // object does not hold changes nothing either.
    void annotateLeavesOtherObjectsAlone_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("path");
        // parser-empty.eml yields an error object, which has no parts to add a key to.
        QTest::newRow("error object") << QStringLiteral("parser-empty.eml") << QStringLiteral("3");
        QTest::newRow("position beyond the parts")
            << QStringLiteral("extract/forwarded-inline.eml") << QStringLiteral("9");
        QTest::newRow("inside a part that is no message")
            << QStringLiteral("extract/forwarded-inline.eml") << QStringLiteral("2.1");
    }

    void annotateLeavesOtherObjectsAlone()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, path);
        ExtractionResult result;
        ExtractedPart part;
        // The dotted row path becomes a list of numbers; for example 2.1 gives {2, 1}.
        for (const QString& number : path.split(QLatin1Char('.')))
            part.path.append(number.toInt());
        part.relativePath = QStringLiteral("msg.eml/x");
        result.written.append(part);

        plico::OrderedJson json = plico::inspectFileOrdered(testutil::dataPath(fixture));
        // The serialized JSON must be byte-identical before and after annotate.
        const QByteArray before = json.toJson();
        Extractor::annotate(json, result);
        QCOMPARE(json.toJson(), before);
    }

    void entryFolderNames_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("folder");

        QTest::newRow("file name") << QStringLiteral("msg.eml") << QStringLiteral("msg.eml");
        QTest::newRow("mbox message") << QStringLiteral("inbox.mbox [3]") << QStringLiteral("inbox.mbox [3]");
        QTest::newRow("standard input") << QStringLiteral("-") << QStringLiteral("-");
        // Only the last component survives, so the climb lands in a folder named evil inside the
        // output directory.
        QTest::newRow("path climbing out") << QStringLiteral("../../evil") << QStringLiteral("evil");
        // The leading dots and the escape character are removed, and the printable rest stays.
        QTest::newRow("dots and an escape sequence") << QStringLiteral("..\x1b[2J") << QStringLiteral("[2J");
        // An empty entry, or one with nothing after its last slash, falls back to message.
        QTest::newRow("empty") << QString() << QStringLiteral("message");
        QTest::newRow("nothing after the last slash") << QStringLiteral("mail/") << QStringLiteral("message");
    }

    void entryFolderNames()
    {
        QFETCH(QString, entry);
        QFETCH(QString, folder);

        const auto message = parseFixture(QStringLiteral("extract/name-traversal.eml"));
        QVERIFY(message);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString out = root.filePath(QStringLiteral("out"));
        Extractor extractor(out);
        QVERIFY(extractor.open(nullptr));
        const ExtractionResult result = extractor.extract(*message, entry);
        // Every row uses the same fixture, so only the folder name changes between rows.
        verifyWritten(root.path(), out, *message, result, folder, {QStringLiteral("passwd")}, {3});
    }

    // The same input given twice must not mix two messages in one folder.
    void sameEntryTwiceGetsTwoFolders()
    {
        const auto first = parseFixture(QStringLiteral("extract/name-twice.eml"));
        const auto second = parseFixture(QStringLiteral("extract/name-traversal.eml"));
        QVERIFY(first && second);
        QTemporaryDir root;
        Extractor extractor(root.path());
        QVERIFY(extractor.open(nullptr));
        const ExtractionResult a = extractor.extract(*first, QStringLiteral("msg.eml"));
        // Same entry name on the same extractor: the second folder gets its number before the
        // extension.
        const ExtractionResult b = extractor.extract(*second, QStringLiteral("msg.eml"));
        QCOMPARE(a.pathForPosition(3), QStringLiteral("msg.eml/report.pdf"));
        QCOMPARE(b.pathForPosition(3), QStringLiteral("msg (2).eml/passwd"));
        // The first folder holds only the first message's files, with that message's own duplicate
        // numbered inside it.
        QCOMPARE(listing(root.filePath(QStringLiteral("msg.eml"))),
                 (QStringList{QStringLiteral("report (2).pdf"), QStringLiteral("report.pdf")}));
        QCOMPARE(listing(root.filePath(QStringLiteral("msg (2).eml"))), QStringList{QStringLiteral("passwd")});
    }

    // Several threads extracting under the same entry name at once each get
    // a folder of their own.
    void concurrentExtractionsNeverShareAFolder()
    {
        constexpr int kThreads = 8;
        std::vector<std::unique_ptr<MimeMessage>> messages;
        for (int i = 0; i < kThreads; ++i) {
            // Unnamed, so that each thread also asks the MIME database for an extension.
            messages.push_back(makeMessage({makeLeaf(QStringLiteral("application/pdf"), QStringLiteral("attachment"),
                                                     QString(), QByteArray::number(i))}));
        }
        QTemporaryDir root;
        Extractor extractor(root.path());
        QVERIFY(extractor.open(nullptr));
        // Each thread writes only its own slot, so results needs no lock; the vector is sized
        // before the threads start, so it never reallocates under them.
        std::vector<ExtractionResult> results(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // All threads share one extractor and the same entry name, -.
            threads.emplace_back([&, i] { results[i] = extractor.extract(*messages[i], QStringLiteral("-")); });
        }
        for (std::thread& thread : threads)
            thread.join();

        QSet<QString> folders;
        for (int i = 0; i < kThreads; ++i) {
            QCOMPARE(results[i].errors, QStringList());
            QCOMPARE(results[i].written.size(), 1);
            const QString path = results[i].written.first().relativePath;
            QVERIFY2(path.endsWith(QStringLiteral("/part-3.pdf")), qPrintable(path));
            // The first path component is the entry folder; distinct values across threads show
            // that no folder was shared.
            folders.insert(path.section(QLatin1Char('/'), 0, 0));
            // Each file holds its thread's number, so a mix-up between threads would show as wrong
            // content.
            QCOMPARE(testutil::readFile(root.filePath(path)), QByteArray::number(i));
        }
        QCOMPARE(folders.size(), kThreads);
        // Nothing else appeared at root: exactly one folder per thread.
        QCOMPARE(listing(root.path()).size(), kThreads);
    }

    // Something already at the entry's name in the directory: the folder
    // moves to " (2)" and the thing there is neither followed nor changed.
    void entryNameAlreadyTaken_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("regular file") << QStringLiteral("file");
        QTest::newRow("symbolic link to a folder outside") << QStringLiteral("link");
        QTest::newRow("dangling symbolic link") << QStringLiteral("dangling");
    }

    void entryNameAlreadyTaken()
    {
        QFETCH(QString, kind);
        QTemporaryDir root;
        const QString out = root.filePath(QStringLiteral("out"));
        const QString outside = root.filePath(QStringLiteral("outside"));
        // out is created beforehand, so a name can be planted in it before open.
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QDir().mkpath(outside));
        const QString planted = out + QStringLiteral("/msg.eml");
        if (kind == QLatin1String("file")) {
            QFile file(planted);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("already here");
        } else {
            // A link row points at an existing folder outside out; a dangling row points at gone,
            // which is never created.
            const QString target = kind == QLatin1String("link") ? outside : root.filePath(QStringLiteral("gone"));
            QVERIFY(QFile::link(target, planted));
        }

        const auto message = parseFixture(QStringLiteral("extract/name-traversal.eml"));
        QVERIFY(message);
        Extractor extractor(out);
        QVERIFY(extractor.open(nullptr));
        const ExtractionResult result = extractor.extract(*message, QStringLiteral("msg.eml"));
        QCOMPARE(result.errors, QStringList());
        QCOMPARE(result.pathForPosition(3), QStringLiteral("msg (2).eml/passwd"));
        // outside stays empty and gone is still missing, so the planted link was neither followed
        // nor used to create its target.
        QCOMPARE(listing(outside), QStringList());
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("gone"))));
        // The planted file keeps its bytes, and a planted link is still a link.
        if (kind == QLatin1String("file"))
            QCOMPARE(testutil::readFile(planted), QByteArray("already here"));
        else
            QVERIFY(QFileInfo(planted).isSymLink());
    }

    // The file step on a folder where the name is taken (a concurrent
    // writer, or an attacker): the next free number, nothing followed.
    void fileNameAlreadyTaken_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("regular file") << QStringLiteral("file");
        QTest::newRow("symbolic link to a file outside") << QStringLiteral("link");
        QTest::newRow("dangling symbolic link") << QStringLiteral("dangling");
        QTest::newRow("folder") << QStringLiteral("folder");
    }

    void fileNameAlreadyTaken()
    {
        QFETCH(QString, kind);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("entry"));
        QVERIFY(QDir().mkpath(folder));
        const QString planted = folder + QStringLiteral("/report.pdf");
        const QString outsideFile = root.filePath(QStringLiteral("outside.txt"));
        // missing must still not exist at the end, which shows nothing was written through the
        // dangling link.
        const QString missing = root.filePath(QStringLiteral("created-through-link"));
        {
            QFile file(outsideFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        if (kind == QLatin1String("file")) {
            QFile file(planted);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old report");
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(outsideFile, planted));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(missing, planted));
        } else {
            // The folder row plants a directory named report.pdf.
            QVERIFY(QDir().mkpath(planted));
        }

        // writeNewFile works relative to a directory descriptor, so one is opened directly on the
        // folder.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QString reason;
        const QString name = Extractor::writeNewFile(fd, QStringLiteral("report.pdf"), QByteArray("new"), &reason);
        ::close(fd);
        // fd was closed before the first check, so a failing comparison that returns early cannot
        // leak it.
        QCOMPARE(name, QStringLiteral("report (2).pdf"));
        QCOMPARE(testutil::readFile(folder + QStringLiteral("/report (2).pdf")), QByteArray("new"));
        QCOMPARE(testutil::readFile(outsideFile), QByteArray("keep me"));
        QVERIFY(!QFileInfo::exists(missing));
        // Only the planted regular file is checked for content; the other kinds are covered by
        // outsideFile and missing.
        if (kind == QLatin1String("file"))
            QCOMPARE(testutil::readFile(planted), QByteArray("old report"));
    }

    // Modes are exact whatever the umask: never executable, never readable
    // by others, and still writable under a mask that removes write bits.
    void modesIgnoreTheUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 000") << 0;
        QTest::newRow("umask 022") << 022;
        // 0277 also removes the owner's write bit, so this row checks that files and folders are
        // still created at 0600 and 0700.
        QTest::newRow("umask 277") << 0277;
    }

    void modesIgnoreTheUmask()
    {
        QFETCH(int, mask);
        QTemporaryDir root;
        const QString out = root.filePath(QStringLiteral("out"));
        const auto message = parseFixture(QStringLiteral("extract/name-windows-path.eml"));
        QVERIFY(message);
        ExtractionResult result;
        {
            // The guard covers only open and extract, and it restores the mask even when QVERIFY2
            // returns early.
            const UmaskGuard guard(static_cast<mode_t>(mask));
            Extractor extractor(out);
            QString error;
            QVERIFY2(extractor.open(&error), qPrintable(error));
            result = extractor.extract(*message, QStringLiteral("msg.eml"));
        }
        // open creates out under the mask, and out must still be exactly 0700.
        QCOMPARE(modeOf(out), int(S_IFDIR | 0700));
        verifyWritten(root.path(), out, *message, result, QStringLiteral("msg.eml"), {QStringLiteral("evil.exe")}, {3});
    }

    void openRefusesWhatIsNotADirectory_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("reason");
        // Each reason is the French text the extractor puts after the colon.
        QTest::newRow("missing parent") << QStringLiteral("no-such/out")
                                        << QStringLiteral("fichier ou dossier introuvable");
        QTest::newRow("regular file") << QStringLiteral("plain.txt") << QStringLiteral("ce n'est pas un dossier");
        QTest::newRow("empty path") << QString() << QStringLiteral("chemin vide");
    }

    void openRefusesWhatIsNotADirectory()
    {
        QFETCH(QString, relative);
        QFETCH(QString, reason);
        QTemporaryDir root;
        {
            QFile file(root.filePath(QStringLiteral("plain.txt")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The empty row gives an empty path, not root.filePath(""), which would name root itself.
        const QString dir = relative.isEmpty() ? QString() : root.filePath(relative);
        Extractor extractor(dir);
        QString error;
        QVERIFY(!extractor.open(&error));
        QVERIFY(!extractor.isOpen());
        // The message names the directory between brackets; for the empty row the brackets are
        // empty.
        QCOMPARE(error, QStringLiteral("dossier d'extraction [%1] inaccessible : %2").arg(dir, reason));
    }

    void existingDirectoryKeepsItsMode()
    {
        QTemporaryDir root;
        // 0755 is set first, so the test can see whether open tightens an existing directory; it
        // must not.
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        Extractor extractor(root.path());
        QVERIFY(extractor.open(nullptr));
        QCOMPARE(modeOf(root.path()), int(S_IFDIR | 0755));
    }

    // Every wanted part is reported, none silently dropped.
    void unopenedExtractorReportsEveryPart()
    {
        const auto message = parseFixture(QStringLiteral("extract/name-twice.eml"));
        QVERIFY(message);
        // open is never called, so extract has no directory to write into.
        const Extractor extractor(QStringLiteral("/nonexistent"));
        const ExtractionResult result = extractor.extract(*message, QStringLiteral("msg.eml"));
        QVERIFY(result.failed());
        QCOMPARE(result.written.size(), 0);
        // Both parts are reported under the name they carry in the message, report.pdf twice, not
        // under the numbered name a write would have given.
        QCOMPARE(
            result.errors,
            (QStringList{u(u"extraction impossible de la pièce 3 (report.pdf) : dossier d'extraction non ouvert"),
                         u(u"extraction impossible de la pièce 4 (report.pdf) : dossier d'extraction non ouvert")}));
    }

    // Parts inside embedded messages are reported by their path.
    void unopenedExtractorReportsNestedParts()
    {
        const Extractor extractor(QStringLiteral("/nonexistent"));
        const ExtractionResult result = extractor.extractFile(
            testutil::dataPath(QStringLiteral("extract/forwarded-attachment.eml")), QStringLiteral("msg.eml"));
        QCOMPARE(result.written.size(), 0);
        const QString reason = QStringLiteral(" : dossier d'extraction non ouvert");
        // The embedded message and each part inside it get an error of their own, named as they
        // would have been written.
        QCOMPARE(result.errors, (QStringList{u(u"extraction impossible de la pièce 3 (figures.eml)") + reason,
                                             u(u"extraction impossible de la pièce 3.3 (inner.bin)") + reason,
                                             u(u"extraction impossible de la pièce 3.4 (part-3.4.pdf)") + reason}));
    }

    void unreadableInput_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("missing file")
            << QStringLiteral("missing.eml")
            << QStringList{u(u"extraction impossible, message illisible : fichier ou dossier introuvable")};
        // GMime builds no message from nothing: nothing to write, nothing lost.
        QTest::newRow("empty file") << QStringLiteral("empty.eml") << QStringList();
    }

    void unreadableInput()
    {
        QFETCH(QString, relative);
        QFETCH(QStringList, errors);
        QTemporaryDir root;
        {
            // The empty file exists in every row; the missing row asks for a different name.
            QFile file(root.filePath(QStringLiteral("empty.eml")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString out = root.filePath(QStringLiteral("out"));
        Extractor extractor(out);
        QVERIFY(extractor.open(nullptr));
        const ExtractionResult result = extractor.extractFile(root.filePath(relative), QStringLiteral("msg.eml"));
        QCOMPARE(result.errors, errors);
        QCOMPARE(result.written.size(), 0);
        // Nothing is created under out in either case.
        QCOMPARE(listing(out), QStringList());
    }

    // Each call parses its own copy: threads on the same bytes share no
    // GMime object and never a folder.
    void concurrentNestedExtractions()
    {
        constexpr int kThreads = 4;
        const QByteArray input =
            testutil::readFile(testutil::dataPath(QStringLiteral("extract/forwarded-attachment.eml")));
        QTemporaryDir root;
        Extractor extractor(root.path());
        QVERIFY(extractor.open(nullptr));
        std::vector<ExtractionResult> results(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] { results[i] = extractor.extractData(input, QStringLiteral("msg.eml")); });
        for (std::thread& thread : threads)
            thread.join();
        QSet<QString> folders;
        for (const ExtractionResult& result : results) {
            QCOMPARE(result.errors, QStringList());
            QCOMPARE(resultPaths(result),
                     (QStringList{QStringLiteral("3"), QStringLiteral("3.3"), QStringLiteral("3.4")}));
            // The path of the inner attachment gives this thread's entry folder.
            const QString inner = result.pathForPath({3, 3});
            folders.insert(inner.section(QLatin1Char('/'), 0, 0));
            QCOMPARE(testutil::readFile(root.filePath(inner)), QByteArray("inner attachment\0\xff\n", 19));
        }
        QCOMPARE(folders.size(), kThreads);
    }

    void messageWithoutAttachmentsMakesNoFolder()
    {
        const auto message = parseFixture(QStringLiteral("parser-alternative.eml"));
        QVERIFY(message);
        QTemporaryDir root;
        Extractor extractor(root.path());
        QVERIFY(extractor.open(nullptr));
        const ExtractionResult result = extractor.extract(*message, QStringLiteral("msg.eml"));
        QVERIFY(!result.failed());
        QCOMPARE(result.written.size(), 0);
        // Not even the entry folder is made when no part is written.
        QCOMPARE(listing(root.path()), QStringList());
    }

    // A part that does not fit is reported and removed; the parts around it
    // are still written.
    void fullDiskLosesOnlyThePartThatDoesNotFit()
    {
        // Mounting needs root, so any other user skips this test.
        if (::geteuid() != 0)
            QSKIP("mounting a 64 KiB tmpfs needs root; the full-disk case is not run");
        QTemporaryDir root;
        const QString mountPoint = root.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(mountPoint));
        const QByteArray mountPath = QFile::encodeName(mountPoint);
        // MS_NOSUID and MS_NODEV restrict the scratch mount, size=64k caps its capacity, and
        // mode=0700 sets the mode of its root.
        if (::mount("tmpfs", mountPath.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
            const QByteArray why = QByteArray("cannot mount a 64 KiB tmpfs: ") + std::strerror(errno);
            QSKIP(why.constData());
        }
        // Unmounts on every way out of the test; MNT_DETACH lets it succeed even while something
        // under the mount is still open.
        struct Unmount
        {
            QByteArray path;
            ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{mountPath};

        const QString octets = QStringLiteral("application/octet-stream");
        const QString attachment = QStringLiteral("attachment");
        // The 200 KiB middle part cannot fit in 64 KiB, while the 1000-byte parts around it can.
        const auto message =
            makeMessage({makeLeaf(octets, attachment, QStringLiteral("a.bin"), QByteArray(1000, 'a')),
                         makeLeaf(octets, attachment, QStringLiteral("big.bin"), QByteArray(200 * 1024, 'b')),
                         makeLeaf(octets, attachment, QStringLiteral("c.bin"), QByteArray(1000, 'c'))});
        const QString out = mountPoint + QStringLiteral("/out");
        Extractor extractor(out);
        QVERIFY(extractor.open(nullptr));
        const ExtractionResult result = extractor.extract(*message, QStringLiteral("msg.eml"));

        QVERIFY(result.failed());
        QCOMPARE(result.errors,
                 QStringList{u(u"extraction impossible de la pièce 4 (big.bin) : plus de place sur le périphérique")});
        // Two of the three parts are written, and the failed one has no path.
        QCOMPARE(result.written.size(), 2);
        QCOMPARE(result.pathForPosition(3), QStringLiteral("msg.eml/a.bin"));
        QCOMPARE(result.pathForPosition(5), QStringLiteral("msg.eml/c.bin"));
        QCOMPARE(result.pathForPosition(4), QString());
        QCOMPARE(listing(out + QStringLiteral("/msg.eml")),
                 (QStringList{QStringLiteral("a.bin"), QStringLiteral("c.bin")}));
        // The part after the failure is complete, which shows the extraction carried on past it.
        QCOMPARE(testutil::readFile(out + QStringLiteral("/msg.eml/c.bin")), QByteArray(1000, 'c'));
    }

    void numberedNames_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");

        QTest::newRow("first keeps the name") << QStringLiteral("report.pdf") << 1 << QStringLiteral("report.pdf");
        QTest::newRow("number before the extension")
            << QStringLiteral("report.pdf") << 2 << QStringLiteral("report (2).pdf");
        // Only the part after the last dot counts as the extension.
        QTest::newRow("only the last extension") << QStringLiteral("a.tar.gz") << 3 << QStringLiteral("a.tar (3).gz");
        QTest::newRow("no extension") << QStringLiteral("README") << 10 << QStringLiteral("README (10)");
        QTest::newRow("extension too long to keep apart")
            << QStringLiteral("x.abcdefghijklmnopq") << 2 << QStringLiteral("x.abcdefghijklmnopq (2)");
        // 246 + 5 for " (12)" + 4 for ".pdf" = 255 bytes: the stem is shortened to make room for
        // the number.
        QTest::newRow("long name leaves room for the number")
            << QString(300, QLatin1Char('a')) + QStringLiteral(".pdf") << 12
            << QString(246, QLatin1Char('a')) + QStringLiteral(" (12).pdf");
        // The euro sign takes 3 bytes: 82 × 3 + 4 + 4 = 254, and an 83rd sign would make 257, so
        // the cut stays on a character boundary.
        QTest::newRow("three-byte characters are not cut") << QString(100, QChar(0x20AC)) + QStringLiteral(".txt") << 2
                                                           << QString(82, QChar(0x20AC)) + QStringLiteral(" (2).txt");
    }

    void numberedNames()
    {
        QFETCH(QString, base);
        QFETCH(int, n);
        QFETCH(QString, expected);
        const QString name = Extractor::numberedName(base, n);
        QCOMPARE(name, expected);
        // Whatever the row, the result fits within kMaxNameBytes.
        QVERIFY(name.toUtf8().size() <= Extractor::kMaxNameBytes);
    }

    void formattedLine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("msg.eml/report.pdf")
                               << u(u"Pièce extraite : msg.eml/report.pdf (42 octets, sha256 00ff)");
        // A name holding "%2" must not pick up the size.
        QTest::newRow("percent signs in the name")
            << QStringLiteral("msg.eml/%2%3.txt") << u(u"Pièce extraite : msg.eml/%2%3.txt (42 octets, sha256 00ff)");
    }

    void formattedLine()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        ExtractedPart part;
        // position is set, but the expected line shows only the path, the size and the digest.
        part.position = 3;
        part.relativePath = path;
        part.size = 42;
        // The digest text appears in the line exactly as stored.
        part.sha256Hex = "00ff";
        QCOMPARE(Extractor::formatLine(part), expected);
    }
};

QTEST_GUILESS_MAIN(TestExtractor)
#include "tst_extractor.moc"
