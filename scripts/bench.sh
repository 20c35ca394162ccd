#!/usr/bin/env bash
# make bench: runs the micro benchmarks.
set -euo pipefail
build=${1:-build-bench}
if [ -x "$build/ondalyre_bench" ]; then
  "$build/ondalyre_bench"
else
  echo "no benchmarks built"
fi
