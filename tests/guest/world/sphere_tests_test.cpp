// The moving sphere against an edge, and the moving and resting sphere
// tests against a triangle: contact times from the geometry, the edge test
// handed the first failing edge, the normal always written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "triangle_case.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const std::array<Vec4, 3> kFloor = {{{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}}};

// The first time the centre C0 + t M is sqrt(r² + e) from the point P.
double first_touch(const Vec4& c0, const Vec4& m, const Vec4& p, double r, double e = 0) {
    const double wx = c0.x - p.x, wy = c0.y - p.y, wz = c0.z - p.z;
    const double a = m.x * m.x + m.y * m.y + m.z * m.z, b = 2 * (m.x * wx + m.y * wy + m.z * wz);
    const double c = wx * wx + wy * wy + wz * wz - r * r - e;
    return (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
}

class SphereEdge : public TriangleBench {
protected:
    struct Edge {
        Vec4 n, p0, u;
        float k;
        Vec4 c0;
        float r;
        Vec4 m;
    };
    uint32_t run(const Edge& e) {
        t_ = heap(4);
        wrf(t_, kUntouched);
        return GuestCall(0x00040280)
                   .args({vec(e.n), vec(e.p0), vec(e.u), vavodo_bits(e.k), vec(e.c0), vavodo_bits(e.r), vec(e.m), t_})
                   .pops(32).result(Result::Al).run().eax & 0xFF;
    }
    uint32_t t_ = 0;
};

// The edge from the origin along x, 4 long (k 0.25); the plane z = 0.
TEST_F(SphereEdge, ContactWithTheEdgePointNearestThePlaneCrossing) {
    struct Case {
        const char* name;
        Vec4 c0;
        float r;
        Vec4 edge_point;
        bool hit;
    };
    const Vec4 m = {0, 4, -2, 0};
    const Case cases[] = {
        {"crossing over the edge", {2, -3, 1, 1}, 1, {2, 0, 0, 0}, true},
        {"beyond its end: the end point", {5, -3, 1, 1}, 2, {4, 0, 0, 0}, true},
        {"before its start: the start point", {-1, -3, 1, 1}, 2, {0, 0, 0, 0}, true},
        {"passing too far: no real root", {2, -3, 1, 1}, 0.1f, {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run({{0, 0, 1, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, 0.25f, c.c0, c.r, m}), c.hit ? 1u : 0u) << c.name;
        if (c.hit) EXPECT_NEAR(rdf(t_), first_touch(c.c0, m, c.edge_point, c.r), 1e-6) << c.name;
        else EXPECT_EQ(rdf(t_), 1.0f) << c.name;
    }
    EXPECT_EQ(run({{0, 0, 1, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, 0.25f, {2, -3, 1, 1}, 1, m}), 1u);
    EXPECT_EQ(rdf(t_), 0.5f);
}

// A move parallel to the plane: an infinite crossing takes the edge's
// start, a NaN one (the centre on the plane) is no contact.
TEST_F(SphereEdge, MoveParallelToThePlane) {
    const Edge infinite = {{0, 3, 4, 0}, {0, 0, 0, 0}, {0.25f, 1, -0.75f, 0}, 0.25f, {-0.5f, -1.7f, 1.9f, 1}, 1,
                           {1, 4, -3, 0}};
    EXPECT_EQ(run(infinite), 1u);
    EXPECT_NEAR(rdf(t_), first_touch(infinite.c0, infinite.m, {0, 0, 0, 0}, 1), 1e-6);
    Edge on_plane = infinite;
    on_plane.c0 = {-0.5f, -2, 1.5f, 1};
    EXPECT_EQ(run(on_plane), 0u);
    EXPECT_EQ(rdf(t_), 1.0f);
}

// a equal to Z (planted 0.125): t = -c / b, not a root of the quadratic.
TEST_F(SphereEdge, SquaredMoveEqualToZIsSolvedLinearly) {
    ImagePlanter().f32(0x0018AC58, 0.125f);
    EXPECT_EQ(run({{0, 0, 1, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, 0.25f, {1, -1, 1, 1}, 1.5f, {0.25f, 0, -0.25f, 0}}), 1u);
    EXPECT_EQ(rdf(t_), 0.75f);  // c 3 - 2.25, b -1
}

// The edge test's formula with the constants planted odd: the clamp, the bound
// and the root factor from O, the lower limit Z, the addend and the factor
// of the discriminant, the bounds of t.
TEST_F(SphereEdge, OddConstantsFollowTheFormula) {
    struct Odd {
        const char* name;
        float o, z, lower, upper, addend, factor, r;
        bool hit;
        float t;
    };
    // Crossing at s = 2 of an edge with k 0.25; a 20, M·W -14.
    auto model = [](const Odd& k) {
        const float bound = k.o / 0.25f;
        float x = 2.0f;
        if (x < k.z) x = k.z;
        else if (x > bound) x = bound;
        const float wx = 2.0f - x, b = 2.0f * ((0 * wx + 4.0f * -3.0f) + -2.0f * 1.0f);
        const float w2 = (wx * wx + 9.0f) + 1.0f, a = 20.0f;
        const double c = static_cast<double>(w2) - static_cast<double>(k.r) * k.r - k.addend;
        const float d = static_cast<float>(static_cast<double>(b) * b - k.factor * (a * c));
        if (!(d >= k.z)) return 1.0f;
        const double q = std::sqrt(static_cast<double>(d)), f = k.o / (2.0 * a);
        const double t1 = static_cast<float>((q - b) * f), t2 = (-b - q) * f;
        double t = t2 > t1 ? t1 : t2;
        if (t > k.o) t = k.o;
        return static_cast<float>(t);
    };
    const Odd cases[] = {
        {"contact above the clamp, within the bound", 0.4375f, 0, 0, 1.0625f, 0, 4, 1, true, 0},
        {"negative O: t2 above t1 takes t1", -1.0f, 0, -2.0f, 1.0625f, 0, 4, 7, true, -1.5f},
        {"addend and factor", 1.0f, 0, 0, 1.0625f, 0.0625f, 3.5f, 1, true, 0},
        {"lower limit above the crossing", 1.0f, 2.5f, 0, 1.0625f, 0, 4, 1, true, 0},
        {"upper bound below the contact", 1.0f, 0, 0, 0.25f, 0, 4, 1, false, 1.0f},
    };
    for (Odd k : cases) {
        ImagePlanter::natural().f32(0x0018AC38, k.o).f32(0x0018AC58, k.z).f32(0x00170B50, k.lower)
            .f32(0x00170B4C, k.upper).f32(0x0018AC68, k.addend).f32(0x00170444, k.factor);
        if (k.hit) {
            if (k.t != 0) {
                EXPECT_EQ(model(k), k.t) << k.name;  // the model against the hand-worked root
            }
            k.t = model(k);
        }
        EXPECT_EQ(run({{0, 0, 1, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, 0.25f, {2, -3, 1, 1}, k.r, {0, 4, -2, 0}}),
                  k.hit ? 1u : 0u) << k.name;
        EXPECT_EQ(rdf(t_), k.t) << k.name;
    }
}

class MovingSphere : public TriangleBench {
protected:
    uint32_t run(const TriangleCase& c, uint32_t tri) {
        return GuestCall(0x00041450).ecx(tri)
                   .args({vec(c.from), vavodo_bits(c.radius), vec(c.by), fraction_, normal_}).pops(20)
                   .result(Result::Al).run().eax & 0xFF;
    }
};

TEST_F(MovingSphere, Cases) {
    const float ab = static_cast<float>(first_touch({-1, -1, 3, 1}, {0, 0, -4, 0}, {0, 0, 0, 0}, 2));
    const TriangleCase cases[] = {
        {"moving from behind", kFloor, {1, 1, -2, 1}, {0, 0, 4, 0}, 1, {}, false, 1.0f},
        {"down onto the inside", kFloor, {1, 1, 3, 1}, {0, 0, -4, 0}, 1, {}, true, 0.5f},
        {"contact between the clamp and the bound", kFloor, {1, 1, 3, 1}, {0, 0, -1.96f, 0}, 1, {}, true, 1.0f},
        {"contact beyond the bound", kFloor, {1, 1, 3, 1}, {0, 0, -1.8f, 0}, 1, {}, false, 1.0f},
        {"outside A→B and C→A: A→B's edge test", kFloor, {-1, -1, 3, 1}, {0, 0, -4, 0}, 2, {}, true, ab},
        {"NaN move", kFloor, {1, 1, 3, 1}, {0, 0, kNaN, 0}, 1, {}, false, 1.0f},
    };
    for (const TriangleCase& c : cases) {
        const uint32_t tri = prepare(c);
        EXPECT_EQ(run(c, tri), c.hit ? 1u : 0u) << c.name;
        EXPECT_NEAR(rdf(fraction_), c.fraction, 1e-6) << c.name;
        expect_normal(tri, c.name);
    }
}

// The first failing edge decides through the edge test with its start
// vertex, its unit direction and its reciprocal; the edge test's flag and
// time stand.
TEST_F(MovingSphere, FirstFailingEdgeIsHandedToTheEdgeTest) {
    struct Case {
        const char* name;
        Vec4 c0;
        uint32_t vertex;
        Vec4 u;
    };
    const float r = 1.0f / std::sqrt(32.0f) * 4.0f;
    for (const Case& c : {Case{"beyond vertex A", {-1, -1, 3, 1}, 0x00, {1, 0, 0, 0}},
                          Case{"beyond B→C only", {3, 3, 3, 1}, 0x10, {-r, r, 0, 0}},
                          Case{"beyond C→A only", {-1, 1, 3, 1}, 0x20, {0, -1, 0, 0}}}) {
        FakeFn edge(0x00040280, 32);
        Vec4 u{};
        edge.body([&](const FakeCall& f) {
            u = {rdf(f.arg(2)), rdf(f.arg(2) + 4), rdf(f.arg(2) + 8), rdf(f.arg(2) + 12)};
            wrf(f.arg(7), 0.375f);
            g_eax = 0xAB01;
        });
        const TriangleCase tc = {c.name, kFloor, c.c0, {0, 0, -4, 0}, 1, {}, true, 0.375f};
        const uint32_t tri = prepare(tc);
        const uint32_t c0 = vec(c.c0), m = vec({0, 0, -4, 0});
        const uint32_t al = GuestCall(0x00041450).ecx(tri).args({c0, vavodo_bits(1.0f), m, fraction_, normal_})
                                .pops(20).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(al, 1u) << c.name;
        EXPECT_EQ(rdf(fraction_), 0.375f) << c.name;
        ASSERT_EQ(edge.calls.size(), 1u) << c.name;
        const FakeCall& f = edge.calls[0];
        EXPECT_EQ(f.arg(0), normal_);
        EXPECT_EQ(f.arg(1), tri + c.vertex) << c.name;
        EXPECT_EQ(f.arg(3), rd32(tri + c.vertex + 0x0C)) << c.name;
        EXPECT_EQ(f.arg(4), c0);
        EXPECT_EQ(f.arg(5), vavodo_bits(1.0f));
        EXPECT_EQ(f.arg(6), m);
        EXPECT_EQ(f.arg(7), fraction_);
        EXPECT_FLOAT_EQ(u.x, c.u.x) << c.name;
        EXPECT_FLOAT_EQ(u.y, c.u.y) << c.name;
        EXPECT_EQ(u.z, 0.0f) << c.name;
        expect_normal(tri, c.name);
    }
}

class RestingSphere : public TriangleBench {
protected:
    uint32_t run(uint32_t tri, const Vec4& p, float r2, const Vec4& d) {
        return GuestCall(0x00041BD0).ecx(tri).args({0xDEAD0000, vec(p), vavodo_bits(r2), vec(d), normal_}).pops(20)
                   .result(Result::Al).run().eax & 0xFF;
    }
};

TEST_F(RestingSphere, WithinTheSquaredRadiusOfTheNearestPoint) {
    const TriangleCase c = {"resting", kFloor, {}, {}, 0, {}, true, 0};
    const uint32_t tri = prepare(c);
    EXPECT_EQ(run(tri, {1, 1, 2, 1}, 4.0f, {0, 0, -1, 0}), 1u);
    expect_normal(tri, "exactly r2");
    EXPECT_EQ(run(tri, {1, 1, 2, 1}, std::nextafter(4.0f, 0.0f), {0, 0, -1, 0}), 0u);
    // Beyond vertex B: the nearest point is B.
    EXPECT_EQ(run(tri, {5, -1, 0, 1}, 2.0f, {0, 0, -1, 0}), 1u);
    EXPECT_EQ(run(tri, {5, -1, 0, 1}, 1.9f, {0, 0, -1, 0}), 0u);
    vavodo_fill(normal_, 0xEE, 16);
    EXPECT_EQ(run(tri, {1, 1, 0, 1}, 1e9f, {0, 0, 1, 0}), 0u);  // facing along D
    expect_normal(tri, "facing along D");
    EXPECT_EQ(run(tri, {1, 1, 2, 1}, kNaN, {0, 0, -1, 0}), 0u);
}

}  // namespace
