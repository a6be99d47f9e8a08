// The notification queue: slots, matching, posting, taking, discarding.
#include <gtest/gtest.h>

#include "guest/sound/runtime_layout.h"
#include "runtime_test.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Drives a notification queue made of 50 slots of 48 bytes, which move between a free list and a
// queue through a link at offset 40 of the slot. A post takes the slot at the head of the free
// list and appends it to the queue; a take or a discard puts it back at the tail of the free list.
// Because of that order the tests can name the exact slot a post will use. The fixture lays out
// both lists by hand and fakes the time stamp, the event signal and the removal routine, so their
// calls can be counted.
const uint32_t kRuntime = 0x00350000, kQueue = kRuntime + 0x6C, kFree = kRuntime + 0x74;
const uint32_t kSlots = 0x00360000, kSlotCount = 50, kNote = 0x00370000, kKey = 0x00370100, kOut = 0x00370200;
const uint32_t kTarget = 0x00380000, kEvent = 0x00000ABC;

class RuntimeNotifications : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        empty_lists({kQueue, kFree});
        // Appending in index order puts slot 0 at the head, so the first post of a test lands in
        // slot 0, the next in slot 1 and so on.
        for (uint32_t k = 0; k < kSlotCount; k++) list_append(kFree, slot(k) + 40);
        stamp_ = std::make_unique<SlotFake>(0x0016FFC4, 4);
        // Writes a fixed 8-byte value through the pointer it is given, which lets the tests find
        // the stamp at offsets 32 and 36 of a slot.
        stamp_->body([](const FakeCall& c) {
            wr32(c.arg(0), 0x11112222);
            wr32(c.arg(0) + 4, 0x33334444);
        });
        signal_ = std::make_unique<FakeFn>(0x000F8D39, 4);
        remove_ = std::make_unique<FakeFn>(0x0013597D, 8);
    }
    // Drops the fakes in the reverse order of their creation and before the base fixture is torn
    // down.
    void TearDown() override {
        remove_.reset();
        signal_.reset();
        stamp_.reset();
        RuntimeTest::TearDown();
    }
    static uint32_t slot(uint32_t k) { return kSlots + 48 * k; }
    // Follows the next links and takes 40 off each to get from the link to the start of its slot.
    // The limit of 64 ends the walk on a broken list that never returns to its head, and still
    // leaves room for all 50 slots.
    static std::vector<uint32_t> slots_on(uint32_t head) {
        std::vector<uint32_t> out;
        for (uint32_t l = rd32(head); l != head && out.size() < 64; l = rd32(l)) out.push_back(l - 40);
        return out;
    }
    // A notification at kNote: kind, flags, target, index, event; +12.. a pattern.
    static void note(uint16_t kind, uint16_t flags, uint32_t event = 0, uint32_t at = kNote) {
        // The pattern goes in first and the fields are written over it, so the words without a
        // field still hold distinct values that a copy can be checked against.
        for (uint32_t a = 0; a < 40; a += 4) wr32(at + a, 0xA0000000u + a);
        wr16(at, kind);
        wr16(at + 2, flags);
        wr32(at + 4, kTarget);
        wr32(at + 8, 7);
        wr32(at + 20, event);
    }
    // The flags are written as a single byte here, while a notification holds them as 16 bits at
    // the same offset.
    static void key(uint16_t kind, uint8_t flags, uint32_t target, uint32_t index) {
        wr16(kKey, kind);
        wr8(kKey + 2, flags);
        wr32(kKey + 4, target);
        wr32(kKey + 8, index);
    }
    void post(uint32_t mask) { GuestCall(0x001354F1).ecx(kRuntime).args({kNote, mask}).pops(8).result(Result::None).run(); }
    uint32_t take(uint32_t k) {
        return GuestCall(0x001359AE).args({kRuntime, k, kOut}).pops(12).result(Result::Eax).run().eax;
    }

    std::unique_ptr<SlotFake> stamp_;
    std::unique_ptr<FakeFn> signal_, remove_;
};

TEST_F(RuntimeNotifications, Match) {
    // The notification keeps target kTarget and index 7 in all rows, so a row changes the key, the
    // kind or the flags. A key kind of -1 and a key index of 0xFFFFFFFF act as wildcards; the last
    // two rows fail on the target and on the index alone.
    struct Case {
        int16_t key_kind;
        uint8_t key_flags;
        uint32_t key_target, key_index;
        uint16_t kind, flags;
        uint32_t matches;
    };
    const Case cases[] = {
        {-1, 1, kTarget, 0xFFFFFFFF, 9, 1, 1},       // any kind, flags 1 on the target
        {-1, 1, kTarget, 0xFFFFFFFF, 9, 0x8001, 1},  // bit 15 is not compared
        {-1, 5, kTarget, 0xFFFFFFFF, 9, 1, 1},       // only the key byte's low 2 bits
        {-1, 1, kTarget, 0xFFFFFFFF, 9, 5, 0},       // the whole 15-bit value is
        {-1, 1, kTarget, 0xFFFFFFFF, 9, 0x4001, 0},
        {-1, 2, kTarget, 0xFFFFFFFF, 9, 1, 0},
        {9, 1, kTarget, 7, 9, 1, 1},
        {8, 1, kTarget, 7, 9, 1, 0},
        {-1, 1, kTarget + 4, 7, 9, 1, 0},
        {-1, 1, kTarget, 6, 9, 1, 0},
    };
    for (const Case& c : cases) {
        note(c.kind, c.flags);
        key(static_cast<uint16_t>(c.key_kind), c.key_flags, c.key_target, c.key_index);
        EXPECT_EQ(GuestCall(0x00135568).ecx(kRuntime).args({kKey, kNote}).pops(8).result(Result::Eax).run().eax, c.matches)
            << c.key_kind << " " << int(c.key_flags) << " " << c.key_index << " / " << c.kind << " " << c.flags;
    }
    // A null key matches whatever notification it is compared with.
    EXPECT_EQ(GuestCall(0x00135568).ecx(kRuntime).args({0, kNote}).pops(8).result(Result::Eax).run().eax, 1u);
}

TEST_F(RuntimeNotifications, SlotTakeAndGiveBack) {
    EXPECT_EQ(GuestCall(0x001354B2).ecx(kRuntime).pops(0).result(Result::Eax).run().eax, slot(0));
    // A slot taken from the free list has its link pointing at itself, so it no longer refers to
    // its old neighbours.
    EXPECT_EQ(rd32(slot(0) + 40), slot(0) + 40);
    EXPECT_EQ(slots_on(kFree).front(), slot(1));
    // The answer is the address of the slot's link, not of the slot, and the slot goes to the tail
    // rather than back to the head.
    EXPECT_EQ(GuestCall(0x001354D5).ecx(kRuntime).args({slot(0)}).pops(4).result(Result::Eax).run().eax, slot(0) + 40);
    EXPECT_EQ(slots_on(kFree).back(), slot(0));
    // Pointing both links of the head at itself makes the list empty, and a take from an empty
    // pool answers 0.
    wr32(kFree, kFree);
    wr32(kFree + 4, kFree);
    EXPECT_EQ(GuestCall(0x001354B2).ecx(kRuntime).pops(0).result(Result::Eax).run().eax, 0u);
}

// The kind's low 5 bits pick the mask bit: kind 33 needs bit 1.
TEST_F(RuntimeNotifications, PostByKindMask) {
    struct Case {
        uint16_t kind;
        uint32_t mask;
        bool posted;
    };
    // 33 & 31 is 1, so mask 2 lets kind 33 through while mask 1 does not. In the same way 0xFFFF &
    // 31 is 31, which needs 0x80000000.
    for (const Case c : {Case{33, 2, true}, Case{33, 1, false}, Case{33, 0xFFFFFFFD, false}, Case{1, 2, true},
                         Case{31, 0x80000000, true}, Case{0xFFFF, 0x80000000, true}, Case{0, 1, true}}) {
        // Posted slots stay queued from one case to the next, so each case is measured against the
        // size just before it.
        const size_t before = slots_on(kQueue).size();
        note(c.kind, 1, kEvent);
        signal_->calls.clear();
        post(c.mask);
        EXPECT_EQ(slots_on(kQueue).size(), before + (c.posted ? 1 : 0)) << c.kind << " " << c.mask;
        EXPECT_EQ(signal_->calls.size(), c.posted ? 1u : 0u) << c.kind << " " << c.mask;
    }
}

TEST_F(RuntimeNotifications, PostCopiesStampsAndSignals) {
    note(4, 1, kEvent);
    post(0x10);
    ASSERT_EQ(slots_on(kQueue), (std::vector<uint32_t>{slot(0)}));
    // The first 32 bytes come from the notification; the last 8 bytes before the link belong to
    // the stamp and are checked separately.
    for (uint32_t a = 0; a < 32; a += 4) EXPECT_EQ(rd32(slot(0) + a), rd32(kNote + a)) << a;
    EXPECT_EQ(rd32(slot(0) + 32), 0x11112222u);
    EXPECT_EQ(rd32(slot(0) + 36), 0x33334444u);
    ASSERT_EQ(stamp_->calls.size(), 1u);
    EXPECT_EQ(stamp_->calls[0].arg(0), slot(0) + 32);
    ASSERT_EQ(signal_->calls.size(), 1u);
    EXPECT_EQ(signal_->calls[0].arg(0), kEvent);
    // Without an event handle nothing is signalled.
    note(4, 1, 0);
    post(0x10);
    EXPECT_EQ(signal_->calls.size(), 1u);
    EXPECT_EQ(slots_on(kQueue).size(), 2u);
}

TEST_F(RuntimeNotifications, FullPoolLosesThePostButSignals) {
    note(4, 1, kEvent);
    for (uint32_t k = 0; k < kSlotCount; k++) post(0x10);
    EXPECT_EQ(slots_on(kQueue).size(), 50u);
    post(0x10);
    EXPECT_EQ(slots_on(kQueue).size(), 50u);
    // The 51st post finds no free slot and queues nothing, yet its event is signalled like the
    // other fifty.
    EXPECT_EQ(signal_->calls.size(), 51u);
    EXPECT_EQ(take(0), 0u);
    // The take returns the oldest slot to an empty free list, so it is the single entry there and
    // the next post has to use it, this time at the queue's tail.
    EXPECT_EQ(slots_on(kFree), (std::vector<uint32_t>{slot(0)}));
    post(0x10);
    EXPECT_EQ(slots_on(kQueue).size(), 50u);
    EXPECT_EQ(slots_on(kQueue).back(), slot(0));
}

TEST_F(RuntimeNotifications, TakeTheOldestMatch) {
    const uint32_t other = 0x00390000;
    note(4, 2);
    post(0x10);  // slot 0: flags 2
    note(5, 0x8001);
    post(0x20);  // slot 1: flags 1, stays registered
    note(6, 1);
    post(0x40);  // slot 2: flags 1
    wr32(kOut, 0x5A5A5A5A);
    key(0xFFFF, 1, other, 0xFFFFFFFF);
    // Nothing is queued for this target, so the take fails with 0x80004005 and leaves the output
    // buffer as it was.
    EXPECT_EQ(take(kKey), 0x80004005u);
    EXPECT_EQ(rd32(kOut), 0x5A5A5A5Au);

    key(0xFFFF, 1, kTarget, 0xFFFFFFFF);  // flags 1 on the target: slot 1 first (0x8001 without bit 15 is 1)
    EXPECT_EQ(take(kKey), 0u);
    EXPECT_EQ(rd16(kOut), 5u);
    EXPECT_EQ(rd16(kOut + 2), 0x8001u);
    EXPECT_EQ(rd32(kOut + 32), 0x11112222u);
    EXPECT_EQ(remove_->calls.size(), 0u);  // bit 15: stays registered
    EXPECT_EQ(slots_on(kQueue), (std::vector<uint32_t>{slot(0), slot(2)}));
    EXPECT_EQ(slots_on(kFree).back(), slot(1));

    EXPECT_EQ(take(kKey), 0u);
    EXPECT_EQ(rd16(kOut), 6u);
    ASSERT_EQ(remove_->calls.size(), 1u);
    // Slot 2 has flags 1 without bit 15, so taking it also calls the removal routine, with the
    // runtime and the slot that is being taken.
    EXPECT_EQ(remove_->calls[0].args, (std::vector<uint32_t>{kRuntime, slot(2)}));

    EXPECT_EQ(take(0), 0u);  // a null key: the oldest
    EXPECT_EQ(rd16(kOut), 4u);
    // With the queue empty even a null key finds nothing.
    EXPECT_EQ(take(0), 0x80004005u);
}

TEST_F(RuntimeNotifications, Discard) {
    // Fills slots 0 to 3 with flags 1, 2, 1, 2, so the key with flags 2 has to pick out slots 1
    // and 3 and keep the other two in order.
    for (uint16_t flags : {1, 2, 1, 2}) {
        note(4, flags);
        post(0x10);
    }
    key(0xFFFF, 2, kTarget, 0xFFFFFFFF);
    EXPECT_EQ(GuestCall(0x00135A46).args({kRuntime, kKey}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(slots_on(kQueue), (std::vector<uint32_t>{slot(0), slot(2)}));
    EXPECT_EQ(GuestCall(0x00135A46).args({kRuntime, 0}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(slots_on(kQueue), std::vector<uint32_t>{});
    EXPECT_EQ(slots_on(kFree).size(), 50u);
    // None of these notifications has bit 15 set, yet no removal is made: a discard differs from a
    // take in this.
    EXPECT_EQ(remove_->calls.size(), 0u);
}

}  // namespace
