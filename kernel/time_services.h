// The guest's clocks (performance counter, system time, interrupt time, a
// time-stamp counter at the console processor's 733,333,333 Hz), guest delays
// with their statistics, and the precise sleeping primitives the whole
// runtime uses. Every clock is read through runtime/clock.h.
#pragma once
#include <atomic>
#include <cstdint>

struct hs_object;

enum : uint64_t { XBOX_TSC_HZ = 733333333u };

uint64_t xbox_KeQueryPerformanceCounter();
uint64_t xbox_KeQueryPerformanceFrequency();
// Guest system time (100 ns since 1601): the host's system time taken once,
// advanced by the performance counter, so it never steps back.
uint64_t xbox_KeQuerySystemTime();
uint64_t xbox_KeQueryInterruptTime();
// Spins on the performance counter without yielding.
void xbox_KeStallExecutionProcessor(uint32_t microseconds);
// The guest time-stamp counter (every guest RDTSC reads this).
uint64_t xbox_ReadTimeStampCounter();
// The calling thread's processor time in nanoseconds, 0 when unknown.
uint64_t xbox_thread_cpu_ns();

// Sleeps `t` 100 ns units (a yield for t <= 0); 0xC0 when an APC ended an
// alertable sleep, else 0.
uint32_t xbox_hr_sleep_100ns(int64_t t, int alertable);
// Returns when the performance counter reaches `deadline`.
void xbox_precise_wait_until(uint64_t deadline);
// The same, but returns 1 at once when *flag becomes non-zero (the sleep part
// also ends when `event` is set); 0 when the deadline was reached.
int xbox_precise_wait_until_or(uint64_t deadline, std::atomic<uint32_t>* flag, hs_object* event);
// Sleeps `t` 100 ns units or until `event` is set; 1 when the event ended it.
int xbox_hr_wait_or_wake(int64_t t, hs_object* event);
// The margins the two precise waits learnt, in counter ticks (0 before the
// first wait of each).
struct xbox_precise_margins {
    uint64_t plain, with_wake;
};
xbox_precise_margins xbox_precise_margins_now();

// KeDelayExecutionThread's service: 0, 0x101 (alerted) or 0xC000000D (no interval).
uint32_t xbox_KeDelayExecutionThread(uint32_t mode, uint32_t alertable, uint32_t interval_pointer);
uint32_t kdelay_inner(uint32_t alertable, uint32_t interval_pointer);
// Writes and clears the per-call-site delay statistics (the hang watchdog).
void xbox_DelayReport();

// Called first by every guest delay with an interval, on the delaying thread;
// it may block and may change the guest interval. Set by the frame clock.
typedef void (*xbox_delay_hook_fn)(uint32_t mode, uint32_t alertable, uint32_t interval_pointer);
extern xbox_delay_hook_fn xbox_guest_delay_hook;
// Hooks into the graphics layer above the kernel that a delay informs or
// reads: the pushbuffer callback wake of the NV2A register mirrors, and the
// time spent running graphics commands (nanoseconds). Null until their owners
// set them.
extern void (*xbox_pb_wake_if_pending_hook)();
extern uint64_t (*xbox_cpustat_pb_ns_source)();

// What the calling thread's delays did (tests and diagnostics).
struct xbox_delay_thread_stats {
    int64_t last_sleep_100ns;  // the last high-resolution sleep asked for
    uint32_t coarse_sleeps;    // zero-length delays turned into 0.25 ms sleeps
    uint32_t yields;           // zero-length delays that yielded
};
const xbox_delay_thread_stats& xbox_delay_thread_stats_now();

// Tests only: the clock anchors, the time-stamp origin, the switches read
// once, the statistics and the calling thread's delay state start again.
void time_services_reset_for_tests();
