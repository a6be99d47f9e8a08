// The twiddle and cosine table builders.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/guest_math.h"
#include "spectral_bench.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace spectral;

// Runs the two table builders on their own, each time on new areas, and reads back the count words
// and every float that matters. The constants must be planted before the call, because the
// builders read them from the image. With the role values the tables are compared with the
// trigonometric formulas within a tolerance; with the odd values they must equal, to the bit, the
// same formulas worked through the rc_ math functions. A float that still holds the fill pattern
// counts as not written.
constexpr double kPi = 3.14159265358979323846;

class TransformTables : public SpectralBench {
protected:
    // Runs the twiddle builder for nw on a fresh pair of areas.
    void twiddles(int32_t nw, uint32_t floats) {
        index_ = area(4);
        w_ = area(floats);
        g_edi = w_;
        GuestCall(0x000124C0).ecx(static_cast<uint32_t>(nw)).eax(index_).pops(0).result(Result::None).run();
    }
    void cosines(int32_t nc, uint32_t floats) {
        index_ = area(4);
        c_ = area(floats);
        // None of the tests passes 0x77 as nc, so a builder that left the count alone would be
        // noticed.
        wr32(index_ + kCosineCount, 0x77);
        g_esi = c_;
        GuestCall(0x00012620).edx(static_cast<uint32_t>(nc)).eax(index_).pops(0).result(Result::None).run();
    }
    float w(uint32_t i) const { return rdf(w_ + 4 * i); }
    uint32_t wbits(uint32_t i) const { return rd32(w_ + 4 * i); }
    float c(uint32_t i) const { return rdf(c_ + 4 * i); }
    uint32_t cbits(uint32_t i) const { return rd32(c_ + 4 * i); }

    uint32_t index_ = 0, w_ = 0, c_ = 0;
};

// Single-precision results of angles made from a single-precision step.
constexpr double kNear = 4e-7;

TEST_F(TransformTables, TwiddleCountsBelowThreeWriteOnlyTheCounts) {
    plant(kSpectralOdd);
    // The count is signed: -4 is stored as it is and builds nothing, where an unsigned comparison
    // would take it for a huge table.
    for (int32_t nw : {0, 1, 2, -4}) {
        SCOPED_TRACE(nw);
        twiddles(nw, 8);
        EXPECT_EQ(rd32(index_ + kTwiddleCount), static_cast<uint32_t>(nw));
        EXPECT_EQ(rd32(index_ + kCosineCount), 1u);
        for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(wbits(i), kUnwritten) << i;
    }
}

TEST_F(TransformTables, SixteenTwiddlesAreTheFourteenFactors) {
    plant(kSpectralRoles);
    twiddles(16, 16);
    const double r = std::cos(kPi / 4);
    // Three levels start at floats 0, 8 and 12 and hold 8, 4 and 2 floats, which makes 14 and
    // leaves the last two of the 16 unwritten. The angle step is (π/4)/8 = π/32, so the group at
    // float 4 has the angle 4π/32 = π/8 and its triple.
    const double expected[14] = {1,
                                 r,
                                 0.5 / std::cos(kPi / 16),
                                 0.5 / std::cos(3 * kPi / 16),
                                 std::cos(kPi / 8),
                                 std::sin(kPi / 8),
                                 std::cos(3 * kPi / 8),
                                 std::sin(3 * kPi / 8),
                                 1,
                                 r,
                                 0.5 / std::cos(kPi / 8),
                                 0.5 / std::cos(3 * kPi / 8),
                                 1,
                                 r};
    for (uint32_t i = 0; i < 14; i++) EXPECT_NEAR(w(i), expected[i], kNear) << i;
    EXPECT_EQ(wbits(0), 0x3F800000u);
    EXPECT_EQ(wbits(8), 0x3F800000u);
    EXPECT_EQ(wbits(9), wbits(1)) << "every level's second float is r";
    EXPECT_EQ(wbits(14), kUnwritten);
    EXPECT_EQ(wbits(15), kUnwritten);
    EXPECT_EQ(rd32(index_ + kTwiddleCount), 16u);
    EXPECT_EQ(rd32(index_ + kCosineCount), 1u);
}

// Level k starts at float nw − nw/2^k and is level 0 of a table of
// N = nw/2^k floats: half of N floats, down to the level of N = 4.
TEST_F(TransformTables, EveryLevelOfALongTableIsLevelZeroOfAShorterOne) {
    plant(kSpectralRoles);
    constexpr uint32_t nw = 4096;
    twiddles(nw, nw);
    uint32_t levels = 0;
    for (uint32_t n = nw; n >= 4; n /= 2, levels++) {
        SCOPED_TRACE(n);
        // For example, n = 1024 is level 2 and starts at float 4096 - 1024 = 3072.
        const uint32_t s = nw - n;
        EXPECT_EQ(wbits(s), 0x3F800000u);
        EXPECT_EQ(wbits(s + 1), wbits(1));
        // The level of n = 4 has just two floats, 1 and r; the two after it are the unwritten end
        // of the table.
        if (n >= 8) {
            EXPECT_NEAR(w(s + 2), 0.5 / std::cos(2 * kPi / (2 * n)), kNear);
            EXPECT_NEAR(w(s + 3), 0.5 / std::cos(6 * kPi / (2 * n)), kNear);
        }
        // Each group of four holds the cosine and sine of one angle and of its triple. The angles
        // stay below π/4, as j stays below n / 2.
        for (uint32_t j = 4; j < n / 2; j += 4) {
            const double x = j * kPi / (2 * n);
            ASSERT_NEAR(w(s + j), std::cos(x), kNear) << j;
            ASSERT_NEAR(w(s + j + 1), std::sin(x), kNear) << j;
            ASSERT_NEAR(w(s + j + 2), std::cos(3 * x), kNear) << j;
            ASSERT_NEAR(w(s + j + 3), std::sin(3 * x), kNear) << j;
        }
    }
    // From 4096 = 2^12 down to 4 = 2^2, both included.
    EXPECT_EQ(levels, 11u);
    EXPECT_EQ(wbits(nw - 2), kUnwritten);
    EXPECT_EQ(wbits(nw - 1), kUnwritten);
}

// Below 6 no further level, below 8 no factor entries, below 10 no angles;
// a level begins at float nw0 + nwh, so odd counts overlap or leave gaps.
TEST_F(TransformTables, SmallTwiddleCountsStopAtTheirThresholds) {
    plant(kSpectralRoles);
    struct Case {
        // With nw = 12 the halves are 6, 3 and 1: level 0 writes floats 0 to 7, the next starts at
        // 6 and writes 6 and 7 again, the last starts at 6 + 3 = 9 and writes 9 and 10. Float 8
        // stays a gap, hence 0x6FF.
        int32_t nw;
        uint32_t written;  // bit i: float i written
    } cases[] = {{3, 0x003}, {5, 0x003}, {6, 0x01B}, {7, 0x01B}, {8, 0x03F},
                 {9, 0x03F}, {10, 0x0FF}, {12, 0x6FF}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nw);
        // The area keeps 12 floats for every count, so a write past a small nw shows up in the bit
        // mask too.
        twiddles(k.nw, 12);
        for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(wbits(i) != kUnwritten, ((k.written >> i) & 1) != 0) << i;
    }
}

// The odd constants in the formulas: a constant folded into the code fails.
TEST_F(TransformTables, TwiddleFormulasUseTheImageConstants) {
    plant(kSpectralOdd);
    constexpr uint32_t nw = 32;
    twiddles(nw, nw);
    // The builder rounds the step to a float before it multiplies it, and the cast repeats that;
    // without it the exact comparisons below could miss by a bit. The divisor 16 is nw / 2.
    const double delta = static_cast<float>(rc_atan2(1.5, 1.0) / 16);
    const float r = static_cast<float>(rc_cos(delta * 16));
    EXPECT_EQ(w(1), r);
    EXPECT_EQ(w(2), static_cast<float>(0.375 / rc_cos(2 * delta)));
    EXPECT_EQ(w(3), static_cast<float>(0.375 / rc_cos(6.5 * delta)));
    for (uint32_t j = 4; j < 16; j += 4) {
        const double x = delta * j;
        EXPECT_EQ(w(j + 2), static_cast<float>(rc_cos(3.375 * x))) << j;
        EXPECT_EQ(w(j + 3), static_cast<float>(rc_sin(3.375 * x))) << j;
    }
    // Level 1 divides the float half by level 0's angle cosines.
    EXPECT_EQ(w(18), static_cast<float>(0.625 / static_cast<double>(w(4))));
    EXPECT_EQ(w(19), static_cast<float>(0.625 / static_cast<double>(w(6))));
    // Level 1 starts at float 16, so its first angle group is at 20. Its step is twice that of
    // level 0, which makes it the group at float 8, bit for bit.
    EXPECT_EQ(wbits(20), wbits(8));
}

TEST_F(TransformTables, CosineCountBelowTwoWritesOnlyItsCount) {
    plant(kSpectralOdd);
    for (int32_t nc : {1, 0, -2}) {
        SCOPED_TRACE(nc);
        cosines(nc, 4);
        EXPECT_EQ(rd32(index_ + kCosineCount), static_cast<uint32_t>(nc));
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(cbits(i), kUnwritten);
    }
}

TEST_F(TransformTables, CosineTablesAreHalfCosinesAndSines) {
    plant(kSpectralRoles);
    // The smallest table that gets floats: only the first and the middle entry, with no pairs
    // between them.
    cosines(2, 2);
    EXPECT_NEAR(c(0), std::cos(kPi / 4), kNear);
    EXPECT_NEAR(c(1), 0.5 * std::cos(kPi / 4), kNear);
    EXPECT_EQ(rd32(index_ + kCosineCount), 2u);

    cosines(16, 16);
    EXPECT_NEAR(c(0), std::cos(kPi / 4), kNear);
    EXPECT_NEAR(c(8), 0.5 * std::cos(kPi / 4), kNear);
    // Cosines fill the table from the front and sines from the back, and they meet at float 8, the
    // middle. The step is (π/4)/8 = π/32; entry 0 alone is not halved.
    for (uint32_t j = 1; j < 8; j++) {
        EXPECT_NEAR(c(j), 0.5 * std::cos(j * kPi / 32), kNear) << j;
        EXPECT_NEAR(c(16 - j), 0.5 * std::sin(j * kPi / 32), kNear) << j;
    }
}

TEST_F(TransformTables, CosineFormulasUseTheImageConstants) {
    plant(kSpectralOdd);
    cosines(8, 8);
    const double delta = static_cast<float>(rc_atan2(1.5, 1.0) / 4);
    const double middle = rc_cos(delta * 4);
    EXPECT_EQ(c(0), static_cast<float>(middle));
    // The middle entry takes the float half, 0.625, and the pairs below take the double half,
    // 0.375. At their roles both are 0.5, so only the odd values can tell them apart.
    EXPECT_EQ(c(4), static_cast<float>(0.625 * middle)) << "from the unrounded cosine";
    for (uint32_t j = 1; j < 4; j++) {
        EXPECT_EQ(c(j), static_cast<float>(0.375 * rc_cos(delta * j))) << j;
        EXPECT_EQ(c(8 - j), static_cast<float>(0.375 * rc_sin(delta * j))) << j;
    }
}

class TransformTablesDeathTest : public SpectralBench {};

// Both addresses lie between the twiddle builder's entry and the cosine builder's.
TEST_F(TransformTablesDeathTest, BuilderEntriesAreUnreached) { expect_unreached({0x00012546, 0x00012556}); }

}  // namespace
}  // namespace vavodo_test
