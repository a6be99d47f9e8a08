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

scripts/test-windows.sh
