#!/usr/bin/env bash
# make demo: renders the bundled demo song with the embedded instrument bank to
# demo.wav at 44100 Hz, then plays it on the audio device when there is one.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/demo.wav"
"$build/ondalyre" -Ow -s 44100 -o "$out" "$top/data/demo.mid"
echo "The demo song was rendered to $out"
if [ -z "${ONDALYRE_DEMO_NO_PLAY:-}" ]; then
  if "$build/ondalyre" -Od -s 44100 "$top/data/demo.mid" 2>/dev/null; then
    :
  else
    echo "(no audio device could be opened here; play $out with any audio player)"
  fi
fi
