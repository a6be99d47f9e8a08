// Clipping a segment to a plane and the moving sphere against an upright
// cylinder: the outcomes of the clip, the height band, the point test of a
// path without horizontal extent and the fraction past the path's end.
#include <gtest/gtest.h>

#include <cmath>

#include "collision_fixture.h"
#include "support/guest_call.h"
#include "support/page_zero.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace collision_test;

constexpr uint32_t kClip = 0x000DE150, kCylinder = 0x000DF430;

class CylinderSweep : public CollisionTest {
protected:
    // eax = count; the two output slots start as the sentinel.
    uint32_t clip(const Vec4f& normal, float d, const Vec4f& start, const Vec4f& end, uint32_t out) {
        const uint32_t segment = heap(32);
        render::collide::store_vec4(segment, start);
        render::collide::store_vec4(segment + 16, end);
        return GuestCall(kClip).args({vec(normal), vavodo_bits(d), segment, out}).pops(0).result(Result::Eax).run().eax;
    }
    void expect_vec(uint32_t p, const Vec4f& v) {
        EXPECT_EQ(rdf(p), v.x);
        EXPECT_EQ(rdf(p + 4), v.y);
        EXPECT_EQ(rdf(p + 8), v.z);
        EXPECT_EQ(rdf(p + 12), v.w);
    }
    // Limits {0, 2, 1} around the z axis; the sphere's radius `r`.
    uint8_t sweep(const Vec4f& start, const Vec4f& motion, float r, uint32_t out) {
        const uint32_t limits = heap(16);
        wrf(limits, 0.0f);
        wrf(limits + 4, 2.0f);
        wrf(limits + 8, 1.0f);
        wrf(limits + 12, 1.0f);
        g_esi = limits;
        g_edi = vec({0, 0, 0, 1});
        return GuestCall(kCylinder).eax(vec(start)).ecx(vec(motion)).args({vavodo_bits(r), kUntouched, out})
                   .pops(0).result(Result::Al).run().eax & 0xFF;
    }
};

// The plane z >= Z (normal up, d = 0); Z = 0.125 and J = 1.25 planted.
// The crossing point is where z is 0, the front test asks z >= Z.
TEST_F(CylinderSweep, ClipOutcomes) {
    const Vec4f up{0, 0, 1, 1};
    struct Case {
        const char* name;
        Vec4f start, end;
        uint32_t count;
        Vec4f first, second;
    } cases[] = {
        {"both in front", {1, 2, 1, 1}, {3, 2, 2, 1}, 2, {1, 2, 1, 1}, {3, 2, 2, 1}},
        {"start in front, crossing: end not examined", {1, 2, 1, 1}, {3, 2, -1, 3}, 2, {1, 2, 1, 1}, {2, 2, 0, 2}},
        {"start behind, crossing, end in front", {1, 2, -1, 1}, {3, 2, 1, 1}, 2, {2, 2, 0, 1}, {3, 2, 1, 1}},
        {"start behind, no crossing, end in front", {1, 2, 0.1f, 1}, {3, 2, 2, 1}, 1, {3, 2, 2, 1}, {}},
        {"both behind", {1, 2, -1, 1}, {3, 2, -2, 1}, 0, {}, {}},
        {"crossing in range, end behind", {1, 2, -1, 1}, {3, 2, 0.0625f, 1}, 1, {static_cast<float>(1.0 + 1.0 / 1.0625 * 2.0), 2, 0, 1}, {}},
        {"crossing at t = Z, start in front", {1, 2, 0.25f, 1}, {3, 2, -1.75f, 1}, 2, {1, 2, 0.25f, 1}, {1.25f, 2, 0, 1}},
        {"crossing at t = J, beyond the end", {1, 2, -1.25f, 1}, {3, 2, -0.25f, 1}, 1, {3.5f, 2, 0, 1}, {}},
        {"crossing just past J", {1, 2, -1.2578125f, 1}, {3, 2, -0.2578125f, 1}, 0, {}, {}},
        // n.dir = 0.125 = Z: counted as lying in the plane, never split.
        {"direction along the plane by the planted Z", {1, 2, -0.0625f, 1}, {3, 2, 0.0625f, 1}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t out = slot(8);
        EXPECT_EQ(clip(up, 0, c.start, c.end, out), c.count);
        if (c.count > 0) expect_vec(out, c.first);
        if (c.count > 1) expect_vec(out + 16, c.second);
        for (uint32_t i = 16 * c.count; i < 32; i += 4) EXPECT_EQ(rd32(out + i), kUntouched);
    }
}

// With Z at 0 a start on the plane is in front and crosses at t = 0: the
// start comes out twice.
TEST_F(CylinderSweep, CrossingAtTheStartGivesTheStartTwice) {
    ImagePlanter::natural().f32(kZ, 0.0f);  // a crossing at t = 0 passes the t >= Z test only with Z = 0
    const uint32_t out = slot(8);
    EXPECT_EQ(clip({0, 0, 1, 1}, 0, {1, 2, 0, 1}, {3, 2, -1, 1}, out), 2u);
    expect_vec(out, {1, 2, 0, 1});
    expect_vec(out + 16, {1, 2, 0, 1});
}

// Cylinder from z 0 to 2, radius 1, about the z axis; Z, J and K odd.
TEST_F(CylinderSweep, SweepOutcomes) {
    struct Case {
        const char* name;
        Vec4f start, motion;
        float r;
        uint8_t al;
        bool written;
        long double t;
    } cases[] = {
        {"above the band", {-3, 0, 3, 1}, {4, 0, 0, 0}, 0.5f, 0, false, 0},
        {"below the band", {-3, 0, -1, 1}, {4, 0, 0, 0}, 0.5f, 0, false, 0},
        // p = (3, 0), v = (-4, 0): a 16, b -24, c 9 - 2.25; the earlier root.
        {"side approach", {-3, 0, 1, 1}, {4, 0, 0, 0}, 0.5f, 1, true, (24 - std::sqrt(90.0L)) * 1.25L / 32},
        // p = (5.5, 0), R = 2: a 16, b -44, c 26.25, D 46: t past J, still written.
        {"contact past J", {-5.5f, 0, 1, 1}, {4, 0, 0, 0}, 1, 0, true, (44 - std::sqrt(46.0L)) * 1.25L / 32},
        // Horizontal extent 0.25^2 + 0.25^2 = Z: the point test decides.
        {"no horizontal extent, near the axis", {0.5f, 0, 1, 1}, {0.25f, 0.25f, 0.5f, 0}, 0.5f, 1, true, 0},
        {"no horizontal extent, outside the radius", {1.5f, 0, 1, 1}, {0.25f, 0.25f, 0.5f, 0}, 0.5f, 0, false, 0},
        // The band clip leaves one point (the end's value 0.05 is below Z):
        // the point test at the crossing, 0.5 from the axis.
        {"one point left in the band", {0.5f, 0, -3, 1}, {0, 0, 2.55f, 0}, 0.5f, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t out = slot();
        EXPECT_EQ(sweep(c.start, c.motion, c.r, out), c.al);
        if (c.written) EXPECT_NEAR(rdf(out), c.t, 2e-6L);
        else EXPECT_EQ(rd32(out), kUntouched);
    }
}

TEST_F(CylinderSweep, NullPointersTrap) {
    EXPECT_PAGE_ZERO_TRAP(GuestCall(kClip).args({vec({0, 0, 1, 1}), 0, 0, slot(8)}).pops(0).result(Result::Eax).run());
    EXPECT_DEATH(
        {
            g_esi = 0;
            g_edi = vec({0, 0, 0, 1});
            GuestCall(kCylinder).eax(vec({0, 0, 1, 1})).ecx(vec({1, 0, 0, 0})).args({0, 0, slot()}).pops(0)
                .result(Result::Al).run();
        },
        "");
}

}  // namespace
