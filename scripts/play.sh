#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds, and starts Parlaso on the bundled course.
#   scripts/play.sh [LANGUAGE]     LANGUAGE: ENGLISH, FRANCAIS, DEUTSCH or ESPANOL
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/release
"$here/scripts/setup.sh" --play "$build"
course=$build/course
if [ ! -d "$course" ]; then
  echo "The bundled course has not been built (no $course)." >&2
  exit 1
fi
# The player files are kept beside the course, so progress stays from one day to the next.
cd "$course"
exec "$build/parlas" "$@"
