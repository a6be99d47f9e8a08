// The copies of multiplied enemies during play: kept out of play until
// their original is active and then put beside it, the level's script
// commands run once more for each copy, weapon copies built from the
// weapon's own level record, and the brain pass guarded against characters
// without a body. Game thread only.
#pragma once
#include <cstdint>

#include "runtime/dispatch.h"

// The AddToSpawnPool command's state captured before its first run, so each
// replay starts from the original's arguments: the state's address (0 none),
// its first 8 words, its argument words and their number.
constexpr int kCoopOcSavedWords = 8, kCoopOcSavedArgs = 16;
extern uint32_t coop_oc_svvm;
extern uint32_t coop_oc_svh[kCoopOcSavedWords];
extern uint32_t coop_oc_svs[kCoopOcSavedArgs];
extern int coop_oc_svn;

// Overrides: the AddToSpawnPool command (one stack argument, the command
// state) and the brain pass (character, brain number).
void sub_000A6480();
void sub_000C6150();

// Runs a script command once more for each copy of the original its lookups
// named (from lookup `first_lookup` on): `command` is the command's guest
// address, `handler` its host function, `state` the command state.
void coop_oc_after(uint32_t command, vavodo_fn handler, uint32_t state, int first_lookup);
// A copy of weapon `weapon` for copy entry `index`, loaded from its own
// level record; 0 when none could be made.
uint32_t coop_oc_weapon(uint32_t weapon, int index);

// The copies' watch: the start of play once per level and the following.
// Called by the pool watch of the extra player's step.
void coop_copies_watch();

// Tests: the run's log counters and the once-per-level start back to unset.
void coop_copies_reset_for_tests();
