#!/usr/bin/env bash
# The Windows tier: the same sources cross-built for Windows (clang for the
# mingw-w64 target), the tests run under Wine through ctest, all under one
# Wine server with a display (a virtual one when there is none).
#
# Which tests run here: every test of the platform layer, runtime, kernel,
# hardware emulation, window, input, launcher, movie player, texture
# builder, the translation kit and the game run on the planted image
# (tests/game). Of the translated areas' tests (tests/guest) and the
# modifications' (tests/mods) only those that cross into the platform
# (files, threads, sockets, timing, crashes, graphics, sound and input) and
# at least one end-to-end file per area: the list is
# VAVODO_WINDOWS_TRANSLATED_TEST_FILES in tests/CMakeLists.txt, one reason
# per group (of the modifications' 372 files, 155 run here). The others
# check translated or modification logic on guest memory alone; they run on
# the Linux tier, and here would only compile the same checks again (over
# 400 files in units of sixteen, and growing with each area): the run's
# time limit on a two-processor machine cannot carry them. The game program is still
# built here whole, by the compiler that builds the product. Configure with
# -DVAVODO_WINDOWS_ALL_TRANSLATED_TESTS=ON to build and run them all here.
# Environment: VAVODO_WIN_BUILD (build folder, default build-win),
# VAVODO_JOBS (build jobs; two test entries more run at once, on fewer than four processors one
# more a processor still), WINEPREFIX (default: a prefix of the
# build folder's own, so that the Wine server, its system programs and every
# test start under this run's processor mask, never under another run's
# server, and stopping the server here stops no one else's). To run the
# tests by hand with ctest in the build folder, export VAVODO_WINE_PRELOAD as
# below (and WINEPREFIX): without it, started on fewer processors than the
# machine has, the Wine driver threads test fails, as it should.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/phases.sh
. scripts/lib/prune.sh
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
prefix=${WINEPREFIX:-$PWD/$build/wine-prefix}
export WINEPREFIX=$prefix

# Line tables only, as in the Linux test builds. The launcher's release
# digest from VAVODO_XBE_SHA256 (see README). The benchmarks are built and
# smoke-run on the Linux tier only: no Windows-only path of theirs is measured
# here (scripts/bench.sh builds and runs them under Wine).
. scripts/lib/configure-once.sh
digest=$(xbe_digest_option)
echo "-- configuring $build (the first time takes a minute or two)"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-clang.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "$digest" -DVAVODO_TESTS=ON -DVAVODO_BENCHMARKS=OFF >/dev/null
phase "Windows: build" checked_build "$build" -j "$jobs"
prune_objects "$build"

# Two remedies of Linux's side of Wine, built for the host and preloaded into
# every Wine process the tests start (wine-run.sh, and the prefix's set-up
# below):
# - The graphics driver Wine loads for the tests is Linux's processor-only
#   one, in the Wine process itself: its shader cache's worker asks for every
#   processor of the machine and, on some processors, it binds the opening
#   thread to each one in turn. Windows calls cannot see or stop that, so the
#   Linux tier's remedy (platform/posix/vulkan_driver_affinity.cpp: each
#   placement cut to the processors the process started with) is used.
# - Wine's loader starts again when its heap lies where Wine maps the shared
#   user data (platform/posix/wine_start_heap.cpp): Wine would give up
#   before the program runs.
build_wine_preload() {
  mkdir -p "$build/host"
  ${VAVODO_HOST_CXX:-c++} -std=c++20 -O2 -shared -fPIC -Iplatform/include \
    platform/posix/vulkan_driver_affinity.cpp platform/posix/affinity_posix.cpp platform/posix/wine_start_heap.cpp \
    -o "$build/host/libwine_preload.so" -ldl -pthread
}
phase "Windows: Wine preload library" build_wine_preload
export VAVODO_WINE_PRELOAD="$PWD/$build/host/libwine_preload.so"

prepare_prefix() {
  local LD_PRELOAD="$VAVODO_WINE_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}"
  export LD_PRELOAD
  # A new prefix takes some seconds to build; do it once, up front and
  # quietly, so that the first test does not pay for it (and time out).
  if [ ! -f "$prefix/system.reg" ]; then
    echo "-- creating the Wine prefix $prefix"
    timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || true
  fi
  # A crash under Wine normally starts its debugger, which with a display
  # shows a dialog and waits for a click: death tests would hang. Crashes are
  # what those tests expect, so the dialog is off.
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
  # The virtual display has no window manager. Wine's windows are managed by
  # default, and hiding one (closing a dialog, a program's window at its
  # exit) waits two seconds for a manager to withdraw it: the launcher's
  # window test spent 4 s of its 5.4 s per dialog so, and several times that
  # beside a run's other entries, past its time limit. Unmanaged windows are
  # what Wine has for a display without one.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
  # Wine picks its display once per server, when the first program starts
  # the desktop: the tests get a server of their own, started under the
  # display they run with.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
}
phase "Windows: Wine prefix" prepare_prefix

# Wine's audio opens only with a playback device; the tests use ALSA's null
# device so that they neither need a sound card nor make a sound.
alsa_home="$PWD/$build/alsa-null"
mkdir -p "$alsa_home/alsa"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$alsa_home/alsa/asoundrc"
export XDG_CONFIG_HOME="$alsa_home"

# All tests under one Wine server with a display. Two entries more than the
# jobs: an entry under Wine waits on the server and on its programs' starts
# (two processors were a fifth idle with as many entries as processors; one
# more took the tier from 252 s to 209 s there, two more from 222 s to 209 s
# beside one more on two other processors).
# The screen is wide: a test that reads its window back from the screen keeps
# it at the top right (plat_native_window_keep_in_view), clear of every
# window made at the default place, the top left, as wide as 1280.
# The virtual display's number is the server's own choice of a free one on
# the machine (scripts/lib/xvfb-display.sh): two runs at once, in two new
# roots, get one each.
runner=()
[ -z "${DISPLAY:-}" ] && runner=(scripts/lib/xvfb-display.sh -s "-screen 0 2560x1024x24")
# The cases that skip are listed in the build folder (on drive Z:, the
# machine's root under Wine); the run prints them at its end, a failing one
# too.
skip_tier "Windows, under Wine" "$build/skips"
rm -rf "$build/skips" && mkdir -p "$build/skips"
export VAVODO_SKIP_LOG="Z:$PWD/$build/skips"
# On fewer than four processors one more a processor, for the game's
# shares, two to a processor (scripts/lib/processor-slices.sh).
win_jobs=$(scripts/lib/processor-slices.sh --entries "$((jobs + 2))")
phase "Windows: tests" "${runner[@]}" scripts/lib/wine-tests.sh "$wineserver" "$wine" "$build" "$win_jobs"
prune_programs "$build"
true
