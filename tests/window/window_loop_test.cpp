// The window thread's loop turn on the headless window: posted requests are
// handled, unhandled messages reach the default handler, and the picture of
// the framebuffer is blitted.
#include <gtest/gtest.h>

#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/guest_layout.h"
#include "window/display_modes.h"
#include "window/frame_copy.h"
#include "window/window_messages.h"

namespace VAVODO_TEST_FILE {

uint64_t fake_tick() {
    return 100000;
}

class WindowLoop : public ::testing::Test {
protected:
    void SetUp() override {
        mk_clock_override_for_tests(fake_tick);
        mk_env_reset_for_tests();
        fb_window_reset_for_tests();
        fb_modes_reset_for_tests();
        fb_reset_for_tests();
        fb_headless_install();
        s_fb_running = 1;
    }
    void TearDown() override {
        s_fb_running = 0;
        fb_window_reset_for_tests();
        mk_clock_override_for_tests(nullptr);
    }
    vavodo_test::GuestLayout layout_;
};

TEST_F(WindowLoop, PostedRequestsAreHandledInOrder) {
    xbox_FramebufferSetFullscreen(1);
    xbox_FramebufferSetWindowSize(800, 600);
    xbox_FramebufferSetFullscreen(0);
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 0);  // nothing before the loop turns
    fb_loop_iteration();
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 0);
    fb_message m{};
    EXPECT_FALSE(g_fb_window.next_message(&m));  // the queue was drained
    xbox_FramebufferSetFullscreen(9);
    fb_loop_iteration();
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 1);
}

TEST_F(WindowLoop, UnhandledMessagesGoToTheDefaultHandler) {
    static std::vector<uint32_t> seen;
    seen.clear();
    g_fb_window.default_handler = [](const fb_message& message) { seen.push_back(message.msg); };
    g_fb_window.post(0x104, 0x73, 0);  // Alt+F4 down
    g_fb_window.post(0x100, 0x41, 0);  // A down: ours
    g_fb_window.post(0x0F, 0, 0);      // something we leave alone
    fb_loop_iteration();
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x104, 0x0F}));
    EXPECT_EQ(xbox_FramebufferKeyDown(0x41), 1);
}

TEST_F(WindowLoop, TheFramebufferPictureIsBlittedEveryTurn) {
    fb_loop_iteration();
    EXPECT_EQ(fb_headless_picture(), nullptr);  // nothing known yet
    for (uint32_t i = 0; i < 640 * 480; i++) wr16(0x80100000 + 2 * i, 0x07E0);
    fb_set_framebuffer(0x80100000, 1280);
    fb_loop_iteration();
    const uint32_t* picture = fb_headless_picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture[0], 0x0000FF00u);
    EXPECT_EQ(picture[640 * 480 - 1], 0x0000FF00u);
}

}  // namespace
