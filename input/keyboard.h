// Keyboard and mouse as a pad: whether a key counts as held, and the console
// pad state the held keys make through the key bindings.
#pragma once
#include <cstdint>

#include "input/input_types.h"

// Set by the pointer code: 0 no mouse button is taken, 1 all are, otherwise
// bits 2 left, 4 right, 8 the others. A taken button is not held for the bindings.
extern uint32_t xbox_mouse_buttons_taken;

// 1 when the key or mouse button with this virtual-key code counts as held.
int key_down(uint32_t code);
// A scan of many keys (all of them, or a few that go together): the window
// in front is asked once, at the scan's first key that needs it, instead of
// once a key (a round trip to the window system each, slow under Wine). The
// answers are key_down's; they could differ only if the foreground changed
// within the scan.
struct key_scan {
    int front = -1;  // the input_front asked for, -1 not yet
};
int key_down(key_scan& scan, uint32_t code);
int xbox_InputKeyDown(uint32_t code);
// 1 when any key bound to the action is held (taken mouse buttons left out).
int act_down(int action);
int act_down(key_scan& scan, int action);
// Fills `state` from the held keys, in one scan; returns its packet number
// (new at every call).
uint32_t keyboard_state(xbox_pad_state* state);
// Bit 0 left, bit 1 right, bit 2 middle button held.
uint32_t xbox_InputMouseButtons();
