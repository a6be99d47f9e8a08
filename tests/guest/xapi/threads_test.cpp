// Threads: what CreateThread asks of the kernel, the start routine's TLS
// copy, notifications and exit on the real kernel, the notification list,
// priority, resume and the thread id, and per-thread last errors on two
// spawned threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "kernel/guest_threads.h"
#include "platform/hostsync.h"
#include "runtime/guest_heap.h"
#include "runtime/vavodo.h"
#include "support/give_way.h"
#include "support/spawned_threads.h"
#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// These are slots holding kernel entries, replaced with SlotFake, while the addresses in the next
// group are guest code replaced with FakeFn. The size given to a fake is its argument bytes: 40
// for the ten words of the create call.
const uint32_t kCreate = 0x00170080, kTerminate = 0x0017007C, kReference = 0x0017006C, kPriority = 0x00170068,
               kDereference = 0x00170064, kResume = 0x00170074;
const uint32_t kStart = 0x00011800, kNotifyA = 0x00011A00, kNotifyB = 0x00011B00;

// Points at the running test's own event list, so that fake bodies without captures can append to
// it. SetUp sets it anew for each test.
std::vector<std::string>* g_events;


// Fixture for tests that either replace the kernel slots and inspect the arguments, or let the
// real kernel create threads. It adds an ordered event log and a teardown that waits for spawned
// threads.
class Threads : public XapiTest {
protected:
    void SetUp() override {
        XapiTest::SetUp();
        g_events = &events_;
    }
    void TearDown() override {
        // Spawned threads end before the guest window does.
        wait_for_spawned_threads();
        XapiTest::TearDown();
    }
    // A record is 12 bytes: two link words, then the routine at +8, which has to be filled in
    // before the record joins the list. The second argument is 1 to register and 0 to unregister.
    void register_notification(uint32_t record, uint32_t routine) {
        wr32(record + 8, routine);
        GuestCall(0x000F9E39).args({record, 1}).pops(8).run();
    }
    std::vector<std::string> events_;
};

TEST_F(Threads, CreationArguments) {
    ASSERT_EQ(rd32(0x00010130), 0x00010000u) << "the image header's default stack size";
    // A stack of 0 takes the image's default, and any other size is passed on, even a smaller one.
    // Only bit 4 of the flags suspends: 3 and 0x10 do not, 0xFFFFFFFF does.
    struct Case {
        uint32_t stack, flags, want_stack, suspended;
    } cases[] = {{0, 0, 0x00010000, 0}, {0x4000, 4, 0x4000, 1}, {0, 3, 0x00010000, 0}, {0, 0x10, 0x00010000, 0},
                 {0, 0xFFFFFFFF, 0x00010000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SlotFake create(kCreate, 40);
        // The kernel hands back the handle through its first argument; the routine must return
        // that value, not the status.
        create.returns_eax(0).body([](const FakeCall& call) { wr32(call.arg(0), 0x48000010); });
        const uint32_t id = heap(4);
        GuestCallResult r =
            GuestCall(0x000F9F56).args({0, c.stack, kStart, 0x55, c.flags, id}).pops(24).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0x48000010u);
        const FakeCall& call = create.calls.at(0);
        EXPECT_EQ(call.arg(0), call.esp + 44 + 8) << "the stack-size slot";
        EXPECT_EQ(call.arg(1), 0u);
        EXPECT_EQ(call.arg(2), c.want_stack);
        EXPECT_EQ(call.arg(3), rd32(0x008D91E0));
        EXPECT_EQ(call.arg(4), id);
        // The caller's routine and parameter travel as two arguments for the wrapper at
        // 0x000F9EBE, which is the address the kernel really starts.
        EXPECT_EQ(call.arg(5), kStart);
        EXPECT_EQ(call.arg(6), 0x55u);
        EXPECT_EQ(call.arg(7), c.suspended);
        EXPECT_EQ(call.arg(8), 0u);
        EXPECT_EQ(call.arg(9), 0x000F9EBEu);
    }
}

TEST_F(Threads, CreationFailureSetsTheErrorOnlyAtLowLevelWithTls) {
    struct Case {
        uint8_t irql;
        uint32_t tls_area, error;
    } cases[] = {{0, 0x00920000, 8}, {1, 0x00920000, 8}, {2, 0x00920000, 0xAA}, {0, 0, 0xAA}};
    for (const Case& c : cases) {
        SlotFake create(kCreate, 40);
        // 0xC0000017 is the out-of-memory status, which turns into error 8. The preset 0xAA shows
        // the cases where no error may be stored: level 2, or no TLS area.
        create.returns_eax(0xC0000017);
        wr8(g_fs_base + 0x24, c.irql);
        // The word at fs + 0x28 points to the current thread's structure, whose own +0x28 holds
        // the TLS area; the other tests follow the same chain.
        wr32(rd32(g_fs_base + 0x28) + 0x28, c.tls_area);
        set_last_error(0xAA);
        EXPECT_EQ(GuestCall(0x000F9F56).args({0, 0, kStart, 0, 0, 0}).pops(24).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(last_error(), c.error) << int{c.irql};
    }
}

TEST_F(Threads, StartRoutineCopiesTheTemplateRunsNotificationsAndEnds) {
    const uint32_t tls = rd32(rd32(g_fs_base + 0x28) + 0x28);
    // A filler that is neither zero nor a template byte, so the copy, the zero fill and the first
    // untouched byte can be told apart.
    vavodo_fill(tls, 0xEE, 0x80);
    const uint32_t a = heap(12), b = heap(12);
    FakeFn notify_a(kNotifyA, 4), notify_b(kNotifyB, 4), start(kStart, 4);
    notify_a.body([](const FakeCall& c) { g_events->push_back("a " + std::to_string(c.arg(0))); });
    notify_b.body([](const FakeCall& c) { g_events->push_back("b " + std::to_string(c.arg(0))); });
    start.returns_eax(5).body([](const FakeCall& c) { g_events->push_back("start " + std::to_string(c.arg(0))); });
    SlotFake terminate(kTerminate, 4);
    terminate.body([](const FakeCall& c) { g_events->push_back("end " + std::to_string(c.arg(0))); });
    register_notification(a, kNotifyA);
    register_notification(b, kNotifyB);

    // Through the real kernel's creation: the first runs inline, here.
    EXPECT_EQ(GuestCall(0x000F9F56).args({0, 0, kStart, 0x55, 0, 0}).pops(24).result(Result::Eax).run().eax,
              0xBEEF0001u);
    // Notifications run in registration order both times, with 1 before the start routine and 0
    // after it. 0x55 prints as 85, and the routine's result 5 becomes the exit code.
    const std::vector<std::string> want = {"a 1", "b 1", "start 85", "a 0", "b 0", "end 5"};
    EXPECT_EQ(events_, want);
    // The area's first word points to the copy right behind it: 19 template bytes from 0xA0 up,
    // then 0x21 zero bytes, so the data ends at tls + 4 + 52.
    EXPECT_EQ(rd32(tls), tls + 4);
    for (uint32_t i = 0; i < 19; i++) EXPECT_EQ(rd8(tls + 4 + i), 0xA0 + i) << i;
    for (uint32_t i = 19; i < 19 + 0x21; i++) EXPECT_EQ(rd8(tls + 4 + i), 0) << i;
    EXPECT_EQ(rd8(tls + 4 + 19 + 0x21), 0xEE) << "nothing past the zero fill";
    EXPECT_EQ(rd32(g_fs_base), 0xFFFFFFFFu) << "the guarded frame's record is gone";
}

TEST_F(Threads, StartRoutineHonoursTheDirectionFlag) {
    const uint32_t tls = rd32(rd32(g_fs_base + 0x28) + 0x28);
    // Filled from 0x40 below the area, because with the flag set the copy runs to lower addresses.
    vavodo_fill(tls - 0x40, 0xEE, 0x80);
    FakeFn start(kStart, 4);
    SlotFake terminate(kTerminate, 4);
    // Arguments go on the stack last first: the parameter 0, then the start address.
    vavodo_push32(0);
    vavodo_push32(kStart);
    g_df = 1;
    vavodo_call(sub_000F9EBE, 0);
    // Reset by hand, since the flag is global state that later guest code would otherwise inherit.
    g_df = 0;
    // Downward: the template's first word at tls + 4, the words before it
    // below; 16 bytes by words, 3 by bytes, then the 0x21-byte fill below.
    EXPECT_EQ(rd32(tls + 4), 0xA3A2A1A0u);
    // Four words from tls + 4 down to tls - 8 leave the pointer at tls - 12. Three bytes take it
    // to tls - 15, where the fill begins; 33 bytes down from there end at tls - 47.
    EXPECT_EQ(rd8(tls - 15), 0);
    EXPECT_EQ(rd8(tls - 47), 0);
    EXPECT_EQ(rd8(tls - 48), 0xEE);
    EXPECT_EQ(start.calls.size(), 1u);
}

TEST_F(Threads, NotificationMayUnregisterItselfDuringTheWalk) {
    const uint32_t a = heap(12), b = heap(12);
    // Static so that the body can reach the record without a capture.
    static uint32_t s_a;
    s_a = a;
    FakeFn notify_a(kNotifyA, 4), notify_b(kNotifyB, 4);
    notify_a.body([](const FakeCall&) {
        g_events->push_back("a");
        // The record leaves the list while the walk is calling its routine. The walk must still go
        // on to b, and the second walk must find b alone.
        vavodo_call_args(sub_000F9E39, 0x00012345, {s_a, 0});
    });
    notify_b.body([](const FakeCall&) { g_events->push_back("b"); });
    register_notification(a, kNotifyA);
    register_notification(b, kNotifyB);
    GuestCall(0x000F9D21).args({1}).pops(4).run();
    GuestCall(0x000F9D21).args({0}).pops(4).run();
    const std::vector<std::string> want = {"a", "b", "b"};
    EXPECT_EQ(events_, want);
    // With a gone, b is the only record: the head leads to it and its back link at +4 returns to
    // the head.
    EXPECT_EQ(rd32(0x001D80C0), b);
    EXPECT_EQ(rd32(b + 4), 0x001D80C0u);
    EXPECT_EQ(rd32(a), b) << "an unlinked record keeps its links";
}

// The extremes 15 and -15 are widened to 16 and -16, and the other values pass unchanged. The
// handle is first turned into an object, which is used for the call and then released.
TEST_F(Threads, Priorities) {
    struct Case {
        int32_t asked, passed;
    } cases[] = {{15, 16}, {-15, -16}, {2, 2}, {16, 16}, {-2, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        SlotFake reference(kReference, 12), priority(kPriority, 8), dereference(kDereference, 0);
        reference.returns_eax(0).body([](const FakeCall& call) { wr32(call.arg(2), 0x00980000); });
        EXPECT_EQ(GuestCall(0x000F9D59)
                      .args({0x48000003, static_cast<uint32_t>(c.asked)})
                      .pops(8)
                      .result(Result::Eax)
                      .run()
                      .eax,
                  1u);
        EXPECT_EQ(reference.calls.at(0).arg(0), 0x48000003u);
        EXPECT_EQ(reference.calls[0].arg(1), rd32(0x00170070)) << "the kernel's thread object type";
        EXPECT_EQ(priority.calls.at(0).arg(0), 0x00980000u);
        EXPECT_EQ(static_cast<int32_t>(priority.calls[0].arg(1)), c.passed);
        // The release takes its object in ecx, which is why its fake pops no stack bytes.
        EXPECT_EQ(dereference.calls.at(0).ecx, 0x00980000u);
    }
    SlotFake reference(kReference, 12), priority(kPriority, 8);
    // 0xC0000008 is the invalid-handle status and becomes error 6; without an object the priority
    // call must not be made.
    reference.returns_eax(0xC0000008);
    EXPECT_EQ(GuestCall(0x000F9D59).args({0x48000003, 1}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(last_error(), 6u);
    EXPECT_TRUE(priority.calls.empty());
}

TEST_F(Threads, ResumeAndThreadId) {
    SlotFake resume(kResume, 8);
    // The kernel writes the previous suspend count through its second argument, and the routine
    // returns it. On failure it returns 0xFFFFFFFF instead, which cannot be confused with a count.
    resume.returns_eax(0).body([](const FakeCall& call) { wr32(call.arg(1), 1); });
    EXPECT_EQ(GuestCall(0x000F9DAB).args({0x48000003}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(resume.calls[0].arg(0), 0x48000003u);
    resume.returns_eax(0xC0000008);
    EXPECT_EQ(GuestCall(0x000F9DAB).args({0x48000003}).pops(4).result(Result::Eax).run().eax, 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 6u);

    wr32(rd32(g_fs_base + 0x28) + 0x12C, 0x1234);
    EXPECT_EQ(GuestCall(0x000F9FC4).result(Result::Eax).run().eax, 0x1234u);
}

// Each spawned thread stores its own code, then reads it back.
std::atomic<uint32_t> g_read_back[3];
void set_and_get(const FakeCall& c) {
    const uint32_t n = c.arg(0);
    // Each thread's code differs, 0x1001 for n = 1 and 0x1002 for n = 2, so a shared error word
    // would show up in at least one slot.
    vavodo_call_args(sub_000F9FF9, 0x00012345, {0x1000 + n});
    for (int i = 0; i < 1000; i++) hs_yield();  // let the other thread store its own
    vavodo_call(sub_000F9FD1, 0x00012345);
    g_read_back[n] = g_eax;
}

TEST_F(Threads, LastErrorsOfTwoSpawnedThreadsStayApart) {
    FakeFn first(kNotifyA, 4), worker(kStart, 4);
    worker.body(set_and_get);
    for (auto& v : g_read_back) v = 0;
    set_last_error(0x77);
    // The first creation runs on the creating thread itself, so it is spent on an empty routine;
    // the two after it get threads of their own.
    GuestCall(0x000F9F56).args({0, 0, kNotifyA, 0, 0, 0}).pops(24).result(Result::Eax).run();  // inline
    const uint32_t h1 = GuestCall(0x000F9F56).args({0, 0, kStart, 1, 0, 0}).pops(24).result(Result::Eax).run().eax;
    const uint32_t h2 = GuestCall(0x000F9F56).args({0, 0, kStart, 2, 0, 0}).pops(24).result(Result::Eax).run().eax;
    EXPECT_NE(h1, 0u);
    EXPECT_NE(h2, h1);
    // The slots are complete only once both threads have ended, so the wait comes before the
    // reads.
    wait_for_spawned_threads();
    EXPECT_EQ(g_read_back[1].load(), 0x1001u);
    EXPECT_EQ(g_read_back[2].load(), 0x1002u);
    EXPECT_EQ(last_error(), 0x77u) << "the creating thread's own word";
}

// Each spawned thread notes its id and where its TLS copy lies.
std::atomic<uint32_t> g_ids[3], g_tls_areas[3];
void note_identity(const FakeCall& c) {
    const uint32_t n = c.arg(0);
    vavodo_call(sub_000F9FC4, 0x00012345);
    g_ids[n] = g_eax;
    // Read by the worker itself, as g_fs_base has to be that of the running thread.
    g_tls_areas[n] = rd32(rd32(g_fs_base + 0x28) + 0x28);
    for (int i = 0; i < 1000; i++) hs_yield();  // both alive at once
}

TEST_F(Threads, EveryThreadHasItsOwnIdAndTlsArea) {
    FakeFn first(kNotifyA, 4), worker(kStart, 4);
    worker.body(note_identity);
    // Zero marks a slot that no worker filled, which the later checks against 0 rely on.
    for (uint32_t n = 0; n < 3; n++) g_ids[n] = g_tls_areas[n] = 0;
    GuestCall(0x000F9F56).args({0, 0, kNotifyA, 0, 0, 0}).pops(24).result(Result::Eax).run();  // inline
    GuestCall(0x000F9F56).args({0, 0, kStart, 1, 0, 0}).pops(24).result(Result::Eax).run();
    GuestCall(0x000F9F56).args({0, 0, kStart, 2, 0, 0}).pops(24).result(Result::Eax).run();
    wait_for_spawned_threads();
    const uint32_t main_id = GuestCall(0x000F9FC4).result(Result::Eax).run().eax;
    EXPECT_NE(main_id, 0u);
    EXPECT_NE(g_ids[1].load(), 0u);
    EXPECT_NE(g_ids[1].load(), main_id);
    EXPECT_NE(g_ids[2].load(), main_id);
    EXPECT_NE(g_ids[1].load(), g_ids[2].load());
    const uint32_t main_area = rd32(rd32(g_fs_base + 0x28) + 0x28);
    EXPECT_NE(g_tls_areas[1].load(), 0u);
    EXPECT_NE(g_tls_areas[1].load(), g_tls_areas[2].load());
    EXPECT_NE(g_tls_areas[1].load(), main_area);
    // Each copy lies in its own area: the template in each.
    for (uint32_t n = 1; n <= 2; n++) {
        const uint32_t area = g_tls_areas[n];
        EXPECT_EQ(rd32(area), area + 4);
        EXPECT_EQ(rd8(area + 4), 0xA0);
        // Offset 18 is the last of the 19 template bytes, so the first and last together show the
        // copy reached its end.
        EXPECT_EQ(rd8(area + 4 + 18), 0xA0 + 18);
    }
}

// The suspended thread's start address: marks that it ran, then holds on
// until the test lets it go.
std::atomic<uint32_t> g_ran;
// Holds the worker in place. It must exist before the worker is resumed and may be closed only
// after the threads have ended.
hs_object* g_go;
void mark_and_hold(const FakeCall&) {
    g_ran = 1;
    hs_wait(g_go, HS_INFINITE, false);
}

TEST_F(Threads, SuspendedThreadWaitsForItsResume) {
    FakeFn first(kNotifyA, 4), worker(kStart, 4);
    worker.body(mark_and_hold);
    g_ran = 0;
    g_go = hs_event_create(true, false);
    // An inline thread cannot be held back, so the only sign of the ignored flag is the message on
    // stderr, captured here.
    testing::internal::CaptureStderr();
    GuestCall(0x000F9F56).args({0, 0, kNotifyA, 0, 4, 0}).pops(24).result(Result::Eax).run();  // inline: runs at once
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_NE(log.find("runs inline; its suspension is not honoured"), std::string::npos) << log;
    const uint32_t h = GuestCall(0x000F9F56).args({0, 0, kStart, 0, 4, 0}).pops(24).result(Result::Eax).run().eax;
    ASSERT_NE(h, 0u);
    give_way();  // room for a thread that would run anyway
    EXPECT_EQ(g_ran.load(), 0u) << "not before its resume";
    EXPECT_EQ(GuestCall(0x000F9DAB).args({h}).pops(4).result(Result::Eax).run().eax, 1u);
    // The loop is bounded, so a thread that never starts gives a failed check instead of a hang.
    for (int i = 0; i < 2000000 && g_ran.load() == 0; i++) hs_yield();
    EXPECT_EQ(g_ran.load(), 1u);
    // The worker is still held by the event here, so the handle names a live, running thread.
    EXPECT_EQ(GuestCall(0x000F9DAB).args({h}).pops(4).result(Result::Eax).run().eax, 0u) << "running: count 0";
    // Must come before the wait: the worker waits without a timeout, so the test would never
    // finish otherwise.
    hs_event_set(g_go);
    wait_for_spawned_threads();
    hs_close(g_go);
}

}  // namespace
