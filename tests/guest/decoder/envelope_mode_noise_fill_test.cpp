// The envelope-mode spectrum over a codec state made by hand, the gains
// faked: the plain path's zeros and coefficients in order, the noise
// generator's sequence from creation, each range of the noise path against a
// reference, substituted bands that use no coefficient, a band set ending
// below `coded_high`, and a channel without an envelope.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "codec_bench.h"
#include "noise_steps.h"
#include "runtime/x87.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {

// The fixture plants a codec state and one channel record by hand in guest memory, then calls the
// spectrum function directly. A test sets the ranges with layout(), the band set with bands() and,
// where it matters, the generator state. It then calls run() against its own formula, or
// expect_reference() against the full noise-path model. The gain function is replaced by a simple
// linear one, so its recorded arguments show which codes were taken and in what order.
class SpectrumEnvelopeMode : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        ImagePlanter().roles().f32(0x00185DB4, 0.0625f);
        gain_ = std::make_unique<FakeFn>(0x0015412B, 4);
        // The gain comes back on the x87 stack, not in eax, so the fake pushes it there.
        gain_->args(1).body([](const FakeCall& call) { vavodo_fpush(gain(call.arg(0))); });
        c = heap(cs::kBytes);
        rec = heap(ch::kBytes);
        edges = heap(104);
        env = heap(4 * 2048);
        out = heap(4 * 2048);
        coefs = heap(2 * 2048);
        wr32(rec + ch::kSignalStart, out);
        wr32(rec + ch::kCoefPtr, coefs);
        wr32(rec + ch::kBandFlags, heap(32));
        wr32(rec + ch::kNoiseRatios, heap(4 * 32));
        wr32(rec + ch::kNoiseCodes, heap(4 * 32));
        // Deliberately not the real peak of the planted envelope, which is 0.596: the results
        // match only if the scale comes from this field.
        wrf(rec + ch::kEnvelopeMax, 3.0f);
        wr32(c + cs::kNoiseBandTable, edges);
        wr32(c + cs::kFrameGain, 40);
        wrf(c + cs::kNoiseLevel, 0.3f);
        for (uint32_t i = 0; i < 2048; i++) {
            wrf(env + 4 * i, 0.5f + 0.001f * static_cast<float>(i % 97));
            wr16(coefs + 2 * i, static_cast<uint16_t>(static_cast<int16_t>((i % 13) * 37 - 200 + i)));
            // A bin the function fails to write keeps -99 and shows up in the comparison.
            wrf(out + 4 * i, -99.0f);
        }
    }
    void TearDown() override {
        gain_.reset();
        CodecBench::TearDown();
    }
    static double gain(uint32_t code) { return 0.75 + 0.125 * static_cast<double>(code); }
    // The ranges are [0, low) below the coded range, [low, noise_low) always coded, [noise_low,
    // high) coded or substituted band by band, and [high, N) above it. An energy of 0 selects the
    // plain path, 1 the noise path.
    void layout(int32_t N, int32_t low, int32_t high, int32_t noise_low, uint32_t energy) {
        wr32(c + cs::kFrameLen, static_cast<uint32_t>(N));
        wr32(c + cs::kCodedLow, static_cast<uint32_t>(low));
        wr32(c + cs::kCodedHigh, static_cast<uint32_t>(high));
        wr32(c + cs::kNoiseLow, static_cast<uint32_t>(noise_low));
        wr32(c + cs::kEnergyMode, energy);
    }
    // Takes one more edge than there are bands: {0, 16, 40} makes the bands [0,16) and [16,40).
    // Ratios and codes are packed by order among the flagged bands, not by band number, so with
    // bands 3 and 5 flagged, band 5 uses entry 1 and code 4. The codes 3 + m are all different, so
    // a recorded gain call identifies its entry.
    void bands(const std::vector<uint32_t>& e, const std::vector<uint32_t>& flagged) {
        wr32(c + cs::kLevelCount, static_cast<uint32_t>(e.size() - 1));
        for (size_t k = 0; k < e.size(); k++) wr32(edges + 4 * static_cast<uint32_t>(k), e[k]);
        const uint32_t f = rd32(rec + ch::kBandFlags);
        for (uint32_t k = 0; k < 32; k++) wr8(f + k, 0);
        for (uint32_t k : flagged) wr8(f + k, 1);
        for (uint32_t m = 0; m < 32; m++) {
            wrf(rd32(rec + ch::kNoiseRatios) + 4 * m, 1.5f + 0.25f * static_cast<float>(m));
            wr32(rd32(rec + ch::kNoiseCodes) + 4 * m, 3 + m);
        }
    }
    void run() { EXPECT_EQ(GuestCall(0x00107ACC).args({c, rec, env}).pops(12).result(Result::Eax).run().eax, 0u); }

    NoiseSteps noise_now() const { return NoiseSteps::of(c); }
    double e(int32_t i) const { return rdf(env + 4 * static_cast<uint32_t>(i)); }
    double coef(uint32_t j) const { return static_cast<int16_t>(rd16(coefs + 2 * j)); }
    // Both the inverse and the product are narrowed to float, because the results are compared
    // exactly. With a maximum of 3 and gain(40) = 5.75 the scale is about 1.9167.
    double scale() const {
        const float inv = static_cast<float>(1.0 / static_cast<double>(rdf(rec + ch::kEnvelopeMax)));
        return static_cast<float>(static_cast<double>(inv) * gain(40));
    }
    // The noise path computed from the description, the band set bounded by its count.
    std::vector<float> reference(NoiseSteps& g) const {
        const int32_t N = s32(c + cs::kFrameLen), low = s32(c + cs::kCodedLow), high = s32(c + cs::kCodedHigh),
                      nl = s32(c + cs::kNoiseLow), nb = s32(c + cs::kLevelCount);
        const double f = 0.0625, sc = scale();
        const double inv = static_cast<float>(1.0 / static_cast<double>(rdf(rec + ch::kEnvelopeMax)));
        const double w = static_cast<float>(static_cast<double>(rdf(c + cs::kNoiseLevel)) * f);
        // The last band has no end of its own, so k never passes nb - 1 and the final band runs on
        // to the coded limit.
        auto end = [&](int32_t k) {
            return k + 1 >= nb ? std::numeric_limits<int32_t>::max() : s32(edges + 4 * static_cast<uint32_t>(k + 1));
        };
        std::vector<float> r(static_cast<size_t>(N));
        int32_t i = 0, k = 0;
        uint32_t j = 0, m = 0;
        // Below the coded range there are no coefficients: the envelope is held at its value in
        // bin low, and each bin still takes one draw.
        for (; i < low; i++) r[i] = static_cast<float>(sc * (e(low) * (w * g.next())));
        for (; i < nl; i++) {
            const double n = g.next();
            // One step per bin is enough, since the bands are not empty and the walk starts in the
            // first one.
            if (i >= end(k)) k++;
            r[i] = static_cast<float>(sc * (e(i) * (coef(j++) + n * w)));
        }
        while (i < high) {
            if (i >= end(k)) k++;
            const int32_t b = end(k) < high ? end(k) : high;
            if (rd8(rd32(rec + ch::kBandFlags) + static_cast<uint32_t>(k)) == 1) {
                // A substituted band is scaled by its own ratio and code. Neither the frame gain
                // nor the dither level enters, and j stays where it is, so the next coded band
                // continues with the next unused coefficient.
                const double a = f * (inv * (static_cast<double>(rdf(rd32(rec + ch::kNoiseRatios) + 4 * m)) *
                                             gain(rd32(rd32(rec + ch::kNoiseCodes) + 4 * m))));
                m++;
                for (; i < b; i++) r[i] = static_cast<float>(e(i) * g.next() * a);
            } else {
                for (; i < b; i++) {
                    const double n = g.next();
                    r[i] = static_cast<float>(sc * (e(i) * (coef(j++) + w * n)));
                }
            }
        }
        // Above the coded range the envelope is held at the last coded bin, and the noise is
        // scaled by the dither level.
        const double a2 = w * (e(high - 1) * sc);
        for (; i < N; i++) r[i] = static_cast<float>(g.next() * a2);
        return r;
    }
    void expect_reference(const char* what) {
        // The generator state must be copied before run(), which advances the one in the codec.
        // The reference advances the copy, so equal end states prove that both made the same
        // draws.
        NoiseSteps g = noise_now();
        const std::vector<float> want = reference(g);
        run();
        for (size_t i = 0; i < want.size(); i++) ASSERT_EQ(rdf(out + 4 * static_cast<uint32_t>(i)), want[i]) << what << " " << i;
        EXPECT_EQ(rd32(c + cs::kNoiseSeed), g.seed) << what;
        EXPECT_EQ(rd32(c + cs::kNoisePrev), g.prev) << what;
    }
    uint32_t c = 0, rec = 0, edges = 0, env = 0, out = 0, coefs = 0;
    std::unique_ptr<FakeFn> gain_;
};

TEST_F(SpectrumEnvelopeMode, PlainPathZerosAndCoefficientsInOrder) {
    layout(2048, 3, 1862, 3, 0);
    // Coefficient 5 lands in bin 3 + 5 = 8, checked below.
    wr16(coefs + 2 * 5, 0);
    wr32(c + cs::kNoiseSeed, 0x1234);
    wr32(c + cs::kNoisePrev, 0x5678);
    run();
    const double sc = scale();
    for (uint32_t i = 0; i < 2048; i++) {
        const float want = i < 3 || i >= 1862 ? 0.0f : static_cast<float>(sc * (e(static_cast<int32_t>(i)) * coef(i - 3)));
        ASSERT_EQ(rdf(out + 4 * i), want) << i;
    }
    EXPECT_EQ(rdf(out + 4 * 8), 0.0f);  // the zero coefficient
    // The plain path draws no noise, so the generator state stays as planted.
    EXPECT_EQ(rd32(c + cs::kNoiseSeed), 0x1234u);
    EXPECT_EQ(rd32(c + cs::kNoisePrev), 0x5678u);
    EXPECT_EQ(gain_->count(), 1u);
    EXPECT_EQ(gain_->recorded()[0].arg(0), 40u);
}

TEST_F(SpectrumEnvelopeMode, NoiseSequenceFromCreation) {
    // Three bins below the coded range of a block without a coded range.
    layout(3, 3, 3, 3, 1);
    // With low equal to the frame length, every bin takes the envelope from bin 3, one past the
    // block but inside the planted array.
    bands({0, 3}, {});
    run();
    EXPECT_EQ(rd32(c + cs::kNoiseSeed), 0xD1CCF6E9u);
    // The stored state is not the last value drawn, which is -616103863 below.
    EXPECT_EQ(static_cast<int32_t>(rd32(c + cs::kNoisePrev)), -242217688);
    const double w = static_cast<float>(0.3 * 0.0625), sc = scale();
    const int32_t n[] = {316845068, 57041107, -616103863};
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rdf(out + 4 * i), static_cast<float>(sc * (e(3) * (w * n[i])))) << i;
}

TEST_F(SpectrumEnvelopeMode, NoisePathRanges) {
    // Bands [0,16) [16,40) [40,64) [64,100) [100,128) [128,256); noise from 40.
    layout(256, 6, 200, 40, 1);
    bands({0, 16, 40, 64, 100, 128, 256}, {3, 5});
    wr32(c + cs::kNoiseSeed, 0xCAFEF00D);
    wr32(c + cs::kNoisePrev, 77);
    // Coefficient 2 belongs to bin 6 + 2 = 8, which must come out nonzero from dither alone.
    wr16(coefs + 2 * 2, 0);  // a zero coefficient still takes its dither
    expect_reference("ranges");
    EXPECT_NE(rdf(out + 4 * 8), 0.0f);
    // The flagged bands 3 and 5 took codes 3 and 4 after the frame gain.
    ASSERT_EQ(gain_->count(), 3u);
    // The reference calls the C++ gain directly, so only the guest's calls are recorded here.
    EXPECT_EQ(gain_->recorded()[1].arg(0), 3u);
    EXPECT_EQ(gain_->recorded()[2].arg(0), 4u);
    // Without dither the coded bins show their coefficients: 34 below
    // noise_low, 24 in band 2, none in band 3, so band 4 starts with coefficient 58.
    wrf(c + cs::kNoiseLevel, 0.0f);
    run();
    const double sc = scale();
    EXPECT_EQ(rdf(out + 4 * 39), static_cast<float>(sc * (e(39) * coef(33))));
    EXPECT_EQ(rdf(out + 4 * 40), static_cast<float>(sc * (e(40) * coef(34))));
    EXPECT_EQ(rdf(out + 4 * 100), static_cast<float>(sc * (e(100) * coef(58))));
    EXPECT_EQ(rdf(out + 4 * 127), static_cast<float>(sc * (e(127) * coef(85))));
    EXPECT_NE(rdf(out + 4 * 64), 0.0f);  // substituted: noise, whatever the dither level
}

TEST_F(SpectrumEnvelopeMode, SubstitutedBandUsesNoCoefficient) {
    layout(64, 0, 64, 0, 1);
    bands({0, 16, 32, 48, 64}, {2});
    wrf(c + cs::kNoiseLevel, 0.0f);  // no dither: the coded bins show their coefficient
    run();
    const double sc = scale();
    for (uint32_t i = 0; i < 32; i++) ASSERT_EQ(rdf(out + 4 * i), static_cast<float>(sc * (e(i) * coef(i)))) << i;
    // Band 2 covers bins 32 to 47 and takes no coefficient, so bin 48 continues with coefficient
    // 32.
    for (uint32_t i = 48; i < 64; i++)
        ASSERT_EQ(rdf(out + 4 * i), static_cast<float>(sc * (e(i) * coef(i - 16)))) << i;
    expect_reference("substituted");
}

TEST_F(SpectrumEnvelopeMode, BandSetEndingBelowCodedHigh) {
    // Three bands whose last edge 48 lies below coded_high 60: the last band
    // runs to 60; the edges, flags and ratios past the three are never read.
    layout(64, 4, 60, 8, 1);
    bands({0, 8, 24, 48}, {2});
    // Bait past the end of the set: a walk that left band 2 at 48 would find a flagged fourth band
    // and ask for a third gain, with code 4.
    wr32(edges + 4 * 4, 50);
    wr8(rd32(rec + ch::kBandFlags) + 3, 1);
    expect_reference("short set");
    ASSERT_EQ(gain_->count(), 2u);
    EXPECT_EQ(gain_->recorded()[1].arg(0), 3u);
}

TEST_F(SpectrumEnvelopeMode, NoEnvelopeGivesSilence) {
    layout(64, 0, 64, 16, 1);
    bands({0, 16, 32, 64}, {2});
    bool first = true;
    // A maximum that is zero, negative, not a number or infinite counts as no envelope.
    for (float largest : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        wrf(rec + ch::kEnvelopeMax, largest);
        wr32(c + cs::kNoiseSeed, 0x1234);
        wr32(c + cs::kNoisePrev, 0x5678);
        // One bin more than the block, to show that the silence stops at the frame length.
        for (uint32_t i = 0; i < 65; i++) wrf(out + 4 * i, -99.0f);
        testing::internal::CaptureStderr();
        run();
        const std::string log = testing::internal::GetCapturedStderr();
        char line[96];
        snprintf(line, sizeof line, "[DECODER] channel %08X: no envelope for its block, written as silence\n", rec);
        // Only the first of the four runs logs the line; the later ones must stay quiet.
        EXPECT_EQ(log, first ? std::string(line) : std::string()) << largest;
        first = false;
        // Compared as bits, so a negative zero would fail.
        for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(rd32(out + 4 * i), 0u) << largest << " " << i;
        EXPECT_EQ(rdf(out + 4 * 64), -99.0f);
        EXPECT_EQ(rd32(c + cs::kNoiseSeed), 0x1234u);
        EXPECT_EQ(rd32(c + cs::kNoisePrev), 0x5678u);
        EXPECT_EQ(gain_->count(), 0u);
    }
    // The smallest positive envelope is one: the frame gain and the band code taken.
    wrf(rec + ch::kEnvelopeMax, std::numeric_limits<float>::denorm_min());
    run();
    EXPECT_EQ(gain_->count(), 2u);
}

}  // namespace
