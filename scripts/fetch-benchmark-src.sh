#!/usr/bin/env bash
# Unpacks the Debian source package of Google Benchmark into DEST (once) and
# prints the source folder. The Windows tier builds it with its toolchain;
# the sources stay in the build folder, never in the repository.
# Needs the deb-src index (scripts/install-deps.sh --windows).
set -euo pipefail
dest=${1:?usage: fetch-benchmark-src.sh DEST}
mkdir -p "$dest"
cd "$dest"
found() { for d in benchmark-*/; do [ -f "$d/CMakeLists.txt" ] && { echo "$PWD/${d%/}"; return 0; }; done; return 1; }
found && exit 0
rm -rf benchmark-* benchmark_*
apt-get source -qq benchmark >/dev/null 2>fetch.log || { cat fetch.log >&2; exit 1; }
found
