// The message queue: slots, lists, delivery passes and the immediate sends.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Guest address of the queue object. The constants below are byte offsets from it, so a list head
// is read at kQueue + kHeads + 4 * type.
const uint32_t kQueue = 0x0043C628;
// The offsets follow from the layout: 8 bytes, then 1536 slots of 128 bytes, end at 0x30008, where
// the hint sits. The 66 heads, one word per type, run from 0x3000C up to the pending head at
// 0x30114.
const uint32_t kHint = 0x30008, kHeads = 0x3000C, kPendingHead = 0x30114, kTails = 0x30118,
               kNextHead = 0x30224;

// Takes an index from 0 to 1535 without checking it; slot(1536) would be the address of the hint
// word.
uint32_t slot(int s) {
    return kQueue + 8 + 128 * static_cast<uint32_t>(s);
}

// One handler call as seen while it ran. The parameter is copied out at that moment because the
// slot behind the message address is freed by delivery and can be taken by a later post.
struct Delivered {
    uint32_t type, message, parameter;
};

// Runs the guest queue code against one recipient whose virtual method at +0x54 is a fake. Tests
// post through the guest entries and call deliver(); the fake notes each call in delivered_ and
// then runs on_handler_, through which a test can post again in the middle of a delivery.
class MessageQueue : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        g_msg_to_ok_record = {};
        // The game's own allocation, in place of the fix's overflow slots.
        vavodo_test_override_set(0x000C6F10, sub_000C6F10_gen);
        // Runs the queue's constructor, so each test starts with empty lists and the hint at slot
        // 0.
        GuestCall(0x000C7770).ecx(kQueue).pops(0).result(Result::Regs).run();
        recipient_ = heap(16);
        vtable_ = heap(0x100);
        // The first word of a guest object is its vtable pointer; delivery finds the fake handler
        // through it.
        wr32(recipient_, vtable_);
        FakeVtable(vtable_).slot(0x54, handler_);
        handler_.body([this](const FakeCall& c) {
            delivered_.push_back({c.arg(0), c.arg(1), rd32(c.arg(1) + 0xC)});
            // The hook runs after the call is noted, so delivered_ keeps the true order even when
            // the hook posts more messages.
            if (on_handler_) on_handler_(c);
        });
    }
    // The record is a global, and a test may have put an answer function in it; clearing it keeps
    // that answer from reaching the next test.
    void TearDown() override {
        g_msg_to_ok_record = {};
        GuestCodeTest::TearDown();
    }
    // The plain post (through the post's forwarder) from host code.
    uint32_t post(uint32_t type, uint32_t parameter, uint32_t to = 0) {
        // A zero "to" stands for the fixture's recipient, so this helper cannot post to a null
        // one. The third argument ends up at slot +4, the parameter at slot +0xC.
        const uint32_t args[] = {type, to ? to : recipient_, 0x80000001, parameter};
        return mk_gcall_at(0x000C7030, 0x00012345, kQueue, 4, args);
    }
    // Takes the same four arguments as post(), but the message goes on the list at kNextHead,
    // which deliver() does not walk until the guest's move call has emptied it into the ordinary
    // lists.
    uint32_t post_next_frame(uint32_t type, uint32_t parameter) {
        const uint32_t args[] = {type, recipient_, 0x80000001, parameter};
        return mk_gcall_at(0x000C7060, 0x00012345, kQueue, 4, args);
    }
    // Both registers matter to the callers: ecx is the number of requeue passes, and eax is 0
    // unless the pass limit cut the delivery off, when it is 16.
    GuestCallResult deliver() {
        return GuestCall(0x000C73E0).ecx(kQueue).pops(0).result(Result::Regs).run();
    }
    std::vector<uint32_t> parameters() const {
        std::vector<uint32_t> p;
        for (const Delivered& d : delivered_) p.push_back(d.parameter);
        return p;
    }
    // Counts by the busy bit, not by the lists, so it also finds a slot that was taken but never
    // linked or never released.
    int busy_slots() const {
        int n = 0;
        for (int s = 0; s < 1536; s++) n += rd8(slot(s) + 1) & 1;
        return n;
    }

    uint32_t recipient_ = 0, vtable_ = 0;
    FakeFn handler_{0, 8};
    std::vector<Delivered> delivered_;
    std::function<void(const FakeCall&)> on_handler_;
};

TEST_F(MessageQueue, ConstructorAndAllocationRegisters) {
    // A stale head in list 7 makes it visible that the constructor clears the lists.
    wr32(kQueue + kHeads + 4 * 7, 0x1234);
    GuestCallResult r = GuestCall(0x000C7770).ecx(kQueue).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, kQueue);
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(r.edx, kQueue);
    EXPECT_EQ(rd32(kQueue + kHeads + 4 * 7), 0u);

    // With slots 0 and 1 taken the search from hint 0 stops at slot 2: edx is its byte offset,
    // 256, and the hint moves on to 3.
    wr8(slot(0) + 1, 1);
    wr8(slot(1) + 1, 1);
    r = GuestCall(0x000C6F10).ecx(kQueue).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, slot(2));
    EXPECT_EQ(r.ecx, kQueue) << "ecx unchanged";
    EXPECT_EQ(r.edx, 2u * 128);
    EXPECT_EQ(rd32(kQueue + kHint), 3u);
    EXPECT_EQ(rd8(slot(2) + 1) & 1, 1);
}

TEST_F(MessageQueue, AllocationWrapsAfterTheLastSlotAndFailsWhenFull) {
    // Slot 1535 is busy, so the search goes on at slot 0 and leaves the hint at 1.
    wr32(kQueue + kHint, 1535);
    wr8(slot(1535) + 1, 1);
    GuestCallResult r = GuestCall(0x000C6F10).ecx(kQueue).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, slot(0));
    EXPECT_EQ(rd32(kQueue + kHint), 1u);

    for (int s = 0; s < 1536; s++) wr8(slot(s) + 1, 1);
    EXPECT_EQ(post(4, 1), 0u) << "a full queue drops the post";
    for (uint32_t t = 0; t < 66; t++) EXPECT_EQ(rd32(kQueue + kHeads + 4 * t), 0u);
    // Every slot is marked busy but no list holds one. Delivery walks the lists alone, so nothing
    // is called.
    deliver();
    EXPECT_TRUE(delivered_.empty());
}

TEST_F(MessageQueue, AllocationAroundTheLastSlotAndTheBusyBit) {
    // The hint at the last slot and one past it; the busy bit is bit 0 of
    // the flags byte alone, and taking a slot keeps the byte's other bits.
    struct Case {
        const char* name;
        uint32_t hint;
        uint8_t flags;  // of the slot the hint names (1536 names slot 0)
        uint32_t slot, hint_after;
        uint8_t flags_after;
    } cases[] = {
        {"hint 1535, free", 1535, 0x00, 1535, 1536, 0x01},
        {"hint 1536 wraps to slot 0", 1536, 0x00, 0, 1, 0x01},
        {"hint 1535, the other seven bits set", 1535, 0xFE, 1535, 1536, 0xFF},
        {"hint 1535, only bit 0 set", 1535, 0x01, 0, 1, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset must free the slots too: the second case takes slot 0, and the last one needs
        // it free again.
        GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
        wr32(kQueue + kHint, c.hint);
        // The remainder maps hint 1536 to slot 0. Without it the write would land inside the hint
        // word itself, which follows slot 1535.
        wr8(slot(static_cast<int>(c.hint % 1536)) + 1, c.flags);
        GuestCallResult r = GuestCall(0x000C6F10).ecx(kQueue).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, slot(static_cast<int>(c.slot)));
        EXPECT_EQ(r.edx, 128 * c.slot);
        EXPECT_EQ(rd32(kQueue + kHint), c.hint_after);
        EXPECT_EQ(rd8(slot(static_cast<int>(c.slot)) + 1), c.flags_after);
    }

    // All busy: eax 0 and edx the last slot tried, the one before the hint.
    for (int s = 0; s < 1536; s++) wr8(slot(s) + 1, 1);
    // The search tries 7 to 1535, then 0 to 6. On failure edx holds the slot index 6, not a byte
    // offset, and the hint stays as it was.
    wr32(kQueue + kHint, 7);
    GuestCallResult r = GuestCall(0x000C6F10).ecx(kQueue).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edx, 6u);
    EXPECT_EQ(rd32(kQueue + kHint), 7u);
}

// With both inner calls faked, the post is left with its own work: fill the slot it was given,
// hand it to the enqueue, and return the enqueue's eax.
TEST_F(MessageQueue, PostsReachTheAllocationAndEnqueueForwarders) {
    FakeFn allocate(0x000C6F10, 0);
    allocate.returns_eax(slot(9));
    FakeFn enqueue(0x000C6F60, 4);
    enqueue.returns_eax(0x77);
    GuestCallResult r = GuestCall(0x000C7030).ecx(kQueue).args({3, recipient_, 0x80000002, 41}).pops(16)
                            .result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x77u);
    ASSERT_EQ(allocate.calls.size(), 1u);
    EXPECT_EQ(allocate.calls[0].ecx, kQueue);
    ASSERT_EQ(enqueue.calls.size(), 1u);
    EXPECT_EQ(enqueue.calls[0].arg(0), slot(9));
    EXPECT_EQ(enqueue.calls[0].ecx, kQueue);
    EXPECT_EQ(rd8(slot(9)), 3);
    EXPECT_EQ(rd32(slot(9) + 8), recipient_);
    EXPECT_EQ(rd32(slot(9) + 4), 0x80000002u);
    EXPECT_EQ(rd32(slot(9) + 0xC), 41u);
}

// Pins the registers and the return address the handler sees. For type 2, edi points at that
// type's list head and ebx counts the lists left, 66 - 2 = 64.
TEST_F(MessageQueue, HandlerCallForm) {
    post(2, 1);
    const uint32_t m = slot(0);
    const uint32_t ebx = 0x11, esi = 0x22, edi = 0x33;
    g_ebx = ebx, g_esi = esi, g_edi = edi;
    deliver();
    ASSERT_EQ(handler_.calls.size(), 1u);
    const FakeCall& c = handler_.calls[0];
    EXPECT_EQ(c.ra, 0x000C741Bu);
    EXPECT_EQ(c.ecx, recipient_);
    EXPECT_EQ(c.eax, vtable_);
    EXPECT_EQ(c.edx, 2u);
    EXPECT_EQ(c.arg(0), 2u);
    EXPECT_EQ(c.arg(1), m);
    EXPECT_EQ(c.esi, m);
    EXPECT_EQ(c.edi, kQueue + kHeads + 4 * 2);
    EXPECT_EQ(c.ebx, 66u - 2);
    EXPECT_EQ(g_msg_to_ok_record.message, m);
    EXPECT_EQ(g_msg_to_ok_record.recipient, recipient_);
}

TEST_F(MessageQueue, DeliveryEdgeCases) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // The expected eax and ecx of the delivery that follows arrange().
        uint32_t eax, passes;
        std::vector<uint32_t> delivered;  // parameters in delivery order
        std::function<void()> check;
    };
    const Case cases[] = {
        {"types 5, 0, 5: type 0 first, then the fives in posting order",
         [this] { post(5, 1), post(0, 2), post(5, 3); }, 0, 0, {2, 1, 3}, nullptr},
        {"a post during delivery goes out in the next pass, after the rest of the first",
         [this] {
             // List 1 comes before list 3, yet the new message must wait: posts made while
             // delivering are parked, and requeued once the walk has also passed type 7.
             post(3, 1), post(7, 2);
             on_handler_ = [this](const FakeCall& c) {
                 if (c.arg(0) == 3) post(1, 3);
             };
         },
         0, 1, {1, 2, 3}, nullptr},
        {"a handler that always posts is cut off after 16 requeues",
         [this] {
             post(4, 0);
             // Parameters 0 to 15 go out in the first walk and 15 further ones; the sixteenth
             // requeue, with parameter 16, is linked but not delivered.
             on_handler_ = [this](const FakeCall& c) { post(4, rd32(c.arg(1) + 0xC) + 1); };
         },
         16, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         [] {
             const uint32_t left = rd32(kQueue + kHeads + 4 * 4);
             ASSERT_NE(left, 0u) << "the last requeue stays in its type list";
             EXPECT_EQ(rd32(left + 0xC), 16u);
             EXPECT_EQ(rd32(kQueue + kPendingHead), 0u);
         }},
        {"a chain of 15 requeues ends by itself, one short of the limit",
         [this] {
             post(4, 0);
             on_handler_ = [this](const FakeCall& c) {
                 const uint32_t p = rd32(c.arg(1) + 0xC);
                 if (p < 15) post(4, p + 1);
             };
         },
         0, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         [] { EXPECT_EQ(rd32(kQueue + kHeads + 4 * 4), 0u); }},
        {"types 65 (the last list) and 0xFE41 (posted as its low byte, 65) after 64",
         [this] {
             post(65, 1), post(64, 2), post(0xFE41, 3);
             // Low byte first, 0x0141 is type 0x41 with flags 1. Writing all of 0xFE41 would have
             // put 0xFE in the flags and cleared the busy bit.
             EXPECT_EQ(rd16(slot(2)), 0x0141u) << "the type byte alone is written; the slot stays busy";
         },
         0, 0, {2, 1, 3},
         [this] {
             ASSERT_EQ(handler_.calls.size(), 3u);
             EXPECT_EQ(handler_.calls[1].arg(0), 65u);
             EXPECT_EQ(handler_.calls[1].ebx, 1u) << "the lists left to walk, this one included";
             EXPECT_EQ(handler_.calls[2].arg(0), 65u);
         }},
        {"a next-frame post waits for the move",
         [this] { post_next_frame(6, 9); }, 0, 0, {},
         [this] {
             // The delivery before this check found nothing; after the move the message sits in an
             // ordinary list and the second delivery takes it.
             GuestCall(0x000C7350).ecx(kQueue).pops(0).result(Result::Eax).run();
             EXPECT_EQ(rd32(kQueue + kNextHead), 0u);
             deliver();
             EXPECT_EQ(parameters(), std::vector<uint32_t>{9});
         }},
        {"a reset drops the next-frame list",
         [this] {
             post_next_frame(6, 9);
             GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
         },
         0, 0, {},
         [this] {
             GuestCall(0x000C7350).ecx(kQueue).pops(0).result(Result::Eax).run();
             deliver();
             EXPECT_TRUE(delivered_.empty());
         }},
        {"a refused recipient is never called and its slot is free",
         [this] {
             post(2, 1);
             g_msg_to_ok_record.answer = [](uint32_t, uint32_t) { return 0; };
         },
         0, 0, {}, [this] { EXPECT_EQ(busy_slots(), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
        handler_.calls.clear();
        delivered_.clear();
        on_handler_ = nullptr;
        // Hook and record are cleared before arrange(), since arrange() may set either of them.
        g_msg_to_ok_record = {};
        c.arrange();
        const GuestCallResult r = deliver();
        EXPECT_EQ(r.eax, c.eax);
        EXPECT_EQ(r.ecx, c.passes);
        EXPECT_EQ(parameters(), c.delivered);
        // Runs after the comparison above because a check may deliver again and add to delivered_.
        if (c.check) c.check();
        EXPECT_EQ(rd8(kQueue), 0) << "not delivering afterwards";
        // An empty list must have a null tail as well as a null head. Lists that still hold a
        // message, as after the cut-off, are passed over.
        for (uint32_t t = 0; t < 66; t++)
            if (rd32(kQueue + kHeads + 4 * t) == 0) { EXPECT_EQ(rd32(kQueue + kTails + 4 * t), 0u); }
    }
}

// An immediate send calls the handler before it returns and passes the handler's eax back, without
// linking anything into a list.
TEST_F(MessageQueue, ImmediateSendsLeaveNothingBusy) {
    handler_.returns_eax(0x5A);
    GuestCallResult r = GuestCall(0x000C7000).ecx(kQueue).args({8, recipient_, 0x80000003}).pops(12)
                            .result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x5Au);
    ASSERT_EQ(handler_.calls.size(), 1u);
    EXPECT_EQ(handler_.calls[0].ra, 0x000C7023u);
    EXPECT_EQ(handler_.calls[0].arg(0), 8u);
    EXPECT_EQ(busy_slots(), 0);
    for (uint32_t t = 0; t < 66; t++) EXPECT_EQ(rd32(kQueue + kHeads + 4 * t), 0u);
    EXPECT_EQ(g_msg_to_ok_record.calls, 0) << "no delivery check";

    // A record the caller built itself, delivered at once.
    const uint32_t m = heap(128);
    // The record lies outside the queue's slots and the call gets no queue, only the record. Type
    // and flags must both be zero afterwards.
    wr8(m, 12);
    wr8(m + 1, 1);
    wr32(m + 8, recipient_);
    r = GuestCall(0x000C6FD0).args({m}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x5Au);
    ASSERT_EQ(handler_.calls.size(), 2u);
    EXPECT_EQ(handler_.calls[1].ra, 0x000C6FE9u);
    EXPECT_EQ(handler_.calls[1].arg(0), 12u);
    EXPECT_EQ(rd16(m), 0u);
}

}  // namespace
