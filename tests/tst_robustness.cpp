// A folder run over a few hundred generated messages in the styles of many
// mailers, most of them damaged in some way. The program must get through
// all of them, give each file one frame, and follow each frame with either a
// report or one error line; its status counts the failures.

#include "messagefactory.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

using testutil::MessageFactory;

// Writes 320 messages from a seeded MessageFactory into a temporary folder, runs postsifter on the
// folder, and parses the output to check that each file gets exactly one frame. Each frame must be
// followed by one of three things: a lone error line, a report cut short by an error on an address
// line, or a complete report that ends in a structure drawing. Frames are found by the known paths
// and ordered by offset, which splits the output into one Block per file. The counts of outcomes
// and of error reasons, with addresses masked, are checked against the exit status and printed.
const QByteArray kSeparator(89, '-');
const QByteArray kMetaBanner("************************ METADONNES ***********************");
const QByteArray kStructureBanner("****************** STRUCTURE DU COURRIEL ******************");
const QByteArray kErrorPrefix("Erreur lors de l'analyse du fichier [");

// One file's output after its frame, up to the next frame or the end of the output.
struct Block
{
    QString path;
    QByteArray text;
};

QList<QByteArray> splitLines(const QByteArray& text)
{
    // A closing newline leaves an empty last piece, which is dropped so that constLast is the last
    // printed line: "a\nb\n" gives a and b, while a block ending in "\n\n" still keeps one empty
    // line.
    QList<QByteArray> result = text.split('\n');
    if (!result.isEmpty() && result.constLast().isEmpty())
        result.removeLast();
    return result;
}

// The reason with the quoted address, which differs per file, cut away.
QString reasonKind(const QByteArray& reason)
{
    // For example, "bad address [x@y]" becomes "bad address [...]". The bracket must not be at
    // position 0, so a reason that is only bracketed text stays whole.
    const qsizetype bracket = reason.lastIndexOf(" [");
    if (reason.endsWith(']') && bracket > 0)
        return QString::fromUtf8(reason.left(bracket)) + QStringLiteral(" [...]");
    return QString::fromUtf8(reason);
}

} // namespace

class TestRobustness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void generatedFolder();
};

void TestRobustness::generatedFolder()
{
    constexpr int kMessages = 320;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    MessageFactory factory(20250304u);
    QStringList paths;
    for (int i = 0; i < kMessages; ++i) {
        // Every 25th file from index 3 gets an upper-case extension, 13 of the 320 (3, 28, ...,
        // 303), and the folder scan must still give each of them a frame.
        const QString extension = i % 25 == 3 ? QStringLiteral(".EML") : QStringLiteral(".eml");
        const QString path = dir.filePath(QStringLiteral("msg-%1%2").arg(i, 3, 10, QLatin1Char('0')).arg(extension));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(factory.message(i));
        file.close();
        paths << path;
    }

    const testutil::RunResult run =
        testutil::runPostsifter({QStringLiteral("-d=") + dir.path()}, {}, QString(), 600000);
    QVERIFY2(run.finished, "postsifter did not finish");
    QVERIFY2(run.exitCode >= 0, "postsifter crashed");
    QVERIFY(run.out.contains("Nombre de fichiers \xc3\xa0 analyser : " + QByteArray::number(kMessages) + "\n\n"));

    // Cut the output at the frames of the known paths.
    QMap<qsizetype, QString> frameAt;
    for (const QString& path : paths) {
        const QByteArray frame = kSeparator + '\n' + path.toUtf8() + '\n' + kSeparator + '\n';
        const qsizetype first = run.out.indexOf(frame);
        QVERIFY2(first >= 0, qPrintable(QStringLiteral("no frame for ") + path));
        // Searching again from one byte past the first match finds any second frame for the same
        // path.
        QVERIFY2(run.out.indexOf(frame, first + 1) < 0, qPrintable(QStringLiteral("two frames for ") + path));
        // Keyed by offset, the map iterates in output order, so each block ends where the next
        // frame starts.
        frameAt.insert(first, path);
    }
    QList<Block> blocks;
    for (auto it = frameAt.constBegin(); it != frameAt.constEnd(); ++it) {
        // Skips the frame itself: two separators of 89 dashes with their newlines (180 bytes),
        // plus the path and its newline. A 30-byte path gives a block that starts 211 bytes after
        // the frame.
        const qsizetype start = it.key() + 2 * (kSeparator.size() + 1) + it.value().toUtf8().size() + 1;
        const auto next = std::next(it);
        const qsizetype end = next == frameAt.constEnd() ? run.out.size() : next.key();
        blocks.append({it.value(), run.out.mid(start, end - start)});
    }

    int reports = 0;
    int failedBeforeReport = 0;
    int failedInReport = 0;
    QMap<QString, int> reasons;
    for (const Block& block : blocks) {
        const QByteArray errorStart = kErrorPrefix + block.path.toUtf8() + "] : ";
        const QList<QByteArray> lines = splitLines(block.text);
        QVERIFY2(!lines.isEmpty(), qPrintable(block.path));
        const QByteArray last = lines.constLast();
        // Counted over the whole block rather than per line, so a second error line anywhere is
        // caught below.
        const int errorLines = int(block.text.count(kErrorPrefix));

        // A file that failed before any report was printed has the error line straight after its
        // frame.
        if (lines.constFirst().startsWith(errorStart)) {
            QVERIFY2(lines.size() == 1, qPrintable(block.path + QStringLiteral(": more than the error line")));
            ++failedBeforeReport;
            reasons[reasonKind(last.mid(errorStart.size()))]++;
            continue;
        }

        // A report, complete or cut short by an address it could not print.
        QVERIFY2(
            lines.size() >= 5 && lines.at(0) == kMetaBanner && lines.at(1).isEmpty()
                && lines.at(2).startsWith("    Subject : ") && lines.at(3).startsWith(" Horodatage : ")
                && lines.at(4).startsWith(" ID message : "),
            qPrintable(block.path + QStringLiteral(": not a report:\n") + QString::fromUtf8(block.text.left(400))));
        static const QList<QByteArray> labels = {"       From : ", "         To : ", "        Cc : ", "       Bcc : "};
        // Address lines follow the five header lines. Each must start with the current label or a
        // later one, so several To lines are accepted but a From after a To ends the scan; i stops
        // at the first line that fits no remaining label.
        int i = 5;
        int labelIndex = 0;
        while (i < lines.size()) {
            while (labelIndex < labels.size() && !lines.at(i).startsWith(labels.at(labelIndex)))
                ++labelIndex;
            if (labelIndex == labels.size())
                break;
            ++i;
        }

        // An address that cannot be printed: its label is out already, and
        // the error line completes that line.
        const bool failedAddress = std::any_of(labels.cbegin(), labels.cend(), [&](const QByteArray& label) {
            return last.startsWith(label) && last.mid(label.size()).startsWith(errorStart);
        });
        // i reaching the end means that every line after the header was an address line, so the
        // error came while addresses were printed and nowhere else.
        if (failedAddress) {
            QVERIFY2(i == lines.size() && errorLines == 1,
                     qPrintable(block.path + QStringLiteral(": error line after something else than addresses")));
            QVERIFY(last.contains("QString FullEmailAddress::toString(bool) -> "));
            ++failedInReport;
            reasons[reasonKind(last.mid(last.indexOf(errorStart) + errorStart.size()))]++;
            continue;
        }

        QVERIFY2(errorLines == 0, qPrintable(block.path));
        // Both body length lines are optional. After the HTML one a blank line is required, while
        // after a text line alone the structure banner must come next.
        if (i < lines.size() && lines.at(i).startsWith("Corps texte : "))
            QVERIFY(lines.at(i++).endsWith(" caract\xc3\xa8res"));
        if (i < lines.size() && lines.at(i).startsWith(" Corps HTML : ")) {
            QVERIFY(lines.at(i++).endsWith(" caract\xc3\xa8res"));
            QVERIFY(i < lines.size() && lines.at(i++).isEmpty());
        }
        // Checking i + 2 first keeps the position-line lookup below inside the list.
        QVERIFY2(i + 2 < lines.size() && lines.at(i) == kStructureBanner && lines.at(i + 1).isEmpty(),
                 qPrintable(block.path + QStringLiteral(": no structure after the metadata")));
        QVERIFY2(block.text.endsWith("\n\n") && lines.at(i + 2).contains("Position in email: "),
                 qPrintable(block.path + QStringLiteral(": structure drawing cut short")));
        ++reports;
    }

    const int failures = failedBeforeReport + failedInReport;
    QCOMPARE(reports + failures, kMessages);
    // The status is 256 minus the failures, counting at most 255, so 7 failures give 249 and 300
    // would give 1.
    QCOMPARE(run.exitCode, failures == 0 ? 0 : 256 - std::min(failures, 255));

    qInfo("%d files analysed: %d reports, %d failed (%d before the report, %d while printing it)", kMessages, reports,
          failures, failedBeforeReport, failedInReport);
    // Reasons are printed in QMap key order, sorted by their text.
    for (auto it = reasons.constBegin(); it != reasons.constEnd(); ++it)
        qInfo("  %4d  %s", it.value(), qPrintable(it.key()));
}

QTEST_GUILESS_MAIN(TestRobustness)
#include "tst_robustness.moc"
