#!/usr/bin/env bash
# Writes a ctest resource file of processor slices and prints its path:
# the entries of the game's whole runs ask for one (tests/CMakeLists.txt)
# and keep to it (tests/main/test_main.cpp). A game program keeps its first
# processor for the game thread and puts its service threads on the others,
# about two processors' work in all: on fewer than four, the programs of
# entries running at once would all put their services on the same ones,
# so each entry gets a slice of its own ("slice_K_of_S"), PER slices a
# processor (default two), and no more than entries run at once. A share's
# online rows spend most of their time waiting on frames paced in real
# time, and how many a processor keeps busy is the tier's own: under the
# sanitizers, with one share a processor, two shares at once took the
# tests on two processors 1,080 s, with four 790 s, and six did no better
# than four (the sanitized programs' own work fills the processors); under
# Wine, with four at once 640-690 s, with eight 526 s, with twelve 545 s
# and timeouts. With four or more processors
# they spread well unsliced: the ids ("whole_K_of_S", one per game share
# running at once) restrict nothing, but a row that keeps its programs and
# a load of its own to a few processors takes the id's part of them
# (tests/game/program_net_test.cpp).
#   processor-slices.sh [--per-processor PER] BUILD JOBS
# With --entries, prints how many entries a tier whose entries would run
# JOBS at once runs beside the game's shares: JOBS, and on fewer than four
# processors PER - 1 more a processor, as the shares there take PER slots a
# processor while mostly waiting.
#   processor-slices.sh [--per-processor PER] --entries JOBS
set -euo pipefail
processors=$(nproc)
per=2
if [ "$1" = --per-processor ]; then
  per=$2
  shift 2
  [[ $per =~ ^[1-9][0-9]?$ ]] || { echo "processor-slices.sh: --per-processor takes 1 to 99, not $per" >&2; exit 2; }
fi
if [ "$1" = --entries ]; then
  entries=$2
  ((processors < 4)) && entries=$((entries + (per - 1) * processors))
  echo "$entries"
  exit 0
fi
build=$1 jobs=$2
game_shares_at_once=8
count=$game_shares_at_once
if ((processors < 4)); then
  count=$jobs
  ((per * processors < count)) && count=$((per * processors))
  ((count < 1)) && count=1
fi
file="$(cd "$build" && pwd)/processor-slices.json"
{
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"processors": ['
  for ((i = 0; i < count; i++)); do
    ((i > 0)) && printf ', '
    if ((processors < 4)); then
      printf '{"id": "slice_%d_of_%d", "slots": 1}' "$i" "$count"
    else
      printf '{"id": "whole_%d_of_%d", "slots": 1}' "$i" "$count"
    fi
  done
  printf ']}]}\n'
} >"$file"
echo "$file"
