// The window layer's pump that reports a quit request instead of acting on
// it: the request is taken from the queue once, the process goes on, and the
// plain pump is unchanged. Hosts without a window system never see one.
#include <gtest/gtest.h>

#include "platform/window_native.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

TEST(WindowPump, AQuitRequestIsReportedOnceAndTheProcessLives) {
    EXPECT_FALSE(plat_native_window_pump_quit()) << "nothing posted yet";
    plat_native_post_quit(0);
    EXPECT_EQ(plat_native_window_pump_quit(), plat_native_window_available());
    EXPECT_FALSE(plat_native_window_pump_quit()) << "taken from the queue";
    // Still here, and the thread's queue still works.
    plat_native_window_pump();
    SUCCEED();
}

// Windows of their own classes keep their own handlers: a close posted to
// each reaches that window's handler only.
int s_first_closes, s_second_closes;
bool first_handler(uint32_t msg, uintptr_t, intptr_t, intptr_t* result) {
    if (msg != 0x0010) return false;  // WM_CLOSE
    ++s_first_closes;
    *result = 0;
    return true;
}
bool second_handler(uint32_t msg, uintptr_t, intptr_t, intptr_t* result) {
    if (msg != 0x0010) return false;
    ++s_second_closes;
    *result = 0;
    return true;
}

TEST(WindowPump, ClassedWindowsKeepTheirOwnHandlers) {
    s_first_closes = s_second_closes = 0;
    const uintptr_t first = plat_native_window_create_classed("VavodoTestFirst", "first", 320, 240, first_handler);
    const uintptr_t second = plat_native_window_create_classed("VavodoTestSecond", "second", 320, 240, second_handler);
    if (!plat_native_window_available()) {
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(second, 0u);
        return;
    }
    if (!first || !second) {
        if (first) plat_native_window_destroy(first);
        if (second) plat_native_window_destroy(second);
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no window could be made here";
    }
    // Made again: the class exists already, and that is fine.
    const uintptr_t again = plat_native_window_create_classed("VavodoTestFirst", "again", 320, 240, first_handler);
    EXPECT_NE(again, 0u);
    int client[4] = {};
    ASSERT_TRUE(plat_native_client_rect(first, client));
    EXPECT_EQ(client[2] - client[0], 320);
    EXPECT_EQ(client[3] - client[1], 240);
    ASSERT_TRUE(plat_native_window_post(first, 0x0010, 0, 0));
    ASSERT_TRUE(plat_native_window_post(second, 0x0010, 0, 0));
    ASSERT_TRUE(plat_native_window_post(second, 0x0010, 0, 0));
    EXPECT_FALSE(plat_native_window_pump_quit());
    EXPECT_EQ(s_first_closes, 1);
    EXPECT_EQ(s_second_closes, 2);
    if (again) plat_native_window_destroy(again);
    plat_native_window_destroy(second);
    plat_native_window_destroy(first);
}

}  // namespace
