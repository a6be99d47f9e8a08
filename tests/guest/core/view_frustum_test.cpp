// The view record's frustum: the set-up from the perspective parameters,
// the clip and edge steps, the pair call, the world corners, bounds, planes
// and projected edges, and the frustum of a screen window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/guest_math.h"
#include "support/fake_fn.h"
#include "view_record_builder.h"

using namespace vavodo_test;

namespace {

float f32(double v) { return static_cast<float>(v); }

class ViewFrustum : public ViewRecordTest {};

TEST_F(ViewFrustum, SetUpWritesTheNinePoints) {
    struct Case {
        float fov, aspect, near, far, half;
    } cases[] = {
        {0.0f, 1.5f, 2.0f, 2.0f, 0.625f},     // tangent 0; near = far puts the centre at near
        {1.2f, 1.5f, 0.5f, 100.0f, 0.625f},   // odd half factor
        {1.0471976f, 1.3333334f, 1.0f, 3.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fov);
        ImagePlanter().f32(0x18AC34, c.half);
        const uint32_t v = record();
        GuestCall(0x000F6630)
            .ecx(v)
            .args({vavodo_bits(c.fov), vavodo_bits(c.aspect), vavodo_bits(c.near), vavodo_bits(c.far)})
            .pops(16)
            .run();
        const double t = rc_tan(double(c.half) * c.fov);
        const double hn = c.near * t, wn = c.aspect * hn, hf = c.far * t, wf = c.aspect * hf;
        const double want[9][3] = {{-wn, c.near, hn}, {wn, c.near, hn}, {wn, c.near, -hn}, {-wn, c.near, -hn},
                                   {-wf, c.far, hf},  {wf, c.far, hf},  {wf, c.far, -hf},  {-wf, c.far, -hf},
                                   {0, c.near + double(c.half) * (double(c.far) - c.near), 0}};
        for (uint32_t k = 0; k < 9; k++) {
            for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(bits(rdf(v + 16 * k + 4 * i)), bits(f32(want[k][i]))) << k;
            EXPECT_EQ(rdf(v + 16 * k + 12), 1.0f);
        }
        EXPECT_EQ(rdf(v + 0x35C), c.fov);
        EXPECT_EQ(rdf(v + 0x360), c.aspect);
        if (c.near == c.far) {
            EXPECT_EQ(rdf(v + 128 + 4), c.near);
        }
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
    } cases[] = {
        {"parallel", {0, 5, 0}, {3, 5, 0}, -1, 0, 0, true},
        {"wholly inside", {0, 5, 0}, {0, 6, 0}, -1, 0, 0, true},
        {"inside to outside", {0, 6, 0}, {0, 2, 0}, -1, 1, 4, false},
        {"outside to inside", {0, 2, 0}, {0, 6, 0}, -1, 1, 4, true},
        {"crossing at p0", {0, 4, 0}, {0, 2, 0}, -1, 0, 0, false},
        {"crossing at p1", {0, 6, 0}, {0, 4, 0}, -1, 0, 0, true},
        {"end below the keep threshold", {0, 5, 0}, {0, 3.5f, 0}, -1, 1, 4, false},
        {"end within the keep threshold", {0, 5, 0}, {0, 3.75f, 0}, -1, 1, 4, true},
        {"odd sign factor", {0, 6, 0}, {0, 2, 0}, -0.5f, 1, 5, false},
    };
    for (bool edge : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(edge);
            ImagePlanter().f32(0x170334, c.sign);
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
        // Near and far are axis planes; the sides lie at 45 degrees.
        const float r = 0.70710677f;
        const float n[6][3] = {{0, -1, 0}, {0, 1, 0}, {-r, -r, 0}, {r, -r, 0}, {0, -r, r}, {0, -r, -r}};
        const uint32_t near_far[6][2] = {{2, 0}, {0, 2}, {3, 0}, {2, 1}, {2, 4}, {6, 0}};
        for (uint32_t k = 0; k < 6; k++) {
            SCOPED_TRACE(k);
            const uint32_t pl = v + 0x140 + 28 * k;
            for (uint32_t i = 0; i < 3; i++) EXPECT_NEAR(rdf(pl + 4 * i), n[k][i], 1e-6);
            EXPECT_EQ(rd32(pl + 12), 0u);
            // d = -(n . A) with A the first corner of the plane's row.
            const uint32_t a = v + 0xB0 + 16 * rd32(0x184A88 + 12 * k);
            const double d = -(double(rdf(pl)) * rdf(a) + double(rdf(pl + 4)) * rdf(a + 4) +
                               double(rdf(pl + 8)) * rdf(a + 8));
            EXPECT_EQ(rdf(pl + 16), f32(d));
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

// The normaliser's steps (the library routine the window frustum calls):
// squared length in single, 1 / sqrt in double, x and y through the
// rounded reciprocal, z through the unrounded one.
void normalise(float (&e)[3]) {
    const float q = e[2] * e[2] + (e[1] * e[1] + e[0] * e[0]);
    const double d = double(q) - 1.0;
    if (d >= -1.0 / 1024 && d <= 1.0 / 1024) return;
    if (!(q > 1.0f / 65536)) {
        e[0] = e[1] = e[2] = 0;
        return;
    }
    const double r = 1.0 / double(std::sqrt(q));
    const float rf = f32(r);
    e[0] = rf * e[0];
    e[1] = rf * e[1];
    e[2] = f32(r * e[2]);
}

class WindowFrustum : public ViewFrustum {
protected:
    struct Window {
        float lo[4], hi[4];
    };
    // The reference of the routine on the planted constants.
    void expect_window(uint32_t v, uint32_t parent, float near, float far, const Window& w, double unit,
                       double c8) {
        float p[9][4];
        for (uint32_t k = 0; k < 4; k++)
            for (uint32_t c = 0; c < 4; c++) p[k][c] = f32(double(near) * rdf(parent + 16 * k + 4 * c));
        const double iy = unit / w.lo[1], jy = unit / w.hi[1];
        const float lx = f32(w.lo[0] * iy), lz = f32(w.lo[2] * iy), hx = f32(w.hi[0] * jy), hz = f32(w.hi[2] * jy);
        const float win[4][4] = {{lx, 1, hz, 1}, {hx, 1, hz, 1}, {hx, 1, lz, 1}, {lx, 1, lz, 1}};
        for (uint32_t k = 4; k < 8; k++) {
            for (uint32_t c = 0; c < 4; c++) p[k][c] = win[k - 4][c];
            for (uint32_t c : {0u, 2u}) {
                const float g = rdf(parent + 16 * k + 4 * c);
                if (p[k][c] > std::fabs(g)) p[k][c] = g;
            }
            for (uint32_t c = 0; c < 4; c++) p[k][c] = f32(double(far) * p[k][c]);
        }
        for (uint32_t c = 0; c < 4; c++) {
            double s = c == 3 ? 1.0 : 0.0;
            for (uint32_t k = 0; k < 8; k++) s += p[k][c];
            p[8][c] = f32(c8 * s);
        }
        for (uint32_t k = 0; k < 9; k++)
            for (uint32_t c = 0; c < 4; c++)
                EXPECT_EQ(bits(rdf(v + 16 * k + 4 * c)), bits(p[k][c])) << "point " << k << " component " << c;
        const uint32_t ends[4][2] = {{7, 3}, {4, 0}, {6, 2}, {5, 1}};
        float e[4][3];
        for (uint32_t i = 0; i < 4; i++) {
            for (uint32_t c = 0; c < 3; c++) e[i][c] = p[ends[i][0]][c] - p[ends[i][1]][c];
            normalise(e[i]);
        }
        const auto dot = [](const float (&a)[3], const float (&b)[3]) {
            return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
        };
        const double d01 = dot(e[0], e[1]), d23 = dot(e[2], e[3]);
        EXPECT_EQ(bits(rdf(v + 0x35C)), bits(f32(d01 > d23 ? d01 : d23)));
        const double ratio = (double(w.hi[0]) - w.lo[0]) / (double(w.hi[2]) - w.lo[2]);
        EXPECT_EQ(bits(rdf(v + 0x360)), bits(f32(ratio)));
    }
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
};

TEST_F(WindowFrustum, FollowsTheParentAndTheWindow) {
    ImagePlanter().f32(0x18AC38, 1.25f).f32(0x170450, 0.1875f);
    const uint32_t parent = chosen(1, 1, 1, 1);  // far corners at depth 1, magnitude 1
    const Window windows[] = {
        {{-0.5f, 1, -0.25f, 1}, {0.5f, 1, 0.25f, 1}},    // inside the parent
        {{-0.5f, 2, -0.25f, 1}, {9.0f, 0.5f, 0.25f, 1}},  // wider on +x: cut to the parent's x
        {{-20.0f, 1, -0.5f, 1}, {0.5f, 1, 0.5f, 1}},      // a negative component is never replaced
        {{-0.5f, 1, -0.5f, 1}, {0.5f, 1, -0.5f, 1}},      // hi.z = lo.z: an infinite ratio
        {{0.5f, 1, -0.5f, 1}, {0.5f, 1, 0.5f, 1}},        // width 0: 0 / 1
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.hi[0]);
        const uint32_t v = record();
        run(v, parent, 0.5f, 16.0f, w);
        expect_window(v, parent, 0.5f, 16.0f, w, 1.25, 0.1875);
    }
    // The cut: P5.x is the parent's 1.0 times far.
    const uint32_t v = record();
    run(v, parent, 0.5f, 16.0f, windows[1]);
    EXPECT_EQ(rdf(v + 16 * 5), 16.0f);
    EXPECT_EQ(rdf(v + 16 * 4), f32(-0.5 * (1.25 / 2)) * 16.0f);
}

TEST_F(WindowFrustum, ClampTakesTheParentsSignedValue) {
    // A parent whose corner 4 has a negative x: a positive window component
    // above its magnitude takes the negative value.
    const uint32_t parent = chosen(1, 1, 1, 1);
    wrf(parent + 16 * 4, -0.75f);
    const Window w{{0.875f, 1, -0.5f, 1}, {0.9375f, 1, 0.5f, 1}};
    const uint32_t v = record();
    run(v, parent, 1.0f, 2.0f, w);
    EXPECT_EQ(rdf(v + 16 * 4), -1.5f);  // -0.75 times far
    EXPECT_EQ(rdf(v + 16 * 7), 1.75f);  // lo.x again, not above parent P7's magnitude 1
    expect_window(v, parent, 1.0f, 2.0f, w, 1.0, 0.125);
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
