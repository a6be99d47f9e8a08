#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, with its exit code: the test
# runner of the Windows tier (CMAKE_CROSSCOMPILING_EMULATOR).
# WINE overrides the Wine binary; WINEPREFIX is honoured as usual;
# VAVODO_WINE_PRELOAD names a host library preloaded into the Wine process
# (test-windows.sh: the one keeping the graphics driver's threads on the
# processors the program was started with). The program learns its Linux
# process id from VAVODO_WINE_LINUX_PID (the subshell's, which exec keeps).
#
# Wine's server kills (SIGKILL) a program whose process has not left half a
# second after its last Windows thread ended. A test program leaves its exit
# code in the file VAVODO_TEST_EXIT_FILE names and then leaves at once
# (tests/main/test_main.cpp); one killed after it wrote the file still ends
# here with that code, and this says so.
#
# Any other failing end is told with its code and time ("wine-run: ...
# ended with exit code N after M ms"): a program Wine did not start prints
# nothing of its own, and its code and time are all there is to tell why.
set -euo pipefail
wine=${WINE:-}
if [ -z "$wine" ]; then
  for w in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$w" ] && [ -x "$w" ]; then wine=$w; break; fi
  done
fi
[ -n "$wine" ] || { echo "wine-run: no Wine found (install wine64)" >&2; exit 127; }
export WINEDEBUG=${WINEDEBUG:--all}
# No desktop integration prompts, no Mono/Gecko installers.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ -n "${VAVODO_WINE_PRELOAD:-}" ]; then
  [ -f "$VAVODO_WINE_PRELOAD" ] || { echo "wine-run: no $VAVODO_WINE_PRELOAD" >&2; exit 127; }
  export LD_PRELOAD="$VAVODO_WINE_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}"
fi
record=$(mktemp "${TMPDIR:-/tmp}/wine-run-exit.XXXXXX")
# The Wine prefix's drive Z: is the Linux root.
export VAVODO_TEST_EXIT_FILE="Z:${record//\//\\}"
started=${EPOCHREALTIME/[.,]/}
( export VAVODO_WINE_LINUX_PID=$BASHPID; exec "$wine" "$@" ) 0<&0 &
program=$!
# A runner's time limit ends the program, not only this script.
trap 'kill -KILL "$program" 2>/dev/null; rm -f "$record"; exit 137' TERM INT HUP
rc=0
wait "$program" || rc=$?
# The program writes a text file: its line ends in a carriage return.
code=$(tr -dc '0-9-' <"$record" 2>/dev/null || true)
rm -f "$record"
if [ "$rc" = 137 ] && [ -n "$code" ]; then
  echo "wine-run: Wine killed the program after it had ended with exit code $code: that code is its result" >&2
  # Listed at the end of the run with the reruns (scripts/lib/reruns.sh).
  if [ -n "${VAVODO_RERUN_LOG:-}" ] && [ -f "$VAVODO_RERUN_LOG" ]; then
    echo "$(basename "$1") ${*:2}: Wine killed the program after it had ended with exit code $code (kept as its result)" \
      >>"$VAVODO_RERUN_LOG"
  fi
  rc=$code
elif [ "$rc" != 0 ]; then
  ms=$(((${EPOCHREALTIME/[.,]/} - started) / 1000))
  how="exit code $rc"
  ((rc > 128)) && how+=" (or signal $((rc - 128)))"
  echo "wine-run: $(basename "$1") ended with $how after $ms ms" >&2
fi
exit "$rc"
