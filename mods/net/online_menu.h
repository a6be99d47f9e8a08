// The online menu of a running online game: Start (and Y from the game's
// pause on player 1's machine) opens it instead of reaching the game, the
// pad drives it while the hero stands, and its votes and the host's bring
// travel in the flags byte of the player's records. Drawn in the banner.
// Game thread only, through the record's game port.
#pragma once
#include <cstdint>

#include "input/input_types.h"

// Start, Y and Back of this frame's sampled local state (a press is down now
// and up in the previous sample): the menu opened or closed, Start and Back
// in the record as the rules of play and scenes want them, and while the
// menu is open (or in the frame it closed) the menu driven and the hero's
// inputs cleared.
void net_menu_input(xbox_pad_state* state);

// Drives the open menu from the local state and draws it: the cursor, the
// restart and leave votes and the host's bring in `myflags`, `menu_open`
// cleared when it closes (then the banner is cleared).
void mk_net_menu_pad(const xbox_pad_state* state, uint8_t* myflags, int* menu_open);

// Tests only: MK_NET_NOP1PAUSE read again, at once (set the variable first).
void online_menu_switches_reset_for_tests();
