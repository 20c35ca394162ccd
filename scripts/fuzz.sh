#!/usr/bin/env bash
# make fuzz: builds the libFuzzer harnesses with clang (ASan + UBSan), writes
# their seed corpora from the test builders and runs each harness for
# FUZZ_SECONDS (default 600). New inputs stay in fuzz/corpus/<harness>/ under
# the build directory; crashes go to fuzz/findings/.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-600}
top=$(cd "$(dirname "$0")/.." && pwd)
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DONDALYRE_FUZZ=ON -DONDALYRE_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
corpus="$build/corpus"
findings="$build/findings"
mkdir -p "$corpus" "$findings"
"$build/fuzz_corpus" "$corpus"
status=0
for harness in "$build"/*_fuzz; do
  name=$(basename "$harness")
  mkdir -p "$corpus/$name"
  echo "== $name: ${seconds}s over $(ls "$corpus/$name" | wc -l) seeds"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
      -artifact_prefix="$findings/$name-" -print_final_stats=1 "$corpus/$name" 2>"$build/$name.log"; then
    echo "$name: FAILED (see $build/$name.log)"
    tail -40 "$build/$name.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|cov:' "$build/$name.log" | tail -2
  fi
done
exit $status
