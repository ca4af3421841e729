/*
 * Checks how MimeMessage stores its five address lists and its sender, how EmlParser turns GMime
 * addresses and address lists into FullEmailAddress values, and how the program reports a group
 * address it cannot print. Table-driven slots name a list by a string, and listOf and setListOf
 * route that string to the matching getter or setter, so one test body runs once per list.
 * Addresses are compared through texts, which flattens each one to "name|mailbox|domain". GMime
 * objects are held by unique_ptr with g_object_unref, and CriticalCounter swaps in a GLib log
 * handler for the span of a check so a test can assert that nothing was logged. initTestCase must
 * run g_mime_init before any GMime call.
 */
#include "EmlParser.h"
#include "Exception.h"
#include "FullEmailAddress.h"
#include "MimeMessage.h"
#include "testutil.h"

#include <gmime/gmime.h>

#include <QtTest>

#include <memory>

namespace {

// Deleter that drops one GObject reference when the owning unique_ptr goes out of scope, so GMime
// objects built in a test are released even when a QVERIFY or QCOMPARE returns early.
struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AddressRef = std::unique_ptr<InternetAddress, GObjectUnref>;
using ListRef = std::unique_ptr<InternetAddressList, GObjectUnref>;

// Expected exception detail for a mailbox the setter rejects; %1 takes the offending address, so
// arg("x@host") gives "... Malformed email address: [x@host]".
const QString kSetEmailDetail =
    QStringLiteral("QString EmailAddress::setEmail(const QString&) -> Malformed email address: [%1]");

// The five lists by name, so that one table row covers each setter and getter.
QList<FullEmailAddress> listOf(MimeMessage& message, const QString& which)
{
    // Any name other than the first four, replyTo included, falls through to the reply-to list.
    if (which == QLatin1String("from"))
        return message.from();
    if (which == QLatin1String("to"))
        return message.to();
    if (which == QLatin1String("cc"))
        return message.cc();
    if (which == QLatin1String("bcc"))
        return message.bcc();
    return message.replyTo();
}

// Mirrors listOf with the same four names and the same final fallback to reply-to, so a name
// reaches the same list through both helpers.
void setListOf(MimeMessage& message, const QString& which, const QList<FullEmailAddress>& list)
{
    if (which == QLatin1String("from"))
        message.setFrom(list);
    else if (which == QLatin1String("to"))
        message.setTo(list);
    else if (which == QLatin1String("cc"))
        message.setCc(list);
    else if (which == QLatin1String("bcc"))
        message.setBcc(list);
    else
        message.setReplyTo(list);
}

// Row names for listSetters_data, and the lists that listSetters checks stay empty; the spellings
// must match those in listOf and setListOf, or a misspelt row would quietly test reply-to.
const QStringList kLists = {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("bcc"),
                            QStringLiteral("replyTo")};

// Flattens each address to "display name|mailbox|domain", so an address with no name starts with a
// bar, e.g. "|other|example.net", and an all-empty address gives "||".
QStringList texts(const QList<FullEmailAddress>& list)
{
    QStringList out;
    for (FullEmailAddress address : list)
        out << address.displayName() + QLatin1Char('|') + address.mailbox() + QLatin1Char('|') + address.domain();
    return out;
}

// Parses a fixture from the test data directory and takes ownership of the returned message, which
// callers check with QVERIFY before use.
std::unique_ptr<MimeMessage> parse(const QString& fixture)
{
    return std::unique_ptr<MimeMessage>(EmlParser::parseFile(testutil::dataPath(fixture)));
}

// Counts the critical warnings that GLib logs while it is installed.
class CriticalCounter
{
public:
    // The count lives in m_count and reaches the static handler through the user-data pointer; the
    // handler that was replaced is kept for the destructor.
    CriticalCounter() { m_previous = g_log_set_default_handler(&CriticalCounter::handler, &m_count); }
    // Restores the previous default handler when the counter leaves scope, so logging outside its
    // lifetime works as before.
    ~CriticalCounter() { g_log_set_default_handler(m_previous, nullptr); }
    int count() const { return m_count; }

private:
    // Counts both the critical and the plain warning levels and prints nothing, so such a message
    // is only counted, not shown in the test log.
    static void handler(const gchar*, GLogLevelFlags level, const gchar*, gpointer data)
    {
        if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
            ++*static_cast<int*>(data);
    }
    GLogFunc m_previous = nullptr;
    int m_count = 0;
};

} // namespace

class TestMessageAddresses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // GMime must be initialised before any test builds or parses GMime objects.
    void initTestCase() { g_mime_init(); }

    void listSetters_data()
    {
        QTest::addColumn<QString>("which");
        // One row per list, named after it, so a failure names the list under test.
        for (const QString& which : kLists)
            QTest::newRow(qPrintable(which)) << which;
    }

    void listSetters()
    {
        QFETCH(QString, which);

        MimeMessage message;
        // A mailbox with a name, one without, and one whose domain has no dot; the setter stores
        // the last one as given, while the parser rejects that same address in
        // malformedListMailboxFailsTheFile.
        const FullEmailAddress dup(QStringLiteral("Dup <dup@example.org>"));
        const FullEmailAddress other(QStringLiteral("other@example.net"));
        const FullEmailAddress invalid(QStringLiteral("Host Only <x@host>"));

        // Setting twice checks that a setter replaces the list rather than appending: four entries
        // come back, not six, in the given order and with the duplicate kept.
        setListOf(message, which, {dup, other});
        setListOf(message, which, {dup, other, invalid, dup});
        QCOMPARE(texts(listOf(message, which)),
                 QStringList({"Dup|dup|example.org", "|other|example.net", "Host Only|x|host", "Dup|dup|example.org"}));
        // Only the named list changes.
        for (const QString& list : kLists) {
            if (list != which)
                QVERIFY2(listOf(message, list).isEmpty(), qPrintable(list));
        }

        // The getter hands out a copy: changing it leaves the message alone.
        QList<FullEmailAddress> copy = listOf(message, which);
        copy.first().setDisplayName(QStringLiteral("Changed"));
        copy.removeLast();
        // Four entries and the unchanged name show that neither removeLast nor setDisplayName on
        // the copy reached the message.
        QCOMPARE(listOf(message, which).size(), 4);
        QCOMPARE(listOf(message, which).first().displayName(), QStringLiteral("Dup"));

        // An empty list clears the named list.
        setListOf(message, which, {});
        QVERIFY(listOf(message, which).isEmpty());
    }

    // Both patterns travel with the values: a GMime-built address has no
    // display-name pattern and accepts any name, a text-built one does not.
    void storedListKeepsPatterns()
    {
        InternetAddress* raw = internet_address_mailbox_new("Jane", "jane@example.org");
        const AddressRef mailbox(raw);
        // raw stays owned by mailbox until the end of the test; fromGmime is built from the
        // mailbox it points to, fromText from a string.
        FullEmailAddress fromGmime(*INTERNET_ADDRESS_MAILBOX(raw));
        FullEmailAddress fromText(QStringLiteral("Jane <jane@example.org>"));
        fromGmime.setDisplayName(QStringLiteral("R2D2"));
        fromText.setDisplayName(QStringLiteral("R2D2"));

        MimeMessage message;
        message.setTo({fromGmime, fromText});
        QList<FullEmailAddress> to = message.to();
        // Index 0 is fromGmime and index 1 fromText, since setTo keeps the given order.
        QVERIFY(to[0].isDisplayNameValid());
        QVERIFY(!to[1].isDisplayNameValid());
        // The GMime-built mailbox still passes the email check after the round trip through the
        // message.
        QVERIFY(to[0].isEmailValid());
    }

    void defaultSender()
    {
        // A default-constructed message, const so only the const getter is used; its sender is an
        // empty address with no QObject parent.
        const MimeMessage message;
        FullEmailAddress sender = message.sender();
        QVERIFY(!sender.hasDisplayName());
        QCOMPARE(sender.mailbox(), QString());
        QCOMPARE(sender.domain(), QString());
        QVERIFY(!sender.parent());
    }

    void setSenderCopiesItsArgument()
    {
        QObject owner;
        // The argument has a QObject parent; the checks after setSender show the message took its
        // values but not that parent, and left the argument untouched.
        FullEmailAddress argument(QStringLiteral("Relay <relay@example.org>"), &owner);
        MimeMessage message;
        message.setSender(argument);

        QCOMPARE(argument.displayName(), QStringLiteral("Relay"));
        QCOMPARE(argument.parent(), &owner);
        FullEmailAddress stored = message.sender();
        QCOMPARE(stored.displayName(), QStringLiteral("Relay"));
        QCOMPARE(stored.mailbox(), QStringLiteral("relay"));
        QCOMPARE(stored.domain(), QStringLiteral("example.org"));
        // Assignment keeps the stored sender's own (absent) parent.
        QVERIFY(!stored.parent());

        // Changing the argument or the copy that sender() returned must not reach the stored
        // sender, which still reads Relay.
        argument.setDisplayName(QStringLiteral("Changed"));
        stored.setDisplayName(QStringLiteral("Changed too"));
        QCOMPARE(message.sender().displayName(), QStringLiteral("Relay"));
    }

    void twoFromMailboxesInHeaderOrder()
    {
        // Two From mailboxes come out in header order; the empty lists and the "||" sender show
        // nothing else was filled.
        const auto message = parse(QStringLiteral("addr-two-from.eml"));
        QVERIFY(message);
        QCOMPARE(texts(message->from()), QStringList({"Alice Martin|alice|example.org", "Bob Stone|bob|example.net"}));
        QCOMPARE(texts(message->to()), QStringList({"|carol|example.com"}));
        QVERIFY(message->cc().isEmpty());
        QVERIFY(message->bcc().isEmpty());
        QVERIFY(message->replyTo().isEmpty());
        QCOMPARE(texts({message->sender()}), QStringList({"||"}));
    }

    // Names are stored as GMime decodes them: RFC 2047 words decoded, the
    // outer quoting gone, quotes that are part of the name kept.
    void displayNamesAsGmimeDecodesThem()
    {
        const auto message = parse(QStringLiteral("addr-display-names.eml"));
        QVERIFY(message);
        // The comma inside the quoted name stays part of one display name instead of splitting the
        // entry in two.
        QCOMPARE(texts(message->from()), QStringList({"Doe, John|john.doe|example.org"}));
        QCOMPARE(texts(message->to()), QStringList({QStringLiteral("J\u00e9r\u00f4me Dupont|jerome|example.org"),
                                                    "\"Max\"|max|example.org"}));
        // Duplicates in Cc are kept as separate entries, in header order.
        QCOMPARE(texts(message->cc()),
                 QStringList({"|dup|example.org", "Other|other|example.net", "|dup|example.org"}));
    }

    void emptyGroupInTo()
    {
        // A group in To becomes one entry holding only the group name, with empty mailbox and
        // domain.
        const auto message = parse(QStringLiteral("addr-group-in-to.eml"));
        QVERIFY(message);
        QCOMPARE(texts(message->to()), QStringList({"Undisclosed recipients||"}));
        QCOMPARE(texts(message->from()), QStringList({"Alice Martin|alice|example.org"}));
    }

    void malformedListMailboxFailsTheFile_data()
    {
        QTest::addColumn<QString>("fixture");
        // One fixture per list, each holding the malformed address x@host; the To row has a valid
        // From, so the failure comes from To itself.
        QTest::newRow("From") << "addr-malformed-from.eml";
        QTest::newRow("To, with a valid From") << "addr-malformed-to.eml";
        QTest::newRow("Cc") << "addr-malformed-cc.eml";
        QTest::newRow("Bcc") << "addr-malformed-bcc.eml";
        QTest::newRow("Reply-To") << "addr-malformed-reply-to.eml";
    }

    void malformedListMailboxFailsTheFile()
    {
        QFETCH(QString, fixture);
        // The exception escapes parse, so message is never used; its detail must name x@host and
        // the exception has no QObject parent.
        try {
            const auto message = parse(fixture);
            QFAIL("the file was parsed despite a malformed mailbox");
        } catch (Exception& e) {
            QCOMPARE(e.detail(), kSetEmailDetail.arg(QStringLiteral("x@host")));
            QVERIFY(!e.parent());
        }
    }

    // The sender is taken unchecked from the first entry, and only when
    // that entry is a mailbox.
    void senderFromTheFirstMailbox_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("sender");

        // The first row shows a malformed address stored without the email check, the last the
        // default "||" kept when the first entry is a group.
        QTest::newRow("malformed sender stored, one quote pair stripped") << "addr-malformed-sender.eml"
                                                                          << "Relay|relay|host";
        QTest::newRow("two mailboxes keep the first") << "addr-two-senders.eml"
                                                      << "First Relay|first|example.org";
        QTest::newRow("group leaves the default") << "addr-group-sender.eml"
                                                  << "||";
    }

    void senderFromTheFirstMailbox()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, sender);

        // Installed before parsing, so any GLib critical or warning raised while reading the
        // sender is counted; From must still parse to its single mailbox.
        CriticalCounter criticals;
        const auto message = parse(fixture);
        QVERIFY(message);
        QCOMPARE(texts({message->sender()}), QStringList({sender}));
        QCOMPARE(texts(message->from()), QStringList({"Alice Martin|alice|example.org"}));
        QCOMPARE(criticals.count(), 0);
    }

    void parseAddress_data()
    {
        // Each row gives the entry kind, the name and address bytes, then either the expected text
        // or, when detail is non-empty, the exception detail expected instead.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("addr");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("detail");

        QTest::newRow("mailbox keeps the quotes of its name")
            << "mailbox" << QByteArray("\"Max\"") << QByteArray("max@example.org") << "\"Max\"|max|example.org"
            << "";
        QTest::newRow("mailbox without a name")
            << "mailbox" << QByteArray() << QByteArray("max@example.org") << "|max|example.org"
            << "";
        QTest::newRow("malformed mailbox") << "mailbox" << QByteArray("Host") << QByteArray("x@host") << ""
                                           << kSetEmailDetail.arg(QStringLiteral("x@host"));
        // An empty address reaches the check as an empty string, so the expected detail ends in an
        // empty pair of brackets.
        QTest::newRow("mailbox with an empty address")
            << "mailbox" << QByteArray("Nobody") << QByteArray("") << "" << kSetEmailDetail.arg(QString());
        // The name bytes hold two nested pairs of quotes and the result keeps exactly one pair.
        QTest::newRow("group strips one quote pair")
            << "group" << QByteArray("\"\"Team\"\"") << QByteArray() << "\"Team\"||"
            << "";
        QTest::newRow("group with a member keeps only its name")
            << "group" << QByteArray("Team") << QByteArray("member@example.org") << "Team||"
            << "";
        // Group members are not checked: a malformed member raises no exception and only the group
        // name is kept.
        QTest::newRow("group with a malformed member")
            << "group" << QByteArray("Team") << QByteArray("x@host") << "Team||"
            << "";
        // No entry is built for this kind, so parseAddress receives a null pointer and must return
        // an empty address.
        QTest::newRow("null entry") << "null" << QByteArray() << QByteArray() << "||"
                                    << "";
    }

    void parseAddress()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, addr);
        QFETCH(QString, expected);
        QFETCH(QString, detail);

        AddressRef entry;
        if (kind == QLatin1String("mailbox")) {
            // A null name column is passed as nullptr rather than an empty string, so GMime builds
            // a mailbox without a name.
            entry.reset(internet_address_mailbox_new(name.isNull() ? nullptr : name.constData(), addr.constData()));
        } else if (kind == QLatin1String("group")) {
            entry.reset(internet_address_group_new(name.constData()));
            if (!addr.isNull()) {
                // member drops its reference when this block ends, right after it has been added
                // to the group.
                const AddressRef member(internet_address_mailbox_new(nullptr, addr.constData()));
                internet_address_group_add_member(INTERNET_ADDRESS_GROUP(entry.get()), member.get());
            }
        }

        // A group must not be asked for a mailbox's address.
        CriticalCounter criticals;
        // An empty detail means the row expects success.
        if (detail.isEmpty()) {
            QCOMPARE(texts({EmlParser::parseAddress(entry.get())}), QStringList({expected}));
        } else {
            try {
                EmlParser::parseAddress(entry.get());
                QFAIL("a malformed mailbox was accepted");
            } catch (Exception& e) {
                QCOMPARE(e.detail(), detail);
            }
        }
        // The counter was installed after the entry was built, so only what parseAddress itself
        // logs is counted.
        QCOMPARE(criticals.count(), 0);
    }

    void parseAddressList()
    {
        // A null list and an empty list both give an empty result.
        QVERIFY(EmlParser::parseAddressList(nullptr).isEmpty());

        const ListRef empty(internet_address_list_new());
        QVERIFY(EmlParser::parseAddressList(empty.get()).isEmpty());

        const ListRef mixed(internet_address_list_parse(
            nullptr, "b@example.net, Team: m@example.org;, \"Doe, John\" <john@example.org>, b@example.net"));
        QVERIFY(mixed);
        QCOMPARE(texts(EmlParser::parseAddressList(mixed.get())),
                 QStringList({"|b|example.net", "Team||", "Doe, John|john|example.org", "|b|example.net"}));

        // One malformed mailbox in the middle makes the whole list fail with the setter's detail
        // for x@host.
        const ListRef bad(internet_address_list_parse(nullptr, "a@example.org, x@host, c@example.org"));
        QVERIFY(bad);
        try {
            EmlParser::parseAddressList(bad.get());
            QFAIL("a list with a malformed mailbox was accepted");
        } catch (Exception& e) {
            QCOMPARE(e.detail(), kSetEmailDetail.arg(QStringLiteral("x@host")));
        }
    }

    // The group reaches the report, whose toString refuses it after the
    // From line: the To label is out, and the error line completes it. GMime
    // must not have complained on the way.
    void groupInToThroughTheProgram()
    {
        const QString path = testutil::dataPath(QStringLiteral("addr-group-in-to.eml"));
        // Runs the built program on the fixture and captures its stdout, stderr and exit code.
        const testutil::RunResult run = testutil::runPostsifter({QStringLiteral("-f=") + path});
        QVERIFY(run.finished);
        QCOMPARE(run.err, QByteArray());
        // Exit code 255 with an empty stderr: the error is reported on stdout, after the To label.
        QCOMPARE(run.exitCode, 255);
        const QString expectedTail =
            QStringLiteral(
                "       From : Alice Martin <alice@example.org>\n"
                "         To : Erreur lors de l'analyse du fichier [%1] : QString FullEmailAddress::toString(bool) -> "
                "Malformed email address: [\"Undisclosed recipients\" <@>]\n")
                .arg(path);
        const QString out = QString::fromUtf8(run.out);
        // The whole output is shown on failure, since only its tail is compared.
        QVERIFY2(out.endsWith(expectedTail), qPrintable(out));
        QCOMPARE(out.count(QStringLiteral("         To : ")), 1);
    }

    void frenchDetail_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("detail");

        // Same failures with the French messages; the literal is split after the \xa9 escape
        // because a hex escape would otherwise swallow the following "e", itself a hex digit.
        QTest::newRow("malformed From") << "addr-malformed-from.eml"
                                        << QString::fromUtf8("QString EmailAddress::setEmail(const QString&) -> "
                                                             "Adresse courriel mal form\xc3\xa9"
                                                             "e : [x@host]");
        QTest::newRow("group in To") << "addr-group-in-to.eml"
                                     << QString::fromUtf8("QString FullEmailAddress::toString(bool) -> "
                                                          "Adresse courriel mal form\xc3\xa9"
                                                          "e : [\"Undisclosed recipients\" <@>]");
    }

    void frenchDetail()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, detail);

        const QString path = testutil::dataPath(fixture);
        // LANG is set to a French locale for the child process only, which selects the translated
        // messages.
        const testutil::RunResult run =
            testutil::runPostsifter({QStringLiteral("-f=") + path}, {QStringLiteral("LANG=fr_FR.UTF-8")});
        QVERIFY(run.finished);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 255);
        // The last line pairs the file path with the translated detail.
        const QString line = QStringLiteral("Erreur lors de l'analyse du fichier [%1] : %2\n").arg(path, detail);
        QVERIFY2(QString::fromUtf8(run.out).endsWith(line), run.out.constData());
    }
};

QTEST_GUILESS_MAIN(TestMessageAddresses)
#include "tst_messageaddresses.moc"
