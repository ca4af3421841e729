#pragma once

#include "EntrySource.h"

#include <QByteArray>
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
 * The walk is streamed: a first walk counts, then entries are found as they
 * are asked for. Each directory is read whole and closed before the walk
 * descends, so neither the depth of the tree nor its size depends on the
 * open-file limit, and memory follows the largest directory, not the tree.
 */
class DirectoryWalk : public EntrySource
{
public:
    DirectoryWalk(const QString& directory, bool recursive);

    qsizetype count() const override { return m_count; }
    bool next(Entry* entry) override;

    /** Every entry at once, for a caller that wants the list. */
    static QList<Entry> list(const QString& directory, bool recursive);

private:
    struct Frame
    {
        QByteArray path;
        QString text;
        bool undecodable = false;
        QList<QByteArray> names;
        QList<unsigned char> types;
        qsizetype next = 0;
        bool opened = false;
    };

    void restart();
    // The next entry of the current pass; false when the pass is over.
    bool step(Entry* entry, bool undecodablePass);

    QString m_directory;
    bool m_recursive;
    qsizetype m_count = 0;
    bool m_undecodablePass = false;
    QList<Frame> m_stack;
};
