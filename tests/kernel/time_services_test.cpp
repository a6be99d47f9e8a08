// The guest's clocks and delays, on injected clocks: the time-stamp counter's
// rate and scale, system time that never steps back, the delay rules and the
// delay report.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "bridge_fixture.h"
#include "gpu/nv2a_exec.h"
#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/guest_threads.h"
#include "kernel/time_services.h"
#include "kernel/waits.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

namespace VAVODO_TEST_FILE {

const uint32_t kEsp = 0x01190000;
const uint32_t kOut = 0x03800000;

using vavodo_test::call;

uint32_t interval(int64_t v) {
    wr64(kOut, static_cast<uint64_t>(v));
    return kOut;
}

// Injected clocks.
std::atomic<uint64_t> s_counter, s_frequency{10000000}, s_system, s_tick, s_counter_step;
uint64_t counter() {
    return s_counter.fetch_add(s_counter_step.load());
}
uint64_t frequency() {
    return s_frequency.load();
}
uint64_t system_time() {
    return s_system.load();
}
uint64_t tick() {
    return s_tick.load();
}

class Time : public testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"VAVODO_TSC_SCALE", "VAVODO_TSC_SCALE_AFTER", "VAVODO_TSC_OFFSET", "VAVODO_SPIN_YIELD"})
            mk_setenv(v, nullptr);
        mk_env_reset_for_tests();
        s_counter = 5000000;
        s_counter_step = 0;
        s_frequency = 10000000;
        s_system = 130000000000000000ull;
        s_tick = 1000;
        time_services_reset_for_tests();
        xbox_guest_delay_hook = nullptr;
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        mk_clock_overrides_for_tests({});
        xbox_guest_delay_hook = nullptr;
        time_services_reset_for_tests();
    }
    void inject() {
        mk_clock_overrides_for_tests({system_time, counter, frequency});
        mk_clock_override_for_tests(tick);
    }
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

TEST_F(Time, TimeStampCounterRunsAtTheConsoleRate) {
    inject();
    EXPECT_EQ(xbox_ReadTimeStampCounter(), 0u) << "starts at the first read";
    s_counter += s_frequency;
    EXPECT_EQ(xbox_ReadTimeStampCounter(), 733333333u);
    s_counter += s_frequency / 2;
    EXPECT_EQ(xbox_ReadTimeStampCounter(), 733333333u + 366666666u);
    s_counter += s_frequency * 3600 * 24;  // a day later: no overflow
    EXPECT_EQ(xbox_ReadTimeStampCounter(), 733333333ull * (3600 * 24 + 1) + 366666666u);
}

TEST_F(Time, TimeStampScaleDoublesTheRateAfterItsStart) {
    mk_setenv("VAVODO_TSC_SCALE", "2");
    mk_setenv("VAVODO_TSC_SCALE_AFTER", "10");
    mk_env_reset_for_tests();
    inject();
    xbox_ReadTimeStampCounter();
    const uint64_t origin = s_counter;
    s_counter = origin + 9 * s_frequency;
    uint64_t at9 = xbox_ReadTimeStampCounter();
    s_counter = origin + 10 * s_frequency;
    uint64_t at10 = xbox_ReadTimeStampCounter();
    s_counter = origin + 11 * s_frequency;
    uint64_t at11 = xbox_ReadTimeStampCounter();
    EXPECT_EQ(at10 - at9, 733333333u);
    EXPECT_EQ(at11 - at10, 2 * 733333333u);
}

TEST_F(Time, TimeStampOffsetStartsTheCounterLater) {
    mk_setenv("VAVODO_TSC_OFFSET", "3");
    mk_env_reset_for_tests();
    inject();
    EXPECT_EQ(xbox_ReadTimeStampCounter(), 3 * 733333333u);
}

TEST_F(Time, SystemTimeNeverStepsBackWithTheHostClock) {
    inject();
    uint32_t out = kOut + 0x10;
    EXPECT_EQ(call(bridge_KeQuerySystemTime, {out}), 0u);
    uint64_t first = rd64(out);
    EXPECT_EQ(first, s_system.load());
    s_system -= 36000000000ull;  // the host clock goes back an hour
    s_counter += s_frequency;
    call(bridge_KeQuerySystemTime, {out});
    EXPECT_EQ(rd64(out), first + 10000000u) << "a second later by the counter";
    s_counter += s_frequency / 4;
    EXPECT_EQ(xbox_KeQuerySystemTime(), first + 12500000u);
    EXPECT_EQ(call(bridge_KeQuerySystemTime, {0}), 0u);
}

TEST_F(Time, CounterFrequencyInterruptTimeAndSetSystemTime) {
    inject();
    s_counter = 0x123456789ull;
    call(bridge_KeQueryPerformanceCounter, {});
    EXPECT_EQ(uint64_t{g_eax} | (uint64_t{g_edx} << 32), 0x123456789ull);
    call(bridge_KeQueryPerformanceFrequency, {});
    EXPECT_EQ(g_eax, 10000000u);
    EXPECT_EQ(g_edx, 0u);
    s_tick = 0x12345;
    call(bridge_KeQueryInterruptTime, {});
    EXPECT_EQ(uint64_t{g_eax} | (uint64_t{g_edx} << 32), 0x12345ull * 10000u);
    uint32_t previous = kOut + 0x20;
    wr64(kOut + 0x28, 1);
    EXPECT_EQ(call(bridge_NtSetSystemTime, {kOut + 0x28, previous}), 0u);
    EXPECT_EQ(rd64(previous), s_system.load());
}

TEST_F(Time, StallSpinsOnTheCounter) {
    inject();
    s_counter_step = 10;  // 1 us per read at 10 MHz
    xbox_KeStallExecutionProcessor(0);
    uint64_t before = s_counter;
    xbox_KeStallExecutionProcessor(25);
    EXPECT_GE(s_counter - before, 250u);
    EXPECT_LE(s_counter - before, 300u);
    xbox_precise_wait_until(0);  // a deadline in the past returns at once
}

// The margin a precise wait learns (counter ticks at 10 MHz: 0.25 ms is 2500,
// the first margin 1 ms): a sleep 30 ms late raises it past a 2 ms wait's
// room; then each wait it leaves no room to sleep takes an eighth off, as a
// sleep that overshot nothing would, until the wait sleeps again.
TEST_F(Time, APreciseWaitsMarginThatLeavesNoRoomToSleepComesDown) {
    std::atomic<uint32_t> flag{0};
    struct Case {
        const char* name;
        void (*wait)(uint64_t deadline, std::atomic<uint32_t>* flag);
        uint64_t xbox_precise_margins::*margin;
    };
    const Case cases[] = {
        {"plain", [](uint64_t d, std::atomic<uint32_t>*) { xbox_precise_wait_until(d); },
         &xbox_precise_margins::plain},
        {"with a wake", [](uint64_t d, std::atomic<uint32_t>* f) { EXPECT_EQ(xbox_precise_wait_until_or(d, f, nullptr), 0); },
         &xbox_precise_margins::with_wake},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        time_services_reset_for_tests();
        inject();
        s_counter_step = 300000;  // the sleep's end read 30 ms later
        c.wait(s_counter.load() + 20000, &flag);
        uint64_t m = (300000 - 7500 + 7 * 10000) / 8;  // asked 0.75 ms, 29.25 ms over
        EXPECT_EQ(xbox_precise_margins_now().*c.margin, m);
        s_counter_step = 20000;  // each read 2 ms on: the spin ends at its first read
        for (int wait = 0; m > 20000 - 2500; wait++) {
            c.wait(s_counter.load() + 20000, &flag);
            m = 7 * m / 8;
            EXPECT_EQ(xbox_precise_margins_now().*c.margin, m) << "wait " << wait;
        }
        // Room again: a sleep of 2 ms - 0.25 ms - m, its end read 2 ms after the start.
        c.wait(s_counter.load() + 20000, &flag);
        const uint64_t asked = 20000 - 2500 - m;
        EXPECT_EQ(xbox_precise_margins_now().*c.margin, (20000 - asked + 7 * m) / 8);
    }
}

// The edges of a precise wait's room to sleep (counter ticks at 10 MHz:
// 0.25 ms is 2500, the first margin 1 ms, 10000): up to 0.25 ms ahead it
// only spins and learns nothing; beyond it, up to 0.25 ms plus the margin,
// it learns as from a sleep that overshot nothing (an eighth off); one tick
// more and it sleeps that tick, its end read 2 ms later.
TEST_F(Time, APreciseWaitsRoomToSleepAtItsEdges) {
    std::atomic<uint32_t> flag{0};
    struct Wait {
        const char* name;
        void (*wait)(uint64_t deadline, std::atomic<uint32_t>* flag);
        uint64_t xbox_precise_margins::*margin;
    };
    const Wait waits[] = {
        {"plain", [](uint64_t d, std::atomic<uint32_t>*) { xbox_precise_wait_until(d); },
         &xbox_precise_margins::plain},
        {"with a wake",
         [](uint64_t d, std::atomic<uint32_t>* f) { EXPECT_EQ(xbox_precise_wait_until_or(d, f, nullptr), 0); },
         &xbox_precise_margins::with_wake},
    };
    const struct {
        uint64_t room, margin;
    } rooms[] = {
        {0, 10000},                                   // the deadline now
        {2500, 10000},                                // the last that only spins
        {2501, 7 * 10000 / 8},                        // the first that learns
        {2500 + 10000, 7 * 10000 / 8},                // the last without a sleep
        {2500 + 10000 + 1, (20000 - 1 + 7 * 10000) / 8},  // a sleep of one tick
    };
    for (const Wait& w : waits) {
        for (const auto& r : rooms) {
            SCOPED_TRACE(testing::Message() << w.name << ", room " << r.room);
            time_services_reset_for_tests();
            inject();
            s_counter_step = 20000;  // each read 2 ms on: the spin ends at its first read
            w.wait(s_counter.load() + r.room, &flag);
            EXPECT_EQ(xbox_precise_margins_now().*w.margin, r.margin);
        }
    }
}

int s_hook_calls;
void counting_hook(uint32_t, uint32_t, uint32_t interval_pointer) {
    s_hook_calls++;
    wr64(interval_pointer, 0);  // the frame clock may change the interval
}

TEST_F(Time, NullIntervalIsInvalidAndCallsNoHook) {
    s_hook_calls = 0;
    xbox_guest_delay_hook = counting_hook;
    EXPECT_EQ(call(bridge_KeDelayExecutionThread, {0, 0, 0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(s_hook_calls, 0);
    EXPECT_EQ(call(bridge_KeDelayExecutionThread, {0, 0, interval(-100000000)}), 0u) << "the hook made it a yield";
    EXPECT_EQ(s_hook_calls, 1);
    EXPECT_EQ(xbox_delay_thread_stats_now().last_sleep_100ns, 0);
}

TEST_F(Time, ShortRelativeDelaySleepsItsExactLength) {
    EXPECT_EQ(call(bridge_KeDelayExecutionThread, {0, 0, interval(-5000)}), 0u);
    EXPECT_EQ(xbox_delay_thread_stats_now().last_sleep_100ns, 5000) << "0.5 ms, not a whole millisecond";
}

TEST_F(Time, AbsoluteDelayInThePastReturnsAtOnce) {
    inject();
    EXPECT_EQ(call(bridge_KeDelayExecutionThread, {0, 0, interval(static_cast<int64_t>(s_system.load()) - 1)}), 0u);
    EXPECT_EQ(xbox_delay_thread_stats_now().last_sleep_100ns, 0);
    EXPECT_EQ(call(bridge_KeDelayExecutionThread, {0, 0, interval(static_cast<int64_t>(s_system.load()) + 20000)}), 0u);
    EXPECT_EQ(xbox_delay_thread_stats_now().last_sleep_100ns, 20000) << "2 ms ahead";
}

TEST_F(Time, AlertableDelayEndedByAnAlertAnswersAlerted) {
    hs_thread* me = hs_thread_current();
    host_handle h = xbox_thread_object_create(me);
    hs_thread_release(me);
    EXPECT_EQ(xbox_KeAlertThread(h), 0u);
    EXPECT_EQ(call(bridge_KeDelayExecutionThread, {1, 1, interval(-600000000)}), XSTATUS_ALERTED);
    EXPECT_EQ(xbox_KeAlertThread(h), 0u);
    EXPECT_EQ(call(bridge_KeDelayExecutionThread, {1, 1, interval(-5000)}), XSTATUS_ALERTED) << "a short one too";
    EXPECT_EQ(xbox_KeAlertThread(h), 0u);
    EXPECT_EQ(call(bridge_KeDelayExecutionThread, {1, 1, interval(-1)}), XSTATUS_ALERTED)
        << "a 100 ns one, whose timer runs out before any wait begins";
    EXPECT_EQ(xbox_KeAlertThread(h), 0u);
    EXPECT_EQ(call(bridge_KeDelayExecutionThread, {1, 1, interval(static_cast<int64_t>(s_system.load()) + 1)}),
              XSTATUS_ALERTED)
        << "an absolute one already past";
    host_handle_close(h);
}

// The graphics commands' processor time the statistics are handed: 1 ms a call.
uint64_t s_pb_ns;
uint64_t pb_ns() {
    return s_pb_ns += 1000000;
}

// MK_CPUSTAT is read once a process: the statistics run in a child. A report
// at four seconds would have taken new baselines, and none would have come a
// second later; the one that comes counts from the first call's.
TEST_F(Time, TheFrameThreadsProcessorStatisticsComeOnceMoreThanFourSecondsOfFramesPassed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            mk_setenv("MK_CPUSTAT", "1");
            mk_env_reset_for_tests();
            inject();
            xbox_cpustat_pb_ns_source = pb_ns;
            xbox_perf_game_tid = plat_thread_id();
            call(bridge_KeDelayExecutionThread, {0, 0, interval(0)});  // the baselines
            s_tick += 4000;  // four seconds: not more
            g_nv2a_flips += 2;
            call(bridge_KeDelayExecutionThread, {0, 0, interval(0)});
            fprintf(stderr, "four seconds on\n");
            s_tick += 1000;
            g_nv2a_flips += 1;
            call(bridge_KeDelayExecutionThread, {0, 0, interval(0)});
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "four seconds on\n  \\[CPUSTAT\\] game thread: .* ms a frame of processor time outside sleeps .*0\\.667 of "
        "it running GPU commands.*, 3 frames\n");
}

TEST_F(Time, ZeroLengthDelaysYieldTwoHundredTimesThenSleep) {
    inject();
    const xbox_delay_thread_stats& stats = xbox_delay_thread_stats_now();
    for (int i = 0; i < 200; i++) call(bridge_KeDelayExecutionThread, {0, 0, interval(0)});
    EXPECT_EQ(stats.yields, 200u);
    EXPECT_EQ(stats.coarse_sleeps, 0u);
    call(bridge_KeDelayExecutionThread, {0, 0, interval(0)});
    EXPECT_EQ(stats.coarse_sleeps, 1u) << "the 201st sleeps";
    EXPECT_EQ(stats.last_sleep_100ns, 2500);
    call(bridge_KeDelayExecutionThread, {0, 0, interval(0)});
    EXPECT_EQ(stats.coarse_sleeps, 2u);
    s_counter += s_frequency / 500 + 1;  // a gap of more than 2 ms
    call(bridge_KeDelayExecutionThread, {0, 0, interval(0)});
    EXPECT_EQ(stats.coarse_sleeps, 2u) << "the run starts again";
    EXPECT_EQ(stats.yields, 201u);
}

TEST_F(Time, DelayReportListsTheEightBusiestSitesAndStartsAgain) {
    mk_setenv("VAVODO_SPIN_YIELD", "1");
    mk_env_reset_for_tests();
    // A still counter: the time spent yielding on a busy machine would
    // otherwise show up in the "ms actually spent" column.
    inject();
    for (uint32_t site = 0; site < 10; site++) {
        vavodo_fill(kEsp, 0, 0x200);
        wr32(kEsp + 0x10, 0x20000 + site);  // the call site's guest words
        wr32(kEsp + 0x14, 0x30000);
        wr32(kEsp + 0x18, 0x40000);
        for (uint32_t n = 0; n <= site; n++) call(bridge_KeDelayExecutionThread, {0, 0, interval(0)});
    }
    testing::internal::CaptureStderr();
    xbox_DelayReport();
    std::string first = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    xbox_DelayReport();
    std::string second = testing::internal::GetCapturedStderr();
    const std::string header =
        "  [SLEEPS] guest sleeps in the last period (calls, of which 0-length, ms asked, ms actually spent; call "
        "sites):\n";
    EXPECT_EQ(first.substr(0, header.size()), header);
    size_t lines = 0;
    for (size_t at = first.find("  [SLEEPS] "); at != std::string::npos; at = first.find("  [SLEEPS] ", at + 1)) lines++;
    EXPECT_EQ(lines, 9u) << first;
    EXPECT_NE(first.find("       10       10        0        0  020009 030000 040000\n"), std::string::npos) << first;
    EXPECT_LT(first.find("020009 030000"), first.find("020008 030000")) << "most called first";
    EXPECT_NE(first.find("020002 030000"), std::string::npos);
    EXPECT_EQ(first.find("020001 030000"), std::string::npos) << "only eight";
    EXPECT_EQ(second, header) << "the next report starts from zero";
}

}  // namespace
