// The envelope over the spectrum against |A(e^(i pi m / M))|^2 computed in
// the test in double and looked up through the planted tables: ten
// coefficients for M = 64, 256 and 2048, all coefficients zero, point 0 from
// the plain sum, the largest value and its refusal, `envelope_full` choosing
// M, and the four-point step's bins and result.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {

class EnvelopeEvaluation : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        ImagePlanter().roles();
        ImagePlanter::natural().f32(0x0018AC34, 0.5f).f32(0x0018AC38, 1.0f).f32(0x00185DA0, std::sqrt(0.5f));
        ImagePlanter().f32(0x00185E38, 2.0f);
        for (uint32_t g = 0; g < 3; g++) {
            wrf(0x00185E20 + 8 * g, static_cast<float>(std::sin(std::numbers::pi * (g + 1) / 16)));
            wrf(0x00185E20 + 8 * g + 4, static_cast<float>(std::cos(std::numbers::pi * (g + 1) / 16)));
        }
        for (uint32_t j = 0; j < 4096; j++) wrf(0x008D9600 + 4 * j, static_cast<float>(kK / std::pow(1 + j / 4096.0, 0.25)));
        for (uint32_t e = 1; e <= 254; e++)
            wrf(0x008D9200 + 4 * e, static_cast<float>(kK / std::pow(std::ldexp(1.0, static_cast<int>(e) - 127), 0.25)));
        c = heap(cs::kBytes);
        rec = heap(ch::kBytes);
        env = heap(4 * 2048 + 4);
        coefs = heap(40);
        wr32(rec + ch::kEnvelope, env);
        wrf(rec + ch::kEnvelopeMax, -3.0f);
        for (uint32_t M : {64u, 256u, 2048u}) {
            const uint32_t R = heap(64);
            wrf(R + 44, static_cast<float>(std::sin(std::numbers::pi / M)));
            wrf(R + 48, static_cast<float>(std::cos(std::numbers::pi / M)));
            wr32(0x001631D0 + 4 * (M >> 7), R);
        }
    }
    static constexpr double kK = 1.5;
    static float T(float x) {
        const uint32_t b = std::bit_cast<uint32_t>(x);
        return static_cast<float>(static_cast<double>(rdf(0x008D9600 + 4 * ((b >> 11) & 0xFFF))) *
                                  static_cast<double>(rdf(0x008D9200 + 4 * ((b >> 23) & 0xFF))));
    }
    static double response(const std::vector<float>& in, uint32_t m, uint32_t M) {
        std::complex<double> A = 1.0;
        for (uint32_t k = 1; k <= 10; k++) A += -static_cast<double>(in[k - 1]) * std::polar(1.0, -std::numbers::pi * m * k / M);
        return std::norm(A);
    }
    uint32_t run(uint32_t N, uint32_t length, uint32_t full, const std::vector<float>& in) {
        wr32(c + cs::kFrameLen, N);
        wr32(c + cs::kFrameLength, length);
        wr32(c + cs::kEnvelopeFull, full);
        for (uint32_t k = 0; k < 10; k++) wrf(coefs + 4 * k, in[k]);
        return GuestCall(0x00159D0F).args({c, coefs, rec}).pops(12).result(Result::Eax).run().eax;
    }
    // Every bin's value lies between the lookups of y just above and just below.
    void expect_envelope(const std::vector<float>& in, uint32_t M) {
        for (uint32_t m = 0; m < M; m++) {
            const double y = response(in, m, M);
            const float hi = T(static_cast<float>(y * (1 + 1e-5))), lo = T(static_cast<float>(y * (1 - 1e-5)));
            const float got = rdf(env + 4 * m);
            ASSERT_TRUE(got >= hi && got <= lo) << M << " bin " << m << " " << got << " in " << hi << ".." << lo;
        }
    }
    uint32_t c = 0, rec = 0, env = 0, coefs = 0;
};

const std::vector<float> kFilter{0.9f, -0.45f, 0.3f, 0.2f, -0.15f, 0.1f, 0.05f, -0.04f, 0.03f, 0.02f};

TEST_F(EnvelopeEvaluation, TenCoefficientsOverEveryGrid) {
    for (uint32_t M : {64u, 256u, 2048u}) {
        wr32(env + 4 * M, 0xABCDABCD);
        ASSERT_EQ(run(M, 4096, 1, kFilter), 0u) << M;
        expect_envelope(kFilter, M);
        EXPECT_EQ(rd32(env + 4 * M), 0xABCDABCDu) << M;
        float largest = 0;
        for (uint32_t m = 0; m < M; m++) largest = std::max(largest, rdf(env + 4 * m));
        EXPECT_EQ(rdf(rec + ch::kEnvelopeMax), largest) << M;
    }
}

TEST_F(EnvelopeEvaluation, AllZeroIsKSquaredAndPointZeroIsThePlainSum) {
    ASSERT_EQ(run(256, 0, 1, std::vector<float>(10, 0.0f)), 0u);
    for (uint32_t m = 0; m < 256; m++) ASSERT_EQ(rdf(env + 4 * m), T(1.0f)) << m;
    EXPECT_EQ(T(1.0f), static_cast<float>(kK * kK));
    // Point 0: (1 - sum)^2 whatever the coefficients are one by one.
    std::vector<float> a{0.5f, -0.25f, 0.125f, 0, 0, 0, 0, 0, 0, 0}, b{0.375f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    run(256, 0, 1, a);
    const float p0 = rdf(env);
    run(256, 0, 1, b);
    EXPECT_EQ(rdf(env), p0);
    EXPECT_EQ(p0, T(0.625f * 0.625f));
}

TEST_F(EnvelopeEvaluation, EnvelopeFullChoosesM) {
    // Not full: the grid has frame_length points; the largest is taken over frame_len.
    wr32(env + 4 * 256, 0x11111111);
    ASSERT_EQ(run(64, 256, 0, kFilter), 0u);
    expect_envelope(kFilter, 256);
    float largest = 0;
    for (uint32_t m = 0; m < 64; m++) largest = std::max(largest, rdf(env + 4 * m));
    EXPECT_EQ(rdf(rec + ch::kEnvelopeMax), largest);
    EXPECT_EQ(rd32(env + 4 * 256), 0x11111111u);
}

TEST_F(EnvelopeEvaluation, LargestValueAndItsRefusal) {
    // All zero: every value K^2; the refused value planted there fails and keeps envelope_max.
    ImagePlanter().f32(0x0018AC58, static_cast<float>(kK * kK));
    EXPECT_EQ(run(64, 0, 1, std::vector<float>(10, 0.0f)), 0x80004005u);
    EXPECT_EQ(rdf(rec + ch::kEnvelopeMax), -3.0f);
    // A larger value is stored.
    ImagePlanter().f32(0x0018AC58, 2.0f);
    EXPECT_EQ(run(64, 0, 1, std::vector<float>(10, 0.0f)), 0u);
    EXPECT_EQ(rdf(rec + ch::kEnvelopeMax), static_cast<float>(kK * kK));
    // An empty block is refused.
    EXPECT_EQ(run(0, 64, 0, kFilter), 0x80004005u);
}

TEST_F(EnvelopeEvaluation, NotANumberIsPassedOver) {
    // A NaN mantissa entry makes every value NaN: the scan passes over them
    // and the largest stays 0.0, stored, or refused where 0.0 is the refused value.
    wr32(0x008D9600, 0x7FC00000);
    EXPECT_EQ(run(64, 0, 1, std::vector<float>(10, 0.0f)), 0u);
    EXPECT_EQ(rd32(rec + ch::kEnvelopeMax), 0u);
    EXPECT_TRUE(std::isnan(rdf(env + 4 * 7)));
    wrf(rec + ch::kEnvelopeMax, -3.0f);
    ImagePlanter::natural().f32(0x0018AC58, 0.0f);
    EXPECT_EQ(run(64, 0, 1, std::vector<float>(10, 0.0f)), 0x80004005u);
    EXPECT_EQ(rdf(rec + ch::kEnvelopeMax), -3.0f);
}

TEST_F(EnvelopeEvaluation, FourPointStepBinsAndHalving) {
    // One step by hand: P_0 = 2, the other sums 0: every bin (0.5 x 2)^2 = 1.
    const uint32_t sums = heap(32);
    for (uint32_t i = 0; i < 8; i++) wrf(sums + 4 * i, 0.0f);
    wrf(sums, 2.0f);
    for (uint32_t m = 0; m < 64; m++) wrf(env + 4 * m, -1.0f);
    const float x = static_cast<float>(std::sin(0.3)), y = static_cast<float>(std::cos(0.3));
    EXPECT_EQ(GuestCall(0x00159AD8)
                  .args({5, sums, env, 32, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)})
                  .pops(24)
                  .result(Result::Eax)
                  .run()
                  .eax,
              59u);
    for (uint32_t m = 0; m < 64; m++) EXPECT_EQ(rdf(env + 4 * m), m == 5 || m == 27 || m == 37 || m == 59 ? T(1.0f) : -1.0f) << m;
    // The planted half scales the parts.
    ImagePlanter().f32(0x0018AC34, 0.625f);
    GuestCall(0x00159AD8).args({5, sums, env, 32, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)}).pops(24).result(Result::Eax).run();
    EXPECT_EQ(rdf(env + 4 * 5), T(1.5625f));
}

}  // namespace
