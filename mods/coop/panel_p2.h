// Player 2's panel picture (coop_hud_px, pictures.h): the values it shows,
// drawn by coop_hud_frame (coop_step.h) on the game thread.
#pragma once
#include <cstdint>

// His health, maximum, down flag and respawn seconds when the panel was last
// drawn (program-wide; the level keeps them).
extern int32_t coop_hud_hp;
extern int32_t coop_hud_max;
extern uint32_t coop_hud_down;
extern uint32_t coop_hud_secs;

void coop_hud_frame_reset_for_tests();
