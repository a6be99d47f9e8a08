#!/usr/bin/env bash
# Writes a ctest resource file of processor slices and prints its path:
# the entries of the game's whole runs ask for one (tests/CMakeLists.txt)
# and keep to it (tests/main/test_main.cpp). A game program keeps its first
# processor for the game thread and puts its service threads on the others,
# about two processors' work in all: on fewer than four, the programs of
# entries running at once would all put their services on the same ones,
# so each entry gets a slice of its own ("slice_K_of_S"), two to a
# processor (a share's online rows spend most of their time waiting on
# frames paced in real time: with one share a processor, two shares at
# once took the sanitizer tier's tests on two processors 1,080 s, with
# four 790 s), and no more than entries run at once. With four or more they spread
# well unsliced: the ids ("whole_K_of_S", one per game share) restrict
# nothing, but a row that keeps its programs and a load of its own to a few
# processors takes the share's part of them (tests/game/program_net_test.cpp).
#   processor-slices.sh BUILD JOBS
# With --entries, prints how many entries a tier whose entries would run
# JOBS at once runs beside the game's shares: JOBS, and on fewer than four
# processors one more a processor, as the shares there take two slots a
# processor while mostly waiting.
#   processor-slices.sh --entries JOBS
set -euo pipefail
processors=$(nproc)
if [ "$1" = --entries ]; then
  entries=$2
  ((processors < 4)) && entries=$((entries + processors))
  echo "$entries"
  exit 0
fi
build=$1 jobs=$2
game_shares=8
count=$game_shares
if ((processors < 4)); then
  count=$jobs
  ((2 * processors < count)) && count=$((2 * processors))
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
