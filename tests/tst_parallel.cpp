// Several workers must print exactly what one prints: the same bytes, in
// the same order, with the same status, in both output modes, over every
// kind of input and failure the suites know.

#include "messagefactory.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestParallel : public QObject
{
    Q_OBJECT

private:
    // Holds the 200 generated messages as separate files; this is the input of the -d rows.
    QTemporaryDir m_generated;
    // Holds the mbox and the Maildir built from the same messages.
    QTemporaryDir m_work;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_generated.isValid() && m_work.isValid());
        testutil::MessageFactory factory(20261212u);
        QByteArray mbox;
        for (int i = 0; i < 200; ++i) {
            const QByteArray message = factory.message(i);
            // Indices are zero-padded to three digits, so 7 gives gen-007.eml and name order
            // equals generation order.
            QFile file(m_generated.filePath(QStringLiteral("gen-%1.eml").arg(i, 3, 10, QLatin1Char('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The QFile is closed by its destructor at the end of each iteration, before the
            // copies below read the file.
            file.write(message);
            // Each message is preceded by a From separator line, the mbox convention. A missing
            // final line feed is added so that the next separator starts its own line.
            mbox += "From generator@example.org Sat Dec 12 10:00:00 2026\n" + message;
            if (!mbox.endsWith('\n'))
                mbox += '\n';
        }
        QFile file(m_work.filePath(QStringLiteral("generated.mbox")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mbox);
        file.close();
        // A Maildir of the same messages.
        QDir maildir(m_work.filePath(QStringLiteral("maildir")));
        QVERIFY(maildir.mkpath(QStringLiteral("cur")) && maildir.mkpath(QStringLiteral("new"))
                && maildir.mkpath(QStringLiteral(".Sent/cur")));
        // The names are sorted, so file i always lands in the same Maildir folder.
        const QStringList names = QDir(m_generated.path()).entryList(QDir::Files, QDir::Name);
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Files rotate over new, cur and the Maildir++ subfolder .Sent/cur: index 0 goes to
            // new, 1 to cur, 2 to .Sent/cur, and 3 to new again.
            const QString sub = i % 3 == 0   ? QStringLiteral("new")
                                : i % 3 == 1 ? QStringLiteral("cur")
                                             : QStringLiteral(".Sent/cur");
            // For i = 5 the name is 17000005.M1P1.host:2,S. The index makes each name distinct.
            QVERIFY(QFile::copy(m_generated.filePath(names.at(i)),
                                maildir.filePath(sub + QStringLiteral("/1700000%1.M1P1.host:2,S").arg(i))));
        }
    }

    void sameOutput_data()
    {
        QTest::addColumn<QStringList>("args");
        const QString data = QStringLiteral(PLICO_TEST_DATA_DIR);
        const QString examples = QStringLiteral(PLICO_SOURCE_DIR "/examples");
        const QString mbox = QStringLiteral("--mbox=") + m_work.filePath(QStringLiteral("generated.mbox"));
        const QString maildir = QStringLiteral("--maildir=") + m_work.filePath(QStringLiteral("maildir"));
        const QString generated = QStringLiteral("-d=") + m_generated.path();
        const struct
        {
            const char* name;
            QStringList args;
        } inputs[] = {
            {"fixtures, recursive", {QStringLiteral("-d=") + data, QStringLiteral("-r")}},
            {"examples", {QStringLiteral("-d=") + examples}},
            {"generated damaged messages", {generated}},
            {"mbox of the generated messages", {mbox}},
            {"Maildir of the generated messages", {maildir}},
            {"one file", {QStringLiteral("-f=") + examples + QStringLiteral("/invoice.eml")}},
            {"missing file", {QStringLiteral("-f=") + data + QStringLiteral("/no-such.eml")}},
        };
        // Every input gives two rows, the report and the same arguments with --json, so seven
        // inputs make fourteen rows.
        for (const auto& input : inputs) {
            QTest::newRow(input.name) << input.args;
            QTest::newRow(qPrintable(QLatin1String(input.name) + QLatin1String(", JSON")))
                << (input.args + QStringList{QStringLiteral("--json")});
        }
    }

    void sameOutput()
    {
        QFETCH(QStringList, args);
        // The single-worker run is the reference that each larger --jobs value must match.
        const testutil::RunResult one = testutil::runPostsifter(args + QStringList{QStringLiteral("--jobs=1")});
        QVERIFY(one.finished);
        // Each worker count reruns the same arguments with a different --jobs appended.
        for (const char* jobs : {"--jobs=2", "--jobs=4", "--jobs=7"}) {
            const testutil::RunResult many = testutil::runPostsifter(args + QStringList{QLatin1String(jobs)});
            QVERIFY(many.finished);
            // Standard output must match byte for byte, including order. QVERIFY2 names only the
            // --jobs value on a mismatch instead of printing both outputs.
            QVERIFY2(one.out == many.out, jobs);
            QCOMPARE(many.err, one.err);
            QCOMPARE(many.exitCode, one.exitCode);
        }
    }

    // A bad --jobs value is refused with a reason, nothing analysed.
    void badJobs_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("negative") << QStringLiteral("-2");
        QTest::newRow("not a number") << QStringLiteral("many");
        // A null QString makes the argument --jobs= with nothing after it.
        QTest::newRow("empty") << QString();
        QTest::newRow("too many") << QStringLiteral("100000");
    }

    void badJobs()
    {
        QFETCH(QString, value);
        const testutil::RunResult result = testutil::runPostsifter(
            {QStringLiteral("--jobs=") + value,
             QStringLiteral("-f=") + testutil::dataPath(QStringLiteral("parser-single-text.eml"))});
        QVERIFY(result.finished);
        // The value is refused before any analysis: the output ends with the no-file line and the
        // status is 255.
        QVERIFY(QString::fromUtf8(result.out).endsWith(QStringLiteral("Il n'y a aucun fichier \u00e0 analyser.\n")));
        QVERIFY2(result.err.startsWith("postsifter : valeur invalide pour --jobs"), result.err.constData());
        QCOMPARE(result.exitCode, 255);
    }

    // Progress goes to standard error only for a person at a terminal: a
    // pipe or a file never sees it.
    void noProgressOffTerminal()
    {
        // Standard error is captured here, not shown on a terminal, so even a 200-message run with
        // two workers must leave it empty.
        const testutil::RunResult result =
            testutil::runPostsifter({QStringLiteral("-d=") + m_generated.path(), QStringLiteral("--jobs=2")});
        QVERIFY(result.finished);
        QCOMPARE(result.err, QByteArray());
    }

    // At a terminal the line shows, updates in place and is cleared at the
    // end; --no-progress turns it off. util-linux's script gives the program
    // a terminal.
    void progressAtTerminal_data()
    {
        QTest::addColumn<bool>("noProgress");
        QTest::newRow("shown") << false;
        QTest::newRow("--no-progress") << true;
    }

    void progressAtTerminal()
    {
        QFETCH(bool, noProgress);
        if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
            QSKIP("util-linux's script is not installed");
        // Both paths are wrapped in single quotes because script hands the command to a shell.
        QString command = QLatin1Char('\'') + testutil::postsifterPath() + QStringLiteral("' --jobs=2 -d='")
                          + m_generated.path() + QLatin1Char('\'');
        if (noProgress)
            command += QStringLiteral(" --no-progress");
        // -q drops script's own messages, -e returns the program's status, and -c gives the
        // command. /dev/null discards the typescript file. What the terminal received comes back
        // on standard output.
        const testutil::RunResult result = testutil::runProcess(
            QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
        QVERIFY(result.finished);
        const QString terminal = QString::fromUtf8(result.out);
        // The carriage return puts the progress back at the start of its line, so it is rewritten
        // in place. 200/200 is the final count over the generated files.
        const bool shown = terminal.contains(QStringLiteral("\rpostsifter : 200/200 entr\u00e9es"));
        QCOMPARE(shown, !noProgress);
        // A carriage return followed by ESC [K erases the line, which is the clearing at the end.
        // Both marks must be absent with --no-progress.
        QCOMPARE(terminal.contains(QStringLiteral("\r\x1b[K")), !noProgress);
    }
};

QTEST_GUILESS_MAIN(TestParallel)
#include "tst_parallel.moc"
