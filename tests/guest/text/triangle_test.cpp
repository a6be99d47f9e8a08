// The triangle normal and the segment against a prepared triangle: hits
// from the front, the parallel and back-side misses, the parameter's range
// and clamp, the edge tolerance, the normal written on every path.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>

#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Vec = std::array<float, 4>;
// Checks two guest routines on vectors of four floats: one computes a triangle's normal, the other
// tests a segment against a triangle record with prepared scales. Inputs and outputs live on the
// guest heap and pass through read4 and write4. The segment fixture plants its own limits and
// scales, so the expected parameters follow from those and not from the usual constants. Outputs
// are filled with marker values before each segment call, which shows what a miss leaves alone and
// what is written regardless.
Vec read4(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)}; }
void write4(uint32_t at, const Vec& v) {
    for (uint32_t w = 0; w < 4; w++) wrf(at + 4 * w, v[w]);
}

class TriangleTest : public GuestCodeTest {};

// The result is (b - a) x (c - a), not normalised: edges (2, 0, 0) and (0, 0, 3) give (0, -6, 0).
// Swapping b and c flips the sign.
TEST_F(TriangleTest, Normal) {
    const uint32_t a = heap(16), b = heap(16), c = heap(16), out = heap(16);
    write4(a, {0, 0, 0, 9});
    write4(b, {1, 0, 0, 9});
    write4(c, {0, 1, 0, 9});
    // A nonzero fourth word, as the routine must write 0 there and must not carry over the 9 of
    // the inputs.
    wr32(out + 12, 0x55);
    EXPECT_EQ(GuestCall(0x0003FCA0).ecx(out).args({a, b, c}).pops(12).result(Result::Eax).run().eax, out);
    EXPECT_EQ(read4(out), (Vec{0, 0, 1, 0}));
    GuestCall(0x0003FCA0).ecx(out).args({a, c, b}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(read4(out), (Vec{0, 0, -1, 0}));
    write4(a, {1, 1, 1, 0});
    write4(b, {3, 1, 1, 0});
    write4(c, {1, 1, 4, 0});
    GuestCall(0x0003FCA0).ecx(out).args({a, b, c}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(read4(out), (Vec{0, -6, 0, 0}));
}

class SegmentTriangleTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();  // 1.0 is 1.25
        // These words bound the parameter, from -0.625 to 1.875; the one at 0x00170B40 is the edge
        // tolerance, which each case plants again.
        ImagePlanter().f32(0x00170334, -1.25f).f32(0x00170B48, -0.625f).f32(0x00170B44, 1.875f).f32(0x00170B40, 0.0f);
        tri_ = heap(80);
        write4(tri_, {0, 0, 0, 1});         // A, sA
        write4(tri_ + 0x10, {1, 0, 0, 1});  // B, sB
        // A scale different from B's, so that the normal's fourth component, (1 - 0.5) x 2 = 1, is
        // not zero.
        write4(tri_ + 0x20, {0, 1, 0, 0.5f});  // C, sC
        wrf(tri_ + 0x3C, 2.0f);             // sN
        o_ = heap(16);
        d_ = heap(16);
        t_ = heap(4);
        n_ = heap(16);
    }
    bool run(const Vec& o, const Vec& d) {
        write4(o_, o);
        write4(d_, d);
        // The 99 must survive a miss, while the 7s in the normal must be replaced on hits and
        // misses alike.
        wrf(t_, 99.0f);
        write4(n_, {7, 7, 7, 7});
        // Only the low byte of eax carries the answer, so the rest is masked off.
        return (GuestCall(0x0003FD30).ecx(tri_).args({o_, d_, t_, n_}).pops(16).result(Result::Al).run().eax & 0xFF) != 0;
    }
    uint32_t tri_ = 0, o_ = 0, d_ = 0, t_ = 0, n_ = 0;
};

TEST_F(SegmentTriangleTest, Cases) {
    // With d of -2 in z, a start at height 3 gives 3 x 0.625 = 1.875, which is still a hit but is
    // reported as 1.0; height 3.25 gives 2.03125 and misses. Height 2.2 gives 1.375, also reported
    // as 1.0. A point on an edge passes with tolerance 0 or -0.0625 and fails with 0.0625, so a
    // positive tolerance shrinks the triangle.
    struct Case {
        const char* name;
        Vec o, d;
        float tolerance;
        bool hit;
        float t;
    } cases[] = {
        {"from the front", {0.25f, 0.25f, 1, 1}, {0, 0, -2, 0}, 0, true, 0.625f},
        {"parallel to the plane", {0.25f, 0.25f, 1, 1}, {1, 0, 0, 0}, 0, false, 0},
        {"from the back", {0.25f, 0.25f, -1, 1}, {0, 0, 2, 0}, 0, false, 0},
        // t = 0.625 x the start's height.
        {"parameter below the minimum", {0.25f, 0.25f, -1.25f, 1}, {0, 0, -2, 0}, 0, false, 0},
        {"parameter at the minimum", {0.25f, 0.25f, -1, 1}, {0, 0, -2, 0}, 0, true, -0.625f},
        {"parameter above the maximum", {0.25f, 0.25f, 3.25f, 1}, {0, 0, -2, 0}, 0, false, 0},
        {"parameter at the maximum clamps to 1.0", {0.25f, 0.25f, 3, 1}, {0, 0, -2, 0}, 0, true, 1.0f},
        {"parameter above the clamp threshold becomes exactly 1.0", {0.25f, 0.25f, 2.2f, 1}, {0, 0, -2, 0}, 0, true, 1.0f},
        {"outside the triangle", {0.75f, 0.75f, 1, 1}, {0, 0, -2, 0}, 0, false, 0},
        {"on an edge, tolerance 0", {0.5f, 0, 1, 1}, {0, 0, -2, 0}, 0, true, 0.625f},
        {"on an edge, tolerance above 0", {0.5f, 0, 1, 1}, {0, 0, -2, 0}, 0.0625f, false, 0},
        {"on an edge, tolerance below 0", {0.5f, 0, 1, 1}, {0, 0, -2, 0}, -0.0625f, true, 0.625f},
        {"on the long edge, tolerance above 0", {0.5f, 0.5f, 1, 1}, {0, 0, -2, 0}, 0.0625f, false, 0},
        {"on the third edge, tolerance above 0", {0, 0.5f, 1, 1}, {0, 0, -2, 0}, 0.0625f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePlanter().f32(0x00170B40, c.tolerance);
        EXPECT_EQ(run(c.o, c.d), c.hit);
        // A miss leaves the caller's parameter untouched.
        EXPECT_EQ(rdf(t_), c.hit ? c.t : 99.0f);
        // (B - A) x (C - A) times sN; w = (sB - sC) x sN.
        EXPECT_EQ(read4(n_), (Vec{0, 0, 2, 1}));
    }
}

}  // namespace
