#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build with warnings as errors, then the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$here/build"
jobs=${PARLASO_JOBS:-$(nproc)}

"$here/scripts/setup.sh" "$here/build/ci" -DPARLASO_WERROR=ON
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
