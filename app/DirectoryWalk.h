#pragma once

#include "Entry.h"

#include <QList>
#include <QString>

/**
 * The message files of a directory: every regular file (or link to one)
 * whose name ends in ".eml", whatever its case, hidden entries left out,
 * links to directories not followed. Entries come in the order the file
 * system lists them, a subdirectory's files where the subdirectory is met.
 * Files whose name (or a parent's name) is not UTF-8 come last, so that they
 * are reported rather than lost. A subdirectory that cannot be read becomes
 * a Problem entry.
 *
 * Each directory is read whole and closed before the walk descends, so the
 * depth of the tree does not depend on the open-file limit.
 */
class DirectoryWalk
{
public:
    static QList<Entry> list(const QString& directory, bool recursive);
};
