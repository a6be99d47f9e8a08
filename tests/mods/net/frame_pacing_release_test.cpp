// The host-timed mode: the game's blank wait released on a deadline of the
// performance counter, at the cap's rate, on a steady cadence that restarts
// from now after a stall instead of catching up.
#include <gtest/gtest.h>

#include "pacing_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace pacing;

class HostRelease : public PacingTest {
protected:
    static constexpr uint64_t kStart = 7000000;

    void SetUp() override {
        PacingTest::SetUp();
        use_test_counter(kStart);
        wr32(kScreen, 6);
        plant_stack({{0, kOneBlankRa}});
        LogLines quiet;
        sleep_once();  // mode 0: the screen seen, nothing released
    }
    void choose(int index) {
        LogLines quiet;
        mk_fps_set(index);
    }
    // Whether a sleep at `t` ticks after the start releases the blank wait.
    static bool released_at(uint64_t t) {
        ticks() = kStart + t;
        wr32(kBlanks, 0);
        sleep_once();
        const uint32_t blanks = rd32(kBlanks);
        EXPECT_TRUE(blanks == 0 || blanks == 8) << blanks;
        return blanks == 8;
    }
    // The period a release schedules, checked one tick before and at it.
    static void expect_period(uint64_t period) {
        const uint64_t t = 1000000;  // far from any deadline before
        EXPECT_TRUE(released_at(t)) << "the first sleep after a while";
        EXPECT_FALSE(released_at(t + period - 1));
        EXPECT_TRUE(released_at(t + period));
    }
};

TEST_F(HostRelease, CapOf120KeepsItsCadenceWhetherEarlyOrLate) {
    choose(5);  // 120: 10000 ticks
    const struct {
        uint64_t t;
        bool released;
    } steps[] = {
        {0, true},  // the first: due at once
        {5000, false},
        {9999, false},
        {10000, true},  // next 20000
        {10001, false},
        // Four periods late: the cadence goes on from 20000, one period a sleep.
        {60000, true},
        {60000, true},
        {60000, true},
        {60000, true},
        {60000, true},  // next 70000
        {60000, false},
        {70000, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.t);
        EXPECT_EQ(released_at(s.t), s.released);
    }
}

TEST_F(HostRelease, StallOfMoreThanFourPeriodsRestartsFromNow) {
    choose(5);
    ASSERT_TRUE(released_at(0));  // next 10000
    EXPECT_TRUE(released_at(50001)) << "40001 ticks late";
    EXPECT_FALSE(released_at(50001)) << "one release, not a burst";
    EXPECT_FALSE(released_at(60000));
    EXPECT_TRUE(released_at(60001));
    // A counter far behind the deadline restarts as well.
    EXPECT_TRUE(released_at(70001 - 40002));
    EXPECT_FALSE(released_at(70001 - 40002 + 9999));
    EXPECT_TRUE(released_at(70001 - 40002 + 10000));
}

TEST_F(HostRelease, FastRatesScheduleFromNow) {
    choose(11);  // unlocked: 1000 per second, 1200 ticks
    ASSERT_TRUE(released_at(0));
    EXPECT_TRUE(released_at(1300));
    EXPECT_FALSE(released_at(2499)) << "from the sleep at 1300, not from the deadline 1200";
    EXPECT_TRUE(released_at(2500));

    // 500 per second is the first rate that does; 499 keeps the cadence.
    for (const auto& [cap, from_now] : {std::pair<const char*, bool>{"500", true}, {"499", false}}) {
        SCOPED_TRACE(cap);
        reset_pacing();
        set_switch("MK_FPS_CAP", cap);
        choose(5);
        LogLines quiet;
        const uint64_t period = kFrequency / static_cast<uint64_t>(atoi(cap));
        const uint64_t t = 2000000;
        ASSERT_TRUE(released_at(t));
        ASSERT_TRUE(released_at(t + period + 100));
        EXPECT_EQ(released_at(t + 2 * period), !from_now);
    }
}

TEST_F(HostRelease, RateFromTheSwitchesAndTheScreen) {
    struct Case {
        const char* name;
        int index;
        const char* fps_cap;  // MK_FPS_CAP
        const char* fe_cap;   // MK_FE_CAP
        uint32_t screen;
        uint64_t period;
    };
    const Case cases[] = {
        {"cap 120", 5, nullptr, nullptr, 6, 10000},
        {"cap 75", 2, nullptr, nullptr, 6, 16000},
        {"unlocked", 11, nullptr, nullptr, 6, 1200},
        {"the switch over the cap", 5, "90", nullptr, 6, 13333},
        {"the switch over unlocked", 11, "200", nullptr, 6, 6000},
        {"a malformed switch", 5, "fast", nullptr, 6, 10000},
        {"30 per second", 5, "30", nullptr, 6, 40000},
        {"below 30: unlocked", 5, "29", nullptr, 6, 1200},
        {"front end at 300", 10, nullptr, "1", 3, 5000},
        {"play at 300", 10, nullptr, "1", 6, 4000},
        {"screen 8 is front end here", 10, nullptr, "1", 8, 5000},
        {"front end at 240", 9, nullptr, "1", 3, 5000},
        {"front end at 241", 5, "241", "1", 3, 5000},
        {"front end without the switch", 10, nullptr, nullptr, 3, 4000},
        {"front end below 240", 8, nullptr, "1", 3, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_pacing();
        set_switch("MK_FPS_CAP", c.fps_cap);
        set_switch("MK_FE_CAP", c.fe_cap);
        wr32(kScreen, c.screen);
        choose(c.index);
        LogLines quiet;
        expect_period(c.period);
    }
}

TEST_F(HostRelease, SixtyAndThirtyReleaseNothing) {
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        choose(index);
        EXPECT_FALSE(released_at(0));
        EXPECT_FALSE(released_at(1000000));
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
