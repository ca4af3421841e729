#pragma once

#include "EmailAddress.h"

// GMime's address types, declared here so that this header does not pull in GMime.
typedef struct _InternetAddress InternetAddress;
typedef struct _InternetAddressMailbox InternetAddressMailbox;

/**
 * An e-mail address with an optional display name, as it stands in an
 * address header: "John Doe <john.doe@example.org>".
 *
 * A value type: copy and assignment carry every field but the QObject
 * parent (a copy has none, an assigned address keeps its own). Validity of the whole address is GMime's address parser's
 * decision; toString() is GMime's rendering. Operations that produce or
 * replace an address throw Exception (by value) when it is refused, and then
 * change nothing.
 */
class PLICO_EXPORT FullEmailAddress : public EmailAddress
{
    friend class EmlParser;

public:
    FullEmailAddress(QObject* parent = nullptr);
    /** Splits fullEmail with init(); never validates, never throws. */
    FullEmailAddress(QString const& fullEmail, QObject* parent = nullptr);
    /** Reads name and address from a GMime mailbox, unchecked; the display-name pattern stays empty. */
    FullEmailAddress(InternetAddressMailbox const& mailbox, QObject* parent = nullptr);
    FullEmailAddress(FullEmailAddress const& other);
    ~FullEmailAddress() override;

    FullEmailAddress& operator=(FullEmailAddress other);

    QString displayName();
    /** Stores name unchanged (no quote stripping, no check). */
    void setDisplayName(QString const& name);
    bool hasDisplayName();

    /** Splits at the last space: display name before (one pair of quotes stripped), address after. */
    void init(QString const& text);

    bool isDisplayNameValid();
    static bool isDisplayNameValid(QString const& text);
    bool isFullEmailValid();
    /** True when GMime parses text into a non-empty address list. */
    static bool isFullEmailValid(QString const& text);

    /** GMime's text of the address; encode writes a non-ASCII name as RFC 2047 words. Throws Exception when not valid. */
    QString toString(bool encode);
    /** toString(false). */
    QString fullEmail();
    /** Replaces name and address from mailbox; returns the previous address. */
    QString setFullEmail(InternetAddressMailbox const& mailbox);
    /** Replaces the address from a bare address, keeping the name; returns the previous address. */
    QString setFullEmail(QString const& email);

    /** A new GMime mailbox with this name and address; the caller owns its one reference. */
    InternetAddress* toGmime();

    /** RFC 2047 header form: the name as folded "=?utf-8?B?...?=" words, then "<mailbox@domain>". Never throws. */
    QString toBase64();

private:
    // For any GMime address entry, including a group or a null entry: the
    // entry's name, and its address only when it is a mailbox.
    FullEmailAddress(InternetAddress* address, QObject* parent);

    QString validationText();
    // True when GMime's parser is sure to accept validationText(): a name
    // that needs no escape in quotes and a plain dot-atom address. Saves a
    // parse per printed address; any other text still goes to the parser.
    bool quotedFormIsPlain();

    QRegularExpression displayNamePattern;
    QString m_displayName;
};
