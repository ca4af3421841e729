// The mailbox inputs of the program: every message of an mbox (--mbox), of
// a Maildir and its Maildir++ subfolders (--maildir), and one message piped
// on standard input (-f=-). The mailboxes are written by each case into a
// temporary directory; none is committed.

#include "removalrun.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <poll.h>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A run of 89 dashes. Per blocks(), the report puts one above and one below each input's name.
const QByteArray kSeparator(89, '-');
// Printed in a report that reached the structure drawing; outcome() counts a block holding it as
// ok.
const QByteArray kStructureBanner("****************** STRUCTURE DU COURRIEL ******************");
// Start of an error line; outcome() follows it with the frame, "] : " and the reason.
const QByteArray kErrorPrefix("Erreur lors de l'analyse du fichier [");
// Matched as a whole output line in the cases where no input is usable.
const QByteArray kNoFile("Il n'y a aucun fichier \xc3\xa0 analyser.");
// Followed by the number of inputs and a line break; mboxEntries checks that the number counts
// error regions as well as messages.
const QByteArray kCountLine("Nombre de fichiers \xc3\xa0 analyser : ");

// A postmark line as mbox writers put before each message.
QByteArray fromLine(const QByteArray& sender = "ana@example.org", const QByteArray& eol = "\n")
{
    // The sender and line end can vary, so CRLF mailboxes can be built. With the defaults the line
    // is 46 bytes long, which the offsets in mboxJson and mboxEntries rely on.
    return "From " + sender + " Mon Jan  1 10:00:00 2024" + eol;
}

// A small message numbered n, with line ends eol.
QByteArray message(int n, const QByteArray& eol = "\n", const QByteArray& from = "Ana Ruiz <ana@example.org>")
{
    // With the defaults message(1) is 156 bytes. Line breaks are written as "\n" and only then
    // replaced by eol, so a sender given in from also gets the chosen line ends.
    const QByteArray number = QByteArray::number(n);
    QByteArray text = "From: " + from + "\nTo: bo@example.net\nSubject: message " + number
                      + "\nDate: Mon, 1 Jan 2024 10:00:0" + number + " +0000\nMessage-ID: <m" + number
                      + "@example.org>\n\nbody of message " + number + "\n";
    text.replace("\n", eol);
    return text;
}

// A multipart with a declared boundary whose second part stops mid-word, with no closing boundary
// and no final line break.
QByteArray truncatedMultipart()
{
    return "From: cut@example.org\nSubject: cut\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"XX\"\n\n--XX\nContent-Type: text/plain\n\nfirst part\n"
           "--XX\nContent-Type: text/plain\n\nsecond part, cut in the midd";
}

// One framed block of the output: the frame's path and what follows it up
// to the next frame.
struct Block
{
    // frame is the single line between the two separators, and body is every line after it, each
    // with its '\n' restored.
    QByteArray frame;
    QByteArray body;
};

// A separator starts a frame only when another separator follows two lines later, so a dashed line
// in a body with no match stays in the body. Lines before the first frame are dropped because
// there is no block to add them to.
QList<Block> blocks(const QByteArray& out)
{
    QList<Block> result;
    // The output "a\nb\n" splits into "a", "b" and an empty piece; removing that empty piece keeps
    // a blank line from being added to the last body.
    QByteArrayList lines = out.split('\n');
    // The last line break ends the last line; it starts no other.
    if (out.endsWith('\n'))
        lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i) == kSeparator && i + 2 < lines.size() && lines.at(i + 2) == kSeparator) {
            result.append(Block{lines.at(i + 1), QByteArray()});
            i += 2;
            continue;
        }
        if (!result.isEmpty())
            result.last().body += lines.at(i) + '\n';
    }
    return result;
}

// What a block says in short: "ok" for a report that reached the structure
// drawing and has no error line, otherwise the reason of its error line.
QByteArray outcome(const Block& block)
{
    // The body always ends with '\n', as blocks() adds one after each line, so end is found and
    // the reason is the rest of that line. An error line takes precedence over a banner in the
    // same block.
    const QByteArray start = kErrorPrefix + block.frame + "] : ";
    const qsizetype at = block.body.indexOf(start);
    if (at >= 0) {
        const qsizetype end = block.body.indexOf('\n', at);
        return block.body.mid(at + start.size(), end - at - start.size());
    }
    return block.body.contains(kStructureBanner) ? QByteArray("ok") : QByteArray("no report");
}

// The shell's view of "minus the number of failures".
int statusFor(int failures)
{
    // The shell sees an exit code modulo 256: no failure gives 0, one gives 255, two give 254.
    return (256 - failures) % 256;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // False when the file cannot be opened or fewer bytes were written than given.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each non-empty line is parsed on its own. A line that is not a JSON object gives an empty
// object, so counts still match line for line.
QList<QJsonObject> jsonLines(const QByteArray& out)
{
    QList<QJsonObject> objects;
    const QByteArrayList lines = out.split('\n');
    for (const QByteArray& line : lines) {
        if (!line.isEmpty())
            objects.append(QJsonDocument::fromJson(line).object());
    }
    return objects;
}

// The first keys of a JSON line, in the order written.
QByteArrayList leadingKeys(const QByteArray& line, int count)
{
    // Trace on {"file":"box.mbox","index":1,...}: the first quote is at 1 and the quote followed
    // by a colon is at 6, giving "file". The search then resumes at the comma, whose next quote
    // opens "index". It stops early when no further key or comma is found.
    QByteArrayList keys;
    qsizetype at = 0;
    while (keys.size() < count) {
        const qsizetype open = line.indexOf("\"", at);
        const qsizetype close = line.indexOf("\":", open + 1);
        if (open < 0 || close < 0)
            break;
        keys.append(line.mid(open + 1, close - open - 1));
        // Skip the value: up to the comma at depth zero is enough for scalars.
        at = line.indexOf(',', close);
        if (at < 0)
            break;
    }
    return keys;
}

} // namespace

using Expected = QList<QPair<QByteArray, QByteArray>>;
// Lets a QList of byte-array pairs be a column type for QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Expected)

class TestMailboxes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every case writes into the same temporary directory, so files from earlier cases and rows
    // are still there unless removed or overwritten.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Cases pass names relative to m_dir, such as --mbox=box for the file written at path("box"),
    // and the frames in the output keep that relative form.
    testutil::RunResult run(const QStringList& args) { return testutil::runPostsifter(args, {}, m_dir.path()); }


private Q_SLOTS:
    // Later cases write into m_dir, so it must have been created.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // What each region of an mbox becomes: a report, or an error line.
    void mboxEntries_data()
    {
        // mbox holds the raw bytes, expected lists each frame with its outcome() in output order,
        // and failures gives the exit code through statusFor.
        QTest::addColumn<QByteArray>("mbox");
        QTest::addColumn<Expected>("expected");
        QTest::addColumn<int>("failures");

        // The frame of each message is the mbox name followed by its number in brackets, counted
        // from 1.
        const Expected three{{"box [1]", "ok"}, {"box [2]", "ok"}, {"box [3]", "ok"}};
        QTest::newRow("three messages in order")
            << fromLine() + message(1) + "\n" + fromLine() + message(2) + "\n" + fromLine() + message(3) + "\n"
            << three << 0;
        // Line ends are CRLF throughout, including the postmark and the separating empty line, and
        // the result is the same three messages.
        QTest::newRow("CRLF line ends") << fromLine("ana@example.org", "\r\n") + message(1, "\r\n") + "\r\n"
                                               + fromLine("ana@example.org", "\r\n") + message(2, "\r\n") + "\r\n"
                                               + fromLine("ana@example.org", "\r\n") + message(3, "\r\n")
                                        << three << 0;
        QTest::newRow("no empty line between messages")
            << fromLine() + message(1) + fromLine() + message(2) + fromLine() + message(3) << three << 0;
        QTest::newRow("escaped From in a body stays in it")
            << fromLine() + message(1) + ">From the archive, as quoted\n\n" + fromLine() + message(2)
            << Expected{{"box [1]", "ok"}, {"box [2]", "ok"}} << 0;
        // GMime takes any line starting "From " for a postmark. Followed by
        // text that is no header, it cannot read on: those bytes get an
        // error line and the messages after them are still read.
        QTest::newRow("unescaped From followed by text")
            << fromLine() + message(1) + "From the archive, as quoted\nmore text\n\n" + fromLine() + message(2)
            << Expected{{"box [1]", "ok"},
                        {"box [2]", "octets 202 \xc3\xa0 241 illisibles : aucun en-t\xc3\xaate apr\xc3\xa8s la ligne "
                                    "\xc2\xab From \xc2\xbb"},
                        {"box [3]", "ok"}}
            << 1;
        // Followed by what looks like a header, it starts a message there.
        QTest::newRow("unescaped From followed by a header-like line")
            << fromLine() + message(1) + "From the archive\nNote: quoted\n\nrest of the body\n\n" + fromLine()
                   + message(2)
            << three << 0;
        // Bytes before the first postmark get a frame without a number and count as one failure.
        // The reason carries 12, the length of "stray text" and its two line breaks.
        QTest::newRow("leading text before the first From")
            << "stray text\n\n" + fromLine() + message(1) + "\n" + fromLine() + message(2)
            << Expected{{"box", "12 octets avant la premi\xc3\xa8re ligne \xc2\xab From \xc2\xbb ignor\xc3\xa9s"},
                        {"box [1]", "ok"},
                        {"box [2]", "ok"}}
            << 1;
        // Here the count is 4: three NUL bytes and a line break.
        QTest::newRow("NUL bytes before the first From")
            << QByteArray("\0\0\0\n", 4) + fromLine() + message(1)
            << Expected{{"box", "4 octets avant la premi\xc3\xa8re ligne \xc2\xab From \xc2\xbb ignor\xc3\xa9s"},
                        {"box [1]", "ok"}}
            << 1;
        // Unlike the rows above, these four bytes of line breaks alone give no frame and no
        // failure.
        QTest::newRow("blank lines before the first From are no error")
            << "\n\r\n\n" + fromLine() + message(1) << Expected{{"box [1]", "ok"}} << 0;
        // With no message at all there is one unnumbered frame and one failure.
        QTest::newRow("only garbage") << QByteArray("not a mailbox\nat all\n")
                                      << Expected{{"box", "aucun message mbox n'a pu \xc3\xaatre lu dans ce fichier"}}
                                      << 1;
        QTest::newRow("a From line and no header")
            << fromLine() + "no header here\n"
            << Expected{{"box", "aucun message mbox n'a pu \xc3\xaatre lu dans ce fichier"}} << 1;
        // A refused address fails only its own message; the reason is the exception text, and the
        // messages on either side are still reported.
        QTest::newRow("malformed From address in one message")
            << fromLine() + message(1) + "\n" + fromLine() + message(2, "\n", "Host Only <x@host>") + "\n" + fromLine()
                   + message(3)
            << Expected{{"box [1]", "ok"},
                        {"box [2]",
                         "QString EmailAddress::setEmail(const QString&) -> Malformed email address: [x@host]"},
                        {"box [3]", "ok"}}
            << 1;
        // A cut-off last message still reaches the structure drawing and is not a failure in the
        // report.
        QTest::newRow("cut in the middle of a multipart")
            << fromLine() + message(1) + "\n" + fromLine() + truncatedMultipart()
            << Expected{{"box [1]", "ok"}, {"box [2]", "ok"}} << 0;
    }

    void mboxEntries()
    {
        QFETCH(QByteArray, mbox);
        QFETCH(Expected, expected);
        QFETCH(int, failures);
        // Each row overwrites the same file, so no row sees another row's mailbox.
        QVERIFY(writeFile(path(QStringLiteral("box")), mbox));

        const testutil::RunResult result = run({QStringLiteral("--mbox=box")});
        QVERIFY(result.finished);
        // The count must equal the number of frames, so error regions are counted as inputs too.
        QVERIFY2(result.out.contains(kCountLine + QByteArray::number(expected.size()) + "\n"), result.out.constData());
        const QList<Block> found = blocks(result.out);
        Expected actual;
        for (const Block& block : found)
            actual.append({block.frame, outcome(block)});
        // Comparing the whole list checks the order of the blocks as well as what each says.
        QCOMPARE(actual, expected);
        // A row with one failure expects 255, and one with none expects 0.
        QCOMPARE(result.exitCode, statusFor(failures));
    }

    // An empty mbox counts as no input: the program says there is nothing to analyse, prints
    // nothing on standard error and exits 0, unlike the unusable inputs below, which exit 255.
    void emptyMbox()
    {
        QVERIFY(writeFile(path(QStringLiteral("empty")), QByteArray()));
        const testutil::RunResult result = run({QStringLiteral("--mbox=empty")});
        QVERIFY(result.finished);
        QVERIFY(result.out.split('\n').contains(kNoFile));
        QVERIFY(result.err.isEmpty());
        QCOMPARE(result.exitCode, 0);
    }

    // A message read out of an mbox gives the report of the same message
    // read from its own file, whether it is in the middle or at the end.
    void mboxMatchesFile_data()
    {
        // eol is used for the postmark and for the separating line, so the mbox uses the same line
        // ends as the message.
        QTest::addColumn<QByteArray>("eml");
        QTest::addColumn<QByteArray>("eol");

        QTest::newRow("plain") << message(1) << QByteArray("\n");
        QTest::newRow("CRLF") << message(1, "\r\n") << QByteArray("\r\n");
        QTest::newRow("escaped From in the body") << message(1) + ">From the archive\n>>From deeper\n"
                                                  << QByteArray("\n");
        QTest::newRow("body ending with an empty line") << message(1) + "\n" << QByteArray("\n");
        QTest::newRow("multipart") << QByteArray(
            "From: a@example.org\nSubject: parts\nMIME-Version: 1.0\n"
            "Content-Type: multipart/alternative; boundary=\"b1\"\n\n--b1\n"
            "Content-Type: text/plain\n\nplain\n--b1\nContent-Type: text/html\n\n<p>html</p>\n--b1--\n")
                                   << QByteArray("\n");
    }

    void mboxMatchesFile()
    {
        QFETCH(QByteArray, eml);
        QFETCH(QByteArray, eol);
        QVERIFY(writeFile(path(QStringLiteral("one.eml")), eml));
        const QByteArray postmark = fromLine("ana@example.org", eol);
        // The same message twice, each followed by an empty line. This checks a message in the
        // middle, which is followed by a postmark, and one at the end of the file.
        QVERIFY(writeFile(path(QStringLiteral("twice")), postmark + eml + eol + postmark + eml + eol));

        const testutil::RunResult file = run({QStringLiteral("-f=one.eml")});
        const testutil::RunResult mbox = run({QStringLiteral("--mbox=twice")});
        QVERIFY(file.finished && mbox.finished);
        const QList<Block> fileBlocks = blocks(file.out);
        const QList<Block> mboxBlocks = blocks(mbox.out);
        QCOMPARE(fileBlocks.size(), 1);
        QCOMPARE(mboxBlocks.size(), 2);
        QVERIFY(fileBlocks.at(0).body.contains(kStructureBanner));
        // Only bodies are compared: the frames differ, "one.eml" against "twice [1]" and "twice
        // [2]".
        QCOMPARE(mboxBlocks.at(0).body, fileBlocks.at(0).body);
        QCOMPARE(mboxBlocks.at(1).body, fileBlocks.at(0).body);
        QCOMPARE(mbox.exitCode, 0);
    }

    // JSON lines name the mbox, then the message's number and the offset
    // of its "From " line; bytes that are no message are placed the same way.
    void mboxJson()
    {
        // "junk first\n" is 11 bytes, so offsets runs 11, 214 (11 + 46 + 156 + 1), 291 (214 + 46 +
        // 31) and 494 (291 + 46 + 157). Each value is the position of a postmark.
        QByteArray mbox = "junk first\n";
        QList<qint64> offsets;
        offsets.append(mbox.size());
        mbox += fromLine() + message(1) + "\n";
        offsets.append(mbox.size());
        mbox += fromLine() + "no header after this postmark\n\n";
        offsets.append(mbox.size());
        mbox += fromLine() + message(2) + "\n";
        offsets.append(mbox.size());
        mbox += fromLine() + truncatedMultipart();
        QVERIFY(writeFile(path(QStringLiteral("box.mbox")), mbox));

        const testutil::RunResult result = run({QStringLiteral("--mbox=box.mbox"), QStringLiteral("--json")});
        QVERIFY(result.finished);
        // The first five lines in raw form, for the key order that a parsed QJsonObject does not
        // keep.
        const QByteArrayList lines = result.out.split('\n').mid(0, 5);
        const QList<QJsonObject> objects = jsonLines(result.out);
        QCOMPARE(objects.size(), 5);

        // The bytes before the first postmark: no number, offset 0.
        QCOMPARE(leadingKeys(lines.at(0), 3), (QByteArrayList{"file", "offset", "status"}));
        QCOMPARE(objects.at(0).value(QStringLiteral("offset")).toInteger(), 0);
        QCOMPARE(objects.at(0).value(QStringLiteral("status")).toString(), QStringLiteral("error"));

        // The second postmark has no header, so its entry is an error. The cut-off last message
        // still counts as ok.
        const QStringList statuses{QStringLiteral("ok"), QStringLiteral("error"), QStringLiteral("ok"),
                                   QStringLiteral("ok")};
        for (int i = 0; i < 4; ++i) {
            const QJsonObject& object = objects.at(i + 1);
            QCOMPARE(leadingKeys(lines.at(i + 1), 3), (QByteArrayList{"file", "index", "offset"}));
            QCOMPARE(object.value(QStringLiteral("file")).toString(), QStringLiteral("box.mbox"));
            QCOMPARE(object.value(QStringLiteral("index")).toInteger(), i + 1);
            QCOMPARE(object.value(QStringLiteral("offset")).toInteger(), offsets.at(i));
            QCOMPARE(object.value(QStringLiteral("status")).toString(), statuses.at(i));
        }
        // GMime notes that the last message ended early.
        QVERIFY2(lines.at(4).contains("\"code\":\"truncated-message\""), lines.at(4).constData());
        // Two failures, the leading junk and the headerless postmark, give 254.
        QCOMPARE(result.exitCode, statusFor(2));
    }

    // Parallel rendering changes nothing in what is printed, in either mode.
    void mboxJobs_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<int>("failures");
        // The junk, three postmarks without headers, and in the report the
        // five messages whose From address is refused (JSON marks them invalid).
        QTest::newRow("report") << QStringList() << 9;
        QTest::newRow("json") << QStringList{QStringLiteral("--json")} << 4;
    }

    void mboxJobs()
    {
        QFETCH(QStringList, mode);
        QFETCH(int, failures);
        // Of the 40 postmarks, 7, 14, 21, 28 and 35 get a refused address and 11, 22 and 33 get no
        // header. No number up to 40 is a multiple of both 7 and 11.
        QByteArray mbox = "leading junk\n";
        for (int i = 1; i <= 40; ++i) {
            mbox += fromLine();
            if (i % 7 == 0)
                mbox += message(i, "\n", "Host Only <x@host>");
            else if (i % 11 == 0)
                mbox += "no header\n";
            else
                mbox += message(i);
            mbox += "\n";
        }
        QVERIFY(writeFile(path(QStringLiteral("jobs")), mbox));

        const testutil::RunResult one =
            run(QStringList{QStringLiteral("--mbox=jobs"), QStringLiteral("--jobs=1")} + mode);
        const testutil::RunResult three =
            run(QStringList{QStringLiteral("--mbox=jobs"), QStringLiteral("--jobs=3")} + mode);
        QVERIFY(one.finished && three.finished);
        // Guards against both runs failing alike with short output, which would make the
        // comparison below meaningless.
        QVERIFY(one.out.count('\n') > 40);
        // Byte-for-byte equality: three jobs must keep the order and the text of one job.
        QCOMPARE(three.out, one.out);
        QCOMPARE(three.exitCode, one.exitCode);
        QCOMPARE(one.exitCode, statusFor(failures));
    }

    // Inputs named on the command line that cannot be used at all.
    void unusableInputs_data()
    {
        // argument is the whole option, and reason is the text expected on standard error after
        // the "postsifter : " prefix.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("reason");

        QTest::newRow("missing mbox") << QStringLiteral("--mbox=nowhere")
                                      << QByteArray("fichier introuvable : nowhere");
        QTest::newRow("mbox that is a directory")
            << QStringLiteral("--mbox=adir") << QByteArray("ce n'est pas un fichier : adir");
        QTest::newRow("empty mbox path") << QStringLiteral("--mbox=") << QByteArray("chemin vide pour l'option --mbox");
        QTest::newRow("missing Maildir") << QStringLiteral("--maildir=nowhere")
                                         << QByteArray("r\xc3\xa9pertoire introuvable : nowhere");
        QTest::newRow("Maildir that is a file")
            << QStringLiteral("--maildir=afile") << QByteArray("ce n'est pas un r\xc3\xa9pertoire : afile");
        QTest::newRow("directory without cur or new")
            << QStringLiteral("--maildir=adir") << QByteArray("ce n'est pas un Maildir (ni cur/ ni new/) : adir");
    }

    void unusableInputs()
    {
        QFETCH(QString, argument);
        QFETCH(QByteArray, reason);
        // adir has only a tmp subfolder, so it is a directory but has neither cur nor new. afile
        // is a plain file, for the row that passes a file as a Maildir.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("adir/tmp")));
        QVERIFY(writeFile(path(QStringLiteral("afile")), message(1)));

        const testutil::RunResult result = run({argument});
        QVERIFY(result.finished);
        QVERIFY(result.out.split('\n').contains(kNoFile));
        QCOMPARE(result.err, "postsifter : " + reason + "\n");
        // An unusable input counts as one failure, which gives 255.
        QCOMPARE(result.exitCode, 255);
    }

    void unreadableMbox()
    {
        // Skipped when testutil reports a reason why a run without privileges cannot be made here.
        const QString why = testutil::unprivilegedUnavailable();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(testutil::openToOthers(dir.path()));
        const QString file = dir.filePath(QStringLiteral("locked"));
        QVERIFY(writeFile(file, fromLine() + message(1)));
        // Only write permission for the owner, so the unprivileged run cannot read the file even
        // though it can see it.
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));

        const testutil::RunResult result = testutil::runUnprivileged({QStringLiteral("--mbox=locked")}, {}, dir.path());
        QVERIFY(result.finished);
        QVERIFY(result.out.split('\n').contains(kNoFile));
        QCOMPARE(result.err, QByteArray("postsifter : fichier illisible : locked\n"));
        QCOMPARE(result.exitCode, 255);
    }

    // Which files of a Maildir are read, and in which order.
    void maildirOrder_data()
    {
        // files are paths under the Maildir root md, and order is the expected list of frames,
        // which are paths that start with md/.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("order");

        // Within a folder names are sorted, with "1700..." before "a.txt" before "b with spaces";
        // cur/ comes before new/, and the file in tmp/ is absent.
        QTest::newRow("odd names, cur before new, tmp never")
            << QStringList{QStringLiteral("new/1700000000.M1P1.host"), QStringLiteral("cur/b with spaces"),
                           QStringLiteral("cur/1700000000.M2P2.host:2,S"), QStringLiteral("tmp/being-delivered"),
                           QStringLiteral("cur/a.txt")}
            << QStringList{QStringLiteral("md/cur/1700000000.M2P2.host:2,S"), QStringLiteral("md/cur/a.txt"),
                           QStringLiteral("md/cur/b with spaces"), QStringLiteral("md/new/1700000000.M1P1.host")};
        // The top folder comes first, then the dot-named subfolders sorted by name, each with cur
        // before new; the subfolder's tmp/ is skipped too.
        QTest::newRow("Maildir++ subfolders after the top folder, by name")
            << QStringList{QStringLiteral(".Sent/cur/s1"), QStringLiteral(".Archive.2024/new/a1"),
                           QStringLiteral(".Archive.2024/cur/a2"), QStringLiteral("new/top"),
                           QStringLiteral(".Sent/tmp/draft")}
            << QStringList{QStringLiteral("md/new/top"), QStringLiteral("md/.Archive.2024/cur/a2"),
                           QStringLiteral("md/.Archive.2024/new/a1"), QStringLiteral("md/.Sent/cur/s1")};
        QTest::newRow("only new/") << QStringList{QStringLiteral("new/x")} << QStringList{QStringLiteral("md/new/x")};
        // An empty Maildir gives no block and the line saying there is nothing to analyse.
        QTest::newRow("empty cur and new") << QStringList() << QStringList();
    }

    void maildirOrder()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, order);
        const QString root = path(QStringLiteral("md"));
        // m_dir is shared, so the previous row's Maildir is removed first. Removing a directory
        // that does not exist also succeeds.
        QVERIFY(QDir(root).removeRecursively());
        for (const char* sub : {"cur", "new", "tmp"})
            QVERIFY(QDir(root).mkpath(QLatin1String(sub)));
        int n = 0;
        for (const QString& file : files) {
            const QString full = root + QLatin1Char('/') + file;
            QVERIFY(QDir().mkpath(QFileInfo(full).path()));
            // Each file gets a different numbered message.
            QVERIFY(writeFile(full, message(++n)));
        }

        const testutil::RunResult result = run({QStringLiteral("--maildir=md")});
        QVERIFY(result.finished);
        QStringList frames;
        const QList<Block> found = blocks(result.out);
        for (const Block& block : found) {
            frames.append(QString::fromUtf8(block.frame));
            QCOMPARE(outcome(block), QByteArray("ok"));
        }
        QCOMPARE(frames, order);
        if (order.isEmpty())
            QVERIFY(result.out.split('\n').contains(kNoFile));
        QCOMPARE(result.exitCode, 0);
    }

    void unreadableMaildirFolder()
    {
        // Skipped when testutil reports a reason why a run without privileges cannot be made here.
        const QString why = testutil::unprivilegedUnavailable();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(testutil::openToOthers(dir.path()));
        const QString root = dir.filePath(QStringLiteral("md"));
        for (const char* sub : {"cur", "new"})
            QVERIFY(QDir(root).mkpath(QLatin1String(sub)));
        QVERIFY(testutil::openToOthers(root));
        QVERIFY(testutil::openToOthers(root + QStringLiteral("/new")));
        QVERIFY(writeFile(root + QStringLiteral("/new/m"), message(1)));
        // The message in new/ can be read by others, so by the unprivileged run.
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/new/m"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        // cur/ becomes write-only for its owner, so the unprivileged run cannot list it.
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/cur"), QFileDevice::WriteOwner));

        const testutil::RunResult result = testutil::runUnprivileged({QStringLiteral("--maildir=md")}, {}, dir.path());
        QVERIFY(result.finished);
        const QList<Block> found = blocks(result.out);
        // The unreadable folder gives its own error block, framed with the folder's path, and
        // reading continues with new/m. The single failure gives 255.
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).frame, QByteArray("md/cur"));
        QCOMPARE(outcome(found.at(0)), QByteArray("r\xc3\xa9pertoire illisible"));
        QCOMPARE(found.at(1).frame, QByteArray("md/new/m"));
        QCOMPARE(outcome(found.at(1)), QByteArray("ok"));
        QCOMPARE(result.exitCode, 255);
    }

    // A message file removed after the Maildir was listed: the program is
    // stopped once it opened its first file, the files it had not opened
    // yet are removed, and it is resumed. Each big file keeps it busy long
    // enough for the stop to land before it opens the next.
    void maildirFileRemovedDuringRun()
    {
        // The message is small in body but has a To header of 20000 addresses, so parsing it takes
        // time.
        const QString root = path(QStringLiteral("gone"));
        for (const char* sub : {"cur", "new"})
            QVERIFY(QDir(root).mkpath(QLatin1String(sub)));
        QByteArray many;
        for (int i = 0; i < 20000; ++i)
            many += (i ? ", " : "") + QByteArray("u") + QByteArray::number(i) + "@example.org";
        const QByteArray big = "From: ana@example.org\r\nTo: " + many + "\r\n\r\nbody\r\n";
        const QStringList names{QStringLiteral("m1:2,S"), QStringLiteral("m2:2,"), QStringLiteral("m3"),
                                QStringLiteral("m4")};
        const QString dir = root + QStringLiteral("/cur");
        for (const QString& name : names)
            QVERIFY(writeFile(dir + QLatin1Char('/') + name, big));

        // --jobs=1 handles the files one at a time, so files come after the one being parsed and
        // can still be removed before they are opened.
        const testutil::RemovalRun run = testutil::runRemovingUnopened(
            {QStringLiteral("--maildir=gone"), QStringLiteral("--jobs=1")}, m_dir.path(), dir, names);
        QVERIFY(run.started);
        QVERIFY(run.finished);
        const std::set<std::string>& removed = run.removed;
        // If no file could be removed, there is nothing to check.
        if (removed.empty())
            QSKIP("the program reached every file before it could be stopped");

        const QList<Block> found = blocks(run.out);
        QCOMPARE(found.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(found.at(i).frame, "gone/cur/" + names.at(i).toUtf8());
            // A removed file keeps its place in the listed order and gets an error block; each
            // remaining file is ok.
            if (removed.count(names.at(i).toStdString()))
                QCOMPARE(outcome(found.at(i)), QByteArray("fichier introuvable"));
            else
                QCOMPARE(outcome(found.at(i)), QByteArray("ok"));
        }
        // Each removed file is one failure.
        QCOMPARE(run.exitCode, statusFor(int(removed.size())));
    }

    // A message piped on standard input reads as the same message in a file.
    void standardInput_data()
    {
        // Each row is run once from a file and once from standard input, in the report mode (no
        // option) or in JSON.
        QTest::addColumn<QByteArray>("eml");
        QTest::addColumn<QStringList>("mode");

        QTest::newRow("plain, report") << message(1) << QStringList();
        QTest::newRow("CRLF, report") << message(2, "\r\n") << QStringList();
        QTest::newRow("malformed From, report") << message(3, "\n", "Host Only <x@host>") << QStringList();
        QTest::newRow("plain, json") << message(1) << QStringList{QStringLiteral("--json")};
        QTest::newRow("truncated multipart, json") << truncatedMultipart() << QStringList{QStringLiteral("--json")};
    }

    void standardInput()
    {
        QFETCH(QByteArray, eml);
        QFETCH(QStringList, mode);
        QVERIFY(writeFile(path(QStringLiteral("piped.eml")), eml));

        const testutil::RunResult file = run(QStringList{QStringLiteral("-f=piped.eml")} + mode);
        const testutil::RunResult piped =
            testutil::runWithInput(QStringList{QStringLiteral("-f=-")} + mode, eml, m_dir.path());
        QVERIFY(file.finished && piped.finished);
        QByteArray expected = file.out;
        if (mode.isEmpty()) {
            // The frame in the report and the name in error lines change from the file name to
            // "-". In JSON only the "file" value of each line changes.
            expected.replace("\n" + kSeparator + "\npiped.eml\n", "\n" + kSeparator + "\n-\n");
            expected.replace(kErrorPrefix + "piped.eml]", kErrorPrefix + "-]");
        } else
            expected.replace("{\"file\":\"piped.eml\",", "{\"file\":\"-\",");
        // Makes sure the replacement changed something, so the comparison below cannot pass on
        // untouched output.
        QVERIFY(expected != file.out);
        QCOMPARE(piped.out, expected);
        QCOMPARE(piped.exitCode, file.exitCode);
    }

    void emptyStandardInput_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("report") << QStringList()
                                << QByteArray("Erreur lors de l'analyse du fichier [-] : fichier vide\n");
        // A prefix only, as the line goes on after the reason; the check below looks for it with
        // contains.
        QTest::newRow("json") << QStringList{QStringLiteral(
            "--json")} << QByteArray("{\"file\":\"-\",\"status\":\"error\",\"error\":{\"reason\":\"fichier vide\"");
    }

    void emptyStandardInput()
    {
        QFETCH(QStringList, mode);
        QFETCH(QByteArray, expected);
        // Empty standard input is one failure, giving 255, in both modes.
        const testutil::RunResult result =
            testutil::runWithInput(QStringList{QStringLiteral("-f=-")} + mode, QByteArray(), m_dir.path());
        QVERIFY(result.finished);
        QVERIFY2(result.out.contains(expected), result.out.constData());
        QCOMPARE(result.exitCode, 255);
    }
};

// Creates a QCoreApplication rather than a GUI application before running the slots.
QTEST_GUILESS_MAIN(TestMailboxes)
#include "tst_mailboxes.moc"
