#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, with its exit code: the test
# runner of the Windows tier (CMAKE_CROSSCOMPILING_EMULATOR).
# WINE overrides the Wine binary; WINEPREFIX is honoured as usual;
# VAVODO_WINE_PRELOAD names a host library preloaded into the Wine process
# (test-windows.sh: the one keeping the graphics driver's threads on the
# processors the program was started with). The program learns its Linux
# process id (exec keeps this shell's) from VAVODO_WINE_LINUX_PID.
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
export VAVODO_WINE_LINUX_PID=$$
exec "$wine" "$@"
