#include "gpu/pixel_reports.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "gpu/d3d_device.h"
#include "gpu/sw3d.h"
#include "platform/d3d11_host.h"
#include "platform/hostsync.h"
#include "runtime/clock.h"
#include "runtime/guest_memory.h"
#include "runtime/log_once.h"

namespace {

bool s_counting;
// Added from the rasteriser's band threads during a draw.
std::atomic<uint32_t> s_passed{0};

// The card's share: an occlusion query per interval of counting, the open
// one while counting is on, the closed ones since the last clear. A report
// keeps the queries it adds up and is written once the card has them all,
// in the order the reports were asked for.
using query_ref = std::shared_ptr<plat_d3d_query>;
query_ref s_open;
std::vector<query_ref> s_closed;
struct pending_report {
    uint32_t target, software, flips;
    std::vector<query_ref> queries;
};
std::vector<pending_report> s_pending;
// Flips a report may wait for the card before the render thread waits for it.
constexpr uint32_t kFlipsBeforeWaiting = 2;

// The report's time stamp: nanoseconds of the host's counter.
uint64_t stamp_ns() {
    const uint64_t count = mk_perf_counter(), frequency = mk_perf_frequency();
    return count / frequency * 1000000000u + count % frequency * 1000000000u / frequency;
}

void write_report(uint32_t target, uint32_t count) {
    const uint64_t stamp = stamp_ns();
    wr32(target, static_cast<uint32_t>(stamp));
    wr32(target + 4, static_cast<uint32_t>(stamp >> 32));
    wr32(target + 8, count);
    // The game thread reads +12 first: the rest must be visible before it.
    __atomic_store_n(gptr<uint32_t>(target + 12), 0u, __ATOMIC_RELEASE);
}

query_ref begin_query() {
    plat_d3d_query* q = nullptr;
    if (!g_ctx || g_ctx->create_occlusion_query(&q) != 0 || !q) {
        VAVODO_LOG_ONCE("[GPU] no occlusion query from the device: the card's pixels go uncounted\n");
        return nullptr;
    }
    g_ctx->begin_query(q);
    return query_ref(q, [](plat_d3d_query* p) { p->release(); });
}

void end_query() {
    if (!s_open) return;
    if (g_ctx) g_ctx->end_query(s_open.get());
    s_closed.push_back(std::move(s_open));
    s_open.reset();
}

// The card's samples in guest pixels: its surfaces may have more samples
// per pixel and more pixels per guest pixel.
uint32_t guest_pixels(uint64_t samples) {
    const double per_pixel = (g_msaa > 1 ? g_msaa : 1) * (g_rsx > 0 ? g_rsx : 1.0f) * (g_rsy > 0 ? g_rsy : 1.0f);
    const double pixels = static_cast<double>(samples) / per_pixel + 0.5;
    return pixels >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(pixels);
}

// The card's count of a report, or false while one of its queries is not
// known; with `wait`, asks the card until it is (bounded), then counts what
// is known.
bool card_count(const pending_report& r, bool wait, uint64_t* samples) {
    *samples = 0;
    for (const query_ref& q : r.queries) {
        uint64_t n = 0;
        bool known = g_ctx && g_ctx->query_samples_now(q.get(), &n);
        if (!known && wait && g_ctx) {
            g_ctx->flush();
            for (int i = 0; i < 2000 && !known; i++) {
                hs_sleep(1, false);
                known = g_ctx->query_samples_now(q.get(), &n);
            }
            if (!known) VAVODO_LOG_ONCE("[GPU] occlusion query without a result after 2 s: counted as 0\n");
        }
        if (!known && !wait && g_ctx) return false;
        *samples += n;
    }
    return true;
}

// Writes the pending reports the card has answered, oldest first, stopping
// at the first it has not (all of them with `wait`).
void complete_pending(bool wait_for_old) {
    size_t done = 0;
    for (; done < s_pending.size(); done++) {
        const pending_report& r = s_pending[done];
        uint64_t samples = 0;
        if (!card_count(r, wait_for_old && r.flips >= kFlipsBeforeWaiting, &samples)) break;
        const uint64_t total = uint64_t{r.software} + guest_pixels(samples);
        write_report(r.target, total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total));
    }
    s_pending.erase(s_pending.begin(), s_pending.begin() + static_cast<std::ptrdiff_t>(done));
}

}  // namespace

void pixel_reports_clear() {
    s_passed.store(0, std::memory_order_relaxed);
    s_closed.clear();
    if (s_open) {
        end_query();
        s_closed.clear();
        s_open = begin_query();
    }
}

void pixel_reports_count(bool on) {
    if (on == s_counting) return;
    s_counting = on;
    if (!on)
        end_query();
    else if (gpu_on())
        s_open = begin_query();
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
    // A report while counting covers the draws so far: the open query ends
    // here and counting goes on in a new one.
    if (s_open) {
        end_query();
        s_open = begin_query();
    }
    if (s_closed.empty() && s_pending.empty()) {
        write_report(target, pixel_reports_value());
        return;
    }
    s_pending.push_back({target, pixel_reports_value(), 0, s_closed});
    complete_pending(false);
}

void pixel_reports_on_flip() {
    if (s_pending.empty()) return;
    for (pending_report& r : s_pending) r.flips++;
    complete_pending(true);
}

void pixel_reports_reset_for_tests() {
    s_counting = false;
    s_passed.store(0);
    s_open.reset();
    s_closed.clear();
    s_pending.clear();
}
