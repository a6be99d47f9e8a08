// The real-DFT and DCT entries: the table checks and the transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "spectral_bench.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace spectral;

// Calls the real-DFT and DCT entries at their guest addresses and compares what they leave in
// place of the input with long double sums. SetUp plants the constants at their roles and makes
// one index area and one table area, which the calls of a test share; a zero twiddle count makes
// the first call build its tables. The tests then read the count words and the table floats to see
// when a call builds and where the cosine table starts. TearDown checks the guard words behind the
// areas.
class TransformEntries : public SpectralBench {
protected:
    void SetUp() override {
        SpectralBench::SetUp();
        plant(kSpectralRoles);
        index_ = area(40);
        wr32(index_ + kTwiddleCount, 0);  // a fresh area
        tables_ = area(2560);
    }
    // The table pointer goes in eax and the other four arguments on the stack, 16 bytes that the
    // callee removes. The tests pass isgn 1 or 0 for the forward sums and -1 for the backward
    // ones.
    void real_dft(uint32_t n, int32_t isgn, uint32_t a) {
        GuestCall(0x000121D0).eax(tables_).args({n, static_cast<uint32_t>(isgn), a, index_}).pops(16).run();
    }
    void dct(uint32_t n, int32_t isgn, uint32_t a) {
        GuestCall(0x00012310).args({n, static_cast<uint32_t>(isgn), a, index_, tables_}).pops(20).run();
    }
    uint32_t data(const std::vector<float>& v) {
        const uint32_t a = area(static_cast<uint32_t>(v.size()));
        for (size_t i = 0; i < v.size(); i++) wrf(a + 4 * static_cast<uint32_t>(i), v[i]);
        return a;
    }
    // Gives the same values for the same n, so a test can make the input again for the reference
    // after the transform has overwritten its copy.
    static std::vector<float> samples(uint32_t n) {
        std::vector<float> v(n);
        for (uint32_t i = 0; i < n; i++) v[i] = static_cast<float>(std::sin(0.61 * i + 0.3) + 0.2 * std::cos(2.7 * i));
        return v;
    }
    static void expect_near(uint32_t a, const std::vector<long double>& want, double tolerance) {
        for (size_t i = 0; i < want.size(); i++)
            ASSERT_NEAR(rdf(a + 4 * static_cast<uint32_t>(i)), double(want[i]), tolerance) << i;
    }
    uint32_t words(uint32_t i) const { return rd32(index_ + 4 * i); }
    uint32_t index_ = 0, tables_ = 0;
};

TEST_F(TransformEntries, TwoFloatsOnAFreshArea) {
    const uint32_t a = data({3.0f, 1.25f});
    real_dft(2, 1, a);
    EXPECT_EQ(words(0), 0u);
    EXPECT_EQ(words(1), 1u);
    EXPECT_EQ(rd32(tables_), kUnwritten) << "no cosine table for the real DFT";
    EXPECT_EQ(rdf(a), 4.25f);
    EXPECT_EQ(rdf(a + 4), 1.75f);

    const uint32_t b = data({3.0f, 1.25f});
    dct(2, -1, b);
    EXPECT_EQ(words(1), 2u) << "a cosine table of two entries";
    // A twiddle count of 0 puts the cosine table at the first float of the area, since it starts
    // right after the twiddles.
    EXPECT_NEAR(rdf(tables_), std::cos(kPiL / 4), 1e-7);
    EXPECT_EQ(rdf(b), 4.25f);
    EXPECT_NEAR(rdf(b + 4), 1.75 * std::cos(kPiL / 4), 2e-7);
}

TEST_F(TransformEntries, FourAndEightFloatsOnAFreshArea) {
    const std::vector<float> x = {1.5f, -2.0f, 0.25f, 4.0f};
    const uint32_t a = data(x);
    real_dft(4, 0, a);
    EXPECT_EQ(words(0), 1u);
    EXPECT_EQ(words(1), 1u);
    EXPECT_EQ(rd32(tables_), kUnwritten) << "nw = 1 writes no float";
    // The sum, the alternating sum, then the cosine and sine sums of k = 1: 3.75, -0.25, 1.25 and
    // -6. All four are exact in a float, hence the strict comparison.
    const float want[4] = {x[0] + x[1] + x[2] + x[3], x[0] - x[1] + x[2] - x[3], x[0] - x[2], x[1] - x[3]};
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(a + 4 * i), want[i]) << i;

    wr32(index_ + kTwiddleCount, 0);
    const uint32_t b = data(samples(8));
    real_dft(8, 1, b);
    EXPECT_EQ(words(0), 2u);
    EXPECT_EQ(words(1), 2u);
    EXPECT_NEAR(rdf(tables_ + 8), std::cos(kPiL / 4), 1e-7) << "the cosine table at float nw = 2";
    EXPECT_NEAR(rdf(tables_ + 12), 0.5 * std::cos(kPiL / 4), 1e-7);
    std::vector<long double> x8(8);
    for (uint32_t i = 0; i < 8; i++) x8[i] = samples(8)[i];
    expect_near(b, reference_real_dft(x8, true), 2e-6);
}

// Tables only grow: a shorter call builds nothing (the areas are the same
// bit for bit), a longer one rebuilds both for its length.
TEST_F(TransformEntries, TablesOnlyGrow) {
    real_dft(64, 1, data(samples(64)));
    EXPECT_EQ(words(0), 16u);
    EXPECT_EQ(words(1), 16u);
    std::vector<uint32_t> before(2560);
    for (uint32_t i = 0; i < 2560; i++) before[i] = rd32(tables_ + 4 * i);
    // A count of 16 covers n / 4 for all three lengths; 64 is the limit, where 64 / 4 is just 16.
    for (uint32_t n : {16u, 32u, 64u}) {
        SCOPED_TRACE(n);
        real_dft(n, -1, data(samples(n)));
        EXPECT_EQ(words(0), 16u);
        EXPECT_EQ(words(1), 16u);
        for (uint32_t i = 0; i < 2560; i++) ASSERT_EQ(rd32(tables_ + 4 * i), before[i]) << i;
    }
    // The 256 / 4 = 64 twiddles now take the floats where the cosines were, so both tables have to
    // be built again.
    real_dft(256, 1, data(samples(256)));
    EXPECT_EQ(words(0), 64u);
    EXPECT_EQ(words(1), 64u);
    EXPECT_NEAR(rdf(tables_ + 4 * 64), std::cos(kPiL / 4), 1e-7) << "the cosine table moved to float 64";
    EXPECT_NEAR(rdf(tables_ + 4 * (64 + 32)), 0.5 * std::cos(kPiL / 4), 1e-7);
}

// A DCT of n leaves nc = n, which also serves a real DFT of n: the two
// share one pair of areas.
TEST_F(TransformEntries, RealDftAndDctShareAreas) {
    constexpr uint32_t n = 64;
    std::vector<long double> x(n);
    for (uint32_t i = 0; i < n; i++) x[i] = samples(n)[i];
    const uint32_t a = data(samples(n));
    dct(n, -1, a);
    // The DCT needs n / 4 = 16 twiddles like the real DFT, but n cosine entries where the real DFT
    // asks for n / 4.
    EXPECT_EQ(words(0), 16u);
    EXPECT_EQ(words(1), 64u);
    expect_near(a, reference_dct(x, true), 1e-5);
    std::vector<uint32_t> before(2560);
    for (uint32_t i = 0; i < 2560; i++) before[i] = rd32(tables_ + 4 * i);
    const uint32_t b = data(samples(n));
    real_dft(n, 1, b);
    EXPECT_EQ(words(1), 64u);
    for (uint32_t i = 0; i < 2560; i++) ASSERT_EQ(rd32(tables_ + 4 * i), before[i]) << i;
    expect_near(b, reference_real_dft(x, true), 1e-5);
    const uint32_t c = data(samples(n));
    dct(n, 1, c);
    expect_near(c, reference_dct(x, false), 1e-5);
    const uint32_t d = data(samples(n));
    real_dft(n, -1, d);
    expect_near(d, reference_real_dft(x, false), 1e-5);
}

// The backward real DFT's first step and the DCT's pre- and post-steps use
// the image's half and round where written: an odd half shows it is read.
TEST_F(TransformEntries, BackwardStepUsesTheImagesHalf) {
    ImagePlanter().f32(SpecHalfF, 0.625f);
    const uint32_t a = data({16777216.0f, 3.0f});
    real_dft(2, -1, a);
    // t is 10485758.125 with the planted half and would be 8388606.5 with 0.5, so a half folded
    // into the code fails.
    const double t = 0.625 * (16777216.0 - 3.0);
    EXPECT_EQ(rdf(a + 4), float(t));
    EXPECT_EQ(rdf(a), float(16777216.0 - t)) << "from the unrounded t";
}

// The DeathTest suffix makes googletest run this suite ahead of the ordinary ones.
class TransformEntriesDeathTest : public SpectralBench {};

TEST_F(TransformEntriesDeathTest, InnerEntryIsUnreached) { expect_unreached({0x0001223E}); }

}  // namespace
}  // namespace vavodo_test
