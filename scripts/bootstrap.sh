#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, then either analyses the bundled
# examples (run) or runs the whole test suite through CTest (test).
#   scripts/bootstrap.sh run|test [build-dir]
set -euo pipefail

mode=${1:-run}
cd "$(dirname "$0")/.."
build=${2:-build}

packages=(qt6-base-dev libgmime-3.0-dev pkg-config cmake g++ make python3 python3-jsonschema)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    "${as_root[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

case "$mode" in
    run)
        # The examples hold one broken message on purpose: a non-zero status
        # here is the program's answer, not a failed set-up.
        status=0
        "$build/bin/postsifter" -d=examples || status=$?
        echo "postsifter exit status: $status"
        ;;
    test) ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ;;
    *)    echo "usage: $0 run|test [build-dir]" >&2; exit 2 ;;
esac
