// Buffer and stream voices made ready: the preparation's format bits and 3D
// objects, a stream's packet records, and a buffer's reactions to new data,
// a new loop region and a data reset.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Guest address written into the voice's first word; the fixture puts the fake prepare in the
// table there, so the guest's virtual call reaches it.
const uint32_t kVoiceVt = 0x001854A0;

// A voice of a manager on settings whose kind flags each test sets; its
// slot +0x10 (prepare) records and answers prepare_result_; the library
// allocator hands out the blocks queued in `blocks` (0 when none are left).
class VoicePreparation : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        manager_ = heap(0x7E0);
        settings_ = heap(0xE0);
        block3d_ = heap(0x80);
        wr32(settings_ + 0xB4, block3d_);
        voice_ = heap(0x1A0);
        wr32(voice_, kVoiceVt);
        wr32(voice_ + 0x08, manager_);
        wr32(voice_ + 0x78, settings_);
        wr32(voice_ + 0x88, settings_);
        // Both links point back at the head itself, which is how this circular list says it is
        // empty. The stream test expects the packet records to be queued here.
        wr32(voice_ + 0xB8, voice_ + 0xB8);
        wr32(voice_ + 0xBC, voice_ + 0xB8);
        prepare_ = std::make_unique<FakeFn>(0, 0);
        // The answer is read when the guest calls, not when the fake is made, so a test can change
        // prepare_result_ between runs.
        prepare_->body([this](const FakeCall&) { g_eax = prepare_result_; });
        FakeVtable(kVoiceVt).slot(0x10, *prepare_);
        allocate_ = std::make_unique<FakeFn>(0x0012BB42, 12);
        // Blocks are served from the front of the queue and then the answer is 0, so the number of
        // blocks a test queues decides which allocation fails.
        allocate_->body([this](const FakeCall&) {
            g_eax = blocks.empty() ? 0 : blocks.front();
            if (!blocks.empty()) blocks.pop_front();
        });
    }
    void TearDown() override {
        // Both bodies capture this, and the pointers would otherwise keep the fakes alive until
        // the fixture object is destroyed. Resetting them here ends them before the base takes its
        // own state down.
        prepare_.reset();
        allocate_.reset();
        DSoundTest::TearDown();
    }
    uint32_t prepare(uint32_t stream) {
        return GuestCall(0x0012D1B9).ecx(voice_).args({stream}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t run(uint32_t routine) { return GuestCall(routine).ecx(voice_).pops(0).result(Result::Eax).run().eax; }

    uint32_t manager_ = 0, settings_ = 0, block3d_ = 0, voice_ = 0;
    uint32_t prepare_result_ = 0;
    std::deque<uint32_t> blocks;
    std::unique_ptr<FakeFn> prepare_, allocate_;
};

TEST_F(VoicePreparation, FormatAndMiscellaneousBitsFollowTheKindAndTheStreamFlag) {
    const struct {
        const char* name;
        uint32_t kind, stream;
        uint32_t format, misc;
        uint8_t count;
        bool prepared;
    } cases[] = {
        {"2D buffer", 0x00000000, 0, 0x0000E000, 0, 0, true},
        {"stream", 0x00000000, 1, 0x0100E000, 0x00800000, 0, true},
        {"submix kind 0x2000", 0x00002000, 0, 0x043F0000, 0, 1, false},
        {"submix kind 0x80000", 0x00080000, 0, 0x00000000, 0, 0, true},
        {"submix kind 0x100000 stream", 0x00100000, 1, 0x01000000, 0x00800000, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare_->calls.clear();
        // Each case starts from zero, so bits left by the one before cannot pass for its own. In
        // both stream cases the flag shows as 0x01000000 in the format word and 0x00800000 in the
        // other.
        wr32(voice_ + 0x14, 0);
        wr32(voice_ + 0x18, 0);
        wr8(voice_ + 0x64, 0);
        wr32(settings_ + 0x08, c.kind);
        EXPECT_EQ(prepare(c.stream), 0u);
        EXPECT_EQ(rd32(voice_ + 0x14), c.format);
        EXPECT_EQ(rd32(voice_ + 0x18), c.misc);
        // The fake prepare writes no count, so the 1 for kind 0x2000 comes from the routine
        // itself, which for that kind skips the virtual call.
        EXPECT_EQ(rd8(voice_ + 0x64), c.count);
        ASSERT_EQ(prepare_->calls.size(), c.prepared ? 1u : 0u);
        if (c.prepared) {
            EXPECT_EQ(prepare_->calls[0].ecx, voice_);
        }
        EXPECT_TRUE(allocate_->calls.empty());  // 2D: no 3D objects
        EXPECT_EQ(rd32(voice_ + 0x70), 0u);
        EXPECT_EQ(rd32(voice_ + 0x74), 0u);
    }
    // A failing voice preparation is the answer; nothing is allocated.
    prepare_result_ = 0x88780078;
    // Kind 0x10 normally leads to two allocations, as the next test shows, so an empty allocator
    // log here means the failure was returned before them.
    wr32(settings_ + 0x08, 0x10);
    EXPECT_EQ(prepare(0), 0x88780078u);
    EXPECT_TRUE(allocate_->calls.empty());
}

TEST_F(VoicePreparation, A3dVoiceGetsItsSourceAndFilterObjects) {
    FakeFn source(0x0012BEB0, 12), filter(0x00131540, 8);
    // Each fake answers with the block it got in ecx, the value then expected at +0x70 or +0x74.
    source.body([](const FakeCall& c) { g_eax = c.ecx; });
    filter.body([](const FakeCall& c) { g_eax = c.ecx; });
    const uint32_t a = 0x02400000, b = 0x02400100;
    const struct {
        const char* name;
        std::deque<uint32_t> blocks;
        bool manager;
        uint32_t result, source_object, filter_object;
        size_t allocations;
    } cases[] = {
        {"both made", {a, b}, true, 0, a, b, 2},
        {"no manager: no geometry, no reverb", {a, b}, false, 0, a, b, 2},
        {"no room for the source", {}, true, 0x8007000E, 0, 0, 1},
        {"no room for the filter", {a}, true, 0x8007000E, a, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source.calls.clear();
        filter.calls.clear();
        allocate_->calls.clear();
        blocks = c.blocks;
        wr32(voice_ + 0x08, c.manager ? manager_ : 0);
        // The marker shows which fields were written. Without room for the source, +0x70 becomes 0
        // and +0x74 is never reached; without room for the filter, +0x74 becomes 0 and the
        // finished source object stays in +0x70.
        wr32(voice_ + 0x70, 0xDEAD);
        wr32(voice_ + 0x74, 0xDEAD);
        wr32(settings_ + 0x08, 0x10);
        EXPECT_EQ(prepare(0), c.result);
        EXPECT_EQ(rd32(voice_ + 0x70), c.source_object);
        EXPECT_EQ(rd32(voice_ + 0x74), c.allocations == 2 ? c.filter_object : 0xDEADu);
        ASSERT_EQ(allocate_->calls.size(), c.allocations);
        EXPECT_EQ(allocate_->calls[0].args, (std::vector<uint32_t>{kTagObject, 220, 1}));
        if (c.allocations == 2) {
            EXPECT_EQ(allocate_->calls[1].args, (std::vector<uint32_t>{kTagObject, 28, 1}));
        }
        // Without a manager the first argument must be a plain 0, not the member offset 0x58 or
        // 0xD4 added to a null pointer.
        if (!source.calls.empty()) {
            EXPECT_EQ(source.calls[0].args,
                      (std::vector<uint32_t>{c.manager ? manager_ + 0x58 : 0, settings_ + 8, block3d_}));
        }
        if (!filter.calls.empty()) {
            EXPECT_EQ(filter.calls[0].args, (std::vector<uint32_t>{c.manager ? manager_ + 0xD4 : 0, block3d_ + 76}));
        }
    }
}

TEST_F(VoicePreparation, AStreamQueuesOneRecordPerPacketInAddressOrder) {
    FakeFn take(0x0012E389, 0);
    take.returns_eax(0x88780032);
    const uint32_t records = heap(4 * 48);
    blocks = {records};
    // Four packets at 48 bytes a record make the single allocation of 192 bytes checked below.
    wr32(settings_ + 184, 4);
    EXPECT_EQ(run(0x0012FAD7), 0x88780032u);  // the take's answer
    EXPECT_EQ(allocate_->calls.at(0).args, (std::vector<uint32_t>{kTagData, 192, 1}));
    EXPECT_EQ(rd32(voice_ + 0xC8), records);
    std::vector<uint32_t> queued;
    // The limit of 8 keeps a badly linked ring from trapping the test in an endless walk; it still
    // leaves room to notice more than the four records expected.
    for (uint32_t e = rd32(voice_ + 0xB8); e != voice_ + 0xB8 && queued.size() < 8; e = rd32(e)) queued.push_back(e);
    EXPECT_EQ(queued, (std::vector<uint32_t>{records, records + 48, records + 96, records + 144}));
    EXPECT_EQ(rd32(voice_ + 0xBC), records + 144);
    EXPECT_EQ(rd32(voice_ + 0x14) & 0x01000000, 0x01000000u);  // prepared as a stream
    EXPECT_EQ(take.calls.size(), 1u);

    // Deferred data: no hardware voices yet. No memory: 0x8007000E.
    wr32(voice_ + 0xB8, voice_ + 0xB8);
    // The first run left four records queued, so both links of the head go back to the empty state
    // before the routine runs again.
    wr32(voice_ + 0xBC, voice_ + 0xB8);
    blocks = {records};
    wr32(settings_ + 0x08, 0x40000);
    EXPECT_EQ(run(0x0012FAD7), 0u);
    EXPECT_EQ(take.calls.size(), 1u);
    // The run before used up the only block, so the allocator now answers 0. The record pointer at
    // +0xC8 must then be 0 as well, not the address kept from that earlier run.
    EXPECT_EQ(run(0x0012FAD7), 0x8007000Eu);
    EXPECT_EQ(rd32(voice_ + 0xC8), 0u);
}

// The prepare answer is judged by its sign, as an HRESULT: 0x80004005 ends the routine and is
// passed on, while 5 counts as success and the data routine still runs. The final answer is then
// that routine's, so the 5 is lost.
TEST_F(VoicePreparation, BufferInitialisationPreparesItsDataUnlessDeferred) {
    FakeFn data(0x0012F505, 0);
    data.returns_eax(0x88780099);
    const struct {
        uint32_t kind, prepare_result;
        uint32_t result;
        size_t data_calls;
    } cases[] = {
        {0, 0, 0x88780099, 1},
        {0x40000, 0, 0, 0},
        {0, 0x80004005, 0x80004005, 0},
        {0, 5, 0x88780099, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind << " " << c.prepare_result);
        data.calls.clear();
        wr32(settings_ + 0x08, c.kind);
        prepare_result_ = c.prepare_result;
        EXPECT_EQ(run(0x0012F7F2), c.result);
        EXPECT_EQ(data.calls.size(), c.data_calls);
    }
}

// New data unmaps the old even on the deferred kind 0x40000. With no data, that kind gives its
// memory back, while kind 0 just unmaps. The caller passes the new settings in eax, so a second
// block is needed to tell them from the voice's own.
TEST_F(VoicePreparation, NewDataUnmapsOrGivesBackAndForgetsThePlayPosition) {
    FakeFn unmap(0x0012ED58, 0), give_back(0x0012F830, 0);
    const uint32_t other = heap(0xE0);
    const struct {
        uint32_t non_empty, kind;
        bool unmapped, given_back;
        uint32_t eax;
    } cases[] = {
        {1, 0x40000, true, false, 0},
        {0, 0x40000, false, true, 0},
        {0, 0, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.non_empty << " " << std::hex << c.kind);
        unmap.calls.clear();
        give_back.calls.clear();
        wr32(settings_ + 0x08, c.kind);
        wr32(voice_ + 0x150, 0x1234);
        EXPECT_EQ(
            GuestCall(0x0012F99F).ecx(voice_).eax(other).args({c.non_empty}).pops(4).result(Result::Eax).run().eax,
            0u);
        EXPECT_EQ(unmap.calls.size(), c.unmapped ? 1u : 0u);
        EXPECT_EQ(give_back.calls.size(), c.given_back ? 1u : 0u);
        const FakeCall& call = c.unmapped ? unmap.calls.at(0) : give_back.calls.at(0);
        EXPECT_EQ(call.ecx, voice_);
        // New data goes with the settings given; no data with the voice's own.
        EXPECT_EQ(call.eax, c.non_empty ? other : settings_);
        EXPECT_EQ(rd32(voice_ + 0x150), 0u);
    }
}

// Flag 0x0100 at +0x12 asks for the rebase; playing on needs bits 0 and 1 together. So 0x0303
// rebases and plays with 3, 0x0003 plays with 2 and no rebase, and 0x0002 alone just loses its
// play position.
TEST_F(VoicePreparation, ALoopChangeRebasesAMappedBufferAndPlaysOnAPlayingOne) {
    FakeFn base(0x0012ECE6, 4), play(0x0012F553, 4);
    wr32(settings_ + 192, 0x800);
    const struct {
        uint16_t flags;
        bool rebased;
        int play_flags;  // -1: not played
    } cases[] = {
        {0x0000, false, -1}, {0x0100, true, -1}, {0x0003, false, 2}, {0x0303, true, 3}, {0x0002, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        base.calls.clear();
        play.calls.clear();
        wr16(voice_ + 0x12, c.flags);
        wr32(voice_ + 0x150, 0x1234);
        GuestCall(0x0012F603).ecx(voice_).pops(0).run();
        EXPECT_EQ(rd32(voice_ + 0x150), 0u);
        ASSERT_EQ(base.calls.size(), c.rebased ? 1u : 0u);
        if (c.rebased) {
            EXPECT_EQ(base.calls[0].eax, settings_);
            EXPECT_EQ(base.calls[0].arg(0), 0x800u);
        }
        ASSERT_EQ(play.calls.size(), c.play_flags >= 0 ? 1u : 0u);
        if (c.play_flags >= 0) {
            EXPECT_EQ(play.calls[0].arg(0), static_cast<uint32_t>(c.play_flags));
        }
    }
}

TEST_F(VoicePreparation, DataResetPreparesAgainUnlessDeferred) {
    FakeFn data(0x0012F505, 0);
    // The data routine fails on purpose: the reset still answers 0, so its result does not reach
    // the caller.
    data.returns_eax(0x88780099);
    for (uint32_t kind : {0u, 0x40000u}) {
        wr32(settings_ + 0x08, kind);
        wr32(voice_ + 0x150, 0x1234);
        EXPECT_EQ(run(0x0012F816), 0u);
        EXPECT_EQ(rd32(voice_ + 0x150), 0u);
    }
    // One call over both kinds: kind 0 prepared its data, and the deferred kind had its play
    // position cleared and nothing more asked of this routine.
    EXPECT_EQ(data.calls.size(), 1u);
}

}  // namespace
