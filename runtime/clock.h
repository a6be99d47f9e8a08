// The runtime's clocks. Every runtime reading of time goes through here so
// tests can substitute their own.
#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start (monotonic).
uint64_t mk_tick_ms();

// Tests only: replaces the millisecond clock (null restores the host's).
void mk_clock_override_for_tests(uint64_t (*tick_ms)());
