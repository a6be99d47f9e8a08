// Diagnostics of the melee sweep: sweeps and hits per weapon kind, where the
// blade tip and the target lie around the weapon's owner, and the co-op
// combat events counted. Game thread only.
#pragma once
#include <cstdint>

// After every sweep test (result not negative: a hit), under MK_SWEEPLOG.
void mk_sweep(uint32_t record, double result);
// The head log (MK_HEADLOG or MK_SLOTLOG): the owner found once, then the
// tip and the target around him.
void mk_sweep2(uint32_t record, uint32_t target, double result);
// One combat event of the co-op shield-event override, under MK_SWEEPLOG.
void mk_cbev(uint32_t object, uint32_t event);

// What the head log found, for the frame hook's slot and head logs: the
// weapon, its owner and the owner's matrix offset (0 until found).
extern uint32_t s_hl_w, s_hl_own;
extern int32_t s_hl_mo;

struct SweepCounts {
    uint32_t sweeps[64] = {}, hits[64] = {};
    uint32_t events[64] = {};
    int32_t owner_offset = -1;  // -1 not searched, -2 not found
};
// Tests only: the counts so far, and everything back to its start.
const SweepCounts& sweep_counts();
void sweep_counters_reset();
