// The troll's reach fallback: when every lane of the troll's mace sweep
// missed in the contact update, whether the mace's swept volume came close
// enough to the victim, and if so the sweep test's three outputs.
#pragma once
#include <cstdint>

// The geometry on host copies: the weapon's previous and current matrices
// (16 floats each), the victim's position and the troll's (null: no body
// samples). 1 when a sample qualified, with the point, direction and step
// fraction written; 0 leaves the outputs as they were.
int troll_reach_hit(const float previous[16], const float current[16], const float victim[3], const float* troll,
                    float point[3], float direction[3], float* fraction);

// Over the sweep test's six saved stack words (return address, attack
// record, victim, out point, out direction, out fraction): 1 when it wrote a
// hit into the outputs.
int mk_sweep_fallback(const uint32_t saved[6]);

// Tests only: the failed attempts counted so far back to 0.
void troll_reach_reset();
