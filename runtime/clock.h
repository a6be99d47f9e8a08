// The runtime's clocks. Every runtime reading of time goes through here so
// tests can substitute their own.
#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start (monotonic).
uint64_t mk_tick_ms();

// Wall-clock time in 100-nanosecond units since 1601-01-01 (UTC), the
// console's system time format.
uint64_t mk_system_time_100ns();

// High-resolution counter and its frequency in counts per second (never 0).
uint64_t mk_perf_counter();
uint64_t mk_perf_frequency();

// Tests only: replaces the millisecond clock (null restores the host's).
void mk_clock_override_for_tests(uint64_t (*tick_ms)());

// Tests only: replaces the other clocks; a null member keeps (or restores)
// the host's clock.
struct mk_clock_overrides {
    uint64_t (*system_time_100ns)();
    uint64_t (*perf_counter)();
    uint64_t (*perf_frequency)();
};
void mk_clock_overrides_for_tests(const mk_clock_overrides& overrides);
