#!/usr/bin/env bash
# CI step: builds the libFuzzer harnesses and runs each one for about 30 s
# over its seed corpus (two at a time). Fails on any crash, hang, leak or
# sanitizer report.
#   scripts/fuzz-ci.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
FUZZ_SECONDS=${FUZZ_SECONDS:-30} FUZZ_JOBS=${FUZZ_JOBS:-2} exec "$top/scripts/fuzz.sh" "${1:-$top/build-fuzz-ci}"
