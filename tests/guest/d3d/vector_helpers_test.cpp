// The library's numeric helpers, bit for bit against references written
// here from the formulas, each rounding step spelled out.
#include <cmath>
#include <cstring>
#include <limits>

#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The c values feed the reciprocal square root, e1 and e0 are the one and zero the routines load
// from memory, and k1 and k2 belong to the specular coefficients.
struct Constants {
    float c0, c1, c2, c3, e1, e0, k1, k2;
};
// What the image holds in kind; the odd set differs in every constant.
const Constants kUsual{0.5f, 1.5f, 1.5f, 0.5f, 1.0f, 0.0f, 0.75f, 0.125f};
// The usual set repeats 0.5 and 1.5, so a routine reading c3 for c0 would go unnoticed with it;
// here all eight values differ. Each is an exact binary fraction.
const Constants kOdd{0.4375f, 1.625f, 1.375f, 0.5625f, 1.25f, 0.0625f, 0.625f, 0.1875f};

void plant(const Constants& k) {
    // Only c3, e1 and e0 decide which planter is used; the other five are not compared.
    const bool image_values = k.c3 == kUsual.c3 && k.e1 == kUsual.e1 && k.e0 == kUsual.e0;
    (image_values ? ImagePlanter::natural() : ImagePlanter())
        .f32(0x001D8600, k.c0)
        .f32(0x001D8604, k.c1)
        .f32(0x0018AC50, k.c2)
        .f32(0x0018AC34, k.c3)
        .f32(0x0018AC38, k.e1)
        .f32(0x0018AC58, k.e0)
        .f32(0x00123448, k.k1)
        .f32(0x0012344C, k.k2);
}

double reference_rsqrt(const Constants& k, float length) {
    return reference_fast_rsqrt(length, k.c0, k.c1, k.c2, k.c3);
}

// memcpy reads the representation without breaking the aliasing rules. The bits are needed to
// compare a float with a recorded argument word.
uint32_t bits_of(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

class VectorHelpers : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        plant(kUsual);
    }
    static void write_vector(uint32_t at, float x, float y, float z) {
        ImagePlanter().f32(at, x).f32(at + 4, y).f32(at + 8, z);
    }
    static void write_matrix(uint32_t at, const float (&v)[16]) {
        for (int k = 0; k < 16; k++) wrf(at + 4 * k, v[k]);
    }
};

TEST_F(VectorHelpers, ScaleAddTransform) {
    const uint32_t a = heap(16), b = heap(16), out = heap(16), mat = heap(64);
    write_vector(a, 1.1f, -2.2f, 3.3f);
    write_vector(b, 0.1f, 0.2f, -0.3f);
    GuestCall(0x0011B180).args({out, a, vavodo_bits(0.7f)}).pops(12).run();
    // One operand is widened, so the product is formed in double and rounded to float once, as the
    // guest's store does.
    EXPECT_EQ(rdf(out), static_cast<float>(double{1.1f} * 0.7f));
    EXPECT_EQ(rdf(out + 8), static_cast<float>(double{3.3f} * 0.7f));
    GuestCall(0x0011B1B0).args({out, a, b}).pops(12).run();
    EXPECT_EQ(rdf(out + 4), static_cast<float>(double{-2.2f} + 0.2f));
    // The fourth column is 9 throughout and takes no part in the expected values, so reading it
    // would spoil the result.
    const float mv[16] = {0.3f, 1.7f, -2.1f, 9, 0.6f, -0.4f, 1.9f, 9, 1.3f, 0.2f, 0.8f, 9, 5.5f, -6.25f, 7.75f, 9};
    write_matrix(mat, mv);
    // The columns in double, summed in row order, then rounded.
    auto column = [&](float x, float y, float z, float w, int j) {
        return static_cast<float>(((double{x} * mv[j] + double{y} * mv[4 + j]) + double{z} * mv[8 + j]) +
                                  double{w} * mv[12 + j]);
    };
    GuestCall(0x0011B1E0).args({out, a, vavodo_bits(0.5f), mat}).pops(16).run();
    for (int j = 0; j < 3; j++) EXPECT_EQ(rdf(out + 4 * j), column(1.1f, -2.2f, 3.3f, 0.5f, j)) << j;
    // In place: z is computed after x and y were stored over v.
    GuestCall(0x0011B1E0).args({a, a, vavodo_bits(0.5f), mat}).pops(16).run();
    // Both x and y come from the original vector, so y is worked out before x is stored; only z
    // sees the new values. Code that keeps all three inputs would fail here.
    const float x = column(1.1f, -2.2f, 3.3f, 0.5f, 0), y = column(1.1f, -2.2f, 3.3f, 0.5f, 1);
    EXPECT_EQ(rdf(a + 8), column(x, y, 3.3f, 0.5f, 2));
}

TEST_F(VectorHelpers, ProductAndTransposeWithHeader) {
    const uint32_t a = heap(64), b = heap(64), out = heap(68);
    float av[16], bv[16];
    for (int k = 0; k < 16; k++) {
        av[k] = 0.1f * static_cast<float>(k + 1);
        bv[k] = 1.0f / static_cast<float>(k + 3);
    }
    write_matrix(a, av);
    write_matrix(b, bv);
    // Computed from the host arrays, so writing the product over A in guest memory cannot disturb
    // the expectation.
    float expected[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            expected[4 * i + j] =
                static_cast<float>(((double{av[4 * i]} * bv[j] + double{av[4 * i + 1]} * bv[4 + j]) +
                                    double{av[4 * i + 2]} * bv[8 + j]) +
                                   double{av[4 * i + 3]} * bv[12 + j]);
    GuestCall(0x0011B240).args({a, a, b}).pops(12).run();  // out = A
    for (int k = 0; k < 16; k++) EXPECT_EQ(rdf(a + 4 * k), expected[k]) << k;
    // Stores the given word first and the transposed matrix behind it, 4 + 64 = 68 bytes. Row 0,
    // column 1 of b lands at out + 4 + 16.
    EXPECT_EQ(GuestCall(0x0011A440).args({out, 0x00401234, b}).pops(12).result(Result::Eax).run().eax, out);
    EXPECT_EQ(rd32(out), 0x00401234u);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(rdf(out + 4 + 16 * j + 4 * i), bv[4 * i + j]) << i << j;
}

TEST_F(VectorHelpers, FastReciprocalSquareRootFollowsTheConstants) {
    for (const Constants& k : {kUsual, kOdd}) {
        plant(k);
        for (float x : {4.0f, 0.3f, 12345.678f}) {
            SCOPED_TRACE(x);
            // The result is compared as the double left on the x87 stack, with no final rounding
            // to float.
            EXPECT_EQ(GuestCall(0x0011B420).args({vavodo_bits(x)}).pops(4).result(Result::X87).run().st0,
                      reference_rsqrt(k, x));
        }
    }
}

TEST_F(VectorHelpers, NormaliseInPlace) {
    for (const Constants& k : {kUsual, kOdd}) {
        plant(k);
        const uint32_t v = heap(16);
        write_vector(v, 3.0f, -4.0f, 12.5f);
        GuestCall(0x0011B490).args({v}).pops(4).run();
        // This is the squared length, 181.25, exact in float. With the odd constants the result is
        // not a unit vector, which is why it is compared with the reference and not with length 1.
        const float length = static_cast<float>((9.0 + 16.0) + 156.25);
        const double r = reference_rsqrt(k, length);
        EXPECT_EQ(rdf(v), static_cast<float>(3.0 * r));
        EXPECT_EQ(rdf(v + 4), static_cast<float>(-4.0 * r));
        EXPECT_EQ(rdf(v + 8), static_cast<float>(12.5 * r));
    }
}

TEST_F(VectorHelpers, TruncationTowardZero) {
    // NaN and values outside the int range give 0x80000000, the x86 integer-indefinite result.
    // -2147483648 gives the same bits as a true answer, and 2147483520 is the largest float below
    // 2^31.
    const struct {
        float x;
        uint32_t expected;
    } cases[] = {{2.9f, 2},           {-2.9f, 0xFFFFFFFE},      {-0.5f, 0},
                 {3e9f, 0x80000000},  {-3e9f, 0x80000000},      {kNaN, 0x80000000},
                 {2147483520.0f, 2147483520u}, {-2147483648.0f, 0x80000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Set for each case, since under nearest rounding 2.9 would become 3 if the routine did
        // not switch modes itself.
        g_fp_control_word = 0x027F;  // nearest: the routine chops on its own
        EXPECT_EQ(GuestCall(0x0011BA40).args({vavodo_bits(c.x)}).pops(4).result(Result::Eax).run().eax, c.expected);
        EXPECT_EQ(g_fp_control_word, 0x027Fu) << "the control word comes back";
    }
}

TEST_F(VectorHelpers, InverseAndAdjugate) {
    const uint32_t mat = heap(64), out = heap(64);
    // Small dyadic entries: every product and sum below is exact.
    const float mv[16] = {2, 0, 0, 0, 1, -4, 0, 0, 0, 0.5f, 0.5f, 0, 3, 1, -2, 1};
    write_matrix(mat, mv);
    // Cofactors by Laplace expansion along the first row of each minor.
    auto minor3 = [&](int row, int col) {
        double s[3][3];
        for (int i = 0, si = 0; i < 4; i++) {
            if (i == row) continue;
            for (int j = 0, sj = 0; j < 4; j++)
                if (j != col) s[si][sj++] = mv[4 * i + j];
            si++;
        }
        return s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) - s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
               s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
    };
    float cof[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) cof[i][j] = static_cast<float>(((i + j) % 2 ? -1 : 1) * minor3(i, j));
    double det = 0;
    for (int j = 0; j < 4; j++) det += double{mv[j]} * cof[0][j];
    ASSERT_LT(det, 0) << "a negative determinant shows the sign handling";
    // Adjugate, signs flipped for the negative determinant.
    EXPECT_EQ(GuestCall(0x0011B4E0).args({out, mat, 0}).pops(12).result(Result::Eax).run().eax, 0u);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(rdf(out + 16 * i + 4 * j), -cof[j][i]) << i << j;
    // The inverse: scaled by the fast reciprocal square root of det squared.
    for (const Constants& k : {kUsual, kOdd}) {
        plant(k);
        EXPECT_EQ(GuestCall(0x0011B4E0).args({out, mat, 1}).pops(12).result(Result::Eax).run().eax, 0u);
        // det squared is 16, whose reciprocal root approximates 1 / |det|; the minus sign restores
        // that of det.
        const double q = -reference_rsqrt(k, static_cast<float>(det * det));
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                EXPECT_EQ(rdf(out + 16 * i + 4 * j), static_cast<float>(cof[j][i] * q)) << i << j;
    }
}

TEST_F(VectorHelpers, InverseOfADeterminantEqualToE0LeavesOut) {
    const uint32_t mat = heap(64), out = heap(64);
    const float mv[16] = {0.0625f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // det = 0.0625
    write_matrix(mat, mv);
    // A recognisable pattern, so any store into out would show when the routine gives up.
    for (int k = 0; k < 16; k++) wr32(out + 4 * k, 0xA5A5A5A5);
    plant(kOdd);  // e0 = 0.0625
    EXPECT_EQ(GuestCall(0x0011B4E0).args({out, mat, 1}).pops(12).result(Result::Eax).run().eax, 0xFFFFFFFFu);
    for (int k = 0; k < 16; k++) EXPECT_EQ(rd32(out + 4 * k), 0xA5A5A5A5u);
    plant(kUsual);  // e0 = 0: the same matrix inverts
    EXPECT_EQ(GuestCall(0x0011B4E0).args({out, mat, 1}).pops(12).result(Result::Eax).run().eax, 0u);
}

TEST_F(VectorHelpers, ExponentialUnderEveryRoundingMode) {
    for (uint32_t mode = 0; mode < 4; mode++) {
        for (float x : {1.5f, -2.75f, 0.0f, 20.0f, -0.4f}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " x " << x);
            // Bits 10 and 11 of the x87 control word select nearest, down, up or toward zero.
            g_fp_control_word = 0x027F | (mode << 10);
            const double r = GuestCall(0x0011BA50).args({vavodo_bits(x)}).pops(4).result(Result::X87).run().st0;
            // The tolerance is relative, as the results run from about 0.06 to almost 5e8.
            EXPECT_NEAR(r, std::exp(double{x}), std::exp(double{x}) * 1e-14);
        }
    }
}

TEST_F(VectorHelpers, NaturalLogarithm) {
    for (float x : {10.0f, 0.3f, 1.0f, 1e-30f, 3e38f, 0.7071f}) {
        SCOPED_TRACE(x);
        const double r = GuestCall(0x0011BAB0).args({vavodo_bits(x)}).pops(4).result(Result::X87).run().st0;
        // For x = 1 the logarithm and with it the relative part are 0; the tiny constant keeps the
        // bound above zero.
        EXPECT_NEAR(r, std::log(double{x}), std::fabs(std::log(double{x})) * 4e-16 + 1e-300);
    }
    EXPECT_TRUE(std::isinf(GuestCall(0x0011BAB0).args({vavodo_bits(0.0f)}).pops(4).result(Result::X87).run().st0));
    EXPECT_TRUE(std::isnan(GuestCall(0x0011BAB0).args({vavodo_bits(-1.0f)}).pops(4).result(Result::X87).run().st0));
}

// The specular coefficients with e^x and ln x faked (they push chosen values).
class Specular : public VectorHelpers {
protected:
    void SetUp() override {
        VectorHelpers::SetUp();
        plant(kOdd);
        // Two tables of 32 floats lie back to back, 0x00123450 + 128 = 0x001234D0. Their slopes
        // differ, so mixing them up changes the result.
        for (int k = 0; k < 32; k++) {
            wrf(0x00123450 + 4 * k, 100.0f + static_cast<float>(k) * 1.5f);  // A
            wrf(0x001234D0 + 4 * k, -3.0f + static_cast<float>(k) * 0.25f);  // B
        }
        // This address is also B[0], which therefore becomes 7777. The expected values agree
        // because a() and b() read the tables from guest memory.
        wrf(0x00123450 + 4 * 32, 7777.0f);  // past A: B[0]'s place is B itself
        out1_ = heap(4);
        out2_ = heap(4);
    }
    void specular(float p, float s) {
        GuestCall(0x0011B340).args({vavodo_bits(p), vavodo_bits(s), out1_, out2_}).pops(16).run();
    }
    static float a(int i) { return rdf(0x00123450 + 4 * i); }
    static float b(int i) { return rdf(0x001234D0 + 4 * i); }
    uint32_t out1_ = 0, out2_ = 0;
};

TEST_F(Specular, BelowE1UsesTheExponential) {
    FakeFn exp_fn(0x0011BA50, 4);
    // The faked exponential answers 0.3 on the x87 stack, so only the arithmetic around it is
    // measured.
    exp_fn.body([](const FakeCall&) { vavodo_fpush(0.3); });
    specular(0.5f, 0.25f);
    ASSERT_EQ(exp_fn.calls.size(), 1u);
    // The argument is -k1 / p = -0.625 / 0.5 = -1.25.
    EXPECT_EQ(exp_fn.calls[0].arg(0), bits_of(static_cast<float>(-double{kOdd.k1} / 0.5f)));
    EXPECT_EQ(rdf(out1_), static_cast<float>(-0.3));
    // e1 - s x (e1 - B) = 1.25 - 0.25 x (1.25 - 0.3) = 1.0125.
    EXPECT_EQ(rdf(out2_), static_cast<float>(double{kOdd.e1} - 0.25 * (double{kOdd.e1} - 0.3)));
    // p exactly e0: B = e0, no exponential.
    exp_fn.calls.clear();
    specular(kOdd.e0, 0.25f);
    EXPECT_TRUE(exp_fn.calls.empty());
    EXPECT_EQ(rdf(out1_), -kOdd.e0);
    EXPECT_EQ(rdf(out2_), static_cast<float>(double{kOdd.e1} - 0.25 * (double{kOdd.e1} - kOdd.e0)));
}

TEST_F(Specular, AboveE1InterpolatesTheTablesWithTheIndexClamped) {
    // The position is q = c2 x k2 x ln p: 1.375 x 0.1875 x 40 = 10.3125 uses pair 10. An index of
    // -1 means it is derived from q below. Pair 30 is the last, since i + 1 must stay within 32
    // entries.
    const struct {
        const char* name;
        double ln_p;  // what the logarithm answers
        int index;    // the table pair used
    } cases[] = {
        {"inside", 40.0, -1},
        {"the last pair", 30.5 / (0.1875 * 1.375), 30},
        {"past the tables", 1000.0, 30},
        {"negative", -50.0, 0},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn ln_fn(0x0011BAB0, 4);
        ln_fn.body([&](const FakeCall&) { vavodo_fpush(c.ln_p); });
        specular(8.0f, 0.5f);
        ASSERT_EQ(ln_fn.calls.size(), 1u);
        EXPECT_EQ(ln_fn.calls[0].arg(0), bits_of(8.0f));
        const float q = static_cast<float>(double{kOdd.c2} * (double{kOdd.k2} * c.ln_p));
        // The fixed index is needed for NaN, as converting that to int is undefined in C++.
        int i = c.index;
        if (i < 0) i = static_cast<int>(q);  // truncation of an in-range q
        // Only the index is clamped, not the fraction: ln p = 1000 gives q = 257.8125 and f =
        // 227.8125, so the last pair is extended in a straight line. The lower entry's weight is
        // e1 - f with e1 from memory, here 1.25 - f.
        const double f = double{q} - i, e1 = kOdd.e1;
        const float out1 = static_cast<float>(b(i + 1) * f + b(i) * (e1 - f));
        const float out2 = static_cast<float>(a(i + 1) * f + a(i) * (e1 - f));
        // NaN is not equal to itself, so EXPECT_EQ would fail even on the right answer.
        if (std::isnan(c.ln_p)) {
            EXPECT_TRUE(std::isnan(rdf(out1_)));
            EXPECT_TRUE(std::isnan(rdf(out2_)));
        } else {
            EXPECT_EQ(rdf(out1_), out1);
            EXPECT_EQ(rdf(out2_), out2);
        }
    }
}

}  // namespace
}  // namespace vavodo_test
