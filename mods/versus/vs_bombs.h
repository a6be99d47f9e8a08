// Explosive props of the versus arenas and the props the level never placed.
// A listed explosive prop that is gone blows up: it hurts the players and the
// level's enemies near it, sets off its neighbours a moment later, shakes the
// camera and credits the player who set it off. Game thread only.
#pragma once
#include <cstdint>

// Once per level instance after the match is set up: every breakable prop
// standing exactly at the origin that is not explosive stops colliding.
void vs_origin_props();
// Step 16 of the versus frame: the props never placed, then the explosive
// props' list (rebuilt on a new level instance), fuses and blasts.
void vs_bombs_frame();

// Tests: the list, the hit record, the level instances seen and the
// screenshot counter back to their start.
void vs_bombs_reset_for_tests();
