// Hostile input: inputs built to hurt (deep nesting, huge lines, huge address
// lists, NUL bytes, truncated messages, odd directory entries, names that are
// not UTF-8, files that vanish). Each case has one clear outcome: the file is
// analysed, or it gets its error line and counts as failed. Never a crash, a
// hang, or a file that disappears from the run without a word.
//
// The big inputs are generated here, in temporary directories; none is
// committed.

#include "removalrun.h"
#include "testutil.h"

#include "EmlParser.h"
#include "Exception.h"
#include "MimeMessage.h"
#include "MimePart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <gmime/gmime.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <poll.h>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs the program in the case directory and checks what holds for every
// run: it ended by itself, and GLib saw no call that it had to refuse.
#define RUN_POSTSIFTER(result, ...)                                                                                    \
  const testutil::RunResult result = runIn(__VA_ARGS__);                                                               \
  QVERIFY2(result.finished, "the program did not finish in time");                                                     \
  QVERIFY2(!result.err.contains("CRITICAL"), result.err.left(2000).constData())

namespace {

const QByteArray kSeparator(89, '-');
const QByteArray kStructureBanner("****************** STRUCTURE DU COURRIEL ******************");
const QByteArray kErrorPrefix("Erreur lors de l'analyse du fichier [");
const QByteArray kUndecodableName("nom de fichier non UTF-8, le fichier ne peut pas \xc3\xaatre ouvert");
const QByteArray kNoFile("Il n'y a aucun fichier \xc3\xa0 analyser.");

const QByteArray kHeaders("From: Ana Ruiz <ana@example.org>\r\n"
                          "To: bo@example.net\r\n"
                          "Subject: hostile\r\n"
                          "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
                          "Message-ID: <hostile@example.org>\r\n");

// What became of one file in the program's output.
struct FileOutcome
{
    int frames = 0;        // how many times the file got its frame
    bool analysed = false; // its report reached the structure drawing
    QByteArray error;      // the reason of its error line, if it has one
};

// Splits the program's output into the blocks that follow each frame
// (separator, path, separator).
QMap<QByteArray, FileOutcome> outcomes(const QByteArray& out)
{
    QMap<QByteArray, FileOutcome> result;
    const QByteArrayList lines = out.split('\n');
    QByteArray current;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i) == kSeparator && i + 2 < lines.size() && lines.at(i + 2) == kSeparator) {
            current = lines.at(i + 1);
            ++result[current].frames;
            i += 2;
            continue;
        }
        if (current.isEmpty())
            continue;
        if (lines.at(i) == kStructureBanner)
            result[current].analysed = true;
        const QByteArray errorStart = kErrorPrefix + current + "] : ";
        if (lines.at(i).startsWith(errorStart))
            result[current].error = lines.at(i).mid(errorStart.size());
    }
    return result;
}

// The shell's view of "minus the number of failures".
int statusFor(int failures)
{
    return (256 - failures) % 256;
}

// A literal that may hold NUL bytes, all of it.
template<std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray simpleMessage(const QByteArray& body = "body\r\n")
{
    return kHeaders + "\r\n" + body;
}

// A message of depth levels of multipart/mixed, each holding the next, with
// one text/plain leaf at the bottom.
QByteArray nestedMessage(int depth)
{
    QByteArray out = kHeaders + "MIME-Version: 1.0\r\n";
    for (int i = 0; i < depth; ++i)
        out += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\r\n\r\n--b"
               + QByteArray::number(i) + "\r\n";
    out += "Content-Type: text/plain\r\n\r\nleaf\r\n";
    for (int i = depth - 1; i >= 0; --i)
        out += "--b" + QByteArray::number(i) + "--\r\n";
    return out;
}

int countParts(const std::shared_ptr<MimePart>& part)
{
    int n = 1;
    const QList<std::shared_ptr<MimePart>> children = part->children();
    for (const auto& child : children)
        n += countParts(child);
    return n;
}

// The first leaf part (pre-order) of the given content type, or null.
std::shared_ptr<MimePart> findPart(const std::shared_ptr<MimePart>& part, const QString& type)
{
    if (!part)
        return nullptr;
    if (part->contentType() == type)
        return part;
    const QList<std::shared_ptr<MimePart>> children = part->children();
    for (const auto& child : children) {
        if (auto found = findPart(child, type))
            return found;
    }
    return nullptr;
}

// Binary attachment bytes that cover every byte value.
QByteArray attachmentBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += char((i * 7 + 3) & 0xff);
    return bytes;
}

QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// The message that the truncation cases cut: nested multiparts, both bodies
// and a base64 attachment.
QByteArray fullMessage()
{
    return kHeaders
           + "MIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
             "\r\n"
             "preamble\r\n"
             "--outer\r\n"
             "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
             "\r\n"
             "--inner\r\n"
             "Content-Type: text/plain; charset=utf-8\r\n"
             "\r\n"
             "plain body\r\n"
             "--inner\r\n"
             "Content-Type: text/html; charset=utf-8\r\n"
             "\r\n"
             "<p>html body</p>\r\n"
             "--inner--\r\n"
             "--outer\r\n"
             "Content-Type: application/octet-stream\r\n"
             "Content-Disposition: attachment; filename=\"blob.bin\"\r\n"
             "Content-Transfer-Encoding: base64\r\n"
             "\r\n"
           + base64Lines(attachmentBytes()) + "--outer--\r\n";
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_current;

    // A fresh directory for one case.
    QString caseDir()
    {
        static int counter = 0;
        m_current = m_root.filePath(QStringLiteral("case%1").arg(++counter));
        QDir().mkpath(m_current);
        return m_current;
    }

    testutil::RunResult runIn(const QStringList& args) { return testutil::runPostsifter(args, {}, m_current); }

private Q_SLOTS:
    void initTestCase()
    {
        g_mime_init();
        QVERIFY(m_root.isValid());
    }

    // QDir cannot see the names that are not UTF-8, so it could not remove
    // them: the tree goes by its raw names.
    void cleanupTestCase()
    {
        const QByteArray root = QFile::encodeName(m_root.path());
        ::nftw(
            root.constData(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    // Nesting below, at and past GMime's limit of 1024 levels. Past it GMime
    // stops descending: the part at level 1024 is kept as an empty
    // multipart and what it held is dropped, leaf included. The drawing
    // grows with the square of the depth and must still complete.
    void nesting_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("deepestType");
        QTest::addColumn<bool>("hasPlainBody");

        QTest::newRow("10 levels") << 10 << 11 << QStringLiteral("text/plain") << true;
        QTest::newRow("1023 levels") << 1023 << 1024 << QStringLiteral("text/plain") << true;
        QTest::newRow("1024 levels, the limit") << 1024 << 1025 << QStringLiteral("text/plain") << true;
        QTest::newRow("1025 levels, one past") << 1025 << 1025 << QStringLiteral("multipart/mixed") << false;
        QTest::newRow("4000 levels") << 4000 << 1025 << QStringLiteral("multipart/mixed") << false;
    }

    void nesting()
    {
        QFETCH(int, depth);
        QFETCH(int, parts);
        QFETCH(QString, deepestType);
        QFETCH(bool, hasPlainBody);

        const QString path = caseDir() + QStringLiteral("/deep.eml");
        QVERIFY(writeFile(path, nestedMessage(depth)));

        std::unique_ptr<MimeMessage> message(EmlParser::parseFile(path));
        QVERIFY(message);
        QCOMPARE(countParts(message->rootPart()), parts);
        std::shared_ptr<MimePart> deepest = message->rootPart();
        int level = 0;
        while (!deepest->children().isEmpty()) {
            deepest = deepest->children().constFirst();
            ++level;
        }
        QCOMPARE(level, parts - 1);
        QCOMPARE(deepest->contentType(), deepestType);
        QCOMPARE(message->plainTextBody().isEmpty(), !hasPlainBody);

        const QString drawing = message->partsStructure();
        QCOMPARE(drawing.count(QLatin1Char('\n')), 7 * parts);
        // The deepest block's closing line is its indentation alone.
        QVERIFY(drawing.endsWith(QLatin1Char('\n') + QString(8 * (parts - 1), QLatin1Char(' ')) + QLatin1Char('\n')));

        RUN_POSTSIFTER(result, {QStringLiteral("-f=deep.eml")});
        QCOMPARE(result.exitCode, 0);
        const auto files = outcomes(result.out);
        QVERIFY(files.value("deep.eml").analysed);
        QCOMPARE(result.out.count("Number of sub-parts: "), qsizetype(parts));
    }

    // Single files that push one limit or hold bytes a mail should not.
    // "lines" must each appear in the output as a whole line.
    void hostileFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("analysed");
        QTest::addColumn<QByteArrayList>("lines");

        const QByteArray longValue(2 * 1024 * 1024, 'x');
        QTest::newRow("2 MB Subject line")
            << QByteArray("From: ana@example.org\r\nSubject: " + longValue + "\r\n\r\nbody\r\n") << true
            << QByteArrayList{"    Subject : " + longValue, "Corps texte : 6 caract\xc3\xa8res"};
        QTest::newRow("2 MB unknown header line, LF endings")
            << QByteArray("From: ana@example.org\nX-Long: " + longValue + "\n\nbody\n") << true
            << QByteArrayList{"Corps texte : 5 caract\xc3\xa8res"};
        QTest::newRow("2 MB body line") << QByteArray("From: ana@example.org\r\n\r\n" + longValue + "\r\n") << true
                                        << QByteArrayList{"Corps texte : 2097154 caract\xc3\xa8res"};
        // A long line that is not a header: GMime gives up on the header
        // block and builds no message.
        QTest::newRow("2 MB line without a colon in the headers")
            << QByteArray("From: ana@example.org\r\n" + longValue + "\r\n\r\nbody\r\n") << false << QByteArrayList{};

        QByteArray many;
        for (int i = 0; i < 20000; ++i)
            many += (i ? ", " : "") + QByteArray("u") + QByteArray::number(i) + "@example.org";
        QTest::newRow("20,000 addresses in one To header")
            << QByteArray("From: ana@example.org\r\nTo: " + many + "\r\n\r\nbody\r\n") << true
            << QByteArrayList{"         To : u0@example.org", "         To : u19999@example.org"};
        QTest::newRow("20,000 addresses, the last one malformed")
            << QByteArray("From: ana@example.org\r\nTo: " + many + ", last@localhost\r\n\r\nbody\r\n") << false
            << QByteArrayList{};

        QTest::newRow("NUL in the Subject") << bytes("From: ana@example.org\r\nSubject: be\0fore\r\n\r\nbody\r\n")
                                            << true << QByteArrayList{"    Subject : be"};
        QTest::newRow("NUL in a header name") << bytes("From: ana@example.org\r\nX-N\0ul: v\r\n\r\nbody\r\n") << true
                                              << QByteArrayList{"       From : ana@example.org"};
        QTest::newRow("NUL in the From address")
            << bytes("From: an\0a@example.org\r\n\r\nbody\r\n") << false << QByteArrayList{};
        QTest::newRow("NUL in the text body") << bytes("From: ana@example.org\r\n\r\nbo\0dy\r\n") << true
                                              << QByteArrayList{"Corps texte : 7 caract\xc3\xa8res"};
        QTest::newRow("NUL inside base64 content") << bytes("From: ana@example.org\r\nContent-Type: text/plain\r\n"
                                                            "Content-Transfer-Encoding: base64\r\n\r\nYm9k\0eQ==\r\n")
                                                   << true << QByteArrayList{"Corps texte : 4 caract\xc3\xa8res"};
        QTest::newRow("NUL in a boundary line")
            << bytes("From: ana@example.org\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                     "--b\0\r\nContent-Type: text/plain\r\n\r\nin\r\n--b--\r\n")
            << true << QByteArrayList{};
        QTest::newRow("NUL bytes only") << QByteArray(4096, '\0') << false << QByteArrayList{};
        QTest::newRow("empty file") << QByteArray() << false << QByteArrayList{};
    }

    void hostileFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, analysed);
        QFETCH(QByteArrayList, lines);

        QVERIFY(writeFile(caseDir() + QStringLiteral("/m.eml"), content));
        RUN_POSTSIFTER(result, {QStringLiteral("-f=m.eml")});
        const FileOutcome file = outcomes(result.out).value("m.eml");
        QCOMPARE(file.frames, 1);
        QCOMPARE(file.analysed, analysed);
        QCOMPARE(file.error.isEmpty(), analysed);
        QCOMPARE(result.exitCode, statusFor(analysed ? 0 : 1));
        const QByteArrayList outLines = result.out.split('\n');
        for (const QByteArray& line : lines)
            QVERIFY2(outLines.contains(line), line.left(80).constData());
    }

    // The complete message cut at every header end, on both sides of every
    // boundary line and at several places inside the base64 text. Every
    // cut is analysed, and what is left of each part is a beginning of the
    // original: no byte is made up.
    void truncated_data()
    {
        QTest::addColumn<int>("length");
        // Bytes the attachment must decode to; -1 when the cut is not in it.
        QTest::addColumn<int>("decoded");

        const QByteArray full = fullMessage();
        QSet<int> seen;
        auto add = [&seen](const QByteArray& name, int length, int decoded) {
            if (!seen.contains(length)) {
                seen.insert(length);
                QTest::newRow(name.constData()) << length << decoded;
            }
        };
        int offset = 0;
        bool inHeaders = true;
        for (const QByteArray& rawLine : full.split('\n')) {
            const int lineEnd = offset + int(rawLine.size()) + 1;
            const QByteArray line = rawLine.trimmed();
            if (line.startsWith("--")) {
                add("before " + line + " @" + QByteArray::number(offset), offset, -1);
                add("after " + line + " @" + QByteArray::number(lineEnd), lineEnd, -1);
                // A part's header block follows every boundary but the last.
                inHeaders = !line.endsWith("--");
            } else if (inHeaders && line.isEmpty()) {
                inHeaders = false;
            } else if (inHeaders) {
                add("after header " + line.left(line.indexOf(':')) + " @" + QByteArray::number(lineEnd), lineEnd, -1);
            }
            offset = lineEnd;
        }
        // Inside the base64 text, whole quanta decode and a partial last
        // one is dropped.
        const int base64Start = int(full.indexOf("base64\r\n\r\n")) + 10;
        const int base64End = int(full.indexOf("--outer--"));
        for (int cut : {1, 2, 3, 4, 5, 38, 76, 77, 78, 100, 155, 200, 399, base64End - base64Start - 2}) {
            const QByteArray text = full.mid(base64Start, cut);
            const int characters = int(text.size() - text.count('\r') - text.count('\n'));
            add("mid-base64 +" + QByteArray::number(cut), base64Start + cut, characters / 4 * 3);
        }
    }

    void truncated()
    {
        QFETCH(int, length);
        QFETCH(int, decoded);
        const QString path = caseDir() + QStringLiteral("/cut.eml");
        QVERIFY(writeFile(path, fullMessage().left(length)));

        std::unique_ptr<MimeMessage> message(EmlParser::parseFile(path));
        QVERIFY(message);
        QVERIFY(countParts(message->rootPart()) <= 5);
        if (auto plain = findPart(message->rootPart(), QStringLiteral("text/plain")))
            QVERIFY(QByteArray("plain body\r\n").startsWith(plain->content()));
        if (auto html = findPart(message->rootPart(), QStringLiteral("text/html")))
            QVERIFY(QByteArray("<p>html body</p>\r\n").startsWith(html->content()));
        const auto blob = findPart(message->rootPart(), QStringLiteral("application/octet-stream"));
        if (blob)
            QVERIFY(attachmentBytes().startsWith(blob->content()));
        if (decoded >= 0) {
            QVERIFY(blob);
            QCOMPARE(blob->content().size(), qsizetype(decoded));
        }

        RUN_POSTSIFTER(result, {QStringLiteral("-f=cut.eml")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(outcomes(result.out).value("cut.eml").analysed);
    }

    // Directory entries that are not plain .eml files, under -d (and -r).
    // Only regular files are listed (a link to one counts); directories,
    // FIFOs, and links that lead nowhere (dangling, or looping back on
    // themselves) name no file and are not listed. Links to directories are
    // not followed, so a link to the parent cannot make the walk loop or
    // list a file twice. A file whose name is not UTF-8 cannot be opened
    // through a text path, but it is listed and reported as failed, never
    // dropped.
    void directoryEntries_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("analysed");
        QTest::addColumn<QStringList>("failed");

        const QString bad = QStringLiteral("caf\ufffd.eml");
        QTest::newRow("directory named x.eml")
            << QStringLiteral("dir-named-eml") << false << QStringList{} << QStringList{};
        QTest::newRow("directory named x.eml, recursive")
            << QStringLiteral("dir-named-eml") << true << QStringList{QStringLiteral("x.eml/inner.eml")}
            << QStringList{};
        QTest::newRow("FIFO named x.eml")
            << QStringLiteral("fifo") << false << QStringList{QStringLiteral("ok.eml")} << QStringList{};
        QTest::newRow("symlink loop a.eml -> b.eml -> a.eml")
            << QStringLiteral("link-loop") << true << QStringList{QStringLiteral("ok.eml")} << QStringList{};
        QTest::newRow("dangling symlink")
            << QStringLiteral("dangling") << false << QStringList{QStringLiteral("ok.eml")} << QStringList{};
        QTest::newRow("link to the parent directory, recursive")
            << QStringLiteral("parent-link") << true
            << QStringList{QStringLiteral("ok.eml"), QStringLiteral("sub/inner.eml")} << QStringList{};
        QTest::newRow("link to a file") << QStringLiteral("file-link") << false
                                        << QStringList{QStringLiteral("ok.eml"), QStringLiteral("alias.eml")}
                                        << QStringList{};
        QTest::newRow("file name not UTF-8")
            << QStringLiteral("latin1-name") << false << QStringList{QStringLiteral("ok.eml")} << QStringList{bad};
        QTest::newRow("file name not UTF-8, upper-case extension")
            << QStringLiteral("latin1-name-upper") << false << QStringList{}
            << QStringList{QStringLiteral("caf\ufffd.EML")};
        QTest::newRow("hidden file name not UTF-8")
            << QStringLiteral("latin1-hidden") << false << QStringList{QStringLiteral("ok.eml")} << QStringList{};
        QTest::newRow("directory name not UTF-8, flat")
            << QStringLiteral("latin1-dir") << false << QStringList{QStringLiteral("ok.eml")} << QStringList{};
        QTest::newRow("directory name not UTF-8, recursive")
            << QStringLiteral("latin1-dir") << true << QStringList{QStringLiteral("ok.eml")}
            << QStringList{QStringLiteral("d\ufffd/inner.eml")};
    }

    void directoryEntries()
    {
        QFETCH(QString, layout);
        QFETCH(bool, recursive);
        QFETCH(QStringList, analysed);
        QFETCH(QStringList, failed);

        const QString dir = caseDir() + QStringLiteral("/in");
        QVERIFY(QDir().mkpath(dir));
        const QByteArray root = QFile::encodeName(dir);
        auto put = [&root](const QByteArray& relative) {
            const QByteArray bytes = simpleMessage();
            const int fd = ::open(QByteArray(root + '/' + relative).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        auto link = [&root](const char* target, const QByteArray& name) {
            return ::symlink(target, QByteArray(root + '/' + name).constData()) == 0;
        };
        auto makeDir = [&root](const QByteArray& name) {
            return ::mkdir(QByteArray(root + '/' + name).constData(), 0755) == 0;
        };

        if (layout == QLatin1String("dir-named-eml")) {
            QVERIFY(makeDir("x.eml") && put("x.eml/inner.eml"));
        } else if (layout == QLatin1String("fifo")) {
            QVERIFY(put("ok.eml"));
            QCOMPARE(::mkfifo(QByteArray(root + "/x.eml").constData(), 0644), 0);
        } else if (layout == QLatin1String("link-loop")) {
            QVERIFY(put("ok.eml") && link("b.eml", "a.eml") && link("a.eml", "b.eml"));
        } else if (layout == QLatin1String("dangling")) {
            QVERIFY(put("ok.eml") && link("missing.eml", "gone.eml"));
        } else if (layout == QLatin1String("parent-link")) {
            QVERIFY(put("ok.eml") && makeDir("sub") && put("sub/inner.eml") && link("..", "sub/up"));
        } else if (layout == QLatin1String("file-link")) {
            QVERIFY(put("ok.eml") && link("ok.eml", "alias.eml"));
        } else if (layout == QLatin1String("latin1-name")) {
            QVERIFY(put("ok.eml") && put("caf\xe9.eml"));
        } else if (layout == QLatin1String("latin1-name-upper")) {
            QVERIFY(put("caf\xe9.EML"));
        } else if (layout == QLatin1String("latin1-hidden")) {
            QVERIFY(put("ok.eml") && put(".caf\xe9.eml"));
        } else if (layout == QLatin1String("latin1-dir")) {
            QVERIFY(put("ok.eml") && makeDir("d\xe9") && put("d\xe9/inner.eml"));
        } else {
            QFAIL("unknown layout");
        }

        QStringList args{QStringLiteral("-d=in")};
        if (recursive)
            args << QStringLiteral("-r");
        RUN_POSTSIFTER(result, args);

        const QMap<QByteArray, FileOutcome> files = outcomes(result.out);
        QCOMPARE(qsizetype(files.size()), analysed.size() + failed.size());
        if (files.isEmpty())
            QVERIFY(result.out.split('\n').contains(kNoFile));
        for (const QString& name : analysed) {
            const FileOutcome file = files.value(QByteArray("in/" + name.toUtf8()));
            QVERIFY2(file.frames == 1 && file.analysed && file.error.isEmpty(), qPrintable(name));
        }
        for (const QString& name : failed) {
            const FileOutcome file = files.value(QByteArray("in/" + name.toUtf8()));
            QVERIFY2(file.frames == 1 && !file.analysed, qPrintable(name));
            QCOMPARE(file.error, kUndecodableName);
        }
        QCOMPARE(result.exitCode, statusFor(int(failed.size())));
    }

    // A file removed after it was listed: the parser answers "no message"
    // without throwing, and the program reports the file as failed.
    void vanishedBeforeParsing()
    {
        const QString path = caseDir() + QStringLiteral("/gone.eml");
        QVERIFY(writeFile(path, simpleMessage()));
        QVERIFY(QFile::remove(path));
        MimeMessage* message = nullptr;
        try {
            message = EmlParser::parseFile(path);
        } catch (Exception& e) {
            QFAIL(qPrintable(e.detail()));
        }
        QVERIFY(message == nullptr);
    }

    // The same, through the program: the files are listed, then all but the
    // first one opened are removed while the program is stopped. Each big
    // file keeps the program busy long enough for the stop to land before
    // it opens the next one; the check holds whichever files it reached.
    void vanishedDuringRun()
    {
        const QString dir = caseDir() + QStringLiteral("/in");
        QVERIFY(QDir().mkpath(dir));
        QByteArray many;
        for (int i = 0; i < 20000; ++i)
            many += (i ? ", " : "") + QByteArray("u") + QByteArray::number(i) + "@example.org";
        const QByteArray big = "From: ana@example.org\r\nTo: " + many + "\r\n\r\nbody\r\n";
        const QStringList names{QStringLiteral("m1.eml"), QStringLiteral("m2.eml"), QStringLiteral("m3.eml"),
                                QStringLiteral("m4.eml")};
        for (const QString& name : names)
            QVERIFY(writeFile(dir + QLatin1Char('/') + name, big));

        const testutil::RemovalRun run =
            testutil::runRemovingUnopened({QStringLiteral("-d=in")}, m_current, dir, names);
        QVERIFY(run.started);
        QVERIFY(run.finished);
        const std::set<std::string>& removed = run.removed;
        if (removed.empty())
            QSKIP("the program reached every file before it could be stopped");

        const QMap<QByteArray, FileOutcome> files = outcomes(run.out);
        QCOMPARE(qsizetype(files.size()), names.size());
        for (const QString& name : names) {
            const FileOutcome file = files.value("in/" + name.toUtf8());
            QCOMPARE(file.frames, 1);
            if (removed.count(name.toStdString())) {
                QVERIFY2(!file.analysed && file.error == "fichier introuvable", file.error.constData());
            } else {
                QVERIFY(file.analysed);
            }
        }
        QCOMPARE(run.exitCode, statusFor(int(removed.size())));
    }
};

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
