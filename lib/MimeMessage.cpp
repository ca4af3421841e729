/*
 * Implements MimeMessage's stored values and its walks over the MimePart tree, plus
 * plico::findFirstBodyPart, which the body getters here and the JSON report both use. Body lookups
 * go through findFirstContent, which searches depth-first in pre-order and returns the content of
 * the first match. partsStructure appends each part's metadata, indented one unit deeper per
 * level, by recursing through buildBranchForPart and indentation. Address-list setters copy each
 * element into the member list; the other setters assign.
 */
#include "MimeMessage.h"

#include "BodyLookup.h"

namespace {

// One level of indentation, eight spaces: a part two levels below the root gets sixteen.
const QString kIndentUnit = QStringLiteral("        ");

// Shared by the two searches: the content of the first match in pre-order.
QByteArray findFirstContent(const std::shared_ptr<MimePart>& part, const QString& mimeType)
{
    const std::shared_ptr<MimePart> found = plico::findFirstBodyPart(part, mimeType);
    return found ? found->content() : QByteArray();
}

} // namespace

// The part itself matches on a case-sensitive prefix even with empty content; a child's answer is
// taken only when its content is non-empty, otherwise the next sibling is tried. For example,
// under a multipart, an empty text/plain followed by a filled one yields the second; a matching
// child is not searched below itself.
std::shared_ptr<MimePart> plico::findFirstBodyPart(const std::shared_ptr<MimePart>& part, const QString& mimeType)
{
    if (!part)
        return nullptr;
    if (part->contentType().startsWith(mimeType, Qt::CaseSensitive))
        return part;
    const QList<std::shared_ptr<MimePart>> children = part->children();
    for (const auto& child : children) {
        std::shared_ptr<MimePart> found = findFirstBodyPart(child, mimeType);
        if (found && !found->content().isEmpty())
            return found;
    }
    return nullptr;
}

MimeMessage::MimeMessage(QObject* parent)
    : QObject(parent)
{
}

MimeMessage::~MimeMessage()
{
    m_rootPart.reset();
}

QString MimeMessage::subject()
{
    return m_subject;
}
void MimeMessage::setSubject(const QString& subject)
{
    m_subject = subject;
}
QString MimeMessage::messageID()
{
    return m_messageID;
}
void MimeMessage::setMessageID(const QString& messageID)
{
    m_messageID = messageID;
}
QDateTime MimeMessage::date()
{
    return m_date;
}
void MimeMessage::setDate(const QDateTime& date)
{
    m_date = date;
}

FullEmailAddress MimeMessage::sender() const
{
    return m_sender;
}

void MimeMessage::setSender(FullEmailAddress& sender)
{
    m_sender = FullEmailAddress(sender);
}

QList<FullEmailAddress> MimeMessage::from()
{
    return m_from;
}
void MimeMessage::setFrom(QList<FullEmailAddress> from)
{
    initFullEmailList(m_from, std::move(from));
}
QList<FullEmailAddress> MimeMessage::replyTo()
{
    return m_replyTo;
}
void MimeMessage::setReplyTo(QList<FullEmailAddress> replyTo)
{
    initFullEmailList(m_replyTo, std::move(replyTo));
}
QList<FullEmailAddress> MimeMessage::to()
{
    return m_to;
}
void MimeMessage::setTo(QList<FullEmailAddress> to)
{
    initFullEmailList(m_to, std::move(to));
}
QList<FullEmailAddress> MimeMessage::cc()
{
    return m_cc;
}
void MimeMessage::setCc(QList<FullEmailAddress> cc)
{
    initFullEmailList(m_cc, std::move(cc));
}
QList<FullEmailAddress> MimeMessage::bcc()
{
    return m_bcc;
}
void MimeMessage::setBcc(QList<FullEmailAddress> bcc)
{
    initFullEmailList(m_bcc, std::move(bcc));
}

void MimeMessage::initFullEmailList(QList<FullEmailAddress>& target, QList<FullEmailAddress> source)
{
    // Element-wise copies: nothing validated, merged or removed.
    target.clear();
    target.reserve(source.size());
    for (const FullEmailAddress& address : std::as_const(source))
        target.append(FullEmailAddress(address));
}

QMap<QString, QString> MimeMessage::headers()
{
    return m_headers;
}

std::shared_ptr<MimePart> MimeMessage::rootPart()
{
    return m_rootPart;
}
void MimeMessage::setRootPart(std::shared_ptr<MimePart> part)
{
    m_rootPart = std::move(part);
}

QString MimeMessage::plainTextBody() const
{
    return findFirstTextPart(m_rootPart, QStringLiteral("text/plain"));
}

QString MimeMessage::htmlBody() const
{
    return findFirstTextPart(m_rootPart, QStringLiteral("text/html"));
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature is part of libplico.so.1
QByteArray MimeMessage::findFirstMimePart(std::shared_ptr<MimePart> part, const QString& mimeType)
{
    return findFirstContent(part, mimeType);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature is part of libplico.so.1
QString MimeMessage::findFirstTextPart(std::shared_ptr<MimePart> part, const QString& mimeType)
{
    const QByteArray found = findFirstContent(part, mimeType);
    // A null content, meaning no match, stays a null QString, so none stays distinct from an empty
    // body.
    return found.isNull() ? QString() : QString::fromUtf8(found);
}

QString MimeMessage::partsStructure()
{
    QString out;
    if (m_rootPart)
        buildBranchForPart(out, m_rootPart, QString());
    return out;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature is part of libplico.so.1
void MimeMessage::buildBranchForPart(QString& out, std::shared_ptr<MimePart> part, QString prefix)
{
    // prefix is taken by value, so the added unit reaches this part's children but not its
    // siblings.
    out += indentation(part->metadata(), prefix);
    prefix += kIndentUnit;
    const QList<std::shared_ptr<MimePart>> children = part->children();
    for (const auto& child : children)
        buildBranchForPart(out, child, prefix);
}

QString MimeMessage::indentation(const QString& text, QString& prefix)
{
    // Every piece between line feeds, empty ones included, becomes one line
    // with the prefix: k line feeds give k + 1 lines.
    const qsizetype lineCount = text.count(QLatin1Char('\n')) + 1;
    QString result;
    // Reserves room for the text plus a prefix and line feed per line, which covers the result, so
    // the appends below do not reallocate.
    result.reserve(text.size() + lineCount * (prefix.size() + 1));
    qsizetype from = 0;
    // For a\nb\n with prefix P, the pieces a, b and the empty tail give Pa, Pb and P, each ended
    // by a line feed.
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        result += prefix;
        result += QStringView(text).mid(from, (end < 0 ? text.size() : end) - from);
        result += QLatin1Char('\n');
        if (end < 0)
            break;
        from = end + 1;
    }
    return result;
}
