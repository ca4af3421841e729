#!/usr/bin/env bash
# Runs postsifter under valgrind's memcheck over every fixture of the test
# suite (recursively) and fails on any memory error or definite leak.
# "Still reachable" and "possibly lost" blocks come from the one-time set-up
# of Qt, GLib and GMime, which live until the process exits: they are not
# counted.
#   scripts/valgrind.sh [build-dir] [directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
data=${2:-tests/data}

if ! command -v valgrind >/dev/null; then
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    "${as_root[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends valgrind
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The program's own status counts the fixtures that are meant to fail, so
# the verdict comes from valgrind's summary, not from the exit status.
# Qt compiles regular expressions to machine code at run time (PCRE2's JIT);
# memcheck cannot follow that code and reports its reads as uninitialised,
# so the interpreter is used here.
status=0
LANG=fr_FR.UTF-8 TZ=UTC G_SLICE=always-malloc G_DEBUG=gc-friendly QT_ENABLE_REGEXP_JIT=0 \
    valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite --num-callers=30 --log-file="$log" \
    "$build/bin/postsifter" -r -d="$data" >/dev/null || status=$?

grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable" "$log" || true
if ! grep -q "ERROR SUMMARY: 0 errors" "$log"; then
    cat "$log"
    echo "valgrind: memory errors or definite leaks (program status $status)" >&2
    exit 1
fi
echo "valgrind: no memory error, no definite leak (program status $status)"
