#!/usr/bin/env bash
# Builds the game program and starts it in the clone's root; this script's
# arguments go to the program, which takes none and says so (game files: see
# README). VAVODO_JOBS: build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/configure-once.sh
echo "-- checking the packages the game program's build needs"
scripts/install-deps.sh
# The game program alone: no test or benchmark is configured, so no test
# package is needed.
options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVODO_TESTS=OFF -DVAVODO_BENCHMARKS=OFF)
digest=$(xbe_digest_option)
options+=("$digest")
echo "-- configuring build/ (skipped when it is configured alike)"
mkdir -p build
configure_once build "${options[@]}"
echo "-- building build/marrowgate_vavodo"
cmake --build build -j "${VAVODO_JOBS:-$(nproc)}" --target marrowgate_vavodo
echo "-- starting build/marrowgate_vavodo (its log: build/marrowgate_log.txt)"
exec build/marrowgate_vavodo "$@"
