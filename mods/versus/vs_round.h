// The start of a round and the placement of the fighters.
#pragma once
#include <cstdint>

// Starts the next round: per-round records, revivals, spots, the countdown.
void vs_round_start();
// Puts the character on the ground at (point[0], point[1]) near height point[2].
void vs_place(uint32_t character, const float* point);
// Starts player 3 (slot 1) or 4 (slot 2) beside his partner: 1 when started.
int vs_px_start(int slot);
// The height added to a start spot (MK_VS_LIFT, else 8).
float vs_lift();
// The least distance between the fighters' start spots.
float vs_spacing();

// Tests: the round start's memories and switch caches.
void vs_round_reset_for_tests();
