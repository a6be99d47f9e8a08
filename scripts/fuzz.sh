#!/usr/bin/env bash
# The fuzz targets: the capture file loader (replay_fuzz) and the game's data
# readers. `scripts/fuzz.sh TARGET SECONDS` builds one in build-fuzz (clang's
# libFuzzer, the sanitizers) and runs it that long on one processor, from the
# corpus the earlier runs on this machine kept and its seeds; what it finds
# is kept for the next; a crash, hang or sanitizer report leaves its input in
# build-fuzz/fuzz-findings/TARGET. scripts/test.sh sources it for the CI's
# bounded run of every target.
set -euo pipefail

# The readers' targets, in the order the CI runs them.
fuzz_reader_targets=(
    save_fuzz
    wave_fuzz
    film_fuzz
    decoder_fuzz
    level_fuzz
    script_fuzz
    report_fuzz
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

# Each target's corpus is kept between runs on this machine, as the compiler
# cache keeps its objects: one folder per target in VAVODO_FUZZ_CORPUS
# (default ~/.cache/vavodo/fuzz-corpus). A run starts from it, so every run
# reaches at least what the earlier ones did, and adds what it finds.
fuzz_kept_root=${VAVODO_FUZZ_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/vavodo/fuzz-corpus}

# fuzz_seconds TARGET SECONDS: the CI's time for TARGET, SECONDS from its
# seeds alone, half of it when an earlier run kept a corpus: that run starts
# with the coverage the earlier ones reached (docs/architecture.md has the
# measured coverage of both).
fuzz_seconds() {
  local kept=$fuzz_kept_root/$1
  if [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ]; then echo $(($2 / 2)); else echo "$2"; fi
}

# fuzz_target TARGET ARGUMENTS...: the target run in build-fuzz/fuzz-home,
# where the readers' targets keep the game and save folders they make (run in
# the source root). Undefined behaviour stops it, as in the tests.
fuzz_target() {
  local target=$1 root=$PWD
  shift
  mkdir -p build-fuzz/fuzz-home
  (cd build-fuzz/fuzz-home &&
    ASAN_OPTIONS=detect_leaks=0:handle_sigill=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$root/build-fuzz/tests/fuzz/$target" -timeout=10 -close_fd_mask=2 "$@")
}

# fuzz_run TARGET SECONDS: one run over a copy of the kept corpus and the
# seeds, its finds added to the kept corpus after. An input that ends no
# loop within libFuzzer's timeout is a finding too.
fuzz_run() {
  local target=$1 seconds=$2 root=$PWD status=0
  local corpus=$root/build-fuzz/fuzz-corpus/$target findings=$root/build-fuzz/fuzz-findings/$target
  local kept=$fuzz_kept_root/$target
  local seeds=()
  [ -d "build-fuzz/tests/fuzz/corpus/$target" ] && seeds=("$root/build-fuzz/tests/fuzz/corpus/$target")
  mkdir -p "$findings" "$kept"
  rm -rf "$corpus" && mkdir -p "$corpus"
  (flock -s 9 && cp -r "$kept/." "$corpus/") 9>"$kept.lock"
  fuzz_target "$target" -max_total_time="$seconds" -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" ||
    status=$?
  (flock 9 && fuzz_keep "$target" "$corpus" "$kept") 9>"$kept.lock"
  return $status
}

# fuzz_keep TARGET CORPUS KEPT (under the kept corpus's lock): adds a run's
# corpus to the kept one. libFuzzer names each input by its contents' hash,
# so a copy is a union. Once the kept corpus has grown by a quarter since it
# was last cut, libFuzzer's merge cuts it to inputs that each add coverage:
# its replay at the start of every run counts against the run's time.
fuzz_keep() {
  local target=$1 corpus=$2 kept=$3 count merged
  cp -r "$corpus/." "$kept/"
  count=$(find "$kept" -type f | wc -l)
  merged=$(cat "$kept.merged" 2>/dev/null || true)
  if ! [[ $merged =~ ^[0-9]+$ ]]; then
    # The first run's corpus: every input added coverage when it was found.
    echo "$count" >"$kept.merged"
    return 0
  fi
  [ $((count * 4)) -gt $((merged * 5)) ] || return 0
  rm -rf "$kept.cut" && mkdir "$kept.cut"
  if fuzz_target "$target" -merge=1 "$kept.cut" "$kept" >"$kept.cut.log" 2>&1; then
    rm -rf "$kept" && mv "$kept.cut" "$kept"
    find "$kept" -type f | wc -l >"$kept.merged"
    echo "fuzz: $target: the kept corpus cut from $count inputs to $(cat "$kept.merged")"
  else
    echo "fuzz: $target: the kept corpus could not be cut (its log: $kept.cut.log); kept whole" >&2
    rm -rf "$kept.cut"
  fi
}

# fuzz_all JOBS: the capture loader's run (60 s) and every reader's (15 s),
# each half that from a kept corpus (fuzz_seconds), at most JOBS at once:
# each keeps one processor for its whole time, as when they ran one after
# another. A run's output goes to build-fuzz/fuzz-logs/TARGET.log and is
# printed when it fails; fails when any run failed.
fuzz_all() {
  local jobs=$1 running=0 failed=0 target
  mkdir -p build-fuzz/fuzz-logs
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
  fuzz_start replay_fuzz fuzz_run replay_fuzz "$(fuzz_seconds replay_fuzz 60)"
  for target in "${fuzz_reader_targets[@]}"; do
    fuzz_start "$target" fuzz_run "$target" "$(fuzz_seconds "$target" 15)"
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
