#include "DirectoryEntries.h"

#include <cerrno>
#include <cstring>

namespace DirectoryEntries {

QByteArray join(const QByteArray& directory, const QByteArray& name)
{
    return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

QString join(const QString& directory, const QString& name)
{
    return directory.endsWith(QLatin1Char('/')) ? directory + name : directory + QLatin1Char('/') + name;
}

Entry unreadable(const QString& path, int error)
{
    Entry entry;
    entry.kind = Entry::Kind::Problem;
    entry.path = path;
    // Permission is the common case and says it all; anything else keeps
    // the system's word.
    entry.problem = error == EACCES || error == EPERM
                        ? QStringLiteral("répertoire illisible")
                        : QStringLiteral("répertoire illisible : %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    return entry;
}

} // namespace DirectoryEntries
