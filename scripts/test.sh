#!/usr/bin/env bash
# Builds everything and runs every test: the Linux tier, then the Windows tier.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/phases.sh
trap phase_report EXIT
phase "install packages" scripts/install-deps.sh --windows
jobs=${VAVODO_JOBS:-$(nproc)}

echo "== Linux tier"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
phase "Linux: build" cmake --build build -j "$jobs"
phase "Linux: tests" ctest --test-dir build -j "$jobs" --output-on-failure

echo "== Linux tier, address and undefined-behaviour sanitizers"
# Leak checking is off: the environment cache keeps every value it hands out
# for the life of the process, by design.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVODO_SANITIZE=ON -DVAVODO_BENCHMARKS=OFF >/dev/null
phase "Linux sanitizers: build" cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 phase "Linux sanitizers: tests" ctest --test-dir build-asan -j "$jobs" --output-on-failure

echo "== Linux tier, thread sanitizer (graphics and audio threads and workers)"
# Only the graphics and audio tests: their rings, render, acknowledge and
# audio frame threads and the vertex and raster workers. Tests that trap
# guest accesses cannot run here (the sanitizer's own atomics sit in the
# trapped instructions).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVODO_TSAN=ON -DVAVODO_BENCHMARKS=OFF >/dev/null
mapfile -t tsan_targets < <(cmake --build build-tsan --target help | grep -oE '^(gpu|audio)_[a-z0-9_]*_test' | sort -u)
phase "Linux thread sanitizer: build" cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
phase "Linux thread sanitizer: tests" ctest --test-dir build-tsan -j "$jobs" -R '^(gpu|audio)_' --output-on-failure

echo "== Linux tier, capture file fuzzing (60 s)"
# clang's libFuzzer; only the fuzz target and what it links are built.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVODO_SANITIZE=ON \
  -DVAVODO_BENCHMARKS=OFF -DVAVODO_FUZZ=ON >/dev/null
phase "fuzz: build" cmake --build build-fuzz -j "$jobs" --target replay_fuzz
mkdir -p build-fuzz/replay_corpus
ASAN_OPTIONS=detect_leaks=0 phase "fuzz: run" build-fuzz/tests/fuzz/replay_fuzz -max_total_time=60 -close_fd_mask=2 build-fuzz/replay_corpus

scripts/test-windows.sh
