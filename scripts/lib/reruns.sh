# The test entries that needed a second chance: a tier that may rerun
# failed entries opens the file VAVODO_RERUN_LOG names (rerun_log_open) and
# appends each rerun's record to it (scripts/lib/test_reruns.py), and the
# Wine runner a line for a program Wine killed after it had ended
# (scripts/wine-run.sh); the script that named the file lists them at the
# end of the run (reruns_report), also when none was needed, and nothing
# when no such tier ran.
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
    echo "== test entries that needed a second chance"
    cat "$VAVODO_RERUN_LOG"
  else
    echo "== test entries that needed a second chance: none"
  fi
  rm -f "$VAVODO_RERUN_LOG"
}
