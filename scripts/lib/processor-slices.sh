#!/usr/bin/env bash
# Writes a ctest resource file of processor slices and prints its path:
# the entries of the game's whole runs ask for one (tests/CMakeLists.txt)
# and keep to it (tests/main/test_main.cpp), so that the game programs of
# entries running at once do not put their service threads on the same
# processors. As many slices as entries run at once, as processors there
# are, and the game's shares, whichever is fewest.
#   processor-slices.sh BUILD JOBS
set -euo pipefail
build=$1 jobs=$2
game_shares=8
processors=$(nproc)
count=$jobs
((processors < count)) && count=$processors
((game_shares < count)) && count=$game_shares
((count < 1)) && count=1
file="$(cd "$build" && pwd)/processor-slices.json"
{
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"processors": ['
  for ((i = 0; i < count; i++)); do
    ((i > 0)) && printf ', '
    printf '{"id": "slice_%d_of_%d", "slots": 1}' "$i" "$count"
  done
  printf ']}]}\n'
} >"$file"
echo "$file"
