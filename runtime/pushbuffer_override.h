// The game's push buffer moved out of the contiguous window: the Direct3D
// library's push-buffer allocation (guest sub_0011AF30) gives the game's
// 3 MB buffer a larger block (MK_PBMB MB, 8 by default) at the front of the
// memory above the window, and declares it a second range the push-buffer
// walk may run in. MK_PB3MB keeps the game's buffer.
#pragma once
#include <cstdint>

// Tests only: while set, the override runs this in place of the library's
// allocation body.
extern void (*g_pushbuffer_body_for_tests)();
// Tests only: the size setting is read again.
void pushbuffer_override_reset_for_tests();
