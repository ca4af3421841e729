// The printed report, end to end: each fixture in data/report is run through
// postsifter and its standard output compared byte for byte with the recorded
// output beside it.

#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs postsifter on the report fixtures and compares its standard output with recorded golden
// files, both per fixture and for a whole folder, and checks the README sample and the bundled
// examples against live runs. fileBlock cuts one file's part out of a longer output by finding its
// frame: a line of 89 dashes, the path, then another such line. firstDifference turns a mismatch
// into a readable failure message. The exit status is expected to be 0 when nothing failed, or 256
// minus the number of failed files.
const QByteArray kSeparator(89, '-');
// Start of the one-line error printed for a file that could not be analysed; the path follows in
// brackets, then "] : " and the reason.
const QByteArray kErrorPrefix("Erreur lors de l'analyse du fichier [");

QString reportDir()
{
    return testutil::dataPath(QStringLiteral("report"));
}

// Makes carriage returns and tabs visible in a failure message, so a line that differs only by a
// trailing \r, or by tabs against spaces, shows where it differs.
QByteArray visible(const QByteArray& line)
{
    QByteArray shown = line;
    shown.replace('\r', "\\r");
    shown.replace('\t', "\\t");
    return shown;
}

// An empty string when both are equal; otherwise where they part, line by line.
QByteArray firstDifference(const QByteArray& actual, const QByteArray& expected)
{
    if (actual == expected)
        return QByteArray();
    // Splitting on \n keeps an empty last piece after a closing newline, so a missing final
    // newline shows up as a count difference: "a" against "a\n" gives 1 line against 2, reported
    // as "same first 1 lines".
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    const qsizetype common = std::min(a.size(), e.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (a.at(i) != e.at(i)) {
            return "line " + QByteArray::number(i + 1) + "\n  actual:   [" + visible(a.at(i)) + "]\n  expected: ["
                   + visible(e.at(i)) + "]";
        }
    }
    return "same first " + QByteArray::number(common) + " lines, then actual has " + QByteArray::number(a.size())
           + " lines and expected " + QByteArray::number(e.size());
}

// What the program prints for one file: the frame and what follows it, up
// to the next frame.
QByteArray fileBlock(const QByteArray& output, const QByteArray& path)
{
    // The frame is matched whole, with the path on its own line between two separators, so a path
    // that merely appears inside another file's report is not taken for its frame.
    const QByteArray frame = kSeparator + '\n' + path + '\n' + kSeparator + '\n';
    const qsizetype start = output.indexOf(frame);
    if (start < 0)
        return QByteArray();
    // The search starts past this frame so that its own closing separator is not taken as the next
    // one; the block includes its own frame and runs up to the next separator line, or to the end
    // of the output.
    const qsizetype next = output.indexOf(kSeparator + '\n', start + frame.size());
    return output.mid(start, next < 0 ? -1 : next - start);
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goldenOutput_data();
    void goldenOutput();
    void directoryOfMixedFiles();
    void readmeSampleIsCurrent();
    void examplesFolder();
};

// Builds one row per .eml fixture, run under an English locale against stem.expected, plus a
// second row under a French locale where stem.fr.expected exists. completeBaseName keeps inner
// dots, so a.b.eml has the stem a.b. An empty fixture list fails the test and reports the folder
// path.
void TestReport::goldenOutput_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expectedFile");

    const QDir dir(reportDir());
    const QStringList fixtures = dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    QVERIFY2(!fixtures.isEmpty(), qPrintable(reportDir()));
    for (const QString& fixture : fixtures) {
        const QString stem = QFileInfo(fixture).completeBaseName();
        QTest::newRow(qPrintable(stem)) << fixture << QStringLiteral("en_US.UTF-8")
                                        << stem + QStringLiteral(".expected");
        if (dir.exists(stem + QStringLiteral(".fr.expected"))) {
            QTest::newRow(qPrintable(stem + QStringLiteral(" (fr)")))
                << fixture << QStringLiteral("fr_FR.UTF-8") << stem + QStringLiteral(".fr.expected");
        }
    }
}

void TestReport::goldenOutput()
{
    QFETCH(QString, fixture);
    QFETCH(QString, lang);
    QFETCH(QString, expectedFile);

    const QString expectedPath = QDir(reportDir()).filePath(expectedFile);
    QVERIFY2(QFileInfo::exists(expectedPath), qPrintable(QStringLiteral("missing ") + expectedPath));
    const QByteArray expected = testutil::readFile(expectedPath);

    // The run's working folder is the report folder, so the relative -f path is also the path that
    // appears in the frame and in the error line that the golden file holds.
    const testutil::RunResult run =
        testutil::runPostsifter({QStringLiteral("-f=") + fixture}, {QStringLiteral("LANG=") + lang}, reportDir());
    QVERIFY(run.finished);

    const QByteArray difference = firstDifference(run.out, expected);
    QVERIFY2(difference.isEmpty(), difference.constData());

    // One analysed file: the status says whether it failed.
    const bool failed = expected.contains(kErrorPrefix + fixture.toUtf8() + "] : ");
    // Only one file is analysed, so the status is either 0 or 256 minus one failure, which is 255.
    QCOMPARE(run.exitCode, failed ? 255 : 0);
}

// A folder run prints, for every file, the same block as a run on that file
// alone, and its status counts the failed files.
void TestReport::directoryOfMixedFiles()
{
    const QStringList good = {QStringLiteral("both-bodies"), QStringLiteral("attachment-pdf"),
                              QStringLiteral("inline-image-cid"), QStringLiteral("two-to-no-cc")};
    const QStringList bad = {QStringLiteral("malformed-from"), QStringLiteral("group-in-to"), QStringLiteral("empty")};

    // Each fixture is copied into a fresh folder, and its expected block is taken from its
    // single-file golden output. The map is keyed by the full path that the folder scan prints, so
    // the later lookup finds each file's frame whatever order the scan uses.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QMap<QString, QByteArray> expectedBlocks;
    for (const QString& stem : good + bad) {
        const QString name = stem + QStringLiteral(".eml");
        QVERIFY(QFile::copy(QDir(reportDir()).filePath(name), dir.filePath(name)));
        const QByteArray golden = testutil::readFile(QDir(reportDir()).filePath(stem + QStringLiteral(".expected")));
        QByteArray block = fileBlock(golden, name.toUtf8());
        QVERIFY2(!block.isEmpty(), qPrintable(stem));
        // Same block, with the path as the folder scan spells it.
        block.replace("\n" + name.toUtf8() + "\n", "\n" + dir.filePath(name).toUtf8() + "\n");
        // The error line names the file as well, so it is rewritten to the full path too; a good
        // file has no such line and is left unchanged.
        block.replace(kErrorPrefix + name.toUtf8() + "]", kErrorPrefix + dir.filePath(name).toUtf8() + "]");
        expectedBlocks.insert(dir.filePath(name), block);
    }
    // Not an EML name: never listed.
    QVERIFY(QFile::copy(QDir(reportDir()).filePath(QStringLiteral("text-only.eml")),
                        dir.filePath(QStringLiteral("notes.txt"))));

    const testutil::RunResult run = testutil::runPostsifter({QStringLiteral("-d=") + dir.path()});
    QVERIFY(run.finished);
    // Three bad files give 256 minus 3, which is 253.
    QCOMPARE(run.exitCode, 256 - int(bad.size()));
    // The header counts only the seven .eml copies, so notes.txt is not counted even though it
    // holds an email.
    QVERIFY(run.out.contains("Nombre de fichiers \xc3\xa0 analyser : " + QByteArray::number(expectedBlocks.size())
                             + "\n\n"));
    // Each frame has two separator lines, so the count must be twice the number of files, which
    // rules out any extra frame.
    QCOMPARE(run.out.count(kSeparator + '\n'), 2 * expectedBlocks.size());
    QVERIFY(!run.out.contains("notes.txt"));

    for (auto it = expectedBlocks.constBegin(); it != expectedBlocks.constEnd(); ++it) {
        const QByteArray actual = fileBlock(run.out, it.key().toUtf8());
        QVERIFY2(!actual.isEmpty(), qPrintable(QStringLiteral("no frame for ") + it.key()));
        const QByteArray difference = firstDifference(actual, it.value());
        QVERIFY2(difference.isEmpty(), qPrintable(it.key() + QStringLiteral(": ") + QString::fromUtf8(difference)));
    }
}

// The sample in the README is the output of the command it names.
void TestReport::readmeSampleIsCurrent()
{
    const QByteArray readme = testutil::readFile(QStringLiteral(PLICO_SOURCE_DIR "/README.md"));
    const qsizetype section = readme.indexOf("## Sample output\n");
    QVERIFY(section >= 0);
    // The argument runs from the first "-f=examples/" after the heading up to the closing
    // backtick.
    const qsizetype argStart = readme.indexOf("-f=examples/", section);
    QVERIFY(argStart >= 0);
    const qsizetype argEnd = readme.indexOf('`', argStart);
    const QString argument = QString::fromUtf8(readme.mid(argStart, argEnd - argStart));
    const QByteArray fenceOpen("```text\n");
    const qsizetype start = readme.indexOf(fenceOpen, section);
    QVERIFY(start >= 0);
    const qsizetype end = readme.indexOf("\n```\n", start + fenceOpen.size());
    QVERIFY(end >= 0);
    // The end + 1 keeps the newline before the closing fence, so the sample ends in a newline just
    // as the program's output does.
    const QByteArray sample = readme.mid(start + fenceOpen.size(), end + 1 - start - fenceOpen.size());

    // Runs from the source folder so that the README's relative examples path resolves.
    const testutil::RunResult run = testutil::runPostsifter({argument}, {}, QStringLiteral(PLICO_SOURCE_DIR));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    const QByteArray difference = firstDifference(run.out, sample);
    QVERIFY2(difference.isEmpty(), difference.constData());
}

// The bundled examples run as shipped: every one is reported and exactly
// one, the broken sender, fails.
void TestReport::examplesFolder()
{
    const QString examples = QStringLiteral(PLICO_SOURCE_DIR "/examples");
    const QStringList names = QDir(examples).entryList({QStringLiteral("*.eml")}, QDir::Files);
    // A floor on the example count, so that an empty or misplaced folder cannot pass with nothing
    // to check.
    QVERIFY(names.size() >= 8);

    const testutil::RunResult run = testutil::runPostsifter({QStringLiteral("-d=") + examples});
    QVERIFY(run.finished);
    // 255 is 256 minus one failure, the broken sender.
    QCOMPARE(run.exitCode, 255);
    for (const QString& name : names) {
        const QByteArray path = QDir(examples).filePath(name).toUtf8();
        const QByteArray block = fileBlock(run.out, path);
        QVERIFY2(!block.isEmpty(), path.constData());
        const bool failed = block.contains(kErrorPrefix + path + "] : ");
        QCOMPARE(failed, name == QStringLiteral("broken-sender.eml"));
        if (!failed)
            QVERIFY2(block.contains("STRUCTURE DU COURRIEL"), path.constData());
    }
}

QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
