#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own (ARCHITECTURE.md).
#
# Layers, lowest first: core and output; streams; instruments; readers and wrd;
# engine; app; cli and gui. A file under src/<folder>/ may include headers of
# its own library (core and output are one library, readers and wrd another)
# and of lower layers. A test under tests/<folder>/ follows the rule of
# <folder>; tests/support/ belongs to the bottom layer, and every test may use
# it; tests/e2e/ runs the programs and includes no header of them.
#
# usage: check-layers.sh [source-dir]
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"

# rank and library of a folder; an unknown folder has neither.
rank_of() {
  case $1 in
    core | output | support) echo 0 ;;
    streams) echo 1 ;;
    instruments) echo 2 ;;
    readers | wrd) echo 3 ;;
    engine) echo 4 ;;
    app) echo 5 ;;
    cli | gui) echo 6 ;;
    e2e) echo -1 ;;
    *) echo "" ;;
  esac
}
library_of() {
  case $1 in
    core | output | support) echo base ;;
    readers | wrd) echo readers ;;
    *) echo "$1" ;;
  esac
}

# The folder a quoted include names: tests/<path> (a test helper) or
# src/<path>; a name without a folder is a top-level source (version.h: core)
# or a header beside the including file.
folder_of_include() {
  local file=$1 name=$2
  if [[ $name != */* ]]; then
    if [[ -f $(dirname "$file")/$name ]]; then echo same; else echo core; fi
    return
  fi
  local first=${name%%/*}
  if [[ $file == tests/* && -f tests/$name ]]; then
    echo "$first"
  elif [[ -f src/$name ]]; then
    echo "$first"
  else
    echo unknown
  fi
}

failures=0
checked=0
while IFS= read -r file; do
  folder=${file#*/}
  folder=${folder%%/*}
  [[ $file == src/* && $folder == "${file#src/}" ]] && folder=core  # src/version.cpp
  own_rank=$(rank_of "$folder")
  [[ -z $own_rank ]] && continue
  own_library=$(library_of "$folder")
  checked=$((checked + 1))
  while IFS= read -r name; do
    target=$(folder_of_include "$file" "$name")
    [[ $target == same || $target == unknown ]] && continue
    [[ $file == tests/* && $target == support ]] && continue
    target_rank=$(rank_of "$target")
    if [[ -z $target_rank ]]; then
      echo "$file: includes \"$name\" of the unknown folder $target"
      failures=$((failures + 1))
    elif [[ $own_rank -lt 0 ]] ||
      { [[ $target_rank -ge $own_rank ]] && [[ $(library_of "$target") != "$own_library" ]]; }; then
      echo "$file: includes \"$name\": $target is not below $folder"
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src tests -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [[ $checked -eq 0 ]]; then
  echo "no sources found under $top"
  exit 1
fi
if [[ $failures -ne 0 ]]; then
  echo "$failures include(s) go up a layer"
  exit 1
fi
echo "layers: $checked files, every include goes down or stays in its layer"
