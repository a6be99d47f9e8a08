#!/usr/bin/env bash
# Runs ctest in BUILD under one Wine server kept for the whole run (it goes
# away by itself a minute after the last test). The server's system programs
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
ctest --test-dir "$build" -j "$jobs" --output-on-failure && exit 0
echo "-- the tests above that failed run once more, one at a time"
exec ctest --test-dir "$build" --rerun-failed --output-on-failure
