// The troll's melee power: his blows post doubled damage and a hit kind
// that fits a club.
#pragma once
#include <cstdint>

// Over the guest stack of the hit post at `sp`: 1 when it doubled the
// damage and set the kind in place.
int mk_troll_hit(uint32_t sp);

// Tests only: the line budget back to its start.
void troll_power_reset();
