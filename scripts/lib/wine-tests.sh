#!/usr/bin/env bash
# Runs ctest in BUILD under one Wine server kept for the whole run, ended
# with its system programs when the tests are done (left to itself, it stayed
# with them long after the last test). The server's system programs
# (services, devices, the desktop) start here first, with their output
# detached: started by a test, they would inherit its output pipe, and ctest
# would wait for them long after the test ended. Started from here, they and
# the server take this run's processor mask (and the test programs the
# server starts for one another inherit their parent's).
#   wine-tests.sh WINESERVER WINE BUILD JOBS
set -euo pipefail
wineserver=$1 wine=$2 build=$3 jobs=$4
lib=$(cd "$(dirname "$0")" && pwd)
. "$lib/reruns.sh"
trap reruns_report EXIT
rerun_log_open
"$wineserver" -p 60
WINE="$wine" "$lib/../wine-run.sh" wineboot </dev/null >/dev/null 2>&1 || true
# A failed entry whose program Wine did not start (it printed no line of
# its own: scripts/lib/test_reruns.py) is run once more, alone, after the
# others; the tier then fails only when it fails again. Any other failure
# fails the tier. Each rerun is listed at the end of the run with the last
# lines of its first failure; the first failure stays in the log too.
rc=0
first="$(cd "$build" && pwd)/first-run.xml" rerun="$(cd "$build" && pwd)/rerun.xml"
rm -f "$first" "$rerun"
slices=$("$lib/processor-slices.sh" "$build" "$jobs")
if ! ctest --test-dir "$build" -j "$jobs" --resource-spec-file "$slices" --output-on-failure \
  --output-junit "$first" --test-output-truncation middle; then
  rc=1
  not_started="" others=""
  { read -r not_started; read -r others; } < <(python3 "$lib/test_reruns.py" split "$first") || true
  if [ -n "$others" ]; then
    echo "-- failed, and not run again (their programs started): $others"
  fi
  if [ -n "$not_started" ]; then
    echo "-- Wine did not start the programs of: $not_started; they run once more, one at a time"
    rerun_rc=0
    ctest --test-dir "$build" -R "^($(echo "$not_started" | tr ' ' '|'))\$" --output-on-failure \
      --output-junit "$rerun" --test-output-truncation middle || rerun_rc=$?
    python3 "$lib/test_reruns.py" record "$first" "$rerun" "$VAVODO_RERUN_LOG"
    [ -z "$others" ] && [ $rerun_rc = 0 ] && rc=0
  fi
fi
"$wineserver" -k 2>/dev/null || true
exit $rc
