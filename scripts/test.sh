#!/usr/bin/env bash
# Builds everything and runs every test: the Linux tier, then the Windows tier.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
jobs=$(nproc)

echo "== Linux tier"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

echo "== Linux tier, address and undefined-behaviour sanitizers"
# Leak checking is off: the environment cache keeps every value it hands out
# for the life of the process, by design.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVODO_SANITIZE=ON -DVAVODO_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan -j "$jobs" --output-on-failure

scripts/test-windows.sh
