#!/usr/bin/env bash
# make demo: for now shows the program's usage.
set -euo pipefail
build=${1:-build}
"$build/ondalyre" -h
