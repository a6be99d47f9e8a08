// The nearest point on a triangle and the moving sphere's edge test with
// inputs where their single-precision stores show: det, the unscaled s and
// t, the reciprocal of det, region 1's numerator, region 2's tmp1 and region
// 6's tmp0; the edge test's discriminant. Each case works the result out
// with every store rounded and again with one left in double, and checks
// that the two differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "triangle_case.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Which of the guest's stores the reference keeps in double.
enum Unrounded {
    kNone = 0,
    kUnscaledS = 1,
    kUnscaledT = 2,
    kReciprocal = 4,
    kNumerator = 8,
    kRegion2Sum = 16,
    kRegion6Sum = 32,
    kDet = 64,
};

Vec4 minus(Vec4 a, Vec4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
float dot(Vec4 a, Vec4 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

// The region step in double from the single-precision dot products, Z and
// O as planted; only regions 0, 1, 2 and 6 with the edge B-C taken (the
// cases below), else the region number is -1.
struct Reference {
    Vec4 q;
    int region;
};

Reference reference(Vec4 a, Vec4 b, Vec4 c, Vec4 p, double z, double o, int unrounded) {
    auto keep = [&](double v, int which) { return (unrounded & which) != 0 ? v : double(float(v)); };
    const Vec4 e0 = minus(b, a), e1 = minus(c, a), dv = minus(a, p);
    const double a00 = dot(e0, e0), a01 = dot(e0, e1), a11 = dot(e1, e1), b0 = dot(e0, dv), b1 = dot(e1, dv);
    double det = keep(a00 * a11 - a01 * a01, kDet);
    if (det < z) det = -det;
    double s = keep(a01 * b1 - a11 * b0, kUnscaledS), t = keep(a01 * b0 - a00 * b1, kUnscaledT);
    const double denom = a11 + (a00 - (a01 + a01));
    int region = -1;
    if (s + t <= det) {
        if (!(s < z) && !(t < z)) {
            region = 0;
            const double r = keep(o / det, kReciprocal);
            s *= r;
            t *= r;
        }
    } else if (s < z) {
        const double tmp0 = a01 + b0, tmp1 = keep(a11 + b1, kRegion2Sum);
        if (tmp1 > tmp0) {
            region = 2;
            const double numer = tmp1 - tmp0;
            s = !(numer < denom) ? o : numer / denom;
            t = o - s;
        }
    } else if (t < z) {
        const double tmp0 = keep(a01 + b1, kRegion6Sum), tmp1 = a00 + b0;
        if (tmp1 > tmp0) {
            region = 6;
            const double numer = tmp1 - tmp0;
            t = !(numer < denom) ? o : numer / denom;
            s = o - t;
        }
    } else {
        region = 1;
        const double numer = keep(((a11 + b1) - a01) - b0, kNumerator);
        s = numer <= z ? z : (!(numer < denom) ? o : numer / denom);
        t = o - s;
    }
    const Vec4 se = {float(s * e0.x), float(s * e0.y), float(s * e0.z), float(s * e0.w)};
    const Vec4 te = {float(t * e1.x), float(t * e1.y), float(t * e1.z), float(t * e1.w)};
    const Vec4 q = {a.x + se.x, a.y + se.y, a.z + se.z, a.w + se.w};
    return {{q.x + te.x, q.y + te.y, q.z + te.z, q.w + te.w}, region};
}

bool same_bits(const Vec4& a, const Vec4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class NearestPointRounding : public TriangleBench {};

TEST_F(NearestPointRounding, StoredIntermediatesAreSinglePrecision) {
    ImagePlanter().roles();  // Z 0.125, O 1.25
    const double z = 0.125, o = 1.25;
    struct Case {
        const char* name;
        int region;
        int shown;  // the stores whose rounding these inputs show
        Vec4 a, b, c, p;
    };
    const Case cases[] = {
        {"region 0", 0, kUnscaledS | kUnscaledT | kReciprocal | kDet,
         {-1.46333325f, 1.70666659f, 2.48666668f, 1}, {-7.46000004f, -0.829999983f, -0.310000002f, 3},
         {-9.17000008f, 7.61999989f, -4.71999979f, 5}, {-4.13000011f, 2.95000005f, -8.03999996f, 1}},
        {"region 1", 1, kNumerator,
         {-1.28999996f, -1.53999996f, -1.31333339f, 1}, {-1.60000002f, -0.959999979f, -1.82000005f, 3},
         {1.27999997f, -3.11999989f, 3.69000006f, 5}, {9.17000008f, 9.17000008f, -0.0399999991f, 1}},
        {"region 2 onto the edge B-C", 2, kRegion2Sum,
         {-3.14333344f, -2.48666668f, 0.613333344f, 1}, {7.94000006f, -2.72000003f, 0.920000017f, 3},
         {-1.26999998f, -0.600000024f, -0.769999981f, 5}, {2.47000003f, 5.65999985f, -7.76000023f, 1}},
        {"region 6 onto the edge B-C", 6, kRegion6Sum,
         {1.51999998f, -0.800000012f, 1.90666664f, 1}, {1.26999998f, -1.16999996f, -0.50999999f, 3},
         {4.48000002f, -5.26999998f, -8.30000019f, 5}, {-8.38000011f, -6.17999983f, -7.23999977f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reference want = reference(c.a, c.b, c.c, c.p, z, o, kNone);
        ASSERT_EQ(want.region, c.region);
        for (int which = 1; which <= kDet; which <<= 1) {
            if ((c.shown & which) == 0) continue;
            EXPECT_FALSE(same_bits(want.q, reference(c.a, c.b, c.c, c.p, z, o, which).q))
                << "the inputs no longer show the rounding of store " << which;
        }
        const uint32_t tri = heap(48), p = heap(16), q = heap(16);
        const Vec4 v[3] = {c.a, c.b, c.c};
        for (uint32_t k = 0; k < 3; k++) {
            wrf(tri + 16 * k, v[k].x), wrf(tri + 16 * k + 4, v[k].y), wrf(tri + 16 * k + 8, v[k].z),
                wrf(tri + 16 * k + 12, v[k].w);
        }
        wrf(p, c.p.x), wrf(p + 4, c.p.y), wrf(p + 8, c.p.z), wrf(p + 12, c.p.w);
        EXPECT_EQ(GuestCall(0x000406A0).ecx(tri).args({p, q}).pops(8).result(Result::Eax).run().eax, q);
        const Vec4 got = {rdf(q), rdf(q + 4), rdf(q + 8), rdf(q + 12)};
        EXPECT_TRUE(same_bits(got, want.q)) << got.x << " " << got.y << " " << got.z << " " << got.w << " vs "
                                            << want.q.x << " " << want.q.y << " " << want.q.z << " " << want.q.w;
    }
}

// The edge test in double from its single-precision dot products, with the
// bench's plain constants (factor -1, one 1, zero 0, addend 0, discriminant
// factor 4, bounds 0 and 1.0625); the discriminant D rounded where the guest
// stores it, or kept in double. Answers the stored time, 1.0 without contact.
float edge_time(Vec4 n, Vec4 p0, Vec4 u, float k, Vec4 c0, float r, Vec4 m, bool round_d) {
    const float nm = dot(n, m), np = dot(n, p0), nc = dot(n, c0);
    const double t0 = -1.0 / nm * (double(nc) - np);
    const Vec4 h = {float(float(m.x * t0) + double(c0.x)), float(m.y * t0 + c0.y),
                    float(float(m.z * t0) + double(c0.z)), float(float(m.w * t0) + double(c0.w))};
    const float s = dot(minus(h, p0), u), bound = 1.0f / k;
    const float x = s < 0 ? 0.0f : (s > bound ? bound : s);
    const Vec4 p = {p0.x + u.x * x, p0.y + u.y * x, p0.z + u.z * x, p0.w + u.w * x};
    const Vec4 w = minus(c0, p);
    const float a = dot(m, m), b = 2.0f * dot(m, w), w2 = dot(w, w);
    const double c = double(w2) - double(r) * r;
    const double exact = double(b) * b - 4.0 * (a * c), d = round_d ? double(float(exact)) : exact;
    if (a == 0 || !(d >= 0)) return 1.0f;
    const double q = std::sqrt(d), f = 1.0 / (2.0 * a);
    const double t1 = float((q - b) * f), t2 = (-b - q) * f, t = t2 > t1 ? t1 : t2;
    if (!(t >= 0) || !(t <= 1.0625)) return 1.0f;
    return float(t > 1.0 ? 1.0 : t);
}

class SphereEdgeRounding : public TriangleBench {};

// The edge along x from the origin in the plane z = 0, a move crossing it.
TEST_F(SphereEdgeRounding, TheDiscriminantIsStoredAsAFloat) {
    const Vec4 n = {0, 0, 1, 0}, p0 = {0, 0, 0, 0}, u = {1, 0, 0, 0}, c0 = {2.1f, -3.3f, 1.7f, 1}, m = {0, 4, -2, 0};
    const float k = 0.25f, r = 1.143f;
    const float want = edge_time(n, p0, u, k, c0, r, m, true);
    ASSERT_NE(want, 1.0f) << "a contact";
    ASSERT_NE(vavodo_bits(want), vavodo_bits(edge_time(n, p0, u, k, c0, r, m, false)))
        << "the inputs no longer show the rounding of the discriminant";
    const uint32_t t = heap(4);
    wrf(t, kUntouched);
    const uint32_t al = GuestCall(0x00040280)
                            .args({vec(n), vec(p0), vec(u), vavodo_bits(k), vec(c0), vavodo_bits(r), vec(m), t})
                            .pops(32)
                            .result(Result::Al)
                            .run()
                            .eax &
                        0xFF;
    EXPECT_EQ(al, 1u);
    EXPECT_EQ(rd32(t), vavodo_bits(want));
}

}  // namespace
