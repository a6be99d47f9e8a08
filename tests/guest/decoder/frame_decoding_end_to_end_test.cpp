// Frames end to end through the frame step routines: a band-level mono frame
// and a stereo envelope-mode frame written with a BitWriter (codes from
// planted tables) run through the real side information, readers, drivers
// and band-level spectrum; only the block set-up, the envelope evaluation,
// the envelope-mode spectrum and the transform are faked. The channel
// records end with the levels, coefficients and spectrum the test wrote,
// scaled by the gains it computes.
#include <gtest/gtest.h>

#include <bit>

#include "code_table_writer.h"
#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {
using namespace decoder;

class FrameDecoding : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        f_ = std::make_unique<Stages>();
        f_->block_setup.returns_eax(0);
        f_->gain_width.returns_eax(0);
        f_->evaluate.returns_eax(0);
        f_->spectrum.returns_eax(0);
        f_->transform.returns_eax(0);
        tally = heap(4);
        // Band levels: "1" 60, "01" 62, "001" 57, "000" 65.
        CodeTableWriter({{"1", 60}, {"01", 62}, {"001", 57}, {"000", 65}}).plant(0x0015A988);
        for (uint32_t i = 0; i < 72; i++) wrf(0x00163218 + 4 * i, 0.5f + 0.125f * static_cast<float>(i));
        ImagePlanter().f32(0x00185D98, 0.8125f);
    }
    void TearDown() override {
        f_.reset();
        CodecBench::TearDown();
    }
    void configure(uint32_t channels, uint32_t options) {
        Format f;
        f.channels = channels;
        f.options = options;
        const uint32_t cell = make(f);
        ASSERT_NE(cell, 0u);
        d = frame_decoder_of(cell);
        c = codec_of(cell);
        // Pair codes of class 3 for both channels' tables: "11" the end of
        // block, "10" an escape, "0xx" the pairs 2 to 5.
        for (uint32_t at : {0x0015ABE8u, 0x0015C8F8u})
            CodeTableWriter({{"11", 1}, {"10", 0}, {"000", 2}, {"001", 3}, {"010", 4}, {"011", 5}}).plant(at);
        for (uint32_t base : {0u, 1u}) {
            const uint32_t runs = base ? 0x00163FD8 : 0x00163868, levels = base ? 0x00164340 : 0x00163C20;
            const uint16_t r[] = {0, 3, 7, 1}, l[] = {5, 1, 2, 9};
            for (uint32_t i = 0; i < 4; i++) {
                wr16(runs + 2 * i, r[i]);
                wr16(levels + 2 * i, l[i]);
            }
        }
        // A band set of five bands for the frame's level.
        const uint32_t t = rd32(c + cs::kBandTables);
        const uint32_t ends[] = {0, 4, 8, 16, 32, 2048};
        for (uint32_t i = 0; i < 6; i++) wr32(t + 4 * i, ends[i]);
        wr32(rd32(c + cs::kBandCounts), 5);
        wr32(c + cs::kLevelCount, 5);
        wr32(d + fd::kFramePhase, 0);
        wr32(d + fd::kSideState, 0);
    }
    uint32_t channel(uint32_t k) const { return rd32(c + cs::kChannels) + ch::kBytes * k; }
    float at(uint32_t k, uint32_t i) const { return rdf(rd32(channel(k) + ch::kSpectrum) + 4 * i); }
    struct Stages {
        FakeFn block_setup{0x00153E54, 4}, gain_width{0x001540BF, 8}, evaluate{0x00159D0F, 12},
            spectrum{0x00107ACC, 12}, transform{0x00159417, 16};
    };
    std::unique_ptr<Stages> f_;
    uint32_t d = 0, c = 0, tally = 0;
};

TEST_F(FrameDecoding, ABandLevelMonoFrame) {
    configure(1, 0x01);
    ASSERT_EQ(rd32(d + fd::kFrameStepFn), 0x00152C09u);
    BitWriter w;
    w.put(1, 1).put(10, 7);                         // coded, gain 11
    w.put(0b1, 1).put(0b01, 2).put(0b000, 3).put(0b001, 3).put(0b1, 1);  // levels 36 38 43 40 40
    w.put(0b000, 3).put(0, 1);                      // -5 at 0
    w.put(0b001, 3).put(1, 1);                      // +1 at 4
    w.put(0b010, 3).put(1, 1);                      // +2 at 12
    w.put(0b11, 2);                                 // the end of block
    w.pad_to(static_cast<uint32_t>(w.bytes.size()) + 8);
    queue_packet(w.bytes);
    EXPECT_EQ(GuestCall(0x00152C09).args({d, tally}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(d + fd::kFramePhase), 2u);
    EXPECT_EQ(rd32(c + cs::kFrameGain), 11u);
    const int32_t levels[] = {36, 38, 43, 40, 40};
    const uint32_t band = rd32(channel(0) + ch::kBandLevels);
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(s32(band + 4 * k), levels[k]) << k;
    EXPECT_EQ(s32(channel(0) + ch::kBandLevelMax), 43);
    // The frame scale from the gain (levels 8 to 15: c0 x 4), the band gains from the distances.
    const float scale = static_cast<float>(static_cast<double>(0.8125f) * 4);
    EXPECT_EQ(rdf(c + cs::kFrameScale), scale);
    auto gain = [&](uint32_t k) {
        const uint32_t dist = static_cast<uint32_t>(43 - levels[k]);
        return static_cast<float>(static_cast<double>(scale) * static_cast<double>(0.5f + 0.125f * static_cast<float>(dist)) /
                                  static_cast<double>(1u << (dist >> 2)));
    };
    EXPECT_EQ(at(0, 0), -static_cast<float>(static_cast<double>(gain(0)) * 5));
    EXPECT_EQ(at(0, 4), static_cast<float>(static_cast<double>(gain(1)) * 1));
    EXPECT_EQ(at(0, 12), static_cast<float>(static_cast<double>(gain(2)) * 2));
    EXPECT_EQ(at(0, 5), 0.0f);
    EXPECT_EQ(rd32(channel(0) + ch::kNonZero), 1u);
    ASSERT_EQ(f_->transform.calls.size(), 1u);
    EXPECT_EQ(f_->transform.calls[0].arg(1), rd32(channel(0) + ch::kSignalStart));
    EXPECT_EQ(f_->transform.calls[0].arg(2), std::bit_cast<uint32_t>(static_cast<float>(0.375 / 2048)));
}

TEST_F(FrameDecoding, AStereoEnvelopeModeFrame) {
    configure(2, 0);
    ASSERT_EQ(rd32(d + fd::kFrameStepFn), 0x001528E3u);
    wr32(c + cs::kStereoBit, 0);
    BitWriter w;
    w.put(0, 1).put(1, 1).put(1, 1);  // no stereo bit, both channels coded
    w.put(20, 7);                     // gain 21
    std::vector<uint32_t> indices;
    for (uint32_t k = 0; k < 2; k++)
        for (uint32_t v = 0; v < 10; v++) {
            const uint32_t width = v == 0 || v == 8 || v == 9 ? 3 : 4, x = (v + 3 * k) & ((1u << width) - 1);
            indices.push_back(x);
            w.put(x, width);
        }
    w.put(0b001, 3).put(1, 1).put(0b11, 2);  // channel 0: +1 at 3, then the end of block
    w.put(0b011, 3).put(0, 1).put(0b11, 2);  // channel 1: -9 at 1, then the end of block
    w.pad_to(static_cast<uint32_t>(w.bytes.size()) + 8);
    queue_packet(w.bytes);
    EXPECT_EQ(GuestCall(0x001528E3).args({d, tally}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(d + fd::kFramePhase), 2u);
    EXPECT_EQ(rd32(c + cs::kFrameGain), 21u);
    for (uint32_t k = 0; k < 2; k++)
        for (uint32_t v = 0; v < 10; v++)
            EXPECT_EQ(rd8(rd32(channel(k) + ch::kEnvelope) + v), indices[10 * k + v]) << k << " " << v;
    EXPECT_EQ(rd32(tally), 74u);
    ASSERT_EQ(f_->evaluate.calls.size(), 2u);
    auto coef = [&](uint32_t k, uint32_t i) {
        return static_cast<int16_t>(rd16(rd32(channel(k) + ch::kCoefPtr) + 2 * i));
    };
    const uint32_t count = rd32(channel(0) + ch::kCoefCount);
    EXPECT_EQ(coef(0, 3), 1);
    EXPECT_EQ(coef(0, count - 1), 0);
    EXPECT_EQ(coef(1, 1), -9);
    EXPECT_EQ(coef(1, 0), 0);
    EXPECT_EQ(rd32(channel(0) + ch::kNonZero), 1u);
    EXPECT_EQ(f_->spectrum.calls.size(), 2u);
    EXPECT_EQ(f_->transform.calls.size(), 2u);
    EXPECT_EQ(rd16(d + fd::kChannelIndex), 2u);
}

}  // namespace
