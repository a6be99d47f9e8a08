// The hang watchdog: watches the count of presented frames and, when it stops
// moving, writes a report of where every thread of the process is.
#pragma once
#include <cstdint>

// The watchdog's memory between two looks at the frame count.
struct wd_state {
    uint64_t start_ms = 0;        // when the watchdog started
    uint32_t last_count = 0;      // frame count at the last change
    uint64_t last_change_ms = 0;  // when it last changed
    uint64_t last_dev_ms = 0;     // last device-state lines
    uint64_t last_dump_ms = 0;    // last dump (valid when dumps > 0)
    int dumps = 0;
    bool test_dump_made = false;  // the MK_WD_TEST dump
};

enum : unsigned {
    WD_DEVICE_LINES = 1u,  // write the device-state lines and the sleep report
    WD_DUMP = 2u,          // write a hang report
};

enum : uint64_t {
    WD_PERIOD_MS = 500,
    WD_DEVICE_EVERY_MS = 20000,
    WD_STALL_MS = 8000,             // without a new frame, once frames flow
    WD_STALL_BEFORE_FIRST_MS = 20000,
    WD_DUMP_SPACING_MS = 30001,
    WD_MAX_DUMPS = 4,
};

// The graphics library's device-state lines (its overrides set this when the
// translated game is bound; a program without it writes none).
extern void (*g_wd_device_lines)();

// A fresh state for a watchdog starting at `now_ms`.
wd_state wd_init(uint64_t now_ms);

// One look at the frame count `count` at `now_ms`: updates the state and
// returns what to write (WD_* bits). `test_dump` is MK_WD_TEST.
unsigned wd_step(wd_state& state, uint64_t now_ms, uint32_t count, bool test_dump);

// One period of the watchdog thread: reads the clock (mk_tick_ms) and the
// frame count and writes what wd_step asks for.
void wd_tick(wd_state& state);

// The watchdog thread (never returns).
void wd_thread();

// One hang report to standard error: kernel calls in progress, IRQL holders,
// then every other thread's module offset and program frames.
void wd_dump();
