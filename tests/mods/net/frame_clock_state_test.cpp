// The clock and game-state queries: the modifications' time base and seed
// under lockstep, online and offline, the scene test, the pad scripts'
// clock and its installation, the step length and the game's words.
#include <gtest/gtest.h>

#include "clock_fixture.h"
#include "gpu/pacing.h"
#include "input/pad_script.h"
#include "mods/mods_calls.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The cases below set no seed of their own, so this is the one mk_rand_time finds after
// net_reset_for_tests and net_set_for_tests; the expected values XOR it in.
constexpr uint32_t kSeed = 0x5EED1234u;

// Saves the process-wide pad clock pointer around each test. The frame step fills that pointer
// only while it is null, so a value left by an earlier test would hide whether the installation
// works.
class ClockQueries : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        pad_clock_ = xbox_pad_clock;
        xbox_pad_clock = nullptr;
    }
    void TearDown() override {
        xbox_pad_clock = pad_clock_;
        ClockTest::TearDown();
    }
    uint32_t (*pad_clock_)() = nullptr;
};

// Under lockstep, online or with fixed frames the tick is 1000000 plus the lockstep milliseconds,
// and the seed word is those milliseconds times 0x85EBCA77, XORed with the seed. Otherwise the
// tick is the host's and the seed word its low 32 bits: 0x123456789 gives 0x23456789. The sum is
// taken in 64 bits, so a clock of 0xFFFFFFFF runs on past 32 bits instead of wrapping, while the
// product does wrap, to 0x7A143589.
TEST_F(ClockQueries, TimeBaseAndSeedFollowLockstepThenOnlineThenTheTickCount) {
    struct Case {
        const char* name;
        bool lockstep_switch;
        const char* fixed_frames;
        net_test_setup net;
        uint32_t lockstep_ms;
        uint64_t sim_tick;
        uint32_t rand_time;
        int lockstep;
    } cases[] = {
        {"offline: the test clock", false, nullptr, {}, 400, 0x123456789ull, 0x23456789u, 0},
        {"MK_LOCKSTEP at the first frame", true, nullptr, {}, 0, 1000000, kSeed, 1},
        {"MK_LOCKSTEP one millisecond on", true, nullptr, {}, 1, 1000001, 0x85EBCA77u ^ kSeed, 1},
        {"online", false, nullptr, {.role = 2, .me = 1}, 400, 1000400, (400u * 0x85EBCA77u) ^ kSeed, 1},
        {"the lobby is offline", false, nullptr, {.role = 1, .lobby = 1}, 400, 0x123456789ull, 0x23456789u, 0},
        {"a wrapping lockstep clock", true, nullptr, {}, 0xFFFFFFFFu, 0xFFFFFFFFull + 1000000, 0x7A143589u ^ kSeed,
         1},
        // Frames of a fixed length count the lockstep clock's time, not the
        // host's, without being lockstep.
        {"fixed frames", false, "20", {}, 400, 1000400, (400u * 0x85EBCA77u) ^ kSeed, 0},
        {"fixed frames of a fraction", false, "0.5", {}, 400, 1000400, (400u * 0x85EBCA77u) ^ kSeed, 0},
        {"MK_FAKE_FRAME_MS 0 is unset", false, "0", {}, 400, 0x123456789ull, 0x23456789u, 0},
        {"a malformed MK_FAKE_FRAME_MS is unset", false, "fast", {}, 400, 0x123456789ull, 0x23456789u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset has to come before the queries of each case, because the lockstep switch is
        // remembered from its first reading.
        frame_clock_reset_for_tests();
        net_reset_for_tests();
        set_switch("MK_LOCKSTEP", c.lockstep_switch ? "0" : nullptr);  // any value
        set_switch("MK_FAKE_FRAME_MS", c.fixed_frames);
        net_set_for_tests(c.net);
        mk_net_ms_set_for_tests(c.lockstep_ms);
        // Wider than 32 bits on purpose: a tick cut to 32 bits anywhere on the way would fail the
        // offline cases.
        now() = 0x123456789ull;
        EXPECT_EQ(mk_sim_tick(), c.sim_tick);
        EXPECT_EQ(mk_sim_tick64(), c.sim_tick);
        EXPECT_EQ(mk_rand_time(), c.rand_time);
        EXPECT_EQ(mk_net_lockstep(), c.lockstep);
    }
}

// The fast clock: frames of the switch's fixed length tell the presenter
// and the frame waits not to wait for the host, online too (where the
// frames keep the step's length); an online game's fixed steps alone keep
// the host's pace.
TEST_F(ClockQueries, FixedFramesRunUnpaced) {
    struct Case {
        const char* name;
        const char* fixed_frames;
        net_test_setup net;
        int unpaced;
    } cases[] = {
        {"measured frames", nullptr, {}, 0},
        {"fixed frames", "20", {}, 1},
        {"an online game's step", nullptr, {.role = 1, .meeting = 1, .step_running = 1, .step_ms = 33.5f}, 0},
        {"fixed frames online", "20", {.role = 1, .meeting = 1, .step_running = 1, .step_ms = 33.5f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame_clock_reset_for_tests();
        net_reset_for_tests();
        net_live().s_init_ran = 1;
        set_switch("MK_FAKE_FRAME_MS", c.fixed_frames);
        net_set_for_tests(c.net);
        // Starts the flag at the opposite of the expected value, so the frame must write it in
        // both directions; a frame that left it alone would fail.
        xbox_unpaced_frames = 1 - c.unpaced;
        frame(12.5);
        EXPECT_EQ(xbox_unpaced_frames, c.unpaced);
        // The world gets whole milliseconds with the fraction dropped: 12.5 gives 12 and 33.5
        // gives 33. A running online step outranks the fixed 20 ms for the length, though the
        // fixed frames still decide the pacing.
        EXPECT_EQ(world_ms(), c.net.step_running ? 33.0f : c.fixed_frames ? 20.0f : 12.0f) << "the frame's length, whole ms";
    }
    // The last case left the flag at 1, so the 0 below can come only from the reset.
    frame_clock_reset_for_tests();
    EXPECT_EQ(xbox_unpaced_frames, 0);
}

// The seed is read from the net state at the call. Here 3 * 0x85EBCA77 wraps to 0x91C35F65, and
// XORed with 0x0BADF00D it gives 0x9A6EAF68.
TEST_F(ClockQueries, TheSeedIsTheRecordsOnline) {
    net_set_for_tests({.role = 1});
    net_live().mk_net_seed_v = 0x0BADF00Du;
    mk_net_ms_set_for_tests(3);
    EXPECT_EQ(mk_rand_time(), (3u * 0x85EBCA77u) ^ 0x0BADF00Du);
}

// Clearing the switch after the first query changes nothing until the clock is reset, so a game
// cannot leave lockstep halfway through.
TEST_F(ClockQueries, TheLockstepSwitchIsReadOnce) {
    set_switch("MK_LOCKSTEP", "1");
    EXPECT_EQ(mk_net_lockstep(), 1);
    set_switch("MK_LOCKSTEP", nullptr);
    EXPECT_EQ(mk_net_lockstep(), 1);
    frame_clock_reset_for_tests();
    EXPECT_EQ(mk_net_lockstep(), 0);
}

// In play with no movie, more than 300 ms without the HUD is a scene by itself. At exactly 300 ms,
// or while a movie plays, a live scene camera has to say so, and off screen 6 the answer is 0
// whatever the camera does.
TEST_F(ClockQueries, SceneNowAfterThreeHundredMillisecondsWithoutTheHud) {
    struct Case {
        const char* name;
        uint32_t screen;
        int movie;
        uint64_t hud_age;
        bool camera;
        int scene;
    } cases[] = {
        {"play, 301 ms without the HUD", 6, 0, 301, false, 1},
        {"play, 300 ms without the HUD: the camera decides", 6, 0, 300, false, 0},
        {"play, 300 ms, a scene camera", 6, 0, 300, true, 1},
        {"a movie plays", 6, 1, 5000, false, 0},
        {"a movie plays over a scene camera", 6, 1, 5000, true, 1},
        {"another screen, no scene camera", 7, 0, 5000, false, 0},
        {"another screen, a scene camera: only play has them", 8, 0, 5000, true, 0},
    };
    // The third cutscene player runs a scene with a live camera.
    const uint32_t player = 0x1D9900 + 2 * 0x3100, camera = guest_ram(0x40);
    wr8(camera + 0x18, 1);
    wr8(camera + 0x19, 1);
    // The camera stays linked for the whole test; the cases switch it through the player's word at
    // +0x90 alone, 3 for a scene camera and 1 for none.
    wr32(player + 0x84, camera);
    for (bool lockstep : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(lockstep);
            frame_clock_reset_for_tests();
            set_switch("MK_LOCKSTEP", lockstep ? "1" : nullptr);
            mk_net_ms_set_for_tests(70000);
            now() = 90000;
            wr32(0x4AD050, c.screen);
            // Static, so that the lambda below can read it without a capture and still convert to
            // a plain function pointer.
            static int movie;
            movie = c.movie;
            net_live().game.movie_playing = [] { return movie; };
            wr32(player + 0x90, c.camera ? 3 : 1);
            // Counted back from the tick in force, so the ages hold for both time bases: 301 ms
            // gives 89699 on the host's 90000 and 1069699 on the lockstep tick of 1070000.
            mk_hud_drawn_ms = mk_sim_tick64() - c.hud_age;
            EXPECT_EQ(mk_net_scene_now(), c.scene);
        }
    }
}

TEST_F(ClockQueries, PadClockIsTheGameClockOrWithTheSwitchTheLevelClock) {
    frame(12.5);
    EXPECT_EQ(xbox_pad_clock, &mk_game_clock);
    // A frame this long adds nothing to the game clock and starts the level clock again at 0;
    // without it the two clocks would agree and the test could not tell which one the pads follow.
    frame(150);
    frame(12.5);  // game 24, level 12 since the long frame
    ASSERT_NE(mk_game_ms, mk_lvl_ms);
    EXPECT_EQ(mk_game_clock(), mk_game_ms);
    EXPECT_EQ(xbox_pad_clock(), mk_game_ms);
    set_switch("MK_PADCLOCK_LVL", "1");
    // Makes the next query read the switch again and puts the clocks back to 0, so the game clock
    // ends at 12 + 0 + 13 = 25 and the level clock at 13.
    frame_clock_reset_for_tests();
    frame(12.5);
    frame(150);
    frame(13.5);
    EXPECT_EQ(mk_game_clock(), 13u);
    EXPECT_EQ(mk_game_ms, 25u);
}

// The play screen's pause stops the game's clock (its frames give the world
// no time); the pad scripts' clock runs on by the fixed frame time, or
// without one by the measured frame, so that a script can drive the pause
// menu. Elsewhere a stopped frame stops the pads as well.
TEST_F(ClockQueries, ThePadClockRunsOnThroughThePlayScreensPause) {
    constexpr uint32_t kScreen = 0x4AD050, kPaused = 0x4B0EE0 + 0x4DDC;
    struct Case {
        const char* what;
        const char* fixed;
        uint32_t screen;
        uint8_t paused;
        uint32_t game, pads;  // after one frame of 12.5 ms and three stopped ones
    } cases[] = {
        {"paused play, fixed 20 ms", "20", 6, 1, 20, 20 + 60},
        {"paused play, measured", nullptr, 6, 1, 12, 12 + 36},
        {"play not paused", "20", 6, 0, 20, 20},
        {"another screen", "20", 4, 1, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_switch("MK_FAKE_FRAME_MS", c.fixed);
        frame_clock_reset_for_tests();
        wr32(kScreen, c.screen);
        wr8(kPaused, 0);
        wr32(kClockPaused, 0);
        frame(12.5);
        wr8(kPaused, c.paused);
        wr32(kClockPaused, 1);
        // With fixed frames the pads gain 20 each time, 60 in all; with measured ones 12 each, 36
        // in all, since the half millisecond is dropped per frame and not carried over.
        for (int k = 0; k < 3; k++) frame(12.5);
        EXPECT_EQ(mk_game_ms, c.game);
        EXPECT_EQ(xbox_pad_clock(), c.pads);
        wr32(kClockPaused, 0);
        wr8(kPaused, 0);
    }
}

TEST_F(ClockQueries, APadClockAlreadySetStays) {
    static uint32_t (*const other)() = [] { return 7u; };
    xbox_pad_clock = other;
    frame(12.5);
    EXPECT_EQ(xbox_pad_clock, other);
}

// The order of choice is a usable switch, then the running step, then a sixtieth of a second. Zero
// and text that is no number fall through to the next choice.
TEST_F(ClockQueries, StepLengthFromTheSwitchThenTheRunningStep) {
    struct Case {
        const char* name;
        const char* step_switch;
        uint8_t running;
        float expected;
    } cases[] = {
        {"MK_NET_STEPMS", "25.5", 1, 25.5f},
        {"MK_NET_STEPMS without a step", "25.5", 0, 25.5f},
        {"the running step", nullptr, 1, 33.5f},
        {"no step", nullptr, 0, 16.666666f},
        {"MK_NET_STEPMS 0 counts as unset", "0", 1, 33.5f},
        {"a malformed MK_NET_STEPMS counts as unset", "fast", 0, 16.666666f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame_clock_reset_for_tests();
        set_switch("MK_NET_STEPMS", c.step_switch);
        // The length of 33.5 is planted in the cases without a running step too, which shows that
        // it is ignored there.
        net_set_for_tests({.role = 1, .step_running = c.running, .step_ms = 33.5f});
        EXPECT_EQ(mk_net_step_ms(), c.expected);
    }
}

// Three lengths compete here: 10 ms measured, 33.5 of the running step and 25 from the switch. The
// switch wins for the world's time and for the lockstep clock alike.
TEST_F(ClockQueries, OnlineTheStepLengthSwitchIsTheFixedFrameTime) {
    set_switch("MK_NET_STEPMS", "25");
    net_set_for_tests({.role = 1, .meeting = 1, .step_running = 1, .step_ms = 33.5f});
    frame(10);
    EXPECT_EQ(world_ms(), 25.0f);
    EXPECT_EQ(mk_net_ms(), 25u);
}

TEST_F(ClockQueries, TheGamesScreenLevelAndLoadedWords) {
    wr32(0x4AD050, 9);
    wr32(0x1BB2A4, 0x13579BDFu);
    EXPECT_EQ(mk_net_screen(), 9u);
    EXPECT_EQ(mk_net_level_now(), 0x13579BDFu);
    // The word counts as loaded when it is anything but 0; 0x80000000 would catch a test of the
    // low bit or of a positive value.
    for (uint32_t loaded : {0u, 1u, 0x80000000u}) {
        wr32(0x4AD020, loaded);
        EXPECT_EQ(mk_net_level_loaded(), loaded ? 1 : 0) << loaded;
    }
}

}  // namespace
