/*
 * Tests FullEmailAddress, which adds a display name to EmailAddress, against GMime. The tests
 * cover how header text splits into name, mailbox and domain, the name and full-address checks,
 * rendering through GMime, setting an address from text or from a GMime mailbox, conversion back
 * to a GMime mailbox, copying, and folded Base64 header output. Most slots are data-driven: each
 * slot ending in _data adds rows, and QtTest runs the slot of the same name once per row. Helpers
 * build addresses either from GMime mailboxes, which a unique_ptr releases by one GObject
 * reference, or by setting the fields directly, so that malformed values can be checked too.
 */
#include "Exception.h"
#include "FullEmailAddress.h"

#include <gmime/gmime.h>

#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Deleter for std::unique_ptr that drops exactly one GObject reference, so a MailboxRef owns the
// single reference it adopted and frees it when it goes out of scope.
struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using MailboxRef = std::unique_ptr<InternetAddress, GObjectUnref>;

// A GMime mailbox; a null QString gives a null name.
MailboxRef gmimeMailbox(const QString& name, const QString& addr)
{
    // The UTF-8 bytes are kept in a named variable so the pointer from constData() stays valid
    // through the GMime call. The address bytes come from a temporary, which lives until the end
    // of the full expression, and that is long enough.
    const QByteArray nameBytes = name.toUtf8();
    return MailboxRef(
        internet_address_mailbox_new(name.isNull() ? nullptr : nameBytes.constData(), addr.toUtf8().constData()));
}

// Dereferences the held object through GMime's mailbox cast, so the reference must be non-null and
// must hold a mailbox. The result is only valid while the MailboxRef that owns it is alive.
const InternetAddressMailbox& asMailbox(const MailboxRef& ref)
{
    return *INTERNET_ADDRESS_MAILBOX(ref.get());
}

// Sets the fields directly, without parsing or checking, so that tests can build addresses GMime
// refuses. For example, an empty mailbox and domain render as "<@>" in the refusal messages.
FullEmailAddress addressWith(const QString& name, const QString& mailbox, const QString& domain)
{
    // A default-constructed address, so the display-name pattern is the text-built kind and not
    // the GMime-built kind.
    FullEmailAddress address;
    // The name goes in verbatim, quotes included; setDisplayName does no stripping, as
    // displayNameIsStoredAsGiven shows.
    address.setDisplayName(name);
    // The base split keeps a domain holding "@" whole.
    address.EmailAddress::init(mailbox + QLatin1Char('@') + domain);
    // Returned by value, so every caller works on a copy made through FullEmailAddress's copy
    // constructor.
    return address;
}

// Reads the address pattern that a copy carries.
class PatternProbe : public FullEmailAddress
{
public:
    // Passes the source to FullEmailAddress's copy constructor, so whatever pattern that
    // constructor carries over becomes readable through addressPattern().
    explicit PatternProbe(FullEmailAddress const& other)
        : FullEmailAddress(other)
    {
    }
    // Reads the source text of the copied emailPattern. copyAndAssignmentCarryEveryField compares
    // it with the expected bare-address expression.
    QString addressPattern() const { return emailPattern.pattern(); }
};

// Every refusal detail starts with the throwing method's signature and " -> ". Rows that fail
// while rendering the current address use this toString prefix, even when setFullEmail was the
// method called.
const QString kToStringPrefix = QStringLiteral("QString FullEmailAddress::toString(bool) -> ");
// The offending text sits inside square brackets. Only %1 is replaced, so a "%2" inside that text
// stays literal in the expected detail.
const QString kMalformed = QStringLiteral("Malformed email address: [%1]");

} // namespace

// Each private slot is one test case. QtTest runs them in declaration order, after initTestCase.
class TestFullEmailAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // GMime has to be initialised before any GMime call. QtTest runs initTestCase before every
    // other slot, including the _data slots.
    void initTestCase() { g_mime_init(); }

    // Expected fields after init() on an already filled address, so each row also shows which
    // fields the text leaves untouched.
    void splitsHeaderText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");

        // Every row starts from name "Old", mailbox "old", domain "example.net".
        QTest::newRow("plain name") << "John Doe <john.doe@example.org>"
                                    << "John Doe"
                                    << "john.doe"
                                    << "example.org";
        // The quotes around the name are removed, leaving just the words.
        QTest::newRow("quoted name") << "\"John Doe\" <john.doe@example.org>"
                                     << "John Doe"
                                     << "john.doe"
                                     << "example.org";
        // The comma stays inside the name because the split happens at the last space, not at the
        // comma.
        QTest::newRow("quoted name with a comma") << "\"Doe, John\" <john@example.org>"
                                                  << "Doe, John"
                                                  << "john"
                                                  << "example.org";
        // Only the outer pair of quotes goes, so "\"\"Max\"\"" becomes "\"Max\"".
        QTest::newRow("one pair of quotes stripped") << "\"\"Max\"\" <max@example.org>"
                                                     << "\"Max\""
                                                     << "max"
                                                     << "example.org";
        // A single quote character on its own gives an empty name, not a quote.
        QTest::newRow("lone quote gives an empty name") << "\" <a@example.org>"
                                                        << ""
                                                        << "a"
                                                        << "example.org";
        // The split is at the last space: of the three spaces after "Jane", two stay in the name,
        // and the leading two spaces stay as well.
        QTest::newRow("name not trimmed") << "  Jane   <jane@example.org>"
                                          << "  Jane  "
                                          << "jane"
                                          << "example.org";
        // Text without a space is taken as the address alone, and the earlier name "Old" survives.
        QTest::newRow("no space keeps the name") << "john.doe@example.org"
                                                 << "Old"
                                                 << "john.doe"
                                                 << "example.org";
        // The tabs are trimmed and the angle brackets dropped. With no space left, the name stays
        // "Old".
        QTest::newRow("no space, tabs trimmed") << "\t<john@example.org>\t"
                                                << "Old"
                                                << "john"
                                                << "example.org";
        // After the last space the address part is empty, so mailbox and domain keep "old" and
        // "example.net". Everything before that space becomes the name, including the brackets.
        QTest::newRow("surrounding spaces split at the last one") << "  <john@example.org>  "
                                                                  << "  <john@example.org> "
                                                                  << "old"
                                                                  << "example.net";
        // "Doe" has no "@", so it replaces only the mailbox, and the domain stays "example.net".
        QTest::newRow("two words without an address") << "John Doe"
                                                      << "John"
                                                      << "Doe"
                                                      << "example.net";
        QTest::newRow("space inside the address splits it wrongly") << "Jane <jane doe@example.org>"
                                                                    << "Jane <jane"
                                                                    << "doe"
                                                                    << "example.org";
        // With empty text, all three fields keep their starting values.
        QTest::newRow("empty text changes nothing") << ""
                                                    << "Old"
                                                    << "old"
                                                    << "example.net";
    }

    // Starts from a filled address so that a row can tell "field left alone" apart from "field set
    // to the same value".
    void splitsHeaderText()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);

        FullEmailAddress address =
            addressWith(QStringLiteral("Old"), QStringLiteral("old"), QStringLiteral("example.net"));
        // init() is called on an existing object, not through the constructor, so fields the text
        // does not set keep their earlier values.
        address.init(text);
        QCOMPARE(address.displayName(), name);
        QCOMPARE(address.mailbox(), mailbox);
        QCOMPARE(address.domain(), domain);
    }

    // setDisplayName keeps the quotes. hasDisplayName is false only for an empty or null name; a
    // single space counts as a name.
    void displayNameIsStoredAsGiven()
    {
        FullEmailAddress address;
        QVERIFY(!address.hasDisplayName());
        address.setDisplayName(QStringLiteral("\"Jane Roe\""));
        QCOMPARE(address.displayName(), QStringLiteral("\"Jane Roe\""));
        QVERIFY(address.hasDisplayName());
        // A null QString clears the name again.
        address.setDisplayName(QString());
        QVERIFY(!address.hasDisplayName());
        address.setDisplayName(QStringLiteral(" "));
        QVERIFY(address.hasDisplayName());
    }

    // Each row builds a GMime mailbox from gmimeName and addr, then checks the fields the
    // FullEmailAddress constructor takes from it.
    void gmimeMailboxConstructor_data()
    {
        QTest::addColumn<QString>("gmimeName");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");

        QTest::newRow("name and address") << "Jane Roe"
                                          << "jane@example.org"
                                          << "Jane Roe"
                                          << "jane"
                                          << "example.org";
        // The same one-pair quote stripping as init() applies to names that come from GMime.
        QTest::newRow("one pair of quotes stripped") << "\"\"Jane\"\""
                                                     << "jane@example.org"
                                                     << "\"Jane\""
                                                     << "jane"
                                                     << "example.org";
        // A null GMime name becomes an empty display name.
        QTest::newRow("no name") << QString() << "jane@example.org"
                                 << ""
                                 << "jane"
                                 << "example.org";
        // A non-ASCII name passes through as UTF-8 and comes back unchanged.
        QTest::newRow("non-ASCII name") << "J\xc3\xa9r\xc3\xb4me"
                                        << "jerome@example.org"
                                        << "J\xc3\xa9r\xc3\xb4me"
                                        << "jerome"
                                        << "example.org";
        // The constructor takes "x@host" even though its domain has no dot, which the bare-address
        // pattern would refuse.
        QTest::newRow("malformed address taken unchecked") << "Relay"
                                                           << "x@host"
                                                           << "Relay"
                                                           << "x"
                                                           << "host";
        // An empty GMime address leaves both the mailbox and the domain empty.
        QTest::newRow("empty address") << "Nobody"
                                       << ""
                                       << "Nobody"
                                       << ""
                                       << "";
    }

    // Builds each address from a GMime mailbox with an owner and checks the fields and the QObject
    // parent.
    void gmimeMailboxConstructor()
    {
        QFETCH(QString, gmimeName);
        QFETCH(QString, addr);
        QFETCH(QString, name);
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);

        // Declared before the address, so the address is destroyed first and removes itself from
        // the owner's children. In the reverse order, the owner would try to delete a stack
        // object.
        QObject owner;
        // Stays alive for the whole test, because asMailbox only lends a reference into it.
        const MailboxRef source = gmimeMailbox(gmimeName, addr);
        FullEmailAddress address(asMailbox(source), &owner);
        QCOMPARE(address.displayName(), name);
        QCOMPARE(address.mailbox(), mailbox);
        QCOMPARE(address.domain(), domain);
        QCOMPARE(address.parent(), &owner);
    }

    // A GMime-built address has no display-name pattern, so it accepts
    // every name; the other constructors set the pattern.
    void isDisplayNameValid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");

        QTest::newRow("empty") << "" << true;
        QTest::newRow("hyphen and apostrophe") << "Mary-Ann O'Neil" << true;
        QTest::newRow("quoted with a dot") << "\"J. Doe\"" << true;
        QTest::newRow("letter outside ASCII") << "H\xc3\xa9l\xc3\xa8ne" << false;
        QTest::newRow("comma") << "Doe, John" << false;
        QTest::newRow("digits") << "R2D2" << false;
    }

    // The same name is checked on three addresses built in different ways. Only the GMime-built
    // one accepts every row, whatever the name.
    void isDisplayNameValid()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);

        // A default-constructed address carries the display-name pattern.
        FullEmailAddress plain;
        plain.setDisplayName(name);
        QCOMPARE(plain.isDisplayNameValid(), valid);

        // An address built from text carries the same pattern as a default-constructed one.
        FullEmailAddress fromText(QStringLiteral("x@example.org"));
        fromText.setDisplayName(name);
        QCOMPARE(fromText.isDisplayNameValid(), valid);

        const MailboxRef mailbox = gmimeMailbox(QStringLiteral("Someone"), QStringLiteral("x@example.org"));
        // The GMime name "Someone" is replaced below, so only the construction route matters here.
        FullEmailAddress fromGmime(asMailbox(mailbox));
        fromGmime.setDisplayName(name);
        QVERIFY(fromGmime.isDisplayNameValid());
    }

    // The static overload checks whole header text, not a bare name. It needs a bracketed address
    // with a dotted ASCII domain and accepts any characters in the name.
    void staticIsDisplayNameValid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");

        QTest::newRow("empty") << "" << true;
        // A bare name without a bracketed address fails.
        QTest::newRow("bare name") << "John Doe" << false;
        QTest::newRow("quoted name and bracketed address") << "\"John Doe\" <john.doe@example.org>" << true;
        QTest::newRow("unquoted name and bracketed address") << "John Doe <john.doe@example.org>" << true;
        QTest::newRow("bracketed address alone") << "<john.doe@example.org>" << true;
        QTest::newRow("surrounding white space") << "  <john.doe@example.org>  " << true;
        // Non-ASCII letters and digits pass here, although the member check above refuses them.
        QTest::newRow("any name characters") << "\"H\xc3\xa9l\xc3\xa8ne 2\" <helene@example.org>" << true;
        // An address without brackets fails, so this check differs from the constructor, which
        // accepts bare addresses.
        QTest::newRow("bare address") << "john.doe@example.org" << false;
        QTest::newRow("domain without a dot") << "\"John\" <john@example>" << false;
        QTest::newRow("letter outside ASCII in address") << "<\xc3\xa9lise@example.net>" << false;
        // A single trailing line feed is allowed, as trailing white space.
        QTest::newRow("trailing line feed counts as white space") << "<john.doe@example.org>\n" << true;
        // A second line after the address fails, so the match covers the whole text.
        QTest::newRow("text after a line feed") << "<john.doe@example.org>\nBcc: x" << false;
    }

    // Calls the static overload directly. No address object is involved.
    void staticIsDisplayNameValid()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(FullEmailAddress::isDisplayNameValid(text), valid);
    }

    // GMime decides, and it is far more lenient than the bare-address pattern.
    void staticIsFullEmailValid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");

        QTest::newRow("quoted name and address") << "\"John Doe\" <john.doe@example.org>" << true;
        QTest::newRow("bare address") << "john.doe@example.org" << true;
        QTest::newRow("domain without a dot") << "john@example" << true;
        // GMime parses a lone word as a mailbox name, so it passes.
        QTest::newRow("a lone word") << "Jane" << true;
        // An empty group parses without error, so it counts as valid.
        QTest::newRow("an empty group") << "Undisclosed recipients:;" << true;
        // The comma splits the text into more than one address, and it still passes.
        QTest::newRow("two addresses") << "x <a,b@example.org>" << true;
        QTest::newRow("non-ASCII name") << "\"J\xc3\xa9r\xc3\xb4me\" <jerome@example.org>" << true;
        // Empty text yields nothing to parse, so it fails.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("empty bracketed address") << "<@>" << false;
        QTest::newRow("name and empty brackets") << "\"Jane\" <>" << false;
        QTest::newRow("mailbox without domain") << "<john@>" << false;
        // A space inside the bracketed local part makes GMime refuse the text.
        QTest::newRow("space in the local part") << "\"a b\" <jo hn@example.org>" << false;
    }

    void staticIsFullEmailValid()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(FullEmailAddress::isFullEmailValid(text), valid);
    }

    // The member form quotes the name and brackets the address before asking GMime.
    void isFullEmailValid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("tested");
        QTest::addColumn<bool>("valid");

        QTest::newRow("name and address") << "John Doe"
                                          << "john.doe"
                                          << "example.org"
                                          << "\"John Doe\" <john.doe@example.org>" << true;
        // With no name, the text is only the bracketed address, with no empty quotes.
        QTest::newRow("no name") << ""
                                 << "john.doe"
                                 << "example.org"
                                 << "<john.doe@example.org>" << true;
        QTest::newRow("domain without a dot") << ""
                                              << "john"
                                              << "example"
                                              << "<john@example>" << true;
        // A quote inside the name is not escaped, yet GMime still accepts the result.
        QTest::newRow("name holding a quote") << "a\"b"
                                              << "x"
                                              << "example.org"
                                              << "\"a\"b\" <x@example.org>" << true;
        // A trailing backslash escapes the closing quote, which leaves the quoted string
        // unterminated, so GMime refuses it.
        QTest::newRow("name ending in a backslash escapes the closing quote") << "Jane\\"
                                                                              << "x"
                                                                              << "example.org"
                                                                              << "\"Jane\\\" <x@example.org>" << false;
        // Empty fields become "<@>", which GMime refuses.
        QTest::newRow("name and empty address") << "Jane"
                                                << ""
                                                << ""
                                                << "\"Jane\" <@>" << false;
        QTest::newRow("mailbox without domain") << ""
                                                << "john"
                                                << ""
                                                << "<john@>" << false;
    }

    // The static verdict on the text and the member verdict on the fields must match the row, so
    // the two forms agree on each row.
    void isFullEmailValid()
    {
        QFETCH(QString, name);
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);
        QFETCH(QString, tested);
        QFETCH(bool, valid);

        QCOMPARE(FullEmailAddress::isFullEmailValid(tested), valid);
        FullEmailAddress address = addressWith(name, mailbox, domain);
        // The address is built with addressWith, so the member form sees the raw fields and no
        // parsing takes place.
        QCOMPARE(address.isFullEmailValid(), valid);
    }

    // The member form answers plain names and addresses without GMime's
    // parser; on every generated address its verdict must still be GMime's.
    void memberVerdictIsGmimes()
    {
        // Names with spaces, punctuation, quotes, backslashes, encoded-word markers, control
        // characters and characters outside ASCII. These include one outside the BMP and one that
        // is not a valid character.
        const QStringList names = {"",
                                   "John",
                                   "John Doe",
                                   "   ",
                                   "Doe, John",
                                   "a;b:c<d>e(f)g[h]@",
                                   "J\u00e9r\u00f4me",
                                   "\u4e2d\u6587",
                                   "\U0001F600",
                                   "=?utf-8?q?=C3=A9?=",
                                   "=?",
                                   "tab\there",
                                   "line\nfeed",
                                   "nul\x01",
                                   "del\x7f",
                                   "quote\"inside",
                                   "\"quoted\"",
                                   "back\\slash",
                                   "ends\\",
                                   "\u00a0nbsp",
                                   "\ufffe",
                                   "x\u2028y",
                                   "\"",
                                   "a\" <",
                                   "x\"\\",
                                   "\" (",
                                   "a\"<b@c.org>\"",
                                   "\"\"\""};
        // Local parts with empty, dotted, punctuated, spaced, quoted and "@"-holding values.
        const QStringList mailboxes = {"",   "a", "john.doe", "a..b",   ".a",  "a.",  "a_b%c+d-e", "-a",
                                       "a-", "%", "+",        "\u00e9", "a b", "a@b", "a\"b",      "9"};
        // Domains with empty, dotted, hyphenated, dotless, bracketed, spaced, upper-case,
        // non-ASCII and "@"-holding values.
        const QStringList domains = {
            "",        "example.org", "b..org",   ".b.org",    "b.org.",      "x_y.cc",
            "-b-.cc",  "localhost",   "1.2.3.cc", "b.c1",      "EXAMPLE.ORG", "ex\u00e4mple.org",
            "a%b.org", "a+b.org",     "a b.org",  "[1.2.3.4]", "b@c.org"};
        // 28 names × 16 mailboxes × 17 domains give 7616 combinations. The loop stops at the first
        // mismatch and names the text that failed.
        for (const QString& name : names) {
            for (const QString& mailbox : mailboxes) {
                for (const QString& domain : domains) {
                    // Builds the text the same way as the rows of isFullEmailValid_data: an empty
                    // name gives only the bracketed address, and any other name is wrapped in
                    // unescaped quotes.
                    const QString tested = name.isEmpty() ? QStringLiteral("<%1@%2>").arg(mailbox, domain)
                                                          : QStringLiteral("\"%1\" <%2@%3>").arg(name, mailbox, domain);
                    // addressWith keeps a mailbox such as "a@b" or "a b" whole, so the object
                    // holds the same parts as the text.
                    FullEmailAddress address = addressWith(name, mailbox, domain);
                    // The message shows the tested text, so a failing combination can be found.
                    QVERIFY2(address.isFullEmailValid() == FullEmailAddress::isFullEmailValid(tested),
                             qPrintable(tested));
                }
            }
        }
    }

    // The text is GMime's rendering of a mailbox built from the fields.
    void toStringRendersThroughGmime_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("encode");
        QTest::addColumn<QString>("expected");

        // A plain ASCII name is shown without quotes.
        QTest::newRow("name and address") << "John Doe"
                                          << "john.doe"
                                          << "example.org" << false << "John Doe <john.doe@example.org>";
        // Encoding leaves an ASCII name unchanged.
        QTest::newRow("ASCII name, encoded") << "John Doe"
                                             << "john.doe"
                                             << "example.org" << true << "John Doe <john.doe@example.org>";
        // Without a name, GMime writes the bare address without angle brackets.
        QTest::newRow("no name, no brackets") << ""
                                              << "john.doe"
                                              << "example.org" << false << "john.doe@example.org";
        // GMime quotes a name that contains a comma.
        QTest::newRow("comma gets quoted") << "Doe, John"
                                           << "john"
                                           << "example.org" << false << "\"Doe, John\" <john@example.org>";
        // A dot in the name also makes GMime add quotes.
        QTest::newRow("dot gets quoted") << "J. Doe"
                                         << "john"
                                         << "example.org" << false << "\"J. Doe\" <john@example.org>";
        // Apostrophes and hyphens do not need quotes.
        QTest::newRow("apostrophe and hyphen left bare")
            << "Mary-Ann O'Neil"
            << "mary"
            << "example.org" << false << "Mary-Ann O'Neil <mary@example.org>";
        // Without encoding, non-ASCII text is written out as it is.
        QTest::newRow("non-ASCII name shown whole")
            << "J\xc3\xa9r\xc3\xb4me Dupont"
            << "jerome"
            << "example.org" << false << "J\xc3\xa9r\xc3\xb4me Dupont <jerome@example.org>";
        // With encoding, GMime picks the charset; this name gets an iso-8859-1 encoded word, and
        // the plain word "Dupont" stays unencoded.
        QTest::newRow("Latin-1 name encoded")
            << "J\xc3\xa9r\xc3\xb4me Dupont"
            << "jerome"
            << "example.org" << true << "=?iso-8859-1?b?Suly9G1l?= Dupont <jerome@example.org>";
        QTest::newRow("Greek name shown whole")
            << "\xce\x95\xce\xbb\xce\xad\xce\xbd\xce\xb7"
            << "eleni"
            << "example.org" << false << "\xce\x95\xce\xbb\xce\xad\xce\xbd\xce\xb7 <eleni@example.org>";
        // This Greek name gets a single UTF-8 encoded word that covers both words.
        QTest::newRow("Greek name encoded as UTF-8")
            << "\xce\x95\xce\xbb\xce\xad\xce\xbd\xce\xb7 \xce\xa0\xce\xb1\xcf\x80\xcf\x80\xce\xac"
            << "eleni"
            << "example.org" << true << "=?UTF-8?b?zpXOu86tzr3OtyDOoM6xz4DPgM6s?= <eleni@example.org>";
        // GMime renders a dotless domain without complaint.
        QTest::newRow("domain without a dot passes GMime") << ""
                                                           << "john"
                                                           << "example" << false << "john@example";
    }

    // Compares toString with the row's expected text. For unencoded rows, fullEmail() must give
    // the same text.
    void toStringRendersThroughGmime()
    {
        QFETCH(QString, name);
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);
        QFETCH(bool, encode);
        QFETCH(QString, expected);

        FullEmailAddress address = addressWith(name, mailbox, domain);
        QCOMPARE(address.toString(encode), expected);
        // fullEmail() matches only toString(false), so it is checked only on rows without
        // encoding.
        if (!encode)
            QCOMPARE(address.fullEmail(), expected);
    }

    // An address parsed from text renders without its original quotes. Clearing the name also
    // drops the angle brackets.
    void toStringOfParsedText()
    {
        FullEmailAddress address(QStringLiteral("\"John Doe\" <john.doe@example.org>"));
        QCOMPARE(address.toString(false), QStringLiteral("John Doe <john.doe@example.org>"));
        address.setDisplayName(QString());
        QCOMPARE(address.toString(false), QStringLiteral("john.doe@example.org"));
    }

    // fullEmail() reports the refusal of the toString() it relies on.
    void toStringRefusal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("reported");

        // The reported text is the quoted, bracketed form that the member check tests.
        QTest::newRow("name and address") << "Undisclosed recipients"
                                          << ""
                                          << ""
                                          << "\"Undisclosed recipients\" <@>";
        // A mailbox without a domain is reported as "<john@>".
        QTest::newRow("address alone") << ""
                                       << "john"
                                       << ""
                                       << "<john@>";
        // A new address with every field empty is reported as "<@>".
        QTest::newRow("new address") << ""
                                     << ""
                                     << ""
                                     << "<@>";
        // The name goes into the message as it is, so the "%2" stays literal.
        QTest::newRow("placeholder-like name not expanded") << "%2"
                                                            << "john"
                                                            << ""
                                                            << "\"%2\" <john@>";
    }

    // Runs both encode settings and fullEmail(), expects the same detail from each, and then
    // checks that the refused address is unchanged.
    void toStringRefusal()
    {
        QFETCH(QString, name);
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);
        QFETCH(QString, reported);

        const QString detail = kToStringPrefix + kMalformed.arg(reported);
        FullEmailAddress address = addressWith(name, mailbox, domain);
        // The member check and the refusal agree, as in memberVerdictIsGmimes.
        QVERIFY(!address.isFullEmailValid());
        for (bool encode : {false, true}) {
            try {
                address.toString(encode);
                QFAIL("toString() accepted an address GMime refuses");
            } catch (Exception& e) {
                QCOMPARE(e.detail(), detail);
                // The exception is created without a parent, so the QObject tree does not own it.
                QVERIFY(!e.parent());
            }
        }
        try {
            address.fullEmail();
            QFAIL("fullEmail() accepted an address GMime refuses");
        } catch (Exception& e) {
            // fullEmail() passes on toString's error, so the detail keeps toString's prefix.
            QCOMPARE(e.detail(), detail);
        }
        // A refusal changes none of the fields.
        QCOMPARE(address.displayName(), name);
        QCOMPARE(address.mailbox(), mailbox);
        QCOMPARE(address.domain(), domain);
    }

    // Each row gives the starting header text, the new text, and either the returned previous
    // address or the refusal detail. The fields are checked after each call.
    void setFullEmailFromText_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");

        const QString john = QStringLiteral("John Doe <john.doe@example.org>");
        const QString prefix = QStringLiteral("QString FullEmailAddress::setFullEmail(const QString&) -> ");
        // Only a bare address is taken. The name stays, and the rendered previous address is
        // returned.
        QTest::newRow("replaces the address, keeps the name") << john << "jane@example.net" << john << ""
                                                              << "John Doe"
                                                              << "jane"
                                                              << "example.net";
        // The previous address had no name, so the returned text has no brackets.
        QTest::newRow("no name returns the bare previous address") << "john.doe@example.org"
                                                                   << "jane@example.net"
                                                                   << "john.doe@example.org"
                                                                   << ""
                                                                   << ""
                                                                   << "jane"
                                                                   << "example.net";
        // Text that contains a name is refused; the display name cannot be set this way.
        QTest::newRow("name and address refused")
            << john << "Jane <jane@example.net>"
            << "" << prefix + kMalformed.arg(QStringLiteral("Jane <jane@example.net>")) << "John Doe"
            << "john.doe"
            << "example.org";
        // An address in brackets is refused even without a name.
        QTest::newRow("bracketed address refused")
            << john << "<jane@example.net>"
            << "" << prefix + kMalformed.arg(QStringLiteral("<jane@example.net>")) << "John Doe"
            << "john.doe"
            << "example.org";
        // A dotless domain is refused here, although GMime would render it.
        QTest::newRow("domain without a dot refused")
            << john << "jane@host"
            << "" << prefix + kMalformed.arg(QStringLiteral("jane@host")) << "John Doe"
            << "john.doe"
            << "example.org";
        // A line end accepted here would reach toBase64()'s header text.
        QTest::newRow("trailing line feed refused")
            << john << "jane@example.net\n"
            << "" << prefix + kMalformed.arg(QStringLiteral("jane@example.net\n")) << "John Doe"
            << "john.doe"
            << "example.org";
        // CR LF is refused in the same way as a lone line feed.
        QTest::newRow("trailing CR LF refused")
            << john << "jane@example.net\r\n"
            << "" << prefix + kMalformed.arg(QStringLiteral("jane@example.net\r\n")) << "John Doe"
            << "john.doe"
            << "example.org";
        // An empty starting text gives "<@>". Rendering it for the return value fails first, so
        // toString's detail appears and the new address is never stored.
        QTest::newRow("current address refused by GMime")
            << ""
            << "jane@example.net"
            << "" << kToStringPrefix + kMalformed.arg(QStringLiteral("<@>")) << ""
            << ""
            << "";
    }

    // An empty detail column means the call should succeed and return the row's text. Otherwise it
    // must throw with exactly that detail.
    void setFullEmailFromText()
    {
        QFETCH(QString, before);
        QFETCH(QString, email);
        QFETCH(QString, returned);
        QFETCH(QString, detail);
        QFETCH(QString, name);
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);

        // Built from header text, so the starting fields follow the same split as init().
        FullEmailAddress address(before);
        if (detail.isEmpty()) {
            QCOMPARE(address.setFullEmail(email), returned);
        } else {
            try {
                address.setFullEmail(email);
                QFAIL("setFullEmail() accepted a refused address");
            } catch (Exception& e) {
                QCOMPARE(e.detail(), detail);
            }
        }
        // Runs in both branches, so on refusal it checks that the starting fields are unchanged.
        QCOMPARE(address.displayName(), name);
        QCOMPARE(address.mailbox(), mailbox);
        QCOMPARE(address.domain(), domain);
    }

    // GMime accepts nearly any mailbox text, but the check runs on the
    // quoted form with the address bracketed, and GMime refuses brackets
    // around an address without a domain, so such a mailbox is refused.
    void setFullEmailFromMailbox_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("gmimeName");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");

        const QString john = QStringLiteral("John Doe <john.doe@example.org>");
        const QString prefix =
            QStringLiteral("QString FullEmailAddress::setFullEmail(const InternetAddressMailbox&) -> ");
        QTest::newRow("replaces name and address") << john << "Jane Roe"
                                                   << "jane@example.net" << john << ""
                                                   << "Jane Roe"
                                                   << "jane"
                                                   << "example.net";
        // One pair of quotes is stripped from the GMime name, as in the GMime constructor.
        QTest::newRow("quotes of the name stripped") << john << "\"Jane Roe\""
                                                     << "jane@example.net" << john << ""
                                                     << "Jane Roe"
                                                     << "jane"
                                                     << "example.net";
        // A null GMime name clears the current name.
        QTest::newRow("no name clears the name") << john << QString() << "jane@example.net" << john << ""
                                                 << ""
                                                 << "jane"
                                                 << "example.net";
        // A dotless domain is accepted from a mailbox, unlike the text overload.
        QTest::newRow("domain without a dot accepted") << john << "Relay"
                                                       << "relay@host" << john << ""
                                                       << "Relay"
                                                       << "relay"
                                                       << "host";
        // The detail shows the GMime name with its quotes, then a space, then the address. The
        // fields stay as they were.
        QTest::newRow("address without domain refused, name quotes kept")
            << john << "\"Jane\""
            << "john"
            << "" << prefix + kMalformed.arg(QStringLiteral("\"Jane\" john")) << "John Doe"
            << "john.doe"
            << "example.org";
        // With a null name and an empty address, the reported text is a single space.
        QTest::newRow("no name and empty address refused")
            << john << QString() << ""
            << "" << prefix + kMalformed.arg(QStringLiteral(" ")) << "John Doe"
            << "john.doe"
            << "example.org";
        // Rendering the current empty address fails first, so nothing from the mailbox is taken.
        QTest::newRow("current address refused by GMime")
            << ""
            << "Jane"
            << "jane@example.net"
            << "" << kToStringPrefix + kMalformed.arg(QStringLiteral("<@>")) << ""
            << ""
            << "";
    }

    // Same layout as setFullEmailFromText, but the new value comes from a GMime mailbox.
    void setFullEmailFromMailbox()
    {
        QFETCH(QString, before);
        QFETCH(QString, gmimeName);
        QFETCH(QString, addr);
        QFETCH(QString, returned);
        QFETCH(QString, detail);
        QFETCH(QString, name);
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);

        // Stays alive for the whole test, because the mailbox reference from asMailbox points into
        // it.
        const MailboxRef source = gmimeMailbox(gmimeName, addr);
        FullEmailAddress address(before);
        if (detail.isEmpty()) {
            QCOMPARE(address.setFullEmail(asMailbox(source)), returned);
            // The target keeps its own display-name pattern.
            address.setDisplayName(QStringLiteral("R2D2"));
            QVERIFY(!address.isDisplayNameValid());
            // Puts back the expected name, so the field checks below still confirm the name taken
            // from the mailbox.
            address.setDisplayName(name);
        } else {
            try {
                address.setFullEmail(asMailbox(source));
                QFAIL("setFullEmail() accepted a refused mailbox");
            } catch (Exception& e) {
                QCOMPARE(e.detail(), detail);
            }
        }
        QCOMPARE(address.displayName(), name);
        QCOMPARE(address.mailbox(), mailbox);
        QCOMPARE(address.domain(), domain);
    }

    void toGmime_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QByteArray>("gmimeName");
        QTest::addColumn<QByteArray>("gmimeAddr");

        QTest::newRow("name and address")
            << "John Doe"
            << "john.doe"
            << "example.org" << QByteArray("John Doe") << QByteArray("john.doe@example.org");
        // An empty display name gives an empty but non-null GMime name.
        QTest::newRow("no name gives an empty name")
            << ""
            << "john.doe"
            << "example.org" << QByteArray("") << QByteArray("john.doe@example.org");
        // Quotes in the display name are passed to GMime as they are.
        QTest::newRow("quotes kept") << "\"Jane\""
                                     << "jane"
                                     << "example.org" << QByteArray("\"Jane\"") << QByteArray("jane@example.org");
        // The name is passed to GMime as UTF-8 bytes.
        QTest::newRow("non-ASCII name in UTF-8")
            << "J\xc3\xa9r\xc3\xb4me"
            << "jerome"
            << "example.org" << QByteArray("J\xc3\xa9r\xc3\xb4me") << QByteArray("jerome@example.org");
        // The address is joined as mailbox, "@" and domain without any check, giving "john@".
        QTest::newRow("unchecked address") << ""
                                           << "john"
                                           << "" << QByteArray("") << QByteArray("john@");
    }

    // Converts fields set directly into a new GMime mailbox and checks its name, address and
    // reference count.
    void toGmime()
    {
        QFETCH(QString, name);
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);
        QFETCH(QByteArray, gmimeName);
        QFETCH(QByteArray, gmimeAddr);

        FullEmailAddress address = addressWith(name, mailbox, domain);
        // MailboxRef adopts the returned object and releases it when the test ends.
        const MailboxRef made(address.toGmime());
        QVERIFY(made);
        QVERIFY(INTERNET_ADDRESS_IS_MAILBOX(made.get()));
        const char* madeName = internet_address_get_name(made.get());
        // The name pointer must be non-null even when the name is empty.
        QVERIFY(madeName);
        QCOMPARE(QByteArray(madeName), gmimeName);
        QCOMPARE(QByteArray(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(made.get()))), gmimeAddr);
        // The caller holds the only reference.
        QCOMPARE(G_OBJECT(made.get())->ref_count, 1u);
    }

    // A GMime-built address carries an empty display-name pattern; copies
    // and assignments carry whichever pattern their source has.
    void copyAndAssignmentCarryEveryField_data()
    {
        QTest::addColumn<bool>("sourceFromGmime");
        QTest::newRow("source built from text") << false;
        QTest::newRow("source built from a GMime mailbox") << true;
    }

    // Copies and assigns an address built from text or from GMime and checks that the fields,
    // pattern state and parents behave as expected.
    void copyAndAssignmentCarryEveryField()
    {
        QFETCH(bool, sourceFromGmime);

        // Both owners are declared before the addresses, so they outlive them, as in
        // gmimeMailboxConstructor.
        QObject sourceOwner;
        QObject targetOwner;
        const MailboxRef mailbox = gmimeMailbox(QStringLiteral("Jane Roe"), QStringLiteral("jane@example.net"));
        std::unique_ptr<FullEmailAddress> source;
        if (sourceFromGmime)
            source = std::make_unique<FullEmailAddress>(asMailbox(mailbox), &sourceOwner);
        else
            source = std::make_unique<FullEmailAddress>(QStringLiteral("Jane Roe <jane@example.net>"), &sourceOwner);
        // "R2D2" fails the display-name pattern. That makes isDisplayNameValid() show which
        // pattern a copy carries: it is true only when the source was GMime-built.
        source->setDisplayName(QStringLiteral("R2D2"));

        // The same checks run on the copy and on the assigned target, so both must carry every
        // field.
        const auto check = [&](FullEmailAddress& address) {
            QCOMPARE(address.displayName(), QStringLiteral("R2D2"));
            QCOMPARE(address.mailbox(), QStringLiteral("jane"));
            QCOMPARE(address.domain(), QStringLiteral("example.net"));
            QCOMPARE(address.isDisplayNameValid(), sourceFromGmime);
            QVERIFY(address.isEmailValid());
        };

        PatternProbe copy(*source);
        check(copy);
        // The copy constructor does not take the source's parent.
        QVERIFY(!copy.parent());
        // The copied address pattern accepts word characters, ".", "%", "+" and "-", then "@",
        // then a domain ending in a dot and at least two ASCII letters. It is the same for both
        // construction routes.
        QCOMPARE(copy.addressPattern(), QStringLiteral("\\A(?:[\\w.%+-]+@[\\w.-]+\\.[a-zA-Z]{2,})\\z"));

        // The target is built the other way, so its own pattern differs.
        std::unique_ptr<FullEmailAddress> target;
        const MailboxRef other = gmimeMailbox(QStringLiteral("Old"), QStringLiteral("old@example.org"));
        // The target is built the opposite way from the source, so the assignment must overwrite
        // the target's own name pattern.
        if (sourceFromGmime)
            target = std::make_unique<FullEmailAddress>(QStringLiteral("Old <old@example.org>"), &targetOwner);
        else
            target = std::make_unique<FullEmailAddress>(asMailbox(other), &targetOwner);
        *target = *source;
        // After assignment, the target's name check follows the source's route, not its own.
        check(*target);
        // Assignment leaves the target's parent in place.
        QCOMPARE(target->parent(), &targetOwner);

        // Values stay independent after the copy.
        source->setDisplayName(QStringLiteral("Changed"));
        // Neither the copy nor the target follows the change made to the source afterwards.
        QCOMPARE(copy.displayName(), QStringLiteral("R2D2"));
        QCOMPARE(target->displayName(), QStringLiteral("R2D2"));
    }

    // Only the source is the owner's child: deleting the owner leaves every
    // copy alone, wherever it lives.
    void ownerOfSourceLeavesCopiesAlone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("copy appended to a list") << "append";
        QTest::newRow("copy constructed on the stack") << "construct";
        QTest::newRow("assigned to a list element") << "assign";
    }

    // Copies the source in one of three ways, deletes the source's owner, and checks that the copy
    // still works.
    void ownerOfSourceLeavesCopiesAlone()
    {
        QFETCH(QString, how);

        auto owner = std::make_unique<QObject>();
        // Owned by its parent, so deleting the owner frees it and no delete is needed.
        auto* source = new FullEmailAddress(QStringLiteral("Jane Roe <jane@example.org>"), owner.get());
        QList<FullEmailAddress> list;
        std::optional<FullEmailAddress> onStack;
        if (how == QLatin1String("append")) {
            list.append(*source);
        } else if (how == QLatin1String("construct")) {
            onStack.emplace(*source);
        } else {
            // A default element is appended first, so the copy arrives through the assignment
            // operator and not the copy constructor.
            list.append(FullEmailAddress());
            list.first() = *source;
        }
        // Picks the copy that the chosen branch made.
        FullEmailAddress& copy = onStack ? *onStack : list.first();

        QVERIFY(!copy.parent());
        // Exactly one child means no copy registered itself with the owner.
        QCOMPARE(owner->children().size(), 1);
        owner.reset(); // deletes source, and only source
        QCOMPARE(copy.displayName(), QStringLiteral("Jane Roe"));
        // The copy still renders fully after its source is gone.
        QCOMPARE(copy.fullEmail(), QStringLiteral("Jane Roe <jane@example.org>"));
    }

    void metaObjectIsTheBaseOne()
    {
        FullEmailAddress address;
        // The test expects metaObject() to return EmailAddress's static meta-object, so
        // meta-object lookups such as className() report the base class.
        QCOMPARE(address.metaObject(), &EmailAddress::staticMetaObject);
    }

    // Line groups of at most 65 characters of the name (the joining space
    // not counted), each as one "B" encoded word, folded with CRLF + space.
    void toBase64_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("expected");

        const QString jean = QStringLiteral("jean.dupont");
        const QString org = QStringLiteral("example.org");
        const QString a60 = QString(60, QLatin1Char('a'));
        const QString a60Encoded =
            QStringLiteral("YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFh");
        const QString c70Encoded = QStringLiteral(
            "Y2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjYw==");

        // Even an ASCII name is encoded, as a lowercase "utf-8" B word.
        QTest::newRow("ASCII name") << "Jean Dupont" << jean << org
                                    << "=?utf-8?B?SmVhbiBEdXBvbnQ=?= <jean.dupont@example.org>";
        QTest::newRow("non-ASCII name") << "J\xc3\xa9r\xc3\xb4me Dupont" << jean << org
                                        << "=?utf-8?B?SsOpcsO0bWUgRHVwb250?= <jean.dupont@example.org>";
        // The name is split into words on spaces, so runs of spaces collapse into one.
        QTest::newRow("runs of spaces collapse")
            << "Jean   Dupont" << jean << org << "=?utf-8?B?SmVhbiBEdXBvbnQ=?= <jean.dupont@example.org>";
        // Leading and trailing spaces produce no empty words.
        QTest::newRow("spaces at both ends dropped")
            << "  Jean Dupont  " << jean << org << "=?utf-8?B?SmVhbiBEdXBvbnQ=?= <jean.dupont@example.org>";
        // Only spaces separate words, so the tab is encoded inside a single word.
        QTest::newRow("tab stays inside its word")
            << "Jean\tDupont" << jean << org << "=?utf-8?B?SmVhbglEdXBvbnQ=?= <jean.dupont@example.org>";
        // The first line takes words up to the 62-character group, and the last word would make it
        // too long. Once the name is folded, the address also goes on its own folded line.
        QTest::newRow("75-character name folds after 62")
            << "Marie-Th\xc3\xa9r\xc3\xa8se de la Roche-Fontaine du Val d'Argent et des \xc3\x8eles Saint-Pierre"
            << jean << org
            << "=?utf-8?B?TWFyaWUtVGjDqXLDqHNlIGRlIGxhIFJvY2hlLUZvbnRhaW5lIGR1IFZhbCBkJ0FyZ2VudCBldCBkZXMgw45sZXM=?="
               "\r\n =?utf-8?B?U2FpbnQtUGllcnJl?=\r\n <jean.dupont@example.org>";
        // 60 plus 5 name characters make 65, which is within the limit, so "bbbbb" joins the first
        // group.
        QTest::newRow("60 + 5 joins the line")
            << a60 + " bbbbb" << jean << org << "=?utf-8?B?" + a60Encoded + "IGJiYmJi?= <jean.dupont@example.org>";
        // 60 plus 6 make 66, which is over 65, so "bbbbbb" opens a new encoded word on a new line.
        QTest::newRow("60 + 6 starts a new line")
            << a60 + " bbbbbb" << jean << org
            << "=?utf-8?B?" + a60Encoded + "?=\r\n =?utf-8?B?YmJiYmJi?=\r\n <jean.dupont@example.org>";
        // A single word longer than the limit is never split and becomes one long encoded word.
        QTest::newRow("a 70-character word is not cut") << QString(70, QLatin1Char('c')) << jean << org
                                                        << "=?utf-8?B?" + c70Encoded + "?= <jean.dupont@example.org>";
        // "Jo" can't share a line with the 70-character word, so each gets its own line.
        QTest::newRow("a 70-character word after a short one stands alone")
            << "Jo " + QString(70, QLatin1Char('c')) << jean << org
            << "=?utf-8?B?Sm8=?=\r\n =?utf-8?B?" + c70Encoded + "?=\r\n <jean.dupont@example.org>";
        // Lengths are UTF-16 code units: the emoji counts two, making 66.
        QTest::newRow("a character outside the BMP counts two")
            << QString(64, QLatin1Char('a')) + " \xf0\x9f\x98\x80" << jean << org
            << "=?utf-8?B?YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYQ==?="
               "\r\n =?utf-8?B?8J+YgA==?=\r\n <jean.dupont@example.org>";
        // When the name is only spaces, no encoded word is produced, but the joining space before
        // the address remains.
        QTest::newRow("spaces only") << "   " << jean << org << " <jean.dupont@example.org>";
        // With an empty name, only the bracketed address is written, with no leading space.
        QTest::newRow("empty name") << "" << jean << org << "<jean.dupont@example.org>";
        // Unlike toString(), toBase64() writes "<@>" for empty fields without refusing them.
        QTest::newRow("empty mailbox and domain") << "Jean"
                                                  << ""
                                                  << ""
                                                  << "=?utf-8?B?SmVhbg==?= <@>";
        // The mailbox goes into the output as it is, so "%2" is not treated as a placeholder.
        QTest::newRow("placeholder-like mailbox not expanded") << ""
                                                               << "%2"
                                                               << "x"
                                                               << "<%2@x>";
    }

    // Builds the fields directly, compares the folded output, and checks that the display name is
    // unchanged.
    void toBase64()
    {
        QFETCH(QString, name);
        QFETCH(QString, mailbox);
        QFETCH(QString, domain);
        QFETCH(QString, expected);

        FullEmailAddress address = addressWith(name, mailbox, domain);
        QCOMPARE(address.toBase64(), expected);
        // Trimming and collapsing apply only to the output; the stored name keeps its spaces.
        QCOMPARE(address.displayName(), name);
    }
};

// Starts a QCoreApplication without a GUI and runs every slot. Because the test class is declared
// in this .cpp file, the moc output included after it is needed for Q_OBJECT.
QTEST_GUILESS_MAIN(TestFullEmailAddress)
#include "tst_fullemailaddress.moc"
