#pragma once

#include "Entry.h"

#include <QList>

/**
 * Where the entries of a run come from, one at a time, so that a source of a
 * million inputs never holds them all. count() is known before the first
 * entry (the report announces it); next() may give fewer or more entries
 * when the input changed in between. next() is called from one thread at a
 * time.
 */
class EntrySource
{
public:
    virtual ~EntrySource() = default;
    virtual qsizetype count() const = 0;
    /** Fills entry with the next input; false when there is none left. */
    virtual bool next(Entry* entry) = 0;
};

/** Entries already listed: a named file, standard input, a Maildir. */
class ListSource : public EntrySource
{
public:
    explicit ListSource(QList<Entry> entries)
        : m_entries(std::move(entries))
    {
    }
    qsizetype count() const override { return m_entries.size(); }
    bool next(Entry* entry) override
    {
        if (m_next >= m_entries.size())
            return false;
        // Handed over: the list does not keep what it gave.
        *entry = std::move(m_entries[m_next++]);
        return true;
    }

private:
    QList<Entry> m_entries;
    qsizetype m_next = 0;
};
