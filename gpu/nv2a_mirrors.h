// NV2A register mirrors: the acknowledge thread's pass over the register
// aperture, the registered fence/counter/frame-counter words, the callback
// queue from the executor to the kernel timer thread, and the frame thread note.
#pragma once
#include <atomic>
#include <cstdint>

// Whether the 4 bytes at guest `address` may be touched by the mirrors.
bool nv2a_usable(uint32_t address);

int xbox_Nv2aMirrorFence(uint32_t device_va, uint32_t put_off, uint32_t get_off);
int xbox_Nv2aMirrorCounter(uint32_t device_va, uint32_t src_off, uint32_t dst_off);
int xbox_Nv2aFrameCounter(uint32_t device_va, uint32_t count_off);
// From the flip: notes the time and advances every frame counter once.
int xbox_Nv2aFrameCounterFlip();
extern std::atomic<uint64_t> g_frame_counter_flip_ms, g_frame_counter_last_ms;

// The displayed framebuffer, from the display-mode bridge (through the
// kernel's hook): guest address and bytes per line.
void xbox_SetDisplayFramebuffer(uint32_t va, uint32_t pitch);
uint32_t xbox_GetDisplayFramebuffer(uint32_t* out_pitch);

// Callback queue: 64 entries, single producer (executor), single consumer
// (timer thread). {0xFFFFFFFF, 5} is the graphics library's idle trap.
bool pb_cb_queue(uint32_t fn, uint32_t ctx);
int xbox_PbTakeCallback(uint32_t* fn, uint32_t* ctx);
int xbox_PbCallbacksPending();
void xbox_PbWakeIfPending();

#include "kernel/waits.h"  // xbox_perf_game_tid, xbox_perf_wait_ticks
void xbox_PerfWaitNote(uint32_t flag);

// Connects the kernel timer thread, delay service and display-mode bridge to
// the queue and the framebuffer note above (once).
void nv2a_mirrors_connect();
// Installs the graphics front end in the runtime and the kernel: the
// acknowledge thread body the address-space layout starts, and the hooks of
// nv2a_mirrors_connect. The game program calls it before start-up.
void nv2a_front_install();

// One pass of the acknowledge thread (tests drive it with the clock seam).
void nv2a_ack_pass();
// Thread body: passes until g_nv2a_ack_stop is set.
void nv2a_ack_thread();

// Tests only: while set, the pass's kick calls it between its first reading
// of the put register and the walk (another kick may come in between).
extern void (*g_ack_kick_seam_for_tests)();
// Tests only: empty tables and queue, zero timestamps.
void nv2a_mirrors_reset_for_tests();
// Tests only: the front end as a fresh process has it, not installed and
// not connected.
void nv2a_front_uninstall_for_tests();
