/*
 * Runs the program as a process against a tree of fixture copies built once in initTestCase. It
 * compares standard output, standard error and exit status with texts rebuilt by the helpers in
 * the anonymous namespace: banner, help, count line, frames and error lines. afterHeader strips
 * the banner, so each case compares only what follows, and framedEntries recovers the selected
 * entries from the separators. The cases cover option precedence, inputs that yield no file, which
 * files -d and -r select, per-file failures, and how the failure count becomes the exit status.
 * Rows that need an unprivileged user skip themselves when no such run is possible.
 */
#include "testutil.h"

#include <QtTest>

#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// 89 dashes, the line printed above and below each entry name.
const QString kSeparator(89, QLatin1Char('-'));

// The banner that opens every run: a frame made of '+', 44 dashes and '+', the title line, the
// frame again, then one sentence and a blank line.
QString header()
{
    const QString frame = QLatin1Char('+') + QString(44, QLatin1Char('-')) + QLatin1Char('+');
    return frame + QLatin1Char('\n') + QStringLiteral("| postsifter v1.1.0 : ANALYSEUR DE COURRIELS |\n") + frame
           + QLatin1Char('\n')
           + QStringLiteral("Analyse en lecture seule de courriels au format EML, par l'\u00e9quipe postsifter.\n\n");
}

// Compared character for character after the banner, so any change to the program's help has to be
// copied here exactly.
QString helpText()
{
    return QStringLiteral(
        "Syntaxe : postsifter [-d={r\u00e9pertoire} [-r]]|[-f={fichier EML}]|[-v|--version]|[-h|--help]\n"
        "\n"
        "                 -d : pacours d'un r\u00e9pertoire \u00e0 la recherche des fichiers d'extension (.eml) ;\n"
        "                 -r : (uniquement si -d) parcours r\u00e9cursif du r\u00e9pertoire sp\u00e9cifi\u00e9 ;\n"
        "                 -f : nom du fichier EML \u00e0 analyser ;\n"
        "             --mbox : nom d'une bo\u00eete mbox dont chaque message est analys\u00e9 ;\n"
        "          --maildir : r\u00e9pertoire Maildir (cur/ et new/, sous-dossiers Maildir++ compris) ;\n"
        "             --json : une ligne JSON par message au lieu du rapport ;\n"
        "          --extract : r\u00e9pertoire o\u00f9 \u00e9crire les pi\u00e8ces jointes de chaque message ;\n"
        "             --jobs : nombre de messages analys\u00e9s en parall\u00e8le (un par c\u0153ur par d\u00e9faut) ;\n"
        "      --no-progress : aucune ligne de progression sur la sortie d'erreur ;\n"
        "    -v ou --version : affichage du num\u00e9ro de version complet de l'application ;\n"
        "       -h ou --help : cette aide.\n"
        "\n"
        "Le statut de l'ex\u00e9cution (code de sortie) doit \u00eatre 0 si l'ex\u00e9cution a \u00e9t\u00e9 nominale.\n"
        "Une valeur n\u00e9gative indique le nombre de fichiers en \u00e9chec.\n"
        "\n");
}

// The line that ends the output whenever no input yields a file.
const QString kNoFile = QStringLiteral("Il n'y a aucun fichier \u00e0 analyser.\n");

// The frame of one entry: separator, name, separator, each on its own line.
QString framed(const QString& entry)
{
    return kSeparator + QLatin1Char('\n') + entry + QLatin1Char('\n') + kSeparator + QLatin1Char('\n');
}

// Ends in a single line feed; the entry goes inside the brackets and the reason follows the colon.
QString errorLine(const QString& entry, const QString& reason)
{
    return QStringLiteral("Erreur lors de l'analyse du fichier [%1] : %2\n").arg(entry, reason);
}

QString countLine(int count)
{
    // A blank line follows the count, so the text is the count line followed by an empty line.
    return QStringLiteral("Nombre de fichiers \u00e0 analyser : %1\n\n").arg(count);
}

// The entries the file loop framed, in the order it framed them.
QStringList framedEntries(const QString& out)
{
    const QStringList lines = out.split(QLatin1Char('\n'));
    QStringList entries;
    // The test i + 2 < size keeps the closing separator in range. A line between two separators is
    // taken as an entry name.
    for (qsizetype i = 0; i + 2 < lines.size(); ++i) {
        if (lines.at(i) == kSeparator && lines.at(i + 2) == kSeparator) {
            entries << lines.at(i + 1);
            // Skips past the closing separator so it is not read as the opening of another frame.
            // For the lines S, a.eml, S, report, S, b.eml, S, the scan takes a.eml at 0, resumes
            // at 3, and takes b.eml at 4.
            i += 2;
        }
    }
    return entries;
}

bool copyFixture(const QString& fixture, const QString& target)
{
    // The parent chain is created first because QFile::copy does not create directories. The old
    // file is removed because QFile::copy will not overwrite one.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    return QFile::copy(testutil::dataPath(fixture), target);
}

} // namespace

class TestPostsifter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    testutil::RunResult run(const QStringList& args, const QString& workdir = QString()) const
    {
        // An empty workdir means the root itself; otherwise workdir is taken relative to the root.
        // Relative option values resolve against whichever directory is used.
        return testutil::runPostsifter(args, {}, workdir.isEmpty() ? m_root.path() : path(workdir));
    }

    // Checks the banner and returns what follows it.
    static QString afterHeader(const testutil::RunResult& result)
    {
        const QString out = QString::fromUtf8(result.out);
        // Without the banner, the whole output is returned behind a marker, so the caller's
        // comparison fails and shows what was printed.
        if (!out.startsWith(header()))
            return QStringLiteral("<no banner>\n") + out;
        // Skips exactly the banner's length.
        return out.mid(header().size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // After the root is checked, its mode is set to full access for the owner, read and search
        // for others, and nothing for the group.
        QVERIFY(m_root.isValid());
        // Traversable by the unprivileged user of the permission cases.
        QVERIFY(QFile::setPermissions(m_root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                         | QFileDevice::ExeOther));
        // Every file in the tree is a copy of this one fixture, so any failure comes from the name
        // or location of the file, not from its content.
        const QString good = QStringLiteral("parser-single-text.eml");
        // A directory tree with every kind of entry the scan must sort out.
        QVERIFY(copyFixture(good, path(QStringLiteral("tree/top.eml"))));
        // -d selects top.eml, UPPER.EML and Mixed.Eml, so the extension test ignores case. It
        // leaves out .hidden.eml, notes.txt and top.eml.bak.
        QVERIFY(copyFixture(good, path(QStringLiteral("tree/UPPER.EML"))));
        QVERIFY(copyFixture(good, path(QStringLiteral("tree/Mixed.Eml"))));
        QVERIFY(copyFixture(good, path(QStringLiteral("tree/.hidden.eml"))));
        QVERIFY(copyFixture(good, path(QStringLiteral("tree/notes.txt"))));
        QVERIFY(copyFixture(good, path(QStringLiteral("tree/top.eml.bak"))));
        // folder.eml is a directory: it is never selected as a file, and its inside.eml is found
        // only with -r.
        QVERIFY(copyFixture(good, path(QStringLiteral("tree/folder.eml/inside.eml"))));
        QVERIFY(copyFixture(good, path(QStringLiteral("tree/sub/nested.eml"))));
        QVERIFY(copyFixture(good, path(QStringLiteral("tree/sub/deeper/bottom.eml"))));
        // A hidden directory is not entered, even with -r.
        QVERIFY(copyFixture(good, path(QStringLiteral("tree/sub/.hidden-dir/secret.eml"))));
        // A directory with no .eml file at all, for the rows where -d finds nothing.
        QVERIFY(QDir().mkpath(path(QStringLiteral("no-eml"))));
        QVERIFY(copyFixture(good, path(QStringLiteral("no-eml/readme.txt"))));
        // Files at the top level.
        QVERIFY(copyFixture(good, path(QStringLiteral("a.eml"))));
        QVERIFY(copyFixture(good, path(QStringLiteral("b.eml"))));
        QVERIFY(copyFixture(good, path(QStringLiteral("key=value.eml"))));
        QVERIFY(copyFixture(good, path(QStringLiteral("unreadable.eml"))));
        // The file is copied first and then stripped of every permission. Only an unprivileged run
        // is stopped by this.
        QVERIFY(QFile::setPermissions(path(QStringLiteral("unreadable.eml")), QFileDevice::Permissions()));
        QVERIFY(QDir().mkpath(path(QStringLiteral("unreadable-dir"))));
        // inside.eml is copied before the directory loses its permissions; afterwards the copy
        // could not be made.
        QVERIFY(copyFixture(good, path(QStringLiteral("unreadable-dir/inside.eml"))));
        QVERIFY(QFile::setPermissions(path(QStringLiteral("unreadable-dir")), QFileDevice::Permissions()));
        // Readable files whose names are the program's markers.
        QVERIFY(copyFixture(good, path(QStringLiteral("named/help"))));
        QVERIFY(copyFixture(good, path(QStringLiteral("named/version"))));
        // One good message and one that fails on its From address.
        QVERIFY(copyFixture(good, path(QStringLiteral("mixed/good.eml"))));
        // bad.eml fails when its From address is set, as oneGoodOneMalformedFrom expects.
        QVERIFY(copyFixture(QStringLiteral("parser-from-without-dot.eml"), path(QStringLiteral("mixed/bad.eml"))));
        // An empty file and a file of prose only: the two ways noMessageInFile gets no message.
        QVERIFY(copyFixture(QStringLiteral("parser-empty.eml"), path(QStringLiteral("empty.eml"))));
        QVERIFY(copyFixture(QStringLiteral("parser-not-a-message.eml"), path(QStringLiteral("prose.eml"))));
    }

    // Only the directory gets its mode back. unreadable.eml can keep no permissions, because
    // removing a file needs write permission on its directory, not on the file.
    void cleanupTestCase()
    {
        // Let QTemporaryDir remove what it made unreadable.
        QFile::setPermissions(path(QStringLiteral("unreadable-dir")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void noArgument()
    {
        const testutil::RunResult result = run({});
        QVERIFY(result.finished);
        // The whole output is the banner and the no-file line. With nothing to do, the status is 0
        // and standard error stays empty.
        QCOMPARE(QString::fromUtf8(result.out), header() + kNoFile);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
    }

    void help_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("workdir");
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << QString();
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QString();
        // A value after -h is ignored.
        QTest::newRow("-h with a value") << QStringList{QStringLiteral("-h=please")} << QString();
        // The position of -h among the other options does not matter.
        QTest::newRow("-h before -f") << QStringList{QStringLiteral("-h"), QStringLiteral("-f=a.eml")} << QString();
        QTest::newRow("-f before --help")
            << QStringList{QStringLiteral("-f=a.eml"), QStringLiteral("--help")} << QString();
        QTest::newRow("help wins over version") << QStringList{QStringLiteral("-v"), QStringLiteral("-h")} << QString();
        QTest::newRow("help wins over -d")
            << QStringList{QStringLiteral("-d=tree"), QStringLiteral("--help")} << QString();
        // With a readable file named help in the working directory, -f=help prints the help.
        // Without one, noFile expects a missing-file problem for the same argument.
        QTest::newRow("-f=help naming a readable file")
            << QStringList{QStringLiteral("-f=help")} << QStringLiteral("named");
    }

    void help()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, workdir);
        const testutil::RunResult result = run(args, workdir);
        QVERIFY(result.finished);
        // Only the text after the banner is compared; standard error is not checked here.
        QCOMPARE(afterHeader(result), helpText());
        QCOMPARE(result.exitCode, 0);
    }

    void version_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("workdir");
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QString();
        QTest::newRow("version wins over -d")
            << QStringList{QStringLiteral("-v"), QStringLiteral("-d=tree")} << QString();
        QTest::newRow("version wins over -f")
            << QStringList{QStringLiteral("-f=a.eml"), QStringLiteral("--version")} << QString();
        // As for help, a readable file named version turns -f=version into the version request.
        QTest::newRow("-f=version naming a readable file")
            << QStringList{QStringLiteral("-f=version")} << QStringLiteral("named");
    }

    void version()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, workdir);
        const testutil::RunResult result = run(args, workdir);
        QVERIFY(result.finished);
        // The program's own build number, not the library's.
        QCOMPARE(afterHeader(result), QStringLiteral("Version : 1.1.0 (202605202005)\n\n"));
        QCOMPARE(result.exitCode, 0);
    }

    // Arguments that yield no file. Unknown options are ignored, each named
    // once on standard error; an input the user named that cannot be used is
    // one failure, with the path and the reason on standard error. Standard
    // output is the same in every case.
    void noFile_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("unprivileged");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("status");
        // The warning for an unknown option carries no program prefix.
        const auto unknown = [](const char* name) {
            return QStringLiteral("option inconnue ignor\u00e9e : %1\n").arg(QLatin1String(name));
        };
        // A problem with a named input is prefixed with the program's name.
        const auto problem = [](const QString& text) {
            return QStringLiteral("postsifter : ") + text + QLatin1Char('\n');
        };
        QTest::newRow("-H is not -h") << QStringList{QStringLiteral("-H")} << false << unknown("-H") << 0;
        QTest::newRow("-V is not -v") << QStringList{QStringLiteral("-V")} << false << unknown("-V") << 0;
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--all")} << false << unknown("--all") << 0;
        // Only the part before = is named.
        QTest::newRow("unknown option with a value")
            << QStringList{QStringLiteral("--file=a.eml")} << false << unknown("--file") << 0;
        // Two -F options give a single warning.
        QTest::newRow("unknown option named once")
            << QStringList{QStringLiteral("-F=a.eml"), QStringLiteral("-F=b.eml")} << false << unknown("-F") << 0;
        // A bare argument without a dash is treated as an unknown option.
        QTest::newRow("bare file name") << QStringList{QStringLiteral("a.eml")} << false << unknown("a.eml") << 0;
        // -r without -d selects nothing, silently and with status 0.
        QTest::newRow("-r alone") << QStringList{QStringLiteral("-r")} << false << QString() << 0;
        // -d takes precedence over -f, so a -d that finds no .eml file leaves nothing, even though
        // a.eml exists.
        QTest::newRow("-d without .eml files hides -f")
            << QStringList{QStringLiteral("-d=no-eml"), QStringLiteral("-f=a.eml")} << false << QString() << 0;
        QTest::newRow("-f of a missing file") << QStringList{QStringLiteral("-f=missing.eml")} << false
                                              << problem(QStringLiteral("fichier introuvable : missing.eml")) << 255;
        QTest::newRow("-f of a directory") << QStringList{QStringLiteral("-f=tree")} << false
                                           << problem(QStringLiteral("ce n'est pas un fichier : tree")) << 255;
        QTest::newRow("-f without value") << QStringList{QStringLiteral("-f")} << false
                                          << problem(QStringLiteral("chemin vide pour l'option -f")) << 255;
        QTest::newRow("-f= empty") << QStringList{QStringLiteral("-f=")} << false
                                   << problem(QStringLiteral("chemin vide pour l'option -f")) << 255;
        // Without the named/ working directory, help is just a missing file name.
        QTest::newRow("-f=help without such file") << QStringList{QStringLiteral("-f=help")} << false
                                                   << problem(QStringLiteral("fichier introuvable : help")) << 255;
        // This row needs the unprivileged run. The -f path is checked before analysis, so the
        // reason goes to standard error and nothing is framed.
        QTest::newRow("-f of an unreadable file")
            << QStringList{QStringLiteral("-f=unreadable.eml")} << true
            << problem(QStringLiteral("fichier illisible : unreadable.eml")) << 255;
        QTest::newRow("-d of a missing directory")
            << QStringList{QStringLiteral("-d=missing")} << false
            << problem(QStringLiteral("r\u00e9pertoire introuvable : missing")) << 255;
        QTest::newRow("-d of a file") << QStringList{QStringLiteral("-d=a.eml")} << false
                                      << problem(QStringLiteral("ce n'est pas un r\u00e9pertoire : a.eml")) << 255;
        QTest::newRow("-d without value") << QStringList{QStringLiteral("-d")} << false
                                          << problem(QStringLiteral("chemin vide pour l'option -d")) << 255;
        QTest::newRow("-d= empty") << QStringList{QStringLiteral("-d=")} << false
                                   << problem(QStringLiteral("chemin vide pour l'option -d")) << 255;
        QTest::newRow("-d of an unreadable directory")
            << QStringList{QStringLiteral("-d=unreadable-dir")} << true
            << problem(QStringLiteral("r\u00e9pertoire illisible : unreadable-dir")) << 255;
        // The problem with -d is reported and -f is not used at all.
        QTest::newRow("missing -d hides -f")
            << QStringList{QStringLiteral("-f=a.eml"), QStringLiteral("-d=missing")} << false
            << problem(QStringLiteral("r\u00e9pertoire introuvable : missing")) << 255;
        // Warnings come first on standard error, then the input's problem.
        QTest::newRow("unknown option, then the input's problem")
            << QStringList{QStringLiteral("--all"), QStringLiteral("-f=missing.eml")} << false
            << unknown("--all") + problem(QStringLiteral("fichier introuvable : missing.eml")) << 255;
    }

    void noFile()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, unprivileged);
        QFETCH(QString, err);
        QFETCH(int, status);
        // Only the unprivileged rows depend on the runner; the others run everywhere.
        if (unprivileged && !testutil::unprivilegedUnavailable().isEmpty())
            QSKIP(qPrintable(testutil::unprivilegedUnavailable()));
        // Both kinds of run start in the root, so relative names such as unreadable.eml resolve
        // the same way.
        const testutil::RunResult result =
            unprivileged ? testutil::runUnprivileged(args, {}, m_root.path()) : run(args);
        QVERIFY(result.finished);
        // Standard output is the same in every row: nothing after the banner but the no-file line.
        QCOMPARE(afterHeader(result), kNoFile);
        QCOMPARE(QString::fromUtf8(result.err), err);
        QCOMPARE(result.exitCode, status);
    }

    // Which files the command line selects; -d lists in file system order,
    // so the entries are compared sorted.
    void selectedFiles_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("entries");
        // The expected top-level selection. Both sides are sorted before the comparison, since the
        // file system order is not fixed.
        const QStringList topLevel{QStringLiteral("tree/Mixed.Eml"), QStringLiteral("tree/UPPER.EML"),
                                   QStringLiteral("tree/top.eml")};
        const QStringList recursive =
            topLevel
            + QStringList{QStringLiteral("tree/folder.eml/inside.eml"), QStringLiteral("tree/sub/deeper/bottom.eml"),
                          QStringLiteral("tree/sub/nested.eml")};
        // The path is printed as written, without removing . and ..
        QTest::newRow("-f as written") << QStringList{QStringLiteral("-f=./tree/../a.eml")}
                                       << QStringList{QStringLiteral("./tree/../a.eml")};
        // Only the first = splits the option from its value.
        QTest::newRow("value keeps its own equals sign")
            << QStringList{QStringLiteral("-f=key=value.eml")} << QStringList{QStringLiteral("key=value.eml")};
        QTest::newRow("last -f wins") << QStringList{QStringLiteral("-f=a.eml"), QStringLiteral("-f=b.eml")}
                                      << QStringList{QStringLiteral("b.eml")};
        QTest::newRow("-d top level only") << QStringList{QStringLiteral("-d=tree")} << topLevel;
        QTest::newRow("-d wins over -f") << QStringList{QStringLiteral("-f=a.eml"), QStringLiteral("-d=tree")}
                                         << topLevel;
        QTest::newRow("-d with -r") << QStringList{QStringLiteral("-d=tree"), QStringLiteral("-r")} << recursive;
        QTest::newRow("-r before -d") << QStringList{QStringLiteral("-r"), QStringLiteral("-d=tree")} << recursive;
        // A value on -r is ignored: -r=no still recurses.
        QTest::newRow("-r with any value")
            << QStringList{QStringLiteral("-d=tree"), QStringLiteral("-r=no")} << recursive;
        // The second -d replaces the first.
        QTest::newRow("last -d wins") << QStringList{QStringLiteral("-d=no-eml"), QStringLiteral("-d=tree")}
                                      << topLevel;
    }

    void selectedFiles()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, entries);
        const testutil::RunResult result = run(args);
        QVERIFY(result.finished);
        const QString out = afterHeader(result);
        // The output must begin with the count line, so the count equals the number of expected
        // entries.
        QVERIFY2(out.startsWith(countLine(entries.size())), qPrintable(out.left(200)));
        // Frames come in walk order; sorting both lists compares only the set of names.
        QStringList framed = framedEntries(out);
        framed.sort();
        entries.sort();
        QCOMPARE(framed, entries);
        QCOMPARE(result.exitCode, 0);
    }

    void oneGoodOneMalformedFrom()
    {
        const testutil::RunResult result = run({QStringLiteral("-d=mixed")});
        QVERIFY(result.finished);
        const QString out = afterHeader(result);
        QVERIFY(out.startsWith(countLine(2)));
        QStringList entries = framedEntries(out);
        entries.sort();
        QCOMPARE(entries, (QStringList{QStringLiteral("mixed/bad.eml"), QStringLiteral("mixed/good.eml")}));
        // Only the good message gets a report section, and exactly one error line is printed.
        QCOMPARE(out.count(QStringLiteral("METADONNES")), 1);
        QCOMPARE(out.count(QStringLiteral("Erreur lors de l'analyse")), 1);
        // The error line follows the frame of its file directly: nothing was
        // printed for the message that could not be built.
        QVERIFY(out.contains(framed(QStringLiteral("mixed/bad.eml"))
                             + errorLine(QStringLiteral("mixed/bad.eml"),
                                         QStringLiteral("QString EmailAddress::setEmail(const QString&) -> "
                                                        "Malformed email address: [john@example]"))));
        // One failure gives 255.
        QCOMPARE(result.exitCode, 255);
    }

    // A file from which no message comes is reported and counted, with a
    // reason in French.
    void noMessageInFile_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty file") << QStringLiteral("empty.eml") << QStringLiteral("fichier vide");
        QTest::newRow("prose without headers")
            << QStringLiteral("prose.eml") << QStringLiteral("aucun message n'a pu \u00eatre lu dans ce fichier");
    }

    void noMessageInFile()
    {
        QFETCH(QString, entry);
        QFETCH(QString, reason);
        const testutil::RunResult result = run({QStringLiteral("-f=") + entry});
        QVERIFY(result.finished);
        // The exact output is a count of 1, the frame, then the error line, with no report in
        // between.
        QCOMPARE(afterHeader(result), countLine(1) + framed(entry) + errorLine(entry, reason));
        QCOMPARE(result.exitCode, 255);
    }

    void unreadableFileFoundThroughDirectory()
    {
        if (!testutil::unprivilegedUnavailable().isEmpty())
            QSKIP(qPrintable(testutil::unprivilegedUnavailable()));
        QTemporaryDir dir;
        QVERIFY(testutil::openToOthers(dir.path()));
        QVERIFY(copyFixture(QStringLiteral("parser-single-text.eml"), dir.filePath(QStringLiteral("locked.eml"))));
        // Permissions are removed after the copy, so the fixture's content is already in place.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked.eml")), QFileDevice::Permissions()));
        const QString entry = dir.filePath(QStringLiteral("locked.eml"));
        // The -d path is absolute, so the entry is printed with the full path that dir.filePath
        // gives.
        const testutil::RunResult result = testutil::runUnprivileged({QStringLiteral("-d=") + dir.path()});
        // Found through -d, the unreadable file is framed and reported on standard output. Named
        // with -f, the same kind of file is refused on standard error before analysis.
        QCOMPARE(afterHeader(result),
                 countLine(1) + framed(entry) + errorLine(entry, QStringLiteral("fichier illisible")));
        QCOMPARE(result.exitCode, 255);
    }

    // The status is minus the failure count, as a shell sees it (modulo
    // 256); it saturates so that many failures never read as success.
    void exitStatus_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("status");
        QTest::newRow("1 failure") << 1 << 255;
        QTest::newRow("2 failures") << 2 << 254;
        // With 255 failures, -255 modulo 256 is 1.
        QTest::newRow("255 failures") << 255 << 1;
        // 256 failures would give -256, which is 0 modulo 256 and reads as success, so the status
        // stays at 1 instead.
        QTest::newRow("256 failures") << 256 << 1;
        // 300 failures would give 212 modulo 256; the status also stays at 1.
        QTest::newRow("300 failures") << 300 << 1;
    }

    void exitStatus()
    {
        QFETCH(int, failures);
        QFETCH(int, status);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (int i = 0; i < failures; ++i) {
            // Opening for writing creates a zero-length file, which is closed at the end of each
            // iteration. Each such file fails as an empty file.
            QFile file(dir.filePath(QStringLiteral("empty-%1.eml").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The directory path is absolute, so no working directory is needed.
        const testutil::RunResult result = testutil::runPostsifter({QStringLiteral("-d=") + dir.path()});
        QVERIFY(result.finished);
        const QString out = afterHeader(result);
        QVERIFY(out.startsWith(countLine(failures)));
        // Each empty file must give one error line and one frame, so no file is dropped, even at
        // 300.
        QCOMPARE(out.count(QStringLiteral("Erreur lors de l'analyse du fichier [")), failures);
        QCOMPARE(framedEntries(out).size(), failures);
        QCOMPARE(result.exitCode, status);
    }
};

QTEST_GUILESS_MAIN(TestPostsifter)
#include "tst_postsifter.moc"
