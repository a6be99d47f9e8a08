// The frame side-information machine over frames written with a BitWriter:
// silent frames, the gain's continuation codes, the per-block flag with and
// without block switching, the block-length codes' widths and range, the
// band levels (fixed first level and table codes), and a band-level frame
// cut after its third level that resumes to the levels of an uncut read.
#include <gtest/gtest.h>

#include "code_table_writer.h"
#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {
using namespace decoder;

class FrameSideInformation : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        f_ = std::make_unique<Stages>();
        f_->block_setup.returns_eax(0);
        f_->gain_width.returns_eax(0);
        f_->envelope.returns_eax(0);
        f_->bands.returns_eax(0);
        CodeTableWriter({{"1", 60}, {"01", 62}, {"001", 57}, {"000", 65}}).plant(0x0015A988);
        tally = heap(4);
    }
    void TearDown() override {
        f_.reset();
        CodecBench::TearDown();
    }
    void configure(uint32_t version, uint32_t channels, uint32_t options) {
        Format f;
        f.version = version;
        f.channels = channels;
        f.rate = version == 1 ? 22050 : 44100;
        f.options = options;
        const uint32_t cell = make(f);
        ASSERT_NE(cell, 0u);
        d = frame_decoder_of(cell);
        c = codec_of(cell);
        wr32(c + cs::kBlockIndex, 0);
        wr32(d + fd::kSideState, 0);
        wr32(d + fd::kBlocksComplete, 0);
        for (uint32_t k = 0; k < channels; k++) wr32(channel(k) + ch::kCoefCount, 100);
    }
    uint32_t channel(uint32_t k) const { return rd32(c + cs::kChannels) + ch::kBytes * k; }
    uint32_t step() { return GuestCall(0x00157BE7).args({d, tally}).pops(8).result(Result::Eax).run().eax; }
    // A stream's bits (behind a packet header when the stream has them).
    void deliver(BitWriter& w, bool header = false) {
        if (header) {
            BitWriter h;
            h.header(0, 1, 0, rd32(c + cs::kPacketFieldWidth));
            std::vector<uint8_t> bits;
            // Header and body as one bit run.
            BitWriter all = h;
            for (size_t i = 0; i < w.bytes.size(); i++) all.put(w.bytes[i], 8);
            all.pad_to(static_cast<uint32_t>(all.bytes.size()) + 4);
            queue_packet(all.bytes);
            return;
        }
        w.pad_to(static_cast<uint32_t>(w.bytes.size()) + 4);
        queue_packet(w.bytes);
    }
    int32_t level(uint32_t k, uint32_t i) const { return s32(rd32(channel(k) + ch::kBandLevels) + 4 * i); }
    struct Stages {
        FakeFn block_setup{0x00153E54, 4}, gain_width{0x001540BF, 8}, envelope{0x00157766, 8},
            bands{0x00157894, 8}, noise{0x00157AB4, 4};
    };
    std::unique_ptr<Stages> f_;
    uint32_t d = 0, c = 0, tally = 0;
};

TEST_F(FrameSideInformation, SilentFrames) {
    for (uint32_t options : {0u, 1u}) {
        configure(2, 1, options);
        f_->envelope.calls.clear();
        BitWriter w;
        w.put(0, 1);
        deliver(w);
        EXPECT_EQ(step(), 0u);
        EXPECT_EQ(rd32(d + fd::kSideState), 6u);
        EXPECT_EQ(f_->envelope.calls.size(), options == 0 ? 1u : 0u);
        EXPECT_TRUE(f_->gain_width.calls.empty());
        EXPECT_EQ(rd32(c + cs::kFrameGain), 1u);
        EXPECT_EQ(rd32(d + fd::kBlocksComplete), 1u);  // one block of the frame's length
        EXPECT_EQ(f_->block_setup.calls.size(), 1u);
        f_->block_setup.calls.clear();
        deliveries.clear();
    }
}

TEST_F(FrameSideInformation, GainAndTheBlockFlagWithoutSwitching) {
    configure(2, 2, 0);
    wr32(c + cs::kFirstBand, 3);
    BitWriter w;
    w.put(1, 1).put(0, 1).put(1, 1);  // stereo bit, channel 0 silent, channel 1 coded
    w.put(127, 7).put(5, 7);
    deliver(w);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(rd32(c + cs::kStereoBit), 1u);
    EXPECT_EQ(rd32(channel(0) + ch::kCoded), 0u);
    EXPECT_EQ(rd32(channel(1) + ch::kCoded), 1u);
    EXPECT_EQ(rd32(channel(1) + ch::kPairCodes), 0x0015C8F8u);  // class 3 with the stereo bit
    EXPECT_EQ(rd32(c + cs::kFrameGain), 133u);
    ASSERT_EQ(f_->gain_width.calls.size(), 1u);
    EXPECT_EQ(f_->gain_width.calls[0].arg(1), 133u);
    EXPECT_EQ(rd32(d + fd::kSideState), 6u);
    EXPECT_EQ(rd32(c + cs::kCurrentLayout + 144), 1u);
    EXPECT_EQ(rd32(tally), 0u);
    EXPECT_TRUE(f_->bands.calls.empty());
    EXPECT_EQ(f_->envelope.calls.size(), 1u);
    // The block head: each channel's coefficients at the end of its area, cleared.
    const uint32_t signal = rd32(c + cs::kSignalBuffer), frame = rd32(c + cs::kFrameLength);
    EXPECT_EQ(rd32(channel(0) + ch::kCoefPtr), signal + 2 * (2 * frame - 100));
    EXPECT_EQ(rd32(channel(1) + ch::kCoefPtr), signal + 2 * (4 * frame - 100));
}

TEST_F(FrameSideInformation, NoiseSubstitutedFramesCallTheirStages) {
    configure(2, 1, 0);
    wr32(c + cs::kEnergyMode, 1);
    BitWriter w;
    w.put(1, 1).put(3, 7);
    deliver(w);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(f_->bands.calls.size(), 1u);
    EXPECT_EQ(f_->noise.calls.size(), 1u);
    EXPECT_EQ(rd32(d + fd::kSideState), 6u);
    // A failing further-parameter reader keeps the state.
    configure(2, 1, 0);
    wr32(c + cs::kEnergyMode, 1);
    f_->bands.returns_eax(0x80040004);
    deliver(w);
    EXPECT_EQ(step(), 0x80040004u);
    EXPECT_EQ(rd32(d + fd::kSideState), 2u);
}

TEST_F(FrameSideInformation, BlockLengthCodes) {
    struct Case {
        uint32_t ratio, width;
    } cases[] = {{1, 1}, {2, 1}, {8, 2}, {16, 3}};
    for (const Case& k : cases) {
        configure(2, 1, 0x06);
        wr32(c + cs::kBlockRatio, k.ratio);
        wr32(c + cs::kMinBlockLength, 128);
        BitWriter w;
        w.put(1, k.width).put(1, k.width).put(1, k.width);  // both extra lengths and the length: 1024
        w.put(1, 1).put(9, 7);                               // coded, gain
        w.put(0, 1);                                         // the block's flag: no own parameters
        deliver(w, true);
        EXPECT_EQ(step(), 0u) << k.ratio;
        EXPECT_EQ(rd32(c + cs::kPrevLayout + 4), 1024u) << k.ratio;
        EXPECT_EQ(rd32(c + cs::kCurrentLayout + 4), 1024u);
        EXPECT_EQ(rd32(c + cs::kCurrentLayout + 0), 2u);
        EXPECT_EQ(rd32(c + cs::kCurrentLayout + 8), 1024u);
        EXPECT_EQ(rd32(c + cs::kFirstFrame), 0u);
        EXPECT_EQ(rd32(c + cs::kFrameGain), 10u) << k.ratio;
        EXPECT_EQ(rd32(c + cs::kCurrentLayout + 144), 0u);  // two blocks: the flag was read
        EXPECT_EQ(rd32(tally), 1u);
        wr32(tally, 0);
        deliveries.clear();
    }
    // A length below the least block: refused, the state stays 0.
    configure(2, 1, 0x06);
    wr32(c + cs::kBlockRatio, 8);
    wr32(c + cs::kMinBlockLength, 1024);
    BitWriter w;
    w.put(1, 2).put(2, 2).put(0, 2).put(1, 1).put(1, 7);
    deliver(w, true);
    EXPECT_EQ(step(), 0x80040002u);
    EXPECT_EQ(rd32(d + fd::kSideState), 0u);
}

TEST_F(FrameSideInformation, BandLevels) {
    // Version 1, one level: only the fixed first level, 5 bits plus 10.
    configure(1, 1, 0x01);
    wr32(c + cs::kLevelCount, 1);
    BitWriter w;
    w.put(1, 1).put(4, 7).put(7, 5);
    deliver(w);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(level(0, 0), 17);
    EXPECT_EQ(s32(channel(0) + ch::kBandLevelMax), 17);
    EXPECT_EQ(rd32(tally), 5u);
    EXPECT_EQ(rd32(c + cs::kLevelsBlockLength), rd32(c + cs::kFrameLength));
    // Version 2: the first level from the table (60 gives 36), then differences.
    configure(2, 1, 0x01);
    wr32(c + cs::kLevelCount, 4);
    BitWriter v;
    v.put(1, 1).put(4, 7).put(0b1, 1).put(0b01, 2).put(0b000, 3).put(0b001, 3);
    deliver(v);
    wr32(tally, 0);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(level(0, 0), 36);
    EXPECT_EQ(level(0, 1), 38);
    EXPECT_EQ(level(0, 2), 43);
    EXPECT_EQ(level(0, 3), 40);
    EXPECT_EQ(s32(channel(0) + ch::kBandLevelMax), 43);
    EXPECT_EQ(rd32(tally), 0u);  // table codes are not counted
    // A silent channel with its own parameters: levels 0.
    configure(2, 2, 0x01);
    wr32(c + cs::kLevelCount, 3);
    for (uint32_t i = 0; i < 3; i++) wr32(rd32(channel(0) + ch::kBandLevels) + 4 * i, 9);
    BitWriter u;
    u.put(0, 1).put(0, 1).put(1, 1).put(4, 7).put(0b1, 1).put(0b1, 1).put(0b1, 1);
    deliver(u);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(level(0, 1), 0);
    EXPECT_EQ(s32(channel(0) + ch::kBandLevelMax), 0);
    EXPECT_EQ(level(1, 2), 36);
}

TEST_F(FrameSideInformation, AStallInsideTheLevelsResumesWithoutTheFirstLevelAgain) {
    // Version 1, five levels: a fixed first level, then four table codes; the
    // first three bytes end exactly after the third level.
    configure(1, 1, 0x01);
    wr32(c + cs::kLevelCount, 5);
    BitWriter w;
    w.put(1, 1).put(127, 7).put(1, 7);  // coded, gain 1 + 127 + 1 (bits 0 to 14)
    w.put(20, 5);                       // level 1: 30 (bits 15 to 19)
    w.put(0b01, 2).put(0b01, 2);        // levels 2 and 3: 32, 34 (bits 20 to 23)
    w.put(0b000, 3).put(0b1, 1);        // levels 4 and 5: 39, 39
    w.pad_to(4);
    const std::vector<uint8_t> all = w.bytes;
    queue_packet({all[0], all[1], all[2]});
    EXPECT_EQ(step(), 0x80040004u);
    EXPECT_EQ(rd16(d + fd::kValueIndex), 3u);
    EXPECT_EQ(rd32(d + fd::kSideState), 5u);
    EXPECT_EQ(level(0, 2), 34);
    queue_packet({all[3], 0, 0, 0});
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(rd32(c + cs::kFrameGain), 129u);
    const int32_t expected[] = {30, 32, 34, 39, 39};
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(level(0, i), expected[i]) << i;
    EXPECT_EQ(s32(channel(0) + ch::kBandLevelMax), 39);
    EXPECT_EQ(rd32(tally), 5u);  // the first level counted once
    EXPECT_EQ(rd32(d + fd::kSideState), 6u);
}

TEST_F(FrameSideInformation, FramesFedAByteAtATimeEndAsFramesReadWhole) {
    struct Frame {
        uint32_t version, channels, options;
        std::vector<std::pair<uint32_t, uint32_t>> bits;  // (value, width)
    } frames[] = {
        {1, 1, 0x01, {{1, 1}, {127, 7}, {1, 7}, {20, 5}, {0b01, 2}, {0b01, 2}, {0b000, 3}, {0b1, 1}}},
        {2, 2, 0x01, {{0, 1}, {1, 1}, {1, 1}, {30, 7}, {1, 1}, {1, 2}, {0, 3}, {1, 3}, {1, 1}, {1, 1}, {0, 3},
                      {1, 1}, {1, 2}, {1, 1}}},
        {2, 1, 0, {{1, 1}, {127, 7}, {127, 7}, {3, 7}}},
    };
    for (const Frame& f : frames) {
        std::vector<int32_t> whole;
        uint32_t whole_gain = 0, whole_tally = 0;
        for (int pass = 0; pass < 2; pass++) {
            configure(f.version, f.channels, f.options);
            wr32(c + cs::kLevelCount, 5);
            wr32(tally, 0);
            BitWriter w;
            for (const auto& [v, n] : f.bits) w.put(v, n);
            w.pad_to(static_cast<uint32_t>(w.bytes.size()) + 4);
            uint32_t r = 0x80040004;
            if (pass == 0) {
                queue_packet(w.bytes);
                r = step();
            } else {
                // One byte a call: every call before the last finds too few bits.
                for (size_t i = 0; i < w.bytes.size() && r == 0x80040004; i++) {
                    queue_packet({w.bytes[i]});
                    r = step();
                }
            }
            ASSERT_EQ(r, 0u) << pass;
            EXPECT_EQ(rd32(d + fd::kSideState), 6u);
            std::vector<int32_t> got;
            for (uint32_t k = 0; k < f.channels; k++)
                for (uint32_t i = 0; i < 5; i++) got.push_back(level(k, i));
            if (pass == 0) {
                whole = got;
                whole_gain = rd32(c + cs::kFrameGain);
                whole_tally = rd32(tally);
            } else {
                EXPECT_EQ(got, whole);
                EXPECT_EQ(rd32(c + cs::kFrameGain), whole_gain);
                EXPECT_EQ(rd32(tally), whole_tally);
            }
            deliveries.clear();
        }
    }
}

TEST_F(FrameSideInformation, OtherStatesEndTheFrame) {
    configure(2, 1, 0);
    wr32(d + fd::kSideState, 9);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(rd32(d + fd::kSideState), 6u);
}

}  // namespace
