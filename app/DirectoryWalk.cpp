#include "DirectoryWalk.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace {

struct Walk
{
    bool recursive = false;
    QList<Entry> decodable;
    QList<Entry> undecodable;

    void directory(const QByteArray& path, const QString& text, bool undecodableAbove);
};

QByteArray join(const QByteArray& directory, const QByteArray& name)
{
    return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

QString join(const QString& directory, const QString& name)
{
    return directory.endsWith(QLatin1Char('/')) ? directory + name : directory + QLatin1Char('/') + name;
}

bool hasMessageExtension(const QByteArray& name)
{
    return name.size() >= 4 && name.right(4).toLower() == ".eml";
}

QString unreadableReason(int error)
{
    if (error == EACCES || error == EPERM)
        return QStringLiteral("répertoire illisible");
    return QStringLiteral("répertoire illisible : %1").arg(QString::fromLocal8Bit(std::strerror(error)));
}

void Walk::directory(const QByteArray& path, const QString& text, bool undecodableAbove)
{
    QList<QByteArray> names;
    QList<unsigned char> types;
    {
        DIR* dir = ::opendir(path.constData());
        if (!dir) {
            Entry entry;
            entry.kind = Entry::Kind::Problem;
            entry.path = text;
            entry.problem = unreadableReason(errno);
            (undecodableAbove ? undecodable : decodable).append(entry);
            return;
        }
        while (const dirent* item = ::readdir(dir)) {
            // Hidden entries, "." and ".." included, are not listed.
            if (item->d_name[0] == '.')
                continue;
            names.append(QByteArray(item->d_name));
            types.append(item->d_type);
        }
        ::closedir(dir);
    }

    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray& name = names.at(i);
        const QByteArray childPath = join(path, name);
        const QString decodedName = QFile::decodeName(name);
        const bool undecodableName = undecodableAbove || decodedName.toUtf8() != name;
        unsigned char type = types.at(i);
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::lstat(childPath.constData(), &info) != 0)
                continue;
            type = S_ISDIR(info.st_mode)   ? DT_DIR
                   : S_ISLNK(info.st_mode) ? DT_LNK
                   : S_ISREG(info.st_mode) ? DT_REG
                                           : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (recursive)
                directory(childPath, join(text, decodedName), undecodableName);
            continue;
        }
        if (!hasMessageExtension(name))
            continue;
        if (type == DT_LNK) {
            // A link counts when it leads to a regular file.
            struct stat info;
            if (::stat(childPath.constData(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
        } else if (type != DT_REG) {
            continue;
        }
        Entry entry;
        entry.path = join(text, decodedName);
        (undecodableName ? undecodable : decodable).append(entry);
    }
}

} // namespace

QList<Entry> DirectoryWalk::list(const QString& directory, bool recursive)
{
    Walk walk;
    walk.recursive = recursive;
    walk.directory(QFile::encodeName(directory), directory, false);
    return walk.decodable + walk.undecodable;
}
