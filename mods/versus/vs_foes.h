// Level enemies' blows on versus players: the enemies that recently made an
// attack box, and whether a hit on player 1 or 2 was one of theirs rather
// than the other player's. Game thread only.
#pragma once
#include <cstdint>

// Notes that the level enemy `enemy` made an attack box now.
void mk_vs_foe_box(uint32_t enemy);
// 1 when the hit on player v (0 or 1) is taken as a level enemy's (a
// positive *damage then becomes the enemies' fixed damage), else 0.
int mk_vs_hit_by_foe(int v, int32_t* damage);

// Tests: the log counters back to 0.
void vs_foes_reset_for_tests();
