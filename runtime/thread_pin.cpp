// The per-thread start hook of the single-processor rule. On Windows the
// loader calls it for every new thread before its start routine; Linux has no
// such hook, so there threads are not pinned by the loader: a new thread
// inherits its creator's processor mask, which the settings step has already
// narrowed for the main thread.
#include <atomic>

#include "platform/affinity.h"
#include "platform/process.h"
#include "platform/program_image.h"
#include "runtime/service_threads.h"
#include "runtime/startup.h"

namespace {

// The program image's range, copied on first use without a lock (this runs
// inside loader callbacks; every racing thread writes the same values).
std::atomic<int> s_image_known;
std::atomic<uint64_t> s_image_lo;
std::atomic<uint64_t> s_image_hi;

}  // namespace

bool mk_tls_pin_applies(bool start_known, uint64_t start, uint64_t image_lo, uint64_t image_hi) {
    return !start_known || (start >= image_lo && start < image_hi);
}

void mk_tls_pin(void*, unsigned long reason) {
    if (reason != PLAT_THREAD_ATTACH) return;
    if (!s_image_known.load(std::memory_order_acquire)) {
        const plat_program_image& image = plat_program_image_info();
        s_image_lo.store(image.base, std::memory_order_relaxed);
        s_image_hi.store(image.base + image.size, std::memory_order_relaxed);
        s_image_known.store(1, std::memory_order_release);
    }
    uint64_t start = 0;
    bool known = plat_thread_start_address(&start);
    if (!mk_tls_pin_applies(known, start, s_image_lo.load(std::memory_order_relaxed),
                            s_image_hi.load(std::memory_order_relaxed)))
        return;
    plat_thread_stack_guarantee(64 * 1024);
    if (g_mk_pin_threads) plat_set_thread_affinity(xbox_MainProcessor());
}
