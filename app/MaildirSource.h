#pragma once

#include "Entry.h"

#include <QList>
#include <QString>

/**
 * The message files of a Maildir: cur/ and new/ of the folder itself and of
 * every Maildir++ subfolder (".Sent", ".Archive.2024", ...), whatever the
 * file names; tmp/ is never read, since files there are still being
 * delivered. Folders come in name order (the top folder first), then cur/
 * before new/, then files in name order, so that two runs list the same
 * order. A folder that cannot be read becomes a Problem entry.
 */
class MaildirSource
{
public:
    static QList<Entry> list(const QString& directory);
};
