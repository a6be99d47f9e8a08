#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, with its exit code: the test
# runner of the Windows tier (CMAKE_CROSSCOMPILING_EMULATOR).
# WINE overrides the Wine binary; WINEPREFIX is honoured as usual.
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
exec "$wine" "$@"
