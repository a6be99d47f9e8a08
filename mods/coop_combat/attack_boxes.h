// The attack-box post's override (guest 0xBA020, in the dispatch rows) and
// the queries it offers about the live slot's ranged-weapon copies.
#pragma once
#include <cstdint>

// The number of ranged-weapon copies of the live slot's player, and copy i
// (0 outside [0, that number)).
uint32_t coop_rng_n_x();
uint32_t coop_rng_copy_x(int i);

// The program-wide box counts and the time of the last count line.
void attack_boxes_reset_for_tests();
