#!/usr/bin/env bash
# Builds everything and runs every test: the Linux tier, then the Windows tier.
# Build jobs: VAVODO_JOBS (default: the processors this process may use).
# Ends with the cases each tier skipped, the compiler's warnings in its builds
# and the time of each phase, a failing run too (scripts/lib/phases.sh). Each
# build goes through checked_build (scripts/lib/build-warnings.sh): a warning
# in the project's code fails the run, at its end.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/phases.sh
. scripts/lib/prune.sh
trap phase_report EXIT
phase "install packages" scripts/install-deps.sh --tests --windows
jobs=${VAVODO_JOBS:-$(nproc)}
# Test entries at once: one more than the jobs. Some entries wait most of
# their time (the netplay peers on one another over loopback, with the
# test's clock moved on in steps of real milliseconds); with as many entries
# as processors, two of them side by side left the processors half idle
# (on two processors one more took the sanitizer tests from 349 s to 324 s
# and the thread tier's from 119 s to 107 s).
test_jobs=$((jobs + 1))
# Each tier's test programs list the cases they skip in a folder of its build
# (tests/main/test_main.cpp), made when its tests start; the run ends with
# them, a failing run with those of the tiers that ran (scripts/lib/phases.sh).
skip_log() { rm -rf "$1/skips" && mkdir -p "$1/skips" && echo "$PWD/$1/skips"; }
skip_tier "Linux, optimised" build-opt/skips
skip_tier "Linux, address sanitizer" build-asan/skips
skip_tier "Linux, thread sanitizer" build-tsan/skips
skip_tier "Windows, under Wine" "${VAVODO_WIN_BUILD:-build-win}/skips"
# Test builds carry line tables only: enough for stacks and reports, a fifth
# of the compile and link work of full debug information.
ci_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVODO_TESTS=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
# The release digest (launcher and game program), from VAVODO_XBE_SHA256 (see README).
. scripts/lib/configure-once.sh
digest=$(xbe_digest_option)
ci_flags+=("$digest")

echo "== Linux tier: what needs the optimiser"
# The optimised build compiles no translated code: its one test checks the
# host instruction decoder on what the optimiser really emits for guest
# register accesses (the sanitizers change that code), and the benchmarks of
# host code run once. The game program is linked in the sanitizer build
# below, from the objects its tests use; scripts/play.sh builds it optimised.
cmake -S . -B build-opt -G Ninja "${ci_flags[@]}" -DVAVODO_BENCHMARKS=ON \
  -DVAVODO_BENCHMARK_SET=host >/dev/null
phase "Linux: build" checked_build build-opt -j "$jobs" --target benchmarks runtime_host_instruction_test
prune_objects build-opt
VAVODO_SKIP_LOG=$(skip_log build-opt) phase "Linux: compiled-access test" ctest --test-dir build-opt -R '^runtime_host_instruction_test$' --output-on-failure
phase "Linux: benchmarks (smoke run)" scripts/lib/bench-smoke.sh build-opt/bench
prune_programs build-opt

echo "== Linux tier tests, under the address and undefined-behaviour sanitizers"
# Leak checking is off: the environment cache keeps every value it hands out
# for the life of the process, by design. Undefined behaviour in test code
# traps (see tests/CMakeLists.txt): handle_sigill gives its stack.
# A no-access page follows each large lookup table, so a read one past its
# end faults (the tables are not in the sanitizer's heap).
# The one Linux build of the translated game: its tests, both programs, and
# the benchmarks that run translated code (smoke-run here, where that code is
# compiled anyway).
cmake -S . -B build-asan -G Ninja "${ci_flags[@]}" -DVAVODO_SANITIZE=ON -DVAVODO_GUARD_PAGES=ON \
  -DVAVODO_BENCHMARKS=ON -DVAVODO_BENCHMARK_SET=translated >/dev/null
# The checked calls' record is appended to by every run: start it afresh, so
# the reports at the end speak of this run only.
rm -f build-asan/call_pairs.txt
# The benchmarks first, on their own: smoke-run and deleted before the test
# programs are linked, so the two sets are never on disk together.
phase "Linux sanitizers: build benchmarks" checked_build build-asan -j "$jobs" --target benchmarks
ASAN_OPTIONS=detect_leaks=0 phase "Linux sanitizers: benchmarks (smoke run)" scripts/lib/bench-smoke.sh build-asan/bench
prune_programs build-asan/bench
phase "Linux sanitizers: build" checked_build build-asan -j "$jobs"
prune_objects build-asan
# The game's shares run beside the other entries: on fewer than four
# processors two to a processor, with one more entry at once a processor.
asan_jobs=$(scripts/lib/processor-slices.sh --entries "$test_jobs")
slices=$(scripts/lib/processor-slices.sh build-asan "$asan_jobs")
VAVODO_SKIP_LOG=$(skip_log build-asan) ASAN_OPTIONS=detect_leaks=0:handle_sigill=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 phase "Linux sanitizers: tests" \
  ctest --test-dir build-asan -j "$asan_jobs" --resource-spec-file "$slices" --output-on-failure
# The reports at the end read the generated lists and the call record only.
prune_programs build-asan

echo "== Linux tier, thread sanitizer (graphics and audio threads and workers)"
# Only the graphics and audio tests: their rings, render, acknowledge and
# audio frame threads and the vertex and raster workers; the audio
# runtime's stream lock held by another thread; and the hook words the
# modifications set while those threads call them; the modifications'
# indirect call trace fed by two guest threads (its area's overrides need
# the co-op slots, and those the co-op combat's shared state, the co-op
# HUD's pass and boss-bar query and the versus state and modes). Tests that trap guest accesses cannot run
# here (the sanitizer's own atomics sit in the trapped instructions). Only
# the files of those tests are compiled, and of the translated game only the
# areas they run, with the C runtime and system library they call (the
# others are the generator's stubs); the graphics, audio and runtime tests
# carry none of it.
cmake -S . -B build-tsan -G Ninja "${ci_flags[@]}" -DVAVODO_TSAN=ON -DVAVODO_GUARD_PAGES=ON \
  -DVAVODO_BENCHMARKS=OFF "-DVAVODO_TRANSLATED_AREAS=guest/core;guest/d3d;guest/dsound;guest/crt;guest/xapi;guest/render;guest/sound;guest/film;guest/spectral;mods/fixes;mods/coop;mods/coop_combat;mods/coop_hud;mods/net;mods/versus;mods/heroes;mods/menus;mods/hud" >/dev/null
phase "Linux thread sanitizer: build" checked_build build-tsan -j "$jobs" --target thread_tests
prune_objects build-tsan
# The entries labelled "thread" (tests/CMakeLists.txt lists them).
VAVODO_SKIP_LOG=$(skip_log build-tsan) phase "Linux thread sanitizer: tests" ctest --test-dir build-tsan -j "$test_jobs" -L thread --output-on-failure
prune_programs build-tsan

echo "== Linux tier, fuzzing: the capture file loader (60 s), the game's data readers (15 s each)," \
  "half that from a kept corpus, $jobs at a time"
# clang's libFuzzer; only the fuzz targets and what they link are built, of
# the translated game only the readers' areas (scripts/fuzz.sh names them).
. scripts/fuzz.sh
fuzz_configure "${ci_flags[@]}"
phase "fuzz: build" checked_build build-fuzz -j "$jobs" --target replay_fuzz "${fuzz_reader_targets[@]}"
prune_objects build-fuzz
phase "fuzz: runs, $jobs at a time" fuzz_all "$jobs"
prune_programs build-fuzz

scripts/test-windows.sh

echo
echo "== translated routines built so far (stubs stand in for the rest)"
cat build-asan/generated/stubs_left.txt
echo
echo "== return sites in built routines that no test reached"
python3 scripts/return_sites.py --pairs build-asan/call_pairs.txt | grep "not reached"
echo
echo "== built routines whose own function no test ran (guest/untested_allow.tsv explains some)"
python3 scripts/untested_routines.py build-asan/call_pairs.txt
echo
echo "== built code naming stubs, traps or addresses without a row (guest/stub_calls_allow.tsv explains some)"
python3 scripts/stub_calls.py
echo
echo "== static initialisers whose work is known (guest/xapi/static_initialisers.tsv), built or not"
python3 scripts/static_initialisers.py
