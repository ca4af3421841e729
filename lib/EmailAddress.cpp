#include "EmailAddress.h"

#include "Exception.h"
#include "Translator.h"

namespace {

// Compiled once and shared: every copy of a QRegularExpression shares the
// compiled code, so each address costs a reference count, not a compilation.
// \w without the Unicode-properties option is ASCII only, which keeps
// non-ASCII local parts out.
const QRegularExpression& sharedEmailPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[\\w.%+-]+@[\\w.-]+\\.[a-zA-Z]{2,}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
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

EmailAddress::EmailAddress(EmailAddress const& other)
    : QObject(other.parent())
    , emailPattern(other.emailPattern)
    , m_mailbox(other.m_mailbox)
    , m_domain(other.m_domain)
{
}

EmailAddress::~EmailAddress() = default;

QString EmailAddress::mailbox() { return m_mailbox; }
QString EmailAddress::domain() { return m_domain; }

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
    const QString address = m_mailbox + QLatin1Char('@') + m_domain;
    if (withBrackets)
        return QLatin1Char('<') + address + QLatin1Char('>');
    return address;
}

bool EmailAddress::isEmailValid()
{
    return emailPattern.match(toString(false)).hasMatch();
}

bool EmailAddress::isEmailValid(QString const& email)
{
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
    const QString previous = toString(false);
    if (!isEmailValid(email))
        throwMalformedEmail("QString EmailAddress::setEmail(const QString&) -> ", email);
    init(email);
    return previous;
}
