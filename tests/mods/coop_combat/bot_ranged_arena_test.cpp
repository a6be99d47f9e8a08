// The ranged fight on the arena: the twin with arrows inside player 1's
// group circle and an enemy 20 away that the game's aim locks into his
// brain. The pad holds the left trigger every frame and turns him toward
// the enemy; A comes only after 400 ms of holding, in the first 200 ms of
// every 700, and only while the lock is on that enemy. With the game
// refusing the lock for more than 2000 ms the enemy is left out and the
// ranged fight leaves the pad to the melee step. The arena does not run the game's
// targeting step: the test writes the lock into the brain's target word
// before each frame as that step would. Aiming, the game turns the hero
// where he stands; the arena's move stand-in knows no aiming, so the test
// puts him back where he stood before each frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bot_arena.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/net/frame_clock.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class BotRangedArena : public BotArena {
protected:
    static constexpr uint32_t kAmmo = 0x304, kBrain = 0x494, kBrainTarget = 0x98;
    void SetUp() override {
        BotArena::SetUp();
        // The twin 7 from player 1, inside his group circle (radius 8 alone),
        // with arrows; the enemy 20 from him, out of the circle.
        place(twin_, 17.0f, 20.0f);
        wr16(twin_ + kAmmo, 12);
        enemy_ = enemy(37.0f, 20.0f, "Orc");
    }
    // One frame with the game's lock `lock` in the twin's brain as it begins;
    // the bot clock of the poll in `tick`.
    ArenaFrame step(uint32_t lock, uint32_t* tick) {
        place(twin_, 17.0f, 20.0f);
        wr32(rd32(twin_ + kBrain) + kBrainTarget, lock);
        *tick = static_cast<uint32_t>(mk_sim_tick());
        return frame();
    }
    // The ground direction the stick points at, seen along the view.
    void stick_world(const ArenaFrame& f, float* wx, float* wy) const {
        const float fx = rdf(view_ + 0x40) - rdf(view_ + 0x50), fy = rdf(view_ + 0x44) - rdf(view_ + 0x54);
        const float len = std::hypot(fx, fy), a = fy / len, b = fx / len;
        const float sx = f.stick_x(), sy = f.stick_y();
        const float x = a * sx + b * sy, y = -b * sx + a * sy, m = std::hypot(x, y);
        *wx = x / m;
        *wy = y / m;
    }
    uint32_t enemy_ = 0;
};

TEST_F(BotRangedArena, AimsWithTheTriggerAndFiresOnlyInTheWindowsOfALockedHold) {
    const uint32_t other = enemy(-20.0f, -20.0f);  // far off, never his enemy
    uint32_t start = 0, tick = 0;
    int fired = 0;
    for (int i = 0; i < 90; i++) {
        // The game locks the enemy, except for a stretch where its lock is on another.
        const bool locked = i < 50 || i >= 60;
        const ArenaFrame f = step(locked ? enemy_ : other, &tick);
        if (i == 0) start = tick;
        EXPECT_TRUE(f.pressed(kBotLeftTrigger)) << i;
        EXPECT_EQ(f.pad[2 + kBotLeftTrigger], 255);
        EXPECT_EQ(coop_bot_aim_until, tick + 250) << i;
        float wx = 0, wy = 0;
        stick_world(f, &wx, &wy);
        EXPECT_GT(wx, 0.999f) << "turned toward the enemy along +x: " << i;
        EXPECT_NEAR(std::hypot(static_cast<float>(f.stick_x()), static_cast<float>(f.stick_y())), 20000.0f, 2.0f);
        const bool may = locked && tick - start >= 400 && tick % 700 <= 199;
        EXPECT_EQ(f.pressed(kBotA), may) << i << " at " << tick - start << " ms, " << tick % 700;
        fired += f.pressed(kBotA);
        EXPECT_TRUE(f.steered) << "the hero update turns him: " << i;
    }
    EXPECT_GT(fired, 10);
}

TEST_F(BotRangedArena, WithTheLockRefusedForMoreThanTwoSecondsTheEnemyIsLeftOut) {
    LogLines log;
    uint32_t start = 0, tick = 0, left_at = 0;
    std::vector<ArenaFrame> run;
    for (int i = 0; i < 120; i++) {
        run.push_back(step(0, &tick));
        if (i == 0) start = tick;
        if (!left_at && !run.back().pressed(kBotLeftTrigger)) left_at = tick;
        EXPECT_FALSE(run.back().pressed(kBotA)) << i;
    }
    EXPECT_TRUE(log.has("[P2BOT] the game didn't lock " + hex_word(enemy_) +
                        " in 2 s of aiming: left out of his shots for 5 s\n"))
        << log.text();
    // Aiming up to the poll 2001 ms or more after the first, then no more.
    ASSERT_NE(left_at, 0u);
    // The last aiming frame is the first poll more than 2000 ms after the first.
    EXPECT_GT(left_at - 33 - start, 2000u);
    EXPECT_LE(left_at - 33 - start, 2000u + 33u);
    // The melee step decides then: the enemy neither near him nor in the
    // circle, he goes back to player 1's side.
    const std::string& text = log.text();
    const size_t left = text.find("left out of his shots");
    EXPECT_NE(text.find("[P2BOT] beside player 1", left), std::string::npos) << text;
    EXPECT_EQ(text.find("[P2BOT] shooting", left), std::string::npos) << text;
    for (size_t i = (left_at - start) / 33; i < run.size(); i++) {
        EXPECT_FALSE(run[i].pressed(kBotLeftTrigger)) << i;
    }
}

}  // namespace VAVODO_TEST_FILE
