// Events, mutexes, waits and sleeps: what reaches the kernel (recording
// fakes in the slots), how statuses come back, and the same calls on the
// real kernel across two guest threads.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/vavodo.h"
#include "support/guest_fixture.h"
#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives the library's event, mutex, wait and sleep routines with raw guest arguments and checks
// three results: EAX, the thread's last-error word and the arguments recorded at a kernel import
// slot. A SlotFake stands in one slot at a time and supplies the status, either fixed or from a
// body that writes g_eax. Tests without a fake run against the kernel that the fixture binds, so
// there one call's effect must show up in a later call. The last-error word outlives each call, so
// several tests plant an odd value first to tell "left alone" from "set to 0".
const uint32_t kCreateEvent = 0x0016FFE8, kCreateMutant = 0x0016FFFC, kWaitOne = 0x00170004,
               kWaitMany = 0x00170008, kDelay = 0x0017000C;

class Waits : public XapiTest {};

// Milliseconds become a relative interval, negative and in units of 100 ns: 1 ms gives -10000.
// 0xFFFFFFFF is passed as a null pointer, while 0 still passes a pointer, to an interval of 0.
TEST_F(Waits, SingleWaitTimeouts) {
    struct Case {
        uint32_t ms;
        bool null;
        uint64_t interval;
    } cases[] = {{0xFFFFFFFF, true, 0}, {0, false, 0}, {1, false, static_cast<uint64_t>(-10000ll)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        SlotFake wait(kWaitOne, 16);
        // Starts at a value no case expects, so a timeout that was never read cannot pass for the
        // interval 0.
        uint64_t seen = 0x1111;
        wait.returns_eax(0x102).body([&](const FakeCall& call) {
            if (call.arg(3)) seen = rd64(call.arg(3));
        });
        EXPECT_EQ(GuestCall(0x000F8F05).args({0x48000005, c.ms}).pops(8).result(Result::Eax).run().eax, 0x102u);
        ASSERT_EQ(wait.calls.size(), 1u);
        EXPECT_EQ(wait.calls[0].arg(0), 0x48000005u);
        EXPECT_EQ(wait.calls[0].arg(1), 1u) << "wait mode";
        EXPECT_EQ(wait.calls[0].arg(2), 0u) << "the short form is not alertable";
        EXPECT_EQ(wait.calls[0].arg(3) == 0, c.null);
        if (!c.null) { EXPECT_EQ(seen, c.interval); }
        // The recorded call pair shows that the two-argument form goes through 0x000F8DEF, the
        // three-argument routine the next test calls directly.
        EXPECT_TRUE(called(0x000F8F06, 0x000F8DEF));
    }
}

// Only status 0x101 with the alertable argument set repeats the wait: 0x101, 0x101, 0 makes three
// kernel calls and returns 0. A failure status turns into 0xFFFFFFFF and sets the last error; the
// other answers leave the planted 0xAA in place.
TEST_F(Waits, StatusesOfTheSingleWait) {
    struct Case {
        uint32_t alertable;
        std::vector<uint32_t> statuses;
        uint32_t result, calls, error;
    } cases[] = {
        {0, {0x101}, 0x101, 1, 0xAA},            // not alertable: the alert is the answer
        {1, {0x101, 0x101, 0}, 0, 3, 0xAA},      // alertable: waits again
        {1, {0x80}, 0x80, 1, 0xAA},              // abandoned
        {0, {0xC0000008}, 0xFFFFFFFF, 1, 6},     // failure: last error from the kernel
    };
    for (const Case& c : cases) {
        SlotFake wait(kWaitOne, 16);
        size_t n = 0;
        // Each round takes the next status. The modulo keeps the index in range if the routine
        // waits more often than planned, and the count of calls then reports it.
        wait.body([&](const FakeCall&) { g_eax = c.statuses[n++ % c.statuses.size()]; });
        set_last_error(0xAA);
        EXPECT_EQ(GuestCall(0x000F8DEF).args({4, 1, c.alertable}).pops(12).result(Result::Eax).run().eax, c.result);
        EXPECT_EQ(wait.calls.size(), c.calls);
        EXPECT_EQ(last_error(), c.error);
        if (c.calls > 1) { EXPECT_EQ(wait.calls[0].arg(3), wait.calls[1].arg(3)) << "one timeout for every round"; }
    }
}

TEST_F(Waits, MultipleWaitCopiesTheHandles) {
    struct Case {
        uint32_t count, df;
    } cases[] = {{64, 0}, {3, 0}, {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Distinct words around the array, so a copy in either direction shows.
        const uint32_t handles = heap(4 * 70) + 4 * 3;
        // Word i lands at handles - 12 + 4 * i, so element k of the array holds 0x48000103 + k and
        // the 67 words end exactly at element 63. The three words in front serve the downward
        // case, which reads elements 0, -1 and -2.
        for (uint32_t i = 0; i < 67; i++) wr32(handles - 12 + 4 * i, 0x48000100 + i);
        const int step = c.df ? -4 : 4;
        SlotFake wait(kWaitMany, 24);
        std::vector<uint32_t> copied, expected;
        // Both arrays are read while the kernel call is in progress, since the copy lives in the
        // routine's own frame.
        wait.returns_eax(2).body([&](const FakeCall& call) {
            for (uint32_t i = 0; i < c.count; i++) {
                copied.push_back(rd32(call.arg(1) + step * static_cast<int>(i)));
                expected.push_back(rd32(handles + step * static_cast<int>(i)));
            }
        });
        g_df = c.df;
        const uint32_t r = GuestCall(0x000F8F17).args({c.count, handles, 1, 0}).pops(16).result(Result::Eax).run().eax;
        // Cleared before the assertions, because a failing ASSERT leaves the test and would
        // otherwise leave the direction flag set for later code.
        g_df = 0;
        EXPECT_EQ(r, 2u);
        ASSERT_EQ(wait.calls.size(), 1u);
        const FakeCall& call = wait.calls[0];
        EXPECT_NE(call.arg(1), handles) << "a copy, not the caller's array";
        EXPECT_EQ(call.arg(0), c.count == 64 ? 64u : c.count);
        EXPECT_EQ(call.arg(2), 0u) << "wait all";
        EXPECT_EQ(call.arg(3), 1u);
        EXPECT_EQ(call.arg(4), 0u);
        // Downward (the flag set) the copy runs below the local array, where
        // the kernel call's own arguments then lie: only its first word stays.
        if (c.df)
            EXPECT_EQ(copied[0], expected[0]);
        else
            EXPECT_EQ(copied, expected);
    }
}

// 64 handles is the limit, so 65 is the first count refused. The error comes from the library
// itself, before the slot is reached.
TEST_F(Waits, TooManyHandlesFailAtOnce) {
    SlotFake wait(kWaitMany, 24);
    set_last_error(0);
    EXPECT_EQ(GuestCall(0x000F8E33).args({65, heap(4 * 65), 0, 0, 0}).pops(20).result(Result::Eax).run().eax,
              0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 87u);
    EXPECT_TRUE(wait.calls.empty());
}

TEST_F(Waits, CountGoesAsItsSignExtendedLowByte) {
    // 0x80 handles is refused before; a count is never above 64 at the call,
    // so any byte up to 64 passes unchanged and any type argument but 0 is "any".
    SlotFake wait(kWaitMany, 24);
    // The arguments are count, handles, wait all, milliseconds and alertable. Here 5 ms must
    // arrive as -50000.
    GuestCall(0x000F8E33).args({2, heap(8), 0, 5, 1}).pops(20).result(Result::Eax).run();
    ASSERT_EQ(wait.calls.size(), 1u);
    EXPECT_EQ(wait.calls[0].arg(0), 2u);
    EXPECT_EQ(wait.calls[0].arg(2), 1u) << "wait any";
    EXPECT_EQ(wait.calls[0].arg(4), 1u) << "alertable";
    EXPECT_EQ(rd64(wait.calls[0].arg(5)), static_cast<uint64_t>(-50000ll));
}

TEST_F(Waits, EntryWithTheFrameBuilt) {
    // The frame as the routine's first three instructions build it.
    const uint32_t handles = heap(8);
    wr32(handles, 0x48000001);
    SlotFake wait(kWaitMany, 24);
    wait.returns_eax(0);
    // Reserves 20 bytes first, so that the values can then be written in ascending order, the
    // first argument at the lowest address.
    for (uint32_t a : {0u, 0u, 0u, 0u, 0u}) vavodo_push32(a);  // room for the arguments
    const uint32_t args = g_esp;
    const uint32_t values[] = {1, handles, 0, 0xFFFFFFFF, 0};
    for (uint32_t i = 0; i < 5; i++) wr32(args + 4 * i, values[i]);
    vavodo_push32(0x00012345);
    const uint32_t ebp_before = g_ebp, esi = g_esi;
    vavodo_push32(g_ebp);
    g_ebp = g_seh_ebp = g_esp;
    g_esp -= 0x108;
    // Entered directly, without GuestCall, so the test has to check the stack pointer and the
    // saved registers itself. The routine must drop its locals, restore EBP, then remove the
    // return address and the five arguments, which leaves ESP at args + 20.
    sub_000F8E3C();
    EXPECT_EQ(g_esp, args + 20) << "frame, return address and arguments gone";
    EXPECT_EQ(g_ebp, ebp_before);
    EXPECT_EQ(g_esi, esi);
    EXPECT_EQ(g_eax, 0u);
    ASSERT_EQ(wait.calls.size(), 1u);
    EXPECT_EQ(rd32(wait.calls[0].arg(1)), 0x48000001u);
    EXPECT_EQ(wait.calls[0].arg(5), 0u) << "INFINITE";
}

// Unlike the single wait, an endless sleep still passes an interval, the most negative 64-bit
// value. 0xC0 is handed back to the caller, 0x101 repeats the delay only when alertable, and the
// other statuses, even 0x102, come back as 0.
TEST_F(Waits, Sleeps) {
    struct Case {
        uint32_t ms, alertable;
        std::vector<uint32_t> statuses;
        uint64_t interval;
        uint32_t result, calls;
    } cases[] = {
        {0xFFFFFFFF, 0, {0}, 0x8000000000000000ull, 0, 1},
        {20, 1, {0xC0}, static_cast<uint64_t>(-200000ll), 0xC0, 1},
        {20, 1, {0x101, 0}, static_cast<uint64_t>(-200000ll), 0, 2},
        {20, 0, {0x101}, static_cast<uint64_t>(-200000ll), 0, 1},
        {0, 1, {0x102}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        SlotFake delay(kDelay, 12);
        size_t n = 0;
        uint64_t seen = 0;
        delay.body([&](const FakeCall& call) {
            seen = rd64(call.arg(2));
            g_eax = c.statuses[n++ % c.statuses.size()];
        });
        set_last_error(0x77);
        EXPECT_EQ(GuestCall(0x000F8EB3).args({c.ms, c.alertable}).pops(8).result(Result::Eax).run().eax, c.result);
        EXPECT_EQ(delay.calls.size(), c.calls);
        EXPECT_EQ(delay.calls[0].arg(0), 1u);
        EXPECT_EQ(seen, c.interval);
        EXPECT_EQ(last_error(), 0x77u) << "never touched";
    }
    SlotFake delay(kDelay, 12);
    // The fake answers 0x101 every time, so an alertable sleep would go round again; a single call
    // shows that the flag was passed as 0.
    delay.returns_eax(0x101);
    GuestCall(0x000F8F31).args({5}).pops(4).run();
    EXPECT_EQ(delay.calls.size(), 1u) << "Sleep is not alertable";
}

TEST_F(Waits, CreationArguments) {
    SlotFake event(kCreateEvent, 16), mutant(kCreateMutant, 12);
    // Stores a handle whatever status is returned, so the failing creation below also proves that
    // the routine ignores the handle then.
    event.returns_eax(0).body([](const FakeCall& call) { wr32(call.arg(0), 0x48000042); });
    mutant.returns_eax(0).body([](const FakeCall& call) { wr32(call.arg(0), 0x48000043); });
    const uint32_t name = heap(16);
    ImagePlanter().cstr(name, "Loader");
    set_last_error(0x99);
    EXPECT_EQ(GuestCall(0x000F8CD8).args({0, 1, 0, 0}).pops(16).result(Result::Eax).run().eax, 0x48000042u);
    EXPECT_EQ(event.calls[0].arg(1), 0u) << "no name, no attributes";
    EXPECT_EQ(event.calls[0].arg(2), 0u) << "manual reset: notification";
    EXPECT_EQ(event.calls[0].arg(3), 0u);
    EXPECT_EQ(event.calls[0].arg(0), event.calls[0].esp + 20 + 16) << "the name's own argument slot";
    EXPECT_EQ(last_error(), 0u);

    // Only the status changes; the body stays and the recorded calls add up, so this creation is
    // calls[1]. 0x40000000 is not a failure: the handle is still returned, and only the last error
    // tells the caller that the object existed.
    event.returns_eax(0x40000000);
    EXPECT_EQ(GuestCall(0x000F8CD8).args({0, 0, 1, name}).pops(16).result(Result::Eax).run().eax, 0x48000042u);
    const uint32_t attributes = event.calls[1].arg(1);
    EXPECT_EQ(rd32(attributes), 0xFFFFFFFCu);
    // Two steps: the attributes point to a string record, whose second word points to the text. It
    // must be the caller's own text, not a copy.
    EXPECT_EQ(rd32(rd32(attributes + 4) + 4), name);
    EXPECT_EQ(rd32(attributes + 8), 0x80u);
    EXPECT_EQ(event.calls[1].arg(2), 1u) << "auto reset: synchronisation";
    EXPECT_EQ(event.calls[1].arg(3), 1u);
    EXPECT_EQ(last_error(), 183u) << "it existed";

    event.returns_eax(0xC0000017);
    EXPECT_EQ(GuestCall(0x000F8CD8).args({0, 0, 1, name}).pops(16).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(last_error(), 8u);

    EXPECT_EQ(GuestCall(0x000F8D77).args({0, 1, name}).pops(12).result(Result::Eax).run().eax, 0x48000043u);
    EXPECT_EQ(mutant.calls[0].arg(2), 1u);
    EXPECT_EQ(rd32(rd32(mutant.calls[0].arg(1) + 4) + 4), name);
    EXPECT_EQ(last_error(), 0u);
}

TEST_F(Waits, SetResetReleaseReportFailures) {
    struct Case {
        // `pops` is the size of the kernel service's arguments, not the routine's, which takes
        // just the handle. With 8 there is a second argument, passed as null; with 4 there is none
        // to check.
        uint32_t routine, slot, pops;
    } cases[] = {{0x000F8D39, 0x0016FFF4, 8}, {0x000F8D59, 0x0016FFF8, 4}, {0x000F8DCF, 0x00170000, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        SlotFake op(c.slot, c.pops);
        op.returns_eax(0);
        EXPECT_EQ(GuestCall(c.routine).args({0x48000007}).pops(4).result(Result::Eax).run().eax, 1u);
        EXPECT_EQ(op.calls[0].arg(0), 0x48000007u);
        if (c.pops == 8) { EXPECT_EQ(op.calls[0].arg(1), 0u); }
        op.returns_eax(0xC0000046);
        EXPECT_EQ(GuestCall(c.routine).args({0x48000007}).pops(4).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(last_error(), 317u) << "0xC0000046 has no code of its own";
    }
}

TEST_F(Waits, EventSetOnOneThreadEndsTheWaitOnAnother) {
    const uint32_t handle = GuestCall(0x000F8CD8).args({0, 0, 0, 0}).pops(16).result(Result::Eax).run().eax;
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(GuestCall(0x000F8F05).args({handle, 0}).pops(8).result(Result::Eax).run().eax, 0x102u) << "not set";
    // The order of the two threads does not matter: an event set before the wait begins stays set
    // until a wait takes it. The setter needs a GuestThread of its own before it may run guest
    // code.
    std::thread setter([handle] {
        GuestThread thread(0x01180000, 0x4000);
        vavodo_call_args(sub_000F8D39, 0x00012345, {handle});
    });
    const uint32_t r = GuestCall(0x000F8DEF).args({handle, 0xFFFFFFFF, 0}).pops(12).result(Result::Eax).run().eax;
    setter.join();
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(GuestCall(0x000F8F05).args({handle, 0}).pops(8).result(Result::Eax).run().eax, 0x102u)
        << "an automatic event resets when a wait ends";
}

}  // namespace

namespace VAVODO_TEST_FILE {

// The creation helpers leave the last error as the routine set it, 0 for a new object and 183 for
// an existing one, so a test must read it before the next library call.
class NamedObjects : public XapiTest {
protected:
    static void close(uint32_t handle) {
        vavodo_push32(handle);
        vavodo_icall(rd32(0x0016FFDC), 0x00012345);  // NtClose
    }
    uint32_t name(const char* text) {
        const uint32_t at = heap(32);
        ImagePlanter().cstr(at, text);
        return at;
    }
    // Automatic reset and initially not set, which `poll` depends on.
    uint32_t create_event(uint32_t name_at) {
        return GuestCall(0x000F8CD8).args({0, 0, 0, name_at}).pops(16).result(Result::Eax).run().eax;
    }
    uint32_t create_mutex(uint32_t name_at) {
        return GuestCall(0x000F8D77).args({0, 0, name_at}).pops(12).result(Result::Eax).run().eax;
    }
    // A zero timeout never blocks: 0 means signalled, 0x102 not. On these events a 0 also uses up
    // the signal, so polling changes the state.
    uint32_t poll(uint32_t handle) {
        return GuestCall(0x000F8F05).args({handle, 0}).pops(8).result(Result::Eax).run().eax;
    }
};

TEST_F(NamedObjects, SecondCreationOfANameOpensTheSameEvent) {
    const uint32_t loader = name("LoaderReady");
    const uint32_t first = create_event(loader);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(last_error(), 0u);
    const uint32_t second = create_event(loader);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first) << "a handle of its own";
    EXPECT_EQ(last_error(), 183u);
    EXPECT_EQ(poll(second), 0x102u);
    GuestCall(0x000F8D39).args({first}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(poll(second), 0u) << "set through the first handle, seen through the second";
    const uint32_t other = create_event(name("Other"));
    EXPECT_EQ(last_error(), 0u);
    GuestCall(0x000F8D39).args({other}).pops(4).result(Result::Eax).run();
    // The successful poll above has reset the event, so 0x102 here means that setting the other
    // event did not reach this one.
    EXPECT_EQ(poll(second), 0x102u) << "another name, another event";
}

TEST_F(NamedObjects, NameIsFreeOnceItsLastHandleCloses) {
    const uint32_t loader = name("LoaderReady");
    const uint32_t first = create_event(loader), second = create_event(loader);
    // Both handles must go, as either one keeps the name in use. The second creation left 183
    // behind, so the 0 read below can only come from the third.
    for (uint32_t h : {first, second}) close(h);
    create_event(loader);
    EXPECT_EQ(last_error(), 0u) << "a new event";
}

TEST_F(NamedObjects, MutexNamesAndTheOtherKind) {
    const uint32_t queue = name("FilmQueue");
    const uint32_t m1 = create_mutex(queue);
    EXPECT_EQ(last_error(), 0u);
    const uint32_t m2 = create_mutex(queue);
    EXPECT_EQ(last_error(), 183u);
    EXPECT_NE(m2, m1);
    // An event cannot take a mutex's name (nor the reverse): the kernel
    // answers "type mismatch" and nothing is created.
    EXPECT_EQ(create_event(queue), 0u);
    EXPECT_EQ(last_error(), 317u);
    const uint32_t ready = name("Ready");
    // The handle is dropped but stays open, which keeps the name taken for the mutex that follows.
    create_event(ready);
    EXPECT_EQ(create_mutex(ready), 0u);
    EXPECT_EQ(last_error(), 317u);
}

}  // namespace
