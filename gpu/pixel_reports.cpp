#include "gpu/pixel_reports.h"

#include <atomic>

#include "runtime/clock.h"
#include "runtime/guest_memory.h"

namespace {

bool s_counting;
// Added from the rasteriser's band threads during a draw.
std::atomic<uint32_t> s_passed{0};

// The report's time stamp: nanoseconds of the host's counter.
uint64_t stamp_ns() {
    const uint64_t count = mk_perf_counter(), frequency = mk_perf_frequency();
    return count / frequency * 1000000000u + count % frequency * 1000000000u / frequency;
}

}  // namespace

void pixel_reports_clear() {
    s_passed.store(0, std::memory_order_relaxed);
}

void pixel_reports_count(bool on) {
    s_counting = on;
}

bool pixel_reports_counting() {
    return s_counting;
}

void pixel_reports_add(uint32_t samples) {
    s_passed.fetch_add(samples, std::memory_order_relaxed);
}

uint32_t pixel_reports_value() {
    return s_passed.load(std::memory_order_relaxed);
}

void pixel_reports_write(uint32_t target) {
    const uint64_t stamp = stamp_ns();
    wr32(target, static_cast<uint32_t>(stamp));
    wr32(target + 4, static_cast<uint32_t>(stamp >> 32));
    wr32(target + 8, pixel_reports_value());
    // The game thread reads +12 first: the rest must be visible before it.
    __atomic_store_n(gptr<uint32_t>(target + 12), 0u, __ATOMIC_RELEASE);
}

void pixel_reports_reset_for_tests() {
    s_counting = false;
    s_passed.store(0);
}
