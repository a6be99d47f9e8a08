// The boss fights on the arena. At the lake creature a tentacle strikes at
// the twin: he parries with white in the parry beat; the strike over with
// his health unchanged, he walks to the stretched tentacle, keeps the lock
// forced into his brain (rewritten by his step while it holds) and swings.
// At the troll he closes in to the reach, swings within a unit of it and
// parries a swing aimed at him.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bot_arena.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/net/frame_clock.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kState = 0x408, kStrike = 0x49C, kStrikeBit = 0x400, kBrain = 0x494, kBrainTarget = 0x98;

class BotBossArena : public BotArena {
protected:
    void SetUp() override {
        BotArena::SetUp();
        place(twin_, 17.0f, 20.0f);
    }
    // A boss part of the level, unseen (so melee never picks it), active.
    uint32_t part(const char* name, float x, float y, uint32_t state = 1) {
        const uint32_t c = character(x, y, 3, 100, name, false);
        wr32(c + kState, state);
        return c;
    }
    static void aim(uint32_t c, uint32_t who) { wr32(rd32(c + kBrain) + kBrainTarget, who); }
    static uint32_t lock_of(uint32_t c) { return rd32(rd32(c + kBrain) + kBrainTarget); }
    static void strike(uint32_t c, bool on) { wr32(c + kStrike, on ? kStrikeBit : 0); }
    static bool attacks(const ArenaFrame& f) { return f.pressed(kBotA) || f.pressed(kBotX) || f.pressed(kBotY); }
    static uint32_t clock() { return static_cast<uint32_t>(mk_sim_tick()); }
    // 20 frames of `striker` striking at the twin: white exactly in the first
    // 200 ms of each 450, no attack, and some white at all.
    void parries_a_strike_at_the_twin(uint32_t striker) {
        int whites = 0;
        for (int i = 0; i < 20; i++) {
            aim(striker, twin_);
            strike(striker, true);
            const uint32_t at = clock();
            const ArenaFrame f = frame();
            EXPECT_EQ(f.pressed(kBotWhite), at % 450 <= 199) << i;
            EXPECT_FALSE(attacks(f)) << i;
            whites += f.pressed(kBotWhite);
        }
        EXPECT_GT(whites, 0);
    }
};

TEST_F(BotBossArena, FightsTheCreatureParriesAStrikeThenHitsTheStretchedTentacle) {
    part("DeepcoilObj", 17.0f, 45.0f);
    const uint32_t t = part("Tentacle", 17.0f, 30.0f, 9);
    const int32_t health = static_cast<int32_t>(rd32(twin_ + 0x2FC));
    // The strike at the twin: 20 frames, white in the first 200 ms of each 450.
    parries_a_strike_at_the_twin(t);
    EXPECT_EQ(static_cast<int32_t>(rd32(twin_ + 0x2FC)), health);
    // The strike over: the tentacle lies stretched towards where he stood.
    strike(t, false);
    aim(t, 0);
    const float goal_y = 22.0f;  // 8 from the root (17, 30) towards (17, 20)
    std::vector<ArenaFrame> run;
    for (int i = 0; i < 60; i++) {
        run.push_back(frame());
        EXPECT_EQ(lock_of(twin_), t) << "the forced lock holds: " << i;
        EXPECT_EQ(coop_bot_tgt_hold, t) << i;
        EXPECT_FALSE(run.back().pressed(kBotWhite)) << i;
    }
    // Within the arrival of the goal, give or take the steps his strikes take.
    EXPECT_LT(std::hypot(rdf(twin_ + kX) - 17.0f, rdf(twin_ + kY) - goal_y), 0.8f + 0.3f);
    int swings = 0;
    for (const ArenaFrame& f : run) swings += attacks(f);
    EXPECT_GT(swings, 0) << "attack presses follow";
    EXPECT_FALSE(attacks(run[0])) << "walking there first";
}

TEST_F(BotBossArena, FightsTheTrollStopsAtTheReachSwingsWithinAUnitAndParriesItsSwing) {
    const uint32_t troll = part("TrollBoss", 17.0f, 32.0f);
    float d = distance(twin_, troll);
    EXPECT_NEAR(d, 12.0f, 0.01f);
    bool swung = false;
    for (int i = 0; i < 60; i++) {
        aim(troll, p1_);
        const float before = distance(twin_, troll);
        const ArenaFrame f = frame();
        if (attacks(f)) {
            swung = true;
            EXPECT_LE(before, 7.5f + 1e-4f) << "attacks within R + 1: " << i;
        }
        EXPECT_FALSE(f.pressed(kBotWhite)) << i;
        d = distance(twin_, troll);
        EXPECT_GE(d, 6.5f - 1e-4f) << "never nearer than the reach: " << i;
    }
    EXPECT_TRUE(swung);
    EXPECT_LE(d, 6.5f + 0.8f) << "stopped at the reach (arrival 0.8)";
    // A swing aimed at him: white in the parry beat and no attack.
    parries_a_strike_at_the_twin(troll);
    // The same swing aimed at player 1 is not parried.
    for (int i = 0; i < 10; i++) {
        aim(troll, p1_);
        coop_troll_box_t = 0;
        EXPECT_FALSE(frame().pressed(kBotWhite)) << i;
    }
}

}  // namespace VAVODO_TEST_FILE
