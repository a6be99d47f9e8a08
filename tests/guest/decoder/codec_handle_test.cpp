// The codec handle: creation through the cell with the configuration's
// results, the releases (of nothing, of an empty cell, of a whole codec and
// of a refused one, shown by the allocation balance), the forwarding entries
// and the reset.
#include <gtest/gtest.h>

#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace br = decoder::bit_reader;

namespace VAVODO_TEST_FILE {
using namespace decoder;

class CodecHandle : public CodecBench {
protected:
    // The argument is the address of a word holding the cell, not the cell itself, so the entry
    // can zero that word once the cell is gone.
    uint32_t release(uint32_t word) { return GuestCall(0x0015219C).args({word}).pops(4).result(Result::Eax).run().eax; }
};

TEST_F(CodecHandle, CreationMakesTheCellTheDecoderAndTheState) {
    uint32_t result = 1;
    const uint32_t cell = make(Format{}, &result);
    ASSERT_EQ(result, 0u);
    ASSERT_NE(cell, 0u);
    EXPECT_EQ(sys().parser_alloc.calls.size(), 1u);  // the cell
    EXPECT_EQ(sys().parser_alloc.calls[0].arg(0), 4u);
    const uint32_t d = frame_decoder_of(cell), c = codec_of(cell);
    // The indexes pin the order of creation: the cell first, then the frame decoder, then the
    // codec state. The refusal numbers in the failure test below count the same way.
    EXPECT_EQ(sizes[1], fd::kBytes);
    EXPECT_EQ(sizes[2], cs::kBytes);
    EXPECT_EQ(rd32(d + fd::kBlocksComplete), 1u);
    EXPECT_EQ(rd32(d + fd::kReader + br::kFetchFn), kFetch);
    EXPECT_EQ(rd32(d + fd::kReader + br::kFetchCtx), 0x00AB0000u);
    // The reader lies inside the frame decoder and points back at it.
    EXPECT_EQ(rd32(d + fd::kReader + br::kOwner), d);
    EXPECT_EQ(rd32(c + cs::kRunState), 3u);
    EXPECT_EQ(s32(c + cs::kLastPacketNumber), -2);
    // The configuration took the 16-bit values and the full words as given.
    EXPECT_EQ(rd32(c + cs::kSampleRate), 44100u);
    // Only 16 bits are compared, because creation clears just the low half of this word and leaves
    // the upper half as the allocator gave it.
    EXPECT_EQ(rd16(c + cs::kChannelCount), 2u);
}

TEST_F(CodecHandle, ExactClearsOfTheFrameDecoder) {
    // Blocks come filled with 0xA5 instead of zeros, so a field that creation fails to write shows
    // up as the pattern.
    sys().alloc.body([this](const FakeCall& call) {
        g_eax = heap(call.arg(0));
        for (uint32_t i = 0; i < call.arg(0); i++) wr8(g_eax + i, 0xA5);
    });
    const uint32_t d = GuestCall(0x00152277).args({0, 0}).pops(8).result(Result::Eax).run().eax;
    for (uint32_t f : {0u, 4u, 12u, 20u, 24u, 28u, 32u, 40u}) EXPECT_EQ(rd32(d + f), 0u) << f;
    // Only the low 16 bits of these two words are cleared; the upper two bytes keep the pattern.
    // With the checks around it, this covers each word of the record.
    for (uint32_t f : {8u, 16u}) EXPECT_EQ(rd32(d + f), 0xA5A50000u) << f;
    EXPECT_EQ(rd32(d + 36), 0u);
    EXPECT_EQ(rd32(d + 44), 1u);
    for (uint32_t f = 48; f < fd::kBytes; f += 4) ASSERT_EQ(rd32(d + f), 0u) << f;
    // With no memory the entry must answer 0 and not write through the null block.
    sys().alloc.body([](const FakeCall&) { g_eax = 0; });
    EXPECT_EQ(GuestCall(0x00152277).args({0, 0}).pops(8).result(Result::Eax).run().eax, 0u);
}

TEST_F(CodecHandle, CreationFailuresReleaseWhatTheyMade) {
    // `refuse` is the number of the allocation that fails, counted from 1; 0 refuses none, so the
    // last row fails on its channel count alone. The results differ by depth: the first two
    // allocations report out of memory (0x8007000E), the two inside the codec state only the
    // general failure 0x80004005.
    struct Case {
        const char* what;
        uint32_t refuse, channels, result;
    } cases[] = {{"cell", 1, 2, 0x8007000E}, {"frame decoder", 2, 2, 0x8007000E},
                 {"codec state", 3, 2, 0x80004005}, {"channel records", 4, 2, 0x80004005},
                 {"three channels", 0, 3, 0x80040000}};
    for (const Case& k : cases) {
        held.clear();
        refuse_allocation(k.refuse);
        Format f;
        f.channels = k.channels;
        uint32_t result = 0;
        EXPECT_EQ(make(f, &result), 0u) << k.what;  // out keeps its word
        EXPECT_EQ(result, k.result) << k.what;
        EXPECT_TRUE(held.empty()) << k.what << ": " << held.size() << " blocks kept";
        EXPECT_TRUE(bad_frees.empty()) << k.what;
        refuse_allocation(0);
    }
}

TEST_F(CodecHandle, Releases) {
    const uint32_t word = heap(4);
    EXPECT_EQ(release(word), 0u);
    EXPECT_TRUE(freed.empty());
    // A cell that holds no frame decoder: the cell alone is freed and the word cleared.
    const uint32_t empty = heap(4);
    wr32(word, empty);
    EXPECT_EQ(release(word), 0u);
    EXPECT_EQ(freed, (std::vector<uint32_t>{empty}));
    EXPECT_EQ(rd32(word), 0u);

    // The empty cell was made by hand and not through the allocator fakes, so the books are
    // cleared before a real codec's balance is taken.
    held.clear();
    freed.clear();
    bad_frees.clear();
    Format f;
    f.options = 0x0E;
    const uint32_t cell = make(f);
    ASSERT_NE(cell, 0u);
    wr32(word, cell);
    EXPECT_EQ(release(word), 0u);
    EXPECT_EQ(rd32(word), 0u);
    EXPECT_TRUE(held.empty()) << held.size() << " blocks kept";
    EXPECT_TRUE(bad_frees.empty());
    // The cell goes last, since it is the way to everything else.
    EXPECT_EQ(freed.back(), cell);
}

TEST_F(CodecHandle, ForwardingEntries) {
    // The four callees are faked and the entries run for real, so each fake records what its entry
    // passes on. The distinct results 11 to 14 show which callee answered.
    FakeFn reset(0x0015250C, 4), start(0x00152540, 4), step(0x0015271A, 8), pcm(0x001528B2, 16);
    reset.returns_eax(11);
    start.returns_eax(12);
    step.body([](const FakeCall& c) {
        wr16(c.arg(1), 0x4321);
        g_eax = 13;
    });
    pcm.returns_eax(14);
    const uint32_t d = heap(fd::kBytes), cell = heap(4), empty = heap(4);
    wr32(cell, d);
    // `pops` is the stack space the entry takes off itself: 4 for one argument, 16 for four. Each
    // call is given four words, and an entry with one argument leaves the other three alone.
    struct Entry {
        uint32_t address, pops, result;
        FakeFn& callee;
    } entries[] = {{0x001521C8, 4, 11, reset}, {0x001521E6, 4, 12, start}, {0x00152204, 4, 13, step},
                   {0x00152229, 16, 14, pcm}};
    for (const Entry& e : entries) {
        // Both a null cell and a cell without a decoder must be refused with the invalid argument
        // code before the callee is reached.
        for (uint32_t bad : {0u, empty})
            EXPECT_EQ(GuestCall(e.address).args({bad, 1, 2, 3}).pops(e.pops).result(Result::Eax).run().eax, 0x80070057u);
        EXPECT_TRUE(e.callee.calls.empty());
        EXPECT_EQ(GuestCall(e.address).args({cell, 0x111, 0x222, 0x333}).pops(e.pops).result(Result::Eax).run().eax,
                  e.result);
        ASSERT_EQ(e.callee.calls.size(), 1u);
        // The callee gets the decoder read out of the cell, not the cell.
        EXPECT_EQ(e.callee.calls[0].arg(0), d);
    }
    EXPECT_EQ(pcm.calls[0].arg(1), 0x111u);
    EXPECT_EQ(pcm.calls[0].arg(2), 0x222u);
    EXPECT_EQ(pcm.calls[0].arg(3), 0x333u);
    // The decode step's count lands in the entry's own word, below its caller's stack.
    EXPECT_LT(step.calls[0].arg(1), step.calls[0].esp + 16);
    // The entry takes one argument and the step two, so the second is a word the entry supplies,
    // found within 16 bytes above the step's stack pointer.
    EXPECT_GT(step.calls[0].arg(1), step.calls[0].esp);
}

TEST_F(CodecHandle, ResetOfTheInputSide) {
    const uint32_t cell = make(Format{});
    const uint32_t d = frame_decoder_of(cell), c = codec_of(cell), r = d + fd::kReader;
    // Only run state 5 is changed, to 1; states 3 and 1 stay.
    struct Case {
        uint32_t run_state, after;
    } cases[] = {{3, 3}, {5, 1}, {1, 1}};
    for (const Case& k : cases) {
        wr32(c + cs::kRunState, k.run_state);
        // Each field is dirtied first, so the checks below see the reset's own writes and not
        // values left from creation.
        wr32(c + cs::kLastPacketNumber, 9);
        wr32(r + br::kPacketWord, 0x12345678);
        wr32(r + br::kWindowBits, 17);
        wr32(r + br::kFirstPacket, 0);
        wr32(d + fd::kDecodeState, 4);
        EXPECT_EQ(GuestCall(0x0015250C).args({d}).pops(4).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(rd32(c + cs::kRunState), k.after);
        EXPECT_EQ(s32(c + cs::kLastPacketNumber), -2);
        EXPECT_EQ(rd32(r + br::kPacketWord), 0u);
        EXPECT_EQ(rd32(r + br::kWindowBits), 0u);
        EXPECT_EQ(rd32(r + br::kFirstPacket), 1u);
        // The decode state is not part of the input side and keeps the planted 4.
        EXPECT_EQ(rd32(d + fd::kDecodeState), 4u);
    }
    // A null decoder is accepted and answers 0, unlike the null cell of the forwarding entries.
    EXPECT_EQ(GuestCall(0x0015250C).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
}

}  // namespace
