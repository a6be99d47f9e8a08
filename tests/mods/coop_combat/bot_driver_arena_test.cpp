// The driver on the arena: a downed twin and a scene leave the pad at rest
// and the twin where he stands; a fight is left to catch up with player 1
// and taken up again once he is near; and a run under the lockstep clock
// writes the same pads, byte for byte, whatever the host clock says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bot_arena.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/net/frame_clock.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class BotDriverArena : public BotArena {
protected:
    static bool attacks(const ArenaFrame& f) { return f.pressed(kBotA) || f.pressed(kBotX) || f.pressed(kBotY); }
    // Player 1 `d` from the twin along +x.
    void player1_ahead(float d) { place(p1_, rdf(twin_ + kX) + d, rdf(twin_ + kY)); }
    // A frame with player 1 first walked `step` along +x (far less than the
    // placement's jump follow).
    ArenaFrame walk_frame(float step) {
        place(p1_, rdf(p1_ + kX) + step, rdf(p1_ + kY));
        return frame();
    }
    // The distance a "[P2BOT] <piece>%.1f" line gives, -1 without one.
    static float logged_distance(const std::string& text, const std::string& piece) {
        const size_t at = text.find(piece);
        return at == std::string::npos ? -1.0f : std::strtof(text.c_str() + at + piece.size(), nullptr);
    }
};

TEST_F(BotDriverArena, ADownedTwinStandsWithHisPadAtRest) {
    bool steered = false;
    for (int i = 0; i < 60; i++) steered |= walk_frame(0.2f).steered;
    ASSERT_TRUE(steered) << "up, he follows player 1";
    coop_down[1] = 1;
    coop_down_t[1] = static_cast<int>(coop_now());  // just fallen: no respawn yet
    const float x = rdf(twin_ + kX), y = rdf(twin_ + kY);
    for (int i = 0; i < 30; i++) {
        const ArenaFrame f = walk_frame(0.2f);
        EXPECT_TRUE(f.all_zero()) << i;
        EXPECT_FALSE(f.steered) << i;
        EXPECT_EQ(f.x, x);
        EXPECT_EQ(f.y, y);
    }
    coop_down[1] = 0;
}

TEST_F(BotDriverArena, InASceneThePadIsAtRestFromTheFirstFrameAfter300MsWithoutTheHud) {
    // Player 1 walks off faster than the twin: he catches up, pushing every
    // frame.
    for (int i = 0; i < 25; i++) walk_frame(1.0f);
    ASSERT_GT(distance(twin_, p1_), 16.0f);
    hud_off();
    const uint64_t last_drawn = mk_hud_drawn_ms;
    int driven = 0, before = 0;
    bool stood = false;
    float x = 0, y = 0;
    for (int i = 0; i < 30; i++) {
        // Player 1 stands (a scene walk of his would take the twin along).
        const uint64_t age = mk_sim_tick() - last_drawn;
        const ArenaFrame f = frame();
        if (age <= 300) {
            before++;
            driven += f.steered;
            continue;
        }
        if (!stood) {
            stood = true;
            x = f.x;
            y = f.y;
        }
        EXPECT_TRUE(f.all_zero()) << age;
        EXPECT_FALSE(f.steered) << age;
        EXPECT_EQ(f.x, x);
        EXPECT_EQ(f.y, y);
    }
    EXPECT_EQ(before, 9) << "frames at 33 to 297 ms";
    EXPECT_EQ(driven, before) << "the bot drove him up to 300 ms";
    EXPECT_TRUE(stood);
    hud_on();
    bool again = false;
    for (int i = 0; i < 30; i++) again |= frame().steered;
    EXPECT_TRUE(again) << "the HUD back: the bot drives again";
}

TEST_F(BotDriverArena, FightingWithPlayerOneMoved16Point1AwayTheTwinCatchesUpAndFightsAgainUnder10) {
    enemy(rdf(twin_ + kX) - 4.0f, rdf(twin_ + kY));
    const uint32_t next = enemy(-40.0f, -30.0f);  // stands far off until player 1 gets there
    player1_ahead(2.0f);
    int attacking = 0;
    for (const ArenaFrame& f : frames(60)) attacking += attacks(f);
    ASSERT_GT(attacking, 0) << "the twin fights the enemy beside him";
    // Player 1 walks off; the twin keeps fighting up to 16 and leaves above it.
    LogLines log;
    const std::string leave = "[P2BOT] player 1 ";
    for (int i = 0; i < 40 && log.text().empty(); i++) {
        LogLines step;
        walk_frame(0.5f);
        const std::string text = step.text();
        if (text.find(": leaving the fight to follow") != std::string::npos) {
            const float d = logged_distance(text, leave);
            EXPECT_GT(d, 16.0f);
            EXPECT_LE(d, 16.6f);
            break;
        }
    }
    log.text();
    place(next, rdf(p1_ + kX) + 2.0f, rdf(p1_ + kY) + 1.0f);
    LogLines walk;
    float last = distance(twin_, p1_);
    ASSERT_GT(last, 16.0f);
    for (int i = 0; i < 200 && walk.text().empty(); i++) {
        LogLines step;
        const ArenaFrame f = frame();
        const std::string text = step.text();
        EXPECT_FALSE(attacks(f)) << "no blows while catching up, frame " << i;
        const float d = distance(twin_, p1_);
        EXPECT_LE(d, last + 1e-4f) << "walks to player 1, frame " << i;
        last = d;
        if (text.find("[P2BOT] caught up (player 1 ") != std::string::npos) {
            EXPECT_LT(logged_distance(text, "[P2BOT] caught up (player 1 "), 10.0f);
            EXPECT_GE(logged_distance(text, "[P2BOT] caught up (player 1 "), 9.5f);
            break;
        }
        ASSERT_GE(d, 9.5f) << "under 10 without the caught-up line";
    }
    // Near player 1 again the enemy by him is fought.
    int again = 0;
    for (const ArenaFrame& f : frames(120)) again += attacks(f);
    EXPECT_GT(again, 0);
    EXPECT_LT(distance(twin_, next), 6.5f);
}

// One run of the arena from a set-up of its own, as a test of its own would
// have it, under the lockstep clock, the host clock moved by `shift` first:
// its pads, 18 bytes a frame.
class BotRepeatRun : public BotDriverArena {
public:
    std::string pads(uint64_t shift) {
        SetUp();
        use_lockstep();
        EXPECT_EQ(mk_sim_tick(), 1000000u);
        frames(2);
        now() += shift;
        std::string pads;
        const auto keep = [&pads](const ArenaFrame& f) { pads.append(reinterpret_cast<const char*>(f.pad), 18); };
        // An enemy to walk up to and fight, then player 1 walking off.
        enemy(rdf(p1_ + kX) - 2.0f,
              rdf(p1_ + kY) + 5.0f);  // in player 1's circle, 6 or so from the twin
        for (const ArenaFrame& f : frames(150)) keep(f);
        player1_ahead(-17.0f);
        for (const ArenaFrame& f : frames(150)) keep(f);
        TearDown();
        return pads;
    }
    void TestBody() override {}
};

TEST(BotDriverRepeats, TheSameRunUnderTheLockstepClockWritesTheSamePadsWhateverTheHostClock) {
    const std::string first = BotRepeatRun().pads(0);
    const std::string second = BotRepeatRun().pads(987654);
    ASSERT_EQ(first.size(), 300u * 18u);
    ASSERT_EQ(second.size(), first.size());
    size_t differ = first.size();
    for (size_t i = 0; i < first.size(); i++)
        if (first[i] != second[i]) {
            differ = i;
            break;
        }
    EXPECT_EQ(differ, first.size()) << "first difference in frame " << differ / 18 << ", byte " << differ % 18;
    // The run did something worth repeating: walking and pressing.
    bool walked = false, pressed = false;
    for (size_t at = 0; at < first.size(); at += 18) {
        walked |= first[at + 10] || first[at + 11] || first[at + 12] || first[at + 13];
        for (int b = 2; b < 10; b++) pressed |= first[at + b] != 0;
    }
    EXPECT_TRUE(walked);
    EXPECT_TRUE(pressed);
}

}  // namespace VAVODO_TEST_FILE
