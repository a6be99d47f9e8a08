/*
 * Compiles waiting entries of the two shader caches, vertex programs first and then pixel shaders.
 * The thread alternates between an event wait and one pass; the pass may also be called directly,
 * because the claim flag gives an entry to a single caller. Two atomics steer the thread: s_stop
 * asks the loop to end, s_running tells that it has.
 */
#include "gpu/hw_compile_thread.h"

#include <atomic>
#include <bit>

#include "gpu/hwps.h"
#include "gpu/hwvp.h"
#include "gpu/replay.h"
#include "platform/affinity.h"
#include "platform/hostsync.h"
#include "runtime/service_threads.h"

namespace {

std::atomic<bool> s_running, s_stop;

void hwvp_thread(void*) {
    // Off the first processor, as the vertex and raster workers.
    uint64_t process = 0, system = 0;
    if (plat_process_affinity(&process, &system) && std::popcount(process) > 1)
        plat_set_thread_affinity(xbox_ServiceThreadMask(process));
    while (!s_stop.load(std::memory_order_acquire)) {
        // The timeout bounds how long an entry or a stop request without a signal goes unnoticed.
        hs_wait(g_hwvp_ev, 100, false);
        if (s_stop.load(std::memory_order_acquire)) break;
        hw_compile_pass();
    }
    s_running.store(false, std::memory_order_release);
}

}  // namespace

void hw_compile_pass() {
    const uint32_t n = g_hwvp_n.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; i++) {
        hwvp_entry* e = g_hwvp[i];
        // exchange returns the old value, so of several callers only the first sees 0 and compiles
        // the entry.
        if (e->state.load(std::memory_order_acquire) != HWVP_WAITING || e->claimed.exchange(1) != 0) continue;
        if (e->text.empty()) continue;
        hwvp_compile_one(e);
        e->text.clear();
        e->ring_text.clear();
    }
    const uint32_t m = g_hwps_n.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < m; i++) {
        hwps_entry* e = g_hwps[i];
        if (e->state.load(std::memory_order_acquire) != HWPS_WAITING || e->claimed.exchange(1) != 0) continue;
        if (e->text.empty()) continue;
        hwps_compile_one(e);
        e->text.clear();
    }
}

bool hw_compile_thread_start() {
    s_stop.store(false);
    // Set before the thread exists: a stop call right after the start then waits for it.
    s_running.store(true);
    hs_thread* t = hs_thread_create(hwvp_thread, nullptr, 0);
    if (!t) {
        s_running.store(false);
        return false;
    }
    hs_thread_set_priority(t, -1);
    // Gives up the handle; from here the thread's end shows only in s_running.
    hs_thread_release(t);
    return true;
}

void hw_compile_thread_stop_for_tests() {
    if (!s_running.load(std::memory_order_acquire)) return;
    s_stop.store(true, std::memory_order_release);
    if (g_hwvp_ev) hs_event_set(g_hwvp_ev);
    while (s_running.load(std::memory_order_acquire)) hs_sleep(1, false);
}

void hw_shader_counters(replay_counters* out) {
    out->hwvp_compiled = g_hwvp_compiled.load(std::memory_order_relaxed);
    out->hwvp_failed = g_hwvp_failed.load(std::memory_order_relaxed);
    out->hwps_compiled = g_hwps_compiled.load(std::memory_order_relaxed);
    out->hwps_failed = g_hwps_failed.load(std::memory_order_relaxed);
    out->hwps_specialised = g_hwps_stat_hw.load(std::memory_order_relaxed);
    out->hwps_general = g_hwps_stat_sw.load(std::memory_order_relaxed);
}
