#!/usr/bin/env bash
# Unpacks the Debian source package PACKAGE into DEST (once) and prints the
# source folder (the first PACKAGE-* folder with a CMakeLists.txt). The
# Windows tier builds the benchmarks' libraries from them with its
# toolchain: Google Benchmark (benchmark) and FFTW (fftw3). The sources stay
# in the build folder, never in the repository.
# Needs the deb-src index (scripts/install-deps.sh --windows).
set -euo pipefail
package=${1:?usage: fetch-debian-src.sh PACKAGE DEST}
dest=${2:?usage: fetch-debian-src.sh PACKAGE DEST}
mkdir -p "$dest"
cd "$dest"
found() { for d in "$package"-*/; do [ -f "$d/CMakeLists.txt" ] && { echo "$PWD/${d%/}"; return 0; }; done; return 1; }
found && exit 0
rm -rf "$package"-* "$package"_*
apt-get source -qq "$package" >/dev/null 2>"$package-fetch.log" || { cat "$package-fetch.log" >&2; exit 1; }
found
