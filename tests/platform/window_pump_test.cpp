// The window layer's pump that reports a quit request instead of acting on
// it: the request is taken from the queue once, the process goes on, and the
// plain pump is unchanged. Hosts without a window system never see one.
#include <gtest/gtest.h>

#include "platform/window_native.h"

namespace {

TEST(WindowPump, AQuitRequestIsReportedOnceAndTheProcessLives) {
    EXPECT_FALSE(plat_native_window_pump_quit()) << "nothing posted yet";
    plat_native_post_quit(0);
    EXPECT_EQ(plat_native_window_pump_quit(), plat_native_window_available());
    EXPECT_FALSE(plat_native_window_pump_quit()) << "taken from the queue";
    // Still here, and the thread's queue still works.
    plat_native_window_pump();
    SUCCEED();
}

}  // namespace
