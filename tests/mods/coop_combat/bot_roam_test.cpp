// Torch duty and roaming: when each takes the pad, the duty's lines, its
// 20 s give-up and rest, the held-up check, the strikes at the fire, the
// missing fire object; roaming's boss exception, the nearest enemy it
// fights, the beat of parries and the wander legs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bot_frame_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_melee.h"
#include "runtime/guest_math.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// The live player's effect word 4 (nonzero while his torch burns), read from
// guest memory while the game's player word names the bot.
constexpr uint32_t kTorchWord = 0x0043B22C + 16;

// The fixture puts the bot in the game's player word with his torch word at zero, on the torch
// level, so a test only has to plant a fire for the duty to start.
class BotTorch : public BotFrameTest {
protected:
    void SetUp() override {
        BotFrameTest::SetUp();
        // The torch word belongs to whichever character the player word names, so the bot has to
        // be named here before his torch can be read from it.
        wr32(kPlayer, bot_);
        wr32(kTorchWord, 0);
        coop_on_crowhill = 1;
    }
    void TearDown() override {
        wr32(kTorchWord, 0);
        wr32(kPlayer, 0);
        BotFrameTest::TearDown();
    }
    // The defaults are what the duty accepts as a fire: the exact name propObj with role 7. The
    // object is appended to coop_wobjs, the list the duty searches, and its address is returned.
    uint32_t plant_fire(float x, float y, const char* name = "propObj", uint32_t role = 7) {
        WeaponPlan plan;
        plan.name = name;
        const uint32_t o = plant_weapon_object(plan);
        wr32(o + 0x114, role);
        put(o, x, y);
        coop_wobjs[coop_nwobjs++] = o;
        return o;
    }
    static void torch_burns(bool on) { wr32(kTorchWord, on ? 0x40u : 0u); }
    // The frame is built anew and the pad cleared for each poll, so a button or stick seen
    // afterwards comes from this poll alone. A result of 1 means that the duty took the pad, 0
    // that it left it.
    int poll() {
        coop_bot_frame f = frame();
        return coop_bot_torch(&f, cleared_pad());
    }
};

TEST_F(BotTorch, OnlyOnTheTorchLevelWithTheTorchOut) {
    plant_fire(0, 0);
    put(bot_, 10, 0);
    coop_on_crowhill = 0;
    EXPECT_EQ(poll(), 0) << "another level";
    coop_on_crowhill = 1;
    set_switch("MK_COOP_BOTNOTORCH", "1");
    EXPECT_EQ(poll(), 0) << "MK_COOP_BOTNOTORCH";
    set_switch("MK_COOP_BOTNOTORCH", nullptr);
    torch_burns(true);
    EXPECT_EQ(poll(), 0) << "the torch burns";
    EXPECT_TRUE(pad_all_zero());
    torch_burns(false);
    EXPECT_EQ(poll(), 1);
}

// The bot stands at (10, 3) and the fire at (-2, 3), hence 12.0 away in the line. Each full line
// is counted along with its bare beginning, so a second line with other numbers would fail the
// test too.
TEST_F(BotTorch, OneLineToTheFireAndOneWhenLit) {
    plant_fire(-2, 3);
    put(bot_, 10, 3);
    LogLines log;
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(poll(), 1);
        advance_ms(100);
    }
    // Five polls 100 ms apart and this 1000 ms make 1500 ms since the duty began, the 1.5 s of the
    // lit line.
    advance_ms(1000);
    torch_burns(true);
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(count_of(log.text(), "[P2BOT] torch out: to the fire (-2.0 3.0, 12.0 away)\n"), 1u) << log.text();
    EXPECT_EQ(count_of(log.text(), "[P2BOT] torch out: to the fire"), 1u);
    EXPECT_EQ(count_of(log.text(), "[P2BOT] torch lit (1.5 s at it): back to the fight\n"), 1u) << log.text();
    EXPECT_EQ(count_of(log.text(), "[P2BOT] torch lit"), 1u);
}

// The limit itself still counts as trying: 20000 ms passes and 20001 ms gives up. The rest is
// measured from the moment of giving up, not from the start of the duty, so the new duty begins at
// t0 + 40001.
TEST_F(BotTorch, GivesUpAfterMoreThan20sAndRests20s) {
    plant_fire(0, 0);
    put(bot_, 12, 0);
    LogLines log;
    const uint64_t t0 = now();
    EXPECT_EQ(poll(), 1);
    now() = t0 + 20000;
    EXPECT_EQ(poll(), 1) << "20000 ms: still at it";
    now() = t0 + 20001;
    EXPECT_EQ(poll(), 0) << "20001 ms: gives up";
    now() = t0 + 20001 + 19999;
    EXPECT_EQ(poll(), 0) << "resting";
    now() = t0 + 20001 + 20000;
    EXPECT_EQ(poll(), 1) << "a new duty";
    EXPECT_EQ(count_of(log.text(), "[P2BOT] torch: no light in 20 s at the fire, left for 20 s\n"), 1u) << log.text();
    EXPECT_EQ(count_of(log.text(), "[P2BOT] torch out: to the fire"), 2u) << "the first duty and the new one";
}

TEST_F(BotTorch, HeldUpWithoutGaining03EveryCheck) {
    plant_fire(0, 0);
    struct Step {
        uint32_t after;
        float at;
        bool held;
    };
    // The first check has nothing to compare with; each later one needs
    // 0.3 units gained since the last.
    const std::vector<Step> steps = {{0, 10, false}, {1500, 10, false}, {1500, 9.9f, true}, {1500, 9.5f, false},
                                     {1499, 6.0f, false}, {1, 9.1f, false}, {1500, 9.0f, true}, {1500, 6.79f, false}};
    put(bot_, 10, 0);
    LogLines log;
    int turned = 0;
    for (const Step& s : steps) {
        advance_ms(s.after);
        // He is always put on the +x axis from the fire, so any stick y comes from the turned
        // approach point and not from his own place.
        put(bot_, s.at, 0);
        poll();
        turned += s.held ? 1 : 0;
        // Nearer than 6.8 he faces the fire instead of walking to the approach point, so the turn
        // no longer shows in the stick.
        if (s.at >= 6.8f) {
            // The approach point 4 out from the fire, turned 0.87 rad
            // counter-clockwise round it at each held-up check.
            if (turned == 0) {
                // With no turn the point is (4, 0), straight ahead of him. One turn of 0.87 rad
                // moves it to about (2.6, 3.1) and two to about (-0.7, 3.9), so stick y is
                // positive after either.
                EXPECT_EQ(stick_y(), 0);
            } else {
                EXPECT_GT(stick_y(), 0);
            }
        }
    }
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[P2BOT] torch: held up 9.9 from the fire, going round it\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "[P2BOT] torch: held up 9.0 from the fire, going round it\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "going round it"), 2u) << text;
}

// 60000 and 61200 are multiples of 1200, so the cases test both ends of the 300 ms strike and the
// start of the next one.
TEST_F(BotTorch, StrikesYAtTheFireForTheFirst300MsOfEach1200) {
    plant_fire(0, 0);
    struct Case {
        float at;
        uint64_t clock;
        bool y;
    };
    // The last case is only 2 ms into a strike window, so it is the distance of 8.0 alone that
    // keeps Y up. All the cases span 1202 ms, too short for a held-up check to turn the approach
    // point.
    const std::vector<Case> cases = {
        {6.0f, 60000, true},  {6.0f, 60299, true},  {6.0f, 60300, false}, {6.0f, 61199, false},
        {6.0f, 61200, true},  {6.79f, 61201, true}, {8.0f, 61202, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.clock);
        now() = k.clock;
        put(bot_, k.at, 0);
        EXPECT_EQ(poll(), 1);
        EXPECT_EQ(coop_bot_pressed(pad_, kBotY), k.y ? 1 : 0);
        if (k.at < 6.8f) {
            EXPECT_EQ(stick_x(), -6000) << "facing the fire";
            EXPECT_EQ(stick_y(), 0);
        } else {
            EXPECT_EQ(stick_x(), -32767) << "walking to the point 4 out";
        }
    }
}

// Neither a wrong role nor a longer name that merely begins with propObj makes a fire. The
// missing-fire line is logged once for each player slot and level, which gives three here: slot 0,
// slot 1, and slot 0 again on the new level.
TEST_F(BotTorch, NoFireObjectNoDuty) {
    put(bot_, 10, 0);
    plant_fire(5, 5, "propObj", 3);  // not a level object
    plant_fire(6, 6, "propObj2");    // another name
    // Entries that are no usable object address must be passed over without being read through.
    coop_wobjs[coop_nwobjs++] = 0;
    coop_wobjs[coop_nwobjs++] = 0xFFFF;
    coop_wobjs[coop_nwobjs++] = 0x88000000u;
    coop_wobjs[coop_nwobjs++] = 0x10000000u;
    LogLines log;
    EXPECT_EQ(poll(), 0);
    advance_ms(3000);
    EXPECT_EQ(poll(), 0);
    EXPECT_TRUE(pad_all_zero());
    // The slot is switched first because coop_p2 then stands for that slot's player; set before
    // the switch, it would not name the bot for slot 1.
    coop_slot_set(1);  // another player: his own line
    coop_p2 = bot_;
    EXPECT_EQ(poll(), 0);
    coop_slot_set(0);
    coop_level_n += 1;  // a new level: the line again
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(count_of(log.text(), "[P2BOT] torch out: no fire object in the level\n"), 3u) << log.text();
    EXPECT_EQ(count_of(log.text(), "to the fire"), 0u);

    // Having found no fire earlier does not stop the search, so an object added later is picked up
    // on the next poll. The bot is still at (10, 0), hence 14.0 away.
    plant_fire(-4, 0);  // registered later: the duty starts
    LogLines later;
    EXPECT_EQ(poll(), 1);
    EXPECT_EQ(count_of(later.text(), "[P2BOT] torch out: to the fire (-4.0 0.0, 14.0 away)\n"), 1u) << later.text();
    EXPECT_EQ(count_of(later.text(), "no fire object"), 0u);
}

// Roaming needs player 1 down, so the fixture sets that flag for every test and clears it again
// before the base teardown. The tests that plant no enemy see the bot wander.
class BotRoam : public BotFrameTest {
protected:
    void SetUp() override {
        BotFrameTest::SetUp();
        coop_down[0] = 1;
    }
    void TearDown() override {
        coop_down[0] = 0;
        BotFrameTest::TearDown();
    }
    int poll() {
        coop_bot_frame f = frame();
        return coop_bot_roam(&f, cleared_pad());
    }
    // A registered character with a name (its label) and the seen flag.
    uint32_t plant_named(float x, float y, const char* name, uint32_t role = 3, uint32_t state = 0) {
        // The character starts out as a seen enemy in the given state. Its address is returned so
        // that a test can overwrite the flags, health or place afterwards.
        const uint32_t c = plant_character(x, y, role);
        const uint32_t text = guest_ram(64);
        ImagePlanter().cstr(text, name);
        wr32(c + 0x18, text);
        wr32(c + 0x110, 0x1000u);
        wr32(c + 0x408, state);
        coop_chars[coop_nchars++] = c;
        return c;
    }
};

TEST_F(BotRoam, OnlyWhilePlayer1IsDown) {
    coop_down[0] = 0;
    EXPECT_EQ(poll(), 0);
    coop_down[0] = 1;
    set_switch("MK_COOP_BOTNOROAM", "1");
    EXPECT_EQ(poll(), 0);
    set_switch("MK_COOP_BOTNOROAM", nullptr);
    // No enemy is planted, yet roaming takes the pad: wandering counts as taking it.
    EXPECT_EQ(poll(), 1);
}

// The distance of 60 is inclusive and is measured to the deep one. The active part stands at (100,
// 100), about 141 away, and still counts.
TEST_F(BotRoam, AnActiveBossWithTheDeepOneWithin60LeavesItToTheBossFight) {
    struct Case {
        const char* what;
        float deep_at;
        uint32_t active_state;
        int32_t deep_health;
        int taken;
    };
    const std::vector<Case> cases = {
        {"deep one at 60, a part active", 60.0f, 5, 100, 0},
        {"deep one at 60.1", 60.1f, 5, 100, 1},
        {"no part active", 10.0f, 0, 100, 1},
        {"the deep one dead", 10.0f, 5, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Emptying the list drops the characters of the case before, which would otherwise decide
        // this one as well.
        coop_nchars = 0;
        const uint32_t deep = plant_named(k.deep_at, 0, "DeepcoilObj", 3, 0);
        wr32(deep + 0x2FC, static_cast<uint32_t>(k.deep_health));
        plant_named(100, 100, "Tentacle07", 3, k.active_state);
        EXPECT_EQ(poll(), k.taken);
    }
}

// The parry holds white for 500 ms from its late time: with late 57 that is 57 to 556 of the 1600
// ms beat.
TEST_F(BotRoam, WalksOnlyFartherThan46AndParriesByTheBeat) {
    // The first draw from the seed 777: act 0 (parry), late 57.
    const uint32_t e = plant_named(4.7f, 0, "Grunt");
    // These times lie inside the window the parry would have, so only the distance of 4.7 keeps
    // white up. Beat 40 below still gets the first draw, so walking through beat 39 used none.
    for (uint32_t t : {57u, 300u, 556u}) {
        now() = 1600 * 39 + t;
        EXPECT_EQ(poll(), 1);
        EXPECT_FALSE(coop_bot_pressed(pad_, kBotWhite)) << "4.7: only walks";
        EXPECT_EQ(stick_x(), 9000) << "beside it: facing it";
    }
    put(e, 4.6f, 0);
    struct Case {
        uint32_t in_beat;
        bool white;
    };
    // The four polls share one beat and must all see the same draw; a fresh draw at each poll
    // would move the window.
    for (const Case& k : {Case{56, false}, Case{57, true}, Case{556, true}, Case{557, false}}) {
        SCOPED_TRACE(k.in_beat);
        now() = 1600 * 40 + k.in_beat;
        poll();
        EXPECT_EQ(coop_bot_pressed(pad_, kBotWhite), k.white ? 1 : 0);
    }
}

// The two candidates stand on opposite sides along y, so the sign of stick y tells which was
// chosen. The other one is nearer, so whenever the farther one wins, the other has been ruled out.
TEST_F(BotRoam, FightsTheNearestSeenEnemyWithin30) {
    struct Other {
        const char* name;
        uint32_t flags, role;
        int32_t health;
        bool listed;           // on the give-up list
        int32_t left_out_for;  // its until - now
    };
    struct Case {
        const char* what;
        Other other;  // 15 units off along -y, nearer than the one 20 along +y
        bool other_chosen;
    };
    // Flag 0x1000 is the seen one and 0x200000 rules a character out, even when seen: 0x201000 has
    // both. 0xFFDFFFFF has every bit but 0x200000, so no other flag may matter.
    const std::vector<Case> cases = {
        {"the nearest", {"Grunt", 0x1000, 3, 100, false, 0}, true},
        {"a chain of the troll", {"TrollChain01", 0x1000, 3, 100, false, 0}, false},
        {"unseen", {"Grunt", 0x0, 3, 100, false, 0}, false},
        {"out of play", {"Grunt", 0x201000, 3, 100, false, 0}, false},
        {"seen among other flags", {"Grunt", 0xFFDFFFFF, 3, 100, false, 0}, true},
        {"dead", {"Grunt", 0x1000, 3, 0, false, 0}, false},
        {"a companion", {"Grunt", 0x1000, 2, 100, false, 0}, false},
        {"given up on for 1 ms more", {"Grunt", 0x1000, 3, 100, true, 1}, false},
        {"its time come", {"Grunt", 0x1000, 3, 100, true, 0}, true},
        {"its time past", {"Grunt", 0x1000, 3, 100, true, -1}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_nchars = 0;
        coop_chars[coop_nchars++] = 0;
        coop_chars[coop_nchars++] = 0xFFFF;
        coop_chars[coop_nchars++] = 0x88000000u;
        coop_chars[coop_nchars++] = 0x10000000u;  // nothing mapped there
        // The players are in the list as well. The bot is at no distance from himself and would be
        // the nearest if he were not passed over.
        coop_chars[coop_nchars++] = p1_;
        coop_chars[coop_nchars++] = bot_;
        plant_named(0, 20, "Grunt");
        const uint32_t other = plant_named(0, -15, k.other.name, k.other.role);
        wr32(other + 0x110, k.other.flags);
        wr32(other + 0x2FC, static_cast<uint32_t>(k.other.health));
        for (int i = 0; i < kCoopBotUnreach; i++) coop_bot_unreach_e[i] = coop_bot_unreach_until[i] = 0;
        advance_ms(1000);
        if (k.other.listed) {
            // Entry 3 is used with the ones before it empty, so the search must not stop at the
            // first empty entry.
            coop_bot_unreach_e[3] = other;
            // The sum is unsigned, so -1 wraps round to 1 ms before now. An enemy is left out only
            // while its time is still ahead; at that very time it may be chosen again.
            coop_bot_unreach_until[3] = static_cast<uint32_t>(now()) + static_cast<uint32_t>(k.other.left_out_for);
        }
        EXPECT_EQ(poll(), 1);
        EXPECT_EQ(stick_x(), 0);
        EXPECT_EQ(stick_y() < 0, k.other_chosen);
        EXPECT_EQ(stick_y() > 0, !k.other_chosen);
    }
}

// The limit is exclusive: at 30 he wanders and at 29.9 he fights. The first leg leads towards +y
// and the enemy stands at -y, so the two cannot be mistaken for each other.
TEST_F(BotRoam, ThirtyUnitsIsTooFar) {
    const uint32_t e = plant_named(0, -30, "Grunt");
    LogLines log;
    poll();
    EXPECT_GT(stick_y(), 0) << "wandering: the first leg at 2.52 rad";
    put(e, 0, -29.9f);
    advance_ms(2001);
    poll();
    EXPECT_EQ(stick_y(), -32767);
    EXPECT_EQ(count_of(log.text(), "[P2BOT] player 1 down: roaming, no enemy within 30 units: walking\n"), 1u)
        << log.text();
    EXPECT_EQ(count_of(log.text(), "[P2BOT] player 1 down: roaming, parrying the nearest enemy\n"), 1u) << log.text();
}

// One poll in each of three successive beats takes one act from each. The parry is polled at 57
// because white is not yet down at the start of its beat.
TEST_F(BotRoam, ActsByTheBeat) {
    // The seed 777's draws: act 0 (parry) late 57, act 5 (attack), act 14 (nothing).
    plant_named(3.0f, 0, "Grunt");
    const uint32_t beat = 1600 * 50;
    now() = beat + 57;
    poll();
    EXPECT_TRUE(coop_bot_pressed(pad_, kBotWhite));
    now() = beat + 1600;
    poll();
    EXPECT_FALSE(coop_bot_pressed(pad_, kBotWhite));
    EXPECT_TRUE(coop_bot_pressed(pad_, kBotA) || coop_bot_pressed(pad_, kBotX) || coop_bot_pressed(pad_, kBotY))
        << "beside it: an attack";
    now() = beat + 3200;
    poll();
    for (int b : {kBotA, kBotX, kBotY, kBotWhite}) EXPECT_FALSE(coop_bot_pressed(pad_, b)) << b;
}

// A leg ends when more than 4000 ms have passed or when he is within 1.5 of its end, whichever
// comes first.
TEST_F(BotRoam, WandersIn10UnitLegs) {
    // The seed 777's draws: 252, 50, 73 hundredths of a radian.
    LogLines log;
    const uint64_t t0 = now();
    poll();
    EXPECT_LT(stick_x(), 0) << "2.52 rad";
    EXPECT_GT(stick_y(), 0);
    const int16_t first_x = stick_x();
    now() = t0 + 4000;
    poll();
    // He has not moved, so the same leg must give exactly the same stick.
    EXPECT_EQ(stick_x(), first_x) << "the same leg for 4000 ms";
    now() = t0 + 4001;
    poll();
    EXPECT_GT(stick_x(), 0) << "a new leg: 0.5 rad";
    EXPECT_GT(stick_y(), 0);
    // The second leg starts from where he stands, still the origin, so its end is 10 units out at
    // 0.5 rad, about (8.8, 4.8).
    const float end_x = 0.0f + 10.0f * static_cast<float>(rc_cos(0.5f));
    const float end_y = 0.0f + 10.0f * static_cast<float>(rc_sin(0.5f));
    // The clock moves by only 1 ms from here on, so the leg can end by his place alone and not by
    // time. Standing past the end in x makes the stick point back while the leg lasts.
    now() = t0 + 4002;
    put(bot_, end_x + 1.6f, end_y);
    poll();
    EXPECT_LT(stick_x(), 0) << "1.6 off the leg's end: still to it";
    now() = t0 + 4003;
    put(bot_, end_x + 1.4f, end_y);
    poll();
    EXPECT_GT(stick_x(), 0) << "within 1.5: the next leg, 0.73 rad";
    EXPECT_GT(stick_y(), 0);
    // Five polls and three legs give two lines, so the line follows neither the polls nor the
    // legs.
    EXPECT_EQ(count_of(log.text(), "[P2BOT] player 1 down: roaming, no enemy within 30 units: walking\n"), 2u)
        << log.text();
}

}  // namespace VAVODO_TEST_FILE
