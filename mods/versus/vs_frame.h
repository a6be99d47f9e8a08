// The per-frame driver of a versus match: the fixed order of the versus rules
// on top of the game, the countdown, the round and match decisions and the
// way back to the Versus menu.
#pragma once

// One frame of the match; run by the co-op step with player 2's slot live.
void vs_frame();

// Tests: the driver's step memories.
void vs_frame_reset_for_tests();
