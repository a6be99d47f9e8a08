// The health and maximum-health watch of player 1's character and the twin:
// which game routine sets them. Six overrides (weapon stat steps, the Entity
// and effect constructors, a script command) run their body unchanged and
// then report the object's maximum-health change; the health setter's
// override notes the new health first. Only log lines, only for player 1's
// character ("original") and the twin, in any co-op mode. Game thread only.
#pragma once
#include <cstdint>

// The report after guest function `fn` ran on `object`, whose maximum health
// (+0x300) was `old_maximum` before; the guest stack holds the caller's
// return address at [esp].
void coop_mh(uint32_t fn, uint32_t object, uint32_t old_maximum);
// The note of the health setter: `object`'s health is about to become
// `health`, set from the code at `caller`.
void mk_coop_hp_set(uint32_t object, int32_t health, uint32_t caller);

// Tests: the program-wide budgets and the live slot's back to their start.
void health_watch_reset_for_tests();
