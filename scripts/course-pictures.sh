#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the finished picture of every scene of a built course (every item drawn in at its
# place) into docs/course/, one NAME.png per scene, with the course tool's inspect.
#   scripts/course-pictures.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
tool="$build/tools/parlaso-course"
[ -x "$tool" ] || { echo "no course tool at $tool: build first (scripts/setup.sh)"; exit 1; }
[ -f "$build/course/PL.CFG" ] || { echo "no built course in $build/course"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/docs/course"
rm -f "$here/docs/course/"*.png
for pic in "$build/course/"*.PIC; do
  name=$(basename "$pic" .PIC)
  "$tool" inspect "$pic" "$work" > /dev/null
  cp "$work/$name-full.png" "$here/docs/course/$name.png"
done
echo "$(ls "$here/docs/course" | wc -l) scenes written to docs/course/"
