// The method hooks' frames: each post closes the frame its own pre opened.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "mods/coop/blow.h"
#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/versus/vs_state.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::Blow;
using vavodo_test::CoopTest;
using vavodo_test::LogLines;

// Drives the pre and post hooks, either directly or through a blow landed by the game's method,
// and checks the effect in guest memory, counters and log. Each pre opens a frame on a stack whose
// depth is coop_p1d, and a post closes the top one, so a test has to close what it opens. This
// plain fixture serves the tests of the hooks alone; the second adds two living heroes, so that
// what the hooks make of a blow can be read from the victim's health.
class CoopHooks : public CoopTest {};

// Clone mode with two players: player 1 in the guest's player words, player
// 2 taken over by hand, both able to take a blow through the game's method.
class CoopBlows : public CoopTest {
protected:
    static constexpr uint32_t kClassTable = 0x00174400;  // a class table of the hero's kind

    // blow_ has to exist before hero(), which prepares each character through it. The player words
    // then name player 1 and his body, so a test can see whether they are put back after a blow on
    // player 2.
    void SetUp() override {
        CoopTest::SetUp();
        blow_.emplace();  // after the set-up, which clears every fake
        set_coop_mode(3);
        set_players(2);
        p1_ = hero(100, 100);
        p2_ = hero(100, 100);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        wr32(kComponent, rd32(p1_ + 0x494));
        take_by_hand(0, p2_);
    }
    void TearDown() override {
        blow_.reset();
        CoopTest::TearDown();
    }
    uint32_t hero(int32_t health, int32_t maximum) {
        character_plan plan;
        plan.health = health;
        plan.maximum = maximum;
        plan.role = 1;
        const uint32_t c = plant_character(plan);
        blow_->prepare(c, kClassTable);
        return c;
    }
    static int32_t health(uint32_t c) { return static_cast<int32_t>(rd32(c + 0x2FC)); }
    static void set_health(uint32_t c, int32_t h, int32_t maximum) {
        wr32(c + 0x2FC, static_cast<uint32_t>(h));
        wr32(c + 0x300, static_cast<uint32_t>(maximum));
    }
    std::optional<Blow> blow_;
    uint32_t p1_ = 0, p2_ = 0;
};

TEST_F(CoopBlows, TheGuardTurnsTheGamesBlowIntoTheCoopBlow) {
    // The amount is scaled and rounded first: 50 x 0.75 = 37.5 becomes 38 and 50 x 1.75 = 87.5
    // becomes 88, leaving 62 and 12 of 100. At difficulty 1 the 50 exceeds a health of 30, so
    // player 2 stops at 1 and is down instead of dead.
    struct Case {
        const char* name;
        const char* difficulty;
        bool on_p2, p2_down;
        // On Impossible with a maximum of 200, half is 100 and the loss is the larger of the blow
        // and what lies above half: 180 loses 80, 102 loses 10. From 101 down the blow takes all
        // and the player is down at 1. From 150 a blow of 150 would leave 0, so 1 is kept without
        // going down.
        int32_t health, maximum, amount;
        const char* switch_name;
        const char* switch_value;
        int32_t want;
        size_t deaths;
        bool down;  // the victim went down
    } cases[] = {
        {"player 2 down at 1, no death", "1", true, false, 30, 100, 50, nullptr, nullptr, 1, 0, true},
        {"difficulty 0 scales 50 to 38", "0", true, false, 100, 100, 50, nullptr, nullptr, 62, 0, false},
        {"difficulty 2 scales 50 to 88", "2", true, false, 100, 100, 50, nullptr, nullptr, 12, 0, false},
        {"player 1 guarded while player 2 is up", "0", false, false, 100, 100, 50, nullptr, nullptr, 62, 0, false},
        // 100 / 1.75 -> 57; the game's 50 leaves 7; 1.75 x 7 -> 12.
        {"player 1 the last hero: scaled", "2", false, true, 100, 100, 50, nullptr, nullptr, 12, 0, false},
        // 40 / 1.75 -> 23; the game's 80 kills him (the game leaves 0): no scaling back.
        {"player 1 the last hero can die", "2", false, true, 40, 100, 80, nullptr, nullptr, 0, 1, false},
        {"Impossible: a blow never leaves more than half", "3", true, false, 180, 200, 10, nullptr, nullptr, 100, 0, false},
        {"Impossible: above half + 1 the game's blow", "3", true, false, 102, 200, 10, nullptr, nullptr, 92, 0, false},
        {"Impossible: at half + 1 it takes all", "3", true, false, 101, 200, 10, nullptr, nullptr, 1, 0, true},
        {"Impossible: at half it takes all", "3", true, false, 100, 200, 10, nullptr, nullptr, 1, 0, true},
        {"Impossible: a first blow leaves at least 1", "3", true, false, 150, 200, 150, nullptr, nullptr, 1, 0, false},
        {"MK_COOP_NOHPGUARD: unguarded", "1", true, false, 30, 100, 50, "MK_COOP_NOHPGUARD", "1", 0, 1, false},
        {"MK_COOP_DMGSCALE replaces the difficulty", "0", true, false, 100, 100, 50, "MK_COOP_DMGSCALE", "0.5", 75, 0, false},
        {"a huge factor: down at 1", "1", true, false, 30, 100, 50, "MK_COOP_DMGSCALE", "1e30", 1, 0, true},
        {"beyond the float range: down at 1", "1", true, false, 30, 100, 50, "MK_COOP_DMGSCALE", "1e300", 1, 0, true},
        // No defined product: the least blow, 1.
        {"a huge negative factor: the least blow", "1", true, false, 30, 100, 50, "MK_COOP_DMGSCALE", "-1e30", 29, 0, false},
        {"a factor that is no number: the least blow", "1", true, false, 30, 100, 50, "MK_COOP_DMGSCALE", "nan", 29, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_COOP_DIFFICULTY", c.difficulty);
        if (c.switch_name) set_switch(c.switch_name, c.switch_value);
        // Earlier cases leave a player down, so the flags are set afresh; a leftover one would
        // turn the next blow into a blow on a downed player, which takes nothing.
        coop_down[0] = 0;
        coop_down[1] = c.p2_down ? 1 : 0;
        coop_gameover = 0;
        const uint32_t victim = c.on_p2 ? p2_ : p1_;
        set_health(p1_, 100, 100);
        set_health(p2_, 100, 100);
        set_health(victim, c.health, c.maximum);
        // The fake's death count runs on from case to case, so each one compares with the count
        // before its own blow.
        const size_t deaths = blow_->deaths();
        blow_->land(victim, c.amount);
        EXPECT_EQ(health(victim), c.want);
        EXPECT_EQ(blow_->deaths() - deaths, c.deaths);
        EXPECT_EQ(coop_down[c.on_p2 ? 1 : 0] != 0, c.down || (c.on_p2 ? c.p2_down : false));
        EXPECT_EQ(coop_p1d, 0);
        EXPECT_EQ(coop_slot_cur, 0);
        EXPECT_EQ(rd32(kPlayer), p1_) << "player 1's words are back";
        // Each case sets the difficulty but not this switch, so it is taken back here or it would
        // act on the later cases.
        if (c.switch_name) set_switch(c.switch_name, nullptr);
    }
}

TEST_F(CoopBlows, TheBlowsAreCountedAndLogged) {
    set_switch("MK_COOP_DIFFICULTY", "0");
    set_health(p2_, 30, 100);
    LogLines log;
    blow_->land(p1_, 10);  // guarded while player 2 is up
    blow_->land(p2_, 50);
    // Hits are counted under the player struck, index 1 being player 2. The blow of 10 on player 1
    // is scaled to 7.5 and logged as 8.
    EXPECT_EQ(coop_herohits[1], 1);
    EXPECT_EQ(coop_herohits[0], 1);
    EXPECT_TRUE(log.has("[COOPLEVEL] enemy damage 50 -> 38 (x0.75)\n"));
    EXPECT_TRUE(log.has("[COOPDEATH] hit on P2: health 30, damage 50 -> 38 (down at 1)\n"));
    EXPECT_TRUE(log.has("[COOPDEATH] hit on P1: health 100, damage 10 -> 8\n"));
    EXPECT_TRUE(log.has("[COOPHIT] slot 42 on P2 " + vavodo_test::hex_word(p2_)));
}

TEST_F(CoopBlows, TheLastHerosScaledBlowIsLogged) {
    set_switch("MK_COOP_DIFFICULTY", "2");
    coop_down[1] = 1;
    LogLines log;
    blow_->land(p1_, 50);
    EXPECT_TRUE(log.has("[COOPLEVEL] last hero hit: damage 50 scaled x1.75, health -> 12\n"));
    EXPECT_EQ(coop_down[0], 0);
}

TEST_F(CoopBlows, ABlowOnAPlayerAlreadyDownTakesNothing) {
    // The down flag decides, not the health, which is still 100 here.
    coop_down[1] = 1;
    blow_->land(p2_, 50);
    EXPECT_EQ(health(p2_), 100);
}

TEST_F(CoopBlows, ABlowInsideAnotherMethodIsGuardedInItsOwnFrame) {
    set_switch("MK_COOP_DIFFICULTY", "0");
    // The outer frame is opened on the same victim at health 100. Its post must not judge the blow
    // a second time, since the loss from 100 to 62 was settled in the blow's own frame.
    mk_coop_p1_pre(p2_, 0x000801A0);
    blow_->land(p2_, 50);
    EXPECT_EQ(health(p2_), 62);
    EXPECT_EQ(coop_p1d, 1);
    mk_coop_p1_post();
    EXPECT_EQ(health(p2_), 62) << "the outer post leaves the blow alone";
    EXPECT_EQ(coop_p1d, 0);
}

TEST_F(CoopBlows, TheSixtyFifthFrameNeitherGuardsNorScales) {
    set_switch("MK_COOP_DIFFICULTY", "0");
    struct Case {
        // With 63 frames open the blow gets the 64th, the last that holds data, and 50 is scaled
        // to 38. With 64 open it gets the 65th and the plain 50 comes off.
        int outer;
        int32_t want;
    } cases[] = {{63, 62}, {64, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outer);
        set_health(p2_, 100, 100);
        for (int i = 0; i < c.outer; i++) mk_coop_p1_pre(p2_, 0x000801A0);
        blow_->land(p2_, 50);
        EXPECT_EQ(health(p2_), c.want);
        while (coop_p1d) mk_coop_p1_post();
        EXPECT_EQ(health(p2_), c.want);
    }
    coop_down[1] = 1;  // the last hero, in the deepest frame that counts
    set_health(p1_, 100, 100);
    set_switch("MK_COOP_DIFFICULTY", "2");
    // These 64 open frames put the blow in the 65th. Neither step of the last hero's scaling
    // happens there, not the reduction to 57 and not the scaling back, so the plain 50 comes off
    // instead of 12 being left.
    for (int i = 0; i < 64; i++) mk_coop_p1_pre(p1_, 0x000801A0);
    blow_->land(p1_, 50);
    EXPECT_EQ(health(p1_), 50);
    while (coop_p1d) mk_coop_p1_post();
}

TEST_F(CoopBlows, TheVersusKickIsHeldToItsShare) {
    set_versus_on(1);
    mk_vs_st[0] = mk_vs_st[1] = {};
    vs_have = 1;
    vs_state = 0;
    // Kind 3 is held to a percentage of the 300 health: 6 lost without the switch, which is 2
    // percent, and 15 with the switch at 5. Kind 2 loses the full 30.
    struct Case {
        int32_t kind;
        const char* pct;
        int32_t want;
    } cases[] = {{3, nullptr, 294}, {2, nullptr, 270}, {3, "5", 285}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        if (c.pct) set_switch("MK_VS_KICKPCT", c.pct);
        vs_box_k4[0] = c.kind;  // player 1's blow on player 2
        set_health(p2_, 300, 300);
        blow_->land(p2_, 30);
        EXPECT_EQ(health(p2_), c.want);
    }
    // Player 1's blows landed by themselves three times, each counted.
    EXPECT_EQ(vs_realhit_t[1], static_cast<uint32_t>(now()) | 1);
    // The attacker's record gets the hits and the victim's the damage after the holding, so the
    // sum is 51 and not 90.
    EXPECT_EQ(mk_vs_st[0].hits, 3);
    EXPECT_EQ(mk_vs_st[1].taken, 6 + 30 + 15);
}

TEST_F(CoopBlows, VersusCountsNoBlowOutsideTheRound) {
    set_versus_on(1);
    vs_have = 1;
    vs_state = 3;  // the round has not begun
    blow_->land(p2_, 30);
    EXPECT_EQ(health(p2_), 100);
    set_switch("MK_VS_FOEPREROUND", "1");
    blow_->land(p2_, 30);
    EXPECT_EQ(health(p2_), 70);
}

TEST_F(CoopBlows, ABlowOnAnEnemyShowsTheLookupRingTwiceAndIsLoggedTwelveTimes) {
    const uint32_t enemy = hero(500, 500);
    wr32(enemy + 0x114, 3);
    // The newest 32 of 40 entries are numbers 8 to 39, so 012008 is the oldest address shown and
    // 012007 is left out.
    coop_lkn = 40;  // the ring has wrapped: the last 32 of 40
    for (uint32_t i = 0; i < 64; i++) coop_lk[i] = {0x00012000 + i, 0, i};
    coop_lk[39 % 64].object = p1_;
    coop_lk[38 % 64].object = p2_;
    LogLines log;
    for (int i = 0; i < 13; i++) blow_->land(enemy, 1);
    const std::string& text = log.text();
    EXPECT_EQ(vavodo_test::count_of(text, "[COOPENEMYHIT] slot 42 on enemy"), 12u);
    EXPECT_EQ(vavodo_test::count_of(text, "[COOPENEMYHIT]   deeper:"), 3u);
    EXPECT_EQ(vavodo_test::count_of(text, "[COOPLK]"), 64u);
    EXPECT_TRUE(log.has("[COOPLK]   lookup from 012008 -> 00000000"));
    EXPECT_FALSE(log.has("[COOPLK]   lookup from 012007 "));
    EXPECT_TRUE(log.has("[COOPLK]   lookup from 012027 -> " + vavodo_test::hex_word(p1_) + " vt " + vavodo_test::hex_word(kClassTable) + " '?' (P1)\n"));
    EXPECT_TRUE(log.has("[COOPLK]   lookup from 012026 -> " + vavodo_test::hex_word(p2_) + " vt " + vavodo_test::hex_word(kClassTable) + " '?' (twin)\n"));
    EXPECT_EQ(coop_herohits[0] + coop_herohits[1], 0);
}

TEST_F(CoopBlows, TheCharacterUpdateOfAPlayerIsLoggedOnceASecond) {
    LogLines log;
    // The updates come at 0, 600 and 1200 ms. The second is too soon after the first, the third is
    // more than a second after it, so each player gets 2 lines.
    for (int i = 0; i < 3; i++) {
        mk_coop_p1_pre(p1_, 0x000843F0);
        mk_coop_p1_post();
        mk_coop_p1_pre(p2_, 0x000843F0);
        mk_coop_p1_post();
        now() += 600;
    }
    EXPECT_EQ(vavodo_test::count_of(log.text(), "[COOPGATE1] P1 "), 2u);
    EXPECT_EQ(vavodo_test::count_of(log.text(), "[COOPGATE1] P2 "), 2u);
}

TEST_F(CoopBlows, TheHitStackIsLoggedEvery400MsPerPlayer) {
    set_switch("MK_HITSTACK", "1");
    LogLines log;
    // The first blow is stamped 60000 | 1 = 60001. At 60399 only 398 ms have passed, at 60401
    // exactly 400, so the first and third are logged for each player.
    for (uint64_t at : {0u, 399u, 401u}) {  // started at the clock OR 1
        now() = 60000 + at;
        blow_->land(p1_, 1);
        blow_->land(p2_, 1);
    }
    EXPECT_EQ(vavodo_test::count_of(log.text(), "[HITSTACK] t "), 4u);
    EXPECT_EQ(vavodo_test::count_of(log.text(), " P2 hp "), 2u);
}

// The blow's argument record with MK_VS_HITSCAN: the players and the noted
// characters it names, its object at +0xC with that object's owner, and its
// first nine words. Only for a blow on a player.
TEST_F(CoopBlows, TheHitScanDumpsTheBlowsArgumentRecord) {
    const uint32_t enemy = hero(500, 500);
    wr32(enemy + 0x114, 3);
    const uint32_t stranger = hero(500, 500);  // a character the co-op list does not note
    coop_chars[0] = 0x00012345;
    coop_chars[1] = enemy;
    coop_nchars = 2;
    const uint32_t weapon = guest_ram(0x200);
    wr32(weapon, 0x00174980);
    wr32(weapon + 0x11C, enemy);
    const uint32_t record = guest_ram(0x40);
    // The words lie at +0 to +0x20. Players and noted characters are found at +4, +8, +14 and +20;
    // the stranger at +10 gets no line because coop_chars does not hold him.
    const uint32_t words[9] = {7, p1_, enemy, weapon, stranger, p2_, 0x00000FFF, 0x88000000, enemy};
    for (uint32_t i = 0; i < 9; i++) wr32(record + 4 * i, words[i]);
    // Imitates the guest stack at the method's entry: a return address, the argument at +4 and a
    // zero at +8. The hooks run with no method between them, so no blow lands, and g_esp is put
    // back after.
    const auto blow_with = [&](uint32_t victim, uint32_t arg) {
        const uint32_t esp = g_esp;
        g_esp -= 12;
        wr32(g_esp, 0x0009A001);
        wr32(g_esp + 4, arg);
        wr32(g_esp + 8, 0);
        mk_coop_p1_pre(victim, 0x00084220);
        mk_coop_p1_post();
        g_esp = esp;
    };
    {
        LogLines quiet;
        blow_with(p2_, record);
        EXPECT_FALSE(quiet.has("[HITSCAN]")) << "not without the switch";
    }
    set_switch("MK_VS_HITSCAN", "1");
    LogLines log;
    blow_with(p2_, record);
    const std::string r = vavodo_test::hex_word(record), e = vavodo_test::hex_word(enemy);
    const std::string want = "[HITSCAN] on P2: arg+4 = P1\n"
                             "[HITSCAN] on P2: arg+8 = enemy " + e + "\n"
                             "[HITSCAN] on P2: arg+14 = P2\n"
                             "[HITSCAN] on P2: arg+20 = enemy " + e + "\n"
                             "[HITSCAN] +C " + vavodo_test::hex_word(weapon) + " vt 00174980 owner +11C " + e +
                             " (?, +114 3)\n"
                             "[HITSCAN] arg " + r + ": 00000007 " + vavodo_test::hex_word(p1_) + " " + e + " " +
                             vavodo_test::hex_word(weapon) + " " + vavodo_test::hex_word(stranger) + " " +
                             vavodo_test::hex_word(p2_) + " 00000FFF 88000000 | " + e + "\n";
    EXPECT_NE(log.text().find(want), std::string::npos) << log.text();

    // A blow whose argument is an amount, not a record: the words as zeros.
    LogLines amount;
    blow_->land(p1_, 5);
    EXPECT_TRUE(amount.has("[HITSCAN] arg 00000005: 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
                           "00000000 | 00000000\n"))
        << amount.text();
    EXPECT_EQ(vavodo_test::count_of(amount.text(), "[HITSCAN]"), 1u);

    // On an enemy, or on a character nobody plays: no scan.
    LogLines others;
    blow_with(enemy, record);
    blow_with(stranger, record);
    EXPECT_FALSE(others.has("[HITSCAN]")) << others.text();
}

TEST_F(CoopHooks, TheWeaponStatisticsOfAWeaponAreLogged30Times) {
    set_coop_mode(3);
    const uint32_t weapon = plant_character(1.0f, 1.0f, 3);
    const uint32_t other = plant_character(1.0f, 1.0f, 3);
    // This first word makes the object a weapon, while the other keeps what plant_character gave
    // it and is passed over. The second count below takes in the lines of both and is still 30.
    wr32(weapon, 0x00174980);
    LogLines log;
    for (int i = 0; i < 31; i++) {
        mk_coop_p1_pre(weapon, 0x0008C850);
        mk_coop_p1_post();
        mk_coop_p1_pre(other, 0x0008C850);  // not of the weapon class
        mk_coop_p1_post();
    }
    EXPECT_EQ(vavodo_test::count_of(log.text(), "[COOPWSTATS] 0x8C850 on weapon " + vavodo_test::hex_word(weapon)), 30u);
    EXPECT_EQ(vavodo_test::count_of(log.text(), "[COOPWSTATS]"), 30u);
}

TEST_F(CoopHooks, TheDifficultyGivesTheDamageFactor) {
    struct Case {
        const char* difficulty;
        float want;
    } cases[] = {{"0", 0.75f}, {"1", 1.0f}, {"2", 1.75f}, {"3", 1.75f}};
    for (const Case& c : cases) {
        set_switch("MK_COOP_DIFFICULTY", c.difficulty);
        EXPECT_EQ(coop_dmg_scale(), c.want) << c.difficulty;
    }
    set_switch("MK_COOP_DMGSCALE", "2.5");
    EXPECT_EQ(coop_dmg_scale(), 2.5f);
}

TEST_F(CoopHooks, TheOutermostCallOnPlayerOneCountsHisMove) {
    set_coop_mode(3);
    const uint32_t p1 = plant_character(1.0f, 2.0f, 1);
    wr32(kPlayer, p1);
    mk_coop_p1_pre(p1, 0x000865D0);
    mk_coop_p1_pre(p1, 0x000801A0);  // inner: not counted on its own
    // The word goes from the planted 1 to 4 and the sum holds the square, 3 x 3 = 9. The move
    // falls within both frames but is booked once, under the outer method.
    wrf(p1 + 0xF0, 4.0f);
    mk_coop_p1_post();
    mk_coop_p1_post();
    mk_coop_p1_pre(p1, 0x000865D0);  // no move: not counted
    mk_coop_p1_post();
    ASSERT_EQ(coop_p1mvn, 1);
    EXPECT_EQ(coop_p1mv[0].fn, 0x000865D0u);
    EXPECT_EQ(coop_p1mv[0].calls, 1u);
    EXPECT_EQ(coop_p1mv[0].sum, 9.0f);
}

TEST_F(CoopHooks, TheCharacterUpdateSetsTheWeaponPhaseForItsFrame) {
    set_coop_mode(3);
    const uint32_t p1 = plant_character(1.0f, 2.0f, 1);
    wr32(kPlayer, p1);
    // An unrelated frame lies at the bottom, so the phase has to end with the update's own frame
    // and not when the depth returns to 0.
    mk_coop_p1_pre(0x10000, 0x000801A0);
    mk_coop_p1_pre(p1, 0x000843F0);
    EXPECT_EQ(coop_phase, 1u);
    mk_coop_p1_pre(p1, 0x000843F0);  // nested: the phase stays the outer one's
    mk_coop_p1_post();
    EXPECT_EQ(coop_phase, 1u);
    mk_coop_p1_post();
    EXPECT_EQ(coop_phase, 0u);
    mk_coop_p1_post();
}

TEST_F(CoopHooks, HookFramesPairAndTheProbeSeesEach) {
    // Static so that the probe, a lambda without captures, can reach it; a static outlives the
    // test body, so it is cleared first.
    static std::vector<std::string> seen;
    seen.clear();
    coop_hook_probe = [](int post, uint32_t self, uint32_t fn) {
        char line[64];
        snprintf(line, sizeof line, "%s %X %X d%d slot %d", post ? "post" : "pre", self, fn, coop_p1d, coop_slot_cur);
        seen.push_back(line);
    };
    mk_coop_p1_pre(0x1000A, 0x000801A0);
    mk_coop_p1_pre(0x1000B, 0x000865D0);
    EXPECT_EQ(coop_p1d, 2);
    mk_coop_p1_post();
    mk_coop_p1_post();
    EXPECT_EQ(coop_p1d, 0);
    mk_coop_p1_post();  // no frame: nothing closes
    EXPECT_EQ(coop_p1d, 0);
    // The probe runs after pre has raised the depth and before post lowers it, so both ends of a
    // frame report the same d. Five hook calls give four entries: the post without a frame does
    // not reach the probe.
    const std::vector<std::string> want = {"pre 1000A 801A0 d1 slot 0", "pre 1000B 865D0 d2 slot 0",
                                           "post 1000B 865D0 d2 slot 0", "post 1000A 801A0 d1 slot 0"};
    EXPECT_EQ(seen, want);
}

TEST_F(CoopHooks, FramesBeyondSixtyFourCountButHoldNothing) {
    static uint32_t last_self;
    coop_hook_probe = [](int, uint32_t self, uint32_t) { last_self = self; };
    for (int i = 0; i < 64; i++) mk_coop_p1_pre(0x10000 + i, 0x000801A0);
    EXPECT_EQ(last_self, 0x1003Fu);  // frame 63 holds its data
    // The 65th call raises the depth but has no place to keep its self, so the probe sees 0 at its
    // pre and at its post.
    mk_coop_p1_pre(0x20000, 0x000801A0);
    EXPECT_EQ(last_self, 0u);
    EXPECT_EQ(coop_p1d, 65);
    mk_coop_p1_post();
    EXPECT_EQ(last_self, 0u);
    mk_coop_p1_post();
    // Frame 63 still holds 0x10000 + 63 = 0x1003F, so the 65th call did not overwrite it.
    EXPECT_EQ(last_self, 0x1003Fu);
    while (coop_p1d) mk_coop_p1_post();
}

}  // namespace VAVODO_TEST_FILE
