// The nearest point on a triangle with inputs where the single-precision
// stores of its region step show: det, the unscaled s and t, the reciprocal
// of det, region 1's numerator, region 2's tmp1 and region 6's tmp0. Each case
// works the point out with every store rounded and again with one left in
// double, and checks that the two differ.
#include <gtest/gtest.h>

#include <cstring>

#include "triangle_case.h"

using namespace vavodo_test;

namespace {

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

}  // namespace
