// The patch screen rectangles: the widened box of the projected corners,
// clamped to the screen, a w = 0 corner, and all ten records whatever the
// live count.
#include <gtest/gtest.h>

#include "guest/feedback/distortion_bench.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using feedback::ScreenDistortion;
using feedback::ScreenPoint;
using feedback::ScreenRect;

class DistortionRects : public DistortionBench {
protected:
    struct Rect {
        int32_t left, top, right, bottom;
        bool operator==(const Rect&) const = default;
    };
    uint32_t rects = 0, points = 0;

    void run() {
        rects = heap(ScreenRect::kBytes * 10);
        points = heap(ScreenPoint::kBytes * 10);
        const GuestCallResult r = GuestCall(0x00021510).args({rects, points, view}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0u);
    }
    Rect rect(uint32_t k) const {
        const uint32_t at = rects + ScreenRect::kBytes * k;
        return {static_cast<int32_t>(rd32(at)), static_cast<int32_t>(rd32(at + 4)), static_cast<int32_t>(rd32(at + 8)),
                static_cast<int32_t>(rd32(at + 12))};
    }
    // A patch whose four corners are `a` (start and its grid row) and `b`
    // (end and its grid row): steps 0, one row.
    void plant_flat(uint32_t k, Vec4 a, Vec4 b, Vec4 offset = {0, 8, 0, 1}) {
        plant_patch(k, a, b, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, 1, offset);
    }
};

// One table of patches, all ten slots filled and run at once with the live
// count 0: every record gets its rectangle and point.
TEST_F(DistortionRects, BoxesWidenedAndClamped) {
    // (0, 0, 0) lands on 1.25 x (320, 240) = (400, 300).
    struct Case {
        const char* name;
        Vec4 a, b;
        Rect want;
    } cases[10] = {
        {"one pixel", {0, 0, 0, 1}, {0, 0, 0, 1}, {398, 298, 402, 302}},
        {"a span", {-1, 0, 1, 1}, {1, 0, -1, 1}, {388, 288, 412, 312}},
        {"off the left", {-400, 0, 0, 1}, {-300, 0, 0, 1}, {0, 298, 1, 302}},
        {"off the right", {300, 0, 0, 1}, {400, 0, 0, 1}, {639, 298, 640, 302}},
        {"off the top", {0, 0, 300, 1}, {0, 0, 400, 1}, {398, 0, 402, 1}},
        {"off the bottom", {0, 0, -300, 1}, {0, 0, -400, 1}, {398, 479, 402, 480}},
        // x -0.625 truncates to 0, then widens below 0 and clamps.
        {"truncated toward zero", {-40.0625f, 0, 0, 1}, {-40.0625f, 0, 0, 1}, {0, 298, 2, 302}},
        // w = 0: x and y are NaN, whose conversion leaves 0 in the bounds and
        // whose comparisons change nothing.
        {"a corner at w 0", {0, -8, 0, 1}, {0, 0, 0, 1}, {0, 0, 402, 302}},
        {"the whole screen", {-40, 0, 30, 1}, {40, 0, -30, 1}, {0, 0, 640, 480}},
        {"off the centre", {2.0f, 0, 1.0f, 1}, {2.0f, 0, 1.0f, 1}, {418, 288, 422, 292}},
    };
    for (uint32_t k = 0; k < 10; k++) plant_flat(k, cases[k].a, cases[k].b);
    wr32(ScreenDistortion::kCount, 0);
    run();
    for (uint32_t k = 0; k < 10; k++) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_EQ(rect(k), cases[k].want);
        EXPECT_EQ(static_cast<int32_t>(rd32(points + 8 * k)), cases[k].want.left);
        EXPECT_EQ(static_cast<int32_t>(rd32(points + 8 * k + 4)), cases[k].want.top);
    }
}

// Each clamp at its bound, one pixel short of it and one past it: the box of
// one screen point (all four corners there, put by the faked transform with
// w = the planted unit) widened by two pixels on every side.
TEST_F(DistortionRects, ClampsOnePixelEitherSideOfEachScreenEdge) {
    FixedProjection point;
    struct Case {
        float x, y;
        Rect want;
    } cases[] = {
        // The left edge: a widened left of -1 and 0 clamp to 0, 1 stays.
        {1, 200, {0, 198, 3, 202}}, {2, 200, {0, 198, 4, 202}}, {3, 200, {1, 198, 5, 202}},
        // A right of 2 and 1 stays, 0 and -1 become 1.
        {0, 200, {0, 198, 2, 202}}, {-1, 200, {0, 198, 1, 202}}, {-2, 200, {0, 198, 1, 202}},
        {-3, 200, {0, 198, 1, 202}},
        // The right edge: a right of 639 stays, 640 and 641 are 640; a left
        // of 638 stays, 639 and 640 are 639.
        {637, 200, {635, 198, 639, 202}}, {638, 200, {636, 198, 640, 202}}, {639, 200, {637, 198, 640, 202}},
        {640, 200, {638, 198, 640, 202}}, {641, 200, {639, 198, 640, 202}}, {642, 200, {639, 198, 640, 202}},
        // The top edge.
        {300, 1, {298, 0, 302, 3}}, {300, 2, {298, 0, 302, 4}}, {300, 3, {298, 1, 302, 5}},
        {300, 0, {298, 0, 302, 2}}, {300, -1, {298, 0, 302, 1}}, {300, -2, {298, 0, 302, 1}},
        {300, -3, {298, 0, 302, 1}},
        // The bottom edge: 479 and 480 as 639 and 640 are for x.
        {300, 477, {298, 475, 302, 479}}, {300, 478, {298, 476, 302, 480}}, {300, 479, {298, 477, 302, 480}},
        {300, 480, {298, 478, 302, 480}}, {300, 481, {298, 479, 302, 480}}, {300, 482, {298, 479, 302, 480}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "point " << k.x << ", " << k.y);
        point.x = k.x;
        point.y = k.y;
        run();
        EXPECT_EQ(rect(0), k.want);
    }
}

// The far corners use the row count: grid row R = start + R x step, R
// converted as unsigned (the image's 2^32 added to a negative count).
TEST_F(DistortionRects, GridRowCornersUseTheRowCount) {
    struct Case {
        int32_t rows;
        Rect want;
    } cases[] = {{2, {398, 298, 422, 302}}, {-1, {398, 298, 472, 302}}};  // -1 + 8 planted
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // x step 1 per row on both edges: the far corners at x = R.
        for (uint32_t k = 0; k < 10; k++) plant_patch(k, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 0}, {1, 0, 0, 0}, 1, c.rows);
        run();
        EXPECT_EQ(rect(0), c.want);
    }
}

class DistortionRectsDeathTest : public GuestCodeTest {};

TEST_F(DistortionRectsDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00021540, 0x00021726, 0x0002185E, 0x000218EB});
}

}  // namespace
