#!/usr/bin/env bash
# Runs ctest in BUILD under one Wine server kept for the whole run (it goes
# away by itself a minute after the last test). The server's system programs
# (services, devices, the desktop) start here first, with their output
# detached: started by a test, they would inherit its output pipe, and ctest
# would wait for them long after the test ended.
#   wine-tests.sh WINESERVER WINE BUILD JOBS
set -euo pipefail
wineserver=$1 wine=$2 build=$3 jobs=$4
"$wineserver" -p 60
"$wine" wineboot </dev/null >/dev/null 2>&1 || true
exec ctest --test-dir "$build" -j "$jobs" --output-on-failure
