#!/usr/bin/env bash
# make fuzz: builds the libFuzzer harnesses with clang (ASan + UBSan), writes
# their seed corpora from the test builders and runs each harness for
# FUZZ_SECONDS (default 600), FUZZ_JOBS harnesses at a time (default 1).
# Inputs found stay in <build>/corpus/<harness>/; crashes, hangs and leaks go
# to <build>/findings/ and make the script fail. FUZZ_HARNESSES limits the run
# to the named harnesses (space separated).
#   scripts/fuzz.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-1}
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DONDALYRE_FUZZ=ON -DONDALYRE_SANITIZE=OFF -DONDALYRE_TESTS=OFF -DONDALYRE_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j "$(nproc)"
corpus="$build/corpus"
findings="$build/findings"
# The harnesses' scratch files (left behind when a harness stops on a
# finding) stay in the build directory.
export TMPDIR="$build/tmp"
mkdir -p "$corpus" "$findings" "$TMPDIR"
"$build/fuzz_corpus" "$corpus"

harnesses=${FUZZ_HARNESSES:-$(cd "$build" && ls -1 *_fuzz | tr '\n' ' ')}

# Standard input is empty: a configuration may name "-" as a file.
run_one() {
  local name=$1
  local log="$build/$name.log"
  mkdir -p "$corpus/$name"
  if ASAN_OPTIONS=detect_leaks=1 \
      UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$build/$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$findings/$name-" -print_final_stats=1 "$corpus/$name" </dev/null >"$log" 2>&1; then
    echo "== $name: ok, ${seconds}s: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs," \
      "$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1), corpus $(ls "$corpus/$name" | wc -l)"
  else
    echo "== $name: FAILED (see $log)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20
    return 1
  fi
}

status=0
pids=()
for name in $harnesses; do
  run_one "$name" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
