// Display-mode changes for exclusive full screen.
#include "window/display_modes.h"

#include <atomic>

#include "input/gfx_settings.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "platform/window_native.h"
#include "window/window_messages.h"

namespace {

// Hand-over of mode requests: fb_mode_apply stores the wish and raises s_mode_seq, and a request
// is pending while s_mode_done differs from it. The wish is -1 until the first request.
std::atomic<int> s_mode_want{-1};
std::atomic<uint32_t> s_mode_seq;
std::atomic<uint32_t> s_mode_done;
std::atomic<uint32_t> s_mode_serviced;
// 1 while a mode set by fb_mode_do is in force, so only that one gets undone.
std::atomic<int> s_mode_set;

void post_cover() {
    if (g_fb_window.self()) g_fb_window.post(FB_MSG_COVER, 0, 0);
}

uint32_t tick() {
    return static_cast<uint32_t>(mk_tick_ms());
}

int window_refresh() {
    return plat_native_refresh_hz(g_fb_window.self());
}

int s_refresh_hz;
uint32_t s_refresh_tick;

}  // namespace

fb_display_services fb_display_defaults() {
    return {plat_screen_mode_get, plat_screen_registry_mode, plat_screen_mode_set, post_cover, window_refresh};
}

int xbox_DisplayRefreshHz() {
    uint32_t now = tick();
    // The rate is cached and asked for again after more than a second. A tick of 0 means never
    // asked, which is why a real 0 is stored as 1.
    if (!s_refresh_tick || now - s_refresh_tick > 1000) {
        s_refresh_tick = now ? now : 1;
        int hz = g_fb_display.refresh_hz ? g_fb_display.refresh_hz() : 0;
        // Windows reports 0 or 1 for the hardware's default rate; such answers leave the last
        // known rate in place.
        if (hz >= 2) s_refresh_hz = hz;
    }
    return s_refresh_hz;
}

fb_display_services g_fb_display = fb_display_defaults();

void fb_mode_do(bool exclusive) {
    if (!exclusive) {
        if (s_mode_set.load() == 1) {
            g_fb_display.mode_set(nullptr);
            s_mode_set.store(0);
            mk_dbg("  [FBWIN] display back to the desktop's mode\n");
        }
        return;
    }
    int width = 0, height = 0;
    xbox_GfxFsMode(&width, &height);
    if (width == 0 && height == 0) {
        // The desktop's resolution: undo a mode of ours before reading it.
        if (s_mode_set.load()) g_fb_display.mode_set(nullptr);
        s_mode_set.store(0);
        plat_screen_mode desktop{};
        if (!g_fb_display.registry_mode(&desktop)) return;
        width = static_cast<int>(desktop.width);
        height = static_cast<int>(desktop.height);
    }
    plat_screen_mode best{};
    bool found = false;
    plat_screen_mode m{};
    for (uint32_t i = 0; g_fb_display.mode_get(i, &m); i++) {
        if (static_cast<int>(m.width) != width || static_cast<int>(m.height) != height || m.bits_per_pixel != 32)
            continue;
        // Of the 32-bit modes with exactly the wanted size the fastest wins: 60, 144 and 120 Hz
        // give 144.
        if (!found || m.refresh_hz > best.refresh_hz) best = m;
        found = true;
    }
    if (!found) {
        mk_dbg("  [FBWIN] exclusive full screen: the display has no %dx%d mode; keeping its own\n", width, height);
        return;
    }
    if (g_fb_display.mode_set(&best)) {
        s_mode_set.store(1);
        mk_dbg("  [FBWIN] display set to %lux%lu at %lu Hz\n", static_cast<unsigned long>(best.width),
               static_cast<unsigned long>(best.height), static_cast<unsigned long>(best.refresh_hz));
    } else {
        mk_dbg("  [FBWIN] the display would not change to %dx%d\n", width, height);
    }
}

void fb_mode_apply(int want) {
    // Stored before the sequence is raised, so whoever sees the new number also reads the new
    // wish.
    s_mode_want.store(want);
    uint32_t seq = s_mode_seq.fetch_add(1) + 1;
    // Unsigned subtraction survives the wrap of the 32-bit tick: 100 minus 4294967000 gives 396,
    // still within the limit.
    if (tick() - s_mode_serviced.load() > 500) {
        // No frame is being presented: nobody else would carry it out.
        s_mode_done.store(seq);
        fb_mode_do(want == 1);
    }
}

void xbox_FramebufferModeService() {
    // Tells fb_mode_apply that frames are being presented and that it can leave the change to this
    // function.
    s_mode_serviced.store(tick());
    uint32_t seq = s_mode_seq.load();
    // Requests made between two calls collapse into one, and only the latest wish is carried out.
    if (seq == s_mode_done.load()) return;
    // Marked before the change, so a request arriving during fb_mode_do still differs from it and
    // is picked up by the next call.
    s_mode_done.store(seq);
    fb_mode_do(s_mode_want.load() == 1);
    g_fb_display.post_cover();
}

int fb_mode_wanted() {
    return s_mode_want.load();
}

int fb_mode_is_ours() {
    return s_mode_set.load();
}

void fb_modes_reset_for_tests() {
    s_mode_want = -1;
    s_mode_seq = 0;
    s_mode_done = 0;
    s_mode_serviced = 0;
    s_mode_set = 0;
    s_refresh_hz = 0;
    s_refresh_tick = 0;
    // Also puts back the default service table, dropping any functions a test had placed there.
    g_fb_display = fb_display_defaults();
}
