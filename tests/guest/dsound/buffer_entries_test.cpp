// The buffer implementations: forwarding to the sound voice, the play
// region (refused beyond the played region, without a wrapping sum), the
// lock of the sample memory, reference counting and the shutdown answer.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// A DSoundBuffer over 4000 bytes of data at 0x00ABC000, played region 4000
// bytes; its sound voice is a bare record (the voice routines are faked).
class BufferEntries : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        buffer_ = heap(36);
        // Zeroed first, so every field not set below reads as 0.
        vavodo_fill(buffer_, 0, 36);
        settings_ = heap(0xDC);
        vavodo_fill(settings_, 0, 0xDC);
        voice_ = heap(0x160);
        // Offset 4 is the reference count; ReferenceCounting relies on its starting at 3.
        wr32(buffer_ + 4, 3);
        wr32(buffer_ + 28, settings_);
        wr32(buffer_ + 32, voice_);
        wr32(settings_ + 0xB8, 0x00ABC000);
        // Two different limits: the lock wraps at the 4000 bytes held at 0xBC, while the play
        // region is checked against the 1000 held at 0xC4.
        wr32(settings_ + 0xBC, 4000);
        wr32(settings_ + 0xC4, 1000);
        wr32(kShutdownFlag, 0);
    }
    // For routines that take the buffer as their first stack argument. The routine removes its own
    // arguments, so pops must be 4 bytes for each one, the buffer included.
    uint32_t call(uint32_t routine, uint32_t pops, std::initializer_list<uint32_t> args) {
        return GuestCall(routine).args(args).pops(pops).result(Result::Eax).run().eax;
    }
    uint32_t buffer_ = 0, settings_ = 0, voice_ = 0;
};

TEST_F(BufferEntries, ForwardToTheSoundVoice) {
    // The args column leaves out the buffer, so pops is 4 * (args + 1), while voice_pops is 4 for
    // each voice argument. Two rows don't pass their arguments straight through: the first drops 7
    // and 8 and forwards only 3, and the third takes nothing but the buffer and supplies a 0
    // itself.
    const struct {
        uint32_t implementation, pops, voice_routine, voice_pops;
        std::vector<uint32_t> args, voice_args;
    } rows[] = {
        {0x0012922E, 16, 0x0012F553, 4, {7, 8, 3}, {3}},
        {0x0012927F, 16, 0x0012F8D5, 12, {0x100, 0x200, 1}, {0x100, 0x200, 1}},
        {0x001292D8, 4, 0x0012F66C, 4, {}, {0}},
        {0x00129327, 16, 0x0012F90E, 12, {0x100, 0x200, 3}, {0x100, 0x200, 3}},
        {0x00129380, 16, 0x0012F0D1, 12, {0x100, 0x200, 2}, {0x100, 0x200, 2}},
        {0x001293D9, 8, 0x0012F10A, 4, {0x4000}, {0x4000}},
        {0x001294AF, 12, 0x0012F14C, 8, {0x4000, 0x4004}, {0x4000, 0x4004}},
        {0x001295DA, 8, 0x0012F6FC, 4, {900}, {900}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.implementation);
        FakeFn voice_routine(r.voice_routine, r.voice_pops);
        // A value that is neither 0 nor the shutdown answer, so finding it in eax proves that the
        // voice's result was passed back.
        voice_routine.returns_eax(0x1234);
        std::vector<uint32_t> args{buffer_};
        args.insert(args.end(), r.args.begin(), r.args.end());
        GuestCall call(r.implementation);
        // The argument count varies from 1 to 4 by row, and each braced list has a fixed length,
        // so every count is spelled out.
        switch (args.size()) {
        case 1: call.args({args[0]}); break;
        case 2: call.args({args[0], args[1]}); break;
        case 3: call.args({args[0], args[1], args[2]}); break;
        default: call.args({args[0], args[1], args[2], args[3]}); break;
        }
        EXPECT_EQ(call.pops(r.pops).result(Result::Eax).run().eax, 0x1234u);
        ASSERT_EQ(voice_routine.calls.size(), 1u);
        // The voice, read from offset 32 of the buffer, travels in ecx and not among the stack
        // arguments.
        EXPECT_EQ(voice_routine.calls[0].ecx, voice_);
        EXPECT_EQ(voice_routine.calls[0].args, r.voice_args);

        // Shut down: the answer alone.
        wr32(kShutdownFlag, 1);
        GuestCall again(r.implementation);
        switch (args.size()) {
        case 1: again.args({args[0]}); break;
        case 2: again.args({args[0], args[1]}); break;
        case 3: again.args({args[0], args[1], args[2]}); break;
        default: again.args({args[0], args[1], args[2], args[3]}); break;
        }
        EXPECT_EQ(again.pops(r.pops).result(Result::Eax).run().eax, 0x80004005u);
        // Still the one call from before, so the shut-down path never reached the voice.
        EXPECT_EQ(voice_routine.calls.size(), 1u);
        // The next row begins with the normal path and needs the flag clear.
        wr32(kShutdownFlag, 0);
    }
}

TEST_F(BufferEntries, PlayRegionStaysInsideThePlayedRegion) {
    FakeFn restart(0x0012F64E, 0);
    restart.returns_eax(0);
    // The limit is 1000. A length of 0 means the rest, so start 100 stores 900 and start 1000
    // stores 0. 900 + 100 just fits and 900 + 200 is refused. In the last row 100 + 0xFFFFFFFF
    // would wrap to 99 and look valid, so a plain check of the sum is not enough.
    const struct {
        uint32_t start, length, status, stored_start, stored_length;
    } rows[] = {
        {100, 0, 0, 100, 900},
        {900, 200, 0x88780032, 0, 0},
        {900, 100, 0, 900, 100},
        {0, 1000, 0, 0, 1000},
        {1000, 0, 0, 1000, 0},
        {1001, 0, 0x88780032, 0, 0},          // beyond: the length would wrap
        {0xFFFFFF00, 0x200, 0x88780032, 0, 0},  // the sum wraps to 0x100
        {100, 0xFFFFFFFF, 0x88780032, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.start);
        // Cleared for each row, so the zeros expected after a refusal show that nothing was
        // stored.
        wr32(settings_ + 0xC8, 0);
        wr32(settings_ + 0xCC, 0);
        // The fake lives through all rows and its call list keeps growing, so only the difference
        // belongs to this row.
        const size_t restarts = restart.calls.size();
        EXPECT_EQ(call(0x0012942A, 12, {buffer_, r.start, r.length}), r.status);
        EXPECT_EQ(rd32(settings_ + 0xC8), r.stored_start);
        EXPECT_EQ(rd32(settings_ + 0xCC), r.stored_length);
        EXPECT_EQ(restart.calls.size() - restarts, r.status == 0 ? 1u : 0u);
        if (r.status == 0) { EXPECT_EQ(restart.calls.back().ecx, voice_); }
    }
}

TEST_F(BufferEntries, LockGivesOneOrTwoRegions) {
    FakeFn positions(0x0012F14C, 8);
    // Stands in for the position query: the second pointer receives the write position, 1000, and
    // may be null.
    positions.body([](const FakeCall& c) {
        if (c.arg(1)) wr32(c.arg(1), 1000);
    });
    const uint32_t outs = heap(16);
    // The end is at 4000: offset 3000 with 2000 bytes gives 1000 there and 1000 from the start of
    // the data. Flag bit 0 replaces the offset with the write position, so 3500 bytes from 1000
    // split into 3000 and 500. Flag bit 1 replaces the byte count with the full 4000. The last two
    // rows set all other bits to show that each of these works alone.
    const struct {
        const char* name;
        uint32_t offset, bytes, flags;
        bool second_outs;
        uint32_t first_address, first_length, second_address, second_length;
    } rows[] = {
        {"wrapping", 3000, 2000, 0, true, 0x00ABC000 + 3000, 1000, 0x00ABC000, 1000},
        {"inside", 0, 500, 0, true, 0x00ABC000, 500, 0, 0},
        {"whole buffer", 1000, 1, 2, true, 0x00ABC000 + 1000, 3000, 0x00ABC000, 1000},
        {"from the write position", 0, 3500, 1, true, 0x00ABC000 + 1000, 3000, 0x00ABC000, 500},
        {"no second outs", 3000, 2000, 0, false, 0x00ABC000 + 3000, 1000, 0xEEEEEEEE, 0xEEEEEEEE},
        {"up to the end exactly", 3000, 1000, 0, true, 0x00ABC000 + 3000, 1000, 0, 0},
        {"one byte past the end", 3000, 1001, 0, true, 0x00ABC000 + 3000, 1000, 0x00ABC000, 1},
        {"every flag but the write position", 500, 1, 0xFFFFFFFE, true, 0x00ABC000 + 500, 3500, 0x00ABC000, 500},
        {"every flag but the whole buffer", 0, 10, 0xFFFFFFFD, true, 0x00ABC000 + 1000, 10, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The pattern separates an output that was left alone, 0xEEEEEEEE, from one written as 0
        // because there is no second region.
        vavodo_fill(outs, 0xEE, 16);
        // Only the pointer for the second address becomes null. The length pointer is still
        // passed, and the row expects its target to stay untouched as well.
        const uint32_t second_address = r.second_outs ? outs + 8 : 0;
        EXPECT_EQ(GuestCall(0x00129504)
                      .args({buffer_, r.offset, r.bytes, outs, outs + 4, second_address, outs + 12, r.flags})
                      .pops(32)
                      .result(Result::Eax)
                      .run()
                      .eax,
                  0u);
        EXPECT_EQ(rd32(outs), r.first_address);
        EXPECT_EQ(rd32(outs + 4), r.first_length);
        EXPECT_EQ(rd32(outs + 8), r.second_address);
        EXPECT_EQ(rd32(outs + 12), r.second_length);
    }
    // A failing position query: its status, nothing written.
    positions.returns_eax(0x88780099);
    vavodo_fill(outs, 0xEE, 16);
    // Flag 1 makes the lock depend on the position query, so its failure has to become the lock's
    // own status.
    EXPECT_EQ(GuestCall(0x00129504)
                  .args({buffer_, 0, 10, outs, outs + 4, outs + 8, outs + 12, 1})
                  .pops(32)
                  .result(Result::Eax)
                  .run()
                  .eax,
              0x88780099u);
    EXPECT_EQ(rd32(outs), 0xEEEEEEEEu);
}

TEST_F(BufferEntries, ReferenceCounting) {
    FakeFn destroy(0, 4);
    const uint32_t vt = heap(16);
    // Slot 0 of the table at the buffer's first word is what the last release calls to destroy it.
    FakeVtable(vt).slot(0, destroy);
    wr32(buffer_, vt);
    EXPECT_EQ(call(0x0012919D, 4, {buffer_}), 4u);
    EXPECT_EQ(call(0x001291E4, 4, {buffer_}), 3u);
    wr32(kShutdownFlag, 1);
    EXPECT_EQ(call(0x0012919D, 4, {buffer_}), 0x80004005u);
    EXPECT_EQ(call(0x001291E4, 4, {buffer_}), 0x80004005u);
    // After shutdown neither routine touches the count, which is still the 3 left by the matched
    // pair above.
    EXPECT_EQ(rd32(buffer_ + 4), 3u);
    wr32(kShutdownFlag, 0);
    // With one reference left, the release returns 0 and destroys the buffer exactly once, passing
    // it in ecx.
    wr32(buffer_ + 4, 1);
    EXPECT_EQ(call(0x001291E4, 4, {buffer_}), 0u);
    ASSERT_EQ(destroy.calls.size(), 1u);
    EXPECT_EQ(destroy.calls[0].ecx, buffer_);
}

}  // namespace
