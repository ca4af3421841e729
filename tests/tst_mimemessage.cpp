// MimeMessage: message values, ownership of the part tree, body lookup and
// the drawing of the MIME structure.

#include "EmlParser.h"
#include "LangBundle.h"
#include "MimeMessage.h"
#include "MimePart.h"
#include "Translator.h"
#include "testutil.h"

#include <QtTest>

#include <gmime/gmime.h>

#include <memory>

using PartPtr = std::shared_ptr<MimePart>;
// Registers the shared part pointer with Qt's meta-type system so it can be used as a column type
// in the `bodySearch` data table and read back with `QFETCH`.
Q_DECLARE_METATYPE(PartPtr)

namespace {

// Builds a part, sets its content type, and attaches each child in the given order. A null
// `content` (the default `QByteArray()`) skips `setContent`. A literal `""` is empty but not null,
// so it does call `setContent`; the "empty text part" rows rely on that difference.
PartPtr makePart(const QString& contentType, const QByteArray& content = QByteArray(),
                 const QList<PartPtr>& children = {})
{
    // Every part is created as a `shared_ptr`, so the same node can sit in a test's local
    // variables and inside a parent's child list at the same time.
    auto part = std::make_shared<MimePart>();
    part->setContentType(contentType);
    if (!content.isNull())
        part->setContent(content);
    for (const PartPtr& child : children)
        part->appendSubpart(child);
    return part;
}

// Adds `count` headers named `X-Header-0`, `X-Header-1`, ... each with value "v". The names are
// distinct, so the part gains exactly `count` headers; that is the "Number of headers" figure in
// the drawings. The same pointer is returned so calls can be nested around `makePart`.
PartPtr makeHeaders(PartPtr part, int count)
{
    for (int i = 0; i < count; ++i)
        part->insertHeader(QStringLiteral("X-Header-%1").arg(i), QStringLiteral("v"));
    return part;
}

// Hands the raw pointer returned by `EmlParser::parseFile` to a `unique_ptr`, so the message is
// deleted when the test ends. Callers check it with `QVERIFY` before use.
std::unique_ptr<MimeMessage> parseFixture(const QString& name)
{
    return std::unique_ptr<MimeMessage>(EmlParser::parseFile(testutil::dataPath(name)));
}

// The message drawn in the manual: multipart/mixed holding a
// multipart/alternative (text/plain, text/html) and a PDF attachment.
PartPtr workedExampleTree()
{
    // Header counts (2, 1, 2, 2, 3) and content sizes (120, 480, 960) here must match the numbers
    // in both expected drawings below. The two multipart nodes get null content, which is drawn as
    // size 0.
    auto plain = makeHeaders(makePart(QStringLiteral("text/plain"), QByteArray(120, 'p')), 2);
    plain->setCharset(QStringLiteral("utf-8"));
    auto html = makeHeaders(makePart(QStringLiteral("text/html"), QByteArray(480, 'h')), 2);
    html->setCharset(QStringLiteral("utf-8"));
    auto alternative = makeHeaders(makePart(QStringLiteral("multipart/alternative"), QByteArray(), {plain, html}), 1);
    auto pdf = makeHeaders(makePart(QStringLiteral("application/pdf"), QByteArray(960, '\0')), 3);
    pdf->setDisposition(QStringLiteral("attachment"));
    pdf->setFilename(QStringLiteral("report.pdf"));
    return makeHeaders(makePart(QStringLiteral("multipart/mixed"), QByteArray(), {alternative, pdf}), 2);
}

// Expected drawing of `workedExampleTree()`: five blocks of seven lines each, 35 lines in all.
// Each block is six metadata lines plus a closing line that holds only the block's prefix: 8
// spaces per depth level, so the lines are empty, 8, 16, 16 and 8 spaces in pre-order. Unset
// values print "Not defined".
const char kWorkedExampleEnglish[] =
    "            Position in email: Not defined\n"
    "         MIME type of content: multipart/mixed; charset=Not defined\n"
    "        Name of embedded file: Not defined\n"
    "            Number of headers: 2\n"
    "     Size of content in bytes: 0\n"
    "          Number of sub-parts: 2\n"
    "\n"
    "                    Position in email: Not defined\n"
    "                 MIME type of content: multipart/alternative; charset=Not defined\n"
    "                Name of embedded file: Not defined\n"
    "                    Number of headers: 1\n"
    "             Size of content in bytes: 0\n"
    "                  Number of sub-parts: 2\n"
    "        \n"
    "                            Position in email: Not defined\n"
    "                         MIME type of content: text/plain; charset=utf-8\n"
    "                        Name of embedded file: Not defined\n"
    "                            Number of headers: 2\n"
    "                     Size of content in bytes: 120\n"
    "                          Number of sub-parts: 0\n"
    "                \n"
    "                            Position in email: Not defined\n"
    "                         MIME type of content: text/html; charset=utf-8\n"
    "                        Name of embedded file: Not defined\n"
    "                            Number of headers: 2\n"
    "                     Size of content in bytes: 480\n"
    "                          Number of sub-parts: 0\n"
    "                \n"
    "                    Position in email: attachment\n"
    "                 MIME type of content: application/pdf; charset=Not defined\n"
    "                Name of embedded file: report.pdf\n"
    "                    Number of headers: 3\n"
    "             Size of content in bytes: 960\n"
    "                  Number of sub-parts: 0\n"
    "        \n";

// The same drawing with the French bundle loaded. Labels and the "Non défini" placeholder come
// from the translation, while the structure, prefixes and closing lines are unchanged.
const char kWorkedExampleFrench[] = "   Position dans le courriel : Non défini\n"
                                    "        Type MIME du contenu : multipart/mixed; charset=Non défini\n"
                                    "     Nom du fichier embarqué : Non défini\n"
                                    "           Nombre d'en-têtes : 2\n"
                                    " Taille en octets du contenu : 0\n"
                                    "      Nombre de sous-parties : 2\n"
                                    "\n"
                                    "           Position dans le courriel : Non défini\n"
                                    "                Type MIME du contenu : multipart/alternative; charset=Non défini\n"
                                    "             Nom du fichier embarqué : Non défini\n"
                                    "                   Nombre d'en-têtes : 1\n"
                                    "         Taille en octets du contenu : 0\n"
                                    "              Nombre de sous-parties : 2\n"
                                    "        \n"
                                    "                   Position dans le courriel : Non défini\n"
                                    "                        Type MIME du contenu : text/plain; charset=utf-8\n"
                                    "                     Nom du fichier embarqué : Non défini\n"
                                    "                           Nombre d'en-têtes : 2\n"
                                    "                 Taille en octets du contenu : 120\n"
                                    "                      Nombre de sous-parties : 0\n"
                                    "                \n"
                                    "                   Position dans le courriel : Non défini\n"
                                    "                        Type MIME du contenu : text/html; charset=utf-8\n"
                                    "                     Nom du fichier embarqué : Non défini\n"
                                    "                           Nombre d'en-têtes : 2\n"
                                    "                 Taille en octets du contenu : 480\n"
                                    "                      Nombre de sous-parties : 0\n"
                                    "                \n"
                                    "           Position dans le courriel : attachment\n"
                                    "                Type MIME du contenu : application/pdf; charset=Non défini\n"
                                    "             Nom du fichier embarqué : report.pdf\n"
                                    "                   Nombre d'en-têtes : 3\n"
                                    "         Taille en octets du contenu : 960\n"
                                    "              Nombre de sous-parties : 0\n"
                                    "        \n";

// Splits on line feeds and drops only the one empty piece that a final line feed leaves. For
// example, "a\nb\n" gives ["a", "b"]. Lines holding only spaces are kept, which is how the closing
// prefix lines stay countable.
QStringList linesOf(const QString& text)
{
    QStringList result = text.split(QLatin1Char('\n'));
    if (!result.isEmpty() && result.constLast().isEmpty())
        result.removeLast();
    return result;
}

} // namespace

class TestMimeMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void newMessageIsEmpty();
    void metaObjectCarriesOnlyTheClassName();
    void parsedMessageHasNoMessageHeaders();
    void nullRootClearsTheRoot();
    void keptRootOutlivesTheMessage();
    void deletingTheMessageReleasesTheTree();

    void bodySearch_data();
    void bodySearch();
    void bodiesOfBuiltTree();
    void bodiesWithoutRoot();
    void textIsDecodedAsUtf8_data();
    void textIsDecodedAsUtf8();
    void parsedBodies_data();
    void parsedBodies();
    void upperCaseContentTypeIsKeptByTheParser();

    void workedExample_data();
    void workedExample();
    void parsedWorkedExample();
    void topLevelPartHeadersAreContentHeadersOnly();
    void indentation_data();
    void indentation();
    void singleTextPartGivesSevenLines();
    void deepPartsAndSiblings();
    void valueWithLineFeedKeepsTheBlockPrefix();
    void nullRootDrawsNothing();
};

// GMime must be initialised once before any fixture is parsed through `EmlParser`.
void TestMimeMessage::initTestCase()
{
    g_mime_init();
}

// A default-constructed message has no values, an invalid null date, no root part and no QObject
// parent.
void TestMimeMessage::newMessageIsEmpty()
{
    MimeMessage message;
    QVERIFY(message.subject().isEmpty());
    QVERIFY(message.messageID().isEmpty());
    QVERIFY(message.date().isNull());
    QVERIFY(!message.date().isValid());
    QVERIFY(message.headers().isEmpty());
    QCOMPARE(message.rootPart(), nullptr);
    QVERIFY(message.from().isEmpty());
    QVERIFY(message.to().isEmpty());
    QCOMPARE(message.parent(), nullptr);
}

// `MimeMessage` adds no signals, slots, invokable methods, properties or class info of its own.
// Its meta-object differs from `QObject`'s only in the class name.
void TestMimeMessage::metaObjectCarriesOnlyTheClassName()
{
    const QMetaObject& meta = MimeMessage::staticMetaObject;
    QCOMPARE(meta.className(), "MimeMessage");
    QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
    QCOMPARE(meta.methodCount(), QObject::staticMetaObject.methodCount());
    QCOMPARE(meta.propertyCount(), QObject::staticMetaObject.propertyCount());
    QCOMPARE(meta.classInfoCount(), 0);
}

// Parsing a full .eml fixture still leaves `headers()` empty, so the message-level headers are not
// copied into this list.
void TestMimeMessage::parsedMessageHasNoMessageHeaders()
{
    const auto message = parseFixture(QStringLiteral("parts-worked-example.eml"));
    QVERIFY(message);
    QVERIFY(message->headers().isEmpty());
}

// Passing `nullptr` to `setRootPart` drops the previous root rather than being ignored.
void TestMimeMessage::nullRootClearsTheRoot()
{
    MimeMessage message;
    message.setRootPart(makePart(QStringLiteral("text/plain")));
    QVERIFY(message.rootPart());
    message.setRootPart(nullptr);
    QCOMPARE(message.rootPart(), nullptr);
}

// `rootPart()` hands out shared ownership. The copy in `kept` keeps the whole tree, children
// included, alive after the message is deleted.
void TestMimeMessage::keptRootOutlivesTheMessage()
{
    auto* message = new MimeMessage();
    message->setRootPart(
        makePart(QStringLiteral("multipart/mixed"), QByteArray(), {makePart(QStringLiteral("text/plain"), "kept")}));
    PartPtr kept = message->rootPart();
    QCOMPARE(kept, message->rootPart());
    delete message;

    QCOMPARE(kept->contentType(), QStringLiteral("multipart/mixed"));
    QCOMPARE(kept->children().size(), 1);
    // The child was built with content "kept", and that content still reads back through the
    // surviving root.
    QCOMPARE(kept->children().at(0)->content(), QByteArray("kept"));
}

// Both local references are dropped, the leaf by `reset` and the root by `move`, so the message
// holds the only path to the tree. Once the message is deleted, both weak pointers must expire.
// That would fail if anything else, such as a strong reference cycle between parent and child,
// kept a part alive.
void TestMimeMessage::deletingTheMessageReleasesTheTree()
{
    auto leaf = makePart(QStringLiteral("text/plain"), "x");
    std::weak_ptr<MimePart> weakLeaf = leaf;
    auto root = makePart(QStringLiteral("multipart/mixed"), QByteArray(), {leaf});
    std::weak_ptr<MimePart> weakRoot = root;
    leaf.reset();

    auto* message = new MimeMessage();
    message->setRootPart(std::move(root));
    delete message;
    QVERIFY(weakRoot.expired());
    QVERIFY(weakLeaf.expired());
}

// Rows pin down the search rules. It walks the tree depth first in pre-order, starting with the
// start part itself. A part matches when its content type starts with `mimeType`, compared
// case-sensitively. A match with non-empty content ends the search. A match with empty content is
// passed over together with its whole subtree, and the search goes on with later siblings.
void TestMimeMessage::bodySearch_data()
{
    QTest::addColumn<PartPtr>("start");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("null start") << PartPtr() << QStringLiteral("text/plain") << QByteArray();
    QTest::newRow("nothing matches") << makePart(QStringLiteral("multipart/mixed"), QByteArray(),
                                                 {makePart(QStringLiteral("image/png"), "png")})
                                     << QStringLiteral("text/plain") << QByteArray();
    // Nothing looks at the disposition, so the first `text/plain` in order wins even when a later
    // one is the real body.
    QTest::newRow("text/plain attachment before the body")
        << makePart(QStringLiteral("multipart/mixed"), QByteArray(),
                    {makePart(QStringLiteral("text/plain"), "attachment text"),
                     makePart(QStringLiteral("text/plain"), "real body")})
        << QStringLiteral("text/plain") << QByteArray("attachment text");
    // The empty `text/plain` inside the alternative is skipped. The `text/html` does not match.
    // The search then reaches "second", the next sibling of the alternative.
    QTest::newRow("empty first text part: next one in pre-order") << makePart(
        QStringLiteral("multipart/mixed"), QByteArray(),
        {makePart(QStringLiteral("multipart/alternative"), QByteArray(),
                  {makePart(QStringLiteral("text/plain"), ""), makePart(QStringLiteral("text/html"), "<p/>")}),
         makePart(QStringLiteral("text/plain"), "second")}) << QStringLiteral("text/plain")
                                                                  << QByteArray("second");
    QTest::newRow("depth first before later siblings")
        << makePart(QStringLiteral("multipart/mixed"), QByteArray(),
                    {makePart(QStringLiteral("multipart/related"), QByteArray(),
                              {makePart(QStringLiteral("multipart/alternative"), QByteArray(),
                                        {makePart(QStringLiteral("text/plain"), "deep")})}),
                     makePart(QStringLiteral("text/plain"), "shallow")})
        << QStringLiteral("text/plain") << QByteArray("deep");
    // The root matches but is empty, and it has no siblings, so the child "child" is never reached
    // and the result is empty.
    QTest::newRow("empty text/plain root: children not searched")
        << makePart(QStringLiteral("text/plain"), "", {makePart(QStringLiteral("text/plain"), "child")})
        << QStringLiteral("text/plain") << QByteArray();
    QTest::newRow("matching child's own children not searched")
        << makePart(QStringLiteral("multipart/mixed"), QByteArray(),
                    {makePart(QStringLiteral("text/plain"), "", {makePart(QStringLiteral("text/plain"), "hidden")}),
                     makePart(QStringLiteral("text/plain"), "sibling")})
        << QStringLiteral("text/plain") << QByteArray("sibling");
    // The match is by prefix, so "multipart/" matches the root. Its non-empty content "preamble"
    // is returned before any child is examined.
    QTest::newRow("matching start part answers with its content")
        << makePart(QStringLiteral("multipart/mixed"), "preamble", {makePart(QStringLiteral("text/plain"), "x")})
        << QStringLiteral("multipart/") << QByteArray("preamble");
    QTest::newRow("upper-case content type does not match")
        << makePart(QStringLiteral("multipart/mixed"), QByteArray(),
                    {makePart(QStringLiteral("TEXT/PLAIN"), "shout"), makePart(QStringLiteral("Text/Plain"), "mixed")})
        << QStringLiteral("text/plain") << QByteArray();
    // "text/plai" is shorter than the searched type and fails. "text/plainish" starts with
    // "text/plain" and is returned.
    QTest::newRow("media type is a prefix") << makePart(
        QStringLiteral("multipart/mixed"), QByteArray(),
        {makePart(QStringLiteral("text/plai"), "short"), makePart(QStringLiteral("text/plainish"), "longer")})
                                            << QStringLiteral("text/plain") << QByteArray("longer");
    // Arbitrary bytes, including an embedded NUL, come back byte for byte. The explicit length 9
    // keeps the data past the NUL.
    QTest::newRow("bytes come back unchanged")
        << makePart(QStringLiteral("multipart/mixed"), QByteArray(),
                    {makePart(QStringLiteral("application/pdf"), QByteArray("\x00\xff\r\n\xe9%PDF", 9))})
        << QStringLiteral("application/pdf") << QByteArray("\x00\xff\r\n\xe9%PDF", 9);
}

// Both lookups get the same rows. `findFirstTextPart` must equal the UTF-8 decoding of whatever
// bytes `findFirstMimePart` returns, so the two always agree on which part wins.
void TestMimeMessage::bodySearch()
{
    QFETCH(PartPtr, start);
    QFETCH(QString, mimeType);
    QFETCH(QByteArray, expected);

    const QByteArray bytes = MimeMessage::findFirstMimePart(start, mimeType);
    QCOMPARE(bytes, expected);
    const QString text = MimeMessage::findFirstTextPart(start, mimeType);
    QCOMPARE(text, QString::fromUtf8(expected));
    if (expected.isEmpty())
        QVERIFY(text.isEmpty());
}

// In the worked-example tree, pre-order reaches the 120-byte `text/plain` and the 480-byte
// `text/html` inside the alternative, so the bodies are exactly that many 'p' and 'h' characters.
void TestMimeMessage::bodiesOfBuiltTree()
{
    MimeMessage message;
    message.setRootPart(workedExampleTree());
    QCOMPARE(message.plainTextBody(), QString(120, QLatin1Char('p')));
    QCOMPARE(message.htmlBody(), QString(480, QLatin1Char('h')));

    // No text/html anywhere: a null body of size 0.
    message.setRootPart(makePart(
        QStringLiteral("multipart/mixed"), QByteArray(),
        {makePart(QStringLiteral("text/plain"), "only text"), makePart(QStringLiteral("application/pdf"), "pdf")}));
    QCOMPARE(message.plainTextBody(), QStringLiteral("only text"));
    QVERIFY(message.htmlBody().isNull());
    QCOMPARE(message.htmlBody().size(), 0);
}

// With no root part, both bodies are empty.
void TestMimeMessage::bodiesWithoutRoot()
{
    MimeMessage message;
    QVERIFY(message.plainTextBody().isEmpty());
    QVERIFY(message.htmlBody().isEmpty());
}

// The part's charset is set, but the decoded text does not depend on it: the bytes are always read
// as UTF-8. `size` counts UTF-16 code units in the resulting `QString`.
void TestMimeMessage::textIsDecodedAsUtf8_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("size");

    QTest::newRow("UTF-8 accents: one unit per character")
        << QStringLiteral("utf-8") << QByteArray("d\xc3\xa9j\xc3\xa0") << QStringLiteral("déjà") << 4;
    // The row name says it: a character outside the BMP takes a surrogate pair, so one such
    // character plus "!" gives 3 units.
    QTest::newRow("outside the BMP: two units per character")
        << QStringLiteral("utf-8") << QByteArray("\xf0\x9f\x98\x80!") << QStringLiteral("\U0001F600!") << 3;
    // Under `iso-8859-1`, each accented byte is invalid UTF-8 on its own and becomes one U+FFFD.
    // The four bytes stay four units.
    QTest::newRow("Latin-1 bytes become replacement characters")
        << QStringLiteral("iso-8859-1") << QByteArray("d\xe9j\xe0") << QStringLiteral("d\uFFFDj\uFFFD") << 4;
}

void TestMimeMessage::textIsDecodedAsUtf8()
{
    QFETCH(QString, charset);
    QFETCH(QByteArray, content);

    auto part = makePart(QStringLiteral("text/plain"), content);
    part->setCharset(charset);
    MimeMessage message;
    message.setRootPart(part);
    const QString body = message.plainTextBody();
    // `QTEST` compares directly against the named data column, so no separate `QFETCH` is needed
    // for `expected` or `size`.
    QTEST(body, "expected");
    QTEST(int(body.size()), "size");
    // The raw search leaves the bytes alone.
    QCOMPARE(MimeMessage::findFirstMimePart(part, QStringLiteral("text/plain")), content);
}

// Every fixture here has no `text/html` part. An `htmlSize` of 0 and the null check in
// `parsedBodies` both rely on that.
void TestMimeMessage::parsedBodies_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<int>("htmlSize");

    QTest::newRow("attachment before the body") << QStringLiteral("parts-attachment-before-body.eml")
                                                << QStringLiteral("Meeting notes from the attachment.") << 0;
    QTest::newRow("empty first text part")
        << QStringLiteral("parts-empty-first-text.eml") << QStringLiteral("Second part carries the text.") << 0;
    // The body here is a null `QString`, because the only text part's upper-case type never
    // matches.
    QTest::newRow("upper-case content type") << QStringLiteral("parts-uppercase-content-type.eml") << QString() << 0;
    // 8bit ISO-8859-1 body: each accented byte is an invalid UTF-8 sequence
    // on its own and turns into one U+FFFD, so 19 bytes give 19 units.
    QTest::newRow("Latin-1 body") << QStringLiteral("parts-latin1-body.eml")
                                  << QStringLiteral("D\uFFFDj\uFFFD vu \uFFFD la f\uFFFDte.\n") << 0;
}

void TestMimeMessage::parsedBodies()
{
    QFETCH(QString, fixture);
    QFETCH(QString, plain);
    QFETCH(int, htmlSize);

    // The same rules run on trees produced by the parser, not just on hand-built ones.
    const auto message = parseFixture(fixture);
    QVERIFY(message);
    const QString body = message->plainTextBody();
    QCOMPARE(body, plain);
    QCOMPARE(body.size(), plain.size());
    QCOMPARE(int(message->htmlBody().size()), htmlSize);
    // A missing HTML body is reported as a null string, not merely an empty one.
    QVERIFY(message->htmlBody().isNull());
}

void TestMimeMessage::upperCaseContentTypeIsKeptByTheParser()
{
    // GMime keeps the media type's letter case as written in the header, so
    // "TEXT/PLAIN" reaches the model as is and the case-sensitive body search
    // passes it over, while the raw bytes are still there.
    const auto message = parseFixture(QStringLiteral("parts-uppercase-content-type.eml"));
    QVERIFY(message);
    const PartPtr root = message->rootPart();
    QVERIFY(root);
    // `isText()` also rejects the upper-case type, which shows it is case-sensitive as well.
    QCOMPARE(root->contentType(), QStringLiteral("TEXT/PLAIN"));
    QVERIFY(!root->isText());
    QCOMPARE(root->content(), QByteArray("Shouting media type.\n"));
    QVERIFY(message->plainTextBody().isNull());
    // Searching with the exact upper-case spelling finds the part, so the mismatch lies only in
    // letter case.
    QCOMPARE(MimeMessage::findFirstMimePart(root, QStringLiteral("TEXT/PLAIN")), root->content());
}

// Each row names a language bundle and the drawing it must produce for the same tree.
void TestMimeMessage::workedExample_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");

    QTest::newRow("English") << QStringLiteral("en_US") << QString::fromUtf8(kWorkedExampleEnglish);
    QTest::newRow("French") << QStringLiteral("fr_FR") << QString::fromUtf8(kWorkedExampleFrench);
}

void TestMimeMessage::workedExample()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);

    // `Translator` is a process-wide singleton, so the language loaded here stays in effect for
    // every later test unless it is reset.
    Translator* translator = Translator::getInstance();
    const auto load = [](const QString& lang) {
        return LangBundle::load(QStringLiteral(":resources/lang"), QStringLiteral("plico"), lang);
    };
    // The bundle inserted last answers first; put English back afterwards.
    translator->clear();
    translator->insertBundle(load(language));
    MimeMessage message;
    message.setRootPart(workedExampleTree());
    const QString drawing = message.partsStructure();
    // English is restored before the `QCOMPARE` calls. A failing comparison returns from the test
    // at once, and a French bundle left loaded would break the English drawings in later tests.
    translator->clear();
    translator->insertBundle(load(QStringLiteral("en_US")));

    QCOMPARE(drawing, expected);
    // 5 parts × 7 lines = 35. Indices 6, 13, 20, 27 and 34 are the closing lines of root,
    // alternative, plain, html and pdf in pre-order. Their prefixes are 0, 8, 16, 16 and 8 spaces.
    QCOMPARE(linesOf(drawing).size(), 35);
    const QStringList lines = linesOf(drawing);
    QCOMPARE(lines.at(6), QString());
    QCOMPARE(lines.at(13), QString(8, QLatin1Char(' ')));
    QCOMPARE(lines.at(20), QString(16, QLatin1Char(' ')));
    QCOMPARE(lines.at(27), QString(16, QLatin1Char(' ')));
    QCOMPARE(lines.at(34), QString(8, QLatin1Char(' ')));
}

// The fixture parses into a tree equivalent to `workedExampleTree()`, so the parser's header
// counts and decoded content sizes must match the hand-built values.
void TestMimeMessage::parsedWorkedExample()
{
    const auto message = parseFixture(QStringLiteral("parts-worked-example.eml"));
    QVERIFY(message);
    QCOMPARE(message->partsStructure(), QString::fromUtf8(kWorkedExampleEnglish));
}

void TestMimeMessage::topLevelPartHeadersAreContentHeadersOnly()
{
    // GMime leaves the message's own headers (From, Subject, MIME-Version...)
    // with the message; the top-level part keeps only the Content-* ones.
    const auto message = parseFixture(QStringLiteral("parts-worked-example.eml"));
    QVERIFY(message);
    const PartPtr root = message->rootPart();
    // The key lists are compared in this exact order: the root keeps two `Content-*` headers.
    QCOMPARE(root->headesr().keys(),
             (QStringList{QStringLiteral("Content-Transfer-Encoding"), QStringLiteral("Content-Type")}));
    // The second child of the root is the PDF attachment. It adds `Content-Disposition` to its
    // headers.
    const PartPtr pdf = root->children().at(1);
    QCOMPARE(pdf->headesr().keys(),
             (QStringList{QStringLiteral("Content-Disposition"), QStringLiteral("Content-Transfer-Encoding"),
                          QStringLiteral("Content-Type")}));
    QCOMPARE(root->children().at(0)->headesr().keys(), QStringList{QStringLiteral("Content-Type")});
}

// Each line of `text` gets the prefix and ends with a line feed. The piece after a final line feed
// also becomes a prefix-only line, so "a\nb\n" with "P" gives "Pa\nPb\nP\n".
void TestMimeMessage::indentation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("expected");

    QTest::newRow("two lines and a final line feed")
        << QStringLiteral("a\nb\n") << QStringLiteral("P") << QStringLiteral("Pa\nPb\nP\n");
    QTest::newRow("empty text gives the prefix line")
        << QString() << QStringLiteral("    ") << QStringLiteral("    \n");
    QTest::newRow("no line feed gives one line")
        << QStringLiteral("abc") << QStringLiteral("  ") << QStringLiteral("  abc\n");
    QTest::newRow("empty lines are kept")
        << QStringLiteral("\n\n") << QStringLiteral("-") << QStringLiteral("-\n-\n-\n");
    // Only line feeds split lines, so the carriage return stays at the end of "a" and a line feed
    // is added after it.
    QTest::newRow("carriage return stays before the added line feed")
        << QStringLiteral("a\r\nb") << QStringLiteral(">") << QStringLiteral(">a\r\n>b\n");
    QTest::newRow("empty prefix") << QStringLiteral("a\nb") << QString() << QStringLiteral("a\nb\n");
}

void TestMimeMessage::indentation()
{
    QFETCH(QString, text);
    QFETCH(QString, prefix);

    MimeMessage message;
    const QString before = prefix;
    QTEST(message.indentation(text, prefix), "expected");
    // The prefix passed in must come back unchanged after the call.
    QCOMPARE(prefix, before);
}

void TestMimeMessage::singleTextPartGivesSevenLines()
{
    MimeMessage message;
    auto part = makePart(QStringLiteral("text/plain"), "hello");
    message.setRootPart(part);
    const QString drawing = message.partsStructure();
    // A lone part draws its own metadata followed by one closing line. With depth 0 the closing
    // line is empty. The metadata's six lines become seven once the extra line feed is added.
    QCOMPARE(drawing, part->metadata() + QLatin1Char('\n'));
    QCOMPARE(linesOf(drawing).size(), 7);
    QCOMPARE(linesOf(drawing).at(6), QString());
}

void TestMimeMessage::deepPartsAndSiblings()
{
    // root -> (a -> (a1 -> (a11)), b): a11 sits at depth 3, b beside a.
    auto a11 = makePart(QStringLiteral("type/a11"));
    auto a1 = makePart(QStringLiteral("type/a1"), QByteArray(), {a11});
    auto a = makePart(QStringLiteral("type/a"), QByteArray(), {a1});
    auto b = makePart(QStringLiteral("type/b"));
    MimeMessage message;
    message.setRootPart(makePart(QStringLiteral("type/root"), QByteArray(), {a, b}));
    const QStringList lines = linesOf(message.partsStructure());
    QCOMPARE(lines.size(), 5 * 7);

    // Returns the index of the block's first line, one above the line that names the content type.
    // The trailing ';' keeps "type/a" from matching "type/a1" or "type/a11". The result is -1 if
    // the type is not found.
    const auto blockOf = [&lines](const QString& type) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).contains(QStringLiteral("content: ") + type + QLatin1Char(';')))
                return i - 1;
        }
        return -1;
    };
    const struct
    {
        PartPtr part;
        int depth;
    } parts[] = {{message.rootPart(), 0}, {a, 1}, {a1, 2}, {a11, 3}, {b, 1}};
    int previous = -1;
    for (const auto& p : parts) {
        const int first = blockOf(p.part->contentType());
        // Pre-order: a part's block follows its parent's closing line and
        // comes before the next sibling of that parent's subtree.
        QCOMPARE(first, previous + 1);
        // The depth prefix is 8 spaces per level: 0, 8, 16 or 24.
        const QString prefix(8 * p.depth, QLatin1Char(' '));
        const QStringList own = linesOf(p.part->metadata());
        for (int i = 0; i < 6; ++i)
            QCOMPARE(lines.at(first + i), prefix + own.at(i));
        // After six metadata lines, the seventh line holds only the prefix.
        QCOMPARE(lines.at(first + 6), prefix);
        previous = first + 6;
    }
    // b is indented like a, although a carries a deeper subtree.
    QCOMPARE(lines.at(blockOf(QStringLiteral("type/b"))),
             QStringLiteral("                    Position in email: Not defined"));
    QCOMPARE(lines.at(blockOf(QStringLiteral("type/a"))),
             QStringLiteral("                    Position in email: Not defined"));
    // a11 is at depth 3, so its closing line is 24 spaces.
    QCOMPARE(lines.at(blockOf(QStringLiteral("type/a11")) + 6), QString(24, QLatin1Char(' ')));
}

void TestMimeMessage::valueWithLineFeedKeepsTheBlockPrefix()
{
    auto child = makePart(QStringLiteral("application/octet-stream"));
    child->setFilename(QStringLiteral("first\nsecond"));
    MimeMessage message;
    message.setRootPart(makePart(QStringLiteral("multipart/mixed"), QByteArray(), {child}));
    const QStringList lines = linesOf(message.partsStructure());
    QCOMPARE(lines.size(), 15);
    QCOMPARE(lines.at(9), QStringLiteral("                Name of embedded file: first"));
    QCOMPARE(lines.at(10), QStringLiteral("        second"));
    QCOMPARE(lines.at(14), QString(8, QLatin1Char(' ')));
}

// With no root part, the drawing is a null string with no lines at all.
void TestMimeMessage::nullRootDrawsNothing()
{
    MimeMessage message;
    QCOMPARE(message.partsStructure(), QString());
}

// Runs the tests without creating a GUI application object, which is enough for these non-widget
// tests.
QTEST_GUILESS_MAIN(TestMimeMessage)
#include "tst_mimemessage.moc"
