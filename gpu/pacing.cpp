/*
 * Spaces presents at a steady rate and decides whether they wait for the display. The unpaced flag
 * is tested first for both the rate and the sync, so it overrides settings and stored choices.
 * gpu_pace keeps its schedule in g_pace_next from call to call; a rate of 0 clears it, and the
 * next capped call starts afresh without waiting.
 */
#include "gpu/pacing.h"

#include <cstdlib>

#include "gpu/d3d_device.h"
#include "kernel/time_services.h"
#include "runtime/clock.h"
#include "runtime/env.h"

// Set by frame pacing (mods/net), which starts the cap at 60; 0 in programs
// without it.
int xbox_frame_cap_hz;
int xbox_frontend_hint;
int xbox_unpaced_frames;
uint64_t g_pace_next;

namespace {
void (*s_wait_until)(uint64_t) = xbox_precise_wait_until;
bool s_vulkan_said;
bool unpaced() { return __atomic_load_n(&xbox_unpaced_frames, __ATOMIC_RELAXED) != 0; }
}  // namespace

int gpu_frame_cap_rate() {
    if (unpaced()) return 0;
    const char* cap = vavodo_cgetenv("VAVODO_FRAME_CAP");
    const int env = cap ? atoi(cap) : 0;
    return env > 0 ? env : __atomic_load_n(&xbox_frame_cap_hz, __ATOMIC_RELAXED);
}

void gpu_pace(int rate) {
    if (rate <= 0) {
        g_pace_next = 0;
        return;
    }
    const uint64_t period = mk_perf_frequency() / static_cast<uint64_t>(rate);
    uint64_t base = mk_perf_counter();
    const uint64_t now = base;
    const uint64_t window = 4 * period;
    // The next deadline grows from the last one, not from the time of arrival, so small delays do
    // not add up. With a period of 100 ticks and a deadline of 1000, a call at 1030 goes at once
    // and sets 1100, while one at 1401 starts again with 1501.
    if (g_pace_next && (now > g_pace_next ? now - g_pace_next : g_pace_next - now) <= window) {
        if (g_pace_next > now) s_wait_until(g_pace_next);
        base = g_pace_next;
    }
    g_pace_next = base + period;
}

bool gpu_present_sync() {
    if (unpaced()) return false;
    if (g_vsync_on == -1) {
        const char* v = vavodo_cgetenv("VAVODO_VSYNC");
        g_vsync_on = v && v[0] == '1';
    }
    if (g_vsync_on) return true;
    if (s_d3d11_vulkan && vavodo_cgetenv("VAVODO_VULKAN_SYNC")) {
        if (!s_vulkan_said) mk_dbg("[D3D11] Vulkan: presenting on the display's refresh\n");
        s_vulkan_said = true;
        return true;
    }
    return false;
}

void gpu_pacing_set_wait_for_tests(void (*wait_until)(uint64_t)) {
    s_wait_until = wait_until ? wait_until : xbox_precise_wait_until;
}

void gpu_pacing_reset_for_tests() {
    g_pace_next = 0;
    s_vulkan_said = false;
    __atomic_store_n(&xbox_unpaced_frames, 0, __ATOMIC_RELAXED);
}
