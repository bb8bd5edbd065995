#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a release of Parlaso from the committed tree, in build/release-VERSION/:
#   parlaso-VERSION.tar.gz        the source (git archive: the same commit gives the same bytes)
#   parlaso*_VERSION_*.deb        the Debian packages (parlaso-web among them), built twice
#                                 from that tarball in two folders and compared byte for byte
#   parlaso-web-VERSION.zip       the browser folder, to put on any web server
#   SHA256SUMS
#   scripts/release.sh VERSION
# VERSION must be the version written in CMakeLists.txt, and the tree must be committed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
version=${1:-}
written=$(sed -n 's/^project(Parlaso VERSION \([^ ]*\) .*/\1/p' "$here/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "usage: scripts/release.sh VERSION   (the version in CMakeLists.txt is $written)" >&2
  exit 2
fi
if [ "$version" != "$written" ]; then
  echo "release.sh: CMakeLists.txt says version $written, not $version" >&2
  exit 1
fi
if [ -n "$(git -C "$here" status --porcelain)" ]; then
  echo "release.sh: the tree has uncommitted changes; a release is made from a commit" >&2
  exit 1
fi
. "$here/scripts/packages.sh"
install_packages build package web release

out=$here/build/release-$version
rm -rf "$out"
mkdir -p "$out"
commit=$(git -C "$here" rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
tarball=$out/parlaso-$version.tar.gz
git -C "$here" archive --format=tar --prefix="parlaso-$version/" "$commit" | gzip -9n > "$tarball"

# The packages, built from the tarball in two folders of different names.
build_from_tarball() {
  local dir=$out/$1
  mkdir -p "$dir"
  tar -xzf "$tarball" -C "$dir"
  local tree=$dir/parlaso-$version build=$dir/parlaso-$version/build/package
  # The programs and the course, then the browser build of that course, then the packages
  # with parlaso-web among them.
  { "$tree/scripts/setup.sh" --play "$build" -DCMAKE_BUILD_TYPE=Release &&
    PARLASO_NATIVE_BUILD=$build "$tree/scripts/web.sh" &&
    cmake "$build" -DPARLASO_WEB_PAGE="$tree/build/web" &&
    "$tree/scripts/package.sh" "$build"; } > "$dir/package.log" 2>&1 ||
    { tail -n 40 "$dir/package.log"; echo "release.sh: the build in $dir failed" >&2; exit 1; }
}
build_from_tarball one
build_from_tarball second-build
for deb in "$out"/one/parlaso-"$version"/build/package/deb/*.deb; do
  name=$(basename "$deb")
  cmp "$deb" "$out/second-build/parlaso-$version/build/package/deb/$name" ||
    { echo "release.sh: $name differs between two builds of the same source" >&2; exit 1; }
  cp "$deb" "$out/"
done

# The browser folder, zipped with fixed times and a fixed order.
web=$out/one/parlaso-$version/build/web
find "$web" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$web/.." && find web -print | LC_ALL=C sort | TZ=UTC zip -X -q -9 "$out/parlaso-web-$version.zip" -@)

rm -rf "$out/one" "$out/second-build"
(cd "$out" && sha256sum -- *.tar.gz *.deb *.zip > SHA256SUMS)
echo "Release $version of commit $commit:"
(cd "$out" && ls -l -- *.tar.gz *.deb *.zip SHA256SUMS)
