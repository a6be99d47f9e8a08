// The packet start over codec packets with and without headers (consecutive
// numbers, breaks with their skip and cleared tail, the first packet after a
// reset, starvation), the decode step's states with its stages faked, the
// block schedule and the PCM request.
#include <gtest/gtest.h>

#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace br = decoder::bit_reader;
namespace ch = decoder::channel_record;
namespace bl = decoder::block_layout;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Makes a codec through the bench, plants the state a routine expects straight into the frame
// decoder, codec and bit reader fields, calls the routine at its guest address and reads the
// fields back. configure() has to run first, since it finds the addresses the other helpers pass
// on. The packet start tests run the real routine with at most the bit skip faked, while
// DecodeSteps replaces the stages below the decode step, so that only the step's own order and
// states are checked. Later calls in a test go on from the state the earlier ones left.
class DecodeStep : public CodecBench {
protected:
    // Makes a new codec on every call, so a loop that configures per case carries no packet number
    // or reader state from one case to the next.
    void configure(uint32_t options) {
        Format f;
        f.options = options;
        const uint32_t cell = make(f);
        ASSERT_NE(cell, 0u);
        d = frame_decoder_of(cell);
        c = codec_of(cell);
        reader = d + fd::kReader;
    }
    // The routines take their arguments off the stack themselves, so pops is four bytes per
    // argument: 4 here, 8 for two, 16 for four.
    uint32_t start() { return GuestCall(0x00152540).args({d}).pops(4).result(Result::Eax).run().eax; }
    uint32_t step(uint32_t count) { return GuestCall(0x0015271A).args({d, count}).pops(8).result(Result::Eax).run().eax; }
    uint32_t schedule(uint32_t length, uint32_t first = 0, uint32_t second = 0) {
        return GuestCall(0x00152B4C).args({d, length, first, second}).pops(16).result(Result::Eax).run().eax;
    }
    uint32_t channel(uint32_t k) const { return rd32(c + cs::kChannels) + ch::kBytes * k; }
    uint32_t d = 0, c = 0, reader = 0;
};

TEST_F(DecodeStep, PacketStartWithHeaders) {
    // Packet numbers wrap at 16, so 0 follows 15. The value -2 means no packet yet and has to
    // break even before 15, although (-2 + 1) & 15 is 15: a plain masked compare would take that
    // last case for a consecutive packet.
    struct Case {
        int32_t last;
        uint32_t number, frames;
        bool breaks;
    } cases[] = {{1, 2, 3, false}, {15, 0, 1, false}, {1, 3, 2, true}, {-2, 0, 4, true}, {-2, 15, 4, true}};
    for (const Case& k : cases) {
        configure(0x02);
        wr32(c + cs::kPacketFieldWidth, 8);  // 19 header bits
        wr32(c + cs::kLastPacketNumber, static_cast<uint32_t>(k.last));
        BitWriter w;
        // The header's 19 bits and the five ones fill exactly three bytes. The start therefore
        // ends with 24 - 19 = 5 bits in its window, all ones, and 0xABCD is still unread behind
        // them.
        w.header(k.number, k.frames, 0, 8).put(0x1F, 5).put(0xABCD, 16).pad_to(16);
        queue_packet(w.bytes);
        FakeFn skip(0x00155225, 8);
        skip.returns_eax(0);
        EXPECT_EQ(start(), 0u) << k.number;
        EXPECT_EQ(rd32(d + fd::kDiscontinuity), k.breaks ? 1u : 0u) << k.number;
        EXPECT_EQ(rd16(d + fd::kFramesLeft), k.frames);
        EXPECT_EQ(rd32(c + cs::kLastPacketNumber), k.number);
        EXPECT_EQ(rd32(reader + br::kPacketWord), 0u);
        EXPECT_EQ(rd32(d + fd::kDecodeState), 0u);
        // The offset field is 0: the reader stands right after the header.
        EXPECT_EQ(rd32(reader + br::kWindowBits), 5u);
        EXPECT_EQ(rd32(reader + br::kWindow), 0x1Fu);
        // A break with an offset of 0 skips 0 bits.
        EXPECT_EQ(skip.calls.size(), k.breaks ? 1u : 0u);
        // A delivery left in the queue would otherwise answer the next case's fetch.
        deliveries.clear();
    }
    // The worked header word: 0x23000000 after packet 1.
    configure(0x02);
    wr32(c + cs::kPacketFieldWidth, 8);
    wr32(c + cs::kLastPacketNumber, 1);
    // A nonzero packet word is a header already fetched, so nothing is queued here. The top four
    // bits give number 2, the next four give 3 frames, and the offset from bit 13 up is 0.
    wr32(reader + br::kPacketWord, 0x23000000);
    const uint32_t start_at = heap(8);
    wr32(reader + br::kPacketStart, start_at);
    wr32(reader + br::kPacketBytes, 8);
    // The header ends three bits into the third byte, so the low five bits of this 0xFF are what
    // the window must hold.
    wr8(start_at + 2, 0xFF);
    EXPECT_EQ(start(), 0u);
    EXPECT_EQ(rd16(d + fd::kFramesLeft), 3u);
    EXPECT_EQ(rd32(d + fd::kDiscontinuity), 0u);
    EXPECT_EQ(rd32(reader + br::kWindow), 0x1Fu);
}

TEST_F(DecodeStep, ABreakSkipsTheEarlierFramesRemainsAndClearsTheTail) {
    configure(0x02);
    wr32(c + cs::kPacketFieldWidth, 8);
    wr32(c + cs::kLastPacketNumber, 1);
    const uint32_t tail = rd32(c + cs::kTailStore);
    // 8192 + 512 + 4 = 8708 bytes. The fill goes four bytes further, so that a clear running too
    // long shows up in the guard byte checked below.
    const uint32_t tail_bytes = 2048 * 2 * 2 + 2048 * 2 / 8 + 4;
    for (uint32_t i = 0; i < tail_bytes + 4; i++) wr8(tail + i, 0x77);
    // Number 5 after packet 1 is a break, with one frame and an offset of 50 bits.
    wr32(reader + br::kPacketWord, (5u << 28) | (1u << 24) | (50u << (29 - 8 - 8)));
    FakeFn skip(0x00155225, 8);
    skip.returns_eax(0);
    EXPECT_EQ(start(), 0u);
    // The skip takes at most 24 bits a call, so 50 bits go as 24 + 24 + 2.
    ASSERT_EQ(skip.calls.size(), 3u);
    EXPECT_EQ(skip.calls[0].arg(1), 24u);
    EXPECT_EQ(skip.calls[1].arg(1), 24u);
    EXPECT_EQ(skip.calls[2].arg(1), 2u);
    EXPECT_EQ(skip.calls[0].arg(0), reader);
    for (uint32_t i = 0; i < tail_bytes; i++) ASSERT_EQ(rd8(tail + i), 0u) << i;
    EXPECT_EQ(rd8(tail + tail_bytes), 0x77u);
    // Both output positions move to the end of the last phase, so no samples from before the break
    // are still waiting to be put out.
    for (uint32_t k = 0; k < 2; k++) EXPECT_EQ(rd16(channel(k) + ch::kOutPos), rd32(c + cs::kPhase3End));
    EXPECT_EQ(rd32(c + cs::kSkipRequest), 1u);
    EXPECT_EQ(rd32(c + cs::kSkipWholeBlock), 1u);
    // A skip that fails ends the start with its status.
    wr32(reader + br::kPacketWord, (9u << 28) | (1u << 24) | (50u << 13));
    skip.returns_eax(0x80040004);
    // The start above left 5 as the last number, so 9 breaks again and reaches the skip; 6 would
    // have followed on and never called it.
    EXPECT_EQ(start(), 0x80040004u);
}

TEST_F(DecodeStep, PacketStartWithoutHeaders) {
    configure(0);
    ASSERT_EQ(s32(c + cs::kLastPacketNumber), -2);
    // Without headers this word is a plain packet count, not packed bits.
    wr32(reader + br::kPacketWord, 7);
    const uint32_t start_at = heap(8);
    wr32(reader + br::kPacketStart, start_at);
    wr32(reader + br::kPacketBytes, 8);
    // The first start takes the count over, then skips the rest of packet 7.
    queue_packet({1, 2, 3, 4});
    EXPECT_EQ(start(), 0u);
    // The count taken over is 7, and moving on to the queued packet makes it 8. Such a packet
    // counts as one frame.
    EXPECT_EQ(rd32(c + cs::kLastPacketNumber), 8u);
    EXPECT_EQ(rd16(d + fd::kFramesLeft), 1u);
    // With nothing more to fetch: too few bits.
    EXPECT_EQ(start(), 0x80040004u);
    EXPECT_EQ(rd32(d + fd::kStarved), 1u);
}

TEST_F(DecodeStep, PacketStartStarvedWithHeaders) {
    configure(0x02);
    EXPECT_EQ(start(), 0x80040004u);
    // A status delivered by the source comes back unchanged, unlike the empty queue above, which
    // gives the start's own code for too few bits.
    deliveries.push_back({{}, false, 0x80001111});
    EXPECT_EQ(start(), 0x80001111u);
}

class DecodeSteps : public DecodeStep {
protected:
    // Frames left is set by hand, so the step finds a packet already begun and needs no delivery.
    void SetUp() override {
        DecodeStep::SetUp();
        configure(0x02);
        frame_step = std::make_unique<FakeFn>(0x001528E3, 8);
        output_start = std::make_unique<FakeFn>(0x001547CB, 8);
        tail = std::make_unique<FakeFn>(0x0015541B, 8);
        tail->returns_eax(0);
        // The frame step finishes its block, the side information closing the frame.
        frame_step->body([this](const FakeCall& call) {
            EXPECT_EQ(call.arg(0), d);
            wr32(d + fd::kFramePhase, 2);
            // This flag decides where the step ends: set, the frame is closed and the state
            // becomes 1; clear, more blocks follow and it becomes 2.
            if (close_frame) wr32(d + fd::kBlocksComplete, 1);
            g_eax = frame_status;
        });
        wr16(d + fd::kFramesLeft, 2);
    }
    void TearDown() override {
        frame_step.reset();
        output_start.reset();
        tail.reset();
        DecodeStep::TearDown();
    }
    std::unique_ptr<FakeFn> frame_step, output_start, tail;
    bool close_frame = true;
    uint32_t frame_status = 0;
};

TEST_F(DecodeSteps, AFrameOfOneBlock) {
    const uint32_t count = heap(4);
    // Filled with ones so that the zero read back proves the step cleared the count itself, as the
    // faked output start writes nothing.
    wr32(count, 0xFFFFFFFF);
    // A marker in the next layout's first block length, to be found again in the current layout
    // after the step.
    wr32(c + cs::kNextLayout + 4, 1234);
    EXPECT_EQ(step(count), 0u);
    EXPECT_EQ(rd16(count), 0u);
    EXPECT_EQ(rd32(d + fd::kDecodeState), 1u);
    EXPECT_EQ(rd16(d + fd::kFramesLeft), 1u);
    EXPECT_EQ(rd32(c + cs::kFramesBegun), 1u);
    EXPECT_EQ(rd32(c + cs::kFirstFrame), 1u);
    EXPECT_EQ(rd32(c + cs::kBlockIndex), 1u);
    // One tail store per channel, both before the frame step.
    ASSERT_EQ(tail->calls.size(), 2u);
    EXPECT_EQ(tail->calls[0].arg(0), c);
    EXPECT_EQ(tail->calls[1].arg(1), channel(1));
    // 0x7FFF stands for no output pending, which lets the following step go ahead.
    EXPECT_EQ(rd16(channel(0) + ch::kOutPos), 0x7FFFu);
    ASSERT_EQ(output_start->calls.size(), 1u);
    EXPECT_EQ(output_start->calls[0].arg(1), count);
    EXPECT_EQ(call_order({tail.get(), frame_step.get(), output_start.get()}),
              (std::vector<uint32_t>{0x0015541B, 0x0015541B, 0x001528E3, 0x001547CB}));
    // The layouts moved on: next to current, current to previous.
    EXPECT_EQ(rd32(c + cs::kCurrentLayout + 4), 1234u);
    EXPECT_EQ(rd32(c + cs::kPrevLayout + 4), 2048u);
    // The second frame uses the packet's frames up.
    EXPECT_EQ(step(count), 4u);
    EXPECT_EQ(rd32(d + fd::kDecodeState), 1u);
    EXPECT_EQ(step(count), 4u);  // no frames left: at once
    // Three steps but two output starts: the last call returned before any stage ran.
    EXPECT_EQ(output_start->calls.size(), 2u);
}

TEST_F(DecodeSteps, OutputPendingHoldsTheStepBetweenBlocks) {
    const uint32_t count = heap(4);
    // Positions 2048 and 4096 are completed stretches and hold nothing back, while 5 and 4095 stop
    // short of one. 0x7FFF is the idle mark.
    struct Case {
        int16_t out_pos;
        bool pending;
    } cases[] = {{5, true}, {2048, false}, {4095, true}, {4096, false}, {0x7FFF, false}};
    for (const Case& k : cases) {
        wr32(d + fd::kDecodeState, 2);
        wr32(d + fd::kBlocksComplete, 0);
        wr16(d + fd::kFramesLeft, 3);
        wr16(channel(0) + ch::kOutPos, static_cast<uint16_t>(k.out_pos));
        // Channel 1 rests at a position that is not pending, so channel 0 alone decides the
        // result.
        wr16(channel(1) + ch::kOutPos, 2048);
        const uint32_t r = step(count);
        EXPECT_EQ(r, k.pending ? 0x80040002u : 0u) << k.out_pos;
        // The state stays at 2, so the same step can be called again once the output has been
        // taken.
        if (k.pending) { EXPECT_EQ(rd32(d + fd::kDecodeState), 2u); }
    }
}

TEST_F(DecodeSteps, MoreBlocksAndFailures) {
    const uint32_t count = heap(4);
    close_frame = false;
    EXPECT_EQ(step(count), 0u);
    EXPECT_EQ(rd32(d + fd::kDecodeState), 2u);
    EXPECT_EQ(rd32(c + cs::kBlockIndex), 1u);
    EXPECT_EQ(rd32(d + fd::kFramePhase), 2u);
    // A failing frame step leaves the step at 3 and is resumed there.
    frame_status = 0x80040004;
    // Output does not hold this step back, because the faked output start leaves the positions at
    // 0x7FFF.
    EXPECT_EQ(step(count), 0x80040004u);
    EXPECT_EQ(rd32(d + fd::kDecodeState), 3u);
    frame_status = 0;
    close_frame = true;
    const size_t tails = tail->calls.size();
    EXPECT_EQ(step(count), 0u);
    EXPECT_EQ(tail->calls.size(), tails);  // resumed at the frame step, no tail stored again
    // A starved reader is refilled once first; its failure is returned.
    wr32(d + fd::kStarved, 1);
    deliveries.push_back({{}, false, 0x80002222});
    EXPECT_EQ(step(count), 0x80002222u);
}

TEST_F(DecodeSteps, PcmRequestOnlyForAStartedBlock) {
    FakeFn output(0x00154AB0, 16);
    // An arbitrary value, to show that the routine's result is handed back as it is.
    output.returns_eax(0x55);
    const uint32_t count = heap(4), out = heap(64);
    for (uint32_t state : {0u, 1u, 2u, 3u, 4u, 5u}) {
        wr32(d + fd::kDecodeState, state);
        wr16(count, 99);
        const uint32_t r = GuestCall(0x001528B2).args({d, count, out, 64}).pops(16).result(Result::Eax).run().eax;
        // In the other states the request ends with result 0 and a count of 0, without reaching
        // the output routine.
        const bool started = state == 1 || state == 2;
        EXPECT_EQ(r, started ? 0x55u : 0u) << state;
        if (!started) { EXPECT_EQ(rd16(count), 0u); }
    }
    ASSERT_EQ(output.calls.size(), 2u);
    EXPECT_EQ(output.calls[0].arg(0), c);
    EXPECT_EQ(output.calls[0].arg(1), count);
    EXPECT_EQ(output.calls[0].arg(2), out);
    EXPECT_EQ(output.calls[0].arg(3), 64u);
}

TEST_F(DecodeStep, BlockSchedule) {
    configure(0x0E);
    const uint32_t cur = c + cs::kCurrentLayout;
    // A length of 0 adds no block and closes the frame.
    EXPECT_EQ(schedule(0), 0u);
    EXPECT_EQ(rd32(d + fd::kBlocksComplete), 1u);
    wr32(d + fd::kBlocksComplete, 0);
    // Extra lengths of the first frame.
    EXPECT_EQ(schedule(256, 512, 128), 0u);
    // The second argument, 512, becomes the previous frame's only block and the third, 128, the
    // current frame's first. The length 256 is then block 1, starting at 0 + 128.
    EXPECT_EQ(rd32(c + cs::kPrevLayout + bl::kBlockCount), 1u);
    EXPECT_EQ(rd32(c + cs::kPrevLayout + bl::kBlockLength), 512u);
    EXPECT_EQ(rd32(cur + bl::kBlockCount), 2u);
    EXPECT_EQ(rd32(cur + bl::kBlockLength + 4), 256u);
    EXPECT_EQ(rd32(cur + bl::kBlockOffset + 4), 128u);
    // A block running past the frame.
    wr32(c + cs::kBlockIndex, 1);
    // Block 1 ends at 128 + 256 = 384, and 384 + 1800 = 2184 is past 2048. The refusal leaves the
    // count alone.
    EXPECT_EQ(schedule(1800), 0x80040002u);
    EXPECT_EQ(rd32(cur + bl::kBlockCount), 2u);
    EXPECT_EQ(schedule(1664), 0u);  // 384 + 1664 = 2048 exactly
    EXPECT_EQ(rd32(cur + bl::kBlockCount), 3u);
    // A block ending at the frame's end moves the new length to the next frame.
    wr32(c + cs::kBlockIndex, 2);
    EXPECT_EQ(schedule(512), 0u);
    EXPECT_EQ(rd32(d + fd::kBlocksComplete), 1u);
    EXPECT_EQ(rd32(c + cs::kNextLayout + bl::kBlockCount), 1u);
    EXPECT_EQ(rd32(c + cs::kNextLayout + bl::kBlockLength), 512u);
    EXPECT_EQ(rd32(c + cs::kNextLayout + bl::kBlockOffset), 0u);
    // The layout holds 16 blocks: an index of 15 adds none.
    wr32(c + cs::kBlockIndex, 14);
    // Entries are four bytes each, so 56, 60 and 64 are entries 14, 15 and 16. Block 15 must start
    // at 100 + 10 = 110.
    wr32(cur + bl::kBlockOffset + 56, 100);
    wr32(cur + bl::kBlockLength + 56, 10);
    EXPECT_EQ(schedule(16), 0u);
    EXPECT_EQ(rd32(cur + bl::kBlockOffset + 60), 110u);
    wr32(c + cs::kBlockIndex, 15);
    EXPECT_EQ(schedule(16), 0x80040002u);
    EXPECT_EQ(rd32(cur + bl::kBlockOffset + 64), 0xFFFFFFFFu);  // word 33 kept
}

}  // namespace
