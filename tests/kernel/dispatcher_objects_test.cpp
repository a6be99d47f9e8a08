// Dispatcher objects and waits through the bridges: guest headers, the
// shadow table, time-outs, the console's wait statuses, Nt objects on
// handles and the read-write locks.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "bridge_fixture.h"
#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/dispatcher_objects.h"
#include "kernel/guest_threads.h"
#include "kernel/handles.h"
#include "kernel/rw_locks.h"
#include "kernel/waits.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "runtime/clock.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

namespace VAVODO_TEST_FILE {

// Every guest thread needs a stack of its own. Tests with more threads step down from kEsp2 by
// 0x10000 each.
const uint32_t kEsp = 0x01190000;
const uint32_t kEsp2 = 0x01170000;  // a second thread's stack
const uint32_t kObj = 0x03000000;   // guest objects, 0x40 apart
const uint32_t kOut = 0x03800000;   // outputs and time-outs

using vavodo_test::call;

// The spacing leaves room for a 16-byte event header or a 24-byte read-write lock without touching
// the neighbour.
uint32_t obj(int i) {
    return kObj + 0x40u * static_cast<uint32_t>(i);
}

// A guest time-out word holding `v`.
uint32_t timeout(int64_t v, int slot = 0) {
    // Slots are 8 bytes wide, and the test bodies place outputs from kOut + 0x100, which is slot
    // 32. Slots 1 and 2 serve second threads, so that they do not share a word with poll().
    uint32_t at = kOut + 8u * static_cast<uint32_t>(slot);
    wr64(at, static_cast<uint64_t>(v));
    return at;
}

// A zero time-out makes a wait test the object and return at once. Slot 63 ends at kOut + 0x200,
// just below the handle arrays.
uint32_t poll() {
    return timeout(0, 63);
}

// A zero time-out pointer waits without limit, so a test that passes it hangs if the object is
// never signalled.
uint32_t ke_wait(uint32_t object, uint32_t timeout_pointer, uint32_t alertable = 0) {
    return call(bridge_KeWaitForSingleObject, {object, 0, 0, alertable, timeout_pointer});
}

// The tables behind the bridges are global, so each test starts by emptying them and ends by
// removing what could reach other tests, above all the replaced clocks.
class Dispatcher : public testing::Test {
protected:
    void SetUp() override {
        ke_shadow_reset_for_tests();
        handle_table_reset_for_tests();
        waits_reset_for_tests();
        rw_locks_reset_for_tests();
    }
    void TearDown() override {
        rw_locks_reset_for_tests();
        ke_shadow_reset_for_tests();
        mk_clock_override_for_tests(nullptr);
        mk_clock_overrides_for_tests({});
    }
    // Declared before thread_, so it is built first and destroyed last; the guest thread exists
    // only while the layout does.
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

TEST_F(Dispatcher, EventInitialisationWritesTheConsoleHeader) {
    // Type 0 is a notification event and 1 a synchronization event. The last case shows that other
    // nonzero values are reduced to 1: type 5 and state 7 give 1 and 1.
    const struct {
        uint32_t type, state;
        uint8_t header_type;
        uint32_t signal_state;
    } cases[] = {{1, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {5, 7, 1, 1}};
    int i = 0;
    for (const auto& c : cases) {
        uint32_t e = obj(i++);
        // Filled first, so the zero fields prove that the bridge wrote them.
        vavodo_fill(e, 0xCC, 16);
        EXPECT_EQ(call(bridge_KeInitializeEvent, {e, c.type, c.state}), 0u);
        EXPECT_EQ(rd8(e + 0), c.header_type);
        EXPECT_EQ(rd8(e + 1), 0);
        EXPECT_EQ(rd8(e + 2), 16);
        EXPECT_EQ(rd8(e + 3), 1);
        EXPECT_EQ(rd32(e + 4), c.signal_state);
        EXPECT_EQ(rd32(e + 8), 0u);
        EXPECT_EQ(rd32(e + 12), 0u);
    }
}

TEST_F(Dispatcher, SynchronizationEventLetsOneWaitThroughAndMirrorsIt) {
    uint32_t e = obj(0);
    call(bridge_KeInitializeEvent, {e, 1, 0});
    EXPECT_EQ(call(bridge_KeSetEvent, {e, 0, 0}), 0u) << "the previous SignalState";
    EXPECT_EQ(rd32(e + 4), 1u);
    // The event was already set, so the previous state is 1. Sets do not add up: after two of them
    // a single wait gets through.
    EXPECT_EQ(call(bridge_KeSetEvent, {e, 0, 0}), 1u);
    EXPECT_EQ(ke_wait(e, 0), 0u) << "set: an infinite wait returns at once";
    EXPECT_EQ(rd32(e + 4), 0u) << "the wait took it";
    EXPECT_EQ(ke_wait(e, poll()), XSTATUS_TIMEOUT);
}

TEST_F(Dispatcher, NotificationEventSatisfiesEveryWaitUntilReset) {
    uint32_t e = obj(0);
    call(bridge_KeInitializeEvent, {e, 0, 0});
    call(bridge_KeSetEvent, {e, 0, 0});
    for (int i = 0; i < 3; i++) EXPECT_EQ(ke_wait(e, poll()), 0u) << i;
    EXPECT_EQ(rd32(e + 4), 1u);
    call(bridge_KeResetEvent, {e});
    EXPECT_EQ(rd32(e + 4), 0u);
    EXPECT_EQ(ke_wait(e, poll()), XSTATUS_TIMEOUT);
}

TEST_F(Dispatcher, GuestClearingSignalStateMakesTheNextWaitBlock) {
    uint32_t e = obj(0);
    call(bridge_KeInitializeEvent, {e, 0, 1});
    // The host object behind the event is still set here. The wait must look at the header in
    // guest memory, or it would succeed.
    wr32(e + 4, 0);  // the guest clears the event in memory
    EXPECT_EQ(ke_wait(e, poll()), XSTATUS_TIMEOUT);
}

TEST_F(Dispatcher, SetOnAnEventNoInitialiserSawCreatesItsShadow) {
    uint32_t e = obj(0);
    vavodo_fill(e, 0, 16);
    wr8(e, 1);  // a synchronization event header written by the guest
    vavodo_fill(obj(1), 0, 16);
    // 18 is the type byte that KeInitializeSemaphore writes, so this header is no event.
    wr8(obj(1), 18);
    EXPECT_EQ(ke_event_shadow(obj(1), 0), 0u) << "nothing for a non-event";
    // The first set finds no shadow and makes one from the header; the answer is the old state, 0.
    EXPECT_EQ(call(bridge_KeSetEvent, {e, 0, 0}), 0u);
    EXPECT_NE(ke_event_shadow(e, 0), 0u);
    EXPECT_EQ(ke_wait(e, poll()), 0u);
    EXPECT_EQ(ke_wait(e, poll()), XSTATUS_TIMEOUT);
}

TEST_F(Dispatcher, HelpersForCompletionSignalEventsAndHandles) {
    uint32_t e = obj(0);
    call(bridge_KeInitializeEvent, {e, 0, 0});
    xbox_ke_event_set(e);
    EXPECT_EQ(rd32(e + 4), 1u);
    EXPECT_EQ(ke_wait(e, poll()), 0u);
    xbox_ke_event_set(0);  // nothing happens
    call(bridge_NtCreateEvent, {kOut + 0x100, 0, 1, 0});
    uint32_t h = rd32(kOut + 0x100);
    EXPECT_EQ(xbox_event_signal_handle(h), 0);
    EXPECT_EQ(call(bridge_NtWaitForSingleObject, {h, 0, poll()}), 0u);
    // The helper returns a signed int, hence the cast of the status.
    EXPECT_EQ(xbox_event_signal_handle(0x48003FFF), static_cast<int>(XSTATUS_INVALID_HANDLE));
    EXPECT_EQ(xbox_event_signal_handle(e), static_cast<int>(XSTATUS_INVALID_HANDLE)) << "an address is no handle";
}

TEST_F(Dispatcher, MinusOneTimeoutWaitsOneMillisecondAndTimesOut) {
    uint32_t e = obj(0);
    call(bridge_KeInitializeEvent, {e, 0, 0});
    // Time-outs count in units of 100 ns, so -1 is far below a millisecond. It becomes 1 ms,
    // because 0 would turn the wait into a poll.
    EXPECT_EQ(xbox_timeout_value_ms(-1), 1u);
    EXPECT_EQ(ke_wait(e, timeout(-1)), XSTATUS_TIMEOUT);
}

// What the replaced system clock returns; a test sets it before it converts absolute times.
uint64_t s_system_time;
uint64_t fake_system_time() {
    return s_system_time;
}

TEST_F(Dispatcher, TimeoutsConvertAndLongOnesAreClamped) {
    s_system_time = 130000000000000000ull;
    mk_clock_overrides_for_tests({fake_system_time, nullptr, nullptr});
    // Negative values are relative and positive ones absolute, measured against this fixed time.
    // 10000 units make a millisecond: -19999 is cut down to 1 ms, and now + 30000000 is 3000 ms.
    const int64_t now = static_cast<int64_t>(s_system_time);
    const struct {
        int64_t value;
        uint32_t ms;
    } cases[] = {
        {0, 0},
        {-1, 1},
        {-19999, 1},
        {-20000, 2},
        {-50000000, 5000},
        {-(int64_t{10000} << 32), 0xFFFFFFFE},  // 2^32 ms: would wrap to 0
        {-(int64_t{10000} * 0xFFFFFFFF), 0xFFFFFFFE},  // would become "infinite"
        {INT64_MIN, 0xFFFFFFFE},
        {now - 1, 0},  // absolute, in the past
        {now + 30000000, 3000},
        {now + (int64_t{10000} << 33), 0xFFFFFFFE},
    };
    // The largest finite wait is 0xFFFFFFFE, since 0xFFFFFFFF means no limit. INT64_MIN is among
    // the cases because it has no positive counterpart in 64 bits.
    for (const auto& c : cases) EXPECT_EQ(xbox_timeout_value_ms(c.value), c.ms) << c.value;
    EXPECT_EQ(xbox_timeout_ms(0), HS_INFINITE) << "no pointer waits for ever";
}

TEST_F(Dispatcher, WaitStatusesMapHostResults) {
    // An index counts only when it is below the number of objects: 2 of 3 is passed on, 3 of 3 is
    // a failure. Abandonment has its own status for a single object, while index 1 of two is
    // answered as unsuccessful.
    const struct {
        uint32_t host, count, status;
    } cases[] = {
        {0, 1, 0},
        {2, 3, 2},
        {3, 3, XSTATUS_UNSUCCESSFUL},
        {HS_WAIT_ABANDONED_0, 1, XSTATUS_ABANDONED},
        {HS_WAIT_ABANDONED_0 + 1, 2, XSTATUS_UNSUCCESSFUL},
        {HS_WAIT_TIMEOUT, 1, XSTATUS_TIMEOUT},
        {HS_WAIT_APC, 1, XSTATUS_ALERTED},
        {HS_WAIT_FAILED, 1, XSTATUS_UNSUCCESSFUL},
    };
    for (const auto& c : cases) EXPECT_EQ(xbox_wait_status(c.host, c.count), c.status) << std::hex << c.host;
}

TEST_F(Dispatcher, MultipleWaitCountsOutsideTheRangeAreRejected) {
    uint32_t array = kOut + 0x200;
    // Valid counts run from 1 to 64, so 0 and 65 are refused. The last call has a valid count but
    // no array and gets the same answer.
    EXPECT_EQ(call(bridge_KeWaitForMultipleObjects, {0, array, 1, 0, 0, 0, poll(), 0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_NtWaitForMultipleObjectsEx, {65, array, 1, 0, 0, poll()}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_NtWaitForMultipleObjectsEx, {0, array, 1, 0, 0, poll()}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_NtWaitForMultipleObjectsEx, {1, 0, 1, 0, 0, poll()}), XSTATUS_INVALID_PARAMETER);
}

TEST_F(Dispatcher, KeMultipleWaitResolvesGuestObjectsThroughTheShadowTable) {
    uint32_t a = obj(0), b = obj(1), array = kOut + 0x200;
    call(bridge_KeInitializeEvent, {a, 1, 0});
    call(bridge_KeInitializeEvent, {b, 1, 1});
    wr32(array, a);
    wr32(array + 4, b);
    // The third argument selects the kind of wait: 1 for any, 0 for all. Only b is set, so the
    // answer is its index, 1.
    EXPECT_EQ(call(bridge_KeWaitForMultipleObjects, {2, array, 1, 0, 0, 0, poll(), 0}), 1u) << "wait any";
    EXPECT_EQ(rd32(b + 4), 0u) << "the taken synchronization event is mirrored";
    call(bridge_KeSetEvent, {a, 0, 0});
    // The wait above used up b, so only a is set now.
    EXPECT_EQ(call(bridge_KeWaitForMultipleObjects, {2, array, 0, 0, 0, 0, poll(), 0}), XSTATUS_TIMEOUT) << "wait all";
    EXPECT_EQ(rd32(a + 4), 1u) << "a failed wait-all takes nothing";
    call(bridge_KeSetEvent, {b, 0, 0});
    EXPECT_EQ(call(bridge_KeWaitForMultipleObjects, {2, array, 0, 0, 0, 0, poll(), 0}), 0u);
    EXPECT_EQ(rd32(a + 4), 0u);
    EXPECT_EQ(rd32(b + 4), 0u);
    wr32(array + 4, 0x00000005);  // names nothing
    // One entry that cannot be resolved fails the whole wait, even in wait-any mode.
    EXPECT_EQ(call(bridge_KeWaitForMultipleObjects, {2, array, 1, 0, 0, 0, poll(), 0}), XSTATUS_UNSUCCESSFUL);
}

TEST_F(Dispatcher, KeSemaphoreAndMutantThroughTheirShadows) {
    uint32_t s = obj(0), m = obj(1);
    // Starts with a count of 1 and a limit of 2, so one wait passes before the release. Releasing
    // 2 then lets exactly two more through.
    call(bridge_KeInitializeSemaphore, {s, 1, 2});
    EXPECT_EQ(rd8(s), 18);
    EXPECT_EQ(rd32(s + 4), 1u);
    EXPECT_EQ(ke_wait(s, poll()), 0u);
    EXPECT_EQ(ke_wait(s, poll()), XSTATUS_TIMEOUT);
    call(bridge_KeReleaseSemaphore, {s, 0, 2, 0});
    EXPECT_EQ(ke_wait(s, poll()), 0u);
    EXPECT_EQ(ke_wait(s, poll()), 0u);
    EXPECT_EQ(ke_wait(s, poll()), XSTATUS_TIMEOUT);

    // The second argument makes the calling thread the owner from the start.
    call(bridge_KeInitializeMutant, {m, 1});
    EXPECT_EQ(rd8(m), 19);
    EXPECT_EQ(rd32(m + 4), 1u);
    std::atomic<uint32_t> other{0};
    std::thread([&] {
        // A thread that calls bridges needs its own guest thread state and stack, separate from
        // the fixture's.
        vavodo_test::GuestThread t(kEsp2);
        other = ke_wait(m, timeout(0, 1));
    }).join();
    EXPECT_EQ(other.load(), XSTATUS_TIMEOUT) << "owned by this thread";
    call(bridge_KeReleaseMutant, {m, 0, 0, 0});
    std::thread([&] {
        vavodo_test::GuestThread t(kEsp2);
        other = ke_wait(m, timeout(0, 1));
        // Ownership belongs to the thread, so it must release the mutant before it ends; otherwise
        // it would leave it abandoned.
        call(bridge_KeReleaseMutant, {m, 0, 0, 0});
    }).join();
    EXPECT_EQ(other.load(), 0u);
}

TEST_F(Dispatcher, NtEventsOnHandles) {
    uint32_t out = kOut + 0x100, previous = kOut + 0x108;
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bridge_NtCreateEvent, {out, 0, 1, 0}), 0u);
    std::string line = testing::internal::GetCapturedStderr();
    uint32_t h = rd32(out);
    // The top byte marks the value as a handle and keeps it apart from guest addresses.
    EXPECT_EQ(h & 0xFF000000u, GUEST_HANDLE_BASE);
    // The escaped bytes are the UTF-8 form of an arrow. The pointer in the line is kOut + 0x100,
    // so this text changes if kOut moves.
    EXPECT_NE(line.find("  [BRIDGE] NtCreateEvent: handle_ptr=0x03800100 type=1 init=0 \xE2\x86\x92 status=0x00000000"),
              std::string::npos)
        << line;
    // A nonzero filler, so that the 0 read back shows the previous state was really written.
    wr32(previous, 0xEEEEEEEE);
    EXPECT_EQ(call(bridge_NtSetEvent, {h, previous}), 0u);
    EXPECT_EQ(rd32(previous), 0u);
    EXPECT_EQ(call(bridge_NtWaitForSingleObject, {h, 0, poll()}), 0u);
    EXPECT_EQ(call(bridge_NtWaitForSingleObject, {h, 0, poll()}), XSTATUS_TIMEOUT) << "synchronization type";
    call(bridge_NtSetEvent, {h, 0});
    // Returns a status, not the old state: the event was set just before, and the answer is still
    // 0.
    EXPECT_EQ(call(bridge_NtClearEvent, {h}), 0u);
    EXPECT_EQ(call(bridge_NtWaitForSingleObjectEx, {h, 0, 0, poll()}), XSTATUS_TIMEOUT);
    EXPECT_EQ(call(bridge_NtSetEvent, {0x48003FFF, 0}), XSTATUS_INVALID_HANDLE);
    EXPECT_EQ(call(bridge_NtClearEvent, {0x00000004}), XSTATUS_INVALID_HANDLE);
    call(bridge_NtClose, {h});
    // A wait on a dead handle is answered as unsuccessful, whereas NtSetEvent and NtClearEvent
    // report an invalid handle.
    EXPECT_EQ(call(bridge_NtWaitForSingleObject, {h, 0, poll()}), XSTATUS_UNSUCCESSFUL) << "closed";
}

TEST_F(Dispatcher, RawGuestValuesNeverNameHostObjects) {
    // Small numbers like these could also be valid handle values on the host. None may reach a
    // host call; each bridge has to turn them away with its own answer.
    for (uint32_t v : {1u, 4u, 5u, 0x100u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(call(bridge_KeSetEvent, {v, 0, 0}), 0u) << v;
        EXPECT_EQ(call(bridge_NtSetEvent, {v, 0}), XSTATUS_INVALID_HANDLE) << v;
        EXPECT_EQ(call(bridge_NtWaitForSingleObject, {v, 0, poll()}), XSTATUS_UNSUCCESSFUL) << v;
        EXPECT_EQ(ke_wait(v, poll()), XSTATUS_UNSUCCESSFUL) << v;
    }
}

TEST_F(Dispatcher, NtSemaphoreCountsAndRejectsBadLimits) {
    uint32_t out = kOut + 0x100, previous = kOut + 0x108;
    wr32(out, 0xEEEEEEEE);
    // The initial count of 3 is above the maximum of 2.
    EXPECT_EQ(call(bridge_NtCreateSemaphore, {out, 0, 3, 2}), XSTATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(rd32(out), 0xEEEEEEEEu) << "nothing written on failure";
    EXPECT_EQ(call(bridge_NtCreateSemaphore, {out, 0, 1, 2}), 0u);
    uint32_t h = rd32(out);
    EXPECT_EQ(call(bridge_NtReleaseSemaphore, {h, 1, previous}), 0u);
    EXPECT_EQ(rd32(previous), 1u);
    // The release before it raised the count from 1 to the maximum of 2, so this one must fail and
    // leave the count alone.
    EXPECT_EQ(call(bridge_NtReleaseSemaphore, {h, 1, previous}), XSTATUS_INVALID_HANDLE) << "past the maximum";
    uint32_t array = kOut + 0x200;
    wr32(array, h);
    wr32(array + 4, h);
    // Naming the same semaphore twice in a wait-any takes one count, not two. That leaves one for
    // the next wait and none for the last.
    EXPECT_EQ(call(bridge_NtWaitForMultipleObjectsEx, {2, array, 1, 0, 0, poll()}), 0u);
    EXPECT_EQ(call(bridge_NtWaitForMultipleObjectsEx, {1, array, 1, 0, 0, poll()}), 0u);
    EXPECT_EQ(call(bridge_NtWaitForMultipleObjectsEx, {1, array, 1, 0, 0, poll()}), XSTATUS_TIMEOUT);
}

TEST_F(Dispatcher, MutantReleasedByANonOwnerAnswersNotOwned) {
    uint32_t out = kOut + 0x100;
    // The last argument makes this thread the owner, so the second thread's release has to fail.
    EXPECT_EQ(call(bridge_NtCreateMutant, {out, 0, 1}), 0u);
    uint32_t h = rd32(out);
    std::atomic<uint32_t> status{0};
    std::thread([&] {
        vavodo_test::GuestThread t(kEsp2);
        status = call(bridge_NtReleaseMutant, {h, 0});
    }).join();
    EXPECT_EQ(status.load(), XSTATUS_MUTANT_NOT_OWNED);
    wr32(kOut + 0x108, 0xEEEEEEEE);
    EXPECT_EQ(call(bridge_NtReleaseMutant, {h, kOut + 0x108}), 0u);
    EXPECT_EQ(rd32(kOut + 0x108), 0u);
    EXPECT_EQ(call(bridge_NtReleaseMutant, {h, 0}), XSTATUS_MUTANT_NOT_OWNED) << "released already";
    EXPECT_EQ(call(bridge_NtReleaseMutant, {0x48003FFF, 0}), XSTATUS_INVALID_HANDLE);
}

TEST_F(Dispatcher, AlertableWaitEndedByKeAlertThreadAnswersAlerted) {
    uint32_t out = kOut + 0x100;
    call(bridge_NtCreateEvent, {out, 0, 0, 0});
    uint32_t event = rd32(out);
    hs_object* ready = hs_event_create(true, false);
    std::atomic<uint32_t> thread_handle{0}, status{0}, plain{0};
    std::thread waiter([&] {
        vavodo_test::GuestThread t(kEsp2);
        hs_thread* me = hs_thread_current();
        // The thread publishes a handle to itself before it signals `ready`, so the main thread
        // never reads an empty thread_handle.
        thread_handle = handle_insert(xbox_thread_object_create(me));
        hs_thread_release(me);
        hs_event_set(ready);
        // This wait has no time limit and the event is never set, so only the alert can end it.
        // The alert may arrive before the wait begins and must then be kept for it, or the thread
        // hangs.
        status = call(bridge_NtWaitForSingleObjectEx, {event, 0, 1, 0});
        plain = call(bridge_NtWaitForSingleObjectEx, {event, 0, 0, timeout(0, 2)});
    });
    hs_wait(ready, HS_INFINITE, false);
    EXPECT_EQ(call(bridge_KeAlertThread, {thread_handle.load(), 1}), 0u);
    waiter.join();
    EXPECT_EQ(status.load(), XSTATUS_ALERTED);
    EXPECT_EQ(plain.load(), XSTATUS_TIMEOUT) << "the alert is used up";
    EXPECT_EQ(call(bridge_KeAlertThread, {0x48003FFF, 1}), XSTATUS_UNSUCCESSFUL);
    // Closed only after the join, when the second thread can no longer use it.
    hs_close(ready);
}

TEST_F(Dispatcher, ShadowTableFullLogsAndLeavesTheObjectWithoutOne) {
    testing::internal::CaptureStderr();
    // Objects lie 16 bytes apart, the size of an event header, and each takes one slot, so this
    // loop fills the table exactly.
    for (uint32_t i = 0; i < KE_SHADOW_SLOTS; i++) call(bridge_KeInitializeEvent, {kObj + 16 * i, 0, 0});
    std::string quiet = testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet.find("table full"), std::string::npos);
    uint32_t last = kObj + 16 * KE_SHADOW_SLOTS;
    testing::internal::CaptureStderr();
    // Initialised as set, so the unsuccessful wait below comes from the missing shadow and not
    // from the event's state.
    call(bridge_KeInitializeEvent, {last, 0, 1});
    std::string full = testing::internal::GetCapturedStderr();
    char line[96];
    snprintf(line, sizeof line, "  [KERNEL] Ke shadow table full; dropping VA 0x%08X\n", last);
    EXPECT_NE(full.find(line), std::string::npos) << full;
    // Captured and thrown away, to keep what the wait may log out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ke_wait(last, poll()), XSTATUS_UNSUCCESSFUL);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ke_wait(kObj, poll()), XSTATUS_TIMEOUT) << "the others still work";
}

uint64_t s_counter;
// Every reading moves the counter by 100, so the time between two readings is known without real
// waiting.
uint64_t step_counter() {
    return s_counter += 100;
}

TEST_F(Dispatcher, FrameThreadWaitTimeIsAccounted) {
    mk_clock_overrides_for_tests({nullptr, step_counter, nullptr});
    uint32_t e = obj(0);
    call(bridge_KeInitializeEvent, {e, 0, 1});
    uint64_t before = xbox_perf_wait_ticks.load();
    ke_wait(e, poll());
    EXPECT_EQ(xbox_perf_wait_ticks.load(), before) << "not the frame thread";
    // From here on this thread counts as the frame thread.
    xbox_perf_game_tid = plat_thread_id();
    ke_wait(e, poll());
    // One reading before the wait and one after differ by 100. A further reading in between would
    // change the sum.
    EXPECT_EQ(xbox_perf_wait_ticks.load(), before + 100);
    // TearDown does not reset this, so it is done here; otherwise later tests on this thread would
    // be accounted too.
    xbox_perf_game_tid = 0;
}

TEST_F(Dispatcher, ReadWriteLockExclusiveHoldersExcludeEachOther) {
    uint32_t lock = kObj, counter = kObj + 0x40;
    // Garbage first, so the check below proves that all 24 bytes are cleared by the initialiser.
    vavodo_fill(lock, 0xCC, 24);
    call(bridge_ExInitializeReadWriteLock, {lock});
    for (uint32_t off = 0; off < 24; off += 4) EXPECT_EQ(rd32(lock + off), 0u);
    wr32(counter, 0);
    const int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            // Stacks step down from kEsp2: 0x01170000, 0x01160000, 0x01150000 and 0x01140000. The
            // thread number is captured by value because the loop goes on changing it.
            vavodo_test::GuestThread g(kEsp2 - 0x10000u * static_cast<uint32_t>(t));
            for (int i = 0; i < kRounds; i++) {
                call(bridge_ExAcquireReadWriteLockExclusive, {lock});
                wr32(counter, rd32(counter) + 1);  // a plain read-modify-write
                call(bridge_ExReleaseReadWriteLock, {lock});
            }
        });
    for (auto& t : threads) t.join();
    // 4 threads with 20000 rounds each must give 80000. If two were ever inside together, one
    // increment could overwrite the other and the sum would fall short.
    EXPECT_EQ(rd32(counter), static_cast<uint32_t>(kThreads * kRounds));
}

TEST_F(Dispatcher, ReadWriteLockReadersShareAndWritersWaitForThem) {
    uint32_t lock = kObj;
    call(bridge_ExInitializeReadWriteLock, {lock});
    hs_object* holding = hs_event_create(true, false);
    hs_object* let_go = hs_event_create(true, false);
    std::atomic<int> writer_in{0};
    std::thread reader([&] {
        vavodo_test::GuestThread g(kEsp2);
        call(bridge_ExAcquireReadWriteLockShared, {lock});
        hs_event_set(holding);
        hs_wait(let_go, HS_INFINITE, false);
        call(bridge_ExReleaseReadWriteLock, {lock});
    });
    // Makes sure the reader has the lock before anyone else tries it.
    hs_wait(holding, HS_INFINITE, false);
    call(bridge_ExAcquireReadWriteLockShared, {lock});  // a second reader gets in at once
    call(bridge_ExReleaseReadWriteLock, {lock});
    std::thread writer([&] {
        vavodo_test::GuestThread g(kEsp2 - 0x10000);
        call(bridge_ExAcquireReadWriteLockExclusive, {lock});
        writer_in = 1;
        call(bridge_ExReleaseReadWriteLock, {lock});
    });
    // Gives the writer time to reach the lock. A writer that starts late also leaves the flag at
    // 0, so a slow machine cannot make the check fail.
    hs_sleep(20, false);
    EXPECT_EQ(writer_in.load(), 0) << "a reader still holds the lock";
    hs_event_set(let_go);
    reader.join();
    writer.join();
    EXPECT_EQ(writer_in.load(), 1);
    // Both threads have been joined, so nothing waits on these objects any more.
    hs_close(holding);
    hs_close(let_go);
}

// Runs `fn` on a second guest thread and waits for it.
template <class F>
void on_other_thread(F fn) {
    // The join comes before the return, so `fn` may capture locals by reference, and kEsp2 is
    // never in use by two of these threads at once.
    std::thread([&] {
        vavodo_test::GuestThread g(kEsp2);
        fn();
    }).join();
}

void rw_exclusive(uint32_t lock) {
    call(bridge_ExAcquireReadWriteLockExclusive, {lock});
}
void rw_shared(uint32_t lock) {
    call(bridge_ExAcquireReadWriteLockShared, {lock});
}
// The same call ends a shared and an exclusive hold; the lock itself has to know which one the
// thread has.
void rw_release(uint32_t lock) {
    call(bridge_ExReleaseReadWriteLock, {lock});
}

TEST_F(Dispatcher, ReadWriteLockOwnerEntersAgainEitherWayAndEveryEnterNeedsItsRelease) {
    const uint32_t lock = kObj;
    // Exclusive then both ways again; shared then shared again.
    const struct {
        bool first_exclusive;
        std::vector<bool> again;  // true: exclusive
    } cases[] = {{true, {true, false}}, {false, {false, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_exclusive ? "exclusive first" : "shared first");
        // A blocked attempt now gives up after 1 ms, goes ahead without the lock and adds one to
        // g_rwlock_timeouts. The tests use that counter to see whether a lock was held.
        rw_locks_wait_ms_for_tests(1);
        c.first_exclusive ? rw_exclusive(lock) : rw_shared(lock);
        for (bool exclusive : c.again) exclusive ? rw_exclusive(lock) : rw_shared(lock);
        EXPECT_EQ(g_rwlock_timeouts.load(), 0) << "the owner never waits for itself";
        // Undoes only the repeated entries: three acquires, two releases, one hold left.
        for (size_t i = 0; i < c.again.size(); i++) rw_release(lock);
        on_other_thread([&] { rw_exclusive(lock); });
        EXPECT_EQ(g_rwlock_timeouts.load(), 1) << "one hold is left";
        rw_release(lock);
        // Back to the normal wait, so that a short time-out cannot pass for a lock that was free.
        rw_locks_wait_ms_for_tests(RWLOCK_WAIT_MS);
        on_other_thread([&] {
            rw_exclusive(lock);
            rw_release(lock);
        });
        EXPECT_EQ(g_rwlock_timeouts.load(), 1) << "free after the last release";
        EXPECT_EQ(g_rwlock_refused_releases.load(), 0);
        // The next case expects both counters to start from zero.
        rw_locks_reset_for_tests();
    }
}

TEST_F(Dispatcher, ReadWriteLockReleaseByAThreadThatHoldsNothingIsRefusedAndCounted) {
    const uint32_t lock = kObj;
    testing::internal::CaptureStderr();
    rw_exclusive(lock);
    // Once against an exclusive hold and, below, once against a shared one, since both must
    // survive a stranger's release.
    on_other_thread([&] { rw_release(lock); });
    rw_shared(kObj + 0x40);
    on_other_thread([&] { rw_release(kObj + 0x40); });
    EXPECT_EQ(g_rwlock_refused_releases.load(), 2);
    rw_locks_wait_ms_for_tests(1);
    on_other_thread([&] { rw_shared(lock); });
    EXPECT_EQ(g_rwlock_timeouts.load(), 1) << "the writer still holds it";
    on_other_thread([&] { rw_exclusive(kObj + 0x40); });
    // The count has to stay below three in this test, because a third time-out switches the locks
    // off.
    EXPECT_EQ(g_rwlock_timeouts.load(), 2) << "the reader still holds it";
    rw_release(lock);
    rw_release(kObj + 0x40);
    rw_release(lock);  // one too many
    // The owner's own releases were accepted; only the surplus one adds to the two refusals from
    // before.
    EXPECT_EQ(g_rwlock_refused_releases.load(), 3);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("released lock 0x03000000 it does not hold; refused\n"), std::string::npos) << out;
    EXPECT_NE(out.find("released lock 0x03000040 it does not hold; refused\n"), std::string::npos) << out;
}

TEST_F(Dispatcher, ReadWriteLockWaitsGoAheadAfterTheirTimeAndTheThirdSwitchesTheLocksOff) {
    const uint32_t lock = kObj;
    rw_exclusive(lock);  // never released
    rw_locks_wait_ms_for_tests(1);
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 3; i++) {
        // Odd rounds ask for shared and even ones for exclusive access, so both kinds of wait are
        // seen to go ahead.
        on_other_thread([&] { i % 2 ? rw_shared(lock) : rw_exclusive(lock); });
        EXPECT_EQ(g_rwlock_timeouts.load(), i);
    }
    std::string out = testing::internal::GetCapturedStderr();
    // The comparison is exact: three waits on the same lock give only one "held" line, and the
    // switch-off is logged with the third.
    EXPECT_EQ(out,
              "  [RWLOCK] lock 0x03000000 held for over 1 ms by another thread; going ahead without it\n"
              "  [RWLOCK] three waits went ahead without their lock; read-write locks are off\n");
    // Off: nothing waits any more, however long the wait would be.
    rw_locks_wait_ms_for_tests(RWLOCK_WAIT_MS * 1000);
    // The main thread still holds the lock, so this would block if locks were in force. The second
    // release is one too many, yet it is not counted as refused, because releases are no longer
    // checked either.
    on_other_thread([&] {
        rw_exclusive(lock);
        rw_release(lock);
        rw_release(lock);
    });
    EXPECT_EQ(g_rwlock_timeouts.load(), 3);
    EXPECT_EQ(g_rwlock_refused_releases.load(), 0);
}

}  // namespace
