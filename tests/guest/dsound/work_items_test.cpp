// Work items: the timer list in due-time order with its kernel timer, the
// deferred list, cancelling, and running due and deferred work.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Calls the guest's work-item routines by address and checks them through guest memory and
// recorded kernel calls. The fixture builds a manager with two circular lists, and item() makes
// the entries that tests hand to queue() and cancel(). The guest reads its clock from now_, so a
// test moves time by assigning it before running the timer DPC. Work that ran lands in runs, while
// the fakes' call lists show when the timer was armed or stopped.
const uint32_t kTargetVt = 0x00185480;

// A manager with empty work lists, a kernel system time at now_, the timer
// services recording, and a work target whose slot +0x20 records each run
// (its two arguments and the IRQL it ran at).
class WorkItems : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        manager_ = heap(0x7E0);
        vavodo_fill(manager_, 0, 0x7E0);
        // An empty list is a head whose two links point at itself. The zeros left by the fill
        // would not end a walk, which stops only on returning to the head.
        for (uint32_t head : {0x748u, 0x750u}) {
            wr32(manager_ + head, manager_ + head);
            wr32(manager_ + head + 4, manager_ + head);
        }
        system_time_ = std::make_unique<SlotFake>(0x0016FFC4, 4);
        system_time_->body([this](const FakeCall& c) {
            wr32(c.arg(0), static_cast<uint32_t>(now_));
            wr32(c.arg(0) + 4, static_cast<uint32_t>(now_ >> 32));
        });
        set_timer_ = std::make_unique<SlotFake>(0x001700D8, 16);
        cancel_timer_ = std::make_unique<SlotFake>(0x001700DC, 4);
        remove_dpc_ = std::make_unique<SlotFake>(kSlotRemoveDpc, 4);
        work_ = std::make_unique<FakeFn>(0, 8);
        work_->body([this](const FakeCall& c) {
            // The IRQL is taken inside the call, since it is back at 0 by the time the test can
            // look.
            runs.push_back({c.arg(0), c.arg(1), irql()});
            if (on_work) on_work();
        });
        FakeVtable(kTargetVt).slot(0x20, *work_);
        target_ = heap(8);
        wr32(target_, kTargetVt);
    }
    void TearDown() override {
        work_.reset();
        for (auto* f : {&system_time_, &set_timer_, &cancel_timer_, &remove_dpc_}) f->reset();
        DSoundTest::TearDown();
    }
    // Layout: links at +0 and +4 (self-linked while unqueued), flags at +8, target at +12, the two
    // work arguments at +16 and +20, 64-bit due time at +24. Index 2 gives arguments 2 and 0x102,
    // which identify the item in runs.
    uint32_t item(uint32_t flags, int64_t due, uint32_t index) {
        const uint32_t at = heap(32);
        wr32(at, at);
        wr32(at + 4, at);
        wr32(at + 8, flags);
        wr32(at + 12, target_);
        wr32(at + 16, index);
        wr32(at + 20, 0x100 + index);
        wr32(at + 24, static_cast<uint32_t>(due));
        // A relative time is negative and must keep its sign bits in the high word: -10000 is
        // stored as 0xFFFFD8F0, 0xFFFFFFFF.
        wr32(at + 28, static_cast<uint32_t>(static_cast<uint64_t>(due) >> 32));
        return at;
    }
    uint32_t queue(uint32_t it) {
        return GuestCall(0x0012CDFE).ecx(manager_).args({it}).pops(4).result(Result::Eax).run().eax;
    }
    void cancel(uint32_t it) { GuestCall(0x0012CC21).ecx(manager_).args({it}).pops(4).run(); }
    std::vector<uint32_t> list(uint32_t head_offset) const {
        std::vector<uint32_t> out;
        const uint32_t head = manager_ + head_offset;
        // The limit of 16 entries ends the walk if broken links never lead back to the head.
        for (uint32_t e = rd32(head); e != head && out.size() < 16; e = rd32(e)) out.push_back(e);
        return out;
    }
    uint64_t due(uint32_t it) const { return rd32(it + 24) | uint64_t{rd32(it + 28)} << 32; }

    struct Run {
        uint32_t first, second;
        uint8_t irql;
        bool operator==(const Run& o) const { return first == o.first && second == o.second && irql == o.irql; }
    };
    std::vector<Run> runs;
    std::function<void()> on_work;
    std::unique_ptr<SlotFake> system_time_, set_timer_, cancel_timer_, remove_dpc_;
    std::unique_ptr<FakeFn> work_;
    // The low word is zero, so one tick earlier is 0x00000001FFFFFFFF. A comparison of low words
    // alone would take that past time for a later one.
    uint64_t now_ = 0x0000000200000000;
    uint32_t manager_ = 0, target_ = 0;
};

TEST_F(WorkItems, DueTimesDecideWhetherAndWhereATimerItemIsQueued) {
    const struct {
        const char* name;
        int64_t due;
        uint32_t result;
        uint64_t due_after;
    } cases[] = {
        {"no due time", 0, 0, 0},
        {"due now", 0x0000000200000000, 0, 0x0000000200000000},
        {"past", 0x00000001FFFFFFFF, 0, 0x00000001FFFFFFFF},
        {"relative 1 ms", -10000, 1, 0x0000000200000000 + 10000},
        {"absolute later", 0x0000000300000000, 1, 0x0000000300000000},
        {"one tick after now", 0x0000000200000001, 1, 0x0000000200000001},
        {"relative 1 tick", -1, 1, 0x0000000200000001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t it = item(0, c.due, 0);
        set_timer_->calls.clear();
        EXPECT_EQ(queue(it), c.result);
        EXPECT_EQ(due(it), c.due_after);
        // Bit 0x2 marks an item as being in a list.
        EXPECT_EQ(rd32(it + 8), c.result ? 0x2u : 0u);
        EXPECT_EQ(irql(), 0);
        if (c.result) {
            EXPECT_EQ(list(0x748).front(), it);
            ASSERT_EQ(set_timer_->calls.size(), 1u);
            EXPECT_EQ(set_timer_->calls[0].args, (std::vector<uint32_t>{manager_ + 0x788, static_cast<uint32_t>(c.due_after),
                                                                       static_cast<uint32_t>(c.due_after >> 32),
                                                                       manager_ + 0x7B0}));
            // Empties the list for the next case. If the 1 ms item stayed, due at 0x200002710, the
            // item due at 0x300000000 would be neither first nor arm the timer.
            cancel(it);
        } else {
            EXPECT_EQ(rd32(it), it);
            EXPECT_TRUE(set_timer_->calls.empty());
        }
    }
}

TEST_F(WorkItems, TheTimerListKeepsDueOrderAndTheTimerFollowsItsFirstItem) {
    const uint32_t a = item(0, 0x300000000, 1), b = item(0, 0x500000000, 2), c = item(0, 0x300000000, 3),
                   d = item(0, 0x280000000, 4);
    for (uint32_t it : {a, b, c, d}) EXPECT_EQ(queue(it), 1u);
    EXPECT_EQ(list(0x748), (std::vector<uint32_t>{d, a, c, b}));  // equal times in queueing order
    EXPECT_EQ(set_timer_->calls.size(), 2u);                       // a, then d became first
    set_timer_->calls.clear();
    cancel(c);  // not the first: the timer stays
    EXPECT_TRUE(set_timer_->calls.empty());
    cancel(d);  // the first: re-armed for a
    ASSERT_EQ(set_timer_->calls.size(), 1u);
    // Argument 2 is the high word of the due time: 3 from a's 0x300000000, where d's would give 2.
    EXPECT_EQ(set_timer_->calls[0].arg(2), 3u);
    cancel(b);
    EXPECT_TRUE(cancel_timer_->calls.empty());
    cancel(a);  // the last: timer and DPC stopped
    ASSERT_EQ(cancel_timer_->calls.size(), 1u);
    EXPECT_EQ(cancel_timer_->calls[0].args, (std::vector<uint32_t>{manager_ + 0x788}));
    ASSERT_EQ(remove_dpc_->calls.size(), 1u);
    EXPECT_EQ(remove_dpc_->calls[0].args, (std::vector<uint32_t>{manager_ + 0x7B0}));
    for (uint32_t it : {a, b, c, d}) EXPECT_EQ(rd32(it + 8), 0u);
    EXPECT_TRUE(list(0x748).empty());
}

TEST_F(WorkItems, TheTimerDpcRunsDueWorkWithTheGuardHeldAndRearmsForTheRest) {
    // b due at the DPC's time exactly runs; c, one tick later, waits.
    const uint32_t a = item(0, 0x210000000, 1), b = item(0, 0x220000000, 2), c = item(0, 0x220000001, 3);
    for (uint32_t it : {a, b, c}) queue(it);
    now_ = 0x220000000;
    set_timer_->calls.clear();
    GuestCall(0x0012CAE5).args({manager_ + 0x7B0, manager_, 0, 0}).pops(16).run();
    // Timer work runs in due order at IRQL 2, the dispatch level.
    EXPECT_EQ(runs, (std::vector<Run>{{1, 0x101, 2}, {2, 0x102, 2}}));
    EXPECT_EQ(list(0x748), (std::vector<uint32_t>{c}));
    EXPECT_EQ(rd32(a + 8), 0u);
    ASSERT_EQ(set_timer_->calls.size(), 1u);
    // The timer is set once, after the due items are gone, for c's 0x220000001: low word
    // 0x20000001, high word 2.
    EXPECT_EQ(set_timer_->calls[0].arg(1), 0x20000001u);
    EXPECT_EQ(set_timer_->calls[0].arg(2), 2u);
    EXPECT_EQ(irql(), 0);
}

TEST_F(WorkItems, DeferredWorkRunsWithTheGuardReleasedOncePerCall) {
    // Bit 0x1 selects the deferred list, where a due time of 0 does not keep an item from being
    // queued. Bit 0x4 keeps the item queued after it runs.
    const uint32_t once = item(0x1, 0, 1), repeating = item(0x5, 0, 2), later = item(0x1, 0, 3);
    EXPECT_EQ(queue(once), 1u);
    EXPECT_EQ(queue(repeating), 1u);
    EXPECT_EQ(queue(repeating), 1u);  // already queued: not twice
    EXPECT_EQ(list(0x750), (std::vector<uint32_t>{once, repeating}));
    // The first work routine queues more work: it runs at the next call.
    on_work = [&] {
        on_work = nullptr;
        GuestCall(0x0012C893).ecx(manager_).args({later}).pops(4).result(Result::Eax).run();
    };
    GuestCall(0x0012C99C).ecx(manager_).run();
    EXPECT_EQ(runs, (std::vector<Run>{{1, 0x101, 0}, {2, 0x102, 0}}));
    EXPECT_EQ(rd32(once + 8), 0x1u);
    // 0x7 is the item's own 0x5 plus the queued bit 0x2; the one-shot item above has lost that
    // bit.
    EXPECT_EQ(rd32(repeating + 8), 0x7u);
    runs.clear();
    GuestCall(0x0012C99C).ecx(manager_).run();
    // The item queued during the first pass comes first, because the repeating one went back in
    // behind it after its own run.
    EXPECT_EQ(runs, (std::vector<Run>{{3, 0x103, 0}, {2, 0x102, 0}}));
    cancel(repeating);
    // Cancelling clears only the queued bit, so the item keeps its deferred and repeating flags.
    EXPECT_EQ(rd32(repeating + 8), 0x5u);
    runs.clear();
    GuestCall(0x0012C99C).ecx(manager_).run();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(irql(), 0);
}

}  // namespace
