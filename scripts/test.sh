#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test: the normal build with warnings as errors, then the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$here/build"
jobs=${PARLASO_JOBS:-$(nproc)}

"$here/scripts/setup.sh" "$here/build/ci" -DPARLASO_WERROR=ON
# The browser build and its page tests in headless Chromium, driven by puppeteer-core from
# npm (no browser download: Debian's chromium is used). The set-up installs emscripten.
if command -v emcmake > /dev/null; then
  PARLASO_NATIVE_BUILD=$here/build/ci "$here/scripts/web.sh"
  mkdir -p "$here/build/node"
  cp "$here/tests/web/package.json" "$here/tests/web/package-lock.json" "$here/build/node/"
  (cd "$here/build/node" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  cmake "$here/build/ci" -DPARLASO_WEB_PAGE="$here/build/web" > /dev/null
fi
ctest --test-dir "$here/build/ci" --output-on-failure -j"$jobs" --timeout 600
# The Debian package of the same build, checked by lintian.
"$here/scripts/package.sh" "$here/build/ci"

if [ "${PARLASO_SKIP_SANITIZERS:-0}" != 1 ]; then
  "$here/scripts/setup.sh" "$here/build/sanitize" -DPARLASO_WERROR=ON -DPARLASO_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$here/build/sanitize" --output-on-failure -j"$jobs" --timeout 900
fi

# A short run of every reader's fuzzer (scripts/fuzz.sh SECONDS for a longer one).
if [ "${PARLASO_SKIP_FUZZ:-0}" != 1 ]; then
  "$here/scripts/fuzz.sh" "${PARLASO_FUZZ_SECONDS:-20}"
fi
