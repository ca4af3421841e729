#include "Extractor.h"

#include "EmlParser.h"
#include "MimeMessage.h"
#include "MimePart.h"
#include "OrderedJson.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>

#include <gmime/gmime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;
// A folder or file name taken this many times over is someone playing games.
constexpr int kMaxNumber = 10000;

// Closes a descriptor on every way out.
class FdGuard
{
public:
    explicit FdGuard(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor over, for a close() whose result is checked.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The reason for errno in French. strerror() would follow the locale and is
// not safe from several threads, so the usual cases are worded here.
QString reasonFor(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("plus de place sur le périphérique");
    case EDQUOT:
        return QStringLiteral("quota de disque dépassé");
    case EFBIG:
        return QStringLiteral("fichier trop gros");
    case EINVAL:
        return QStringLiteral("nom refusé par le système de fichiers");
    case EILSEQ:
        return QStringLiteral("nom refusé par le système de fichiers (encodage)");
    case ENAMETOOLONG:
        return QStringLiteral("nom trop long");
    case EACCES:
        return QStringLiteral("permission refusée");
    case EPERM:
        return QStringLiteral("opération non permise");
    case EROFS:
        return QStringLiteral("système de fichiers en lecture seule");
    case ELOOP:
        return QStringLiteral("lien symbolique refusé");
    case ENOTDIR:
        return QStringLiteral("ce n'est pas un dossier");
    case ENOENT:
        return QStringLiteral("fichier ou dossier introuvable");
    case EEXIST:
        return QStringLiteral("le nom existe déjà");
    case EIO:
        return QStringLiteral("erreur d'entrée-sortie");
    case EMLINK:
        return QStringLiteral("trop de liens");
    case ENOMEM:
        return QStringLiteral("mémoire insuffisante");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("trop de fichiers ouverts");
    case EBADF:
        return QStringLiteral("dossier d'extraction non ouvert");
    default:
        break;
    }
    const char* name = ::strerrorname_np(error);
    return QStringLiteral("erreur système %1 (%2)")
        .arg(QString::number(error), name ? QString::fromLatin1(name) : QStringLiteral("?"));
}

bool isDropped(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c == 0x061C || c == 0x200E || c == 0x200F)
        return true;
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return true;
    // A line or paragraph separator would split the printed line for
    // readers that honour Unicode line breaks.
    return c == 0x2028 || c == 0x2029;
}

int utf8Length(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

// Calls visit(code point, number of QChars) for each code point of text,
// a lone surrogate counted as one unit of its own (code point 0xFFFF'FFFF).
template<typename Visit>
void forEachCodePoint(const QString& text, Visit visit)
{
    constexpr char32_t kLone = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (!visit(QChar::surrogateToUcs4(c, text.at(i + 1)), 2))
                return;
            ++i;
        } else if (c.isSurrogate()) {
            if (!visit(kLone, 1))
                return;
        } else if (!visit(c.unicode(), 1)) {
            return;
        }
    }
}

int utf8Length(const QString& text)
{
    int bytes = 0;
    forEachCodePoint(text, [&bytes](char32_t c, int) {
        bytes += utf8Length(c);
        return true;
    });
    return bytes;
}

// The longest start of text that fits in maxBytes of UTF-8, whole code points only.
QString leftUtf8(const QString& text, int maxBytes)
{
    int bytes = 0;
    qsizetype units = 0;
    forEachCodePoint(text, [&](char32_t c, int width) {
        if (bytes + utf8Length(c) > maxBytes)
            return false;
        bytes += utf8Length(c);
        units += width;
        return true;
    });
    return text.left(units);
}

QString pathText(const QList<int>& path)
{
    QStringList numbers;
    numbers.reserve(path.size());
    for (const int number : path)
        numbers.append(QString::number(number));
    return numbers.join(QLatin1Char('.'));
}

QString partError(const QList<int>& path, const QString& name, const QString& reason)
{
    // One arg() call: a "%1" in a name must not be substituted again.
    return QStringLiteral("extraction impossible de la pièce %1 (%2) : %3").arg(pathText(path), name, reason);
}

// Makes a new folder under dirFd named numberedName(base, n) for the first
// free n and opens it. Returns the descriptor (or -1 with *reason set) and
// the name used in *name.
int makeNewFolder(int dirFd, const QString& base, QString* name, QString* reason)
{
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate = Extractor::numberedName(base, n);
        const QByteArray encoded = candidate.toUtf8();
        if (::mkdirat(dirFd, encoded.constData(), kDirMode) != 0) {
            if (errno == EEXIST)
                continue;
            *reason = reasonFor(errno);
            return -1;
        }
        // Between mkdirat and here the folder may have been swapped for a
        // link: O_NOFOLLOW refuses it rather than writing through it.
        FdGuard fd(::openat(dirFd, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0 || ::fchmod(fd.get(), kDirMode) != 0) {
            *reason = reasonFor(errno);
            return -1;
        }
        *name = candidate;
        return fd.release();
    }
    *reason = QStringLiteral("aucun nom libre");
    return -1;
}

// Writes all of bytes to fd, through short writes and interruptions.
bool writeAll(int fd, const QByteArray& bytes, int* error)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, data, static_cast<size_t>(left));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (done == 0) {
            // No progress and no error: report it rather than spin.
            *error = EIO;
            return false;
        }
        data += done;
        left -= done;
    }
    return true;
}

// Owns one GObject reference for a scope; takes over the one it is given.
template<typename T>
class GRef
{
public:
    explicit GRef(T* object = nullptr)
        : m_object(object)
    {
    }
    ~GRef()
    {
        if (m_object)
            g_object_unref(m_object);
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    T* get() const { return m_object; }

private:
    T* m_object;
};

// One part to write: where it is, its name before " (n)", and how to get
// its bytes (an embedded message is written out only when its turn comes).
struct Wanted
{
    QList<int> path;
    QString base;
    std::function<QByteArray()> content;
};

void collect(const std::shared_ptr<MimePart>& part, int* position, QList<Wanted>& wanted)
{
    const int mine = ++*position;
    if (Extractor::isWanted(*part))
        wanted.append({{mine}, Extractor::baseNameFor(*part, mine), [part] { return part->content(); }});
    const QList<std::shared_ptr<MimePart>> children = part->children();
    for (const auto& child : children) {
        if (child)
            collect(child, position, wanted);
    }
}

// GMime's file name of an object (the disposition's filename, else the
// content type's name), as g_mime_part_get_filename() finds it for a leaf.
QString gmimeFilename(GMimeObject* object)
{
    const char* name = nullptr;
    if (GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object))
        name = g_mime_content_disposition_get_parameter(disposition, "filename");
    if (!name) {
        if (GMimeContentType* type = g_mime_object_get_content_type(object))
            name = g_mime_content_type_get_parameter(type, "name");
    }
    return name ? QString::fromUtf8(name) : QString();
}

// The embedded message as GMime writes it.
QByteArray messageBytes(GMimeMessage* message)
{
    if (!message)
        return QByteArray();
    GRef<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    if (!bytes || bytes->len == 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
}

void collectMessage(GMimeMessage* message, const QList<int>& prefix, QList<Wanted>& wanted);

// The GMime tree in the model's pre-order (EmlParser makes one model part
// per object, a multipart's children in order, an embedded message a leaf),
// so positions here are the drawing's.
void collectObject(GMimeObject* object, const QList<int>& prefix, int* position, QList<Wanted>& wanted)
{
    if (!object)
        return;
    QList<int> path = prefix;
    path.append(++*position);
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        // Without children the model sees a leaf, and may want it.
        if (count == 0) {
            const std::shared_ptr<MimePart> part = EmlParser::parseObject(object);
            if (Extractor::isWanted(*part))
                wanted.append({path, Extractor::baseNameFor(*part, path), [] { return QByteArray(); }});
        }
        for (int i = 0; i < count; ++i)
            collectObject(g_mime_multipart_get_part(multipart, i), prefix, position, wanted);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        // parseObject gives no file name for it: only leaves have one in the model.
        const std::shared_ptr<MimePart> part = EmlParser::parseObject(object);
        const QString filename = gmimeFilename(object);
        if (!filename.isNull())
            part->setFilename(filename);
        GMimeMessage* embedded = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (Extractor::isWanted(*part))
            wanted.append({path, Extractor::baseNameFor(*part, path), [embedded] { return messageBytes(embedded); }});
        collectMessage(embedded, path, wanted);
        return;
    }
    // A leaf: the model's own part for it, so names and bytes are the model's.
    const std::shared_ptr<MimePart> part = EmlParser::parseObject(object);
    if (Extractor::isWanted(*part))
        wanted.append({path, Extractor::baseNameFor(*part, path), [part] { return part->content(); }});
}

void collectMessage(GMimeMessage* message, const QList<int>& prefix, QList<Wanted>& wanted)
{
    if (!message)
        return;
    int position = 0;
    collectObject(g_mime_message_get_mime_part(message), prefix, &position, wanted);
}

// Pre-order over one message object's "parts" for annotate().
void annotateParts(plico::OrderedJson& part, const QList<int>& prefix, int* position,
                   const QHash<QString, QString>& paths)
{
    if (part.kind() != plico::OrderedJson::Kind::Object)
        return;
    QList<int> path = prefix;
    path.append(++*position);
    const auto found = paths.constFind(pathText(path));
    if (found != paths.constEnd()) {
        const QString key = QStringLiteral("extracted");
        if (!part.insertAfter(QStringLiteral("sha256"), key, found.value()))
            part.insertAfter(QStringLiteral("size"), key, found.value());
    }
    if (plico::OrderedJson* children = part.value(QStringLiteral("children"))) {
        if (children->kind() == plico::OrderedJson::Kind::Array) {
            for (qsizetype i = 0; i < children->size(); ++i)
                annotateParts(children->at(i), prefix, position, paths);
        }
    }
    if (plico::OrderedJson* message = part.value(QStringLiteral("message"))) {
        if (plico::OrderedJson* parts = message->value(QStringLiteral("parts"))) {
            int inner = 0;
            annotateParts(*parts, path, &inner, paths);
        }
    }
}

// The parts of one message to write, in the order of wanted.
ExtractionResult writeWanted(int dirFd, const QList<Wanted>& wanted, const QString& entryName)
{
    ExtractionResult result;
    if (wanted.isEmpty())
        return result;

    auto failAll = [&](const QString& reason) {
        for (const Wanted& part : wanted)
            result.errors.append(partError(part.path, Extractor::numberedName(part.base, 1), reason));
        return result;
    };
    if (dirFd < 0)
        return failAll(reasonFor(EBADF));

    QString entryBase = Extractor::safeComponent(entryName);
    if (entryBase.isEmpty())
        entryBase = QStringLiteral("message");
    QString folder;
    QString reason;
    const FdGuard entryFd(makeNewFolder(dirFd, entryBase, &folder, &reason));
    if (entryFd.get() < 0)
        return failAll(QStringLiteral("dossier %1 : %2").arg(Extractor::numberedName(entryBase, 1), reason));

    for (const Wanted& part : wanted) {
        const QByteArray content = part.content();
        const QString name = Extractor::writeNewFile(entryFd.get(), part.base, content, &reason);
        if (name.isNull()) {
            result.errors.append(partError(part.path, Extractor::numberedName(part.base, 1), reason));
            continue;
        }
        ExtractedPart done;
        done.position = part.path.size() == 1 ? part.path.first() : 0;
        done.path = part.path;
        done.relativePath = folder + QLatin1Char('/') + name;
        done.size = content.size();
        done.sha256Hex = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        result.written.append(done);
    }
    return result;
}

ExtractionResult extractStream(int dirFd, GMimeStream* source, const QString& entryName)
{
    GRef<GMimeStream> stream(source);
    if (!stream.get())
        return ExtractionResult();
    // As EmlParser reads a message: GMime's default options.
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    QList<Wanted> wanted;
    collectMessage(message.get(), {}, wanted);
    return writeWanted(dirFd, wanted, entryName);
}

} // namespace

QString ExtractedPart::pathText() const
{
    return ::pathText(path);
}

QHash<int, QString> ExtractionResult::pathsByPosition() const
{
    QHash<int, QString> paths;
    for (const ExtractedPart& part : written) {
        if (part.position > 0)
            paths.insert(part.position, part.relativePath);
    }
    return paths;
}

QString ExtractionResult::pathForPosition(int position) const
{
    for (const ExtractedPart& part : written) {
        if (part.position > 0 && part.position == position)
            return part.relativePath;
    }
    return QString();
}

QString ExtractionResult::pathForPath(const QList<int>& path) const
{
    for (const ExtractedPart& part : written) {
        if (part.path == path)
            return part.relativePath;
    }
    return QString();
}

Extractor::Extractor(const QString& dir)
    : m_dir(dir)
{
}

Extractor::~Extractor()
{
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

bool Extractor::open(QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("dossier d'extraction [%1] inaccessible : %2").arg(m_dir, reason);
        return false;
    };
    if (m_dirFd >= 0) {
        ::close(m_dirFd);
        m_dirFd = -1;
    }
    if (m_dir.isEmpty())
        return fail(QStringLiteral("chemin vide"));
    const QByteArray path = QFile::encodeName(m_dir);
    bool created = false;
    if (::mkdir(path.constData(), kDirMode) == 0)
        created = true;
    else if (errno != EEXIST)
        return fail(reasonFor(errno));
    FdGuard fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return fail(reasonFor(errno));
    // The umask may have taken bits from a new directory; one that was
    // already there keeps the mode its owner gave it.
    if (created && ::fchmod(fd.get(), kDirMode) != 0)
        return fail(reasonFor(errno));
    m_dirFd = fd.release();
    return true;
}

ExtractionResult Extractor::extract(MimeMessage& message, const QString& entryName) const
{
    QList<Wanted> wanted;
    int position = 0;
    if (const std::shared_ptr<MimePart> root = message.rootPart())
        collect(root, &position, wanted);
    return writeWanted(m_dirFd, wanted, entryName);
}

ExtractionResult Extractor::extractData(const QByteArray& data, const QString& entryName) const
{
    if (data.isEmpty())
        return ExtractionResult();
    // The memory stream keeps its own copy of the bytes.
    return extractStream(m_dirFd, g_mime_stream_mem_new_with_buffer(data.constData(), static_cast<size_t>(data.size())),
                         entryName);
}

ExtractionResult Extractor::extractFile(const QString& path, const QString& entryName) const
{
    const QByteArray encoded = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ExtractionResult result;
        result.errors.append(QStringLiteral("extraction impossible, message illisible : %1").arg(reasonFor(errno)));
        return result;
    }
    // The stream owns the descriptor from here on.
    return extractStream(m_dirFd, g_mime_stream_fs_new(fd), entryName);
}

void Extractor::annotate(plico::OrderedJson& object, const ExtractionResult& result)
{
    if (result.written.isEmpty())
        return;
    QHash<QString, QString> paths;
    for (const ExtractedPart& part : result.written)
        paths.insert(part.pathText(), part.relativePath);
    if (plico::OrderedJson* parts = object.value(QStringLiteral("parts"))) {
        int position = 0;
        annotateParts(*parts, {}, &position, paths);
    }
}

bool Extractor::isWanted(MimePart& part)
{
    if (part.isMultipart())
        return false;
    return !part.filename().isEmpty()
           || QString::compare(part.disposition(), QLatin1String("attachment"), Qt::CaseInsensitive) == 0;
}

QString Extractor::safeComponent(const QString& name)
{
    QString kept;
    kept.reserve(name.size());
    forEachCodePoint(name, [&](char32_t c, int width) {
        if (width == 2)
            kept += QChar::fromUcs4(c);
        else if (c <= 0xFFFF && !isDropped(c))
            kept += QChar(char16_t(c));
        return true;
    });
    const qsizetype cut = std::max(kept.lastIndexOf(QLatin1Char('/')), kept.lastIndexOf(QLatin1Char('\\')));
    QString last = kept.mid(cut + 1);
    qsizetype dots = 0;
    while (dots < last.size() && last.at(dots) == QLatin1Char('.'))
        ++dots;
    return last.mid(dots);
}

QString Extractor::baseNameFor(MimePart& part, int position)
{
    return baseNameFor(part, QList<int>{position});
}

QString Extractor::baseNameFor(MimePart& part, const QList<int>& path)
{
    QString fallback = QStringLiteral("part-") + pathText(path);
    if (!part.filename().isEmpty()) {
        const QString safe = safeComponent(part.filename());
        return safe.isEmpty() ? fallback : safe;
    }
    const QString mimeType = part.contentType().trimmed().toLower();
    if (mimeType == QLatin1String("message/rfc822") || mimeType == QLatin1String("message/global")
        || mimeType == QLatin1String("message/news"))
        return fallback + QStringLiteral(".eml");
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    if (!type.isValid())
        return fallback;
    const QString suffix = safeComponent(type.preferredSuffix());
    if (suffix.isEmpty() || utf8Length(suffix) + 1 > kMaxExtensionBytes)
        return fallback;
    return fallback + QLatin1Char('.') + suffix;
}

QString Extractor::numberedName(const QString& base, int n)
{
    QString stem = base;
    QString extension;
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && utf8Length(base.mid(dot)) <= kMaxExtensionBytes) {
        stem = base.left(dot);
        extension = base.mid(dot);
    }
    const QString number = n > 1 ? QStringLiteral(" (%1)").arg(n) : QString();
    const int room = kMaxNameBytes - utf8Length(extension) - utf8Length(number);
    return leftUtf8(stem, room) + number + extension;
}

QString Extractor::formatLine(const ExtractedPart& part)
{
    return QStringLiteral("Pièce extraite : %1 (%2 octets, sha256 %3)")
        .arg(part.relativePath, QString::number(part.size), QString::fromLatin1(part.sha256Hex));
}

QString Extractor::writeNewFile(int directoryFd, const QString& base, const QByteArray& bytes, QString* reason)
{
    for (int n = 1; n <= kMaxNumber; ++n) {
        QString name = numberedName(base, n);
        const QByteArray encoded = name.toUtf8();
        // O_EXCL also refuses a symbolic link of that name, dangling or not.
        FdGuard fd(::openat(directoryFd, encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            kFileMode));
        if (fd.get() < 0) {
            if (errno == EEXIST)
                continue;
            if (errno == EINTR) {
                --n;
                continue;
            }
            *reason = reasonFor(errno);
            return QString();
        }
        int error = 0;
        bool ok = true;
        if (::fchmod(fd.get(), kFileMode) != 0) {
            error = errno;
            ok = false;
        }
        if (ok)
            ok = writeAll(fd.get(), bytes, &error);
        // close() reports what a network or delayed-allocation file system
        // could not store; the file is not whole then either.
        if (::close(fd.release()) != 0 && ok) {
            error = errno;
            ok = false;
        }
        if (!ok) {
            ::unlinkat(directoryFd, encoded.constData(), 0);
            *reason = reasonFor(error);
            return QString();
        }
        return name;
    }
    *reason = QStringLiteral("aucun nom libre");
    return QString();
}
