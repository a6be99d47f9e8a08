#!/usr/bin/env bash
# The fuzz targets: the capture file loader (replay_fuzz) and the game's data
# readers. `scripts/fuzz.sh TARGET SECONDS` builds one in build-fuzz (clang's
# libFuzzer, the sanitizers) and runs it that long on one processor, keeping
# what it learns in build-fuzz/fuzz-corpus/TARGET; a crash, hang or sanitizer
# report leaves its input in build-fuzz/fuzz-findings/TARGET. scripts/test.sh
# sources it for the CI's bounded run of every target.
set -euo pipefail

# The readers' targets, in the order the CI runs them.
fuzz_reader_targets=(
    save_fuzz
    wave_fuzz
    film_fuzz
    decoder_fuzz
    level_fuzz
    script_fuzz
    world_fuzz
    effect_fuzz
    texture_fuzz
    sound_fuzz
    pad_script_fuzz
    hero_files_fuzz
    troll_records_fuzz
    settings_migration_fuzz
    hero_pack_fuzz
    hero_asset_fuzz
    hero_bank_fuzz
    wave_bank_fuzz
    vs_sound_fuzz
    lang_fuzz
    net_packet_fuzz
    hud_files_fuzz
    net_config_fuzz
    front_end_fuzz
    xbe_fuzz
    initialiser_stretch_fuzz
)

# The translated areas the fuzz build compiles: the readers' own, the
# transforms the film's sound blocks run, and the system library, C runtime
# and sound library they call (the rest are the generator's stubs), and the
# modifications whose data a target reads (fixes, heroes, hud, menus, net,
# versus; co-op for its slots), which the application frame calls. No
# target reads the co-op combat's or the co-op HUD's data, but co-op's code
# calls into both directly (their state, weapon copies, bots, path maps,
# the HUD's pass and meters), and those files call most of the rest: the
# link needs all of the HUD and all of the combat's files but the ones
# below, which nothing built here calls and whose routines replace no
# routine of a built area (their rows get the generated forwarders and
# stubs). A file left out that something comes to call fails the link,
# naming the symbol.
fuzz_base_areas="guest/core;guest/app;guest/sound;guest/film;guest/decoder;guest/spectral;guest/script;guest/world;guest/effects;guest/text;guest/objects;guest/scene;guest/crt;guest/xapi;guest/dsound;guest/d3d;guest/render;mods/coop;mods/coop_hud;mods/fixes;mods/heroes;mods/hud;mods/net;mods/versus;mods/menus"
fuzz_combat_left_out=(aim_per_player.cpp attack_boxes.cpp character_hit_logs.cpp character_hits.cpp contact_tests.cpp
  context_wrappers.cpp eng_lists.cpp feedback_ports.cpp fire_pacing.cpp prop_hits.cpp script_lookup_logs.cpp
  script_lookups.cpp)

# fuzz_areas: the list above with the combat's files (run in the source root).
fuzz_areas() {
  local areas=$fuzz_base_areas file
  while IFS= read -r file; do
    [[ " ${fuzz_combat_left_out[*]} " == *" ${file#mods/coop_combat/} "* ]] || areas+=";$file"
  done < <(find mods/coop_combat -name '*.cpp' | LC_ALL=C sort)
  echo "$areas"
}

fuzz_configure() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja "$@" -DVAVODO_SANITIZE=ON \
    -DVAVODO_BENCHMARKS=OFF -DVAVODO_FUZZ=ON "-DVAVODO_TRANSLATED_AREAS=$(fuzz_areas)" >/dev/null
}

# fuzz_run TARGET SECONDS: one run over its kept corpus and its seeds. An
# input that ends no loop within libFuzzer's timeout is a finding too. The
# run works in build-fuzz/fuzz-home, where the readers' targets keep the
# game and save folders they make (run in the source root).
fuzz_run() {
  local target=$1 seconds=$2 root=$PWD
  local corpus=$root/build-fuzz/fuzz-corpus/$target findings=$root/build-fuzz/fuzz-findings/$target
  local seeds=()
  [ -d "build-fuzz/tests/fuzz/corpus/$target" ] && seeds=("$root/build-fuzz/tests/fuzz/corpus/$target")
  mkdir -p "$corpus" "$findings" build-fuzz/fuzz-home
  (cd build-fuzz/fuzz-home &&
    ASAN_OPTIONS=detect_leaks=0:handle_sigill=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$root/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -close_fd_mask=2 \
      -artifact_prefix="$findings/" "$corpus" "${seeds[@]}")
}

# fuzz_all JOBS: the capture loader's run (60 s) and every reader's (15 s),
# at most JOBS at once: each keeps one processor for its whole time, as when
# they ran one after another. A run's output goes to
# build-fuzz/fuzz-logs/TARGET.log and is printed when it fails; fails when
# any run failed.
fuzz_all() {
  local jobs=$1 running=0 failed=0 target
  mkdir -p build-fuzz/fuzz-logs build-fuzz/replay_corpus
  fuzz_one() {
    local name=$1 log=build-fuzz/fuzz-logs/$1.log
    shift
    if "$@" >"$log" 2>&1; then
      echo "fuzz: $name ran its time without a finding"
    else
      echo "fuzz: $name FAILED (its log: $log):" >&2
      tail -n 80 "$log" >&2
      return 1
    fi
  }
  fuzz_start() {
    if [ "$running" -ge "$jobs" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    fuzz_one "$@" &
    running=$((running + 1))
  }
  fuzz_start replay_fuzz env ASAN_OPTIONS=detect_leaks=0 build-fuzz/tests/fuzz/replay_fuzz -max_total_time=60 \
    -close_fd_mask=2 build-fuzz/replay_corpus
  for target in "${fuzz_reader_targets[@]}"; do
    fuzz_start "$target" fuzz_run "$target" 15
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return $failed
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if [ $# -ne 2 ]; then
    echo "usage: scripts/fuzz.sh TARGET SECONDS (targets: replay_fuzz ${fuzz_reader_targets[*]})" >&2
    exit 2
  fi
  cd "$(dirname "$0")/.."
  fuzz_configure -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  cmake --build build-fuzz -j "${VAVODO_JOBS:-4}" --target "$1"
  fuzz_run "$1" "$2"
fi
