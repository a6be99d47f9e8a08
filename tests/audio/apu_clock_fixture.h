// A fake clock for the frame thread's pacing and the output's restart rules:
// waits and sleeps move it forward instead of taking time.
#pragma once
#include <atomic>
#include <cstdint>

#include "audio/apu.h"
#include "runtime/clock.h"

namespace apu_test {

// Keeps one microsecond count from which perf and tick both answer, so the two clock hooks agree:
// the starting 1000000000 reads as 1000000 ms. Call install before the code under test runs and
// remove afterwards, because the hooks and counters are global.
struct FakeClock {
    static inline std::atomic<int64_t> us{1000000000};
    static inline std::atomic<int> waits{0};
    static inline std::atomic<int> sleeps{0};
    static inline void (*on_sleep)() = nullptr;

    static uint64_t perf() { return static_cast<uint64_t>(us.load()); }
    static uint64_t freq() { return 1000000; }
    static uint64_t tick() { return static_cast<uint64_t>(us.load() / 1000); }
    static void wait(MCPXAPUState*, std::unique_lock<std::recursive_mutex>&, uint32_t ms) {
        waits++;
        us += int64_t{ms} * 1000;
    }
    static void sleep(uint32_t ms) {
        sleeps++;
        // Called before time moves, so the callback still reads the moment at which the sleep
        // began.
        if (on_sleep) on_sleep();
        us += int64_t{ms} * 1000;
    }

    static void install() {
        us = 1000000000;
        waits = 0;
        sleeps = 0;
        on_sleep = nullptr;
        mk_clock_overrides_for_tests({nullptr, perf, freq});
        mk_clock_override_for_tests(tick);
        // Taken before the fakes go in. A second install without a remove would save the fakes
        // themselves, and remove could then not bring the earlier hooks back.
        saved_wait = g_apu_wait_ms;
        saved_sleep = g_apu_sleep_ms;
        g_apu_wait_ms = wait;
        g_apu_sleep_ms = sleep;
    }
    static void remove() {
        mk_clock_overrides_for_tests({nullptr, nullptr, nullptr});
        mk_clock_override_for_tests(nullptr);
        g_apu_wait_ms = saved_wait;
        g_apu_sleep_ms = saved_sleep;
    }
    static void advance_ms(int64_t ms) { us += ms * 1000; }

    static inline void (*saved_wait)(MCPXAPUState*, std::unique_lock<std::recursive_mutex>&, uint32_t);
    static inline void (*saved_sleep)(uint32_t);
};

}  // namespace apu_test
