#include "EmailAddress.h"

#include "Exception.h"
#include "Translator.h"

#include <optional>

namespace {

// Compiled once and shared: every copy of a QRegularExpression shares the
// compiled code, so each address costs a reference count, not a compilation.
// \w without the Unicode-properties option is ASCII only, which keeps
// non-ASCII local parts out. Anchored at the true end of the text: "$"
// would also match before a final line feed, letting "a@example.org\n"
// through into header values.
const QRegularExpression& sharedEmailPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[\\w.%+-]+@[\\w.-]+\\.[a-zA-Z]{2,}")),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The pattern's verdict for a text made only of the characters that can stand
// in a plain address, worked out by hand; nullopt for any other text, which
// the pattern itself then judges (a non-ASCII letter may match a letter range
// case-insensitively). A control character, line ends included, can never
// match: that text is refused here at once. For such a text the
// pattern reads: a non-empty local part of word characters and ".%+-", the
// first "@", then a domain of word characters and ".-" whose last "." has at
// least one character before it and two or more ASCII letters after it.
std::optional<bool> plainAddressVerdict(const QString& email)
{
    auto isWord = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };

    qsizetype at = -1;
    for (qsizetype i = 0; i < email.size(); ++i) {
        const char16_t c = email.at(i).unicode();
        if (isWord(c) || c == u'.' || c == u'-' || c == u'%' || c == u'+')
            continue;
        if (c == u'@') {
            if (at < 0)
                at = i;
            continue;
        }
        if (c < 0x20 || c == 0x7f)
            return false;
        return std::nullopt;
    }
    if (at < 1)
        return false;
    const QStringView domain = QStringView(email).mid(at + 1);
    for (const QChar c : domain) {
        if (!isWord(c.unicode()) && c != u'.' && c != u'-')
            return false;
    }
    const qsizetype dot = domain.lastIndexOf(u'.');
    if (dot < 1 || domain.size() - dot - 1 < 2)
        return false;
    for (const QChar c : domain.mid(dot + 1)) {
        if (!isLetter(c.unicode()))
            return false;
    }
    return true;
}

} // namespace

void EmailAddress::throwMalformedEmail(const char* signature, const QString& address)
{
    QString message = Translator::getInstance()->string(QStringLiteral("MalFormedEmail"));
    // Without a bundle the translator answers the bare key; arg() would then
    // only print a warning.
    if (message.contains(QLatin1String("%1")))
        message = message.arg(address);
    throw Exception(QLatin1String(signature) + message, std::shared_ptr<Exception>());
}

EmailAddress::EmailAddress(QObject* parent)
    : QObject(parent)
    , emailPattern(sharedEmailPattern())
{
}

EmailAddress::EmailAddress(QString const& email, QObject* parent)
    : EmailAddress(parent)
{
    init(email);
}

// A copy has no parent: taking the source's would hand the copy to an owner
// that deletes it, even when it lives inside a container or on the stack.
EmailAddress::EmailAddress(EmailAddress const& other)
    : QObject(nullptr)
    , emailPattern(other.emailPattern)
    , m_mailbox(other.m_mailbox)
    , m_domain(other.m_domain)
{
}

EmailAddress& EmailAddress::operator=(EmailAddress const& other)
{
    emailPattern = other.emailPattern;
    m_mailbox = other.m_mailbox;
    m_domain = other.m_domain;
    return *this;
}

EmailAddress::~EmailAddress() = default;

QString EmailAddress::mailbox()
{
    return m_mailbox;
}
QString EmailAddress::domain()
{
    return m_domain;
}

void EmailAddress::init(QString const& text)
{
    if (text.isEmpty())
        return;
    QString s = text;
    if (s.startsWith(QLatin1Char('<')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('>')))
        s.chop(1);
    const qsizetype at = s.indexOf(QLatin1Char('@'));
    if (!s.isEmpty() && at >= 0) {
        m_mailbox = s.left(at);
        m_domain = s.mid(at + 1);
        return;
    }
    m_mailbox = s;
}

QString EmailAddress::toString(bool withBrackets)
{
    // One buffer rather than a temporary per "+".
    QString address;
    address.reserve(m_mailbox.size() + m_domain.size() + 3);
    if (withBrackets)
        address.append(QLatin1Char('<'));
    address.append(m_mailbox);
    address.append(QLatin1Char('@'));
    address.append(m_domain);
    if (withBrackets)
        address.append(QLatin1Char('>'));
    return address;
}

bool EmailAddress::isEmailValid()
{
    return emailPattern.match(toString(false)).hasMatch();
}

bool EmailAddress::isEmailValid(QString const& email)
{
    // Every address of every message goes through here: skip the regular
    // expression engine when the answer is plain.
    if (const std::optional<bool> verdict = plainAddressVerdict(email))
        return *verdict;
    return sharedEmailPattern().match(email).hasMatch();
}

QString EmailAddress::email()
{
    if (!isEmailValid())
        throwMalformedEmail("QString EmailAddress::email() -> ", toString(false));
    return toString(false);
}

QString EmailAddress::setEmail(QString const& email)
{
    QString previous = toString(false);
    if (!isEmailValid(email))
        throwMalformedEmail("QString EmailAddress::setEmail(const QString&) -> ", email);
    init(email);
    return previous;
}
