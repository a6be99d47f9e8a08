// The bot's ranged fight: when it declines, the game's target first, the
// scores of the other enemies, giving up an enemy the game will not lock;
// the shot's aim, hold, fire window, shot count and lines; the aiming test
// driver; a lock word that points nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "coop_combat_test.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_melee.h"
#include "mods/coop_combat/combat_state.h"
#include "runtime/guest_memory.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// The target word is reached in two steps: the word at kBrain in a character points to his brain,
// and kBrainTarget is an offset inside that brain. kSeen is a bit of the word at kFlags, not an
// offset.
constexpr uint32_t kFlags = 0x110, kSeen = 0x1000, kBrain = 0x494, kBrainTarget = 0x98;
// kAmmo is an offset to a 16-bit count, while kView is an absolute address that holds a pointer to
// the view.
constexpr uint32_t kAmmo = 0x304, kView = 0x0043B164;
using Pad = std::array<unsigned char, kBotPadBytes>;

// The fixture for both players' characters, one pad and one frame. The bot's hold, left-out enemy
// and shot count live outside it and carry over from call to call, so the order of calls and clock
// moves inside a test is part of what it checks.
class BotRanged : public CoopCombatTest {
protected:
    // The base class has to set up first, since the pair, the view and the clock are all laid on
    // top of it. A test then starts at 500 ms, outside the fire window (0 to 199 of each 700), so
    // nothing fires until the clock is moved.
    void SetUp() override {
        CoopCombatTest::SetUp();
        me_ = plant_bot_pair(p1_);
        wr16(me_ + kAmmo, 7);
        // Looking along (3, 4): the push along the ground x axis is (0.8, 0.6) of m.
        const uint32_t v = guest_ram(0x100);
        // The view runs from (2, 7) at 0x50 to (5, 11) at 0x40, a difference of (3, 4) and 5 long.
        // A full push of 20000 toward +x therefore reads 16000, 12000 on the stick, and one toward
        // +y has 16000 on its y axis.
        ImagePlanter().f32(v + 0x40, 5).f32(v + 0x44, 11).f32(v + 0x50, 2).f32(v + 0x54, 7).u32(kView, v);
        at(500);
    }
    // A seen enemy at (x, y) registered next, after `after` (0 nobody).
    uint32_t enemy(float x, float y, uint32_t after = 0, const char* name = "Orc") {
        // The last argument separates the sides in these tests: 3 for enemies, 2 for companions, 1
        // for a player.
        const uint32_t e = plant_character(x, y, 3);
        wr32(e + kFlags, kSeen | 0x11);
        const uint32_t text = guest_ram(32);
        // Each enemy gets a name buffer of its own, so a test can rewrite one name through the
        // pointer at 0x18 without renaming the others.
        ImagePlanter().cstr(text, name);
        wr32(e + 0x18, text);
        // This is the same brain word that lock() writes for the bot, but here in the enemy's
        // brain: whom the enemy is after.
        wr32(rd32(e + kBrain) + kBrainTarget, after);
        // The order of registration matters: on equal scores the earlier one wins.
        coop_chars[coop_nchars++] = e;
        return e;
    }
    // Stands in for the game's targeting. The word stays as written until the next lock(), so a
    // test that wants the lock gone has to write 0.
    void lock(uint32_t word) const { wr32(rd32(me_ + kBrain) + kBrainTarget, word); }
    // The clock at `ms` past a multiple of 7000 (a 700 ms fire window starts there).
    static void at(uint32_t ms) { now() = 700000 + ms; }
    static uint32_t ms() { return static_cast<uint32_t>(now()); }
    // The frame of a bot inside player 1's group circle.
    coop_bot_frame frame() const {
        // Zeroing leaves near, boss and centre_dist at 0, which lets the ranged fight run; a test
        // sets only the field it wants to refuse on. Positions are read at the call, so a
        // character moved between steps is seen where he now stands.
        coop_bot_frame f{};
        f.now = ms();
        f.p1 = p1_, f.me = me_;
        f.me_x = rdf(me_ + 0xF0), f.me_y = rdf(me_ + 0xF4);
        f.centre_x = 0, f.centre_y = 0, f.radius = 8;
        return f;
    }
    // One ranged step: the enemy chosen (0 when it declined).
    uint32_t step(coop_bot_frame f) {
        // The pad is emptied first so that whatever it holds afterwards came from this step. The
        // frame is copied to last_ because the step writes its choice, mode and distance into it
        // for the test to read.
        pad_.fill(0);
        last_ = f;
        const int took = coop_bot_ranged(&last_, pad_.data());
        // The return value and the chosen enemy must agree: a step that declines leaves enemy at
        // 0.
        EXPECT_EQ(took != 0, last_.enemy != 0);
        return took ? last_.enemy : 0;
    }
    uint32_t step() { return step(frame()); }
    // Returns whether the bot's lock is on the target, not whether a shot went off; fired() tells
    // that from the pad.
    int shoot(uint32_t target, int fire = 1) {
        pad_.fill(0);
        return coop_bot_shoot(pad_.data(), me_, target, fire);
    }
    bool fired() const { return coop_bot_pressed(pad_.data(), kBotA); }
    bool aimed() const { return pad_[kBotPadAnalog + kBotLeftTrigger] == 255; }

    uint32_t p1_ = 0, me_ = 0;
    Pad pad_{};
    coop_bot_frame last_{};
};

// --- when the ranged fight declines ---------------------------------------------------

TEST_F(BotRanged, ShootsWithinThirtyFiveUnits) {
    struct row {
        float x;
        bool shot;
    } rows[] = {{35.0f, true}, {35.1f, false}, {-35.0f, true}};
    for (const row& r : rows) {
        // Drops the enemy of the row before, which would otherwise remain a candidate.
        coop_nchars = 0;
        const uint32_t e = enemy(r.x, 0);
        EXPECT_EQ(step(), r.shot ? e : 0u) << r.x;
        if (r.shot) {
            EXPECT_EQ(last_.mode, 3u);
            // The distance is kept squared: 35 away gives 1225.
            EXPECT_FLOAT_EQ(last_.enemy_d2, r.x * r.x);
        }
    }
}

// The first row is the control, at the exact edge of the circle (8.0) and with a single arrow.
// Each later row changes what should make the step decline.
TEST_F(BotRanged, DeclinesNearAnEnemyInABossFightOutsideTheCircleOrWithoutAmmunition) {
    enemy(10, 0);
    struct row {
        const char* what;
        uint32_t near, boss;
        float centre_dist;
        uint16_t ammo;
        const char* switch_on;
        bool takes;
    } rows[] = {
        {"in the circle", 0, 0, 8.0f, 1, nullptr, true},
        {"an enemy near", 1, 0, 8.0f, 7, nullptr, false},
        {"a boss fight", 0, 1, 8.0f, 7, nullptr, false},
        {"outside the circle", 0, 0, 8.01f, 7, nullptr, false},
        {"no ammunition", 0, 0, 0, 0, nullptr, false},
        {"ammunition below 0", 0, 0, 0, 0xFFFF, nullptr, false},
        {"ammunition -32768", 0, 0, 0, 0x8000, nullptr, false},
        {"switched off", 0, 0, 0, 7, "MK_COOP_BOTNORANGED", false},
    };
    for (const row& r : rows) {
        // The count is the low half of this word. With 0 arrows the whole word is 0x00010000, so a
        // 32-bit read would find 65536 and shoot; 0xFFFF has to read as -1.
        wr32(me_ + kAmmo, 0x00010000u | r.ammo);  // the word above is not his
        // An empty value is enough to turn the switch on; nullptr takes it away again.
        if (r.switch_on) set_switch(r.switch_on, "");
        coop_bot_frame f = frame();
        f.near = r.near, f.boss = r.boss, f.centre_dist = r.centre_dist;
        EXPECT_EQ(step(f) != 0, r.takes) << r.what;
        if (!r.takes) {
            // Declining must leave the pad untouched, with no trigger held and no stick pushed.
            EXPECT_TRUE(std::all_of(pad_.begin(), pad_.end(), [](unsigned char b) { return b == 0; }));
        }
        if (r.switch_on) set_switch(r.switch_on, nullptr);
    }
}

// --- whom it shoots ---------------------------------------------------------------------

TEST_F(BotRanged, PrefersTheEnemyAfterAPlayerUnlessTheOtherIsLessThanHalfAsFar) {
    // The enemy after a player stands 10 away, so the other must be closer than 5: 4.9 wins, and
    // exactly 5.0 does not. Being after the bot counts the same as being after player 1.
    struct row {
        float other_x;
        bool after_bot;  // the first is after the bot, not player 1
        int want;        // 0 the one after a player, 1 the other
    } rows[] = {{4.9f, false, 1}, {5.0f, false, 0}, {6.0f, false, 0}, {4.9f, true, 1}, {5.0f, true, 0}};
    for (const row& r : rows) {
        coop_nchars = 0;
        const uint32_t after = enemy(0, -10, r.after_bot ? me_ : p1_);
        // The other enemy's target is neither player, so he has nothing but his distance in his
        // favour.
        const uint32_t other = enemy(r.other_x, 0, 0x12345678);
        EXPECT_EQ(step(), r.want ? other : after) << r.other_x << " after the bot " << r.after_bot;
    }
}

// Both stand 6 away and neither is after a player, so only the order of registration separates
// them.
TEST_F(BotRanged, OnATieTheEarlierEnemyWins) {
    const uint32_t first = enemy(0, 6);
    enemy(6, 0);
    EXPECT_EQ(step(), first);
}

TEST_F(BotRanged, TheGamesTargetIsShotThoughAnotherIsNearer) {
    // By score this one would win easily, 2 away and after player 1; the lock must outrank both.
    enemy(2, 0, p1_);
    const uint32_t far = enemy(30, 0);
    lock(far);
    EXPECT_EQ(step(), far);
    EXPECT_STREQ(s_bot_why, "ranged: the game's target for him");
}

// A lock gives an enemy priority but no exemption: each row breaks one condition on the locked
// target, and the choice must fall back to the ordinary candidate.
TEST_F(BotRanged, TheGamesTargetMustPassTheTests) {
    const uint32_t near = enemy(2, 0);
    struct row {
        const char* what;
        void (*spoil)(uint32_t target, uint32_t p1);
    } rows[] = {
        {"dead", [](uint32_t t, uint32_t) { wr32(t + 0x2FC, 0); }},
        {"a companion", [](uint32_t t, uint32_t) { wr32(t + 0x114, 2); }},
        {"unseen", [](uint32_t t, uint32_t) { wr32(t + kFlags, 0x11); }},
        {"too far", [](uint32_t t, uint32_t) { wrf(t + 0xF0, 35.1f); }},
        {"a boss part", [](uint32_t t, uint32_t) { ImagePlanter().cstr(rd32(t + 0x18), "Tentacle01"); }},
        {"not a character", [](uint32_t t, uint32_t) { wr32(t, 0x00174980); }},
    };
    for (const row& r : rows) {
        coop_nchars = 1;
        // Planted but not added to coop_chars, so this target can come up only through the lock
        // and near is the one registered candidate.
        const uint32_t t = plant_character(20, 0, 3);
        wr32(t + kFlags, kSeen);
        const uint32_t text = guest_ram(32);
        ImagePlanter().cstr(text, "Orc");
        wr32(t + 0x18, text);
        r.spoil(t, p1_);
        lock(t);
        EXPECT_EQ(step(), near) << r.what;
        // Checks the reason as well as the choice: near must have been picked by score, not as the
        // game's target.
        EXPECT_STRNE(s_bot_why, "ranged: the game's target for him") << r.what;
    }
    lock(p1_);
    EXPECT_EQ(step(), near) << "player 1 is never his enemy";
}

TEST_F(BotRanged, TellsWhyByWhereTheEnemyStands) {
    const uint32_t e = enemy(8, 0);
    EXPECT_EQ(step(), e);
    EXPECT_STREQ(s_bot_why, "ranged: the enemy is in the circle but not near him");
    // Moved just past the radius of 8. The bot stays inside the circle, so he still shoots and
    // only the reason changes.
    wrf(e + 0xF0, 8.01f);
    EXPECT_EQ(step(), e);
    EXPECT_STREQ(s_bot_why, "ranged: he is in the circle, the enemy out of it");
    EXPECT_EQ(s_bot_following, 0);
}

// --- giving up an enemy the game does not lock -------------------------------------------

TEST_F(BotRanged, AnEnemyUnlockedForMoreThanTwoSecondsIsLeftOutForFive) {
    const uint32_t e = enemy(10, 0);
    LogLines log;
    EXPECT_EQ(step(), e);
    // Exactly 2000 ms without a lock is still within the limit; the next millisecond passes it.
    now() += 2000;
    EXPECT_EQ(step(), e);
    EXPECT_EQ(count_of(log.text(), "left out"), 0u);
    LogLines log2;
    now() += 1;
    // The step that gives the enemy up still returns him. Leaving him out takes effect from the
    // following step.
    EXPECT_EQ(step(), e);
    EXPECT_TRUE(log2.has("[P2BOT] the game didn't lock " + hex_word(e) +
                         " in 2 s of aiming: left out of his shots for 5 s\n"));
    // The five seconds run from the giving up: at 4999 ms he is still out, at 5000 he is a
    // candidate again.
    now() += 4999;
    EXPECT_EQ(step(), 0u) << "left out";
    now() += 1;
    EXPECT_EQ(step(), e) << "back after 5000 ms";
}

TEST_F(BotRanged, ALockAtNineteenNinetyNineKeepsTheEnemy) {
    const uint32_t e = enemy(10, 0);
    EXPECT_EQ(step(), e);
    // A lock seen at 1999 ms restarts the count, so the limit now falls 2001 ms after this step
    // and not after the first aim.
    now() += 1999;
    lock(e);
    EXPECT_EQ(step(), e);
    lock(0);
    LogLines log;
    now() += 2;
    EXPECT_EQ(step(), e);
    EXPECT_FALSE(log.has("left out")) << "2001 ms since the first aim, 2 since the lock";
    // 2 + 1998 makes exactly 2000 ms since the lock, which still keeps him.
    now() += 1998;
    EXPECT_EQ(step(), e);
    EXPECT_FALSE(log.has("left out"));
    LogLines log2;
    now() += 1;
    EXPECT_EQ(step(), e);
    EXPECT_TRUE(log2.has("left out")) << "2001 ms since the lock";
}

// A bot remembers one left-out enemy at a time. Giving up b frees a after 2001 ms, well short of
// a's five seconds.
TEST_F(BotRanged, ASecondGiveUpReplacesTheFirst) {
    const uint32_t a = enemy(10, 0);
    EXPECT_EQ(step(), a);
    now() += 2001;
    EXPECT_EQ(step(), a);  // a left out
    const uint32_t b = enemy(12, 0);
    // With a left out the choice is b, though he is farther away, and his own two seconds start
    // here.
    EXPECT_EQ(step(), b);
    now() += 2001;
    EXPECT_EQ(step(), b);  // b left out, a back
    EXPECT_EQ(step(), a);
}

TEST_F(BotRanged, EachPlayerLeavesOutHisOwnEnemy) {
    const uint32_t e = enemy(10, 0);
    EXPECT_EQ(step(), e);
    now() += 2001;
    EXPECT_EQ(step(), e);  // left out by player 2
    EXPECT_EQ(step(), 0u);
    // Player 3, at the same spot with his own brain, has not given it up.
    const uint32_t other = plant_character(0, 0, 1);
    wr16(other + kAmmo, 7);
    take_by_hand(1, other);
    // The slot selects whose left-out enemy is looked up, and me_ must change with it because
    // frame() builds the bot from me_. Both are put back before player 2 is checked again.
    coop_slot_set(1);
    const uint32_t mine = me_;
    me_ = other;
    EXPECT_EQ(step(), e);
    coop_slot_set(0);
    me_ = mine;
    EXPECT_EQ(step(), 0u) << "player 2's still left out";
}

// --- the shot ---------------------------------------------------------------------------

TEST_F(BotRanged, TheShotHoldsTheTriggerAndPushesTheStickAlongTheShot) {
    const uint32_t e = enemy(10, 0);
    // Without a lock the shot still aims and pushes the stick; only the return value says the lock
    // is missing.
    EXPECT_EQ(shoot(e), 0);
    EXPECT_TRUE(aimed());
    EXPECT_EQ(coop_bot_aim_until, ms() + 250);
    EXPECT_EQ(coop_bot_stick_x(pad_.data()), 16000);
    EXPECT_EQ(coop_bot_stick_y(pad_.data()), 12000);
    // Closer than 0.001 the direction is taken as it is.
    wrf(e + 0xF0, 0.0005f);
    shoot(e);
    // A direction 0.0005 long is not stretched to full length: 20000 times 0.0005 is a push of 10,
    // about 8 of it on this axis. At 0.002 it is normalised and the full 16000 returns.
    EXPECT_LT(std::abs(coop_bot_stick_x(pad_.data())), 20);
    wrf(e + 0xF0, 0.002f);
    shoot(e);
    EXPECT_EQ(coop_bot_stick_x(pad_.data()), 16000);
    lock(e);
    EXPECT_EQ(shoot(e), 1) << "the lock";
}

TEST_F(BotRanged, FiresAfterFourHundredMsOfHoldInTheFirstTwoHundredOfEachSevenHundred) {
    const uint32_t e = enemy(10, 0);
    lock(e);
    struct row {
        uint32_t at;  // past the window's start
        bool fires;
    } rows[] = {
        {6799, false},          // the hold starts (6799 = 699 mod 700)
        {7000 + 100, false},    // held 301 ms
        {7000 + 198, false},    // held 399 ms
        {7000 + 199, true},     // held 400 ms, the window's last millisecond
        {7000 + 200, false},    // the window shut
        {7000 + 450, false},
        {7000 + 699, false},
        {7000 + 700, true},     // the next window
        {7000 + 1101, false},   // 401 ms without a call: a new hold
        {7000 + 1400, false},   // held 299 ms
        {7000 + 1501, true},    // held 400 ms (1501 = 101 mod 700)
    };
    // The rows share one running hold, so they can't be reordered. At 1101 the window is shut
    // anyway (401 mod 700); the new hold shows at 1400, where a window opens but only 299 ms have
    // been held.
    for (const row& r : rows) {
        at(r.at);
        shoot(e);
        EXPECT_EQ(fired(), r.fires) << r.at;
        EXPECT_TRUE(aimed());
    }
    // 102 ms into a window, held 401 ms and locked: everything allows a shot except the fire
    // argument.
    at(7000 + 1502);
    shoot(e, 0);
    EXPECT_FALSE(fired()) << "asked not to fire";
    lock(p1_);
    at(7000 + 1503);
    EXPECT_EQ(shoot(e), 0);
    EXPECT_FALSE(fired()) << "the game's target is another";
}

TEST_F(BotRanged, ANewTargetStartsANewHold) {
    const uint32_t a = enemy(10, 0), b = enemy(12, 0);
    lock(a);
    // Builds up 600 ms of hold on b. If that carried over to a, the call at 7700, which opens a
    // window, would fire.
    for (uint32_t t : {7000u, 7300u, 7600u}) {
        at(t);
        shoot(b);
    }
    at(7700);
    shoot(a);
    EXPECT_FALSE(fired()) << "a window, the lock, but a hold on a of 0 ms";
    at(8000);
    shoot(a);
    // 400 ms after the last call, a gap that still keeps the hold; 401 would start a new one. 8400
    // also opens a window.
    at(8400);
    shoot(a);
    EXPECT_TRUE(fired()) << "held on a for 700 ms";
}

TEST_F(BotRanged, CountsShotsAtLeastThreeHundredOneApartAndLogsEveryEighth) {
    const uint32_t e = enemy(10, 0);
    lock(e);
    LogLines log;
    uint32_t t = 1000;
    for (int i = 0; i < 17; i++) {
        at(t);
        pad_.fill(0);
        // With fire at 0 the shot doesn't press A itself, so what is counted here is a press
        // already on the pad.
        coop_bot_press(pad_.data(), kBotA);  // pressed by the caller
        coop_bot_shoot(pad_.data(), me_, e, 0);
        // This press must not move the mark the spacing is measured from: the next one comes 1 ms
        // later and counts, being 301 ms after the last counted shot.
        at(t + 300);  // too soon to count again
        pad_.fill(0);
        coop_bot_press(pad_.data(), kBotA);
        coop_bot_shoot(pad_.data(), me_, e, 0);
        // Set at the end of the pass, so the 0 written when i is 8 applies to the next pass, shot
        // 10. That is why shot 9 still reports 9 of 9 and shot 17 reports 16.
        lock(i == 8 ? 0 : e);  // shot 10 without the lock
        t += 301;
    }
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[P2BOT] shots "), 3u) << text;
    EXPECT_TRUE(log.has("[P2BOT] shots 1, 1 of them with his lock on the enemy\n"));
    EXPECT_TRUE(log.has("[P2BOT] shots 9, 9 of them with his lock on the enemy\n"));
    EXPECT_TRUE(log.has("[P2BOT] shots 17, 16 of them with his lock on the enemy\n")) << text;
}

TEST_F(BotRanged, TheAimingLineEveryQuarterSecondWithTheSwitch) {
    const uint32_t e = enemy(10, 0), other = enemy(0, 5, 0, "Goblin");
    LogLines quiet;
    shoot(e);  // at 500: the hold starts
    EXPECT_FALSE(quiet.has("[AIMTGT]")) << "without the switch";
    set_switch("MK_COOP_AIMTGTLOG", "");
    LogLines log;
    // The hold began at 500, before the switch was on, so 900 reads as 400 ms. 1149 is 249 ms
    // after that line and prints nothing; 1150 prints. The last word points nowhere, so it is
    // called another target with no name after it.
    const struct row {
        uint32_t at, word;
    } rows[] = {{900, e}, {1149, other}, {1150, other}, {1400, 0}, {1650, 0xFFFFFFF0u}};
    for (const row& r : rows) {
        at(r.at);
        lock(r.word);
        shoot(e);
    }
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[AIMTGT] "), 4u) << text;
    const std::string head = "[AIMTGT] aiming at " + hex_word(e) + " (10.0 away), LT for ";
    EXPECT_TRUE(log.has(head + "400 ms | his target " + hex_word(e) + " (the aimed one)\n")) << text;
    EXPECT_TRUE(log.has(head + "650 ms | his target " + hex_word(other) + " (another)Goblin\n")) << text;
    EXPECT_TRUE(log.has(head + "900 ms | his target 00000000 (none)\n")) << text;
    EXPECT_TRUE(log.has(head + "1150 ms | his target FFFFFFF0 (another)\n")) << text;
}

// A lock word pointing outside guest memory is no lock: the bot aims at its
// enemy but never fires, and nothing is read through the word.
TEST_F(BotRanged, ALockWordOutsideGuestMemoryIsNoLock) {
    const uint32_t e = enemy(10, 0);
    lock(0xFFFFFFF0u);
    for (uint32_t t = 0; t <= 2000; t += 50) {  // then the game has not locked it for too long
        at(t);
        EXPECT_EQ(step(), e) << t;
        EXPECT_TRUE(aimed());
        // 700 to 850 and 1400 to 1550 lie in fire windows with the hold long enough, so it is the
        // lock alone that keeps A up there.
        EXPECT_FALSE(fired()) << t;
    }
}

TEST_F(BotRanged, AShooterWithoutABrainAimsButNeverFires) {
    const uint32_t e = enemy(10, 0);
    // A null brain, one near the top of the address range, and one below 0x10000 whose target word
    // would lie at 0x10088. Each must count as no lock.
    for (const uint32_t brain : {0u, 0xFFFFFF00u, 0x0000FFF0u}) {
        wr32(me_ + kBrain, brain);
        for (uint32_t t : {7000u, 7300u, 7700u}) {  // a hold of 700 ms, the last in a window
            at(t);
            EXPECT_EQ(shoot(e), 0) << std::hex << brain;
            EXPECT_TRUE(aimed());
            EXPECT_FALSE(fired());
        }
    }
}

// --- the aiming test driver -------------------------------------------------------------

TEST_F(BotRanged, TheAimTestAimsAtTheLastCreatureObjectThreeSecondsInSix) {
    set_switch("MK_COOP_P2AIMTEST", "1");
    enemy(3, 0, 0, "DeepcoilObj1");
    // Registered after the first object and before the Orc, so the choice has to go by name as
    // well as by order.
    const uint32_t last = enemy(0, 7, 0, "DeepcoilObj2");
    enemy(4, 0);
    // With the lock on, the call returns 1 while it aims. The return value follows the lock and
    // coop_p2aim_on follows the aiming; the npc test has them differ.
    lock(last);
    struct row {
        uint32_t at;
        int32_t on;
    } rows[] = {{2999, 0}, {3000, 1}, {5999, 1}, {6000, 0}};
    // The phase comes from the clock passed in, not from now(): 2999 is in the first three
    // seconds, 3000 to 5999 in the second, and 6000 starts over.
    for (const row& r : rows) {
        pad_.fill(0);
        at(7000 + 700 + 199);  // a fire window, were it asked to fire
        EXPECT_EQ(coop_bot_aimtest(pad_.data(), r.at, p1_, me_), r.on) << r.at;
        EXPECT_EQ(coop_p2aim_on, r.on);
        EXPECT_EQ(aimed(), r.on == 1);
        EXPECT_FALSE(fired());
        if (r.on) {
            // Aiming at the first object, along x, would give 12000 on this axis.
            EXPECT_EQ(coop_bot_stick_y(pad_.data()), 16000) << "along y: at the last one";
        }
    }
}

TEST_F(BotRanged, TheAimTestFiresWithFire) {
    set_switch("MK_COOP_P2AIMTEST", "fire");
    const uint32_t target = enemy(3, 0, 0, "DeepcoilObj1");
    lock(target);
    // Starts the hold 400 ms before the second call, which falls 100 ms into a window. The clock
    // passed in stays at 3000, so both calls are in the aiming half.
    at(7000 + 400);
    coop_bot_aimtest(pad_.data(), 3000, p1_, me_);
    at(7000 + 700 + 100);
    pad_.fill(0);
    EXPECT_EQ(coop_bot_aimtest(pad_.data(), 3000, p1_, me_), 1);
    EXPECT_TRUE(fired());
}

TEST_F(BotRanged, TheNpcAimTestTakesTheFarthestCompanionWithinTwentyFive) {
    set_switch("MK_COOP_P2AIMTEST", "npc");
    enemy(3, 0, 0, "DeepcoilObj1");
    const uint32_t near = plant_character(10, 0, 2);
    coop_chars[coop_nchars++] = near;
    // Exactly 25 away is already out of range, so the one at 10 is taken until this one moves to
    // 24.9.
    const uint32_t edge = plant_character(0, 25, 2);
    coop_chars[coop_nchars++] = edge;
    coop_chars[coop_nchars++] = p1_;
    // 0 because nothing is locked, though he is aiming, as coop_p2aim_on shows.
    EXPECT_EQ(coop_bot_aimtest(pad_.data(), 3000, p1_, me_), 0);
    EXPECT_EQ(coop_p2aim_on, 1);
    EXPECT_EQ(coop_bot_stick_x(pad_.data()), 16000) << "at the one 10 away";
    wrf(edge + 0xF4, 24.9f);
    pad_.fill(0);
    coop_bot_aimtest(pad_.data(), 3000, p1_, me_);
    EXPECT_EQ(coop_bot_stick_y(pad_.data()), 16000) << "at the one 24.9 away";
}

TEST_F(BotRanged, TheNpcAimTestWithoutACompanionAimsAtNothing) {
    set_switch("MK_COOP_P2AIMTEST", "npc");
    // Set beforehand so that the 0 afterwards proves the call cleared it rather than left it
    // alone.
    coop_p2aim_on = 1;
    EXPECT_EQ(coop_bot_aimtest(pad_.data(), 3000, p1_, me_), 0);
    EXPECT_EQ(coop_p2aim_on, 0) << "no character registered";
    enemy(3, 0, 0, "DeepcoilObj1");
    // A companion at exactly 25 and a creature object at 3: neither may be aimed at in this mode.
    const uint32_t far = plant_character(25, 0, 2);
    coop_chars[coop_nchars++] = far;
    coop_p2aim_on = 1;
    pad_.fill(0);
    EXPECT_EQ(coop_bot_aimtest(pad_.data(), 3000, p1_, me_), 0);
    EXPECT_EQ(coop_p2aim_on, 0);
    EXPECT_FALSE(aimed());
}

}  // namespace VAVODO_TEST_FILE
