// The pointer's bench: the front end's fixture with a fake window whose
// cursor the test places (a 640 x 480 client area at (100, 50) on the
// screen), the runtime's click and wheel counters, the pointer on at Normal
// sensitivity, the options screen up, the game's sounds recorded, and the
// last completed frame's elements planted by the test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "front_end_test.h"
#include "gpu/present.h"
#include "input/gfx_settings.h"
#include "menu_sounds.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/menus/pointer.h"
#include "runtime/guest_memory.h"
#include "window/overlay_menu.h"
#include "window/window_messages.h"

namespace vavodo_test {

// The cursor the fake window reports (client-area position plus (100, 50)).
struct FakeCursor {
    bool inside = true;
    int x = 0, y = 0;
};
inline FakeCursor g_cursor;

class PointerBench : public FrontEndTest {
protected:
    static constexpr uint32_t kScreenId = 0x004AD050, kMmState = 0x004B08C4, kMmItem = 0x004B08C8;
    static constexpr uint32_t kElements = 0x00310000, kTexts = 0x00320000;
    static constexpr uint32_t kDim = 0xFF28364E, kLit = 0xFF9FD2F0, kOther = 0xFF112233;

    void SetUp() override {
        FrontEndTest::SetUp();
        layout_ = std::make_unique<KnownGuestLayout>();
        saved_ = g_fb_window;
        g_fb_window.self = [] { return uintptr_t{0x1234}; };
        g_fb_window.cursor_pos = [](int* x, int* y) {
            *x = g_cursor.x;
            *y = g_cursor.y;
            return g_cursor.inside;
        };
        g_fb_window.client_rect = [](fb_rect* r) {
            *r = fb_rect{100, 50, 740, 530};
            return true;
        };
        g_fb_window.monitor_rect = [] { return fb_rect{0, 0, 1920, 1080}; };
        g_fb_window.set_cursor_pos = [](int x, int y) {
            g_cursor.x = x;
            g_cursor.y = y;
        };
        g_cursor = {};
        gpu_present_reset_for_tests();
        xbox_GfxSetIndex(17, 0);
        xbox_GfxSetIndex(18, 2);
        for (auto& c : xbox_fb_clicks) c.store(0);
        xbox_fb_wheel.store(0);
        wr32(kScreenId, 5);
        wr32(kMmState, 7);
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
    // The cursor at (x, y) of the 640 x 480 client area.
    static void cursor(int x, int y) {
        g_cursor.x = 100 + x;
        g_cursor.y = 50 + y;
    }
    static void click(int button = 0) { xbox_fb_clicks[button].fetch_add(1); }
    // Element i of the last completed frame: a shown text item.
    static uint32_t element(int i, uint32_t caller, uint32_t colour, int x = 100, int y = 100, int w = 200, int h = 30,
                            uint32_t font = 0) {
        const uint32_t e = kElements + 220u * static_cast<uint32_t>(i);
        for (uint32_t k = 0; k < 220; k += 4) wr32(e + k, 0);
        wr32(e + app::MenuElement::kColour, colour);
        wr32(e + app::MenuElement::kFont, font);
        wr32(e + app::MenuElement::kX, static_cast<uint32_t>(x));
        wr32(e + app::MenuElement::kY, static_cast<uint32_t>(y));
        wr32(e + app::MenuElement::kW, static_cast<uint32_t>(w));
        wr32(e + app::MenuElement::kH, static_cast<uint32_t>(h));
        wr8(e + app::MenuElement::kOn, 1);
        wr32(e + 0x30, 1);
        const int b = front_end::s_cur ^ 1;
        front_end::s_el[b][front_end::s_nel[b]] = e;
        front_end::s_ret[b][front_end::s_nel[b]] = caller;
        front_end::s_nel[b]++;
        return e;
    }
    static void frame_clear() { front_end::s_nel[front_end::s_cur ^ 1] = 0; }
    std::unique_ptr<MenuSounds> sounds_;
    std::unique_ptr<KnownGuestLayout> layout_;
    fb_window_services saved_{};
};

}  // namespace vavodo_test
