// The pointer's frame bench: the front end's fixture with a fake window
// whose cursor the test places (a 640 x 480 client area at (100, 50) on the
// screen), the click and wheel counters at zero, the present map at its
// start, the game's sounds faked, and the last completed frame's elements
// planted one by one.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "front_end_test.h"
#include "gpu/present.h"
#include "input/gfx_settings.h"
#include "menu_sounds.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/menus/front_end.h"
#include "mods/menus/pointer.h"
#include "runtime/guest_memory.h"
#include "window/overlay_menu.h"
#include "window/window_messages.h"

namespace vavodo_test {

// Where the bench plants the frame's elements (220 bytes apart) and texts.
constexpr uint32_t kBenchElements = 0x00310000, kBenchTexts = 0x00320000;

// The window the runtime asks for the cursor.
struct BenchCursor {
    bool inside = true;
    int x = 0, y = 0;
};
inline BenchCursor g_bench_cursor;

// Puts the fake window in place of the real one's services, its cursor at
// `start` (screen coordinates), and returns the services it replaced, for
// the test to put back at its end.
inline fb_window_services bench_window_install(BenchCursor start = {}) {
    const fb_window_services saved = g_fb_window;
    g_fb_window.self = [] { return uintptr_t{0x1234}; };
    g_fb_window.cursor_pos = [](int* x, int* y) {
        *x = g_bench_cursor.x;
        *y = g_bench_cursor.y;
        return g_bench_cursor.inside;
    };
    g_fb_window.client_rect = [](fb_rect* r) {
        *r = fb_rect{100, 50, 740, 530};
        return true;
    };
    g_fb_window.monitor_rect = [] { return fb_rect{0, 0, 1920, 1080}; };
    g_fb_window.set_cursor_pos = [](int x, int y) {
        g_bench_cursor.x = x;
        g_bench_cursor.y = y;
    };
    g_bench_cursor = start;
    return saved;
}

// The cursor at (x, y) of the 640 x 480 client area.
inline void bench_cursor_at(int x, int y) {
    g_bench_cursor.x = 100 + x;
    g_bench_cursor.y = 50 + y;
}

class PointerBench : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        // The overlay menu closed and free to open: a case of another
        // fixture may have left it open, or locked as in an online game.
        overlay_menu_reset_for_tests();
        layout_ = std::make_unique<KnownGuestLayout>();
        saved_ = bench_window_install();
        gpu_present_reset_for_tests();
        xbox_GfxSetIndex(17, 0);
        xbox_GfxSetIndex(18, 2);
        for (auto& c : xbox_fb_clicks) c.store(0);
        xbox_fb_wheel.store(0);
        wr32(front_end::kScreenId, 5);
        wr32(front_end::kMmState, 7);
        sounds_ = std::make_unique<MenuSounds>();
    }
    void TearDown() override {
        sounds_.reset();
        xbox_FramebufferMouseRelease();
        g_fb_window = saved_;
        overlay_menu_reset_for_tests();
        layout_.reset();
        FrontEndTest::TearDown();
    }
    // The cursor at (x, y) of the 640 x 480 client area (the pointer lands
    // on the pixel's centre, half a unit further).
    static void cursor(int x, int y) { bench_cursor_at(x, y); }
    static void click(int button = 0) { xbox_fb_clicks[button].fetch_add(1); }
    // Element i of the last completed frame: a shown text item.
    static uint32_t element(int i, uint32_t caller, uint32_t colour, int x = 100, int y = 100, int w = 200, int h = 30,
                            uint32_t font = 0) {
        const uint32_t e = kBenchElements + 220u * static_cast<uint32_t>(i);
        for (uint32_t k = 0; k < 220; k += 4) wr32(e + k, 0);
        wr32(e + app::MenuElement::kColour, colour);
        wr32(e + app::MenuElement::kFont, font);
        wr32(e + app::MenuElement::kX, static_cast<uint32_t>(x));
        wr32(e + app::MenuElement::kY, static_cast<uint32_t>(y));
        wr32(e + app::MenuElement::kW, static_cast<uint32_t>(w));
        wr32(e + app::MenuElement::kH, static_cast<uint32_t>(h));
        wr8(e + app::MenuElement::kOn, 1);
        wr32(e + app::MenuElement::kShadow, 1);
        const int b = front_end::s_cur ^ 1;
        front_end::s_el[b][front_end::s_nel[b]] = e;
        front_end::s_ret[b][front_end::s_nel[b]] = caller;
        front_end::s_nel[b]++;
        return e;
    }
    // The same as a picture (no text item) showing `texture`.
    static uint32_t picture(int i, uint32_t caller, int x, int y, int w, int h, uint32_t texture, bool shown = true) {
        const uint32_t e = element(i, caller, 0xFFFFFFFF, x, y, w, h);
        wr32(e + app::MenuElement::kShadow, 0);
        wr8(e + app::MenuElement::kOn, shown ? 1 : 0);
        wr32(e + app::MenuElement::kPicture, texture);
        return e;
    }
    // A menu list recorded in the last completed frame at (x, y).
    static void list_drawn(uint32_t list, int x, int y) {
        const int b = front_end::s_cur ^ 1;
        front_end::s_ls[b][front_end::s_nls[b]++] = {list, static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    }
    static void frame_clear() {
        front_end::s_nel[front_end::s_cur ^ 1] = 0;
        front_end::s_nls[front_end::s_cur ^ 1] = 0;
    }
    std::unique_ptr<MenuSounds> sounds_;
    std::unique_ptr<KnownGuestLayout> layout_;
    fb_window_services saved_{};
};

}  // namespace vavodo_test
