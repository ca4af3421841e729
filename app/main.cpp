// postsifter: analyses EML files and prints a French report per message.

#include "EmlParser.h"
#include "Exception.h"
#include "MimeMessage.h"
#include "Text.h"
#include "plico_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTextStream>

#include <gmime/gmime.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

// Every line of the program goes through this stream. The lines of a report
// end with a bare line feed and the stream is flushed after each file's
// frame, at the end of its report and after every error line: the same bytes,
// with a few writes per file rather than one per line.
QTextStream qout(stdout, QIODevice::WriteOnly);

namespace {

const std::string kMajor = PLICO_VERSION_MAJOR;
const std::string kMinor = PLICO_VERSION_MINOR;
const std::string kPatch = PLICO_VERSION_PATCH;
// Year, month, day, hour, minute of the build.
constexpr std::int64_t kBuild = 202605202005;

// A shell sees the status modulo 256: past 255 failures it would wrap to
// success, so the count saturates there.
constexpr int kMaxReportedFailures = 255;

const QString kSeparator = QString(89, QLatin1Char('-'));

QString errorLine(const QString& path, const QString& reason)
{
    return QStringLiteral("Erreur lors de l'analyse du fichier [%1] : %2").arg(path, reason);
}

// Why parseFile gave no message; it says only "no message".
QString missingMessageReason(const QString& path)
{
    const QFileInfo info(path);
    // A name that is not UTF-8 reaches us decoded, with U+FFFD in place of
    // its bad bytes: it no longer names the file.
    if (!info.exists() && path.contains(QChar::ReplacementCharacter))
        return QStringLiteral("nom de fichier non UTF-8, le fichier ne peut pas être ouvert");
    if (!info.exists())
        return QStringLiteral("fichier introuvable");
    if (!info.isFile())
        return QStringLiteral("ce n'est pas un fichier");
    if (!info.isReadable())
        return QStringLiteral("fichier illisible");
    if (info.size() == 0)
        return QStringLiteral("fichier vide");
    return QStringLiteral("aucun message n'a pu être lu dans ce fichier");
}

// QDirIterator silently leaves out every entry whose name is not valid UTF-8,
// and so every file below a directory with such a name. Those files cannot
// be opened through a QString path, but they must not vanish from the run
// without a word: this walk finds them, with the same rules as the iterator
// (regular files only, hidden entries and links to directories skipped, names
// matched on ".eml" regardless of case), and lists them under their decoded
// name so that the file loop reports each one.
void appendUndecodableFiles(const QByteArray& directory, bool recursive, bool undecodableAbove, QStringList& files)
{
    DIR* dir = ::opendir(directory.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue;
        const QByteArray path = directory.endsWith('/') ? directory + name : directory + '/' + name;
        const bool undecodable = undecodableAbove || QString::fromUtf8(name).toUtf8() != name;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat linkInfo;
            isDirectory = ::lstat(path.constData(), &linkInfo) == 0 && S_ISDIR(linkInfo.st_mode);
        }
        if (isDirectory) {
            if (recursive)
                appendUndecodableFiles(path, recursive, undecodable, files);
            continue;
        }
        if (!undecodable || !name.right(4).toLower().endsWith(".eml"))
            continue;
        struct stat info;
        if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
            files.append(QFile::decodeName(path));
    }
    ::closedir(dir);
}

void printAddresses(const QString& label, QList<FullEmailAddress> addresses)
{
    // The label goes out first: when the address cannot be printed, the
    // error line then completes this line and names the field that failed.
    for (FullEmailAddress& address : addresses)
        qout << label << address.toString(false) << '\n';
}

// The report of one message. Throws Exception when an address cannot be
// printed; the lines already written stay.
void printReport(MimeMessage& message)
{
    qout << "************************ METADONNES ***********************" << '\n' << '\n';
    qout << "    Subject : " << message.subject() << '\n';
    qout << " Horodatage : " << Text::frenchDateTime(message.date(), QStringLiteral(" - "), false, true)
         << '\n';
    qout << " ID message : " << message.messageID() << '\n';
    printAddresses(QStringLiteral("       From : "), message.from());
    printAddresses(QStringLiteral("         To : "), message.to());
    printAddresses(QStringLiteral("        Cc : "), message.cc());
    printAddresses(QStringLiteral("       Bcc : "), message.bcc());

    const QString plainText = message.plainTextBody();
    if (!plainText.isEmpty())
        qout << "Corps texte : " << plainText.size() << QStringLiteral(" caractères") << '\n';
    const QString html = message.htmlBody();
    if (!html.isEmpty())
        qout << " Corps HTML : " << html.size() << QStringLiteral(" caractères") << '\n' << '\n';

    qout << "****************** STRUCTURE DU COURRIEL ******************" << '\n' << '\n';
    qout << message.partsStructure() << '\n';
    qout.flush();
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

QStringList scanArguments(int argc, char** argv)
{
    // The last occurrence of an option wins; names are case-sensitive.
    QMap<QString, QString> options;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromUtf8(argv[i]);
        const qsizetype eq = argument.indexOf(QLatin1Char('='));
        if (eq < 0)
            options.insert(argument, QString());
        else
            options.insert(argument.left(eq), argument.mid(eq + 1));
    }

    QStringList files;
    if (options.contains(QStringLiteral("-h")) || options.contains(QStringLiteral("--help"))) {
        files.append(QStringLiteral("help"));
        return files;
    }
    if (options.contains(QStringLiteral("-v")) || options.contains(QStringLiteral("--version"))) {
        files.append(QStringLiteral("version"));
        return files;
    }
    if (options.contains(QStringLiteral("-d"))) {
        const QString directory = options.value(QStringLiteral("-d"));
        const QFileInfo info(directory);
        if (info.isDir() && info.isReadable()) {
            const QDirIterator::IteratorFlags flags = options.contains(QStringLiteral("-r"))
                                                          ? QDirIterator::Subdirectories
                                                          : QDirIterator::NoIteratorFlags;
            QDirIterator it(directory, {QStringLiteral("*.eml"), QStringLiteral("*.EML")}, QDir::Files, flags);
            while (it.hasNext())
                files.append(it.next());
            appendUndecodableFiles(QFile::encodeName(directory), flags.testFlag(QDirIterator::Subdirectories), false,
                                   files);
        }
        return files;
    }
    if (options.contains(QStringLiteral("-f"))) {
        const QString file = options.value(QStringLiteral("-f"));
        const QFileInfo info(file);
        if (info.isFile() && info.isReadable())
            files.append(file);
        return files;
    }
    return files;
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    g_mime_init();

    const QString banner = QStringLiteral("| postsifter v%1 : ANALYSEUR DE COURRIELS |").arg(version());
    QString frame;
    while (frame.size() < banner.size() - 2)
        frame += QLatin1Char('-');
    frame = QLatin1Char('+') + frame + QLatin1Char('+');

    qout << frame << Qt::endl << banner << Qt::endl << frame << Qt::endl;
    qout << QStringLiteral("Analyse en lecture seule de courriels au format EML, par l'équipe postsifter.")
         << Qt::endl << Qt::endl;

    const QStringList files = scanArguments(argc, argv);
    if (files.contains(QStringLiteral("help"))) {
        help();
        return 0;
    }
    if (files.contains(QStringLiteral("version"))) {
        showVersion();
        return 0;
    }
    if (files.isEmpty()) {
        qout << QStringLiteral("Il n'y a aucun fichier à analyser.") << Qt::endl;
        return 0;
    }

    qout << QStringLiteral("Nombre de fichiers à analyser : ") << files.size() << Qt::endl << Qt::endl;

    int failures = 0;
    for (const QString& entry : files) {
        qout << kSeparator << '\n' << entry << '\n' << kSeparator << Qt::endl;
        try {
            std::unique_ptr<MimeMessage> message(EmlParser::parseFile(entry));
            if (!message) {
                ++failures;
                qout << errorLine(entry, missingMessageReason(entry)) << Qt::endl;
                continue;
            }
            printReport(*message);
        } catch (Exception& e) {
            ++failures;
            qout << errorLine(entry, e.detail()) << Qt::endl;
        }
    }
    return -std::min(failures, kMaxReportedFailures);
}
