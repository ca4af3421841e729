#pragma once

#include "Entry.h"

#include <QByteArray>
#include <QString>

/** What the sources that read directories share: path joining and the entry of a folder that cannot be read. */
namespace DirectoryEntries {

/** directory and name with one "/" between them, as QDirIterator joins them. */
QByteArray join(const QByteArray& directory, const QByteArray& name);
QString join(const QString& directory, const QString& name);

/** A Problem entry for a directory that opendir refused with error (an errno). */
Entry unreadable(const QString& path, int error);

} // namespace DirectoryEntries
