# Phase timing for the build and test scripts: `phase NAME COMMAND...` runs
# the command and records its elapsed seconds; the scripts print the table at
# the end of the run (also when a phase fails), then the test entries run a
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

phase() {
  local name=$1; shift
  local start rc=0
  start=$(date +%s)
  "$@" || rc=$?
  printf '%s\t%d\t%s\n' "$name" $(( $(date +%s) - start )) "$([ $rc = 0 ] && echo ok || echo "failed ($rc)")" >>"$VAVODO_PHASE_LOG"
  return $rc
}

# Prints the table; only the script that created the log does, once.
phase_report() {
  [ "${VAVODO_PHASE_OWNER:-}" = "$$" ] || return 0
  echo
  echo "== timing ($(nproc) processors available, build jobs ${VAVODO_JOBS:-$(nproc)})"
  awk -F'\t' '{ printf "  %-44s %6d s  %s\n", $1, $2, $3 }' "$VAVODO_PHASE_LOG"
  printf '  %-44s %6d s\n' "whole run" $(( $(date +%s) - VAVODO_RUN_START ))
  echo "  processors used: $(nproc); $(translated_size); $(ccache_run_rate)"
  rm -f "$VAVODO_PHASE_LOG"
  reruns_report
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
