# Phase timing for the build and test scripts: `phase NAME COMMAND...` runs
# the command and records its elapsed seconds; the scripts print the table at
# the end of the run (also when a phase fails). One log file serves a script
# and the scripts it calls, through VAVODO_PHASE_LOG.
if [ -z "${VAVODO_PHASE_LOG:-}" ]; then
  VAVODO_PHASE_LOG=$(mktemp "${TMPDIR:-/tmp}/vavodo-phases.XXXXXX")
  export VAVODO_PHASE_LOG
  VAVODO_PHASE_OWNER=$$
  VAVODO_RUN_START=$(date +%s)
fi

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
  rm -f "$VAVODO_PHASE_LOG"
}
