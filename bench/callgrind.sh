#!/bin/sh
# Instruction counts (repeatable, unlike wall times on a shared machine) of
# postsifter and the floor on the corpus, under callgrind.
#
#   bench/callgrind.sh [BUILD_DIR] [DATA_DIR]
#
# Leaves callgrind.out.postsifter, callgrind.out.json and callgrind.out.floor
# in DATA_DIR for callgrind_annotate. postsifter runs on one thread, so that
# the counts compare with the floor's.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
data=${2:-/tmp/plico-bench}
export LANG=en_US.UTF-8 TZ=UTC LC_ALL=

count() {
    out=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$out.log"
    sed -n 's/.*Collected : *//p' "$out.log"
}

p=$(count "$data/callgrind.out.postsifter" "$build/bin/postsifter" "-d=$data/corpus" --jobs=1)
j=$(count "$data/callgrind.out.json" "$build/bin/postsifter" "-d=$data/corpus" --jobs=1 --json)
f=$(count "$data/callgrind.out.floor" "$build/bin/plico_floor" "$data/corpus")
echo "instructions: postsifter $p, postsifter --json $j, floor $f"
python3 -c "print('postsifter / floor: %.3fx, --json / floor: %.3fx' % ($p / $f, $j / $f))"
