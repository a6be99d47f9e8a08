// The goal seeker on the arena: the pad it writes for player 2 reaches the
// game as it is and walks the twin to the nearest enemy through his hero
// update, with the stick-to-world rotation learned from his movement alone
// (the camera object is never asked), then presses the rhythm there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "bot_arena.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_walk.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class BotSeekArena : public BotArena {
protected:
    void SetUp() override {
        BotArena::SetUp();
        std::memset(coop_sk, 0, sizeof coop_sk);
        set_switch("MK_COOP_P2BOT", nullptr);
        set_switch("MK_COOP_PAD2SEEK", "1");
        // The camera object turned away from the heading the stick step
        // turns the stick by (and kept so): the seeker never asks it.
        freeze_view();
        look_along_heading(2.0f);
        place(twin_, 16.0f, 20.0f);
        foe_ = enemy(-24.0f, 20.0f);
        enemy(60.0f, 20.0f);  // farther
    }
    void TearDown() override {
        std::memset(coop_sk, 0, sizeof coop_sk);
        BotArena::TearDown();
    }
    static coop_steer_state seeker() {
        coop_steer_state st;
        std::memcpy(&st, coop_sk[1], sizeof st);
        return st;
    }
    uint32_t foe_ = 0;
};

TEST_F(BotSeekArena, ThePadWalksTheTwinToTheNearestEnemyLearningTheRotation) {
    const double game_turn = rdf(view_ + 0x60);  // stick to world, as the stick step turns it
    EXPECT_GT(std::fabs(game_turn), 0.3) << "not the rotation the seeker starts with";
    // Before any sample the seeker pushes along the world direction itself,
    // and port 1's record has exactly that.
    const ArenaFrame first = frame();
    EXPECT_EQ(first.stick_x(), -30000);
    EXPECT_EQ(first.stick_y(), 0);
    int walked = 1;
    for (; walked < 300 && distance(twin_, foe_) > 4.6f; walked++) {
        const ArenaFrame f = frame();
        ASSERT_TRUE(f.steered) << walked;
        EXPECT_NEAR(std::hypot(f.stick_x(), f.stick_y()), 30000.0f, 2.0f) << "the seeker's push, frame " << walked;
        for (int i = 0; i < 10; i++) EXPECT_EQ(f.pad[i], 0) << "no button on the way, frame " << walked;
        for (int i = 14; i < 18; i++) EXPECT_EQ(f.pad[i], 0) << walked;
    }
    EXPECT_LE(distance(twin_, foe_), 4.6f) << "at the enemy";
    EXPECT_LT(walked, 200);
    const coop_steer_state st = seeker();
    EXPECT_GE(st.samples, 10u);
    EXPECT_NEAR(std::atan2(st.rot_s, st.rot_c), game_turn, 0.1) << "the game's turn, learned (within 6 degrees)";
    // There: the stick rests and X, then Y, in the first 200 ms of each 600.
    int presses = 0, x = 0, y = 0;
    for (int i = 0; i < 60; i++) {
        const uint32_t at = static_cast<uint32_t>(mk_sim_tick());
        const ArenaFrame f = frame();
        EXPECT_EQ(f.stick_x(), 0);
        EXPECT_EQ(f.stick_y(), 0);
        if (f.pressed(2) || f.pressed(3)) {
            presses++;
            EXPECT_LE(at % 600, 199u) << at;
            x += f.pressed(2);
            y += f.pressed(3);
        }
    }
    EXPECT_GT(presses, 6);
    EXPECT_GT(x, 0);
    EXPECT_GT(y, 0);
    EXPECT_GE(seeker().presses, 3u);
}

}  // namespace VAVODO_TEST_FILE
