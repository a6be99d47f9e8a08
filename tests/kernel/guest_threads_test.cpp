// Guest threads through the creation bridges: the inline first creation,
// spawned threads with their own registers, stacks and thread blocks, the
// stack limit, termination, thread control and the small tables.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>

#include "bridge_fixture.h"
#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/guest_priority.h"
#include "kernel/guest_threads.h"
#include "kernel/handles.h"
#include "kernel/waits.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/guest_heap.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

namespace VAVODO_TEST_FILE {

// Top of the guest stack for the test's own thread. Inline routines run below it, and a routine
// that returns correctly leaves g_esp at this value again.
const uint32_t kEsp = 0x01190000;
// Scratch words in guest memory for handles and other outputs. Tests that need several handles use
// the words above it, so offsets within one test must not overlap.
const uint32_t kOut = 0x03800000;

using vavodo_test::call;

// PsCreateSystemThreadEx(handle*, 0, 0, 0, 0, StartRoutine, StartContext, 0, 0, SystemRoutine)
uint32_t create(uint32_t system_routine, uint32_t start_context, uint32_t handle_out = kOut) {
    // The StartRoutine is always 0x5000, which has no entry in the dispatch table. Only the last
    // argument is looked up and run; 0x5000 merely has to arrive as its first argument.
    return call(bridge_PsCreateSystemThreadEx, {handle_out, 0, 0, 0, 0, 0x5000, start_context, 0, 0, system_routine});
}

// What the guest routines saw, by StartContext.
struct seen {
    // Atomic because spawned threads write these while the test's thread reads them.
    std::atomic<uint32_t> tid, esp, fs_base, start_routine, runs;
    // Counts what must not happen on a spawned thread: g_eax changing under routine_registers, or
    // the terminate call coming back in routine_terminate.
    std::atomic<int> clashes;
};
// Indexed by StartContext modulo 16. Routines running at the same time need contexts that differ
// modulo 16, or they overwrite each other's notes.
seen s_seen[16];
hs_object* s_go;       // the blocking routines wait for it
hs_object* s_started;  // semaphore: one release per routine start

// On entry g_esp points at the return address, with StartRoutine at +4 and StartContext at +8.
// This is right only while g_esp has its entry value, so anything pushed must be dropped before
// calling it.
uint32_t context_arg() {
    return rd32(g_esp + 8);
}

// Called first in every routine, before g_esp moves, because it reads both arguments relative to
// g_esp and records g_esp itself. The blocking routines release s_started only afterwards, so a
// test that has waited for that semaphore finds the notes filled in.
void note() {
    seen& s = s_seen[context_arg() % 16];
    s.tid = plat_thread_id();
    s.esp = g_esp;
    s.fs_base = g_fs_base;
    s.start_routine = rd32(g_esp + 4);
    s.runs++;
}

// SystemRoutine(StartRoutine, StartContext), stdcall.
void routine_note() {
    note();
    // A recognisable result: the log line for an inline first creation must report this g_eax.
    g_eax = 0x600D;
    vavodo_ret(8);
}

// Keeps a spawned thread, and with it a guest stack, in use until the test sets s_go. Started
// inline it would block the very thread that has to set s_go, so tests first use up the inline
// creation or switch the thread mode.
void routine_block() {
    note();
    hs_semaphore_release(s_started, 1, nullptr);
    hs_wait(s_go, HS_INFINITE, false);
    vavodo_ret(8);
}

// Writes its own context into g_eax over and over and checks it stays.
void routine_registers() {
    note();
    // Taken into a host local, so the comparison below doesn't depend on guest registers or the
    // guest stack.
    uint32_t mine = context_arg();
    hs_semaphore_release(s_started, 1, nullptr);
    // Both threads are held here until one set of s_go lets them go, which makes their loops
    // likely to overlap.
    hs_wait(s_go, HS_INFINITE, false);
    for (int i = 0; i < 200000; i++) {
        g_eax = mine;
        // Yields on every 256th pass, 782 times in 200000, between the write and the check. That
        // gives another thread the chance to run exactly where a shared g_eax would be noticed.
        if ((i & 255) == 0) hs_yield();
        if (g_eax != mine) s_seen[mine % 16].clashes++;
    }
    vavodo_ret(8);
}

void routine_terminate() {
    note();
    // The exit status is passed on the guest stack, as guest code would do it before the call.
    vavodo_push32(0xC0DE);
    bridge_PsTerminateSystemThread();
    // Drops the status that the bridge left on the stack. Without this, context_arg() would read
    // the wrong word and vavodo_ret(8) would unwind from the wrong place.
    g_esp += 4;
    s_seen[context_arg() % 16].clashes++;  // only a thread that was not spawned gets here
    vavodo_ret(8);
}

// Spins until no thread stack is in use, which tells the tests that all spawned threads have
// ended. Tests call it straight after create(), so they rely on a stack being counted before
// create() returns. It doesn't end while a routine still waits for s_go, so set that event first.
void wait_for_stacks_free() {
    while (__atomic_load_n(&g_thread_stacks_used, __ATOMIC_ACQUIRE) != 0) hs_yield();
}

// Gives each test a state in which no thread has been created yet, so that its first create() runs
// inline unless the mode is changed. That is why many tests begin with a throwaway create(0x20000,
// 0): only the creations after it spawn threads.
class Threads : public testing::Test {
protected:
    void SetUp() override {
        mk_setenv("VAVODO_WORKERS", nullptr);
        // Must follow each change of the variable, so that the code under test sees the new value
        // and not one it read earlier.
        mk_env_reset_for_tests();
        // Puts the creation count back to zero. Without it only the first test of the run would
        // get an inline creation.
        guest_threads_reset_for_tests();
        handle_table_reset_for_tests();
        xbox_HeapReset();  // every test starts with all eight stacks free
        for (seen& s : s_seen) {
            // Assigning to an atomic yields the plain value, so the chain stores 0 in all five
            // fields.
            s.tid = s.esp = s.fs_base = s.start_routine = s.runs = 0;
            s.clashes = 0;
        }
        // Manual-reset and not set: a single hs_event_set() has to release every blocked routine,
        // up to eight of them, and also those that reach the wait later.
        s_go = hs_event_create(true, false);
        // Starts empty. Each hs_wait() on it takes one release, so a test waits once for each
        // routine it expects to have started.
        s_started = hs_semaphore_create(0, 64);
    }
    void TearDown() override {
        // The order matters. Blocked routines can free their stacks only after this set, and the
        // event, the semaphore and the guest memory must outlive every thread that uses them.
        hs_event_set(s_go);
        wait_for_stacks_free();
        hs_close(s_go);
        hs_close(s_started);
        // Repeated here so that a test which chose the inline mode doesn't pass it on to the next
        // one, even if an assertion ended it early.
        mk_setenv("VAVODO_WORKERS", nullptr);
        mk_env_reset_for_tests();
        guest_threads_reset_for_tests();  // worker stacks a test took by hand go back
    }
    // Declared first because members are built in order and destroyed in reverse: the guest memory
    // exists before the thread and the table, and goes after them.
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
    // Guest addresses the tests pass as SystemRoutine, with the host function run for each. An
    // address not listed here, such as 0x7777, counts as unknown.
    vavodo_test::DispatchTable table_{{0x20000, 0, routine_note},
                                      {0x20010, 0, routine_block},
                                      {0x20020, 0, routine_registers},
                                      {0x20030, 0, routine_terminate}};
};

TEST_F(Threads, FirstCreationRunsInlineAndAnswersThePlaceholder) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(create(0x20000, 1), 0u);
    std::string out = testing::internal::GetCapturedStderr();
    // An inline creation has no thread of its own to name, so the caller gets this fixed value in
    // place of a handle.
    EXPECT_EQ(rd32(kOut), GUEST_THREAD_PLACEHOLDER_EX);
    EXPECT_EQ(s_seen[1].tid.load(), plat_thread_id()) << "on the creating thread";
    EXPECT_EQ(s_seen[1].start_routine.load(), 0x5000u);
    EXPECT_EQ(g_esp, kEsp) << "the caller's stack is as it was";
    // The log's ctx1 is StartRoutine and ctx2 is StartContext, here 0x5000 and 1.
    EXPECT_NE(out.find("  [KERNEL] PsCreateSystemThreadEx #1: routine=0x00020000 ctx1=0x00005000 ctx2=0x00000001\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  [KERNEL] PsCreateSystemThreadEx: main thread returned (g_eax=0x0000600D)\n"),
              std::string::npos)
        << out;
}

TEST_F(Threads, ThreadModeMakesTheFirstCreationSpawn) {
    // Has to come before create(): routine_block run inline would wait for ever.
    xbox_SetThreadMode(1);
    create(0x20010, 2);
    hs_wait(s_started, HS_INFINITE, false);
    EXPECT_NE(s_seen[2].tid.load(), plat_thread_id());
    EXPECT_EQ(rd32(kOut) & 0xFF000000u, GUEST_HANDLE_BASE) << "a real handle";
    // Exactly one, since the routine is still held at s_go and can't have returned its stack.
    EXPECT_EQ(g_thread_stacks_used, 1);
}

TEST_F(Threads, NullAndUnknownRoutinesCreateNothing) {
    testing::internal::CaptureStderr();
    // Cleared so that the placeholder read below must come from this call.
    wr32(kOut, 0);
    // A null routine still succeeds and still stores the placeholder; only the run is left out.
    EXPECT_EQ(create(0, 3), 0u);
    EXPECT_EQ(rd32(kOut), GUEST_THREAD_PLACEHOLDER_EX);
    EXPECT_EQ(create(0x7777, 3), 0u);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("  [KERNEL] PsCreateSystemThreadEx: start routine 0x00007777 not found in dispatch!\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(s_seen[3].runs.load(), 0u);
    // Both calls count as creations although neither ran anything.
    EXPECT_EQ(g_thread_call_count, 2u);
}

TEST_F(Threads, NinthConcurrentThreadRunsInlineWithItsLine) {
    create(0x20000, 0);  // the title's main thread, inline
    for (uint32_t i = 1; i <= 8; i++) {
        // Each handle gets its own word, from kOut + 4 to kOut + 32.
        create(0x20010, i, kOut + 4 * i);
        // Waiting inside the loop means that each thread is known to be running and holding its
        // stack before the next is created.
        hs_wait(s_started, HS_INFINITE, false);
    }
    EXPECT_EQ(g_thread_stacks_used, 8);
    testing::internal::CaptureStderr();
    // Uses the routine that returns at once. With no stack left it runs on this thread, where a
    // blocking routine would hang the test.
    create(0x20000, 9);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("  [KERNEL] PsCreateSystemThreadEx: out of thread stacks, running worker 0x00020000 inline\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(s_seen[9].tid.load(), plat_thread_id());
    for (uint32_t i = 1; i <= 8; i++) EXPECT_NE(s_seen[i].tid.load(), plat_thread_id()) << i;
}

TEST_F(Threads, ReturningThreadFreesItsStackForTheNext) {
    create(0x20000, 0);
    create(0x20000, 1);
    // The first thread must have given its stack back before the second is created, or the second
    // would get a different one.
    wait_for_stacks_free();
    create(0x20000, 2);
    wait_for_stacks_free();
    EXPECT_NE(s_seen[1].tid.load(), plat_thread_id());
    EXPECT_NE(s_seen[1].esp.load(), 0u);
    // Equal g_esp on entry means the same stack and the same depth in it, so nothing of the first
    // thread's use was left behind.
    EXPECT_EQ(s_seen[2].esp.load(), s_seen[1].esp.load()) << "the same guest stack again";
}

TEST_F(Threads, SpawnedThreadsHaveTheirOwnRegistersAndThreadBlocks) {
    create(0x20000, 0);
    create(0x20020, 1, kOut + 4);
    create(0x20020, 2, kOut + 8);
    // Two waits, one for each thread; the order in which they start doesn't matter.
    hs_wait(s_started, HS_INFINITE, false);
    hs_wait(s_started, HS_INFINITE, false);
    hs_event_set(s_go);
    wait_for_stacks_free();
    EXPECT_EQ(s_seen[1].clashes.load(), 0);
    EXPECT_EQ(s_seen[2].clashes.load(), 0);
    EXPECT_NE(s_seen[1].fs_base.load(), s_seen[2].fs_base.load());
    // g_fs_base is read on the test's thread here, so this compares the spawned thread's block
    // with the creator's.
    EXPECT_NE(s_seen[1].fs_base.load(), g_fs_base);
    EXPECT_NE(s_seen[1].fs_base.load(), 0u);
    EXPECT_NE(s_seen[1].esp.load(), s_seen[2].esp.load());
}

TEST_F(Threads, TerminateReturnsOnTheGameThreadAndEndsASpawnedOne) {
    testing::internal::CaptureStderr();
    create(0x20030, 1);  // inline: the call returns
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_seen[1].clashes.load(), 1);
    EXPECT_NE(out.find("  [KERNEL] PsTerminateSystemThread: status=0x0000C0DE (main)\n"), std::string::npos) << out;
    // Called directly on the game thread, the bridge comes back with the status as its result.
    EXPECT_EQ(call(bridge_PsTerminateSystemThread, {0x1234}), 0x1234u);
    create(0x20030, 2);
    // Ends only if termination gives the stack back too, as a normal return does.
    wait_for_stacks_free();
    EXPECT_EQ(s_seen[2].runs.load(), 1u);
    EXPECT_EQ(s_seen[2].clashes.load(), 0) << "the spawned thread ended in the call";
}

TEST_F(Threads, WorkersInlineSwitchRunsEveryLaterRoutineHere) {
    mk_setenv("VAVODO_WORKERS", "inline");
    mk_env_reset_for_tests();
    // The first creation is inline in any case, so only the second one shows the effect of the
    // switch.
    create(0x20000, 0);
    testing::internal::CaptureStderr();
    create(0x20000, 1);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_seen[1].tid.load(), plat_thread_id());
    EXPECT_NE(out.find("  [KERNEL] VAVODO_WORKERS=inline: running worker 0x00020000 on this thread\n"),
              std::string::npos);
}

TEST_F(Threads, ShortCreationExportUsesItsOwnArgumentsAndPlaceholder) {
    // PsCreateSystemThread(handle*, 0, 0, 0, StartRoutine, StartContext, SystemRoutine)
    call(bridge_PsCreateSystemThread, {kOut, 0, 0, 0, 0x6000, 4, 0x20000});
    EXPECT_EQ(rd32(kOut), GUEST_THREAD_PLACEHOLDER);
    // Differs from the 0x5000 that create() passes, which shows the arguments were read from this
    // export's shorter list, where SystemRoutine is the seventh and not the tenth.
    EXPECT_EQ(s_seen[4].start_routine.load(), 0x6000u);
    EXPECT_EQ(s_seen[4].tid.load(), plat_thread_id());
}

TEST_F(Threads, SuspendAndResumeThroughTheThreadHandle) {
    create(0x20000, 0);
    create(0x20010, 1);
    hs_wait(s_started, HS_INFINITE, false);
    uint32_t h = rd32(kOut), previous = kOut + 0x40;
    // The suspend count goes 0, 1, 2, 1, 0 over these four calls and each reports the count before
    // it. The Nt calls return a status and write the count to memory; the Ke calls return the
    // count itself. Ending at 0 is required: a thread left suspended couldn't finish and TearDown
    // would wait for ever.
    EXPECT_EQ(call(bridge_NtSuspendThread, {h, previous}), 0u);
    EXPECT_EQ(rd32(previous), 0u);
    EXPECT_EQ(call(bridge_KeSuspendThread, {h}), 1u);
    EXPECT_EQ(call(bridge_KeResumeThread, {h}), 2u);
    EXPECT_EQ(call(bridge_NtResumeThread, {h, previous}), 0u);
    EXPECT_EQ(rd32(previous), 1u);
    // A zero handle and an unknown one get different answers: 0 for the first, all ones or a
    // failure status for the second.
    EXPECT_EQ(call(bridge_KeSuspendThread, {0}), 0u);
    EXPECT_EQ(call(bridge_KeSuspendThread, {0x48003FFF}), 0xFFFFFFFFu);
    EXPECT_EQ(call(bridge_NtSuspendThread, {0x48003FFF, previous}), XSTATUS_UNSUCCESSFUL);
}

// A thread's object is its handle, through which the idle priority reaches
// the thread: it stops counting as a running guest thread, and counts again
// at a normal priority.
TEST_F(Threads, TheIdlePriorityReachesTheThreadThroughItsObject) {
    create(0x20000, 0);
    create(0x20010, 1);
    hs_wait(s_started, HS_INFINITE, false);
    const uint32_t h = rd32(kOut), object = kOut + 0x40;
    EXPECT_EQ(call(bridge_ObReferenceObjectByHandle, {h, 0, object}), 0u);
    EXPECT_EQ(rd32(object), h);
    // Compared as a difference, because other threads than the spawned one may be in the count.
    const uint32_t running = gp_running_for_tests();
    ASSERT_GE(running, 1u);
    // -16 lies beyond -15, the increment from which the priority map answers the idle value.
    EXPECT_EQ(call(bridge_KeSetBasePriorityThread, {h, static_cast<uint32_t>(-16)}), 0u);
    EXPECT_EQ(gp_running_for_tests(), running - 1);
    EXPECT_EQ(call(bridge_KeSetBasePriorityThread, {h, 1}), 0u);
    EXPECT_EQ(gp_running_for_tests(), running);
    // Not a thread: the object is 0 and no priority is kept.
    EXPECT_EQ(call(bridge_ObReferenceObjectByHandle, {0x48003FFF, 0, object}), 0u);
    EXPECT_EQ(rd32(object), 0u);
    hs_event_set(s_go);
}

// A thread's handle is signalled once the thread has ended.
TEST_F(Threads, AThreadsHandleIsSignalledWhenItEnds) {
    create(0x20000, 0);
    create(0x20010, 1);
    hs_wait(s_started, HS_INFINITE, false);
    // The word pair at zero holds a 64-bit timeout of 0, which makes a wait a mere poll. A null
    // timeout pointer instead waits without limit.
    const uint32_t h = rd32(kOut), zero = kOut + 0x40;
    wr64(zero, 0);
    EXPECT_EQ(call(bridge_NtWaitForSingleObject, {h, 0, zero}), XSTATUS_TIMEOUT) << "still running";
    hs_event_set(s_go);
    EXPECT_EQ(call(bridge_NtWaitForSingleObject, {h, 0, 0}), 0u);
    EXPECT_EQ(call(bridge_NtWaitForSingleObject, {h, 0, zero}), 0u) << "and stays signalled";
    EXPECT_EQ(call(bridge_NtWaitForSingleObject, {0x48003FFF, 0, zero}), XSTATUS_UNSUCCESSFUL);
}

// Waits on several handles treat a thread's handle the same way: signalled
// once its thread has ended, lowest index first for wait-any, and wait-all
// takes its other objects only once every thread has ended.
TEST_F(Threads, WaitsOnSeveralHandlesSeeAThreadSignalledWhenItEnds) {
    const uint32_t array = kOut + 0x80, zero = kOut + 0x40;
    wr64(zero, 0);
    create(0x20000, 0);  // the first creation runs inline
    create(0x20010, 1, kOut);
    create(0x20000, 2, kOut + 4);
    hs_wait(s_started, HS_INFINITE, false);
    const uint32_t running = rd32(kOut), ended = rd32(kOut + 4);
    // Waits until the second thread has really ended; otherwise the cases below would depend on
    // how fast it ran.
    ASSERT_EQ(call(bridge_NtWaitForSingleObject, {ended, 0, 0}), 0u);
    // An auto-reset event, set, as one more entry.
    ASSERT_EQ(call(bridge_NtCreateEvent, {kOut + 8, 0, 1, 1}), 0u);
    const uint32_t event = rd32(kOut + 8);
    // NtWaitForMultipleObjectsEx(count, handles, type (0 all, 1 any), mode, alertable, timeout*)
    auto wait = [&](std::initializer_list<uint32_t> handles, uint32_t type, uint32_t timeout) {
        // Serves as index and then as count: three handles go to array, array + 4 and array + 8,
        // and 3 is passed on.
        uint32_t i = 0;
        for (uint32_t h : handles) wr32(array + 4 * i++, h);
        return call(bridge_NtWaitForMultipleObjectsEx, {i, array, type, 1, 0, timeout});
    };
    // Polling an auto-reset event also takes it, so the event is clear afterwards whatever the
    // answer. That is why NtSetEvent comes before each following case that needs it set.
    auto event_set = [&] { return call(bridge_NtWaitForSingleObject, {event, 0, zero}) == 0; };
    // The thread at index 0 still runs, so the ended one at index 1 answers.
    EXPECT_EQ(wait({running, ended}, 1, zero), 1u);
    EXPECT_EQ(wait({ended, running}, 1, 0), 0u);
    EXPECT_EQ(wait({running}, 1, zero), XSTATUS_TIMEOUT);
    EXPECT_EQ(wait({ended, event}, 1, zero), 0u);
    EXPECT_TRUE(event_set()) << "an object above an ended thread is not taken";
    ASSERT_EQ(call(bridge_NtSetEvent, {event, 0}), 0u);
    EXPECT_EQ(wait({event, ended}, 1, zero), 0u);
    EXPECT_FALSE(event_set()) << "the lower object is taken";
    ASSERT_EQ(call(bridge_NtSetEvent, {event, 0}), 0u);
    EXPECT_EQ(wait({running, event}, 1, zero), 1u);
    EXPECT_FALSE(event_set());
    ASSERT_EQ(call(bridge_NtSetEvent, {event, 0}), 0u);
    EXPECT_EQ(wait({running, ended, event}, 0, zero), XSTATUS_TIMEOUT);
    EXPECT_TRUE(event_set()) << "wait-all takes nothing while a thread runs";
    ASSERT_EQ(call(bridge_NtSetEvent, {event, 0}), 0u);
    EXPECT_EQ(wait({ended, running, 0x48003FFF}, 1, zero), XSTATUS_UNSUCCESSFUL) << "an unknown handle";
    // The other thread ends while the waits below are under way.
    std::thread release([] { hs_event_set(s_go); });
    // No time limit: the wait can end only because the helper thread sets s_go and the running
    // routine returns.
    EXPECT_EQ(wait({running, ended, event}, 0, 0), 0u);
    // A std::thread must be joined before it is destroyed, or the whole process is terminated.
    release.join();
    EXPECT_FALSE(event_set()) << "taken once both threads ended";
    EXPECT_EQ(wait({running, ended}, 0, zero), 0u);
    // KeWaitForMultipleObjects(count, objects, type (0 all, 1 any), reason, mode, alertable, timeout*, blocks)
    wr32(array, running);
    wr32(array + 4, ended);
    EXPECT_EQ(call(bridge_KeWaitForMultipleObjects, {2, array, 0, 0, 1, 0, zero, 0}), 0u);
    EXPECT_EQ(call(bridge_KeWaitForMultipleObjects, {2, array, 1, 0, 1, 0, zero, 0}), 0u);
}

TEST_F(Threads, PriorityMapBothWays) {
    const struct {
        // Increments from 3 up become 15, those from -2 to 2 stay, those from -14 to -3 become -2,
        // and -15 and below become -15.
        int32_t increment, host;
    } cases[] = {{5, 15}, {3, 15}, {2, 2}, {0, 0}, {-1, -1}, {-2, -2}, {-7, -2}, {-14, -2}, {-15, -15}, {-20, -15}};
    for (const auto& c : cases) EXPECT_EQ(xbox_priority_to_host(c.increment), c.host) << c.increment;
    for (int32_t v : {-15, -2, -1, 0, 1, 2, 15}) EXPECT_EQ(xbox_priority_from_host(v), v);
    // Host values outside the seven above answer 0.
    for (int32_t v : {-3, 3, 14, 99}) EXPECT_EQ(xbox_priority_from_host(v), 0);
    testing::internal::CaptureStderr();
    // The lines checked below appear at debug level; the level is put back before the checks.
    g_log_level = XBOX_LOG_DEBUG;
    EXPECT_EQ(call(bridge_KeSetBasePriorityThread, {0, 5}), 0u);
    // Still reports prev=0, although the call before it asked for 5.
    EXPECT_EQ(call(bridge_KeSetBasePriorityThread, {0, static_cast<uint32_t>(-20)}), 0u);
    g_log_level = XBOX_LOG_INFO;
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("increment=5 (win32=15), prev=0"), std::string::npos) << out;
    EXPECT_NE(out.find("increment=-20 (win32=-15), prev=0"), std::string::npos) << out;
    EXPECT_EQ(call(bridge_KeQueryBasePriorityThread, {0}), 0u);
}

TEST_F(Threads, WorkerStacksAreHandedOutLowestFirst) {
    // Sixteen worker stacks, 0 to 15, then -1. They aren't counted in g_thread_stacks_used, or the
    // wait in TearDown would not end.
    for (int i = 0; i < 16; i++) EXPECT_EQ(xbox_worker_stack_alloc(), i);
    EXPECT_EQ(xbox_worker_stack_alloc(), -1);
    xbox_worker_stack_free(3);
    xbox_worker_stack_free(99);  // ignored
    EXPECT_EQ(xbox_worker_stack_alloc(), 3);
}

TEST_F(Threads, StatisticsAreZeroed) {
    // 128 bytes of statistics and one guard word after them, which must keep its 0xCC pattern.
    vavodo_fill(kOut, 0xCC, 132);
    EXPECT_EQ(call(bridge_PsQueryStatistics, {kOut}), 0u);
    for (uint32_t off = 0; off < 128; off += 4) EXPECT_EQ(rd32(kOut + off), 0u) << off;
    EXPECT_EQ(rd32(kOut + 128), 0xCCCCCCCCu);
    EXPECT_EQ(call(bridge_PsQueryStatistics, {0}), 0u);
}

}  // namespace
