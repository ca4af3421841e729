// postsifter: analyses EML files and prints a French report per message.

#include "DirectoryWalk.h"
#include "Entry.h"
#include "Extractor.h"
#include "JsonWriter.h"
#include "MaildirSource.h"
#include "MboxSource.h"
#include "ReportWriter.h"
#include "Runner.h"
#include "StandardOutput.h"
#include "TerminalText.h"
#include "plico_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTextStream>

#include <gmime/gmime.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

// Every line of the program goes through this stream, on a device that
// remembers a failed write. Each file's frame and report are written and
// flushed as one piece; after every flush the device is checked, so that a
// full disk or a closed pipe stops the run instead of passing for success.
StandardOutput standardOutput;
QTextStream qout(&standardOutput);

namespace {

const std::string kMajor = PLICO_VERSION_MAJOR;
const std::string kMinor = PLICO_VERSION_MINOR;
const std::string kPatch = PLICO_VERSION_PATCH;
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
    /** The inputs; null when there is nothing to analyse. */
    std::unique_ptr<EntrySource> source;
    /** Why the input named on the command line cannot be used; empty when it can. */
    QString inputProblem;
};

const QStringList kKnownOptions{
    QStringLiteral("-d"),           QStringLiteral("-r"),     QStringLiteral("-f"),        QStringLiteral("-v"),
    QStringLiteral("--version"),    QStringLiteral("-h"),     QStringLiteral("--help"),    QStringLiteral("--mbox"),
    QStringLiteral("--maildir"),    QStringLiteral("--json"), QStringLiteral("--extract"), QStringLiteral("--jobs"),
    QStringLiteral("--no-progress")};

// The options as written: the last occurrence of a name wins; names are
// case-sensitive. Unknown names are kept to be reported.
struct Options
{
    QMap<QString, QString> values;
    QStringList unknown;

    bool has(const char* name) const { return values.contains(QLatin1String(name)); }
    QString value(const char* name) const { return values.value(QLatin1String(name)); }
};

QString fileProblem(const QString& path, const QString& option = QStringLiteral("-f"))
{
    if (path.isEmpty())
        return QStringLiteral("chemin vide pour l'option %1").arg(option);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("fichier introuvable : %1").arg(TerminalText::sanitize(path));
    if (!info.isFile())
        return QStringLiteral("ce n'est pas un fichier : %1").arg(TerminalText::sanitize(path));
    if (!info.isReadable())
        return QStringLiteral("fichier illisible : %1").arg(TerminalText::sanitize(path));
    return QString();
}

QString directoryProblem(const QString& path, const QString& option = QStringLiteral("-d"))
{
    if (path.isEmpty())
        return QStringLiteral("chemin vide pour l'option %1").arg(option);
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
         << Qt::endl
         << Qt::endl;
    qout << QStringLiteral(
        "                 -d : pacours d'un répertoire à la recherche des fichiers d'extension (.eml) ;")
         << Qt::endl;
    qout << QStringLiteral("                 -r : (uniquement si -d) parcours récursif du répertoire spécifié ;")
         << Qt::endl;
    qout << QStringLiteral("                 -f : nom du fichier EML à analyser ;") << Qt::endl;
    qout << QStringLiteral("             --mbox : nom d'une boîte mbox dont chaque message est analysé ;") << Qt::endl;
    qout << QStringLiteral("          --maildir : répertoire Maildir (cur/ et new/, sous-dossiers Maildir++ compris) ;")
         << Qt::endl;
    qout << QStringLiteral("             --json : une ligne JSON par message au lieu du rapport ;") << Qt::endl;
    qout << QStringLiteral("          --extract : répertoire où écrire les pièces jointes de chaque message ;")
         << Qt::endl;
    qout << QStringLiteral("             --jobs : nombre de messages analysés en parallèle (un par cœur par défaut) ;")
         << Qt::endl;
    qout << QStringLiteral("      --no-progress : aucune ligne de progression sur la sortie d'erreur ;") << Qt::endl;
    qout << QStringLiteral("    -v ou --version : affichage du numéro de version complet de l'application ;")
         << Qt::endl;
    qout << QStringLiteral("       -h ou --help : cette aide.") << Qt::endl << Qt::endl;
    qout << QStringLiteral("Le statut de l'exécution (code de sortie) doit être 0 si l'exécution a été nominale.")
         << Qt::endl;
    qout << QStringLiteral("Une valeur négative indique le nombre de fichiers en échec.") << Qt::endl << Qt::endl;
}

Options readOptions(int argc, char** argv)
{
    Options options;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromUtf8(argv[i]);
        const qsizetype eq = argument.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? argument : argument.left(eq);
        options.values.insert(name, eq < 0 ? QString() : argument.mid(eq + 1));
        // The program's own path is no option.
        if (i > 0 && !kKnownOptions.contains(name) && !options.unknown.contains(name))
            options.unknown.append(name);
    }
    return options;
}

// Standard input, whole: a message piped in has no path to read it again.
bool readStandardInput(QByteArray* data, QString* problem)
{
    QFile input;
    if (input.open(stdin, QIODevice::ReadOnly)) {
        *data = input.readAll();
        if (input.error() == QFileDevice::NoError)
            return true;
    }
    *problem = QStringLiteral("entrée standard illisible : %1").arg(input.errorString());
    return false;
}

// What the options ask for, in this order of precedence: help, version,
// -d, -f, --mbox, --maildir.
Selection scanArguments(const Options& options)
{
    Selection selection;
    if (options.has("-h") || options.has("--help")) {
        selection.action = Selection::Action::Help;
        return selection;
    }
    if (options.has("-v") || options.has("--version")) {
        selection.action = Selection::Action::Version;
        return selection;
    }
    if (options.has("-d")) {
        const QString directory = options.value("-d");
        selection.inputProblem = directoryProblem(directory);
        if (selection.inputProblem.isEmpty())
            selection.source = std::make_unique<DirectoryWalk>(directory, options.has("-r"));
        return selection;
    }
    if (options.has("-f")) {
        const QString file = options.value("-f");
        if (file == QLatin1String("-")) {
            Entry entry;
            entry.kind = Entry::Kind::Data;
            entry.path = file;
            if (readStandardInput(&entry.data, &selection.inputProblem))
                selection.source = std::make_unique<ListSource>(QList<Entry>{entry});
            return selection;
        }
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
        selection.source = std::make_unique<ListSource>(QList<Entry>{entry});
        return selection;
    }
    if (options.has("--mbox")) {
        const QString file = options.value("--mbox");
        selection.inputProblem = fileProblem(file, QStringLiteral("--mbox"));
        if (!selection.inputProblem.isEmpty())
            return selection;
        QString openProblem;
        selection.source = std::make_unique<MboxSource>(file, &openProblem);
        if (!openProblem.isEmpty())
            selection.inputProblem =
                QStringLiteral("boîte mbox illisible : %1 : %2").arg(TerminalText::sanitize(file), openProblem);
        return selection;
    }
    if (options.has("--maildir")) {
        const QString directory = options.value("--maildir");
        selection.inputProblem = directoryProblem(directory, QStringLiteral("--maildir"));
        if (!selection.inputProblem.isEmpty())
            return selection;
        const QDir maildir(directory);
        if (!maildir.exists(QStringLiteral("cur")) && !maildir.exists(QStringLiteral("new"))) {
            selection.inputProblem =
                QStringLiteral("ce n'est pas un Maildir (ni cur/ ni new/) : %1").arg(TerminalText::sanitize(directory));
            return selection;
        }
        selection.source = std::make_unique<ListSource>(MaildirSource::list(directory));
        return selection;
    }
    return selection;
}

// One self-updating line on standard error while a run goes on, when a
// person is watching it there.
class Progress
{
public:
    Progress(qsizetype total, bool enabled)
        : m_total(total)
        , m_enabled(enabled && total > 1 && ::isatty(STDERR_FILENO))
    {
        m_clock.start();
    }

    void update(qsizetype done)
    {
        if (!m_enabled || (done < m_total && m_clock.elapsed() - m_shownAt < 200))
            return;
        m_shownAt = m_clock.elapsed();
        const double seconds = static_cast<double>(std::max<qint64>(m_clock.elapsed(), 1)) / 1000.0;
        const double rate = static_cast<double>(done) / seconds;
        // More entries than announced (the input grew) leave nothing to wait for.
        const qint64 left = rate > 0 && done < m_total ? std::llround(static_cast<double>(m_total - done) / rate) : 0;
        show(QStringLiteral("postsifter : %1/%2 entrées, %3/s, reste %4 s")
                 .arg(done)
                 .arg(m_total)
                 .arg(std::llround(rate))
                 .arg(left));
    }

    ~Progress()
    {
        if (m_enabled)
            show(QString());
    }

private:
    void show(const QString& text)
    {
        // Carriage return, the text, then erase what a longer line left.
        const QByteArray bytes = '\r' + text.toUtf8() + "\x1b[K";
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
    }

    qsizetype m_total;
    bool m_enabled;
    QElapsedTimer m_clock;
    qint64 m_shownAt = -1000;
};

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    g_mime_init();
    // GMime ignores SIGPIPE; a reader that goes away (head, a closed pager)
    // must end the run at once, as it ends cat or grep.
    std::signal(SIGPIPE, SIG_DFL);

    const Options options = readOptions(argc, argv);
    // Unknown options are still ignored, but never silently.
    for (const QString& name : options.unknown)
        StandardOutput::errorLine(QStringLiteral("option inconnue ignorée : %1").arg(TerminalText::sanitize(name)));
    const bool json = options.has("--json");

    int jobs = Runner::defaultJobs();
    QString optionProblem;
    if (options.has("--jobs")) {
        bool ok = false;
        jobs = options.value("--jobs").toInt(&ok);
        if (!ok || jobs < 1 || jobs > 1024)
            optionProblem = QStringLiteral("valeur invalide pour --jobs : « %1 » (un entier de 1 à 1024 est attendu)")
                                .arg(TerminalText::sanitize(options.value("--jobs")));
    }
    const bool wantsHelpOrVersion =
        options.has("-h") || options.has("--help") || options.has("-v") || options.has("--version");
    const auto printBanner = [] {
        const QString title = QStringLiteral("| postsifter v%1 : ANALYSEUR DE COURRIELS |").arg(version());
        QString frame;
        while (frame.size() < title.size() - 2)
            frame += QLatin1Char('-');
        frame = QLatin1Char('+') + frame + QLatin1Char('+');

        qout << frame << '\n' << title << '\n' << frame << '\n';
        qout << QStringLiteral("Analyse en lecture seule de courriels au format EML, par l'équipe postsifter.") << '\n'
             << '\n';
        return flushOutput();
    };
    // JSON Lines carry nothing but the objects: no banner, no frame. Help and
    // version are text for a person, with their banner, whatever the mode.
    bool bannerShown = false;
    if (!json || wantsHelpOrVersion) {
        if (!printBanner())
            return exitStatus(1);
        bannerShown = true;
    }

    Selection selection;
    if (optionProblem.isEmpty() || wantsHelpOrVersion)
        selection = scanArguments(options);
    if (selection.action != Selection::Action::Analyse && !bannerShown && !printBanner())
        return exitStatus(1);
    if (selection.action == Selection::Action::Help) {
        help();
        return flushOutput() ? 0 : exitStatus(1);
    }
    if (selection.action == Selection::Action::Version) {
        showVersion();
        return flushOutput() ? 0 : exitStatus(1);
    }
    // The extraction directory is made only when there is something to
    // analyse into it.
    std::unique_ptr<Extractor> extractor;
    if (options.has("--extract") && optionProblem.isEmpty()) {
        const QString directory = options.value("--extract");
        if (directory.isEmpty()) {
            optionProblem = QStringLiteral("chemin vide pour l'option --extract");
        } else if (selection.source && selection.source->count() > 0) {
            extractor = std::make_unique<Extractor>(directory);
            QString problem;
            if (!extractor->open(&problem))
                optionProblem = TerminalText::sanitize(problem);
        }
    }
    if (!optionProblem.isEmpty())
        selection.inputProblem = optionProblem;
    const qsizetype count = selection.source ? selection.source->count() : 0;
    if (count == 0 || !optionProblem.isEmpty()) {
        if (!json) {
            qout << QStringLiteral("Il n'y a aucun fichier à analyser.") << '\n';
            if (!flushOutput())
                return exitStatus(1);
        }
        // An input the user named but that cannot be read is a failure, not
        // an empty run.
        if (!selection.inputProblem.isEmpty()) {
            StandardOutput::errorLine(QStringLiteral("postsifter : ") + selection.inputProblem);
            return exitStatus(1);
        }
        return 0;
    }

    if (!json) {
        qout << QStringLiteral("Nombre de fichiers à analyser : ") << count << '\n' << '\n';
        if (!flushOutput())
            return exitStatus(1);
    }

    const Extractor* extraction = extractor.get();
    const Runner::RenderFunction render = [json, extraction](const Entry& entry) {
        Rendered rendered;
        if (json)
            rendered.text = JsonWriter::render(entry, &rendered.failed, &rendered.errors, extraction);
        else
            rendered.text = ReportWriter::render(entry, &rendered.failed, extraction).toUtf8();
        return rendered;
    };
    int failures = 0;
    const Runner::WriteFunction write = [&failures](const Rendered& rendered) {
        if (rendered.failed)
            ++failures;
        if (!rendered.errors.isEmpty())
            StandardOutput::errorText(rendered.errors);
        standardOutput.write(rendered.text);
        if (flushOutput())
            return true;
        // The entry whose text was lost counts as failed.
        if (!rendered.failed)
            ++failures;
        return false;
    };
    Progress progress(count, !options.has("--no-progress"));
    Runner(jobs).run(*selection.source, render, write, [&progress](qsizetype done) { progress.update(done); });
    return exitStatus(failures);
}
