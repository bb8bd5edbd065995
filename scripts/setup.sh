#!/usr/bin/env bash
# Installs what Parlaso needs to build, test and play on Debian, then configures and builds.
# Safe to run again: it installs only what is missing and rebuilds only what changed.
#   scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
shift || true

packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libgtest-dev libgmock-dev
  libbenchmark-dev libimagequant-dev libfreetype-dev librsvg2-dev librsvg2-bin libcairo2-dev
  ffmpeg imagemagick xvfb xauth xdotool fonts-noto-color-emoji openclipart-svg xfonts-75dpi
  fonts-dejavu-core clang libclang-rt-14-dev chromium)
# The browser build and its page tests (puppeteer-core comes from npm: scripts/test.sh).
packages+=(emscripten)
command -v npm > /dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "These packages are missing. Install them as root, then run this again:"
    echo "  apt-get install -y ${missing[*]}"
    exit 1
  fi
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)"
