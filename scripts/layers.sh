#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that no #include in the program's folders points up: each folder's layer is its line
# in src/layers.txt, lowest first, and a file includes only from its own layer and lower ones.
#   scripts/layers.sh [SOURCE_FOLDER]    (default: the tree's src/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$here/src}
layers=$here/src/layers.txt

declare -A level
n=0
while IFS= read -r line; do
  line=${line%%#*}
  [ -n "${line//[[:space:]]/}" ] || continue
  for folder in $line; do level[$folder]=$n; done
  n=$((n + 1))
done < "$layers"

bad=0
for file in "$src"/*/*.h "$src"/*/*.cpp; do
  [ -e "$file" ] || continue
  folder=$(basename "$(dirname "$file")")
  if [ -z "${level[$folder]+set}" ]; then
    echo "${file#"$src"/}: its folder $folder has no layer in src/layers.txt"
    bad=1
    continue
  fi
  while IFS= read -r included; do
    to=${included%%/*}
    [ -n "${level[$to]+set}" ] || continue  # not one of the program's folders
    if [ "${level[$to]}" -gt "${level[$folder]}" ]; then
      echo "${file#"$src"/}: includes $included, from a layer above $folder's"
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done
exit $bad
