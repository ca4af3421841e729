#include "MimePart.h"

#include "Translator.h"


namespace {

const QString kAttachment = QStringLiteral("attachment");
const QString kInline = QStringLiteral("inline");

bool equalsIgnoringCase(const QString& value, const QString& literal)
{
    return QString::compare(value, literal, Qt::CaseInsensitive) == 0;
}

} // namespace

MimePart::MimePart(QObject* parent)
    : QObject(parent)
{
}

MimePart::~MimePart()
{
    // Children first, so that a tree is released from the top down.
    m_children.clear();
}

QString MimePart::contentType() const
{
    return m_contentType;
}
void MimePart::setContentType(const QString& contentType)
{
    m_contentType = contentType;
}
QString MimePart::charset() const
{
    return m_charset;
}
void MimePart::setCharset(const QString& charset)
{
    m_charset = charset;
}
QString MimePart::disposition() const
{
    return m_disposition;
}
void MimePart::setDisposition(const QString& disposition)
{
    m_disposition = disposition;
}
QString MimePart::filename() const
{
    return m_filename;
}
void MimePart::setFilename(const QString& filename)
{
    m_filename = filename;
}
QString MimePart::contentID() const
{
    return m_contentID;
}
void MimePart::setContentID(const QString& contentID)
{
    m_contentID = contentID;
}
QByteArray MimePart::content()
{
    return m_content;
}
void MimePart::setContent(const QByteArray& content)
{
    m_content = content;
}
QMap<QString, QString> MimePart::headesr()
{
    return m_headers;
}

void MimePart::insertHeader(const QString& name, const QString& value)
{
    m_headers.insert(name, value);
}

void MimePart::appendHeader(const QString& name, const QString& value)
{
    insertHeader(name, value);
}

QList<std::shared_ptr<MimePart>> MimePart::children()
{
    return m_children;
}

void MimePart::appendSubpart(std::shared_ptr<MimePart> part)
{
    if (part)
        m_children.append(std::move(part));
}

bool MimePart::isMultipart() const
{
    return !m_children.isEmpty();
}

bool MimePart::isInline() const
{
    return equalsIgnoringCase(m_disposition, kInline);
}

bool MimePart::isText() const
{
    return m_contentType.startsWith(QLatin1String("text/"), Qt::CaseSensitive);
}

bool MimePart::isAttachment() const
{
    // The first rule that applies decides: a container is never an
    // attachment; an explicit "attachment" wins over type and content ID; an
    // inline part with a content ID is referenced from the body (cid:).
    if (isMultipart())
        return false;
    if (equalsIgnoringCase(m_disposition, kAttachment))
        return true;
    if (isInline() && !m_contentID.isEmpty())
        return false;
    if (m_filename.isEmpty())
        return false;
    if (isText())
        return false;
    return true;
}

bool MimePart::isInlineImage() const
{
    return isInline() && m_contentType.startsWith(QLatin1String("image/"), Qt::CaseSensitive);
}

QString MimePart::metadata()
{
    Translator* translator = Translator::getInstance();
    const QString undefined = translator->string(QStringLiteral("Undefined"));
    auto orUndefined = [&undefined](const QString& value) { return value.isEmpty() ? undefined : value; };

    const QString disposition = orUndefined(m_disposition);
    const QString contentType = orUndefined(m_contentType);
    const QString charset = orUndefined(m_charset);
    const QString filename = orUndefined(m_filename);

    // Built by appending rather than through a QTextStream: this runs once per
    // part of every report. Numbers are plain decimal, as the C locale of a
    // text stream writes them.
    QString result;
    result.reserve(qsizetype(6) * 40 + disposition.size() + contentType.size() + charset.size() + filename.size() + 64);
    auto line = [translator, &result](const QString& key, const QString& value) {
        const QString label = translator->string(key);
        // Right-aligned in 30 characters; a longer label is not cut.
        if (label.size() < 30)
            result.resize(result.size() + 30 - label.size(), QLatin1Char(' '));
        result.append(label);
        result.append(QLatin1Char(' '));
        result.append(value);
        result.append(QLatin1Char('\n'));
    };
    line(QStringLiteral("ContentDisposition"), disposition);
    line(QStringLiteral("ContentType"), contentType + QLatin1String("; charset=") + charset);
    line(QStringLiteral("FileName"), filename);
    line(QStringLiteral("HeadersSize"), QString::number(m_headers.size()));
    line(QStringLiteral("ContentSize"), QString::number(m_content.size()));
    line(QStringLiteral("ChildrenSize"), QString::number(m_children.size()));
    return result;
}
