// The actor message pool: allocation, the handlers' lists and their frame
// pass, the ending test by rule, the cancels by sender, the set-up of the 39
// handlers (with failing allocations), the step and the reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game_bodies.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

constexpr uint32_t kHandlerVtable = 0x0017B600;  // the test kind's class

// Plain index arithmetic from the pool's address with no range check, so r must stay within 0 to
// pool::kRecordCount - 1.
uint32_t record_at(int r) {
    return kActorMessagePool + pool::kRecordBytes * static_cast<uint32_t>(r);
}

// The tests build a handler with handler_in, hang records on it with start, then run guest
// routines on it. The kind's update is faked, and its calls are kept in updated_, so a test can
// compare both which records were updated and in what order.
class MessagePool : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        update_ = std::make_unique<FakeFn>(0, 4);
        // The record is noted before the hook runs, so inside on_update_ the size of updated_
        // already counts the current call. UpdatesMayFinishThemselvesAndMoveEarlierRecords depends
        // on this.
        update_->body([this](const FakeCall& c) {
            updated_.push_back(c.arg(0));
            if (on_update_) on_update_(c);
        });
        FakeVtable(kHandlerVtable).slot(handler::kUpdateSlot, *update_);
        // The default sender for start. Its records are updated in the passes below, so it must
        // carry all three state flags that a pass asks for.
        sender_ = actor();
    }
    // A handler of the test kind in table entry k, made by the base constructor.
    uint32_t handler_in(uint32_t k) {
        const uint32_t h = heap(handler::kBytes);
        // Filling the block with a non-zero byte first means the zero head and count below can
        // only have been written by the constructor.
        vavodo_fill(h, 0xCD, handler::kBytes);
        EXPECT_EQ(GuestCall(0x000C77C0).ecx(h).pops(0).result(Result::Regs).run().eax, h);
        EXPECT_EQ(rd32(h), handler::kBaseVtable);
        EXPECT_EQ(rd32(h + handler::kHead), 0u);
        EXPECT_EQ(rd16(h + handler::kCount), 0u);
        // The base class has been checked by now. From here the handler must carry the test kind's
        // table, or a pass would not reach update_.
        wr32(h, kHandlerVtable);
        wr32(h + handler::kPool, kPool);
        wr32(h + handler::kCursor, 0);
        // The step, the cancels over all kinds and the reset find handlers through this table. A
        // second handler made for the same k takes the place of the first.
        wr32(pool::handler_entry(k), h);
        return h;
    }
    // A live record of the kind from h, sent by `sender`, with its rule.
    uint32_t start(uint32_t h, uint32_t kind, uint32_t rule = 0, uint32_t sender = 0) {
        // This routine both takes a free record and links it into the handler's list, so a test
        // only has to fill in the head fields afterwards.
        const uint32_t m = GuestCall(0x000C7950).ecx(h).pops(0).result(Result::Eax).run().eax;
        EXPECT_NE(m, 0u);
        // The whole flags word is replaced, which also drops an old ended bit. The live bit
        // matters most: without it a later allocation may hand out the same record again.
        wr32(m + record::kFlags, record::kLive | kind | (rule << record::kRuleShift));
        // A sender of 0 selects the default, so this helper cannot make a record whose sender is
        // null.
        wr32(m + record::kSender, sender ? sender : sender_);
        return m;
    }
    // Follows the next links from the head until 0. A list linked into a ring would keep this loop
    // from ending.
    static std::vector<uint32_t> list(uint32_t h) {
        std::vector<uint32_t> l;
        for (uint32_t m = rd32(h + handler::kHead); m; m = rd32(m + record::kNext)) l.push_back(m);
        return l;
    }
    void pass(uint32_t h) { GuestCall(0x000C79B0).ecx(h).pops(0).result(Result::None).run(); }
    // The step travels as the bits of a float. The result is the raw eax, 1 for ended and 0 for
    // running on, and the routine may also change the record's timer and ended bit.
    uint32_t ended_test(uint32_t m, float step) {
        return GuestCall(0x000C78B0).ecx(m).args({vavodo_bits(step)}).pops(4).result(Result::Eax).run().eax;
    }
    static uint32_t counter(uint32_t offset) { return rd32(kPool + offset); }

    std::unique_ptr<FakeFn> update_;
    // Records in the order of their updates, running on over several passes unless a test clears
    // it.
    std::vector<uint32_t> updated_;
    std::function<void(const FakeCall&)> on_update_;
    uint32_t sender_ = 0;
};

TEST_F(MessagePool, AllocationWrapsAndFillsUp) {
    // Starts the search at the last record, index 1279, to bring the wrap into play at the next
    // call.
    wr32(kPool + pool::kHint, 1279);
    GuestCallResult r = GuestCall(0x000C7860).ecx(kPool).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, record_at(1279));
    EXPECT_EQ(r.edx, 1279u);
    // The hint is stored as 1280, one past the end. It is brought back into range only when the
    // next search begins.
    EXPECT_EQ(rd32(kPool + pool::kHint), 1280u);
    wr8(record_at(1279), record::kLive);
    r = GuestCall(0x000C7860).ecx(kPool).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, record_at(0));  // 1280 mod 1280
    // With every record live the search must stop after going round once and answer 0.
    for (int i = 0; i < pool::kRecordCount; i++) wr8(record_at(i), record::kLive);
    EXPECT_EQ(GuestCall(0x000C7860).ecx(kPool).pops(0).result(Result::Regs).run().eax, 0u);
    // Only bit 7 of the first byte says live.
    wr32(record_at(5), 0xFFFFFF7F);
    // 0xFFFFFF7F sets every bit except bit 7 of the low byte, so record 5 is the only free one
    // among 1280.
    EXPECT_EQ(GuestCall(0x000C7860).ecx(kPool).pops(0).result(Result::Regs).run().eax, record_at(5));
}

TEST_F(MessagePool, KindAllocationLinksFirstAndCounts) {
    const uint32_t h = handler_in(9);
    const uint32_t a = start(h, 9), b = start(h, 9);
    // New records go in at the head, so the list reads newest first. Later tests create their
    // records in reverse to get the list they want.
    EXPECT_EQ(list(h), (std::vector<uint32_t>{b, a}));
    EXPECT_EQ(rd16(h + handler::kCount), 2u);
    for (int i = 0; i < pool::kRecordCount; i++) wr8(record_at(i), record::kLive);
    GuestSnapshot before;
    EXPECT_EQ(GuestCall(0x000C7950).ecx(h).pops(0).result(Result::Eax).run().eax, 0u);
    // A failed allocation may move the search hint, but the handler's head and count must stay as
    // they were.
    EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}, {kPool + pool::kHint, kPool + pool::kHint + 4}}, false), "");
}

TEST_F(MessagePool, EmptyListChangesNothing) {
    const uint32_t h = handler_in(3);
    // Odd starting values show a write of any kind, even a zero. A pass over a filled list leaves
    // the cursor at 0, while one over an empty list does not touch it.
    wr32(kPool + pool::kVisited, 17);
    wr32(h + handler::kCursor, 0x5151);
    GuestSnapshot before;
    pass(h);
    EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
}

TEST_F(MessagePool, PassUnlinksFinishedRecordsAtTheHeadAndInTheMiddle) {
    const uint32_t h = handler_in(1);
    const uint32_t d = start(h, 1), c = start(h, 1), b = start(h, 1), a = start(h, 1);  // list a b c d
    // The ended bit goes on a, the head, and on c, between two records that stay, because one
    // unlink changes the handler's head and the other a neighbour's link.
    wr32(a + record::kFlags, rd32(a + record::kFlags) | record::kEnded);
    wr32(c + record::kFlags, rd32(c + record::kFlags) | record::kEnded);
    // Gives c's head fields something to lose, so that the zeros checked after the pass mean they
    // were cleared.
    wr32(c + record::kTimer, 0x12345678);
    wr32(c + record::kNotify, 0x9ABC);
    wr32(c + 0x14, 0x4444);
    pass(h);
    EXPECT_EQ(list(h), (std::vector<uint32_t>{b, d}));
    EXPECT_EQ(rd16(h + handler::kCount), 2u);
    for (uint32_t m : {a, c})
        for (uint32_t o = 0; o < record::kHeadBytes; o += 4) EXPECT_EQ(rd32(m + o), 0u) << o;
    EXPECT_EQ(rd32(c + 0x14), 0x4444u);  // the kind's data stays
    EXPECT_EQ(updated_, (std::vector<uint32_t>{b, d}));
    // Unlinking a from the head adds nothing to the visited count, while c is counted before it
    // goes. Only b and d reach their update, hence 3 visited and 2 updated.
    EXPECT_EQ(counter(pool::kVisited), 3u);  // b, c, d
    EXPECT_EQ(counter(pool::kUpdates), 2u);
    EXPECT_EQ(counter(pool::kKind1Updates), 2u);
    EXPECT_EQ(rd32(h + handler::kCursor), 0u);
    // The update is called on the handler, in ecx, and gets the record as its argument.
    EXPECT_EQ(update_->calls.at(0).ecx, h);
}

TEST_F(MessagePool, UpdatesNeedAllThreeStateFlagsOfTheSender) {
    for (uint32_t missing :
         {game_object::flag::kActive, game_object::flag::kAreaAwake, game_object::flag::kTriggerable, 0u}) {
        SCOPED_TRACE(missing);
        updated_.clear();
        // The pass of a single handler only adds to these counters, so each turn has to clear them
        // itself.
        wr32(kPool + pool::kVisited, 0);
        wr32(kPool + pool::kUpdates, 0);
        const uint32_t h = handler_in(2);
        const uint32_t s = actor();
        wr32(s + game_object::kFlags, game_object::flag::kAwake & ~missing);
        const uint32_t second = start(h, 2, 0, s), first = start(h, 2, 0, s);
        pass(h);
        // A record whose sender lacks a flag is still visited and stays in the list. It just gets
        // no update.
        EXPECT_EQ(counter(pool::kVisited), 2u);
        EXPECT_EQ(updated_, missing ? std::vector<uint32_t>() : (std::vector<uint32_t>{first, second}));
        EXPECT_EQ(counter(pool::kUpdates), missing ? 0u : 2u);
        EXPECT_EQ(counter(pool::kKind1Updates), 0u);  // kind 2
    }
}

TEST_F(MessagePool, UpdatesMayFinishThemselvesAndMoveEarlierRecords) {
    const uint32_t h = handler_in(4);
    const uint32_t other = actor();
    const uint32_t c = start(h, 4), b = start(h, 4, 0, other), a = start(h, 4);  // list a b c
    on_update_ = [&](const FakeCall& call) {
        const uint32_t m = call.arg(0);
        // Ending a record from within its own update does not unlink it at once. It stays in the
        // list until the next pass finds the bit.
        if (m == a) wr32(a + record::kFlags, rd32(a + record::kFlags) | record::kEnded);
        // The size test lets the search run once only. In the second pass updated_ is not cleared,
        // so c comes up as the fifth entry and the list is left alone.
        if (m == c && updated_.size() == 3) {
            // From c, the record of `other` lies before the cursor: it moves behind c.
            const uint32_t found = mk_gcall_at(0x000C77E0, 0x00012345, h, 1, &other);
            EXPECT_EQ(found, b);
        }
    };
    pass(h);
    // a b c, then b once more, moved to the end by c's search.
    EXPECT_EQ(updated_, (std::vector<uint32_t>{a, b, c, b}));
    // When c's update began, c was the last record. That b is still reached after it shows that
    // the pass reads c's next link after the update has returned.
    EXPECT_EQ(list(h), (std::vector<uint32_t>{a, c, b}));
    pass(h);  // a ended in the last pass: unlinked now
    EXPECT_EQ(list(h), (std::vector<uint32_t>{c, b}));
}

TEST_F(MessagePool, FindTheRecordOfASender) {
    const uint32_t h = handler_in(5);
    const uint32_t s1 = actor(), s2 = actor(), s3 = actor();
    const uint32_t c = start(h, 5, 0, s3), b = start(h, 5, 0, s2), a = start(h, 5, 0, s1);  // a b c
    auto find = [&](uint32_t sender) {
        return GuestCall(0x000C77E0).ecx(h).args({sender}).pops(4).result(Result::Eax).run().eax;
    };
    // Sets the cursor by hand, as if a pass had got as far as b: a then lies before it, and b and
    // c do not.
    wr32(h + handler::kCursor, b);
    EXPECT_EQ(find(s3), c);  // at or after the cursor: stays
    EXPECT_EQ(list(h), (std::vector<uint32_t>{a, b, c}));
    EXPECT_EQ(find(s1), a);  // before the cursor: moved to the end
    EXPECT_EQ(list(h), (std::vector<uint32_t>{b, c, a}));
    // A non-zero answer is therefore no proof of a match. The sender of the record returned has to
    // be looked at to tell.
    EXPECT_EQ(find(0x7777), b);  // none: the cursor
    wr32(h + handler::kCursor, 0);
    EXPECT_EQ(find(s2), b);  // outside a pass every record lies before the cursor
    EXPECT_EQ(list(h), (std::vector<uint32_t>{c, a, b}));
    const uint32_t lone = handler_in(6);
    const uint32_t only = start(lone, 6, 0, s1);
    EXPECT_EQ(GuestCall(0x000C77E0).ecx(lone).args({s1}).pops(4).result(Result::Eax).run().eax, only);
    // Moving the only record to the end must not link it to itself. If it did, list would never
    // return.
    EXPECT_EQ(list(lone), std::vector<uint32_t>{only});
}

TEST_F(MessagePool, EndingTestByRule) {
    const uint32_t h = handler_in(7);
    // Timed: 1.0 left, steps of 0.25 against the planted zero 0.125.
    const uint32_t timed = start(h, 7, 1);
    wrf(timed + record::kTimer, 1.0f);
    // Each call takes the step off the timer and stores what is left before deciding, so repeated
    // calls count down.
    EXPECT_EQ(ended_test(timed, 0.25f), 0u);  // 0.75
    EXPECT_EQ(ended_test(timed, 0.25f), 0u);  // 0.5
    EXPECT_EQ(ended_test(timed, 0.25f), 0u);  // 0.25
    EXPECT_EQ(rd32(timed) & record::kEnded, 0u);
    EXPECT_EQ(ended_test(timed, 0.25f), 1u);  // 0.0, below 0.125
    // The time left is stored by the ending call too.
    EXPECT_EQ(rdf(timed + record::kTimer), 0.0f);
    EXPECT_EQ(rd32(timed) & record::kEnded, record::kEnded);
    // Exactly at the constant it goes on; NaN never ends it.
    const uint32_t at = start(h, 7, 1);
    // 0.375 less 0.25 is exactly 0.125, and only a value below the constant ends the record.
    wrf(at + record::kTimer, 0.375f);
    EXPECT_EQ(ended_test(at, 0.25f), 0u);
    // A NaN less the step is still NaN, and no ordered compare with it holds, so the record keeps
    // running.
    wr32(at + record::kTimer, 0x7FC00000);
    EXPECT_EQ(ended_test(at, 0.25f), 0u);
    // The time left is rounded before the compare: one step above the
    // constant less 1.6e-8 lies below it in double, on it as a float.
    const uint32_t near = start(h, 7, 1);
    const float above = std::nextafter(0.125f, 1.0f);
    wrf(near + record::kTimer, above);
    // Checks that the numbers make the case. The float above 0.125 is about 1.49e-8 higher, so
    // taking off 1.6e-8 gives some 1.1e-9 below 0.125. Floats just under 0.125 lie about 7.5e-9
    // apart, so the result rounds back up to 0.125.
    ASSERT_LT(static_cast<double>(above) - 1.6e-8f, 0.125);
    EXPECT_EQ(ended_test(near, 1.6e-8f), 0u);
    EXPECT_EQ(rdf(near + record::kTimer), 0.125f);
    // One-shot: the first test.
    const uint32_t one_shot = start(h, 7, 3);
    EXPECT_EQ(ended_test(one_shot, 0.25f), 1u);
    EXPECT_EQ(rd32(one_shot) & record::kEnded, record::kEnded);
    // Not live: ended.
    const uint32_t dead = start(h, 7, 2);
    // Rule 2 alone would run on, as the loop below shows, so the cleared live bit is what ends
    // this record.
    wr32(dead, rd32(dead) & ~record::kLive);
    EXPECT_EQ(ended_test(dead, 0.25f), 1u);
    EXPECT_EQ(rd32(dead) & record::kEnded, record::kEnded);
    // Rules 2, 5, 6, 7 run on (the timer untouched).
    for (uint32_t rule : {2u, 5u, 6u, 7u}) {
        const uint32_t m = start(h, 7, rule);
        // A negative time left would end a timed record at once, so the answer 0 means that these
        // rules do not look at the timer.
        wrf(m + record::kTimer, -5.0f);
        EXPECT_EQ(ended_test(m, 0.25f), 0u) << rule;
        EXPECT_EQ(rdf(m + record::kTimer), -5.0f);
    }
}

TEST_F(MessagePool, SenderTestedRulesAskTheSendersRunningTest) {
    const uint32_t h = handler_in(8);
    FakeFn running(0, 0);
    uint32_t answer = 0;
    running.body([&](const FakeCall&) { g_eax = answer; });
    const uint32_t vtable = heap(0x100);
    FakeVtable(vtable).slot(record::kRunningSlot, running);
    for (uint32_t rule : {0u, 4u}) {
        // The second value has every bit set but 0x10, so no other class bit can pass for the
        // entity bit. Such a sender is not asked, and its record runs on.
        for (uint32_t kind_bits : {game_object::class_flag::kEntity, 0xFFFFFFEFu}) {
            // 0x100 has a zero low byte. Only al counts as the answer, so this value ends the
            // record just as 0 does.
            for (uint32_t al : {0u, 1u, 0x100u}) {
                SCOPED_TRACE(testing::Message() << rule << " " << kind_bits << " " << al);
                const uint32_t s = heap(0x200);
                wr32(s, vtable);
                wr32(s + game_object::kClassFlags, kind_bits);
                wr32(s + game_object::kFlags, game_object::flag::kAwake);
                const uint32_t m = start(h, 8, rule, s);
                answer = al;
                const size_t calls = running.count();
                const bool asked = kind_bits == game_object::class_flag::kEntity;
                EXPECT_EQ(ended_test(m, 0.25f), asked && (al & 0xFF) == 0 ? 1u : 0u);
                // The end is reported in eax alone. As no bit is set, the next test asks the
                // sender afresh.
                EXPECT_EQ(rd32(m) & record::kEnded, 0u);  // never marked
                EXPECT_EQ(running.count(), calls + (asked ? 1 : 0));
                if (asked) {
                    EXPECT_EQ(running.calls.back().ecx, s);
                    EXPECT_EQ(running.calls.back().edx, vtable);
                    EXPECT_EQ(running.calls.back().esi, m);
                }
            }
        }
    }
}

TEST_F(MessagePool, CancelsBySender) {
    // Entry 39 is the last of the table, so the loop over the handlers has to include it.
    const uint32_t h3 = handler_in(3), h39 = handler_in(39);
    const uint32_t other = actor();
    std::vector<uint32_t> timed, plain, others;
    for (uint32_t h : {h3, h39}) {
        timed.push_back(start(h, 3, 1));
        plain.push_back(start(h, 3, 0));
        plain.push_back(start(h, 3, 2));
        others.push_back(start(h, 3, 0, other));
    }
    auto is_ended = [](uint32_t m) { return (rd32(m) & record::kEnded) != 0; };
    // This cancel spares the timed records. Each handler has four records and loses the two plain
    // ones of this sender, which leaves a count of 2.
    GuestCall(0x000C8060).ecx(kPool).args({sender_}).pops(4).result(Result::None).run();
    for (uint32_t m : plain) EXPECT_TRUE(is_ended(m));
    for (uint32_t m : timed) EXPECT_FALSE(is_ended(m));
    for (uint32_t m : others) EXPECT_FALSE(is_ended(m));
    EXPECT_EQ(rd16(h3 + handler::kCount), 2u);
    EXPECT_EQ(rd16(h39 + handler::kCount), 2u);
    // The other cancel takes the timed records as well, and still matches by sender.
    EXPECT_EQ(GuestCall(0x000C8090).ecx(kPool).args({sender_}).pops(4).result(Result::Eax).run().eax, 0u);
    for (uint32_t m : timed) EXPECT_TRUE(is_ended(m));
    for (uint32_t m : others) EXPECT_FALSE(is_ended(m));
    // Counted down again for the records the first cancel had ended.
    EXPECT_EQ(rd16(h3 + handler::kCount), static_cast<uint16_t>(-1));
    // One kind alone, edx = 0.
    const uint32_t m = start(h3, 3, 0, other);
    // Here ecx is the handler rather than the pool, so only this handler's list is searched.
    EXPECT_EQ(GuestCall(0x000C7970).ecx(h3).args({other}).pops(4).result(Result::Regs).run().edx, 0u);
    EXPECT_TRUE(is_ended(m));
}

TEST_F(MessagePool, TimeStepOfTheHandler) {
    const uint32_t h = handler_in(10);
    wrf(kPool + pool::kTimeStep, 0.0625f);
    // The handler reaches the step through its pool pointer, which is left in eax. 0.0625 is exact
    // in binary, so the compare with st0 needs no tolerance.
    const GuestCallResult r = GuestCall(0x000C7AD0).ecx(h).pops(0).result(Result::X87).run();
    EXPECT_EQ(r.st0, 0.0625);
    EXPECT_EQ(r.eax, kPool);
}

// The set-up's constructors faked: each gives its block a base handler.
class PoolSetUp : public MessagePool {
protected:
    struct Kind {
        uint32_t entry, constructor;
    };
    // In the order of creation, which is not that of the entries: 14 comes first and 22 before 21.
    // The tests index this table by position, so position 26 must remain entry 28.
    static constexpr Kind kOrder[39] = {
        {14, 0xBF700}, {1, 0xC2CF0},  {15, 0xBF7C0}, {16, 0xBF720}, {17, 0xBF7E0}, {18, 0xBF840}, {19, 0xBF740},
        {20, 0xBF860}, {22, 0xBF880}, {21, 0xBF8A0}, {23, 0xB8F30}, {24, 0xB8E20}, {25, 0xB8E80}, {26, 0xB8EC0},
        {27, 0xB8EE0}, {13, 0xB8EA0}, {12, 0xB5F50}, {6, 0xB5E60},  {7, 0xB5ED0},  {8, 0xB5E40},  {9, 0xB5EF0},
        {10, 0xB5F10}, {11, 0xB5F30}, {3, 0xB5FA0},  {4, 0xB5FF0},  {5, 0xB6040},  {28, 0xBEF70}, {29, 0xB8880},
        {30, 0xB8350}, {31, 0xBEFE0}, {32, 0xBF050}, {33, 0xBF070}, {2, 0xBF8C0},  {34, 0xBF800}, {35, 0xBF820},
        {36, 0xB88A0}, {37, 0xC2D10}, {38, 0xB88C0}, {39, 0xB8940},
    };
    void SetUp() override {
        MessagePool::SetUp();
        for (const Kind& k : kOrder) {
            constructors_.push_back(std::make_unique<FakeFn>(k.constructor, 0));
            constructors_.back()->body([k](const FakeCall& c) {
                // The fake leaves the handler's pool pointer alone, so a correct pointer found
                // later must come from the set-up itself. The test kind's table lets the step run
                // over these handlers.
                wr32(c.ecx, kHandlerVtable);
                wr32(c.ecx + handler::kHead, 0);
                wr16(c.ecx + handler::kCount, 0);
                // Marks the block with its entry number, so a test can tell whether each
                // constructor's block landed in the right entry.
                wr32(c.ecx + handler::kKindWord, k.entry);
                g_eax = c.ecx;
            });
        }
    }
    std::vector<MarkedFake> marked() const {
        std::vector<MarkedFake> m;
        for (const auto& f : constructors_) m.emplace_back(f.get());
        return m;
    }
    // Kept in the order of kOrder, so index i is the same kind in both. The fakes are owned here,
    // and marked only hands out pointers to them.
    std::vector<std::unique_ptr<FakeFn>> constructors_;
};

TEST_F(PoolSetUp, MakesTheHandlersInOrderAndPointsThemBack) {
    // No kind belongs to entry 0, and the set-up must clear whatever stands there.
    wr32(pool::handler_entry(0), 0x1234);
    wr32(kPool + pool::kHint, 77);
    GuestCall(0x000C7B20).ecx(kPool).pops(0).result(Result::None).run();
    std::vector<uint32_t> expected;
    for (const Kind& k : kOrder) expected.push_back(k.constructor);
    EXPECT_EQ(call_order(marked()), expected);
    ASSERT_EQ(pool_sizes_.size(), 39u);
    // Entry 7 asks for four bytes more than the rest.
    for (size_t i = 0; i < 39; i++) EXPECT_EQ(pool_sizes_[i], kOrder[i].entry == 7 ? 28u : 24u) << i;
    EXPECT_EQ(rd32(pool::handler_entry(0)), 0u);
    for (const Kind& k : kOrder) {
        const uint32_t h = rd32(pool::handler_entry(k.entry));
        ASSERT_NE(h, 0u);
        EXPECT_EQ(rd32(h + handler::kKindWord), k.entry);
        EXPECT_EQ(rd32(h + handler::kPool), kPool);
    }
    EXPECT_EQ(rd32(kPool + pool::kHint), 0u);
}

TEST_F(PoolSetUp, AFailedAllocationLeavesItsEntryZeroAndEveryPassSkipsIt) {
    // Counts allocations from 1: the first is entry 14, the 27th entry 28 and the 39th entry 39.
    for (size_t failing : {size_t{1}, size_t{27}, size_t{39}}) {
        const uint32_t entry = kOrder[failing - 1].entry;
        SCOPED_TRACE(entry);
        pool_sizes_.clear();
        fail_pool_from(failing, true);
        GuestCall(0x000C7B20).ecx(kPool).pops(0).result(Result::None).run();
        // On the second and third turns the entry still held a handler from the turn before, so
        // the 0 must have been written now.
        EXPECT_EQ(rd32(pool::handler_entry(entry)), 0u);
        // Without a block the constructor must not run at all.
        EXPECT_EQ(constructors_[failing - 1]->count(), 0u);
        for (uint32_t k = 1; k <= 39; k++)
            if (k != entry) {
                EXPECT_EQ(rd32(rd32(pool::handler_entry(k)) + handler::kPool), kPool) << k;
            }
        // The step, the cancels and the reset go past it (a 0 entry read as a handler would fault).
        FakeFn channel(0x000E5200, 0);
        GuestCall(0x000C8010).ecx(kPool).args({vavodo_bits(0.5f)}).pops(4).result(Result::None).run();
        GuestCall(0x000C8060).ecx(kPool).args({sender_}).pops(4).result(Result::None).run();
        GuestCall(0x000C8090).ecx(kPool).args({sender_}).pops(4).result(Result::Eax).run();
        GuestCall(0x000C80D0).ecx(kPool).pops(0).result(Result::None).run();
        // Forgets this turn's calls, or the check for no calls would fail on the next turn.
        for (const auto& c : constructors_) c->calls.clear();
    }
}

TEST_F(PoolSetUp, SecondEntryContinuesFromEntry28) {
    const uint32_t block = heap(24);
    // Enters the routine part of the way through, where eax already holds the block allocated for
    // entry 28. That is why the block's address has to appear in the constructor's ecx below.
    GuestCall(0x000C7E62).ecx(kPool).eax(block).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(pool::handler_entry(28)), block);
    EXPECT_EQ(constructors_[26]->calls.at(0).ecx, block);
    // These are positions 27 to 38 of kOrder. Entry 2 is among them, which makes twelve with 29 to
    // 39.
    EXPECT_EQ(pool_sizes_.size(), 12u);  // entries 29 .. 39 in their order
    for (size_t i = 0; i < 26; i++) EXPECT_EQ(constructors_[i]->count(), 0u);
    for (size_t i = 26; i < 39; i++)
        EXPECT_EQ(rd32(rd32(pool::handler_entry(kOrder[i].entry)) + handler::kPool), kPool);
}

TEST_F(MessagePool, StepStoresTheTimeAndPassesEveryKindInOrder) {
    // Handlers and records are made out of order, so the order 1, 5, 39 seen below can come only
    // from the walk over the table.
    const uint32_t h5 = handler_in(5), h1 = handler_in(1), h39 = handler_in(39);
    const uint32_t m39 = start(h39, 39), m5 = start(h5, 5), m1 = start(h1, 1);
    // The step clears the counters before its passes: from 50 they come out as 3 visited and 1
    // update of kind 1.
    wr32(kPool + pool::kVisited, 50);
    wr32(kPool + pool::kKind1Updates, 50);
    FakeFn channel(0x000E5200, 0);
    channel.args(1);
    GuestCall(0x000C8010).ecx(kPool).args({vavodo_bits(0.03125f)}).pops(4).result(Result::None).run();
    EXPECT_EQ(rdf(kPool + pool::kTimeStep), 0.03125f);
    EXPECT_EQ(updated_, (std::vector<uint32_t>{m1, m5, m39}));
    EXPECT_EQ(counter(pool::kVisited), 3u);
    EXPECT_EQ(counter(pool::kUpdates), 3u);
    EXPECT_EQ(counter(pool::kKind1Updates), 1u);
    ASSERT_EQ(channel.count(), 1u);
    EXPECT_EQ(channel.calls[0].arg(0), 7u);
}

TEST_F(MessagePool, ResetEmptiesTheListsAndNamesTheCountersOnce) {
    const uint32_t h = handler_in(12);
    const uint32_t b = start(h, 12), a = start(h, 12);
    // Lies past the record's head, so it has to survive the reset, which clears only the first
    // kHeadBytes.
    wr32(a + 0x20, 0x5555);
    wr32(h + handler::kCursor, a);
    wr32(kPool + pool::kUpdates, 9);
    FakeFn line(0x000E51B0, 0);
    line.args(4);
    // The first reset finds the flag set and names three counters, the second finds it clear and
    // names none, so three calls remain in all.
    for (uint8_t pending : {1, 0}) {
        ImagePlanter().u8(pool::kRegisterCounters, pending);
        GuestCall(0x000C80D0).ecx(kPool).pops(0).result(Result::None).run();
    }
    for (uint32_t m : {a, b})
        for (uint32_t o = 0; o < record::kHeadBytes; o += 4) EXPECT_EQ(rd32(m + o), 0u);
    EXPECT_EQ(rd32(a + 0x20), 0x5555u);
    EXPECT_EQ(rd32(h + handler::kHead), 0u);
    EXPECT_EQ(rd16(h + handler::kCount), 0u);
    EXPECT_EQ(rd32(h + handler::kCursor), a);  // left
    EXPECT_EQ(counter(pool::kUpdates), 0u);
    EXPECT_EQ(rd8(pool::kRegisterCounters), 0);
    ASSERT_EQ(line.count(), 3u);
    const uint32_t texts[] = {0x17B4B0, 0x17B49C, 0x17B480}, ras[] = {0xC8149, 0xC8158, 0xC8167};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(line.calls[i].arg(0), 7u);
        EXPECT_EQ(line.calls[i].arg(1), texts[i]);
        EXPECT_EQ(line.calls[i].arg(2), 2u);
        // The three counters are neighbouring words starting at kVisited.
        EXPECT_EQ(line.calls[i].arg(3), kPool + pool::kVisited + 4 * i);
        EXPECT_EQ(line.calls[i].ra, ras[i]);
    }
}

}  // namespace
