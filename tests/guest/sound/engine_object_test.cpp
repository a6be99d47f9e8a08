// The engine object: construction, teardown, the channel pool's release.
#include <gtest/gtest.h>

#include "engine_bench.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

class SoundEngineObject : public EngineBench {};

// stack[record.position] = record for every record, and the taken ones first.
void expect_pool_invariant() {
    for (uint32_t n = 0; n < pool::kChannelCount; n++) {
        const uint32_t record = channel_record(n);
        const uint32_t position = rd32(record + channel::kPosition);
        ASSERT_LT(position, pool::kChannelCount);
        EXPECT_EQ(rd32(stack_entry(position)), record) << "record " << n;
    }
}

TEST_F(SoundEngineObject, FreshEngine) {
    EXPECT_EQ(rd32(kEngine), kEngineVtable);
    EXPECT_EQ(rd32(kPool + pool::kVtableWord), kPoolVtable);
    EXPECT_EQ(rd32(kPool + pool::kTaken), 0u);
    EXPECT_EQ(rd32(kPool + pool::kCapacity), 48u);
    for (uint32_t n = 0; n < pool::kChannelCount; n++) {
        EXPECT_EQ(rd32(channel_record(n) + channel::kId), n);
        EXPECT_EQ(rd32(channel_record(n) + channel::kPosition), n);
        EXPECT_EQ(rd32(stack_entry(n)), channel_record(n));
    }
    for (uint32_t k = 0; k < engine::kVolumeCount; k++)
        EXPECT_EQ(static_cast<int32_t>(rd32(kEngine + engine::kVolumes + 4 * k)), -10000);
    EXPECT_EQ(static_cast<int32_t>(rd32(kEngine + engine::kEnvironment)), -1);
}

TEST_F(SoundEngineObject, ConstructorClearsItsFieldsAndLeavesTheOthers) {
    // Dirty the whole object, then build it again: the fields the constructor
    // writes come back, the sound table (+0x78) and the parameters (+0x10) stay.
    for (uint32_t a = kEngine; a < kEngine + kEngineBytes; a += 4) wr32(a, 0x5A5A5A5A);
    GuestCallResult r = GuestCall(0x000EA820).ecx(kEngine).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, kEngine);
    EXPECT_EQ(rd32(kEngine + engine::kSoundTable), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(kEngine + 0x10), 0x5A5A5A5Au);
    EXPECT_EQ(rd8(kEngine + engine::kVerbose), 0u);
    EXPECT_EQ(rd8(kEngine + engine::kVerbose + 1), 0x5Au);
    for (uint32_t a : {engine::kDirectSound, engine::kStreamContext, engine::kWorkBlock, engine::kIdListBlock,
                       engine::kStreaming + 12, engine::kSixWords, engine::kWaveBankPath + 252, engine::kHeldMusic, engine::kHeldMusicB, engine::kMusicQueue, engine::kMusicQueueCount - 4,
                       engine::kMusicQueueCount, engine::kRampQueue, engine::kRampQueueCount - 4,
                       engine::kRampQueueCount, engine::kReverbLevel, engine::kCounter + 4, engine::kWholeScaled})
        EXPECT_EQ(rd32(kEngine + a), 0u) << std::hex << a;
    EXPECT_EQ(rd8(kEngine + engine::kMusicHold), 0u);
    EXPECT_EQ(rd8(kEngine + engine::kMusicHold + 1), 0x5Au);
    EXPECT_EQ(rd8(kEngine + engine::kDirect), 0u);
    EXPECT_EQ(rd8(kEngine + engine::kPaused), 0u);
    expect_pool_invariant();
}

TEST_F(SoundEngineObject, TeardownPutsBackTheVtables) {
    wr32(kEngine, 0x11111111);
    wr32(kPool, 0x22222222);
    GuestCall(0x000EA960).ecx(kEngine).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kEngine), kEngineVtable);
    EXPECT_EQ(rd32(kPool), kPoolVtable);
}

// The deleting destructors free through the runtime only for bit 0 of the flags.
TEST_F(SoundEngineObject, DeletingDestructorsFreeOnlyForBitZero) {
    struct Case {
        uint32_t address, flags;
        bool frees;
    };
    for (const Case c : {Case{0x000EBEF0, 0, false}, Case{0x000EBEF0, 1, true}, Case{0x000EBEF0, 2, false},
                         Case{0x000EB610, 0, false}, Case{0x000EB610, 1, true}, Case{0x000EB610, 2, false}}) {
        FakeFn free_block(0x000FFDE6, 0);
        free_block.args(1);
        const uint32_t self = c.address == 0x000EBEF0 ? kEngine : kPool;
        wr32(kEngine, 0);
        wr32(kPool, 0);
        GuestCallResult r = GuestCall(c.address).ecx(self).args({c.flags}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, self);
        EXPECT_EQ(rd32(kPool), kPoolVtable);
        EXPECT_EQ(rd32(kEngine), c.address == 0x000EBEF0 ? kEngineVtable : 0u);
        ASSERT_EQ(free_block.calls.size(), c.frees ? 1u : 0u) << std::hex << c.address << " flags " << c.flags;
        if (c.frees) { EXPECT_EQ(free_block.calls[0].arg(0), self); }
    }
}

TEST_F(SoundEngineObject, ReleaseKeepsTheTakenChannelsFirst) {
    auto release = [](uint32_t record) {
        return GuestCall(0x000EB630).ecx(kPool).args({record}).pops(4).result(Result::Eax).run().eax;
    };
    // Null, or any channel while none is taken: nothing changes.
    EXPECT_EQ(release(0), 0u);
    EXPECT_EQ(release(channel_record(3)), channel_record(3));
    EXPECT_EQ(rd32(kPool + pool::kTaken), 0u);
    expect_pool_invariant();
    for (int k = 0; k < 5; k++) take_channel();
    EXPECT_EQ(release(0), 0u);
    EXPECT_EQ(rd32(kPool + pool::kTaken), 5u);
    // The last taken one: only taken falls.
    EXPECT_EQ(release(channel_record(4)), channel_record(4));
    EXPECT_EQ(rd32(kPool + pool::kTaken), 4u);
    EXPECT_EQ(rd32(stack_entry(4)), channel_record(4));
    expect_pool_invariant();
    // A middle one swaps with the last taken.
    EXPECT_EQ(release(channel_record(1)), channel_record(1));
    EXPECT_EQ(rd32(kPool + pool::kTaken), 3u);
    EXPECT_EQ(rd32(stack_entry(1)), channel_record(3));
    EXPECT_EQ(rd32(stack_entry(3)), channel_record(1));
    EXPECT_EQ(rd32(channel_record(1) + channel::kBuffer), buffer(1));
    EXPECT_EQ(rd32(channel_record(1) + channel::kId), 1u);
    expect_pool_invariant();
    // Released twice: the second time it is already free (position 3, taken
    // 3) and nothing moves, so no playing channel lands in the free part.
    EXPECT_EQ(release(channel_record(1)), channel_record(1));
    EXPECT_EQ(rd32(kPool + pool::kTaken), 3u);
    EXPECT_EQ(rd32(stack_entry(2)), channel_record(2));
    EXPECT_EQ(rd32(stack_entry(3)), channel_record(1));
    expect_pool_invariant();
}

TEST_F(SoundEngineObject, SmallRoutines) {
    // The list node constructor zeroes exactly three dwords.
    const uint32_t node = heap(16);
    for (uint32_t k = 0; k < 4; k++) wr32(node + 4 * k, 0x77);
    EXPECT_EQ(GuestCall(0x000EB600).ecx(node).pops(0).result(Result::Eax).run().eax, node);
    EXPECT_EQ(rd32(node), 0u);
    EXPECT_EQ(rd32(node + 8), 0u);
    EXPECT_EQ(rd32(node + 12), 0x77u);
    // Direct flag cleared, the next byte kept.
    wr8(kEngine + engine::kDirect, 1);
    wr8(kEngine + engine::kDirect + 1, 1);
    GuestCall(0x000EB440).ecx(kEngine).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kEngine + engine::kDirect), 0u);
    EXPECT_EQ(rd8(kEngine + engine::kDirect + 1), 1u);
    // The pass-through answers what the library's work routine answers.
    FakeFn work(0x0012A146, 0);
    work.returns_eax(0x1234);
    EXPECT_EQ(GuestCall(0x000EA980).pops(0).result(Result::Eax).run().eax, 0x1234u);
    EXPECT_EQ(work.calls.size(), 1u);
}

}  // namespace
