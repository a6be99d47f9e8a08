#!/usr/bin/env bash
# skip-summary.sh TIER FOLDER: the cases of one tier that skipped, from the
# files its test programs wrote to FOLDER (VAVODO_SKIP_LOG, see
# tests/main/test_main.cpp): their number, then each distinct reason with
# the number of cases that gave it, so that a new skip shows in the log.
set -euo pipefail
tier=$1 folder=$2
if ! compgen -G "$folder/*.tsv" >/dev/null; then
  echo "  $tier: no case skipped"
  exit 0
fi
cat "$folder"/*.tsv | sort -u | awk -F'\t' -v tier="$tier" '
  { r = length($3) > 160 ? substr($3, 1, 157) "..." : $3
    n++; count[r]++; if (!(r in example)) example[r] = $2 }
  END {
    printf "  %s: %d cases skipped, for %d reasons\n", tier, n, length(count)
    for (r in count) printf "    %4d  %s (%s)\n", count[r], r, example[r]
  }' | { IFS= read -r head; echo "$head"; sort -k1,1nr -k2; }
