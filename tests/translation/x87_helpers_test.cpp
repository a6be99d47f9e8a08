// The x87 helpers: integer conversions and frndint under each rounding mode
// on the boundary values, fcom's codes and the status-word image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/vavodo.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The tests share this fixture. They set the control word or the register stack directly in the
// globals and compare the helpers' results with tables of expected values.
class X87Helpers : public GuestCodeTest {};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const uint32_t kModes[4] = {0x0000, 0x0400, 0x0800, 0x0C00};  // nearest, down, up, chop
const int32_t S32 = INT32_MIN;                                 // the 32-bit sentinel 0x80000000

// The double and integer results are listed apart because they part ways out of range: rounding
// keeps a large value, while the 32-bit store gives the sentinel.
struct RoundCase {
    double x;
    double rounded[4];  // frndint in mode nearest, down, up, chop
    int32_t fist32[4];
};

// In the row for 2147483647.5 the mode decides whether the value fits: nearest and up reach
// 2147483648 and yield the sentinel, down and chop stay at 2147483647. The rows ending in .5 show
// ties, with 2.5 going to the even 2.
const RoundCase kRoundCases[] = {
    {0.5, {0, 0, 1, 0}, {0, 0, 1, 0}},
    {-0.5, {-0.0, -1, -0.0, -0.0}, {0, -1, 0, 0}},
    {1.5, {2, 1, 2, 1}, {2, 1, 2, 1}},
    {-1.5, {-2, -2, -1, -1}, {-2, -2, -1, -1}},
    {2.5, {2, 2, 3, 2}, {2, 2, 3, 2}},
    {-2.5, {-2, -3, -2, -2}, {-2, -3, -2, -2}},
    {2147483647.5, {2147483648.0, 2147483647.0, 2147483648.0, 2147483647.0}, {S32, 2147483647, S32, 2147483647}},
    {2147483648.0, {2147483648.0, 2147483648.0, 2147483648.0, 2147483648.0}, {S32, S32, S32, S32}},
    {-2147483648.0, {-2147483648.0, -2147483648.0, -2147483648.0, -2147483648.0}, {S32, S32, S32, S32}},
    {-2147483649.0, {-2147483649.0, -2147483649.0, -2147483649.0, -2147483649.0}, {S32, S32, S32, S32}},
    {9223372036854775808.0, {9223372036854775808.0, 9223372036854775808.0, 9223372036854775808.0,
                             9223372036854775808.0}, {S32, S32, S32, S32}},
    {kNaN, {kNaN, kNaN, kNaN, kNaN}, {S32, S32, S32, S32}},
    {kInf, {kInf, kInf, kInf, kInf}, {S32, S32, S32, S32}},
    {-kInf, {-kInf, -kInf, -kInf, -kInf}, {S32, S32, S32, S32}},
};

// Plain == would reject two NaNs and accept 0.0 for -0.0, so both are handled apart. Any NaN
// matches any other.
bool same_bits(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

TEST_F(X87Helpers, ConversionsFollowTheRoundingField) {
    for (const RoundCase& c : kRoundCases) {
        for (int m = 0; m < 4; m++) {
            SCOPED_TRACE(testing::Message() << "x " << c.x << " mode " << m);
            g_fp_control_word = 0x027F | kModes[m];  // precision bits set: they change nothing
            double r = c.rounded[m];
            EXPECT_TRUE(same_bits(vavodo_frndint(c.x), r)) << vavodo_frndint(c.x);
            EXPECT_EQ(vavodo_fist32(c.x), c.fist32[m]);
            // The 16-bit answer is derived from the rounded value. The range is tested before the
            // cast, which would be undefined outside it, and NaN fails both comparisons and so
            // gets the sentinel.
            int16_t e16 = r >= -32768.0 && r <= 32767.0 ? static_cast<int16_t>(r) : INT16_MIN;
            EXPECT_EQ(vavodo_fist16(c.x), e16);
            // The upper bound is strict: INT64_MAX has no exact double, and 2^63 itself no longer
            // fits.
            int64_t e64 = r >= -9223372036854775808.0 && r < 9223372036854775808.0 ? static_cast<int64_t>(r)
                                                                                   : INT64_MIN;
            EXPECT_EQ(vavodo_fist64(c.x), e64);
            // The conversions must not leave the control word changed, whichever mode they worked
            // in.
            EXPECT_EQ(g_fp_control_word, 0x027F | kModes[m]);
        }
    }
}

// The branchless rounding at the ends of its range and where a rounding by
// adding one half goes wrong (the double just below 0.5).
TEST_F(X87Helpers, RoundNearestEvenKeepsTiesEvenAndTheSignOfZero) {
    // The smallest subnormals of both signs, 2^-1074, must round to a zero that keeps their sign.
    const struct {
        double x, rounded;
    } cases[] = {
        {0.49999999999999994, 0.0},
        {-0.49999999999999994, -0.0},
        {0x1p-1074, 0.0},
        {-0x1p-1074, -0.0},
        {0.0, 0.0},
        {-0.0, -0.0},
        {3.5, 4.0},
        {-3.5, -4.0},
        {4503599627370495.5, 4503599627370496.0},  // 2^52 - 1/2: the even neighbour is 2^52
        {4503599627370494.5, 4503599627370494.0},
        {-4503599627370495.5, -4503599627370496.0},
        {4503599627370495.0, 4503599627370495.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x);
        EXPECT_TRUE(same_bits(vavodo_round_nearest_even(c.x), c.rounded)) << vavodo_round_nearest_even(c.x);
        // The rounding field is 0 here, which is nearest, so frndint has to agree with the direct
        // helper.
        g_fp_control_word = 0x027F;
        EXPECT_TRUE(same_bits(vavodo_frndint(c.x), c.rounded));
    }
}

// Less gives -1 and 0x100, greater 1 and no bits, equal 0 and 0x4000, with 0.0 and -0.0 equal. A
// NaN on either side gives 2 and all three bits, 0x4500.
TEST_F(X87Helpers, FcomSetsTheCodeAndTheConditionBits) {
    struct Case {
        double a, b;
        int32_t cmp;
        uint32_t cc;
    } cases[] = {
        {1, 2, -1, 0x100}, {2, 1, 1, 0}, {0.0, -0.0, 0, 0x4000}, {kNaN, 1, 2, 0x4500}, {1, kNaN, 2, 0x4500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(vavodo_fcom(c.a, c.b), c.cmp);
        EXPECT_EQ(g_fp_cmp, c.cmp);
        EXPECT_EQ(g_fp_cc, c.cc);
    }
}

// The top goes in from bit 11 beside the condition bits: 3 << 11 is 0x1800, and with 0x100 that
// makes 0x1900.
TEST_F(X87Helpers, StatusWordImageCarriesTheTop) {
    struct Case {
        uint32_t top, cc;
        uint16_t image;
    } cases[] = {{0, 0x4500, 0x4500}, {3, 0x100, 0x1900}, {7, 0x4000, 0x7800}};
    for (const Case& c : cases) {
        g_fp_top = c.top;
        g_fp_cc = c.cc;
        EXPECT_EQ(vavodo_fstsw(), c.image);
    }
    // The loop leaves its last case in place, so the image is still 0x7800; setting ax replaces
    // the low 16 bits and keeps 0xABCD.
    g_eax = 0xABCD1234;
    vavodo_set_ax(vavodo_fstsw());
    EXPECT_EQ(g_eax, 0xABCD7800u);
}

// After the pushes st(0) is 3, st(1) is 2 and st(2) is 1. The exchange touches only the two ends.
TEST_F(X87Helpers, FxchSwapsWithTheTop) {
    vavodo_fpush(1.0);
    vavodo_fpush(2.0);
    vavodo_fpush(3.0);
    vavodo_fxch(2);
    EXPECT_EQ(vavodo_st(0), 1.0);
    EXPECT_EQ(vavodo_st(1), 2.0);
    EXPECT_EQ(vavodo_st(2), 3.0);
}

TEST_F(X87Helpers, F32RoundsTiesToEven) {
    // 1 + 2^-24 lies halfway between 1 and the next float: ties go to the even 1.
    EXPECT_EQ(vavodo_f32(1.0 + 0x1p-24), 1.0f);
    // 1 + 3 * 2^-24 lies halfway between 1 + 2^-23 and 1 + 2^-22: the even one is 1 + 2^-22.
    EXPECT_EQ(vavodo_f32(1.0 + 3 * 0x1p-24), 1.0f + 0x1p-22f);
    // Beyond the largest float the conversion overflows to infinity.
    EXPECT_TRUE(std::isinf(vavodo_f32(1e300)));
}

}  // namespace
