// Mouse aiming and steering on the play screen, and the scripted mouse.
// Aiming and steering run inside the pointer's frame (game thread); the pad
// filter writes their vectors into player 1's left stick.
#pragma once
#include <cstdint>

// Aiming with the mouse while the ranged button is held, once a frame, or
// reset (the vector zeroed, the next aim starts from the centre).
void aim_frame();
void aim_reset();
// Steering, once a frame, or reset (straight ahead, (0, -1)).
void steer_frame();
void steer_reset();
// The mouse captured by aiming or steering given back (the pointer's
// release calls it).
void aim_release();

// MK_MOUSE_SCRIPT: 0 without a script (the outputs untouched, the real mouse
// stands). With one, 1, and `valid` 1 with the last passed event's position
// (window fractions) and buttons (bit 0 left, bit 1 right), or `valid` 0 and
// `buttons` 0 before the script starts or passes its first event. Clicks and
// wheel steps are added to the window's counters as events pass.
int mouse_script(int* valid, float* x, float* y, uint32_t* buttons);
// 1 when a script was loaded with at least one event.
int mouse_script_loaded();

// Steering's word of the game fixes' frame hook, cleared every frame by the
// pointer.
extern int mk_steer_active;  // not per player

// Tests: aiming, steering and the script back to their start (the script
// file read again at the next call).
void mouse_aim_reset_for_tests();
