#!/usr/bin/env bash
# make bench: the micro benchmarks, then whole-process renders of the demo song
# and a dense 256-voice stress song, with the pre-resampling cache (the
# default 2 MB) and without it (-S 0), printing seconds of audio per CPU second
# and the peak resident memory, then the peak memory and CPU time of songs over
# a generated 150 MB SoundFont (one note, twelve programs, every program and
# kit).
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)

if [ -x "$build/ondalyre_bench" ]; then
  "$build/ondalyre_bench" --benchmark_min_time=0.2
fi
if [ -x "$build/ondalyre_gui_bench" ]; then
  "$build/ondalyre_gui_bench" --benchmark_min_time=0.2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/mkstress" "$work/stress.mid" 60

# The GUI's UI thread while the stress song plays with 256 voices on a device
# that takes the audio in real time (its settings file goes to the scratch
# directory).
if [ -x "$build/test_gui" ]; then
  echo
  XDG_CONFIG_HOME="$work" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
    "$build/test_gui" responsiveness "$work/stress.mid" -Od -p 256 -iwt 2>/dev/null || true
  # A thread floods the console window with five million messages.
  XDG_CONFIG_HOME="$work" QT_QPA_PLATFORM=offscreen \
    "$build/test_gui" console-flood 5000000 2>/dev/null || true
fi

# The median CPU time of five runs: the machine may be shared, and one run
# can be slowed by the others. For the stress song, where every allowed
# voice is busy throughout, the cost per voice-frame is CPU time over frames
# times voices.
render() {  # name song rate voices cache-size
  local name=$1 song=$2 rate=$3 voices=$4 cache=$5
  local cpus=() user sys mem=0 m label="cache $5"
  [ "$cache" = 0 ] && label="no cache"
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "%U %S %M" -o "$work/time" \
      "$build/ondalyre" -Or -s "$rate" -p "$voices" -S "$cache" -o "$work/out.raw" "$song" \
      >/dev/null 2>&1 || true
    read -r user sys m < <(tail -n 1 "$work/time")
    cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')")
    [ "$m" -gt "$mem" ] && mem=$m
  done
  local cpu bytes frames
  cpu=$(printf '%s\n' "${cpus[@]}" | sort -g | sed -n 3p)
  bytes=$(stat -c %s "$work/out.raw" 2>/dev/null || echo 0)
  frames=$((bytes / 4))
  awk -v n="$name" -v r="$rate" -v v="$voices" -v f="$frames" -v c="$cpu" -v m="$mem" \
    -v l="$label" 'BEGIN {
    secs = f / r; speed = (c > 0) ? secs / c : 0;
    printf "%-8s %6d Hz %4d voices %-9s: %7.1f s of audio in %6.2f CPU s = %7.1fx real time, peak %6.1f MiB",
      n, r, v, l, secs, c, speed, m / 1024;
    if (n == "stress" && f > 0) printf ", %.2f ns per voice-frame", c * 1e9 / (f * v);
    printf "\n" }'
}

echo
echo "Whole-song renders (raw output, one process each, median CPU time of five runs):"
for rate in 22050 44100; do
  for cache in 2m 0; do
    render demo "$top/data/demo.mid" "$rate" 256 "$cache"
    render stress "$work/stress.mid" "$rate" 256 "$cache"
  done
done
for voices in 32 64; do
  for cache in 2m 0; do
    render stress "$work/stress.mid" 44100 "$voices" "$cache"
  done
done

echo
echo "Instrument memory over a generated SoundFont (whole process, one run each):"
"$build/mkbigbank" "$work"
bank_mb=$(awk -v b="$(stat -c %s "$work/big.sf2")" 'BEGIN { printf "%.0f", b / 1e6 }')
for song in note twelve every; do
  /usr/bin/time -f "%U %S %M" -o "$work/time" \
    "$build/ondalyre" -c "$work/big.cfg" -Or -s 44100 -o /dev/null "$work/$song.mid" >/dev/null 2>&1 || true
  read -r user sys mem < "$work/time"
  awk -v n="$song" -v b="$bank_mb" -v u="$user" -v s="$sys" -v m="$mem" 'BEGIN {
    printf "%-8s on a %d MB bank: %5.2f CPU s, peak %6.1f MiB\n", n, b, u + s, m / 1024 }'
done

# Sixteen songs of one run (twelve copies of the demo, four dense songs of
# 15 to 30 s) into one file, rendered by 1, 2, 4 and 8 synthesizers at once
# in one process on the embedded bank: wall and CPU time, peak memory, and
# whether the file is the one a single job writes.
echo
echo "Sixteen songs into one file with --jobs (one process each, median of three runs):"
corpus=()
for i in $(seq 1 12); do
  cp "$top/data/demo.mid" "$work/corpus$i.mid"
  corpus+=("$work/corpus$i.mid")
done
for i in 1 2 3 4; do
  "$build/mkstress" "$work/dense$i.mid" $((10 + 5 * i))
  corpus+=("$work/dense$i.mid")
done
for jobs in 1 2 4 8; do
  walls=() cpus=() mem=0
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" \
      "$build/ondalyre" --jobs "$jobs" -Or -s 44100 -o "$work/jobs$jobs.raw" "${corpus[@]}" \
      >/dev/null 2>&1 || true
    read -r wall user sys m < <(tail -n 1 "$work/time")
    walls+=("$wall")
    cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')")
    [ "$m" -gt "$mem" ] && mem=$m
  done
  wall=$(printf '%s\n' "${walls[@]}" | sort -g | sed -n 2p)
  cpu=$(printf '%s\n' "${cpus[@]}" | sort -g | sed -n 2p)
  same="same file as 1 job"
  cmp -s "$work/jobs1.raw" "$work/jobs$jobs.raw" || same="DIFFERENT FILE from 1 job"
  awk -v j="$jobs" -v w="$wall" -v c="$cpu" -v m="$mem" -v s="$same" 'BEGIN {
    printf "--jobs %d: %6.2f s wall, %6.2f CPU s (%.3f per song), peak %6.1f MiB, %s\n",
      j, w, c, c / 16, m / 1024, s }'
done

# A collection of 200 songs of varied length, tempo and channels (mkcorpus),
# a file each (--out-dir), on the embedded bank and on the generated large
# SoundFont: wall and CPU time and peak memory by number of jobs, the
# scaling against one job, resuming the finished run, and one process per
# song (a shell loop and xargs -P) beside it.
collection() {  # label extra-options...
  local label=$1
  shift
  local wall1=0 cores
  cores=$(nproc)
  echo
  echo "200 songs, a file each, $label (one run each):"
  for jobs in 1 4 8 "$cores"; do
    rm -rf "$work/col-out"
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" \
      "$build/ondalyre" "$@" --out-dir "$work/col-out" --manifest "$work/col.jsonl" \
      --jobs "$jobs" -s 44100 "$work/col"/*.mid >/dev/null 2>&1 || true
    read -r wall user sys mem < <(tail -n 1 "$work/time")
    [ "$jobs" = 1 ] && wall1=$wall
    awk -v j="$jobs" -v w="$wall" -v u="$user" -v s="$sys" -v m="$mem" -v w1="$wall1" 'BEGIN {
      printf "--jobs %3d: %7.2f s wall, %7.2f CPU s, peak %6.1f MiB, speed-up %5.2f (efficiency %.2f)\n",
        j, w, u + s, m / 1024, w1 / w, w1 / w / j }'
  done
  /usr/bin/time -f "%e" -o "$work/time" "$build/ondalyre" "$@" --out-dir "$work/col-out" \
    --manifest "$work/col.jsonl" --resume "$work/col"/*.mid >/dev/null 2>&1 || true
  echo "resuming the finished run: $(tail -n 1 "$work/time") s"
  local start end
  start=$(date +%s.%N)
  for f in "$work/col"/*.mid; do "$build/ondalyre" "$@" -s 44100 -o "$work/one.wav" "$f" >/dev/null 2>&1 || true; done
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "one process per song, a shell loop: %7.2f s wall\n", b - a }'
  start=$(date +%s.%N)
  printf '%s\n' "$work/col"/*.mid |
    xargs -P "$cores" -I{} "$build/ondalyre" "$@" -s 44100 -o "{}.wav" "{}" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" -v c="$cores" 'BEGIN { printf "one process per song, xargs -P %d: %7.2f s wall\n", c, b - a }'
}
mkdir -p "$work/col"
"$build/mkcorpus" "$work/col" 200
collection "embedded bank"
collection "generated $bank_mb MB SoundFont" -c "$work/big.cfg"
