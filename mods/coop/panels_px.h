// The status panels of players 3 and 4 (coop_px_px, pictures.h), drawn by
// coop_px_hud_frame (coop_step.h) on the game thread from their slots.
#pragma once
#include <cstdint>

// The labels' colours, player 3's then player 4's.
extern const uint32_t coop_px_col[2];

// The panels' change keys and the down test forgotten (tests).
void coop_px_hud_frame_reset_for_tests();
