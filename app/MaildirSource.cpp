#include "MaildirSource.h"

#include "DirectoryEntries.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The names in directory, sorted bytewise, hidden ones left out. Returns
// false with errno set when the directory cannot be read.
bool names(const QByteArray& directory, QList<QByteArray>* out)
{
    DIR* dir = ::opendir(directory.constData());
    if (!dir)
        return false;
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] != '.')
            out->append(QByteArray(item->d_name));
    }
    ::closedir(dir);
    std::sort(out->begin(), out->end());
    return true;
}

bool isDirectory(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

void listMessages(const QByteArray& folder, QList<Entry>& entries)
{
    for (const char* sub : {"cur", "new"}) {
        const QByteArray directory = DirectoryEntries::join(folder, sub);
        if (!isDirectory(directory))
            continue;
        QList<QByteArray> files;
        if (!names(directory, &files)) {
            entries.append(DirectoryEntries::unreadable(QFile::decodeName(directory), errno));
            continue;
        }
        for (const QByteArray& name : files) {
            const QByteArray path = DirectoryEntries::join(directory, name);
            struct stat info;
            // A link counts when it leads to a regular file.
            if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            Entry entry;
            entry.path = QFile::decodeName(path);
            entries.append(entry);
        }
    }
}

} // namespace

QList<Entry> MaildirSource::list(const QString& directory)
{
    QList<Entry> entries;
    const QByteArray top = QFile::encodeName(directory);
    listMessages(top, entries);

    // Maildir++ subfolders are the top folder's entries whose names start
    // with a dot (but are not "." or "..").
    DIR* dir = ::opendir(top.constData());
    if (!dir) {
        entries.append(DirectoryEntries::unreadable(QFile::decodeName(top), errno));
        return entries;
    }
    QList<QByteArray> subfolders;
    while (const dirent* item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (name.size() > 1 && name.startsWith('.') && name != "..")
            subfolders.append(name);
    }
    ::closedir(dir);
    std::sort(subfolders.begin(), subfolders.end());
    for (const QByteArray& name : subfolders) {
        const QByteArray folder = DirectoryEntries::join(top, name);
        if (isDirectory(folder))
            listMessages(folder, entries);
    }
    return entries;
}
