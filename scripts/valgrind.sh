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
extracted=$(mktemp -d)
trap 'rm -rf "$log" "$extracted"' EXIT
# The text report on one thread as always, then JSON with extraction on
# several workers: every path that allocates runs at least once.
for mode in "--jobs=1" "--json --jobs=3 --extract=$extracted/out"; do
    status=0
    # shellcheck disable=SC2086
    LANG=fr_FR.UTF-8 TZ=UTC G_SLICE=always-malloc G_DEBUG=gc-friendly QT_ENABLE_REGEXP_JIT=0 \
        valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite \
        --show-leak-kinds=definite --num-callers=30 --log-file="$log" \
        "$build/bin/postsifter" -r -d="$data" $mode >/dev/null || status=$?

    echo "postsifter $mode:"
    grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable" "$log" || true
    if ! grep -q "ERROR SUMMARY: 0 errors" "$log"; then
        cat "$log"
        echo "valgrind: memory errors or definite leaks (program status $status)" >&2
        exit 1
    fi
    echo "valgrind: no memory error, no definite leak (program status $status)"
done
