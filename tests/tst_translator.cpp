/*
 * Tests how Translator looks up keys across inserted LangBundle objects. The bundle inserted most
 * recently that holds a key answers it, an unknown key comes back unchanged, clear empties the
 * list, and a null bundle throws. initTestCase adds two test bundles before the lookup rows run.
 * Later slots that clear the translator reload the plico bundle from resources.
 */
#include "Exception.h"
#include "LangBundle.h"
#include "Log.h"
#include "Translator.h"

#include <QtTest>

namespace {

// Builds an en_US bundle in memory from a key-to-text map, without reading any resource file.
std::shared_ptr<LangBundle> bundleOf(const QString& module, const QHash<QString, QString>& texts)
{
    return std::make_shared<LangBundle>(module, QStringLiteral("en_US"), texts);
}

} // namespace

// The translator is process-wide and already holds the bundle that libplico
// loaded when the application object was built; these tests add bundles with
// keys of their own and put the start-up state back when they clear it.
class TestTranslator : public QObject
{
    Q_OBJECT

private:
    // clear also drops the "older" and "newer" test bundles, so only the plico bundle is back
    // afterwards. QtTest runs slots in declaration order, so string() must stay ahead of the slots
    // that call this.
    static void restoreStartupBundle()
    {
        Translator::getInstance()->clear();
        Translator::getInstance()->insertBundle(
            LangBundle::load(QStringLiteral(":resources/lang"), QStringLiteral("plico"), QStringLiteral("en_US")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        Translator* translator = Translator::getInstance();
        translator->insertBundle(
            bundleOf(QStringLiteral("older"), {{QStringLiteral("TstOnlyOlder"), QStringLiteral("older text")},
                                               {QStringLiteral("TstShared"), QStringLiteral("older shared")}}));
        // Inserted after "older", so it answers TstShared; its empty TstEmpty entry tests whether
        // an empty text is still used.
        translator->insertBundle(
            bundleOf(QStringLiteral("newer"), {{QStringLiteral("TstShared"), QStringLiteral("newer shared")},
                                               {QStringLiteral("TstEmpty"), QString()}}));
    }

    void oneInstance()
    {
        Translator* first = Translator::getInstance();
        QVERIFY(first);
        QCOMPARE(Translator::getInstance(), first);
    }

    void string_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // An empty text that a bundle holds is returned as empty. It is not replaced by the key or
        // by an earlier bundle.
        QTest::newRow("key of the later bundle only") << QStringLiteral("TstEmpty") << QString();
        QTest::newRow("key of the earlier bundle only")
            << QStringLiteral("TstOnlyOlder") << QStringLiteral("older text");
        QTest::newRow("key in both, later answers") << QStringLiteral("TstShared") << QStringLiteral("newer shared");
        QTest::newRow("key in no bundle is returned as is")
            << QStringLiteral("TstNowhere") << QStringLiteral("TstNowhere");
        QTest::newRow("keys are case-sensitive") << QStringLiteral("tstshared") << QStringLiteral("tstshared");
        // The empty key finds nothing and comes back as itself, which is empty.
        QTest::newRow("empty key") << QString() << QString();
    }

    void string()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(Translator::getInstance()->string(key), text);
    }

    void laterBundleOverridesStartupBundle()
    {
        Translator* translator = Translator::getInstance();
        // "Undefined" is answered by the plico start-up bundle until a later bundle defines the
        // same key.
        QCOMPARE(translator->string(QStringLiteral("Undefined")), QStringLiteral("Not defined"));
        translator->insertBundle(
            bundleOf(QStringLiteral("override"), {{QStringLiteral("Undefined"), QStringLiteral("Overridden")}}));
        QCOMPARE(translator->string(QStringLiteral("Undefined")), QStringLiteral("Overridden"));
        restoreStartupBundle();
        QCOMPARE(translator->string(QStringLiteral("Undefined")), QStringLiteral("Not defined"));
    }

    void clearForgetsEveryBundle()
    {
        Translator* translator = Translator::getInstance();
        translator->clear();
        // With no bundles at all, every key is returned as it was given.
        QCOMPARE(translator->string(QStringLiteral("Undefined")), QStringLiteral("Undefined"));
        QCOMPARE(translator->string(QStringLiteral("MalFormedEmail")), QStringLiteral("MalFormedEmail"));
        restoreStartupBundle();
        QCOMPARE(translator->string(QStringLiteral("MalFormedEmail")), QStringLiteral("Malformed email address: [%1]"));
    }

    void nullBundleThrowsAndChangesNothing()
    {
        Translator* translator = Translator::getInstance();
        try {
            translator->insertBundle(std::shared_ptr<LangBundle>());
            QFAIL("no exception for a null bundle");
        } catch (Exception& e) {
            QVERIFY2(e.detail().contains(QLatin1String("null bundle")), qPrintable(e.detail()));
        }
        // The lookup still reaches the start-up bundle, so the failed insert left the bundle list
        // unchanged.
        QCOMPARE(translator->string(QStringLiteral("Undefined")), QStringLiteral("Not defined"));
    }

    void supportedLanguages()
    {
        // Exactly these two languages are expected, in this order.
        QCOMPARE(Log::languages(), (QStringList{QStringLiteral("en_US"), QStringLiteral("fr_FR")}));
    }
};

QTEST_GUILESS_MAIN(TestTranslator)
#include "tst_translator.moc"
