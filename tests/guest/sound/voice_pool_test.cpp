// The voice pool: takes within budgets with reuse, give-backs, eviction, the
// acquisition over the wave sources' voices and the direct entry.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Calls the guest's voice functions at fixed addresses against a runtime block laid out by hand in
// guest memory, and checks return codes, list links and budget words. The functions they lean on
// are replaced by fakes that record calls and answer as a table row says, so one decision is
// tested at a time. SetUp must link the list heads before a test appends to them. The pool tests
// share the three budgets and two idle lists, and the acquire tests swap the take itself for a
// fake and add wave sources.
const uint32_t kRuntime = 0x00350000, kInstance = 0x00139F74;
// A list head is a node inside the runtime, and an empty one points at itself, which is how the
// tests check that a list was drained.
const uint32_t kBufferIdle = kRuntime + 0x1C, kStreamIdle = kRuntime + 0x24, kSounds = kRuntime + 0x5C,
               kSources = kRuntime + 0x44;
// kMemory is what the faked allocation returns, so finding it in kOut means a voice was made new
// rather than reused.
const uint32_t kMemory = 0x00360000, kOut = 0x00361000;
const uint32_t kIdle1 = 0x00362000, kIdle2 = 0x00362100;

class VoicePool : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kInstance, kRuntime);
        empty_lists({kBufferIdle, kStreamIdle, kSounds, kSources});
    }
    // The budgets are three adjacent words: a successful take lowers one of them by one and a
    // give-back raises one.
    static void budgets(uint32_t buffers, uint32_t mix, uint32_t streams) {
        wr32(kRuntime + 0x80, buffers);
        wr32(kRuntime + 0x84, mix);
        wr32(kRuntime + 0x88, streams);
    }
    // A voice's list link is at its offset 0, so a head's first word equals the address of the
    // oldest idle voice. Appending goes to the tail, so call order is age order.
    static void idle(uint32_t list, uint32_t voice, uint32_t flags) {
        wr32(voice + 40, flags);
        list_append(list, voice);
    }
};

// Fakes for the calls a take makes. The second number is the stack bytes the function pops, four
// per argument. Declare a new one per row so the recorded calls start from zero, and don't copy
// it, because the status body captures this.
struct TakeFakes {
    TakeFakes() : alloc(0x00137197, 8), construct(0x00136C64, 0), init(0x00136CB8, 4), status(0x00136DB5, 0),
                  release(0x001370E2, 4), reference(0x00136C89, 4) {
        alloc.returns_eax(kMemory);
        // Hands back its own ecx as a constructor does, since the take treats a zero here as out
        // of memory.
        construct.body([](const FakeCall& c) { g_eax = c.ecx; });
        init.returns_eax(0);
        // Presence of the key decides, not the stored value: an entry set to false would still
        // read as playing.
        status.body([this](const FakeCall& c) { g_eax = busy.count(c.ecx) ? 1 : 0; });
    }
    FakeFn alloc, construct, init, status, release, reference;
    std::map<uint32_t, bool> busy;
};

uint32_t take(uint32_t flags) {
    // The filler shows whether the out cell was written, as a refused take must leave it alone.
    wr32(kOut, 0xA5A5A5A5);
    return GuestCall(0x00134EAE).ecx(kRuntime).args({flags, 0x77, kOut}).pops(12).result(Result::Eax).run().eax;
}

// A request with flags 1 may draw on the buffer budget and then the stream budget, each with its
// own idle list. With 1 and 1 the third take has nothing left.
TEST_F(VoicePool, BudgetsOfOneEachThenTheOtherKindsIdleList) {
    TakeFakes f;
    budgets(1, 0, 1);
    idle(kStreamIdle, kIdle1, 1);
    EXPECT_EQ(take(1), 0u);
    EXPECT_EQ(rd32(kOut), kMemory);  // made new: no buffer idle list
    // The asked flags are kept in the voice at +40, where later reuse compares them.
    EXPECT_EQ(rd32(kMemory + 40), 1u);
    ASSERT_EQ(f.init.calls.size(), 1u);
    EXPECT_EQ(f.init.calls[0].ecx, kMemory);
    EXPECT_EQ(f.init.calls[0].arg(0), 0x77u);
    EXPECT_EQ(f.alloc.calls[0].args, (std::vector<uint32_t>{0x40000004, 76}));
    EXPECT_EQ(rd32(kRuntime + 0x80), 0u);
    EXPECT_EQ(take(1), 0u);  // the stream budget and its idle voice
    EXPECT_EQ(rd32(kOut), kIdle1);
    EXPECT_EQ(rd32(kRuntime + 0x88), 0u);
    // Head and voice both point at themselves again, so the reused voice was really unlinked and
    // not just read.
    EXPECT_EQ(rd32(kStreamIdle), kStreamIdle);
    EXPECT_EQ(rd32(kIdle1), kIdle1);
    EXPECT_EQ(f.alloc.calls.size(), 1u);
    // One reference per successful take, for the new voice and the reused one alike.
    ASSERT_EQ(f.reference.calls.size(), 2u);
    EXPECT_EQ(f.reference.calls[1].arg(0), kIdle1);
    EXPECT_EQ(take(1), 0x80004005u);  // both spent
    EXPECT_EQ(rd32(kOut), 0xA5A5A5A5u);
}

// Reuse looks for an idle voice that isn't playing. The budget is lowered before the choice: with
// 1 it reaches 0 and the oldest is reused though playing, with 2 it reaches 1 and a new voice is
// made.
TEST_F(VoicePool, IdleVoicesAreReusedWithTheirOwnFlags) {
    struct Row {
        uint32_t budget, idle_flags;
        bool first_busy, second_busy;
        uint32_t out;
        bool released;
    };
    const Row rows[] = {
        {3, 1, false, false, kIdle1, false},  // the first not playing
        {3, 1, true, false, kIdle2, false},
        {3, 5, false, false, kMemory, true},  // other flags: released, a new one made
        {1, 1, true, true, kIdle1, false},    // budget now spent: the oldest though playing
        {2, 1, true, true, kMemory, false},   // budget left: a new one
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.budget << " " << r.idle_flags << " " << r.first_busy << r.second_busy);
        // Earlier rows leave voices linked, so the head is reset before the same two nodes are
        // appended again.
        empty_lists({kBufferIdle});
        TakeFakes f;
        budgets(r.budget, 0, 0);
        idle(kBufferIdle, kIdle1, r.idle_flags);
        idle(kBufferIdle, kIdle2, r.idle_flags);
        // Written only when true, because the status fake looks at the key alone.
        if (r.first_busy) f.busy[kIdle1] = true;
        if (r.second_busy) f.busy[kIdle2] = true;
        EXPECT_EQ(take(1), 0u);
        EXPECT_EQ(rd32(kOut), r.out);
        // The budget falls by one whether the voice was reused or made new.
        EXPECT_EQ(rd32(kRuntime + 0x80), r.budget - 1);
        ASSERT_EQ(f.release.calls.size(), r.released ? 1u : 0u);
        // Only the first voice is released on a flag mismatch, although the second has the same
        // wrong flags.
        if (r.released) {
            EXPECT_EQ(f.release.calls[0].arg(0), kIdle1);
            EXPECT_EQ(rd32(kIdle1), kIdle1);  // unlinked first
        }
        EXPECT_EQ(f.alloc.calls.size(), r.out == kMemory ? 1u : 0u);
    }
}

// Buffer and stream budgets stay 0, so a success here can only come from the mix budget or from
// flags that ask for none.
TEST_F(VoicePool, MixTargetsUncountedVoicesAndFailures) {
    // memory and init are what those fakes return; constructed false makes the constructor answer
    // 0. A failed allocation and a failed constructor both give 0x8007000E, while an init error is
    // passed on unchanged.
    struct Row {
        uint32_t flags, mix_budget, memory, init, result, references;
        bool constructed;
    };
    const Row rows[] = {
        {2, 0, kMemory, 0, 0x80004005, 0, true},
        {2, 1, kMemory, 0, 0, 1, true},
        {0, 0, kMemory, 0, 0, 1, true},            // no budget asked
        {0x20000000, 0, kMemory, 0, 0, 0, true},   // not pooled: no reference
        {0, 0, 0, 0, 0x8007000E, 0, true},
        {0, 0, kMemory, 0, 0x8007000E, 0, false},
        {0, 0, kMemory, 0x80070057, 0x80070057, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.flags << " " << r.mix_budget << " " << r.memory << " " << r.init);
        TakeFakes f;
        budgets(0, r.mix_budget, 0);
        f.alloc.returns_eax(r.memory);
        if (!r.constructed) f.construct.body([](const FakeCall&) { g_eax = 0; });
        f.init.returns_eax(r.init);
        EXPECT_EQ(take(r.flags), r.result);
        EXPECT_EQ(rd32(kOut), r.result == 0 ? kMemory : 0xA5A5A5A5u);
        EXPECT_EQ(f.reference.calls.size(), r.references);
        if (r.flags == 2 && r.mix_budget == 1) {
            EXPECT_EQ(rd32(kRuntime + 0x84), 0u);
        }
    }
}

// The voice's flags and which of its two pointers is set decide the budget and the list. Flag 2
// goes to the mix budget even with a buffer set, and 0x20000000 still returns the budget but keeps
// the voice off the idle list.
TEST_F(VoicePool, GivingBack) {
    struct Row {
        // budget_at is an offset in the runtime, and 0 matches none of the three, so all must stay
        // at 5. A list of 0 means both idle lists stay empty.
        uint32_t flags, buffer, stream, budget_at, list;
    };
    const Row rows[] = {
        {1, 0x1000, 0, 0x80, kBufferIdle},       {0x40000001, 0, 0x2000, 0x88, kStreamIdle},
        {0x20000001, 0x1000, 0, 0x80, 0},        {2, 0x1000, 0, 0x84, 0},
        {1, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        // kIdle1 is linked to itself too, so it goes in as a detached node without links from the
        // row before.
        empty_lists({kBufferIdle, kStreamIdle, kIdle1});
        budgets(5, 5, 5);
        wr32(kIdle1 + 40, r.flags);
        wr32(kIdle1 + 28, r.buffer);
        wr32(kIdle1 + 32, r.stream);
        SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
        EXPECT_EQ(GuestCall(0x00134FFE).ecx(kRuntime).args({kIdle1}).pops(4).result(Result::Eax).run().eax, kIdle1);
        for (uint32_t at : {0x80u, 0x84u, 0x88u}) EXPECT_EQ(rd32(kRuntime + at), at == r.budget_at ? 6u : 5u);
        EXPECT_EQ(rd32(kBufferIdle), r.list == kBufferIdle ? kIdle1 : kBufferIdle);
        EXPECT_EQ(rd32(kStreamIdle), r.list == kStreamIdle ? kIdle1 : kStreamIdle);
        // The leave is expected once in each row, including the one where nothing is given back.
        EXPECT_EQ(leave.calls.size(), 1u);
    }
}

// The highest priority at or above the threshold is stopped, and the last in the list wins a tie:
// 3, 7, 7 against 5 picks index 2, while 9, 6 picks index 0. A priority equal to the threshold
// qualifies.
TEST_F(VoicePool, EvictionStopsTheLastOfTheHighestPriority) {
    struct Row {
        std::vector<uint16_t> priorities;
        uint32_t threshold;
        int victim;
    };
    const Row rows[] = {{{3, 7, 7}, 5, 2}, {{3, 4}, 5, -1}, {{5}, 5, 0}, {{4}, 5, -1}, {{9, 6}, 5, 0}, {{}, 0, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.threshold);
        empty_lists({kSounds});
        std::vector<uint32_t> sounds;
        for (size_t i = 0; i < r.priorities.size(); i++) {
            // Each sound has 0x100 bytes with its record at +0x80, so the third is at 0x00370200.
            // The priority is a 16-bit word in the record, and the list link is at sound + 24.
            const uint32_t sound = 0x00370000 + 0x100 * static_cast<uint32_t>(i), record = sound + 0x80;
            wr32(sound + 4, record);
            wr16(record + 14, r.priorities[i]);
            list_append(kSounds, sound + 24);
            sounds.push_back(sound);
        }
        FakeFn stop(0x00139E53, 4);
        EXPECT_EQ(GuestCall(0x0013507E).ecx(kRuntime).args({r.threshold}).pops(4).result(Result::Eax).run().eax,
                  r.victim < 0 ? 0x80004005u : 0u);
        ASSERT_EQ(stop.calls.size(), r.victim < 0 ? 0u : 1u);
        if (r.victim >= 0) {
            // The stop must get the sound's start, 24 bytes before the node found in the list.
            EXPECT_EQ(stop.calls[0].ecx, sounds[r.victim]);
            EXPECT_EQ(stop.calls[0].arg(0), 2u);
        }
    }
}

// Adds three wave sources: a source keeps its voice at +20, a pointer to its format at +28 and its
// list link at +88.
class VoiceAcquire : public VoicePool {
protected:
    static constexpr uint32_t kS1 = 0x00380000, kS2 = 0x00380200, kS3 = 0x00380400, kFormatBuffered = 0x00381000,
                              kFormatStreamed = 0x00381100;
    void SetUp() override {
        VoicePool::SetUp();
        // Every bit but bit 0 is set here and only bit 0 in the streamed format, so a test of any
        // other bit would mix the two up.
        wr32(kFormatBuffered, 0xFFFFFFFE);
        wr32(kFormatStreamed, 1);
        // A streamed source first, whose voice is never taken, then two buffered ones.
        wr32(kS3 + 28, kFormatStreamed);
        wr32(kS3 + 20, 0x00382300);
        for (uint32_t s : {kS3, kS1, kS2}) list_append(kSources, s + 88);
        wr32(kS1 + 28, kFormatBuffered);
        wr32(kS2 + 28, kFormatBuffered);
    }
    // The first argument, 6, is the threshold handed to an eviction, and the rest is passed on to
    // the take.
    static uint32_t acquire(uint32_t flags) {
        wr32(kOut, 0xA5A5A5A5);
        return GuestCall(0x001350C4).ecx(kRuntime).args({6, flags, 0x77, kOut}).pops(16).result(Result::Eax).run().eax;
    }
};

// The pool is asked first. If it refuses, a buffered source's voice is borrowed, preferably one
// not playing, and its source's cell is cleared.
TEST_F(VoiceAcquire, FromThePoolOrTheSourcesVoices) {
    const uint32_t pooled = 0x00382000, v1 = 0x00382100, v2 = 0x00382200;
    struct Row {
        // take and reset are the fakes' answers, c1 and c2 the voices the sources hold at the
        // start, and 0 means none.
        uint32_t take, c1, c2, flags;
        bool busy1, busy2;
        uint32_t reset, result, out, s1_after, s2_after;
        bool released;
    };
    const Row rows[] = {
        {0, v1, v2, 1, false, false, 0, 0, pooled, v1, v2, false},
        {0x80004005, v1, v2, 1, true, true, 0, 0, v1, 0, v2, false},   // both busy: the first source's
        {0x80004005, v1, v2, 1, true, false, 0, 0, v2, v1, 0, false},  // the one not playing
        {0x80004005, 0, v2, 1, false, true, 0, 0, v2, 0, 0, false},
        {0x80004005, v1, v2, 1, true, false, 0x8007000E, 0x8007000E, 0xA5A5A5A5, v1, v2, false},  // put back
        {0, v1, v2, 1, false, false, 0x8007000E, 0x8007000E, 0xA5A5A5A5, v1, v2, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.take << " " << r.c1 << " " << r.busy1 << r.busy2 << " " << r.reset);
        wr32(kS1 + 20, r.c1);
        wr32(kS2 + 20, r.c2);
        SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
        FakeFn take_fn(0x00134EAE, 12), status(0x00136DB5, 0), reset(0x0013705F, 0), release(0x001370E2, 4),
            evict(0x0013507E, 4);
        take_fn.body([&](const FakeCall& c) {
            if (r.take == 0) wr32(c.arg(2), pooled);
            g_eax = r.take;
        });
        status.body([&](const FakeCall& c) { g_eax = (c.ecx == v1 && r.busy1) || (c.ecx == v2 && r.busy2); });
        reset.returns_eax(r.reset);
        EXPECT_EQ(acquire(r.flags), r.result);
        EXPECT_EQ(rd32(kOut), r.out);
        // A borrowed voice leaves 0 behind, but a failed reset must restore it. A pooled voice is
        // released instead, as no source owns it.
        EXPECT_EQ(rd32(kS1 + 20), r.s1_after);
        EXPECT_EQ(rd32(kS2 + 20), r.s2_after);
        EXPECT_EQ(rd32(kS3 + 20), 0x00382300u);
        // A voice was found in each row, so even a failed reset must not evict a sound.
        EXPECT_EQ(evict.calls.size(), 0u);
        ASSERT_EQ(take_fn.calls.size(), 1u);
        EXPECT_EQ(take_fn.calls[0].ecx, kRuntime);
        EXPECT_EQ(take_fn.calls[0].arg(0), r.flags);
        EXPECT_EQ(take_fn.calls[0].arg(1), 0x77u);
        EXPECT_EQ(release.calls.size(), r.released ? 1u : 0u);
        EXPECT_EQ(leave.calls.size(), 1u);
    }
}

// Stream voices never come from sources; with none to take the acquire evicts
// and tries again, or answers the eviction's refusal.
TEST_F(VoiceAcquire, EvictionAndASecondTry) {
    wr32(kS1 + 20, 0x00382100);
    for (bool evicted : {false, true}) {
        SCOPED_TRACE(evicted);
        SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
        FakeFn take_fn(0x00134EAE, 12), status(0x00136DB5, 0), reset(0x0013705F, 0), evict(0x0013507E, 4);
        take_fn.body([&](const FakeCall& c) {
            // The call is already recorded when the body runs, so the count is 2 during the second
            // try.
            const bool second = take_fn.calls.size() == 2;
            if (second) wr32(c.arg(2), 0x00382000);
            g_eax = second ? 0 : 0x80004005;
        });
        evict.returns_eax(evicted ? 0 : 0x80004005);
        reset.returns_eax(0);
        EXPECT_EQ(acquire(0x40000001), evicted ? 0u : 0x80004005u);
        // The source's voice isn't even asked whether it plays.
        EXPECT_EQ(status.calls.size(), 0u);
        ASSERT_EQ(evict.calls.size(), 1u);
        EXPECT_EQ(evict.calls[0].arg(0), 6u);
        EXPECT_EQ(take_fn.calls.size(), evicted ? 2u : 1u);
        EXPECT_EQ(rd32(kOut), evicted ? 0x00382000u : 0xA5A5A5A5u);
        EXPECT_EQ(rd32(kS1 + 20), 0x00382100u);
        // Each try enters and leaves on its own, so an eviction followed by a retry counts two.
        EXPECT_EQ(leave.calls.size(), evicted ? 2u : 1u);
    }
}

// The runtime comes as a stack argument here, not in ecx. The flag 0x20000000 is added to the
// caller's, so 0x41 becomes 0x20000041.
TEST_F(VoicePool, DirectEntryTakesAnUnpooledVoice) {
    for (uint32_t taken : {0u, 0x80004005u}) {
        for (uint32_t reset_result : {0u, 0x8007000Eu}) {
            SCOPED_TRACE(testing::Message() << taken << " " << reset_result);
            FakeFn take_fn(0x00134EAE, 12), reset(0x0013705F, 0);
            take_fn.body([&](const FakeCall& c) {
                // Written even when the take refuses, so the last check proves that such a value
                // doesn't stay in the caller's cell.
                wr32(c.arg(2), kIdle1);
                g_eax = taken;
            });
            reset.returns_eax(reset_result);
            wr32(kOut, 0xA5A5A5A5);
            const uint32_t result =
                GuestCall(0x0013563E).args({kRuntime, 0x41, kOut}).pops(12).result(Result::Eax).run().eax;
            // A refused take ends the call with its own code and no reset; otherwise the reset's
            // result is the answer.
            EXPECT_EQ(result, taken != 0 ? taken : reset_result);
            ASSERT_EQ(take_fn.calls.size(), 1u);
            EXPECT_EQ(take_fn.calls[0].ecx, kRuntime);
            EXPECT_EQ(take_fn.calls[0].arg(0), 0x20000041u);
            EXPECT_EQ(take_fn.calls[0].arg(1), 1u);
            EXPECT_EQ(reset.calls.size(), taken == 0 ? 1u : 0u);
            EXPECT_EQ(rd32(kOut), result == 0 ? kIdle1 : 0xA5A5A5A5u);
        }
    }
}

}  // namespace
