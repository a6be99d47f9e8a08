/*
 * Answers each time query from a test's replacement function when one is installed and from the
 * platform otherwise. The millisecond override is a single atomic pointer; the other three are
 * replaced together as one struct.
 */
#include "runtime/clock.h"

#include <atomic>

#include "platform/system.h"

// Read by every thread that asks the time (pad scans, the render thread).
static std::atomic<uint64_t (*)()> s_tick_override{nullptr};
static mk_clock_overrides s_overrides;

uint64_t mk_tick_ms() {
    // Loaded once, so the pointer tested is the pointer called.
    uint64_t (*const tick)() = s_tick_override.load(std::memory_order_acquire);
    return tick ? tick() : plat_tick_ms();
}

uint64_t mk_system_time_100ns() {
    return s_overrides.system_time_100ns ? s_overrides.system_time_100ns() : plat_system_time_100ns();
}

uint64_t mk_perf_counter() {
    return s_overrides.perf_counter ? s_overrides.perf_counter() : plat_perf_counter();
}

uint64_t mk_perf_frequency() {
    uint64_t f = s_overrides.perf_frequency ? s_overrides.perf_frequency() : plat_perf_frequency();
    // Keeps a zero frequency from reaching a caller's division.
    return f ? f : 1;
}

void mk_clock_override_for_tests(uint64_t (*tick_ms)()) {
    s_tick_override.store(tick_ms, std::memory_order_release);
}

void mk_clock_overrides_for_tests(const mk_clock_overrides& overrides) {
    s_overrides = overrides;
}
