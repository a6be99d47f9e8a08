// The block output start and the start-up skip over a configured codec: a
// fresh stream skipping two frame lengths or one block, a skip ending inside
// a block with the window state turned, the block's lead and trail from its
// neighbours; the skip on made PCM; the PCM request loop over a faked output
// routine; the two non-zero probes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;
namespace bl = decoder::block_layout;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Tests how the guest starts a block's output, drops frames while a skip is pending and serves PCM
// requests, all on a codec that the bench has configured. In BlockOutput, block() plants a block's
// lengths and phase ends, and start() runs the output start and returns the number of frames it
// offers. The derived fixtures call the later steps directly: SkipOnPcm drops frames from finished
// PCM, and PcmRequest runs the request loop with the output routine at this address faked. The
// steps share the codec's run state and its count of frames still to skip, so tests set these
// before a call and check them after it.
const uint32_t kStereoOutput = 0x00156ADD;

// Holds a codec in run state 3, as a new stream has it, with both channels coded, their non-zero
// flags clear and the block parameters coded. From there the first start chooses the long skip,
// and a test changes one of these conditions to get the short one.
class BlockOutput : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        const uint32_t cell = make(Format{});
        ASSERT_NE(cell, 0u);
        c = codec_of(cell);
        ASSERT_EQ(rd32(c + cs::kRunState), 3u);
        count = heap(4);
        // The window state test expects this factor in its results. 0.8125 is 13/16 and exact in
        // binary, so the products can be compared without a tolerance.
        ImagePlanter().f32(0x00185DA0, 0.8125f);
        for (uint32_t n = 0; n < 2; n++) {
            wr32(rec(n) + ch::kCoded, 1);
            wr32(rec(n) + ch::kNonZero, 0);
        }
        wr32(c + cs::kCurrentLayout + bl::kBlockParamsCoded, 1);
    }
    // 112 is the size of one channel record and has to match the guest's layout.
    uint32_t rec(uint32_t n) const { return rd32(c + cs::kChannels) + 112 * n; }
    // A block of `length` between neighbours, with its phase ends as the
    // block set-up gives them.
    void block(int32_t length, int32_t prev, int32_t next) {
        wr32(c + cs::kFrameLen, static_cast<uint32_t>(length));
        wr32(c + cs::kBlockLenCur, static_cast<uint32_t>(length));
        wr32(c + cs::kCurLen, static_cast<uint32_t>(length));
        wr32(c + cs::kPrevLen, static_cast<uint32_t>(prev));
        wr32(c + cs::kNextLen, static_cast<uint32_t>(next));
        wr32(c + cs::kPhase1End, static_cast<uint32_t>(length / 2));
        // A shorter neighbour narrows the overlap on its side. With length 1024 and 256 on both
        // sides, phase 1 ends at 512, phase 2 at 640 and phase 3 at 1408. A neighbour of the same
        // length or longer leaves the phase's end at 1024.
        wr32(c + cs::kPhase2End, static_cast<uint32_t>(length > prev ? (length + prev) / 2 : length));
        wr32(c + cs::kPhase3End, static_cast<uint32_t>(length > next ? (length - next) / 2 + length : length));
    }
    int32_t start() {
        // The marker shows whether the start wrote the count, since 0 is a valid answer while
        // blocks are being skipped.
        wr16(count, 0xBEEF);
        GuestCall(0x001547CB).args({c, count}).pops(8).result(Result::None).run();
        return static_cast<int16_t>(rd16(count));
    }
    int32_t field(uint32_t offset) const { return s32(c + offset); }
    uint32_t c = 0, count = 0;
};

TEST_F(BlockOutput, AFreshStreamSkipsTwoFrameLengths) {
    block(2048, 2048, 2048);
    // The skip is set to 4096 frames on this first start. The block's 2048 are taken from it at
    // once, so nothing is offered and 2048 are left for the next block.
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(field(cs::kSkipWholeBlock), 0);
    EXPECT_EQ(field(cs::kSkipLeft), 2048);
    EXPECT_EQ(field(cs::kRunState), 1);
    for (uint32_t n = 0; n < 2; n++) {
        // Phases 1 and 2 cancel on the signal; the tail is all taken.
        EXPECT_EQ(rd32(rec(n) + ch::kSignalPtr), rd32(rec(n) + ch::kSignalStart) + 4 * 1024);
        // The tail pointer moves 4 bytes for each skipped frame.
        EXPECT_EQ(rd32(rec(n) + ch::kTailPtr), rd32(rec(n) + ch::kTailStart) + 2 * 2 * 2048);
        EXPECT_EQ(rd16(rec(n) + ch::kOutPos), 2048u);
    }
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(field(cs::kSkipLeft), 0);
    // With the skip used up the third block is offered whole, and the position and the tail
    // pointer are back at the block's start, which shows that each start sets them anew.
    EXPECT_EQ(start(), 2048);
    EXPECT_EQ(rd16(rec(0) + ch::kOutPos), 0u);
    EXPECT_EQ(rd32(rec(0) + ch::kTailPtr), rd32(rec(0) + ch::kTailStart));
}

TEST_F(BlockOutput, AnUncodedOrNonZeroChannelOrBlockWithoutParametersSkipsOneBlock) {
    struct Case {
        const char* what;
        uint32_t params, coded0, coded1, nonzero0, nonzero1;
        int32_t skip;
    };
    // Only the first case meets every condition and skips two frame lengths of 2048. Each other
    // case breaks a single condition, so a condition that is not tested by the guest shows up by
    // name.
    const Case cases[] = {{"every channel coded", 1, 1, 1, 0, 0, 4096},
                          {"no block parameters", 0, 1, 1, 0, 0, 1024},
                          {"channel 0 uncoded", 1, 0, 1, 0, 0, 1024},
                          {"channel 1 uncoded", 1, 1, 0, 0, 0, 1024},
                          {"channel 0 non-zero", 1, 1, 1, 1, 0, 1024},
                          {"channel 1 non-zero", 1, 1, 1, 0, 1, 1024}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        wr32(c + cs::kCurrentLayout + bl::kBlockParamsCoded, t.params);
        wr32(rec(0) + ch::kCoded, t.coded0);
        wr32(rec(1) + ch::kCoded, t.coded1);
        wr32(rec(0) + ch::kNonZero, t.nonzero0);
        wr32(rec(1) + ch::kNonZero, t.nonzero1);
        // A block length different from the frame length keeps the two outcomes apart: 4096 frames
        // for the long skip, 1024 for the single block.
        wr32(c + cs::kBlockLenCur, 1024);
        const GuestCallResult r = GuestCall(0x00154496).args({c}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c);
        EXPECT_EQ(field(cs::kSkipLeft), t.skip);
        EXPECT_EQ(field(cs::kSkipWholeBlock), t.skip == 1024 ? 1 : 0);
    }
    // Without channels only the block parameters count.
    wr16(c + cs::kChannelCount, 0);
    wr32(c + cs::kCurrentLayout + bl::kBlockParamsCoded, 1);
    GuestCall(0x00154496).args({c}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(field(cs::kSkipLeft), 4096);
    wr32(c + cs::kCurrentLayout + bl::kBlockParamsCoded, 0);
    GuestCall(0x00154496).args({c}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(field(cs::kSkipLeft), 1024);
}

TEST_F(BlockOutput, AFirstFrameNotCodingEveryChannelSkipsOneBlock) {
    wr32(rec(1) + ch::kCoded, 0);
    block(2048, 2048, 2048);
    // The skip is one block of 2048, which this start uses up completely. The next block is
    // therefore offered in full, one block earlier than in a stream whose first frame codes every
    // channel.
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(field(cs::kSkipLeft), 0);
    EXPECT_EQ(start(), 2048);
}

TEST_F(BlockOutput, ASkipRequestSkipsTheNextBlock) {
    // Run state 1 keeps the start-up skip out of the way, so the frames dropped here come from the
    // request alone.
    wr32(c + cs::kRunState, 1);
    wr32(c + cs::kSkipRequest, 1);
    block(1024, 1024, 1024);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(field(cs::kSkipRequest), 0);
    EXPECT_EQ(field(cs::kSkipLeft), 0);
    wr32(c + cs::kSkipRequest, 2);  // only 1 asks
    EXPECT_EQ(start(), 1024);
    // A request other than 1 skips nothing but is cleared as well.
    EXPECT_EQ(field(cs::kSkipRequest), 0);
}

TEST_F(BlockOutput, TheBlockLeadsAndTrailsByItsNeighbours) {
    wr32(c + cs::kRunState, 1);
    block(1024, 256, 256);
    // The lead is (1024 - 256) / 2 = 384 frames that are not output, and the trail adds the same
    // number at the end. Output runs from position 384 to 1408, which is 1024 frames.
    EXPECT_EQ(start(), 1024 - 384 + 384);
    for (uint32_t n = 0; n < 2; n++) {
        EXPECT_EQ(rd16(rec(n) + ch::kOutPos), 384u);
        // The signal is read from its middle, sample 512, and the lead moves the pointer on by
        // another 384 samples.
        EXPECT_EQ(rd32(rec(n) + ch::kSignalPtr), rd32(rec(n) + ch::kSignalStart) + 4 * (512 + 384));
    }
    // A longer neighbour gives no lead or trail on its side. The first block runs from 0 to 1408,
    // the second from 384 to 1024, which is 640 frames.
    block(1024, 2048, 256);
    EXPECT_EQ(start(), 1024 + 384);
    block(1024, 256, 2048);
    EXPECT_EQ(start(), 1024 - 384);
}

TEST_F(BlockOutput, ASkipEndingInsideTheBlockStartsItLate) {
    wr32(c + cs::kRunState, 1);
    block(1024, 1024, 1024);
    wr32(c + cs::kSkipLeft, 100);
    const uint32_t rise = rd32(c + cs::kRiseWinPtr);
    EXPECT_EQ(start(), 924);
    EXPECT_EQ(field(cs::kSkipLeft), 0);
    // All 100 skipped frames lie in phase 1, so the rising window, the signal and the tail each
    // move forwards by 400 bytes, or 4 bytes a frame.
    EXPECT_EQ(rd32(c + cs::kRiseWinPtr), rise + 400);
    for (uint32_t n = 0; n < 2; n++) {
        EXPECT_EQ(rd16(rec(n) + ch::kOutPos), 100u);
        EXPECT_EQ(rd32(rec(n) + ch::kSignalPtr), rd32(rec(n) + ch::kSignalStart) + 4 * 512 + 400);
        EXPECT_EQ(rd32(rec(n) + ch::kTailPtr), rd32(rec(n) + ch::kTailStart) + 200 * 2);
    }
}

TEST_F(BlockOutput, ASkipIntoPhaseTwoReadsTheSignalBackAndStopsTheWindowAtItsEnd) {
    wr32(c + cs::kRunState, 1);
    block(1024, 256, 1024);  // phase 1 to 512, phase 2 to 640, lead 384
    wr32(c + cs::kSkipLeft, 200);
    const uint32_t rise = rd32(c + cs::kRiseWinPtr);
    // The skip comes on top of the lead: of the 640 frames from 384 to 1024 another 200 go, and
    // 440 are offered.
    EXPECT_EQ(start(), 1024 - 384 - 200);
    // From 384: 128 forwards in phase 1, 72 backwards in phase 2.
    EXPECT_EQ(rd16(rec(0) + ch::kOutPos), 584u);
    EXPECT_EQ(rd32(rec(0) + ch::kSignalPtr), rd32(rec(0) + ch::kSignalStart) + 4 * (512 + 384 + 128 - 72));
    EXPECT_EQ(rd32(rec(0) + ch::kTailPtr), rd32(rec(0) + ch::kTailStart) + 2 * 2 * 200);
    // The window moves by the smaller of the skip and what is left of phase 2 after it. In the
    // test before this one 100 was the smaller, here it is 56 and not 200.
    EXPECT_EQ(rd32(c + cs::kRiseWinPtr), rise + 4 * 56);  // 640 - 584 left of phase 2
}

TEST_F(BlockOutput, TheWindowStateTurnsByHowOftenTheSkipFitsTheOverlap) {
    struct Case {
        int32_t skip;
        double C, S;
    };
    const double k = 0.8125;
    // G = min(phase 2 end, skip); q = 2048 / G.
    const Case cases[] = {{2047, 1.0, 0.0}, {1025, 1.0, 0.0}, {1024, k, k}, {683, k, k}, {682, 0.0, 0.0}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.skip);
        wr32(c + cs::kRunState, 1);
        block(2048, 2048, 2048);
        wr32(c + cs::kSkipLeft, static_cast<uint32_t>(t.skip));
        for (uint32_t n = 0; n < 2; n++) {
            // The first value differs between the channels, so a result written to the wrong
            // record would be noticed.
            wrf(rec(n) + ch::kWindowState, 0.375f + static_cast<float>(n));
            wrf(rec(n) + ch::kWindowState + 4, -1.625f);
        }
        EXPECT_EQ(start(), 2048 - t.skip);
        for (uint32_t n = 0; n < 2; n++) {
            const double a = 0.375 + n, b = -1.625;
            const uint32_t w = rec(n) + ch::kWindowState;
            // The four values are computed from the two old ones, so both must be read before the
            // first is overwritten. With C = 1 and S = 0, channel 0 turns 0.375 and -1.625 into
            // -1.625, -0.375, -1.625 and 0.375.
            EXPECT_EQ(rdf(w + 0), static_cast<float>(b * t.C + a * t.S));
            EXPECT_EQ(rdf(w + 4), static_cast<float>(b * t.S - a * t.C));
            EXPECT_EQ(rdf(w + 8), static_cast<float>(b * t.C - a * t.S));
            EXPECT_EQ(rdf(w + 12), static_cast<float>(a * t.C + b * t.S));
        }
    }
}

class SkipOnPcm : public BlockOutput {
protected:
    // skip and made count frames, and each frame has one 16-bit sample for each channel. The guest
    // reads made from the count word and puts the number of frames that remain in the same place.
    uint32_t drop(uint32_t skip, int16_t made, uint32_t channels) {
        wr32(c + cs::kSkipLeft, skip);
        wr16(count, static_cast<uint16_t>(made));
        GuestCall(0x00154516).args({c, count, channels, out}).pops(16).result(Result::None).run();
        return rd16(count);
    }
    void fill(uint32_t n) {
        out = heap(2 * n + 16);
        // Each sample holds 100 plus its index, so its value tells where it stood before the move.
        for (uint32_t i = 0; i < n; i++) wr16(out + 2 * i, static_cast<uint16_t>(100 + i));
    }
    uint32_t out = 0;
};

TEST_F(SkipOnPcm, TheRestMovesToTheStartOverlapping) {
    fill(20);
    // Three stereo frames are six samples, so samples 6 to 19 move to 0 to 13. The ranges overlap,
    // and the copy has to run from the front to avoid overwriting samples it has yet to read.
    EXPECT_EQ(drop(3, 10, 2), 7u);
    EXPECT_EQ(field(cs::kSkipLeft), 0);
    for (uint32_t i = 0; i < 14; i++) EXPECT_EQ(rd16(out + 2 * i), 106 + i) << i;
    // Nothing is written beyond the 14 samples that remain, so the old values are still there.
    for (uint32_t i = 14; i < 20; i++) EXPECT_EQ(rd16(out + 2 * i), 100 + i) << i;
}

TEST_F(SkipOnPcm, ASkipAsLargeAsThePcmTakesItAll) {
    struct Case {
        uint32_t skip;
        int16_t made;
        uint32_t count, skip_after;
    };
    // A skip of 12 on 10 frames takes them all and keeps 2 for later. Without any PCM the skip
    // stays at 5.
    const Case cases[] = {{9, 10, 1, 0}, {10, 10, 0, 0}, {12, 10, 0, 2}, {0, 10, 10, 0}, {5, 0, 0, 5}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.skip);
        fill(20);
        EXPECT_EQ(drop(t.skip, t.made, 1), t.count);
        EXPECT_EQ(rd32(c + cs::kSkipLeft), t.skip_after);
        // When frames remain, the first one comes from the position just after the skip. When none
        // remain, nothing is moved and the buffer keeps its first sample.
        if (t.count != 0) EXPECT_EQ(rd16(out), 100 + t.skip);
        else EXPECT_EQ(rd16(out), 100u);
    }
}

class PcmRequest : public BlockOutput {
protected:
    void SetUp() override {
        BlockOutput::SetUp();
        // The fake stands at a fixed address, so the codec has to be configured to call exactly
        // that routine.
        ASSERT_EQ(rd32(c + cs::kOutputFn), kStereoOutput);
        output = std::make_unique<FakeFn>(kStereoOutput, 16);
        output->body([this](const FakeCall& call) {
            const uint32_t asked = rd16(call.arg(2));
            requests.push_back(asked);
            // Each scripted answer serves one call, and without any the fake delivers what was
            // asked. The answer is limited to the request, as the loop and the buffer count on it.
            uint32_t n = answers.empty() ? asked : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            if (n > asked) n = asked;
            // The numbering runs on across calls, so a sample's value tells which pass wrote it.
            for (uint32_t i = 0; i < 2 * n; i++) wr16(call.arg(1) + 2 * i, static_cast<uint16_t>(next_sample++));
            wr16(call.arg(2), static_cast<uint16_t>(n));
            g_eax = 0;
        });
        // The largest request in these tests is 0x7FFF stereo frames, or 0x1FFFC bytes, and just
        // fits.
        out = heap(0x20000);
    }
    void TearDown() override {
        // The fake is removed before the bench that it was installed on is taken down.
        output.reset();
        BlockOutput::TearDown();
    }
    // The count word goes in with the frames the block still has and comes back with the frames
    // delivered. bytes is the room in out.
    uint32_t request(uint16_t left, uint32_t bytes) {
        wr16(count, left);
        const GuestCallResult r = GuestCall(0x00154AB0).args({c, count, out, bytes}).pops(16).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0u);
        return rd16(count);
    }
    std::unique_ptr<FakeFn> output;
    std::vector<uint32_t> requests, answers;
    uint32_t out = 0, next_sample = 0;
};

TEST_F(PcmRequest, AsksForWhatFitsAndTheBlockStillHas) {
    wr32(c + cs::kSkipLeft, 0);
    struct Case {
        uint16_t left;
        uint32_t bytes, asked;
    };
    // A stereo frame takes 4 bytes, so room for 4003 bytes holds 1000 frames and 3999 holds 999.
    // The request is the smaller of the room and what the block has, and never more than 0x7FFF,
    // the largest positive 16-bit value.
    const Case cases[] = {{1500, 4000, 1000}, {999, 4000, 999}, {1000, 4003, 1000}, {1000, 3999, 999},
                          {0xFFFF, 0x40000, 0x7FFF}, {0x7FFF, 0x40000, 0x7FFF}, {0x7FFE, 0x40000, 0x7FFE}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.bytes);
        requests.clear();
        EXPECT_EQ(request(t.left, t.bytes), t.asked);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], t.asked);
        EXPECT_EQ(output->calls.back().arg(0), c);
        EXPECT_EQ(output->calls.back().arg(1), out);
        EXPECT_EQ(output->calls.back().arg(3), 0u);
        EXPECT_NE(output->calls.back().arg(2), count);  // its own word
    }
}

TEST_F(PcmRequest, AnOutputRoutineAnsweringLessEndsThePass) {
    wr32(c + cs::kSkipLeft, 0);
    answers = {300};
    // Once a pass leaves frames after the skip, the loop returns them and does not ask for the
    // other 700.
    EXPECT_EQ(request(1000, 8000), 300u);
    EXPECT_EQ(requests, (std::vector<uint32_t>{1000}));
    answers = {0};
    EXPECT_EQ(request(1000, 8000), 0u);
}

TEST_F(PcmRequest, PassesRepeatWhileTheSkipSwallowsAllTheyMake) {
    wr32(c + cs::kSkipLeft, 25);
    answers = {10, 10, 10};
    EXPECT_EQ(request(100, 8000), 5u);
    // The first two passes lose all their frames and the skip falls from 25 to 15 to 5. The third
    // drops 5 of its 10 and delivers 5. Each request is 10 smaller because the frames that were
    // dropped still count against the block.
    EXPECT_EQ(requests, (std::vector<uint32_t>{100, 90, 80}));
    EXPECT_EQ(field(cs::kSkipLeft), 0);
    // Each pass writes at the start of out; the last pass's frames 5..9 remain.
    EXPECT_EQ(rd16(out), 40 + 10u);
    EXPECT_EQ(rd16(out + 2), 40 + 11u);
}

TEST_F(PcmRequest, TheBlockRunningOutEndsTheLoop) {
    wr32(c + cs::kSkipLeft, 100);
    answers = {10, 10, 10};
    EXPECT_EQ(request(20, 8000), 0u);
    // Two passes use up the block's 20 frames, so the third answer is not needed. The 80 frames
    // still to skip are kept for the following blocks.
    EXPECT_EQ(requests, (std::vector<uint32_t>{20, 10}));
    EXPECT_EQ(field(cs::kSkipLeft), 80);
}

TEST_F(PcmRequest, TheFirstRequestEndsTheStart) {
    wr32(c + cs::kSkipLeft, 0);
    EXPECT_EQ(field(cs::kRunState), 3);
    request(10, 8000);
    EXPECT_EQ(field(cs::kRunState), 1);
    // Run state 3 changes to 1 on a request, but 2 must be left as it is.
    wr32(c + cs::kRunState, 2);
    request(10, 8000);
    EXPECT_EQ(field(cs::kRunState), 2);
}

// Adds nothing to BlockOutput and only gives the probe tests a name of their own.
class NonZeroProbe : public BlockOutput {};

TEST_F(NonZeroProbe, FlagsTheFirstNonZeroValueOfCodedChannelsWithStatusThree) {
    struct Case {
        uint32_t address, width, status, coded, n, at;
        bool values;
        uint32_t flag;
    };
    // The probe looks at the first n values, so a non-zero value at index 7 of 8 is found and one
    // at index 8 is not. Another status than 3, an uncoded channel, a null pointer or a count of 0
    // each give a flag of 0.
    const Case cases[] = {
        {0x0015456F, 2, 3, 1, 8, 7, true, 1},  {0x0015456F, 2, 3, 1, 8, 8, true, 0},
        {0x0015456F, 2, 2, 1, 8, 0, true, 0},  {0x0015456F, 2, 4, 1, 8, 0, true, 0},
        {0x0015456F, 2, 3, 0, 8, 0, true, 0},  {0x0015456F, 2, 3, 1, 8, 0, false, 0},
        {0x0015456F, 2, 3, 1, 0, 0, true, 0},  {0x001545AD, 4, 3, 1, 8, 7, true, 1},
        {0x001545AD, 4, 3, 1, 8, 8, true, 0},  {0x001545AD, 4, 1, 1, 8, 0, true, 0},
        {0x001545AD, 4, 3, 0, 8, 0, true, 0},  {0x001545AD, 4, 3, 1, 8, 0, false, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << t.address << " status " << t.status << " at " << t.at);
        const uint32_t values = heap(64);
        for (uint32_t i = 0; i < 16; i++) wr32(values + 4 * i, 0);
        // Only the top bit is set, which makes the value negative as a signed number. A probe that
        // looked for values above zero would miss it.
        if (t.width == 2) wr16(values + 2 * t.at, 0x8000);
        else wr32(values + 4 * t.at, 0x80000000u);
        wr32(rec(0) + ch::kCoded, t.coded);
        // The flag starts as neither 0 nor 1, so an expected 0 proves that the probe wrote it even
        // in the cases where it has nothing to scan.
        wr32(rec(0) + ch::kNonZero, 0xFFFF);
        GuestCall(t.address).args({t.values ? values : 0, t.n, rec(0), t.status}).pops(16).result(Result::None).run();
        EXPECT_EQ(rd32(rec(0) + ch::kNonZero), t.flag);
    }
}

TEST_F(NonZeroProbe, EachProbeReadsItsOwnWidth) {
    const uint32_t values = heap(16);
    // In little-endian memory the first two bytes are 0 and the 1 lies in the third. With a count
    // of 1 the 16-bit probe sees zero, while the 32-bit probe sees 0x00010000 and sets the flag.
    wr32(values, 0x00010000);  // zero as the first 16-bit value, not as a 32-bit one
    wr32(values + 4, 0);
    GuestCall(0x0015456F).args({values, 1, rec(0), 3}).pops(16).result(Result::None).run();
    EXPECT_EQ(rd32(rec(0) + ch::kNonZero), 0u);
    GuestCall(0x001545AD).args({values, 1, rec(0), 3}).pops(16).result(Result::None).run();
    EXPECT_EQ(rd32(rec(0) + ch::kNonZero), 1u);
}

}  // namespace
