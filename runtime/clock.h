// The runtime's clocks. Every runtime reading of time goes through here so
// tests can substitute their own.
#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start (monotonic).
uint64_t mk_tick_ms();

// Wall-clock time in 100-nanosecond units since 1601-01-01 (UTC), the
// console's system time format.
uint64_t mk_system_time_100ns();

// Tests only: replaces the millisecond clock (null restores the host's).
void mk_clock_override_for_tests(uint64_t (*tick_ms)());
