/*
 * Tests EmailAddress through Qt Test: how init splits text into mailbox and domain, how the static
 * and member isEmailValid differ, what email() and setEmail() return or throw, and how copies and
 * assignment treat QObject parents. Each slot named X_data fills rows for slot X, which fetches
 * the columns by name; QTest runs X once per row. addressWith builds addresses whose parts were
 * never checked, so email() rows can reach malformed input. PatternProbe exposes the base's
 * emailPattern so a copy's pattern can be compared with kAddressPattern.
 */
#include "EmailAddress.h"
#include "Exception.h"

#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Exposes the pattern that an address carries, to compare a copy with its source.
class PatternProbe : public EmailAddress
{
public:
    // Goes through EmailAddress's copy constructor, so the probe holds whatever a copy of other
    // would hold, pattern included.
    explicit PatternProbe(EmailAddress const& other)
        : EmailAddress(other)
    {
    }
    // Returns the base's emailPattern; copyHasNoParentKeepsFieldsAndPattern checks its text,
    // options and validity.
    QRegularExpression pattern() const { return emailPattern; }
};

const QString kAddressPattern = QStringLiteral("\\A(?:[\\w.%+-]+@[\\w.-]+\\.[a-zA-Z]{2,})\\z");

// Goes through init, which splits without checking, so a part such as "example" with no dot
// reaches email() and makes it throw.
EmailAddress addressWith(const QString& mailbox, const QString& domain)
{
    EmailAddress address;
    // "@" then the domain: init splits at the first "@", so a domain holding
    // "@" still lands whole.
    address.init(mailbox + QLatin1Char('@') + domain);
    return address;
}

} // namespace

// Every private slot is one test; the _data slots only supply rows.
class TestEmailAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // before is the text the address starts from, text goes to init, and mailbox and domain are
    // the parts expected afterwards.
    void initSplits_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");

        // Rows starting from jane show what init leaves in place: with no "@" only the mailbox is
        // replaced and the domain stays "example.org", and empty text replaces nothing.
        const QString jane = QStringLiteral("jane@example.org");
        QTest::newRow("empty text changes nothing") << jane << ""
                                                    << "jane"
                                                    << "example.org";
        QTest::newRow("bare address") << ""
                                      << "john.doe@example.org"
                                      << "john.doe"
                                      << "example.org";
        QTest::newRow("bracketed address") << ""
                                           << "<john.doe@example.org>"
                                           << "john.doe"
                                           << "example.org";
        // A bracket at either end is stripped on its own, without needing its partner.
        QTest::newRow("only the closing bracket") << ""
                                                  << "john@example.org>"
                                                  << "john"
                                                  << "example.org";
        QTest::newRow("only the opening bracket") << ""
                                                  << "<john@example.org"
                                                  << "john"
                                                  << "example.org";
        QTest::newRow("empty brackets keep the domain") << jane << "<>"
                                                        << ""
                                                        << "example.org";
        QTest::newRow("lone opening bracket keeps the domain") << jane << "<"
                                                               << ""
                                                               << "example.org";
        QTest::newRow("no at sign keeps the domain") << jane << "john"
                                                     << "john"
                                                     << "example.org";
        QTest::newRow("split at the first of several at signs") << ""
                                                                << "a@b@example.org"
                                                                << "a"
                                                                << "b@example.org";
        QTest::newRow("one bracket stripped at each end") << ""
                                                          << "<<a@example.org>>"
                                                          << "<a"
                                                          << "example.org>";
        // Spaces are not trimmed; they stay in the mailbox.
        QTest::newRow("leading space kept") << ""
                                            << " john@example.org"
                                            << " john"
                                            << "example.org";
        // Either part may come out empty; nothing here refuses it.
        QTest::newRow("at sign first gives an empty mailbox") << jane << "@example.net"
                                                              << ""
                                                              << "example.net";
        QTest::newRow("at sign last gives an empty domain") << jane << "john@"
                                                            << "john"
                                                            << "";
    }

    // Constructs from before, then calls init on top, so each row can show which part init kept.
    void initSplits()
    {
        QFETCH(QString, before);
        QFETCH(QString, text);
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);

        EmailAddress address(before);
        address.init(text);
        QCOMPARE(address.mailbox(), mailbox);
        QCOMPARE(address.domain(), domain);
    }

    // The text constructor splits like init but checks nothing: "host" has no dot, so the parts
    // are set yet isEmailValid is false.
    void constructorFromTextSplitsWithoutValidating()
    {
        EmailAddress address(QStringLiteral("<x@host>"));
        QCOMPARE(address.mailbox(), QStringLiteral("x"));
        QCOMPARE(address.domain(), QStringLiteral("host"));
        QVERIFY(!address.isEmailValid());
    }

    // A new address has empty parts; toString joins them with "@", and with true also wraps them,
    // giving "<@>".
    void newAddress()
    {
        EmailAddress address;
        QCOMPARE(address.mailbox(), QString());
        QCOMPARE(address.domain(), QString());
        QCOMPARE(address.toString(false), QStringLiteral("@"));
        QCOMPARE(address.toString(true), QStringLiteral("<@>"));
        QVERIFY(!address.isEmailValid());
        QVERIFY(!address.parent());
    }

    // The static form tests the text as given; the member form tests what
    // init made of it, so brackets and a doubled "@" are seen differently.
    void isEmailValid_data()
    {
        // textValid is the static check of text as given; afterInitValid is the member check after
        // init.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("textValid");
        QTest::addColumn<bool>("afterInitValid");

        QTest::newRow("dotted local part") << "john.doe@example.org" << true << true;
        QTest::newRow("upper case") << "JOHN.DOE@EXAMPLE.ORG" << true << true;
        QTest::newRow("hyphen and plus") << "mary-ann+news@example.net" << true << true;
        QTest::newRow("plain") << "user@example.com" << true << true;
        QTest::newRow("underscore and percent") << "a_b%c@mail-1.example.org" << true << true;
        QTest::newRow("domain without a dot") << "john@example" << false << false;
        QTest::newRow("one-letter top-level domain") << "john@example.c" << false << false;
        QTest::newRow("digit in top-level domain") << "john@example.c0m" << false << false;
        // init puts the second "@" into the domain, so the member form still sees
        // "john@@example.org" and refuses it.
        QTest::newRow("doubled at sign") << "john@@example.org" << false << false;
        QTest::newRow("brackets") << "<john@example.org>" << false << true;
        QTest::newRow("space in local part") << "john doe@example.org" << false << false;
        // A non-ASCII letter in the mailbox is refused by both forms.
        QTest::newRow("letter outside ASCII") << "\xc3\xa9lise@example.net" << false << false;
        QTest::newRow("surrounding space") << " john@example.org" << false << false;
        QTest::newRow("empty") << "" << false << false;
        // "$" alone would accept a final line feed.
        QTest::newRow("trailing line feed") << "john@example.org\n" << false << false;
        QTest::newRow("trailing CR LF") << "john@example.org\r\n" << false << false;
        QTest::newRow("line feed inside") << "john@exa\nmple.org" << false << false;
        // U+212A KELVIN SIGN matches "k" case-insensitively, so the static
        // check hands this text to the pattern rather than deciding by hand.
        QTest::newRow("non-ASCII top-level letter then line feed") << "john@example.o\xe2\x84\xaa\n" << false << false;
    }

    // The static call gets the raw text; the member call sees the parts init made of it.
    void isEmailValid()
    {
        QFETCH(QString, text);
        QFETCH(bool, textValid);
        QFETCH(bool, afterInitValid);

        QCOMPARE(EmailAddress::isEmailValid(text), textValid);
        EmailAddress address;
        address.init(text);
        QCOMPARE(address.isEmailValid(), afterInitValid);
    }

    void email_data()
    {
        // An empty detail marks a row where email() must succeed; otherwise detail is the exact
        // text Exception::detail must carry.
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("detail");

        QTest::newRow("valid") << "john.doe"
                               << "example.org"
                               << "john.doe@example.org"
                               << "";
        QTest::newRow("domain without a dot")
            << "john"
            << "example"
            << ""
            << "QString EmailAddress::email() -> Malformed email address: [john@example]";
        // The message shows mailbox and domain joined even when both are empty, hence "[@]".
        QTest::newRow("new address") << ""
                                     << ""
                                     << ""
                                     << "QString EmailAddress::email() -> Malformed email address: [@]";
        // "%1%2" must show up literally in the message, so the address is not run through
        // placeholder substitution.
        QTest::newRow("placeholder-like text is not expanded")
            << "%1%2"
            << "example"
            << ""
            << "QString EmailAddress::email() -> Malformed email address: [%1%2@example]";
    }

    // Empty detail selects the success path; otherwise email() must throw, and the caught
    // Exception must have no parent.
    void email()
    {
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);
        QFETCH(QString, expected);
        QFETCH(QString, detail);

        EmailAddress address = addressWith(mailbox, domain);
        if (detail.isEmpty()) {
            QCOMPARE(address.email(), expected);
            return;
        }
        try {
            address.email();
            QFAIL("email() accepted a malformed address");
        } catch (Exception& e) {
            QCOMPARE(e.detail(), detail);
            QVERIFY(!e.parent());
        }
    }

    void setEmail_data()
    {
        // returned is the previous address when setEmail accepts; detail is the message when it
        // refuses; mailbox and domain are expected after either outcome.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");

        // The detail starts with the full signature of setEmail, followed by the refused text in
        // square brackets.
        const QString prefix = QStringLiteral("QString EmailAddress::setEmail(const QString&) -> ");
        QTest::newRow("on a new address returns the at sign") << ""
                                                              << "jane@example.org"
                                                              << "@"
                                                              << ""
                                                              << "jane"
                                                              << "example.org";
        QTest::newRow("returns the previous address") << "jane@example.org"
                                                      << "joe@example.net"
                                                      << "jane@example.org"
                                                      << ""
                                                      << "joe"
                                                      << "example.net";
        // The previous address comes back as it was even though "x@host" would make email() throw,
        // so the return is not validated.
        QTest::newRow("returns an invalid previous address as it was") << "x@host"
                                                                       << "joe@example.net"
                                                                       << "x@host"
                                                                       << ""
                                                                       << "joe"
                                                                       << "example.net";
        QTest::newRow("domain without a dot refused") << ""
                                                      << "jane@example"
                                                      << "" << prefix + "Malformed email address: [jane@example]"
                                                      << ""
                                                      << "";
        // A refusal leaves the address exactly as it was before the call.
        QTest::newRow("refusal keeps the current address") << "joe@example.net"
                                                           << "jane@example"
                                                           << "" << prefix + "Malformed email address: [jane@example]"
                                                           << "joe"
                                                           << "example.net";
        // setEmail checks the text as given, before any splitting, so brackets that init would
        // strip are refused.
        QTest::newRow("brackets refused although init accepts them")
            << "joe@example.net"
            << "<john.doe@example.org>"
            << "" << prefix + "Malformed email address: [<john.doe@example.org>]"
            << "joe"
            << "example.net";
        // The refused text appears in the message with its spaces kept.
        QTest::newRow("refused text reported untrimmed")
            << "joe@example.net"
            << " jane@example.org "
            << "" << prefix + "Malformed email address: [ jane@example.org ]"
            << "joe"
            << "example.net";
        QTest::newRow("empty text refused") << "joe@example.net"
                                            << ""
                                            << "" << prefix + "Malformed email address: []"
                                            << "joe"
                                            << "example.net";
        // Line breaks at the end are refused and reproduced verbatim in the message.
        QTest::newRow("trailing line feed refused") << "joe@example.net"
                                                    << "a@example.org\n"
                                                    << "" << prefix + "Malformed email address: [a@example.org\n]"
                                                    << "joe"
                                                    << "example.net";
        QTest::newRow("trailing CR LF refused") << "joe@example.net"
                                                << "a@example.org\r\n"
                                                << "" << prefix + "Malformed email address: [a@example.org\r\n]"
                                                << "joe"
                                                << "example.net";
    }

    // Starts from before, then checks the parts after both outcomes, so refusal rows prove nothing
    // changed.
    void setEmail()
    {
        QFETCH(QString, before);
        QFETCH(QString, email);
        QFETCH(QString, returned);
        QFETCH(QString, detail);
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);

        EmailAddress address(before);
        if (detail.isEmpty()) {
            QCOMPARE(address.setEmail(email), returned);
        } else {
            try {
                address.setEmail(email);
                QFAIL("setEmail() accepted a malformed address");
            } catch (Exception& e) {
                QCOMPARE(e.detail(), detail);
            }
        }
        // Runs for both paths; a refused call must leave before's parts untouched.
        QCOMPARE(address.mailbox(), mailbox);
        QCOMPARE(address.domain(), domain);
    }

    void copyHasNoParentKeepsFieldsAndPattern()
    {
        QObject owner;
        EmailAddress source(QStringLiteral("a@b@example.org"), &owner);
        PatternProbe copy(source);

        QVERIFY(!copy.parent());
        // The owner still has only source as a child, so copying did not register the copy with
        // it.
        QCOMPARE(owner.children(), QObjectList{&source});
        QCOMPARE(copy.mailbox(), QStringLiteral("a"));
        QCOMPARE(copy.domain(), QStringLiteral("b@example.org"));
        QCOMPARE(copy.pattern().pattern(), kAddressPattern);
        // The case-insensitive option is copied along with the pattern text.
        QCOMPARE(copy.pattern().patternOptions(), QRegularExpression::CaseInsensitiveOption);
        QVERIFY(copy.pattern().isValid());

        // Independent values: changing the copy leaves the source alone.
        copy.init(QStringLiteral("other@example.net"));
        QCOMPARE(source.mailbox(), QStringLiteral("a"));
        QCOMPARE(source.domain(), QStringLiteral("b@example.org"));
    }

    // The owner of the source must not delete a copy it never made: one in a
    // container (freeing it would free the container's storage) or on the
    // stack (it would be destroyed twice).
    void ownerOfSourceLeavesCopiesAlone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("copy appended to a list") << "append";
        QTest::newRow("copy on the stack") << "construct";
        QTest::newRow("assigned to a list element") << "assign";
    }

    // Makes a copy in one of three ways, then deletes the source's owner and checks the copy
    // survives intact.
    void ownerOfSourceLeavesCopiesAlone()
    {
        QFETCH(QString, how);

        auto owner = std::make_unique<QObject>();
        auto* source = new EmailAddress(QStringLiteral("jane@example.org"), owner.get());
        QList<EmailAddress> list;
        std::optional<EmailAddress> onStack;
        if (how == QLatin1String("append")) {
            // Appending copy-constructs the element inside the list's storage.
            list.append(*source);
        } else if (how == QLatin1String("construct")) {
            onStack.emplace(*source);
        } else {
            // Appends a default address first so that the next line goes through copy assignment
            // rather than copy construction.
            list.append(EmailAddress());
            list.first() = *source;
        }
        // onStack holds a value only in the "construct" row; the other rows use the list's first
        // element.
        EmailAddress& copy = onStack ? *onStack : list.first();

        QVERIFY(!copy.parent());
        // A single child means no copy was added under owner.
        QCOMPARE(owner->children().size(), 1);
        owner.reset(); // deletes source, and only source
        // The copy still reads correctly after the source is gone, so it shares nothing with it.
        QCOMPARE(copy.email(), QStringLiteral("jane@example.org"));
    }

    // Assignment copies the values but never moves the target to another owner.
    void assignmentKeepsTargetParent()
    {
        QObject sourceOwner;
        QObject targetOwner;
        EmailAddress source(QStringLiteral("jane@example.org"), &sourceOwner);
        EmailAddress target(QStringLiteral("old@example.net"), &targetOwner);
        // Assignment copies the parts while target keeps targetOwner as its parent.
        target = source;
        QCOMPARE(target.parent(), &targetOwner);
        QCOMPARE(target.email(), QStringLiteral("jane@example.org"));
        // sourceOwner still has only source, so assignment created no new child.
        QCOMPARE(sourceOwner.children(), QObjectList{&source});
    }

    // The class is registered under its own name but adds no methods or properties beyond
    // QObject's counts.
    void metaObjectNamesTheClass()
    {
        EmailAddress address;
        QCOMPARE(address.metaObject()->className(), "EmailAddress");
        QCOMPARE(address.metaObject()->methodCount(), QObject::staticMetaObject.methodCount());
        QCOMPARE(address.metaObject()->propertyCount(), QObject::staticMetaObject.propertyCount());
    }
};

// Builds main without a GUI application; the moc include is needed because a Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestEmailAddress)
#include "tst_emailaddress.moc"
