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
"$wineserver" -p 60
WINE="$wine" "$(dirname "$0")/../wine-run.sh" wineboot </dev/null >/dev/null 2>&1 || true
# Under Wine on a busy machine a program's start, a death test's child or a
# short timer can be late enough to fail a test that passes on its own. A
# test that fails is run once more, alone, with the other tests done: the
# tier fails only when it fails again. The first failure stays in the log.
rc=0
slices=$("$(dirname "$0")/processor-slices.sh" "$build" "$jobs")
if ! ctest --test-dir "$build" -j "$jobs" --resource-spec-file "$slices" --output-on-failure; then
  echo "-- the tests above that failed run once more, one at a time"
  ctest --test-dir "$build" --rerun-failed --output-on-failure || rc=$?
fi
"$wineserver" -k 2>/dev/null || true
exit $rc
