// The bot's boss fights: the creature fight (the fight's reach, an enemy on
// him first, strike points and waiting points, strikes at the bot and the
// parry watch, the stretched list and the pick, the forced lock) and the
// troll fight (its reach, the swing by the contact stamp or the strike bit,
// the parry lines).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "coop_combat_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/combat_state.h"
#include "runtime/guest_memory.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// kBrain, kState and kStrike are offsets in a character. The brain word is a pointer, and
// kBrainTarget is an offset in what it points to. kStrikeBit is one bit of the strike word.
constexpr uint32_t kBrain = 0x494, kBrainTarget = 0x98, kState = 0x408, kStrike = 0x49C, kStrikeBit = 0x400;
constexpr uint32_t kHealth = 0x2FC;

// Calls the two fights directly, one poll at a time, on a frame built by hand. Strike points, the
// parry watch and the current pick live on between polls, so the order in which a test sets a
// strike, polls and clears it decides what the fight knows.
class BotBoss : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        me_ = plant_bot_pair(p1_);
        now() = 9000;  // a white beat (9000 mod 450 is 0)
    }
    // A boss part named `name` at (x, y), registered next, in `state`.
    uint32_t part(const char* name, float x, float y, uint32_t state = 1) {
        // The role 3 makes the part an enemy. The fights find it through coop_chars and its name,
        // so both must be in place before the next poll.
        const uint32_t c = plant_character(x, y, 3);
        const uint32_t text = guest_ram(32);
        ImagePlanter().cstr(text, name);
        wr32(c + 0x18, text);
        wr32(c + kState, state);
        coop_chars[coop_nchars++] = c;
        return c;
    }
    // The lake creature, active, beside the bot.
    uint32_t creature() { return part("DeepcoilObj", 0, -5); }
    // Writes through the brain pointer, so the character needs a valid brain. A target of 0 means
    // that it is after nobody.
    static void target(uint32_t c, uint32_t who) { wr32(rd32(c + kBrain) + kBrainTarget, who); }
    static uint32_t target_of(uint32_t c) { return rd32(rd32(c + kBrain) + kBrainTarget); }
    // The upper bits are set whether the strike is on or off, so a fight that tested the whole
    // word instead of the one bit would see a strike at all times.
    static void strike(uint32_t c, bool on) { wr32(c + kStrike, on ? 0xF0000000u | kStrikeBit : 0xF0000000u); }
    static void place(uint32_t c, float x, float y) {
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
    }
    // The enemy distance starts out huge, so no enemy counts as being on the bot unless a test
    // fills in enemy and enemy_d2 itself.
    coop_bot_frame frame(float cx = 100, float cy = 100, float radius = 8) {
        coop_bot_frame f = bot_frame(p1_, me_, cx, cy, radius);
        f.enemy_d2 = 1e18f;
        return f;
    }
    // A row of a table from a fresh start: the fights' state and the bot's
    // slot anew, the bot taken over, only the first registered character
    // (the creature) kept.
    void fresh_row() {
        // The bot is put back into coop_p2 after the slot has been made anew. The list is cut to
        // one entry, so a test must have registered its creature before anything else.
        reset_combat_for_tests();
        coop_slot_fresh(0);
        coop_p2 = me_;
        coop_nchars = 1;
    }
    // One poll of the creature fight; the pad it left in pad_.
    int boss() {
        // The frame is built anew for each poll because tests move characters between polls, and
        // the pad is cleared so that sticks and buttons can only come from this poll.
        last_ = frame();
        for (unsigned char& b : pad_) b = 0;
        return coop_bot_boss(&last_, pad_);
    }
    // The counterpart of boss() for the troll fight. A zero result means that the fight left the
    // pad to others.
    int troll() {
        last_ = frame();
        for (unsigned char& b : pad_) b = 0;
        return coop_bot_troll(&last_, pad_);
    }
    bool stick() const { return coop_bot_stick_x(pad_) != 0 || coop_bot_stick_y(pad_) != 0; }
    bool white() const { return coop_bot_pressed(pad_, kBotWhite) != 0; }
    // A tentacle that struck at player 1 (standing at (sx, sy)) and now lies
    // stretched out, not striking, in state 9.
    uint32_t stretched(float x, float y, float sx, float sy) {
        // The strike point is where player 1 stands when a poll sees the strike, so he is moved to
        // (sx, sy), the fight is polled once with the strike on, and he is put back. State 9
        // without the strike bit is what makes the tentacle count as stretched.
        const uint32_t t = part("Tentacle", x, y);
        const float px = rdf(p1_ + 0xF0), py = rdf(p1_ + 0xF4);
        place(p1_, sx, sy);
        target(t, p1_);
        strike(t, true);
        // A real poll, so it also runs the rest of the fight. Without it no point would be
        // recorded, and the tentacle would be left out of the stretched list.
        boss();
        strike(t, false);
        wr32(t + kState, 9);
        place(p1_, px, py);
        return t;
    }

    uint32_t p1_ = 0, me_ = 0;
    coop_bot_frame last_{};
    unsigned char pad_[kBotPadBytes] = {};
};

// --- the creature fight: is it on ----------------------------------------------------

TEST_F(BotBoss, ACreatureWithin60CountsAndTheSwitchStopsTheScan) {
    struct Row {
        float y;
        const char* nobos;
        uint32_t boss;
    } rows[] = {{60.0f, nullptr, 1}, {60.1f, nullptr, 0}, {10.0f, "1", 0}, {10.0f, "", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.y);
        // Emptied for each row, so that a creature of an earlier row cannot count for this one.
        coop_nchars = 0;
        part("DeepcoilObj", 0, r.y);
        set_switch("MK_COOP_BOTNOBOSS", r.nobos);
        EXPECT_EQ(boss(), 0) << "no tentacle: the pad left";
        // The frame says that a boss is there even when the fight has nothing to do with the pad.
        // The limit includes 60 itself.
        EXPECT_EQ(last_.boss, r.boss);
    }
}

TEST_F(BotBoss, TheFightNeedsAnActivePartALivingCreatureAndARegisteredCharacter) {
    const uint32_t c = part("DeepcoilObj", 0, 10, 0);
    const uint32_t t = part("Tentacle", 0, 20, 0);
    last_.boss = 1;
    boss();
    EXPECT_EQ(last_.boss, 0u) << "every part inactive";
    // The creature itself stays in state 0, so one active tentacle is enough for the fight to be
    // on.
    wr32(t + kState, 1);
    boss();
    EXPECT_EQ(last_.boss, 1u) << "an active tentacle makes it active";
    wr32(c + kHealth, 0);
    boss();
    EXPECT_EQ(last_.boss, 0u) << "the creature dead";
    wr32(c + kHealth, 1);
    coop_nchars = 0;
    // Called without boss(), which would build a new frame. The flag is set beforehand to show
    // that an empty character list clears it and does not merely leave it alone.
    last_ = frame();
    last_.boss = 1;
    coop_bot_boss(&last_, pad_);
    EXPECT_EQ(last_.boss, 0u);
}

TEST_F(BotBoss, AnEnemyOnHimWithin3AndAHalfLeavesThePadToMelee) {
    creature();
    const uint32_t t = part("Tentacle", 0, 20);
    const uint32_t orc = part("Orc", 3.5f, 0);
    struct Row {
        uint32_t orc_target;
        float d2;
        // The limit is 3.5 squared, 12.25, and does not include that value. The first row is near
        // enough, but the orc is after player 1, so the boss fight still takes the pad.
        int takes;
    } rows[] = {{0, 12.24f, 1}, {1, 12.24f, 0}, {1, 12.25f, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.d2);
        target(orc, r.orc_target ? me_ : p1_);
        last_ = frame();
        last_.enemy = orc;
        last_.enemy_d2 = r.d2;
        for (unsigned char& b : pad_) b = 0;
        EXPECT_EQ(coop_bot_boss(&last_, pad_), r.takes);
        EXPECT_EQ(last_.boss, 1u);
        // Taking the fight replaces the frame's enemy with the tentacle. Leaving it to melee must
        // keep the orc there, and the stick untouched.
        EXPECT_EQ(last_.enemy, r.takes ? t : orc);
        if (!r.takes) { EXPECT_FALSE(stick()); }
    }
}

// --- strike points and waiting points --------------------------------------------------

TEST_F(BotBoss, AStrikeAtPlayerOneRecordsThePointAndTheBotWaits8AlongTheTentacle) {
    creature();
    struct Row {
        float root_y;
        // From the root at (0, 20) the wait is 8 further on, at (0, 28). From (0, 35) player 1 is
        // only 5 away, so the wait stops at his place instead of running past him.
        float wait_y;  // 8 from the root towards player 1 (0, 40), or player 1's place
    } rows[] = {{20.0f, 28.0f}, {35.0f, 40.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.root_y);
        coop_nchars = 1;
        reset_combat_for_tests();
        coop_slot_fresh(0);
        coop_p2 = me_;
        const uint32_t t = part("Tentacle", 0, r.root_y);
        target(t, p1_);
        strike(t, true);
        // Far to the side while the point is recorded, so that the strike is not taken as one at
        // the bot.
        place(me_, 30, 0);
        boss();
        strike(t, false);
        // Player 1 leaves after the recording. If the wait followed him instead of the recorded
        // point, the two checks below would fail.
        place(p1_, -50, -50);  // the point stays where he stood
        place(me_, 1.9f, r.wait_y);
        EXPECT_EQ(boss(), 1);
        EXPECT_FALSE(stick()) << "at the waiting point (arrival 2)";
        EXPECT_EQ(last_.enemy, t);
        place(me_, 2.1f, r.wait_y);
        boss();
        EXPECT_TRUE(stick());
        // Back to where the next row's strike has to find him.
        place(p1_, 0, 40);
    }
}

TEST_F(BotBoss, WithoutStrikePointsTheBotWaitsOnTheGroupCircleTowardsTheNearestTentacle) {
    part("DeepcoilObj", 100, 90);
    part("Tentacle", 100, 50);
    part("Tentacle", 100, 170);  // farther from the bot
    // This is also the circle's point towards the farther tentacle, 100 + 4.8. A bot that chose
    // that one would already have arrived and leave the stick alone, so a moving stick proves the
    // nearer choice.
    place(me_, 100, 104.8f);  // 0.6 x 8 towards (100, 50) from (100, 100) is (100, 95.2)
    last_ = frame(100, 100, 8);
    coop_bot_boss(&last_, pad_);
    EXPECT_TRUE(stick());
    place(me_, 100, 97.1f);
    last_ = frame(100, 100, 8);
    for (unsigned char& b : pad_) b = 0;
    EXPECT_EQ(coop_bot_boss(&last_, pad_), 1);
    EXPECT_FALSE(stick()) << "within 2 of (100, 95.2)";
}

TEST_F(BotBoss, AStrikeAtTheBotByItsPointItsReachOrItsTarget) {
    creature();
    struct Row {
        const char* name;
        float me_y;     // player 1 struck at (0, 40)
        float root_y;   // the tentacle's root
        bool at_me;     // its brain on the bot
        // Each pair of rows sits on either side of a limit: less than 5 from the strike point, or
        // less than 14 from the root. In the rows with the root at -20 the bot is more than 60
        // from it, so reach plays no part there.
        bool strike_at_bot;
    } rows[] = {
        {"point 4.9 away", 44.9f, -20.0f, false, true},
        {"point 5.0 away", 45.0f, -20.0f, false, false},
        {"the tentacle 13.9 away", 45.0f, 58.9f, false, true},
        {"the tentacle 14 away", 45.0f, 59.0f, false, false},
        {"after the bot", 45.0f, -20.0f, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fresh_row();
        const uint32_t t = part("Tentacle", 0, r.root_y);
        target(t, p1_);
        strike(t, true);
        // The row's number is used as x here, which keeps the bot about 60 from player 1 while the
        // strike point is taken.
        place(me_, r.me_y, 0);  // far off while the point is taken
        boss();
        place(me_, 0, r.me_y);
        // The strike bit stays on but the tentacle lets go of player 1, so only the point, the
        // reach or a target on the bot can make this a strike at him.
        target(t, r.at_me ? me_ : 0);
        boss();
        EXPECT_EQ(white(), r.strike_at_bot);
    }
}

TEST_F(BotBoss, WhiteOnlyInTheFirst200MsOfEach450) {
    creature();
    const uint32_t t = part("Tentacle", 0, 10);
    target(t, me_);
    strike(t, true);
    // The remainders by 450 are 0, 199, 200, 449 and 0, which cover both edges of the white beat
    // and the start of the next one.
    for (uint32_t at : {9000u, 9199u, 9200u, 9449u, 9450u}) {
        now() = at;
        boss();
        EXPECT_EQ(white(), at % 450 <= 199) << at;
    }
}

// --- the parry watch and hitting ----------------------------------------------------------

TEST_F(BotBoss, AParriedStrikeOpensAHittingWindowOf3500MsAGotThroughNone) {
    creature();
    // The two outcomes differ by a single point of health. Only the parried strike lets the bot go
    // on hitting while a new strike comes at him.
    struct Row {
        int32_t loss;
        const char* line;
        bool window;
    } rows[] = {{0, "[P2BOT] boss: parried Tentacle2's strike (health 100): attacking\n", true},
                {1, "[P2BOT] boss: Tentacle2's strike got through (health 100 -> 99)\n", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.loss);
        fresh_row();
        wr32(me_ + kHealth, 100);
        wr32(rd32(me_ + kBrain) + kBrainTarget, 0);
        // The target for hitting, ready before the strike at the bot begins. It must not be locked
        // while he is parrying.
        const uint32_t a = stretched(10, 10, 10, 14);
        const uint32_t b = part("Tentacle2", -10, 0);
        target(b, me_);
        strike(b, true);
        // This poll sees the strike begin and starts the watch with his health at 100. The loss is
        // written before the strike ends, because the first poll without the strike compares the
        // two values.
        boss();
        EXPECT_TRUE(white()) << "parrying";
        EXPECT_NE(target_of(me_), a) << "no hitting while the strike is on";
        wr32(me_ + kHealth, static_cast<uint32_t>(100 - r.loss));
        strike(b, false);
        LogLines log;
        boss();
        EXPECT_TRUE(log.has(r.line)) << log.text();
        EXPECT_EQ(target_of(me_), a) << "no strike: the stretched one is hit";
        // The forced lock stays in the brain after a poll. Unless it is cleared first, an old lock
        // would look like one this poll had made.
        wr32(rd32(me_ + kBrain) + kBrainTarget, 0);
        strike(b, true);
        now() += 3499;
        boss();
        EXPECT_EQ(target_of(me_) == a, r.window) << "a new strike inside the window";
        wr32(rd32(me_ + kBrain) + kBrainTarget, 0);
        // 3499 + 1 is 3500 ms since the parry, and the window no longer covers that moment.
        now() += 1;
        boss();
        EXPECT_NE(target_of(me_), a) << "the window over";
        // The clock is not part of fresh_row. Left at 12500 it would stand 350 into a beat, where
        // the next row's first white check would fail.
        now() = 9000;
    }
}

TEST_F(BotBoss, ABotDownAtTheEndOfTheStrikeWasNotParried) {
    creature();
    const uint32_t b = part("Tentacle", -10, 0);
    target(b, me_);
    strike(b, true);
    boss();
    strike(b, false);
    // Index 1 is player 2. His health has not changed, yet being down is enough for the strike to
    // count as got through, so the line reads 100 -> 100.
    coop_down[1] = 1;
    LogLines log;
    boss();
    EXPECT_TRUE(log.has("[P2BOT] boss: Tentacle's strike got through (health 100 -> 100)\n")) << log.text();
}

TEST_F(BotBoss, HittingWalksToTheReachAlongTheTentacleLocksItAndSwingsThere) {
    creature();
    const uint32_t t = stretched(0, 20, 0, 40);  // goal (0, 28)
    // The goal is 8 from the root and counts as reached within 0.8. At 28.9 the bot is 0.9 away
    // and still walks, and at 28.8 he stands and swings.
    place(me_, 0, 28.9f);
    EXPECT_EQ(boss(), 1);
    EXPECT_EQ(last_.mode, 2u);
    EXPECT_EQ(last_.quiet, 1u);
    EXPECT_EQ(last_.enemy, t);
    EXPECT_TRUE(stick()) << "0.9 from the goal";
    EXPECT_EQ(target_of(me_), t);
    EXPECT_EQ(coop_bot_tgt_hold, t);
    // The lock is held for 400 ms from this poll, and a later poll moves the end on.
    EXPECT_EQ(coop_bot_tgt_until, static_cast<uint32_t>(now()) + 400);
    place(me_, 0, 28.8f);
    boss();
    EXPECT_FALSE(stick()) << "no view object: no facing push either";
    // Which of the three attack buttons comes is left open, since the test only needs one of them.
    EXPECT_TRUE(coop_bot_pressed(pad_, kBotA) || coop_bot_pressed(pad_, kBotX) || coop_bot_pressed(pad_, kBotY));
    // The reach sets the goal: 3.5 from the root at 20 is 23.5, and 24.3 is just within the
    // arrival distance.
    set_switch("MK_COOP_BOTTENTREACH", "3.5");
    place(me_, 0, 24.3f);
    boss();
    EXPECT_FALSE(stick()) << "(0, 23.5) with a reach of 3.5";
}

TEST_F(BotBoss, NoForcedLockWithTheSwitchOrWithoutABrain) {
    creature();
    const uint32_t t = stretched(0, 20, 0, 40);
    set_switch("MK_COOP_BOTNOTENTLOCK", "1");
    boss();
    EXPECT_EQ(last_.enemy, t);
    EXPECT_EQ(target_of(me_), 0u);
    EXPECT_EQ(coop_bot_tgt_hold, 0u);
    set_switch("MK_COOP_BOTNOTENTLOCK", nullptr);
    // A brain word that is not zero but does not point to a brain either, so a check for null
    // alone would not catch it. The bot still goes to the tentacle but holds no lock.
    wr32(me_ + kBrain, 0xFFF0);
    boss();
    EXPECT_EQ(last_.enemy, t);
    EXPECT_EQ(coop_bot_tgt_hold, 0u);
}

TEST_F(BotBoss, OnlyStretchedTentaclesNearTheBotAreListedFourAtMost) {
    creature();
    struct Row {
        const char* name;
        uint32_t state;
        bool striking;
        float point_y;  // its strike point (0, y), the bot at the origin
        // The root is 50 away in every row, so nearness can only come from the strike point, which
        // must be less than 30 from the bot.
        int listed;
    } rows[] = {
        {"stretched", 9, false, 29.9f, 1}, {"point 30 away", 9, false, 30.0f, 0},
        {"state 8", 8, false, 10.0f, 0},   {"striking", 9, true, 10.0f, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fresh_row();
        const uint32_t t = stretched(50, 0, 0, r.point_y);
        wr32(t + kState, r.state);
        strike(t, r.striking);
        // The strike is then at nobody: its point is 10 from the bot and its root 50. The tentacle
        // is left out of the list just because it is striking, not because the bot is busy
        // parrying.
        if (r.striking) target(t, 0);
        LogLines log;
        boss();
        EXPECT_EQ(log.has("[P2BOT] boss: on Tentacle (one of 1 idle tentacles, at random)\n"), r.listed == 1)
            << log.text();
    }
    fresh_row();
    uint32_t t[5];
    for (int i = 0; i < 5; i++) t[i] = stretched(50, static_cast<float>(i), 0, 10);
    LogLines log;
    for (int i = 0; i < 40; i++) {
        // 6000 ms is longer than the longest hold of 5999, so each of the 40 polls draws anew and
        // a fifth candidate would have many chances to show up.
        now() += 6000;
        boss();
        EXPECT_NE(last_.enemy, t[4]) << "the fifth is not even tracked";
    }
    EXPECT_GT(count_of(log.text(), "(one of 4 idle tentacles, at random)"), 0u);
    EXPECT_EQ(count_of(log.text(), "(one of 5"), 0u);
}

TEST_F(BotBoss, APickHoldsBetween3000And5999MsAndIsDrawnFromSeed12345) {
    creature();
    const uint32_t a = stretched(50, 0, 0, 10), b = stretched(50, 5, 0, 10);
    // seed 12345 * 1103515245 + now + 12345, entry (seed >> 16) mod 2.
    const uint32_t seed = 12345u * 1103515245u + static_cast<uint32_t>(now()) + 12345u;
    // The arithmetic wraps at 32 bits. With the clock at 9000 the seed becomes 3554425254; shifted
    // right by 16 that is 54236, which is even, so the first tentacle is drawn.
    const uint32_t first = (seed >> 16) % 2 ? b : a;
    // The same seed shifted right by 8 is 13884473, whose remainder by 3000 is 473, so this pick
    // holds for 3473 ms.
    const uint32_t hold = 3000 + (seed >> 8) % 3000;
    boss();
    EXPECT_EQ(last_.enemy, first);
    const uint32_t t0 = static_cast<uint32_t>(now());
    // The last millisecond of the hold. The poll must keep the pick without drawing, or the seed
    // worked out below would be one step behind.
    now() = t0 + hold - 1;
    boss();
    EXPECT_EQ(last_.enemy, first) << "held";
    // The second draw goes on from the first seed and mixes in the clock at the time of that draw,
    // so it has to be worked out for exactly t0 + hold.
    const uint32_t seed2 = seed * 1103515245u + (t0 + hold) + 12345u;
    now() = t0 + hold;
    boss();
    EXPECT_EQ(last_.enemy, (seed2 >> 16) % 2 ? b : a) << "drawn again";
}

TEST_F(BotBoss, TheStatusLineEvery2001MsAndTheAttackLinesWithTheirSwitch) {
    const uint32_t c = creature();
    const uint32_t t = stretched(0, 20, 0, 40);
    const uint32_t w = plant_weapon_object({0, 0, t, "claw"});
    // The claw is 3 from the root at (0, 20). From the bot at (0, 28) it is the root of 9 + 64,
    // about 8.5. Both numbers appear in the log line.
    wrf(w + 0xF0, 3), wrf(w + 0xF4, 20), wrf(w + 0xF8, 1);
    coop_wobjs[0] = w;
    coop_nwobjs = 1;
    set_switch("MK_COOP_TENTATKLOG", "1");
    place(me_, 0, 28);
    // Past the status line's interval, so the first poll writes both kinds of line and the steps
    // below count from this moment.
    advance_ms(2001);
    LogLines log;
    boss();
    const std::string text = log.text();
    EXPECT_TRUE(log.has("[P2BOT] boss: hitting a stretched tentacle | Deepcoil " + hex_word(c) +
                        " state 1 hp 100 z 0.0 | locks: P1 00000000 P2 " + hex_word(t) + " | tentacle " + hex_word(t) +
                        " 8.0 away (state 9)\n"))
        << text;
    EXPECT_TRUE(log.has("[TENTATK] Tentacle state 9 | P2 at 0.0 28.0, 0.0 from the goal, 12.0 from the strike point, "
                        "8.0 from the root | his state 0 +466 0 | heading 0.00 | list"))
        << text;
    EXPECT_TRUE(log.has("[TENTATK]   its claw at 3.0 20.0 1.0: 3.0 from the root, 8.5 from P2\n")) << text;
    struct Step {
        uint32_t ms;
        size_t attack_lines, status_lines;
    } steps[] = {{249, 0, 0}, {1, 1, 0}, {2001 - 250, 1, 1}};
    for (const Step& st : steps) {
        advance_ms(st.ms);
        LogLines next;
        boss();
        EXPECT_EQ(count_of(next.text(), "[TENTATK] Tentacle"), st.attack_lines) << next.text();
        EXPECT_EQ(count_of(next.text(), "[P2BOT] boss: "), st.status_lines) << next.text();
    }
}

TEST_F(BotBoss, AtTheGoalTheBotFacesAlongTheTentacleOrTheTrollWithAPushOf9000) {
    // A view looking along +y: the stick's y is the world's y.
    const uint32_t v = guest_ram(0x100);
    // The view looks from (0, 0) to (0, 10), and the guest's camera word is pointed at it. Without
    // a view the fight gives no facing push.
    ImagePlanter().f32(v + 0x40, 0).f32(v + 0x44, 10).f32(v + 0x50, 0).f32(v + 0x54, 0).u32(0x0043B164, v);
    creature();
    stretched(0, 20, 0, 40);  // root (0, 20), strike point (0, 40): facing along -y
    // Half a unit from the goal at (0, 28), so there is no walking, and what is on the stick is
    // the facing push alone.
    place(me_, 0, 28.5f);
    boss();
    EXPECT_EQ(coop_bot_stick_x(pad_), 0);
    EXPECT_EQ(coop_bot_stick_y(pad_), -9000);
    coop_nchars = 0;
    // At 7 the bot is within the arrival distance of the 6.5 reach, so he stands still and only
    // turns.
    part("TrollBoss", 7.0f, 0);  // the bot 7 from it along -x: facing along +x
    place(me_, 0, 0);
    troll();
    EXPECT_EQ(coop_bot_stick_x(pad_), 9000);
    EXPECT_EQ(coop_bot_stick_y(pad_), 0);
}

TEST_F(BotBoss, TheStatusLineOfAFightLeftToMeleeNamesTheBestBossPart) {
    const uint32_t c = creature();
    const uint32_t t = part("Tentacle", 0, 30);
    target(t, p1_);  // after player 1: its score is 900 - 2500
    const uint32_t orc = part("Orc", 3, 0);
    target(orc, me_);
    // Moves the clock past the status interval. The line has to come even though the fight leaves
    // the pad to melee.
    advance_ms(2001);
    last_ = frame();
    // Set by hand and passed directly, since boss() would replace the frame and lose the orc.
    last_.enemy = orc;
    last_.enemy_d2 = 9;
    LogLines log;
    coop_bot_boss(&last_, pad_);
    EXPECT_TRUE(log.has("[P2BOT] boss: an enemy on him first | Deepcoil " + hex_word(c) +
                        " state 1 hp 100 z 0.0 | locks: P1 00000000 P2 00000000 | tentacle " + hex_word(t) +
                        " 30.0 away (state 1)\n"))
        << log.text();
}

// --- the troll ----------------------------------------------------------------------------

TEST_F(BotBoss, TheTrollWithin30LivingAndActiveUnlessSwitchedOff) {
    struct Row {
        float x;
        uint32_t state;
        int32_t health;
        const char* off;
        // The distance includes 30 itself. The next rows each break one condition at a time: too
        // far, inactive and dead.
        int takes;
    } rows[] = {{30.0f, 1, 1, nullptr, 1}, {30.1f, 1, 1, nullptr, 0}, {10, 0, 1, nullptr, 0},
                {10, 1, 0, nullptr, 0},    {10, 1, 1, "", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        coop_nchars = 0;
        const uint32_t tr = part("TrollBoss", r.x, 0, r.state);
        wr32(tr + kHealth, static_cast<uint32_t>(r.health));
        set_switch("MK_COOP_BOTNOTROLL", r.off);
        EXPECT_EQ(troll(), r.takes);
        if (r.takes) { EXPECT_EQ(coop_troll_seen, tr); }
    }
}

TEST_F(BotBoss, TheBotKeeps6AndAHalfFromTheTrollAndAttacksWithin7AndAHalf) {
    const uint32_t tr = part("TrollBoss", 0, 0);
    struct Row {
        float x;
        bool walks;
        // Standing and attacking have separate limits. He stands within 0.8 of the 6.5 reach and
        // attacks up to 7.5, so at 7.5 he does both, walking while he attacks. At 2.0 he is too
        // close and walks as well.
        const char* why;
    } rows[] = {{7.6f, true, "troll: going to it"},
                {7.5f, true, "troll: attacking it"},
                {7.2f, false, "troll: attacking it"},
                {2.0f, true, "troll: attacking it"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        place(me_, r.x, 0);
        EXPECT_EQ(troll(), 1);
        EXPECT_EQ(stick(), r.walks);
        EXPECT_EQ(std::string(s_bot_why), r.why);
        EXPECT_EQ(last_.enemy, tr);
        EXPECT_EQ(last_.quiet, 1u);
        // The fight puts the troll's squared distance into the frame in place of the huge starting
        // value.
        EXPECT_FLOAT_EQ(last_.enemy_d2, r.x * r.x);
    }
    set_switch("MK_COOP_BOTTROLLREACH", "3");
    // With a reach of 3 the bot is 0.7 from where he wants to be, so he stands.
    place(me_, 3.7f, 0);
    troll();
    EXPECT_FALSE(stick());
}

TEST_F(BotBoss, AContactStamped299MsAgoIsASwing300IsNotUnlessTheStrikeBit) {
    const uint32_t tr = part("TrollBoss", 5, 0);
    struct Row {
        uint32_t ago;
        bool bit, at_him, parries;
    } rows[] = {{299, false, true, true}, {300, false, true, false}, {300, true, true, true},
                {299, false, false, false}, {5000, true, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ago);
        // Written for each row, so that a fresh stamp from the row before cannot keep the swing
        // going.
        coop_troll_box_t = static_cast<uint32_t>(now()) - r.ago;
        strike(tr, r.bit);
        target(tr, r.at_him ? me_ : p1_);
        troll();
        EXPECT_EQ(white(), r.parries);
        EXPECT_EQ(std::string(s_bot_why) == "troll: parrying its swing", r.parries);
    }
}

TEST_F(BotBoss, TheParryLinesAndTheStatusLine) {
    const uint32_t tr = part("TrollBoss", 5, 0);
    target(tr, me_);
    strike(tr, true);
    advance_ms(2001);
    LogLines log;
    troll();
    EXPECT_TRUE(log.has("[P2BOT] troll swings (at him, 5.0 away): parrying\n")) << log.text();
    EXPECT_TRUE(log.has("[P2BOT] troll " + hex_word(tr) + " state 1 hp 100, 5.0 away, swinging 1 at him: troll: "
                        "parrying its swing\n"))
        << log.text();
    LogLines again;
    // The clock has not moved and the swing is the same one, so neither the parry line nor the
    // status line may come again.
    troll();
    EXPECT_EQ(count_of(again.text(), "["), 0u) << "once per swing";
    // The end of the swing is seen by comparing with the poll before, so it takes a poll of its
    // own to write the line.
    strike(tr, false);
    target(tr, p1_);
    LogLines over;
    troll();
    EXPECT_TRUE(over.has("[P2BOT] troll's swing over: back at it\n"));
    // Without a brain there is no target to read, and the status line shows a dash in its place.
    wr32(tr + kBrain, 0);
    advance_ms(2001);
    LogLines none;
    troll();
    EXPECT_TRUE(none.has("swinging 0 at -: troll: attacking it\n")) << none.text();
}

TEST_F(BotBoss, AFreshSlotForgetsTheTrackedTentaclesAndTheirStrikePoints) {
    creature();
    const uint32_t t = stretched(0, 20, 0, 40);
    place(me_, 0, 28);
    boss();
    EXPECT_EQ(target_of(me_), t) << "hitting it";
    // The tentacle is still in state 9 and has not moved. Only what the slot remembered about it
    // is gone, so the fight can go to it but has no strike point to work out a goal for hitting.
    coop_slot_fresh(0);
    coop_p2 = me_;
    // The lock from the poll before is still in the brain and would otherwise look like a new one.
    wr32(rd32(me_ + kBrain) + kBrainTarget, 0);
    boss();
    EXPECT_EQ(last_.enemy, t) << "going to it";
    EXPECT_EQ(target_of(me_), 0u) << "no strike point of his own: nothing to hit";
}

}  // namespace VAVODO_TEST_FILE
