#!/usr/bin/env bash
# Builds only the two Windows programs (clang for mingw-w64) and says where
# they are: the game program and the launcher. VAVODO_JOBS: build jobs;
# VAVODO_WIN_BUILD: build folder (default build-win); VAVODO_XBE_SHA256: the
# release's digest for the launcher and the game program (see README).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/configure-once.sh
build=${VAVODO_WIN_BUILD:-build-win}
echo "-- checking the packages the build needs (the Windows toolchain too)"
scripts/install-deps.sh --windows
# The two programs alone: no test or benchmark is configured (scripts/test-windows.sh
# turns the tests on again in the same folder).
options=(-G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-clang.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DVAVODO_TESTS=OFF -DVAVODO_BENCHMARKS=OFF)
digest=$(xbe_digest_option)
options+=("$digest")
echo "-- configuring $build/ (the first time takes a minute or two; its output: $build/configure.log)"
mkdir -p "$build"
configure_once "$build" "${options[@]}"
echo "-- building the game program and the launcher"
cmake --build "$build" -j "${VAVODO_JOBS:-$(nproc)}" --target marrowgate_vavodo marrowgate_launcher
echo
echo "The Windows programs (copy both into one folder on the Windows machine):"
echo "  $PWD/$build/marrowgate_vavodo.exe"
echo "  $PWD/$build/The Marrowgate Vavodoiled.exe"
