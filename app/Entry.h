#pragma once

#include <QString>

/**
 * One input of the file loop: what its frame shows and where its message
 * comes from. An entry whose problem is known before parsing (a directory
 * that could not be read) carries the reason instead.
 */
struct Entry
{
    enum class Kind {
        File,    // a message file, read through its path
        Problem, // nothing to parse: problem says why
    };

    Kind kind = Kind::File;
    /** The path as the frame and the error line show it. */
    QString path;
    /** For Kind::Problem: the reason of the error line. */
    QString problem;
};
