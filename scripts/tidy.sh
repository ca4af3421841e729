#!/usr/bin/env bash
# Runs clang-tidy (configuration: .clang-tidy) over the sources of app/, lib/
# and kestrel/ with the flags of a configured build, as recorded in its
# compile_commands.json (QT_NO_KEYWORDS and GMime's include paths included).
# Any finding fails the run.
#   scripts/tidy.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: $build/compile_commands.json missing; configure the build first" >&2
    exit 2
fi
# moc's and rcc's output are not sources of ours; they need the build to
# have run once, so that the generated headers exist.
mapfile -t sources < <(python3 - "$build/compile_commands.json" "$PWD" <<'PY'
import json, os, sys
root = os.path.realpath(sys.argv[2])
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, root)
    if relative.split(os.sep)[0] in ("app", "lib", "kestrel") and relative.endswith(".cpp"):
        print(path)
PY
)
if [ ${#sources[@]} -eq 0 ]; then
    echo "tidy: no source of app/, lib/ or kestrel/ in $build/compile_commands.json" >&2
    exit 2
fi
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${sources[@]}"
