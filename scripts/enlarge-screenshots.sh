#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Enlarges the program's 320 x 200 screenshots in docs/screenshots (or the files named) as the
# window shows the screen: each pixel three times as wide and as high, then the picture
# stretched smoothly to 4:3, 960 x 720. A screenshot already enlarged is left as it is.
#   scripts/enlarge-screenshots.sh [PNG...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$here"/docs/screenshots/*.png
for png in "$@"; do
  [ "$(identify -format %wx%h "$png")" = 320x200 ] || continue
  convert "$png" -filter point -resize 300% -filter triangle -resize '960x720!' \
    -define png:exclude-chunks=date,time -strip "$png.new"
  mv "$png.new" "$png"
done
