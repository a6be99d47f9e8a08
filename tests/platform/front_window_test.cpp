// Which window is in front, as the input layer asks it once a key scan: the
// answer is kept between questions (on Windows asking costs a round trip to
// the window server) and follows every change of activation among this
// process's windows. Hosts without a window system answer what was last
// reported to them.
#include <gtest/gtest.h>

#include "platform/input_keys.h"
#include "platform/window_native.h"

namespace VAVODO_TEST_FILE {

bool no_handler(uint32_t, uintptr_t, intptr_t, intptr_t*) { return false; }

TEST(FrontWindow, FollowsTheActivationOfOurWindows) {
    if (!plat_native_window_available()) {
        plat_foreground_set(0x1234, 1);
        int ours = 0;
        EXPECT_EQ(plat_foreground_window(&ours), 0x1234u);
        EXPECT_EQ(ours, 1);
        plat_foreground_set(0x5678, 0);
        EXPECT_EQ(plat_foreground_window(&ours), 0x5678u) << "the latest report";
        EXPECT_EQ(ours, 0);
        plat_foreground_set(0, 0);
        return;
    }
    const uintptr_t first = plat_native_window_create_classed("VavodoFrontFirst", "first", 320, 240, no_handler);
    ASSERT_NE(first, 0u);
    plat_native_window_pump();
    int ours = 0;
    if (plat_foreground_window(&ours) != first) {
        plat_native_window_destroy(first);
        GTEST_SKIP() << "a new window is not put in front here";
    }
    EXPECT_EQ(ours, 1);
    EXPECT_EQ(plat_foreground_window(&ours), first) << "asked again, unchanged";

    const uintptr_t second = plat_native_window_create_classed("VavodoFrontSecond", "second", 320, 240, no_handler);
    ASSERT_NE(second, 0u);
    plat_native_window_pump();
    EXPECT_EQ(plat_foreground_window(&ours), second) << "the activation moved to the newer window";
    EXPECT_EQ(ours, 1);

    plat_native_window_destroy(second);
    plat_native_window_pump();
    EXPECT_NE(plat_foreground_window(&ours), second) << "a window gone is not in front";
    plat_native_window_destroy(first);
    plat_native_window_pump();
    const uintptr_t after = plat_foreground_window(&ours);
    EXPECT_NE(after, first);
    EXPECT_NE(after, second);
}

}  // namespace VAVODO_TEST_FILE
