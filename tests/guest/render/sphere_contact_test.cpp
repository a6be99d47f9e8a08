// The quadratic solver and the three contact-time routines: roots, the
// choice of root, what stays unwritten, and which constant each compares
// with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "collision_fixture.h"
#include "support/guest_call.h"
#include "support/page_zero.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace collision_test;

constexpr uint32_t kSolver = 0x000DD7D0, kSpheres = 0x000DD870, kSpheresInRegisters = 0x000DDA80,
                   kCircles = 0x000DDC50;

struct Sphere {
    Vec4f position, motion;
    float radius;
};

struct Reference {
    bool hit;
    long double t;
};

// The routines' description in long double: a, b, c from the relative
// motion and position, the roots with the planted K and J, and the choice
// against Z' (kSpheres) or Z.
Reference reference(uint32_t routine, const Sphere& a, const Sphere& b) {
    const int dims = routine == kCircles ? 2 : 3;
    const long double v[3] = {(long double)b.motion.x - a.motion.x, (long double)b.motion.y - a.motion.y,
                              (long double)b.motion.z - a.motion.z};
    const long double p[3] = {(long double)b.position.x - a.position.x, (long double)b.position.y - a.position.y,
                              (long double)b.position.z - a.position.z};
    long double vv = 0, pv = 0, pp = 0;
    for (int i = 0; i < dims; i++) vv += v[i] * v[i], pv += p[i] * v[i], pp += p[i] * p[i];
    const long double r = (long double)a.radius + b.radius;
    const long double qa = vv, qb = 2 * pv, qc = pp - r * r;
    long double r1 = 0, r2 = 0;
    if (qa == kZValue) {
        if (qb == kZValue) return {false, 0};
        r1 = r2 = -qc / qb;
    } else {
        const long double d = qb * qb - (long double)kKValue * qc * qa;
        if (!(d >= kZValue)) return {false, 0};
        const long double s = std::sqrt(d), m = kJValue / (2 * qa);
        r1 = (s - qb) * m, r2 = (-s - qb) * m;
    }
    const long double bound = routine == kSpheres ? kZPrimeValue : kZValue;
    if (routine == kSpheres) {
        if (r1 >= bound) return {true, r2 >= bound ? std::min(r1, r2) : r1};
        return {r2 >= bound, r2};
    }
    if (r1 >= bound || r2 >= bound) return {true, std::min(r1, r2)};
    return {false, 0};
}

class SphereContact : public CollisionTest {
protected:
    // al and the out slot after one call of `routine` in its calling form.
    uint8_t contact(uint32_t routine, const Sphere& a, const Sphere& b, uint32_t out) {
        const uint32_t pa = vec(a.position), ma = vec(a.motion), pb = vec(b.position), mb = vec(b.motion);
        if (routine == kSpheresInRegisters) {
            g_esi = pa;
            g_edi = out;
            return GuestCall(routine).eax(mb).ecx(pb).edx(ma).args({vavodo_bits(a.radius), vavodo_bits(b.radius)})
                       .pops(0).result(Result::Al).run().eax & 0xFF;
        }
        return GuestCall(routine)
                   .args({pa, ma, vavodo_bits(a.radius), pb, mb, vavodo_bits(b.radius), out})
                   .pops(0).result(Result::Al).run().eax & 0xFF;
    }
};

TEST_F(SphereContact, SolverRootsAndWhatStaysUnwritten) {
    struct Case {
        const char* name;
        float a, b, c;
        bool found;
        float root1, root2;
    } cases[] = {
        // a equal to Z is the linear case; a of 0 is not (Z is planted odd).
        {"a = b = Z: nothing", kZValue, kZValue, -3.0f, false, 0, 0},
        {"a = Z, b not: both roots -c/b", kZValue, 2.0f, -3.0f, true, 1.5f, 1.5f},
        // D = 9 - 4.5 * 2 = 0, at or above Z? No: 0 < 0.125, so below Z.
        {"zero discriminant is below the planted Z", 1.0f, 3.0f, 2.0f, false, 0, 0},
        // D = 10.5625 - 9 = 1.5625: s = 1.25, m = J / 2 = 0.625; root 1 the later.
        {"discriminant above Z", 1.0f, 3.25f, 2.0f, true, -1.25f, -2.8125f},
        {"negative discriminant", 1.0f, 1.0f, 2.0f, false, 0, 0},
        {"a not a number", std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t root1 = slot(), root2 = slot();
        const uint8_t al = GuestCall(kSolver).edx(root1).ecx(root2).args(
                                                  {vavodo_bits(c.a), vavodo_bits(c.b), vavodo_bits(c.c)})
                               .pops(0).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(al, c.found ? 1 : 0);
        if (!c.found) {
            EXPECT_EQ(rd32(root1), kUntouched);
            EXPECT_EQ(rd32(root2), kUntouched);
        } else {
            EXPECT_EQ(rdf(root1), c.root1);
            EXPECT_EQ(rdf(root2), c.root2);
        }
    }
}

// Equal roots need D exactly 0 at or above Z, so Z is planted at 0 here;
// the other constants stay odd. Then s = 0 and both roots are -b J / (2a).
TEST_F(SphereContact, ZeroDiscriminantGivesEqualRoots) {
    ImagePlanter::natural().f32(kZ, 0.0f);  // the exact-zero discriminant meets a Z of 0 only
    const uint32_t root1 = slot(), root2 = slot();
    const uint8_t al = GuestCall(kSolver).edx(root1).ecx(root2).args(
                                              {vavodo_bits(1.0f), vavodo_bits(3.0f), vavodo_bits(2.0f)})
                           .pops(0).result(Result::Al).run().eax & 0xFF;
    EXPECT_EQ(al, 1);
    EXPECT_EQ(rdf(root1), -1.875f);  // -3 * 1.25 / 2
    EXPECT_EQ(rdf(root2), -1.875f);
}

TEST_F(SphereContact, ContactTimesOfTheThreeRoutines) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec4f still{0, 0, 0, 1.0f};
    struct Case {
        const char* name;
        uint32_t routine;
        Sphere a, b;
        bool hit;
    } cases[] = {
        // v = (0.25, 0.25, 0): a = 0.125 = Z; p.v = 0.0625: b = Z. Overlapping, yet nothing.
        {"same motion, overlapping", kSpheres, {{0, 0, 0, 1}, {0.25f, 0.25f, 0, 0}, 1}, {{0.25f, 0, 0, 1}, {0.5f, 0.5f, 0, 0}, 1}, false},
        {"same motion, in registers", kSpheresInRegisters, {{0, 0, 0, 1}, {0.25f, 0.25f, 0, 0}, 1}, {{0.25f, 0, 0, 1}, {0.5f, 0.5f, 0, 0}, 1}, false},
        {"passing wide: negative discriminant", kSpheres, {{0, 0, 0, 1}, {4, 0, 0, 0}, 0.5f}, {{2, 5, 0, 1}, still, 0.5f}, false},
        {"approaching: the earlier root", kSpheres, {{0, 0, 0, 1}, {4, 0, 0, 0}, 2}, {{5, 0, 0, 1}, still, 2}, true},
        {"approaching, in registers", kSpheresInRegisters, {{0, 0, 0, 1}, {4, 0, 0, 0}, 2}, {{5, 0, 0, 1}, still, 2}, true},
        {"approaching, in the plane", kCircles, {{0, 0, 0, 1}, {4, 0, 0, 0}, 2}, {{5, 0, 0, 1}, still, 2}, true},
        {"overlapping at the start: exit time", kSpheres, {{0, 0, 0, 1}, {2, 0, 0, 0}, 1}, {{0.5f, 0, 0, 1}, still, 1}, true},
        {"overlapping at the start: entry time", kSpheresInRegisters, {{0, 0, 0, 1}, {2, 0, 0, 0}, 1}, {{0.5f, 0, 0, 1}, still, 1}, true},
        {"overlapping at the start, in the plane", kCircles, {{0, 0, 0, 1}, {2, 0, 0, 0}, 1}, {{0.5f, 0, 0, 1}, still, 1}, true},
        // Roots near 0.1 and -0.5: the first is at or above Z' (0.0625) but below Z (0.125).
        {"later root between Z' and Z: spheres take it", kSpheres, {{0, 0, 0, 1}, {4, 0, 0, 0}, 0.465f}, {{-0.64f, 0, 0, 1}, still, 0.465f}, true},
        {"later root between Z' and Z: below Z", kSpheresInRegisters, {{0, 0, 0, 1}, {4, 0, 0, 0}, 0.465f}, {{-0.64f, 0, 0, 1}, still, 0.465f}, false},
        {"later root between Z' and Z: circles", kCircles, {{0, 0, 0, 1}, {4, 0, 0, 0}, 0.465f}, {{-0.64f, 0, 0, 1}, still, 0.465f}, false},
        // z far apart and moving: the circles do not see it.
        {"z ignored in the plane", kCircles, {{0, 0, 50, 1}, {4, 0, -7, 0}, 2}, {{5, 0, -30, 1}, {0, 0, 9, 1}, 2}, true},
        {"z counted in space", kSpheres, {{0, 0, 50, 1}, {4, 0, -7, 0}, 2}, {{5, 0, -30, 1}, {0, 0, 9, 1}, 2}, false},
        {"not a number: spheres", kSpheres, {{nan, 0, 0, 1}, {4, 0, 0, 0}, 2}, {{5, 0, 0, 1}, still, 2}, false},
        {"not a number: in registers", kSpheresInRegisters, {{0, 0, 0, 1}, {4, 0, 0, 0}, 2}, {{5, 0, 0, 1}, {0, nan, 0, 0}, 2}, false},
        {"not a number: circles", kCircles, {{0, 0, 0, 1}, {4, 0, 0, 0}, nan}, {{5, 0, 0, 1}, still, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t out = slot();
        EXPECT_EQ(contact(c.routine, c.a, c.b, out), c.hit ? 1 : 0);
        const Reference want = reference(c.routine, c.a, c.b);
        EXPECT_EQ(want.hit, c.hit);  // the table's reasoning and the long-double reference agree
        if (c.hit) {
            EXPECT_NEAR(rdf(out), want.t, 2e-6 * std::max(1.0L, std::fabs(want.t)));
        } else {
            EXPECT_EQ(rd32(out), kUntouched);
        }
    }
}

// With the image's own constants the contact time is geometric: B at 5,
// radii 2 and 2, A moving 4 along x touches when the gap is 4, at t = 1/4.
TEST_F(SphereContact, ImageConstantsGiveTheGeometricTime) {
    ImagePlanter::natural().f32(kZ, 0.0f).f32(kZPrime, 0.0f).f32(kK, 4.0f).f32(kJ, 1.0f);  // geometry needs the true values
    for (uint32_t routine : {kSpheres, kSpheresInRegisters, kCircles}) {
        SCOPED_TRACE(routine);
        const uint32_t out = slot();
        EXPECT_EQ(contact(routine, {{1, 2, 3, 1}, {4, 0, 0, 0}, 2}, {{6, 2, 3, 1}, {0, 0, 0, 1}, 2}, out), 1);
        EXPECT_FLOAT_EQ(rdf(out), 0.25f);
    }
}

TEST_F(SphereContact, NullVectorsTrap) {
    const uint32_t v = vec({0, 0, 0, 1}), out = slot();
    EXPECT_PAGE_ZERO_TRAP(GuestCall(kSpheres).args({0, v, 0, v, v, 0, out}).pops(0).result(Result::Al).run());
    EXPECT_PAGE_ZERO_TRAP(GuestCall(kCircles).args({v, v, 0, v, 0, 0, out}).pops(0).result(Result::Al).run());
}

}  // namespace
