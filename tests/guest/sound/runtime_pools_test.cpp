// The runtime's pools: event blocks, event copies, stream contexts and the
// keyed waiting list.
#include <gtest/gtest.h>

#include "runtime_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the guest routines by address on a runtime block at a fixed address whose four list heads
// hold free event blocks, event copies, stream contexts and parked objects. The fixture empties
// those lists and puts a fake in place of the allocator, so a test decides which requests fail and
// knows the address of the next block. Objects go in at the tail of a list and are found from its
// head, and the tests check this by walking the links. The last two tests need no list: they build
// a context's two read slots by hand and ask whether a read is pending.
const uint32_t kRuntime = 0x00350000, kBlocks = 0x00360000, kNoBlock = 0;
const uint32_t kFreeBlocks = kRuntime + 0x34, kCopies = kRuntime + 0x3C, kContexts = kRuntime + 0x2C,
               kParked = kRuntime + 0x54;

class RuntimePools : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // An empty list is a head whose links point at itself, which is also how links() knows it
        // has come round.
        empty_lists({kFreeBlocks, kCopies, kContexts, kParked});
        // The allocation hands out dirty 0x100-byte blocks from kBlocks up,
        // or 0 for the classes in `refused`.
        alloc_ = std::make_unique<FakeFn>(0x00137197, 8);
        alloc_->body([this](const FakeCall& c) {
            // Looked up at call time, so a test can set or change the refused classes after SetUp.
            // A refusal does not use up a block.
            for (uint32_t r : refused)
                if (r == c.arg(0)) {
                    g_eax = 0;
                    return;
                }
            const uint32_t block = kBlocks + 0x100 * next_block++;
            // The fill is nonzero, so a field the routine forgets to clear, or a write past the
            // requested size, shows up.
            for (uint32_t a = 0; a < 0x100; a += 4) wr32(block + a, 0xCCCCCCCC);
            g_eax = block;
        });
    }
    // The links of a list from its head, oldest first (at most 16).
    static std::vector<uint32_t> links(uint32_t head) {
        std::vector<uint32_t> out;
        // The bound of 16 ends the walk even if a broken ring never returns to its head.
        for (uint32_t l = rd32(head); l != head && out.size() < 16; l = rd32(l)) {
            // The back link at +4 must name a node whose forward link is this one, so both
            // directions are checked at each step.
            EXPECT_EQ(rd32(rd32(l + 4)), l);
            out.push_back(l);
        }
        return out;
    }
    static void expect_self_linked(uint32_t l) {
        EXPECT_EQ(rd32(l), l);
        EXPECT_EQ(rd32(l + 4), l);
    }
    uint32_t get_block() { return GuestCall(0x001353DC).ecx(kRuntime).pops(0).result(Result::Eax).run().eax; }
    void give_back(uint32_t block) { GuestCall(0x00135444).ecx(kRuntime).args({block}).pops(4).result(Result::None).run(); }

    void TearDown() override {
        // The fake goes before the base fixture is torn down, the reverse of the order in SetUp.
        alloc_.reset();
        RuntimeTest::TearDown();
    }
    FakeFn& alloc() { return *alloc_; }

    std::unique_ptr<FakeFn> alloc_;
    std::vector<uint32_t> refused;
    uint32_t next_block = 0;
};

TEST_F(RuntimePools, NewEventBlockIsZeroedAndSelfLinked) {
    FakeFn raise(0x00134C8B, 0), lower(0x00134CBE, 0);
    const uint32_t block = get_block();
    ASSERT_EQ(block, kBlocks);
    ASSERT_EQ(alloc().calls.size(), 1u);
    EXPECT_EQ(alloc().calls[0].args, (std::vector<uint32_t>{0x4000000C, 32}));
    // The allocation runs after the guard is lowered.
    ASSERT_EQ(raise.calls.size(), 1u);
    ASSERT_EQ(lower.calls.size(), 1u);
    EXPECT_LT(lower.calls[0].seq, alloc().calls[0].seq);
    // Both calls must name the same guard object in ecx.
    EXPECT_EQ(raise.calls[0].ecx, lower.calls[0].ecx);
    expect_self_linked(block);
    // The links take the first 8 bytes, so the zeroed part is the six words from +8 to +28.
    for (uint32_t a = 8; a < 32; a += 4) EXPECT_EQ(rd32(block + a), 0u) << a;
    EXPECT_EQ(rd32(block + 32), 0xCCCCCCCCu);  // nothing past the block
}

TEST_F(RuntimePools, FailedEventBlockAnswersZero) {
    refused = {0x4000000C};
    EXPECT_EQ(get_block(), kNoBlock);
}

TEST_F(RuntimePools, ReusedEventBlocksComeBackZeroedInOrder) {
    // These addresses lie away from kBlocks, so a reused block cannot be mistaken for a fresh
    // allocation.
    const uint32_t a = 0x00370000, b = 0x00370100;
    for (uint32_t x = 0; x < 0x40; x += 4) {
        wr32(a + x, 0xDDDDDDDD);
        wr32(b + x, 0xDDDDDDDD);
    }
    give_back(a);
    give_back(b);
    // Returned blocks join at the tail and are taken from the head: a went in first and comes out
    // first.
    EXPECT_EQ(links(kFreeBlocks), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(get_block(), a);
    // The block must leave with its own links reset, or it would still point into the free list.
    expect_self_linked(a);
    for (uint32_t x = 8; x < 32; x += 4) EXPECT_EQ(rd32(a + x), 0u) << x;
    EXPECT_EQ(rd32(a + 32), 0xDDDDDDDDu);
    EXPECT_EQ(links(kFreeBlocks), (std::vector<uint32_t>{b}));
    EXPECT_EQ(get_block(), b);
    EXPECT_EQ(links(kFreeBlocks), std::vector<uint32_t>{});
    // As long as the free list holds a block, the allocator is not asked.
    EXPECT_EQ(alloc().calls.size(), 0u);
}

TEST_F(RuntimePools, EventCopiesAndRetiredLists) {
    const uint32_t area = GuestCall(0x0013547A).pops(0).result(Result::Eax).run().eax;
    // The caller gets the address past the two links: 84 bytes are requested, 8 hold the links and
    // 76 follow them.
    ASSERT_EQ(area, kBlocks + 8);
    EXPECT_EQ(alloc().calls[0].args, (std::vector<uint32_t>{0x4000000D, 84}));
    expect_self_linked(kBlocks);
    refused = {0x4000000D};
    // A failed allocation must answer plain 0, not 0 + 8.
    EXPECT_EQ(GuestCall(0x0013547A).pops(0).result(Result::Eax).run().eax, 0u);

    GuestCall(0x00135496).ecx(kRuntime).args({area}).pops(4).result(Result::None).run();
    // The routine is given the area and steps back 8 bytes, so the list holds the block's start.
    EXPECT_EQ(links(kCopies), (std::vector<uint32_t>{kBlocks}));
    const uint32_t c1 = 0x00380000, c2 = 0x00380100;
    for (uint32_t c : {c1, c2}) GuestCall(0x0013532A).ecx(kRuntime).args({c}).pops(4).result(Result::None).run();
    // Contexts are linked at their own address, with no step back.
    EXPECT_EQ(links(kContexts), (std::vector<uint32_t>{c1, c2}));
}

TEST_F(RuntimePools, ParkedObjectsAreTakenByKey) {
    const uint32_t o3 = 0x00390000, o5 = 0x00390100, o5b = 0x00390200, records = 0x003A0000;
    const uint32_t objects[] = {o3, o5, o5b};
    const uint8_t keys[] = {3, 5, 5};
    for (int k = 0; k < 3; k++) {
        // The key is reached through the object: the word at +4 points to a record, and the key is
        // that record's byte at +9. The object's list links are at +8.
        wr32(objects[k] + 4, records + 0x10 * k);
        wr8(records + 0x10 * k + 9, keys[k]);
        wr8(records + 0x10 * k + 8, 4);  // the byte before the key is no key
        GuestCall(0x001351F5).ecx(kRuntime).args({objects[k]}).pops(4).result(Result::None).run();
    }
    EXPECT_EQ(links(kParked), (std::vector<uint32_t>{o3 + 8, o5 + 8, o5b + 8}));
    auto take = [](uint32_t key) {
        return GuestCall(0x00135211).ecx(kRuntime).args({key}).pops(4).result(Result::Eax).run().eax;
    };
    // Three records hold 4 at +8, so a routine reading the wrong byte would find an object here. A
    // miss leaves the list as it was.
    EXPECT_EQ(take(4), 0u);
    EXPECT_EQ(links(kParked).size(), 3u);
    // The answer is the object's address, 8 below the link found in the list.
    EXPECT_EQ(take(0x105), o5);  // the low byte, the oldest first
    expect_self_linked(o5 + 8);
    EXPECT_EQ(links(kParked), (std::vector<uint32_t>{o3 + 8, o5b + 8}));
    EXPECT_EQ(take(5), o5b);
    EXPECT_EQ(take(3), o3);
    EXPECT_EQ(take(3), 0u);
}

TEST_F(RuntimePools, StreamContextsByFormat) {
    struct Case {
        uint16_t tag, channels;
        bool physical;
    };
    const uint32_t format = 0x003B0000, out = 0x003B0100;
    // Tag 1 turns physical above two channels, tag 105 already with one; tags 104 and 106 stay out
    // of it with two.
    for (const Case c : {Case{1, 1, false}, Case{1, 2, false}, Case{1, 3, true}, Case{1, 6, true},
                         Case{105, 1, true}, Case{104, 2, false}, Case{106, 2, false}}) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " channels " << c.channels);
        alloc().calls.clear();
        // Starting again at block 0 puts the context at kBlocks and its buffer at kBlocks + 0x100
        // in each case.
        next_block = 0;
        wr16(format, c.tag);
        wr16(format + 2, c.channels);
        wr32(out, 0x11111111);
        const GuestCallResult r = GuestCall(0x00135299).args({format, 0x800, out}).pops(12).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0u);
        ASSERT_EQ(alloc().calls.size(), 2u);
        EXPECT_EQ(alloc().calls[0].args, (std::vector<uint32_t>{0x4000000B, 84}));
        // The buffer is twice the size passed in: 0x800 gives 0x1000. The physical choice changes
        // the class of this second request and is kept in the context at +18.
        EXPECT_EQ(alloc().calls[1].args, (std::vector<uint32_t>{c.physical ? 0x10u : 0x40000010u, 0x1000}));
        EXPECT_EQ(rd32(out), kBlocks);
        expect_self_linked(kBlocks);
        EXPECT_EQ(rd32(kBlocks + 8), kBlocks + 0x100);
        EXPECT_EQ(rd32(kBlocks + 12), 0x800u);
        EXPECT_EQ(rd16(kBlocks + 16), c.tag);
        EXPECT_EQ(rd16(kBlocks + 18), c.physical ? 1u : 0u);
    }
}

TEST_F(RuntimePools, StreamContextRefusals) {
    const uint32_t format = 0x003B0000, out = 0x003B0100;
    wr16(format, 1);
    // Two channels of tag 1 make the buffer request use class 0x40000010, so the second refusal
    // really strikes the buffer after the context was granted.
    wr16(format + 2, 2);
    for (uint32_t refusal : {0x4000000Bu, 0x40000010u}) {
        refused = {refusal};
        wr32(out, 0x11111111);
        EXPECT_EQ(GuestCall(0x00135299).args({format, 0x800, out}).pops(12).result(Result::Eax).run().eax, 0x8007000Eu);
        // On failure the caller's out word keeps its old value.
        EXPECT_EQ(rd32(out), 0x11111111u);
    }
}

TEST_F(RuntimePools, PendingTest) {
    struct Slot {
        uint32_t marker, status, overlapped;
    };
    struct Case {
        Slot s0, s1;
        uint32_t pending, status0_after;
    };
    const uint32_t kPend = 0x8000000A, ctx = 0x003C0000;
    // Marker 0xFFFF counts as pending only together with the pending status, so a zero status
    // makes this slot idle.
    const Slot idle{0xFFFF, 0, 0};
    const Case cases[] = {
        {{0xAAAA, 0, 259}, idle, 1, kPend},        // read issued and still in flight
        {{0xAAAA, kPend, 258}, idle, 0, 0},        // read issued, finished: status cleared
        {{0xAAAA, kPend, 260}, idle, 0, 0},
        {{0xDEAD, kPend, 259}, idle, 0, kPend},    // no data: never pending
        {{0xFFFF, kPend, 0}, idle, 1, kPend},      // pending status on another marker
        {{0xFFFF, kPend + 1, 0}, idle, 0, kPend + 1},
        {idle, {0xAAAA, 0, 259}, 1, 0},            // the second slot
        {idle, {0xFFFF, kPend, 0}, 1, 0},
        {idle, {0xDEAD, kPend, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        const Slot slots[] = {c.s0, c.s1};
        for (int k = 0; k < 2; k++) {
            // Slots are 32 bytes apart from +20, so the second slot's status is at +52, its marker
            // at +60 and its overlapped word at +64.
            const uint32_t s = ctx + 20 + 32 * k;
            wr32(s, slots[k].status);
            wr32(s + 8, slots[k].marker);
            wr32(s + 12, slots[k].overlapped);
        }
        const uint32_t r = GuestCall(0x0013524D).args({ctx}).pops(4).result(Result::Eax).run().eax;
        SCOPED_TRACE(testing::Message() << std::hex << c.s0.marker << "/" << c.s1.marker << " " << c.s0.overlapped);
        EXPECT_EQ(r, c.pending);
        EXPECT_EQ(rd32(ctx + 20), c.status0_after);
    }
}

// The second slot is not looked at when the first is pending.
TEST_F(RuntimePools, PendingFirstSlotLeavesTheSecond) {
    const uint32_t ctx = 0x003C0000;
    wr32(ctx + 20, 0x8000000A);
    wr32(ctx + 28, 0xFFFF);
    wr32(ctx + 52, 0x8000000A);
    wr32(ctx + 60, 0xAAAA);
    // If looked at, this slot would count as a finished read and have its status cleared, so an
    // unchanged status proves it was skipped.
    wr32(ctx + 64, 0);
    EXPECT_EQ(GuestCall(0x0013524D).args({ctx}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(ctx + 52), 0x8000000Au);
}

}  // namespace
