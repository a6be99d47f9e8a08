// The player-context wrappers of the damage path (the lookup in the game's
// data table B, the damage method, the message handler): their own state.
// Game thread only.
#pragma once
#include <cstdint>

// The fire hurt filter (program-wide): MK_COOP_FIREKEEP (-1 not read yet,
// then 0 or 1) and the fire hurts dropped.
struct coop_fire_skip_state {
    int off;
    uint32_t n;
};
extern coop_fire_skip_state coop_fire_skip;

// Tests: the program-wide state of the wrappers (the filter, the message
// logs' budgets and sender places, the push keys) back to its start; the
// per-player budgets and caches go back with coop_slot_fresh.
void context_wrappers_reset_for_tests();
