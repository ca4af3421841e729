#!/usr/bin/env bash
# Formats the tracked C++ sources with clang-format (configuration:
# .clang-format), or with --check only reports the files that are not
# formatted and fails. tests/data holds fixtures, never formatted.
#   scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' -t files < <(git ls-files -z -- '*.cpp' '*.h' ':!:tests/data/**')
if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run --Werror "${files[@]}"
else
    clang-format -i "${files[@]}"
fi
