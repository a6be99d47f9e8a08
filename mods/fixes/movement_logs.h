// Who moves objects and how much time the model time step is given: the
// time log (MK_ADTLOG), the set-position log (MK_SPLOG) and player 1's move
// log (MK_SETPOSLOG).
#pragma once
#include <cstdint>

// The guest caller of the last set-position of player 1's character: that of
// the set-position from a vector when the move came through it, else that of
// the game object's set-position; 0 before any. Always kept (the versus held
// line prints it).
uint32_t mk_p1_place_setter();

// Tests only: the cached switches, the caller tables and the windows back
// to their start.
void movement_logs_reset();
