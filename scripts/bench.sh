#!/usr/bin/env bash
# Builds the benchmarks on both tiers and runs them: Linux natively
# (build-wlin), Windows under Wine (build-win). Arguments go to every
# benchmark program, e.g. scripts/bench.sh --benchmark_min_time=0.1
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
jobs=$(nproc)
targets=()
for f in bench/*_bench.cpp; do
  stem=$(basename "$f" .cpp)
  targets+=("bench_$stem")
done

echo "== building (Linux: build-wlin, Windows: build-win)"
cmake -S . -B build-wlin -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-wlin -j "$jobs" --target "${targets[@]}" >/dev/null
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-clang.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win -j "$jobs" --target "${targets[@]}" >/dev/null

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
