#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages Parlaso needs, in one place, by need:
#   build    building and playing: the program, the tools, the class server, the bundled
#            course and its art
#   package  making the Debian package and checking it (scripts/package.sh), besides build
#   web      the browser build (scripts/web.sh): emscripten, and dpkg-source to unpack the
#            source package of Opus that it builds for the browser, brotli for the page's
#            compressed copies, besides build
#   release  making a release (scripts/release.sh): zip for the browser folder's archive
#   listen   a speech recogniser hearing the English voice (scripts/listen.sh), besides build
#   test     the tests (python3 checks the bundled course's word lists; the class server's
#            tests start a PostgreSQL cluster of their own), benchmarks, fuzzers and the
#            checks of the installed files, besides build, package and web
# The other scripts source this file; run on its own it installs what is missing:
#   scripts/packages.sh GROUP...
packages_build=(build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev libimagequant-dev
  libfreetype-dev libcairo2-dev librsvg2-bin fonts-noto-color-emoji xfonts-75dpi
  fonts-dejavu-core libopus-dev libopusfile-dev libvorbis-dev libespeak-ng-dev
  libcpp-httplib-dev libsqlite3-dev libpq-dev libsodium-dev libqrencode-dev)
packages_package=(dpkg-dev file lintian)
packages_web=(emscripten dpkg-dev brotli)
packages_release=(zip)
packages_listen=(pocketsphinx pocketsphinx-en-us espeak-ng)
packages_test=(libgtest-dev libgmock-dev libbenchmark-dev ffmpeg imagemagick xvfb xauth xdotool x11-utils valgrind
  clang clang-format libclang-rt-dev chromium poppler-utils desktop-file-utils appstream man-db python3
  espeak-ng postgresql-15 openssl "${packages_web[@]}")
# The page tests' puppeteer-core comes from npm (scripts/test.sh), with any node's own npm.
command -v npm > /dev/null || packages_test+=(npm)

# Installs the packages of the named groups that are missing (as root), or prints the
# apt-get line to run and fails.
install_packages() {
  local group p missing=() unknown=0
  for group in "$@"; do
    if ! declare -p "packages_$group" > /dev/null 2>&1; then
      echo "No package group '$group' (build, package, web, release, listen or test)." >&2
      return 2
    fi
    local -n list="packages_$group"
    for p in "${list[@]}"; do
      if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
      fi
    done
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing. Install them as root, then run this again:"
    echo "  apt-get install -y ${missing[*]}"
    return 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  for p in "${missing[@]}"; do
    apt-cache show "$p" > /dev/null 2>&1 || unknown=1
  done
  if [ "$unknown" = 1 ]; then
    apt-get -o DPkg::Lock::Timeout=900 update -qq
  fi
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  install_packages "$@"
fi
