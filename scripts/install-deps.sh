#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need; skips what is there.
# --windows adds the cross toolchain, Wine, and the Debian source index (the
# Windows tier builds Google Benchmark and FFTW from their Debian source
# packages).
set -euo pipefail
windows=0
[ "${1:-}" = "--windows" ] && windows=1

want=(cmake ninja-build ccache g++ python3 googletest libgtest-dev libbenchmark-dev liblodepng-dev libssl-dev
  libfreetype-dev fonts-dejavu-core glslang-dev
  libsdl2-2.0-0 libsdl2-dev
  clang lld libclang-rt-14-dev)  # lld links; libFuzzer for the Linux tier's fuzz target
# The processor-only Vulkan driver and the loader's headers: the Linux tier
# runs the generated shaders on it and compares with the software pipeline.
want+=(mesa-vulkan-drivers libvulkan-dev)
# FFmpeg's libraries decode the movies of the Linux tier's decoder tests,
# found with pkg-config.
want+=(pkg-config libavformat-dev libavcodec-dev libavutil-dev)
# FFTW's single-precision library: the spectral benchmark's reference.
want+=(libfftw3-dev)
# libsquish: the reference the hero pictures' DXT codecs are checked against
# (Linux tier only).
want+=(libsquish-dev)
if [ $windows = 1 ]; then
  want+=(clang lld llvm g++-mingw-w64-x86-64-posix wine64 xvfb dpkg-dev)
  # Wine's Media Foundation reads the test movies through GStreamer: the ASF
  # demuxer (plugins-ugly) and the Windows Media decoders (libav).
  want+=(gstreamer1.0-libav gstreamer1.0-plugins-ugly)
  # npm fetches the LodePNG sources the Windows build compiles; a Node.js
  # install that brings its own npm is enough.
  command -v npm >/dev/null || want+=(npm)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

need_update=0
[ ${#missing[@]} -gt 0 ] && need_update=1

if [ $windows = 1 ]; then
  # Source index beside the binary one, for the release this machine runs:
  # the same archive, suites and keys as its own package configuration says.
  src_list=/etc/apt/sources.list.d/vavodo-deb-src.sources
  if [ ! -f "$src_list" ]; then
    stanza=$(scripts/lib/deb-src-stanza.sh) || { echo "install-deps: no Debian archive for this release in the package configuration" >&2; exit 1; }
    printf '%s\n' "$stanza" >"$src_list"
    need_update=1
  fi
  # The index itself may be missing even with the list present (cleaned lists).
  if ! compgen -G '/var/lib/apt/lists/*_source_Sources*' >/dev/null; then
    need_update=1
  fi
fi

if [ $need_update = 1 ]; then
  apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
