#pragma once

#include "EntrySource.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

/**
 * The messages of a Unix mbox file, found by GMime's parser in mbox mode in
 * one pass that keeps only their offsets: memory does not grow with the size
 * of the file. Each message is an entry framed "FILE [n]", n from 1. Bytes
 * that GMime skips before the first "From " line, or cannot read after the
 * last message, become Problem entries, so that nothing is lost silently.
 */
class MboxSource : public EntrySource
{
public:
    /**
     * Reads the mbox at path once, keeping the place of each message.
     * *problem is set, and the source is empty, when the file cannot be
     * opened at all.
     */
    MboxSource(const QString& path, QString* problem);

    qsizetype count() const override { return qsizetype(m_spans.size()); }
    bool next(Entry* entry) override;

    /**
     * The message of an mbox entry without its "From " line, read from the
     * file. Returns false and sets *reason when it cannot be read.
     */
    static bool read(const Entry& entry, QByteArray* message, QString* reason);

private:
    // One message, or bytes that hold none, of the file: a few words each,
    // so that a mailbox of a million messages stays small.
    struct Span
    {
        Entry::Kind kind;
        qint64 index;  // from 1; 0 for what comes before the first message
        qint64 offset; // -1 for an error about the whole file
        qint64 end;
        QString problem;
    };

    QString m_path;
    std::vector<Span> m_spans;
    size_t m_next = 0;
};
