// The real block transform against its fold, rotate, DFT and rotate back
// evaluated in the test in double, the FFT slot faked by a double DFT: the
// recorded sizes from planted records (64, 2048), the others from the sine
// and cosine of the planted angle numerators (32, 4096), a zero block, the
// scale's linearity, the slot's arguments and the cleared word.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
#include <memory>
#include <random>
#include <vector>

#include "block_transform_reference.h"
#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;

namespace VAVODO_TEST_FILE {

using Points = std::vector<std::complex<double>>;
const uint32_t kFftSlot = 0x0016FE00;

// Fixture that runs the guest transform on a bare codec state: no codec is made, and only the FFT
// slot and the frame length are filled in. Because the FFT is a double-precision fake, differences
// from the reference come from the folding and rotation around it.
class BlockTransform : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        ImagePlanter::natural().f32(0x00170620, -0.5f);
        // Angle numerators, to be divided by the block size: 0.9 for a1, 6.0 for a3, and their
        // difference for the angle one step before a1. The third must stay the difference of the
        // other two or the computed seeds would contradict each other.
        ImagePlanter().f64(0x00185E18, 0.9).f64(0x00185E08, 6.0).f64(0x00185E10, 0.9 - 6.0);
        c = heap(cs::kBytes);
        data = heap(4 * 4096, 16);
        wr32(c + cs::kFftFn, kFftSlot);
        fft = std::make_unique<FakeFn>(kFftSlot, 8);
        // Stands for the FFT in the slot: the first argument is the address of interleaved real
        // and imaginary floats, the second the base-2 logarithm of the point count. The result
        // replaces the input.
        fft->args(2).body([](const FakeCall& call) {
            const uint32_t at = call.arg(0), n = 1u << call.arg(1);
            Points x(n), X(n);
            // All points are read before any is written back, since the transform is in place and
            // every output needs every input.
            for (uint32_t i = 0; i < n; i++) x[i] = {rdf(at + 8 * i), rdf(at + 8 * i + 4)};
            for (uint32_t m = 0; m < n; m++)
                for (uint32_t i = 0; i < n; i++) X[m] += x[i] * std::polar(1.0, -2 * std::numbers::pi * ((i * m) % n) / n);
            for (uint32_t m = 0; m < n; m++) {
                wrf(at + 8 * m, static_cast<float>(X[m].real()));
                wrf(at + 8 * m + 4, static_cast<float>(X[m].imag()));
            }
        });
    }
    void TearDown() override {
        // The fake goes first, while the bench it was installed in is still set up.
        fft.reset();
        CodecBench::TearDown();
    }
    // The record of size N with the angles a1 = 0.9/N, a3 = 6/N as the test chooses them.
    void plant_record(uint32_t N, double a1, double a3) {
        const uint32_t R = heap(64);
        // The recurrence needs two neighbouring angles to start from, so the record also holds the
        // sine and cosine one step before a1.
        const double a0 = a1 - a3;
        const float v[] = {static_cast<float>(-std::sin(a1)), static_cast<float>(std::cos(a1)),
                           static_cast<float>(std::sin(a0)),  static_cast<float>(std::cos(a0)),
                           static_cast<float>(-std::sin(a3)), static_cast<float>(std::cos(a3))};
        for (uint32_t i = 0; i < 6; i++) wrf(R + 4 * i, v[i]);
        wrf(R + 40, static_cast<float>(-2 * std::sin(a3)));
        // The slot offset is 4 * (N / 128), so 64 gives 0, 256 gives 8 and 2048 gives 64. The mask
        // would also send 32 and 4096 to offset 0, so records are planted only for sizes 64 to
        // 2048.
        wr32(0x001631D0 + ((N >> 5) & 0x7C), R);
    }
    // Transforms a copy of x in the guest buffer, which is overwritten with the result. The scale
    // goes over as its raw float bits, and clear is the address of a word to zero, or 0 for none.
    std::vector<float> run(uint32_t N, const std::vector<float>& x, float scale, uint32_t clear = 0) {
        wr32(c + cs::kFrameLen, N);
        for (uint32_t i = 0; i < N; i++) wrf(data + 4 * i, x[i]);
        EXPECT_EQ(GuestCall(0x00159417).args({c, data, std::bit_cast<uint32_t>(scale), clear}).pops(16).result(Result::Eax).run().eax,
                  0u);
        std::vector<float> r(N);
        for (uint32_t i = 0; i < N; i++) r[i] = rdf(data + 4 * i);
        return r;
    }
    static std::vector<double> reference(const std::vector<float>& x, double scale, double a1, double a3) {
        return block_transform_reference(x, scale, a1, a3);
    }
    // Seeded so that each run compares the same block; values lie between -1 and 1.
    static std::vector<float> random_block(uint32_t N, uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1, 1);
        std::vector<float> x(N);
        for (float& v : x) v = u(rng);
        return x;
    }
    uint32_t c = 0, data = 0;
    std::unique_ptr<FakeFn> fft;
};

TEST_F(BlockTransform, RecordedAndComputedSeedsAgainstTheReference) {
    for (uint32_t N : {32u, 64u, 2048u, 4096u}) {
        const double a1 = 0.9 / N, a3 = 6.0 / N;
        // Sizes 32 and 4096 get no record, so the routine has to work their seeds out from the
        // planted numerators with the same angles.
        if (N >= 64 && N <= 2048) {
            wr32(0x001631D0 + ((N >> 5) & 0x7C), 0);
            plant_record(N, a1, a3);
        }
        for (int kind = 0; kind < 2; kind++) {
            std::vector<float> x = kind == 0 ? std::vector<float>(N, 0.0f) : random_block(N, N);
            if (kind == 0) x[5] = 1.0f;  // an impulse
            const std::vector<double> want = reference(x, 0.375, a1, a3);
            const std::vector<float> got = run(N, x, 0.375f);
            double peak = 0;
            for (double v : want) peak = std::max(peak, std::fabs(v));
            // The tolerance grows with the block's peak and the number of FFT stages: for N = 2048
            // it is 11 * 2e-5, or 2.2e-4 of the peak.
            for (uint32_t i = 0; i < N; i++) ASSERT_NEAR(got[i], want[i], 2e-5 * peak * std::log2(N)) << N << " " << kind << " " << i;
        }
        const FakeCall last = fft->recorded().back();
        EXPECT_EQ(last.arg(0), data);
        // N real values are folded into N / 2 complex points, so 2048 must reach the slot as 10.
        EXPECT_EQ(1u << last.arg(1), N / 2);
    }
}

TEST_F(BlockTransform, RecordsAreTakenForTheirSizes) {
    // A record whose angles differ from the numerators' shows which seeds were used.
    plant_record(64, 0.3, 0.05);
    const std::vector<float> x = random_block(64, 9);
    const std::vector<double> want = reference(x, 1.0, 0.3, 0.05);
    const std::vector<float> got = run(64, x, 1.0f);
    for (uint32_t i = 0; i < 64; i++) ASSERT_NEAR(got[i], want[i], 1e-4) << i;
}

TEST_F(BlockTransform, ZeroBlockLinearScaleAndClearedWord) {
    plant_record(256, 0.9 / 256, 6.0 / 256);
    const std::vector<float> zero(256, 0.0f);
    for (float v : run(256, zero, 5.0f)) ASSERT_EQ(v, 0.0f);
    // Size 32 takes the computed seeds, so both ways of getting them are tried on silence.
    for (float v : run(32, std::vector<float>(32, 0.0f), 0.1f)) ASSERT_EQ(v, 0.0f);
    const std::vector<float> x = random_block(256, 3);
    const std::vector<float> one = run(256, x, 0.75f), two = run(256, x, 1.5f);
    // Exact equality holds because 1.5 is twice 0.75 and doubling a float changes only its
    // exponent, so every rounding on the way falls the same.
    for (uint32_t i = 0; i < 256; i++) ASSERT_EQ(two[i], 2 * one[i]) << i;
    const uint32_t word = heap(4);
    // A nonzero start value, so that the 0 read back must come from the transform.
    wrf(word, 7.0f);
    run(256, x, 1.0f, word);
    EXPECT_EQ(rd32(word), 0u);
}

TEST_F(BlockTransform, TheHalfTurnsTheStepSine) {
    // Computed seeds: ts = q x h. Another h moves the post-rotation.
    const std::vector<float> x = random_block(32, 4);
    const std::vector<float> natural = run(32, x, 1.0f);
    // Replaces the natural -0.5 with half of it. The input and the numerators stay the same, so
    // any gap between the two runs comes from this constant.
    ImagePlanter().f32(0x00170620, -0.25f);
    const std::vector<float> odd = run(32, x, 1.0f);
    double gap = 0;
    for (uint32_t i = 0; i < 32; i++) gap += std::fabs(odd[i] - natural[i]);
    EXPECT_GT(gap, 1e-3);
}

}  // namespace
