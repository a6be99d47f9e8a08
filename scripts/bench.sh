#!/usr/bin/env bash
# Builds the benchmarks on both tiers and runs them: Linux natively
# (build-wlin), Windows under Wine (build-win). Arguments go to every
# benchmark program, e.g. scripts/bench.sh --benchmark_min_time=0.1
# VAVODO_JOBS: build jobs (default: the number of processors).
# VAVODO_BENCH_LOG=1 keeps the renderer's progress lines of the walk benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/configure-once.sh
echo "-- checking the packages the builds need"
scripts/install-deps.sh --windows
jobs=${VAVODO_JOBS:-$(nproc)}
targets=()
for f in bench/*_bench.cpp; do
  stem=$(basename "$f" .cpp)
  targets+=("bench_$stem")
done

echo "== building, Linux (build-wlin); the first build takes many minutes"
mkdir -p build-wlin build-win
configure_once build-wlin -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVODO_BENCHMARKS=ON -DVAVODO_BENCHMARK_SET=all
cmake --build build-wlin -j "$jobs" --target "${targets[@]}"
echo "== building, Windows (build-win)"
configure_once build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-clang.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVODO_BENCHMARKS=ON -DVAVODO_BENCHMARK_SET=all
cmake --build build-win -j "$jobs" --target "${targets[@]}"

for t in "${targets[@]}"; do
  echo
  echo "== Linux: $t"
  "build-wlin/bench/$t" "$@"
done
for t in "${targets[@]}"; do
  echo
  echo "== Windows (Wine): $t"
  scripts/wine-run.sh "build-win/bench/$t.exe" "$@"
done
