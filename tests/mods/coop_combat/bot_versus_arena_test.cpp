// The versus bot on the arena: in a match of two the twin walks up to
// player 1, turns to him within 4.3, acts by the beat (attacks, a parry in
// its window, a standing beat), and runs off for 1800 ms after a hit that
// took player 1's health down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bot_arena.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/versus/vs_state.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class BotVersusArena : public BotArena {
protected:
    void SetUp() override {
        BotArena::SetUp();
        // A round under way.
        set_versus_on(1);
        vs_have = 1;
        vs_state = 0;
        place(twin_, 17.0f, 20.0f);  // 7 from player 1
    }
    void TearDown() override {
        vs_have = 0;
        BotArena::TearDown();
    }
    // The ground direction the stick points at (unit), seen along the view.
    void stick_world(const ArenaFrame& f, float* wx, float* wy) const {
        const float fx = rdf(view_ + 0x40) - rdf(view_ + 0x50), fy = rdf(view_ + 0x44) - rdf(view_ + 0x54);
        const float len = std::hypot(fx, fy), a = fy / len, b = fx / len;
        const float sx = f.stick_x(), sy = f.stick_y();
        const float x = a * sx + b * sy, y = -b * sx + a * sy, m = std::hypot(x, y);
        *wx = x / m;
        *wy = y / m;
    }
    // The stick's push and how well it points at player 1 from (x, y) (1 at
    // him, -1 away from him).
    float toward_p1(const ArenaFrame& f, float x, float y) const {
        float wx = 0, wy = 0;
        stick_world(f, &wx, &wy);
        const float px = rdf(p1_ + kX) - x, py = rdf(p1_ + kY) - y, d = std::hypot(px, py);
        return wx * px / d + wy * py / d;
    }
    static float push(const ArenaFrame& f) {
        return std::hypot(static_cast<float>(f.stick_x()), static_cast<float>(f.stick_y()));
    }
    static bool attacks(const ArenaFrame& f) { return f.pressed(kBotA) || f.pressed(kBotX) || f.pressed(kBotY); }
    ArenaFrame step() {
        from_x_ = rdf(twin_ + kX), from_y_ = rdf(twin_ + kY);
        before_ = distance(twin_, p1_);
        return frame();
    }
    float from_x_ = 0, from_y_ = 0, before_ = 0;
};

TEST_F(BotVersusArena, WalksUpTurnsActsByTheBeatAndRunsOffAfterAHit) {
    // Walking up: a full stick at player 1 and no button until within 4.3.
    int n = 0;
    ArenaFrame f{};
    for (;; n++) {
        ASSERT_LT(n, 40) << "never came up to him";
        f = step();
        if (before_ <= 4.3f) break;
        EXPECT_TRUE(f.steered) << n;
        EXPECT_GT(toward_p1(f, from_x_, from_y_), 0.99f) << n;
        EXPECT_GT(push(f), 19000.0f) << n;  // slowing down near the goal
        for (int b = 0; b < 8; b++) EXPECT_FALSE(f.pressed(b)) << n;
        EXPECT_NEAR(distance(twin_, p1_), before_ - 0.3f, 0.01f) << n;
    }
    EXPECT_GE(n, 8);
    // Within 4.3: turned to him with 6000, which outweighs the walk to 3.2
    // and moves him no more here, and the beat's actions over four beats.
    std::vector<ArenaFrame> run;
    int attack_frames = 0, white_frames = 0;
    for (int i = 0; i < 4 * 49; i++) {
        run.push_back(i == 0 ? f : step());
        const ArenaFrame& g = run.back();
        EXPECT_GT(toward_p1(g, from_x_, from_y_), 0.99f) << i;
        EXPECT_NEAR(push(g), 6000.0f, 2.0f) << i;
        EXPECT_FALSE(g.steered) << i;
        attack_frames += attacks(g);
        white_frames += g.pressed(kBotWhite);
        EXPECT_FALSE(attacks(g) && g.pressed(kBotWhite)) << i;
    }
    EXPECT_GT(distance(twin_, p1_), 4.0f);
    EXPECT_GT(attack_frames, 0);
    EXPECT_GE(white_frames, 14) << "a 500 ms parry window";
    EXPECT_LE(white_frames, 16);

    // A landed hit: player 1's health falls; the twin runs off for 1800 ms
    // (55 frames) while within 6, presses nothing, then comes back.
    wr32(p1_ + 0x2FC, rd32(p1_ + 0x2FC) - 10);
    int away = 0;
    for (int i = 0; i < 54; i++) {
        const ArenaFrame g = step();
        for (int b = 0; b < 8; b++) EXPECT_FALSE(g.pressed(b)) << i;
        if (before_ < 6.0f) {
            EXPECT_LT(toward_p1(g, from_x_, from_y_), -0.99f) << i;
            EXPECT_NEAR(push(g), 26000.0f, 2.0f) << i;
            away++;
        }
    }
    EXPECT_GE(away, 5);
    EXPECT_GT(distance(twin_, p1_), 5.5f) << "ran off";
    for (int i = 0; i < 3; i++) step();
    const ArenaFrame back = step();
    EXPECT_GT(toward_p1(back, from_x_, from_y_), 0.99f) << "walking up again";
}

}  // namespace VAVODO_TEST_FILE
