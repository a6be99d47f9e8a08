// The nearest point on a triangle, region by region, and the triangle's
// blend coordinates with their two kinds of clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "triangle_case.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs two guest triangle routines on small hand-made triangles and checks the floats they write
// back. NearestPoint builds a vertex record, calls the first routine and compares its point with a
// separate double-precision solution or with exact values. BlendCoordinates inherits the record
// builder but replaces run with a call to the second routine, which writes two coordinates. Tests
// that call ImagePlanter().roles() must do so before run, because the expected numbers depend on
// the planted Z and O.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Doubles keep the reference's rounding error far below the 1e-5 allowed for the guest's float
// result.
struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 v3(const Vec4& v) { return {v.x, v.y, v.z}; }

// The nearest point found another way: the plane projection when it lies
// inside, else the nearest of the three clamped edge projections.
V3 nearest(V3 a, V3 b, V3 c, V3 p) {
    // Not normalised: dividing by dot(n, n) in the next step makes up for its length. A triangle
    // without area would give n = 0 and a division by zero, so callers must pass a real one.
    const V3 n = cross(b - a, c - a);
    const V3 q = p - (dot(p - a, n) / dot(n, n)) * n;
    // The winding doesn't matter, because n comes from the same vertex order as the edges. A point
    // exactly on an edge gives 0 and counts as inside.
    auto inside = [&](V3 u, V3 v) { return dot(cross(v - u, q - u), n) >= 0; };
    if (inside(a, b) && inside(b, c) && inside(c, a)) return q;
    V3 best{};
    double d = 1e300;
    for (auto [u, v] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
        // The clamp keeps the foot on the edge, so a point past an end gets the vertex: s = 1.25
        // becomes 1 and yields v.
        const double s = std::clamp(dot(p - u, v - u) / dot(v - u, v - u), 0.0, 1.0);
        const V3 x = u + s * (v - u);
        // Squared distances are enough for choosing the smallest. On a tie the earlier edge stays,
        // which is harmless at a shared vertex since both edges give the same point.
        if (dot(p - x, p - x) < d) d = dot(p - x, p - x), best = x;
    }
    return best;
}

class NearestPoint : public TriangleBench {
protected:
    // Lays the vertices out 16 bytes apart, four floats each, w included because the routine
    // blends that lane too.
    uint32_t record(const std::array<Vec4, 3>& v) {
        const uint32_t r = heap(48);
        for (uint32_t k = 0; k < 3; k++) {
            wrf(r + 16 * k, v[k].x), wrf(r + 16 * k + 4, v[k].y), wrf(r + 16 * k + 8, v[k].z),
                wrf(r + 16 * k + 12, v[k].w);
        }
        return r;
    }
    Vec4 run(uint32_t tri, const Vec4& p) {
        const uint32_t q = heap(16);
        // The pattern makes a lane the routine fails to write show up as a wrong value. The
        // routine must also return the output address in eax and pop its two arguments.
        vavodo_fill(q, 0xEE, 16);
        EXPECT_EQ(GuestCall(0x000406A0).ecx(tri).args({vec(p), q}).pops(8).result(Result::Eax).run().eax, q);
        return {rdf(q), rdf(q + 4), rdf(q + 8), rdf(q + 12)};
    }
};

TEST_F(NearestPoint, EveryRegionMatchesTheNearestPoint) {
    struct Case {
        const char* name;
        std::array<Vec4, 3> v;
        Vec4 p;
    };
    const std::array<Vec4, 3> right = {{{0, 0, 0, 1}, {4, 0, 0, 3}, {0, 4, 0, 5}}};
    // The angle at A is over 90 degrees, so a point with both parameters negative can still be
    // nearest to an edge: (1, -3, 0) has s = -0.125 and t = -0.75, yet its nearest point is (1, 0,
    // 0) on A→B, not A.
    const std::array<Vec4, 3> obtuse = {{{0, 0, 0, 1}, {4, 0, 0, 3}, {-2, 4, 0, 5}}};
    const std::array<Vec4, 3> acute_c = {{{0, 0, 0, 1}, {4, 0, 0, 3}, {1, 4, 1, 5}}};
    const Case cases[] = {
        {"region 0: the projection", right, {1, 1, 5, 1}},
        {"region 4: vertex A", right, {-1, -1, 3, 1}},
        {"region 4 with b0 below Z: edge A→B", obtuse, {1, -3, 0, 1}},
        {"region 3: edge A→C", right, {-1, 2, 0, 1}},
        {"region 5: edge A→B", right, {2, -1, 0, 1}},
        {"region 1: edge B→C", right, {3, 3, 0, 1}},
        {"region 1 beyond its ends", right, {9, -2, 0, 1}},
        {"region 2: vertex C", right, {-1, 6, 0, 1}},
        {"region 2: edge B→C", acute_c, {0.5f, 6, 0, 1}},
        {"region 2: edge A→C", acute_c, {-3, 3, 0, 1}},
        {"region 6: vertex B", right, {6, -1, 0, 1}},
        {"region 6: edge B→C", obtuse, {5, 1, 0, 1}},
        {"region 6: edge A→B", acute_c, {3, -3, 0, 1}},
        {"s + t exactly det: the first case (region 3)", right, {-1, 5, 0, 1}},
    };
    for (const Case& c : cases) {
        const V3 want = nearest(v3(c.v[0]), v3(c.v[1]), v3(c.v[2]), v3(c.p));
        const Vec4 q = run(record(c.v), c.p);
        EXPECT_NEAR(q.x, want.x, 1e-5) << c.name;
        EXPECT_NEAR(q.y, want.y, 1e-5) << c.name;
        EXPECT_NEAR(q.z, want.z, 1e-5) << c.name;
    }
}

// The fourth lane is the same combination of the vertices' w lanes; a NaN
// point takes every "otherwise": region 1 with s = O, so B.
TEST_F(NearestPoint, FourthLaneAndNaN) {
    const uint32_t tri = record({{{0, 0, 0, 1}, {4, 0, 0, 3}, {0, 4, 0, 5}}});
    const Vec4 q = run(tri, {1, 1, 5, 1});  // s = t = 0.25
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.z, 0.0f);
    // 1 + 0.25 * (3 - 1) + 0.25 * (5 - 1) = 2.5.
    EXPECT_EQ(q.w, 2.5f);
    const Vec4 n = run(tri, {kNaN, 1, 1, 1});
    EXPECT_EQ(n.x, 4.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.w, 3.0f);
}

// Z 0.125 and O 1.25: Z is the parameter of a vertex, O the one of the
// opposite end and the numerator of the reciprocal.
TEST_F(NearestPoint, OddZAndOAreTheParametersZeroAndOne) {
    ImagePlanter().roles();
    const uint32_t tri = record({{{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}}});
    struct Case {
        const char* name;
        Vec4 p;
        float x, y;
    };
    // With edges of length 4, region 4 gives 0.125 * 4 = 0.5 on both axes. Region 1 has s = 0.5
    // and t = 1.25 - 0.5 = 0.75, hence (2, 3). Region 0 scales the true 0.25 by 1.25, and 0.3125 *
    // 4 = 1.25.
    for (const Case& c : {Case{"region 4", {-1, -1, 3, 1}, 0.5f, 0.5f}, Case{"region 1", {3, 3, 0, 1}, 2.0f, 3.0f},
                          Case{"region 0", {1, 1, 5, 1}, 1.25f, 1.25f}}) {
        const Vec4 q = run(tri, c.p);
        EXPECT_EQ(q.x, c.x) << c.name;
        EXPECT_EQ(q.y, c.y) << c.name;
    }
}

class BlendCoordinates : public NearestPoint {
protected:
    // Hides the base class's run: this routine takes two output addresses, pops 12 bytes and
    // returns nothing, so the results are read from memory. The sentinel in both exposes a missing
    // write.
    std::pair<float, float> run(uint32_t tri, const Vec4& p) {
        const uint32_t s = heap(8);
        wrf(s, kUntouched), wrf(s + 4, kUntouched);
        GuestCall(0x00040CF0).ecx(tri).args({vec(p), s, s + 4}).pops(12).result(Result::None).run();
        return {rdf(s), rdf(s + 4)};
    }
};

// A at the origin, C 4 along x, B above the foot (1, 0).
TEST_F(BlendCoordinates, Cases) {
    struct Case {
        const char* name;
        std::array<Vec4, 3> v;
        Vec4 p;
        float s, t;
    };
    // t is the position of P's projection along A→C, and s is P's height above that line relative
    // to B's. So P = B gives t = 1/4 from its foot (1, 0), not the 0 of barycentric weights.
    const std::array<Vec4, 3> tri = {{{0, 0, 0, 0}, {1, 3, 0, 0}, {4, 0, 0, 0}}};
    const Case cases[] = {
        {"P = A", tri, {0, 0, 0, 1}, 0, 0},
        {"P = B", tri, {1, 3, 0, 1}, 1, 0.25f},
        {"P = C", tri, {4, 0, 0, 1}, 0, 1},
        {"across A→C from B", tri, {2, -1, 0, 1}, 0, 0.5f},
        {"beyond C", tri, {8, 0, 0, 1}, 0, 1},
        {"C on A: the length kept", {{{0, 0, 0, 0}, {1, 3, 0, 0}, {0, 0, 0, 0}}}, {0.5f, 1.5f, 0, 1}, 0.5f, 0},
        {"B on the foot: the length kept", {{{0, 0, 0, 0}, {1, 0, 0, 0}, {4, 0, 0, 0}}}, {1, 0, 0, 1}, 0, 0.25f},
    };
    for (const Case& c : cases) {
        const auto [s, t] = run(record(c.v), c.p);
        EXPECT_FLOAT_EQ(s, c.s) << c.name;
        EXPECT_FLOAT_EQ(t, c.t) << c.name;
    }
    // Neither clamp replaces a NaN; both coordinates carry it out.
    const auto [s, t] = run(record(tri), {kNaN, 0, 0, 1});
    EXPECT_TRUE(std::isnan(s));
    EXPECT_TRUE(std::isnan(t));
}

// With Z 0.125 and O 1.25: t clamps to Z and O, s to the literals 0 and 1.
TEST_F(BlendCoordinates, TwoKindsOfClamp) {
    ImagePlanter().roles();
    const uint32_t tri = record({{{0, 0, 0, 0}, {1, 3, 0, 0}, {4, 0, 0, 0}}});
    // The raw t is negative here, so it rises to Z; for (8, 0) it is 0.3125² * 32 = 3.125 and
    // drops to O.
    EXPECT_EQ(run(tri, {-1, 0, 0, 1}).second, 0.125f);
    EXPECT_EQ(run(tri, {8, 0, 0, 1}).second, 1.25f);
    EXPECT_EQ(run(tri, {2, -1, 0, 1}).first, 0.0f);
    EXPECT_EQ(run(tri, {1, 9, 0, 1}).first, 1.0f);
    // Unclamped: t = (O / 4)² (W·E2).
    EXPECT_EQ(run(tri, {1, 0, 0, 1}).second, 0.3125f * (0.3125f * 4.0f));
}

}  // namespace
