// postsifter: analyses EML files and prints a French report per message.

#include "DirectoryWalk.h"
#include "Entry.h"
#include "ReportWriter.h"
#include "StandardOutput.h"
#include "TerminalText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTextStream>

#include <gmime/gmime.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

// Every line of the program goes through this stream, on a device that
// remembers a failed write. Each file's frame and report are written and
// flushed as one piece; after every flush the device is checked, so that a
// full disk or a closed pipe stops the run instead of passing for success.
StandardOutput standardOutput;
QTextStream qout(&standardOutput);

namespace {

const std::string kMajor = "1";
const std::string kMinor = "1";
const std::string kPatch = "0";
// Year, month, day, hour, minute of the build.
constexpr std::int64_t kBuild = 202605202005;

// A shell sees the status modulo 256: past 255 failures it would wrap to
// success, so the count saturates there.
constexpr int kMaxReportedFailures = 255;

int exitStatus(int failures)
{
    return -std::min(failures, kMaxReportedFailures);
}

// Flushes qout. Returns false, after saying why on standard error, when the
// output could not be written.
bool flushOutput()
{
    qout.flush();
    if (!standardOutput.failed())
        return true;
    StandardOutput::errorLine(QStringLiteral("postsifter : écriture impossible sur la sortie standard : %1")
                                  .arg(QString::fromLocal8Bit(std::strerror(standardOutput.error()))));
    return false;
}

// What the command line asks for.
struct Selection
{
    enum class Action { Help, Version, Analyse };
    Action action = Action::Analyse;
    QList<Entry> entries;
    /** Why the input named on the command line cannot be used; empty when it can. */
    QString inputProblem;
};

const QStringList kKnownOptions{QStringLiteral("-d"), QStringLiteral("-r"), QStringLiteral("-f"),
                                QStringLiteral("-v"), QStringLiteral("--version"), QStringLiteral("-h"),
                                QStringLiteral("--help")};

QString fileProblem(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("chemin vide pour l'option -f");
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("fichier introuvable : %1").arg(TerminalText::sanitize(path));
    if (!info.isFile())
        return QStringLiteral("ce n'est pas un fichier : %1").arg(TerminalText::sanitize(path));
    if (!info.isReadable())
        return QStringLiteral("fichier illisible : %1").arg(TerminalText::sanitize(path));
    return QString();
}

QString directoryProblem(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("chemin vide pour l'option -d");
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("répertoire introuvable : %1").arg(TerminalText::sanitize(path));
    if (!info.isDir())
        return QStringLiteral("ce n'est pas un répertoire : %1").arg(TerminalText::sanitize(path));
    if (!info.isReadable())
        return QStringLiteral("répertoire illisible : %1").arg(TerminalText::sanitize(path));
    return QString();
}

} // namespace

QString version()
{
    return QStringLiteral("%1.%2.%3")
        .arg(QString::fromUtf8(kMajor.c_str()), QString::fromUtf8(kMinor.c_str()), QString::fromUtf8(kPatch.c_str()));
}

QString build()
{
    return QStringLiteral("%1").arg(QString::fromStdString(std::to_string(kBuild)));
}

QString fullVersion()
{
    const QString buildNumber = build();
    const QString versionNumber = version();
    return QStringLiteral("%1 (%2)").arg(versionNumber, buildNumber);
}

void showVersion()
{
    qout << "Version : " << fullVersion() << Qt::endl << Qt::endl;
}

void help()
{
    qout << QStringLiteral("Syntaxe : postsifter [-d={répertoire} [-r]]|[-f={fichier EML}]|[-v|--version]|[-h|--help]")
         << Qt::endl << Qt::endl;
    qout << QStringLiteral("                 -d : pacours d'un répertoire à la recherche des fichiers d'extension (.eml) ;")
         << Qt::endl;
    qout << QStringLiteral("                 -r : (uniquement si -d) parcours récursif du répertoire spécifié ;")
         << Qt::endl;
    qout << QStringLiteral("                 -f : nom du fichier EML à analyser ;") << Qt::endl;
    qout << QStringLiteral("    -v ou --version : affichage du numéro de version complet de l'application ;")
         << Qt::endl;
    qout << QStringLiteral("       -h ou --help : cette aide.") << Qt::endl << Qt::endl;
    qout << QStringLiteral("Le statut de l'exécution (code de sortie) doit être 0 si l'exécution a été nominale.")
         << Qt::endl;
    qout << QStringLiteral("Une valeur négative indique le nombre de fichiers en échec.") << Qt::endl << Qt::endl;
}

Selection scanArguments(int argc, char** argv)
{
    // The last occurrence of an option wins; names are case-sensitive.
    QMap<QString, QString> options;
    QStringList unknown;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromUtf8(argv[i]);
        const qsizetype eq = argument.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? argument : argument.left(eq);
        options.insert(name, eq < 0 ? QString() : argument.mid(eq + 1));
        // The program's own path is no option.
        if (i > 0 && !kKnownOptions.contains(name) && !unknown.contains(name))
            unknown.append(name);
    }
    // Unknown options are still ignored, but never silently.
    for (const QString& name : unknown)
        StandardOutput::errorLine(QStringLiteral("postsifter : option inconnue ignorée : %1").arg(TerminalText::sanitize(name)));

    Selection selection;
    if (options.contains(QStringLiteral("-h")) || options.contains(QStringLiteral("--help"))) {
        selection.action = Selection::Action::Help;
        return selection;
    }
    if (options.contains(QStringLiteral("-v")) || options.contains(QStringLiteral("--version"))) {
        selection.action = Selection::Action::Version;
        return selection;
    }
    if (options.contains(QStringLiteral("-d"))) {
        const QString directory = options.value(QStringLiteral("-d"));
        selection.inputProblem = directoryProblem(directory);
        if (selection.inputProblem.isEmpty())
            selection.entries = DirectoryWalk::list(directory, options.contains(QStringLiteral("-r")));
        return selection;
    }
    if (options.contains(QStringLiteral("-f"))) {
        const QString file = options.value(QStringLiteral("-f"));
        selection.inputProblem = fileProblem(file);
        if (!selection.inputProblem.isEmpty())
            return selection;
        // A file named "help" or "version" reads as that request.
        if (file == QLatin1String("help"))
            selection.action = Selection::Action::Help;
        else if (file == QLatin1String("version"))
            selection.action = Selection::Action::Version;
        Entry entry;
        entry.path = file;
        selection.entries.append(entry);
        return selection;
    }
    return selection;
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    g_mime_init();
    // GMime ignores SIGPIPE; a reader that goes away (head, a closed pager)
    // must end the run at once, as it ends cat or grep.
    std::signal(SIGPIPE, SIG_DFL);

    const QString banner = QStringLiteral("| postsifter v%1 : ANALYSEUR DE COURRIELS |").arg(version());
    QString frame;
    while (frame.size() < banner.size() - 2)
        frame += QLatin1Char('-');
    frame = QLatin1Char('+') + frame + QLatin1Char('+');

    qout << frame << '\n' << banner << '\n' << frame << '\n';
    qout << QStringLiteral("Analyse en lecture seule de courriels au format EML, par l'équipe postsifter.") << '\n'
         << '\n';
    if (!flushOutput())
        return exitStatus(1);

    const Selection selection = scanArguments(argc, argv);
    if (selection.action == Selection::Action::Help) {
        help();
        return flushOutput() ? 0 : exitStatus(1);
    }
    if (selection.action == Selection::Action::Version) {
        showVersion();
        return flushOutput() ? 0 : exitStatus(1);
    }
    if (selection.entries.isEmpty()) {
        qout << QStringLiteral("Il n'y a aucun fichier à analyser.") << '\n';
        if (!flushOutput())
            return exitStatus(1);
        // An input the user named but that cannot be read is a failure, not
        // an empty run.
        if (!selection.inputProblem.isEmpty()) {
            StandardOutput::errorLine(QStringLiteral("postsifter : ") + selection.inputProblem);
            return exitStatus(1);
        }
        return 0;
    }

    qout << QStringLiteral("Nombre de fichiers à analyser : ") << selection.entries.size() << '\n' << '\n';
    if (!flushOutput())
        return exitStatus(1);

    int failures = 0;
    for (const Entry& entry : selection.entries) {
        bool failed = false;
        qout << ReportWriter::render(entry, &failed);
        if (failed)
            ++failures;
        // Output that cannot be written ends the run; the entry whose text
        // was lost counts as failed.
        if (!flushOutput())
            return exitStatus(failed ? failures : failures + 1);
    }
    return exitStatus(failures);
}
