#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what Parlaso needs on Debian, then configures and builds.
# Safe to run again: it installs only what is missing and rebuilds only what changed.
#   scripts/setup.sh [--play] [BUILD_DIR] [extra cmake arguments...]
# --play: only what building and playing need (no tests, benchmarks or fuzzers); without it,
# what the tests need as well. PARLASO_JOBS sets the number of build jobs (default: every core).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
groups=(build package test)
tests=ON
if [ "${1:-}" = --play ]; then
  groups=(build)
  tests=OFF
  shift
fi
build=${1:-$here/build/release}
shift || true

install_packages "${groups[@]}"

mkdir -p "$build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARLASO_TESTS=$tests "$@" \
  > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"${PARLASO_JOBS:-$(nproc)}"
