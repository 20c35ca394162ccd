#!/usr/bin/env bash
# make lint: clang-tidy with the checks of .clang-tidy over every source file
# of src/ in the build's compile_commands.json, JOBS files at a time. Every
# finding is an error: the script fails when there is one.
#   scripts/lint.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
jobs=${JOBS:-4}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing; configure the build first" >&2
  exit 1
fi
tidy=$(command -v clang-tidy-14)
# run-clang-tidy colours its output, echoes each command, and clang-tidy
# counts the warnings of system headers it hides; only the findings are kept.
set +e
run-clang-tidy-14 -clang-tidy-binary "$tidy" -p "$build" -j "$jobs" -quiet "^$top/src/" 2>&1 |
  sed -u 's/\x1b\[[0-9;]*m//g' |
  grep -v -E "^([^ ]*clang-tidy[^ ]* |[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$)"
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "lint: clang-tidy found the problems above" >&2
  exit 1
fi
echo "lint: no findings"
