// ftol, the x87 math routines, rand and the 64-bit helpers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "guest/crt/crt.h"
#include "runtime/guest_context.h"
#include "runtime/guest_math.h"
#include "runtime/x87.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks the guest runtime's number routines: truncation to 64 bits, x87 mathematics, the random
// generator and 64-bit integer helpers. Most run at their guest address through GuestCall, with
// operands placed on the x87 stack, on the guest stack or in registers as the routine expects.
// Floating results are compared by their bits, and also with long double references where those
// are numbers. The random seed is shared state, so each test that uses it sets it first and leaves
// it at 1. The zero-divisor log appears once per routine in a process, so no earlier test may
// trigger it.
class CrtNumbers : public GuestCodeTest {};

// Gives a double from its exact bits, so the table can name one particular NaN.
double bits(uint64_t b) {
    return std::bit_cast<double>(b);
}

// -1.5 tells truncation from rounding: it must give -1, where rounding down or to even gives -2.
// NaN, infinities and values outside the signed 64-bit range all give 0x8000000000000000.
TEST_F(CrtNumbers, FtolTruncatesUnderEveryRoundingField) {
    // Doubles just below 2^63 are 1024 apart, so this is 2^63 - 1024, or 0x7FFFFFFFFFFFFC00 as an
    // integer.
    const double largest_below_2_63 = std::nextafter(9223372036854775808.0, 0.0);
    struct Case {
        double x;
        uint64_t want;
    } cases[] = {
        {0.0, 0},
        {-0.5, 0},
        {0.5, 0},
        {-1.5, uint64_t(-1)},
        {2147483648.0, 0x80000000ull},
        {3000000000.0, 3000000000ull},  // eax 0xB2D05E00, what callers keep
        {-9223372036854775808.0, 0x8000000000000000ull},
        {9223372036854775808.0, 0x8000000000000000ull},
        {largest_below_2_63, 0x7FFFFFFFFFFFFC00ull},
        {std::nextafter(-9223372036854775808.0, -INFINITY), 0x8000000000000000ull},  // below -2^63
        {std::nextafter(-9223372036854775808.0, 0.0), 0x8000000000000400ull},
        {bits(0x7FF8000000000000ull), 0x8000000000000000ull},
        {INFINITY, 0x8000000000000000ull},
        {-INFINITY, 0x8000000000000000ull},
    };
    // The four values cover the x87 rounding field: nearest, down, up and toward zero. The routine
    // must truncate whichever is set.
    for (uint32_t rounding = 0; rounding < 4; rounding++) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << " rounding " << rounding);
            // The shift binds before the OR, so the rounding value lands in bits 10 and 11 and the
            // rest of the control word stays 0x027F.
            g_fp_control_word = 0x027F | rounding << 10;
            vavodo_fpush(c.x);
            // X87Pop tells the call to expect the pushed operand to be gone afterwards, with the
            // answer in edx:eax.
            GuestCallResult r = GuestCall(0x000FF7BC).pops(0).result(Result::X87Pop).run();
            EXPECT_EQ(r.eax, static_cast<uint32_t>(c.want));
            EXPECT_EQ(r.edx, static_cast<uint32_t>(c.want >> 32));
        }
    }
}

// The exact bits of each result, the same on both tiers, and each within
// one unit in the last place of a long double reference.
struct MathCase {
    const char* name;
    // The address also selects the way operands are passed in run_math.
    uint32_t address;
    // y stays 0 and is not passed for acos, asin and floor, which take one operand.
    double x, y;
    uint64_t want;
    long double reference;  // NaN where the result is NaN
};

// Runs one case with the operand passing its routine uses. A new address falls to the default, two
// doubles on the guest stack, so a routine that takes its operands otherwise needs its own case.
double run_math(const MathCase& c) {
    switch (c.address) {
    case 0x000FF834:
    case 0x000FF698: {
        vavodo_fpush(c.x);
        GuestCall(c.address).pops(0).result(Result::None).run();
        // acos and asin overwrite the operand in place, so the result is popped here; left there,
        // it would pile up on the x87 stack from case to case.
        return vavodo_fpop();  // the replaced top
    }
    case 0x001002D4:
        // x goes first, so y is on top when the routine starts.
        vavodo_fpush(c.x);
        vavodo_fpush(c.y);
        return GuestCall(c.address).pops(0).result(Result::X87Pop).run().st0;
    case 0x0010004F: {
        // A double argument takes two stack words, the low half at the lower address.
        const uint64_t b = std::bit_cast<uint64_t>(c.x);
        return GuestCall(c.address).args({uint32_t(b), uint32_t(b >> 32)}).pops(0).result(Result::X87).run().st0;
    }
    default: {
        const uint64_t a = std::bit_cast<uint64_t>(c.x), b = std::bit_cast<uint64_t>(c.y);
        return GuestCall(c.address)
            .args({uint32_t(a), uint32_t(a >> 32), uint32_t(b), uint32_t(b >> 32)})
            .pops(0)
            .result(Result::X87)
            .run()
            .st0;
    }
    }
}

// Each result must pass two checks: the exact bits, which pin the answer, and the distance to a
// reference, which shows that the pinned bits are themselves accurate.
TEST_F(CrtNumbers, MathGivesTheTableBitsWithinOneUlp) {
    const uint32_t kAcos = 0x000FF834, kAsin = 0x000FF698, kPow = 0x001002D4, kFloor = 0x0010004F,
                   kFmod = 0x0010000A;
    const long double nan = NAN;
    const long double pi = 3.14159265358979323846264338327950288L;
    // This is 1 + 2^-52, the smallest double outside the domain of acos and asin, so the limit is
    // tested with no gap.
    const double just_above_one = std::nextafter(1.0, 2.0);
    const MathCase cases[] = {
        {"acos 1", kAcos, 1.0, 0, 0x0000000000000000ull, 0.0L},
        {"acos -1", kAcos, -1.0, 0, 0x400921FB54442D18ull, pi},
        {"acos 0", kAcos, 0.0, 0, 0x3FF921FB54442D18ull, pi / 2},
        {"acos 0.5", kAcos, 0.5, 0, 0x3FF0C152382D7366ull, pi / 3},
        {"acos -0.5", kAcos, -0.5, 0, 0x4000C152382D7365ull, 2 * pi / 3},
        {"acos past 1", kAcos, just_above_one, 0, 0xFFF8000000000000ull, nan},
        {"acos past -1", kAcos, -just_above_one, 0, 0xFFF8000000000000ull, nan},
        {"asin 1", kAsin, 1.0, 0, 0x3FF921FB54442D18ull, pi / 2},
        {"asin -1", kAsin, -1.0, 0, 0xBFF921FB54442D18ull, -pi / 2},
        {"asin 0", kAsin, 0.0, 0, 0x0000000000000000ull, 0.0L},
        {"asin 0.5", kAsin, 0.5, 0, 0x3FE0C152382D7365ull, pi / 6},
        {"asin -0.5", kAsin, -0.5, 0, 0xBFE0C152382D7365ull, -pi / 6},
        {"asin past 1", kAsin, just_above_one, 0, 0xFFF8000000000000ull, nan},
        {"asin past -1", kAsin, -just_above_one, 0, 0xFFF8000000000000ull, nan},
        {"pow 2 10", kPow, 2.0, 10.0, 0x4090000000000000ull, 1024.0L},
        {"pow 0 0", kPow, 0.0, 0.0, 0x3FF0000000000000ull, 1.0L},
        {"pow -8 1/3", kPow, -8.0, 1.0 / 3.0, 0xFFF8000000000000ull, nan},
        {"pow 10 -2", kPow, 10.0, -2.0, 0x3F847AE147AE147Bull, 0.01L},
        {"floor -0.5", kFloor, -0.5, 0, 0xBFF0000000000000ull, -1.0L},
        {"floor -0", kFloor, -0.0, 0, 0x8000000000000000ull, -0.0L},
        {"floor 2^52+0.5", kFloor, 4503599627370496.5, 0, 0x4330000000000000ull, 4503599627370496.0L},
        {"fmod 7.5 2", kFmod, 7.5, 2.0, 0x3FF8000000000000ull, 1.5L},
        {"fmod by 0", kFmod, 1.0, 0.0, 0xFFF8000000000000ull, nan},
    };
    for (const MathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double got = run_math(c);
        // Comparing bits separates -0 from 0, which == would not, and lets a NaN match: floor of
        // -0 must keep its sign bit, and a domain error must give 0xFFF8000000000000.
        EXPECT_EQ(std::bit_cast<uint64_t>(got), c.want) << std::hexfloat << got;
        // A NaN reference has no distance to measure, so the bit check stands alone.
        if (std::isnan(c.reference)) continue;
        // The unit is the gap from the reference, rounded to double, up to the next double: for pi
        // that is 2^-51.
        const long double ulp = std::nextafter(static_cast<double>(c.reference), INFINITY) -
                                static_cast<double>(c.reference);
        EXPECT_LE(std::fabs(static_cast<long double>(got) - c.reference), ulp == 0 ? 0 : ulp);
    }
}

// Bases grow by a factor and exponents by a step, so the sweep covers tiny and large results as
// well as exponents of both signs.
TEST_F(CrtNumbers, PowAndLog10StayWithinOneUlpAcrossTheirRanges) {
    // A sweep against long double references: the algorithm, not a few points.
    for (double x = 0.013; x < 900.0; x *= 1.37) {
        for (double y = -7.3; y < 7.3; y += 0.61) {
            const long double reference = std::pow(static_cast<long double>(x), static_cast<long double>(y));
            const double got = rc_pow(x, y);
            const double r = static_cast<double>(reference);
            // Results of pow are positive here, so the gap to the next double upward is one unit
            // in the last place.
            EXPECT_LE(std::fabs(got - reference), std::nextafter(r, INFINITY) - r) << x << " ^ " << y;
        }
        const long double reference = std::log10(static_cast<long double>(x));
        const double r = static_cast<double>(reference);
        EXPECT_LE(std::fabs(rc_log10(x) - reference), std::fabs(std::nextafter(r, INFINITY) - r)) << x;
    }
    // Exact powers must come out exact; dividing the natural logarithms in doubles gives
    // 2.9999999999999996 here.
    EXPECT_EQ(rc_log10(1000.0), 3.0);
    EXPECT_EQ(rc_log10(1.0), 0.0);
    EXPECT_EQ(rc_log10(0.0), -INFINITY);
    EXPECT_EQ(std::bit_cast<uint64_t>(rc_log10(-1.0)), 0xFFF8000000000000ull);
    // A negative base is allowed with a whole exponent, unlike the -8 to the 1/3 in the table,
    // which gives NaN.
    EXPECT_EQ(rc_pow(-2.0, 3.0), -8.0);
    EXPECT_EQ(rc_pow(2.0, -1074.0), std::bit_cast<double>(uint64_t{1}));  // the smallest subnormal
    // 10^400 is beyond the largest double, about 1.8 * 10^308, so the result overflows to
    // infinity.
    EXPECT_EQ(rc_pow(10.0, 400.0), INFINITY);
}

// A step is seed * 214013 + 2531011 modulo 2^32. From seed 1 the new seed is 2745024, and its
// upper half gives 41, the first value.
TEST_F(CrtNumbers, RandFollowsTheCommonGeneratorFromSeedOne) {
    crt_srand(1);
    const uint32_t want[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (uint32_t w : want) EXPECT_EQ(GuestCall(0x0010011D).pops(0).result(Result::Eax).run().eax, w);
    // Starting from the largest seed checks that the answers stay within 15 bits over a longer
    // run.
    crt_srand(0xFFFFFFFF);
    for (int i = 0; i < 200; i++) EXPECT_LE(GuestCall(0x0010011D).pops(0).result(Result::Eax).run().eax, 32767u);
    // Leaves seed 1 behind, so this test's draws do not carry over into later ones.
    crt_srand(1);
}

// The answer is bits 16 to 30 of the new seed: each seed bit alone, every
// bit but one of the answer's, and the words around them.
TEST_F(CrtNumbers, RandAnswersBitsSixteenToThirtyOfTheNewSeed) {
    const uint32_t kInverse = 0xB9B33155;  // 214013 * kInverse = 1 (mod 2^32)
    // Arranges for one step of the generator to land on a chosen new seed, then checks both the
    // answer and the stored seed.
    auto check = [&](uint32_t next, uint32_t want) {
        SCOPED_TRACE(testing::Message() << std::hex << "new seed " << next);
        // Solves next = seed * 214013 + 2531011 for the old seed. Unsigned arithmetic wraps modulo
        // 2^32, where the inverse holds, so any next can be reached.
        crt_srand((next - 2531011u) * kInverse);
        EXPECT_EQ(GuestCall(0x0010011D).pops(0).result(Result::Eax).run().eax, want);
        EXPECT_EQ(crt_rand_seed(), next);
    };
    // Bit 20 alone, 0x00100000, must answer 0x10, while bits 0 to 15 and bit 31 must answer 0.
    for (uint32_t k = 0; k < 32; k++) check(1u << k, k >= 16 && k <= 30 ? 1u << (k - 16) : 0);
    // The opposite pattern, one bit missing: without bit 16 the answer is 0x7FFE.
    for (uint32_t k = 16; k <= 30; k++) check(~(1u << k), 0x7FFFu & ~(1u << (k - 16)));
    check(0xFFFFFFFF, 0x7FFF);
    check(0x7FFF0000, 0x7FFF);
    // The bits set here all lie outside the answer's range, so they must leave it at 0.
    check(0x8000FFFF, 0);
    crt_srand(1);
}

// The table covers a product, two quotient routines and a remainder. 2^63 divided by 3 shows that
// the top bit is a value bit at 0x001009A0 and 0x00101390: a signed reading would start from a
// negative number.
TEST_F(CrtNumbers, SixtyFourBitArithmetic) {
    struct Case {
        uint32_t address;
        uint64_t a, b, want;
    } cases[] = {
        {0x00100ED0, 0, 0x123456789ull, 0},
        {0x00100ED0, 0xFFFFFFFFull, 0xFFFFFFFFull, 0xFFFFFFFE00000001ull},  // carries into the high word
        {0x00100ED0, 0x100000000ull, 0x100000000ull, 0},                    // the low 64 bits only
        {0x00100ED0, uint64_t(-3), 7, uint64_t(-21)},
        {0x001009A0, 0xFFFFFFFFFFFFFFFFull, 0x100000000ull, 0xFFFFFFFFull},
        {0x001009A0, 1ull << 63, 3, 0x2AAAAAAAAAAAAAAAull},
        {0x00101510, 0x123456789ABCDEFull, 0x10, 0x123456789ABCDEull},
        {0x00101510, 5, 7, 0},
        {0x00101390, 0xFFFFFFFFFFFFFFFFull, 0x100000000ull, 0xFFFFFFFFull},
        {0x00101390, 1ull << 63, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.a << " " << c.b);
        // The operands are passed as two 64-bit values, low word first, and the routine removes
        // all 16 bytes.
        GuestCallResult r = GuestCall(c.address)
                                .args({uint32_t(c.a), uint32_t(c.a >> 32), uint32_t(c.b), uint32_t(c.b >> 32)})
                                .pops(16)
                                .result(Result::EaxEdx)
                                .run();
        EXPECT_EQ(r.eax | uint64_t(r.edx) << 32, c.want);
    }
    // Bits are set at both ends of both halves, so a bit lost or misplaced between the low and
    // high word shows up.
    const uint64_t v = 0x80000001C0000003ull;
    const struct {
        uint32_t count;
        uint64_t want;
    } shifts[] = {{0, v},           {31, v << 31},     {32, v << 32},     {63, v << 63}, {64, 0}, {65, 0},
                  // Each bit of cl alone; the bits above cl do not count.
                  {1, v << 1},       {2, v << 2},       {4, v << 4},       {8, v << 8},   {16, v << 16},
                  {0x80, 0},         {0x100, v},        {0x13F, v << 63},  {0xFFFFFF01u, v << 1}};
    // Only cl counts: 0x100 shifts by 0 and 0x13F by 63. Counts from 64 up must give 0, although
    // the processor's own 32-bit shifts use just the low five bits.
    for (const auto& s : shifts) {
        // The value is passed in edx:eax and the count in ecx, with nothing on the stack.
        GuestCallResult r = GuestCall(0x00100030).eax(uint32_t(v)).edx(uint32_t(v >> 32)).ecx(s.count)
                                .pops(0).result(Result::EaxEdx).run();
        EXPECT_EQ(r.eax | uint64_t(r.edx) << 32, s.want) << s.count;
    }
}

TEST_F(CrtNumbers, ZeroDivisorAnswersZeroWithOneLogLine) {
    for (uint32_t address : {0x001009A0u, 0x00101510u, 0x00101390u}) {
        testing::internal::CaptureStderr();
        // The second call must answer 0 as well but add no line, which is why the log is compared
        // as a whole.
        for (int i = 0; i < 2; i++) {
            // The dividend is 0x0000000600000005, so both of its words are non-zero and cannot be
            // mistaken for the zero answer.
            GuestCallResult r = GuestCall(address).args({5, 6, 0, 0}).pops(16).result(Result::EaxEdx).run();
            EXPECT_EQ(r.eax, 0u);
            EXPECT_EQ(r.edx, 0u);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        // Once per routine for the life of the process: this is each one's first.
        EXPECT_EQ(log, "[CRT] 64-bit division by zero\n") << std::hex << address;
    }
}

}  // namespace
