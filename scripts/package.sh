#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages of Parlaso and has lintian check them: parlaso (the programs, the
# menu entry, the icons and the manual pages), parlaso-data (the bundled course, the same on
# every architecture) and parlaso-tools (the course tool).
#   scripts/package.sh [BUILD_DIR]      (default: build/package)
# The packages are left in BUILD_DIR/deb/. Packaging the same build twice gives the same
# bytes (SOURCE_DATE_EPOCH is the last commit's time, or the release's date): checked here.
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
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null ||
    date -d "$(sed -n 's/^set(PARLASO_RELEASE_DATE \(.*\))/\1/p' "$here/CMakeLists.txt")" +%s)
fi
export SOURCE_DATE_EPOCH

make_packages() {
  rm -rf "$build/deb"
  (cd "$build" && cpack -G DEB > "$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; exit 1; }
}
make_packages
mkdir -p "$build/deb-first"
rm -f "$build"/deb-first/*.deb
cp "$build"/deb/*.deb "$build/deb-first/"
make_packages
for deb in "$build"/deb/*.deb; do
  echo "$deb"
  cmp "$deb" "$build/deb-first/$(basename "$deb")" ||
    { echo "package.sh: $(basename "$deb") differs between two runs: not reproducible" >&2; exit 1; }
done
rm -rf "$build/deb-first"
# Errors and warnings fail, and so does any hardening tag; the rest is shown.
lintian -I --pedantic --fail-on error,warning "$build"/deb/*.deb 2>&1 | grep -v 'root privileges' | tee "$build/lintian.log" || true
if grep -q '^[EW]: ' "$build/lintian.log"; then exit 1; fi
if grep -q 'hardening-' "$build/lintian.log"; then exit 1; fi
