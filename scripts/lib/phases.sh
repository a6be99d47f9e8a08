# Phase timing for the build and test scripts: `phase NAME COMMAND...` runs
# the command and records its elapsed seconds; the scripts print the table at
# the end of the run (phase_report, from their exit trap: also when a phase
# fails), after the cases each tier skipped (skip_tier) and the compiler's
# warnings (scripts/lib/build-warnings.sh), then the test entries run a
# second time (scripts/lib/reruns.sh). One log file serves a script
# and the scripts it calls, through VAVODO_PHASE_LOG.
if [ -z "${VAVODO_PHASE_LOG:-}" ]; then
  VAVODO_PHASE_LOG=$(mktemp "${TMPDIR:-/tmp}/vavodo-phases.XXXXXX")
  export VAVODO_PHASE_LOG
  VAVODO_PHASE_OWNER=$$
  VAVODO_RUN_START=$(date +%s)
  # The compiler cache's counters at the start, for the run's hit rate.
  VAVODO_CCACHE_START=$(ccache --print-stats 2>/dev/null | tr '\t' '=' | tr '\n' ' ' || true)
  # A run in a new root (scripts/lib/fresh-root.sh) starts with its making.
  if [ -n "${VAVODO_FRESH_ROOT_SECONDS:-}" ]; then
    printf 'new root: unpack, copy the clone, mount caches\t%d\tok\n' "$VAVODO_FRESH_ROOT_SECONDS" >>"$VAVODO_PHASE_LOG"
  fi
fi
. "$(dirname "${BASH_SOURCE[0]}")/reruns.sh"
. "$(dirname "${BASH_SOURCE[0]}")/build-warnings.sh"

phase() {
  local name=$1; shift
  local start rc=0
  start=$(date +%s)
  "$@" || rc=$?
  printf '%s\t%d\t%s\n' "$name" $(( $(date +%s) - start )) "$([ $rc = 0 ] && echo ok || echo "failed ($rc)")" >>"$VAVODO_PHASE_LOG"
  return $rc
}

# skip_tier NAME FOLDER: the tier NAME's test programs list the cases they
# skip in FOLDER (VAVODO_SKIP_LOG, tests/main/test_main.cpp), which the tier
# makes when its tests start: called before that, it removes an earlier
# run's, so that the run's end lists the skips of each tier whose tests ran
# (scripts/lib/skip-summary.sh), a failing run's too, and names the others.
VAVODO_SKIP_TIERS=()
skip_tier() {
  rm -rf "$2"
  VAVODO_SKIP_TIERS+=("$1" "$2")
}

skip_report() {
  ((${#VAVODO_SKIP_TIERS[@]})) || return 0
  local i name folder
  echo
  echo "== skipped cases of each tier (under CI a case that lacks what the install provides fails instead)"
  for ((i = 0; i < ${#VAVODO_SKIP_TIERS[@]}; i += 2)); do
    name=${VAVODO_SKIP_TIERS[i]} folder=${VAVODO_SKIP_TIERS[i + 1]}
    if [ ! -d "$folder" ]; then
      echo "  $name: its tests did not run"
    elif ! "$(dirname "${BASH_SOURCE[0]}")/skip-summary.sh" "$name" "$folder"; then
      echo "  $name: its skips could not be read from $folder"
    fi
  done
}

# Prints the tiers' skips, the compiler's warnings and the table; only the
# script that created the log does, once. Called from the exit trap, it keeps
# the run's exit status, but for a run that passed with warnings: that fails.
phase_report() {
  local rc=$? warned=0
  [ "${VAVODO_PHASE_OWNER:-}" = "$$" ] || return 0
  skip_report
  if ! warnings_report; then
    warned=1
    printf 'compiler warnings\t0\tfailed (see above)\n' >>"$VAVODO_PHASE_LOG"
  fi
  echo
  echo "== timing ($(nproc) processors available, build jobs ${VAVODO_JOBS:-$(nproc)})"
  awk -F'\t' '{ printf "  %-44s %6d s  %s\n", $1, $2, $3 }' "$VAVODO_PHASE_LOG"
  printf '  %-44s %6d s\n' "whole run" $(( $(date +%s) - VAVODO_RUN_START ))
  echo "  processors used: $(nproc); $(translated_size); $(ccache_run_rate)"
  rm -f "$VAVODO_PHASE_LOG"
  reruns_report
  if [ "$rc" = 0 ] && [ "$warned" = 1 ]; then
    exit 1
  fi
  return 0
}

# The translated game as the manifest says: routines built (VAVODO_FN rows of
# the guest and modification areas) and the lines of their code.
translated_size() {
  local routines lines
  routines=$(cat guest/*/dispatch.inc mods/*/dispatch.inc 2>/dev/null | grep -c '^VAVODO_FN' || true)
  lines=$(cat guest/*/*.cpp guest/*/*.h mods/*/*.cpp mods/*/*.h 2>/dev/null | wc -l)
  echo "translated routines built: $routines ($lines lines of guest and modification code)"
}

# The compiler cache's hit rate over this run (its counters now less at the start).
ccache_run_rate() {
  local now
  now=$(ccache --print-stats 2>/dev/null | tr '\t' '=' | tr '\n' ' ') || true
  if [ -z "$now" ] || [ -n "${CCACHE_DISABLE:-}" ]; then
    echo "compiler cache: off"
    return
  fi
  awk -v start="$VAVODO_CCACHE_START" -v now="$now" 'BEGIN {
    n = split(start, a, " "); for (i = 1; i <= n; i++) { split(a[i], kv, "="); s[kv[1]] = kv[2] }
    n = split(now, a, " "); for (i = 1; i <= n; i++) { split(a[i], kv, "="); e[kv[1]] = kv[2] }
    hits = e["direct_cache_hit"] + e["preprocessed_cache_hit"] - s["direct_cache_hit"] - s["preprocessed_cache_hit"]
    misses = e["cache_miss"] - s["cache_miss"]
    if (hits + misses == 0) { print "compiler cache: no compiles"; exit }
    printf "compiler cache: %d of %d compiles hit (%.0f%%)\n", hits, hits + misses, 100 * hits / (hits + misses)
  }'
}
