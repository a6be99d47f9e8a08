// The stream implementations behind the public stream entries and the look-
// ahead of a stream's voice.
#include <cstdint>
#include <memory>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the public stream entries on a hand-built stream object and checks how they reach the
// voice behind it. An entry takes the stream as its first stack argument, loads the voice from
// stream + 36 and passes it in ecx to the voice routine, mostly a fake here that records the call.
// The reference count at stream + 8 is shared by the stream and its voice part, which begins at
// stream + 4. The stream and the voice have separate settings blocks, so a test can tell which one
// an entry read.
class StreamEntries : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        stream_ = heap(48);
        voice_ = heap(0x1A0);
        settings_ = heap(0x100);
        own_settings_ = heap(0x100);
        // The table pointer of the voice part, through which the add-reference test makes its
        // second call.
        wr32(stream_ + 4, 0x00185154);
        wr32(stream_ + 32, own_settings_);
        wr32(stream_ + 36, voice_);
        wr32(voice_ + 0x88, settings_);
    }
    // Puts the stream in front of the other arguments; pops counts its 4 bytes too. The switch
    // spells out each length because args is given a braced list, and it handles four arguments at
    // most.
    uint32_t entry(uint32_t address, uint32_t pops, std::initializer_list<uint32_t> more = {}) {
        std::vector<uint32_t> args{stream_};
        args.insert(args.end(), more.begin(), more.end());
        GuestCall call(address);
        switch (args.size()) {
        case 1: call.args({args[0]}); break;
        case 2: call.args({args[0], args[1]}); break;
        case 3: call.args({args[0], args[1], args[2]}); break;
        default: call.args({args[0], args[1], args[2], args[3]}); break;
        }
        return call.pops(pops).result(Result::Eax).run().eax;
    }
    // Writes the voice's settings, not the stream's own, so it changes the look-ahead but not the
    // block size that the information entry reports.
    void format(uint8_t bits, uint8_t channels, uint32_t block) {
        wr8(settings_ + 0x0F, bits);
        wr8(settings_ + 0x0E, channels);
        wr32(settings_ + 0x14, block);
    }
    uint32_t stream_ = 0, voice_ = 0, settings_ = 0, own_settings_ = 0;
};

TEST_F(StreamEntries, LookAheadIsTwiceTheLargerOf32FramesAndABlock) {
    // For 16 bits and 2 channels, 32 frames are 128 bytes, more than the block of 4, so the result
    // is 256. A frame is rounded down to whole bytes: 12 bits by 3 channels is 36 bits, so 4
    // bytes. The last row needs an unsigned comparison, and its doubling wraps at 32 bits.
    const struct {
        uint8_t bits, channels;
        uint32_t block, bytes;
    } rows[] = {
        {16, 2, 4, 256}, {8, 1, 2048, 4096}, {4, 1, 36, 72}, {12, 3, 0, 2 * 128}, {16, 6, 0xFFFFFFF0, 0xFFFFFFE0},
    };
    for (const auto& r : rows) {
        format(r.bits, r.channels, r.block);
        const GuestCallResult out = GuestCall(0x00128C54).ecx(voice_).pops(0).result(Result::Regs).run();
        EXPECT_EQ(out.eax, r.bytes) << int{r.bits} << "x" << int{r.channels};
        // The block size and the channel count left in ecx and edx are checked as well as the
        // result.
        EXPECT_EQ(out.ecx, r.block);
        EXPECT_EQ(out.edx, r.channels);
    }
}

TEST_F(StreamEntries, InformationReportsTheStreamBlockAndTheVoiceLookAhead) {
    format(16, 2, 4);
    wr32(own_settings_ + 0x14, 0x1A2B);
    const uint32_t record = heap(16);
    // The fill makes an unwritten word visible, above all the third one, which must be written as
    // 0.
    vavodo_fill(record, 0xCC, 16);
    EXPECT_EQ(entry(0x00129701, 8, {record}), 0u);
    EXPECT_EQ(rd32(record), 5u);
    EXPECT_EQ(rd32(record + 4), 0x1A2Bu);
    EXPECT_EQ(rd32(record + 8), 0u);
    EXPECT_EQ(rd32(record + 12), 256u);
    // Changes the voice's format alone: the block of 2048 beats 32 bytes of frames, so the
    // look-ahead becomes 4096.
    format(8, 1, 2048);
    EXPECT_EQ(entry(0x00129701, 8, {record}), 0u);
    EXPECT_EQ(rd32(record + 12), 4096u);
}

TEST_F(StreamEntries, SubmitAsksTheStatusFirst) {
    // Bit 0 of the status word decides: without it the entry answers 0x88780032 and submits
    // nothing. A failed query is returned as it is, even when the word has that bit.
    const struct {
        uint32_t query_result, word, result;
        bool submitted;
    } rows[] = {
        {0, 0x00010001, 0x5A5A, true},
        {0, 0x00010000, 0x88780032, false},
        {0x80004005, 0x00000001, 0x80004005, false},
        {0, 0x00000001, 0x5A5A, true},           // the free bit alone
        {0, 0xFFFFFFFE, 0x88780032, false},      // every bit but it
    };
    for (const auto& r : rows) {
        FakeFn query(0x0012FBE0, 4), submit(0x0013059A, 4);
        // Writes the status through the pointer the entry passes, as the real query would.
        query.returns_eax(r.query_result).body([&](const FakeCall& c) { wr32(c.arg(0), r.word); });
        submit.returns_eax(0x5A5A);
        const uint32_t packet = heap(24);
        // The last argument is not forwarded: the voice's submit takes the packet alone.
        EXPECT_EQ(entry(0x00129853, 12, {packet, 0xBADBAD}), r.result);
        ASSERT_EQ(query.calls.size(), 1u);
        EXPECT_EQ(query.calls[0].ecx, voice_);
        ASSERT_EQ(submit.calls.size(), r.submitted ? 1u : 0u);
        if (r.submitted) {
            EXPECT_EQ(submit.calls[0].ecx, voice_);
            EXPECT_EQ(submit.calls[0].arg(0), packet);
        }
    }
}

TEST_F(StreamEntries, EntriesForwardToTheStreamVoice) {
    // The last two rows share one entry: with a third argument of 0 it ignores the time and goes
    // to the plain flush, otherwise it passes all three arguments to the timed stop.
    const struct {
        uint32_t entry, pops;
        std::vector<uint32_t> args;
        uint32_t target, target_pops;
        std::vector<uint32_t> target_args;
    } rows[] = {
        {0x00129802, 8, {0x1110}, 0x0012FBE0, 4, {0x1110}},
        {0x00129768, 4, {}, 0x0013015B, 0, {}},
        {0x001297B5, 4, {}, 0x0013024F, 0, {}},
        {0x001298CA, 8, {3}, 0x00130661, 4, {3}},
        {0x0012991B, 16, {0x10, 0x20, 2}, 0x00130018, 12, {0x10, 0x20, 2}},
        {0x0012991B, 16, {0x10, 0x20, 0}, 0x0013024F, 0, {}},
    };
    for (const auto& r : rows) {
        FakeFn target(r.target, r.target_pops);
        target.returns_eax(0x4321).args(static_cast<uint32_t>(r.target_args.size()));
        uint32_t result = 0;
        // No row has two arguments, so the default case stands for three.
        switch (r.args.size()) {
        case 0: result = entry(r.entry, r.pops); break;
        case 1: result = entry(r.entry, r.pops, {r.args[0]}); break;
        default: result = entry(r.entry, r.pops, {r.args[0], r.args[1], r.args[2]}); break;
        }
        EXPECT_EQ(result, 0x4321u) << std::hex << r.entry;
        ASSERT_EQ(target.calls.size(), 1u) << std::hex << r.entry;
        EXPECT_EQ(target.calls[0].ecx, voice_);
        for (size_t i = 0; i < r.target_args.size(); i++) EXPECT_EQ(target.calls[0].arg(i), r.target_args[i]);
    }
}

TEST_F(StreamEntries, AddRefThroughEitherTableCountsTheSameField) {
    wr32(stream_ + 8, 7);
    EXPECT_EQ(entry(0x0012966C, 4), 8u);
    // The voice part's table holds the adjustor in its add-reference slot.
    ImagePlanter().u32(0x00185154 + 4, 0x00129981);
    const uint32_t add_ref = rd32(rd32(stream_ + 4) + 4);
    // Called with stream + 4, the adjustor has to step back 4 bytes to reach the same count, which
    // goes from 7 to 8 to 9.
    EXPECT_EQ(GuestCall(add_ref).args({stream_ + 4}).pops(4).result(Result::Eax).run().eax, 9u);
    EXPECT_EQ(rd32(stream_ + 8), 9u);
}

TEST_F(StreamEntries, ReleaseGoesToTheVoicePart) {
    FakeFn release(0x00128BE0, 4);
    release.returns_eax(3);
    EXPECT_EQ(entry(0x001296B3, 4), 3u);
    ASSERT_EQ(release.calls.size(), 1u);
    // The release is handed the address of the voice part, not that of the stream.
    EXPECT_EQ(release.calls[0].arg(0), stream_ + 4);
}

TEST_F(StreamEntries, AShutDownLibraryAnswersFailureAndChangesNothing) {
    // A nonzero word at this address marks the library as shut down.
    ImagePlanter().u32(0x001340E4, 1);
    wr32(stream_ + 8, 7);
    FakeFn query(0x0012FBE0, 4);
    for (uint32_t address : {0x0012966Cu, 0x001296B3u, 0x00129768u, 0x001297B5u})
        EXPECT_EQ(entry(address, 4), 0x80004005u) << std::hex << address;
    EXPECT_EQ(entry(0x00129853, 12, {heap(24), 0}), 0x80004005u);
    // Neither the add-reference nor the release may have touched the count.
    EXPECT_EQ(rd32(stream_ + 8), 7u);
    // The submit has to fail before it even asks for the status.
    EXPECT_TRUE(query.calls.empty());
}

}  // namespace
