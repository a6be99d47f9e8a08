// The event scheduler: the heap by due time, the timer armed for the
// earliest event, the schedule and due-batch slots, the flush and a track's
// cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kRuntime = 0x00350000, kTable = 0x00350800, kHeap = 0x00351000, kArray = 0x00351100;
const uint32_t kEvents = 0x00352000, kLimit = 0x00353000, kTrack = 0x00354000;

uint32_t event(uint32_t n) { return kEvents + 0x40 * n; }
void set_due(uint32_t e, int64_t t) {
    wr32(e + 24, static_cast<uint32_t>(t));
    wr32(e + 28, static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32));
}
int64_t due_of(uint32_t e) { return static_cast<int64_t>(rd32(e + 24) | static_cast<uint64_t>(rd32(e + 28)) << 32); }

class EventScheduler : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        for (uint32_t k = 0; k < 288; k += 4) wr32(kRuntime + k, 0);
        wr32(kRuntime, kTable);
        wr32(kRuntime + 144, 1);
        wr32(kRuntime + 280, kHeap);
        wr32(kHeap, kArray);
        wr32(kHeap + 4, 8);
        wr32(kHeap + 8, 0);
        for (uint32_t n = 0; n < 16; n++) {
            for (uint32_t k = 0; k < 0x40; k += 4) wr32(event(n) + k, 0);
            wr16(event(n) + 10, static_cast<uint16_t>(0xC000 + n));
        }
    }
    static uint32_t push(uint32_t e) {
        return GuestCall(0x00137EC8).ecx(kHeap).args({e}).pops(4).result(Result::Eax).run().eax;
    }
    static uint32_t pop() { return GuestCall(0x00137E40).ecx(kHeap).pops(0).result(Result::Eax).run().eax; }
    static uint32_t slot(uint32_t s) { return rd32(kArray + 4 * (s - 1)); }
    // Every queued event knows its slot, and no child is earlier than its parent.
    static void expect_heap() {
        const uint32_t n = rd32(kHeap + 8);
        for (uint32_t s = 1; s <= n; s++) {
            EXPECT_EQ(rd16(slot(s) + 8), s);
            if (s >= 2) { EXPECT_GE(due_of(slot(s)), due_of(slot(s / 2))) << s; }
        }
    }
};

TEST_F(EventScheduler, PushAndPopKeepTheEarliestOnTopAndTiesInPlace) {
    const int64_t times[] = {50, -3, 7, 7, 0x100000000ll, -0x100000000ll, 7, 0x7FFFFFFF, 0};
    for (uint32_t n = 0; n < 8; n++) {
        set_due(event(n), times[n]);
        EXPECT_EQ(push(event(n)), 0u);
        expect_heap();
    }
    set_due(event(8), 0);
    EXPECT_EQ(push(event(8)), 0x8007000Eu) << "full";
    EXPECT_EQ(rd32(kHeap + 8), 8u);
    std::vector<int64_t> popped;
    for (uint32_t n = 0; n < 8; n++) {
        const uint32_t e = pop();
        ASSERT_NE(e, 0u);
        EXPECT_EQ(rd16(e + 8), 0u);
        EXPECT_EQ(rd16(e + 10), 0xC000u + (e - kEvents) / 0x40) << "the step counter beside it kept";
        popped.push_back(due_of(e));
        expect_heap();
    }
    EXPECT_TRUE(std::is_sorted(popped.begin(), popped.end()));
    EXPECT_EQ(pop(), 0u);
    EXPECT_EQ(rd32(kHeap + 8), 0u);
}

// Sift-down ties take the right child; the old last slot is cleared.
TEST_F(EventScheduler, PopTakesTheRightChildOnTies) {
    set_due(event(6), 5);
    set_due(event(7), 5);
    push(event(6));
    push(event(7));
    EXPECT_EQ(slot(2), event(7)) << "an equal time pushed later stays below";
    EXPECT_EQ(pop(), event(6));
    EXPECT_EQ(pop(), event(7));
    set_due(event(0), 1);
    set_due(event(1), 5);
    set_due(event(2), 5);
    set_due(event(3), 9);
    for (uint32_t n = 0; n < 4; n++) push(event(n));
    EXPECT_EQ(pop(), event(0));
    EXPECT_EQ(slot(1), event(2)) << "the right child of two equal ones";
    EXPECT_EQ(slot(3), event(3));
    EXPECT_EQ(slot(4), 0u);
    // The only event.
    while (pop() != 0) {
    }
    set_due(event(5), 3);
    push(event(5));
    EXPECT_EQ(pop(), event(5));
    EXPECT_EQ(rd32(kHeap + 8), 0u);
    EXPECT_EQ(rd16(event(5) + 8), 0u);
}

TEST_F(EventScheduler, RemoveAndPopIfDue) {
    const int64_t times[] = {40, 10, 30, 20, 50};
    for (uint32_t n = 0; n < 5; n++) {
        set_due(event(n), times[n]);
        push(event(n));
    }
    EXPECT_EQ(GuestCall(0x00138139).ecx(kHeap).args({event(2)}).pops(4).result(Result::Eax).run().eax, event(2));
    EXPECT_EQ(rd16(event(2) + 8), 0u);
    EXPECT_EQ(rd32(kHeap + 8), 4u);
    expect_heap();
    auto due_by = [](int64_t limit) {
        set_due(kLimit - 24, limit);  // the limit's i64 at kLimit
        return GuestCall(0x0013816C).ecx(kHeap).args({kLimit}).pops(4).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(due_by(9), 0u);
    EXPECT_EQ(due_by(10), event(1)) << "due exactly at the limit";
    EXPECT_EQ(due_by(19), 0u);
    EXPECT_EQ(due_by(-1), 0u);
    EXPECT_EQ(due_by(1000), event(3));
    EXPECT_EQ(due_by(1000), event(0));
    EXPECT_EQ(due_by(1000), event(4));
    EXPECT_EQ(due_by(1000), 0u) << "empty";
}

TEST_F(EventScheduler, InitialisingTheScheduler) {
    FakeFn alloc(0x00137197, 8), size(0x00137A39, 4), offset(0x00137C85, 0);
    EXPECT_EQ(GuestCall(0x00137F26).ecx(kRuntime).args({50}).pops(4).result(Result::Eax).run().eax, 0x80004005u);
    EXPECT_EQ(alloc.calls.size(), 0u);
    wr32(kRuntime + 144, 0);
    alloc.returns_eax(0);
    EXPECT_EQ(GuestCall(0x00137F26).ecx(kRuntime).args({50}).pops(4).result(Result::Eax).run().eax, 0x8007000Eu);
    EXPECT_EQ(rd32(kRuntime + 144), 1u);
    EXPECT_EQ(rd32(kRuntime + 280), 0u);
    EXPECT_EQ(offset.calls.size(), 1u);
    wr32(kRuntime + 144, 0);
    alloc.returns_eax(kHeap);
    wr32(kHeap + 8, 0x77);
    size.returns_eax(0x8007000E);
    EXPECT_EQ(GuestCall(0x00137F26).ecx(kRuntime).args({50}).pops(4).result(Result::Eax).run().eax, 0x8007000Eu);
    EXPECT_EQ(alloc.calls.back().args, (std::vector<uint32_t>{0x4000000E, 12}));
    EXPECT_EQ(rd32(kRuntime + 280), kHeap);
    EXPECT_EQ(rd32(kHeap + 8), 0u);
    ASSERT_EQ(size.calls.size(), 1u);
    EXPECT_EQ(size.calls[0].ecx, kHeap);
    EXPECT_EQ(size.calls[0].arg(0), 50u);
    ASSERT_EQ(offset.calls.size(), 2u);
    EXPECT_EQ(offset.calls[1].ecx, kRuntime);
}

// The timer: set for the earliest time when not armed or armed later.
TEST_F(EventScheduler, ReArmingTheTimer) {
    SlotFake set_timer(0x001700D8, 16);
    auto rearm = [] { GuestCall(0x001380B9).ecx(kRuntime).pops(0).result(Result::None).run(); };
    rearm();
    EXPECT_EQ(set_timer.calls.size(), 0u) << "nothing queued";
    set_due(event(0), 0x0000000200000010ll);
    push(event(0));
    rearm();
    ASSERT_EQ(set_timer.calls.size(), 1u);
    EXPECT_EQ(set_timer.calls[0].args, (std::vector<uint32_t>{kRuntime + 152, 0x10, 2, kRuntime + 192}));
    EXPECT_EQ(rd32(kRuntime + 148), 1u);
    EXPECT_EQ(rd32(kRuntime + 264), 0x10u);
    EXPECT_EQ(rd32(kRuntime + 268), 2u);
    rearm();
    EXPECT_EQ(set_timer.calls.size(), 1u) << "armed for that time already";
    set_due(event(1), 0x0000000200000008ll);
    push(event(1));
    rearm();
    ASSERT_EQ(set_timer.calls.size(), 2u);
    EXPECT_EQ(set_timer.calls[1].arg(1), 8u);
    pop();
    rearm();
    EXPECT_EQ(set_timer.calls.size(), 2u) << "a later earliest time never moves the timer";
    wr32(kRuntime + 148, 0);
    rearm();
    EXPECT_EQ(set_timer.calls.size(), 3u);
    EXPECT_EQ(rd8(g_fs_base + 0x24), 0u);
}

// Schedule: a future event queued (refused before initialisation), a passed
// one run at once after those already due, never queued.
TEST_F(EventScheduler, SchedulingFutureAndPassedEvents) {
    SlotFake time(0x0016FFC4, 4), set_timer(0x001700D8, 16);
    time.body([](const FakeCall& c) {
        wr32(c.arg(0), 1000);
        wr32(c.arg(0) + 4, 0);
    });
    FakeFn run_due(0, 12), execute(0, 8);
    FakeVtable(kTable).slot(8, run_due).slot(12, execute);
    auto schedule = [](uint32_t e) {
        return GuestCall(0x0013825F).args({kRuntime, e}).pops(8).result(Result::Eax).run().eax;
    };
    set_due(event(0), 1001);
    wr16(event(0) + 8, 0x55);
    EXPECT_EQ(schedule(event(0)), 0u);
    EXPECT_EQ(rd32(kHeap + 8), 1u);
    EXPECT_EQ(rd16(event(0) + 8), 1u);
    EXPECT_EQ(set_timer.calls.size(), 1u);
    execute.returns_eax(0x0C);
    run_due.body([](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), kRuntime);
        EXPECT_EQ(c.arg(1), event(1) + 24);
        EXPECT_EQ(rd32(c.arg(2)), 1000u);
        EXPECT_EQ(rd8(g_fs_base + 0x24), 2u);
    });
    for (int64_t t : {1000, 999, -5}) {
        SCOPED_TRACE(t);
        set_due(event(1), t);
        EXPECT_EQ(schedule(event(1)), 0x0Cu);
        EXPECT_EQ(rd16(event(1) + 8), 0u);
        EXPECT_EQ(rd32(kHeap + 8), 1u) << "not queued";
        EXPECT_EQ(execute.calls.back().args, (std::vector<uint32_t>{kRuntime, event(1)}));
        EXPECT_LT(run_due.calls.back().seq, execute.calls.back().seq);
    }
    wr32(kRuntime + 144, 0);
    set_due(event(2), 5000);
    EXPECT_EQ(schedule(event(2)), 0x80004005u);
    EXPECT_EQ(rd32(kHeap + 8), 1u);
    // A full heap: its answer.
    wr32(kRuntime + 144, 1);
    wr32(kHeap + 4, 1);
    EXPECT_EQ(schedule(event(2)), 0x8007000Eu);
    EXPECT_EQ(set_timer.calls.size(), 1u);
    EXPECT_EQ(rd8(g_fs_base + 0x24), 0u);
}

// The due batch: every event due by the limit, earliest first, then the
// timer re-armed for the rest.
TEST_F(EventScheduler, RunningTheDueEvents) {
    SlotFake set_timer(0x001700D8, 16);
    FakeFn execute(0, 8);
    FakeVtable(kTable).slot(12, execute);
    const int64_t times[] = {30, 10, 20, 99};
    for (uint32_t n = 0; n < 4; n++) {
        set_due(event(n), times[n]);
        push(event(n));
    }
    execute.body([](const FakeCall& c) { g_eax = c.arg(1) - kEvents; });
    set_due(kLimit - 24, 30);
    EXPECT_EQ(GuestCall(0x00138303).args({kRuntime, 0x12345678, kLimit}).pops(12).result(Result::Eax).run().eax,
              event(0) - kEvents);
    ASSERT_EQ(execute.calls.size(), 3u);
    EXPECT_EQ(execute.calls[0].arg(1), event(1));
    EXPECT_EQ(execute.calls[1].arg(1), event(2));
    EXPECT_EQ(execute.calls[2].arg(1), event(0));
    ASSERT_EQ(set_timer.calls.size(), 1u);
    EXPECT_EQ(set_timer.calls[0].arg(1), 99u);
    EXPECT_EQ(GuestCall(0x00138303).args({kRuntime, 0, kLimit}).pops(12).result(Result::Eax).run().eax, 0u);
}

// Flush and cancel: every event finished once; a cancelled track's queued
// events leave the heap, the others' stay.
TEST_F(EventScheduler, FlushAndCancel) {
    FakeFn finish(0x00137C2C, 4), clock(0x00137B19, 4);
    empty_lists({kTrack + 12});
    for (uint32_t n = 0; n < 5; n++) set_due(event(n), 10 * n);
    for (uint32_t n : {0u, 1u, 2u, 3u}) push(event(n));
    for (uint32_t n : {1u, 3u, 4u}) {
        wr32(event(n) + 12, kTrack);
        audio_runtime::list_append(kTrack + 12, event(n));
    }
    finish.body([](const FakeCall& c) {
        if (rd32(c.arg(0) + 12) != 0) audio_runtime::list_unlink(c.arg(0));
    });
    GuestCall(0x001381DB).ecx(kRuntime).args({kTrack, 0, 0}).pops(12).result(Result::None).run();
    ASSERT_EQ(finish.calls.size(), 3u);
    EXPECT_EQ(finish.calls[0].arg(0), event(1));
    EXPECT_EQ(finish.calls[1].arg(0), event(3));
    EXPECT_EQ(finish.calls[2].arg(0), event(4));
    EXPECT_EQ(finish.calls[0].ecx, kRuntime);
    EXPECT_EQ(clock.calls.size(), 1u);
    EXPECT_EQ(rd32(kHeap + 8), 2u);
    expect_heap();
    EXPECT_EQ(rd32(kTrack + 12), kTrack + 12);
    GuestCall(0x00138198).ecx(kRuntime).pops(0).result(Result::None).run();
    ASSERT_EQ(finish.calls.size(), 5u);
    EXPECT_EQ(finish.calls[3].arg(0), event(0));
    EXPECT_EQ(finish.calls[4].arg(0), event(2));
    EXPECT_EQ(rd32(kHeap + 8), 0u);
    // No array: nothing.
    wr32(kHeap, 0);
    wr32(kHeap + 8, 3);
    GuestCall(0x00138198).ecx(kRuntime).pops(0).result(Result::None).run();
    EXPECT_EQ(finish.calls.size(), 5u);
    EXPECT_EQ(rd8(g_fs_base + 0x24), 0u);
}

}  // namespace
