// The versus players' lock-on targets: every frame they are pointed at the
// opponent (or an explosive prop, or a nearer level enemy) so that the
// game's own aiming, turning and shooting work between players; and the
// override of the game's lock release (sub_00053B30), which keeps those
// locks while a player does not aim. Game thread only.
#pragma once

// Rewrites the lock-on targets of player 1 (while slot 0 is live) and of the
// live extra player. Called while versus is on, several times a frame: each
// call gives the same answer from the same inputs.
void vs_targets();

// Tests: the aim memory and the log counters back to their start.
void vs_aim_reset_for_tests();
