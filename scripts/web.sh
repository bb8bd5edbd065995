#!/usr/bin/env bash
# Builds Parlaso for the browser: the bundled course (with the normal build), then the page in
# build/web/ (index.html, parlas.js, parlas.wasm and the packed course parlas.data), a static
# folder that any web server serves:
#   scripts/web.sh && python3 -m http.server -d build/web
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# PARLASO_NATIVE_BUILD: a native build whose course is built already (scripts/test.sh's).
native=${PARLASO_NATIVE_BUILD:-}
work=$here/build/web-build
out=$here/build/web
mkdir -p "$here/build"

if ! command -v emcmake > /dev/null; then
  echo "emscripten is missing: apt-get install -y emscripten" >&2
  exit 1
fi
if [ -z "$native" ]; then
  native=$here/build/release
  "$here/scripts/setup.sh" --play "$native" > /dev/null
fi
# emscripten's optimizer runs on the machine's node, which finds Debian's modules only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S "$here" -B "$work" -DCMAKE_BUILD_TYPE=Release -DPARLASO_WERROR=ON \
  -DPARLASO_WEB_COURSE="$native/course" -DPARLASO_WEB_OUT="$out" > "$work.configure.log" 2>&1 \
  || { cat "$work.configure.log"; exit 1; }
cmake --build "$work" -j"${PARLASO_JOBS:-6}"
echo "The page is in $out"
