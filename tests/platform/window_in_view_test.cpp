// A window a test reads back from the screen is kept clear of the windows
// made after it at the default place: without a window manager (Wine on a
// bare X server) the newer window would cover it, and a covered part of a
// window reads black.
#include <gtest/gtest.h>

#include "platform/window_native.h"

namespace VAVODO_TEST_FILE {

bool no_handler(uint32_t, uintptr_t, intptr_t, intptr_t*) { return false; }

bool overlap(const int a[4], const int b[4]) { return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]; }

TEST(WindowInView, StandsAtTheWorkAreasTopRightClearOfAWindowMadeAfterItAtTheDefaultPlace) {
    if (!plat_native_window_available()) GTEST_SKIP() << "no window system of our own on this host";
    int work_w = 0, work_h = 0;
    ASSERT_TRUE(plat_native_work_area(&work_w, &work_h));
    const uintptr_t kept = plat_native_window_create_classed("VavodoInViewKept", "kept", 320, 240, no_handler);
    ASSERT_NE(kept, 0u);
    plat_native_window_keep_in_view(kept);
    plat_native_window_pump();
    const uintptr_t later = plat_native_window_create_classed("VavodoInViewLater", "later", 320, 240, no_handler);
    ASSERT_NE(later, 0u);
    plat_native_window_pump();

    int a[4] = {}, b[4] = {};
    ASSERT_TRUE(plat_native_client_rect(kept, a));
    ASSERT_TRUE(plat_native_client_rect(later, b));
    EXPECT_EQ(a[2] - a[0], 320);
    EXPECT_EQ(a[3] - a[1], 240);
    // The frame's right edge on the work area's: the client area ends a
    // border's width short of it.
    EXPECT_LE(a[2], work_w);
    EXPECT_GT(a[2], work_w - 32) << "the kept window stands at the right edge";
    EXPECT_LT(a[1], 80) << "and at the top";
    EXPECT_FALSE(overlap(a, b)) << "kept (" << a[0] << ", " << a[1] << ")-(" << a[2] << ", " << a[3]
                                << "), made later (" << b[0] << ", " << b[1] << ")-(" << b[2] << ", " << b[3] << ")";
    plat_native_window_destroy(later);
    plat_native_window_destroy(kept);
    plat_native_window_pump();
}

// A window wider than the work area stands at the work area's left edge,
// its start in view, rather than right-aligned with its start off the
// screen.
TEST(WindowInView, AWindowWiderThanTheWorkAreaStandsAtItsLeftEdge) {
    if (!plat_native_window_available()) GTEST_SKIP() << "no window system of our own on this host";
    int work_w = 0, work_h = 0;
    ASSERT_TRUE(plat_native_work_area(&work_w, &work_h));
    const uintptr_t wide =
        plat_native_window_create_classed("VavodoInViewWide", "wide", work_w + 200, 240, no_handler);
    ASSERT_NE(wide, 0u);
    plat_native_window_keep_in_view(wide);
    plat_native_window_pump();
    int a[4] = {};
    ASSERT_TRUE(plat_native_client_rect(wide, a));
    // The system may narrow a window to its largest size, about the screen's
    // with the frame: still wider than the work area with the frame.
    ASSERT_GT(a[2] - a[0], work_w - 32) << "the window is not wider than the work area";
    EXPECT_GE(a[0], 0) << "its start off the screen";
    EXPECT_LT(a[0], 32) << "its frame at the work area's left edge";
    EXPECT_LT(a[1], 80) << "and at the top";
    plat_native_window_destroy(wide);
    plat_native_window_pump();
}

}  // namespace VAVODO_TEST_FILE
