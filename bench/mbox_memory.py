#!/usr/bin/env python3
"""Peak memory of postsifter over one big mbox.

    mbox_memory.py [--build DIR] [--size BYTES] [--dir DIR] [--keep]

Writes an mbox of about BYTES (default 2 GiB) into DIR (default /tmp), one
small message after another with a 64 KiB base64 attachment in every tenth,
streamed so that the generator itself stays small; then runs
`postsifter --mbox=FILE` with standard output to /dev/null and prints its
peak resident memory (wait4(2)), wall time and exit status. The mbox is
removed afterwards unless --keep is given. Check the free space first
(`df -h DIR`).
"""
import argparse
import base64
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def message(n):
    head = ("From sender%d@example.org Mon Jan  1 10:00:00 2024\n"
            "From: Sender %d <sender%d@example.org>\nTo: reader@example.net\n"
            "Subject: message %d\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n"
            "Message-ID: <m%d@example.org>\nMIME-Version: 1.0\n" % (n, n, n, n, n))
    if n % 10:
        return (head + "Content-Type: text/plain; charset=utf-8\n\n"
                + "line %d of a short body\n" % n * 20 + "\n").encode()
    blob = base64.encodebytes(bytes((n + i) % 251 for i in range(65536))).decode()
    return (head + 'Content-Type: multipart/mixed; boundary="b%d"\n\n--b%d\n'
            "Content-Type: text/plain\n\nsee attached\n--b%d\n"
            "Content-Type: application/octet-stream; name=\"a.bin\"\n"
            "Content-Transfer-Encoding: base64\n\n%s--b%d--\n\n" % (n, n, n, blob, n)).encode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--size", type=int, default=2 << 30)
    parser.add_argument("--dir", default="/tmp")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    postsifter = os.path.join(args.build, "bin", "postsifter")
    if not os.path.exists(postsifter):
        sys.exit("missing: %s" % postsifter)
    free = shutil.disk_usage(args.dir).free
    if free < args.size * 1.2:
        sys.exit("not enough room in %s: %d bytes free for %d" % (args.dir, free, args.size))

    path = os.path.join(args.dir, "plico-big-%d.mbox" % os.getpid())
    try:
        written = count = 0
        with open(path, "wb") as out:
            while written < args.size:
                count += 1
                chunk = message(count)
                out.write(chunk)
                written += len(chunk)
        print("mbox: %d messages, %.2f GiB in %s" % (count, written / (1 << 30), path))
        start = time.perf_counter()
        child = subprocess.Popen([postsifter, "--mbox=" + path, "--no-progress"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env=dict(os.environ, LANG="en_US.UTF-8", TZ="UTC", LC_ALL=""))
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        print("postsifter --mbox: peak RSS %.1f MiB, %.1f s wall, %.1f s cpu, exit status %d"
              % (usage.ru_maxrss / 1024, wall, usage.ru_utime + usage.ru_stime,
                 os.waitstatus_to_exitcode(status)))
    finally:
        if not args.keep and os.path.exists(path):
            os.remove(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
