// The timer thread's tick, run here on the test thread on injected clocks:
// guest timers, the DPC ring, interrupts and the order of the phases.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>

#include "bridge_fixture.h"
#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/dispatcher_objects.h"
#include "kernel/irql.h"
#include "kernel/time_services.h"
#include "kernel/timer_thread.h"
#include "kernel/waits.h"
#include "platform/hostsync.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

namespace VAVODO_TEST_FILE {

// Stack top given to the guest thread in the fixture. A bridge call that leaves g_esp elsewhere
// has unbalanced its pushes and pops, which the KeSynchronizeExecution test checks for.
const uint32_t kEsp = 0x01190000;
const uint32_t kObj = 0x03000000;  // guest objects, 0x40 apart
const uint32_t kOut = 0x03800000;

using vavodo_test::call;

// The spacing leaves room for the 40 bytes of a timer. The log tests spell these addresses out, so
// they depend on it: obj(40) is 0x03000000 + 0xA00 = 0x03000A00, and obj(63) is 0x03000FC0.
uint32_t obj(int i) {
    return kObj + 0x40u * static_cast<uint32_t>(i);
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Injected clocks: milliseconds, a 1 MHz counter (microseconds) and system time.
std::atomic<uint64_t> s_tick{5000}, s_us{1000000}, s_system{130000000000000000ull};
// The clocks are independent, so advancing one leaves the others still. Guest timers come due by
// this one, while the vertical blank's cadence follows the microsecond counter; a test moves the
// one whose effect it checks.
uint64_t tick() {
    return s_tick.load();
}
uint64_t counter() {
    return s_us.load();
}
uint64_t frequency() {
    return 1000000;
}
uint64_t system_time() {
    return s_system.load();
}

// What the guest routines did, in order.
std::string s_order;
int s_dpc_runs;
// Argument1 and Argument2 of the latest DPC. SetUp fills them with 0xEEEEEEEE, so a zero read back
// was really passed by the tick and is not a leftover initial value.
uint32_t s_dpc_args[2];
int s_isr_calls;
int s_isr_claims;  // the vertical-blank routine claims while this is above 0
int s_apu_line;
uint32_t s_requeue;  // a DPC the first DPC queues while the DPC phase runs

// At entry the return address is at g_esp, so Dpc is at +4, the context at +8 and the two
// arguments at +12 and +16. The context is cut to one character for s_order.
void dpc_routine() {  // DeferredRoutine(Dpc, Context, Argument1, Argument2), stdcall
    s_dpc_runs++;
    s_dpc_args[0] = rd32(g_esp + 12);
    s_dpc_args[1] = rd32(g_esp + 16);
    s_order += static_cast<char>(rd32(g_esp + 8));  // the context names the DPC
    if (s_requeue) {
        kernel_insert_dpc(s_requeue, 0, 0);
        // Cleared so that one request queues one DPC: the queued DPC runs this same routine and
        // would otherwise queue itself again.
        s_requeue = 0;
    }
    // Stdcall: the routine itself removes its four 4-byte arguments, 16 bytes, or the caller's
    // guest stack would be off afterwards.
    vavodo_ret(16);
}

void vblank_isr() {  // ServiceRoutine(Interrupt, Context), stdcall
    s_isr_calls++;
    s_order += 'V';
    // The answer in g_eax tells the tick whether the interrupt was claimed. With s_isr_claims at
    // 0, as SetUp leaves it, the blank is declined, which the logging and unmasking tests rely on.
    g_eax = s_isr_claims > 0 ? 1 : 0;
    if (s_isr_claims > 0) s_isr_claims--;
    vavodo_ret(8);
}

void apu_isr() {
    s_order += 'A';
    // Serving the interrupt lowers the level that apu_line() reports. Starting from 2, the line is
    // still up after the first call and down after the second, so one tick calls this routine
    // twice.
    s_apu_line--;
    g_eax = 1;
    vavodo_ret(8);
}

// Unlike the stdcall routines, this one leaves its argument on the stack for the caller to remove,
// hence vavodo_ret() without a byte count.
void pb_callback() {  // cdecl(data)
    s_order += static_cast<char>(rd32(g_esp + 4));
    vavodo_ret();
}

// Answering the context plus one shows both directions at once: 41 passed in must come back as 42,
// so neither a lost argument nor a lost g_eax goes unnoticed.
void sync_routine() {  // SynchronizeRoutine(Context), stdcall
    g_eax = rd32(g_esp + 4) + 1;
    vavodo_ret(4);
}

int apu_line() {
    return s_apu_line > 0;
}

uint32_t s_callbacks[4][2];
int s_callback_count;
// Hands out the queued callbacks first in, first out: it copies entry 0, shifts the rest down and
// answers 1. When the queue is empty it answers 0 and leaves both outputs unwritten, so the caller
// must check the answer first.
int take_callback(uint32_t* routine, uint32_t* data) {
    if (s_callback_count == 0) return 0;
    *routine = s_callbacks[0][0];
    *data = s_callbacks[0][1];
    for (int i = 1; i < s_callback_count; i++) {
        s_callbacks[i - 1][0] = s_callbacks[i][0];
        s_callbacks[i - 1][1] = s_callbacks[i][1];
    }
    s_callback_count--;
    return 1;
}

// Guest code addresses, tied to the host functions above by table_. The value 0x7777 used in two
// tests is deliberately absent from that table, to reach the paths for unknown routines.
enum : uint32_t { kDpcRoutine = 0x21000, kVblank = 0x21010, kApu = 0x21020, kCallback = 0x21030, kSync = 0x21040 };

// Each test builds guest objects through the bridges, moves an injected clock and calls
// kernel_timer_tick() itself, so the guest routines run on the test thread and their effects can
// be read as soon as the tick returns.
class TimerThread : public testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"VAVODO_VBLANK", "VAVODO_NO_APU_IRQ", "VAVODO_CB_WAKE"}) mk_setenv(v, nullptr);
        // Has to follow the mk_setenv calls, so that the switches are read anew; tests that set
        // VAVODO_VBLANK repeat the same pair of steps.
        mk_env_reset_for_tests();
        // Without this, setting the first guest timer would start the real timer thread, whose
        // ticks would compete with those the test makes by hand.
        kernel_timer_autostart_for_tests(false);
        timer_thread_reset_for_tests();
        ke_shadow_reset_for_tests();
        irql_reset_for_tests();
        s_tick = 5000;
        s_us = 1000000;
        mk_clock_override_for_tests(tick);
        mk_clock_overrides_for_tests({system_time, counter, frequency});
        s_order.clear();
        s_dpc_runs = 0;
        s_dpc_args[0] = s_dpc_args[1] = 0xEEEEEEEE;
        s_isr_calls = 0;
        s_isr_claims = 0;
        s_apu_line = 0;
        s_requeue = 0;
        s_callback_count = 0;
        // From here the tick polls this file's fakes for the sound interrupt line and for pending
        // callbacks; TearDown takes both hooks out again so that later tests do not reach this
        // state.
        xbox_apu_irq_line_hook = apu_line;
        xbox_pb_take_callback_hook = take_callback;
    }
    void TearDown() override {
        xbox_apu_irq_line_hook = nullptr;
        xbox_pb_take_callback_hook = nullptr;
        mk_clock_override_for_tests(nullptr);
        mk_clock_overrides_for_tests({});
        kernel_timer_autostart_for_tests(true);  // the default the next test of the process expects
        timer_thread_reset_for_tests();
        ke_shadow_reset_for_tests();
        irql_reset_for_tests();
    }
    // A KDPC named by `letter` (its context).
    uint32_t dpc(int i, char letter) {
        uint32_t d = obj(i);
        call(bridge_KeInitializeDpc, {d, kDpcRoutine, static_cast<uint32_t>(letter)});
        return d;
    }
    uint32_t timer(int i, uint32_t type = 0) {
        uint32_t t = obj(i);
        call(bridge_KeInitializeTimerEx, {t, type});
        return t;
    }
    // Initialises and connects the interrupt object in the order the kernel calls require. The
    // 0x77 is the service context, which the routines here do not read.
    uint32_t connect(int i, uint32_t routine, uint32_t vector) {
        uint32_t o = obj(i);
        call(bridge_KeInitializeInterrupt, {o, routine, 0x77, vector, 0, 0, 0});
        call(bridge_KeConnectInterrupt, {o});
        return o;
    }
    // The due time counts 100 ns units, negative for relative and positive for absolute, and goes
    // over as two 32-bit halves, low first. One second from now is -10000000, passed as 0xFF676980
    // and 0xFFFFFFFF. The period is in milliseconds; 0 makes a one-shot timer.
    uint32_t set_timer(uint32_t t, int64_t due, int32_t period, uint32_t d) {
        uint64_t u = static_cast<uint64_t>(due);
        return call(bridge_KeSetTimerEx, {t, static_cast<uint32_t>(u), static_cast<uint32_t>(u >> 32),
                                          static_cast<uint32_t>(period), d});
    }
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
    vavodo_test::DispatchTable table_{{kDpcRoutine, 0, dpc_routine},
                                      {kVblank, 0, vblank_isr},
                                      {kApu, 0, apu_isr},
                                      {kCallback, 0, pb_callback},
                                      {kSync, 0, sync_routine}};
};

TEST_F(TimerThread, TimerInitialisationWritesItsHeader) {
    uint32_t t = obj(0);
    // Fills four bytes more than the 40-byte timer, so the untouched word at offset 40 shows that
    // initialisation stays inside the object. Byte 0 must come out as 8 plus the timer type.
    vavodo_fill(t, 0xCC, 44);
    call(bridge_KeInitializeTimerEx, {t, 1});
    EXPECT_EQ(rd8(t), 9);
    EXPECT_EQ(rd8(t + 1), 0);
    EXPECT_EQ(rd8(t + 2), 40);
    EXPECT_EQ(rd8(t + 3), 0);
    for (uint32_t off = 4; off < 40; off += 4) EXPECT_EQ(rd32(t + off), 0u) << off;
    EXPECT_EQ(rd32(t + 40), 0xCCCCCCCCu);
    call(bridge_KeInitializeTimerEx, {t, 0});
    EXPECT_EQ(rd8(t), 8);
}

TEST_F(TimerThread, RelativeDueOfOneSecondFiresNoSoonerThan1000Ms) {
    uint32_t t = timer(0), d = dpc(1, 'T');
    EXPECT_EQ(set_timer(t, -10000000, 0, d), 0u);
    // Set at tick 5000, the timer is due at 5000 + 10000000 / 10000 = 6000 ms, so 5999 is the last
    // millisecond at which it must stay quiet.
    s_tick = 5999;
    kernel_timer_tick();
    EXPECT_EQ(s_dpc_runs, 0);
    EXPECT_EQ(rd32(t + 4), 0u);
    s_tick = 6000;
    kernel_timer_tick();
    EXPECT_EQ(s_dpc_runs, 1);
    EXPECT_EQ(s_dpc_args[0], 0u);
    EXPECT_EQ(s_dpc_args[1], 0u);
    EXPECT_EQ(rd32(t + 4), 1u) << "SignalState";
    // A zero timeout turns the wait into a poll: it succeeds at once if the timer's host-side
    // object is signalled and times out otherwise.
    wr64(kOut, 0);
    EXPECT_EQ(xbox_KeWaitForSingleObject(t, 0, kOut), 0u) << "the shadow is set";
    s_tick = 9000;
    kernel_timer_tick();
    EXPECT_EQ(s_dpc_runs, 1) << "one-shot";
}

TEST_F(TimerThread, SettingASetTimerAnswersOneAndCancelOneThenZero) {
    uint32_t t = timer(0), d = dpc(1, 'T');
    EXPECT_EQ(set_timer(t, -10000000, 0, d), 0u);
    EXPECT_EQ(set_timer(t, -20000000, 0, d), 1u) << "replaces the due time";
    // Past the first setting's due time of 6000 but before the second's 7000, so a DPC run here
    // would mean the old due time survived.
    s_tick = 6000;
    kernel_timer_tick();
    EXPECT_EQ(s_dpc_runs, 0);
    EXPECT_EQ(call(bridge_KeCancelTimer, {t}), 1u);
    EXPECT_EQ(call(bridge_KeCancelTimer, {t}), 0u);
    s_tick = 8000;
    kernel_timer_tick();
    EXPECT_EQ(s_dpc_runs, 0);
}

TEST_F(TimerThread, SettingATimerAgainClearsItsSignalState) {
    uint32_t t = timer(0);
    set_timer(t, 0, 0, 0);
    kernel_timer_tick();
    EXPECT_EQ(rd32(t + 4), 1u);
    set_timer(t, -10000000, 0, 0);
    // The guest-visible word and the host object behind waits are separate state, so both are
    // checked: the word here, the object by the poll below that must time out.
    EXPECT_EQ(rd32(t + 4), 0u);
    wr64(kOut, 0);
    EXPECT_EQ(xbox_KeWaitForSingleObject(t, 0, kOut), XSTATUS_TIMEOUT);
}

TEST_F(TimerThread, AbsoluteDueTimesAreConvertedNotFiredAtOnce) {
    uint32_t t = timer(0), d = dpc(1, 'T');
    // System time stands still throughout, so firing at tick 7000 proves the distance of 20000000
    // units, 2000 ms, was carried over to the millisecond clock when the timer was set.
    set_timer(t, static_cast<int64_t>(s_system.load()) + 20000000, 0, d);  // two seconds ahead
    kernel_timer_tick();
    s_tick = 6999;
    kernel_timer_tick();
    EXPECT_EQ(s_dpc_runs, 0);
    s_tick = 7000;
    kernel_timer_tick();
    EXPECT_EQ(s_dpc_runs, 1);
    set_timer(t, static_cast<int64_t>(s_system.load()) - 1, 0, d);  // in the past: the next tick
    kernel_timer_tick();
    EXPECT_EQ(s_dpc_runs, 2);
}

TEST_F(TimerThread, PeriodicTimerFiresEveryPeriodWithZeroArguments) {
    uint32_t t = timer(0, 1), d = dpc(1, 'P');
    set_timer(t, -160000, 16, d);
    int expected = 0;
    // Ticks come four times per period, so a timer firing on each tick would be caught. Expected
    // firings are at 5016, 5032 and so on to 5096, six in total.
    for (uint64_t ms = 5000; ms <= 5100; ms += 4) {
        s_tick = ms;
        kernel_timer_tick();
        if (ms >= 5016 && (ms - 5000) % 16 == 0) expected++;
        EXPECT_EQ(s_dpc_runs, expected) << ms;
    }
    EXPECT_EQ(s_dpc_args[0], 0u);
    EXPECT_EQ(s_dpc_args[1], 0u);
}

TEST_F(TimerThread, FullTimerSlotsAreReported) {
    for (int i = 0; i < 32; i++) EXPECT_EQ(set_timer(timer(i), -10000, 0, 0), 0u);
    testing::internal::CaptureStderr();
    // The answer is the same 0 as for a timer that got a slot, so the log line is the sole sign of
    // the failure here.
    EXPECT_EQ(set_timer(timer(40), -10000, 0, 0), 0u);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("all 32 timer slots in use; timer 0x03000A00 will never fire"), std::string::npos) << out;
}

TEST_F(TimerThread, DpcInsertedTwiceIsQueuedOnceAndTheRingDropsThe64th) {
    uint32_t d = dpc(0, 'D');
    EXPECT_EQ(call(bridge_KeInsertQueueDpc, {d, 7, 8}), 1u);
    EXPECT_EQ(call(bridge_KeInsertQueueDpc, {d, 7, 8}), 0u);
    EXPECT_EQ(rd8(d + 2), 1) << "Inserted";
    kernel_timer_tick();
    EXPECT_EQ(s_dpc_runs, 1);
    EXPECT_EQ(s_dpc_args[0], 7u);
    EXPECT_EQ(rd32(d + 20), 7u);
    EXPECT_EQ(rd32(d + 24), 8u);
    EXPECT_EQ(rd8(d + 2), 0);
    EXPECT_EQ(call(bridge_KeInsertQueueDpc, {d, 0, 0}), 1u) << "queued again once it ran";
    // Empties the ring before it is filled below; the DPC still queued at obj(0) would otherwise
    // make the first insertion answer 0.
    kernel_timer_tick();

    // Distinct objects are needed, since a second insertion of a queued DPC is refused. The ring
    // takes 63 entries and drops the next.
    for (int i = 0; i < 63; i++) EXPECT_EQ(call(bridge_KeInsertQueueDpc, {dpc(i, 'x'), 0, 0}), 1u) << i;
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bridge_KeInsertQueueDpc, {dpc(63, 'x'), 0, 0}), 0u);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("  [KERNEL] DPC queue full, dropping 0x03000FC0\n"), std::string::npos) << out;
    EXPECT_EQ(call(bridge_KeInsertQueueDpc, {0, 0, 0}), 0u);
}

TEST_F(TimerThread, UnknownDpcRoutineIsLoggedAndSkipped) {
    uint32_t d = obj(0);
    call(bridge_KeInitializeDpc, {d, 0x7777, 0});
    EXPECT_EQ(rd16(d), 19);
    EXPECT_EQ(rd32(d + 12), 0x7777u);
    call(bridge_KeInsertQueueDpc, {d, 0, 0});
    testing::internal::CaptureStderr();
    kernel_timer_tick();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("  [KERNEL] DPC routine 0x00007777 not in dispatch\n"), std::string::npos);
}

TEST_F(TimerThread, PhasesOfOneTickRunInOrder) {
    mk_setenv("VAVODO_VBLANK", "1");
    mk_env_reset_for_tests();
    connect(10, kVblank, VECTOR_GPU);
    connect(11, kApu, VECTOR_APU);
    s_isr_claims = 1;
    s_apu_line = 2;
    s_callbacks[0][0] = kCallback;
    s_callbacks[0][1] = 'C';
    s_callbacks[1][0] = kCallback;
    s_callbacks[1][1] = 'c';
    s_callback_count = 2;
    uint32_t first = dpc(0, 'D');
    s_requeue = dpc(1, 'E');  // queued by the first DPC, runs in the same phase
    call(bridge_KeInsertQueueDpc, {first, 0, 0});
    set_timer(timer(2), 0, 0, dpc(3, 'T'));
    testing::internal::CaptureStderr();
    kernel_timer_tick();
    testing::internal::GetCapturedStderr();
    // One blank, two sound interrupts, both callbacks in order, then the DPCs. E precedes T
    // although T's timer was set before the tick: the ring is drained, including what its DPCs
    // add, before the due timer's DPC runs.
    EXPECT_EQ(s_order, "VAACcDET");
    EXPECT_EQ(g_vblank_claimed.load(), 1u);
    EXPECT_EQ(g_apu_irq_claimed.load(), 2u);
    EXPECT_EQ(rd32(0xFD000100u) & 0x1000000u, 0x1000000u);
    EXPECT_EQ(rd32(0xFD600100u) & 1u, 1u);
    EXPECT_EQ(g_cpu_lock_held, 0) << "the tick gives the lock back";
    EXPECT_EQ(g_current_irql, 0);
}

TEST_F(TimerThread, VerticalBlankKeepsItsCadenceAndNeedsTheSwitch) {
    connect(10, kVblank, VECTOR_GPU);
    kernel_timer_tick();
    EXPECT_EQ(s_isr_calls, 0) << "VAVODO_VBLANK unset";
    mk_setenv("VAVODO_VBLANK", "1");
    mk_env_reset_for_tests();
    testing::internal::CaptureStderr();
    kernel_timer_tick();
    EXPECT_EQ(s_isr_calls, 1);
    s_us += 10000;
    kernel_timer_tick();
    EXPECT_EQ(s_isr_calls, 1) << "not yet 16667 us";
    // Brings the time since the last blank to 10000 + 6667 = 16667 us, one period at 60 Hz.
    s_us += 6667;
    kernel_timer_tick();
    EXPECT_EQ(s_isr_calls, 2);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(out, "  [NV2A] vblank -> ISR declined it\n"), 2u) << out;
}

// The fast clock's frame waits ask for their blanks: an asked blank comes
// at the next pass whatever the cadence says, once per ask, and the cadence
// goes on from it. The ask wakes a waiting thread.
TEST_F(TimerThread, AnAskedBlankComesAtTheNextPassAndTheCadenceGoesOnFromIt) {
    mk_setenv("VAVODO_VBLANK", "1");
    mk_env_reset_for_tests();
    connect(10, kVblank, VECTOR_GPU);
    testing::internal::CaptureStderr();
    kernel_timer_tick();
    ASSERT_EQ(s_isr_calls, 1) << "the first pass's blank";
    s_us += 1000;
    xbox_VblankAsk();
    xbox_VblankAsk();
    kernel_timer_tick();
    EXPECT_EQ(s_isr_calls, 2) << "asked 1 ms after a blank";
    kernel_timer_tick();
    EXPECT_EQ(s_isr_calls, 2) << "two asks before a pass are one";
    // Had the cadence kept counting from the first blank, the next would have come 15667 us after
    // the asked one, so silence at 16666 shows that the asked blank restarted the period.
    s_us += 16666;
    kernel_timer_tick();
    EXPECT_EQ(s_isr_calls, 2) << "16666 us after the asked blank";
    s_us += 1;
    kernel_timer_tick();
    EXPECT_EQ(s_isr_calls, 3) << "16667 us after it";
    testing::internal::GetCapturedStderr();

    // The wake event is a shared global: the test puts its own in place and restores the old
    // pointer after closing it, so no later ask signals a closed object.
    hs_object* saved = g_pb_cb_wake;
    g_pb_cb_wake = hs_event_create(false, false);
    g_pb_cb_poke.store(0);
    xbox_VblankAsk();
    EXPECT_EQ(g_pb_cb_poke.load(), 1u);
    EXPECT_EQ(hs_wait(g_pb_cb_wake, 0, false), 0u) << "the thread's wait woken";
    hs_close(g_pb_cb_wake);
    g_pb_cb_wake = saved;
    g_pb_cb_poke.store(0);
}

TEST_F(TimerThread, MaskedInterruptIsUnmaskedAfter120DeclinedBlanks) {
    mk_setenv("VAVODO_VBLANK", "1");
    mk_env_reset_for_tests();
    connect(10, kVblank, VECTOR_GPU);
    wr32(0xFD000140u, 0);
    testing::internal::CaptureStderr();
    // Each pass runs one due blank, which the routine declines, then moves on a full period. After
    // 119 the mask must still be 0; the next declined blank completes 120 x 16667 us, about 2 s,
    // and unmasks it.
    for (int i = 0; i < 119; i++) {
        kernel_timer_tick();
        s_us += 16667;
    }
    EXPECT_EQ(rd32(0xFD000140u), 0u);
    kernel_timer_tick();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_isr_calls, 120);
    EXPECT_EQ(rd32(0xFD000140u), 1u);
    EXPECT_NE(out.find("  [NV2A] GPU interrupt left masked for 2 s; unmasking it\n"), std::string::npos);
}

TEST_F(TimerThread, DisconnectStopsTheCallsAndAnswersOneThenZero) {
    mk_setenv("VAVODO_VBLANK", "1");
    mk_env_reset_for_tests();
    uint32_t o = connect(10, kVblank, VECTOR_GPU);
    EXPECT_EQ(xbox_GetConnectedInterrupt(VECTOR_GPU), o);
    EXPECT_EQ(xbox_GetConnectedInterrupt(40), 0u);
    testing::internal::CaptureStderr();
    kernel_timer_tick();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_isr_calls, 1);
    EXPECT_EQ(call(bridge_KeDisconnectInterrupt, {o}), 1u);
    EXPECT_EQ(call(bridge_KeDisconnectInterrupt, {o}), 0u);
    // More than one period, so a blank is due on the next tick and the unchanged call count
    // results from the disconnection, not from the cadence.
    s_us += 20000;
    kernel_timer_tick();
    EXPECT_EQ(s_isr_calls, 1);
}

TEST_F(TimerThread, InterruptVectorAndSynchronizeExecution) {
    uint32_t p = kOut;
    wr32(p, 0xEEEEEEEE);
    EXPECT_EQ(call(bridge_HalGetInterruptVector, {3, p}), 3u);
    EXPECT_EQ(rd8(p), 3);
    EXPECT_EQ(call(bridge_KeSynchronizeExecution, {0, kSync, 41}), 42u);
    EXPECT_EQ(g_esp, kEsp);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bridge_KeSynchronizeExecution, {0, 0x7777, 41}), 0u);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("  [KERNEL] KeSynchronizeExecution: routine 0x00007777 not in dispatch\n"), std::string::npos);
}

}  // namespace
