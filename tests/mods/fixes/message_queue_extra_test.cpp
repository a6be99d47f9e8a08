// The queue's overflow slots over the game's own allocation, posts and
// delivery (the queue made by its constructor, its 1536 slots marked busy),
// and the delivery check.
#include <cstdio>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/coop/coop_level.h"
#include "mods/fixes/message_queue_extra.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Messages go in by post, wait on a list for their type and reach the fake handler through
// deliver, while filling the game's slots forces allocation into the extra block. The game's 1536
// slots of 128 bytes start at byte 8 and end at 0x30008; the list heads at kHeads take one word
// per type, so type 4's is 16 bytes in. kTable lies inside the range the delivery check accepts
// for a recipient's table; outside it nothing would reach the handler.
constexpr uint32_t kQueue = 0x0043C628, kHeads = 0x3000C, kTable = 0x001D0000;

class MessageQueueExtra : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        GuestCall(0x000C7770).ecx(kQueue).pops(0).result(Result::Regs).run();
        recipient_ = heap(16);
        wr32(recipient_, kTable);
        FakeVtable(kTable).slot(0x54, handler_);
        // The handler's second argument is the message, whose word at 0xC is the posted parameter,
        // so delivered_ holds the parameters in delivery order.
        handler_.body([this](const FakeCall& c) { delivered_.push_back(rd32(c.arg(1) + 0xC)); });
    }
    static uint32_t slot(uint32_t s) { return kQueue + 8 + 128 * s; }
    // Only the busy bit, bit 0 of byte 1, is set. The slots join no list, so a delivery or a dump
    // does not see them.
    static void fill_game_slots() {
        for (uint32_t s = 0; s < 1536; s++) wr8(slot(s) + 1, 1);
    }
    static uint32_t allocate() { return GuestCall(0x000C6F10).ecx(kQueue).pops(0).result(Result::Regs).run().eax; }
    // Answers the address of the slot the message was put in. The sender 0x80000001 is what the
    // refusal lines show after "from".
    uint32_t post(uint32_t type, uint32_t parameter, uint32_t to) {
        const uint32_t args[] = {type, to, 0x80000001, parameter};
        return mk_gcall_at(0x000C7030, 0x00012345, kQueue, 4, args);
    }
    void deliver() { GuestCall(0x000C73E0).ecx(kQueue).pops(0).result(Result::Regs).run(); }

    uint32_t recipient_ = 0;
    FakeFn handler_{0, 8};
    std::vector<uint32_t> delivered_;
};

TEST_F(MessageQueueExtra, AFullQueueTakesOurSlotsInTurn) {
    EXPECT_EQ(allocate(), slot(0)) << "the game's own while it has one";
    fill_game_slots();
    LogLines log;
    const uint32_t first = allocate();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(first % 4096, 0u);
    EXPECT_EQ(rd8(first + 1) & 1, 1);
    EXPECT_EQ(allocate(), first + 128);
    char line[96];
    std::snprintf(line, sizeof line, "[MSGQ] the message queue full: 2048 more slots at %08X\n", first);
    EXPECT_TRUE(log.has(line));
    // Two allocations overflowed, yet only the first has a line: the two counts together rule out
    // a "2 so far".
    EXPECT_EQ(count_of(log.text(), "a slot of ours (1 so far)\n"), 1u);
    EXPECT_EQ(count_of(log.text(), "a slot of ours"), 1u);
}

TEST_F(MessageQueueExtra, WithoutExtraSlotsOrWhenAllAreBusyAFullQueueAnswersNothing) {
    fill_game_slots();
    set_switch("MK_MSGQ_NOEXTRA", "1");
    EXPECT_EQ(allocate(), 0u);
    mk_setenv("MK_MSGQ_NOEXTRA", nullptr);
    mk_env_reset_for_tests();
    const uint32_t block = allocate();
    // With the one above this makes 1000 overflow allocations, so the failing one below is number
    // 1001, which is logged again. Failed attempts count too.
    for (int k = 1; k < 1000; k++) allocate();
    // Allocation has marked only the first 1000 of the 2048 slots busy; the rest are marked by
    // hand to leave none free.
    for (uint32_t k = 0; k < 2048; k++) wr8(block + 128 * k + 1, 1);
    LogLines log;
    EXPECT_EQ(allocate(), 0u);
    EXPECT_EQ(log.text(), "[MSGQ] the message queue full: a slot of ours (1001 so far) -- none free either\n");
}

// A new level: the free slots are cleared and the search starts again at
// the first; a slot still busy keeps its message.
TEST_F(MessageQueueExtra, ANewLevelReusesTheFreeSlotsFromTheStart) {
    fill_game_slots();
    const uint32_t a = allocate(), b = allocate(), c = allocate();
    wr32(a + 0x10, 0x1234), wr32(b + 0x10, 0x5678);
    wr16(b, 0);  // delivered
    coop_level_reset();  // a level load
    EXPECT_EQ(allocate(), b);
    EXPECT_EQ(rd32(b + 0x10), 0u) << "cleared";
    EXPECT_EQ(rd32(a + 0x10), 0x1234u) << "the busy slot kept";
    // The search passes a and b, both busy again, and c, which was never freed.
    EXPECT_EQ(allocate(), c + 128);
}

// A message posted into an extra slot before a level load is delivered
// once after it, and its slot is not handed out again before that.
TEST_F(MessageQueueExtra, AMessageQueuedAcrossALevelChangeIsDeliveredOnce) {
    fill_game_slots();
    const uint32_t early = post(4, 11, recipient_);
    ASSERT_NE(early, 0u);
    coop_level_reset();  // a level load
    // The early slot is still busy, so the search from the start must pass it over.
    const uint32_t late = post(4, 22, recipient_);
    EXPECT_NE(late, early);
    // Type 4's list still begins with the early message: the reset left the list alone and the
    // late one was added behind it.
    EXPECT_EQ(rd32(kQueue + kHeads + 16), early);
    deliver();
    EXPECT_EQ(delivered_, (std::vector<uint32_t>{11, 22}));
    EXPECT_EQ(rd8(early + 1) & 1, 0) << "freed by the delivery";
}

TEST_F(MessageQueueExtra, TheDumpOfAFullQueue) {
    set_switch("MK_MSGQLOG", "1");
    set_switch("MK_MSGQ_NOEXTRA", "1");
    post(4, 1, recipient_), post(4, 2, recipient_), post(7, 3, recipient_);
    // Filled after the posts, which need free slots because the extra ones are switched off. The
    // dump's total stays 3, as it counts listed messages and not busy slots.
    fill_game_slots();
    LogLines log;
    // Eleven failed allocations against ten expected lines show the dump's limit.
    for (int k = 0; k < 11; k++) allocate();
    EXPECT_EQ(count_of(log.text(), "[MSGQ] full: delivering 0, pending 00000000, lists: 4:2 7:1 | pending 0, total 3\n"),
              10u);
}

// The check: the recipient an object, its table in the image, the table's
// handler slot in the game's code; the bounds' last valid and first invalid.
TEST_F(MessageQueueExtra, TheDeliveryCheck) {
    const uint32_t m = heap(128);
    wr8(m, 9);
    wr32(m + 4, 0x80000002);
    struct Case {
        uint32_t table, handler;
        int answer;
    } cases[] = {
        {0x00012000, 0x00012000, 1}, {0x001FFFFF - 3, 0x0016FFFF, 1}, {0x00011FFC, 0x00012000, 0},
        {0x00200000, 0x00012000, 0}, {0x00012000, 0x00011FFF, 0},     {0x00012000, 0x00170000, 0},
    };
    // Tables pass from 0x00012000 to 0x001FFFFC and handlers from 0x00012000 to 0x0016FFFF. Each
    // refused case breaks just one of the two bounds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        wr32(recipient_, c.table);
        wr32(c.table + 0x54, c.handler);
        EXPECT_EQ(mk_msg_to_ok(m, recipient_), c.answer);
        wr32(c.table + 0x54, 0);
    }
    LogLines log;
    EXPECT_EQ(mk_msg_to_ok(m, 0), 0);
    EXPECT_EQ(mk_msg_to_ok(m, 0xFFFF), 0);
    // These make 42 refusals since the log began, but the four refused cases above already used 4
    // of the 30 lines, which leaves 26.
    for (int k = 0; k < 40; k++) mk_msg_to_ok(m, 0);
    EXPECT_TRUE(log.has("[MSG] type 9 to 00000000 (class 00000000) from 80000002: not delivered (no object there)\n"));
    EXPECT_EQ(count_of(log.text(), "[MSG]"), 26u) << "30 with the four refused above";
}

// The refused message is first in its list, so this also shows that it does not hold up the one
// behind it.
TEST_F(MessageQueueExtra, ThroughTheDeliveryAMessageToNoObjectIsFreedUndelivered) {
    const uint32_t m = post(4, 5, 0);
    post(4, 6, recipient_);
    LogLines log;
    deliver();
    EXPECT_EQ(delivered_, (std::vector<uint32_t>{6}));
    EXPECT_EQ(rd8(m + 1) & 1, 0);
    EXPECT_EQ(log.text(), "[MSG] type 4 to 00000000 (class 00000000) from 80000001: not delivered (no object there)\n");
}

TEST_F(MessageQueueExtra, WithoutTheCheckEverythingIsDeliveredAndNothingLogged) {
    set_switch("MK_MSG_NOCHECK", "1");
    set_switch("MK_QLOG", "1");
    LogLines log;
    post(4, 6, recipient_);
    post(0x30, 7, recipient_);
    deliver();
    // Both messages arrive, but the exact log comparison below allows a line only for type 0x30,
    // printed in hex; type 4 gets none.
    EXPECT_EQ(delivered_, (std::vector<uint32_t>{6, 7}));
    EXPECT_EQ(mk_msg_to_ok(heap(128), 0), 1);
    char line[80];
    std::snprintf(line, sizeof line, "[QLOG] delivering type 30 to %08X (vt %08X)\n", recipient_, kTable);
    EXPECT_EQ(log.text(), line);
}

}  // namespace
