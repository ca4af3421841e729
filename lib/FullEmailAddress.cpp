/*
 * Holds one address-header entry as a display name plus the mailbox and domain parts kept by
 * EmailAddress, and converts it to and from GMime's InternetAddress objects. Text comes in through
 * init(), which splits at the last space, or through the GMime constructors, which read the name
 * and address directly. Validity is settled by the quick check in quotedFormIsPlain() when it can
 * vouch for the address, and otherwise by handing validationText() to GMime's list parser.
 * toString() and both setFullEmail() overloads run that check and throw through
 * throwMalformedEmail before any field changes. toBase64() builds its RFC 2047 form by hand and
 * never consults the parser.
 */
#include "FullEmailAddress.h"

#include "Text.h"

#include <gmime/gmime.h>

#include <utility>

namespace {

// The pattern is compiled once, on first call, and each instance copies it into
// displayNamePattern. Because it is anchored, the whole name must be letters, whitespace, '-',
// '.', apostrophes or quotes, optionally framed by one quote on each side.
const QRegularExpression& sharedDisplayNamePattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\"?[a-zA-Z\\s\\-\\.'\\\"]+\"?")),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The anchored match takes an optional, possibly quoted name followed by whitespace, then an
// angle-bracketed address whose last label has at least two letters. It is case-insensitive, so
// the uppercase classes also cover lowercase.
const QRegularExpression& sharedFullAddressPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(
            QStringLiteral("(\\s*(?:\"?([^\"]*)\"?\\s)?<([A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,})>\\s*)")),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Maps a null pointer from GMime (no name, no address) to a null QString, so callers can pass
// GMime's results straight in.
QString fromGmime(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Strips at most one leading and one trailing quote, each on its own. "\"Ann\"" and "\"Ann" both
// become "Ann", while "\"\"x\"\"" keeps one quote at each end.
QString stripOneQuotePair(QString name)
{
    if (name.startsWith(QLatin1Char('"')))
        name.remove(0, 1);
    if (name.endsWith(QLatin1Char('"')))
        name.chop(1);
    return name;
}

} // namespace

FullEmailAddress::FullEmailAddress(QObject* parent)
    : EmailAddress(parent)
    , displayNamePattern(sharedDisplayNamePattern())
{
}

FullEmailAddress::FullEmailAddress(QString const& fullEmail, QObject* parent)
    : FullEmailAddress(parent)
{
    init(fullEmail);
}

FullEmailAddress::FullEmailAddress(InternetAddressMailbox const& mailbox, QObject* parent)
    : FullEmailAddress(INTERNET_ADDRESS(const_cast<InternetAddressMailbox*>(&mailbox)), parent)
{
}

FullEmailAddress::FullEmailAddress(InternetAddress* address, QObject* parent)
    : EmailAddress(parent)
{
    if (!address)
        return;
    // Only a mailbox has an address text; asking a group for one makes GLib
    // print a critical warning and yields nothing anyway.
    if (INTERNET_ADDRESS_IS_MAILBOX(address))
        EmailAddress::init(fromGmime(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))));
    // The name is read for groups as well, so a group entry gives a FullEmailAddress with a name
    // and an empty mailbox and domain.
    m_displayName = stripOneQuotePair(fromGmime(internet_address_get_name(address)));
}

FullEmailAddress::FullEmailAddress(FullEmailAddress const& other) = default;

FullEmailAddress::~FullEmailAddress() = default;

// The argument is taken by value, so assigning from an lvalue copies first and the fields are then
// moved out of that copy. The QObject parent of *this is left as it is.
FullEmailAddress& FullEmailAddress::operator=(FullEmailAddress other)
{
    emailPattern = std::move(other.emailPattern);
    displayNamePattern = std::move(other.displayNamePattern);
    m_displayName = std::move(other.m_displayName);
    m_domain = std::move(other.m_domain);
    m_mailbox = std::move(other.m_mailbox);
    return *this;
}

QString FullEmailAddress::displayName()
{
    return m_displayName;
}
void FullEmailAddress::setDisplayName(QString const& name)
{
    m_displayName = name;
}
bool FullEmailAddress::hasDisplayName()
{
    return !m_displayName.isEmpty();
}

void FullEmailAddress::init(QString const& text)
{
    // The last space, so that the display name may hold spaces.
    const qsizetype p = text.lastIndexOf(QLatin1Char(' '));
    if (p < 0) {
        EmailAddress::init(text.trimmed());
        return;
    }
    m_displayName = stripOneQuotePair(text.left(p));
    EmailAddress::init(text.mid(p + 1).trimmed());
}

bool FullEmailAddress::isDisplayNameValid()
{
    // An empty name counts as valid because the name is optional.
    if (m_displayName.isEmpty())
        return true;
    return displayNamePattern.match(m_displayName).hasMatch();
}

bool FullEmailAddress::isDisplayNameValid(QString const& text)
{
    if (text.isEmpty())
        return true;
    return sharedFullAddressPattern().match(text).hasMatch();
}

QString FullEmailAddress::validationText()
{
    // Appended into one buffer: the values go in as they are, as a one-pass
    // multi-argument arg() would insert them, without parsing a format.
    QString text;
    text.reserve(m_displayName.size() + m_mailbox.size() + m_domain.size() + 6);
    if (!m_displayName.isEmpty()) {
        text.append(QLatin1Char('"'));
        text.append(m_displayName);
        text.append(QLatin1String("\" "));
    }
    text.append(QLatin1Char('<'));
    text.append(m_mailbox);
    text.append(QLatin1Char('@'));
    text.append(m_domain);
    text.append(QLatin1Char('>'));
    return text;
}

bool FullEmailAddress::isFullEmailValid()
{
    // The fast path comes first, so only addresses the shortcut cannot vouch for pay for a GMime
    // parse.
    if (quotedFormIsPlain())
        return true;
    return isFullEmailValid(validationText());
}

bool FullEmailAddress::quotedFormIsPlain()
{
    // A quoted string needs an escape only for '"' and '\' (RFC 5322
    // section 3.2.4); control characters are left to the parser.
    for (const QChar c : std::as_const(m_displayName)) {
        const char16_t u = c.unicode();
        // Control characters, DEL, the quote and the backslash do not mean rejection. They only
        // send the address on to the full parser.
        if (u < 0x20 || u == 0x7f || u == u'"' || u == u'\\')
            return false;
    }
    // A dot-atom (RFC 5322 section 3.2.3): atoms separated by single dots,
    // none at either end. GMime refuses a leading, trailing or doubled dot.
    auto isDotAtom = [](const QString& text, bool domain) {
        if (text.isEmpty() || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')))
            return false;
        bool previousDot = false;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == u'.') {
                if (previousDot)
                    return false;
                previousDot = true;
                continue;
            }
            previousDot = false;
            const bool alphanumeric = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
            if (!alphanumeric && u != u'_' && u != u'-' && (domain || (u != u'%' && u != u'+')))
                return false;
        }
        return true;
    };
    // A domain with no dot, such as "localhost", is not vouched for here and falls through to the
    // parser.
    return isDotAtom(m_mailbox, false) && isDotAtom(m_domain, true) && m_domain.contains(QLatin1Char('.'));
}

bool FullEmailAddress::isFullEmailValid(QString const& text)
{
    // A null list or a list with no entries means the text was refused. The list's one reference
    // is released before returning.
    InternetAddressList* list = internet_address_list_parse(nullptr, text.toUtf8().constData());
    if (!list)
        return false;
    const bool valid = internet_address_list_length(list) > 0;
    g_object_unref(list);
    return valid;
}

QString FullEmailAddress::toString(bool encode)
{
    // Validating first means a refused address throws before any GMime object exists. Both the
    // mailbox and the rendered string are released once converted.
    if (!isFullEmailValid())
        throwMalformedEmail("QString FullEmailAddress::toString(bool) -> ", validationText());

    InternetAddress* mailbox = toGmime();
    char* rendered = internet_address_to_string(mailbox, nullptr, encode ? TRUE : FALSE);
    QString result = fromGmime(rendered);
    g_object_unref(mailbox);
    g_free(rendered);
    return result;
}

QString FullEmailAddress::fullEmail()
{
    return toString(false);
}

QString FullEmailAddress::setFullEmail(InternetAddressMailbox const& mailbox)
{
    // The new value is read into a temporary so that the fields change only after it passes.
    FullEmailAddress incoming(mailbox);
    if (!incoming.isFullEmailValid()) {
        InternetAddress* address = INTERNET_ADDRESS(const_cast<InternetAddressMailbox*>(&mailbox));
        throwMalformedEmail(
            "QString FullEmailAddress::setFullEmail(const InternetAddressMailbox&) -> ",
            fromGmime(internet_address_get_name(address)) + QLatin1Char(' ')
                + fromGmime(internet_address_mailbox_get_addr(const_cast<InternetAddressMailbox*>(&mailbox))));
    }
    // The previous text is taken before assignment. toString may throw here if the current address
    // is invalid, and then nothing has changed.
    QString previous = toString(false);
    m_displayName = incoming.m_displayName;
    m_mailbox = incoming.m_mailbox;
    m_domain = incoming.m_domain;
    return previous;
}

QString FullEmailAddress::setFullEmail(QString const& email)
{
    // Only the bare address is checked. init() then splits at the last space, so an address
    // without spaces keeps the current name.
    if (!EmailAddress::isEmailValid(email))
        throwMalformedEmail("QString FullEmailAddress::setFullEmail(const QString&) -> ", email);
    QString previous = toString(false);
    init(email);
    return previous;
}

InternetAddress* FullEmailAddress::toGmime()
{
    const QByteArray name = m_displayName.toUtf8();
    const QByteArray address = EmailAddress::toString(false).toUtf8();
    // name and address stay alive until this call returns, so the pointers handed to GMime are
    // valid for the call.
    return internet_address_mailbox_new(name.constData(), address.constData());
}

// The name is packed greedily into lines of at most 65 characters, and each line becomes one
// encoded word. Example: two 35-character words give 0+35 ≤ 65 and then 35+35 = 70 > 65, so there
// are two lines. These are joined by "\r\n " and folded once more before the address. A single
// line is followed by a plain space instead.
QString FullEmailAddress::toBase64()
{
    QString address = QStringLiteral("<%1@%2>").arg(m_mailbox, m_domain);
    if (m_displayName.isEmpty())
        return address;

    // The limit of 65 counts characters of the name, not of the encoded
    // word, and the joining space is not counted; a longer word is not cut.
    const QStringList words = m_displayName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    QString line;
    for (const QString& word : words) {
        if (line.size() + word.size() <= 65) {
            if (line.isEmpty())
                line = word;
            else
                line += QLatin1Char(' ') + word;
        } else {
            if (!line.isEmpty())
                lines.append(line);
            line = word;
        }
    }
    if (!line.isEmpty())
        lines.append(line);

    QString result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result += QStringLiteral("\r\n ");
        result += QStringLiteral("=?utf-8?B?") + Text::stringFromBase64(lines.at(i)) + QStringLiteral("?=");
    }
    result += lines.size() >= 2 ? QStringLiteral("\r\n ") : QStringLiteral(" ");
    result += address;
    return result;
}
