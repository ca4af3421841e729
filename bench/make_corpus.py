#!/usr/bin/env python3
"""Writes the synthetic benchmark corpus (deterministic for a given seed).

    make_corpus.py [--out DIR] [--count N] [--seed S] [--large-mib M]

DIR/corpus/      N messages: plain text, multipart/alternative, and
                 multipart/mixed with 1 to 3 base64 attachments of 2 KB to
                 120 KB; several addresses in From/To/Cc.
DIR/large/       one message whose attachment decodes to M MiB (base64).

The corpus is written outside the source tree and never committed.
"""
import argparse
import base64
import os
import random
import sys

FIRST = ["John", "Mary", "Ann", "Peter", "Claire", "Olivier", "Sofia", "Lena",
         "Marc", "Julia", "Hugo", "Emma", "Noah", "Ines", "Paul", "Zoe"]
LAST = ["Doe", "Martin", "Smith", "Bernard", "Lopez", "Novak", "Keller",
        "Moreau", "Brown", "Rossi", "Larsen", "Fontaine", "O'Neil", "Ward"]
ACCENTED = ["Jérôme Dupont", "Hélène Marchand", "Zoë Müller", "Renée Lefèvre",
            "Ægir Øster", "José Núñez"]
DOMAINS = ["example.org", "example.net", "example.com", "mail.example.org",
           "lists.example.net"]
WORDS = ("the of and to in is it that for on with as was at by this be from "
         "report meeting budget draft review please find attached thanks "
         "regards update schedule project invoice summary question answer "
         "déjà vu café été élève naïve façade").split()
ATTACHMENTS = [("application/pdf", "pdf"), ("image/png", "png"),
               ("application/zip", "zip"), ("application/octet-stream", "bin"),
               ("image/jpeg", "jpg")]


def encoded_word(text):
    raw = base64.b64encode(text.encode("utf-8")).decode("ascii")
    return "=?utf-8?B?%s?=" % raw


def mailbox(rng):
    first, last = rng.choice(FIRST), rng.choice(LAST)
    local = ("%s.%s" % (first, last)).lower().replace("'", "")
    addr = "%s%d@%s" % (local, rng.randrange(100), rng.choice(DOMAINS))
    style = rng.random()
    if style < 0.15:
        return addr
    if style < 0.25:
        return "<%s>" % addr
    if style < 0.40:
        return '"%s, %s" <%s>' % (last, first, addr)
    if style < 0.50:
        return "%s <%s>" % (encoded_word(rng.choice(ACCENTED)), addr)
    return "%s %s <%s>" % (first, last, addr)


def address_header(name, rng, low, high):
    count = rng.randint(low, high)
    if count == 0:
        return ""
    return "%s: %s\r\n" % (name, ",\r\n\t".join(mailbox(rng) for _ in range(count)))


def paragraph(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words))


def wrap(text, width=72):
    lines, line = [], ""
    for word in text.split(" "):
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = word if not line else line + " " + word
    lines.append(line)
    return "\r\n".join(lines)


def quoted_printable(text):
    """RFC 2045 section 6.7: hard line breaks stay CRLF, soft ones end in '='."""
    out = []
    for source in text.split("\r\n"):
        line = ""
        for byte in source.encode("utf-8"):
            ch = chr(byte)
            piece = ch if (33 <= byte <= 126 and ch != "=") or ch == " " else "=%02X" % byte
            if len(line) + len(piece) > 75:
                out.append(line + "=")
                line = ""
            line += piece
        if line.endswith(" "):
            line = line[:-1] + "=20"
        out.append(line)
    return "\r\n".join(out)


def text_body(rng):
    return "\r\n\r\n".join(wrap(paragraph(rng, rng.randint(20, 120)))
                           for _ in range(rng.randint(1, 8)))


def text_part(rng, subtype, text):
    if rng.random() < 0.5:
        return ("Content-Type: text/%s; charset=utf-8\r\n"
                "Content-Transfer-Encoding: quoted-printable\r\n\r\n%s\r\n"
                % (subtype, quoted_printable(text)))
    return ("Content-Type: text/%s; charset=utf-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n\r\n%s\r\n" % (subtype, text))


def html_of(text):
    paras = text.split("\r\n\r\n")
    return "<html><body>\r\n%s\r\n</body></html>" % "\r\n".join(
        "<p>%s</p>" % p for p in paras)


def base64_lines(data):
    encoded = base64.b64encode(data).decode("ascii")
    return "\r\n".join(encoded[i:i + 76] for i in range(0, len(encoded), 76))


def attachment(rng, index, size):
    mime, ext = rng.choice(ATTACHMENTS)
    name = "file-%d.%s" % (index, ext)
    return ("Content-Type: %s; name=\"%s\"\r\n"
            "Content-Disposition: attachment; filename=\"%s\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n%s\r\n"
            % (mime, name, name, base64_lines(rng.randbytes(size))))


def multipart(boundary, subtype, parts):
    body = "".join("--%s\r\n%s" % (boundary, p) for p in parts)
    return ("Content-Type: multipart/%s; boundary=\"%s\"\r\n\r\n"
            "This is a multi-part message in MIME format.\r\n\r\n%s--%s--\r\n"
            % (subtype, boundary, body, boundary))


def envelope(rng, n):
    day = 1 + n % 28
    offset = rng.choice(["+0000", "+0100", "+0200", "-0500", "+0530"])
    subject = paragraph(rng, rng.randint(3, 9))
    if rng.random() < 0.2:
        subject = encoded_word("Réunion " + subject)
    head = "Date: Mon, %02d Mar 2025 %02d:%02d:%02d %s\r\n" % (
        day, rng.randrange(24), rng.randrange(60), rng.randrange(60), offset)
    head += address_header("From", rng, 1, 1 if rng.random() < 0.9 else 2)
    if rng.random() < 0.1:
        head += address_header("Sender", rng, 1, 1)
    head += address_header("To", rng, 1, 5)
    head += address_header("Cc", rng, 0, 4)
    if rng.random() < 0.15:
        head += address_header("Reply-To", rng, 1, 1)
    head += "Subject: %s\r\n" % subject
    head += "Message-ID: <%d.%08x@example.org>\r\n" % (n, rng.getrandbits(32))
    head += "MIME-Version: 1.0\r\n"
    return head


def message(rng, n):
    head = envelope(rng, n)
    kind = rng.random()
    text = text_body(rng)
    if kind < 0.4:
        return head + text_part(rng, "plain", text)
    alternative = multipart("alt-%d" % n, "alternative",
                            [text_part(rng, "plain", text),
                             text_part(rng, "html", html_of(text))])
    if kind < 0.7:
        return head + alternative
    parts = [alternative]
    for i in range(rng.randint(1, 3)):
        parts.append(attachment(rng, i, rng.randint(2 * 1024, 120 * 1024)))
    return head + multipart("mix-%d" % n, "mixed", parts)


def large_message(rng, mib):
    head = envelope(rng, 0)
    text = text_part(rng, "plain", text_body(rng))
    name = "archive.bin"
    big = ("Content-Type: application/octet-stream; name=\"%s\"\r\n"
           "Content-Disposition: attachment; filename=\"%s\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" % (name, name))
    return head, multipart("large-0", "mixed", [text, big + "@@DATA@@"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="/tmp/plico-bench")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=20250301)
    parser.add_argument("--large-mib", type=int, default=64)
    args = parser.parse_args()

    corpus = os.path.join(args.out, "corpus")
    large = os.path.join(args.out, "large")
    os.makedirs(corpus, exist_ok=True)
    os.makedirs(large, exist_ok=True)

    rng = random.Random(args.seed)
    for n in range(1, args.count + 1):
        with open(os.path.join(corpus, "msg-%05d.eml" % n), "wb") as f:
            f.write(message(rng, n).encode("utf-8"))

    head, body = large_message(rng, args.large_mib)
    before, after = body.split("@@DATA@@")
    path = os.path.join(large, "large-attachment.eml")
    with open(path, "wb") as f:
        f.write((head + before).encode("utf-8"))
        # Written in slices of a multiple of 57 bytes, so that every slice
        # gives whole 76-character base64 lines.
        remaining = args.large_mib * 1024 * 1024
        chunk = 57 * 16384
        while remaining > 0:
            data = rng.randbytes(min(chunk, remaining))
            remaining -= len(data)
            f.write(base64_lines(data).encode("ascii") + b"\r\n")
        f.write(after.encode("utf-8"))
    print("corpus: %s (%d messages)\nlarge:  %s" % (corpus, args.count, path))


if __name__ == "__main__":
    sys.exit(main())
