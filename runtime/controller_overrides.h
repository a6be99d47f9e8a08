// The USB input library's entry points answered from the host's input layer
// ("direct reading", the default): one fixed gamepad handle on port 0 for
// player 1. MK_USB_HLE=0 runs the library's translated bodies instead; the
// co-op virtual pads of players 2 to 4 rumble through their host controllers
// in both modes. The overrides are the guest functions sub_0016989A,
// sub_0016989F, sub_001698C1, sub_00169599, sub_001695EF, sub_001695FB and
// sub_00169845; sub_001697D9_hle is player 1's state read, called by the
// pad-poll override.
#pragma once
#include <cstdint>

#include "input/input_types.h"

// Opens of the fixed handle not yet closed.
extern int32_t mk_pad_open;
// 1 while a state read asks the input layer.
extern uint32_t mk_in_hle;
// Direct reading: -1 until the first call of an override, then 1 or 0.
struct mk_usb_hle_state {
    int on;
};
extern mk_usb_hle_state mk_usb_hle;

// 1 with direct reading (decided and announced at the first call).
int mk_usb_direct();

// (handle, state out) on the guest stack: the 22-byte state of the pad;
// eax 0 or 1167; pops 8.
void sub_001697D9_hle();

// Tests only: while set, these stand for the input layer's state read and
// for the library's translated bodies (called with the override's guest
// address, the guest stack as the body would find it).
extern uint32_t (*g_pad_state_for_tests)(uint32_t port, xbox_pad_state* state);
extern void (*g_usb_body_for_tests)(uint32_t address);
// Runs the library's body `gen` for the entry at `address` (or the tests'
// replacement, g_usb_body_for_tests).
void mk_usb_library_body(uint32_t address, void (*gen)());
// Tests only: forgets the mode, the counters and the packet history.
void controller_overrides_reset_for_tests();
