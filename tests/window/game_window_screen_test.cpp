// The real game window (Windows tier, under a virtual display when there is
// none): the framebuffer picture stretched over the client area with a notice
// and the banner drawn over it, and the game window's own thread showing a
// guest framebuffer with the overlay menu over it; both captured and kept as
// screenshot artefacts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/window_native.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/guest_layout.h"
#include "window/frame_copy.h"
#include "window/game_window.h"
#include "window/notices.h"
#include "window/overlay_menu.h"
#include "window/window_messages.h"

namespace VAVODO_TEST_FILE {

bool route(uint32_t msg, uintptr_t wparam, intptr_t lparam, intptr_t* result) {
    // Closing the test window must not end the test program.
    if (msg == 0x10 || msg == 0x02) return false;
    fb_reply reply = fb_wndproc(msg, wparam, lparam);
    *result = reply.result;
    return reply.handled;
}

void write_bmp(const char* path, const std::vector<uint32_t>& px, int w, int h) {
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    uint32_t image = static_cast<uint32_t>(w * h * 4);
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(2, 54 + image);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(-h));  // top-down
    header[26] = 1;
    header[28] = 32;
    put32(34, image);
    fwrite(header, 1, sizeof header, f);
    fwrite(px.data(), 4, px.size(), f);
    fclose(f);
}

int channel(uint32_t p, int shift) {
    return static_cast<int>((p >> shift) & 0xFF);
}

uint64_t fixed_tick() {
    return 50000;
}

TEST(GameWindowScreen, OverlayOverTheFramebufferPicture) {
    uintptr_t window = plat_native_window_create("Kelvane - Framebuffer", 640, 480, route);
    // Read back from the screen: no other program's window may lie over it.
    if (window) plat_native_window_keep_in_view(window);
#ifndef _WIN32
    EXPECT_EQ(window, 0u);
    GTEST_SKIP() << "no window system of our own on this host";
#endif
    ASSERT_NE(window, 0u);
    mk_clock_override_for_tests(fixed_tick);
    for (int i = 0; i < 20; i++) plat_native_window_pump();

    std::vector<uint32_t> picture(640 * 480, 0x00204080);
    plat_native_window_blit(window, picture.data());

    xbox_ToastShow3("Achievement earned", "The first gate", "Open the first gate of the old fortress");
    xbox_BannerSet("Netplay", "Waiting for the other player");
    const uint32_t* px = nullptr;
    int w = 0, h = 0, version = 0, x = 0, y = 0;
    ASSERT_EQ(xbox_ToastRender(640, 480, &px, &w, &h, &version, &x, &y), 1);
    plat_native_window_overlay(window, px, w, h, x, y);
    const int notice_x = x, notice_y = y;
    ASSERT_EQ(xbox_BannerRender(640, 480, &px, &w, &h, &version, &x, &y), 1);
    plat_native_window_overlay(window, px, w, h, x, y);

    std::vector<uint32_t> shot;
    int sw = 0, sh = 0;
    ASSERT_TRUE(plat_native_window_capture(window, &shot, &sw, &sh));
    ASSERT_EQ(sw, 640);
    ASSERT_EQ(sh, 480);
    write_bmp("game_window_screenshot.bmp", shot, sw, sh);

    // The picture where nothing covers it, the notice's gold frame over it.
    uint32_t plain = shot[10 * 640 + 10];
    EXPECT_NEAR(channel(plain, 16), 0x20, 3);
    EXPECT_NEAR(channel(plain, 8), 0x40, 3);
    EXPECT_NEAR(channel(plain, 0), 0x80, 3);
    uint32_t frame = shot[notice_y * 640 + notice_x];
    EXPECT_NEAR(channel(frame, 16), (214 * 240 + 0x20 * 15) / 255, 4);
    EXPECT_NEAR(channel(frame, 8), (182 * 240 + 0x40 * 15) / 255, 4);
    EXPECT_NEAR(channel(frame, 0), (96 * 240 + 0x80 * 15) / 255, 4);

    mk_clock_override_for_tests(nullptr);
    plat_native_window_destroy(window);
}

int g_turn;
bool g_menu_ok;
uint32_t g_menu_frame, g_plain;

// Loop turns of the window thread: a few to settle, then the menu is drawn
// over what the window shows and the client area captured.
void menu_turn(uint32_t) {
    if (g_turn++ < 6) return;
    fb_window_stop_for_tests();
    uintptr_t window = xbox_FramebufferHwnd();
    xbox_GfxMenuSetAvailable(1);
    xbox_GfxMenuToggle();
    const uint32_t* px = nullptr;
    int w = 0, h = 0, version = 0;
    if (!xbox_GfxMenuRender(640, 480, &px, &w, &h, &version)) return;
    int x = (640 - w) / 2, y = (480 - h) / 2;
    std::vector<uint32_t> shot;
#ifdef _WIN32
    int sw = 0, sh = 0;
    plat_native_window_overlay(window, px, w, h, x, y);
    if (!plat_native_window_capture(window, &shot, &sw, &sh) || sw != 640 || sh != 480) return;
    write_bmp("game_window_menu_screenshot.bmp", shot, sw, sh);
#else
    // The headless window: the same picture, kept as a PNG.
    (void)window;
    fb_headless_overlay(px, w, h, x, y);
    if (!fb_headless_picture() || !fb_headless_write_png("game_window_menu_screenshot.png")) return;
    shot.assign(fb_headless_picture(), fb_headless_picture() + 640 * 480);
#endif
    g_menu_ok = true;
    g_menu_frame = shot[y * 640 + x];
    g_plain = shot[10 * 640 + 10];
}

TEST(GameWindowScreen, OverlayMenuOverTheGuestFramebuffer) {
    vavodo_test::GuestLayout layout;
    for (uint32_t i = 0; i < 640 * 480; i++) wr16(0x80100000 + 2 * i, 0x07E0);  // green, 5:6:5
    mk_setenv("VAVODO_WINDOW_SIZE", "640x480");
    mk_setenv("VAVODO_DPI_UNAWARE", "1");
    mk_env_reset_for_tests();
    fb_reset_for_tests();
    fb_set_framebuffer(0x80100000, 1280);
    s_fb_running = 1;
    fb_set_sleep_for_tests(menu_turn);
    fb_thread();
    ASSERT_NE(xbox_FramebufferHwnd(), 0u);
    EXPECT_TRUE(g_menu_ok);
    EXPECT_NEAR(channel(g_plain, 8), 255, 3);
    EXPECT_NEAR(channel(g_plain, 16), 0, 3);
    EXPECT_NEAR(channel(g_menu_frame, 16), 214 * 240 / 255, 4);
    EXPECT_NEAR(channel(g_menu_frame, 8), (182 * 240 + 255 * 15) / 255, 4);
    // The window goes without ending the test program.
    s_fb_running = 0;
#ifdef _WIN32
    plat_native_window_destroy(xbox_FramebufferHwnd());
#endif
    fb_game_window_reset_for_tests();
    mk_setenv("VAVODO_WINDOW_SIZE", nullptr);
    mk_setenv("VAVODO_DPI_UNAWARE", nullptr);
    mk_env_reset_for_tests();
}

}  // namespace
