#!/usr/bin/env bash
# Times building the bundled course from its sources (painting, then the course tool) in one
# run: a full build with empty caches, then a rebuild after one scene's picture changed (an
# item of the street moved by one pixel, which changes its picture and its reward). The
# rebuild must take at most a fifth of the full build's wall time.
#   bench/course_build.sh [BUILD_DIR]      (default build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
art=$build/courses/course-art
tool=$build/tools/parlaso-course
for program in "$art" "$tool"; do
  [ -x "$program" ] || { echo "missing $program: build first (scripts/setup.sh $build)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall, user and system seconds of the command, appended to the named array.
measure() {
  local -n into=$1
  shift
  /usr/bin/time -o "$work/time.txt" -f "%e %U %S" "$@" >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt"; exit 1; }
  read -r -a into < "$work/time.txt"
}
build_once() {
  "$art" "$work/src" --cache "$work/cache/art" && "$tool" build "$work/src" "$work/out" --cache "$work/cache/files"
}
fresh_source() {
  rm -rf "$work/src"
  cp -r "$here/courses/bundled" "$work/src"
}

fresh_source
full=()
measure full bash -c "$(declare -f build_once); work=$work art=$art tool=$tool; build_once"
fresh_source
module=$work/src/modules/city.txt
line=$(grep -n '^  item ' "$module" | head -1 | cut -d: -f1)
awk -v at="$line" 'NR == at && match($0, / at [0-9]+ /) {
  x = substr($0, RSTART + 4, RLENGTH - 5) + 1
  $0 = substr($0, 1, RSTART - 1) " at " x " " substr($0, RSTART + RLENGTH)
} { print }' "$module" > "$work/module.txt"
mv "$work/module.txt" "$module"
changed=$(sed -n "${line}p" "$module")
again=()
measure again bash -c "$(declare -f build_once); work=$work art=$art tool=$tool; build_once"

ratio=$(awk -v a="${again[0]}" -v f="${full[0]}" 'BEGIN { printf "%.2f", (f > 0 ? a / f : 0) }')
printf '%-44s %8s %8s %8s\n' "course build" "wall s" "user s" "sys s"
printf '%-44s %8s %8s %8s\n' "full build, empty caches" "${full[@]}"
printf '%-44s %8s %8s %8s\n' "rebuild, one scene's picture changed" "${again[@]}"
printf 'changed: %s\n' "${changed# }"
printf 'rebuild / full build: %s (at most 0.20)\n' "$ratio"
awk -v r="$ratio" 'BEGIN { exit !(r <= 0.20) }'
