#!/usr/bin/env bash
# Builds the Debian package of Parlaso (the programs, the bundled course, the menu entry, the
# icons and the manual pages) and has lintian check it.
#   scripts/package.sh [BUILD_DIR]      (default: build/package)
# The package is left in BUILD_DIR/deb/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
build=$(realpath -m "${1:-$here/build/package}")
install_packages package
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" -j"${PARLASO_JOBS:-$(nproc)}"
else
  "$here/scripts/setup.sh" --play "$build" -DCMAKE_BUILD_TYPE=Release
fi
rm -rf "$build/deb"
(cd "$build" && cpack -G DEB > "$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb=$(ls "$build"/deb/*.deb)
echo "$deb"
# Errors fail; warnings are shown.
lintian --fail-on error "$deb"
