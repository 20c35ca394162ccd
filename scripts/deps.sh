#!/usr/bin/env bash
# Installs the Debian packages of the named groups, each only when it is
# missing; does nothing when everything is there.
#   deps.sh build        what building the programs and the bank needs
#   deps.sh build test   also the test, benchmark and fuzzing tools
# With no group named, both are installed.
set -euo pipefail
build_packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libsdl2-dev
)
# Qt 6 for ondagui and its tests; without it only the terminal program builds.
test_packages=(
  qt6-base-dev qt6-qpa-plugins
  # a session bus and its command-line client for the media-player test
  dbus dbus-bin
  libgtest-dev libgmock-dev libbenchmark-dev
  sox time
  tar gzip zip unzip lhasa
  clang libclang-rt-14-dev clang-tidy-14 clang-format
)
groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then groups=(build test); fi
packages=()
for g in "${groups[@]}"; do
  case "$g" in
    build) packages+=("${build_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    *) echo "deps.sh: unknown group $g (build, test)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "deps.sh: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq || true
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
