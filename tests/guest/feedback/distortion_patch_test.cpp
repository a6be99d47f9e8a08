// The patch builder (which patches are kept, the record it writes, the
// clamped grid size, the full table and the grid limits) and the wobble
// update.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "guest/feedback/distortion_bench.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace distortion_constants;

using feedback::DistortionPatch;
using feedback::ScreenDistortion;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class DistortionPatchBuilder : public DistortionBench {
protected:
    struct Args {
        float x, y, z, base, top, height, columns, rows;
    };
    // Runs the builder; the argument slots as it left them.
    Args build(const Args& a) {
        const uint32_t words[8] = {vavodo_bits(a.x),      vavodo_bits(a.y),   vavodo_bits(a.z),
                                   vavodo_bits(a.base),   vavodo_bits(a.top), vavodo_bits(a.height),
                                   vavodo_bits(a.columns), vavodo_bits(a.rows)};
        const uint32_t slots = g_esp - 4 * 9;
        GuestCall(0x000200B0)
            .args({words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7], view})
            .pops(0)
            .result(Result::None)
            .run();
        // The caller removed the arguments; their slots still hold what the
        // builder left.
        Args left{};
        float* f = &left.x;
        for (uint32_t k = 0; k < 8; k++) f[k] = rdf(slots + 4 * k);
        return left;
    }
};

// Which patches stay in the list, with what the record and the log show.
TEST_F(DistortionPatchBuilder, KeptPatches) {
    constexpr float kBig = 4294967296.0f;  // 2^32: its 64-bit conversion's low word is 0
    struct Case {
        const char* name;
        Args args;
        uint32_t count;  // on entry
        bool kept;
        int32_t columns, rows;  // stored; -1 when the record is not written
        const char* log;
    } cases[] = {
        {"in front", {0, 8, 0, 2, 1, 1, 2, 2}, 0, true, 2, 2, nullptr},
        {"behind the camera", {0, -8, 0, 2, 1, 1, 2, 2}, 0, false, 2, 2, nullptr},
        {"wholly left of the screen", {-400, 8, 0, 2, 1, 1, 2, 2}, 0, false, 2, 2, nullptr},
        {"wholly above the screen", {0, 8, 400, 2, 1, 1, 2, 2}, 0, false, 2, 2, nullptr},
        {"NaN position", {kNaN, kNaN, kNaN, 2, 1, 1, 2, 2}, 0, false, 2, 2, nullptr},
        {"columns from a 64-bit conversion", {0, 8, 0, 2, 1, 1, kBig, 2}, 0, true, 0, 2, nullptr},
        {"third record", {0, 8, 0, 2, 1, 1, 2, 2}, 3, true, 2, 2, nullptr},
        {"last slot", {0, 8, 0, 2, 1, 1, 2, 2}, 9, true, 2, 2, nullptr},
        {"table full", {0, 8, 0, 2, 1, 1, 2, 2}, 10, false, -1, -1, "[DISTORT] patch table full"},
        {"no rows", {0, 8, 0, 0.5f, 0.25f, 0.25f, 0.5f, 0.5f}, 0, false, 0, 0, "[DISTORT] patch 0x0 outside the grid"},
        {"last grid that fits", {0, 8, 0, 2, 1, 1, 148, 2}, 0, true, 148, 2, nullptr},
        {"one column too many", {0, 8, 0, 2, 1, 1, 149, 2}, 0, false, 149, 2, "[DISTORT] patch 149x2 outside the grid"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        wr32(ScreenDistortion::kCount, k.count);
        const uint32_t record = ScreenDistortion::patch(k.count);
        for (uint32_t w = 0; w < DistortionPatch::kBytes; w += 4) wr32(record + w, 0x5A5A5A5A);
        vavodo_log_once_reset_for_tests();
        testing::internal::CaptureStderr();
        build(k.args);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rd32(ScreenDistortion::kCount), k.count + (k.kept ? 1 : 0));
        if (k.log) {
            EXPECT_NE(log.find(k.log), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("[DISTORT]"), std::string::npos) << log;
        }
        if (k.columns < 0) {
            for (uint32_t w = 0; w < DistortionPatch::kBytes; w += 4) EXPECT_EQ(rd32(record + w), 0x5A5A5A5Au);
        } else {
            EXPECT_EQ(static_cast<int32_t>(rd32(record + DistortionPatch::kColumns)), k.columns);
            EXPECT_EQ(static_cast<int32_t>(rd32(record + DistortionPatch::kRows)), k.rows);
        }
    }
}

// A corner whose w equals the zero constant ends the call at that corner:
// the record is written, the count stays. The first corner's w is the
// position's y here; the library's transform is counted.
TEST_F(DistortionPatchBuilder, CornerAtTheZeroEndsTheCall) {
    FakeFn transform(0x000FF200, 12);
    transform.body([](const FakeCall& c) {
        float r[4];
        for (uint32_t j = 0; j < 4; j++) {
            float sum = 0;
            for (uint32_t k = 0; k < 4; k++) sum += rdf(c.arg(1) + 4 * k) * rdf(c.arg(2) + 16 * k + 4 * j);
            r[j] = sum;
        }
        for (uint32_t j = 0; j < 4; j++) wrf(c.arg(0) + 4 * j, r[j]);
        g_eax = c.arg(0);
    });
    struct Case {
        float y;
        size_t transforms;
        uint32_t count;
    } cases[] = {{kZero, 1, 0}, {8, 4, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.y);
        transform.calls.clear();
        wr32(ScreenDistortion::kCount, 0);
        wr32(ScreenDistortion::patch(0) + DistortionPatch::kColumns, 0x5A5A5A5A);
        build({0, k.y, 0, 2, 1, 1, 2, 2});
        EXPECT_EQ(transform.calls.size(), k.transforms);
        EXPECT_EQ(rd32(ScreenDistortion::kCount), k.count);
        EXPECT_EQ(rd32(ScreenDistortion::patch(0) + DistortionPatch::kColumns), 2u);
    }
}

// The first corner is compared with the image's stand-ins: one whose x is
// not above the planted maximum leaves maxX at -100000 until a later corner
// raises it, so a patch still reaches the screen.
TEST_F(DistortionPatchBuilder, FirstCornerUsesTheStandIns) {
    ImagePlanter().f32(kFirstMax, 100000.0f).f32(kFirstMin, -100000.0f);
    wr32(ScreenDistortion::kCount, 0);
    build({0, 8, 0, 2, 1, 1, 2, 2});
    EXPECT_EQ(rd32(ScreenDistortion::kCount), 1u);
}

// The record: corners and steps from the widths and the height, the grid
// size clamped up to the widths and height (also in the argument slots),
// and a matrix that turns patch space to face the camera at the position.
TEST_F(DistortionPatchBuilder, RecordFromTheDescription) {
    struct Case {
        Args args;
        float columns, rows;  // clamped
    } cases[] = {
        {{0, 8, 0, 4, 2.5f, 3, 1, 2.5f}, 4, 3},      // columns up to the base, rows up to the height
        {{0, 8, 0, 1, 2.5f, 1, 1, 4.5f}, 2.5f, 4.5f},  // columns up to the top width, rows kept
    };
    for (const Case& k : cases) {
        wr32(ScreenDistortion::kCount, 0);
        const Args left = build(k.args);
        EXPECT_EQ(left.columns, k.columns);
        EXPECT_EQ(left.rows, k.rows);
        const uint32_t p = ScreenDistortion::patch(0);
        EXPECT_EQ(static_cast<int32_t>(rd32(p + DistortionPatch::kColumns)), static_cast<int32_t>(k.columns));
        EXPECT_EQ(static_cast<int32_t>(rd32(p + DistortionPatch::kRows)), static_cast<int32_t>(k.rows));
        const float top = k.args.top, base = k.args.base, h = k.args.height;
        const float start[4] = {top * kLeftValue, 0, h, 1}, end[4] = {top * kHalf, 0, h, 1};
        // The steps are (target - first row) x one / rows, the unit planted
        // as the numerator: rows steps lead one times the way to (base, 0, 0,
        // one).
        const auto towards = [](float from, float to) { return from + kOne * (static_cast<double>(to) - from); };
        const double start_row_r[4] = {towards(start[0], base * kLeftValue), 0, towards(h, 0), towards(1, kOne)};
        const double end_row_r[4] = {towards(end[0], base * kHalf), 0, towards(h, 0), towards(1, kOne)};
        for (uint32_t c = 0; c < 4; c++) {
            SCOPED_TRACE(c);
            EXPECT_EQ(rdf(p + DistortionPatch::kStart + 4 * c), start[c]);
            EXPECT_EQ(rdf(p + DistortionPatch::kEnd + 4 * c), end[c]);
            EXPECT_NEAR(start[c] + k.rows * rdf(p + DistortionPatch::kStartStep + 4 * c), start_row_r[c], 1e-5);
            EXPECT_NEAR(end[c] + k.rows * rdf(p + DistortionPatch::kEndStep + 4 * c), end_row_r[c], 1e-5);
        }
        // right = d x up and forward = up x right, up = (zero, zero, 1),
        // d = position - camera (the camera at the origin).
        const double d[3] = {k.args.x, k.args.y, k.args.z}, up[3] = {kZero, kZero, 1};
        auto cross = [](const double* a, const double* b, double* o) {
            o[0] = a[1] * b[2] - a[2] * b[1];
            o[1] = a[2] * b[0] - a[0] * b[2];
            o[2] = a[0] * b[1] - a[1] * b[0];
        };
        double right[3], forward[3];
        cross(d, up, right);
        cross(up, right, forward);
        const double rl = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
        const double fl = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
        const uint32_t m = p + DistortionPatch::kMatrix;
        for (uint32_t c = 0; c < 3; c++) {
            EXPECT_NEAR(rdf(m + 4 * c), kOne * right[c] / rl, 1e-6);
            EXPECT_NEAR(rdf(m + 16 + 4 * c), kOne * forward[c] / fl, 1e-6);
        }
        const float rest[] = {rdf(m + 12), rdf(m + 28), rdf(m + 32), rdf(m + 36), rdf(m + 40), rdf(m + 44)};
        const float want_rest[] = {0, 0, 0, 0, 1, 0};
        for (int i = 0; i < 6; i++) EXPECT_EQ(rest[i], want_rest[i]) << i;
        EXPECT_EQ(rdf(m + 48), k.args.x);
        EXPECT_EQ(rdf(m + 52), k.args.y);
        EXPECT_EQ(rdf(m + 56), k.args.z);
        EXPECT_EQ(rdf(m + 60), 1.0f);
    }
}

// The grid size is raised to the widths and the height, never lowered: a
// value equal to its bound is kept as it stands (a negative zero stays
// negative), the next float below it is raised to the bound. The slots show
// what the builder left.
TEST_F(DistortionPatchBuilder, GridSizeClampsAtItsBounds) {
    const float below3 = std::nextafter(3.0f, 0.0f), below4 = std::nextafter(4.0f, 0.0f);
    struct Case {
        const char* name;
        float base, top, height, columns, rows;
        float left_columns, left_rows;
    } cases[] = {
        {"rows at the height", 2, 1, 3, 4, 3, 4, 3},
        {"rows just below the height", 2, 1, 3, 4, below3, 4, 3},
        {"columns at the base", 4, 1, 1, 4, 2, 4, 2},
        {"columns just below the base", 4, 1, 1, below4, 2, 4, 2},
        {"columns at the top width", 1, 4, 1, 4, 2, 4, 2},
        {"columns just below the top width", 1, 4, 1, below4, 2, 4, 2},
        {"negative zero rows at a zero height", 2, 1, 0, 4, -0.0f, 4, -0.0f},
        {"negative zero columns at zero widths", 0, 0, 1, -0.0f, 2, -0.0f, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        wr32(ScreenDistortion::kCount, 0);
        testing::internal::CaptureStderr();  // a zero size is outside the grid (logged)
        const Args left = build({0, 8, 0, k.base, k.top, k.height, k.columns, k.rows});
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(vavodo_bits(left.columns), vavodo_bits(k.left_columns));
        EXPECT_EQ(vavodo_bits(left.rows), vavodo_bits(k.left_rows));
    }
}

// A patch is kept when its screen box reaches the screen: its largest x and
// y at least 0, its smallest x at most the planted width (600) and its
// smallest y at most the planted height (400). The
// four corners are put at one screen point by the faked transform (w = the
// planted unit, so the point is what it writes), one pixel either side of
// each edge.
TEST_F(DistortionPatchBuilder, KeptByThePixelOnEitherSideOfEachScreenEdge) {
    FixedProjection point;
    struct Case {
        const char* name;
        float x, y;
        bool kept;
    } cases[] = {
        {"on the left edge", 0, 200, true},          {"a pixel left of the screen", -1, 200, false},
        {"on the top edge", 300, 0, true},           {"a pixel above the screen", 300, -1, false},
        {"on the right edge", 600, 200, true},       {"a pixel right of the screen", 601, 200, false},
        {"on the bottom edge", 300, 400, true},      {"a pixel below the screen", 300, 401, false},
        {"a pixel inside the left edge", 1, 200, true}, {"a pixel inside the bottom edge", 300, 399, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        point.x = k.x;
        point.y = k.y;
        point.transform.calls.clear();
        wr32(ScreenDistortion::kCount, 0);
        build({0, 8, 0, 2, 1, 1, 2, 2});
        EXPECT_EQ(point.transform.calls.size(), 4u);
        EXPECT_EQ(rd32(ScreenDistortion::kCount), k.kept ? 1u : 0u);
    }
}

class DistortionWobble : public DistortionBench {};

// Each phase moves by t (rate x scale): up when above the zero constant,
// down when equal or below (a NaN too); each offset is the sine of its
// stored phase. ecx = 44 on return.
TEST_F(DistortionWobble, PhasesAndOffsets) {
    const float phases[11] = {kZero, 0.5f, -0.5f, kNaN, 3.0f, -2.0f, 0.0f, 1.0f, 0.25f, -1.0f, 2.0f};
    const float t = 0.5f;
    const double dt = t * (static_cast<double>(kWobbleRateValue) * kWobbleScaleValue);
    for (float time : {0.0f, t}) {
        for (uint32_t i = 0; i < 11; i++) wrf(ScreenDistortion::phase(i), phases[i]);
        const GuestCallResult r =
            GuestCall(0x00020790).args({vavodo_bits(time)}).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.ecx, 44u);
        for (uint32_t i = 0; i < 11; i++) {
            SCOPED_TRACE(testing::Message() << "t " << time << " phase " << i);
            const double step = time == 0.0f ? 0.0 : dt;
            const float want = static_cast<float>(phases[i] > kZero ? phases[i] + step : phases[i] - step);
            const float got = rdf(ScreenDistortion::phase(i));
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got));
                continue;
            }
            EXPECT_EQ(got, want);
            EXPECT_NEAR(rdf(ScreenDistortion::offset(i)), std::sin(static_cast<double>(want)), 1e-6);
        }
    }
}

}  // namespace
