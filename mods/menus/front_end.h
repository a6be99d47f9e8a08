// The words that cross the front end's Parts (settings, element hooks,
// option pages, online menu, main menu, pad filter, pointer), declared here
// once; each is defined in the file of the Part that owns it.
#pragma once

// The co-op and versus settings and their accessors (coop_settings.cpp).
#include "mods/menus/coop_settings.h"

// Tests: every static of the front end back to its start.
void front_end_reset_for_tests();

// --- option pages and the online menu ---
#include <cstdint>

// Requests to show page 5 (the Co-op, Versus or Online menu), set by the main
// menu and taken when the Options screen is next drawn.
extern int mk_coop_screen_req;  // not per player
extern int mk_vs_screen_req;    // not per player
extern int mk_net_screen_req;   // not per player
// Page 5's results for the front-end tick: the button chosen (1 the first,
// 2 the second, 0 none), co-op chosen in the menu, the Versus menu on, and a
// versus match whose new game has not run yet.
extern int mk_coop_menu_go;         // not per player
extern int mk_coop_menu_on;         // not per player
extern int32_t mk_vs_menu_on;       // not per player
extern int32_t mk_vs_start_pending; // not per player
// The game screen shown before the Options screen (4, the main menu, at
// start); the page input's pad filter keeps it.
extern uint32_t s_fe_before;  // not per player
