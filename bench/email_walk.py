#!/usr/bin/env python3
"""The same walk as the floor, with Python's own email package.

For one file or every regular file of a directory: parse the message, read
the six address headers (name and address of every mailbox, groups
included) and transfer-decode every leaf part. Prints one summary line on
standard error.

    email_walk.py FILE|DIRECTORY
"""
import email
import email.policy
import os
import sys

HEADERS = ("From", "Sender", "To", "Cc", "Bcc", "Reply-To")


def analyse(path, totals):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    for name in HEADERS:
        header = message[name]
        if header is None:
            continue
        for address in header.addresses:
            totals["chars"] += len(address.display_name) + len(address.addr_spec)
    for part in message.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True)
        totals["parts"] += 1
        totals["bytes"] += len(payload) if payload else 0


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    target = sys.argv[1]
    totals = {"files": 0, "parts": 0, "bytes": 0, "chars": 0}
    if os.path.isdir(target):
        paths = [os.path.join(target, n) for n in sorted(os.listdir(target))]
        paths = [p for p in paths if os.path.isfile(p)]
    else:
        paths = [target]
    for path in paths:
        totals["files"] += 1
        analyse(path, totals)
    print("files %(files)d, leaf parts %(parts)d, decoded bytes %(bytes)d, "
          "address chars %(chars)d" % totals, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
