// Pad scripts: timed presses and stick pushes played into player 1's pad
// (through the keyboard's state, or the raw host pad with
// VAVODO_PAD_SCRIPT_RAW), so the game can be driven without a person. The
// script is the file VAVODO_PAD_SCRIPT names.
#pragma once
#include <cstdint>

#include "input/input_types.h"

// The frame clock's game time in milliseconds, installed by the frame clock;
// used as the pad clock when VAVODO_PAD_GAMETIME is set or the frames run on
// the fast clock (MK_FAKE_FRAME_MS above 0).
extern uint32_t (*xbox_pad_clock)();

// The pad clock: game time (see above; 0 until its clock is installed) or
// the tick count.
uint32_t pad_now();

// Loads the script once; every call below does this first.
void pad_script_load();
// Adds the presses of the lines that are active now; never clears anything.
void pad_script(xbox_pad_state* state);
// Stamps every anchor not seen yet whose text occurs in `path`.
void xbox_PadScriptNotePath(const char* path);
// 1 when flag n (1..31) has been raised.
int xbox_PadScriptFlag(int n);
