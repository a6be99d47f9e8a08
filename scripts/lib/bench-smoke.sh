#!/usr/bin/env bash
# Runs every benchmark program in FOLDER once, briefly: a check that each
# still runs, not a measurement (scripts/bench.sh measures). The fixed-length
# soak runs are left out.
set -euo pipefail
folder=${1:?usage: bench-smoke.sh FOLDER}
for b in "$folder"/bench_*; do
  [ -x "$b" ] || continue
  if ! "$b" --benchmark_min_time=0.001 --benchmark_filter=-Soak >/dev/null 2>"$b.smoke.log"; then
    echo "benchmark $(basename "$b") failed:" >&2
    cat "$b.smoke.log" >&2
    exit 1
  fi
  echo "benchmark $(basename "$b") ran"
done
