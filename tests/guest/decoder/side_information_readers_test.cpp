// The per-channel side-information readers over written bit streams: the
// code-table triples, envelope indices of two channels with a stall, an
// uncoded channel, blocks reusing the parameters, the envelope evaluation's
// failure, the band flags with both scan stops and the band steps.
#include <gtest/gtest.h>

#include "code_table_writer.h"
#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Runs the guest routines that read each channel's side information over bit streams written by
// the tests, then checks the channel records and the reading position they leave. The channel and
// value indices in the frame decoder carry that position between calls, so a stalled or failed
// read goes on from there, and a test that wants a new pass has to reset the channel index. The
// tally cell also persists, which makes its expected values running totals. Envelope evaluation
// and remapping are fakes, whose recorded calls show when a reader hands a channel on. The derived
// fixture adds a band layout, to be set before the band reader runs.
class SideReaders : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        const uint32_t cell = make(Format{});
        d = frame_decoder_of(cell);
        c = codec_of(cell);
        tally = heap(4);
        for (uint32_t k = 0; k < 2; k++) wr32(channel(k) + ch::kCoded, 1);
        wr32(c + cs::kCurrentLayout + 144, 1);  // block 0 carries its parameters
        evaluate_ = std::make_unique<FakeFn>(0x00159D0F, 12);
        evaluate_->returns_eax(0);
        remap_ = std::make_unique<FakeFn>(0x001588D3, 8);
    }
    // The fakes go before the base tears down; left to the member destructors, they would outlive
    // it.
    void TearDown() override {
        evaluate_.reset();
        remap_.reset();
        CodecBench::TearDown();
    }
    uint32_t channel(uint32_t k) const { return rd32(c + cs::kChannels) + ch::kBytes * k; }
    uint32_t envelope() { return GuestCall(0x00157766).args({d, tally}).pops(8).result(Result::Eax).run().eax; }
    uint32_t bands() { return GuestCall(0x00157894).args({d, tally}).pops(8).result(Result::Eax).run().eax; }
    // Bits of envelope value v: three values of 3 bits and seven of 4 make the 37 bits per channel
    // that the tallies count in.
    static uint32_t width(uint32_t v) { return v == 0 || v == 8 || v == 9 ? 3 : 4; }
    uint32_t d = 0, c = 0, tally = 0;
    std::unique_ptr<FakeFn> evaluate_, remap_;
};

TEST_F(SideReaders, CodeTableTriples) {
    struct Case {
        uint32_t table_class, stereo, pairs, runs, levels;
    } cases[] = {{1, 1, 0x15E8F8, 0x1676A8, 0x167B00}, {1, 0, 0x15DF40, 0x166C48, 0x167178},
                 {2, 1, 0x15CF98, 0x165B88, 0x1663E8}, {2, 0, 0x15B2B8, 0x1646A8, 0x165118},
                 {3, 1, 0x15C8F8, 0x163FD8, 0x164340}, {3, 0, 0x15ABE8, 0x163868, 0x163C20}};
    for (const Case& k : cases) {
        wr32(c + cs::kTableClass, k.table_class);
        wr32(c + cs::kStereoBit, k.stereo);
        GuestCall(0x00157697).args({d, channel(1)}).pops(8).result(Result::None).run();
        EXPECT_EQ(rd32(channel(1) + ch::kPairCodes), k.pairs);
        EXPECT_EQ(rd32(channel(1) + ch::kRunTable), k.runs);
        EXPECT_EQ(rd32(channel(1) + ch::kLevelTable), k.levels);
    }
    // Classes outside 1 to 3 end with the pair codes of class 3 without stereo; the stereo bit is
    // still 0 from the last case.
    for (uint32_t bad : {0u, 4u}) {
        wr32(c + cs::kTableClass, bad);
        GuestCall(0x00157697).args({d, channel(1)}).pops(8).result(Result::None).run();
        EXPECT_EQ(rd32(channel(1) + ch::kPairCodes), 0x15ABE8u);
    }
}

TEST_F(SideReaders, EnvelopeIndicesOfTwoChannelsWithAStall) {
    BitWriter w;
    std::vector<uint32_t> values;
    for (uint32_t k = 0; k < 2; k++)
        for (uint32_t v = 0; v < 10; v++) {
            // The mask keeps the value inside its field: channel 1, value 8 gives 24 + 5 + 1 = 30,
            // and 30 & 7 = 6. The 5 * k term makes the channels differ, so indices stored under
            // the wrong channel would show.
            const uint32_t x = (3 * v + 5 * k + 1) & ((1u << width(v)) - 1);
            values.push_back(x);
            w.put(x, width(v));
        }
    w.pad_to(10);
    // The first six bytes: channel 0 (37 bits) and three indices of channel 1 (11 bits).
    queue_packet(std::vector<uint8_t>(w.bytes.begin(), w.bytes.begin() + 6));
    // The 48 bits end exactly after value 2 of channel 1, so the stall falls between two values.
    // Only channel 0 is complete, hence the single evaluation.
    EXPECT_EQ(envelope(), 0x80040004u);
    EXPECT_EQ(rd16(d + fd::kChannelIndex), 1u);
    EXPECT_EQ(rd16(d + fd::kValueIndex), 3u);
    EXPECT_EQ(rd32(tally), 48u);
    EXPECT_EQ(evaluate_->calls.size(), 1u);
    // The remaining 26 bits complete the 74. Channel 0 is neither read nor evaluated again.
    queue_packet(std::vector<uint8_t>(w.bytes.begin() + 6, w.bytes.end()));
    EXPECT_EQ(envelope(), 0u);
    EXPECT_EQ(rd16(d + fd::kChannelIndex), 2u);
    EXPECT_EQ(rd16(d + fd::kValueIndex), 0u);
    EXPECT_EQ(rd32(tally), 74u);
    for (uint32_t k = 0; k < 2; k++)
        for (uint32_t v = 0; v < 10; v++) EXPECT_EQ(rd8(rd32(channel(k) + ch::kEnvelope) + v), values[10 * k + v]);
    ASSERT_EQ(evaluate_->calls.size(), 2u);
    EXPECT_EQ(evaluate_->calls[1].arg(0), c);
    EXPECT_EQ(evaluate_->calls[1].arg(2), channel(1));
}

TEST_F(SideReaders, EvaluationFailureRepeatsOnlyTheTwoCalls) {
    BitWriter w;
    for (uint32_t v = 0; v < 20; v++) w.put(1, width(v));
    w.pad_to(10);
    queue_packet(w.bytes);
    evaluate_->returns_eax(0x80004005);
    EXPECT_EQ(envelope(), 0x80004005u);
    // An index of 10 says that all values of channel 0 are in and only its evaluation is
    // outstanding. The next call therefore reads just channel 1's 37 bits, and the evaluations add
    // up to three: the failure, its repeat and channel 1.
    EXPECT_EQ(rd16(d + fd::kValueIndex), 10u);
    EXPECT_EQ(rd32(tally), 37u);
    evaluate_->returns_eax(0);
    EXPECT_EQ(envelope(), 0u);
    EXPECT_EQ(rd32(tally), 74u);
    EXPECT_EQ(evaluate_->calls.size(), 3u);
}

TEST_F(SideReaders, UncodedChannelsAndReusedParameters) {
    wr32(channel(0) + ch::kCoded, 0);
    wr32(channel(1) + ch::kCoded, 0);
    EXPECT_EQ(envelope(), 0u);
    for (uint32_t k = 0; k < 2; k++) {
        // 0x3F800000 is the bit pattern of 1.0f: an uncoded channel gets a flat envelope of ones
        // over the whole frame length, without fetching any input.
        EXPECT_EQ(rd32(channel(k) + ch::kEnvelopeMax), 0x3F800000u);
        for (uint32_t i = 0; i < rd32(c + cs::kFrameLen); i++)
            ASSERT_EQ(rd32(rd32(channel(k) + ch::kLineEnvelope) + 4 * i), 0x3F800000u);
    }
    EXPECT_TRUE(sys().fetch.calls.empty());
    // Without own parameters: nothing at block 0, the remapping at block 1.
    wr32(c + cs::kCurrentLayout + 144, 0);
    // The pass before ran through both channels, so the index has to return to 0 for this call to
    // visit them again.
    wr16(d + fd::kChannelIndex, 0);
    EXPECT_EQ(envelope(), 0u);
    EXPECT_TRUE(remap_->calls.empty());
    wr32(c + cs::kBlockIndex, 1);
    wr16(d + fd::kChannelIndex, 0);
    EXPECT_EQ(envelope(), 0u);
    // Both channels are still marked uncoded here, and the remapping is called for them all the
    // same.
    ASSERT_EQ(remap_->calls.size(), 2u);
    EXPECT_EQ(remap_->calls[1].arg(1), channel(1));
    EXPECT_EQ(rd32(tally), 0u);
}

// Plants a band set in which band i spans edges[i] to edges[i + 1], and puts the decoder at the
// side state and first band where the flag reader begins. `edges` needs levels + 1 entries, and
// `first` must index one of them.
class BandFlags : public SideReaders {
protected:
    void bandset(const std::vector<int32_t>& edges, int32_t levels, int32_t first, int32_t high) {
        const uint32_t t = heap(26 * 4);
        for (size_t i = 0; i < edges.size(); i++) wr32(t + 4 * static_cast<uint32_t>(i), static_cast<uint32_t>(edges[i]));
        for (size_t i = edges.size(); i < 26; i++) wr32(t + 4 * static_cast<uint32_t>(i), 0x7777);
        wr32(c + cs::kNoiseBandTable, t);
        wr32(c + cs::kLevelCount, static_cast<uint32_t>(levels));
        wr32(c + cs::kFirstBand, static_cast<uint32_t>(first));
        wr32(c + cs::kNoiseLow, static_cast<uint32_t>(edges[static_cast<size_t>(first)]));
        wr32(c + cs::kCodedLow, 0);
        wr32(c + cs::kCodedHigh, static_cast<uint32_t>(high));
        wr32(d + fd::kSideState, 2);
        wr16(d + fd::kValueIndex, static_cast<uint16_t>(first));
        // The noise set-up's stores (faked here): each channel's share.
        for (uint32_t k = 0; k < 2; k++) {
            wr32(channel(k) + ch::kBandFlags, heap(32));
            wr32(channel(k) + ch::kNoiseCodes, heap(4 * 26));
            // A filler that is neither 0 nor 1 tells a flag written as 0 from a byte never
            // written.
            for (uint32_t i = 0; i < 26; i++) wr8(rd32(channel(k) + ch::kBandFlags) + i, 0xEE);
        }
    }
};

TEST_F(BandFlags, FlagsCountsAndSteps) {
    bandset({0, 4, 8, 16, 32, 64, 128}, 6, 2, 40);
    CodeTableWriter({{"1", 20}, {"01", 15}, {"00", 18}}).plant(0x0015AB50);
    BitWriter w;
    // Three flags per channel are enough: bands 2, 3 and 4 start at 8, 16 and 32, and band 4
    // already passes the coded end at 40.
    w.put(0b101, 3);  // channel 0: bands 2 and 4 flagged
    w.put(0b000, 3);  // channel 1: none
    w.put(30, 7);     // channel 0's first step: 30 - 19
    w.put(0b01, 2);   // and a difference of 15 - 18
    w.pad_to(4);
    queue_packet(w.bytes);
    EXPECT_EQ(bands(), 0u);
    const uint32_t f0 = rd32(channel(0) + ch::kBandFlags), f1 = rd32(channel(1) + ch::kBandFlags);
    // Byte 0 holds the number of flagged bands; the flags themselves sit at their band numbers.
    EXPECT_EQ(rd8(f0), 2u);
    EXPECT_EQ(rd8(f0 + 2), 1u);
    EXPECT_EQ(rd8(f0 + 3), 0u);
    EXPECT_EQ(rd8(f0 + 4), 1u);
    EXPECT_EQ(rd8(f0 + 5), 0u);     // the band past the coded end
    EXPECT_EQ(rd8(f0 + 6), 0xEEu);  // not reached
    EXPECT_EQ(rd8(f1), 0u);
    // Flagged bands drop out of the count: 8 positions below band 2 plus the 16 of band 3. Channel
    // 1 flags nothing and keeps all 40.
    EXPECT_EQ(rd32(channel(0) + ch::kCoefCount), 8u + 16u);
    EXPECT_EQ(rd32(channel(1) + ch::kCoefCount), 40u);
    const uint32_t steps = rd32(channel(0) + ch::kNoiseCodes);
    EXPECT_EQ(s32(steps), 11);
    // The second step is relative to the first: 11 + (15 - 18) = 8.
    EXPECT_EQ(s32(steps + 4), 8);
    EXPECT_EQ(rd32(tally), 6u + 7u);  // the code word's bits are not counted
    EXPECT_EQ(rd32(d + fd::kSideState), 3u);
    EXPECT_EQ(rd16(d + fd::kChannelIndex), 2u);
    // Other side states read nothing.
    wr32(d + fd::kSideState, 4);
    EXPECT_EQ(bands(), 0u);
}

TEST_F(BandFlags, ABandSetEndingBelowTheCodedEndStopsAtItsLastBand) {
    // Three bands ending at 20, with the coded coefficients up to 40: the last
    // band reaches the coded end and no edge past the set is read.
    bandset({0, 4, 8, 20}, 3, 1, 40);
    // An uncoded channel takes no flags from the stream, so the two bits for bands 1 and 2 of
    // channel 0 are all that is read.
    wr32(channel(1) + ch::kCoded, 0);
    BitWriter w;
    w.put(0b00, 2).pad_to(2);
    queue_packet(w.bytes);
    EXPECT_EQ(bands(), 0u);
    // 4 positions below band 1, 4 in band 1, and 32 in band 2, which counts from 8 to the coded
    // end at 40 and not to its own edge at 20.
    EXPECT_EQ(rd32(channel(0) + ch::kCoefCount), 4u + 4u + 32u);
    EXPECT_EQ(rd8(rd32(channel(0) + ch::kBandFlags) + 3), 0xEEu);  // nothing written past the set
    EXPECT_EQ(rd32(channel(1) + ch::kCoefCount), 0u);
    EXPECT_EQ(rd32(tally), 2u);
}

TEST_F(BandFlags, TooFewFlagBitsReadNothing) {
    bandset({0, 4, 8, 16, 32, 64, 128}, 6, 2, 40);
    // Three flag bits at hand where four are asked for: nothing is read.
    wr32(d + fd::kReader + decoder::bit_reader::kWindow, 0x7);
    // Six bands less the first two leave four possible flags, one more than the window holds.
    wr32(d + fd::kReader + decoder::bit_reader::kWindowBits, 3);
    EXPECT_EQ(bands(), 0x80040004u);
    EXPECT_EQ(rd32(d + fd::kReader + decoder::bit_reader::kWindowBits), 3u);
    // The position and the window stay as they were.
    EXPECT_EQ(rd16(d + fd::kChannelIndex), 0u);
    EXPECT_EQ(rd32(tally), 0u);
}

}  // namespace
