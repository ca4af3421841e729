// MimePart: the stored values, the header map, the children list, the
// classification predicates and the six-line localised description.

#include "MimePart.h"

#include "LangBundle.h"
#include "Translator.h"

#include <QtTest>

#include <memory>

namespace {

using PartPtr = std::shared_ptr<MimePart>;

// Splits the metadata text into its lines. For "a\nb\n", split gives ["a", "b", ""] and the
// trailing empty entry is dropped, leaving two lines. An empty input splits to [""] and so comes
// back as an empty list.
QStringList lines(const QString& text)
{
    QStringList result = text.split(QLatin1Char('\n'));
    // The final line feed closes the last line; it does not open another one.
    if (!result.isEmpty() && result.constLast().isEmpty())
        result.removeLast();
    return result;
}

// Puts the translator back to the state the library leaves after start-up
// under LANG=en_US.UTF-8: the English bundle alone.
void restoreEnglish()
{
    // Clearing first drops every bundle a test pushed, not just the top one, so the English-only
    // order is rebuilt from scratch on each call.
    Translator::getInstance()->clear();
    Translator::getInstance()->insertBundle(
        LangBundle::load(QStringLiteral(":resources/lang"), QStringLiteral("plico"), QStringLiteral("en_US")));
}

// While alive, the given bundle answers before the English one.
class BundleOnTop
{
public:
    // The destructor does not remove only this bundle: it rebuilds the English-only state. If two
    // of these objects were alive at once, the first to die would also drop the other's bundle.
    explicit BundleOnTop(std::shared_ptr<LangBundle> bundle)
    {
        Translator::getInstance()->insertBundle(std::move(bundle));
    }
    ~BundleOnTop() { restoreEnglish(); }
    // Copying is deleted because a copy's destructor would restore English while the original
    // still expects its bundle on top.
    BundleOnTop(const BundleOnTop&) = delete;
    BundleOnTop& operator=(const BundleOnTop&) = delete;
};

// Loads the fr_FR bundle from the same resource folder and base name that restoreEnglish uses for
// en_US.
std::shared_ptr<LangBundle> frenchBundle()
{
    return LangBundle::load(QStringLiteral(":resources/lang"), QStringLiteral("plico"), QStringLiteral("fr_FR"));
}

} // namespace

// QTest runs each private slot as one test. A slot ending in _data fills the table of rows that
// the slot of the same name without the suffix reads through QFETCH and QTEST.
class TestMimePart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newPartIsEmpty();
    void metaObjectCarriesOnlyTheClassName();
    void headerStoredTwiceKeepsTheLastValue();
    void headerNamesAreCaseSensitive();
    void headersIterateInNameOrder();
    void headerCopyIsDetached();
    void childrenCopyIsDetachedButPartsAreShared();
    void appendingNullIsIgnored();
    void appendingTheSamePartTwiceListsItTwice();
    void multipartDependsOnChildrenOnly();
    void destroyingAPartReleasesItsChildren();

    void classification_data();
    void classification();

    void metadataText_data();
    void metadataText();
    void metadataCountsMapEntriesBytesAndDirectChildren();
    void metadataLabelPadding_data();
    void metadataLabelPadding();
    void metadataFrenchLabelPadding_data();
    void metadataFrenchLabelPadding();
    void metadataLongLabelsAreNotCut_data();
    void metadataLongLabelsAreNotCut();
};

// A default-constructed part has empty strings, no headers, no bytes, no children and a null
// parent. isMultipart is false because it depends only on children, as
// multipartDependsOnChildrenOnly shows.
void TestMimePart::newPartIsEmpty()
{
    auto part = std::make_shared<MimePart>();
    QVERIFY(part->contentType().isEmpty());
    QVERIFY(part->charset().isEmpty());
    QVERIFY(part->disposition().isEmpty());
    QVERIFY(part->filename().isEmpty());
    QVERIFY(part->contentID().isEmpty());
    QVERIFY(part->headesr().isEmpty());
    QVERIFY(part->content().isEmpty());
    QVERIFY(part->children().isEmpty());
    QVERIFY(!part->isMultipart());
    QCOMPARE(part->parent(), nullptr);
}

// The counts are compared with QObject's own, so MimePart must declare no signal, slot, invokable,
// property, enum or class info of its own. Adding any of these makes this test fail.
void TestMimePart::metaObjectCarriesOnlyTheClassName()
{
    const QMetaObject& meta = MimePart::staticMetaObject;
    QCOMPARE(meta.className(), "MimePart");
    QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
    // Equal method counts mean MimePart adds none beyond those inherited from QObject.
    QCOMPARE(meta.methodCount(), QObject::staticMetaObject.methodCount());
    QCOMPARE(meta.propertyCount(), QObject::staticMetaObject.propertyCount());
    QCOMPARE(meta.enumeratorCount(), QObject::staticMetaObject.enumeratorCount());
    QCOMPARE(meta.classInfoCount(), 0);
}

// Storing a name that is already present replaces its value whether insertHeader or appendHeader
// comes last, so the map keeps exactly one entry per name.
void TestMimePart::headerStoredTwiceKeepsTheLastValue()
{
    MimePart part;
    part.insertHeader(QStringLiteral("X-A"), QStringLiteral("1"));
    part.appendHeader(QStringLiteral("X-A"), QStringLiteral("2"));
    // headesr is read once into a local map, so the following checks see this snapshot.
    const QMap<QString, QString> headers = part.headesr();
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers.value(QStringLiteral("X-A")), QStringLiteral("2"));

    // And the other way round: appendHeader first, insertHeader last.
    part.appendHeader(QStringLiteral("X-B"), QStringLiteral("1"));
    part.insertHeader(QStringLiteral("X-B"), QStringLiteral("2"));
    QCOMPARE(part.headesr().value(QStringLiteral("X-B")), QStringLiteral("2"));
    QCOMPARE(part.headesr().size(), 2);
}

// Names differing only in letter case are separate keys, so two entries with distinct values are
// expected.
void TestMimePart::headerNamesAreCaseSensitive()
{
    MimePart part;
    part.insertHeader(QStringLiteral("Subject"), QStringLiteral("upper"));
    part.insertHeader(QStringLiteral("subject"), QStringLiteral("lower"));
    const QMap<QString, QString> headers = part.headesr();
    QCOMPARE(headers.size(), 2);
    QCOMPARE(headers.value(QStringLiteral("Subject")), QStringLiteral("upper"));
    QCOMPARE(headers.value(QStringLiteral("subject")), QStringLiteral("lower"));
}

// The keys come back sorted by name, not in insertion order, because the test reads QMap keys.
void TestMimePart::headersIterateInNameOrder()
{
    MimePart part;
    part.insertHeader(QStringLiteral("Subject"), QStringLiteral("s"));
    part.insertHeader(QStringLiteral("Date"), QStringLiteral("d"));
    part.insertHeader(QStringLiteral("Content-Type"), QStringLiteral("c"));
    QCOMPARE(part.headesr().keys(),
             (QStringList{QStringLiteral("Content-Type"), QStringLiteral("Date"), QStringLiteral("Subject")}));

    // Upper-case letters sort before lower-case ones (UTF-16 code units).
    part.insertHeader(QStringLiteral("content-id"), QStringLiteral("x"));
    // 'c' is U+0063 and every key above starts with an upper-case letter below it ('S' is U+0053),
    // so "content-id" sorts after "Subject" and ends the list.
    QCOMPARE(part.headesr().keys().constLast(), QStringLiteral("content-id"));
}

// headesr hands out a value. Writing to that map, by insert or operator[], must leave the part's
// own map untouched.
void TestMimePart::headerCopyIsDetached()
{
    MimePart part;
    part.insertHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
    QMap<QString, QString> copy = part.headesr();
    copy.insert(QStringLiteral("X-Added"), QStringLiteral("1"));
    copy[QStringLiteral("Content-Type")] = QStringLiteral("changed");
    QCOMPARE(part.headesr().size(), 1);
    QCOMPARE(part.headesr().value(QStringLiteral("Content-Type")), QStringLiteral("text/plain"));

    // Storing after handing out a copy leaves the copy as it was.
    const QMap<QString, QString> before = part.headesr();
    // Storing into the part after a copy was taken must not reach back into that copy either.
    part.insertHeader(QStringLiteral("Content-Type"), QStringLiteral("text/html"));
    QCOMPARE(before.value(QStringLiteral("Content-Type")), QStringLiteral("text/plain"));
}

// children returns a list by value: changing the list leaves the part's list alone, but its
// entries point at the same parts held in the tree.
void TestMimePart::childrenCopyIsDetachedButPartsAreShared()
{
    auto parent = std::make_shared<MimePart>();
    auto first = std::make_shared<MimePart>();
    auto second = std::make_shared<MimePart>();
    parent->appendSubpart(first);
    parent->appendSubpart(second);

    // The copy loses the first entry and gains two new parts, yet the part still lists exactly
    // first and then second.
    QList<PartPtr> copy = parent->children();
    copy.removeFirst();
    copy.append(std::make_shared<MimePart>());
    copy.append(std::make_shared<MimePart>());
    QCOMPARE(parent->children().size(), 2);
    QCOMPARE(parent->children().at(0), first);
    // Comparing shared pointers checks identity, not equal contents.
    QCOMPARE(parent->children().at(1), second);

    // A pointer taken from the list is the part in the tree, not a copy.
    parent->children().at(0)->setContentType(QStringLiteral("text/plain"));
    QCOMPARE(first->contentType(), QStringLiteral("text/plain"));
    parent->children().at(1)->appendSubpart(std::make_shared<MimePart>());
    // Appending through a pointer read from the list changes the second child in the tree.
    QVERIFY(parent->children().at(1)->isMultipart());
}

// Both a nullptr literal and a default-constructed shared pointer are expected to be dropped
// without adding an entry.
void TestMimePart::appendingNullIsIgnored()
{
    MimePart part;
    part.appendSubpart(nullptr);
    part.appendSubpart(PartPtr());
    QVERIFY(part.children().isEmpty());
    QVERIFY(!part.isMultipart());
}

// No deduplication: the same pointer appended twice gives two entries that compare equal.
void TestMimePart::appendingTheSamePartTwiceListsItTwice()
{
    MimePart parent;
    auto child = std::make_shared<MimePart>();
    parent.appendSubpart(child);
    parent.appendSubpart(child);
    QCOMPARE(parent.children().size(), 2);
    QCOMPARE(parent.children().at(0), parent.children().at(1));
}

// A multipart content type without children is not multipart, and a text type with one child is.
void TestMimePart::multipartDependsOnChildrenOnly()
{
    MimePart container;
    container.setContentType(QStringLiteral("multipart/mixed"));
    QVERIFY(!container.isMultipart());

    MimePart leaf;
    leaf.setContentType(QStringLiteral("text/plain"));
    leaf.appendSubpart(std::make_shared<MimePart>());
    QVERIFY(leaf.isMultipart());
}

// Ownership runs downward: root holds child, and child holds grandchild.
void TestMimePart::destroyingAPartReleasesItsChildren()
{
    auto root = std::make_shared<MimePart>();
    auto child = std::make_shared<MimePart>();
    auto grandchild = std::make_shared<MimePart>();
    child->appendSubpart(grandchild);
    root->appendSubpart(child);
    std::weak_ptr<MimePart> weakChild = child;
    std::weak_ptr<MimePart> weakGrandchild = grandchild;
    // From here root's list holds the only reference to child.
    child.reset();

    // A caller that kept a part keeps it alive past its parent.
    root.reset();
    // Dropping root released its reference to child, and with it child's last owner, so child is
    // gone.
    QVERIFY(weakChild.expired());
    // grandchild outlives its parent only because the test still holds its own pointer to it.
    QVERIFY(!weakGrandchild.expired());
    QCOMPARE(grandchild->children().size(), 0);
    grandchild.reset();
    QVERIFY(weakGrandchild.expired());
}

// Rows for the four predicates. Read together they expect the following. Text means a type that
// starts with "text/", case-sensitive. Inline means a disposition equal to "inline", case ignored.
// An inline image is inline with a case-sensitive "image/" type. An attachment never has children.
// Otherwise it is either a disposition equal to "attachment", case ignored, or any filename,
// unless the part is text or an inline image with a content ID.
void TestMimePart::classification_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("disposition");
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("contentID");
    QTest::addColumn<bool>("hasChild");
    QTest::addColumn<bool>("attachment");
    QTest::addColumn<bool>("isInline");
    QTest::addColumn<bool>("inlineImage");
    QTest::addColumn<bool>("text");

    // A default-constructed QString, so each setter below gets an empty value for that column.
    const QString none;
    //                                                       type                       disposition     filename       content ID  child  attach inline image  text
    QTest::newRow("empty part") << none << none << none << none << false << false << false << false << false;
    // A disposition of exactly "attachment" makes an attachment even with no filename.
    QTest::newRow("disposition attachment") << "application/pdf"
                                            << "attachment" << none << none << false << true << false << false << false;
    QTest::newRow("disposition ATTACHMENT (case ignored)")
        << "application/pdf"
        << "ATTACHMENT" << none << none << false << true << false << false << false;
    QTest::newRow("disposition Attachment (case ignored)")
        << "text/plain"
        << "Attachment" << none << none << false << true << false << false << true;
    // The disposition is compared whole, with no trimming: a leading space stops the match, and
    // with no filename nothing else makes it an attachment.
    QTest::newRow("disposition ' attachment' no filename")
        << "application/pdf"
        << " attachment" << none << none << false << false << false << false << false;
    // The same padded disposition becomes an attachment through its filename alone, since
    // application/pdf is not text.
    QTest::newRow("disposition ' attachment' with filename")
        << "application/pdf"
        << " attachment"
        << "a.pdf" << none << false << true << false << false << false;
    // With a trailing space the disposition does not match, and a text part with a filename is not
    // an attachment.
    QTest::newRow("disposition 'attachment ' with text type")
        << "text/plain"
        << "attachment "
        << "a.txt" << none << false << false << false << false << true;
    // Parameters are not split off, so "attachment; x=1" does not equal "attachment".
    QTest::newRow("disposition with parameters is not attachment")
        << "image/png"
        << "attachment; x=1" << none << none << false << false << false << false << false;
    QTest::newRow("text/plain attachment with filename")
        << "text/plain"
        << "attachment"
        << "notes.txt" << none << false << true << false << false << true;
    QTest::newRow("text/plain with filename, no disposition")
        << "text/plain" << none << "notes.txt" << none << false << false << false << false << true;
    // isText and isInline hold together. Being text keeps the filename from making it an
    // attachment.
    QTest::newRow("text/html with filename, inline") << "text/html"
                                                     << "inline"
                                                     << "page.html" << none << false << false << true << false << true;
    // A non-text part with a filename and no disposition is an attachment.
    QTest::newRow("application/pdf with filename, no disposition")
        << "application/pdf" << none << "report.pdf" << none << false << true << false << false << false;
    QTest::newRow("application/pdf without filename")
        << "application/pdf" << none << none << none << false << false << false << false << false;
    // A matching attachment disposition is checked before the content-ID exception.
    QTest::newRow("attachment wins over content ID") << "image/png"
                                                     << "attachment"
                                                     << "logo.png"
                                                     << "logo@example.org" << false << true << false << false << false;
    // An inline image with a content ID is the one non-text case where a filename does not make an
    // attachment.
    QTest::newRow("inline image with content ID") << "image/png"
                                                  << "inline"
                                                  << "logo.png"
                                                  << "logo@example.org" << false << false << true << true << false;
    QTest::newRow("INLINE image with content ID") << "image/png"
                                                  << "INLINE"
                                                  << "logo.png"
                                                  << "logo@example.org" << false << false << true << true << false;
    // Without a content ID, the filename makes this inline image an attachment as well.
    QTest::newRow("inline image without content ID") << "image/png"
                                                     << "inline"
                                                     << "logo.png" << none << false << true << true << true << false;
    // No filename, so no attachment. isInlineImage needs neither a filename nor a content ID.
    QTest::newRow("inline image without filename")
        << "image/png"
        << "inline" << none << none << false << false << true << true << false;
    // A content ID alone does not exempt a part: the disposition must also be inline.
    QTest::newRow("content ID without inline disposition")
        << "image/png" << none << "logo.png"
        << "logo@example.org" << false << true << false << false << false;
    // Any disposition other than "attachment" or "inline" leaves the filename to decide.
    QTest::newRow("other disposition with filename") << "image/png"
                                                     << "form-data"
                                                     << "logo.png" << none << false << true << false << false << false;
    // The "image/" test is case-sensitive, so "Image/png" is inline but not an inline image.
    QTest::newRow("Image/png inline is not an inline image")
        << "Image/png"
        << "inline" << none << none << false << false << true << false << false;
    // Not an inline image, so the filename makes it an attachment while it stays inline.
    QTest::newRow("Image/png inline with filename") << "Image/png"
                                                    << "inline"
                                                    << "logo.png" << none << false << true << true << false << false;
    // A child forbids attachment even with a matching disposition and a filename.
    QTest::newRow("children and disposition attachment") << "multipart/mixed"
                                                         << "attachment"
                                                         << "a.zip" << none << true << false << false << false << false;
    // The same multipart type without children follows the disposition.
    QTest::newRow("multipart/mixed without children, attachment")
        << "multipart/mixed"
        << "attachment" << none << none << false << true << false << false << false;
    QTest::newRow("text/plain") << "text/plain" << none << none << none << false << false << false << false << true;
    QTest::newRow("text/html") << "text/html" << none << none << none << false << false << false << false << true;
    // "Text/" fails the case-sensitive test, so this part is not text and its filename makes it an
    // attachment.
    QTest::newRow("Text/plain is not text")
        << "Text/plain" << none << "a.txt" << none << false << true << false << false << false;
    QTest::newRow("TEXT/PLAIN is not text")
        << "TEXT/PLAIN" << none << none << none << false << false << false << false << false;
    QTest::newRow("message/rfc822 is not text")
        << "message/rfc822" << none << none << none << false << false << false << false << false;
    // "text" without the slash fails the "text/" test.
    QTest::newRow("'text' without slash is not text")
        << "text" << none << "a" << none << false << true << false << false << false;
    // Children do not stop isInline, unlike isAttachment.
    QTest::newRow("inline with children") << "multipart/related"
                                          << "inline" << none << none << true << false << true << false << false;
}

// Builds one part from the row. Each setter is called even with an empty value, and the child,
// when there is one, is a fresh empty part.
void TestMimePart::classification()
{
    QFETCH(QString, contentType);
    QFETCH(QString, disposition);
    QFETCH(QString, filename);
    QFETCH(QString, contentID);
    QFETCH(bool, hasChild);

    auto part = std::make_shared<MimePart>();
    part->setContentType(contentType);
    part->setDisposition(disposition);
    part->setFilename(filename);
    part->setContentID(contentID);
    // The child goes in after the setters, so every predicate sees the final state.
    if (hasChild)
        part->appendSubpart(std::make_shared<MimePart>());

    QTEST(part->isAttachment(), "attachment");
    QTEST(part->isInline(), "isInline");
    QTEST(part->isInlineImage(), "inlineImage");
    QTEST(part->isText(), "text");
    // The multipart result is checked against the hasChild column, not against a column of its
    // own.
    QCOMPARE(part->isMultipart(), hasChild);
}

// Each expected line right-aligns its label to 30 characters plus one space, so the value starts
// at column 32. An empty value reads "Not defined", and the charset follows "; charset=" even when
// the type is undefined.
void TestMimePart::metadataText_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("disposition");
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("expected");

    // The counts of headers, bytes and sub-parts read 0 for a part that has none.
    QTest::newRow("empty part: every value undefined")
        << QString() << QString() << QString() << QString()
        << QStringLiteral("            Position in email: Not defined\n"
                          "         MIME type of content: Not defined; charset=Not defined\n"
                          "        Name of embedded file: Not defined\n"
                          "            Number of headers: 0\n"
                          "     Size of content in bytes: 0\n"
                          "          Number of sub-parts: 0\n");
    QTest::newRow("text/plain without charset")
        << QStringLiteral("text/plain") << QString() << QString() << QString()
        << QStringLiteral("            Position in email: Not defined\n"
                          "         MIME type of content: text/plain; charset=Not defined\n"
                          "        Name of embedded file: Not defined\n"
                          "            Number of headers: 0\n"
                          "     Size of content in bytes: 0\n"
                          "          Number of sub-parts: 0\n");
    QTest::newRow("charset without content type")
        << QString() << QStringLiteral("utf-8") << QString() << QString()
        << QStringLiteral("            Position in email: Not defined\n"
                          "         MIME type of content: Not defined; charset=utf-8\n"
                          "        Name of embedded file: Not defined\n"
                          "            Number of headers: 0\n"
                          "     Size of content in bytes: 0\n"
                          "          Number of sub-parts: 0\n");
    // The values are printed as stored: case is kept and the non-ASCII filename passes through
    // unchanged.
    QTest::newRow("every value given, stored as is")
        << QStringLiteral("Image/PNG") << QStringLiteral("binary") << QStringLiteral("INLINE")
        << QStringLiteral("photo d'été.png")
        << QStringLiteral("            Position in email: INLINE\n"
                          "         MIME type of content: Image/PNG; charset=binary\n"
                          "        Name of embedded file: photo d'été.png\n"
                          "            Number of headers: 0\n"
                          "     Size of content in bytes: 0\n"
                          "          Number of sub-parts: 0\n");
}

// Besides the exact text, the test checks the shape on its own: six line feeds, a final one, and
// no empty line.
void TestMimePart::metadataText()
{
    QFETCH(QString, contentType);
    QFETCH(QString, charset);
    QFETCH(QString, disposition);
    QFETCH(QString, filename);

    MimePart part;
    part.setContentType(contentType);
    part.setCharset(charset);
    part.setDisposition(disposition);
    part.setFilename(filename);
    const QString text = part.metadata();
    QTEST(text, "expected");
    // Six line feeds and no "\n\n" mean six non-empty lines, one per label.
    QCOMPARE(text.count(QLatin1Char('\n')), 6);
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    QVERIFY(!text.contains(QStringLiteral("\n\n")));
    // Nothing in the part changes.
    QCOMPARE(part.disposition(), disposition);
    QCOMPARE(part.charset(), charset);
}

// "Content-Type" stored twice is one entry and "content-type" a second, giving 2. The content is 2
// + 4 + 2 ("\r\n") = 8 bytes. Only the two direct children count; the three grandchildren under
// the first child do not.
void TestMimePart::metadataCountsMapEntriesBytesAndDirectChildren()
{
    MimePart part;
    part.setContentType(QStringLiteral("multipart/mixed"));
    // A name stored twice is one entry; two letter cases are two.
    part.insertHeader(QStringLiteral("Content-Type"), QStringLiteral("a"));
    part.appendHeader(QStringLiteral("Content-Type"), QStringLiteral("b"));
    part.insertHeader(QStringLiteral("content-type"), QStringLiteral("c"));
    // Bytes, not characters: "é" is two bytes in UTF-8, the emoji four.
    part.setContent(QStringLiteral("é\U0001F600\r\n").toUtf8());
    // This child holds three parts of its own, which must not reach the root's count.
    auto child = std::make_shared<MimePart>();
    child->appendSubpart(std::make_shared<MimePart>());
    child->appendSubpart(std::make_shared<MimePart>());
    child->appendSubpart(std::make_shared<MimePart>());
    part.appendSubpart(child);
    part.appendSubpart(std::make_shared<MimePart>());

    // lines removes the final empty entry, so six lines remain.
    const QStringList text = lines(part.metadata());
    QCOMPARE(text.size(), 6);
    QCOMPARE(text.at(3), QStringLiteral("            Number of headers: 2"));
    QCOMPARE(text.at(4), QStringLiteral("     Size of content in bytes: 8"));
    QCOMPARE(text.at(5), QStringLiteral("          Number of sub-parts: 2"));

    // Large numbers are written without digit grouping.
    MimePart big;
    // 1234567 bytes of 'x' must print as "1234567", not with separators such as "1,234,567".
    big.setContent(QByteArray(1234567, 'x'));
    QCOMPARE(lines(big.metadata()).at(4), QStringLiteral("     Size of content in bytes: 1234567"));
}

// Spaces before each label: with labels up to 30 characters the values all
// start in column 32.
static void addPaddingRows(const QStringList& labels, const QList<int>& spaces)
{
    // Adds one row per metadata line, in line order, named after the bundle key of that line.
    // labels and spaces must each hold at least six entries.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("spaces");
    const char* const keys[] = {"ContentDisposition", "ContentType", "FileName",
                                "HeadersSize",        "ContentSize", "ChildrenSize"};
    for (int i = 0; i < 6; ++i)
        QTest::newRow(keys[i]) << i << labels.at(i) << spaces.at(i);
}

// QFETCH here reads the row of the test slot that called this function, so it serves both the
// English and the French padding tests.
static void checkPadding()
{
    QFETCH(int, line);
    QFETCH(QString, label);
    QFETCH(int, spaces);

    MimePart part;
    const QString text = lines(part.metadata()).at(line);
    // Checks that exactly the given number of spaces comes first, then the label, then a single
    // separating space.
    QCOMPARE(text.left(spaces + label.size() + 1), QString(spaces, QLatin1Char(' ')) + label + QLatin1Char(' '));
    // The character after the separator starts the value. For an empty part that is "Not defined"
    // or "0", so it is never a space.
    QVERIFY(text.at(spaces + label.size() + 1) != QLatin1Char(' '));
    // Keeps the table honest. "Position in email:" is 18 characters, and 18 + 12 = 30.
    QCOMPARE(spaces + label.size(), 30);
}

void TestMimePart::metadataLabelPadding_data()
{
    // Each count is 30 minus the label length. "MIME type of content:" is 21 characters, so it
    // gets 9 spaces.
    addPaddingRows({QStringLiteral("Position in email:"), QStringLiteral("MIME type of content:"),
                    QStringLiteral("Name of embedded file:"), QStringLiteral("Number of headers:"),
                    QStringLiteral("Size of content in bytes:"), QStringLiteral("Number of sub-parts:")},
                   {12, 9, 8, 12, 5, 10});
}

void TestMimePart::metadataLabelPadding()
{
    checkPadding();
}

void TestMimePart::metadataFrenchLabelPadding_data()
{
    // Accented letters are one UTF-16 unit each. "Nom du fichier embarqué :" is 25 characters, so
    // it gets 5 spaces. "Taille en octets du contenu :" is 29, so it gets 1.
    addPaddingRows({QStringLiteral("Position dans le courriel :"), QStringLiteral("Type MIME du contenu :"),
                    QStringLiteral("Nom du fichier embarqué :"), QStringLiteral("Nombre d'en-têtes :"),
                    QStringLiteral("Taille en octets du contenu :"), QStringLiteral("Nombre de sous-parties :")},
                   {3, 8, 5, 11, 1, 6});
}

void TestMimePart::metadataFrenchLabelPadding()
{
    // The French bundle stays on top for the whole slot. Its destructor restores English on every
    // way out, including after a failed check, so later tests see English labels.
    BundleOnTop french(frenchBundle());
    checkPadding();

    // The undefined value is localised too.
    MimePart part;
    // "Position dans le courriel :" is 27 characters, so it gets 3 spaces, and "Not defined"
    // becomes "Non défini".
    QCOMPARE(lines(part.metadata()).at(0), QStringLiteral("   Position dans le courriel : Non défini"));
}

void TestMimePart::metadataLongLabelsAreNotCut_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expectedLine");

    // 30 characters exactly. mid(1) below drops the first one to make 29.
    const QString thirty = QStringLiteral("Thirty characters label......:");
    const QString longer = QStringLiteral("A label well over thirty characters long:");
    // Padding is 30 minus the length, so 29 characters get one space.
    QTest::newRow("29 characters get one space")
        << thirty.mid(1) << QStringLiteral(" ") + thirty.mid(1) + QStringLiteral(" Not defined");
    // At exactly 30 no space is added before the label, only the separating one after it.
    QTest::newRow("30 characters get none") << thirty << thirty + QStringLiteral(" Not defined");
    QTest::newRow("41 characters are kept whole") << longer << longer + QStringLiteral(" Not defined");
    // Width counts UTF-16 code units: the emoji takes two of the 30.
    QTest::newRow("non-BMP character counts twice")
        << QStringLiteral("\U0001F4CE:") << QString(27, QLatin1Char(' ')) + QStringLiteral("\U0001F4CE: Not defined");
}

void TestMimePart::metadataLongLabelsAreNotCut()
{
    QFETCH(QString, label);
    QFETCH(QString, expectedLine);

    // The custom bundle is built in memory rather than loaded, and it sits above English while the
    // slot runs.
    BundleOnTop custom(
        std::make_shared<LangBundle>(QStringLiteral("plico"), QStringLiteral("en_US"),
                                     QHash<QString, QString>{{QStringLiteral("ContentDisposition"), label}}));
    MimePart part;
    const QStringList text = lines(part.metadata());
    QCOMPARE(text.at(0), expectedLine);
    // The other labels still come from the English bundle.
    QCOMPARE(text.at(1), QStringLiteral("         MIME type of content: Not defined; charset=Not defined"));
}

// Generates main with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMimePart)
#include "tst_mimepart.moc"
