#!/usr/bin/env bash
# Builds the game program and starts it (game files: see README).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${VAVODO_JOBS:-$(nproc)}" --target marrowgate_vavodo
exec build/marrowgate_vavodo "$@"
