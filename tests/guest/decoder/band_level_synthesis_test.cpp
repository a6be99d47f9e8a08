// The band-level spectrum with noise over a codec state made by hand, its
// gain routines and the power routine faked: every bin written once with one
// noise draw each, the ranges below and above the coded range, coded bins
// with their dither and band gain, substituted bands with the level gains
// of both tables' ends, a block without substituted bands, both rules of the
// relative gains, and band sets that end before the range does.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "codec_bench.h"
#include "noise_steps.h"
#include "runtime/x87.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {

class SpectrumBandLevels : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        ImagePlanter()
            .roles()
            .f32(0x00185DB4, 0.0625f)
            .f64(0x0018AC70, 1.5)
            .f32(0x0017119C, 0.25f)
            .f32(0x0016822C, 0.75f)
            .f32(0x00168228, 0.375f);
        for (uint32_t d = 0; d < 72; d++) wrf(0x00163218 + 4 * d, 1.0f - 0.01f * static_cast<float>(d));
        for (uint32_t d = 0; d <= 50; d++) wrf(0x00163334 + 4 * d, 1.0f + 0.02f * static_cast<float>(d));
        band_gain = std::make_unique<FakeFn>(0x0015419C, 12);
        band_gain->args(3).body([](const FakeCall& call) { vavodo_fpush(0.5 + 0.25 * call.arg(2)); g_eax = call.arg(0); });
        code_gain = std::make_unique<FakeFn>(0x0015412B, 4);
        code_gain->args(1).body([](const FakeCall& call) { vavodo_fpush(1.0 + call.arg(0) / 8.0); });
        pow_fn = std::make_unique<FakeFn>(0x001002D4, 0);
        pow_fn->body([](const FakeCall&) {
            const double e = vavodo_fpop(), b = vavodo_fpop();
            vavodo_fpush(std::pow(b, e));
        });
        c = heap(cs::kBytes);
        rec = heap(ch::kBytes);
        counts = heap(8);
        tables = heap(2 * 104);
        out = heap(4 * 512 + 4);
        coefs = heap(2 * 512);
        wr32(c + cs::kBandCounts, counts);
        wr32(c + cs::kBandTables, tables);
        wr32(c + cs::kNoiseBandClass, 1);
        wrf(c + cs::kFrameScale, 0.8f);
        wrf(c + cs::kNoiseLevel, 0.3f);
        wr32(c + cs::kFirstBand, 2);
        wr32(c + cs::kFirstLevelFixed, 1);
        wr32(c + cs::kSampleRate, 22050);
        wr32(c + cs::kLevelSpan, 256);
        grid(256, 256, 256);
        level_bands({0, 16, 48, 96, 160, 256});
        noise_bands({0, 32, 64, 128, 192, 256});
        range(8, 64, 192);
        wr32(rec + ch::kCoefPtr, coefs);
        wr32(rec + ch::kBandLevels, heap(4 * 32));
        wr32(rec + ch::kBandFlags, heap(32));
        wr32(rec + ch::kNoiseRatios, heap(4 * 32));
        wr32(rec + ch::kNoiseCodes, heap(4 * 32));
        wr32(rec + ch::kSpectrum, out);
        wr32(rec + ch::kBandLevelMax, 40);
        for (uint32_t b = 0; b < 32; b++) {
            wr32(levels() + 4 * b, 40 - 3 * b);
            wr8(flags() + b, 0);
            wrf(ratios() + 4 * b, -7.0f);
            wr32(rd32(rec + ch::kNoiseCodes) + 4 * b, 2 + b);
        }
        for (uint32_t i = 0; i < 512; i++) wr16(coefs + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(i % 11) - 5));
        wr32(c + cs::kNoiseSeed, 0x13572468);
        wr32(c + cs::kNoisePrev, 99);
    }
    void TearDown() override {
        band_gain.reset();
        code_gain.reset();
        pow_fn.reset();
        CodecBench::TearDown();
    }
    void grid(uint32_t N, uint32_t levels_length, uint32_t block) {
        wr32(c + cs::kFrameLen, N);
        wr32(c + cs::kFrameLength, N);
        wr32(c + cs::kLevelsBlockLength, levels_length);
        wr32(c + cs::kBlockIndex, 0);
        wr32(c + cs::kCurrentLayout + 4, block);
    }
    void level_bands(const std::vector<uint32_t>& e) {
        wr32(counts, static_cast<uint32_t>(e.size() - 1));
        for (size_t k = 0; k < e.size(); k++) wr32(tables + 4 * static_cast<uint32_t>(k), e[k]);
    }
    void noise_bands(const std::vector<uint32_t>& e) {
        wr32(counts + 4, static_cast<uint32_t>(e.size() - 1));
        for (size_t k = 0; k < e.size(); k++) wr32(tables + 104 + 4 * static_cast<uint32_t>(k), e[k]);
    }
    void range(uint32_t low, uint32_t noise_low, uint32_t high) {
        wr32(c + cs::kCodedLow, low);
        wr32(c + cs::kNoiseLow, noise_low);
        wr32(c + cs::kCodedHigh, high);
    }
    uint32_t levels() const { return rd32(rec + ch::kBandLevels); }
    uint32_t flags() const { return rd32(rec + ch::kBandFlags); }
    uint32_t ratios() const { return rd32(rec + ch::kNoiseRatios); }
    void run() {
        for (uint32_t i = 0; i <= 512; i++) wr32(out + 4 * i, 0x7FBADBAD);
        EXPECT_EQ(GuestCall(0x00158967).args({c, rec, 0xDEAD0000}).pops(12).result(Result::Eax).run().eax, 0u);
    }
    NoiseSteps noise_now() const { return NoiseSteps::of(c); }
    static double lower(int32_t d) { return static_cast<double>(rdf(0x00163218 + 4 * d)) / std::ldexp(1.0, d >> 2); }
    static double upper(int32_t d) { return static_cast<double>(rdf(0x00163334 + 4 * d)) * std::ldexp(1.0, d >> 2); }
    // Every bin written exactly once: no marker left, none past N.
    void expect_every_bin(uint32_t N) {
        for (uint32_t i = 0; i < N; i++) ASSERT_NE(rd32(out + 4 * i), 0x7FBADBADu) << i;
        EXPECT_EQ(rd32(out + 4 * N), 0x7FBADBADu);
    }
    uint32_t c = 0, rec = 0, counts = 0, tables = 0, out = 0, coefs = 0;
    std::unique_ptr<FakeFn> band_gain, code_gain, pow_fn;
};

TEST_F(SpectrumBandLevels, EveryBinOnceWithOneNoiseDrawEach) {
    wr8(flags() + 2, 1);
    NoiseSteps g = noise_now();
    std::vector<int32_t> n(256);
    for (int32_t& v : n) v = g.next();
    run();
    expect_every_bin(256);
    EXPECT_EQ(rd32(c + cs::kNoiseSeed), g.seed);
    EXPECT_EQ(rd32(c + cs::kNoisePrev), g.prev);
    const double c4 = 0.75, c5 = 0.375;
    // Below: noise_level x c1 x n x 1.5^(0.25 x (level 0 - max)) x frame scale; level 0 is the max.
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(rdf(out + 4 * i), static_cast<float>(static_cast<double>(0.3f) * 0.0625 * n[i] * 1.0 * static_cast<double>(0.8f))) << i;
    // Coded bins: (coefficient + n c4 c5) x the band gain of the level band, coefficients in order.
    auto coef = [&](uint32_t j) { return static_cast<double>(static_cast<int32_t>(j % 11) - 5); };
    EXPECT_EQ(rdf(out + 4 * 8), static_cast<float>((coef(0) + n[8] * c4 * c5) * 0.5));
    EXPECT_EQ(rdf(out + 4 * 16), static_cast<float>((coef(8) + n[16] * c4 * c5) * 0.75));
    EXPECT_EQ(rdf(out + 4 * 63), static_cast<float>((coef(55) + n[63] * c4 * c5) * 1.0));
    // Band 2 [64, 128) substituted: w = ratio x gain(code 2); a per level band.
    const double w = static_cast<double>(rdf(ratios())) * (1.0 + 2 / 8.0);
    EXPECT_EQ(rdf(out + 4 * 64), static_cast<float>(c4 * n[64] * (lower(6) * w)));
    EXPECT_EQ(rdf(out + 4 * 100), static_cast<float>(c4 * n[100] * (lower(9) * w)));
    // Band 3 coded again, with the coefficient after the last one used.
    EXPECT_EQ(rdf(out + 4 * 128), static_cast<float>((coef(56) + n[128] * c4 * c5) * 1.25));
    // Above: level band 4 holds bin 191: c4 x n x gain(4) x c5.
    EXPECT_EQ(rdf(out + 4 * 200), static_cast<float>(c4 * n[200] * (1.5 * c5)));
    // The ratio of the one substituted band.
    EXPECT_EQ(rd8(flags()), 1u);
    EXPECT_EQ(rdf(ratios()), 1.0f);
}

TEST_F(SpectrumBandLevels, LevelGainsAtBothTablesEnds) {
    range(0, 0, 256);
    noise_bands({0, 256});
    wr32(c + cs::kFirstBand, 0);
    wr8(flags(), 1);
    wr32(c + cs::kSampleRate, 8000);
    const struct {
        int32_t level;
        double gain;
    } cases[] = {{40 - 72, lower(71)}, {40 - 100, lower(71)}, {40 + 60, upper(50)}, {40, lower(0)}, {41, upper(1)}, {39, lower(1)}};
    for (const auto& k : cases) {
        wr32(levels(), static_cast<uint32_t>(k.level));
        NoiseSteps g = noise_now();
        const int32_t n0 = g.next();
        run();
        // One band: ratio 1.0, code 2 gain 1.25.
        EXPECT_EQ(rdf(out), static_cast<float>(0.75 * n0 * (k.gain * 1.25))) << k.level;
        EXPECT_EQ(rdf(out), static_cast<float>(0.75 * n0 * (k.gain * 1.25)));
    }
    EXPECT_EQ(lower(71), static_cast<double>(rdf(0x00163218 + 4 * 71)) / 131072.0);
    EXPECT_EQ(upper(50), static_cast<double>(rdf(0x00163334 + 4 * 50)) * 4096.0);
}

TEST_F(SpectrumBandLevels, EmptyLowAndHighRanges) {
    range(0, 64, 256);
    run();
    expect_every_bin(256);
    EXPECT_EQ(pow_fn->count(), 0u);
    // Every band gain call is for a coded run: none for the range above.
    for (const FakeCall& call : band_gain->recorded()) EXPECT_LT(call.arg(2), 5u);
    // Runs end at level and noise edges alike: 3 below noise_low, 5 above it.
    EXPECT_EQ(band_gain->count(), 8u);
    // No substituted band: byte 0 = 0, ratios untouched.
    EXPECT_EQ(rd8(flags()), 0u);
    EXPECT_EQ(rdf(ratios()), -7.0f);
}

TEST_F(SpectrumBandLevels, RelativeGainsBothRules) {
    // Direct rule (s = 6): level gains of the level differences to the last band.
    wr8(flags() + 2, 1);
    wr8(flags() + 3, 1);
    wr8(flags() + 4, 1);
    run();
    // Bands start at 64, 128, 192: 192 is coded_high, so two are counted.
    EXPECT_EQ(rd8(flags()), 2u);
    // Re-run with coded_high 256 to take all three.
    range(8, 64, 256);
    run();
    EXPECT_EQ(rd8(flags()), 3u);
    // Level bands 2, 3 and 4 hold 64, 128 and 192: levels 34, 31 and 28.
    EXPECT_EQ(rdf(ratios()), static_cast<float>(upper(6)));
    EXPECT_EQ(rdf(ratios() + 4), static_cast<float>(upper(3)));
    EXPECT_EQ(rdf(ratios() + 8), 1.0f);
    // Energy-weighted rule: s below 6 and a rate outside 32000..44099.
    grid(128, 256, 512);  // ratio 32: s = 5
    wr32(c + cs::kFrameLength, 256);
    range(4, 32, 128);
    noise_bands({0, 16, 32, 64, 96, 128});
    level_bands({0, 16, 48, 56, 160, 256});
    wr8(flags() + 3, 0);
    wr8(flags() + 4, 1);
    run();
    EXPECT_EQ(rd8(flags()), 2u);
    EXPECT_EQ(rdf(ratios() + 4), 1.0f);
    // H = 64 on the grid. Band 2 [32, 64) lies in level band 1 (level 37);
    // band 4 [96, 128) spans level bands 2 and 3 (levels 34, 31) split at bin 112.
    const float v0 = static_cast<float>(upper(37) * upper(37));
    const float v1 = static_cast<float>((16 * (upper(34) * upper(34)) + 16 * (upper(31) * upper(31))) / 32);
    EXPECT_EQ(rdf(ratios()), static_cast<float>(std::sqrt(static_cast<double>(v0) / static_cast<double>(v1))));
    // A level span that puts H = 16 below the bands: the level band r of
    // p - 1 stays at 0 behind j, and the split runs at bin 32.
    wr32(c + cs::kLevelSpan, 64);
    run();
    const double g0 = upper(40) * upper(40);
    const float w0 = static_cast<float>(g0);
    const float w1 = static_cast<float>((-64 * (upper(34) * upper(34)) + 96 * g0) / 32);
    EXPECT_EQ(rdf(ratios()), static_cast<float>(std::sqrt(static_cast<double>(w0) / static_cast<double>(w1))));
}

TEST_F(SpectrumBandLevels, BandSetsEndingBeforeTheRange) {
    // A level set of three bands ending at 96 and a noise set of three ending
    // at 128: the last band of each runs to the end; nothing past them is read.
    level_bands({0, 16, 48, 96});
    wr32(tables + 4 * 4, 0xFFFFFF00);
    noise_bands({0, 32, 64, 128});
    wr32(tables + 104 + 4 * 4, 3);
    wr8(flags() + 2, 1);
    wr8(flags() + 3, 1);
    run();
    expect_every_bin(256);
    for (const FakeCall& call : band_gain->recorded()) EXPECT_LT(call.arg(2), 3u);
    EXPECT_EQ(rd8(flags()), 1u);
}

TEST_F(SpectrumBandLevels, ShorterBlockOnTheLevelGrid) {
    // Block of 64 on a level grid of 256: ratio 256, s = 8; edges convert back with rounding.
    grid(64, 256, 64);
    wr32(c + cs::kFrameLength, 256);
    range(2, 16, 48);
    noise_bands({0, 8, 16, 32, 48, 64});
    level_bands({0, 5, 21, 50, 160, 256});
    NoiseSteps g = noise_now();
    for (uint32_t i = 0; i < 64; i++) g.next();
    run();
    expect_every_bin(64);
    EXPECT_EQ(rd32(c + cs::kNoiseSeed), g.seed);
}

}  // namespace
