#!/usr/bin/env bash
# The Windows tier: the same sources cross-built for Windows (clang for the
# mingw-w64 target), every test run under Wine through ctest.
# Environment: VAVODO_WIN_BUILD (build folder, default build-win),
# WINEPREFIX (default ~/.wine).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/phases.sh
trap phase_report EXIT
phase "install packages (Windows tier)" scripts/install-deps.sh --windows
jobs=${VAVODO_JOBS:-$(nproc)}
build=${VAVODO_WIN_BUILD:-build-win}

echo "== Windows tier"
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
prefix=${WINEPREFIX:-$HOME/.wine}

# A new prefix takes some seconds to build; do it once, up front and quietly,
# so that the first test does not pay for it (and time out) instead.
if [ ! -f "$prefix/system.reg" ]; then
  echo "-- creating the Wine prefix $prefix"
  timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || true
  "$wineserver" -w || true
fi
# One server for the whole run instead of one per test; it goes away by
# itself a minute after the last test.
"$wineserver" -p 60 2>/dev/null || true

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-clang.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
phase "Windows: build" cmake --build "$build" -j "$jobs"

# A crash under Wine normally starts its debugger, which with a display shows
# a dialog and waits for a click: death tests would hang. Crashes are what
# those tests expect, so the dialog is off.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true

# Wine's audio opens only with a playback device; the tests use ALSA's null
# device so that they neither need a sound card nor make a sound.
alsa_home="$PWD/$build/alsa-null"
mkdir -p "$alsa_home/alsa"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$alsa_home/alsa/asoundrc"
export XDG_CONFIG_HOME="$alsa_home"

# Tests that open a window carry the label "display" and run on their own,
# under a virtual display when there is none; the rest run without one.
phase "Windows: tests" ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 -LE display
if ctest --test-dir "$build" -N -L display | grep -q "Total Tests: [1-9]"; then
  # Wine picks its display once per server, when the first process starts
  # the desktop: the server kept from the run above has none, so it goes.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  runner=()
  [ -z "${DISPLAY:-}" ] && runner=(xvfb-run -a -s "-screen 0 1280x1024x24")
  phase "Windows: display tests" "${runner[@]}" ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 -L display
fi
