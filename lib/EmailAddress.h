#pragma once

#include "plico_export.h"

#include <QObject>
#include <QRegularExpression>
#include <QString>

/**
 * A bare mailbox address: the local part (mailbox) and the domain.
 *
 * Reading an address never fails; email() and setEmail() validate and throw
 * Exception (by value) for an address that does not match the pattern.
 * Copyable: a copy has no QObject parent, whatever its source's parent.
 */
class PLICO_EXPORT EmailAddress : public QObject
{
    Q_OBJECT

public:
    EmailAddress(QObject* parent = nullptr);
    /** Splits email with init(); never validates, never throws. */
    EmailAddress(QString const& email, QObject* parent = nullptr);
    /** Copies the pattern, mailbox and domain; the copy has no parent. */
    EmailAddress(EmailAddress const& other);
    /** Copies the pattern, mailbox and domain; this address keeps its own parent. */
    EmailAddress& operator=(EmailAddress const& other);
    ~EmailAddress() override;

    QString mailbox();
    QString domain();

    /** Strips one leading "<" and one trailing ">", then splits at the first "@". */
    void init(QString const& text);

    /** mailbox@domain, between "<" and ">" when withBrackets. Never throws. */
    QString toString(bool withBrackets);

    bool isEmailValid();
    static bool isEmailValid(QString const& email);

    /** toString(false); throws Exception when the address is not valid. */
    QString email();
    /** Replaces the address; returns the previous one. Throws Exception, changing nothing, when email is not valid. */
    QString setEmail(QString const& email);

protected:
    /** Throws Exception: signature, then the translated MalFormedEmail text filled with address. */
    [[noreturn]] static void throwMalformedEmail(const char* signature, const QString& address);

    QRegularExpression emailPattern;
    QString m_mailbox;
    QString m_domain;
};
