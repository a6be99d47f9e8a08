// Following, roaming and torch duty on the arena, frame after frame: the pad
// the bot wrote, what the twin's hero update made of it and where the twin
// ends up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "bot_arena.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class BotFollowArena : public BotArena {
protected:
    // The twin's effect words in his saved image: word 4 burns with his torch.
    static constexpr int kImageEffects = 603;

    static void torch_burns(bool on) {
        const uint32_t v = on ? 1u : 0u;
        std::memcpy(coop_s2 + kImageEffects + 16, &v, 4);
    }
    float from_p1() const { return distance(twin_, p1_); }
    static bool any_attack(const ArenaFrame& f) {
        return f.pressed(kBotA) || f.pressed(kBotX) || f.pressed(kBotY) || f.pressed(kBotWhite);
    }
    // Player 1 down (from now, with a respawn wait longer than any test), or up.
    void p1_down(bool down) {
        set_switch("MK_COOP_RESPAWN", "600000");
        coop_down[0] = down ? 1 : 0;
        coop_down_t[0] = static_cast<int>(coop_now());
    }
    // Player 1 moved to `along` units from the twin, in the direction (ux, uy).
    void p1_at(float along, float ux, float uy) {
        place(p1_, rdf(twin_ + kX) + along * ux, rdf(twin_ + kY) + along * uy);
    }
};

TEST_F(BotFollowArena, FollowsWhenPlayer1LeavesTheCircleAndStopsNearTheLeashPoint) {
    frames(60);  // settled beside player 1
    ASSERT_LE(from_p1(), 8.0f);
    ASSERT_EQ(s_bot_following, 0);
    EXPECT_TRUE(frame().all_zero()) << "inside the circle he stands";

    // Player 1 walks 12 units away from the twin, 0.2 a frame.
    const float p1x = rdf(p1_ + kX), p1y = rdf(p1_ + kY), d0 = from_p1();
    const float ux = (p1x - rdf(twin_ + kX)) / d0, uy = (p1y - rdf(twin_ + kY)) / d0;
    bool started = false;
    for (int i = 1; i <= 60; i++) {
        place(p1_, p1x + 0.2f * static_cast<float>(i) * ux, p1y + 0.2f * static_cast<float>(i) * uy);
        const float before = from_p1();
        frame();
        if (!started && s_bot_following) {
            started = true;
            EXPECT_GT(before, 8.0f) << "not before he leaves the circle (frame " << i << ")";
        }
        if (!started) {
            EXPECT_LE(before, 8.0f + 0.2f) << "frame " << i;
        }
    }
    ASSERT_TRUE(started);
    int n = 0;
    while (s_bot_following && n++ < 200) frame();
    ASSERT_EQ(s_bot_following, 0) << "arrived";
    const float d = from_p1();
    EXPECT_LE(std::fabs(d - 6.0f), 2.0f + 1e-4f) << "within 2.0 of the leash point 6 from player 1";
    EXPECT_GT(d, 7.5f) << "and no nearer than he had to be";
    const float x = rdf(twin_ + kX), y = rdf(twin_ + kY);
    for (const ArenaFrame& f : frames(10)) {
        EXPECT_TRUE(f.all_zero());
        EXPECT_FALSE(f.steered);
    }
    EXPECT_EQ(rdf(twin_ + kX), x);
    EXPECT_EQ(rdf(twin_ + kY), y);
}

TEST_F(BotFollowArena, LeftFarBehindFor3001MsHeIsPutBesidePlayer1) {
    frames(30);
    LogLines log;
    // Player 1 runs off 5 units a frame (not a jump that takes player 2
    // along) to 22.5 ahead of the twin, and stays that far ahead.
    int put_at = -1, far_from = -1;
    float ahead = from_p1();
    for (int i = 0; i < 130 && put_at < 0; i++) {
        ahead = std::fmin(22.5f, ahead + 5.0f);
        p1_at(ahead, -1.0f, 0.0f);
        if (far_from < 0 && ahead > 22.0f) far_from = i;
        frame();
        if (coop_place_frames > 0) put_at = i - far_from;
    }
    ASSERT_GE(put_at, 0);
    EXPECT_GE(static_cast<uint32_t>(put_at) * kFrameMs, 3001u - kFrameMs) << "not before 3001 ms far behind";
    EXPECT_LE(static_cast<uint32_t>(put_at) * kFrameMs, 3001u + kFrameMs);
    frames(10);  // the placement step's three writes
    EXPECT_LT(from_p1(), 4.0f) << "beside player 1";
    EXPECT_EQ(coop_place_frames, 0);
    EXPECT_EQ(count_of(log.text(), "behind for 3 s: put beside player 1\n"), 1u) << log.text();
}

TEST_F(BotFollowArena, WithPlayer1DownHeFightsTheNearestEnemyWithin30) {
    frames(30);
    p1_down(true);
    const float x = rdf(twin_ + kX), y = rdf(twin_ + kY);
    enemy(x, y + 20.0f);
    const uint32_t nearest = enemy(x, y - 12.0f);
    enemy(x + 31.0f, y);
    // He walks up to it until the beside test holds (within 6.0); there the
    // facing push takes the stick and the walk stops.
    float last = distance(twin_, nearest);
    bool stopped = false;
    for (int i = 0; i < 100 && !stopped; i++) {
        const ArenaFrame f = frame();
        EXPECT_LE(distance(twin_, nearest), last + 1e-4f) << "frame " << i;
        last = distance(twin_, nearest);
        stopped = !f.steered;
    }
    ASSERT_TRUE(stopped);
    EXPECT_LE(last, 6.0f);
    EXPECT_GT(last, 4.6f) << "not yet near enough to parry or attack";
    // The enemy steps up to him, as enemies do: within 4.6 he acts by the beat.
    const float tx = rdf(twin_ + kX), ty = rdf(twin_ + kY);
    place(nearest, tx + (rdf(nearest + kX) - tx) / last * 4.5f, ty + (rdf(nearest + kY) - ty) / last * 4.5f);
    int acts = 0, quiet = 0;
    for (const ArenaFrame& f : frames(150)) {
        acts += any_attack(f) ? 1 : 0;
        quiet += any_attack(f) ? 0 : 1;
    }
    EXPECT_GT(acts, 10) << "parries and attacks by the beat";
    EXPECT_GT(quiet, 10) << "with rests between";
    EXPECT_LE(distance(twin_, nearest), 4.6f);
    p1_down(false);
}

TEST_F(BotFollowArena, WithPlayer1DownAndNoEnemyHeWalksTenUnitLegs) {
    frames(30);
    p1_down(true);
    std::vector<float> xs, ys;
    for (const ArenaFrame& f : frames(300)) xs.push_back(f.x), ys.push_back(f.y);
    p1_down(false);
    // Headings over 5-frame spans: a new leg turns him (the unit table holds
    // the legs' exact rules).
    std::vector<size_t> turns_at;
    float path = 0;
    double last_heading = 0;
    bool have = false;
    for (size_t i = 5; i < xs.size(); i += 5) {
        const float dx = xs[i] - xs[i - 5], dy = ys[i] - ys[i - 5];
        path += std::hypot(dx, dy);
        if (std::hypot(dx, dy) < 0.5f) continue;
        const double h = std::atan2(dy, dx);
        if (have) {
            double turn = std::fabs(h - last_heading);
            if (turn > std::numbers::pi) turn = 2 * std::numbers::pi - turn;
            if (turn > 0.5) turns_at.push_back(i - 5);
        }
        last_heading = h;
        have = true;
    }
    EXPECT_GT(path, 40.0f) << "he keeps walking";
    EXPECT_GE(turns_at.size(), 3u) << "on new legs";
}

TEST_F(BotFollowArena, WithHisTorchOutAndNoFireObjectHeFollowsAsEver) {
    frames(30);
    coop_on_crowhill = 1;
    torch_burns(false);
    LogLines log;
    const float x = rdf(twin_ + kX), y = rdf(twin_ + kY);
    for (const ArenaFrame& f : frames(60)) EXPECT_TRUE(f.all_zero()) << "beside player 1, not off to the origin";
    EXPECT_EQ(rdf(twin_ + kX), x);
    EXPECT_EQ(rdf(twin_ + kY), y);
    EXPECT_EQ(count_of(log.text(), "[P2BOT] torch out: no fire object in the level\n"), 1u) << log.text();
    EXPECT_EQ(count_of(log.text(), "to the fire"), 0u);
}

TEST_F(BotFollowArena, WithHisTorchOutHeWalksToTheFireAndStrikesItTillItBurns) {
    frames(30);
    coop_on_crowhill = 1;
    torch_burns(false);
    ASSERT_EQ(coop_p2_pfx(4), 0);
    const float x = rdf(twin_ + kX), y = rdf(twin_ + kY);
    // The level's fire: a weapon-class level object labelled "propObj".
    const uint32_t fire = heap(0x800), label = heap(16);
    for (uint32_t i = 0; i < 8; i++) wr8(label + i, static_cast<uint8_t>("propObj"[i]));
    wr32(fire, 0x00174980);
    wr32(fire + kName, label);
    wr32(fire + 0x114, 7);
    place(fire, x + 16.0f, y);
    coop_wobjs[coop_nwobjs++] = fire;
    // Player 1 down with an enemy near: the torch comes first.
    p1_down(true);
    const uint32_t near = enemy(x - 4.0f, y);
    LogLines log;
    int i = 0;
    for (; i < 150 && distance(twin_, fire) >= 6.8f; i++) frame();
    ASSERT_LT(distance(twin_, fire), 6.8f) << "at the fire";
    int strikes = 0;
    for (const ArenaFrame& f : frames(80)) {
        strikes += f.pressed(kBotY) ? 1 : 0;
        EXPECT_FALSE(f.pressed(kBotA) || f.pressed(kBotX) || f.pressed(kBotWhite));
    }
    EXPECT_GT(strikes, 10) << "Y for 300 ms of every 1200";
    EXPECT_LT(strikes, 40);
    torch_burns(true);
    frame();
    p1_down(false);
    wr32(near + 0x2FC, 0);  // and no fight after it
    const std::vector<ArenaFrame> after = frames(40);
    int y_after = 0;
    for (const ArenaFrame& f : after) y_after += f.pressed(kBotY) ? 1 : 0;
    EXPECT_EQ(y_after, 0) << "the torch burns: back to following";
    EXPECT_EQ(count_of(log.text(), "[P2BOT] torch out: to the fire"), 1u) << log.text();
    EXPECT_EQ(count_of(log.text(), "[P2BOT] torch lit ("), 1u) << log.text();
}

}  // namespace VAVODO_TEST_FILE
