// Arena bounds and gates over the test arena: one pathmap from (-100, -100)
// to (100, 100), a wall of blocked cells where a test plants one, the test
// clock stepped 16 ms a frame and the game's set-position method faked as
// moving the character.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_bounds.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "round_arena.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Each position is three consecutive floats, x, y and z, starting at its offset.
constexpr uint32_t kPos = 0xF0, kPrevPos = 0x90, kPathmapIndex = 0x2EC;
constexpr int kFrameMs = 16;

// Fixture for the per-frame bounds and gate checks. They compare a player with where he was the
// frame before, so a test places him, runs a frame to have that remembered, moves him, and runs
// another to see whether he is held. The faked set-position method counts the moves made through
// the game, apart from those written straight into the character.
class VsBounds : public RoundArena {
protected:
    void SetUp() override {
        RoundArena::SetUp();
        set_up_round(10.0f);
    }

    void frame() {
        vs_leash();
        vs_gates();
        // The clock moves only after both checks, so they see the same time, and an age set
        // between two frames is exact when the next one runs.
        now() += kFrameMs;
    }
    // The gates alone: the walkable-ground rule would hold a walker off the pathmaps.
    void gates_frame() {
        vs_gates();
        now() += kFrameMs;
    }
    // The game moved the character by (dx, dy) since the last frame.
    static void walk(uint32_t c, float dx, float dy) {
        // The position is written directly and not through the set-position method, so the tests'
        // own moves never add to its count.
        wrf(c + kPos, rdf(c + kPos) + dx);
        wrf(c + kPos + 4, rdf(c + kPos + 4) + dy);
    }
    static std::vector<float> at(uint32_t c) { return {rdf(c + kPos), rdf(c + kPos + 4), rdf(c + kPos + 8)}; }
    static float x_of(uint32_t c) { return rdf(c + kPos); }
    uint32_t clock() const { return static_cast<uint32_t>(now()); }

};

TEST_F(VsBounds, AWallOfTheWalkableGroundHoldsAPlayerUnlessAKickThrewHim) {
    struct Case {
        const char* what;
        uint32_t kick_ago;  // 0 none
        const char* switch_on;
        bool passes;
    };
    const Case cases[] = {
        {"walking", 0, nullptr, false},
        {"kicked 1999 ms before", 1999, nullptr, true},
        {"kicked 2000 ms before", 2000, nullptr, false},
        {"MK_VS_NOMAPWALL", 0, "MK_VS_NOMAPWALL", true},
    };
    // Cells are 2 wide and counted from -100, so column 60 starts at -100 + 60 * 2 = 20. Rows 0 to
    // 99 close the wall over the whole depth of the map.
    pm_->cells(60, 0, 60, 99, 1);  // blocked from x = 20 to 22
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The reset forgets the position remembered from the previous case, and vs_have has to be
        // set again after it.
        vs_reset_for_tests();
        vs_have = 1;
        set_switch("MK_VS_NOMAPWALL", k.switch_on);
        place(p2_, 10.0f, 0.0f, 0.0f);
        frame();  // a new instance: only remembered
        // A time of 0 means he was never kicked; index 1 is player 2. A kick counts while it is
        // less than 2000 ms old.
        vs_kicked_t[1] = k.kick_ago ? clock() - k.kick_ago : 0;
        // Forty steps of 0.5 lead from 10 to 30, right across the wall. A held player is put back
        // to 19.5 each time he reaches 20.
        for (int i = 0; i < 40; i++) {
            walk(p2_, 0.5f, 0.0f);
            frame();
            if (!k.passes) { EXPECT_LT(x_of(p2_), 20.0f) << "frame " << i; }
            // The kick stays this old: the window's bound is what counts.
            vs_kicked_t[1] = k.kick_ago ? clock() - k.kick_ago : 0;
        }
        if (k.passes) {
            EXPECT_EQ(x_of(p2_), 30.0f);
        } else {
            EXPECT_LT(x_of(p2_), 20.0f);
            // Holding him rewrites the previous position as well, so the two agree afterwards. It
            // doesn't go through the game's set-position method, as the count of 0 below shows.
            EXPECT_EQ(rdf(p2_ + kPrevPos), x_of(p2_));
        }
        EXPECT_EQ(set_position_->count(), 0u);
    }
}

TEST_F(VsBounds, APlayerWhoStoodOffTheGroundMovesFreelyUntilHeIsOnItAgain) {
    // Columns 60 to 64 cover 20 to 30, so the player starts inside them. He is only held once he
    // has been seen on open ground.
    pm_->cells(60, 0, 64, 99, 1);  // blocked from x = 20 to 30
    place(p2_, 24.0f, 0.0f, 0.0f);
    frame();
    for (int i = 0; i < 8; i++) {
        walk(p2_, 1.0f, 0.0f);
        frame();
    }
    EXPECT_EQ(x_of(p2_), 32.0f) << "out of the blocked cells";
    // This step would end at 29, in the blocked cells again. By now he was last seen on open
    // ground at 32, so he is put back there.
    walk(p2_, -3.0f, 0.0f);
    frame();
    EXPECT_EQ(x_of(p2_), 32.0f) << "and held at their edge from now on";
}

TEST_F(VsBounds, TeamPlayersAreHeldByTheWallAndADownedPlayerIsNot) {
    set_switch("MK_VS_TDM", "1");
    set_players(4);
    set_switch("MK_VS_WALLLOG", "1");
    pm_->cells(60, 0, 60, 99, 1);  // blocked from x = 20 to 22
    const uint32_t p3 = fighter(19.5f, 5.0f, 0.0f);
    // coop_p2 refers to the selected slot, so player 3 is stored by selecting slot 1 first. Slot 0
    // must be selected again before anything else reads it.
    coop_slot_set(1);
    coop_p2 = p3;
    coop_slot_set(0);
    place(p1_, 19.5f, -5.0f, 0.0f);
    LogLines log;
    frame();
    frame();
    // He goes down before the step, so the same move that is undone for player 3 is let through
    // for him.
    coop_down[0] = 1;
    walk(p3, 1.0f, 0.0f);
    walk(p1_, 1.0f, 0.0f);
    frame();
    EXPECT_EQ(x_of(p3), 19.5f);
    EXPECT_EQ(rdf(p3 + kPrevPos), 19.5f);
    EXPECT_EQ(x_of(p1_), 20.5f) << "down: not held";
    EXPECT_TRUE(log.has("[VSWALL] P1 at 19.5 -5.0 ground 1\n")) << log.text();
    EXPECT_FALSE(log.has("[VSWALL] P1 at 20.5 -5.0 ground 0\n")) << "within 101 ms of the last line";
    EXPECT_FALSE(log.has("[VSWALL] P3")) << "players 1 and 2 only";
}

TEST_F(VsBounds, TheCountdownOnlyRemembersThePositions) {
    pm_->cells(60, 0, 60, 99, 1);
    place(p2_, 19.5f, 0.0f, 0.0f);
    frame();
    frame();
    // State 3 is the countdown: the step into the blocked cells stands, although the frames before
    // it had seen him on open ground.
    vs_state = 3;
    walk(p2_, 1.0f, 0.0f);
    frame();
    EXPECT_EQ(x_of(p2_), 20.5f);
}

TEST_F(VsBounds, TheLeashHoldsThePlayerWhoPullsAway) {
    set_switch("MK_VS_LEASH", "10");
    set_switch("MK_VS_POSLOG", "1");
    place(p2_, 9.0f, 0.0f, 0.0f);
    LogLines log;
    frame();
    // This would put him 11 from player 1, over the leash of 10. He goes back to where he was, at
    // 9, and is not set down at the limit; player 1, who didn't move, stays put.
    walk(p2_, 2.0f, 0.0f);
    frame();
    EXPECT_EQ(at(p2_), (std::vector<float>{9.0f, 0.0f, 0.0f}));
    EXPECT_EQ(at(p1_), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    walk(p2_, -4.0f, 0.0f);  // back towards him
    frame();
    EXPECT_EQ(x_of(p2_), 5.0f);
    EXPECT_TRUE(log.has("[POS] P1 0.0 0.0 0.0 st 0 | P2 9.0 0.0 0.0\n")) << log.text();
    EXPECT_EQ(count_of(log.text(), "[POS] "), 1u) << "at most one line in 300 ms";
}

TEST_F(VsBounds, TheArenaRadiusLetsAPlayerBackTowardsTheCentreOnly) {
    set_switch("MK_VS_ARENAR", "40");
    // The arena's centre is the midpoint between the two starting spots, here (0, 3).
    vs_spot[0][0] = -10.0f, vs_spot[1][0] = 10.0f, vs_spot[0][1] = vs_spot[1][1] = 3.0f;
    // He starts outside the radius of 40. The step in to 44 is allowed though it is still outside,
    // while the step back out to 44.5 is undone.
    place(p1_, 45.0f, 3.0f, 0.0f);
    frame();
    walk(p1_, -1.0f, 0.0f);
    frame();
    EXPECT_EQ(x_of(p1_), 44.0f);
    walk(p1_, 0.5f, 0.0f);
    frame();
    EXPECT_EQ(x_of(p1_), 44.0f);
    EXPECT_EQ(rdf(p1_ + kPrevPos), 44.0f);
    place(p1_, 30.0f, 3.0f, 0.0f);
    frame();
    walk(p1_, 5.0f, 0.0f);
    frame();
    EXPECT_EQ(x_of(p1_), 35.0f);
}

// Each axis is clamped on its own to 15.8 either way, so a corner is cut back on both. It applies
// from a height of 700 and only near the tower: 17.5 out is still pulled back, 18 is not.
TEST_F(VsBounds, TheSquareSummitClampsOnlyPlayersOnTheTower) {
    struct Case {
        const char* what;
        float x, y, z;
        std::vector<float> after;
    };
    const Case cases[] = {
        {"beyond the side", 16.5f, 3.0f, 705.0f, {15.8f, 3.0f, 705.0f}},
        {"beyond a corner", -16.0f, -17.5f, 700.0f, {-15.8f, -15.8f, 700.0f}},
        {"past the tower: the fall rule's", 18.0f, 3.0f, 705.0f, {18.0f, 3.0f, 705.0f}},
        {"below the top", 16.5f, 3.0f, 699.0f, {16.5f, 3.0f, 699.0f}},
        {"on the summit", 15.8f, -15.8f, 705.0f, {15.8f, -15.8f, 705.0f}},
    };
    wr32(kLevelWord, 13);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        frame();
        place(p1_, k.x, k.y, k.z);
        frame();
        EXPECT_EQ(at(p1_), k.after);
    }
    set_switch("MK_VS_OBSINOWALL", "1");
    place(p1_, 16.5f, 3.0f, 705.0f);
    frame();
    EXPECT_EQ(x_of(p1_), 16.5f);
}

TEST_F(VsBounds, TheRingSummitHoldsUnlessAKickThrowsHimOff) {
    struct Case {
        const char* what;
        uint32_t kick_ago;
        const char* switch_on;
        bool held;
    };
    const Case cases[] = {
        {"walking", 0, nullptr, true},
        {"kicked 1.5 s ago", 1500, nullptr, false},
        {"kicked 1999 ms ago", 1999, nullptr, false},
        {"kicked 2000 ms ago", 2000, nullptr, true},
        {"kicked, MK_VS_NORINGOUT", 1500, "MK_VS_NORINGOUT", true},
    };
    wr32(kLevelWord, 12);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_switch("MK_VS_NORINGOUT", k.switch_on);
        // Each case starts inside the ring, so that the next position is a step over its edge.
        place(p1_, 30.0f, 0.0f, 5.0f);
        frame();
        vs_kicked_t[0] = k.kick_ago ? clock() - k.kick_ago : 0;
        // The factors 0.6 and 0.8 put him at exactly 33.4 from the centre, off both axes. Being
        // held pulls him in to 32.98 along the same line, so x / y stays 0.75.
        place(p1_, 33.4f * 0.6f, 33.4f * 0.8f, 5.0f);
        frame();
        const float r = std::hypot(x_of(p1_), rdf(p1_ + kPos + 4));
        EXPECT_NEAR(r, k.held ? 32.98f : 33.4f, 1e-3f);
        EXPECT_NEAR(x_of(p1_) / rdf(p1_ + kPos + 4), 0.75f, 1e-5f) << "along his own direction";
        EXPECT_EQ(rdf(p1_ + kPos + 8), 5.0f);
    }
}

TEST_F(VsBounds, AGateTakesBothHeroesBehindItOnce) {
    constexpr float kHalfPi = 1.5707963f;
    // Ground behind gate 1 for the pathmap index.
    PathmapPlan behind;
    // Twenty cells of 2 cover x from 540 to 580 and y from -380 to -340, which takes in the
    // arrival point at (560, -366). Its index 11 is what the heroes must carry afterwards.
    behind.index = 11, behind.minx = 540.0f, behind.miny = -380.0f, behind.minz = -60.0f;
    behind.cell = 2, behind.width = 20, behind.height = 20;
    pathmap(behind);
    wr32(kLevelWord, 4);
    place(p1_, 0.0f, 0.0f, 0.0f);
    // Player 2 is 3.4 from the gate's centre, near enough to set it off. Player 1 is far away and
    // is taken along all the same.
    place(p2_, 282.0f + 3.4f, -398.0f, 0.0f);
    LogLines log;
    gates_frame();
    // The hero is set down 8 above the arrival height of -56, while the safe spot checked below
    // keeps the -56 itself.
    EXPECT_EQ(at(p1_), (std::vector<float>{560.0f, -366.0f, -48.0f}));
    const std::vector<float> p2 = at(p2_);
    // Player 2 arrives 2 to the side, a quarter turn from the arrival heading of 1.57, which is
    // also the direction the camera is given.
    EXPECT_FLOAT_EQ(p2[0], 560.0f + 2.0f * std::cos(1.57f + kHalfPi));
    EXPECT_FLOAT_EQ(p2[1], -366.0f + 2.0f * std::sin(1.57f + kHalfPi));
    EXPECT_EQ(p2[2], -48.0f);
    EXPECT_EQ(rdf(p2_ + kPrevPos), p2[0]);
    EXPECT_EQ(rd32(p1_ + kPathmapIndex), 11u);
    EXPECT_EQ(vs_safe[0][0], 560.0f);
    EXPECT_EQ(vs_safe[0][2], -56.0f);
    EXPECT_EQ(vs_back_t[0], 0u);
    EXPECT_FLOAT_EQ(vs_cam_dx, std::cos(1.57f));
    EXPECT_FLOAT_EQ(vs_cam_dy, std::sin(1.57f));
    EXPECT_EQ(set_position_->count(), 2u);
    for (int i = 0; i < 10; i++) gates_frame();
    EXPECT_EQ(set_position_->count(), 2u) << "the arrival fires nothing";
    // A frame outside the gate is needed before it can fire again. Each passage makes two
    // set-position calls, one for each hero.
    place(p2_, 300.0f, -398.0f, 0.0f);
    gates_frame();
    place(p2_, 282.0f, -398.0f, 0.0f);
    gates_frame();
    EXPECT_EQ(set_position_->count(), 4u) << "out and back in";
    EXPECT_EQ(count_of(log.text(), "[VS] P2 walked into the gate at 282 -398: both heroes to 560 -366 -56\n"), 2u)
        << log.text();
}

// Both players stand in a gate at once, each in a different one. Only player 1's is used: two
// moves, not four, and player 2 ends up beside him at the other end.
TEST_F(VsBounds, TheFirstGateWalkedIntoEndsTheStep) {
    struct Case {
        const char* what;
        int level;
        int32_t state;
        const char* switch_on;
        size_t moves;
    };
    const Case cases[] = {
        {"level 4", 4, 0, nullptr, 2},
        {"another level", 5, 0, nullptr, 0},
        {"a round decided", 4, 1, nullptr, 0},
        {"MK_VS_NOGATES", 4, 0, "MK_VS_NOGATES", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vs_reset_for_tests();
        vs_have = 1;
        vs_state = k.state;
        set_switch("MK_VS_NOGATES", k.switch_on);
        wr32(kLevelWord, uint32_t(k.level));
        place(p1_, 564.5f, -376.8f + 4.9f, 0.0f);
        place(p2_, 282.0f, -398.0f, 0.0f);
        // The fake keeps counting through all the cases, so each one looks at the difference.
        const size_t before = set_position_->count();
        LogLines log;
        vs_gates();
        EXPECT_EQ(set_position_->count() - before, k.moves);
        if (k.moves) {
            EXPECT_TRUE(log.has("[VS] P1 walked into the gate at ")) << log.text();
            EXPECT_TRUE(log.has(" -377: both heroes to 246 -404 -3\n")) << log.text();
            EXPECT_FLOAT_EQ(x_of(p2_), 246.1f + 2.0f * std::cos(3.13f + 1.5707963f)) << "player 2 beside him";
        }
    }
}

TEST_F(VsBounds, AGateTakesPlayersThreeAndFourInCloneMode) {
    constexpr float kHalfPi = 1.5707963f, kPiF = 3.1415927f;
    set_switch("MK_VS_TDM", "1");  // versus counts four players only in a team match
    set_players(4);
    const uint32_t p3 = fighter(0.0f, 0.0f, 0.0f), p4 = fighter(0.0f, 0.0f, 0.0f);
    wr32(kLevelWord, 4);
    for (const char* p12 : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(p12 ? "MK_VS_GATEP12" : "all four");
        set_switch("MK_VS_GATEP12", p12);
        for (const auto& [slot, c] : {std::pair{1, p3}, std::pair{2, p4}}) {
            coop_slot_set(slot);
            coop_p2 = c;
            place(c, 0.0f, 0.0f, 0.0f);
        }
        coop_slot_set(0);
        place(p1_, 564.5f, -376.8f, 0.0f);
        place(p2_, 0.0f, 0.0f, 0.0f);
        vs_gates();
        if (p12) {
            EXPECT_EQ(at(p3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
            EXPECT_EQ(at(p4), (std::vector<float>{0.0f, 0.0f, 0.0f}));
            continue;
        }
        // Players 3 and 4 land 2.5 from the arrival point, one a quarter turn to the other side
        // from player 2 and one straight behind. The height of 5 is again 8 above the arrival
        // height of -3.
        EXPECT_FLOAT_EQ(x_of(p3), 246.1f + 2.5f * std::cos(3.13f - kHalfPi));
        EXPECT_FLOAT_EQ(rdf(p3 + kPos + 4), -404.3f + 2.5f * std::sin(3.13f - kHalfPi));
        EXPECT_FLOAT_EQ(x_of(p4), 246.1f + 2.5f * std::cos(3.13f + kPiF));
        EXPECT_FLOAT_EQ(rdf(p4 + kPos + 8), 5.0f);
        EXPECT_EQ(rdf(p4 + kPrevPos), x_of(p4));
        // Without this step outside, the gate would still be marked as entered and the second pass
        // would prove nothing about the switch.
        place(p1_, 0.0f, 0.0f, 0.0f);
        vs_gates();  // out of the gate: the flag clears
    }
}

}  // namespace VAVODO_TEST_FILE
