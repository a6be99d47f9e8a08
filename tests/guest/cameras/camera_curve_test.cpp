// The curve point of a path segment: against an independent B-spline
// evaluation, the basis each segment takes (each image constant changes
// exactly the segments whose weights use it), and the same points as the
// kind-5 track curve with odd constants.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "camera_bench.h"
#include "support/clamped_bspline.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

// The basis constants with the odd values the tests plant.
struct Constant {
    uint32_t address;
    float odd;
};
const Constant kBasis[] = {
    {0x0018AC38, 1.125f},   {0x0018AC34, 0.5625f}, {0x0018AC50, 3.25f},   {0x0017057C, 0.71875f},
    {0x00170580, 0.28125f}, {0x00170584, 1.3125f}, {0x00170588, 0.609375f}, {0x0017058C, 0.203125f},
    {0x00170590, 1.5625f},  {0x00170594, 0.96875f}, {0x00170598, 4.375f},  {0x0017059C, 1.8125f},
};
constexpr size_t kConstants = sizeof(kBasis) / sizeof(kBasis[0]);

void plant_odd() {
    for (const Constant& c : kBasis) ImagePlanter().f32(c.address, c.odd);
}

std::vector<Vec4> wavy(uint32_t n) {
    std::vector<Vec4> p;
    for (uint32_t i = 0; i < n; i++) {
        const float x = float(i);
        p.push_back({x * 1.7f - 3.1f, std::sin(x) * 2.9f + 1.3f, x * x * 0.23f - 2.2f, 7.0f});
    }
    return p;
}

class CameraCurve : public GuestCodeTest {
protected:
    // A length table over `points` (one spare point after them), as a path's
    // appends leave its count and points word.
    uint32_t table_of(const std::vector<Vec4>& points) {
        const uint32_t at = heap(16 * uint32_t(points.size() + 1), 16);
        for (size_t i = 0; i < points.size(); i++) put_vec(at + 16 * uint32_t(i), points[i]);
        put_vec(at + 16 * uint32_t(points.size()), {-50, 60, -70, 1});
        const uint32_t table = heap(0x110, 16);
        wr32(table + PathTable::kCount, uint32_t(points.size()));
        wr32(table + PathTable::kPointsAt, at);
        return table;
    }
    Vec4 curve(uint32_t table, int32_t j, float t) {
        const uint32_t out = heap(16, 16);
        put_vec(out, {9, 9, 9, 9});
        GuestCallResult r =
            GuestCall(0x0005F5A0).ecx(table).args({out, uint32_t(j), bits(t)}).pops(12).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        return get_vec(out);
    }
};

void expect_close(Vec4 got, Vec4 want) {
    auto near = [](float g, float w) { EXPECT_NEAR(g, w, 8 * std::numeric_limits<float>::epsilon() * std::max(1.0f, std::fabs(w))); };
    near(got.x, want.x);
    near(got.y, want.y);
    near(got.z, want.z);
    EXPECT_EQ(got.w, 1.0f);
}

TEST_F(CameraCurve, MatchesAnIndependentBSpline) {
    plant_natural_spline_basis();
    for (uint32_t n : {7u, 9u, 32u}) {
        const std::vector<Vec4> points = wavy(n);
        const uint32_t table = table_of(points);
        for (int32_t j = 0; j <= int32_t(n) - 4; j++)
            for (float t : {0.0f, 0.25f, 0.5f, 0.8f, 0.999f}) {
                SCOPED_TRACE(testing::Message() << n << " points, segment " << j << ", t " << t);
                expect_close(curve(table, j, t), clamped_bspline_point(points, j + double(t)));
            }
        // The curve starts at the first point and ends at the last.
        EXPECT_TRUE(curve(table, 0, 0.0f) == (Vec4{points[0].x, points[0].y, points[0].z, 1}));
        const Vec4 end = points[n - 1];
        EXPECT_TRUE(curve(table, int32_t(n) - 4, 1.0f) == (Vec4{end.x, end.y, end.z, 1}));
    }
}

// Which image constants each basis reads: a constant planted odd moves the
// point of exactly the segments whose weights use it.
TEST_F(CameraCurve, EachSegmentTakesItsBasis) {
    enum : uint32_t { kSpan0 = 1, kSpan1 = 2, kInterior = 4, kSecondToLast = 8, kLast = 16, kAll = 31 };
    const uint32_t uses[kConstants] = {kAll,
                                       kSpan1 | kInterior | kSecondToLast,
                                       kSpan0 | kLast,
                                       kInterior,
                                       kSpan1 | kSecondToLast,
                                       kSpan1 | kSecondToLast,
                                       kSpan1 | kSecondToLast,
                                       kAll,
                                       kSpan0 | kLast,
                                       kSpan0 | kLast,
                                       kSpan0 | kLast,
                                       kSpan0 | kLast};
    struct Row {
        uint32_t n;
        int32_t j;
        uint32_t basis;
    } rows[] = {
        {9, 0, kSpan0},        {9, 1, kSpan1},         {9, 2, kInterior}, {9, 3, kInterior},
        {9, 4, kSecondToLast}, {9, 5, kLast},          {9, 6, kInterior},  // past the last: the common basis
        {8, 2, kInterior},     {8, 3, kSecondToLast},  // interior up to n - 6
        {7, 2, kSecondToLast}, {7, 3, kLast},
        {6, 1, kSpan1},        {6, 2, kLast},          // segment 1 before n - 5
    };
    for (const Row& row : rows) {
        const uint32_t table = table_of(wavy(row.n));
        plant_natural_spline_basis();
        const Vec4 base = curve(table, row.j, 0.3f);
        for (size_t k = 0; k < kConstants; k++) {
            SCOPED_TRACE(testing::Message() << row.n << " points, segment " << row.j << ", constant " << std::hex
                                            << kBasis[k].address);
            plant_natural_spline_basis();
            ImagePlanter().f32(kBasis[k].address, kBasis[k].odd);
            const Vec4 moved = curve(table, row.j, 0.3f);
            EXPECT_EQ(!(moved == base), (uses[k] & row.basis) != 0);
        }
    }
}

// The camera paths and the kind-5 tracks share their curve: the same points
// (16-byte points here, 32-byte keys there) give the same bits, weights and
// sums rounded to single precision alike.
TEST_F(CameraCurve, SameCurveAsTheTrackCurve) {
    plant_odd();
    for (uint32_t n : {6u, 7u, 10u}) {
        const std::vector<Vec4> points = wavy(n);
        const uint32_t table = table_of(points);
        const uint32_t keys = heap(32 * (n + 1), 16), track = heap(0x110, 16);
        for (uint32_t i = 0; i < n; i++) put_vec(keys + 32 * i + 8, points[i]);
        wr32(track, n);
        wr32(track + 4, keys);
        const uint32_t out = heap(16, 16);
        for (int32_t j = 0; j <= int32_t(n) - 4; j++)
            for (float t : {0.1f, 0.3f, 0.7f, 0.95f}) {
                SCOPED_TRACE(testing::Message() << n << " points, segment " << j << ", t " << t);
                GuestCall(0x0001BE30).ecx(track).args({out, uint32_t(j), bits(t)}).pops(12).result(Result::Eax).run();
                EXPECT_TRUE(curve(table, j, t) == get_vec(out));
            }
    }
}

}  // namespace
