#!/usr/bin/env bash
# make level-profile: renders data/demo.mid with the embedded bank at
# 44100 Hz and rewrites tests/e2e/data/demo_levels.txt, the level profile the
# end-to-end test compares renders with. Only for an intended change of
# sound; say so in the commit.
#   scripts/level-profile.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/ondalyre" -Ow -s 44100 -o "$work/demo.wav" "$top/data/demo.mid" >/dev/null
"$build/level_profile" "$work/demo.wav" >"$work/demo_levels.txt"
mv "$work/demo_levels.txt" "$top/tests/e2e/data/demo_levels.txt"
echo "level-profile: wrote tests/e2e/data/demo_levels.txt"
