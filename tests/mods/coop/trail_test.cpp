// Player 1's trail of safe spots and his step ring: when a still spot is
// kept, its spacing, what stops it, the ring's wrap, the owner check, the
// footsteps' spacing and the restart after a jump, and the feeding by
// several extra players.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "pathmap_planter.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Feeds coop_trail_frame by hand, one call at a time, with kPlayer naming the planted player 1.
// The call count alone stands for time here: no test moves a clock. The pathmap is planted after
// the base SetUp and dropped before the base TearDown, so it lives only inside the base fixture's
// span.
class CoopTrail : public CoopTest {
protected:
    // Player 1 on a pathmap of 150 x 12 cells of 1 (cell x's centre at x + 0.5).
    CoopTrail() {
        plan_.cell = 1;
        plan_.minx = 0.0f;
        plan_.miny = 0.0f;
        plan_.width = 150;
        plan_.height = 12;
    }
    void SetUp() override {
        CoopTest::SetUp();
        pm_ = std::make_unique<PathmapPlanter>(plan_);
        character_plan plan;
        plan.z = 4.5f;
        plan.role = 1;
        p1_ = plant_character(plan);
        // Cell 5,5 puts him at 5.5, 5.5, the start position that the expected values below build
        // on.
        pm_->stand(p1_, 5, 5);
        wr32(kPlayer, p1_);
    }
    void TearDown() override {
        pm_.reset();
        CoopTest::TearDown();
    }
    // Writes x and y only. His height and his pathmap word stay as they were, so a move made this
    // way counts as still and keeps him on the same pathmap.
    void at(float x, float y) {
        wrf(p1_ + 0xF0, x);
        wrf(p1_ + 0xF4, y);
    }
    void at_cell(int cx, int cy) { pm_->stand(p1_, cx, cy); }
    void frames(int n) {
        for (int i = 0; i < n; i++) coop_trail_frame();
    }
    // The first call notes his height; the next 15 at that height keep a spot.
    void stand_still() { frames(16); }
    // Gives the x values in storage order, which is the order of keeping only while the ring has
    // not wrapped.
    std::vector<float> trail_x() const {
        std::vector<float> xs;
        for (int i = 0; i < coop_trail_n; i++) xs.push_back(coop_trail[i].x);
        return xs;
    }

    PathmapPlan plan_;
    std::unique_ptr<PathmapPlanter> pm_;
    uint32_t p1_ = 0;
};

TEST_F(CoopTrail, TheFifteenthStillCallKeepsTheSpotAndStandingOnAddsNone) {
    // After a reset the remembered height is 0, so the first call sees a change to 4.5 and does
    // not count as still. 15 calls therefore make 14 still ones, and the 16th call completes the
    // fifteen.
    frames(15);
    EXPECT_EQ(coop_trail_n, 0) << "the first call and 14 still ones";
    frames(1);
    ASSERT_EQ(coop_trail_n, 1);
    EXPECT_EQ(coop_trail[0].x, 5.5f);
    EXPECT_EQ(coop_trail[0].y, 5.5f);
    EXPECT_EQ(coop_trail[0].z, 4.5f);
    EXPECT_EQ(coop_trail[0].pathmap, pm_->index());
    EXPECT_EQ(coop_trail_i, 1);
    // The stillness count stays satisfied here; what prevents a second spot is the spacing from
    // the one already kept.
    frames(200);
    EXPECT_EQ(coop_trail_n, 1);
}

TEST_F(CoopTrail, TheHeightsBound) {
    // Changes below 0.15 a call count as still; 0.15 starts the count again.
    for (const float step : {0.149f, 0.15f}) {
        SCOPED_TRACE(step);
        coop_reset_for_tests();
        wr32(kPlayer, p1_);
        float z = 0.0f;  // the changes exact
        wrf(p1_ + 0xF8, z);
        frames(1);
        for (int i = 0; i < 15; i++) {
            // Swings between 0 and step rather than climbing, so that each difference is exactly
            // step. A running sum would pick up rounding and blur the bound.
            z += (i & 1) ? -step : step;
            wrf(p1_ + 0xF8, z);
            frames(1);
        }
        EXPECT_EQ(coop_trail_n, step < 0.15f ? 1 : 0);
    }
}

TEST_F(CoopTrail, WalkingKeepsASpotEveryTwoUnits) {
    stand_still();
    // Once steady he needs no new wait: a spot is kept on the very call that reaches 2 units from
    // the last. With 0.5 a call that is every fourth call, so 20 calls to x 15.5 add five spots to
    // the first.
    for (int i = 1; i <= 20; i++) {
        at(5.5f + 0.5f * float(i), 5.5f);
        frames(1);
    }
    EXPECT_EQ(trail_x(), (std::vector<float>{5.5f, 7.5f, 9.5f, 11.5f, 13.5f, 15.5f}));
}

TEST_F(CoopTrail, ClimbingStopsTheTrailUntilHeIsSteadyAgain) {
    stand_still();
    float z = 4.5f;
    // He covers a unit a call, enough for a spot every second call, but each rise of 0.5 exceeds
    // the stillness bound and restarts the count. The wait afterwards is the full 15 calls at the
    // final height 9.5.
    for (int i = 1; i <= 10; i++) {
        at(5.5f + float(i), 5.5f);
        z += 0.5f;
        wrf(p1_ + 0xF8, z);
        frames(1);
    }
    EXPECT_EQ(coop_trail_n, 1);
    frames(14);
    EXPECT_EQ(coop_trail_n, 1) << "14 steady calls";
    frames(1);
    ASSERT_EQ(coop_trail_n, 2);
    EXPECT_EQ(coop_trail[1].x, 15.5f);
    EXPECT_EQ(coop_trail[1].z, 9.5f);
}

TEST_F(CoopTrail, ABlockedNeighbourKeepsNone) {
    // Offsets are from his own cell 5,5. Classes 1 and 3 block, diagonals included, while class 2
    // does not; a class 1 cell two away is outside the neighbourhood looked at.
    struct Case {
        int dx, dy, cls;
        bool kept;
    } cases[] = {{1, 1, 1, false}, {-1, 0, 3, false}, {0, -1, 1, false}, {1, 0, 2, true}, {2, 0, 1, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dx << "," << k.dy << " class " << k.cls);
        coop_reset_for_tests();
        wr32(kPlayer, p1_);
        pm_->cell(5 + k.dx, 5 + k.dy, k.cls);
        stand_still();
        EXPECT_EQ(coop_trail_n, k.kept ? 1 : 0);
        // The planted pathmap outlives the reset at the top of the loop, so the cell must be
        // cleared or the next case would inherit this block.
        pm_->cell(5 + k.dx, 5 + k.dy, 0);
    }
}

TEST_F(CoopTrail, NothingKeptInAScenePlayer1DownOrOffThePathmaps) {
    struct Case {
        const char* what;
        bool scene, down, no_pathmap;
    } cases[] = {
        {"in a cutscene", true, false, false},
        {"player 1 down", false, true, false},
        {"no valid pathmap", false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_reset_for_tests();
        wr32(kPlayer, p1_);
        set_in_scene(k.scene);
        coop_down[0] = k.down;
        // One past the planted index, so that his pathmap word names no valid pathmap.
        wr32(p1_ + 0x2EC, k.no_pathmap ? pm_->index() + 1 : pm_->index());
        stand_still();
        EXPECT_EQ(coop_trail_n, 0);
        EXPECT_EQ(coop_steps_n, 1) << "the footsteps go on";
        // Back in play he keeps his spot at once: the stillness went on counting.
        set_in_scene(false);
        coop_down[0] = 0;
        pm_->put_on(p1_);
        frames(1);
        EXPECT_EQ(coop_trail_n, 1);
    }
}

TEST_F(CoopTrail, SixtyFiveSpotsKeepSixtyFour) {
    stand_still();
    // Each move is 2 units, just enough for a spot per call. The last cell is 5 + 128 = 133, still
    // inside the map's 150.
    for (int i = 1; i <= 64; i++) {
        at_cell(5 + 2 * i, 5);
        frames(1);
    }
    EXPECT_EQ(coop_trail_n, 64);
    EXPECT_EQ(coop_trail_i, 1);
    EXPECT_EQ(coop_trail[0].x, pm_->x_of(5 + 2 * 64)) << "the first spot overwritten by the 65th";
    EXPECT_EQ(coop_trail[1].x, pm_->x_of(5 + 2 * 1));
}

TEST_F(CoopTrail, ANewLevelOrAnotherPlayer1EmptiesIt) {
    stand_still();
    ASSERT_EQ(coop_trail_n, 1);
    coop_level_n += 1;
    // The call that notices the new level empties the trail and also counts as the first still
    // one, his height being unchanged: 1 + 13 + 1 calls make the fifteen.
    frames(1);
    EXPECT_EQ(coop_trail_n, 0);
    EXPECT_EQ(coop_trail_i, 0);
    frames(13);
    EXPECT_EQ(coop_trail_n, 0) << "the stillness starts again too";
    frames(1);
    EXPECT_EQ(coop_trail_n, 1);

    const uint32_t other = plant_character(pm_->x_of(9), pm_->y_of(5), 1);
    // Same height as the first character, so the call that notices the change is already still and
    // 14 more suffice.
    wrf(other + 0xF8, 4.5f);
    pm_->put_on(other);
    wr32(kPlayer, other);
    frames(1);
    EXPECT_EQ(coop_trail_n, 0);
    frames(14);
    ASSERT_EQ(coop_trail_n, 1);
    EXPECT_EQ(coop_trail[0].x, pm_->x_of(9));

    wr32(kPlayer, 0);
    frames(1);
    EXPECT_EQ(coop_trail_n, 0) << "no player 1";
}

TEST_F(CoopTrail, TheTrailLog) {
    set_switch("MK_COOP_TRAILLOG", "1");
    frames(15);
    LogLines log;
    frames(1);
    EXPECT_EQ(log.text(), "[TRAIL] player 1 stood at 5.5 5.5 4.5 (pathmap 9): kept (1)\n");
    LogLines quiet;
    // Still calls that keep no spot must log nothing.
    frames(5);
    EXPECT_EQ(quiet.text(), "");
}

TEST_F(CoopTrail, NoLogWithoutTheSwitch) {
    LogLines log;
    stand_still();
    EXPECT_EQ(coop_trail_n, 1);
    EXPECT_EQ(log.text(), "");
}

// The stillness count is shared by the slots rather than held per slot: four frames of three calls
// make 12, and the fifth frame passes 15.
TEST_F(CoopTrail, ThreeExtraPlayersReachFifteenInFiveFrames) {
    // Height 0: the first call is already a still one.
    wrf(p1_ + 0xF8, 0.0f);
    auto frame = [] {
        for (int slot = 0; slot < 3; slot++) {
            coop_slot_set(slot);
            coop_trail_frame();
        }
        coop_slot_set(0);
    };
    for (int i = 0; i < 4; i++) frame();
    EXPECT_EQ(coop_trail_n, 0);
    frame();
    EXPECT_EQ(coop_trail_n, 1);
}

// --- the step ring ------------------------------------------------------------------

TEST_F(CoopTrail, FootstepsAtLeastOneAndAHalfApart) {
    frames(1);
    ASSERT_EQ(coop_steps_n, 1);
    EXPECT_EQ(coop_steps[0].x, 5.5f);
    at(5.5f + 1.25f, 5.5f);
    frames(1);
    EXPECT_EQ(coop_steps_n, 1) << "1.25 from the newest";
    // Measured from the newest entry at 5.5, 5.5, since the 1.25 move was not recorded. Exactly
    // 1.5 is enough.
    at(5.5f, 5.5f + 1.5f);
    frames(1);
    ASSERT_EQ(coop_steps_n, 2) << "1.5 from the newest";
    EXPECT_EQ(coop_steps[1].y, 7.0f);
    EXPECT_EQ(coop_steps_i, 2);
    EXPECT_EQ(coop_steps_seq, 2u);
    frames(10);
    EXPECT_EQ(coop_steps_n, 2);
}

TEST_F(CoopTrail, TheRingKeepsTheLast128) {
    // Step 129, at x 256, wraps onto entry 0 and leaves the second step, x 2, as the oldest. The
    // count stops at 128 while the sequence number goes on to 129.
    for (int i = 0; i < 129; i++) {
        at(2.0f * float(i), 0.0f);
        frames(1);
    }
    EXPECT_EQ(coop_steps_n, 128);
    EXPECT_EQ(coop_steps_i, 1);
    EXPECT_EQ(coop_steps[0].x, 256.0f);
    EXPECT_EQ(coop_steps[1].x, 2.0f);
    EXPECT_EQ(coop_steps_seq, 129u);
}

TEST_F(CoopTrail, AJumpRestartsTheRingAtEntryZeroTwice) {
    for (int i = 0; i < 5; i++) {
        at(5.0f + 2.0f * float(i), 5.0f);
        frames(1);
    }
    ASSERT_EQ(coop_steps_n, 5);
    ASSERT_EQ(coop_steps_seq, 5u);
    // The jump leaves -2 as the ring's level, which matches no current level, so the following
    // call restarts the ring again. That is why the step at 5.5 is recorded although only 0.5 from
    // the last. The sequence number runs on through both restarts: 5, 6, 7.
    at(33.0f, 5.0f);  // 20 from the newest
    frames(1);
    EXPECT_EQ(coop_steps_lv, -2);
    EXPECT_EQ(coop_steps_n, 1);
    EXPECT_EQ(coop_steps_i, 1);
    EXPECT_EQ(coop_steps[0].x, 33.0f);
    at(33.0f, 5.5f);
    frames(1);
    EXPECT_EQ(coop_steps_lv, 0) << "started afresh as at a new level";
    EXPECT_EQ(coop_steps_n, 1);
    EXPECT_EQ(coop_steps_i, 1);
    EXPECT_EQ(coop_steps[0].y, 5.5f) << "entry 0 again";
    EXPECT_EQ(coop_steps_seq, 7u);
    frames(1);
    EXPECT_EQ(coop_steps_n, 1) << "then the spacing as before";
}

TEST_F(CoopTrail, TheJumpsBound) {
    // Measured from the newest step at x 7. A distance of exactly 16 is still an ordinary third
    // step; only more than 16 is a jump.
    for (const float d : {16.0f, 16.5f}) {
        SCOPED_TRACE(d);
        coop_reset_for_tests();
        wr32(kPlayer, p1_);
        at(5.0f, 5.0f);
        frames(1);
        at(5.0f + 2.0f, 5.0f);
        frames(1);
        at(7.0f + d, 5.0f);
        frames(1);
        EXPECT_EQ(coop_steps_n, d > 16.0f ? 1 : 3);
        EXPECT_EQ(coop_steps_lv, d > 16.0f ? -2 : 0);
    }
}

TEST_F(CoopTrail, ANewLevelRestartsTheRing) {
    for (int i = 0; i < 3; i++) {
        at(5.0f + 2.0f * float(i), 5.0f);
        frames(1);
    }
    coop_level_n = 7;
    // He has not moved from x 9, yet the restart records him there again as entry 0, taking the
    // sequence number from 3 to 4.
    frames(1);
    EXPECT_EQ(coop_steps_lv, 7);
    EXPECT_EQ(coop_steps_n, 1);
    EXPECT_EQ(coop_steps[0].x, 9.0f);
    EXPECT_EQ(coop_steps_seq, 4u);
    wr32(kPlayer, 0);
    frames(1);
    EXPECT_EQ(coop_steps_seq, 4u) << "nothing without player 1";
}

}  // namespace VAVODO_TEST_FILE
