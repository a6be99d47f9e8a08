# The test entries a run ran a second time: a tier that may rerun failed
# entries opens the file VAVODO_RERUN_LOG names (rerun_log_open) and appends
# each rerun's record to it (scripts/lib/test_reruns.py); the script that
# named the file lists them at the end of the run (reruns_report), also
# when none was needed, and nothing when no such tier ran.
if [ -z "${VAVODO_RERUN_LOG:-}" ]; then
  VAVODO_RERUN_LOG="${TMPDIR:-/tmp}/vavodo-reruns.$$"
  export VAVODO_RERUN_LOG
  VAVODO_RERUN_OWNER=$$
  rm -f "$VAVODO_RERUN_LOG"
fi

rerun_log_open() {
  touch "$VAVODO_RERUN_LOG"
}

# Prints the list; only the script that named the file does, once.
reruns_report() {
  [ "${VAVODO_RERUN_OWNER:-}" = "$$" ] || return 0
  [ -f "$VAVODO_RERUN_LOG" ] || return 0
  echo
  if [ -s "$VAVODO_RERUN_LOG" ]; then
    echo "== test entries run a second time"
    cat "$VAVODO_RERUN_LOG"
  else
    echo "== test entries run a second time: none"
  fi
  rm -f "$VAVODO_RERUN_LOG"
}
