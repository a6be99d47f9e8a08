// The helper library's vector and matrix routines, bit for bit against
// references written from the formulas (each rounding step explicit: float
// variables round every product and sum, doubles where the routine works in
// double).
#include <cmath>
#include <limits>

#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Each test puts floats in guest memory, calls a routine by its address through GuestCall and
// compares what it returns or stores with a host value, for equality and with no epsilon. SetUp
// plants the four constants the guest routines read, and the host references take the same values
// from kBounds. A test that plants other bounds must therefore work out its later references
// without kBounds. The grouping of the float sums matters, since regrouping one can change its
// last bit.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// low and high bound a difference, both ends included. threshold is compared with a squared
// length, not with a length.
struct Bounds {
    float low, high, threshold, unit;
};
const Bounds kBounds{-0.001f, 0.002f, 1e-12f, 1.25f};  // odd: the unit is not 1

float fl(double x) { return static_cast<float>(x); }

// A NaN on either side makes both comparisons false, so the answer is false and the callers handle
// NaN in their next branch.
bool tolerant(const Bounds& b, float a, float c) {
    const double d = double{a} - c;
    return d >= b.low && d <= b.high;
}

class HelperVectors : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        plant(kBounds);
    }
    // A test may call this again; its later guest calls then work with the new values.
    static void plant(const Bounds& b) {
        ImagePlanter().f32(0x001850F4, b.low).f32(0x0017AFE4, b.high).f32(0x001850F8, b.threshold).f32(0x0018AC38, b.unit);
    }
    // The block has room for four floats, and words past the end of the list are not written here.
    uint32_t vec(std::initializer_list<float> v) {
        const uint32_t at = heap(16);
        uint32_t k = 0;
        for (float f : v) wrf(at + 4 * k++, f);
        return at;
    }
    // Stored row by row: element (r, c) is at index 4 * r + c, which puts the translation at 12 to
    // 14.
    uint32_t matrix(const float (&v)[16]) {
        const uint32_t at = heap(64);
        for (int k = 0; k < 16; k++) wrf(at + 4 * k, v[k]);
        return at;
    }
    static float at(uint32_t a, int k) { return rdf(a + 4 * k); }
};

// The last column is not 0, 0, 0, 1, so a transformed point needs its division: (1.5, -2.25, 0.3)
// gets a w of about 1.6961.
const float kM[16] = {0.8f, -0.6f, 0.1f, 0.001f, 0.6f, 0.8f, -0.2f, 0.002f, 0.05f, 0.3f, 0.95f, -0.003f,
                      12.5f, -7.25f, 3.3f, 1.7f};

TEST_F(HelperVectors, ToleranceTest) {
    const struct {
        float a, b;
        uint32_t expected;
    } cases[] = {{1.0f, 1.0f, 1},  {1.0019f, 1.0f, 1}, {1.0021f, 1.0f, 0}, {0.9991f, 1.0f, 1},
                 {0.998f, 1.0f, 0}, {kNaN, 1.0f, 0},    {1.0f, kNaN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(GuestCall(0x000FF013).args({vavodo_bits(c.a), vavodo_bits(c.b)}).pops(8).result(Result::Eax).run().eax,
                  c.expected);
    }
    // With a NaN lower bound even equal arguments fail, as no ordered comparison with NaN is true.
    plant({kNaN, 0.002f, 1e-12f, 1.25f});
    EXPECT_EQ(GuestCall(0x000FF013).args({vavodo_bits(1.0f), vavodo_bits(1.0f)}).pops(8).result(Result::Eax).run().eax,
              0u);
}

TEST_F(HelperVectors, SquaredLengths) {
    // The 99 must stay out of both sums: the first routine gives about 1.21 + 5.29 = 6.5, the
    // second adds 0.49 for z.
    const uint32_t v = vec({1.1f, -2.3f, 0.7f, 99.0f});
    const float x = 1.1f, y = -2.3f, z = 0.7f;
    EXPECT_EQ(GuestCall(0x000FEFBB).args({v}).pops(4).result(Result::X87).run().st0, double{y * y + x * x});
    EXPECT_EQ(GuestCall(0x000FEFE1).args({v}).pops(4).result(Result::X87).run().st0,
              double{z * z + (y * y + x * x)});
}

TEST_F(HelperVectors, DivisionByAScalar) {
    const float x = 1.1f, y = -2.3f, z = 0.7f, s = 3.0f;
    // The in-place routine multiplies by r and rounds once. The one with an output pointer
    // multiplies x and y by the already rounded rf, which can change the last bit.
    const double r = 1.0 / double{s};
    const float rf = fl(r);
    {
        const uint32_t v = vec({x, y, z});
        EXPECT_EQ(GuestCall(0x000FEF74).ecx(v).args({vavodo_bits(s)}).pops(4).result(Result::Eax).run().eax, v);
        EXPECT_EQ(at(v, 0), fl(x * r));
        EXPECT_EQ(at(v, 1), fl(y * r));
        EXPECT_EQ(at(v, 2), fl(z * r));
    }
    {
        const uint32_t in = vec({x, y, z}), out = heap(16);
        EXPECT_EQ(GuestCall(0x000FEF93).ecx(in).args({out, vavodo_bits(s)}).pops(8).result(Result::Eax).run().eax, out);
        EXPECT_EQ(at(out, 0), rf * x);
        EXPECT_EQ(at(out, 1), rf * y);
        EXPECT_EQ(at(out, 2), fl(r * z)) << "the unrounded reciprocal";
    }
}

TEST_F(HelperVectors, Normalise3D) {
    // 1e-6 squared rounds to the planted threshold itself, so that row shows that the limit for
    // zeroing is inclusive.
    const struct {
        const char* name;
        float x, y, z;
        bool same_address;
    } cases[] = {
        {"general", 3.0f, -4.0f, 12.5f, false},
        {"in place", 0.3f, 0.1f, -0.2f, true},
        {"within the tolerance of 1", 0.6f, 0.8f, 0.0004f, false},
        {"within the tolerance, in place", 0.6f, 0.8f, 0.0004f, true},
        {"zero", 0.0f, 0.0f, 0.0f, false},
        {"at the threshold", 1e-6f, 0.0f, 0.0f, false},
        {"NaN", kNaN, 1.0f, 1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t in = vec({c.x, c.y, c.z}), out = c.same_address ? in : heap(16);
        const float q = c.z * c.z + (c.y * c.y + c.x * c.x);
        float e[3];
        // This test comes first, so a nearly unit vector is copied, not rescaled: 0.36 + 0.64 +
        // 0.00000016 is well inside the upper bound.
        if (tolerant(kBounds, q, 1.0f)) {
            e[0] = c.x, e[1] = c.y, e[2] = c.z;
        } else if (std::isnan(q) || q <= kBounds.threshold) {
            // A NaN input gives three zeros; the NaN does not spread to the output.
            e[0] = e[1] = e[2] = 0.0f;
        } else {
            // The root is rounded to float before the reciprocal is taken in double, so keeping it
            // in double here could miss the last bit.
            const float len = std::sqrt(q);
            const double r = 1.0 / double{len};
            const float rf = fl(r);
            e[0] = rf * c.x, e[1] = rf * c.y, e[2] = fl(r * c.z);
        }
        EXPECT_EQ(GuestCall(0x000FF0C2).args({out, in}).pops(8).result(Result::Eax).run().eax, out);
        for (int k = 0; k < 3; k++) EXPECT_EQ(at(out, k), e[k]) << k;
    }
}

TEST_F(HelperVectors, Normalise2D) {
    const struct {
        const char* name;
        float x, y;
    } cases[] = {{"general", 3.0f, -4.5f}, {"within the tolerance", 0.6f, 0.8f}, {"zero", 0, 0}, {"NaN", kNaN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 77 must be neither summed nor copied, and the fives make a stray write to the third
        // component visible.
        const uint32_t in = vec({c.x, c.y, 77.0f}), out = vec({5, 5, 5});
        const float q = c.y * c.y + c.x * c.x;
        float e[2];
        if (tolerant(kBounds, q, 1.0f)) {
            e[0] = c.x, e[1] = c.y;
        } else if (std::isnan(q) || q <= kBounds.threshold) {
            e[0] = e[1] = 0;
        } else {
            // Here root and quotient stay in double and the numerator is the planted unit, so (3,
            // -4.5) comes out 1.25 long, while a vector within the tolerance keeps its length.
            const double k = double{kBounds.unit} / std::sqrt(double{q});
            e[0] = fl(c.x * k), e[1] = fl(c.y * k);
        }
        EXPECT_EQ(GuestCall(0x000FF043).args({out, in}).pops(8).result(Result::Eax).run().eax, out);
        EXPECT_EQ(at(out, 0), e[0]);
        EXPECT_EQ(at(out, 1), e[1]);
        EXPECT_EQ(at(out, 2), 5.0f) << "two components only";
    }
}

TEST_F(HelperVectors, Transforms) {
    const uint32_t m = matrix(kM);
    const float x = 1.5f, y = -2.25f, z = 0.3f, w = 0.7f;
    auto e = [&](int r, int c) { return kM[4 * r + c]; };
    // In place, the first store overwrites x, so a routine that read x again for the next column
    // would fail.
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "apart");
        {
            const uint32_t in = vec({x, y, z, w}), out = in_place ? in : heap(16);
            GuestCall(0x000FF200).args({out, in, m}).pops(12).result(Result::Eax).run();
            for (int c = 0; c < 4; c++)
                EXPECT_EQ(at(out, c), ((x * e(0, c) + y * e(1, c)) + z * e(2, c)) + w * e(3, c)) << c;
        }
        {
            // Three components without the translation row, as for a direction.
            const uint32_t in = vec({x, y, z}), out = in_place ? in : heap(16);
            GuestCall(0x000FF1BB).args({out, in, m}).pops(12).result(Result::Eax).run();
            for (int c = 0; c < 3; c++) EXPECT_EQ(at(out, c), (x * e(0, c) + y * e(1, c)) + z * e(2, c)) << c;
        }
        {
            const uint32_t in = vec({x, y, z}), out = in_place ? in : heap(16);
            EXPECT_EQ(GuestCall(0x000FF13D).args({out, in, m}).pops(12).result(Result::Eax).run().eax, out);
            float t[4];
            // The translation is the first term here, not the last as in the four-component
            // transform, and the rounding follows that order.
            for (int c = 0; c < 4; c++) t[c] = ((e(3, c) + x * e(0, c)) + y * e(1, c)) + z * e(2, c);
            const double r = 1.0 / double{t[3]};
            for (int c = 0; c < 3; c++) EXPECT_EQ(at(out, c), fl(t[c] * r)) << c;
        }
    }
}

TEST_F(HelperVectors, PointTransformWithinTheToleranceIsNotDivided) {
    float mv[16];
    for (int k = 0; k < 16; k++) mv[k] = kM[k];
    // With these three at zero, w is mv[15] for whatever point is passed.
    mv[3] = mv[7] = mv[11] = 0.0f;
    mv[15] = 1.0015f;  // within +0.002 of 1
    const uint32_t m = matrix(mv), in = vec({2.0f, 3.0f, 4.0f}), out = heap(16);
    GuestCall(0x000FF13D).args({out, in, m}).pops(12).result(Result::Eax).run();
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(at(out, c), ((mv[12 + c] + 2.0f * mv[c]) + 3.0f * mv[4 + c]) + 4.0f * mv[8 + c]) << c;
    // With the bounds tightened the same lane divides.
    plant({-0.001f, 0.001f, 1e-12f, 1.25f});
    // 1.0015 is 0.0015 above 1, now past the bound of 0.001, so x becomes about 16.1 / 1.0015.
    GuestCall(0x000FF13D).args({out, in, m}).pops(12).result(Result::Eax).run();
    const float t0 = ((mv[12] + 2.0f * mv[0]) + 3.0f * mv[4]) + 4.0f * mv[8];
    EXPECT_EQ(at(out, 0), fl(t0 * (1.0 / double{1.0015f})));
}

TEST_F(HelperVectors, ProductAndTransposeInPlace) {
    float bv[16];
    // The sixteen values all differ, so swapped operands or a transposed factor change the
    // product.
    for (int k = 0; k < 16; k++) bv[k] = 0.5f + 0.37f * static_cast<float>(k);
    float product[16];
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 4; c++)
            product[4 * i + c] = ((kM[4 * i] * bv[c] + kM[4 * i + 1] * bv[4 + c]) + kM[4 * i + 2] * bv[8 + c]) +
                                 kM[4 * i + 3] * bv[12 + c];
    for (int which = 0; which < 3; which++) {
        SCOPED_TRACE(which);
        // Both inputs are made afresh on each pass, because the second pass overwrites a and the
        // third b.
        const uint32_t a = matrix(kM), b = matrix(bv), out = which == 0 ? heap(64) : which == 1 ? a : b;
        EXPECT_EQ(GuestCall(0x000FF246).args({out, a, b}).pops(12).result(Result::Eax).run().eax, out);
        for (int k = 0; k < 16; k++) EXPECT_EQ(at(out, k), product[k]) << k;
    }
    const uint32_t t = matrix(kM);
    EXPECT_EQ(GuestCall(0x000FF344).args({t, t}).pops(8).result(Result::Eax).run().eax, t);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(at(t, 4 * i + j), kM[4 * j + i]) << i << j;
}

}  // namespace
}  // namespace vavodo_test
