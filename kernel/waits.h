// Waits on dispatcher objects: the console's time-outs and wait statuses
// mapped onto host waits, and the wait services the bridges call.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/host_objects.h"

// Wait statuses beyond the object index.
enum : uint32_t {
    XSTATUS_ABANDONED = 0x00000080,
    XSTATUS_ALERTED = 0x00000101,
    XSTATUS_TIMEOUT = 0x00000102,
    XSTATUS_USER_APC = 0x000000C0,
    XSTATUS_MUTANT_NOT_OWNED = 0xC0000046,
};

// A guest time-out (guest pointer to a 64-bit count of 100 ns units, 0 for
// none) in host milliseconds: no pointer waits for ever, 0 polls, negative
// is relative (at least 1 ms), positive an absolute system time. Long values
// are clamped below the host's "infinite", never wrapped.
uint32_t xbox_timeout_ms(uint32_t timeout_pointer);
// The same for a value already read.
uint32_t xbox_timeout_value_ms(int64_t value);

// A host wait result in the console's terms for a wait on `count` objects.
uint32_t xbox_wait_status(uint32_t host_result, uint32_t count);

// Time the game's frame thread spends in waits (performance-counter ticks),
// and that thread's host id (0: not known yet).
extern std::atomic<uint64_t> xbox_perf_wait_ticks;
extern std::atomic<uint32_t> xbox_perf_game_tid;

// Wait services on host handles (console statuses).
uint32_t xbox_NtWaitForSingleObject(host_handle h, int alertable, uint32_t timeout_pointer);
uint32_t xbox_NtWaitForSingleObjectEx(host_handle h, int alertable, uint32_t timeout_pointer);
uint32_t xbox_NtWaitForMultipleObjectsEx(uint32_t count, const host_handle* handles, int wait_all, int alertable,
                                         uint32_t timeout_pointer);
// Ke waits on guest objects (shadowed objects first, then handles).
uint32_t xbox_KeWaitForSingleObject(uint32_t object, int alertable, uint32_t timeout_pointer);
uint32_t xbox_KeWaitForMultipleObjects(uint32_t count, uint32_t object_array, int wait_all, int alertable,
                                       uint32_t timeout_pointer);

// Tests only: the once-per-process log counters start again.
void waits_reset_for_tests();
