#include "MboxSource.h"

#include <QFile>

#include <gmime/gmime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

template<typename T>
struct Unref
{
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// True when the bytes [from, to) of fd hold anything but white space.
bool holdsText(int fd, qint64 from, qint64 to)
{
    char buffer[4096];
    while (from < to) {
        const ssize_t got = ::pread(fd, buffer, size_t(std::min<qint64>(sizeof buffer, to - from)), from);
        if (got <= 0)
            return got < 0;
        for (ssize_t i = 0; i < got; ++i) {
            // Not strchr: it would find the terminator, and take NUL for blank.
            const char c = buffer[i];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return true;
        }
        from += got;
    }
    return false;
}

// The offset of the first line at or after from (from itself only if a
// line starts there) that begins with "From "; to when there is none.
qint64 nextFromLine(int fd, qint64 from, qint64 to)
{
    static const char kFrom[] = "From ";
    constexpr qint64 kFromLength = sizeof kFrom - 1;
    char buffer[4096];
    // Whether the byte before buffer[0] ended a line.
    char before = 0;
    if (from > 0 && ::pread(fd, &before, 1, from - 1) != 1)
        return to;
    bool lineStart = from == 0 || before == '\n';
    while (from < to) {
        const ssize_t got = ::pread(fd, buffer, size_t(std::min<qint64>(sizeof buffer, to - from)), from);
        if (got <= 0)
            return to;
        ssize_t i = 0;
        for (; i < got; ++i) {
            if (lineStart) {
                // A line start too near the end of the block to hold "From ":
                // the next block starts there.
                if (i > 0 && got - i < kFromLength && from + got < to)
                    break;
                if (got - i >= kFromLength && std::memcmp(buffer + i, kFrom, size_t(kFromLength)) == 0)
                    return from + i;
            }
            lineStart = buffer[i] == '\n';
        }
        from += i;
    }
    return to;
}

} // namespace

MboxSource::MboxSource(const QString& path, QString* problem)
    : m_path(path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *problem = systemError(errno);
        return;
    }
    // The stream owns fd and closes it.
    std::unique_ptr<GMimeStream, Unref<GMimeStream>> stream(g_mime_stream_fs_new(fd));
    std::unique_ptr<GMimeParser, Unref<GMimeParser>> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MBOX);

    const qint64 size = g_mime_stream_length(stream.get());
    qint64 index = 0;
    qint64 messages = 0;
    qint64 readUpTo = 0;
    bool firstMarker = true;
    while (!g_mime_parser_eos(parser.get())) {
        std::unique_ptr<GMimeMessage, Unref<GMimeMessage>> message(
            g_mime_parser_construct_message(parser.get(), nullptr));
        const qint64 marker = g_mime_parser_get_mbox_marker_offset(parser.get());
        // No further "From " line: what is left is judged after the loop.
        if (!message && (marker < 0 || marker < readUpTo))
            break;
        if (firstMarker && marker > 0 && holdsText(fd, 0, marker))
            m_spans.push_back({Entry::Kind::Problem, 0, 0, marker,
                               QStringLiteral("%1 octets avant la première ligne « From » ignorés").arg(marker)});
        firstMarker = false;
        if (!message) {
            // A "From " line with no header after it (an unescaped "From " in
            // a body): GMime stops there for good. Those bytes become an
            // error entry and reading starts again at the next "From " line,
            // so that the messages after it are not lost.
            const qint64 next = nextFromLine(fd, marker + 1, size);
            m_spans.push_back({Entry::Kind::Problem, ++index, marker, next,
                               QStringLiteral("octets %1 à %2 illisibles : aucun en-tête après la ligne « From »")
                                   .arg(marker)
                                   .arg(next)});
            readUpTo = next;
            if (next >= size || g_mime_stream_seek(stream.get(), next, GMIME_STREAM_SEEK_SET) != next)
                break;
            g_mime_parser_init_with_stream(parser.get(), stream.get());
            continue;
        }
        const qint64 end = g_mime_parser_tell(parser.get());
        m_spans.push_back({Entry::Kind::MboxMessage, ++index, marker, end, QString()});
        ++messages;
        readUpTo = end;
    }
    if (messages == 0 && size > 0) {
        // Nothing in the file reads as a message: one error for the file,
        // whatever GMime stumbled on on the way.
        m_spans = {
            {Entry::Kind::Problem, 0, -1, -1, QStringLiteral("aucun message mbox n'a pu être lu dans ce fichier")}};
    } else if (messages > 0 && readUpTo < size && holdsText(fd, readUpTo, size)) {
        m_spans.push_back(
            {Entry::Kind::Problem, index + 1, readUpTo, size,
             QStringLiteral("octets %1 à %2 illisibles après le dernier message").arg(readUpTo).arg(size)});
    }
}

bool MboxSource::next(Entry* entry)
{
    if (m_next >= m_spans.size())
        return false;
    const Span& span = m_spans[m_next++];
    *entry = Entry();
    entry->kind = span.kind;
    entry->path = span.index > 0 ? QStringLiteral("%1 [%2]").arg(m_path).arg(span.index) : m_path;
    entry->problem = span.problem;
    // An error for the whole file (no message in it) has no place in it.
    if (span.offset >= 0) {
        entry->source = m_path;
        entry->index = span.index;
        entry->offset = span.offset;
        entry->end = span.end;
    }
    return true;
}

bool MboxSource::read(const Entry& entry, QByteArray* message, QString* reason)
{
    QFile file(entry.source);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("boîte mbox illisible : %1").arg(file.errorString());
        return false;
    }
    if (!file.seek(entry.offset)) {
        *reason = QStringLiteral("boîte mbox tronquée depuis l'analyse");
        return false;
    }
    QByteArray bytes = file.read(entry.end - entry.offset);
    if (bytes.size() != entry.end - entry.offset) {
        *reason = QStringLiteral("boîte mbox tronquée depuis l'analyse");
        return false;
    }
    // The "From " line belongs to the mailbox, not to the message.
    const qsizetype lineEnd = bytes.indexOf('\n');
    bytes.remove(0, lineEnd < 0 ? bytes.size() : lineEnd + 1);
    // Nor does the empty line that mbox writers put after each message, to
    // set the next "From " line apart (RFC 4155, section 2): without this
    // the message would end with one line break more than it was written with.
    if (bytes.endsWith("\r\n\r\n"))
        bytes.chop(2);
    else if (bytes.endsWith("\n\n"))
        bytes.chop(1);
    *message = std::move(bytes);
    return true;
}
