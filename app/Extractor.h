#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class MimeMessage;
class MimePart;

namespace plico {
class OrderedJson;
}

/** One part written to disk. */
struct ExtractedPart
{
    /**
     * Place of the part in the structure drawing's pre-order; the root part
     * is 1. 0 for a part inside an embedded message (see path).
     */
    int position = 0;
    /**
     * Place of the part through the embedded messages: {P} for a top-level
     * part, {P, M} for the M-th part (pre-order, root = 1) of the message
     * embedded at P, and so on.
     */
    QList<int> path;
    /** "<entry folder>/<file name>", relative to the extraction directory, "/"-separated. */
    QString relativePath;
    /** Bytes written: the whole transfer-decoded content. */
    qint64 size = 0;
    /** SHA-256 of those bytes, lower-case hexadecimal. */
    QByteArray sha256Hex;

    /** path as "3", "3.2", "3.2.1". */
    QString pathText() const;
};

/** What one extract() call did. */
struct ExtractionResult
{
    /** The written parts, in pre-order. */
    QList<ExtractedPart> written;
    /** One French line per part that could not be written; no line feeds. */
    QStringList errors;

    /** True when a part was lost: the input counts as failed. */
    bool failed() const { return !errors.isEmpty(); }
    /** Position (pre-order, root = 1) -> relative path, for the written top-level parts only. */
    QHash<int, QString> pathsByPosition() const;
    /** The relative path of the top-level part at position; null when it was not written. */
    QString pathForPosition(int position) const;
    /** The relative path of the part at path (see ExtractedPart::path); null when it was not written. */
    QString pathForPath(const QList<int>& path) const;
};

/**
 * Writes the attachments of messages below one directory, each message into
 * a folder of its own, without ever leaving that directory.
 *
 * Every name below the directory comes from the sender or the input and is
 * made safe first (safeComponent). Folders and files are made relative to a
 * descriptor of the directory with O_NOFOLLOW and, for files, O_CREAT|O_EXCL:
 * a planted symbolic link is never followed and no existing file is ever
 * replaced; a name already taken gets " (2)", " (3)", ... before its
 * extension. Folders are 0700 and files 0600 whatever the umask.
 *
 * After open(), extract() may run from several threads at once on different
 * messages: the only shared state is the directory descriptor, which is not
 * changed until destruction. Nothing here throws; errors are returned.
 */
class Extractor
{
public:
    /** Names longer than this many UTF-8 bytes are shortened (the usual NAME_MAX). */
    static constexpr int kMaxNameBytes = 255;
    /** An extension (dot included) longer than this is not kept apart when shortening. */
    static constexpr int kMaxExtensionBytes = 16;

    /** dir: the user's choice of directory; nothing is touched before open(). */
    explicit Extractor(const QString& dir);
    /** Closes the directory descriptor. */
    ~Extractor();
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;

    /**
     * Creates the directory if it is missing (mode 0700; its parent must
     * exist) and opens it. A symbolic link as the directory itself is
     * followed: that path is the user's. On failure returns false and, when
     * error is not null, sets it to a French line.
     */
    bool open(QString* error);
    bool isOpen() const { return m_dirFd >= 0; }

    /**
     * Writes every leaf part of message that has a file name or an
     * "attachment" disposition (any case) into a new folder named after
     * entryName (safeComponent; "message" when nothing is left); a folder
     * already present gives " (2)", ... so that two calls never share one.
     * No folder is made when there is nothing to write. A part that cannot
     * be written leaves no file and one line in errors; the others are still
     * written. Requires open(); otherwise every wanted part is an error.
     *
     * The model holds no embedded message: a message/rfc822 part is an empty
     * leaf here and nothing inside it is reached. extractData() and
     * extractFile() do reach it.
     */
    ExtractionResult extract(MimeMessage& message, const QString& entryName) const;

    /**
     * As extract(), from the message's own bytes, parsed here with GMime's
     * defaults (as EmlParser does, so top-level positions are the
     * drawing's), and descending into embedded messages: a part inside the
     * message embedded at top-level position P is wanted by the same rules
     * and, without a file name, named "part-P.M" (M its pre-order place in
     * that message, root = 1; "part-P.M.K" one level deeper). An embedded
     * message that is itself wanted is written as GMime writes it, named
     * from its file name or "part-P.eml". Its GMime objects live and die in
     * the call, so calls on several threads share nothing. Bytes from which
     * GMime builds no message give an empty result.
     */
    ExtractionResult extractData(const QByteArray& data, const QString& entryName) const;
    /**
     * extractData() on the file at path (the user's input, read as it is);
     * a file that cannot be opened gives one line in errors and no folder.
     */
    ExtractionResult extractFile(const QString& path, const QString& entryName) const;

    /**
     * Adds "extracted": "<relative path>" to the part object of each part of
     * result in object, a message object of plico::inspectFileOrdered() or
     * inspectDataOrdered() for the same input: right after "sha256", or
     * after "size" where there is no digest. Parts are matched by their
     * path, counted in pre-order over "parts" and "children" and, below an
     * embedded message's part, afresh over its "message"'s "parts". An
     * object without "parts" (an error object) and paths it does not hold
     * are left alone.
     */
    static void annotate(plico::OrderedJson& object, const ExtractionResult& result);

    /** True for a leaf with a file name or a disposition of "attachment" (any case). */
    static bool isWanted(MimePart& part);

    /**
     * name without control characters (C0, DEL, C1, NUL), bidirectional
     * controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069), line
     * and paragraph separators or lone surrogates, then cut to its last
     * component ("/" and "\" both separate), then without leading dots.
     * Empty when nothing is left (so "." and ".." give empty). Not shortened.
     */
    static QString safeComponent(const QString& name);

    /**
     * The file name for the part at position (pre-order, root = 1), before
     * any " (n)": safeComponent of its file name, or "part-N" when that is
     * empty; a part without a file name gets "part-N" plus the preferred
     * extension of its content type where the MIME database knows one.
     * Not shortened.
     */
    static QString baseNameFor(MimePart& part, int position);
    /**
     * baseNameFor with the fallback "part-" plus path written "P.M.K"; an
     * unnamed embedded message (message/rfc822, message/global or
     * message/news, the types GMime reads as one) gets ".eml".
     */
    static QString baseNameFor(MimePart& part, const QList<int>& path);

    /**
     * base with " (n)" before its extension when n > 1, shortened to at most
     * kMaxNameBytes UTF-8 bytes by cutting before the extension (kept when
     * at most kMaxExtensionBytes long), never inside a UTF-8 sequence or a
     * surrogate pair.
     */
    static QString numberedName(const QString& base, int n);

    /** "Pièce extraite : <path> (<size> octets, sha256 <hex>)", no line feed. */
    static QString formatLine(const ExtractedPart& part);

    /**
     * Low-level step of extract(), public for tests: creates a new file
     * under directoryFd (numberedName(base, 1), then 2, ... while the name is
     * taken) with O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, and writes bytes.
     * Returns the name used; on failure returns a null string, removes what
     * it created and sets *reason (French, not null) to why.
     */
    static QString writeNewFile(int directoryFd, const QString& base, const QByteArray& bytes, QString* reason);

private:
    QString m_dir;
    int m_dirFd = -1;
};
