// Frame pacing from the host side: the frame-rate modes (the game's own 30,
// a steady 60, or a host-timed cap up to unlocked), the release of the
// game's frame wait on a host deadline, the blanks a frame on the fast
// clock asks for at once, the watchdogs that free a pacing wait whose signal
// was lost, and the hold that keeps the render stage at 2 after a flush
// callback. It works through three hooks: the kernel's guest delay hook
// (any sleeping guest thread), the timer thread's push-buffer callback hook
// and the overlay's frame-rate handler. The words they share
// are relaxed atomics: a change seen one call late is harmless.
#pragma once
#include <atomic>
#include <cstdint>

// Start-up, once, before the game's entry point: the presenter's cap at 60,
// the mode from MK_FPS, the three hooks installed (the callback hook not
// with MK_NO_HOLD2).
void mk_fps_init();
// The overlay's frame-rate choice (0 to 11; any other index counts as 0).
void mk_fps_set(int index);
// Before every guest sleep, on the sleeping thread; reads its guest stack.
void mk_delay_hook(uint32_t mode, uint32_t alertable, uint32_t interval_pointer);
// After every guest push-buffer callback, on the timer thread.
void mk_pb_callback_hook(uint32_t routine, uint32_t argument);

// 0: the game's own pacing (two blanks, 30 per second); 1: one blank (60);
// 2: released by the host at the cap (1000 per second without one).
extern std::atomic<int> mk_fps_mode;
// The cap of mode 2 in frames per second (0: none).
extern std::atomic<int> mk_fps_cap;

// The last 8 arguments of the game's push-buffer callback, newest at
// (mk_cb_n - 1) mod 8, for the hang report.
extern uint32_t mk_cb_last[8];
extern uint32_t mk_cb_n;

// A watchdog over one kind of pacing wait: running from the first sleep that
// found the wait pending (tick ms; 0: stopped).
struct PacingWatchdog {
    std::atomic<uint64_t> start{0};
    uint64_t limit_ms;
};

// After a flush callback the render stage stays 2 until both the deadline
// (tick ms; 0: no hold) and this many presented frames are reached.
struct CallbackHold {
    std::atomic<uint64_t> deadline{0};
    std::atomic<uint32_t> flips{0};
};

// Tests: every pacing static back to its start (mode 0, no cap, no
// watchdog, no hold, the switches read again, the scans forgotten, the
// presenter's cap and hint 0).
void frame_pacing_reset_for_tests();
