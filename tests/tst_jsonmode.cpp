// postsifter --json as a script sees it: JSON Lines on standard output and
// nothing else, one object per input, and an exit status that counts the
// objects whose status is "error".

#include "testutil.h"

#include <QtTest>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Shared mbox fixture. It has bytes before its first message, so it yields three objects: one
// error and two ok.
const QString kMbox = QStringLiteral("mbox/junk-before-first-message.mbox");

// The status a shell sees for n failed inputs.
int shellStatus(int failures)
{
    // Maps n failures to 256 - n, capped to one byte. For example, 1 gives 255, 3 gives 253, and
    // 255 or more gives 1. Zero failures give 0.
    return failures == 0 ? 0 : 256 - std::min(failures, 255);
}


bool isStrictUtf8(const QByteArray& bytes)
{
    // Stateless keeps no partial sequence for a later call, so a sequence cut at the end of the
    // line is also flagged. The decoded text is thrown away; only hasError matters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

/**
 * The objects of a JSON Lines text; an empty list plus *problem when a line
 * is not strict UTF-8, holds a raw C0 control, or is not one JSON
 * object, or when the text does not end with a line feed.
 */
QList<QJsonObject> parseLines(const QByteArray& out, QString* problem)
{
    QList<QJsonObject> objects;
    // Empty output is an empty list with problem left untouched. Callers then catch the zero count
    // with their size checks.
    if (out.isEmpty())
        return objects;
    if (!out.endsWith('\n')) {
        *problem = QStringLiteral("no line feed at the end");
        return {};
    }
    // Dropping the final line feed before splitting avoids an empty last element. An empty line
    // inside the text still fails below as "not a JSON object".
    const QList<QByteArray> lines = out.chopped(1).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        // Line numbers in the message start at 1.
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        if (!isStrictUtf8(line)) {
            *problem = where + QStringLiteral("not strict UTF-8");
            return {};
        }
        // RFC 8259, section 7: U+0000 to U+001F must be escaped in strings.
        for (const char c : line) {
            // Every byte below 0x20 is refused, including a tab or line feed between tokens that
            // JSON itself allows. This holds the output to compact lines with all controls
            // escaped.
            if (uchar(c) < 0x20) {
                *problem = where + QStringLiteral("raw control byte 0x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
                return {};
            }
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // A valid array or scalar is refused as well: each line must be one object.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            *problem = where + QStringLiteral("not a JSON object: ") + error.errorString();
            return {};
        }
        objects.append(document.object());
    }
    return objects;
}

// A missing "file" member yields an empty string, which then shows up in the list comparison.
QStringList filesOf(const QList<QJsonObject>& objects)
{
    QStringList files;
    for (const QJsonObject& object : objects)
        files << object.value(QStringLiteral("file")).toString();
    return files;
}

int errorCount(const QList<QJsonObject>& objects)
{
    int errors = 0;
    for (const QJsonObject& object : objects) {
        // Only the exact status "error" counts, matching what shellStatus turns into the exit
        // code.
        if (object.value(QStringLiteral("status")).toString() == QLatin1String("error"))
            ++errors;
    }
    return errors;
}

bool copyFixture(const QString& fixture, const QString& target)
{
    // Creates the parent directories first. QFile::copy does not overwrite an existing file, so
    // every target below must be distinct.
    QDir().mkpath(QFileInfo(target).absolutePath());
    return QFile::copy(testutil::dataPath(fixture), target);
}

} // namespace

class TestJsonmode : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Raw bytes of the Latin-1 file name, kept so cleanupTestCase can unlink it.
    QByteArray m_latin1Name;

    // Paths inside the temporary root, which is removed with the test object.
    QString path(const QString& relative) const { return m_root.filePath(relative); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Two messages and one file without a message at the top, one
        // message below: -d and -d -r differ by one line.
        QVERIFY(copyFixture(QStringLiteral("parser-single-text.eml"), path(QStringLiteral("tree/good.eml"))));
        QVERIFY(copyFixture(QStringLiteral("addr-group-in-to.eml"), path(QStringLiteral("tree/group.eml"))));
        QVERIFY(copyFixture(QStringLiteral("parser-not-a-message.eml"), path(QStringLiteral("tree/prose.eml"))));
        QVERIFY(copyFixture(QStringLiteral("parser-single-text.eml"), path(QStringLiteral("tree/sub/nested.eml"))));
        // Three inputs that yield no message and three that do.
        QVERIFY(copyFixture(QStringLiteral("parser-not-a-message.eml"), path(QStringLiteral("failing/prose.eml"))));
        QVERIFY(copyFixture(QStringLiteral("parser-empty.eml"), path(QStringLiteral("failing/empty.eml"))));
        QVERIFY(copyFixture(QStringLiteral("parser-bare-headers.eml"), path(QStringLiteral("failing/bare.eml"))));
        QVERIFY(copyFixture(QStringLiteral("addr-malformed-from.eml"), path(QStringLiteral("failing/from.eml"))));
        QVERIFY(copyFixture(QStringLiteral("parser-single-text.eml"), path(QStringLiteral("failing/good.eml"))));
        // A name that is not UTF-8 cannot be opened again through a QString.
        m_latin1Name = QFile::encodeName(path(QStringLiteral("failing"))) + "/r\xe9sum\xe9.eml";
        const int fd = ::open(m_latin1Name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        const QByteArray message = testutil::readFile(testutil::dataPath(QStringLiteral("parser-single-text.eml")));
        // The whole message must be written in one call, or the fixture is incomplete.
        QCOMPARE(::write(fd, message.constData(), size_t(message.size())), ssize_t(message.size()));
        ::close(fd);
        // A message whose file name would end a JSON line if written raw,
        // and a file literally named "-".
        QVERIFY(
            copyFixture(QStringLiteral("parser-single-text.eml"), path(QStringLiteral("names/line\nfeed\x1b[2J.eml"))));
        // A real file named "-", used to tell it apart from standard input.
        QVERIFY(copyFixture(QStringLiteral("parser-single-text.eml"), path(QStringLiteral("names/-"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("empty"))));
    }

    void cleanupTestCase()
    {
        // QTemporaryDir cannot name this file to remove it.
        if (!m_latin1Name.isEmpty())
            ::unlink(m_latin1Name.constData());
    }

    // Every input gives exactly one line, in input order, and nothing else
    // reaches standard output or standard error.
    void oneLinePerInput_data()
    {
        // workingDirectory is empty for the default. files is the expected "file" values in order,
        // anyOrder allows any order, and errors is the expected count of error objects.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("workingDirectory");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("anyOrder");
        QTest::addColumn<int>("errors");

        const QString single = testutil::dataPath(QStringLiteral("parser-single-text.eml"));
        // The position of --json among the arguments does not matter.
        QTest::newRow("-f") << QStringList{QStringLiteral("--json"), QStringLiteral("-f=") + single} << QString()
                            << QStringList{single} << false << 0;
        QTest::newRow("-f before --json") << QStringList{QStringLiteral("-f=") + single, QStringLiteral("--json")}
                                          << QString() << QStringList{single} << false << 0;
        // "./-" runs inside names, so it names the file rather than standard input, and "file"
        // repeats the argument exactly as given.
        QTest::newRow("-f naming a file called -")
            << QStringList{QStringLiteral("--json"), QStringLiteral("-f=./-")} << path(QStringLiteral("names"))
            << QStringList{QStringLiteral("./-")} << false << 0;

        const QString tree = path(QStringLiteral("tree"));
        // Without -r the sub directory is skipped. The prose file is the single error.
        QTest::newRow("-d") << QStringList{QStringLiteral("--json"), QStringLiteral("-d=") + tree} << QString()
                            << QStringList{tree + QStringLiteral("/good.eml"), tree + QStringLiteral("/group.eml"),
                                           tree + QStringLiteral("/prose.eml")}
                            << true << 1;
        QTest::newRow("-d -r") << QStringList{QStringLiteral("--json"), QStringLiteral("-r"),
                                              QStringLiteral("-d=") + tree}
                               << QString()
                               << QStringList{tree + QStringLiteral("/good.eml"), tree + QStringLiteral("/group.eml"),
                                              tree + QStringLiteral("/prose.eml"),
                                              tree + QStringLiteral("/sub/nested.eml")}
                               << true << 1;
        const QString names = path(QStringLiteral("names"));
        // The expected name carries the raw line feed and ESC, because the JSON escapes decode
        // back to them.
        QTest::newRow("-d, control characters in a file name")
            << QStringList{QStringLiteral("--json"), QStringLiteral("-d=") + names} << QString()
            << QStringList{names + QStringLiteral("/line\nfeed\x1b[2J.eml")} << false << 0;

        const QString mbox = testutil::dataPath(kMbox);
        // All three objects name the mbox. The leading bytes give the single error.
        QTest::newRow("--mbox, bytes before the first message")
            << QStringList{QStringLiteral("--json"), QStringLiteral("--mbox=") + mbox} << QString()
            << QStringList{mbox, mbox, mbox} << false << 1;
        const QString maildir = testutil::dataPath(QStringLiteral("maildir"));
        // Objects follow cur, then new, then the .Sent subfolder, so the order is fixed here.
        QTest::newRow("--maildir with a subfolder")
            << QStringList{QStringLiteral("--json"), QStringLiteral("--maildir=") + maildir} << QString()
            << QStringList{maildir + QStringLiteral("/cur/1777968000.M1P100.mailhost:2,S"),
                           maildir + QStringLiteral("/new/1777971600.M2P100.mailhost"),
                           maildir + QStringLiteral("/.Sent/cur/1777975200.M3P100.mailhost:2,S")}
            << false << 0;
    }

    void oneLinePerInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, workingDirectory);
        QFETCH(QStringList, files);
        QFETCH(bool, anyOrder);
        QFETCH(int, errors);

        const testutil::RunResult result = testutil::runPostsifter(args, {}, workingDirectory);
        QVERIFY(result.finished);
        // Standard error must stay empty even when an input fails: failures live only in the
        // objects.
        QCOMPARE(result.err, QByteArray());
        QString problem;
        const QList<QJsonObject> objects = parseLines(result.out, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QStringList named = filesOf(objects);
        // -d lists in the file system's order.
        if (anyOrder) {
            named.sort();
            files.sort();
        }
        QCOMPARE(named, files);
        QCOMPARE(errorCount(objects), errors);
        // The exit code must agree with the error objects actually printed, e.g. one error gives
        // 255.
        QCOMPARE(result.exitCode, shellStatus(errors));
    }

    void standardInput_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("status");

        QTest::newRow("a message") << QStringLiteral("parser-single-text.eml") << QStringLiteral("ok");
        QTest::newRow("prose without headers") << QStringLiteral("parser-not-a-message.eml") << QStringLiteral("error");
        QTest::newRow("nothing at all") << QStringLiteral("parser-empty.eml") << QStringLiteral("error");
    }

    // -f=- reads the message from standard input and names it "-".
    void standardInput()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, status);

        // runWithInput feeds the fixture's bytes to standard input.
        const testutil::RunResult result = testutil::runWithInput({QStringLiteral("--json"), QStringLiteral("-f=-")},
                                                                  testutil::readFile(testutil::dataPath(fixture)));
        QVERIFY(result.finished);
        QCOMPARE(result.err, QByteArray());
        QString problem;
        const QList<QJsonObject> objects = parseLines(result.out, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects.first().value(QStringLiteral("file")).toString(), QStringLiteral("-"));
        QCOMPARE(objects.first().value(QStringLiteral("status")).toString(), status);
        // One input, so the exit code is 255 for "error" and 0 for "ok".
        QCOMPARE(result.exitCode, shellStatus(status == QLatin1String("error") ? 1 : 0));
    }

    // When there is nothing to analyse, standard output stays empty: no
    // banner, no "no file" line; a reason goes to standard error.
    void nothingOnStandardOutput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("exitCode");

        // Nothing to analyse gives exit 0 and both streams empty.
        QTest::newRow("no other argument") << QStringList{QStringLiteral("--json")} << QByteArray() << 0;
        QTest::newRow("-d of a directory without messages")
            << QStringList{QStringLiteral("--json"), QStringLiteral("-d=") + path(QStringLiteral("empty"))}
            << QByteArray() << 0;
        // Argument errors write one line to standard error, compared as exact UTF-8 bytes, and
        // exit with 255 before any JSON line is printed.
        QTest::newRow("missing -f") << QStringList{QStringLiteral("--json"), QStringLiteral("-f=/nonexistent/x.eml")}
                                    << QByteArray("postsifter : fichier introuvable : /nonexistent/x.eml\n") << 255;
        QTest::newRow("missing -d") << QStringList{QStringLiteral("--json"), QStringLiteral("-d=/nonexistent")}
                                    << QByteArray("postsifter : r\xc3\xa9pertoire introuvable : /nonexistent\n") << 255;
        QTest::newRow("missing --mbox") << QStringList{QStringLiteral("--json"),
                                                       QStringLiteral("--mbox=/nonexistent/box")}
                                        << QByteArray("postsifter : fichier introuvable : /nonexistent/box\n") << 255;
        // A directory given to -f is refused with its full path in the message.
        QTest::newRow("-f of a directory")
            << QStringList{QStringLiteral("--json"), QStringLiteral("-f=") + path(QStringLiteral("empty"))}
            << (QByteArray("postsifter : ce n'est pas un fichier : ") + path(QStringLiteral("empty")).toUtf8() + '\n')
            << 255;
        // --jobs=0 is refused even with a valid input, so no JSON line is printed.
        QTest::newRow("--jobs=0")
            << QStringList{QStringLiteral("--json"), QStringLiteral("--jobs=0"),
                           QStringLiteral("-f=") + testutil::dataPath(QStringLiteral("parser-single-text.eml"))}
            << QByteArray("postsifter : valeur invalide pour --jobs : \xc2\xab 0 \xc2\xbb (un entier de 1 "
                          "\xc3\xa0 1024 est attendu)\n")
            << 255;
    }

    void nothingOnStandardOutput()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, err);
        QFETCH(int, exitCode);

        const testutil::RunResult result = testutil::runPostsifter(args);
        QVERIFY(result.finished);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, err);
        QCOMPARE(result.exitCode, exitCode);
    }

    // The JSON status follows the library's object, not the text report:
    // an address the report cannot print is a field of the object.
    void statusAgainstTextMode_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("textExitCode");

        // The text report exits with 255 for the group and for the malformed From, yet the JSON
        // status stays "ok". Only the prose input is "error" in both modes.
        QTest::newRow("group in To") << QStringLiteral("addr-group-in-to.eml") << QStringLiteral("ok") << 255;
        QTest::newRow("From without a dot in the domain")
            << QStringLiteral("addr-malformed-from.eml") << QStringLiteral("ok") << 255;
        QTest::newRow("a plain message") << QStringLiteral("parser-single-text.eml") << QStringLiteral("ok") << 0;
        QTest::newRow("prose without headers")
            << QStringLiteral("parser-not-a-message.eml") << QStringLiteral("error") << 255;
    }

    void statusAgainstTextMode()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, status);
        QFETCH(int, textExitCode);

        // The same -f argument drives both runs, so only --json differs.
        const QString file = QStringLiteral("-f=") + testutil::dataPath(fixture);
        const testutil::RunResult text = testutil::runPostsifter({file});
        QVERIFY(text.finished);
        QCOMPARE(text.exitCode, textExitCode);

        const testutil::RunResult json = testutil::runPostsifter({QStringLiteral("--json"), file});
        QVERIFY(json.finished);
        QString problem;
        const QList<QJsonObject> objects = parseLines(json.out, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects.first().value(QStringLiteral("status")).toString(), status);
        QCOMPARE(json.exitCode, shellStatus(status == QLatin1String("error") ? 1 : 0));
    }

    // What the text report fails on is still described: the group with its
    // members, the invalid address flagged.
    void addressesStillDescribed()
    {
        const testutil::RunResult group = testutil::runPostsifter(
            {QStringLiteral("--json"),
             QStringLiteral("-f=") + testutil::dataPath(QStringLiteral("addr-group-in-to.eml"))});
        QString problem;
        const QList<QJsonObject> groupObjects = parseLines(group.out, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(groupObjects.size(), 1);
        // The first entry of "to" is the group object, with its name and a members array.
        const QJsonObject to = groupObjects.first().value(QStringLiteral("to")).toArray().first().toObject();
        QCOMPARE(to.value(QStringLiteral("group")).toString(), QStringLiteral("Undisclosed recipients"));
        QVERIFY(to.value(QStringLiteral("members")).isArray());

        const testutil::RunResult from = testutil::runPostsifter(
            {QStringLiteral("--json"),
             QStringLiteral("-f=") + testutil::dataPath(QStringLiteral("addr-malformed-from.eml"))});
        const QList<QJsonObject> fromObjects = parseLines(from.out, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(fromObjects.size(), 1);
        // The malformed address stays in the object, marked valid false, instead of failing the
        // message.
        const QJsonObject sender = fromObjects.first().value(QStringLiteral("from")).toArray().first().toObject();
        QCOMPARE(sender.value(QStringLiteral("address")).toString(), QStringLiteral("x@host"));
        QCOMPARE(sender.value(QStringLiteral("valid")).toBool(), false);
    }

    // The exit status counts the error objects, whatever else the objects say.
    void exitStatusCountsErrors()
    {
        const QString failing = path(QStringLiteral("failing"));
        const testutil::RunResult result =
            testutil::runPostsifter({QStringLiteral("--json"), QStringLiteral("-d=") + failing});
        QVERIFY(result.finished);
        QString problem;
        const QList<QJsonObject> objects = parseLines(result.out, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(objects.size(), 6);
        QCOMPARE(errorCount(objects), 3);
        // 253 is shellStatus(3): six objects, three of them errors.
        QCOMPARE(result.exitCode, 253);
    }

    // For a message of an mbox, "index" and "offset" come right after
    // "file"; bytes before the first message have an offset but no index.
    void mboxPlacement()
    {
        const QString mbox = testutil::dataPath(kMbox);
        const testutil::RunResult result =
            testutil::runPostsifter({QStringLiteral("--json"), QStringLiteral("--mbox=") + mbox});
        QVERIFY(result.finished);
        // Three lines plus the empty piece after the final line feed give four parts.
        const QList<QByteArray> lines = result.out.split('\n');
        QCOMPARE(lines.size(), 4);
        // The path is spliced in unescaped, so the prefix matches only for a path without
        // characters JSON would escape.
        const QByteArray file = "{\"file\":\"" + mbox.toUtf8() + "\",";
        // Key order is checked literally: file, then index, offset and status. The leading bytes
        // get offset 0 and no index. The offsets are the byte positions of the two messages in
        // this fixture.
        const QList<QByteArray> starts{file + "\"offset\":0,\"status\":\"error\",",
                                       file + "\"index\":1,\"offset\":66,\"status\":\"ok\",",
                                       file + "\"index\":2,\"offset\":353,\"status\":\"ok\","};
        // Only the prefix of each line is compared; the rest of the object is not checked here.
        for (qsizetype i = 0; i < starts.size(); ++i)
            QCOMPARE(lines.at(i).left(starts.at(i).size()), starts.at(i));
        QCOMPARE(lines.at(3), QByteArray());
    }

    // Worker threads change when an entry is rendered, never what is written.
    void sameTextWhateverTheJobs_data()
    {
        QTest::addColumn<QStringList>("args");

        // A recursive run over every test fixture, so the comparison covers many inputs and error
        // objects.
        QTest::newRow("-d -r over the fixtures")
            << QStringList{QStringLiteral("-r"), QStringLiteral("-d=") + QStringLiteral(PLICO_TEST_DATA_DIR)};
        QTest::newRow("-d over the examples") << QStringList{QStringLiteral("-d=" PLICO_SOURCE_DIR "/examples")};
        QTest::newRow("--mbox") << QStringList{QStringLiteral("--mbox=") + testutil::dataPath(kMbox)};
        QTest::newRow("--maildir") << QStringList{QStringLiteral("--maildir=")
                                                  + testutil::dataPath(QStringLiteral("maildir"))};
    }

    void sameTextWhateverTheJobs()
    {
        QFETCH(QStringList, args);

        // With one and three workers, standard output must match byte for byte and the exit codes
        // must agree.
        const testutil::RunResult one =
            testutil::runPostsifter(QStringList{QStringLiteral("--json"), QStringLiteral("--jobs=1")} + args);
        const testutil::RunResult three =
            testutil::runPostsifter(QStringList{QStringLiteral("--json"), QStringLiteral("--jobs=3")} + args);
        QVERIFY(one.finished);
        QVERIFY(three.finished);
        // Non-empty output keeps two runs that both print nothing from passing.
        QVERIFY(!one.out.isEmpty());
        QCOMPARE(three.out, one.out);
        QCOMPARE(three.exitCode, one.exitCode);
        QString problem;
        const QList<QJsonObject> objects = parseLines(one.out, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The shared exit code must still follow the count of error objects.
        QCOMPARE(one.exitCode, shellStatus(errorCount(objects)));
    }

    // Text from a message reaches the JSON as strings: strict UTF-8 with
    // every control character escaped, whatever bytes the headers held.
    void hostileHeaders_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("subject");

        // The expected subject after JSON decoding: every control the header held comes back as
        // text.
        QTest::newRow("controls in the subject")
            << QStringLiteral("json-control-subject.eml")
            << QStringLiteral("bell\u0007 escape\u001b[31m red tab\tbell\u0007end bad\u00ff\u00febyte");
        QTest::newRow("8-bit bytes that are not UTF-8 in headers")
            << QStringLiteral("json-raw-8bit-headers.eml") << QString();
        QTest::newRow("DEL, C1 and bidirectional controls in names")
            << QStringLiteral("report/terminal-controls-in-names.eml")
            << QStringLiteral("tab\tkept, bidi \u2066isolate\u2069");
    }

    void hostileHeaders()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, subject);

        const testutil::RunResult result =
            testutil::runPostsifter({QStringLiteral("--json"), QStringLiteral("-f=") + testutil::dataPath(fixture)});
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        // A line printed on a terminal acts on nothing: no C0 or C1 control,
        // no DEL, no bidirectional override or isolate comes out raw; JSON
        // readers decode their escapes to the same text.
        const QByteArray line = result.out.chopped(1);
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line.at(i));
            // Past the end of the line, next and third read as 0, which matches none of the ranges
            // below.
            const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line.at(i + 1)) : 0;
            const auto third = i + 2 < line.size() ? static_cast<unsigned char>(line.at(i + 2)) : 0;
            QVERIFY2(c >= 0x20 && c != 0x7f, "raw C0 control or DEL");
            // In UTF-8, a C1 control is 0xc2 followed by 0x80 to 0x9f.
            QVERIFY2(!(c == 0xc2 && next >= 0x80 && next <= 0x9f), "raw C1 control");
            // These three-byte UTF-8 forms are the ones the message names as raw bidirectional
            // controls.
            QVERIFY2(!(c == 0xe2
                       && ((next == 0x80 && third >= 0xaa && third <= 0xae)
                           || (next == 0x81 && third >= 0xa6 && third <= 0xa9))),
                     "raw bidirectional control");
        }
        QString problem;
        const QList<QJsonObject> objects = parseLines(result.out, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(objects.size(), 1);
        const QJsonObject object = objects.first();
        QCOMPARE(object.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        if (!subject.isNull())
            QCOMPARE(object.value(QStringLiteral("subject")).toString(), subject);
        // The subject of the object is the Subject header's value.
        for (const QJsonValue& header : object.value(QStringLiteral("headers")).toArray()) {
            if (header.toObject().value(QStringLiteral("name")).toString() == QLatin1String("Subject"))
                QCOMPARE(header.toObject().value(QStringLiteral("value")).toString(),
                         object.value(QStringLiteral("subject")).toString());
        }
    }

    // Help and version are asked for by a person: --json leaves them, banner
    // included, exactly as without it.
    void helpAndVersionIgnoreJson_data()
    {
        QTest::addColumn<QStringList>("args");

        QTest::newRow("-h") << QStringList{QStringLiteral("-h")};
        QTest::newRow("--help with -f") << QStringList{
            QStringLiteral("--help"),
            QStringLiteral("-f=") + testutil::dataPath(QStringLiteral("parser-single-text.eml"))};
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")};
    }

    void helpAndVersionIgnoreJson()
    {
        QFETCH(QStringList, args);

        const testutil::RunResult plain = testutil::runPostsifter(args);
        const testutil::RunResult json = testutil::runPostsifter(QStringList{QStringLiteral("--json")} + args);
        QVERIFY(plain.finished);
        QVERIFY(json.finished);
        // The --json run itself must start with the banner, then equal the plain run byte for
        // byte.
        QVERIFY(json.out.startsWith("+--------------------------------------------+\n"
                                    "| postsifter v1.1.0 : ANALYSEUR DE COURRIELS |\n"));
        QCOMPARE(json.out, plain.out);
        QCOMPARE(json.err, QByteArray());
        QCOMPARE(json.exitCode, 0);
    }

    // With --extract, each written part names its file in "extracted" and
    // the file is there.
    void extractedParts()
    {
        // The directory is fresh, so "out" does not exist before the run and everything in it
        // comes from this run.
        QTemporaryDir target;
        QVERIFY(target.isValid());
        const QString directory = target.filePath(QStringLiteral("out"));
        const testutil::RunResult result =
            testutil::runPostsifter({QStringLiteral("--json"), QStringLiteral("--extract=") + directory,
                                     QStringLiteral("--mbox=") + testutil::dataPath(kMbox)});
        QVERIFY(result.finished);
        QString problem;
        const QList<QJsonObject> objects = parseLines(result.out, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(objects.size(), 3);
        // Third object, i.e. the message with index 2: the second child of its part tree is the
        // attachment.
        const QJsonObject attachment = objects.at(2)
                                           .value(QStringLiteral("parts"))
                                           .toObject()
                                           .value(QStringLiteral("children"))
                                           .toArray()
                                           .at(1)
                                           .toObject();
        QCOMPARE(attachment.value(QStringLiteral("filename")).toString(), QStringLiteral("notes.txt"));
        // Relative to the --extract directory: a folder named after the mbox with the message's
        // index 2 in brackets.
        const QString extracted = QStringLiteral("junk-before-first-message.mbox [2]/notes.txt");
        QCOMPARE(attachment.value(QStringLiteral("extracted")).toString(), extracted);
        // The file on disk must hold the attachment's decoded content.
        QCOMPARE(testutil::readFile(directory + QLatin1Char('/') + extracted), QByteArray("line one\nline two\n"));
    }
};

QTEST_GUILESS_MAIN(TestJsonmode)
#include "tst_jsonmode.moc"
