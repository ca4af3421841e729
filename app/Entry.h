#pragma once

#include <QByteArray>
#include <QString>

/**
 * One input of the file loop: what its frame shows and where its message
 * comes from. An entry whose problem is known before parsing (a directory
 * that could not be read, bytes of an mbox that hold no message) carries
 * the reason instead.
 */
struct Entry
{
    enum class Kind {
        File,        // a message file, read through path
        Data,        // a message already in memory (standard input)
        MboxMessage, // bytes offset..end of the mbox file source
        Problem,     // nothing to parse: problem says why
    };

    Kind kind = Kind::File;
    /** What the frame and the error line show: the path, "-", or "FILE [n]". */
    QString path;
    /** For Kind::Problem: the reason of the error line. */
    QString problem;
    /** For Kind::Data: the message. */
    QByteArray data;
    /** For Kind::MboxMessage: the mbox file, the message's number from 1, and its byte range. */
    QString source;
    qint64 index = 0;
    qint64 offset = -1;
    qint64 end = -1;
};
