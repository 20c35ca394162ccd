#!/usr/bin/env bash
# make format-check: fails when a tracked C++ source differs from what
# clang-format makes of it with the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format-check: every source is formatted"
