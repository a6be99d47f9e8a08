// Noise substitution by sample rate over a codec state made by hand: the
// rate classes of both versions with their rows, the five arrays in order,
// the first bands by frequency (version 1) and by band edge, and a failing
// allocation passed through the real configuration to the creation.
#include <gtest/gtest.h>

#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;

namespace VAVODO_TEST_FILE {

class NoiseSetup : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        run_real_later_stages();
        ImagePlanter()
            .roles()
            .f32(0x0018AC34, 0.4375f)   // one half
            .f32(0x0018AC38, 1.25f)     // one
            .f32(0x00185DB0, 0.3f)      // 44100: off from
            .f32(0x001706C4, 0.71f)     // 44100: start
            .f32(0x00185DA4, 0.55f)     // 22050: off from
            .f32(0x00185DA8, 0.2f)      // 22050: high start from
            .f32(0x00172484, 0.61f)     // 22050 high and 11025: start
            .f32(0x001742A0, 0.43f)     // 22050 low start; other: middle from and start
            .f32(0x001712FC, 0.37f)     // 16000: low start
            .f32(0x00174EFC, 0.33f)     // 8000: half start up to
            .f32(0x00171338, 0.81f)     // 8000: off above; other: high start
            .f32(0x00185DAC, 0.53f)     // 8000: middle start
            .f32(0x001706A8, 1.1f);     // other: high from
        c = heap(cs::kBytes);
        counts = heap(8);
        tables = heap(2 * 104);
        wr32(counts, 5);
        wr32(counts + 4, 3);
        const int32_t e0[] = {0, 40, 100, 300, 700, 1024}, e1[] = {0, 50, 200, 512};
        for (uint32_t k = 0; k < 6; k++) wr32(tables + 4 * k, static_cast<uint32_t>(e0[k]));
        for (uint32_t k = 0; k < 4; k++) wr32(tables + 104 + 4 * k, static_cast<uint32_t>(e1[k]));
        wr32(c + cs::kBandCounts, counts);
        wr32(c + cs::kBandTables, tables);
        wr32(c + cs::kSizeLevels, 2);
        wr32(c + cs::kLevelCount, 5);
        wr16(c + cs::kChannelCount, 2);
        wr32(c + cs::kFrameLenX2, 2048);
    }
    uint32_t run(int32_t rate, uint32_t version, float b, float a) {
        wr32(c + cs::kSampleRate, static_cast<uint32_t>(rate));
        wr32(c + cs::kFirstLevelFixed, version);
        wrf(c + cs::kBitsPerSample, b);
        wrf(c + cs::kBitsPerSampleAdj, a);
        for (uint32_t f : {cs::kFirstBands, cs::kBandFlagStore, cs::kNoiseCodeStore, cs::kBandExtraStore,
                           cs::kNoiseRatioStore, cs::kFirstBand})
            wr32(c + f, 0xEEEEEEEE);
        blocks.clear();
        sizes.clear();
        return GuestCall(0x00158553).args({c}).pops(4).result(Result::Eax).run().eax;
    }
    // The start the rows give, 0 for noise off.
    static float start(int32_t rate, float factor) { return (static_cast<float>(rate) * 0.4375f) * factor; }
    uint32_t c = 0, counts = 0, tables = 0;
};

TEST_F(NoiseSetup, RateClassesAndRows) {
    const float half = 0.4375f;
    struct Case {
        const char* what;
        int32_t rate;
        uint32_t version;
        float b, a, factor;  // factor 0: noise off
    } cases[] = {
        {"8000 at the half limit", 8000, 2, 0.33f, 0, half},
        {"8000 middle", 8000, 2, 0.34f, 0, 0.53f},
        {"8000 at the off limit", 8000, 1, 0.81f, 0, 0.53f},
        {"8000 off", 8000, 2, 0.82f, 0, 0},
        {"11025", 11025, 1, 5.0f, 5.0f, 0.61f},
        {"12000 version 1: other", 12000, 1, 0.2f, 0, half},
        {"12000 version 2: 11025", 12000, 2, 0.2f, 0, 0.61f},
        {"16000 above the half", 16000, 2, 0.4376f, 0, half},
        {"16000 at the half", 16000, 1, 0.4375f, 0, 0.37f},
        {"22050 off", 22050, 1, 0, 0.55f, 0},
        {"22050 high", 22050, 2, 0, 0.2f, 0.61f},
        {"22050 low", 22050, 1, 0, 0.19f, 0.43f},
        {"44100 below the limit", 44100, 1, 0, 0.29f, 0.71f},
        {"44100 at the limit", 44100, 2, 0, 0.3f, 0},
        {"48000 version 2: 44100", 48000, 2, 0, 0.1f, 0.71f},
        {"48000 version 1: other, high", 48000, 1, 1.1f, 0, 0.81f},
        {"7000 other middle", 7000, 2, 0.43f, 0, 0.43f},
        {"7000 other low", 7000, 2, 0.42f, 0, half},
        {"30000 version 2: 22050", 30000, 2, 0, 0.3f, 0.61f},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(run(k.rate, k.version, k.b, k.a), 0u) << k.what;
        const float h = static_cast<float>(k.rate) * half;
        if (k.factor == 0) {
            EXPECT_EQ(rd32(c + cs::kEnergyMode), 0u) << k.what;
            EXPECT_EQ(rdf(c + cs::kNoiseStartFreq), h) << k.what;
            EXPECT_TRUE(blocks.empty()) << k.what;
            EXPECT_EQ(rd32(c + cs::kFirstBand), 0xEEEEEEEEu) << k.what;
            continue;
        }
        EXPECT_EQ(rdf(c + cs::kNoiseStartFreq), h * k.factor) << k.what;
        ASSERT_EQ(blocks.size(), 5u) << k.what;
    }
}

TEST_F(NoiseSetup, ArraysInOrderSizedByTheBandStride) {
    wr32(counts + 4, 7);  // a level with more bands than level 0
    ASSERT_EQ(run(8000, 2, 0.1f, 0), 0u);
    const uint32_t per_band = 2 * 7;
    const std::vector<uint32_t> want{8, per_band, 4 * per_band, 4 * per_band, 4 * per_band};
    EXPECT_EQ(sizes, want);
    const uint32_t fields[] = {cs::kFirstBands, cs::kBandFlagStore, cs::kNoiseCodeStore, cs::kBandExtraStore,
                               cs::kNoiseRatioStore};
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(rd32(c + fields[i]), blocks[i]) << i;
}

TEST_F(NoiseSetup, EachAllocationFailing) {
    for (uint32_t n = 1; n <= 5; n++) {
        refuse_allocation(n);
        EXPECT_EQ(run(8000, 2, 0.1f, 0), 0x8007000Eu) << n;
        EXPECT_EQ(blocks.size(), n - 1) << n;
        EXPECT_EQ(rd32(c + cs::kEnergyMode), 1u) << n;
        const uint32_t fields[] = {cs::kFirstBands, cs::kBandFlagStore, cs::kNoiseCodeStore, cs::kBandExtraStore,
                                   cs::kNoiseRatioStore};
        EXPECT_EQ(rd32(c + fields[n - 1]), 0u) << n;
        if (n < 5) {
            EXPECT_EQ(rd32(c + fields[n]), 0xEEEEEEEEu) << n;
        }
        EXPECT_EQ(rd32(c + cs::kFirstBand), 0xEEEEEEEEu) << n;
    }
}

TEST_F(NoiseSetup, VersionOneFirstBandByFrequency) {
    // Frequencies 100, 1000, 1900, 2800, 3700 for level 0's five bands.
    // 8000 Hz: the start 8000 x 0.4375 x 0.4375 = 1531.25 lies below 1900.
    ASSERT_EQ(run(8000, 1, 0.1f, 0), 0u);
    EXPECT_EQ(rd32(c + cs::kEnergyMode), 1u);
    EXPECT_EQ(rd32(rd32(c + cs::kFirstBands)), 2u);
    EXPECT_EQ(rd32(c + cs::kFirstBand), 2u);
    // A start of exactly a table frequency takes the next band.
    wr16(0x0016364C + 2 * 2, 1531);
    ASSERT_EQ(run(8000, 1, 0.1f, 0), 0u);
    EXPECT_EQ(rd32(c + cs::kFirstBand), 3u);
    wr16(0x0016364C + 2 * 2, 1532);
    ASSERT_EQ(run(8000, 1, 0.1f, 0), 0u);
    EXPECT_EQ(rd32(c + cs::kFirstBand), 2u);
    // 44100 Hz starts at 13698.5, above every band of level 0: off, after the arrays.
    ASSERT_EQ(run(44100, 1, 0, 0.1f), 0u);
    EXPECT_EQ(rd32(c + cs::kEnergyMode), 0u);
    EXPECT_EQ(blocks.size(), 5u);
    // A sixth band beyond the count is not looked at.
    wr16(0x0016364C + 2 * 5, 60000);
    ASSERT_EQ(run(44100, 1, 0, 0.1f), 0u);
    EXPECT_EQ(rd32(c + cs::kEnergyMode), 0u);
}

TEST_F(NoiseSetup, OtherVersionsFirstBandPerLevelByEdge) {
    // s = trunc(half + start x (float(one / rate) x (2048 >> g))).
    auto position = [](int32_t rate, float factor, int32_t g) {
        const float q = static_cast<float>(1.25 / rate);
        const double nsf = static_cast<double>(start(rate, factor));
        return static_cast<int32_t>(static_cast<float>(0.4375 + nsf * (static_cast<double>(q) * (2048 >> g))));
    };
    // 8000, half start: 1531.25 x 1.25/8000 x 2048 + 0.4375 = 490.4 (level 0), 245.4 (level 1).
    ASSERT_EQ(run(8000, 2, 0.1f, 0), 0u);
    EXPECT_EQ(position(8000, 0.4375f, 0), 490);
    EXPECT_EQ(position(8000, 0.4375f, 1), 245);
    uint32_t first = rd32(c + cs::kFirstBands);
    EXPECT_EQ(rd32(first), 3u);      // edge 700 above 490
    EXPECT_EQ(rd32(first + 4), 2u);  // no edge of level 1 below its last above 245: its last band
    EXPECT_EQ(rd32(c + cs::kFirstBand), 3u);
    EXPECT_EQ(rd32(c + cs::kEnergyMode), 1u);
    // An edge exactly at the position is not above it.
    wr32(tables + 4 * 4, 490);
    wr32(tables + 104 + 4 * 2, 246);
    ASSERT_EQ(run(8000, 2, 0.1f, 0), 0u);
    first = rd32(c + cs::kFirstBands);
    EXPECT_EQ(rd32(first), 4u);
    EXPECT_EQ(rd32(first + 4), 1u);
    // A start above every edge keeps the last band; noise stays on.
    ASSERT_EQ(run(44100, 2, 0, 0.1f), 0u);
    first = rd32(c + cs::kFirstBands);
    EXPECT_EQ(rd32(first), 4u);
    EXPECT_EQ(rd32(first + 4), 2u);
    EXPECT_EQ(rd32(c + cs::kEnergyMode), 1u);
    // A level of one band: its band 0, nothing compared.
    wr32(counts + 4, 1);
    ASSERT_EQ(run(44100, 2, 0, 0.1f), 0u);
    first = rd32(c + cs::kFirstBands);
    EXPECT_EQ(rd32(first + 4), 0u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

TEST_F(NoiseSetup, AFailingArrayFailsTheCodecCreation) {
    ImagePlanter().f32(0x00185DB0, 1000.0f);  // 44100 Hz: noise on for any adjusted bits
    blocks.clear();
    const uint32_t cell = make(Format{});
    ASSERT_NE(cell, 0u);
    const uint32_t codec = codec_of(cell);
    EXPECT_EQ(rd32(codec + cs::kEnergyMode), 1u);
    size_t p = 0;
    while (p < blocks.size() && blocks[p] != rd32(codec + cs::kFirstBands)) p++;
    ASSERT_LT(p + 4, blocks.size());
    EXPECT_EQ(blocks[p + 4], rd32(codec + cs::kNoiseRatioStore));
    for (uint32_t i = 0; i < 5; i++) {
        held.clear();
        refuse_allocation(static_cast<uint32_t>(p) + 1 + i);
        uint32_t result = 0;
        EXPECT_EQ(make(Format{}, &result), 0u) << i;
        EXPECT_EQ(result, 0x80004005u) << i;
        EXPECT_TRUE(held.empty()) << i;
        EXPECT_TRUE(bad_frees.empty()) << i;
    }
}

}  // namespace
