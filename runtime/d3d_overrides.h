// The graphics library's waits, kick and interrupt routines replaced by host
// code: the kick hands the push buffer to the emulation at once, the waits
// for a time stamp have time-outs and complete what an idle GPU can no
// longer release, the vertical-blank routine leaves its pending bits clear,
// and the sound streams' lock is taken safely at raised IRQL. The overrides
// themselves are the guest functions sub_0011A740, sub_0011A8E0,
// sub_0011DA80, sub_00134940 and the empty sub_0011A710, sub_000E60B0,
// sub_000E6AC0; mk_bot_spin (mods/mods_calls.h) is the spin guard the
// translated wait calls, mk_dump_dev the hang report's lines.
#pragma once
#include <cstdint>

// The time-stamp wait in progress, for the device-state dump.
extern uint32_t mk_bot_target, mk_bot_issued, mk_bot_done, mk_bot_flags, mk_bot_caller, mk_bot_in;
// Calls of the vertical-blank routine, and those from a guest interrupt.
extern uint32_t mk_vbh_calls, mk_vbh_isr;
// Waits completed by force: by the host wait (GPU idle 2 ms) and by the
// spin guard (GPU idle 250 ms). Each logs its first 20.
extern uint32_t mk_bot_idle_completions, mk_bot_spin_completions;

// The device-state lines of the hang report (the watchdog's
// g_wd_device_lines once the translated game is bound).
void mk_dump_dev();

// Tests only: while set, the vertical-blank override runs this in place of
// the translated body.
extern void (*g_vblank_body_for_tests)();

// Tests only: forgets the counters, the spin tracker and the watched words.
void d3d_overrides_reset_for_tests();
