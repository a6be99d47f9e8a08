// The threat pass: in clone mode, for every living enemy, the player it
// fights, turned onto its brain; and the pass's random numbers. Game thread
// only.
#pragma once
#include <cstdint>

// The copies' weapon upkeep, then the two-player or the three-to-four-player
// rules. Run once per frame by the extra player's step and after each aim
// candidate list.
void coop_threat_apply();

// The pass's generator (program-wide): seeded once, on the first draw.
struct coop_rand_state {
    uint32_t state;
    int32_t seeded;
};
extern coop_rand_state coop_rand;
// The next number: a linear congruential step, its top 24 bits.
uint32_t coop_rand_draw();
