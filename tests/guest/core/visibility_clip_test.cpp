// Box and sphere visibility and the polygon clip, on view records whose
// world data the real frustum routines built (the chosen frustum: near 1,
// far 8, 90 degrees both ways; planes near, far, left, right, top, bottom).
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <limits>
#include <vector>

#include "support/fake_fn.h"
#include "support/unreached_entries.h"
#include "view_record_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class Visibility : public ViewRecordTest {
protected:
    uint32_t built(const float (&rows)[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}) {
        const uint32_t v = chosen();
        world(v, matrix(rows));
        return v;
    }
    uint32_t box(uint32_t view, const float (&lo)[3], const float (&hi)[3], uint32_t* outcode,
                 uint32_t address = 0x000F79C0) {
        const uint32_t l = heap(16), h = heap(16), o = heap(4);
        put4(l, lo[0], lo[1], lo[2], 1);
        put4(h, hi[0], hi[1], hi[2], 1);
        wr32(o, 0xEEEEEEEE);
        GuestCallResult r = GuestCall(address).ecx(view).args({l, h, o}).pops(12).result(Result::Eax).run();
        *outcode = rd32(o);
        return r.eax;
    }
};

TEST_F(Visibility, BoxesBeyondTheBoundsNeverReachThePlanes) {
    const uint32_t v = built();
    FakeFn corner(0x000F7710, 16);
    struct Case {
        float lo[3], hi[3];
        uint32_t outcode;
    } cases[] = {
        {{-1, -4, -1}, {1, 0, 1}, 1},  {{-1, 9, -1}, {1, 10, 1}, 2},  {{-1, 2, 9}, {1, 3, 10}, 4},
        {{9, 2, -1}, {10, 3, 1}, 8},   {{-1, 2, -10}, {1, 3, -9}, 16}, {{-10, 2, -1}, {-9, 3, 1}, 32},
        {{9, -4, 9}, {10, 0, 10}, 13},
    };
    for (const Case& c : cases) {
        uint32_t outcode;
        EXPECT_EQ(box(v, c.lo, c.hi, &outcode), 0u);
        EXPECT_EQ(outcode, c.outcode);
    }
    EXPECT_TRUE(corner.calls.empty());
}

TEST_F(Visibility, BoxClassifications) {
    const uint32_t v = built();
    struct Case {
        const char* name;
        float lo[3], hi[3];
        uint32_t result, outcode;
    } cases[] = {
        {"wholly inside", {-0.5f, 3, -0.5f}, {0.5f, 4, 0.5f}, 2, 0},
        {"touching the near plane from inside", {-0.5f, 1, -0.5f}, {0.5f, 2, 0.5f}, 1, 1},
        {"straddling every plane", {-0.5f, 0.5f, -0.5f}, {0.5f, 9, 0.5f}, 1, 63},
        // Straddles plane 0, inside plane 1, wholly beyond plane 2 (left):
        // the mask of the two planes passed, shifted twice.
        {"outside the left plane after two", {-7.5f, 0.5f, -0.5f}, {-6.5f, 2.5f, 0.5f}, 0, 16},
        {"outside the top plane, the others inside", {-0.5f, 2, 6}, {0.5f, 3, 7}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t outcode;
        EXPECT_EQ(box(v, c.lo, c.hi, &outcode), c.result);
        EXPECT_EQ(outcode, c.outcode);
    }
}

TEST_F(Visibility, OnARecordFromThePerspectiveSetUp) {
    // A quarter-turn opening (tangent about 1 with the planted half-angle
    // factor) from 1 to 8, moved along x.
    const uint32_t v = from_setup(float(std::atan(1.0) / kHalf), 1.0f, 1.0f, 8.0f);
    world(v, identity(100, 0, 0));
    uint32_t outcode;
    EXPECT_EQ(box(v, {99.5f, 3, -0.5f}, {100.5f, 4, 0.5f}, &outcode), 2u);
    EXPECT_EQ(box(v, {99.5f, 0.5f, -0.5f}, {100.5f, 2, 0.5f}, &outcode), 1u);
    EXPECT_EQ(outcode & 1, 1u);
    EXPECT_EQ(box(v, {-0.5f, 3, -0.5f}, {0.5f, 4, 0.5f}, &outcode), 0u);
    EXPECT_EQ(outcode, 32u);  // beyond the view's minimum x
}

TEST_F(Visibility, AnOddZeroMovesTheTouchingBoxInside) {
    // The same touching box is wholly inside when the zero is planted
    // above its far corner's distance (0).
    const uint32_t v = built();
    ImagePlanter().f32(0x18AC58, 0.125f);
    uint32_t outcode;
    EXPECT_EQ(box(v, {-0.5f, 1, -0.5f}, {0.5f, 2, 0.5f}, &outcode), 2u);
    EXPECT_EQ(outcode, 0u);
}

TEST_F(Visibility, BeyondAProjectedOutlineEdgeNearACorner) {
    // A frustum turned about z and x (rows from the 3-4-5 triangle): a box
    // by the edge of the left and top planes passes all six plane tests
    // (straddling planes 1 and 4) and lies beyond an outline edge.
    const uint32_t v = built({0.6f, 0.48f, 0.64f, -0.8f, 0.36f, 0.48f, 0, -0.8f, 0.6f});
    uint32_t outcode;
    EXPECT_EQ(box(v, {-10, -8, 6}, {-8, -6, 8}, &outcode), 0u);
    EXPECT_EQ(outcode, 18u);
    // Without the edge sets the same box counts as partly inside.
    for (uint32_t u = 0; u < 3; u++) wr32(v + 0x1E8 + 124 * u + 120, 0);
    EXPECT_EQ(box(v, {-10, -8, 6}, {-8, -6, 8}, &outcode), 1u);
    EXPECT_EQ(outcode, 18u);
}

TEST_F(Visibility, TheReplacementsForwarderReachesTheBody) {
    const uint32_t v = built();
    EXPECT_EQ(vavodo_lookup(0x000F79C0), &sub_000F79C0);
    const uint32_t l = heap(16), h = heap(16), o = heap(4);
    put4(l, -0.5f, 1, -0.5f, 1);
    put4(h, 0.5f, 2, 0.5f, 1);
    // The body called directly and through the replacement's name agree.
    for (vavodo_fn fn : {&sub_000F79C0_gen, &sub_000F79C0}) {
        wr32(o, 0xEEEEEEEE);
        g_ecx = v;
        vavodo_push32(o);
        vavodo_push32(h);
        vavodo_push32(l);
        vavodo_call(fn, 0x00012345);
        EXPECT_EQ(g_eax, 1u);
        EXPECT_EQ(rd32(o), 1u);
    }
}

TEST_F(Visibility, CornerRoutine) {
    const uint32_t lo = heap(16), hi = heap(16), out = heap(16);
    put4(lo, 1, 2, 3, 4);
    put4(hi, 5, 6, 7, 8);
    for (uint32_t k = 0; k < 10; k++) {
        SCOPED_TRACE(k);
        put4(out, -1, -1, -1, -1);
        GuestCall(0x000F7710).args({k, lo, hi, out}).pops(16).run();
        if (k >= 8) {
            for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(out + 4 * i), -1.0f);
            continue;
        }
        EXPECT_EQ(rdf(out), k & 1 ? 5.0f : 1.0f);
        EXPECT_EQ(rdf(out + 4), k & 2 ? 6.0f : 2.0f);
        EXPECT_EQ(rdf(out + 8), k & 4 ? 7.0f : 3.0f);
        EXPECT_EQ(rdf(out + 12), k == 0 ? 4.0f : k == 7 ? 8.0f : 1.0f);
    }
}

TEST_F(Visibility, Spheres) {
    const uint32_t v = built();
    struct Case {
        float c[3], radius;
        uint8_t al;
        uint32_t edx;
    } cases[] = {
        {{0, 0, 0}, 1, 1, 6},       // exactly at the radius from the near plane
        {{0, 0, 0}, 0.5f, 0, 0},    // beyond it
        {{0, 2, 0}, 0.5f, 1, 6},    // inside
        {{0, 10, 0}, 1, 0, 1},      // beyond the far plane
        {{-10, 4, 0}, 1, 0, 2},     // left
        {{10, 4, 0}, 4, 0, 3},      // right
        {{0, 4, 10}, 1, 0, 4},      // top
        {{0, 4, -10}, 1, 0, 5},     // bottom
        {{std::numeric_limits<float>::quiet_NaN(), 4, 0}, 1, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c[0]);
        const uint32_t centre = heap(16);
        put4(centre, c.c[0], c.c[1], c.c[2], 1);
        GuestCallResult r =
            GuestCall(0x000F7690).ecx(v).args({centre, vavodo_bits(c.radius)}).pops(8).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, c.al);
        EXPECT_EQ(r.edx, c.edx);
        // The signed distance of the rejecting plane from the formula.
        if (c.edx < 6) {
            const uint32_t pl = v + 0x140 + 28 * c.edx;
            const double s = double(rdf(pl)) * c.c[0] +
                             (double(rdf(pl + 16)) + double(c.c[2]) * rdf(pl + 8) + double(c.c[1]) * rdf(pl + 4));
            EXPECT_GT(s, c.radius);
        }
    }
}

TEST_F(Visibility, SphereSumIsFormedInDouble) {
    // One plane whose float sum would round to the radius: the double sum
    // lies above it.
    const uint32_t v = record(), centre = heap(16);
    for (uint32_t k = 0; k < 6; k++) put4(v + 0x140 + 28 * k, 0, 0, 0, 0);
    put4(v + 0x140, 1, 0, 0, 0);
    wrf(v + 0x140 + 16, 1.0f);
    put4(centre, 1.0e-8f, 0, 0, 1);  // s = 1e-8 + 1: 1.0 in float, above 1.0 in double
    GuestCallResult r =
        GuestCall(0x000F7690).ecx(v).args({centre, vavodo_bits(1.0f)}).pops(8).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 0u);
    EXPECT_EQ(r.edx, 0u);
}

using VisibilityDeathTest = Visibility;

TEST_F(VisibilityDeathTest, TheSphereTestsInnerEntriesAreUnreached) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    expect_unreached({0x000F76B5, 0x000F76EE});
}

class PolygonClip : public ViewRecordTest {
protected:
    uint32_t v_ = 0, list_ = 0, cut_ = 0;
    void SetUp() override {
        ViewRecordTest::SetUp();
        v_ = chosen();
        world(v_, identity());
        list_ = heap(16 * 16);
        cut_ = heap(4);
    }
    void points(const std::vector<std::array<float, 3>>& p) {
        for (uint32_t i = 0; i < p.size(); i++) put4(list_ + 16 * i, p[i][0], p[i][1], p[i][2], 1);
    }
    uint32_t clip(uint32_t count) {
        wr8(cut_, 0xEE);
        return GuestCall(0x000F7DD0).ecx(v_).args({count, list_, cut_}).pops(12).result(Result::Eax).run().eax;
    }
};

TEST_F(PolygonClip, WhollyInsideComesBackInItsFirstOrder) {
    points({{0, 3, 0}, {1, 4, 0}, {-1, 4, 0.5f}});
    EXPECT_EQ(clip(3), 3u);
    EXPECT_EQ(rdf(list_), 0.0f);
    EXPECT_EQ(rdf(list_ + 4), 3.0f);
    EXPECT_EQ(rdf(list_ + 16), 1.0f);
    EXPECT_EQ(rdf(list_ + 32 + 8), 0.5f);
    EXPECT_EQ(rd8(cut_), 0);
    EXPECT_EQ(rd8(v_ + 0x40D), 0);
    EXPECT_EQ(rd32(v_ + 0x364), 3u);
}

TEST_F(PolygonClip, WhollyOutsidePlaneTwoEndsThere) {
    points({{-7, 2, 0}, {-6, 2.5f, 0}, {-7, 3, 0.5f}});
    EXPECT_EQ(clip(3), 0u);
    EXPECT_EQ(rd32(v_ + 0x364), 0u);
    // Passes 0 and 1 kept all three points (each output starts with its
    // source's point 1); pass 2 wrote nothing into the record's buffer.
    EXPECT_EQ(rd32(v_ + 0x368), v_ + 0x36C);
    EXPECT_EQ(rdf(list_), -7.0f);
    EXPECT_EQ(rdf(list_ + 4), 3.0f);
    EXPECT_EQ(rd8(cut_), 0);
}

TEST_F(PolygonClip, ACutByPlaneZeroIsReported) {
    points({{0, 0.5f, 0}, {0.5f, 3, 0}, {-0.5f, 3, 0}});
    EXPECT_EQ(clip(3), 4u);
    EXPECT_EQ(rd8(cut_), 1);
    EXPECT_EQ(rd8(v_ + 0x40D), 1);
    // Two crossings on y = 1 and the two points inside.
    int on_plane = 0;
    for (uint32_t i = 0; i < 4; i++) on_plane += rdf(list_ + 16 * i + 4) == 1.0f;
    EXPECT_EQ(on_plane, 2);
}

TEST_F(PolygonClip, ACutByAnotherPlaneIsNot) {
    points({{0, 4, 0}, {6, 4.5f, 0}, {0, 5, 0}});  // beyond the right plane x = y at one corner
    EXPECT_EQ(clip(3), 4u);
    EXPECT_EQ(rd8(cut_), 0);
    EXPECT_EQ(rd8(v_ + 0x40D), 0);
    for (uint32_t i = 0; i < 4; i++) EXPECT_LE(rdf(list_ + 16 * i), rdf(list_ + 16 * i + 4) + 1e-6f);
}

TEST_F(PolygonClip, ASliverOfTwoPointsIsDropped) {
    // Two corners on the near plane, the third outside it: the near pass
    // keeps the two on the plane only. A crossing at an edge's start (its
    // parameter 0) is added only above the zero: the image's zero here.
    ImagePlanter::natural().f32(0x18AC58, 0.0f);
    points({{-0.5f, 1, 0}, {0.5f, 1, 0}, {0, 0.5f, 0}});
    EXPECT_EQ(clip(3), 0u);
    EXPECT_EQ(rd32(v_ + 0x364), 0u);
}

TEST_F(PolygonClip, CountsBelowThreeAndAboveTheBuffersRoom) {
    points({{0, 3, 0}, {1, 4, 0}, {-1, 4, 0.5f}, {0, 5, 0}, {0.5f, 5, 0}, {0, 6, 0}});
    EXPECT_EQ(clip(0), 0u);
    EXPECT_EQ(rd32(v_ + 0x364), 0u);
    EXPECT_EQ(clip(1), 0u);
    EXPECT_EQ(rd32(v_ + 0x364), 0u);
    // Two points inside come through every plane, and are then too few.
    EXPECT_EQ(clip(2), 0u);
    EXPECT_EQ(rd32(v_ + 0x364), 0u);
    // Six points could overrun the record's ten-point buffer: refused,
    // nothing written.
    std::vector<uint32_t> before;
    for (uint32_t a = v_ + 0x36C; a < v_ + 0x410; a += 4) before.push_back(rd32(a));
    for (uint32_t i = 0; i < 6; i++) wr32(v_ + 0x36C + 4 * i, 0x5A5A5A5A);
    wr32(v_ + 0x364, 9);
    wr32(v_ + 0x368, 0x1234);
    EXPECT_EQ(clip(6), 0u);
    EXPECT_EQ(rd32(v_ + 0x364), 0u);
    EXPECT_EQ(rd32(v_ + 0x368), 0x1234u);
    EXPECT_EQ(rd8(cut_), 0xEE);
    EXPECT_EQ(rd32(v_ + 0x36C), 0x5A5A5A5Au);
    EXPECT_EQ(rdf(list_ + 16 * 5 + 4), 6.0f);
    // Five points still clip.
    EXPECT_EQ(clip(5), 5u);
}

}  // namespace
