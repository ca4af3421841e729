#pragma once

#include "Entry.h"

#include <QByteArray>
#include <QList>
#include <QString>

/**
 * The messages of a Unix mbox file, found by GMime's parser in mbox mode in
 * one pass that keeps only their offsets: memory does not grow with the size
 * of the file. Each message is an entry framed "FILE [n]", n from 1. Bytes
 * that GMime skips before the first "From " line, or cannot read after the
 * last message, become Problem entries, so that nothing is lost silently.
 */
class MboxSource
{
public:
    /**
     * The entries of the mbox at path. *problem is set, and nothing is
     * returned, when the file cannot be opened at all.
     */
    static QList<Entry> list(const QString& path, QString* problem);

    /**
     * The message of an mbox entry without its "From " line and the empty
     * line that sets it apart from the next, read from the
     * file. Returns false and sets *reason when it cannot be read.
     */
    static bool read(const Entry& entry, QByteArray* message, QString* reason);
};
