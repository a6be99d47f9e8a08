/*
 * Counts sampled addresses in small fixed hash tables, tells whether an address belongs to the
 * program, and launches the watchdog and profiler threads. Both profilers feed prof_table_add with
 * their own keys and later rank the result through prof_table_sorted. Host services are reached
 * through g_prof_host, so replacing that one struct redirects thread listing, sampling and module
 * lookup. The tables carry no lock, so a table must be filled and reported by the same thread.
 */
#include "runtime/profilers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/program_image.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/hang_watchdog.h"
#include "runtime/profilers_core.h"

// --- shared ------------------------------------------------------------------

bool prof_table_add(prof_slot* table, uint64_t key, unsigned shift) {
    // Only 16 bits of the shifted key take part, so keys that differ above them start at the same
    // slot. With shift 4, key 0x1230 gives 0x123 = 291; 291 * 2481 wraps to 1075, the first slot
    // tried.
    const uint16_t h = static_cast<uint16_t>(static_cast<uint16_t>(key >> shift) * uint16_t{2481});
    const unsigned first = h & (PROF_SLOTS - 1);
    for (unsigned i = 0; i < PROF_PROBES; ++i) {
        prof_slot& slot = table[(first + i) & (PROF_SLOTS - 1)];
        // An empty slot ends the search: tables are cleared whole and never slot by slot, so the
        // key cannot sit further along.
        if (slot.count == 0) {
            slot.key = key;
            slot.count = 1;
            return true;
        }
        if (slot.key == key) {
            slot.count++;
            return true;
        }
    }
    return false;
}

size_t prof_table_sorted(const prof_slot* table, prof_slot* out) {
    size_t n = 0;
    for (unsigned i = 0; i < PROF_SLOTS; ++i)
        if (table[i].count) out[n++] = table[i];
    std::sort(out, out + n, [](const prof_slot& a, const prof_slot& b) {
        return a.count != b.count ? a.count > b.count : a.key < b.key;
    });
    return n;
}

bool prof_in_image(uint64_t address) {
    const uint64_t base = plat_program_image_info().base;
    // Subtracting after the lower-bound test avoids the overflow that base + span could have.
    return base && address >= base && address - base < PROF_IMAGE_SPAN;
}

void prof_code_range(uint64_t* lo, uint64_t* hi) {
    const plat_program_image& image = plat_program_image_info();
    if (image.code_hi > image.code_lo) {
        *lo = image.code_lo;
        *hi = image.code_hi;
    } else {
        *lo = image.base;
        *hi = image.base + PROF_IMAGE_SPAN;
    }
}

static constexpr prof_host kPlatformHost{plat_list_threads,   plat_sample_open,       plat_sample_thread,
                                         plat_sample_callers, plat_module_of_address, plat_thread_id};

prof_host prof_platform_host() {
    return kPlatformHost;
}

constinit prof_host g_prof_host = kPlatformHost;

// --- start ---------------------------------------------------------------------

static std::atomic<int> s_once;  // prof_start.once
static std::atomic<int> s_wd;    // prof_start.wd
static void (*s_launch_override)(void (*routine)());

static void launch(void (*routine)()) {
    if (s_launch_override) {
        s_launch_override(routine);
        return;
    }
    std::thread(routine).detach();
}

void prof_start() {
    static const char kNoWatchdog[] = "MK_NO_WATCHDOG";
    static const char kProfile[] = "VAVODO_PROFILE";
    if (s_once.fetch_add(1, std::memory_order_relaxed) == 0) plat_process_timing_setup();
    // The counter goes up before the setting is read, so a first call with the watchdog switched
    // off also settles it for later calls.
    if (s_wd.fetch_add(1, std::memory_order_relaxed) == 0 && !mk_getenv(kNoWatchdog)) launch(wd_thread);
    const char* which = mk_getenv(kProfile);
    if (!which) return;
    if (strcmp(which, "all") == 0) {
        launch(pa_thread);
        return;
    }
    // The handle must be opened here, on the thread to be profiled, and before the launch, because
    // prof_thread samples through it at once.
    s_prof_thread_h = plat_sample_open_self();
    if (s_prof_thread_h) launch(prof_thread);
}

void prof_set_launcher_for_tests(void (*launch_fn)(void (*routine)())) {
    s_launch_override = launch_fn;
}

void prof_reset_for_tests() {
    s_once.store(0);
    s_wd.store(0);
    g_prof_host = prof_platform_host();
    if (s_prof_thread_h) plat_sample_close(s_prof_thread_h);
    s_prof_thread_h = nullptr;
    memset(s_prof, 0, sizeof(prof_slot) * PROF_SLOTS);
    memset(s_prof_caller, 0, sizeof(prof_slot) * PROF_SLOTS);
    // The all-thread records' handles may be the test's own fakes: dropped, not closed.
    memset(static_cast<void*>(s_pa), 0, sizeof(pa_record) * PA_MAX_THREADS);
    s_pa_n = 0;
    pa_set_symbols({});
    pa_forget_modules_for_tests();
}
