#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Parlaso for the browser: the bundled course (with the normal build), then the page in
# build/web/ (index.html, parlas.js, parlas.wasm, the shared course parlas.data, a package per
# language, the manifest and the service worker), a static folder that any web server serves:
#   scripts/web.sh && python3 -m http.server -d build/web
# The voice needs Opus in the browser: Debian's source of the library is fetched once and built
# by emscripten into build/web-opus/, so that a second build fetches and compiles nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# PARLASO_NATIVE_BUILD: a native build whose course is built already (scripts/test.sh's).
native=${PARLASO_NATIVE_BUILD:-}
work=$here/build/web-build
out=$here/build/web
mkdir -p "$here/build"

. "$here/scripts/packages.sh"
install_packages web
if [ -z "$native" ]; then
  native=$here/build/release
  "$here/scripts/setup.sh" --play "$native" > /dev/null
fi
# emscripten's optimizer runs on the machine's node, which finds Debian's modules only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

opus=$here/build/web-opus
opus_prefix=$opus/prefix

# The source package through a private apt set-up whose deb-src entries are the machine's own
# configured archives; nothing of the system's apt state is touched, and root is not needed.
fetch_opus_source() {
  local apt=$opus/apt f
  rm -rf "$apt"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
  done > "$apt/sources.list.d/machine.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt/sources.list.d/$(basename "$f")"
  done
  local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -qq)
  # An archive without sources fails its part of the update; the fetch below says what matters.
  apt-get "${options[@]}" update > "$opus/fetch.log" 2>&1 || true
  (cd "$opus" && apt-get "${options[@]}" source opus >> "$opus/fetch.log" 2>&1) \
    || { cat "$opus/fetch.log"; echo "cannot fetch the source of opus" >&2; exit 1; }
  rm -rf "$apt"
}

# The decoder is all the page links of it. configure is given a host it knows only so that it
# cross-compiles (what emcc makes does not run here); everything machine-specific is off.
opus_source() { find "$opus" -maxdepth 1 -type d -name 'opus-*' | head -n 1; }
build_opus() {
  [ -n "$(opus_source)" ] || fetch_opus_source
  local source
  source=$(opus_source)
  rm -rf "$opus/build" "$opus_prefix"
  mkdir -p "$opus/build"
  (cd "$opus/build" &&
    emconfigure "$source/configure" --host=i686-pc-linux-gnu --prefix="$opus_prefix" \
      --enable-static --disable-shared --disable-extra-programs --disable-doc \
      --disable-stack-protector --disable-rtcd --disable-intrinsics --disable-asm \
      --disable-float-api --enable-fixed-point CFLAGS="-O2 -ffile-prefix-map=$opus=." &&
    emmake make -j"${PARLASO_JOBS:-6}" && make install) > "$opus/build.log" 2>&1 \
    || { tail -n 30 "$opus/build.log"; echo "cannot build opus for the browser" >&2; exit 1; }
}

mkdir -p "$opus"
[ -f "$opus_prefix/lib/libopus.a" ] || build_opus

emcmake cmake -S "$here" -B "$work" -DCMAKE_BUILD_TYPE=Release -DPARLASO_WERROR=ON \
  -DPARLASO_WEB_COURSE="$native/course" -DPARLASO_WEB_OUT="$out" \
  -DPARLASO_WEB_OPUS="$opus_prefix" > "$work.configure.log" 2>&1 \
  || { cat "$work.configure.log"; exit 1; }
cmake --build "$work" -j"${PARLASO_JOBS:-6}"
echo "The page is in $out"
