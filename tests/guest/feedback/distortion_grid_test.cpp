// The patch grid drawer: the strip's order and joins against a reference
// grid, the displaced interior points with their undisplaced texture
// coordinates, the screen clamps, and the grid limits it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "guest/core/core_recorders.h"
#include "guest/feedback/distortion_bench.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace distortion_constants;

using feedback::ScreenDistortion;

constexpr int32_t kWidth = 640, kHeight = 480, kOriginX = 16, kOriginY = 8;

class DistortionGrid : public DistortionBench {
protected:
    // start, end and their steps of the planted patch.
    Vec4 start{-1, 0, 1, 1}, end{1, 0, 1, 1}, start_step{-0.25f, 0, -0.5f, 0}, end_step{0.25f, 0, -0.5f, 0};

    void plant(int32_t columns, int32_t rows) {
        plant_patch(0, start, end, start_step, end_step, columns, rows);
    }
    void draw() {
        GuestCall(0x000207F0)
            .args({kWidth, kHeight, kOriginX, kOriginY, ScreenDistortion::patch(0), view})
            .pops(0)
            .result(Result::Regs)
            .run();
    }
    // Grid point (r, c) by the product form of the description, with the
    // planted unit as the numerator of 1/C.
    Vec4 grid_point(int32_t r, int32_t c, int32_t columns) const {
        const auto at = [&](float s, float ss, float e, float es) {
            const double sr = s + r * static_cast<double>(ss), er = e + r * static_cast<double>(es);
            return static_cast<float>(columns == 0 ? sr : sr + c * (er - sr) * (kOne / columns));
        };
        return {at(start.x, start_step.x, end.x, end_step.x), at(start.y, start_step.y, end.y, end_step.y),
                at(start.z, start_step.z, end.z, end_step.z), at(start.w, start_step.w, end.w, end_step.w)};
    }
    // The strip order of the description: per band (r, 0), (r + 1, 0), …,
    // (r, C), (r + 1, C), each band after the first opened by the previous
    // band's last point and its own first point twice.
    static std::vector<std::pair<int32_t, int32_t>> strip(int32_t columns, int32_t rows) {
        std::vector<std::pair<int32_t, int32_t>> order;
        for (int32_t r = 0; r < rows; r++) {
            if (r > 0) {
                order.push_back(order.back());
                order.push_back({r, 0});
            }
            for (int32_t c = 0; c <= columns; c++) {
                order.push_back({r, c});
                order.push_back({r + 1, c});
            }
        }
        return order;
    }
    static double u_of(double x) { return kScaleUValue * ((static_cast<double>(static_cast<float>(kOne / kWidth))) * (kHalf + (x - kOriginX))); }
    static double v_of(double y) { return kScaleVValue * ((static_cast<double>(static_cast<float>(kOne / kHeight))) * (kHalf + (y - kOriginY))); }
};

// With all offsets 0 every vertex is its grid point's projection; C = 0, 1,
// 3 and R = 1, 2.
TEST_F(DistortionGrid, StripFollowsTheReferenceGrid) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {3, 1}, {3, 2}};
    for (auto [columns, rows] : cases) {
        SCOPED_TRACE(testing::Message() << "C " << columns << " R " << rows);
        DrawRecorder draws;
        plant(columns, rows);
        draw();
        ASSERT_EQ(draws.draws.size(), 1u);
        const RecordedDraw& d = draws.draws[0];
        EXPECT_EQ(d.primitive, 6u);
        EXPECT_EQ(d.stride, 28u);
        const auto order = strip(columns, rows);
        ASSERT_EQ(d.count, static_cast<uint32_t>((2 * columns + 4) * rows - 2));
        ASSERT_EQ(order.size(), d.count);
        for (size_t i = 0; i < order.size(); i++) {
            SCOPED_TRACE(testing::Message() << "vertex " << i);
            const Screen s = on_screen(grid_point(order[i].first, order[i].second, columns));
            const RecordedVertex& v = d.vertices[i];
            EXPECT_NEAR(v.x, s.x, 1e-3);
            EXPECT_NEAR(v.y, s.y, 1e-3);
            EXPECT_NEAR(v.z, kOne, 1e-6);  // z / w with z = w
            EXPECT_EQ(v.rhw, 1.0f);
            EXPECT_EQ(v.colour, 0xFFFFFFFFu);
            EXPECT_NEAR(v.u, u_of(v.x), 1e-3);
            EXPECT_NEAR(v.v, v_of(v.y), 1e-3);
        }
    }
}

// Interior points move by the offsets their hashed position picks; their
// texture coordinates stay the undisplaced point's; edge points never move.
TEST_F(DistortionGrid, InteriorPointsWobble) {
    const float offsets[11] = {0.5f, -1, 2, -3, 4, 1.5f, -2.5f, 3.5f, -4.5f, 6, -7};
    for (uint32_t i = 0; i < 11; i++) wrf(ScreenDistortion::offset(i), offsets[i]);
    start = {-3, 0, 4, 1};
    end = {5, 0, 4, 1};
    start_step = {-1, 0, -4, 0};
    end_step = {1, 0, -4, 0};
    DrawRecorder draws;
    plant(3, 2);
    draw();
    ASSERT_EQ(draws.draws.size(), 1u);
    const auto order = strip(3, 2);
    for (size_t i = 0; i < order.size(); i++) {
        const auto [r, c] = order[i];
        SCOPED_TRACE(testing::Message() << "vertex " << i << " point " << r << "," << c);
        const Vec4 q = grid_point(r, c, 3);
        const Screen plain = on_screen(q);
        Screen want = plain;
        if (r == 1 && (c == 1 || c == 2)) {
            // The game's random recurrence, once and twice, from the hash.
            const int32_t ix = static_cast<int32_t>(static_cast<float>(q.x * kHashScaleValue));
            const int32_t iz = static_cast<int32_t>(static_cast<float>(q.z * kHashScaleValue));
            const uint32_t s1 = (static_cast<uint32_t>(ix ^ iz)) * 435898247u + 938284287u;
            const uint32_t s2 = s1 * 435898247u + 938284287u;
            want = on_screen({q.x + offsets[s1 % 11] * kShiftXValue, q.y, q.z + offsets[s2 % 11] * kShiftZValue, 1});
            EXPECT_GT(std::abs(want.x - plain.x) + std::abs(want.y - plain.y), 1.0);
        }
        const RecordedVertex& v = draws.draws[0].vertices[i];
        EXPECT_NEAR(v.x, want.x, 1e-3);
        EXPECT_NEAR(v.y, want.y, 1e-3);
        EXPECT_NEAR(v.u, u_of(plain.x), 1e-3);
        EXPECT_NEAR(v.v, v_of(plain.y), 1e-3);
    }
}

// x below the lower bound becomes 0.0 and above the upper bound 4095.0; y
// takes the bound itself; u and v follow the clamped values.
TEST_F(DistortionGrid, ScreenClamps) {
    start = {-60, 0, 40, 1};  // x -200, y -100 before the clamps
    end = {60, 0, -40, 1};    // x 1000, y 700
    DrawRecorder draws;
    plant(1, 1);
    draw();
    ASSERT_EQ(draws.draws.size(), 1u);
    const RecordedVertex& low = draws.draws[0].vertices[0];
    const RecordedVertex& high = draws.draws[0].vertices[2];
    EXPECT_EQ(low.x, 0.0f);
    EXPECT_EQ(low.y, kZero);
    EXPECT_EQ(high.x, 4095.0f);
    EXPECT_EQ(high.y, kUpperValue);
    EXPECT_NEAR(low.u, u_of(0.0), 1e-4);
    EXPECT_NEAR(high.u, u_of(4095.0), 1e-3);
    EXPECT_NEAR(high.v, v_of(kUpperValue), 1e-3);
}

// Each screen clamp at its bound (kept) and at the next float past it
// (clamped): the faked transform puts every vertex at one point, w = the
// planted unit so the point is what it writes.
TEST_F(DistortionGrid, ScreenClampsAtTheirBounds) {
    FixedProjection point;
    const float below_lower = std::nextafter(kZero, 0.0f), above_upper = std::nextafter(kUpperValue, 1e9f);
    struct Case {
        float x, y;
        float want_x, want_y;
    } cases[] = {
        {kZero, kZero, kZero, kZero},
        {below_lower, below_lower, 0.0f, kZero},
        {kUpperValue, kUpperValue, kUpperValue, kUpperValue},
        {above_upper, above_upper, 4095.0f, kUpperValue},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "point " << k.x << ", " << k.y);
        point.x = k.x;
        point.y = k.y;
        DrawRecorder draws;
        plant(0, 1);
        draw();
        ASSERT_EQ(draws.draws.size(), 1u);
        ASSERT_EQ(draws.draws[0].count, 2u);
        for (const RecordedVertex& v : draws.draws[0].vertices) {
            EXPECT_EQ(v.x, k.want_x);
            EXPECT_EQ(v.y, k.want_y);
        }
    }
}

// R >= 1, C >= 0 and (C + 2) R <= 300: the last valid and first invalid of
// each bound. A patch outside draws nothing and is reported.
TEST_F(DistortionGrid, GridLimits) {
    struct Case {
        int32_t columns, rows;
        bool drawn;
    } cases[] = {{0, 1, true},   {0, 0, false},    {0, -1, false},  {-1, 1, false}, {298, 1, true},
                 {299, 1, false}, {148, 2, true},  {149, 2, false}, {0, 150, true}, {0, 151, false},
                 {-2147483647, 2, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "C " << k.columns << " R " << k.rows);
        DrawRecorder draws;
        plant(k.columns, k.rows);
        vavodo_log_once_reset_for_tests();
        testing::internal::CaptureStderr();
        draw();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(draws.draws.size(), k.drawn ? 1u : 0u);
        if (k.drawn) {
            EXPECT_EQ(draws.draws[0].count, static_cast<uint32_t>((2 * k.columns + 4) * k.rows - 2));
            EXPECT_LE(draws.draws[0].count, 598u);
        } else {
            EXPECT_NE(log.find("[DISTORT] patch"), std::string::npos) << log;
            EXPECT_NE(log.find("outside the grid"), std::string::npos) << log;
        }
    }
}

class DistortionGridDeathTest : public GuestCodeTest {};

TEST_F(DistortionGridDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x000208E9, 0x00020907, 0x000209A3, 0x00020E2A, 0x00020E43, 0x000212F9, 0x0002131E});
}

}  // namespace
