// The hang watchdog's rules on a simulated clock, and its report on real
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "gpu/nv2a_exec.h"
#include "platform/system.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/hang_watchdog.h"

namespace VAVODO_TEST_FILE {

// Tests when the hang watchdog reports a stall and what the report says. The rule tests feed
// wd_step through run(), which holds the state and replaces the clock and the frame counter with
// plain functions of time, so an hour of simulated running needs no waiting. The WatchdogTick
// tests go through wd_tick instead, which takes its inputs from the overridden clock, g_nv2a_flips
// and the environment; these are shared by the process, so the fixture resets them around each
// test. The last test dumps a real spinning thread and parses its line with hang_line_found.
bool hex_digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// "[HANG] thread <tid> at <where>+0x<hex>; exe frames:" and upper-case hex
// words, one line.
bool hang_line_found(const std::string& out, uint64_t tid) {
    const std::string head = "[HANG] thread " + std::to_string(tid) + " at ";
    const size_t at = out.find(head);
    if (at == std::string::npos) return false;
    const size_t end = out.find('\n', at);
    if (end == std::string::npos) return false;
    const std::string line = out.substr(at + head.size(), end - at - head.size());
    const std::string frames_head = "; exe frames:";
    const size_t frames = line.find(frames_head);
    // Searching backwards from the frames marker finds the last "+0x", so a location name that
    // contains "+0x" itself is still split correctly. A position of 0 means that the name is
    // empty, which is refused.
    const size_t plus = line.rfind("+0x", frames);
    if (frames == std::string::npos || plus == std::string::npos || plus == 0 ||
        !hex_digits(line.substr(plus + 3, frames - plus - 3)))
        return false;
    std::string rest = line.substr(frames + frames_head.size());
    // Each round takes one space and one hex word: " 1A 2B" gives "1A" and leaves " 2B". A line
    // without frame words is accepted, but a double or trailing space yields an empty word, which
    // hex_digits refuses.
    while (!rest.empty()) {
        if (rest[0] != ' ') return false;
        const size_t next = rest.find(' ', 1);
        if (!hex_digits(rest.substr(1, next == std::string::npos ? std::string::npos : next - 1))) return false;
        rest = next == std::string::npos ? std::string() : rest.substr(next);
    }
    return true;
}

// Drives wd_step every 500 ms from t = 0 to `end_ms`; `frames(t)` gives the
// frame count at time t. Returns the times of the dumps and of the device lines.
struct run_result {
    std::vector<uint64_t> dumps, device;
};

template <typename Frames>
run_result run(uint64_t end_ms, Frames frames, bool test_dump = false) {
    run_result r;
    wd_state s = wd_init(0);
    // The first step comes one period after wd_init(0), and the same state is carried through all
    // steps, so dump limits and spacing build up over the run.
    for (uint64_t t = WD_PERIOD_MS; t <= end_ms; t += WD_PERIOD_MS) {
        // The result is a set of bits; one step may ask for a dump and device lines together, so
        // both are tested.
        const unsigned a = wd_step(s, t, frames(t), test_dump);
        if (a & WD_DUMP) r.dumps.push_back(t);
        if (a & WD_DEVICE_LINES) r.device.push_back(t);
    }
    return r;
}

// Frames flow (one per period) until `stop_ms`, then stop.
auto frames_until(uint64_t stop_ms) {
    // With a stop at 10000 the count climbs to 20 at t = 10000 and stays there, so the last new
    // frame is seen exactly at the stop time.
    return [stop_ms](uint64_t t) { return static_cast<uint32_t>((t < stop_ms ? t : stop_ms) / WD_PERIOD_MS); };
}

TEST(HangWatchdog, OneDumpWithinNineSecondsOfTheLastFrame) {
    const run_result r = run(30000, frames_until(10000));
    ASSERT_EQ(r.dumps.size(), 1u);
    // The limit is more than 8 s without a frame. As steps are 500 ms apart, these bounds leave
    // 18500 or 19000 as the dump time.
    EXPECT_GT(r.dumps[0], 10000u + 8000u);
    EXPECT_LE(r.dumps[0], 10000u + 9000u);
}

TEST(HangWatchdog, NoDumpWhileFramesFlow) {
    // The largest 64-bit value as stop time is never reached, so every step of the ten minutes
    // sees a new frame.
    EXPECT_TRUE(run(600000, frames_until(~uint64_t{0})).dumps.empty());
}

TEST(HangWatchdog, TwentySecondsAreAllowedBeforeTheFirstFrame) {
    // The last step falls on exactly 20000 ms, which is still within the allowance; the next one,
    // at 20500, is the first beyond it.
    const run_result none_yet = run(20000, [](uint64_t) { return 0u; });
    EXPECT_TRUE(none_yet.dumps.empty());
    const run_result r = run(21000, [](uint64_t) { return 0u; });
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0], 20500u);
}

TEST(HangWatchdog, DumpsAreThirtySecondsApartAndAtMostFour) {
    const run_result r = run(3600000, frames_until(10000));
    ASSERT_EQ(r.dumps.size(), 4u);
    // On the 500 ms grid a gap of at least 30001 means 30500 or more, and the check below narrows
    // the first gap to exactly 30500.
    for (size_t i = 1; i < r.dumps.size(); ++i) EXPECT_GE(r.dumps[i] - r.dumps[i - 1], 30001u);
    EXPECT_LT(r.dumps[1] - r.dumps[0], 31000u);  // and not much later either
}

TEST(HangWatchdog, TheFourDumpLimitHoldsAcrossSeparateStalls) {
    // Stall, recover, stall again: the limit is for the whole run.
    auto frames = [](uint64_t t) -> uint32_t {
        if (t < 10000) return static_cast<uint32_t>(t / 500);
        if (t < 100000) return 20;                               // stall 1: three dumps fit
        if (t < 110000) return static_cast<uint32_t>(t / 500);   // recovery
        return 220;                                              // stall 2
    };
    // With a first dump at 18500 the next two come at 49000 and 79500, and a fourth would be due
    // at 110000, after recovery. So the fourth falls in stall 2, and the remaining time there must
    // add no fifth.
    const run_result r = run(1000000, frames);
    ASSERT_EQ(r.dumps.size(), 4u);
    EXPECT_GT(r.dumps[3], 110000u);
}

TEST(HangWatchdog, DeviceLinesEveryTwentySeconds) {
    const run_result r = run(100000, frames_until(~uint64_t{0}));
    // Lines at 20500, 41000, 61500 and 82000 fit; a fifth would come at 102500, after the end of
    // the run.
    ASSERT_EQ(r.device.size(), 4u);
    EXPECT_EQ(r.device[0], 20500u);
    for (size_t i = 1; i < r.device.size(); ++i) EXPECT_GT(r.device[i] - r.device[i - 1], 20000u);
}

TEST(HangWatchdog, TestSwitchDumpsOnceWhenTheCountPasses200) {
    const run_result r = run(300000, frames_until(~uint64_t{0}), true);
    ASSERT_EQ(r.dumps.size(), 1u);
    // One frame per period makes the count 201 at 100500 ms. It stays above 200 for the rest of
    // the run, yet the dump must not repeat.
    EXPECT_EQ(r.dumps[0], 201u * WD_PERIOD_MS);  // the first look at a count of 201
}

TEST(HangWatchdog, TestDumpCountsTowardsTheSpacing) {
    // Frames stop right after the test dump: the stall dump waits 30 s for it.
    const run_result r = run(200000, frames_until(201 * WD_PERIOD_MS), true);
    ASSERT_GE(r.dumps.size(), 2u);
    EXPECT_EQ(r.dumps[0], 201u * WD_PERIOD_MS);
    // The stall alone would be reported about 109000 ms; the spacing rule holds it back to 131000.
    EXPECT_GE(r.dumps[1] - r.dumps[0], 30001u);
}

// --- the thread itself, on the clock seam -----------------------------------

std::atomic<uint64_t> g_now{0};
uint64_t fake_now() {
    return g_now.load();
}

class WatchdogTick : public ::testing::Test {
protected:
    void SetUp() override {
        mk_env_reset_for_tests();
        mk_clock_override_for_tests(fake_now);
        g_now = 1000;
        g_nv2a_flips = 0;
    }
    // The variable is cleared before the environment reset, so that the next test does not pick up
    // the old test switch.
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        g_nv2a_flips = 0;
        mk_setenv("MK_WD_TEST", nullptr);
        mk_env_reset_for_tests();
    }
};

TEST_F(WatchdogTick, ReadsTheFrameCountAndTheClock) {
    wd_state s = wd_init(fake_now());
    g_nv2a_flips = 5;
    g_now += 500;
    testing::internal::CaptureStderr();
    // Seeing the count move from 0 to 5 restarts the stall time at 1500 ms, so the next tick, at
    // 10000, is 8.5 s later and past the limit.
    wd_tick(s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.last_count, 5u);

    g_now += 8500;  // no new frame for 8.5 s
    testing::internal::CaptureStderr();
    wd_tick(s);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[HANG] no new frame for a while; where every thread is (map exe+ offsets with the _syms.txt "
                       "file):\n[HANG] timer thread phase 0; kernel calls in progress:\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(s.dumps, 1);
}

TEST_F(WatchdogTick, TestSwitchComesFromTheEnvironment) {
    mk_setenv("MK_WD_TEST", "1");
    wd_state s = wd_init(fake_now());
    // A count of 201 is also a new frame, only 500 ms after the start, so no stall can explain a
    // dump here; it must come from the switch.
    g_nv2a_flips = 201;
    g_now += 500;
    testing::internal::CaptureStderr();
    wd_tick(s);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[HANG] no new frame"), std::string::npos);
}

TEST(HangDump, ReportsEveryOtherThreadWithItsModule) {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> tid{0};
    std::thread busy([&] {
        tid = plat_thread_id();
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    while (!tid.load()) std::this_thread::yield();

    testing::internal::CaptureStderr();
    wd_dump();
    const std::string out = testing::internal::GetCapturedStderr();
    // The thread is stopped only after the dump has been captured, so it is still running while
    // its position is taken.
    stop = true;
    busy.join();

    EXPECT_TRUE(hang_line_found(out, tid.load())) << out;
    // The reporting thread does not report itself.
    EXPECT_EQ(out.find("[HANG] thread " + std::to_string(plat_thread_id()) + " at"), std::string::npos);
}

}  // namespace
