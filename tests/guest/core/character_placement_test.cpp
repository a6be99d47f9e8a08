// The character factory on the level bench: class, checkpoint, resource
// links, identity and slots, and the brain set-ups chosen by the image's
// tables.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "guest/core/level_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the character factory on hand-built placement records and checks the block it returns, the
// sizes it asked for and the calls it made. record_of() lays out a record from a Body, and run()
// passes it with a key and gives back eax, the new character or 0. The brain set-up is picked in
// two steps: the byte at kSetupByKind + kind - 1 is an index into the target words at
// kSetupTargets. SetUp points kinds 1 to 23 at set-up D, which makes no brain, so a test that
// wants one calls set_up_kind() before run().
const uint32_t kSetupByKind = 0xF3A9C, kSetupTargets = 0xF3A8C;
const uint32_t kSetupA = 0xF38AD, kSetupB = 0xF393B, kSetupC = 0xF39E0, kSetupD = 0xF3A80;

class CharacterPlacement : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        fakes_ = std::make_unique<PlacementFakes>([this](uint32_t n) { return heap(n); });
        // The constructors leave marks the factory must keep.
        auto marks = [](const FakeCall& c) {
            // Each mark is a value the tests can recognise later, so a word the factory left alone
            // differs from one it cleared or replaced.
            wr32(c.ecx + 0x458, 0x458);
            wr32(c.ecx + 0x45C, 0x45C);
            wr32(c.ecx + 0x2F8, 0x2F8);
            // These two have many bits set, so a set-up that changes only some bits shows it:
            // set-up A turns 0xF6 into 0xF1 and 0xFF into 0xFB.
            wr32(c.ecx + 0x49C, 0xF6);
            wr32(c.ecx + 0x110, 0xFF);
        };
        subclass_ = &fakes_->constructor(0x000877D0, 0, marks);
        base_ = &fakes_->constructor(0x00082C10, 0, marks);
        brain_ = std::make_unique<FakeFn>(0x000549A0, 0);
        brain_->body([this](const FakeCall& c) {
            // The current order is an index kept in one byte. An index of -1 is stored as 0xFF, so
            // the factory has to read it back as signed.
            wr8(c.ecx + 0x238, static_cast<uint8_t>(current_order_));
            // Orders are 120 bytes apart from 0x150. Both words get junk, so the values the set-up
            // stores there can't be mistaken for leftovers.
            wr32(c.ecx + 0x150 + 120 * current_order_, 0xFFFFFFF0);
            wr32(c.ecx + 0x154 + 120 * current_order_, 0x77);
        });
        attach_ = std::make_unique<FakeFn>(0x00053960, 4);
        checkpoint_ = std::make_unique<FakeFn>(0x000D24E0, 0);
        checkpoint_record_ = heap(16);
        // The record's first word is the current checkpoint's id, equal to Body's default, so a
        // kind 1 character is made unless a test changes one of them.
        wr32(checkpoint_record_, 0x5C);
        checkpoint_->returns_eax(checkpoint_record_);
        // Targets in an order of their own: the code must follow the table.
        ImagePlanter().words(kSetupTargets, {kSetupC, kSetupD, kSetupA, kSetupB});
        for (uint32_t kind = 1; kind <= 23; kind++) wr8(kSetupByKind + kind - 1, 1);  // D
    }

    // A character record: position, orientation, the five ids, class, the
    // kind word and the checkpoint id.
    struct Body {
        // The defaults take the plain path: class 95 uses the base constructor, and id0b and id0c
        // of 0 leave the two optional links unnamed.
        uint32_t id2 = 0x200, id3 = 0x300, id0a = 0x10, id0b = 0, id0c = 0, cls = 95, word = 0x52, checkpoint = 0x5C;
    };
    uint32_t record_of(uint32_t kind, const Body& b) {
        // The first seven words are the floats 0.0 to 6.0, all different, so swapped components
        // would show.
        return placement(kind, "hero", {0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000, 0x40C00000,
                                        b.id2, b.id3, b.id0a, b.id0b, b.id0c, b.cls, b.word, b.checkpoint});
    }
    uint32_t run(uint32_t rec, uint32_t key = 0x1234, uint32_t address = 0x000F3430) {
        return GuestCall(address).ecx(record()).args({rec, key}).pops(8).result(Result::Eax).run().eax;
    }
    void set_up_kind(uint32_t kind, uint32_t target) {
        // The inverse of the planted order C, D, A, B. For set-up B, which is 1, so index 3 goes
        // into the kind's byte. An address other than A, B or C counts as D.
        const uint32_t index[] = {2, 3, 0, 1};  // A, B, C, D in the planted table
        const uint32_t which = target == kSetupA ? 0 : target == kSetupB ? 1 : target == kSetupC ? 2 : 3;
        wr8(kSetupByKind + kind - 1, static_cast<uint8_t>(index[which]));
    }

    std::unique_ptr<PlacementFakes> fakes_;
    // Both point at fakes owned by fakes_ and are valid only as long as it lives.
    FakeFn *subclass_ = nullptr, *base_ = nullptr;
    std::unique_ptr<FakeFn> brain_, attach_, checkpoint_;
    uint32_t checkpoint_record_ = 0;
    // Read by the brain constructor's fake when it runs, so it must be set before run().
    int32_t current_order_ = 0;
};

TEST_F(CharacterPlacement, ClassPicksSizeAndConstructor) {
    struct Case {
        uint32_t cls, bytes;
        bool subclass;
    } cases[] = {{94, 1376, true}, {95, 1344, false}, {11, 1376, true}, {0, 1344, false}};
    for (const Case& c : cases) {
        Body b;
        b.cls = c.cls;
        // The fakes gather calls over the whole loop, so each case compares with the counts taken
        // before its own run.
        const size_t sub = subclass_->calls.size(), base = base_->calls.size();
        const uint32_t ch = run(record_of(4, b));
        ASSERT_NE(ch, 0u);
        // The last request is the character's own, because set-up D asks for no brain after it.
        EXPECT_EQ(fakes_->sizes.back(), c.bytes) << c.cls;
        FakeFn& made = c.subclass ? *subclass_ : *base_;
        ASSERT_EQ(made.calls.size(), (c.subclass ? sub : base) + 1) << c.cls;
        EXPECT_EQ(made.calls.back().ecx, ch);
        EXPECT_EQ((c.subclass ? base_ : subclass_)->calls.size(), c.subclass ? base : sub);
    }
}

TEST_F(CharacterPlacement, KindOneOnlyForTheCurrentCheckpoint) {
    Body b;
    EXPECT_NE(run(record_of(1, b)), 0u);
    b.checkpoint = 0x5D;
    const size_t asked = fakes_->sizes.size();
    EXPECT_EQ(run(record_of(1, b)), 0u);
    EXPECT_EQ(fakes_->sizes.size(), asked) << "nothing allocated";
    EXPECT_EQ(checkpoint_->calls.size(), 2u);
    // Without a checkpoint record no id matches.
    checkpoint_->returns_eax(0);
    // An id of 0 must not match a missing record as if that record's id were 0.
    b.checkpoint = 0;
    EXPECT_EQ(run(record_of(1, b)), 0u);
    // Other kinds never ask.
    run(record_of(2, b));
    // Three runs of kind 1 asked once each; the run of kind 2 added nothing.
    EXPECT_EQ(checkpoint_->calls.size(), 3u);
}

TEST_F(CharacterPlacement, KindWordOnlyForKindsThreeAndTwentyThree) {
    for (auto [kind, want] : {std::pair{3u, 0x52u}, std::pair{23u, 0x52u}, std::pair{4u, 0x2F8u}}) {
        const uint32_t ch = run(record_of(kind, Body{}));
        // Kind 4 keeps the constructor's mark, which shows the record's word was not stored.
        EXPECT_EQ(rd32(ch + 0x2F8), want) << kind;
    }
}

TEST_F(CharacterPlacement, ResourceLinks) {
    const uint32_t r2 = resource(0x200), r3 = resource(0x300), other2 = resource(0x201);
    const uint32_t a = resource_node_at_4(0x10), b = resource_node_at_4(0x11), c = resource_node_at_4(0x12);
    const uint32_t zero = resource_node_at_4(0);
    // Shares list 2 with the wanted resource under another id, so the search has to compare ids
    // and can't take whichever entry comes first.
    register_node(other2, 2);
    register_node(r2, 2);
    register_node(r3, 3);
    for (uint32_t n : {a, b, c, zero}) register_node(n, 0);

    Body all;
    all.id0b = 0x11;
    all.id0c = 0x12;
    uint32_t ch = run(record_of(4, all));
    EXPECT_EQ(rd32(ch + 0x450), r2);
    EXPECT_EQ(rd32(ch + 0x44C), r3);
    EXPECT_EQ(rd32(ch + 0x454), a - 4) << "the resource, not its node";
    EXPECT_EQ(rd32(ch + 0x458), b - 4);
    EXPECT_EQ(rd32(ch + 0x45C), c - 4);

    // Unnamed optional ids leave the constructor's words; unmatched ids store
    // 0; an id of 0 is still searched in the first three.
    Body none;
    none.id2 = 0x999;
    none.id3 = 0x998;
    none.id0a = 0;
    ch = run(record_of(4, none));
    EXPECT_EQ(rd32(ch + 0x450), 0u);
    EXPECT_EQ(rd32(ch + 0x44C), 0u);
    EXPECT_EQ(rd32(ch + 0x454), zero - 4) << "bucket 0 walked for id 0";
    EXPECT_EQ(rd32(ch + 0x458), 0x458u);
    EXPECT_EQ(rd32(ch + 0x45C), 0x45Cu);
    // A named optional id that matches nothing overwrites the constructor's mark with 0, unlike an
    // unnamed one.
    none.id0b = 0x77;
    ch = run(record_of(4, none));
    EXPECT_EQ(rd32(ch + 0x458), 0u);
}

TEST_F(CharacterPlacement, IdentityAndSlots) {
    const uint32_t rec = record_of(7, Body{});
    const uint32_t ch = run(rec, 0xABC);
    EXPECT_EQ(rd32(ch + 20), 0xABCu);
    // The character keeps an address 8 bytes into the record itself, so it depends on the record
    // staying in place.
    EXPECT_EQ(rd32(ch + 24), rec + 8);
    EXPECT_EQ(rd32(ch + 0x114), 7u);
    // Stops the test if the helper fails, before calls[0] is read from a list that may be empty.
    ASSERT_NO_FATAL_FAILURE(fakes_->expect_placed(ch));
    EXPECT_EQ(fakes_->position.calls[0].ecx, ch);
    EXPECT_EQ(fakes_->anchor_a.calls[0].ecx, ch);
    EXPECT_TRUE(brain_->calls.empty()) << "set-up D makes no brain";
}

TEST_F(CharacterPlacement, BrainSetUps) {
    struct Case {
        uint32_t target;
        int32_t current;
        uint32_t mode, awake, order, flags;
    } cases[] = {
        {kSetupA, 0, 0xF1, 1, 4, 0xFB},
        {kSetupB, 1, 0xF0, 0, 3, 0xFF},
        {kSetupC, -1, 0xF0, 0, 3, 0xFB},
    };
    for (const Case& c : cases) {
        set_up_kind(5, c.target);
        current_order_ = c.current;
        const size_t made = fakes_->blocks.size();
        const uint32_t ch = run(record_of(5, Body{}));
        ASSERT_NE(ch, 0u);
        // Two requests per run, first the character and then its brain, so the last block is the
        // brain.
        ASSERT_EQ(fakes_->blocks.size(), made + 2);
        const uint32_t brain = fakes_->blocks.back();
        EXPECT_EQ(fakes_->sizes.back(), 576u);
        ASSERT_FALSE(brain_->calls.empty());
        EXPECT_EQ(brain_->calls.back().ecx, brain);
        EXPECT_EQ(brain_->calls.back().edi, 0u) << "the brain's constructor expects edi 0";
        EXPECT_EQ(rd32(ch + 0x494), brain);
        EXPECT_EQ(rd32(ch + 0x49C), c.mode) << std::hex << c.target;
        ASSERT_FALSE(attach_->calls.empty());
        EXPECT_EQ(attach_->calls.back().ecx, brain);
        EXPECT_EQ(attach_->calls.back().arg(0), ch);
        EXPECT_EQ(rd8(brain + 0x118), c.awake) << std::hex << c.target;
        // The product is signed before the cast, so index -1 wraps to a subtraction: 0x150 - 120 =
        // 0xD8 into the brain.
        const uint32_t order = brain + 0x150 + static_cast<uint32_t>(120 * c.current);
        EXPECT_EQ(rd32(order), c.order) << std::hex << c.target;
        EXPECT_EQ(rd32(order + 4), 0u);
        EXPECT_EQ(rd32(ch + 0x110), c.flags) << std::hex << c.target;
    }
    // D and kinds beyond the table: no brain.
    const size_t brains = brain_->calls.size();
    set_up_kind(5, kSetupD);
    run(record_of(5, Body{}));
    // Kind 24 lies past the 23 bytes of the kind table and keeps the constructor's words like
    // set-up D.
    const uint32_t ch24 = run(record_of(24, Body{}));
    EXPECT_EQ(brain_->calls.size(), brains);
    EXPECT_EQ(rd32(ch24 + 0x49C), 0xF6u);
    EXPECT_EQ(rd32(ch24 + 0x110), 0xFFu);
}

TEST_F(CharacterPlacement, UnlistedSetUpContinuesThroughTheTable) {
    FakeFn elsewhere(0x0016F100, 8);
    elsewhere.returns_eax(0x5151);
    // Index 5 lies beyond the four targets, and its word at 0xF3AA0 overlaps the kind bytes of
    // kinds 5 to 8. Kind 9's byte comes just after them, which is why this test uses kind 9.
    wr32(kSetupTargets + 4 * 5, 0x0016F100);
    wr8(kSetupByKind + 8, 5);
    // The fake pops the factory's own 8 bytes and its eax becomes the result, so it ends the call
    // in the factory's place.
    EXPECT_EQ(run(record_of(9, Body{})), 0x5151u);
    EXPECT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_TRUE(brain_->calls.empty());
}

TEST_F(CharacterPlacement, NoPoolMemoryReturnsZeroAndWritesNothing) {
    // Nothing written through the null block: guest page 0 traps.
    fakes_->fail_from = 0;
    EXPECT_EQ(run(record_of(4, Body{})), 0u);
    EXPECT_TRUE(base_->calls.empty());
    EXPECT_TRUE(fakes_->position.calls.empty());
    // The brain's request failing: 0 before any brain word is written.
    fakes_->fail_from = 1;
    // Cleared so that the list checked below holds this run's two requests only.
    fakes_->sizes.clear();
    set_up_kind(5, kSetupA);
    EXPECT_EQ(run(record_of(5, Body{})), 0u);
    // The character's 1344 bytes were granted and the brain's 576 refused, and the whole call
    // still answers 0.
    EXPECT_EQ(fakes_->sizes, (std::vector<uint32_t>{1344, 576}));
    EXPECT_TRUE(brain_->calls.empty());
    EXPECT_TRUE(attach_->calls.empty());
}

TEST_F(CharacterPlacement, BodyReachedThroughItsForwarder) {
    // The address resolves to the co-op replacement's forwarder, which runs
    // the body (a stub would answer 0).
    const uint32_t ch = run(record_of(4, Body{}), 1, 0x000F3430);
    ASSERT_NE(ch, 0u);
    EXPECT_EQ(rd32(ch + 0x114), 4u);
    EXPECT_EQ(base_->calls.size(), 1u);
}

}  // namespace
