// Held and stuck players over the duel bench, each step run by itself frame
// by frame: the jiggle of a still player, the wall unstick (steps, the thick
// wall, the fall past it, no walkable ground ahead), the turn fix and the
// held-still watch with the game's input dispatch raising the inputs posted.
// The pads are the controller records the game fills: player 1's port 0,
// player 2's virtual pad of slot 0; the camera looks along +y over a floor
// at height 0 and one open pathmap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "duel_bench.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_stuck.h"
#include "mods/versus/vs_walkto.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// The two record addresses lie 0x14C (332) bytes apart, the same stride that leads from slot 0's
// virtual pad to slot 1's in the last test.
constexpr uint32_t kPads = 0x006B2758, kVirtualPads = 0x006B28A4, kPortWord = 0x001CB8B4;
constexpr uint32_t kStickX = 0x14, kStickY = 0x18, kButtons = 0x34;
// The input bits the tests look for in raised(). Bit 30 goes with INP_EXPIRED in the log and bit 5
// with INP_TAKEDAMAGE, so each fix can be checked both by the input posted and by its log line.
constexpr uint64_t kExpiredBit = uint64_t(1) << 30, kTakeDamageBit = uint64_t(1) << 5;

// One open pathmap from (-40, -40), 2 units a cell, 40 x 40 cells.
PathmapPlan open_plan() {
    // The map spans -40 to 40 on both axes, so a row is floor((y + 40) / 2) and a column the same
    // in x. Its bottom at -20 lies well below the floor at 0, which leaves the fall tests room to
    // drop a player to -9.
    PathmapPlan plan;
    plan.index = 3;
    plan.minx = -40.0f, plan.miny = -40.0f, plan.minz = -20.0f;
    plan.cell = 2, plan.width = 40, plan.height = 40;
    return plan;
}

// Shared bench for the jiggle, the unstick and the held-still watch. Nothing here runs the whole
// game frame: a test calls one step itself and advances the clock, so a player moves just when
// that step or the test moves him.
class VsStuck : public DuelBench {
protected:
    void SetUp() override {
        DuelBench::SetUp();
        map_ = &pathmap(open_plan());
        floor_at(-100.0f, -100.0f, 100.0f, 100.0f, 0.0f);
        // Look (0, 1) from an eye at (0, 0) makes stick y push along world +y. The wall tests rely
        // on this when they read progress from y alone.
        wrf(camera_ + kCamLook, 0.0f);
        wrf(camera_ + kCamLook + 4, 1.0f);
        wrf(camera_ + kCamEye, 0.0f);
        wrf(camera_ + kCamEye + 4, 0.0f);
        wr32(kPortWord, 0);
        // A match that is on and inside a round: vs_have 0 stands for no match and a nonzero
        // vs_state for the time between rounds, and the steps rest in both. Tests that want those
        // cases overwrite these values.
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        vs_state = 0;
    }
    void TearDown() override {
        // Both records the tests push go back to rest before the bench is taken down. Slot 1's
        // virtual pad is not among them, so a test using it has to clear it itself.
        for (uint32_t pad : {kPads, kVirtualPads}) stick(pad, 0.0f, 0.0f, 0);
        DuelBench::TearDown();
    }
    static void stick(uint32_t pad, float x, float y, uint32_t buttons = 0) {
        wrf(pad + kStickX, x);
        wrf(pad + kStickY, y);
        wr32(pad + kButtons, buttons);
    }
    // Runs `step` every frame for `ms`.
    template <class Step>
    void run(Step step, uint32_t ms) {
        // The step runs before the clock moves, and a time that is no multiple of a frame rounds
        // up. With 16 ms frames, run(step, 1000) makes 63 calls, the last at 992 ms, and leaves
        // the clock at 1008, where no step has run yet.
        for (uint32_t gone = 0; gone < ms; gone += kFrameMs) {
            step();
            now() += kFrameMs;
        }
    }
    static float x_of(uint32_t c) { return rdf(c + 0xF0); }
    static float y_of(uint32_t c) { return rdf(c + 0xF4); }
    static float z_of(uint32_t c) { return rdf(c + 0xF8); }

    PathmapPlanter* map_ = nullptr;
};

// --- the jiggle ---------------------------------------------------------------------

TEST_F(VsStuck, AStillPlayerAlternatesByThreeHundredthsAndAMoveEndsIt) {
    // 32 frames, the last at 496 ms, so the 500 ms of standing are not over. The next call comes
    // at 512 ms and sets the first offset.
    run(vs_jiggle, 512);
    EXPECT_FLOAT_EQ(x_of(p1_), -5.0f) << "500 ms of standing are allowed";
    std::vector<float> xs, x2s;
    for (int i = 0; i < 6; i++) {
        run(vs_jiggle, kFrameMs);
        xs.push_back(x_of(p1_));
        x2s.push_back(x_of(p2_));
    }
    // The offset of 0.03 is put on in one frame and taken off in the next, so he swings between
    // two places and does not drift.
    for (int i = 0; i < 6; i++) {
        EXPECT_NEAR(xs[i], i % 2 == 0 ? -4.97f : -5.0f, 1e-5f) << i;
        EXPECT_NEAR(x2s[i], i % 2 == 0 ? 5.03f : 5.0f, 1e-5f) << "player 2 beside him " << i;
    }
    run(vs_jiggle, kFrameMs);
    ASSERT_NEAR(x_of(p1_), -4.97f, 1e-5f);
    // The game moves him 0.06: the offset goes at once.
    wrf(p1_ + 0xF0, x_of(p1_) + 0.06f);
    // The sum shows that the offset is taken out of the new place and not the old place restored:
    // -4.97 + 0.06 - 0.03 = -4.94. Putting him back at -5 would undo the game's own move.
    run(vs_jiggle, kFrameMs);
    EXPECT_NEAR(x_of(p1_), -4.94f, 1e-5f);
    run(vs_jiggle, 480);
    EXPECT_NEAR(x_of(p1_), -4.94f, 1e-5f) << "still again, but not for 500 ms yet";
}

TEST_F(VsStuck, TheJiggleWaitsForTheMatchUnlessThePlacementForcesIt) {
    struct Case {
        const char* name;
        uint8_t have;
        uint32_t until_ms;  // vs_jig_until from now, 0 none
        bool off;           // MK_VS_NOJIGGLE
        bool jiggles;
    };
    // The middle row shows that vs_jig_until overrides both the missing match and the 500 ms wait,
    // since he must jiggle on the first frame. The last shows that MK_VS_NOJIGGLE beats it even
    // during a match.
    const Case cases[] = {
        {"before the match", 0, 0, false, false},
        {"placed before the match", 0, 100, false, true},
        {"switched off", 1, 100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the timers and offsets left by the previous row. The clock runs on between rows,
        // which is why the deadline below is counted from now().
        vs_stuck_reset_for_tests();
        place(p1_, -5.0f, 0.0f, 0.0f);
        vs_have = c.have;
        set_switch("MK_VS_NOJIGGLE", c.off ? "1" : nullptr);
        vs_jig_until[0] = c.until_ms ? static_cast<uint32_t>(now()) + c.until_ms : 0;
        run(vs_jiggle, kFrameMs);
        EXPECT_EQ(x_of(p1_) != -5.0f, c.jiggles);
        // The odd first frame leaves him 0.03 off his place. Running far past the 100 ms deadline
        // checks that the offset is removed when the forced time ends.
        run(vs_jiggle, 2000);
        EXPECT_FLOAT_EQ(x_of(p1_), -5.0f) << "no offset left behind";
        if (!c.off) { EXPECT_EQ(vs_jig_until[0], 0u) << "cleared once reached"; }
    }
}

// --- the wall unstick -----------------------------------------------------------

TEST_F(VsStuck, PlayerTwoAgainstAWallIsSteppedOnSevenTimesThenPutBack) {
    set_switch("MK_VS_UNSTICKLOG", "1");
    stick(kVirtualPads, 0.0f, 1.0f);  // forward: +y with this camera
    LogLines log;
    // 22 frames, the last at 336 ms. The single frame after it runs at 352 ms and takes the first
    // step.
    run(vs_unstick, 352);
    EXPECT_FLOAT_EQ(y_of(p2_), 0.0f) << "held 349 ms: not yet";
    run(vs_unstick, kFrameMs);
    EXPECT_NEAR(y_of(p2_), 0.6f, 1e-5f) << "the first step";
    EXPECT_NEAR(z_of(p2_), 1.2f, 0.11f) << "on the ground the placement found";
    // The 120 ms between steps round up to 8 frames, or 128 ms. Six more steps of 0.6 after the
    // first give 7 * 0.6 = 4.2.
    run(vs_unstick, 6 * 128);
    EXPECT_NEAR(y_of(p2_), 4.2f, 1e-4f) << "seven steps, 120 ms apart";
    run(vs_unstick, 128);
    EXPECT_FLOAT_EQ(y_of(p2_), 0.0f) << "a thick wall: back at the good place";
    EXPECT_FLOAT_EQ(x_of(p2_), 5.0f);
    // The last of these frames is 1488 ms after the put-back, one frame short of the 1500 ms rest,
    // so stepping must not have resumed although the stick is still pushed.
    run(vs_unstick, 1488);
    EXPECT_FLOAT_EQ(y_of(p2_), 0.0f) << "no stepping for 1500 ms";
    EXPECT_EQ(count_of(log.text(), "[VS] P2 held against a wall at 5.0 "), 7u) << log.text();
    EXPECT_TRUE(log.has("[VS] P2 held against a wall at 5.0 0.0: a step on (1)\n"));
    EXPECT_TRUE(log.has("[VS] P2: a thick wall, back at 5.0 0.0\n"));
    EXPECT_EQ(log.text().find("P1"), std::string::npos) << "player 1 is not watched without MK_VS_UNSTICK";
}

TEST_F(VsStuck, AFallPastTheWallWithinOneAndAHalfSecondsPutsHimBack) {
    // Player 1 is watched just with this switch, while player 2 is watched without it. The fall
    // has to be his, because mk_walk_fall reports player 1's falls to the walker.
    set_switch("MK_VS_UNSTICK", "1");
    set_switch("MK_VS_UNSTICKLOG", "1");
    stick(kPads, 0.0f, 1.0f);
    place(p2_, 20.0f, 20.0f, 0.0f);
    // 23 frames, the last at 352 ms: exactly one step is taken. The good place remembered for the
    // fall check is therefore still (-5, 0) at height 0.
    run(vs_unstick, 368);
    ASSERT_NEAR(y_of(p1_), 0.6f, 1e-5f);
    LogLines log;
    place(p1_, -5.0f, 2.0f, -9.0f);  // 9 below the good place he stepped from
    run(vs_unstick, kFrameMs);
    EXPECT_FLOAT_EQ(x_of(p1_), -5.0f);
    EXPECT_FLOAT_EQ(y_of(p1_), 0.0f);
    EXPECT_FLOAT_EQ(rdf(p1_ + 0x94), 0.0f) << "the previous position with him";
    // The walker gets the place he fell at, (-5, 2), and not the place he was put back to. The
    // third value is the flag that a fall happened.
    EXPECT_EQ(mk_walk_fall[0], -5.0f);
    EXPECT_EQ(mk_walk_fall[1], 2.0f);
    EXPECT_EQ(mk_walk_fall[2], 1.0f) << "the walker hears of player 1's fall";
    EXPECT_TRUE(log.has("[VS] P1 fell past the wall at -5.0 2.0: back at -5.0 0.0\n")) << log.text();
    // A drop of only 8 is no fall.
    vs_stuck_reset_for_tests();
    place(p1_, -5.0f, 0.0f, 0.0f);
    run(vs_unstick, 368);
    ASSERT_NEAR(y_of(p1_), 0.6f, 1e-5f);
    // Together with the drop of 9 above, this brackets the limit: 8 is still a drop he may take,
    // and he is left at -8.
    place(p1_, -5.0f, 0.6f, -8.0f);
    run(vs_unstick, kFrameMs);
    EXPECT_FLOAT_EQ(z_of(p1_), -8.0f);
}

TEST_F(VsStuck, NoStepWithoutWalkableCellsOneAndTwoAndAHalfAhead) {
    struct Case {
        const char* name;
        int blocked_row;  // the pathmap row blocked, -1 none
        bool steps;
    };
    // Player 2 at y -0.5 (row 19): 1 ahead lies in row 20, 2.5 ahead in row 21.
    const Case cases[] = {{"open", -1, true}, {"blocked 1 ahead", 20, false}, {"blocked 2.5 ahead", 21, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_stuck_reset_for_tests();
        // Opens the row the previous case blocked. The whole width is blocked below, so his x does
        // not matter.
        map_->all(0);
        if (c.blocked_row >= 0) map_->cells(0, c.blocked_row, 39, c.blocked_row, 1);
        place(p2_, 5.0f, -0.5f, 0.0f);
        stick(kVirtualPads, 0.0f, 1.0f);
        run(vs_unstick, 1000);
        EXPECT_EQ(y_of(p2_) != -0.5f, c.steps);
    }
}

TEST_F(VsStuck, TheUnstickRestsWithAnIdleStickOffTheMatchAndOnTheVolcano) {
    struct Case {
        const char* name;
        float stick;
        uint8_t have;
        int level;
        const char* keep;  // MK_VS_CINDERKEEP
        bool steps;
    };
    // The stick limit lies just above 0.5: exactly 0.5 counts as idle and 0.51 as pushed. Level 7
    // stands for an ordinary level, and level 0 is left alone unless MK_VS_CINDERKEEP is set.
    const Case cases[] = {
        {"an idle stick", 0.5f, 1, 7, nullptr, false},
        {"just pushed", 0.51f, 1, 7, nullptr, true},
        {"no match", 1.0f, 0, 7, nullptr, false},
        {"the volcano", 1.0f, 1, 0, nullptr, false},
        {"the volcano kept", 1.0f, 1, 0, "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_stuck_reset_for_tests();
        place(p2_, 5.0f, 0.0f, 0.0f);
        vs_have = c.have;
        wr32(kLevelWord, static_cast<uint32_t>(c.level));
        set_switch("MK_VS_CINDERKEEP", c.keep);
        stick(kVirtualPads, 0.0f, c.stick);
        // Long enough for six steps, at 352, 480, 608, 736, 864 and 992 ms, but too short for the
        // put-back after the seventh. A longer run could end with him at his starting place again,
        // and the check below would read that as no step.
        run(vs_unstick, 1000);
        EXPECT_EQ(y_of(p2_) != 0.0f, c.steps);
    }
}

// --- the turn fix ----------------------------------------------------------------

class VsTurnFix : public VsStuck {
protected:
    // One frame with player p's stick turned on by 0.2 rad.
    void circle(uint32_t pad) {
        // The angle is kept across calls and cases, so the stick goes on from where it was and
        // does not jump. It also turns before the fix runs, so a caller that wants the facing to
        // follow must use angle_ + 0.2.
        angle_ += 0.2f;
        stick(pad, std::cos(angle_), std::sin(angle_));
        vs_turnfix_frame();
        now() += kFrameMs;
    }
    void circles(uint32_t pad, uint32_t ms) {
        for (uint32_t gone = 0; gone < ms; gone += kFrameMs) circle(pad);
    }
    float angle_ = 0.0f;
};

TEST_F(VsTurnFix, CirclesOfTheStickWithTheFacingHeldClearHisBlocks) {
    wrf(p1_ + 0x428, 3.0f);
    wrf(p1_ + 0x42C, 4.0f);
    clear_raised(p1_);
    LogLines log;
    // 156 frames, the last at 2480 ms. The two frames that follow run at 2496 and 2512 ms, and the
    // second is the first one past 2.5 s.
    circles(kPads, 2496);
    EXPECT_EQ(raised(p1_), 0u) << "2.5 s are not over";
    circles(kPads, 32);
    EXPECT_EQ(raised(p1_), kExpiredBit);
    EXPECT_EQ(rdf(p1_ + 0x428), 0.0f);
    EXPECT_EQ(rdf(p1_ + 0x42C), 0.0f);
    // Neither input may cost him health; the same check follows the INP_TAKEDAMAGE try below,
    // where it matters most.
    EXPECT_EQ(health(p1_), 100);
    EXPECT_TRUE(log.has("[VS] P1: his moves' blocks cleared, INP_EXPIRED (state now 0)\n")) << log.text();
    // A turn of 0.2 rad is about 11.46 degrees, and some 156 turns fit in the 2.5 s, which makes
    // about 1790 degrees. Matching just the leading 17 leaves room for a frame more or less.
    EXPECT_NE(log.text().find("[VS] P1 will not turn: the stick swung 17"), std::string::npos);
    EXPECT_NE(log.text().find(" degrees in 2.5 s, his facing held (1.00 0.00) | state 0 "), std::string::npos);
    // Again within 6 s: the other input.
    clear_raised(p1_);
    LogLines again;
    // After the first fix the 2.5 s are counted anew, and 2600 ms cover them once. That is still
    // within 6 s of the first fix, so the second input is chosen.
    circles(kPads, 2600);
    EXPECT_EQ(raised(p1_), kTakeDamageBit);
    EXPECT_TRUE(again.has("[VS] P1: his moves' blocks cleared, INP_TAKEDAMAGE (state now 0)\n"));
    EXPECT_EQ(health(p1_), 100);
}

TEST_F(VsTurnFix, ATurningFacingAStillStickOrABotRestartNothing) {
    struct Case {
        const char* name;
        bool turn;  // his facing follows the stick
        const char* bot;
        const char* off;  // MK_VS_NOTURNFIX
        bool fixed;
    };
    const Case cases[] = {
        {"player 2 stuck", false, nullptr, nullptr, true},
        {"his facing turns", true, nullptr, nullptr, false},
        {"a bot", false, "1", nullptr, false},
        {"the fix switched off", false, nullptr, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_stuck_reset_for_tests();
        set_switch("MK_COOP_P2BOT", c.bot);
        set_switch("MK_VS_NOTURNFIX", c.off);
        clear_raised(p2_);
        LogLines log;
        for (uint32_t gone = 0; gone < 3000; gone += kFrameMs) {
            // The facing is set to the angle circle() is about to give the stick, so both agree in
            // the frame the fix looks at.
            if (c.turn) wrf(p2_ + 0x70, std::cos(angle_ + 0.2f)), wrf(p2_ + 0x74, std::sin(angle_ + 0.2f));
            circle(kVirtualPads);
        }
        EXPECT_EQ(raised(p2_) != 0, c.fixed);
        // MK_VS_NOTURNFIX stops the input but not the report: the log line still appears, while
        // raised() stays 0. For a turning facing or a bot there is neither.
        EXPECT_EQ(log.has("[VS] P2 will not turn"), c.fixed || c.off != nullptr) << log.text();
        // The facing goes back to (1, 0), so the case after the turning one starts with it held.
        wrf(p2_ + 0x70, 1.0f), wrf(p2_ + 0x74, 0.0f);
    }
}

TEST_F(VsTurnFix, TheWatchIsClearedWhenHeCannotTurnAnyway) {
    struct Case {
        const char* name;
        uint32_t state;
        int32_t health;
        int down;
        float stick;  // the stick's length
        int round;    // vs_state
        bool fixed;
    };
    // Each row changes one condition of the first. States 44 and 52 stop the watch while 50
    // between them does not, so the rule is no plain range from 44 to 52. The stick must be longer
    // than about 0.6: 0.601 counts and 0.59 does not.
    const Case cases[] = {
        {"free to turn", 0, 100, 0, 1.0f, 0, true},
        {"thrown (state 44)", 44, 100, 0, 1.0f, 0, false},
        {"state 50", 50, 100, 0, 1.0f, 0, true},
        {"state 52", 52, 100, 0, 1.0f, 0, false},
        {"no health", 0, 0, 0, 1.0f, 0, false},
        {"down", 0, 100, 1, 1.0f, 0, false},
        {"the stick just above 0.6", 0, 100, 0, 0.601f, 0, true},
        {"the stick below 0.6", 0, 100, 0, 0.59f, 0, false},
        {"between rounds", 0, 100, 0, 1.0f, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_stuck_reset_for_tests();
        wr32(p1_ + 0x408, c.state);
        set_health(p1_, c.health);
        coop_down[0] = c.down;
        vs_state = c.round;
        clear_raised(p1_);
        LogLines log;
        // circles() would push the stick to full length, so the loop is written out here to scale
        // it by the case's length.
        for (uint32_t gone = 0; gone < 3000; gone += kFrameMs) {
            angle_ += 0.2f;
            stick(kPads, c.stick * std::cos(angle_), c.stick * std::sin(angle_));
            vs_turnfix_frame();
            now() += kFrameMs;
        }
        EXPECT_EQ(log.has("[VS] P1 will not turn"), c.fixed) << log.text();
    }
    coop_down[0] = 0;
}

// --- the held-still watch ------------------------------------------------------------

TEST_F(VsStuck, AHeldPlayerIsFreedThreeTimesThenRestsFifteenSeconds) {
    // A safe place 3 units from where he stands, so that being put back on it shows in y.
    vs_safe[0][0] = -5.0f, vs_safe[0][1] = 3.0f, vs_safe[0][2] = 0.0f;
    vs_safe_ok[0] = 1;
    stick(kPads, 0.8f, 0.0f, 0x00050000u);  // bits 16 to 19 are no buttons
    clear_raised(p1_);
    LogLines log;
    std::vector<std::pair<uint32_t, uint64_t>> tries;
    const uint32_t start = static_cast<uint32_t>(now());
    for (uint32_t gone = 0; gone < 23000; gone += kFrameMs) {
        vs_held_watch();
        // The time is taken before the clock moves, so it is that of the frame that posted the
        // input. Clearing afterwards makes each posting count once.
        if (const uint64_t bits = raised(p1_)) tries.push_back({static_cast<uint32_t>(now()) - start, bits});
        clear_raised(p1_);
        now() += kFrameMs;
    }
    // 23 s hold the three tries, the 15 s of rest and one try more, but not a fifth.
    ASSERT_EQ(tries.size(), 4u) << log.text();
    // The watch starts on the second frame (the first takes his place).
    EXPECT_EQ(tries[0], (std::pair<uint32_t, uint64_t>{16 + 2512, kExpiredBit}));
    EXPECT_EQ(tries[1], (std::pair<uint32_t, uint64_t>{16 + 3504, kTakeDamageBit}));
    EXPECT_EQ(tries[2], (std::pair<uint32_t, uint64_t>{16 + 4512, kTakeDamageBit}));
    EXPECT_GE(tries[3].first, tries[2].first + 15000) << "15 s of rest after the third";
    EXPECT_TRUE(log.has("[VS] P1 put back on his last safe ground\n")) << log.text();
    EXPECT_NEAR(y_of(p1_), 3.0f, 1e-5f);
    EXPECT_TRUE(log.has("[VS] P1 held still 2.5 s with the stick pushed (state 0 -> 0): INP_EXPIRED\n"));
    EXPECT_TRUE(log.has("[VS] P1 held still 3.5 s with the stick pushed (state 0 -> 0): INP_TAKEDAMAGE\n"));
    EXPECT_EQ(health(p1_), 100);
}

TEST_F(VsStuck, TheHeldWatchLetsBusyOrMovingPlayersBe) {
    struct Case {
        const char* name;
        float foe_at;     // a level enemy this far away, 0 none
        uint32_t kind;    // the enemy's kind word
        uint32_t buttons;
        float creep;      // his movement per frame
        bool freed;
    };
    // Kind 3 counts as an enemy and kind 7 does not, so the prop at 4.0 does not hold the watch
    // back although it is nearer than the enemy at 4.9. The button lies in the low 16 bits, unlike
    // those in the test before.
    const Case cases[] = {
        {"alone", 0.0f, 3, 0, 0.0f, true},
        {"an enemy within 5", 4.9f, 3, 0, 0.0f, false},
        {"an enemy beyond 5", 5.1f, 3, 0, 0.0f, true},
        {"a prop within 5", 4.0f, 7, 0, 0.0f, true},
        {"a button held", 0.0f, 3, 0x00000100u, 0.0f, false},
        {"creeping away", 0.0f, 3, 0, 0.01f, false},
    };
    const uint32_t foe = fighter(0.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_stuck_reset_for_tests();
        place(p1_, -5.0f, 0.0f, 0.0f);
        coop_nchars = 0;
        if (c.foe_at > 0.0f) {
            place(foe, -5.0f + c.foe_at, 0.0f, 0.0f);
            wr32(foe + 0x114, c.kind);
            coop_chars[0] = foe;
            coop_nchars = 1;
        }
        stick(kPads, 0.0f, -0.9f, c.buttons);
        clear_raised(p1_);
        for (uint32_t gone = 0; gone < 3000; gone += kFrameMs) {
            // 0.01 a frame is tiny, but it adds up to about 1.5 units in 2.5 s. The watch must see
            // such slow movement as movement and not compare neighbouring frames alone.
            wrf(p1_ + 0xF0, x_of(p1_) + c.creep);
            vs_held_watch();
            now() += kFrameMs;
        }
        EXPECT_EQ(raised(p1_) != 0, c.freed);
    }
    // The character list is global and would otherwise still name this test's fighter afterwards.
    coop_chars[0] = 0;
    coop_nchars = 0;
}

TEST_F(VsStuck, WithTheStuckFixWalkingIsPushingAndStandingUpIsNoChange) {
    stick(kPads, 0.0f, 0.0f);  // no stick: walking alone counts as pushing
    // Between standing (1) and walking (10) every 160 ms.
    const auto walk_and_stand = [this](uint32_t ms) {
        for (uint32_t gone = 0; gone < ms; gone += kFrameMs) {
            // The state changes every 10 frames, much sooner than the 2.5 s of the watch. If a
            // change between 1 and 10 restarted the count, no try would ever come.
            wr32(p1_ + 0x408, ((static_cast<uint32_t>(now()) / 160) % 2) ? 1 : 10);
            vs_held_watch();
            now() += kFrameMs;
        }
    };
    set_switch("MK_VS_STUCKFIX", "1");
    wrf(p1_ + 0x428, 3.0f);
    {
        LogLines log;
        // Past the first try at 2.5 s but short of the second at 3.5 s, so the log and his blocks
        // show the first alone. The next 1000 ms carry the same count past 3.5 s.
        walk_and_stand(2600);
        EXPECT_EQ(count_of(log.text(), "[VS] P1 held still 2.5 s with the stick pushed (state "), 1u) << log.text();
        EXPECT_NE(log.text().find("): INP_EXPIRED\n"), std::string::npos);
        EXPECT_EQ(rdf(p1_ + 0x428), 3.0f) << "the first try keeps his blocks";
    }
    {
        LogLines log;
        walk_and_stand(1000);
        EXPECT_NE(log.text().find("[VS] P1 held still 3.5 s with the stick pushed (state "), std::string::npos);
        EXPECT_NE(log.text().find("): INP_TAKEDAMAGE\n"), std::string::npos);
        EXPECT_EQ(rdf(p1_ + 0x428), 0.0f) << "later tries clear them";
    }
    // Without the switch the same player is neither pushing nor unchanged.
    vs_stuck_reset_for_tests();
    set_switch("MK_VS_STUCKFIX", nullptr);
    LogLines log;
    // 4 s would cover both tries, so the silence comes from the switch and not from too short a
    // run.
    walk_and_stand(4000);
    EXPECT_EQ(log.text().find("held still"), std::string::npos) << log.text();
}

TEST_F(VsStuck, PlayerOnesStickIsTheWalkersWhileItIsOn) {
    stick(kPads, 0.25f, 0.5f);
    wr32(kPortWord, 9);  // a port above 3 reads the first record
    VsStickXY s = vs_player_stick(0);
    EXPECT_EQ(s.x, 0.25f);
    EXPECT_EQ(s.y, 0.5f);
    // The packed values are scaled by 32767: -32767 becomes -1.0 and 16000 about 0.488. They
    // replace the pad's 0.25 and 0.5, which are still in the record.
    mk_p1_autostick.store(vs_autostick_pack(-32767, 16000));
    mk_p1_autostick_on.store(1);
    s = vs_player_stick(0);
    EXPECT_FLOAT_EQ(s.x, -1.0f);
    EXPECT_FLOAT_EQ(s.y, 16000.0f / 32767.0f);
    stick(kVirtualPads + 332, 0.75f, 0.0f);  // slot 1's pad
    // The second player's stick is read from the virtual pad of the current slot, so choosing slot
    // 1 moves the read 332 bytes on.
    coop_slot_cur = 1;
    EXPECT_EQ(vs_player_stick(1).x, 0.75f);
    coop_slot_cur = 0;
    // TearDown clears slot 0's pad but not this one, so it is put to rest here.
    stick(kVirtualPads + 332, 0.0f, 0.0f);
}

}  // namespace VAVODO_TEST_FILE
