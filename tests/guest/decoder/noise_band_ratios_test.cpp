// Noise band ratios in the envelope mode over a codec state made by hand:
// one band, two bands of mean squares 4 and 1, the scan's end at
// `coded_high`, a silent channel, the planted one, and a band set that ends
// below `coded_high`.
#include <gtest/gtest.h>

#include <cmath>

#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {

class NoiseBandRatios : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        ImagePlanter().roles().f32(0x0018AC38, 0.25f);
        c = heap(cs::kBytes);
        d = heap(416);
        wr32(d, c);
        records = heap(2 * ch::kBytes);
        edges = heap(104);
        wr16(c + cs::kChannelCount, 2);
        wr32(c + cs::kChannels, records);
        wr32(c + cs::kNoiseBandTable, edges);
        // Bands [0,8) [8,16) [16,24) [24,32) [32,64).
        const uint32_t e[] = {0, 8, 16, 24, 32, 64};
        for (uint32_t k = 0; k < 6; k++) wr32(edges + 4 * k, e[k]);
        set_bands(5, 1, 4, 64);
        for (uint32_t k = 0; k < 2; k++) {
            const uint32_t r = record(k);
            wr32(r + ch::kCoded, 1);
            wr32(r + ch::kBandFlags, heap(32));
            wr32(r + ch::kNoiseRatios, heap(4 * 32));
            wr32(r + ch::kEnvelope, heap(4 * 64));
            for (uint32_t i = 0; i < 32; i++) wrf(ratios(k) + 4 * i, -7.0f);
            for (uint32_t i = 0; i < 64; i++) wrf(envelope(k) + 4 * i, 1.0f);
        }
    }
    void set_bands(uint32_t count, uint32_t first, uint32_t low, uint32_t high) {
        wr32(c + cs::kLevelCount, count);
        wr32(c + cs::kFirstBand, first);
        wr32(c + cs::kNoiseLow, low);
        wr32(c + cs::kCodedHigh, high);
    }
    uint32_t record(uint32_t k) const { return records + ch::kBytes * k; }
    uint32_t flags(uint32_t k) const { return rd32(record(k) + ch::kBandFlags); }
    uint32_t ratios(uint32_t k) const { return rd32(record(k) + ch::kNoiseRatios); }
    uint32_t envelope(uint32_t k) const { return rd32(record(k) + ch::kEnvelope); }
    void flag(uint32_t k, std::initializer_list<uint32_t> bands) {
        for (uint32_t b = 0; b < 32; b++) wr8(flags(k) + b, 0);
        for (uint32_t b : bands) wr8(flags(k) + b, 1);
    }
    void fill(uint32_t k, uint32_t from, uint32_t to, float v) {
        for (uint32_t i = from; i < to; i++) wrf(envelope(k) + 4 * i, v);
    }
    void run() { GuestCall(0x00157AB4).args({d}).pops(4).result(Result::None).run(); }
    uint32_t c = 0, d = 0, records = 0, edges = 0;
};

TEST_F(NoiseBandRatios, OneBandIsOne) {
    flag(0, {2});
    flag(1, {});
    fill(0, 16, 24, 3.0f);
    run();
    EXPECT_EQ(rd8(flags(0)), 1u);
    EXPECT_EQ(rdf(ratios(0)), 1.0f);
    EXPECT_EQ(rdf(ratios(0) + 4), -7.0f);
    // No flagged band: nothing written but the count.
    EXPECT_EQ(rd8(flags(1)), 0u);
    EXPECT_EQ(rdf(ratios(1)), -7.0f);
}

TEST_F(NoiseBandRatios, TwoBandsOfMeanSquaresFourAndOne) {
    ImagePlanter::natural().f32(0x0018AC38, 1.0f);
    flag(0, {1, 3});
    fill(0, 8, 16, 2.0f);   // mean square 4
    fill(0, 24, 32, -1.0f); // mean square 1
    flag(1, {1, 2, 4});
    for (uint32_t i = 8; i < 16; i++) wrf(envelope(1) + 4 * i, static_cast<float>(i % 3));  // squares 1,4,0,...
    fill(1, 32, 64, 0.5f);
    run();
    EXPECT_EQ(rd8(flags(0)), 2u);
    EXPECT_EQ(rdf(ratios(0)), 2.0f);
    EXPECT_EQ(rdf(ratios(0) + 4), 1.0f);
    EXPECT_EQ(rdf(ratios(0) + 8), -7.0f);
    EXPECT_EQ(rd8(flags(1)), 3u);
    double sq = 0;
    for (uint32_t i = 8; i < 16; i++) sq += (i % 3) * (i % 3);
    const float e0 = static_cast<float>(sq / 8), e1 = 1.0f, e2 = 0.25f;
    EXPECT_EQ(rdf(ratios(1)), static_cast<float>(std::sqrt(static_cast<double>(e0) * (1.0 / e2))));
    EXPECT_EQ(rdf(ratios(1) + 4), static_cast<float>(std::sqrt(static_cast<double>(e1) * (1.0 / e2))));
    EXPECT_EQ(rdf(ratios(1) + 8), 1.0f);
}

TEST_F(NoiseBandRatios, PlantedOneScalesAllButTheLast) {
    flag(0, {1, 3});
    flag(1, {});
    fill(0, 8, 16, 4.0f);
    run();
    EXPECT_EQ(rdf(ratios(0)), 2.0f);  // the square root of 16 x 0.25 / 1
    EXPECT_EQ(rdf(ratios(0) + 4), 1.0f);
}

TEST_F(NoiseBandRatios, ScanStartsAtNoiseLowAndEndsAtCodedHigh) {
    // Band 1 counts from noise_low 12; band 3 starts at coded_high 24 and ends the scan.
    set_bands(5, 1, 12, 24);
    flag(0, {1, 3, 4});
    flag(1, {});
    fill(0, 8, 12, 100.0f);
    fill(0, 12, 16, 3.0f);
    fill(0, 16, 24, 1.0f);
    run();
    EXPECT_EQ(rd8(flags(0)), 1u);
    EXPECT_EQ(rdf(ratios(0)), 1.0f);
    EXPECT_EQ(rdf(ratios(0) + 4), -7.0f);
    // Bands before first_band are not looked at.
    set_bands(5, 2, 0, 64);
    flag(0, {0, 1});
    run();
    EXPECT_EQ(rd8(flags(0)), 0u);
}

TEST_F(NoiseBandRatios, SilentChannelKeepsItsRatiosAndCount) {
    wr32(record(1) + ch::kCoded, 0);
    flag(0, {1});
    flag(1, {1, 2});
    wr8(flags(1), 9);
    run();
    EXPECT_EQ(rd8(flags(1)), 9u);
    EXPECT_EQ(rdf(ratios(1)), -7.0f);
    EXPECT_EQ(rd8(flags(0)), 1u);
}

TEST_F(NoiseBandRatios, BandSetEndingBelowCodedHigh) {
    // Three bands whose last edge (24) lies below coded_high 40: the last band
    // runs to 40 and nothing past the three edges and flags is read.
    set_bands(3, 0, 0, 40);
    wr32(edges + 4 * 3, 0x7FFFFFF0);
    wr32(edges + 4 * 4, 8);
    flag(0, {0, 2, 3, 4});
    flag(1, {});
    fill(0, 0, 8, 2.0f);
    fill(0, 16, 24, 1.0f);
    fill(0, 24, 40, 4.0f);
    run();
    EXPECT_EQ(rd8(flags(0)), 2u);
    // Band 2 over [16, 40): (8 x 1 + 16 x 16) / 24 = 11.
    EXPECT_EQ(rdf(ratios(0)), static_cast<float>(std::sqrt(4.0 * (0.25 / 11.0))));
    EXPECT_EQ(rdf(ratios(0) + 4), 1.0f);
}

}  // namespace
