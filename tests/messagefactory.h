/*
 * Produces raw email files, most of them malformed, from a seeded QRandomGenerator, so a test
 * folder can be rebuilt byte for byte. message() first draws the line ending for the whole
 * message. It then routes on index % 40 to an empty file, random bytes, header-less text, an odd
 * whole file or a composed message. A composed message is a header block followed by body(0),
 * which recurses through multipart containers, leaf parts and embedded message/rfc822 parts,
 * adding anomalies at each level. Every draw goes through m_rng, so a message depends on the seed
 * and on every message generated before it.
 */
#pragma once

// Generated messages in the styles of many mailers, most of them damaged in
// some way, shared by the suites that run the program over a folder of them.

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

namespace testutil {

// Writes messages from a fixed seed, so every run sees the same folder.
class MessageFactory
{
public:
    // Two factories with the same seed give identical messages when message() is called with the
    // same indices in the same order.
    explicit MessageFactory(quint32 seed)
        : m_rng(seed)
    {
    }

    QByteArray message(int index)
    {
        // Drawn for every message, even one that writes no line end. LF wins 6 times in 10.
        // Otherwise a second draw picks CRLF 8 times in 10, so overall CRLF is about 32% and Mixed
        // about 8%.
        m_lineEnding = pick(10) < 6 ? LF : (pick(10) < 8 ? CRLF : Mixed);
        // Four slots in each block of 40 are fixed kinds. Index 47 gives an empty file, since 47 %
        // 40 = 7. Index 71 gives oddWholeFile(1), since 71 % 40 = 31 and 71 / 40 = 1. The eight
        // variants repeat every 320 indices.
        switch (index % 40) {
        case 7:
            return QByteArray();
        case 15:
            // Random bytes, 256 to 2303 of them.
            return garbage(256 + pick(2048));
        case 23:
            return textWithoutHeaders();
        case 31:
            return oddWholeFile(index / 40);
        default:
            return composedMessage(index);
        }
    }

private:
    // Mixed draws a fresh ending on each line.
    enum LineEnding { LF, CRLF, Mixed };

    // A uniform value from 0 to n - 1.
    int pick(int n) { return int(m_rng.bounded(quint32(n))); }
    // True when the draw from 0 to 99 falls below percent, so chance(30) succeeds on draws 0 to
    // 29.
    bool chance(int percent) { return pick(100) < percent; }
    template<typename T>
    T oneOf(const QList<T>& list)
    {
        // The list must not be empty.
        return list.at(pick(int(list.size())));
    }

    QByteArray nl()
    {
        switch (m_lineEnding) {
        case LF:
            return "\n";
        case CRLF:
            return "\r\n";
        case Mixed:
            break;
        }
        return chance(50) ? "\n" : "\r\n";
    }

    // Replaces the line feeds of a block written with "\n" by this message's
    // line endings.
    QByteArray lines(const QByteArray& text)
    {
        // nl() is called once per line, so under Mixed one block can carry both endings.
        QByteArray out;
        for (const char c : text) {
            if (c == '\n')
                out += nl();
            else
                out += c;
        }
        return out;
    }

    QByteArray garbage(int size)
    {
        QByteArray bytes(size, '\0');
        // Any byte value, NUL included.
        for (char& c : bytes)
            c = char(pick(256));
        return bytes;
    }

    QByteArray textWithoutHeaders()
    {
        // Body-like text with no header block at all.
        return lines("Dear all,\nthis is only a letter saved as text, there are no headers here.\n"
                     "Best regards\n");
    }

    QByteArray oddWholeFile(int variant)
    {
        switch (variant % 8) {
        case 0:
            // Nothing but blank and whitespace lines.
            return "\n\n\r\n  \t\n";
        case 1: // Headers and nothing after them, not even a blank line.
            return lines("From: Alice Andersen <alice.andersen@example.org>\nTo: bruno.brun@example.net\n"
                         "Subject: headers only");
        case 2: // An mbox separator line before the message.
            return lines("From alice@example.org Mon Mar  3 08:00:00 2025\nFrom: alice@example.org\n"
                         "To: bruno@example.net\nSubject: after an mbox line\n\nBody.\n");
        case 3:
            // 512 NUL bytes.
            return QByteArray(512, '\0');
        case 4: // UTF-16 with a byte order mark.
            // The explicit lengths keep the embedded NUL bytes, where a plain literal conversion
            // would stop at the first one.
            return QByteArray("\xff\xfe", 2)
                   + QByteArray("F\0r\0o\0m\0:\0 \0a\0@\0e\0x\0a\0m\0p\0l\0e\0.\0o\0r\0g\0\n\0\n\0", 42);
        case 5: // One line of 100 000 characters, no line end.
            // Not passed through lines(), so the file has no line end at all.
            return "Subject: " + QByteArray(100000, 'x');
        case 6:
            return lines("<!DOCTYPE html>\n<html><body><p>A web page saved with the wrong name.</p></body></html>\n");
        default: // A header line that never ends its name.
            // The 4000 bytes of H carry no colon before the first line end.
            return lines(QByteArray(4000, 'H') + "\n\nbody\n");
        }
    }

    // --- addresses ---------------------------------------------------------

    QByteArray localPart()
    {
        static const QList<QByteArray> firsts = {"alice", "bruno", "chloe", "dmitri", "eva",  "faisal", "greta",
                                                 "hiro",  "ines",  "jonas", "kasia",  "liam", "maelle", "olga"};
        static const QList<QByteArray> lasts = {"andersen", "costa",   "dubois",   "garcia", "hoffmann", "ivanova",
                                                "kowalski", "mueller", "nakamura", "rossi",  "tanaka",   "zhang"};
        const QByteArray first = oneOf(firsts);
        // Five shapes of local part, equally likely.
        switch (pick(5)) {
        case 0:
            return first;
        case 1:
            return first + "." + oneOf(lasts);
        case 2:
            return first + "_" + oneOf(lasts);
        case 3:
            return first + "+news";
        default:
            // An initial, a dash, a surname and a number from 0 to 99.
            return first.left(1) + "-" + oneOf(lasts) + QByteArray::number(pick(100));
        }
    }

    QByteArray domain()
    {
        // The list includes an upper-case domain.
        static const QList<QByteArray> domains = {"example.org",      "example.net",       "example.com",
                                                  "mail.example.org", "lists.example.net", "EXAMPLE.COM"};
        return oneOf(domains);
    }

    QByteArray malformedAddress()
    {
        static const QList<QByteArray> bad = {"robot@localhost",   "user@example",
                                              "@example.org",      "user.example.org",
                                              "user@@example.org", "\xc3\xa9lise@example.net",
                                              "user@example.c",    "\"quoted local\"@example.org",
                                              "user@-example-.o",  "a,b@example.org",
                                              "user@[192.0.2.1]",  "<>"};
        return oneOf(bad);
    }

    QByteArray displayName()
    {
        // Some names hold raw UTF-8 bytes and one holds a comma. One literal is split in two
        // because the hex escape would otherwise swallow the next 'a', which is itself a hex
        // digit.
        static const QList<QByteArray> names = {"Alice Andersen",
                                                "Bruno Brun",
                                                "Chlo\xc3\xa9 Dubois",
                                                "Dmitri Ivanov",
                                                "Gr\xc3\xa9ta Hoffmann",
                                                "Hiro Tanaka",
                                                "In\xc3\xa8s Garc\xc3\xad"
                                                "a",
                                                "Ma\xc3\xablle Fontaine",
                                                "O'Neil, Liam",
                                                "Zo\xc3\xab Zhang",
                                                "\xd0\x9e\xd0\xbb\xd1\x8c\xd0\xb3\xd0\xb0",
                                                "\xe7\x94\xb0\xe4\xb8\xad\xe5\xa4\xaa\xe9\x83\x8e"};
        return oneOf(names);
    }

    QByteArray mailbox(bool malformed)
    {
        // The address is drawn before the name, and this order of draws is part of what each seed
        // produces.
        const QByteArray address = malformed ? malformedAddress() : localPart() + "@" + domain();
        const QByteArray name = displayName();
        // Nine shapes, from a bare address through quoted, encoded-word and comment forms to a raw
        // eight-bit name.
        switch (pick(9)) {
        case 0:
            return address;
        case 1:
            return "<" + address + ">";
        case 2:
            return "\"" + name + "\" <" + address + ">";
        case 3:
            return "=?utf-8?B?" + name.toBase64() + "?= <" + address + ">";
        case 4:
            // toLatin1 turns characters Latin-1 cannot hold into '?', which quotedPrintableWord
            // then writes as =3F.
            return "=?iso-8859-1?Q?" + quotedPrintableWord(QString::fromUtf8(name).toLatin1()) + "?= <" + address + ">";
        case 5:
            return address + " (" + name + ")";
        case 6: // Raw eight-bit name, as some mailers still send.
            return name + " <" + address + ">";
        case 7: // An encoded word that is not one.
            return "=?utf-8?X?" + name.toBase64() + "?= <" + address + ">";
        default:
            // A name with a comma is quoted, since unquoted the comma would split the list.
            return name.contains(',') ? "\"" + name + "\" <" + address + ">" : name + " <" + address + ">";
        }
    }

    QByteArray group()
    {
        // An empty group, a two-member group, or a group whose name is an encoded word.
        switch (pick(3)) {
        case 0:
            return "Undisclosed recipients:;";
        case 1:
            return "Project Team: " + mailbox(false) + ", " + mailbox(false) + ";";
        default:
            return "=?utf-8?Q?=C3=89quipe?=: " + mailbox(false) + ";";
        }
    }

    // An address list; a malformed entry appears with the given chance.
    QByteArray addressList(int malformedPercent, int groupPercent, int maxEntries)
    {
        // Between 1 and maxEntries entries.
        const int count = 1 + pick(maxEntries);
        QByteArray value;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                value += chance(70) ? ", " : "," + nl() + " ";
            // The malformed chance is drawn per entry, so at 100 every mailbox is bad and at 0
            // none is. Groups always hold well-formed mailboxes.
            if (chance(groupPercent))
                value += group();
            else
                value += mailbox(chance(malformedPercent));
        }
        return value;
    }

    // --- other header values -----------------------------------------------

    QByteArray date()
    {
        static const QList<QByteArray> odd = {"Sat, 31 Feb 2025 25:61:61 +0000",
                                              "yesterday",
                                              "",
                                              "Sun, 06 Apr 2025 12:00:00 EST",
                                              "Mon, 07 Apr 2025 12:00:00 +9999",
                                              "Thu, 01 Jan 1970 00:00:00 +0000",
                                              "Wed, 31 Dec 1969 23:59:59 +0000",
                                              "Fri, 13 Dec 1901 20:45:52 +0000",
                                              "Tue, 19 Jan 2038 03:14:08 +0000",
                                              "Fri, 31 Dec 9999 23:59:59 -1200",
                                              "2025-03-04T10:00:00Z",
                                              "Tue, 4 Mar 25 10:00:00 GMT",
                                              "4 Mar 2025 10:00 -0800 (PST)",
                                              "Mon, 03 Mar 2025"};
        // Three dates in ten come from the odd list, which includes an empty value.
        if (chance(30))
            return oneOf(odd);
        static const QList<QByteArray> days = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        static const QList<QByteArray> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        static const QList<QByteArray> zones = {"+0000", "+0100", "+0200", "-0500", "-0800", "+0530",
                                                "+1245", "-1200", "GMT",   "UT",    "Z"};
        // Days stop at 28 so every month is valid, and years run from 1995 to 2030. The weekday is
        // drawn on its own, so it need not fit the date.
        return oneOf(days) + ", " + QByteArray::number(1 + pick(28)) + " " + oneOf(months) + " "
               + QByteArray::number(1995 + pick(36)) + " " + twoDigits(pick(24)) + ":" + twoDigits(pick(60)) + ":"
               + twoDigits(pick(60)) + " " + oneOf(zones);
    }

    // Pads to two digits: 7 gives "07".
    static QByteArray twoDigits(int n) { return QByteArray::number(n).rightJustified(2, '0'); }

    QByteArray subject()
    {
        static const QList<QByteArray> plain = {"Quarterly figures",        "Re: Re: Fwd: lunch",
                                                "Your order has shipped",   "Minutes of the board meeting",
                                                "[list] Weekly digest #42", "Question about the invoice"};
        // Eleven cases; the plain list is used only in the default, about 1 time in 11.
        switch (pick(11)) {
        case 0:
            return "=?utf-8?B?"
                   + QByteArray("R\xc3\xa9sum\xc3\xa9 de la r\xc3\xa9union \xe2\x80\x94 \xe2\x98\x83").toBase64()
                   + "?=";
        case 1:
            // Two adjacent encoded words whose text joins across them.
            return "=?iso-8859-1?Q?Caf=E9_cr=E8me?= =?iso-8859-1?Q?_et_cro=EEssant?=";
        case 2:
            return "=?koi8-r?B?" + QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4").toBase64() + "?=";
        case 3:
            return "=?shift_jis?B?" + QByteArray("\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd").toBase64() + "?=";
        case 4:
            return "=?utf-8?Q?unterminated";
        case 5:
            return "=?x-unknown?B?SGVsbG8=?= there";
        case 6: // Eight-bit bytes that are not UTF-8.
            return "R\xe9union \xe0 9h";
        case 7: // Long and folded.
        {
            QByteArray value;
            // Thirty words. Before words 6, 12, 18 and 24 the line is folded with a line end and a
            // tab; elsewhere words are joined by a space.
            for (int i = 0; i < 30; ++i)
                value +=
                    (i ? (i % 6 == 0 ? nl() + "\t" : QByteArray(" ")) : QByteArray()) + "word" + QByteArray::number(i);
            return value;
        }
        case 8:
            return QByteArray();
        case 9:
            // The NUL is added as its own QByteArray, because a literal would end at it.
            return "With a NUL" + QByteArray(1, '\0') + " inside";
        default:
            return oneOf(plain);
        }
    }

    // --- bodies ------------------------------------------------------------

    struct Text
    {
        QByteArray charset;
        QByteArray bytes;
    };

    Text text()
    {
        // Each entry pairs bytes with the charset label they are written in. The last entry has an
        // explicit length of 26, so its two NUL bytes stay.
        static const QList<Text> texts = {
            {"us-ascii", "Plain ASCII text, nothing special.\nSecond line.\n"},
            {"utf-8", "Gr\xc3\xbc\xc3\x9f"
                      "e, na\xc3\xafve caf\xc3\xa9 \xe2\x80\x94 \xe2\x98\x83 "
                      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n"},
            {"iso-8859-1", "D\xe9j\xe0 vu, gar\xe7on, na\xefve.\n"},
            {"windows-1252", "\x93Smart quotes\x94 \x96 caf\xe9 costs \x80 5.\n"},
            {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4, \xcd\xc9\xd2!\n"},
            {"shift_jis", "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\n"},
            {"utf-8", QByteArray("NUL bytes \0 in \0 the body\n", 26)},
        };
        Text t = oneOf(texts);
        // The text is repeated 1 to 4 times.
        const int repeat = 1 + pick(4);
        QByteArray body;
        for (int i = 0; i < repeat; ++i)
            body += t.bytes;
        t.bytes = body;
        if (chance(10)) // The declared charset does not match the bytes.
            t.charset = oneOf(QList<QByteArray>{"utf-8", "koi8-r", "x-unknown", "UTF8"});
        return t;
    }

    // Encoded-word Q form: a space becomes '_', and printable ASCII other than '=', '?' and '_'
    // stays. Every other byte becomes '=' and two upper-case hex digits, so byte 9 gives "=09" and
    // byte 0xE9 gives "=E9".
    static QByteArray quotedPrintableWord(const QByteArray& bytes)
    {
        QByteArray out;
        for (const char c : bytes) {
            const uchar u = uchar(c);
            if (u == ' ')
                out += '_';
            else if (u > 32 && u < 127 && u != '=' && u != '?' && u != '_')
                out += c;
            else
                out += '=' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
        }
        return out;
    }

    // RFC 2045 section 6.7 quoted-printable, with soft breaks before 76.
    QByteArray quotedPrintable(const QByteArray& bytes)
    {
        QByteArray out;
        int column = 0;
        for (const char c : bytes) {
            const uchar u = uchar(c);
            // Each source line feed becomes a hard line end and resets the column.
            if (c == '\n') {
                out += nl();
                column = 0;
                continue;
            }
            QByteArray piece;
            // Printable ASCII other than '=', plus the space, is written literally. Other bytes, a
            // carriage return included, become =XX.
            if ((u >= 33 && u <= 126 && u != '=') || u == ' ')
                piece = QByteArray(1, c);
            else
                piece = '=' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
            // A soft break comes first when the piece would pass 73 columns. A line therefore
            // holds at most 73 characters plus the '=', within the 76 limit, and an =XX piece is
            // never split.
            if (column + piece.size() > 73) {
                out += "=" + nl();
                column = 0;
            }
            out += piece;
            column += int(piece.size());
        }
        return out;
    }

    QByteArray base64(const QByteArray& bytes)
    {
        const QByteArray encoded = bytes.toBase64();
        QByteArray out;
        // The encoded text is cut into lines of 76 characters, each ended by this message's line
        // ending.
        for (qsizetype i = 0; i < encoded.size(); i += 76)
            out += encoded.mid(i, 76) + nl();
        return out;
    }

    QByteArray brokenBase64(const QByteArray& bytes)
    {
        QByteArray encoded = bytes.toBase64();
        // Up to three junk pieces land at random positions. Half the time, up to half the text is
        // then cut from the end. The result is a single unwrapped line.
        for (int i = 0; i < 3 && !encoded.isEmpty(); ++i)
            encoded.insert(pick(int(encoded.size())), oneOf(QList<QByteArray>{"!", "*", "==", "\x01", "-"}));
        if (chance(50))
            encoded.chop(pick(int(encoded.size() / 2) + 1));
        return encoded + nl();
    }

    // Transfer-encodes the bytes; returns the header value and the body.
    QPair<QByteArray, QByteArray> encode(const QByteArray& bytes, bool binary)
    {
        // Binary data draws only from 0 to 2: valid base64, broken base64, or the raw bytes under
        // an x-uuencode label. Text can also be quoted-printable, raw under 8bit or 7bit, or raw
        // with an empty label.
        switch (pick(binary ? 3 : 6)) {
        case 0:
            return {"base64", base64(bytes)};
        case 1:
            return {"base64", brokenBase64(bytes)};
        case 2:
            return {binary ? "x-uuencode" : "quoted-printable", binary ? lines(bytes) : quotedPrintable(bytes)};
        case 3:
            return {"8bit", lines(bytes)};
        case 4:
            return {"7bit", lines(bytes)}; // Often a lie.
        default:
            return {QByteArray(), lines(bytes)};
        }
    }

    // Name, colon, space, value and a line end; no folding is added.
    QByteArray header(const QByteArray& name, const QByteArray& value) { return name + ": " + value + nl(); }

    QByteArray leafPart(int depth)
    {
        QByteArray headers;
        QByteArray body;
        // 0 to 4 give text (3 and 4 are HTML), 5 to 7 binary, and 8 an embedded message while
        // depth is below 6. 9 gives a bare part, and so does 8 at depth 6 or deeper.
        const int kind = pick(10);
        if (kind < 5) {
            const Text t = text();
            const bool html = kind >= 3;
            QByteArray type = html ? "text/html" : "text/plain";
            // Five times in a hundred the type is upper-cased.
            if (chance(5))
                type = type.toUpper();
            headers += header("Content-Type", type + "; charset=" + (chance(20) ? "\"" + t.charset + "\"" : t.charset)
                                                  + (chance(20) ? "; format=flowed" : ""));
            const QByteArray content = html ? "<html><body><p>" + t.bytes + "</p></body></html>\n" : t.bytes;
            // One text part in twenty is encoded empty, while its header still declares a charset.
            const auto encoded = encode(chance(5) ? QByteArray() : content, false);
            // An empty label means no Content-Transfer-Encoding header at all.
            if (!encoded.first.isEmpty())
                headers += header("Content-Transfer-Encoding", encoded.first);
            body = encoded.second;
        } else if (kind < 8) {
            static const QList<QByteArray> types = {"application/pdf",          "image/png",
                                                    "application/octet-stream", "image/jpeg",
                                                    "application/vnd.ms-excel", "Image/PNG"};
            // Every binary part declares the same name parameter, whatever its filename.
            headers += header("Content-Type", oneOf(types) + "; name=\"file.bin\"");
            static const QList<QByteArray> names = {
                "filename=\"report.pdf\"",
                "filename*=utf-8''r%C3%A9sum%C3%A9.pdf",
                "filename=\"=?utf-8?B?" + QByteArray("\xe6\x97\xa5\xe6\x9c\xac.png").toBase64() + "?=\"",
                "filename=\"" + QByteArray(600, 'n') + ".dat\"",
                "filename=\"two" + QByteArray("\n") + " lines.txt\"",
                "filename="};
            static const QList<QByteArray> dispositions = {"attachment", "inline", "ATTACHMENT", "form-data", ""};
            const QByteArray disposition = oneOf(dispositions);
            // An empty disposition still writes the header 30% of the time, and that header value
            // then begins with "; ".
            if (!disposition.isEmpty() || chance(30))
                headers += header("Content-Disposition", disposition + "; " + lines(oneOf(names)));
            // Content-ID appears on 40% of binary parts, independent of the disposition.
            if (chance(40))
                headers += header("Content-ID", "<part" + QByteArray::number(pick(1000)) + "@example.net>");
            // Up to 1499 random bytes. Binary encode always returns a label, so this header is
            // always written.
            const auto encoded = encode(garbage(pick(1500)), true);
            headers += header("Content-Transfer-Encoding", encoded.first);
            body = encoded.second;
        } else if (kind < 9 && depth < 6) {
            // The depth limit in the branch above bounds how far message/rfc822 parts nest.
            headers += header("Content-Type", "message/rfc822");
            if (chance(50))
                headers += header("Content-Disposition", "inline");
            // The embedded message may carry bad addresses of its own.
            body = embeddedMessage(depth + 1);
        } else {
            // No headers at all, or a part that is nothing but a blank line.
            if (chance(50))
                headers += header("Content-Description", "first");
            if (chance(50))
                headers += header("Content-Description", "second");
            body = chance(50) ? QByteArray() : lines("Implicitly text/plain.\n");
        }
        // The blank line separates headers from body, so a part with no headers starts with it.
        return headers + nl() + body;
    }

    QByteArray embeddedMessage(int depth)
    {
        QByteArray out;
        // Embedded address lists have 30% malformed entries, 10% groups and at most two entries.
        out += header("From", addressList(30, 10, 2));
        out += header("To", addressList(30, 10, 2));
        out += header("Subject", subject());
        out += header("Date", date());
        // body() adds the Content-Type and the blank line; the embedded message gets no
        // MIME-Version.
        out += body(depth);
        return out;
    }

    QByteArray boundary()
    {
        static const QList<QByteArray> styles = {"----=_Part_", "=_b", "Apple-Mail-", "----------", "x"};
        // Five times in a hundred the declared boundary ends with a space, which body() and
        // forcedMultipart() trim from their delimiter lines.
        return oneOf(styles) + QByteArray::number(m_rng.generate(), 16) + (chance(5) ? " " : "");
    }

    // A Content-Type header (with its line end), a blank line and the body
    // of a multipart or a leaf part.
    QByteArray body(int depth)
    {
        // Depth 12 always gives a leaf. The top level becomes a leaf 25% of the time. Deeper
        // levels draw chance(45) first, so about 59% (1 - 0.55 × 0.75) become leaves. chance(45)
        // is never drawn at depth 0.
        if (depth >= 12 || (depth > 0 && chance(45)) || chance(25))
            return leafPart(depth);

        static const QList<QByteArray> subtypes = {"mixed",  "alternative", "related", "signed",
                                                   "digest", "report",      "MIXED"};
        const QByteArray subtype = oneOf(subtypes);
        const QByteArray declared = boundary();
        // Draws 0 to 5 each pick one anomaly, 5% apiece; draws 6 to 19, 70% together, give a
        // well-formed container.
        const int anomaly = pick(20);
        // Delimiter lines use the trimmed boundary.
        QByteArray used = declared.trimmed();
        if (anomaly == 0)
            used = boundary().trimmed(); // Mismatched boundary.

        QByteArray out;
        // Half the time the boundary parameter is folded onto a tab-indented line.
        if (anomaly == 1)
            out += header("Content-Type", "multipart/" + subtype); // No boundary parameter.
        else
            out += "Content-Type: multipart/" + subtype + ";" + (chance(50) ? nl() + "\t" : QByteArray(" "))
                   + "boundary=\"" + declared + "\"" + nl();
        if (anomaly == 2)
            out += header("Content-Type", "text/plain"); // Said twice.
        out += nl();
        if (chance(30))
            out += lines("This is a multi-part message in MIME format.\n");

        // Anomaly 3 leaves the container with no parts; otherwise it gets 1 to 4.
        const int children = anomaly == 3 ? 0 : 1 + pick(4);
        for (int i = 0; i < children; ++i) {
            out += "--" + used + nl();
            if (anomaly == 4 && i == 0)
                continue; // An empty part: boundary right after boundary.
            // Deep chains: one child always nests again.
            QByteArray child = (i == 0 && depth < 9 && chance(25)) ? forcedMultipart(depth + 1) : body(depth + 1);
            out += child;
            // A delimiter must start its own line, so a line end is added when the child lacks
            // one.
            if (!child.endsWith('\n'))
                out += nl();
        }
        if (anomaly != 5) // Otherwise the closing boundary is missing.
            out += "--" + used + "--" + nl();
        if (chance(20))
            out += lines("Epilogue text after the closing boundary.\n");
        return out;
    }

    QByteArray forcedMultipart(int depth)
    {
        // A single-child multipart/mixed wrapped around body(depth), which makes deep nesting
        // likely.
        const QByteArray b = boundary().trimmed();
        return "Content-Type: multipart/mixed; boundary=\"" + b + "\"" + nl() + nl() + "--" + b + nl() + body(depth)
               + nl() + "--" + b + "--" + nl();
    }

    QByteArray composedMessage(int index)
    {
        // Header lines in a mailer's order, some missing or repeated.
        QList<QByteArray> headers;
        // One file in five carries bad addresses, all in the list chosen by badHeader: 0 From, 1
        // To, 2 Cc, 3 Bcc, 4 Reply-To. If that header is then left out, the file has no bad
        // address.
        const bool badFile = chance(20);
        const int badHeader = pick(5); // Which list carries the bad address.
        // Every list other than the chosen one gets 0% malformed entries.
        auto list = [&](int which, int groupPercent, int maxEntries) {
            return addressList(badFile && badHeader == which ? 100 : 0, groupPercent, maxEntries);
        };

        // Headers are added in a typical mailer's order, each optional header with its own chance.
        if (chance(30))
            headers << header("Return-Path", "<bounce-" + QByteArray::number(index) + "@example.com>");
        if (chance(40)) {
            // A three-line folded Received header that ends in a date.
            headers << "Received: from mx" + QByteArray::number(pick(9)) + ".example.net (mx.example.net [192.0.2."
                           + QByteArray::number(pick(250)) + "])" + nl() + "\tby mail.example.org with ESMTPS id "
                           + QByteArray::number(m_rng.generate(), 16) + nl() + "\tfor <someone@example.org>; " + date()
                           + nl();
        }
        // From is missing 5% of the time, and 10% of the present ones may list up to three
        // entries.
        if (!chance(5))
            headers << header("From", list(0, 2, chance(10) ? 3 : 1));
        if (chance(10))
            headers << header("Sender", addressList(50, 20, 2)); // Never validated.
        // To holds up to 4 entries, or up to 200 in 5% of cases.
        if (!chance(8))
            headers << header("To", list(1, 6, chance(5) ? 200 : 4));
        if (chance(40))
            headers << header("Cc", list(2, 6, 5));
        if (chance(15))
            headers << header("Bcc", list(3, 5, 2));
        if (chance(20))
            headers << header("Reply-To", list(4, 5, 2));
        if (!chance(10))
            headers << header("Subject", subject());
        if (!chance(10))
            headers << header("Date", date());
        if (!chance(10)) {
            static const QList<QByteArray> ids = {"<%1@example.org>", "%1@example.net", "<%1>", "<>", "<%1@>",
                                                  "<a@b> <c@d>"};
            // %1 becomes a random number in decimal; several templates leave the ID malformed.
            headers << header("Message-ID", QByteArray(oneOf(ids)).replace("%1", QByteArray::number(m_rng.generate())));
        }
        if (chance(15)) {
            QByteArray refs;
            // 300 references, each on its own continuation line.
            for (int i = 0; i < 300; ++i)
                refs += (i ? nl() + " " : QByteArray()) + "<ref" + QByteArray::number(i) + "@example.org>";
            headers << header("References", refs);
        }
        if (chance(5)) // A very long unfolded line.
            headers << header("X-Long", QByteArray(20000 + pick(20000), 'a'));
        if (chance(30)) {
            static const QList<QByteArray> mailers = {"Quillmail 3.2", "Ledgerline 8.1", "OldPost/1.0 (DOS)",
                                                      "=?utf-8?Q?Courrier_=C3=A9lectronique?="};
            headers << header(chance(50) ? "X-Mailer" : "User-Agent", oneOf(mailers));
        }
        if (!chance(15))
            headers << header("MIME-Version", chance(90) ? "1.0" : "1.0 (produced by hand)");
        if (chance(3))
            headers << header("Bad Header Name", "has a space");
        if (chance(3))
            headers << QByteArray("X-Nul: before") + QByteArray(1, '\0') + "after" + nl();

        // Mailers disagree on order; some shuffle it entirely.
        if (chance(50)) {
            // Fisher-Yates shuffle: each position swaps with a random one at or before it.
            for (qsizetype i = headers.size() - 1; i > 0; --i)
                headers.swapItemsAt(i, pick(int(i + 1)));
        }
        QByteArray out;
        for (const QByteArray& line : headers)
            out += line;
        // body(0) writes the Content-Type and the blank line, so that header always comes after
        // the others, even after a shuffle.
        out += body(0);
        return out;
    }

    // The only source of randomness in the factory.
    QRandomGenerator m_rng;
    // Set by message() and read by every nl() call for that message.
    LineEnding m_lineEnding = LF;
};

} // namespace testutil
