// Host versions ("natives") of the six graphics library routines that run on
// almost every draw: the dword copy, the one-register vertex-shader constant
// write, the vertex-stream flush and the three draws. Each leaves exactly the
// guest effects of the translated body (push-buffer words, library data,
// registers and stack) but writes the push buffer with host copies.
//
// The overrides are the guest functions sub_00118110, sub_00116A40,
// sub_00120370, sub_00118440, sub_00118300 and sub_001184E0: they choose by
// MK_D3D_NATIVE between the native (unset or empty), the translated body (0,
// or any number but 1 and 2) and the checked mode (2), which runs both on
// every call and compares them. sub_0011AA20 counts the library's
// make-space calls for the checker.
#pragma once
#include <cstdint>

// The mode, read once at the first call of any of the six (-1 until then):
// 0 translated bodies, 1 natives, 2 checked.
extern int d3dn_mode;
// The checker's phase: 0 outside it, 1 while it runs the translated body,
// 2 while it runs the native. Nested overrides follow the phase.
extern int d3dn_in;
// Calls of the library's make-space routine (0x0011AA20).
extern uint32_t d3dn_makespace_n;
// Checked calls, those that differed, and those not repeated (the
// translated run made space, or moved Put backwards or too far).
extern uint32_t d3dn_checked, d3dn_bad, d3dn_skipped;

// The natives, entered as the guest function (arguments at g_esp).
void d3dn_00118110();
void d3dn_00116A40();
void d3dn_00120370();
void d3dn_00118440();
void d3dn_00118300();
void d3dn_001184E0();

// The checked run of one call: the translated body, then (unless it made
// space) the native from the same start state, compared; a difference is
// logged and the translated result kept. `name` is the eight-digit guest
// address.
void d3dn_check(const char* name, void (*native)(), void (*translated)(), bool compare_eax);

// Tests only: while set, this stands for the translated bodies (called
// with the routine's guest address, the guest state as the body would find
// it).
extern void (*g_d3dn_body_for_tests)(uint32_t address);
// Tests only: forgets the mode, the phase and the counters.
void d3d_natives_reset_for_tests();
