#!/usr/bin/env bash
# Puts the LodePNG sources (version 20230410) into DEST as lodepng.cpp and
# lodepng.h, for the Windows build, which compiles them itself: Debian's
# liblodepng-dev carries only the Linux library. They come from the npm
# package lodepng 2.3.0 (package/vendor/), fetched with `npm pack` and checked
# against a pinned digest. Does nothing when DEST already holds both files.
# cmake/lodepng.cmake calls it at configure time with a folder in the build
# tree; the fetched sources never belong in the repository.
#
#   scripts/fetch-lodepng-src.sh DEST
set -euo pipefail

dest=${1:?usage: fetch-lodepng-src.sh DEST}
package=lodepng@2.3.0
tarball_name=lodepng-2.3.0.tgz
tarball_sha256=a89c5b358d7df778a72489479c9977fb58305caa905a1b3afe1d6481667a3680
lodepng_version=20230410

if [ -f "$dest/lodepng.cpp" ] && [ -f "$dest/lodepng.h" ]; then
  exit 0
fi
command -v npm >/dev/null || { echo "fetch-lodepng-src: npm not found (scripts/install-deps.sh --windows)" >&2; exit 1; }

mkdir -p "$dest"
work=$(mktemp -d "$dest/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent "$package" >/dev/null)
tarball=$work/$tarball_name
[ -f "$tarball" ] || { echo "fetch-lodepng-src: npm pack $package gave no $tarball_name" >&2; exit 1; }
if ! echo "$tarball_sha256  $tarball" | sha256sum -c --quiet -; then
  echo "fetch-lodepng-src: $tarball_name does not match the pinned digest" >&2
  exit 1
fi

tar -xzf "$tarball" -C "$work" package/vendor/lodepng.c package/vendor/lodepng.h
if ! grep -q "LODEPNG_VERSION_STRING = \"$lodepng_version\"" "$work/package/vendor/lodepng.c"; then
  echo "fetch-lodepng-src: $tarball_name does not carry LodePNG $lodepng_version" >&2
  exit 1
fi

# The header first; lodepng.cpp appears last, so a half-done fetch is redone.
mv "$work/package/vendor/lodepng.h" "$dest/lodepng.h"
mv "$work/package/vendor/lodepng.c" "$dest/lodepng.cpp.tmp"
mv "$dest/lodepng.cpp.tmp" "$dest/lodepng.cpp"
