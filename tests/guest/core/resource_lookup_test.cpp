// Resource lookup by id, the character spawner, the marker kind, character
// groups and the kind handed on to the emitter code, on the level bench.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "guest/core/level_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives guest routines that search a record's resource buckets, build objects from what they find
// and link new characters into that record, then checks return values, recorded calls and the
// guest memory left behind. The fixtures stack up: the lookup cases run on the bare bench, the
// spawner adds a fake allocator and constructor, and the marker adds fakes for its own callees.
// The character group fakes the spawner itself, so its cases decide which members fail. Fakes have
// to be in place before a GuestCall enters the routine that reaches them.
class ResourceLookup : public LevelBench {
protected:
    // Each set bit of the mask selects the bucket of that number, so 0x88 searches buckets 3 and
    // 7. The answer is the registered address, or 0 when nothing matches.
    uint32_t find(uint32_t mask, uint32_t id) {
        return GuestCall(0x000F5530).ecx(record()).args({mask, id}).pops(8).result(Result::Eax).run().eax;
    }
};

TEST_F(ResourceLookup, FindsByBucketThenListOrder) {
    const uint32_t in3 = resource(0x42), in7 = resource(0x42), older = resource(0x50), newer = resource(0x50);
    // Bucket 7 is filled before bucket 3 on purpose: a search going by age instead of bucket
    // number would answer in7 for mask 0x88.
    register_node(in7, 7);
    register_node(in3, 3);
    register_node(older, 2);
    register_node(newer, 2);
    // Bucket 0 registers a node 4 bytes into its resource. The lookup returns that node
    // unadjusted, so taking the 4 off is left to the caller.
    const uint32_t node0 = resource_node_at_4(0x60);
    register_node(node0, 0);
    struct Case {
        // A match needs both the bucket bit and the id: mask 0x04 with id 0x42 wants 0 because
        // that id sits only in buckets 3 and 7.
        uint32_t mask, id, want;
    } cases[] = {
        {0x88, 0x42, in3},   // lowest bucket first
        {0x80, 0x42, in7},   {0x04, 0x50, newer},  // nearest the head
        {0x0D, 0x60, node0}, {0x04, 0x42, 0},      {0xFFFFFFFF, 0x99, 0},
        {0x02, 0x42, 0},  // an empty bucket
    };
    for (const Case& c : cases) EXPECT_EQ(find(c.mask, c.id), c.want) << std::hex << c.mask << " " << c.id;
}

// Runs the spawner with the real bucket lookup and fakes only allocation, construction and the
// virtual call that follows.
class CharacterSpawner : public ResourceLookup {
protected:
    void SetUp() override {
        ResourceLookup::SetUp();
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        // The block is 1344 bytes whatever size the guest asks for, so the marker cases, which ask
        // for 416, can share this fake.
        pool_->args(1).body([this](const FakeCall&) { g_eax = pool_fails_ ? 0 : heap(pool_bytes_ = 1344); });
        construct_ = std::make_unique<FakeFn>(0x00082C10, 0);
        // The spawner makes a virtual call on the new object, so the fake constructor must leave a
        // table pointer at offset 0. Byte offset 0xD0 is entry 52 (0xD0 / 4). The body reads
        // slot52_ only when it runs, which is why that fake may be created afterwards.
        construct_->body([this](const FakeCall& c) {
            wr32(c.ecx, heap(0x100));
            FakeVtable(rd32(c.ecx)).slot(0xD0, *slot52_);
        });
        slot52_ = std::make_unique<FakeFn>(0, 4);
    }
    // The ids are for buckets 2, 3 and 0, in that order.
    uint32_t spawn(uint32_t id2, uint32_t id3, uint32_t id0) {
        return GuestCall(0x000F5310).ecx(record()).args({id2, id3, id0}).pops(12).result(Result::Eax).run().eax;
    }
    std::unique_ptr<FakeFn> pool_, construct_, slot52_;
    bool pool_fails_ = false;
    uint32_t pool_bytes_ = 0;
};

TEST_F(CharacterSpawner, FitsTheThreeResourcesAndStartsTheCharacter) {
    const uint32_t r2 = resource(0x21), r3 = resource(0x31), n0 = resource_node_at_4(0x01);
    register_node(r2, 2);
    register_node(r3, 3);
    register_node(n0, 0);
    const uint32_t c = spawn(0x21, 0x31, 0x01);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(pool_->calls.at(0).arg(0), 1344u);
    EXPECT_EQ(construct_->calls.at(0).ecx, c);
    // The fields do not follow the argument order: the first id lands at 0x450, the second at
    // 0x44C and the third at 0x454.
    EXPECT_EQ(rd32(c + 0x450), r2);
    EXPECT_EQ(rd32(c + 0x44C), r3);
    EXPECT_EQ(rd32(c + 0x454), n0 - 4) << "the resource, not its node";
    EXPECT_EQ(rd32(c + 0x114), 28u);
    ASSERT_EQ(slot52_->calls.size(), 1u);
    EXPECT_EQ(slot52_->calls[0].ecx, c);
    EXPECT_EQ(slot52_->calls[0].arg(0), 1u);
    // Missing resources leave 0.
    const uint32_t d = spawn(0x99, 0x31, 0x98);
    EXPECT_EQ(rd32(d + 0x450), 0u);
    EXPECT_EQ(rd32(d + 0x44C), r3);
    // A bucket 0 miss has to be tested before the node offset is removed; 0 - 4 would leave
    // 0xFFFFFFFC here.
    EXPECT_EQ(rd32(d + 0x454), 0u);
}

TEST_F(CharacterSpawner, NoPoolMemoryReturnsZeroAndTouchesNothing) {
    pool_fails_ = true;
    EXPECT_EQ(spawn(1, 2, 3), 0u);  // and nothing written through the null block: guest page 0 traps
    EXPECT_TRUE(construct_->calls.empty());
    EXPECT_TRUE(slot52_->calls.empty());
}

class MarkerKind : public CharacterSpawner {
protected:
    void SetUp() override {
        CharacterSpawner::SetUp();
        marker_construct_ = std::make_unique<FakeFn>(0x00089260, 0);
        set_resource_ = std::make_unique<FakeFn>(0x000892E0, 12);
        set_slot_ = std::make_unique<FakeFn>(0x00089310, 8);
        checkpoint_ = std::make_unique<FakeFn>(0x000D24E0, 0);
        // Only the first word of this record matters to the cases: it is compared with the
        // checkpoint word of the body.
        checkpoint_record_ = heap(16);
        wr32(checkpoint_record_, 0x7C);
        checkpoint_->returns_eax(checkpoint_record_);
    }
    // Body words are 4 bytes apart: flag at 0, checkpoint at 4, mode at 0x20, r6 at 0x28 and the
    // slot ids from 0x2C. The filler values differ from each other, so a copy from the wrong
    // offset shows.
    uint32_t body_record(uint32_t flag, uint32_t checkpoint, uint32_t mode, uint32_t r6, uint32_t s0, uint32_t s1,
                         uint32_t s2) {
        return placement(9, "mk", {flag, checkpoint, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, mode, 0, r6, s0, s1, s2,
                                   0x38, 0x3C});
    }
    uint32_t run(uint32_t rec, uint32_t key) {
        return GuestCall(0x000F5810).ecx(record()).args({rec, key}).pops(8).result(Result::Eax).run().eax;
    }
    std::unique_ptr<FakeFn> marker_construct_, set_resource_, set_slot_, checkpoint_;
    uint32_t checkpoint_record_ = 0;
};

TEST_F(MarkerKind, ObjectFieldsResourcesAndSlots) {
    const uint32_t r6 = resource(0x66), r7 = resource(0x77), r9 = resource(0x99);
    register_node(r6, 6);
    register_node(r7, 7);
    register_node(r9, 9);
    const uint32_t rec = body_record(0, 0, 0, 0x66, 0x77, 0x88, 0x99);
    // The word at rec + 4 is an offset counted from rec + 8, not from the start of the record.
    const uint32_t body = rec + 8 + rd32(rec + 4);
    wr32(0x1D8000, 0xFFFFFFFF);
    const uint32_t o = run(rec, 0x4321);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(pool_->calls.at(0).arg(0), 416u);
    EXPECT_EQ(marker_construct_->calls.at(0).ecx, o);
    EXPECT_EQ(rd32(o + 0x18), rec + 8);
    EXPECT_EQ(rd32(o + 0x14), 0x4321u);
    EXPECT_EQ(rd32(o + 0x114), 9u);
    // The second argument is the address of body word 0x3C, while the third is the value held in
    // word 0x38.
    EXPECT_EQ(set_resource_->calls.at(0).args, (std::vector<uint32_t>{r6, body + 0x3C, 0x38}));
    EXPECT_EQ(set_resource_->calls.at(0).ecx, o);
    ASSERT_EQ(set_slot_->calls.size(), 2u) << "slot 1's resource is missing";
    EXPECT_EQ(set_slot_->calls[0].args, (std::vector<uint32_t>{r7, 0}));
    // A missing resource does not shift the later ones: 0x88 is unregistered, and 0x99 still goes
    // to slot 2.
    EXPECT_EQ(set_slot_->calls[1].args, (std::vector<uint32_t>{r9, 2}));
    EXPECT_EQ(rd32(0x1D8000), 0xFFFFFFFFu) << "no marker flag: the block is untouched";
    EXPECT_TRUE(checkpoint_->calls.empty());
    EXPECT_EQ(rd32(0x8D2488), 0u);
}

TEST_F(MarkerKind, MarkerBlockAndCheckpointMatch) {
    struct Case {
        uint32_t mode, checkpoint;
        // Bits 1 and 2 are cleared first, then bit 2 is set again if the mode's bit 0 is set: all
        // ones becomes 0xFFFFFFFD for mode 1 and 0xFFFFFFF9 for mode 0.
        uint32_t flags, stored;
    } cases[] = {
        {1, 0x7C, (0xFFFFFFFFu & ~6u) | 4u, 1},
        {0, 0x7D, 0xFFFFFFFFu & ~6u, 0},
    };
    for (const Case& c : cases) {
        // Both words outlive a run, so without this reset the object stored by the first case
        // would still be there in the second.
        wr32(0x8D2488, 0);
        wr32(0x1D8000, 0xFFFFFFFF);
        // Or-ing in 0xFE sets the other bits of the low byte, leaving bit 0 as the only difference
        // between the two modes.
        const uint32_t rec = body_record(1, c.checkpoint, c.mode | 0xFE, 0, 0, 0, 0);
        const uint32_t body = rec + 8 + rd32(rec + 4);
        const uint32_t o = run(rec, 1);
        EXPECT_EQ(rd32(0x1D8000), c.flags);
        // The block receives two addresses inside the body, then two values copied from body +
        // 0x10 and body + 0x1C.
        EXPECT_EQ(rd32(0x1D8008), body + 0x08);
        EXPECT_EQ(rd32(0x1D800C), body + 0x14);
        EXPECT_EQ(rd32(0x1D8010), 0x13u);
        EXPECT_EQ(rd32(0x1D8014), 0x16u);
        EXPECT_EQ(rd32(0x8D2488), c.stored ? o : 0u);
        EXPECT_EQ(set_resource_->calls.back().arg(0), 0u) << "no bucket-6 resource";
    }
    // No checkpoint record: no match, and nothing read at address 0 (guest
    // page 0 traps).
    checkpoint_->returns_eax(0);
    // Checkpoint 0x7C equals the first word of the usual record, so only the null answer can
    // prevent the match.
    run(body_record(1, 0x7C, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(rd32(0x8D2488), 0u);
}

TEST_F(MarkerKind, NoPoolMemoryReturnsZeroWithNoOtherEffect) {
    pool_fails_ = true;
    wr32(0x1D8000, 0x5);
    EXPECT_EQ(run(body_record(1, 0x7C, 1, 0, 0, 0, 0), 1), 0u);
    EXPECT_EQ(rd32(0x1D8000), 0x5u);
    EXPECT_TRUE(marker_construct_->calls.empty());
    EXPECT_TRUE(set_resource_->calls.empty());  // and nothing written at 0x18: guest page 0 traps
}

class CharacterGroup : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        slot_ = std::make_unique<FakeFn>(0x00089CB0, 0);
        // The last two arguments point at three-word vectors, so they are checked while the call
        // is running. The first and last word of each are compared with the record's.
        slot_->args(4).returns_eax(7).body([](const FakeCall& c) {
            EXPECT_EQ(rd32(c.arg(2)), 0x18u);
            EXPECT_EQ(rd32(c.arg(2) + 8), 0x1Au);
            EXPECT_EQ(rd32(c.arg(3)), 0x24u);
            EXPECT_EQ(rd32(c.arg(3) + 8), 0x26u);
        });
        spawn_ = std::make_unique<FakeFn>(0x000F5310, 12);
        join_ = std::make_unique<FakeFn>(0x00089D50, 0);
        join_->args(2);
    }
    uint32_t group(uint32_t kind, int32_t count, std::vector<uint32_t> answers) {
        spawn_->body([this, answers](const FakeCall&) {
            // The call is already recorded when the body runs, so size() - 1 is its own index.
            // Calls past the end of answers get 0, a failed spawn.
            const size_t n = spawn_->calls.size() - 1;
            g_eax = n < answers.size() ? answers[n] : 0;
        });
        const uint32_t rec = placement(kind, "g", {0, 0, 0, 0x21, 0x31, 0x01, 0x18, 0x19, 0x1A, 0x24, 0x25, 0x26, 1,
                                                   static_cast<uint32_t>(count)});
        return GuestCall(0x000F5A70).ecx(record()).args({rec, 5}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t character(uint32_t id) {
        const uint32_t c = heap(0x500);
        wr32(c + 20, id);
        return c;
    }
    std::unique_ptr<FakeFn> slot_, spawn_, join_;
};

TEST_F(CharacterGroup, SpawnsCountMembersAndAddsThemUnderTheKind) {
    const uint32_t a = character(0x901), c = character(0x903);
    EXPECT_EQ(group(4, 3, {a, 0, c}), 0u);
    ASSERT_EQ(spawn_->calls.size(), 3u);
    EXPECT_EQ(spawn_->calls[0].args, (std::vector<uint32_t>{0x21, 0x31, 0x01}));
    EXPECT_EQ(spawn_->calls[0].ecx, record());
    EXPECT_EQ(slot_->calls.at(0).arg(0), 1u);
    // The group is asked for the full count of 3, before it is known that one member will fail.
    EXPECT_EQ(slot_->calls.at(0).arg(1), 3u);
    ASSERT_EQ(join_->calls.size(), 2u) << "the failed member is skipped";
    EXPECT_EQ(join_->calls[0].args, (std::vector<uint32_t>{7, a}));
    EXPECT_EQ(join_->calls[1].args, (std::vector<uint32_t>{7, c}));
    // New characters go to the front of the kind's list. The head holds the object's address, but
    // the link at +16 holds the address of the next object's link word, with 0 at the end.
    EXPECT_EQ(rd32(record() + 4 * 4), c);
    EXPECT_EQ(rd32(c + 16), a + 16);
    EXPECT_EQ(rd32(a + 16), 0u);
    EXPECT_EQ(rd16(record() + WorldStep::kCount), 2u);
    // The table entry comes from the low bits of the id at +20: 0x901 is found at entry 0x101,
    // without its 0x800 bit.
    EXPECT_EQ(rd32(record() + WorldStep::kSlots + 4 * 0x101), a);
    EXPECT_EQ(rd32(record() + WorldStep::kSlots + 4 * 0x103), c);
}

TEST_F(CharacterGroup, CountsOfZeroAndBelowAndKind33) {
    // The count is compared as signed: -1 spawns nobody, yet it still reaches the group routine as
    // 0xFFFFFFFF.
    for (int32_t count : {0, -1}) {
        group(4, count, {});
        EXPECT_TRUE(spawn_->calls.empty()) << count;
        EXPECT_EQ(slot_->calls.back().arg(1), static_cast<uint32_t>(count));
    }
    const uint32_t a = character(0x905);
    // Kind 33 spawns and joins its member like kind 4 but leaves the record's count alone.
    group(33, 1, {a});
    EXPECT_EQ(spawn_->calls.size(), 1u);
    EXPECT_EQ(join_->calls.size(), 1u);
    EXPECT_EQ(rd16(record() + WorldStep::kCount), 0u) << "spawned, not added";
}

TEST_F(ResourceLookup, EmitterKindOnlyWhenTheBodyStartsWithZero) {
    FakeFn emitter(0x000F4FA0, 4);
    const uint32_t build = placement(24, "e", {0, 0xE1}), skip = placement(24, "e", {1, 0xE1});
    EXPECT_EQ(GuestCall(0x000F5B90).args({build, 1}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000F5B90).args({skip, 1}).pops(8).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(emitter.calls.size(), 1u);
    // The emitter gets the address of the word after the leading zero, here the one holding 0xE1.
    EXPECT_EQ(emitter.calls[0].arg(0), build + 8 + rd32(build + 4) + 4);
}

}  // namespace
