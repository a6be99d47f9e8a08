// Player 2's quiver and ammo count on the right of the screen, and every
// player's aim dot over the target he aims at (the pass's steps 12 and 15:
// coop_hud_quiver and coop_aimdot_draw, declared in coop_hud.h). Game
// thread only.
#pragma once
#include <cstdint>

// 1 while player 2's own ammo picture is built (global).
extern int coop_ammo_ok;

// The dot texture (guest address of its block, 0 until built), the four dot
// elements, and whether making the texture failed for the rest of the run.
uint32_t coop_aimdot_texture();
uint32_t coop_aimdot_elements();
int coop_aimdot_failed();

// The program-wide state of quiver_dots.cpp back to its start.
void coop_hud_quiver_reset_for_tests();
