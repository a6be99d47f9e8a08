// The view record's frustum: the set-up from the perspective parameters,
// the clip and edge steps, the pair call, the world corners, bounds, planes
// and projected edges, and the frustum of a screen window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/fake_fn.h"
#include "view_record_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

float f32(double v) { return static_cast<float>(v); }

class ViewFrustum : public ViewRecordTest {};

// Openings whose tangent is known: tan(k fov) = 0, 0.75 (the 3-4-5
// triangle) and 1 (a quarter turn), with the planted half-angle factor k.
TEST_F(ViewFrustum, SetUpWritesTheNinePoints) {
    struct Case {
        const char* name;
        float fov, aspect, near, far;
        float hn, wn, hf, wf, centre;
    } cases[] = {
        {"tangent 0; near = far puts the centre at near", 0.0f, 1.5f, 2.0f, 2.0f, 0, 0, 0, 0, 2.0f},
        {"tangent 3/4", f32(std::atan(0.75) / kHalf), 1.5f, 4.0f, 12.0f, 3.0f, 4.5f, 9.0f, 13.5f, 9.0f},
        {"tangent 1", f32(std::atan(1.0) / kHalf), 1.25f, 0.5f, 100.0f, 0.5f, 0.625f, 100.0f, 125.0f, 62.6875f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t v = record();
        GuestCall(0x000F6630)
            .ecx(v)
            .args({vavodo_bits(c.fov), vavodo_bits(c.aspect), vavodo_bits(c.near), vavodo_bits(c.far)})
            .pops(16)
            .run();
        const float want[9][3] = {{-c.wn, c.near, c.hn}, {c.wn, c.near, c.hn}, {c.wn, c.near, -c.hn},
                                  {-c.wn, c.near, -c.hn}, {-c.wf, c.far, c.hf}, {c.wf, c.far, c.hf},
                                  {c.wf, c.far, -c.hf},   {-c.wf, c.far, -c.hf}, {0, c.centre, 0}};
        for (uint32_t k = 0; k < 9; k++) {
            SCOPED_TRACE(k);
            for (uint32_t i = 0; i < 3; i++) EXPECT_NEAR(rdf(v + 16 * k + 4 * i), want[k][i], 1e-6 * c.far);
            EXPECT_EQ(rdf(v + 16 * k + 4), want[k][1]) << "depths are exact";
            EXPECT_EQ(rdf(v + 16 * k + 12), 1.0f);
        }
        EXPECT_EQ(rdf(v + 0x35C), c.fov);
        EXPECT_EQ(rdf(v + 0x360), c.aspect);
    }
}

// The clip and edge steps against the plane y = 4 (inner side y > 4 as the
// clip routine hands it over: normal (0, 1, 0) times the sign -1 ... here
// given directly), on one table of edges.
TEST_F(ViewFrustum, ClipAndEdgeStepsOnEveryKindOfEdge) {
    ImagePlanter().f32(0x170B48, -0.25f);  // keep threshold
    struct Case {
        const char* name;
        float p0[3], p1[3];
        float sign;
        int crossings;
        float cross_y;
        bool kept;
        float zero = kZero, unit = 1.0f;
    } cases[] = {
        {"parallel", {0, 5, 0}, {3, 5, 0}, -1, 0, 0, true},
        {"parallel, at a zero of 0.0", {0, 5, 0}, {3, 5, 0}, -1, 0, 0, true, 0.0f},
        {"wholly inside", {0, 5, 0}, {0, 6, 0}, -1, 0, 0, true},
        {"inside to outside", {0, 6, 0}, {0, 2, 0}, -1, 1, 4, false},
        {"outside to inside", {0, 2, 0}, {0, 6, 0}, -1, 1, 4, true},
        // The parameter at p0 is 0 and at p1 1: a crossing only strictly
        // between the zero and the unit.
        {"crossing at p0, above the planted zero", {0, 4, 0}, {0, 2, 0}, -1, 1, 4, false},
        {"crossing at p0, at a zero of 0.0", {0, 4, 0}, {0, 2, 0}, -1, 0, 0, false, 0.0f},
        {"crossing at p1", {0, 6, 0}, {0, 4, 0}, -1, 0, 0, true},
        {"crossing at p1, below an odd unit", {0, 6, 0}, {0, 4, 0}, -1, 1, 4, true, kZero, 1.25f},
        {"end below the keep threshold", {0, 5, 0}, {0, 3.5f, 0}, -1, 1, 4, false},
        {"end within the keep threshold", {0, 5, 0}, {0, 3.75f, 0}, -1, 1, 4, true},
        {"odd sign factor", {0, 6, 0}, {0, 2, 0}, -0.5f, 1, 5, false},
    };
    for (bool edge : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(edge);
            ImagePlanter().f32(0x170334, c.sign);
            (c.zero == 0 ? ImagePlanter::natural() : ImagePlanter()).f32(0x18AC58, c.zero);
            (c.unit == 1 ? ImagePlanter::natural() : ImagePlanter()).f32(0x18AC38, c.unit);
            const uint32_t v = record(), n = heap(16), p0 = heap(16), p1 = heap(16), out = heap(64);
            put4(n, 0, 1, 0, 0);
            put4(p0, c.p0[0], c.p0[1], c.p0[2], 7);
            put4(p1, c.p1[0], c.p1[1], c.p1[2], 9);
            for (uint32_t i = 0; i < 16; i++) wr32(out + 4 * i, 0xDDDDDDDD);
            wr32(v + 0x368, out);
            wr32(v + 0x364, 5);
            GuestCall(edge ? 0x000F7D20 : 0x000F7840)
                .ecx(v)
                .args({n, vavodo_bits(-4.0f), p0, p1})
                .pops(16)
                .run();
            const uint32_t added = c.crossings + (edge && c.kept ? 1 : 0);
            EXPECT_EQ(rd32(v + 0x364), 5 + added);
            EXPECT_EQ(rd32(v + 0x368), out + 16 * added);
            EXPECT_EQ(rd8(v + 0x40C), c.crossings);
            uint32_t at = out;
            if (c.crossings) {
                EXPECT_EQ(rdf(at), 0.0f);
                EXPECT_EQ(rdf(at + 4), c.cross_y);
                EXPECT_EQ(rdf(at + 8), 0.0f);
                EXPECT_EQ(rd32(at + 12), 0xDDDDDDDDu);  // three floats only
                at += 16;
            }
            if (edge && c.kept) {
                for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(at + 4 * i), rd32(p1 + 4 * i));
                at += 16;
            }
            EXPECT_EQ(rd32(at), 0xDDDDDDDDu);
        }
    }
}

TEST_F(ViewFrustum, ThePlainReturnsInsideTheClipStepPopOnlyTheirReturn) {
    for (uint32_t entry : {0x000F7846u, 0x000F784Au, 0x000F784Eu}) {
        const uint32_t v = record();
        GuestCall(entry).ecx(v).args({1, 2, 3, 4}).pops(0).run();
        EXPECT_EQ(rd32(v + 0x364), 0u);
    }
}

TEST_F(ViewFrustum, PairCallRunsTheWorldFrustumThenTheEdges) {
    std::vector<std::pair<uint32_t, uint32_t>> order;
    FakeFn corners(0x000F6D80, 4), edges(0x000F7250, 0);
    corners.body([&](const FakeCall& c) { order.push_back({0x6D80, c.ecx}); g_ecx = 0x1234; });
    edges.body([&](const FakeCall& c) {
        order.push_back({0x7250, c.ecx});
        EXPECT_EQ(rd32(c.esp + 8), 0x5150u);  // the pair call's own argument, still there
    });
    GuestCall(0x000F79A0).ecx(0x7000).args({0x5150}).pops(4).run();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], std::make_pair(0x6D80u, 0x7000u));
    EXPECT_EQ(order[1], std::make_pair(0x7250u, 0x7000u));
    EXPECT_EQ(corners.calls[0].arg(0), 0x5150u);
}

TEST_F(ViewFrustum, WorldCornersBoundsCentreAndPlanes) {
    for (float tx : {0.0f, 16.0f}) {
        SCOPED_TRACE(tx);
        const uint32_t v = chosen();
        world(v, identity(tx, -2, 0.5f));
        for (uint32_t k = 0; k < 9; k++) {
            const uint32_t w = k < 8 ? v + 0xB0 + 16 * k : v + 0x130;
            EXPECT_EQ(rdf(w), rdf(v + 16 * k) + tx) << k;
            EXPECT_EQ(rdf(w + 4), rdf(v + 16 * k + 4) - 2) << k;
            EXPECT_EQ(rdf(w + 8), rdf(v + 16 * k + 8) + 0.5f) << k;
            EXPECT_EQ(rdf(w + 12), 1.0f);
        }
        const float lo[4] = {-8 + tx, -1, -7.5f, 1}, hi[4] = {8 + tx, 6, 8.5f, 1};
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(rdf(v + 0x90 + 4 * i), lo[i]);
            EXPECT_EQ(rdf(v + 0xA0 + 4 * i), hi[i]);
        }
        // Near and far are axis planes; the sides lie at 45 degrees. The
        // distances from a point known to lie on each plane: y = 1 - 2 on
        // the near one, y = 8 - 2 on the far one, and the apex (tx, -2, 0.5)
        // on the four sides.
        const float r = 0.70710677f;
        const float n[6][3] = {{0, -1, 0}, {0, 1, 0}, {-r, -r, 0}, {r, -r, 0}, {0, -r, r}, {0, -r, -r}};
        const double d[6] = {-1, -6, r * (tx - 2.0), -r * (tx + 2.0), -2.5 * r, -1.5 * r};
        const uint32_t near_far[6][2] = {{2, 0}, {0, 2}, {3, 0}, {2, 1}, {2, 4}, {6, 0}};
        for (uint32_t k = 0; k < 6; k++) {
            SCOPED_TRACE(k);
            const uint32_t pl = v + 0x140 + 28 * k;
            for (uint32_t i = 0; i < 3; i++) EXPECT_NEAR(rdf(pl + 4 * i), n[k][i], 1e-6);
            EXPECT_EQ(rd32(pl + 12), 0u);
            EXPECT_NEAR(rdf(pl + 16), d[k], 1e-5);
            if (tx == 0) {
                EXPECT_EQ(rd32(pl + 20), near_far[k][0]);
                EXPECT_EQ(rd32(pl + 24), near_far[k][1]);
            }
        }
        EXPECT_EQ(rdf(v + 0x140 + 16), -1.0f);  // the near plane y = 1, moved by -2
    }
}

TEST_F(ViewFrustum, NaNCornersLeaveBoundsAndStalePlaneIndices) {
    const uint32_t v = chosen();
    wrf(v + 64, std::numeric_limits<float>::quiet_NaN());  // point 4, the far plane's first corner
    for (uint32_t k = 0; k < 6; k++) {
        wr32(v + 0x140 + 28 * k + 20, 77);
        wr32(v + 0x140 + 28 * k + 24, 78);
    }
    world(v, identity());
    // Corner 4 is NaN in every component; the bounds come from the others.
    const float lo[3] = {-8, 1, -8}, hi[3] = {8, 8, 8};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(rdf(v + 0x90 + 4 * i), lo[i]);
        EXPECT_EQ(rdf(v + 0xA0 + 4 * i), hi[i]);
    }
    EXPECT_TRUE(std::isnan(rdf(v + 0x140 + 28 + 16)));  // the far plane's distance
    EXPECT_EQ(rd32(v + 0x140 + 28 + 20), 77u);
    EXPECT_EQ(rd32(v + 0x140 + 28 + 24), 78u);
    EXPECT_EQ(rd32(v + 0x140 + 20), 2u);  // the near plane is whole
}

TEST_F(ViewFrustum, ProjectedEdgeSets) {
    const uint32_t v = chosen();
    for (uint32_t u = 0; u < 3; u++) wr32(v + 0x1E8 + 124 * u + 96, 99);
    world(v, identity());
    // Per projection the four outline edges of the trapezoid, in table order.
    const uint32_t counts[3] = {4, 4, 4};
    const uint32_t indices[3][4] = {{2, 0, 2, 6}, {0, 0, 4, 1}, {2, 0, 2, 3}};
    for (uint32_t u = 0; u < 3; u++) {
        SCOPED_TRACE(u);
        const uint32_t set = v + 0x1E8 + 124 * u;
        ASSERT_EQ(rd32(set + 120), counts[u]);
        for (uint32_t j = 0; j < counts[u]; j++)
            EXPECT_EQ(rd32(set + 96 + 4 * j), indices[u][j])
                << j << " line " << rdf(set + 16 * j) << " " << rdf(set + 16 * j + 4) << " " << rdf(set + 16 * j + 8);
        // Each line has the centre on its non-positive side.
        const uint32_t a = rd32(0x184A6C + 8 * u), b = rd32(0x184A6C + 8 * u + 4);
        for (uint32_t j = 0; j < counts[u]; j++) {
            const uint32_t line = set + 16 * j;
            const double s = double(rdf(line + 8)) + double(rdf(line + 4)) * rdf(v + 0x130 + 4 * b) +
                             double(rdf(line)) * rdf(v + 0x130 + 4 * a);
            EXPECT_LE(s, 0.0) << j;
        }
    }
    // The far line of projection 1 came out (1, +0, -8) and was flipped:
    // the zero's sign bit shows.
    const uint32_t far_line = v + 0x1E8 + 124;
    EXPECT_EQ(rdf(far_line), 1.0f);
    EXPECT_EQ(rd32(far_line + 4), 0x80000000u);
    EXPECT_EQ(rdf(far_line + 8), -8.0f);
}

TEST_F(ViewFrustum, AnOddUnitMakesEveryEdgeAnOutlineAndKeepsTheFirstSix) {
    const uint32_t v = chosen();
    const uint32_t m = identity();
    GuestCall(0x000F6D80).ecx(v).args({m}).pops(4).run();
    ImagePlanter().f32(0x18AC38, 1.25f).f32(0x170334, -1.25f);  // no sign factor equals +-1.0 now
    GuestCallResult r = GuestCall(0x000F7250).ecx(v).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 3u);
    for (uint32_t u = 0; u < 3; u++) EXPECT_EQ(rd32(v + 0x1E8 + 124 * u + 120), 6u);
    // Projection 0, edge 0 (corners 0 and 1) collapses to a point: zero
    // line, lc 0, and corner 0 as every value ties at 0.
    const uint32_t line = v + 0x1E8;
    EXPECT_EQ(rdf(line), 0.0f);
    EXPECT_EQ(rdf(line + 4), 0.0f);
    EXPECT_EQ(rdf(line + 8), 0.0f);
    EXPECT_EQ(rd32(v + 0x1E8 + 96), 0u);
    // Edges 1 and 2 in table order: corners 1 -> 2 project to the segment
    // y = 1 (flipped to face away from the centre); corners 2 -> 3 to a
    // point again.
    EXPECT_EQ(rdf(line + 16), -1.0f);
    EXPECT_EQ(rd32(line + 20), 0x80000000u);
    EXPECT_EQ(rdf(line + 24), 1.0f);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rdf(line + 32 + 4 * i), 0.0f);
}

TEST_F(ViewFrustum, FaceDifferencesBelowTheThresholdAreNoOutline) {
    const uint32_t v = chosen();
    GuestCall(0x000F6D80).ecx(v).args({identity()}).pops(4).run();
    ImagePlanter().f32(0x17AFE4, 2.0f);  // every face pair closer than this
    GuestCall(0x000F7250).ecx(v).pops(0).result(Result::Eax).run();
    for (uint32_t u = 0; u < 3; u++) EXPECT_EQ(rd32(v + 0x1E8 + 124 * u + 120), 0u);
}

class WindowFrustum : public ViewFrustum {
protected:
    struct Window {
        float lo[4], hi[4];
    };
    void run(uint32_t v, uint32_t parent, float near, float far, const Window& w) {
        const uint32_t lo = heap(16), hi = heap(16);
        put4(lo, w.lo[0], w.lo[1], w.lo[2], w.lo[3]);
        put4(hi, w.hi[0], w.hi[1], w.hi[2], w.hi[3]);
        GuestCall(0x000F6760)
            .ecx(v)
            .args({vavodo_bits(near), vavodo_bits(far), lo, hi, parent})
            .pops(20)
            .run();
    }
    // Points 4 to 8 and the two derived values, worked out by hand.
    static void expect_far(uint32_t v, const float (&p)[5][4], double cosine, float ratio) {
        for (uint32_t k = 0; k < 5; k++)
            for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(rdf(v + 16 * (k + 4) + 4 * c), p[k][c]) << "point " << k + 4;
        EXPECT_NEAR(rdf(v + 0x35C), cosine, 1e-6);
        EXPECT_EQ(rdf(v + 0x360), ratio);
    }
};

// The parent's corners are (+-1, 1, +-1) at both depths; near 0.5 and far
// 16, the unit 1.25 and the centre factor 0.1875. The near corners are the
// parent's halved, in all four components; the centre is 0.1875 times the
// sum of the eight points and (0, 0, 0, 1).
TEST_F(WindowFrustum, FollowsTheParentAndTheWindow) {
    ImagePlanter().f32(0x18AC38, 1.25f).f32(0x170450, 0.1875f);
    const uint32_t parent = chosen(1, 1, 1, 1);
    const struct {
        const char* name;
        Window w;
        float p[5][4];
        double cosine;  // of the narrower opening between the side edges
        float ratio;
    } cases[] = {
        {"inside the parent: corners 1.25 x 16 times the window's",
         {{-0.5f, 1, -0.25f, 1}, {0.5f, 1, 0.25f, 1}},
         {{-10, 16, 5, 16}, {10, 16, 5, 16}, {10, 16, -5, 16}, {-10, 16, -5, 16}, {0, 12.375f, 0, 12.5625f}},
         310.25 / 350.75, 2},
        {"wider on +x: cut to the parent's x; the depths divide",
         {{-0.5f, 2, -0.25f, 1}, {9.0f, 0.5f, 0.25f, 1}},
         {{-5, 16, 10, 16}, {16, 16, 10, 16}, {16, 16, -2.5f, 16}, {-5, 16, -2.5f, 16}, {4.125f, 12.375f, 2.8125f, 12.5625f}},
         461.5 / std::sqrt(484.5 * 570.75), 19},
        {"a negative component is never replaced",
         {{-20.0f, 1, -0.5f, 1}, {0.5f, 1, 0.5f, 1}},
         {{-400, 16, 10, 16}, {10, 16, 10, 16}, {10, 16, -10, 16}, {-400, 16, -10, 16}, {-146.25f, 12.375f, 0, 12.5625f}},
         (399.5 * 399.5 + 15.5 * 15.5 - 9.5 * 9.5) / (399.5 * 399.5 + 15.5 * 15.5 + 9.5 * 9.5), 20.5f},
        {"hi.z = lo.z: an infinite ratio",
         {{-0.5f, 1, -0.5f, 1}, {0.5f, 1, -0.5f, 1}},
         {{-10, 16, -10, 16}, {10, 16, -10, 16}, {10, 16, -10, 16}, {-10, 16, -10, 16}, {0, 12.375f, -7.5f, 12.5625f}},
         430.25 / std::sqrt(420.75 * 440.75),
         std::numeric_limits<float>::infinity()},
        {"width 0: 0 / 1",
         {{0.5f, 1, -0.5f, 1}, {0.5f, 1, 0.5f, 1}},
         {{10, 16, 10, 16}, {10, 16, 10, 16}, {10, 16, -10, 16}, {10, 16, -10, 16}, {7.5f, 12.375f, 0, 12.5625f}},
         260.25 / 440.75, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t v = record();
        run(v, parent, 0.5f, 16.0f, c.w);
        const float xs[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, zs[4] = {0.5f, 0.5f, -0.5f, -0.5f};
        for (uint32_t k = 0; k < 4; k++) {
            const float want[4] = {xs[k], 0.5f, zs[k], 0.5f};
            for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(v + 16 * k + 4 * i), want[i]) << "point " << k;
        }
        expect_far(v, c.p, c.cosine, c.ratio);
    }
}

TEST_F(WindowFrustum, ClampTakesTheParentsSignedValue) {
    // A parent whose corner 4 has a negative x: a positive window component
    // above its magnitude takes the negative value. The unit stays 1.0 and
    // the centre factor the planted one.
    const uint32_t parent = chosen(1, 1, 1, 1);
    wrf(parent + 16 * 4, -0.75f);
    const Window w{{0.875f, 1, -0.5f, 1}, {0.9375f, 1, 0.5f, 1}};
    const uint32_t v = record();
    run(v, parent, 1.0f, 2.0f, w);
    // -0.75 times far; lo.x again at P7, not above the parent's magnitude
    // there; P5 and P6 parallel to P1 and P2: the wider opening's cosine 1.
    expect_far(v, {{-1.5f, 2, 1, 2}, {1.875f, 2, 1, 2}, {1.875f, 2, -1, 2}, {1.75f, 2, -1, 2},
                   {kCentre * 4.0f, kCentre * 12.0f, 0, kCentre * 13.0f}},
               1.0, 0.0625f);
    // Unit depths keep the window's x and z before the clamp.
    const Window unit{{-0.5f, 1, -0.25f, 1}, {0.5f, 1, 0.25f, 1}};
    run(v, parent, 1.0f, 1.0f, unit);
    EXPECT_EQ(rdf(v + 16 * 5), 0.5f);
    EXPECT_EQ(rdf(v + 16 * 5 + 8), 0.25f);
    EXPECT_EQ(rdf(v + 16 * 7 + 8), -0.25f);
}

TEST_F(WindowFrustum, AFlatWindowGivesANaNRatioWithoutFault) {
    const uint32_t parent = chosen(1, 1, 1, 1);
    const Window w{{0.5f, 1, 0.25f, 1}, {0.5f, 1, 0.25f, 1}};
    const uint32_t v = record();
    run(v, parent, 1.0f, 2.0f, w);
    EXPECT_TRUE(std::isnan(rdf(v + 0x360)));
}

}  // namespace
