/*
 * Checks LangBundle::load against bundles compiled in as Qt resources and against files in a test
 * data directory: their texts, their key sets, the accepted path forms, CRLF line ends, and the
 * exceptions thrown for bad bundles. Each test slot has a matching _data slot that builds rows,
 * which QtTest feeds through QFETCH so every row runs as its own case. A bundle is found from a
 * directory, a module and a language, and the failure test rebuilds that path as
 * dir/module_lang.lang to check that the exception names it.
 */
#include "Exception.h"
#include "LangBundle.h"

#include <QtTest>

namespace {

// Literal concatenation joins the build-time macro with the subdirectory, so the path has no
// trailing slash; the "slash" rows below add one themselves.
const QString kBundleDir = QStringLiteral(PLICO_TEST_DATA_DIR "/langbundle");

} // namespace

// The class is defined in this .cpp, so the moc include at the end supplies its meta-object, which
// QtTest needs to find the private slots.
class TestLangBundle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The two bundles compiled into libplico, read the way its start-up does.
    void embeddedBundleTexts_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // Each row pairs a key with both of its texts, so one loop adds the English row and the
        // French row for the same key.
        const struct
        {
            const char* key;
            const char* english;
            const char* french;
        } rows[] = {
            {"ChildrenSize", "Number of sub-parts:", "Nombre de sous-parties :"},
            {"ContentDisposition", "Position in email:", "Position dans le courriel :"},
            {"ContentSize", "Size of content in bytes:", "Taille en octets du contenu :"},
            {"ContentType", "MIME type of content:", "Type MIME du contenu :"},
            {"FileName", "Name of embedded file:", "Nom du fichier embarqu\xc3\xa9 :"},
            {"HeadersSize", "Number of headers:", "Nombre d'en-t\xc3\xaates :"},
            {"MalFormedEmail", "Malformed email address: [%1]",
             "Adresse courriel mal form\xc3\xa9"
             "e : [%1]"},
            {"Undefined", "Not defined",
             "Non d\xc3\xa9"
             "fini"},
        };
        // Eight keys times two languages give sixteen cases; the row names carry the language and
        // the key, so a failure shows which pair broke.
        for (const auto& row : rows) {
            QTest::addRow("en_US %s", row.key)
                << QStringLiteral("en_US") << QString::fromLatin1(row.key) << QString::fromUtf8(row.english);
            QTest::addRow("fr_FR %s", row.key)
                << QStringLiteral("fr_FR") << QString::fromLatin1(row.key) << QString::fromUtf8(row.french);
        }
    }

    void embeddedBundleTexts()
    {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(QString, text);
        // The null check comes before any dereference, so a failed load is reported as such rather
        // than crashing the test.
        const std::shared_ptr<LangBundle> bundle =
            LangBundle::load(QStringLiteral(":resources/lang"), QStringLiteral("plico"), lang);
        QVERIFY(bundle);
        QVERIFY(bundle->contains(key));
        QCOMPARE(bundle->text(key), text);
    }

    void embeddedBundleHoldsExactlyTheEightKeys_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en_US") << QStringLiteral("en_US");
        QTest::newRow("fr_FR") << QStringLiteral("fr_FR");
    }

    void embeddedBundleHoldsExactlyTheEightKeys()
    {
        QFETCH(QString, lang);
        const std::shared_ptr<LangBundle> bundle =
            LangBundle::load(QStringLiteral(":resources/lang"), QStringLiteral("plico"), lang);
        // module() and language() must echo the load arguments, tying the bundle to what was asked
        // for.
        QCOMPARE(bundle->module(), QStringLiteral("plico"));
        QCOMPARE(bundle->language(), lang);
        // QCOMPARE on QStringList is order-sensitive, so keys() must return exactly this
        // alphabetical order.
        const QStringList expected{QStringLiteral("ChildrenSize"),   QStringLiteral("ContentDisposition"),
                                   QStringLiteral("ContentSize"),    QStringLiteral("ContentType"),
                                   QStringLiteral("FileName"),       QStringLiteral("HeadersSize"),
                                   QStringLiteral("MalFormedEmail"), QStringLiteral("Undefined")};
        QCOMPARE(bundle->keys(), expected);
        // Header content such as the module name must not be stored as an entry.
        QVERIFY(!bundle->contains(QStringLiteral("module")));
        // A missing key yields a null QString, not merely an empty one.
        QVERIFY(bundle->text(QStringLiteral("NoSuchKey")).isNull());
    }

    // The directory may be given with or without its final "/", as a
    // resource path or a file system path.
    void directoryWithOrWithoutSlash_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("resource, no slash") << QStringLiteral(":resources/lang") << QStringLiteral("plico")
                                            << QStringLiteral("Undefined") << QStringLiteral("Not defined");
        QTest::newRow("resource, slash") << QStringLiteral(":resources/lang/") << QStringLiteral("plico")
                                         << QStringLiteral("Undefined") << QStringLiteral("Not defined");
        QTest::newRow("directory, no slash")
            << kBundleDir << QStringLiteral("crlf") << QStringLiteral("Greeting") << QStringLiteral("Hello:");
        QTest::newRow("directory, slash") << kBundleDir + QLatin1Char('/') << QStringLiteral("crlf")
                                          << QStringLiteral("Greeting") << QStringLiteral("Hello:");
    }

    void directoryWithOrWithoutSlash()
    {
        QFETCH(QString, dir);
        QFETCH(QString, module);
        QFETCH(QString, key);
        QFETCH(QString, text);
        // Every row loads en_US; the resource rows use the plico module and the directory rows use
        // the crlf test file.
        QCOMPARE(LangBundle::load(dir, module, QStringLiteral("en_US"))->text(key), text);
    }

    // The crlf file has CR LF line ends; the exact comparisons show that no trailing carriage
    // return survives in a key or a text.
    void carriageReturnsAreNotPartOfTheTexts()
    {
        const std::shared_ptr<LangBundle> bundle =
            LangBundle::load(kBundleDir, QStringLiteral("crlf"), QStringLiteral("en_US"));
        QCOMPARE(bundle->keys(), (QStringList{QStringLiteral("Greeting"), QStringLiteral("Placeholder")}));
        QCOMPARE(bundle->text(QStringLiteral("Greeting")), QStringLiteral("Hello:"));
        QCOMPARE(bundle->text(QStringLiteral("Placeholder")), QStringLiteral("Value [%1]"));
    }

    void unreadableBundleThrows_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("reason");
        // The reason strings are matched as substrings of the detail, so they only need to appear
        // somewhere in it.
        QTest::newRow("missing file") << kBundleDir << QStringLiteral("missing") << QStringLiteral("en_US")
                                      << QStringLiteral("cannot open the file");
        QTest::newRow("language absent from resource")
            << QStringLiteral(":resources/lang") << QStringLiteral("plico") << QStringLiteral("de_DE")
            << QStringLiteral("cannot open the file");
        QTest::newRow("empty file") << kBundleDir << QStringLiteral("empty") << QStringLiteral("en_US")
                                    << QStringLiteral("the file is empty");
        QTest::newRow("header names another module") << kBundleDir << QStringLiteral("wrongmodule")
                                                     << QStringLiteral("en_US") << QStringLiteral("bad header line");
        QTest::newRow("header names another language") << kBundleDir << QStringLiteral("wronglang")
                                                       << QStringLiteral("en_US") << QStringLiteral("bad header line");
        QTest::newRow("header is garbage")
            << kBundleDir << QStringLiteral("garbage") << QStringLiteral("en_US") << QStringLiteral("bad header line");
        // The expected reason names the line where parsing stopped, so the number is checked along
        // with the kind of failure.
        QTest::newRow("entry without equals sign")
            << kBundleDir << QStringLiteral("noequals") << QStringLiteral("en_US") << QStringLiteral("line 3");
        QTest::newRow("entry without key")
            << kBundleDir << QStringLiteral("emptykey") << QStringLiteral("en_US") << QStringLiteral("line 2");
    }

    void unreadableBundleThrows()
    {
        QFETCH(QString, dir);
        QFETCH(QString, module);
        QFETCH(QString, lang);
        QFETCH(QString, reason);
        try {
            LangBundle::load(dir, module, lang);
            // Reached only if load returns instead of throwing.
            QFAIL("no exception");
        } catch (Exception& e) {
            const QString detail = e.detail();
            // The detail has to start with the full signature of load, which places the failure in
            // that function.
            QVERIFY2(detail.startsWith(QLatin1String("static std::shared_ptr<LangBundle> LangBundle::load(")),
                     qPrintable(detail));
            // The detail names the file it tried and why it gave up.
            const QString path =
                QDir::cleanPath(dir + QLatin1Char('/') + module + QLatin1Char('_') + lang + QStringLiteral(".lang"));
            QVERIFY2(detail.contains(QLatin1Char('[') + path + QLatin1Char(']')), qPrintable(detail));
            QVERIFY2(detail.contains(reason), qPrintable(detail));
            // The exception carries no parent, so load reports the failure directly and does not
            // wrap another exception.
            QVERIFY(!e.parent());
        }
    }
};

// A main without a GUI is enough here, since the tests only read resources and files.
QTEST_GUILESS_MAIN(TestLangBundle)
#include "tst_langbundle.moc"
