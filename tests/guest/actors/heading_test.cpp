// The heading helpers: the point along a heading through the real rotation
// and transform routines, the cone test with the heading routine faked and
// the half turn and zero planted odd (one wrap each way, the strict
// tolerance), and the segment crossing (inside, touching ends, just past an
// end, outside, parallel and vertical segments).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "game_bodies.h"
#include "support/unreached_entries.h"
#include "guest/actors/heading.h"
#include "runtime/guest_math.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

constexpr float kHalf = 3.0f;  // the half turn, planted odd

// The planted half turn replaces pi for the cone test's wraps, so the full turn there is 6.0. The
// point test uses real radians.
class Heading : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter().f32(kHalfTurn, kHalf);
    }
    uint32_t point(float x, float y, float z = 0.0f, float w = 1.0f) {
        const uint32_t p = heap(16);
        wrf(p, x);
        wrf(p + 4, y);
        wrf(p + 8, z);
        wrf(p + 12, w);
        return p;
    }
    // The output goes in esi and the input in edi, with distance and heading on the stack. The
    // routine leaves its arguments for the caller to pop.
    uint32_t along(uint32_t out, uint32_t in, float d, float h) {
        g_esi = out;
        g_edi = in;
        return GuestCall(0x000B6090).args({vavodo_bits(d), vavodo_bits(h)}).pops(0).result(Result::Eax).run().eax;
    }
};

TEST_F(Heading, PointAlongAHeading) {
    const uint32_t in = point(10.0f, 20.0f, 30.0f, 7.0f), out = heap(16);
    // At distance 0 the position is copied but w becomes 1.0, not the input's 7.0.
    EXPECT_EQ(along(out, in, 0.0f, 1.0f), out);
    EXPECT_EQ(g_esi, out);
    EXPECT_EQ(g_edi, in);
    EXPECT_EQ(rdf(out), 10.0f);
    EXPECT_EQ(rdf(out + 4), 20.0f);
    EXPECT_EQ(rdf(out + 8), 30.0f);
    EXPECT_EQ(rdf(out + 12), 1.0f);
    // Heading 0 points along positive y, so 20 + 100 = 120 and x stays.
    along(out, in, 100.0f, 0.0f);
    EXPECT_EQ(rdf(out), 10.0f);
    EXPECT_EQ(rdf(out + 4), 120.0f);
    EXPECT_EQ(rdf(out + 8), 30.0f);
    const float pi = 3.14159265f;
    for (float h : {pi / 2, pi, -pi / 2, 0.5f}) {
        SCOPED_TRACE(h);
        along(out, in, 100.0f, h);
        // A positive heading turns towards negative x: at pi / 2 the point is near (-90, 20). The
        // tolerance allows for single-precision rounding.
        EXPECT_NEAR(rdf(out), 10.0 - 100.0 * std::sin(h), 1e-4);
        EXPECT_NEAR(rdf(out + 4), 20.0 + 100.0 * std::cos(h), 1e-4);
        EXPECT_EQ(rdf(out + 8), 30.0f);  // the height is kept
        EXPECT_EQ(rdf(out + 12), 1.0f);
    }
}

TEST_F(Heading, ConeTest) {
    const uint32_t a = point(1.0f, 2.0f), b = point(4.0f, 8.0f);
    double answer = 0;
    FakeFn heading(0x000189F0, 0);
    // The faked heading is returned on the floating-point stack. The answer is captured by
    // reference, so each case sets its own.
    heading.args(2).body([&](const FakeCall&) { vavodo_fpush(answer); });
    // The faked heading less h is wrapped by at most one full turn and must be under the
    // tolerance. So 1.3 - 1.0 = 0.3 passes 0.4, and 0.5 fails 0.5. A difference of 0.1 is under
    // the planted 0.125 and becomes -0.1, which passes even a tolerance of 0.05.
    const struct {
        const char* what;
        double a;
        float h, tolerance;
        uint32_t result;
    } cases[] = {
        {"inside", 1.3, 1.0f, 0.4f, 1},
        {"at the tolerance", 1.5, 1.0f, 0.5f, 0},
        {"tolerance 0", 1.0, 1.0f, 0.0f, 0},
        // Below the game's zero (planted 0.125) the difference is negated.
        {"0.1: negated", 1.1, 1.0f, 0.05f, 1},
        {"-0.2: made positive", 0.8, 1.0f, 0.25f, 1},
        {"-0.2 outside", 0.8, 1.0f, 0.15f, 0},
        {"one wrap down", 5.5, 0.0f, 0.6f, 1},  // 5.5 - 6 = -0.5: 0.5
        {"one wrap up", -5.5, 0.0f, 0.6f, 1},
        {"beyond three half turns", 10.0, 0.0f, 3.5f, 0},  // 10 - 6 = 4 stays 4
        {"beyond them, wide", 10.0, 0.0f, 4.5f, 1},
        {"not a number", std::nan(""), 0.0f, 100.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer = c.a;
        const uint32_t r = GuestCall(0x000B7120)
                               .eax(a)
                               .ecx(b)
                               .args({vavodo_bits(c.h), vavodo_bits(c.tolerance)})
                               .pops(0)
                               .result(Result::Eax)
                               .run()
                               .eax;
        EXPECT_EQ(r, c.result);
    }
    ASSERT_FALSE(heading.calls.empty());
    // The heading routine is given minus the half turn and the full turn, both worked out from the
    // planted 3.0.
    EXPECT_EQ(heading.calls[0].args, (std::vector<uint32_t>{vavodo_bits(-3.0f), vavodo_bits(6.0f)}));
}

TEST_F(Heading, SegmentCrossing) {
    // The meeting point is that of the endless lines, and the flag tells whether it lies on both
    // segments. With P ending at 1.75 the lines y = x and y = 4 - x still meet at (2, 2), but the
    // flag is 0. Parallel or vertical segments give no finite point.
    const struct {
        const char* what;
        float p0x, p0y, p1x, p1y, q0x, q0y, q1x, q1y;
        uint32_t inside;
        float x, y;  // NaN: not finite
    } cases[] = {
        {"crossing", 0, 0, 4, 4, 0, 4, 4, 0, 1, 2, 2},
        {"reversed ends", 4, 4, 0, 0, 4, 0, 0, 4, 1, 2, 2},
        {"touching ends", 0, 0, 2, 2, 2, 2, 4, 0, 1, 2, 2},
        {"just past P's end", 0, 0, 1.75f, 1.75f, 0, 4, 4, 0, 0, 2, 2},
        {"just past Q's end", 0, 0, 4, 4, 0, 4, 1.75f, 2.25f, 0, 2, 2},
        {"parallel", 0, 0, 1, 1, 0, 1, 1, 2, 0, NAN, NAN},
        {"vertical", 1, 0, 1, 5, 0, 4, 4, 0, 0, NAN, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // P's ends have different heights, 9 and 5, so the result shows which end it was taken
        // from.
        const uint32_t p0 = point(c.p0x, c.p0y, 9.0f), p1 = point(c.p1x, c.p1y, 5.0f), q0 = point(c.q0x, c.q0y),
                       q1 = point(c.q1x, c.q1y), out = heap(16);
        g_esi = p1;
        g_edi = q1;
        g_ebx = out;
        const GuestCallResult r = GuestCall(0x000B61B0).ecx(p0).edx(q0).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax & 0xFF, c.inside);
        EXPECT_EQ(g_esi, p1);
        EXPECT_EQ(g_ebx, out);
        // Compared as bit patterns, so the check also holds when a coordinate is not a number.
        EXPECT_EQ(r.ecx, rd32(out));
        EXPECT_EQ(r.edx, rd32(out + 4));
        if (std::isnan(c.x)) {
            // One coordinate that is not finite is enough.
            EXPECT_FALSE(std::isfinite(rdf(out)) && std::isfinite(rdf(out + 4)));
        } else {
            EXPECT_EQ(rdf(out), c.x);
            EXPECT_EQ(rdf(out + 4), c.y);
        }
        EXPECT_EQ(rdf(out + 8), 5.0f);  // P's second end's height
        EXPECT_EQ(rdf(out + 12), 1.0f);
    }
}

// GoogleTest runs suites whose names end in DeathTest before the others, hence the separate name.
class HeadingDeathTest : public Heading {};

TEST_F(HeadingDeathTest, InnerEntryIsUnreached) {
    expect_unreached({0x000B6284});
}

}  // namespace
