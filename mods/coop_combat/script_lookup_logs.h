// The object lookup's diagnostic logs for player 2's commands: they read the
// lookup's argument, caller and result and change nothing.
#pragma once
#include <cstdint>

#include "mods/coop/coop_mode.h"
#include "runtime/env.h"

// The helpers the lookup's rules and logs share: a switch set to any value,
// one line more within a budget, clone mode.
inline bool coop_lookup_on(const char* name) { return mk_getenv(name) != nullptr; }
inline bool coop_lookup_budget(uint32_t& lines, uint32_t most) {
    if (lines >= most) return false;
    lines++;
    return true;
}
inline bool coop_lookup_clone() { return coop_mode() == 3; }

// Right after the translated lookup, before any co-op rule.
void coop_lookup_logs_found(uint32_t argument, uint32_t ra, uint32_t result);
// With the result after the enemy-copy and player-weapon rules.
void coop_lookup_logs(uint32_t argument, uint32_t ra, uint32_t result);
// The attack commands' lookups of player 1 and the twin, counted by call site
// and reported at most every 10 s.
void coop_lookup_attack_count(uint32_t ra, uint32_t result);

// Tests: the program-wide budgets, tables and report times back to their start.
void script_lookup_logs_reset_for_tests();
