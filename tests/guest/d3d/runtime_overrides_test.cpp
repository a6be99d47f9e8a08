// The runtime's replacements of the library's kick, time-stamp wait, spin
// guard, vertical-blank routine and sound-stream lock, and the device-state
// lines of the hang report, on a created device with the clocks stepped by
// the test.
#include <string>
#include <thread>

#include "d3d_fixture.h"
#include "gpu/pb_front.h"
#include "kernel/bridges.h"
#include "kernel/critical_sections.h"
#include "kernel/irql.h"
#include "mods/net/frame_pacing.h"
#include "platform/hostsync.h"
#include "runtime/clock.h"
#include "runtime/d3d_overrides.h"
#include "runtime/env.h"
#include "runtime/hang_watchdog.h"
#include "support/guest_fixture.h"
#include "support/guest_snapshot.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Clocks that move only when read: milliseconds by 1 per reading, the
// performance counter (1000 per second) by 1 ms per reading.
std::atomic<uint64_t> s_ms{5000}, s_perf{5000};
// fetch_add returns the value before the step, so the first reading gives 5000. The counters are
// atomic because the ten-second test reads s_ms from a second thread. Neither is put back between
// tests, so tests compare with a value they load first.
uint64_t stepped_ms() { return s_ms.fetch_add(1); }
uint64_t stepped_perf() { return s_perf.fetch_add(1); }
uint64_t perf_frequency() { return 1000; }

// Matches may overlap, since the search resumes one character after the last hit: "aa" is found
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Each test plays the GPU by storing its put (0xFD800040) and get (0xFD800044) registers by hand.
// Drained means the two are equal.
class RuntimeOverrides : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        pb_front_reset_for_tests();
        d3d_overrides_reset_for_tests();
        // The stepped clocks go in before create_device, so that any wait during creation already
        // runs on them and not on real time.
        mk_clock_override_for_tests(stepped_ms);
        mk_clock_overrides_for_tests({nullptr, stepped_perf, perf_frequency});
        create_device();
        // Written after the device exists, so that each test starts with put equal to get whatever
        // creation left there.
        wr32(0xFD800040, 0);
        wr32(0xFD800044, 0);
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        mk_clock_overrides_for_tests({nullptr, nullptr, nullptr});
        // The hook is a global and the blank test's body writes through pointers to that test's
        // locals, so leaving it set would let a later blank write to a dead stack frame.
        g_vblank_body_for_tests = nullptr;
        pb_front_reset_for_tests();
        D3DTest::TearDown();
    }
    // This counts as busy only while get differs from 0x100; SetUp leaves get at 0.
    static void gpu_busy() { wr32(0xFD800040, 0x100); }  // put ahead of get: not drained
    static void gpu_drained() { wr32(0xFD800040, rd32(0xFD800044)); }
    // Stamps 3 done of 21 issued, the GPU drained, and the spin guard's
    // first call on the completion word: the idle moment remembered.
    static uint32_t first_idle_sighting() {
        // The stamps and the drained GPU must be in place before the guard is called, because that
        // call is what records the idle moment. The word's address is returned because the guard
        // counts its calls per address: later calls must pass the same one.
        set_field(kNextTime, 21);
        const uint32_t word = field(kDoneTimeAddress);
        set_done(3);
        gpu_drained();
        EXPECT_EQ(mk_bot_spin(word), 0);
        return word;
    }
    // The callee removes both arguments, hence 8 bytes popped.
    static void block_on_time(uint32_t time, uint32_t flags) {
        GuestCall(0x0011A8E0).args({time, flags}).pops(8).run();
    }
};

// Stamp 7 lies behind the 9 already done, so there is nothing to wait for. The target and the
// caller stay recorded after the return, while mk_bot_in is back to 0.
TEST_F(RuntimeOverrides, AReachedStampRunsOnlyTheBody) {
    set_field(kNextTime, 11);
    set_done(9);
    const uint64_t perf_before = s_perf.load(), ms_before = s_ms.load();
    const uint32_t before = put();
    block_on_time(7, 0);
    // Equality is a strict check here: a single clock reading would have moved a counter by 1.
    EXPECT_EQ(s_perf.load(), perf_before) << "no host wait";
    EXPECT_EQ(s_ms.load(), ms_before);
    EXPECT_EQ(put(), before) << "no fence";
    EXPECT_EQ(mk_bot_in, 0u);
    EXPECT_EQ(mk_bot_target, 7u);
    EXPECT_EQ(mk_bot_caller, 0x00012345u);
}

TEST_F(RuntimeOverrides, AnIdleGpuCompletesTheStampAfterTwoMilliseconds) {
    gpu_drained();
    testing::internal::CaptureStderr();
    // One round more than the message allows: it is printed for the first 20 completions only,
    // while the counter goes on to 21.
    for (int i = 0; i < 21; i++) {
        // Both stamps are set again each round, because a completion leaves done at 9 and time 7
        // would then count as reached.
        set_field(kNextTime, 9);
        set_done(3);
        block_on_time(7, 0);
        EXPECT_EQ(done(), 9u) << "done = issued";
    }
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(out, "  [BLOCKONTIME] GPU idle, time 7 never released (done 3, issued 9): completing\n"), 20u)
        << out;
    EXPECT_EQ(mk_bot_idle_completions, 21u);
}

TEST_F(RuntimeOverrides, AFenceFarAheadThatWasNeverKickedCompletesWithoutTheEventWait) {
    // The body alone would arm the idle trap and wait on IdleEvent with no
    // time-out; the GPU has nothing to run, so the host wait completes it.
    FakeFn kick(0x0011A740, 0);
    // Put lies 0x3000 bytes past the start while the GPU is left at the start, and the fake kick
    // never passes the new put on. The stamp returned in eax therefore belongs to a fence the GPU
    // has not been told about.
    set_field(kPut, start() + 0x3000);
    const uint32_t t = GuestCall(0x0011A830).args({2}).pops(4).result(Result::Eax).run().eax;
    set_gpu_at(start());
    gpu_drained();
    SlotFake wait(kSlotWaitSingleObject, 20);
    testing::internal::CaptureStderr();
    block_on_time(t, 0);
    testing::internal::GetCapturedStderr();
    // The fake records each call through the wait slot, so an empty list proves that the event was
    // never waited on.
    EXPECT_TRUE(wait.calls.empty());
    EXPECT_EQ(done(), field(kNextTime));
    EXPECT_EQ(mk_bot_idle_completions, 1u);
}

TEST_F(RuntimeOverrides, ABusyGpuIsGivenUpOnAfterTenSecondsAndTheBodySpins) {
    gpu_busy();
    set_field(kNextTime, 9);
    set_done(3);
    // The body's spin guard completes the stamp: the GPU goes idle once the
    // host wait has given up.
    const uint64_t start = s_ms.load();
    // A second thread is needed because the test's own thread stays inside block_on_time until the
    // stamp is done. It loads s_ms without stepping it, so only the code being waited on moves the
    // clock.
    std::thread idle([&] {
        while (s_ms.load() < start + 10000) std::this_thread::yield();
        // An atomic store, since the waiting thread polls this register at the same time.
        __atomic_store_n(gptr<uint32_t>(0xFD800040), rd32(0xFD800044), __ATOMIC_RELEASE);
    });
    block_on_time(7, 0);
    idle.join();
    EXPECT_GE(s_ms.load(), start + 10000);
    EXPECT_EQ(done(), 9u);
    // The spin counter shows which path finished the stamp: the guard called from the body, not
    // the host wait that had given up.
    EXPECT_EQ(mk_bot_spin_completions, 1u);
}

// Time 7 is ahead of the 3 done, yet it must stay so: with the recording flag set the call waits
// for put to meet get, up to its limit, and returns without completing a stamp or adding commands.
TEST_F(RuntimeOverrides, WhileRecordingOnlyTheDrainIsAwaited) {
    set_field(kStateFlags, kRecording);
    set_field(kNextTime, 9);
    set_done(3);
    gpu_busy();
    const uint64_t start = s_ms.load();
    const uint32_t before = put();
    block_on_time(7, 0);
    EXPECT_GE(s_ms.load(), start + 2000) << "gave up after 2000 ms";
    EXPECT_EQ(done(), 3u) << "nothing completed";
    EXPECT_EQ(put(), before) << "the body did not run";
}

TEST_F(RuntimeOverrides, SpinGuardCompletesAfter250IdleMilliseconds) {
    const uint32_t word = first_idle_sighting();
    // Only every 1024th call on the same address looks again: 240 ms idle
    // is not enough, 250 ms is.
    s_ms += 240;
    // The sighting in first_idle_sighting was call 1, so the last of these is call 1024 and looks
    // at the clock. The readings themselves add a millisecond or so to the 240, still short of
    // 250.
    for (int i = 0; i < 1023; i++) ASSERT_EQ(mk_bot_spin(word), 0);
    s_ms += 10;
    for (int i = 0; i < 1023; i++) ASSERT_EQ(mk_bot_spin(word), 0);
    EXPECT_EQ(done(), 3u);
    testing::internal::CaptureStderr();
    // Call 2048 on this word, the next one that looks. The 1023 calls before it returned 0
    // although the time was already up.
    EXPECT_EQ(mk_bot_spin(word), 1);
    const std::string out = testing::internal::GetCapturedStderr();
    // Done jumps to the last stamp issued, 21, and not just one further.
    EXPECT_EQ(done(), 21u);
    EXPECT_EQ(
        count_of(out, "  [BLOCKONTIME] spinning: GPU idle 250 ms, time never released (done 3, issued 21): completing\n"),
        1u)
        << out;
    // A busy GPU forgets the idle moment.
    set_done(3);
    EXPECT_EQ(mk_bot_spin(word), 0);  // new tracker: first sighting
    gpu_busy();
    s_ms += 300;
    // The last of these is call 1024 of the new tracker. It finds the GPU busy and drops the idle
    // moment, although 300 ms have gone by.
    for (int i = 0; i < 1023; i++) ASSERT_EQ(mk_bot_spin(word), 0);
    gpu_drained();
    // The next look, at call 2048, finds the GPU drained but counts as a first sighting again. Had
    // the old moment been kept, the 300 ms would have completed the stamp here.
    for (int i = 0; i < 1024; i++) ASSERT_EQ(mk_bot_spin(word), 0);
    EXPECT_EQ(done(), 3u);
    // No device: nothing.
    wr32(kDevicePointer, 0);
    EXPECT_EQ(mk_bot_spin(0x80002000), 0);
}

// Each thread's spin has its guard of its own: another thread's wait on
// another word in between does not restart this one's idle time.
TEST_F(RuntimeOverrides, SpinGuardsOfTwoThreadsKeepTheirOwnIdleTime) {
    const uint32_t word = first_idle_sighting();
    // The other thread is joined before the clock moves, so its call falls between two of this
    // thread's without a race.
    std::thread other([word] { EXPECT_EQ(mk_bot_spin(word + 4), 0); });
    other.join();
    // The 1024th call on the word looks again, 250 ms after the first.
    s_ms += 250;
    // One sighting, these 1022 calls and the one below make 1024. If the two threads shared a
    // tracker, the call on word + 4 would have restarted the count and the last call would return
    // 0.
    for (int i = 0; i < 1022; i++) ASSERT_EQ(mk_bot_spin(word), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mk_bot_spin(word), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(done(), 21u);
}

TEST_F(RuntimeOverrides, KickHandsThePutToTheGpu) {
    const struct {
        const char* name;
        uint32_t flags;
        bool no_gpu;
    } cases[] = {
        {"ring", 0, false},
        {"recording: the saved put", kRecording, false},
        {"no GPU", kNoGpu, true},
        {"no GPU while recording: the saved put", kNoGpu | kRecording, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pb_front_reset_for_tests();
        wr32(0xFD800040, 0);
        wr32(0xFD800044, 0);
        // Set again for each case, because a no-GPU kick points this field at 0x00124138 and the
        // next case would inherit it.
        set_field(kChannelRegisters, 0xFD800000);
        set_field(kStateFlags, c.flags);
        set_field(kPut, start() + 0x40);
        set_field(kSavedPut, start() + 0x80);
        set_field(kNextTime, 17);
        set_field(kSwapCount, 0x33);
        set_field(kCallBytes, 0x1234);
        set_done(3);
        GuestCall(0x0011A740).ecx(kDevice).run();
        // While recording, the current put belongs to the recorded commands, so the put saved
        // beforehand is the one to kick.
        const uint32_t p = start() + ((c.flags & kRecording) ? 0x80 : 0x40);
        EXPECT_EQ(field(kKickedPut), p);
        if (c.no_gpu) {
            EXPECT_EQ(field(kChannelRegisters), 0x00124138u);
            EXPECT_EQ(rd32(0x00124178), p & 0x0FFFFFFF);
            EXPECT_EQ(rd32(0x0012417C), p & 0x0FFFFFFF);
            // Two less than the next time: 17 - 2 = 15. Swaps and call bytes are likewise marked
            // as done.
            EXPECT_EQ(done(), 15u);
            EXPECT_EQ(field(0x257C), 0x33u);
            EXPECT_EQ(field(kCallBytesDone), 0x1234u);
            EXPECT_EQ(rd32(0xFD800040), 0u);
        } else {
            EXPECT_EQ(rd32(0xFD800040), p & 0x0FFFFFFF);
            EXPECT_EQ(done(), 3u);
        }
    }
}

TEST_F(RuntimeOverrides, IdleAfterKickLoopsOnTheBusyTestThenGoesNoGpu) {
    wr32(0x00124184, 1);
    FakeFn busy(0x00117D10, 0);
    // The list already holds the current call, so the answers are 1, 1 and 0, and the loop ends on
    // the third.
    busy.body([&](const FakeCall&) { g_eax = busy.calls.size() < 3 ? 1 : 0; });
    set_field(kNextTime, 9);
    GuestCall(0x0011A740).ecx(kDevice).run();
    ASSERT_EQ(busy.calls.size(), 3u);
    for (const FakeCall& call : busy.calls) EXPECT_EQ(call.ra, 0x0011A7B5u);
    EXPECT_EQ(field(kStateFlags) & kNoGpu, kNoGpu);
    GuestCall(0x0011A740).ecx(kDevice).run();
    EXPECT_EQ(busy.calls.size(), 3u) << "later kicks take the no-GPU path";
    EXPECT_EQ(field(kChannelRegisters), 0x00124138u);
    // The no-GPU rule again: 9 - 2 = 7.
    EXPECT_EQ(done(), 7u);
}

// It stands in for a guest routine, so it must set eax and return through vavodo_ret itself.
// Setting bit 0 once more gives the wrapper something to clear afterwards.
void body_sets_the_bits() {
    wr32(0xFD600100, rd32(0xFD600100) | 1);
    g_eax = 0;
    vavodo_ret();
}

TEST_F(RuntimeOverrides, VerticalBlankLeavesThePendingBitsClear) {
    // Bit 0 here and bit 24 of the master word are the pending bits. Bit 4 is set in both to show
    // that other bits survive.
    wr32(0xFD600100, 0x11);
    wr32(0xFD000100, 0x01000010);
    uint32_t seen_crtc = 0xFFFFFFFF, seen_master = 0xFFFFFFFF;
    // The hook's lambda captures nothing, so it reaches the test's locals through statics.
    static uint32_t* s_crtc;
    static uint32_t* s_master;
    s_crtc = &seen_crtc;
    s_master = &seen_master;
    g_vblank_body_for_tests = [] {
        *s_crtc = rd32(0xFD600100);
        *s_master = rd32(0xFD000100);
        body_sets_the_bits();
    };
    GuestCall(0x0011DA80).ecx(kDevice + 0x23C0).result(Result::Eax).run();
    EXPECT_EQ(seen_crtc, 0x10u) << "cleared before the body";
    EXPECT_EQ(seen_master, 0x10u);
    EXPECT_EQ(rd32(0xFD600100), 0x10u) << "and after it";
    EXPECT_EQ(mk_vbh_calls, 1u);
    EXPECT_EQ(mk_vbh_isr, 0u);
}

TEST_F(RuntimeOverrides, SoundLockFromADpcDoesNotBlockOnAHeldSection) {
    const uint32_t section = 0x00139F58;
    xbox_RtlInitializeCriticalSection(g_xbox_mem_offset + section);
    hs_object* held = hs_event_create(true, false);
    hs_object* release = hs_event_create(true, false);
    // The section must be held by another thread, since its owner could enter it again without
    // blocking.
    std::thread owner([&] {
        GuestThread t(0x01170000);
        xbox_RtlEnterCriticalSection(g_xbox_mem_offset + section);
        hs_event_set(held);
        hs_wait(release, HS_INFINITE, false);
        xbox_RtlLeaveCriticalSection(g_xbox_mem_offset + section);
    });
    // Without this wait the lock could be tried before the owner has entered, and would succeed.
    hs_wait(held, HS_INFINITE, false);
    // The level is passed in ecx; 2 is dispatch level, at which a DPC runs.
    g_ecx = 2;
    bridge_KfRaiseIrql();
    testing::internal::CaptureStderr();
    // A blocking attempt would hang here for good, because the owner leaves only after release is
    // set further down.
    const uint32_t eax = GuestCall(0x00134940).result(Result::Eax).run().eax;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(eax, 0u);
    hs_event_set(release);
    owner.join();
    // Free now: entered.
    EXPECT_EQ(GuestCall(0x00134940).result(Result::Eax).run().eax, 1u);
    // The successful call left this thread as the owner, so it has to leave the section before the
    // level drops back to 0.
    xbox_RtlLeaveCriticalSection(g_xbox_mem_offset + section);
    g_ecx = 0;
    bridge_KfLowerIrql();
    hs_close(held);
    hs_close(release);
}

TEST_F(RuntimeOverrides, EmptyRoutinesChangeNothing) {
    // Every register and x87 slot holds a value of its own, so a routine
    // that wrote any of them, or any guest byte but the call's own stack
    // slots, shows. The profiling marker gets its marker number; its caller
    // removes it.
    for (uint32_t address : {0x0011A710u, 0x000E60B0u, 0x000E6AC0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        const uint32_t esp = g_esp;
        // esp keeps its real value, since the call still needs a working stack.
        vavodo_restore_gprs({0x0A0A0A0A, 0x0C0C0C0C, 0x0D0D0D0D, esp, 0x0B0B0B0B, 0x05050505, 0x0D1D1D1D});
        g_ebp = 0x0119FF80;
        g_seh_ebp = 0x0119FF40;
        g_fp_control_word = 0x027F;
        g_fp_cc = 0x4500;
        g_fp_cmp = 2;
        s_eflags_image = 0x0846;
        for (int i = 0; i < 8; i++) g_fp_stack[i] = 1.5 + i;
        g_fp_top = 5;
        // With the top at 5 this is slot 4, the one the next push would fill. Its 5.5 from the
        // loop is replaced by the poison value.
        g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
        g_mm3.u64 = 0x0123456789ABCDEFull;
        g_xmm6.u64[0] = 0xFEDCBA9876543210ull;
        g_xmm6.u64[1] = 0x0F1E2D3C4B5A6978ull;
        const GuestSnapshot before;
        GuestCall(address).eax(g_eax).ecx(g_ecx).edx(g_edx).args({3}).run();
        // The eight bytes left out are the marker number and the return address.
        EXPECT_EQ(before.changes({{esp - 8, esp}}), "");
    }
}

TEST_F(RuntimeOverrides, TheManualTableAndTheDispatchReachTheOverrides) {
    const struct {
        uint32_t address;
        vavodo_fn fn;
    } cases[] = {{0x0011A710, sub_0011A710}, {0x000E60B0, sub_000E60B0}, {0x000E6AC0, sub_000E6AC0},
                 {0x0011A740, sub_0011A740}, {0x0011A8E0, sub_0011A8E0}, {0x0011DA80, sub_0011DA80},
                 {0x00134940, sub_00134940}};
    // Both lookups must give the same function: an override present only in the manual table would
    // not be reached through the dispatch.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        EXPECT_EQ(vavodo_lookup_manual(c.address), c.fn);
        EXPECT_EQ(vavodo_lookup(c.address), c.fn);
    }
}

TEST_F(RuntimeOverrides, DeviceStateLines) {
    mk_cb_n = 6;
    // With a count of 6 the newest entry is index 5, so the last four are indexes 2 to 5, holding
    // 12 to 15.
    for (uint32_t i = 0; i < 8; i++) mk_cb_last[i] = 10 + i;
    wr32(0xFD800040, 0x120);
    wr32(0xFD800044, 0x100);
    set_field(kNextTime, 9);
    set_done(7);
    set_field(kStateFlags, 0x2);
    set_field(kPut, 0x80001000);
    wr32(0x001BB3BC, 4);
    wr8(0x004B7601, 1);
    // A wait in progress as the wait routine would record it. Its done value of 5 differs from the
    // device's 7, so the two lines cannot be confused.
    mk_bot_in = 1;
    mk_bot_target = 8;
    mk_bot_flags = 2;
    mk_bot_caller = 0x0011ABF1;
    mk_bot_issued = 9;
    mk_bot_done = 5;
    // The hang watchdog writes them through its hook, set when the game is bound.
    ASSERT_EQ(g_wd_device_lines, mk_dump_dev);
    testing::internal::CaptureStderr();
    g_wd_device_lines();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("  [DEVSTATE] PUT 00000120 GET 00000100 issued 9 done 7 flags 00000002 put 80001000\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  [DEVSTATE] vblank handler ran 0 times (0 from the interrupt)\n"), std::string::npos);
    EXPECT_NE(out.find("; PMC "), std::string::npos);
    EXPECT_NE(out.find("  [DEVSTATE] timer thread phase "), std::string::npos);
    EXPECT_NE(out.find("  [DEVSTATE] flush flag 0x1BB3BC = 4, frame flag 0x4B7601 = 1; last callbacks 12 13 14 15 "
                       "(newest last)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  [DEVSTATE] in BlockOnTime(8, 2) from 0011ABF1; at entry issued 9 done 5\n"),
              std::string::npos)
        << out;
    // Cleared by hand so that these callbacks do not show up in a later report.
    mk_cb_n = 0;
    for (uint32_t& w : mk_cb_last) w = 0;
    // No device: no lines.
    wr32(kDevicePointer, 0);
    testing::internal::CaptureStderr();
    mk_dump_dev();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vavodo_test
