// The vector helpers, ratio to pitch, and the level, filter and effect-word
// conversions, bit for bit. Expectations follow the formulas step by step
// with their float and double rounding points; image constants are planted
// at odd values so that a folded constant shows.
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "dsound_fixture.h"
#include "runtime/guest_math.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const float kNaNf = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Floats are compared by bit pattern in these tests, so that 0 and -0 count as different and a NaN
// can equal itself.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

// Toward zero after rounding to float; 0x80000000 out of range.
uint32_t word(double product) {
    // The rounding to float comes first and can change the integer: 16777217.0 becomes 16777216
    // before anything is truncated.
    const float f = static_cast<float>(product);
    // The negated test also sends NaN to 0x80000000, since both comparisons are false for it. The
    // lower literal rounds to -2147483648.0f, so that value takes this branch too, with the same
    // bits a conversion would give.
    if (!(f > -2147483649.0f && f < 2147483648.0f)) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(std::trunc(f)));
}

// The rotation's elements by its formulas and rounding points.
void rotation(float axis_x, float axis_y, float axis_z, float angle, double m[16]) {
    // Sine and cosine are rounded to float and then widened again; later products stay in double
    // except where a cast narrows them.
    const double s = static_cast<float>(rc_sin(angle)), co = static_cast<float>(rc_cos(angle));
    const double ax = axis_x, ay = axis_y, az = axis_z;
    // The grouping is part of the expectation: floating-point addition is not associative, so
    // another order of the squares could change the last bit.
    const double len = std::sqrt(az * az + (ay * ay + ax * ax));
    // Each component is multiplied by the reciprocal of the length, which rounds twice and can
    // differ from a plain division. A zero axis would give 0 times infinity, a NaN, so callers
    // pass a non-zero one.
    const double x = static_cast<float>(ax * (1.0 / len)), y = static_cast<float>(ay * (1.0 / len)),
                 z = static_cast<float>(az * (1.0 / len));
    const double t = static_cast<float>(1.0 - co);
    // x*y*t and s*y are narrowed to float before use, but s*x keeps double precision. Treating the
    // three alike would break the bit comparison.
    const double xyt = static_cast<float>(x * y * t), sy = static_cast<float>(s * y), sx = s * x;
    // Four elements per row, for row vectors: a turn about z has the first row (cos, sin, 0, 0)
    // and the second (-sin, cos, 0, 0).
    const double e[16] = {co + x * x * t, xyt + s * z, x * z * t - sy, 0,
                          xyt - s * z, co + y * y * t, y * z * t + sx, 0,
                          sy + x * z * t, y * z * t - sx, co + z * z * t, 0,
                          0, 0, 0, 1};
    for (int k = 0; k < 16; k++) m[k] = e[k];
}

class SoundMath : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        // Both values are exact in binary and differ from each other, so the value left in st0
        // tells which constant the routine used.
        ImagePlanter().f32(kZeroValue, 0.125f).f32(kCopyValue, 0.375f);
    }
    static const uint32_t kZeroValue = 0x0018AC58, kCopyValue = 0x00170768;

    // Hands out 16-byte slots from a fixed guest area and starts again at the bottom after the
    // slot at 0x02900000. The position is static, so it carries on from test to test, and an old
    // vector is overwritten after a full round. Only the first 12 bytes of a slot are written.
    static uint32_t vector(float x, float y, float z) {
        static uint32_t next = 0x02800000;
        const uint32_t v = next;
        next = next >= 0x02900000 ? 0x02800000 : next + 16;
        wrf(v, x);
        wrf(v + 4, y);
        wrf(v + 8, z);
        return v;
    }
};

// The routine returns the output pointer in eax and a value on the x87 stack: the zero constant,
// the copy constant or the vector's length, depending on the branch it took. Both are checked
// along with the output vector.
TEST_F(SoundMath, NormaliseDecidesByTheTwoImageConstants) {
    const struct {
        const char* name;
        float x, y, z;
        int kind;  // 0 zero vector, 1 copy, 2 normalised
    } cases[] = {
        {"all the zero value", 0.125f, 0.125f, 0.125f, 0},
        {"one copy value", 3.0f, 0.375f, 4.0f, 1},
        {"3 4 12", 3.0f, 4.0f, 12.0f, 2},
        {"odd components", 0.1f, -7.25f, 1e-3f, 2},
        {"zero value in two components only", 0.125f, 0.125f, 2.0f, 2},
        {"NaN is normalised", kNaNf, 1.0f, 2.0f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts as 9, 9, 9, which no case expects, so a component left unwritten
        // shows.
        const uint32_t in = vector(c.x, c.y, c.z), out = vector(9, 9, 9);
        const GuestCallResult r = GuestCall(0x0012CF7D).args({out, in}).pops(8).result(Result::X87).run();
        EXPECT_EQ(r.eax, out);
        float expected[3] = {c.x, c.y, c.z};
        double pushed = 0.375;
        if (c.kind == 0) {
            expected[0] = expected[1] = expected[2] = 0.0f;
            pushed = 0.125;
        } else if (c.kind == 2) {
            const double x = c.x, y = c.y, z = c.z;
            pushed = std::sqrt(z * z + (y * y + x * x));
            // For 3 4 12 the length is 13 and the components become 3, 4 and 12 times 1/13,
            // rounded to float only at the end. For the NaN case the length and all components are
            // NaN.
            for (int k = 0; k < 3; k++) expected[k] = static_cast<float>(static_cast<double>(expected[k]) * (1.0 / pushed));
        }
        EXPECT_EQ(bits(r.st0), bits(pushed));
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(bits(rdf(out + 4 * k)), bits(expected[k])) << k;
    }
    // In place.
    const uint32_t v = vector(3, 4, 12);
    // With one vector as source and destination, the length 13 must come from all three components
    // before any of them is overwritten.
    GuestCall(0x0012CF7D).args({v, v}).pops(8).result(Result::X87).run();
    EXPECT_EQ(rdf(v + 4), static_cast<float>(4.0 * (1.0 / 13.0)));
}

TEST_F(SoundMath, RotationFollowsItsRoundingPoints) {
    const struct {
        const char* name;
        float ax, ay, az, angle;
    } cases[] = {
        {"by 0", 1, 2, 2, 0.0f},
        {"pi/2 about z", 0, 0, 1, 1.5707964f},
        {"general", 1, -2, 3, 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t axis = vector(c.ax, c.ay, c.az), out = heap(64);
        const GuestCallResult r =
            GuestCall(0x0012D037).args({out, axis, bits(c.angle)}).pops(12).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        EXPECT_EQ(rdf(axis), c.ax);  // the axis itself is not normalised

        double m[16];
        const double s = static_cast<float>(rc_sin(c.angle)), co = static_cast<float>(rc_cos(c.angle));
        rotation(c.ax, c.ay, c.az, c.angle, m);
        for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(bits(rdf(out + 4 * k)), bits(static_cast<float>(m[k]))) << k;
        // At angle 0 the sine and t are 0, which leaves the identity; k % 5 == 0 picks the
        // diagonal elements 0, 5, 10 and 15.
        if (c.angle == 0.0f) {
            for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rdf(out + 4 * k), k % 5 == 0 ? 1.0f : 0.0f) << k;
        }
        // Only the turn about z has az equal to 1. The cosine of the float nearest pi/2 is not
        // exactly 0, so the elements are compared with the computed cosine and sine.
        if (c.az == 1) {
            EXPECT_EQ(rdf(out), static_cast<float>(co));
            EXPECT_EQ(rdf(out + 4), static_cast<float>(s));
            EXPECT_EQ(rdf(out + 16), static_cast<float>(-s));
            EXPECT_EQ(rdf(out + 20), static_cast<float>(co));
        }
    }
}

TEST_F(SoundMath, RotationOverManyAxesAndAngles) {
    // The fixed seed repeats the same axes and angles on every run, so a failure can be reproduced
    // from the printed n.
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> component(-4.0f, 4.0f), angle(-3.2f, 3.2f);
    for (int n = 0; n < 400; n++) {
        const float ax = component(rng), ay = component(rng), az = component(rng), a = angle(rng);
        // One fixed output block above the area used by vector() serves all 400 rounds, so none of
        // them takes a heap block.
        const uint32_t axis = vector(ax, ay, az), out = 0x02A00000;
        GuestCall(0x0012D037).args({out, axis, bits(a)}).pops(12).result(Result::Eax).run();
        double m[16];
        rotation(ax, ay, az, a, m);
        for (uint32_t k = 0; k < 16; k++)
            ASSERT_EQ(bits(rdf(out + 4 * k)), bits(static_cast<float>(m[k]))) << n << " " << k;
    }
}

TEST_F(SoundMath, PointTransformRoundsEveryStepToFloat) {
    const uint32_t point = vector(1.1f, -2.3f, 3.7f), matrix = heap(64), out = heap(16);
    // The elements run from -0.77 to 0.73 in steps of about 0.1, all different, so a swapped row
    // or column changes the result.
    for (uint32_t k = 0; k < 16; k++) wrf(matrix + 4 * k, 0.1f * static_cast<float>(k) - 0.77f);
    const GuestCallResult r = GuestCall(0x0012D13B).args({out, point, matrix}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(r.eax, out);
    for (uint32_t col = 0; col < 4; col++) {
        auto m = [&](uint32_t row) { return rdf(matrix + 16 * row + 4 * col); };
        // The volatile floats force each product and sum to be stored as a float, so the compiler
        // can neither keep extra precision nor fuse a multiply with an add. Row 3 is added
        // unscaled, as if the point had a fourth component of 1.
        volatile float a = 1.1f * m(0);
        volatile float b = m(3) + a;
        volatile float d = -2.3f * m(1);
        volatile float e = b + d;
        volatile float f = 3.7f * m(2);
        volatile float g = e + f;
        EXPECT_EQ(bits(rdf(out + 4 * col)), bits(static_cast<float>(g))) << col;
    }
}

// The pitch is log2(ratio) times 4096 as an integer: 0.5 gives -4096, which is 0xFFFFF000. Zero,
// negative, infinite and NaN ratios have no result in range and give 0x80000000.
TEST_F(SoundMath, RatioToPitch) {
    const struct {
        float ratio;
        uint32_t pitch;
    } cases[] = {
        {2.0f, 4096},        {0.5f, 0xFFFFF000}, {1.0f, 0},          {0.0f, 0x80000000}, {-2.0f, 0x80000000},
        {kNaNf, 0x80000000}, {kInf, 0x80000000}, {-kInf, 0x80000000}, {4.0f, 8192},
    };
    for (const auto& c : cases) {
        const GuestCallResult r = GuestCall(0x0012D019).args({bits(c.ratio)}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.pitch) << c.ratio;
    }
    // The guest's rounding mode decides: log2(0.75) x 4096 = -1699.95...
    for (uint32_t mode = 0; mode < 4; mode++) {
        // Bits 10 and 11 of the x87 control word select the rounding: 0 nearest, 1 down, 2 up, 3
        // toward zero. For -1699.95 the four modes give -1700, -1700, -1699 and -1699.
        g_fp_control_word = 0x027F | (mode << 10);
        const double v = rc_log2(0.75) * 4096.0;
        const double expected[4] = {std::nearbyint(v), std::floor(v), std::ceil(v), std::trunc(v)};
        const GuestCallResult r = GuestCall(0x0012D019).args({bits(0.75f)}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(static_cast<int32_t>(r.eax), static_cast<int32_t>(expected[mode])) << mode;
    }
}

class LevelConversions : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        ImagePlanter()
            .f32(kGainScale, 0.000625f)
            .f32(kFilterAngle, 3.25f)
            .f64(kFilterC0, 1.0078125)
            .f32(kWordScale, 8388608.5f)
            .f32(kLowSlope, 0.0125f)
            .f32(kLowOffset, -3.5f)
            .f32(kThreshold, 0.75f)
            .f32(kRatioWord, 0.625f)
            .f32(kUnsignedBias, 4.5e9f)
            .f32(kCommon, 48000.5f)
            .f32(kTimeScale, 0.0625f)
            .f32(kRatioScale, 32767.25f);
        // Four entries of 20 bytes, with floats planted at offsets 4 to 16. Field 16 of entry 3
        // lies at 0x00134008, which is also the first float of kTableB; the next loop plants that
        // one last, so its value stands.
        for (uint32_t k = 0; k < 4; k++)
            for (uint32_t field = 4; field <= 16; field += 4)
                ImagePlanter().f32(kTableA + 20 * k + field, 0.3f * static_cast<float>(k + 1) + 0.01f * static_cast<float>(field));
        for (uint32_t j = 0; j < 8; j++) ImagePlanter().f32(kTableB + 4 * j, 0.11f * static_cast<float>(j + 1));
        for (uint32_t k = 0; k < 8; k++) ImagePlanter().f32(kTableC + 4 * k, 0.07f * static_cast<float>(k + 2));
        record_ = heap(0x220);
        // The fill makes words that a routine leaves alone read as 0xEEEEEEEE.
        vavodo_fill(record_, 0xEE, 0x220);
    }
    static const uint32_t kGainScale = 0x0017411C, kFilterAngle = 0x00134070, kFilterC0 = 0x0018AC48;
    static const uint32_t kWordScale = 0x00185230, kLowSlope = 0x00185234, kLowOffset = 0x001706A8;
    static const uint32_t kThreshold = 0x001743BC, kRatioWord = 0x001706A4, kUnsignedBias = 0x00170628;
    static const uint32_t kCommon = 0x00133FB4, kTimeScale = 0x00133FB8, kRatioScale = 0x00133FB0;
    static const uint32_t kTableA = 0x00133FBC, kTableB = 0x00134008, kTableC = 0x00134038;

    static double gain(int32_t n) {
        const double y = static_cast<float>(static_cast<double>(n) * rdf(kGainScale));
        const double v = y * static_cast<double>(std::bit_cast<float>(0x40549A78u));
        // The power of two is split into a whole part and a fraction of at most a half. For n =
        // -1000, y is -0.625 and v about -2.076, so k is -2 and the result is 2^-0.076 / 4, about
        // 0.237.
        const double k = std::nearbyint(v);
        return static_cast<float>(std::ldexp(rc_exp2(v - k), static_cast<int>(k)));
    }
    static float a(uint32_t k, uint32_t field) { return rdf(kTableA + 20 * k + field); }
    void set(uint32_t routine, float x) { GuestCall(routine).ecx(record_).args({bits(x)}).pops(4).run(); }
    uint32_t at(uint32_t offset) const { return rd32(record_ + offset); }

    uint32_t record_ = 0;
};

TEST_F(LevelConversions, GainOfALevel) {
    for (int32_t n : {0, -1000, 600, -9999, 1}) {
        const GuestCallResult r = GuestCall(0x001311E1).args({static_cast<uint32_t>(n)}).pops(4).result(Result::X87).run();
        EXPECT_EQ(bits(r.st0), bits(gain(n))) << n;
        // A second check that does not go through gain(): the result must match 10 to the power n
        // * 0.000625 within one part in a million.
        EXPECT_NEAR(r.st0, std::pow(10.0, n * 0.000625), std::pow(10.0, n * 0.000625) * 1e-6) << n;
    }
    const GuestCallResult r = GuestCall(0x001311E1).args({0}).pops(4).result(Result::X87).run();
    EXPECT_EQ(r.st0, 1.0);
}

TEST_F(LevelConversions, OnePoleLowPass) {
    // Level a = -10000 gives silence whatever b is, while -9999 is already computed. With b = 0
    // the coefficient is 0 and only the gain of a remains, which is 1 for a = 0.
    const struct {
        int32_t a, b;
        int kind;  // 0 (0, 0); 1 (0, 1); 2 (0, gain a); 3 computed
    } cases[] = {{-10000, -300, 0}, {-10000, 0, 0}, {0, 0, 1}, {-600, 0, 2}, {-9999, -300, 3}, {0, -300, 3}, {-200, -150, 3}};
    const float frequency = 1000.0f, rate = 48000.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        const uint32_t out = heap(8);
        GuestCall(0x00131481)
            .args({static_cast<uint32_t>(c.a), static_cast<uint32_t>(c.b), bits(frequency), bits(rate), out, out + 4})
            .pops(24)
            .run();
        double coefficient = 0, level_gain = c.kind == 1 ? 1 : 0;
        if (c.kind == 2) level_gain = gain(c.a);
        if (c.kind == 3) {
            const double w = frequency * (rdf(kFilterAngle) / static_cast<double>(rate)) * 2.0;
            // h is the gain of twice b, so -300 gives 10^-0.375, about 0.42. Only b = 0 among
            // these cases would make h equal to 1 and the divisor 1 - h zero, and those cases
            // never get here.
            const double g = gain(c.a), h = gain(2 * c.b), co = rc_cos(w), c0 = 1.0078125;
            const double d = 2.0 * (1.0 - co) * h - (c0 - co * co) * h * h;
            coefficient = (c0 - co * h - std::sqrt(d)) / (1.0 - h);
            level_gain = (1.0 - coefficient) * g;
        }
        EXPECT_EQ(bits(rdf(out)), bits(static_cast<float>(coefficient)));
        EXPECT_EQ(bits(rdf(out + 4)), bits(static_cast<float>(level_gain)));
    }
}

TEST_F(LevelConversions, TruncateKeepsTheRoundingMode) {
    const struct {
        float x;
        uint32_t eax;
    } cases[] = {{2.9f, 2}, {-2.9f, 0xFFFFFFFE}, {3e9f, 0x80000000}, {kNaNf, 0x80000000}, {-0.5f, 0}};
    for (const auto& c : cases) {
        // This control word rounds to nearest, which would turn 2.9 into 3. The routine has to
        // truncate all the same and leave the word as it found it.
        g_fp_control_word = 0x027F;
        const GuestCallResult r = GuestCall(0x001311D8).args({bits(c.x)}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.eax) << c.x;
        EXPECT_EQ(g_fp_control_word, 0x027Fu);
    }
}

TEST_F(LevelConversions, LevelWordsUseTheFactorBelowTheThresholdOnly) {
    const struct {
        float x;
        bool below;
    } cases[] = {{0.25f, true}, {-100.0f, true}, {0.75f, false}, {2.0f, false}, {kNaNf, false},
                 {std::nextafter(0.75f, 0.0f), true}};  // the last float below the threshold
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        set(0x0013123A, c.x);
        // For x = 0.25 the factor is 0.0125 * (0.25 + 3.5), about 0.047. NaN compares false with
        // the threshold and so takes the factor 1, as does the threshold itself.
        const double s = c.below ? static_cast<float>(rdf(kLowSlope) * (static_cast<double>(c.x) - rdf(kLowOffset))) : 1.0;
        const double m = rdf(kWordScale);
        // The record holds the two table rows interleaved by column: column 1 of row 1 is read
        // from kTableC + 20 and stored at 0x140.
        for (uint32_t col = 0; col < 4; col++)
            for (uint32_t row = 0; row < 2; row++)
                EXPECT_EQ(at(0x134 + 4 * (2 * col + row)), word(m * (rdf(kTableC + 16 * row + 4 * col) * s)))
                    << col << " " << row;
        EXPECT_EQ(at(0x164), word(s * m));
    }
}

TEST_F(LevelConversions, TimeAndRatioWords) {
    const float x = 0.3f;
    const double dx = x;
    set(0x001312BF, x);
    // The two constants are multiplied first and x last; that order fixes the rounding. Here it is
    // 3000.03125 * 0.3, stored as 900.
    EXPECT_EQ(at(0x190), word(dx * (static_cast<double>(rdf(kTimeScale)) * rdf(kCommon))));
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(at(0x194 + 4 * k), word(dx * (static_cast<double>(a(k, 16)) * rdf(kCommon))));

    set(0x001312F2, x);
    EXPECT_EQ(at(0x11C), word(dx * rdf(kWordScale)));

    set(0x0013130E, x);
    EXPECT_EQ(at(0x1A0), word(static_cast<double>(rdf(kCommon)) * dx));
    EXPECT_EQ(at(0x1A4), at(0x1A0));

    set(0x001313D3, x);
    for (uint32_t j = 0; j < 8; j++)
        EXPECT_EQ(at(0x168 + 4 * j), word(dx * (static_cast<double>(rdf(kTableB + 4 * j)) * rdf(kRatioScale))));
    EXPECT_EQ(at(0x18C), word(rdf(kRatioWord) * (dx * rdf(kRatioScale))));
    // This word takes the complement of x: 0.7 * 32767.25 is stored as 22937.
    EXPECT_EQ(at(0x188), word(rdf(kRatioScale) * (1.0 - dx)));

    GuestCall(0x0013122F).ecx(record_).args({0x600DF00D}).pops(4).run();
    EXPECT_EQ(at(0), 0x600DF00Du);
}

TEST_F(LevelConversions, ScaledTimeIsReadBackUnsigned) {
    for (float x : {0.3f, -0.3f}) {
        SCOPED_TRACE(x);
        set(0x00131343, x);
        const uint32_t scaled = word(static_cast<double>(x) * rdf(kWordScale));
        EXPECT_EQ(at(0x130), scaled);
        double u = static_cast<int32_t>(scaled);
        // A negative word gets the planted bias added, as an unsigned reading would add 2^32. For
        // x = -0.3, u is about 4.497e9; entry 0 scales it by 0.34 and stays in range, while entry
        // 1 with 0.64 exceeds it and gives 0x80000000.
        if (static_cast<int32_t>(scaled) < 0) u += rdf(kUnsignedBias);
        for (uint32_t k = 0; k < 4; k++) {
            EXPECT_EQ(at(0x120 + 4 * k), word(a(k, 4) * u)) << k;
            EXPECT_EQ(at(0x154 + 4 * k), word(rdf(kWordScale) * (a(k, 8) + static_cast<double>(a(k, 12)) * x))) << k;
        }
    }
}

TEST_F(LevelConversions, ByteCountsBecomeDwordCounts) {
    // The results match ((bytes - 1) >> 2) + 1 in 32-bit unsigned arithmetic: 5 gives 2, and 0
    // wraps to 0xFFFFFFFF and ends as 0x40000000.
    const struct {
        uint32_t bytes, dwords;
    } cases[] = {{1, 1}, {4, 1}, {5, 2}, {0, 0x40000000}, {0xFFFFFFFF, 0x40000000}, {4096, 1024}};
    for (const auto& c : cases) {
        for (uint32_t k = 0; k < 14; k++) wr32(record_ + 0xB0 + 8 * k, c.bytes);
        GuestCall(0x0013144A).ecx(record_).run();
        for (uint32_t k = 0; k < 14; k++) EXPECT_EQ(at(0xB0 + 8 * k), c.dwords) << c.bytes << " " << k;
        // The counts are 8 bytes apart, and the word between two of them must keep its fill.
        EXPECT_EQ(at(0xB4), 0xEEEEEEEEu);
    }
    EXPECT_EQ(at(0x1A8), 4u);
    // Ten words 12 bytes apart are cleared while the word after each stays as filled. The last one
    // read, at 0x21C, is the final word of the 0x220-byte record.
    for (uint32_t k = 0; k < 10; k++) {
        EXPECT_EQ(at(0x1AC + 12 * k), 0u) << k;
        EXPECT_EQ(at(0x1B0 + 12 * k), 0xEEEEEEEEu) << k;
    }
}

}  // namespace
