// The menus' once-a-frame entry (the game fixes' front-end frame bridge
// calls it in the front end and in play), the runtime's pad filter hook,
// and the pause queries the other modifications ask. Game thread only.
#pragma once
#include <cstdint>

#include "input/input_types.h"

// The frame's work: pause banners, the capture buffers switched, the option
// pages' tick, the pad filter installed, a Co-op page choice carried back
// through the game's main menu, a choice that did not open undone, and the
// test and log switches.
void mk_menus_tick();
// Every pad packet the game reads (the runtime's xbox_pad_filter): the pad
// filter, then the scene rules of ports 0 to 3.
void pad_filter_all(uint32_t port, xbox_pad_state* state);
// 1 while the game is paused in play (screen 6 or 8, its pause byte set).
int mk_game_paused_now();
// Paused in a local versus match.
int vs_paused_now();
// Paused in local co-op (with the teleport key on).
int coop_paused_now();

// Tests: this file's statics back to their start.
void menus_tick_reset_for_tests();
