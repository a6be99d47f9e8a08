// The walker on the arena: the arena's own road (a host stick walks the twin
// along the view as the camera object shows it), and the rotation the bot
// learns when the camera object is turned away from the view's heading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bot_arena.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_walk.h"
#include "mods/net/frame_clock.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class BotWalkArena : public BotArena {
protected:
    // The camera object's ground direction, unit length.
    void view_direction(float* fx, float* fy) const {
        const float x = rdf(view_ + 0x40) - rdf(view_ + 0x50), y = rdf(view_ + 0x44) - rdf(view_ + 0x54);
        const float len = std::hypot(x, y);
        *fx = x / len;
        *fy = y / len;
    }
};

TEST_F(BotWalkArena, AHostStickWalksTheTwinAlongTheViewAsTheCameraObjectShowsIt) {
    // Without the bot's switch player 2's host pad reaches the game.
    set_switch("MK_COOP_P2BOT", nullptr);
    float fx = 0, fy = 0;
    view_direction(&fx, &fy);
    struct Case {
        const char* what;
        int16_t lx, ly;
        float along_x, along_y;  // the expected ground direction
    } cases[] = {
        {"up: along the view", 0, 32767, fx, fy},
        {"right: along (f.y, -f.x)", 32767, 0, fy, -fx},
        {"left", -32767, 0, -fy, fx},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        host_pad().connected = true;
        host_pad().state = {};
        host_pad().state.lx = k.lx;
        host_pad().state.ly = k.ly;
        const float x0 = rdf(twin_ + 0xF0), y0 = rdf(twin_ + 0xF4);
        const std::vector<ArenaFrame> run = frames(10);
        EXPECT_EQ(run.back().stick_x(), k.lx) << "the pad reached port 1's record";
        EXPECT_EQ(run.back().stick_y(), k.ly);
        EXPECT_TRUE(run.back().steered);
        const float dx = run.back().x - x0, dy = run.back().y - y0;
        const float moved = std::hypot(dx, dy);
        EXPECT_GT(moved, 2.0f);
        EXPECT_NEAR(dx / moved, k.along_x, 0.02f);
        EXPECT_NEAR(dy / moved, k.along_y, 0.02f);
    }
    host_pad().connected = false;
    frames(2);
    const float x0 = rdf(twin_ + 0xF0);
    EXPECT_FALSE(frame().steered) << "a pad at rest steers nothing";
    EXPECT_EQ(rdf(twin_ + 0xF0), x0);
}

TEST_F(BotWalkArena, UnderTheLockstepClockTheBotsClockMovesWithTheFrames) {
    enemy(3.0f, 20.0f);
    place(twin_, 16.0f, 20.0f);
    use_lockstep(700);
    EXPECT_EQ(mk_sim_tick(), 1000700u);
    const ArenaFrame first = frame();
    EXPECT_EQ(mk_sim_tick(), 1000733u);
    EXPECT_NE(first.stick_x(), 0) << "the bot walks to the enemy";
    EXPECT_TRUE(first.steered);
    now() += 5000;  // the host clock is not the bots' any more
    frame();
    EXPECT_EQ(mk_sim_tick(), 1000766u);
}

// The camera object turned 90 degrees from the heading the stick step
// turns the stick by (the camera update kept from putting them together
// again), the twin 13 units from an enemy in the group circle.
class BotLearns : public BotWalkArena {
protected:
    void SetUp() override {
        BotWalkArena::SetUp();
        place(twin_, 16.0f, 20.0f);
        foe_ = enemy(3.0f, 20.0f);
        freeze_view();
        look_along_heading(1.5707964f);
    }
    uint32_t foe_ = 0;
};

TEST_F(BotLearns, TrustingTheTurnedCameraObjectTheTwinWalksAcross) {
    const float d0 = distance(twin_, foe_);
    for (int i = 0; i < 30; i++) {
        const ArenaFrame f = frame();
        EXPECT_TRUE(f.steered) << i;
        EXPECT_GT(distance(twin_, foe_), d0 - 1.0f) << i;
    }
    EXPECT_GT(rdf(twin_ + 0xF4) - 20.0f, 5.0f) << "he went off sideways";
}

TEST_F(BotLearns, WithTheLearningSwitchTheLearnedRotationTakesHimToTheEnemy) {
    set_switch("MK_COOP_BOTLEARN", "");
    const double game_turn = rdf(view_ + 0x60);  // stick to world, as the stick step turns it
    const auto error = [&] { return std::fabs(std::atan2(s_bk.rot_s, s_bk.rot_c) - game_turn); };
    const uint32_t samples0 = s_bk.samples;
    const double error0 = error();
    float last = distance(twin_, foe_);
    int frames_walked = 0;
    for (; frames_walked < 60 && last > 6.0f; frames_walked++) {
        const ArenaFrame f = frame();
        ASSERT_TRUE(f.steered) << frames_walked;
        const float d = distance(twin_, foe_);
        EXPECT_LT(d, last) << "nearer every frame, frame " << frames_walked;
        last = d;
    }
    EXPECT_LE(last, 6.0f) << "beside the enemy";
    EXPECT_LT(frames_walked, 40);
    EXPECT_GE(s_bk.samples, samples0 + 3) << "a few samples on the way";
    EXPECT_LT(error(), 0.05) << "the learned rotation is the game's";
    EXPECT_GT(error0, 0.3);
    // Beside it the walk stops.
    const float x = rdf(twin_ + 0xF0), y = rdf(twin_ + 0xF4);
    frames(10);
    EXPECT_EQ(rdf(twin_ + 0xF0), x);
    EXPECT_EQ(rdf(twin_ + 0xF4), y);
}

}  // namespace VAVODO_TEST_FILE
