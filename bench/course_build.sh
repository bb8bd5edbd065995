#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times building the bundled course from its sources (painting, then the course tool) in one
# run: a full build with empty caches, then rebuilds with the caches of the build before it:
# with nothing changed, after one scene's picture changed (an item of the street moved by one
# pixel, which changes its picture and its reward), after one message changed, and with the
# course tool changed (a byte added to a copy of it, as a code edit changes its hash). Goals:
# nothing changed at most 0.5 s; the changed picture at most a fifth of the full build's wall
# time; the changed message synthesised and encoded alone; the changed tool speaks and
# encodes nothing.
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

# Wall, user and system seconds of a build with the tool given, appended to the named array;
# the tool's line about speech goes to $work/speech.txt.
measure() {
  local -n into=$1
  /usr/bin/time -o "$work/time.txt" -f "%e %U %S" bash -c '
    "$1" "$2/src" --cache "$2/cache/art" && "$3" build "$2/src" "$2/out" --cache "$2/cache/files"' \
    build "$art" "$work" "$2" >"$work/out.txt" 2>"$work/err.txt" || { cat "$work/err.txt"; exit 1; }
  read -r -a into < "$work/time.txt"
  grep '^speech: ' "$work/out.txt" > "$work/speech.txt" || echo "speech: none" > "$work/speech.txt"
}
row() { printf '%-44s %8s %8s %8s   %s\n' "$1" "$2" "$3" "$4" "${5:-}"; }

rm -rf "$work/src"
cp -r "$here/courses/bundled" "$work/src"
full=()
measure full "$tool"
row "course build" "wall s" "user s" "sys s" "the tool's speech"
row "full build, empty caches" "${full[@]}" "$(cat "$work/speech.txt")"
same=()
measure same "$tool"
row "rebuild, nothing changed" "${same[@]}" "$(cat "$work/speech.txt")"

module=$work/src/modules/city.txt
line=$(grep -n '^  item ' "$module" | head -1 | cut -d: -f1)
awk -v at="$line" 'NR == at && match($0, / at [0-9]+ /) {
  x = substr($0, RSTART + 4, RLENGTH - 5) + 1
  $0 = substr($0, 1, RSTART - 1) " at " x " " substr($0, RSTART + RLENGTH)
} { print }' "$module" > "$work/module.txt"
mv "$work/module.txt" "$module"
changed=$(sed -n "${line}p" "$module")
picture=()
measure picture "$tool"
row "rebuild, one scene's picture changed" "${picture[@]}" "$(cat "$work/speech.txt")"

sed -i 's/^6 Dad is tall and kind\.$/6 Dad is tall and so kind./' "$work/src/languages/english.txt"
text=()
measure text "$tool"
row "rebuild, one message changed" "${text[@]}" "$(cat "$work/speech.txt")"
text_speech=$(cat "$work/speech.txt")

cp "$tool" "$work/edited-tool"
printf '\n' >> "$work/edited-tool"
edited=()
measure edited "$work/edited-tool"
row "rebuild, the course tool changed" "${edited[@]}" "$(cat "$work/speech.txt")"
edited_speech=$(cat "$work/speech.txt")

ratio=$(awk -v a="${picture[0]}" -v f="${full[0]}" 'BEGIN { printf "%.2f", (f > 0 ? a / f : 0) }')
printf 'changed: %s\n' "${changed# }"
printf 'nothing changed: %s s (at most 0.5)\n' "${same[0]}"
printf 'picture changed / full build: %s (at most 0.20)\n' "$ratio"
ok=1
awk -v s="${same[0]}" -v r="$ratio" 'BEGIN { exit !(s <= 0.5 && r <= 0.20) }' || ok=0
[[ $text_speech == *", 1 synthesised and 1 encoded "* ]] || { echo "the changed message: $text_speech"; ok=0; }
[[ $edited_speech == *", 0 synthesised and 0 encoded "* ]] || { echo "the changed tool: $edited_speech"; ok=0; }
[ $ok = 1 ]
