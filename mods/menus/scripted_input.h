// Scripted input for unattended runs: a timed script of player 1's presses
// (MK_P1SCRIPT) with screenshots and memory snapshots at chosen steps, and a
// test pad standing in for port 1 in the menus' pad merge (MK_COOP_TESTPAD).
// Both run inside the pad filter on the game thread; off unless switched on.
#pragma once
#include <cstdint>

#include "input/input_types.h"
#include "mods/menus/script_text.h"

// Plays the script into the packet of `port` (the filter's step for ports 0
// to 3 while MK_P1SCRIPT is set).
void p1_script(uint32_t port, xbox_pad_state* state);
// Port 1's packet in the menu merge while MK_COOP_TESTPAD is set: built from
// the switch's "ms:letter" items.
void coop_test_pad(xbox_pad_state* state);

// Tests: the script, its time bases and the test pad forgotten.
void scripted_input_reset_for_tests();
