// Library start-up: the choice of language, the single run, the failure
// path and the embedded resource. Start-up runs once per process, so the
// scenarios run in child processes of initlib_probe.

#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QResource>
#include <QtTest>

namespace {

// The texts the probe reports under "undefined" for the English and the French bundle; comparing
// against them shows which bundle start-up loaded.
const QString kEnglishUndefined = QStringLiteral("Not defined");
const QString kFrenchUndefined = QStringLiteral("Non défini");

// Outcome of one probe run. values holds the first "key=value" pair per key from standard output,
// out keeps the whole output, errLines holds the non-empty lines of standard error, and exitCode
// stays -1 when the probe did not end normally.
struct ProbeRun
{
    QMap<QString, QString> values;
    QString out;
    QStringList errLines;
    int exitCode = -1;
};

// env holds "VAR=value" (an empty value sets the variable empty) and "-VAR"
// (unset). Every locale variable starts unset.
ProbeRun runProbe(const QStringList& args, const QStringList& env)
{
    // Starts from the test's own environment and removes every locale variable, so the only locale
    // input is what the row passes. The Qt message, logging and fatal settings of the caller are
    // removed too, so they cannot change standard error or the exit status.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList names = environment.keys();
    for (const QString& name : names) {
        if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") || name.startsWith(QLatin1String("LC_"))
            || name.startsWith(QLatin1String("QT_MESSAGE")) || name.startsWith(QLatin1String("QT_LOGGING"))
            || name.startsWith(QLatin1String("QT_FATAL")))
            environment.remove(name);
    }
    // Applied after the stripping, so "LANG=" leaves LANG present but empty, which differs from
    // the unset case.
    testutil::applyEnvironment(environment, env);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(INITLIB_PROBE_PATH), args);
    ProbeRun run;
    // After 60 s, or when the probe crashes, the run comes back with exitCode -1 and no values, so
    // every QCOMPARE on exitCode fails.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    // Splits at the first '='. A line starting with '=' is skipped because eq must be positive.
    // The first occurrence of a key wins, so a later line cannot override it. Dump lines without
    // '=' are not parsed but stay in out.
    for (const QString& line : run.out.split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !run.values.contains(line.left(eq)))
            run.values.insert(line.left(eq), line.mid(eq + 1));
    }
    // SkipEmptyParts drops the empty piece after the final line feed, so a silent probe gives an
    // empty list.
    run.errLines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

} // namespace

class TestInitLib : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void languageChoice_data();
    void languageChoice();
    void startUpRunsOnce();
    void startUpRegistersTheResourceAgain();
    void unloadableBundleIsReportedAndAnalysisGoesOn();
    void resourceHoldsTheTwoBundles();
};

void TestInitLib::languageChoice_data()
{
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("undefined");

    // Without LANG the system locale decides; Qt takes it from LC_ALL, then
    // LC_MESSAGES, and with none of them it is the C locale.
    QTest::newRow("LANG unset, no locale: C gives en_US") << QStringList{} << kEnglishUndefined;
    // An empty LANG counts as no LANG, so the system locale decides, just as in the row above.
    QTest::newRow("LANG empty, no locale: C gives en_US") << QStringList{QStringLiteral("LANG=")} << kEnglishUndefined;
    QTest::newRow("LANG unset, LC_ALL fr_FR.UTF-8")
        << QStringList{QStringLiteral("LC_ALL=fr_FR.UTF-8")} << kFrenchUndefined;
    QTest::newRow("LANG empty, LC_ALL fr_FR.UTF-8")
        << QStringList{QStringLiteral("LANG="), QStringLiteral("LC_ALL=fr_FR.UTF-8")} << kFrenchUndefined;
    QTest::newRow("LANG unset, LC_MESSAGES fr_FR.UTF-8")
        << QStringList{QStringLiteral("LC_MESSAGES=fr_FR.UTF-8")} << kFrenchUndefined;

    QTest::newRow("fr_FR.UTF-8") << QStringList{QStringLiteral("LANG=fr_FR.UTF-8")} << kFrenchUndefined;
    QTest::newRow("fr_FR without codeset") << QStringList{QStringLiteral("LANG=fr_FR")} << kFrenchUndefined;
    QTest::newRow("fr_FR.ISO-8859-1") << QStringList{QStringLiteral("LANG=fr_FR.ISO-8859-1")} << kFrenchUndefined;
    // Matching is case-sensitive, so "fr_fr" finds no bundle and falls back to English.
    QTest::newRow("fr_fr: case-sensitive, en_US") << QStringList{QStringLiteral("LANG=fr_fr")} << kEnglishUndefined;
    // Only the part after the last dot is cut, so "fr_FR.UTF-8.x" becomes "fr_FR.UTF-8", which
    // names no bundle, and the result is English.
    QTest::newRow("only the last dot cuts") << QStringList{QStringLiteral("LANG=fr_FR.UTF-8.x")} << kEnglishUndefined;
    QTest::newRow("C.UTF-8 gives en_US") << QStringList{QStringLiteral("LANG=C.UTF-8")} << kEnglishUndefined;
    QTest::newRow("POSIX gives en_US") << QStringList{QStringLiteral("LANG=POSIX")} << kEnglishUndefined;
    // A language without a bundle gives the English text, not an error.
    QTest::newRow("unsupported de_DE.UTF-8 gives en_US")
        << QStringList{QStringLiteral("LANG=de_DE.UTF-8")} << kEnglishUndefined;
    QTest::newRow("en_US.UTF-8") << QStringList{QStringLiteral("LANG=en_US.UTF-8")} << kEnglishUndefined;

    // A non-empty LANG is read directly; the system locale is not consulted.
    QTest::newRow("LANG fr_FR.UTF-8 beats LC_ALL de_DE.UTF-8")
        << QStringList{QStringLiteral("LANG=fr_FR.UTF-8"), QStringLiteral("LC_ALL=de_DE.UTF-8")} << kFrenchUndefined;
    QTest::newRow("LANG en_US.UTF-8 beats LC_ALL fr_FR.UTF-8")
        << QStringList{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LC_ALL=fr_FR.UTF-8")} << kEnglishUndefined;
}

void TestInitLib::languageChoice()
{
    QFETCH(QStringList, env);

    // The "language" mode of the probe prints the "undefined" value after start-up. Exit 0 and an
    // empty standard error are required in every row.
    const ProbeRun run = runProbe({QStringLiteral("language")}, env);
    QCOMPARE(run.exitCode, 0);
    QTEST(run.values.value(QStringLiteral("undefined")), "undefined");
    // On failure, the captured standard error is shown as the message.
    QVERIFY2(run.errLines.isEmpty(), qPrintable(run.errLines.join(QLatin1Char('\n'))));
}

void TestInitLib::startUpRunsOnce()
{
    // The probe puts a marker bundle on top after the first start-up; a
    // second run would insert the English bundle above it again.
    const ProbeRun run = runProbe({QStringLiteral("once")}, {QStringLiteral("LANG=en_US.UTF-8")});
    QCOMPARE(run.exitCode, 0);
    // The first read still sees the English bundle. Each later key reads "marker", so no later
    // step of the probe put the English bundle back above it.
    QCOMPARE(run.values.value(QStringLiteral("first")), kEnglishUndefined);
    QCOMPARE(run.values.value(QStringLiteral("second")), QStringLiteral("marker"));
    QCOMPARE(run.values.value(QStringLiteral("reinit")), QStringLiteral("marker"));
    QCOMPARE(run.values.value(QStringLiteral("ensure")), QStringLiteral("marker"));
    QVERIFY(run.errLines.isEmpty());
}

void TestInitLib::startUpRegistersTheResourceAgain()
{
    const ProbeRun run = runProbe({QStringLiteral("unregistered")}, {QStringLiteral("LANG=fr_FR.UTF-8")});
    QCOMPARE(run.exitCode, 0);
    // The probe reports 0 before start-up and 1 after it. The French text then proves that
    // start-up registered the resource itself and loaded from it.
    QCOMPARE(run.values.value(QStringLiteral("cleanup")), QStringLiteral("1"));
    QCOMPARE(run.values.value(QStringLiteral("before")), QStringLiteral("0"));
    QCOMPARE(run.values.value(QStringLiteral("after")), QStringLiteral("1"));
    QCOMPARE(run.values.value(QStringLiteral("undefined")), kFrenchUndefined);
    QVERIFY(run.errLines.isEmpty());
}

void TestInitLib::unloadableBundleIsReportedAndAnalysisGoesOn()
{
    // The probe removes the library's resource before start-up; start-up
    // registers it again behind the probe's own bundle of the same path,
    // whose header names another language, so loading it throws.
    const ProbeRun run =
        runProbe({QStringLiteral("broken"), testutil::dataPath(QStringLiteral("parts-worked-example.eml"))},
                 {QStringLiteral("LANG=en_US.UTF-8")});
    // Exit 0 even though loading failed: the failure is reported, not fatal.
    QCOMPARE(run.exitCode, 0);

    const QString detail = run.values.value(QStringLiteral("detail"));
    // LANG is en_US, so the failing bundle named in the detail is the English one.
    QVERIFY(detail.contains(QLatin1String("plico_en_US.lang")));
    // Standard error holds exactly two lines: the fixed message, then the detail in double quotes.
    const QStringList expectedErr{
        QStringLiteral("Echec de chargement de la ressource de langue par défaut de la librairie plico"),
        QLatin1Char('"') + detail + QLatin1Char('"')};
    QCOMPARE(run.errLines, expectedErr);

    // No bundle: the translator answers with the keys, and parsing, body
    // lookup and the drawing work as usual.
    QCOMPARE(run.values.value(QStringLiteral("undefined")), QStringLiteral("Undefined"));
    QCOMPARE(run.values.value(QStringLiteral("plain")), QStringLiteral("120"));
    QCOMPARE(run.values.value(QStringLiteral("html")), QStringLiteral("480"));
    // 11 is the length of "structure=\n". If the marker were missing, indexOf gives -1, mid starts
    // at 10, and the startsWith check below fails.
    const QString structure = run.out.mid(run.out.indexOf(QLatin1String("structure=\n")) + 11);
    QVERIFY(structure.startsWith(QStringLiteral("            ContentDisposition Undefined\n"
                                                "                   ContentType multipart/mixed; charset=Undefined\n"
                                                "                      FileName Undefined\n"
                                                "                   HeadersSize 2\n"
                                                "                   ContentSize 0\n"
                                                "                  ChildrenSize 2\n"
                                                "\n")));
    // The count of line feeds fixes the length of the whole dump, not only its first block.
    QCOMPARE(structure.count(QLatin1Char('\n')), 35);
}

void TestInitLib::resourceHoldsTheTwoBundles()
{
    // Runs in the test process itself. With Hidden included, a stray dot-file under :/resources
    // would also make the list differ from the single "lang".
    QCOMPARE(QDir(QStringLiteral(":/resources")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("lang")});
    const QStringList bundles =
        QDir(QStringLiteral(":/resources/lang")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // entryList sorts by name, so English comes before French.
    QCOMPARE(bundles, (QStringList{QStringLiteral("plico_en_US.lang"), QStringLiteral("plico_fr_FR.lang")}));

    // Embedded unchanged and uncompressed.
    for (const QString& name : bundles) {
        const QString path = QStringLiteral(":/resources/lang/") + name;
        // Each bundle must be stored uncompressed and be byte-for-byte the file under
        // lib/resources/lang in the source tree.
        QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
        QCOMPARE(testutil::readFile(path),
                 testutil::readFile(QStringLiteral(PLICO_SOURCE_DIR "/lib/resources/lang/") + name));
    }
}

// Builds a main on QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestInitLib)
#include "tst_initlib.moc"
