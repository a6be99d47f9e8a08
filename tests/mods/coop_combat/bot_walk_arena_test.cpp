// The walker on the arena: the arena's own road (a host stick walks the twin
// along the view as the camera object shows it), and the rotation the bot
// learns when the camera object is turned away from the view's heading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bot_arena.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_walk.h"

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

}  // namespace VAVODO_TEST_FILE
