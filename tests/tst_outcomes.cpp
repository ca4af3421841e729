/*
 * Runs the built program as a separate process and checks its exit status, standard output and
 * standard error in conditions a normal run never meets. Every case works under one temporary
 * root. initTestCase fills many/ with 300 copies of one fixture, and the write-error and
 * closed-pipe cases reuse them; the other cases build their own subtrees or temporary directories.
 * Some cases go through bash or an unprivileged run, and rows skip themselves when /dev/full or
 * the unprivileged runner is not available. Expected texts are the program's French messages
 * matched literally, so any change in wording must be copied here.
 */
#include "testutil.h"

#include <QtTest>

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The program as a process, where it could once report a failure as
// success or lose a file without a word: output that cannot be written, a
// reader that goes away, directories it cannot enter, trees deeper than the
// open-file limit, and names that would write to the terminal.
class TestOutcomes : public QObject
{
    Q_OBJECT

private:
    // Shared by every case. Subtrees made by one row stay in place for later rows, which is why
    // putMessage replaces files instead of assuming they are absent.
    QTemporaryDir m_root;

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    bool putMessage(const QString& relative) const
    {
        // The parent chain is created first, because QFile::copy does not create missing
        // directories.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        // QFile::copy refuses to overwrite an existing file, so a copy left by an earlier row is
        // removed first. When nothing is there, the failed remove is ignored.
        QFile::remove(path(relative));
        return QFile::copy(testutil::dataPath(QStringLiteral("parser-single-text.eml")), path(relative));
    }

    // Has no trailing line feed, because callers only test that the output contains it.
    static QString errorLine(const QString& entry, const QString& reason)
    {
        return QStringLiteral("Erreur lors de l'analyse du fichier [%1] : %2").arg(entry, reason);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Must succeed before the unprivileged case, which enters the root as another user.
        QVERIFY(testutil::openToOthers(m_root.path()));
        // The 300 copies give a directory run many reports to write, so writing goes on long after
        // the first line has been read.
        for (int i = 0; i < 300; ++i)
            QVERIFY(putMessage(QStringLiteral("many/m%1.eml").arg(i)));
    }

    // Standard output on a full device: one line on standard error, a
    // failure status, whatever the program was printing.
    void writeError_data()
    {
        // Each row makes the program print something different: a report, an error line, a whole
        // directory run, the help, the version, and, for an empty argument list, the banner with
        // the no-file line.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("report") << QStringList{QStringLiteral("-f=")
                                               + testutil::dataPath(QStringLiteral("parser-single-text.eml"))};
        QTest::newRow("error line") << QStringList{QStringLiteral("-f=")
                                                   + testutil::dataPath(QStringLiteral("parser-empty.eml"))};
        QTest::newRow("directory run") << QStringList{QStringLiteral("-d=") + path(QStringLiteral("many"))};
        QTest::newRow("help") << QStringList{QStringLiteral("-h")};
        QTest::newRow("version") << QStringList{QStringLiteral("--version")};
        QTest::newRow("no file") << QStringList{};
    }

    void writeError()
    {
        QFETCH(QStringList, args);
        // Linux provides /dev/full, on which every write fails with ENOSPC. On other systems the
        // case is skipped instead of failing.
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full on this system");
        // The last argument sends the program's standard output to /dev/full, so whatever a row
        // prints cannot be written.
        const testutil::RunResult result =
            testutil::runProcess(testutil::postsifterPath(), args, {}, QString(), 120000, QStringLiteral("/dev/full"));
        QVERIFY(result.finished);
        // The text ends in the system message for ENOSPC. Standard error is compared whole, so a
        // second message of any kind fails the case.
        QCOMPARE(
            QString::fromUtf8(result.err),
            QStringLiteral("postsifter : \u00e9criture impossible sur la sortie standard : No space left on device\n"));
        // Only a non-zero status is required; the exact value is not fixed here.
        QVERIFY(result.exitCode != 0);
    }

    // A reader that stops early ends the run at once, by SIGPIPE as for
    // cat or grep, instead of analysing every remaining file into the void.
    void closedPipe()
    {
        // $0 and $1 are the program and the many/ directory, passed after the script. head exits
        // after one line, and PIPESTATUS[0] is the status of the program, the first command of the
        // pipe. The output of head is discarded, so only the echo reaches standard output.
        const QString script = QStringLiteral("\"$0\" -d=\"$1\" | head -n 1 >/dev/null; echo \"${PIPESTATUS[0]}\"");
        const testutil::RunResult result =
            testutil::runProcess(QStringLiteral("bash"), {QStringLiteral("-c"), script, testutil::postsifterPath(),
                                                          path(QStringLiteral("many"))});
        QVERIFY(result.finished);
        // bash reports a process killed by signal N as 128 + N. SIGPIPE is 13, so 141 shows the
        // program died of the signal instead of returning a status of its own.
        QCOMPARE(result.out, QByteArray("141\n"));
    }

    // A subdirectory the walk cannot enter is one failed entry, never a
    // silent gap; without -r it is not entered at all.
    void unreadableSubdirectory_data()
    {
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("status");
        // With -r the locked directory counts as a second entry. Its one failure gives 255, which
        // is -1 modulo 256.
        QTest::newRow("recursive") << true
                                   << QStringList{QStringLiteral("locked-tree/ok.eml"),
                                                  QStringLiteral("locked-tree/locked")}
                                   << 255;
        // Without -r only ok.eml is counted, the locked subdirectory is not visited, and the
        // status is 0.
        QTest::newRow("flat") << false << QStringList{QStringLiteral("locked-tree/ok.eml")} << 0;
    }

    void unreadableSubdirectory()
    {
        QFETCH(bool, recursive);
        QFETCH(QStringList, entries);
        QFETCH(int, status);
        // chmod 0 does not stop root, so this case needs a run as another user. When none is
        // possible, it skips with the runner's reason.
        if (!testutil::unprivilegedUnavailable().isEmpty())
            QSKIP(qPrintable(testutil::unprivilegedUnavailable()));
        QVERIFY(putMessage(QStringLiteral("locked-tree/ok.eml")));
        // This file is created while the directory is still open. After chmod 0 it can never be
        // counted, which is what the count line below checks.
        QVERIFY(putMessage(QStringLiteral("locked-tree/locked/hidden-from-walk.eml")));
        // Mode 0 removes read and search permission, so the walk can neither list nor enter the
        // directory.
        QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("locked-tree/locked"))).constData(), 0) == 0);
        QStringList args{QStringLiteral("-d=locked-tree")};
        if (recursive)
            args << QStringLiteral("-r");
        // Runs as another user with the root as working directory. The mode is restored right
        // after the run, before the first QVERIFY: a failed check returns at once and would leave
        // the directory locked for the next row's putMessage and for QTemporaryDir's removal.
        const testutil::RunResult result = testutil::runUnprivileged(args, {}, m_root.path());
        ::chmod(QFile::encodeName(path(QStringLiteral("locked-tree/locked"))).constData(), 0755);
        QVERIFY(result.finished);
        const QString out = QString::fromUtf8(result.out);
        // The count line must show 2 entries with -r and 1 without.
        QVERIFY2(out.contains(QStringLiteral("Nombre de fichiers \u00e0 analyser : %1\n").arg(entries.size())),
                 qPrintable(out));
        // Each entry must stand on a line of its own, as the frame prints it.
        for (const QString& entry : entries)
            QVERIFY2(out.contains(QLatin1Char('\n') + entry + QLatin1Char('\n')), qPrintable(entry));
        // The error line for the locked directory appears exactly when -r is given.
        QCOMPARE(
            out.contains(errorLine(QStringLiteral("locked-tree/locked"), QStringLiteral("r\u00e9pertoire illisible"))),
            recursive);
        // A failed entry is reported on standard output, so standard error stays empty.
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(result.exitCode, status);
    }

    // The walk keeps no directory open while it descends, so a tree deeper
    // than the open-file limit loses nothing.
    void deepTreeUnderLowDescriptorLimit_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("120 levels") << 120;
        QTest::newRow("just under the limit") << 50;
    }

    void deepTreeUnderLowDescriptorLimit()
    {
        QFETCH(int, depth);
        // Builds the chain deep-N/d0/d1/…/d(N-1); for N = 3 the last directory is deep-3/d0/d1/d2.
        QString relative = QStringLiteral("deep-%1").arg(depth);
        const QString top = relative;
        for (int level = 0; level < depth; ++level)
            relative += QStringLiteral("/d%1").arg(level);
        QVERIFY(putMessage(relative + QStringLiteral("/bottom.eml")));
        // One file at each end of the chain makes the expected count exactly 2.
        QVERIFY(putMessage(top + QStringLiteral("/top.eml")));
        // ulimit lowers the descriptor limit of this shell to 64, and exec replaces the shell with
        // the program, which keeps that limit. 120 levels are deeper than 64; 50 stay below it.
        const QString script = QStringLiteral("ulimit -n 64 && exec \"$0\" -r -d=\"$1\"");
        // Runs from the root, so the printed entry is the relative path built above.
        const testutil::RunResult result = testutil::runProcess(
            QStringLiteral("bash"), {QStringLiteral("-c"), script, testutil::postsifterPath(), top}, {}, m_root.path());
        QVERIFY(result.finished);
        const QString out = QString::fromUtf8(result.out);
        QVERIFY2(out.contains(QStringLiteral("Nombre de fichiers \u00e0 analyser : 2\n")), qPrintable(out.left(400)));
        QVERIFY(out.contains(QLatin1Char('\n') + relative + QStringLiteral("/bottom.eml\n")));
        // Each analysed message gets one structure banner, so two banners show both files were
        // read, not only listed.
        QCOMPARE(out.count(QStringLiteral("****************** STRUCTURE DU COURRIEL")), 2);
        QCOMPARE(result.exitCode, 0);
    }

    // File names from the walk are data too: a line feed or an escape in a
    // name cannot forge a frame or reach the terminal.
    void hostileFileNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("printed");
        // The line feed and the escape must come out as their Unicode control pictures, U+240A and
        // U+241B. The override must come out as the literal text <U+202E>.
        QTest::newRow("line feed") << QByteArray("a\nb.eml") << QStringLiteral("a\u240ab.eml");
        QTest::newRow("escape sequence") << QByteArray("\x1b[2Jclear.eml") << QStringLiteral("\u241b[2Jclear.eml");
        QTest::newRow("right-to-left override") << QByteArray("invoice\xe2\x80\xae"
                                                              "lme.eml")
                                                << QStringLiteral("invoice<U+202E>lme.eml");
    }

    void hostileFileNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, printed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The name is assembled as raw bytes and decoded only for QFile::copy, so the file system
        // receives the control bytes themselves.
        const QByteArray target = QFile::encodeName(dir.path()) + '/' + name;
        QVERIFY(QFile::copy(testutil::dataPath(QStringLiteral("parser-empty.eml")), QFile::decodeName(target)));
        // Running -d=. from inside the directory makes each entry start with ./.
        const testutil::RunResult result = testutil::runPostsifter({QStringLiteral("-d=.")}, {}, dir.path());
        QVERIFY(result.finished);
        const QString out = QString::fromUtf8(result.out);
        QVERIFY2(out.contains(QStringLiteral("\n./") + printed + QLatin1Char('\n')), qPrintable(out));
        // The fixture is empty, so the error line repeats the escaped name with the empty-file
        // reason.
        QVERIFY(out.contains(errorLine(QStringLiteral("./") + printed, QStringLiteral("fichier vide"))));
        // Every byte must be a line feed or 0x20 and above. The cast stops bytes of 0x80 and
        // above, such as UTF-8 accents and the control pictures, from reading as negative chars.
        for (const char c : result.out)
            QVERIFY2(c == '\n' || static_cast<unsigned char>(c) >= 0x20, "a raw control byte reached the output");
        // 255 is the one failure of the empty file.
        QCOMPARE(result.exitCode, 255);
    }

    // Extraction from the command line: each written part is named after
    // the report, inside the directory given, and an extraction directory
    // that cannot be used stops the run before anything is analysed.
    void extraction_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("status");
        // The line gives the written part's path inside the extraction directory: the message's
        // file name, then the part's name, then its size and SHA-256 digest.
        QTest::newRow("text report")
            << QStringList{}
            << QStringLiteral(
                   "Pi\u00e8ce extraite : name-traversal.eml/passwd (22 octets, sha256 889d3c698fa874e64201450830e9d186ed33e38d6b5a1ea422079b79d33ce2cd)\n")
            << 0;
        // Three workers must print the same extraction line as one.
        QTest::newRow("several workers")
            << QStringList{QStringLiteral("--jobs=3")}
            << QStringLiteral(
                   "Pi\u00e8ce extraite : name-traversal.eml/passwd (22 octets, sha256 889d3c698fa874e64201450830e9d186ed33e38d6b5a1ea422079b79d33ce2cd)\n")
            << 0;
        // In JSON mode only the extracted field is matched.
        QTest::newRow("JSON") << QStringList{QStringLiteral("--json")}
                              << QStringLiteral("\"extracted\":\"name-traversal.eml/passwd\"") << 0;
    }

    void extraction()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, line);
        QFETCH(int, status);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // out does not exist before the run, so the checks below also show the program creating
        // it.
        const QString target = dir.filePath(QStringLiteral("out"));
        const testutil::RunResult result = testutil::runPostsifter(
            QStringList{QStringLiteral("-f=") + testutil::dataPath(QStringLiteral("extract/name-traversal.eml")),
                        QStringLiteral("--extract=") + target}
            + extra);
        QVERIFY(result.finished);
        QVERIFY2(QString::fromUtf8(result.out).contains(line), result.out.constData());
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(result.exitCode, status);
        // Only out exists afterwards in the temporary directory, so nothing was written beside the
        // given directory.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("out")});
        // The written part holds the 22 bytes the report line announces.
        QCOMPARE(testutil::readFile(target + QStringLiteral("/name-traversal.eml/passwd")).size(), 22);
    }

    void unusableExtractionDirectory_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        // The test function creates plain-file in the working directory, so this relative value
        // names a regular file.
        QTest::newRow("a file") << QStringLiteral("plain-file")
                                << QStringLiteral("inaccessible : ce n'est pas un dossier");
        // A null QString appends nothing, which gives --extract= with an empty value.
        QTest::newRow("empty path") << QString() << QStringLiteral("chemin vide pour l'option --extract");
    }

    void unusableExtractionDirectory()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The file is created empty in every row, including the empty-path row that does not use
        // it.
        QFile file(dir.filePath(QStringLiteral("plain-file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const testutil::RunResult result = testutil::runPostsifter(
            {QStringLiteral("-f=") + testutil::dataPath(QStringLiteral("extract/name-traversal.eml")),
             QStringLiteral("--extract=") + target},
            {}, dir.path());
        QVERIFY(result.finished);
        // Nothing is analysed: the output ends with the no-file line, the reason goes to standard
        // error, and the status counts one failure.
        QVERIFY(QString::fromUtf8(result.out).endsWith(QStringLiteral("Il n'y a aucun fichier \u00e0 analyser.\n")));
        QVERIFY2(QString::fromUtf8(result.err).startsWith(QStringLiteral("postsifter : ")), result.err.constData());
        QVERIFY2(QString::fromUtf8(result.err).contains(reason), result.err.constData());
        QCOMPARE(result.exitCode, 255);
    }
};

QTEST_GUILESS_MAIN(TestOutcomes)
#include "tst_outcomes.moc"
