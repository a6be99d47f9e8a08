// The bit-reversal permutations.
#include <gtest/gtest.h>

#include <vector>

#include "spectral_bench.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Fills arrays of complex values with patterns that encode their own index, runs the guest's
// reordering routines and checks where each pattern ended up. Two general routines take any of the
// tested sizes and build an index table in scratch memory, the second also negating imaginary
// parts; four fixed ones handle 8 or 16 values without a table. Sizes n count floats, so an array
// holds n / 2 values. Comparisons are on bits, since comparing floats would hide changes to NaNs
// and signed zeros.
class BitReversal : public SpectralBench {
protected:
    // Value c's real part is 0x4000_0000 + c, its imaginary part 0x0040_0000
    // + c: distinct patterns, so a value that moved shows where it came from.
    static uint32_t re_bits(uint32_t c) { return 0x40000000u + c; }
    // The sign bit is clear in both patterns, so a conjugated value differs from its source by
    // exactly 0x80000000.
    static uint32_t im_bits(uint32_t c) { return 0x00400000u + c; }

    uint32_t data(uint32_t n) {
        const uint32_t a = area(n);
        // Real and imaginary parts alternate, so value c occupies the 8 bytes from a + 8c.
        for (uint32_t c = 0; c < n / 2; c++) {
            wr32(a + 8 * c, re_bits(c));
            wr32(a + 8 * c + 4, im_bits(c));
        }
        return a;
    }
    // The array goes in eax, the float count in ecx and the table on the stack, which the caller
    // clears. The array is changed in place and its address returned.
    void general(uint32_t routine, uint32_t a, uint32_t n, uint32_t t) {
        g_edx = t;  // the drivers hand t in edx too; the routines do not read it
        const GuestCallResult r = GuestCall(routine).eax(a).ecx(n).args({t}).pops(0).run();
        EXPECT_EQ(r.eax, a);
    }
};

// Larger than the biggest table used, 32 words, so at least 8 words remain to show a write past
// the end.
constexpr uint32_t kScratchWords = 40;

TEST_F(BitReversal, GeneralFormsPutEveryValueAtItsReversedIndex) {
    // m is the expected table length and exchanges the number of swapped pairs. For n = 16 there
    // are 8 values; 0, 2, 5 and 7 read the same reversed, and the other four form 2 pairs.
    struct Case {
        uint32_t n, m, exchanges;
    } cases[] = {{4, 1, 0},     {8, 1, 1},      {16, 2, 2},      {32, 2, 6},       {64, 4, 12},     {128, 4, 28},
                 {256, 8, 56}, {512, 8, 120}, {1024, 16, 240}, {2048, 16, 496}, {4096, 32, 992}};
    for (const Case& k : cases) {
        for (uint32_t routine : {0x00012910u, 0x00013060u}) {
            SCOPED_TRACE(testing::Message() << "n " << k.n << std::hex << " routine " << routine);
            const bool conj = routine == 0x00013060;
            const uint32_t t = area(kScratchWords), a = data(k.n);
            general(routine, a, k.n, t);
            uint32_t bits = 0;
            while ((1u << bits) < k.n / 2) bits++;
            // t[i] = l·rev(i) over log2 m bits, and nothing past t[m − 1].
            uint32_t mbits = 0;
            while ((1u << mbits) < k.m) mbits++;
            // For n = 64 and m = 4, l is 16 and the table must be 0, 32, 16, 48.
            const uint32_t l = k.n / k.m;
            for (uint32_t i = 0; i < kScratchWords; i++) {
                if (i < k.m)
                    EXPECT_EQ(rd32(t + 4 * i), l * bit_reversed(i, mbits)) << "t[" << i << "]";
                else
                    EXPECT_EQ(rd32(t + 4 * i), kUnwritten) << "t[" << i << "]";
            }
            uint32_t moved = 0;
            for (uint32_t c = 0; c < k.n / 2; c++) {
                const uint32_t from = bit_reversed(c, bits);
                ASSERT_EQ(rd32(a + 8 * c), re_bits(from)) << c;
                // The sign flip applies to every value, including those whose index does not
                // change.
                ASSERT_EQ(rd32(a + 8 * c + 4), im_bits(from) ^ (conj ? 0x80000000u : 0)) << c;
                moved += from != c;
            }
            // Each exchange moves two values, so this checks the case table against the
            // permutation itself.
            EXPECT_EQ(moved, 2 * k.exchanges);
        }
    }
}

// n = 64: the eight values that stay are the fixed points of the reversal;
// the conjugating form negates their imaginary parts (+0 becomes −0).
TEST_F(BitReversal, ValuesThatStayAreOnlyConjugated) {
    // The five-bit numbers that read the same both ways, such as 10 = 01010 and 17 = 10001.
    const uint32_t stay[] = {0, 4, 10, 14, 17, 21, 27, 31};
    for (uint32_t routine : {0x00012910u, 0x00013060u}) {
        SCOPED_TRACE(std::to_string(routine));
        const uint32_t t = area(kScratchWords), a = area(64);
        // Imaginary parts are +0, so the conjugate must flip the sign bit; subtracting from zero
        // would leave +0.
        for (uint32_t f = 0; f < 64; f++) wr32(a + 4 * f, f % 2 ? 0 : 0x3F800000u + f);
        general(routine, a, 64, t);
        for (uint32_t c : stay) {
            EXPECT_EQ(rd32(a + 8 * c), 0x3F800000u + 2 * c);
            EXPECT_EQ(rd32(a + 8 * c + 4), routine == 0x00013060 ? 0x80000000u : 0u);
        }
    }
}

// Twice gives the input bit for bit: NaN payloads, −0 and denormals move as
// patterns, and the double negation restores the sign.
TEST_F(BitReversal, TwiceIsTheIdentityBitForBit) {
    const uint32_t patterns[] = {0x7FC01234u, 0xFFA00001u, 0x80000000u, 0x00000001u, 0x7F800000u, 0x3F800000u};
    for (uint32_t n : {8u, 64u, 128u, 2048u}) {
        for (uint32_t routine : {0x00012910u, 0x00013060u}) {
            SCOPED_TRACE(testing::Message() << "n " << n << std::hex << " routine " << routine);
            const uint32_t t = area(kScratchWords), a = area(n);
            std::vector<uint32_t> in(n);
            // The xor touches only bits 8 to 22, so sign and exponent stay and every word is
            // distinct. The signalling NaNs among them would be quieted by a load and store
            // through the x87 stack.
            for (uint32_t f = 0; f < n; f++) in[f] = patterns[f % 6] ^ (f << 8 & 0x007FFF00u);
            for (uint32_t f = 0; f < n; f++) wr32(a + 4 * f, in[f]);
            general(routine, a, n, t);
            general(routine, a, n, t);
            for (uint32_t f = 0; f < n; f++) ASSERT_EQ(rd32(a + 4 * f), in[f]) << f;
        }
    }
}

// The smallest size has two values and a one-bit index, so reversal changes nothing and the table
// is the single word 0.
TEST_F(BitReversal, FourFloatsMoveNothingAndTheConjugateNegatesBoth) {
    for (uint32_t routine : {0x00012910u, 0x00013060u}) {
        const uint32_t t = area(kScratchWords), a = data(4);
        general(routine, a, 4, t);
        const uint32_t flip = routine == 0x00013060 ? 0x80000000u : 0;
        EXPECT_EQ(rd32(a), re_bits(0));
        EXPECT_EQ(rd32(a + 4), im_bits(0) ^ flip);
        EXPECT_EQ(rd32(a + 8), re_bits(1));
        EXPECT_EQ(rd32(a + 12), im_bits(1) ^ flip);
        EXPECT_EQ(rd32(t), 0u);
        EXPECT_EQ(rd32(t + 4), kUnwritten);
    }
}

TEST_F(BitReversal, FixedFormsAreTheirPermutations) {
    // The first and third tables are plain reversals over 16 and 8 values. The other two reverse
    // the negated index: with 16 values, c = 2 becomes 14 = 1110, which reversed is 7. Those two
    // do not undo themselves, since value 1 comes from 15 but value 15 comes from 8.
    struct Case {
        uint32_t routine;
        std::vector<uint32_t> from;  // value c receives old value from[c]
    } cases[] = {
        {0x00013860, {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}},
        {0x00013940, {0, 15, 7, 11, 3, 13, 5, 9, 1, 14, 6, 10, 2, 12, 4, 8}},
        {0x00013A70, {0, 4, 2, 6, 1, 5, 3, 7}},
        {0x00013AC0, {0, 7, 3, 5, 1, 6, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.routine));
        const uint32_t n = 2 * static_cast<uint32_t>(c.from.size());
        const uint32_t a = data(n);
        const GuestCallResult r = GuestCall(c.routine).eax(a).pops(0).run();
        EXPECT_EQ(r.eax, a);
        for (uint32_t v = 0; v < c.from.size(); v++) {
            EXPECT_EQ(rd32(a + 8 * v), re_bits(c.from[v])) << v;
            // None of the four conjugates: imaginary parts arrive with their sign unchanged.
            EXPECT_EQ(rd32(a + 8 * v + 4), im_bits(c.from[v])) << v;
        }
    }
}

class BitReversalDeathTest : public SpectralBench {};

// These addresses lie between the starts of the routines tested above, and none may be entered on
// its own.
TEST_F(BitReversalDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x0001298A, 0x00012CA2, 0x00012CAF, 0x00012DE1, 0x00012DFB, 0x00012EBD, 0x00012F68,
                      0x00013081, 0x00013090, 0x0001309D, 0x000130DA, 0x000130E0, 0x00013101, 0x0001331E,
                      0x0001339F, 0x000133C7, 0x000135A0, 0x000135A2, 0x000135BA, 0x000135C0, 0x000137A0,
                      0x000137BE, 0x00013880, 0x000138BE, 0x0001397F, 0x00013A7C});
}

}  // namespace
}  // namespace vavodo_test
