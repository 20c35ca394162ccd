#!/usr/bin/env bash
# make screenshots: the main window playing the demo song, and the sub-windows, on the offscreen
# platform (the audio device on SDL's dummy driver), saved as PNGs in
# BUILD/screenshots/. QT_QPA_PLATFORM and QT_SCALE_FACTOR may be set to try
# another platform or density.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
out="$build/screenshots"
mkdir -p "$out"
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
  SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  "$build/test_gui" screenshots "$out" "$top/data/demo.mid" -Od -iwt
# The list, console and debug windows and the About and Version boxes.
XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
  SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  "$build/test_gui" sub-window-shots "$out"
ls "$out"/*.png
