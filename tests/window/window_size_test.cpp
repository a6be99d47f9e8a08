/*
 * Checks fb_client_size against a table of size and aspect settings, work areas and display
 * scales, each with the client size it must give.
 */
#include "window/window_size.h"

#include <gtest/gtest.h>

namespace VAVODO_TEST_FILE {

struct SizeCase {
    const char* size;
    const char* aspect;
    int work_w, work_h, scale;
    int want_w, want_h;
};

TEST(WindowSize, FirstClientSize) {
    // A null string means not set. In the first row 85 % of 1080 is 918, and 918 x 4/3 = 1224.
    // With aspect 2.0 that height would need 1836, over 95 % of 1920, so the width becomes 1824.
    const SizeCase cases[] = {
        {nullptr, nullptr, 1920, 1080, 100, 1224, 918},  // 85 % of the height
        {nullptr, nullptr, 3840, 2160, 100, 1280, 960},
        {nullptr, nullptr, 3840, 2160, 150, 1920, 1440},  // display scaling
        {"100x100", nullptr, 1920, 1080, 100, 1224, 918}, // too small: ignored
        {"1600x900", nullptr, 1920, 1080, 100, 1600, 900},
        {"junk", "2.0", 1920, 1080, 100, 1824, 912},      // 95 % of the width
        {nullptr, "2.3333", 1280, 1024, 100, 1216, 521},
        {nullptr, "9", 1920, 1080, 100, 1224, 918},       // out of range: 4/3
        {nullptr, nullptr, 800, 500, 100, 640, 480},      // at least 480 lines
    };
    for (const SizeCase& c : cases) {
        int w = 0, h = 0;
        fb_client_size(c.size, c.aspect, c.work_w, c.work_h, c.scale, &w, &h);
        // Null settings print as "-", since a null char pointer must not be streamed.
        EXPECT_EQ(w, c.want_w) << (c.size ? c.size : "-") << " " << (c.aspect ? c.aspect : "-") << " " << c.work_w;
        EXPECT_EQ(h, c.want_h) << (c.size ? c.size : "-") << " " << (c.aspect ? c.aspect : "-") << " " << c.work_w;
    }
}

}  // namespace
