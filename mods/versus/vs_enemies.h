// The level's own enemies in a versus match: spread once per level instance
// over areas away from the players, credited to the player who slew them,
// and given a hit sound when they lose health without one.
#pragma once
#include <cstdint>

// The frame's step 6: the spread (once per level instance, a little after
// "FIGHT!") and the credit of enemies slain next to a player.
void vs_foes_frame();
// The frame's step 17: the impact sound on an enemy whose health dropped
// during a fought round with no impact noted on him just before.
void vs_foes_hit_frame();

// Tests: the enemies' memories back to their start.
void vs_enemies_reset_for_tests();
