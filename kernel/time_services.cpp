// The guest's clocks: performance counter, system time, interrupt time and
// the time-stamp counter.
#include "kernel/time_services.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "platform/hostsync.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"

namespace {

// System-time anchor: host system time and counter read together once.
std::mutex s_time_once;
bool s_time_anchored;
uint64_t s_time_anchor_100ns, s_time_anchor_counts, s_time_freq_counts;

// Time-stamp counter.
std::mutex s_tsc_lock;
// Set last, once the plain fields below are filled; a reader that sees it true may use them
// without the lock.
std::atomic<bool> s_tsc_started;
uint64_t s_tsc_freq, s_tsc_origin;
double s_tsc_scale;        // <= 0: off
uint64_t s_tsc_after;      // counter ticks before the scale applies
uint64_t s_tsc_offset;     // counter ticks added

// a * b / c without overflow (c > 0).
uint64_t mul_div(uint64_t a, uint64_t b, uint64_t c) {
    // The product is held in 128 bits; only the quotient has to fit in 64.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b / c);
}

double env_decimal(const char* value) {
    // An unset variable reads as 0, which leaves its setting off.
    return value ? strtod(value, nullptr) : 0.0;
}

}  // namespace

uint64_t xbox_KeQueryPerformanceCounter() {
    return mk_perf_counter();
}

uint64_t xbox_KeQueryPerformanceFrequency() {
    return mk_perf_frequency();
}

uint64_t xbox_KeQuerySystemTime() {
    {
        std::lock_guard<std::mutex> lock(s_time_once);
        // The first caller fixes the anchor under the lock. Later host clock changes do not reach
        // the guest, because only the counter moves the time on from here.
        if (!s_time_anchored) {
            s_time_freq_counts = mk_perf_frequency();
            s_time_anchor_100ns = mk_system_time_100ns();
            s_time_anchor_counts = mk_perf_counter();
            s_time_anchored = true;
        }
    }
    uint64_t f = s_time_freq_counts;
    uint64_t elapsed = mk_perf_counter() - s_time_anchor_counts;
    // Whole seconds and the rest are converted apart, with the division rounding down. With f =
    // 3,000,000 and 7,500,000 ticks elapsed, that is 20,000,000 + 5,000,000 units, or 2.5 seconds.
    return s_time_anchor_100ns + (elapsed / f) * 10000000u + mul_div(elapsed % f, 10000000u, f);
}

uint64_t xbox_KeQueryInterruptTime() {
    // 10,000 units of 100 ns make one millisecond, so this clock moves in steps of that size.
    return mk_tick_ms() * 10000u;
}

void xbox_KeStallExecutionProcessor(uint32_t microseconds) {
    if (!microseconds) return;
    uint64_t f = mk_perf_frequency();
    // Rounded down to whole ticks: 50 microseconds at 10,000,000 Hz is 500 ticks.
    uint64_t ticks = mul_div(microseconds, f, 1000000u);
    uint64_t start = mk_perf_counter();
    while (mk_perf_counter() - start < ticks) hs_cpu_pause();
}

uint64_t xbox_ReadTimeStampCounter() {
    if (!s_tsc_started.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(s_tsc_lock);
        // Tested again under the lock, since another thread may have finished the set-up while
        // this one waited; a second origin would make the counter jump.
        if (!s_tsc_started.load(std::memory_order_relaxed)) {
            s_tsc_freq = mk_perf_frequency();
            s_tsc_origin = mk_perf_counter();
            s_tsc_scale = env_decimal(mk_getenv("VAVODO_TSC_SCALE"));
            double after = env_decimal(mk_getenv("VAVODO_TSC_SCALE_AFTER"));
            double offset = env_decimal(mk_getenv("VAVODO_TSC_OFFSET"));
            // Both settings are in seconds and kept as ticks: 1.5 at 10,000,000 Hz is 15,000,000.
            // Negative values count as 0.
            s_tsc_after = after > 0 ? static_cast<uint64_t>(after * static_cast<double>(s_tsc_freq)) : 0;
            s_tsc_offset = offset > 0 ? static_cast<uint64_t>(offset * static_cast<double>(s_tsc_freq)) : 0;
            s_tsc_started.store(true, std::memory_order_release);
        }
    }
    uint64_t f = s_tsc_freq;
    uint64_t e = mk_perf_counter() - s_tsc_origin;
    if (s_tsc_scale > 0 && e > s_tsc_after) {
        // Only ticks past the threshold are scaled, so the counter does not jump there. With a
        // threshold of 1,000 and scale 2, 1,500 ticks become 1,000 + 500 * 2 = 2,000.
        uint64_t past = e - s_tsc_after;
        double whole = std::floor(s_tsc_scale);
        // A whole scale is applied in integers and so loses nothing to rounding.
        if (whole == s_tsc_scale)
            past *= static_cast<uint64_t>(whole);
        else
            past = static_cast<uint64_t>(static_cast<long double>(past) * s_tsc_scale);
        e = past + s_tsc_after;
    }
    // Added after scaling, so the offset itself is never scaled.
    e += s_tsc_offset;
    // At f = 10,000,000, 15,000,000 ticks give 733,333,333 + 366,666,666.
    return (e / f) * XBOX_TSC_HZ + mul_div(e % f, XBOX_TSC_HZ, f);
}

uint64_t vavodo_rdtsc() {
    return xbox_ReadTimeStampCounter();
}

uint64_t xbox_thread_cpu_ns() {
    return hs_thread_cpu_ns();
}

// Drops both anchors, so the next read of each clock takes a new one and the time-stamp settings
// are fetched again.
void time_clocks_reset_for_tests() {
    {
        std::lock_guard<std::mutex> lock(s_time_once);
        s_time_anchored = false;
    }
    std::lock_guard<std::mutex> lock(s_tsc_lock);
    s_tsc_started.store(false);
}

// --- bridges ------------------------------------------------------------------------

void bridge_KeQueryPerformanceCounter() {
    bridge_result64(xbox_KeQueryPerformanceCounter());
}

void bridge_KeQueryPerformanceFrequency() {
    bridge_result64(xbox_KeQueryPerformanceFrequency());
}

// KeQuerySystemTime(CurrentTime*)
void bridge_KeQuerySystemTime() {
    uint32_t out = bridge_arg(0);
    if (out) wr64(out, xbox_KeQuerySystemTime());
    g_eax = 0;
}

void bridge_KeQueryInterruptTime() {
    bridge_result64(xbox_KeQueryInterruptTime());
}

// NtSetSystemTime(NewTime*, PreviousTime*): the clock is never changed.
void bridge_NtSetSystemTime() {
    uint32_t previous = bridge_arg(1);
    // Read straight from the host, not from the anchored clock that KeQuerySystemTime returns.
    if (previous) wr64(previous, mk_system_time_100ns());
    xbox_log(XBOX_LOG_WARN, "HAL", "NtSetSystemTime: ignored (not setting system clock)");
    g_eax = 0;
}

// KeStallExecutionProcessor(Microseconds)
void bridge_KeStallExecutionProcessor() {
    xbox_KeStallExecutionProcessor(bridge_arg(0));
    g_eax = 0;
}
