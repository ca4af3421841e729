#!/usr/bin/env python3
"""Runs postsifter against the GMime-only floor and Python's email package.

    run.py [--build DIR] [--data DIR] [--runs N] [--skip-python] [--other DIR] [--modes]
    run.py --mbox [--build DIR] [--data DIR] [--runs N]

DIR (--data) is what make_corpus.py wrote: DIR/corpus and
DIR/large/large-attachment.eml. The build directory must have been
configured with -DPLICO_BENCH=ON and have built postsifter and plico_floor.

Each round runs postsifter and the floor one after the other on the corpus,
so that both see the same load on a shared machine; the figure is the median
of the per-round ratios. Wall time, CPU time (user + system) and peak
resident memory come from wait4(2) of each child. --other DIR names a second
build (say, of an earlier commit) whose postsifter runs in the same rounds,
for a before/after comparison under the same load. --modes also runs, in the
same rounds, the JSON output and the parallel runs (--jobs=1 against the
default, one worker per core) and prints each against the floor and against
the one-thread text report.

--mbox runs only the mailbox round: the corpus's messages, in name order,
concatenated into DIR/corpus.mbox (each after a "From " line, with ">From "
escaping of body lines and an empty line after each), then per round
`postsifter --mbox=` and `postsifter -d=corpus`, back to back; it prints
the median of the per-round ratios.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def measure(command, stdout_path=None):
    """Runs command; returns (wall s, cpu s, peak RSS KiB, exit status)."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL,
                                 env=dict(os.environ, LANG="en_US.UTF-8", TZ="UTC", LC_ALL=""))
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    finally:
        if stdout_path:
            out.close()
    child.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, child.returncode


def median_ratio(pairs):
    return statistics.median(a / b for a, b in pairs)


def write_mbox(corpus, path):
    """The corpus as one mbox (mboxrd escaping); returns the message count."""
    names = sorted(n for n in os.listdir(corpus) if n.endswith(".eml"))
    with open(path, "wb") as out:
        for name in names:
            with open(os.path.join(corpus, name), "rb") as f:
                data = f.read()
            out.write(b"From bench@example.org Mon Jan  1 10:00:00 2024\n")
            for line in data.splitlines(keepends=True):
                if line.lstrip(b">").startswith(b"From "):
                    line = b">" + line
                out.write(line)
            if not data.endswith(b"\n"):
                out.write(b"\n")
            out.write(b"\n")
    return len(names)


def mbox_round(postsifter, corpus, data, runs):
    mbox = os.path.join(data, "corpus.mbox")
    count = write_mbox(corpus, mbox)
    print("mbox: %d messages, %.1f MiB in %s" % (count, os.path.getsize(mbox) / (1 << 20), mbox))
    pairs, cpu = [], []
    for round_ in range(runs):
        m = measure([postsifter, "--mbox=" + mbox, "--jobs=1"], os.devnull)
        d = measure([postsifter, "-d=" + corpus, "--jobs=1"], os.devnull)
        if m[3] != 0 or d[3] != 0:
            sys.exit("a run failed: --mbox %d, -d %d" % (m[3], d[3]))
        pairs.append((m[0], d[0]))
        cpu.append((m[1], d[1]))
        print("  round %d: --mbox %.3f s wall %.3f s cpu %.1f MiB | -d %.3f s wall %.3f s cpu %.1f MiB"
              % (round_ + 1, m[0], m[1], m[2] / 1024, d[0], d[1], d[2] / 1024))
    print("corpus, --mbox / -d: wall %.2fx (median %.3f s vs %.3f s), cpu %.2fx"
          % (median_ratio(pairs), statistics.median(p[0] for p in pairs),
             statistics.median(p[1] for p in pairs), median_ratio(cpu)))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-bench"))
    parser.add_argument("--data", default="/tmp/plico-bench")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--skip-python", action="store_true")
    parser.add_argument("--other", help="a second build directory to compare with")
    parser.add_argument("--modes", action="store_true",
                        help="also time --json and the parallel runs in the same rounds")
    parser.add_argument("--mbox", action="store_true", help="only the --mbox against -d round")
    args = parser.parse_args()

    postsifter = os.path.join(args.build, "bin", "postsifter")
    floor = os.path.join(args.build, "bin", "plico_floor")
    corpus = os.path.join(args.data, "corpus")
    large = os.path.join(args.data, "large", "large-attachment.eml")
    report = os.path.join(args.data, "postsifter-report.txt")
    if args.mbox:
        if not os.path.exists(postsifter) or not os.path.isdir(corpus):
            sys.exit("missing: %s or %s (build postsifter, run make_corpus.py)" % (postsifter, corpus))
        return mbox_round(postsifter, corpus, args.data, args.runs)
    for path in (postsifter, floor, corpus, large):
        if not os.path.exists(path):
            sys.exit("missing: %s (build with -DPLICO_BENCH=ON, run make_corpus.py)" % path)

    count = len([n for n in os.listdir(corpus) if n.endswith(".eml")])
    print("corpus: %d messages in %s" % (count, corpus))

    other = os.path.join(args.other, "bin", "postsifter") if args.other else None
    wall, cpu, other_wall, other_cpu = [], [], [], []
    # The one-thread text report is the reference of the other modes.
    modes = [("json, 1 job", ["--json", "--jobs=1"]),
             ("text, all cores", []),
             ("json, all cores", ["--json"])] if args.modes else []
    mode_walls = {name: [] for name, _ in modes}
    for round_ in range(args.runs):
        p = measure([postsifter, "-d=" + corpus, "--jobs=1"], report)
        f = measure([floor, corpus])
        if p[3] != 0 or f[3] != 0:
            sys.exit("a run failed: postsifter %d, floor %d" % (p[3], f[3]))
        wall.append((p[0], f[0]))
        cpu.append((p[1], f[1]))
        line = ("  round %d: postsifter %.3f s wall %.3f s cpu | floor %.3f s wall %.3f s cpu"
                % (round_ + 1, p[0], p[1], f[0], f[1]))
        if other:
            o = measure([other, "-d=" + corpus, "--jobs=1"], report + ".other")
            other_wall.append((o[0], f[0]))
            other_cpu.append((o[1], f[1]))
            line += " | other %.3f s wall %.3f s cpu" % (o[0], o[1])
        for name, extra in modes:
            m = measure([postsifter, "-d=" + corpus] + extra, report + ".mode")
            if m[3] != 0:
                sys.exit("a run failed: postsifter %s, %d" % (name, m[3]))
            mode_walls[name].append((m[0], f[0], p[0]))
            line += " | %s %.3f s" % (name, m[0])
        print(line)
    for name, _ in modes:
        runs = mode_walls[name]
        print("corpus, postsifter %s: wall %.2fx the floor, %.2fx the one-thread report (median %.3f s)"
              % (name, statistics.median(m / fl for m, fl, _ in runs),
                 statistics.median(m / one for m, _, one in runs),
                 statistics.median(m for m, _, _ in runs)))
    print("corpus, postsifter / floor: wall %.2fx (median %.3f s vs %.3f s), cpu %.2fx"
          % (median_ratio(wall), statistics.median(w[0] for w in wall),
             statistics.median(w[1] for w in wall), median_ratio(cpu)))
    if other:
        print("corpus, other postsifter / floor: wall %.2fx, cpu %.2fx"
              % (median_ratio(other_wall), median_ratio(other_cpu)))

    rss, other_rss = [], []
    for _ in range(args.runs):
        p = measure([postsifter, "-f=" + large], os.devnull)
        f = measure([floor, large])
        if p[3] != 0 or f[3] != 0:
            sys.exit("a run failed on the large message: postsifter %d, floor %d" % (p[3], f[3]))
        rss.append((p[2], f[2]))
        if other:
            other_rss.append((measure([other, "-f=" + large], os.devnull)[2], f[2]))
    print("large message, peak RSS postsifter / floor: %.2fx (median %.1f MiB vs %.1f MiB)"
          % (median_ratio(rss), statistics.median(r[0] for r in rss) / 1024,
             statistics.median(r[1] for r in rss) / 1024))
    if other:
        print("large message, peak RSS other postsifter / floor: %.2fx (median %.1f MiB)"
              % (median_ratio(other_rss), statistics.median(r[0] for r in other_rss) / 1024))

    if not args.skip_python:
        walk = os.path.join(HERE, "email_walk.py")
        python = []
        for _ in range(args.runs):
            e = measure([sys.executable, walk, corpus])
            if e[3] != 0:
                sys.exit("email_walk.py failed: %d" % e[3])
            python.append(e[0])
        py = statistics.median(python)
        print("corpus, Python email package: median %.3f s wall, %.1fx the floor, %.1fx postsifter"
              % (py, py / statistics.median(w[1] for w in wall),
                 py / statistics.median(w[0] for w in wall)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
