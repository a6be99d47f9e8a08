// The stab guard (two kill moves held off per round, later ones capped, the
// messages of one move sharing the cap; the duel and the team rule), the
// shield orc's shield (costs, the crack and the break, halving, sounds and
// voices, screenshots), absorbed bolts and the clang through the fixes'
// positional-sound override.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "mods/coop/blow.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/fixes/sound_rules.h"
#include "mods/heroes/guest_pictures.h"
#include "mods/versus/vs_guard.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_voices.h"
#include "mods/versus/vs_sound_seam.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "shield_copy.h"
#include "window/present_request.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Guest addresses. The game's positional sound and the play path behind it are faked in different
// tests, and the last one is the caller address that a host call leaves in mk_snd3d_last_from.
constexpr uint32_t kSound = 0x000C3B90, kSoundPlay = 0x000ED2F0, kHostCall = 0x000D19A2;
// Offset of the health word from a character's address.
constexpr uint32_t kHealth = 0x2FC;

// Recorded call arguments are raw 32-bit words, so a float argument is turned back by copying its
// bits, not by converting the number.
float from_bits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

class VsGuard : public CoopTest {
protected:
    // The versus state is reset after the base set-up. With an even start such as 50000, a time
    // kept OR 1 would be 50001 and every limit tested to the millisecond would shift by one.
    void SetUp() override {
        CoopTest::SetUp();
        vs_reset_for_tests();
        now() = 50001;  // odd: a time kept OR 1 is the time itself
    }
    void TearDown() override {
        // The fake sound goes before the base class tears down what it was planted in.
        sound_.reset();
        char name[300];
        // Takes every screenshot request still waiting, so that none is left for the next test to
        // find.
        while (present_dump_take(name, sizeof name)) {
        }
        vs_reset_for_tests();
        CoopTest::TearDown();
    }
    // A versus match of `players` (clone mode), player p standing at
    // (10 p, p, 0.5 p) with 250 of 500 health; team play above two. Player
    // 2's slot is live.
    void match(int players) {
        set_coop_mode(3);
        set_switch("MK_VERSUS", "1");
        set_players(players);
        // Passing nullptr clears the switch, so a match of two after a team match falls back to
        // the duel.
        set_switch("MK_VS_TDM", players > 2 ? "1" : nullptr);
        for (int p = 0; p < players; p++) {
            character_plan plan;
            plan.x = 10.0f * p, plan.y = static_cast<float>(p), plan.z = 0.5f * p;
            plan.health = 250, plan.maximum = 500, plan.role = 1;
            hero_[p] = plant_character(plan);
            // Player 1 is the game's first character and has no co-op slot. The others sit one
            // slot lower than their index: player 2 in slot 0, player 4 in slot 2.
            if (p == 0)
                coop_first_char = hero_[0];
            else
                take_by_hand(p - 1, hero_[p]);
        }
        coop_slot_set(0);
    }
    // A damage message (type 259) of `damage`, handed to the stab rule for
    // `victim`: the damage it leaves.
    int32_t stab(uint32_t victim, int32_t damage) {
        // Only the two words the rule needs are filled in: the type at +0 and the damage at +20.
        // The rule rewrites the damage in place, so the same word is read back as the result.
        const uint32_t m = guest_ram(0x40);
        wr32(m, 259);
        wr32(m + 20, static_cast<uint32_t>(damage));
        mk_vs_stab_rule(victim, m);
        return static_cast<int32_t>(rd32(m + 20));
    }
    // The game's positional sound faked: each clang played through the game.
    FakeFn& game_sound() {
        // Planted over the game's routine, this fake keeps the fixes' override out of the call.
        // The clang test that wants the override fakes the play path instead.
        sound_ = std::make_unique<FakeFn>(kSound, 0);
        sound_->args(10);
        return *sound_;
    }
    // The voice lines asked as "skin, slot, volume".
    int voices_of(const std::string& line) const {
        // The whole line must match, so a voice at another volume does not count: "orc, 4, 0.70"
        // and "orc, 4, 1.00" are told apart.
        int n = 0;
        for (const std::string& v : seam.voices()) n += v == line;
        return n;
    }
    VsSoundSeam::Call last_hero_sound() const {
        const std::vector<VsSoundSeam::Call> asked = seam.of(VS_SOUND_HERO);
        // With nothing asked, an id of -1 comes back. It matches no expected sound, so the test
        // fails cleanly instead of calling back() on an empty vector.
        return asked.empty() ? VsSoundSeam::Call{-1, "", 0, 0.0f} : asked.back();
    }

    VsSoundSeam seam;

    // Guest addresses by player index, 0 for a player the match does not have.
    uint32_t hero_[4] = {};
    std::unique_ptr<FakeFn> sound_;
};

// --- the stab guard -------------------------------------------------------------

TEST_F(VsGuard, TheFirstTwoKillMovesAreHeldOffAndTheThirdCapped) {
    // The 700 ms of a move run from its first message and are not renewed by later ones. The
    // message at 699 ms still belongs to move one, yet the next, a single millisecond after it,
    // opens move two. The third move is past the two held off and is cut to 40 % of the 500
    // maximum: 300 becomes 200.
    match(2);
    vs_box_k2[0] = 6;  // player 1 finishes
    LogLines log;
    EXPECT_EQ(stab(hero_[1], 120), 0);
    EXPECT_STREQ(vs_text, "P2 STAB GUARD: 1 LEFT");
    EXPECT_EQ(vs_banner_until, coop_now() + 1500);
    EXPECT_EQ(vs_stab_n[1], 1);
    now() += 699;
    EXPECT_EQ(stab(hero_[1], 120), 0) << "the same move, still held";
    EXPECT_EQ(vs_stab_n[1], 1);
    now() += 1;
    EXPECT_EQ(stab(hero_[1], 120), 0) << "700 ms on: the second move";
    EXPECT_STREQ(vs_text, "P2 STAB GUARD: 0 LEFT");
    EXPECT_EQ(vs_stab_n[1], 2);
    now() += 700;
    EXPECT_EQ(stab(hero_[1], 300), 200) << "40 % of 500";
    EXPECT_EQ(vs_stab_n[1], 2);
    EXPECT_TRUE(log.has("[VS] P1's kill move on P2 held off (1 of 2)\n")) << log.text();
    EXPECT_TRUE(log.has("[VS] P1's kill move on P2 held off (2 of 2)\n"));
    EXPECT_TRUE(log.has("[VS] P1's kill move on P2: 200 damage (health 250 of 500)\n"));
    EXPECT_EQ(rd32(hero_[1] + kHealth), 250u) << "the rule changes the message only";
}

// The cap is 40 % of 500, so 200 for the whole move. The first message takes 150 and leaves 50,
// the second gets those 50 of its 150, the third gets nothing. At 700 ms a new move starts with a
// full 200 and 150 passes whole.
TEST_F(VsGuard, TheMessagesOfOneKillMoveShareItsCap) {
    match(2);
    vs_box_k2[1] = 6;  // player 2 finishes player 1
    // Both held-off moves are marked as used, so the cap applies from the first message.
    vs_stab_n[0] = 2;
    wr32(hero_[0] + kHealth, 200);
    LogLines log;
    EXPECT_EQ(stab(hero_[0], 150), 150);
    now() += 100;
    EXPECT_EQ(stab(hero_[0], 150), 50);
    now() += 100;
    EXPECT_EQ(stab(hero_[0], 150), 0) << "the cap is spent";
    // A message without damage stays at 0 and adds no log line, which the count of two at the end
    // relies on.
    EXPECT_EQ(stab(hero_[0], 0), 0);
    now() += 500;
    EXPECT_EQ(stab(hero_[0], 150), 150) << "a new move";
    EXPECT_TRUE(log.has("[VS] P2's kill move on P1: 150 damage (health 200 of 500): fatal\n")) << log.text();
    EXPECT_EQ(count_of(log.text(), "kill move on P1"), 2u) << "one line per move";
}

// At 10 percent the cap is 50 of the 500 maximum. The first message spends it all, so the one 10
// ms later leaves 0.
TEST_F(VsGuard, TheStabShareComesFromItsSwitch) {
    match(2);
    set_switch("MK_VS_STABPCT", "10");
    vs_box_k2[0] = 6;
    vs_stab_n[1] = 2;
    EXPECT_EQ(stab(hero_[1], 300), 50);
    now() += 10;
    EXPECT_EQ(stab(hero_[1], 300), 0);
}

// In each case the damage must come back unchanged, with no move counted and no banner. The first
// three cases differ from a working kill move in one condition each, so each condition is tested
// alone.
TEST_F(VsGuard, NoRuleWithoutAKillMoveOfTheOtherPlayer) {
    const struct {
        const char* name;
        bool versus;
        const char* off;  // MK_VS_NOSTABRULE
        // In the duel the index is the attacker: 6 at [0] is player 1 finishing player 2. That is
        // why {0, 6} with victim 1 is player 2's own move.
        int k2[2];        // vs_box_k2
        int victim;       // 0, 1 a player, 2 an enemy
        int32_t damage;
    } cases[] = {
        {"versus off", false, nullptr, {6, 0}, 1, 120},
        {"switched off", true, "1", {6, 0}, 1, 120},
        {"not a kill move", true, nullptr, {5, 0}, 1, 120},
        {"his own kill move", true, nullptr, {0, 6}, 1, 120},
        {"an enemy struck", true, nullptr, {6, 6}, 2, 120},
        {"no damage", true, nullptr, {6, 0}, 1, 0},
        {"negative damage", true, nullptr, {6, 0}, 1, -5},
    };
    match(2);
    const uint32_t enemy = plant_character(3, 3, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_VERSUS", c.versus ? "1" : nullptr);
        set_switch("MK_VS_NOSTABRULE", c.off);
        vs_box_k2[0] = c.k2[0];
        vs_box_k2[1] = c.k2[1];
        EXPECT_EQ(stab(c.victim == 2 ? enemy : hero_[c.victim], c.damage), c.damage);
        // The counts are not reset between cases, so a move counted wrongly in one case also shows
        // in those after it.
        EXPECT_EQ(vs_stab_n[0] + vs_stab_n[1], 0);
        EXPECT_STREQ(vs_text, "");
    }
}

// The first message starts inside guest RAM, but its damage word at +20 would be at 0x88000004.
// Checking only the start of the message would not be enough. The other calls pass a null message,
// a null victim and a victim address that is no character.
TEST_F(VsGuard, AMessageOrVictimOutsideMemoryIsNotFollowed) {
    match(2);
    vs_box_k2[0] = 6;
    mk_vs_stab_rule(hero_[1], 0x87FFFFF0u);  // its damage word would lie past guest RAM
    mk_vs_stab_rule(hero_[1], 0);
    mk_vs_stab_rule(0, guest_ram(0x40));
    mk_vs_stab_rule(0x00001234u, guest_ram(0x40));
    EXPECT_EQ(vs_stab_n[1], 0);
}

// Team play reads vs_k2p, one entry per player, in place of the duel's two words. When several
// others are in a kill move, the lowest index is named as the attacker: with players 1 and 4
// finishing, the hit on player 2 is logged as player 1's.
TEST_F(VsGuard, TeamPlayTakesTheLowestOtherPlayerOfAKillMove) {
    match(4);
    LogLines log;
    vs_k2p[1] = 6;
    EXPECT_EQ(stab(hero_[2], 90), 0) << "player 2 on player 3, whose slot is not live";
    EXPECT_EQ(vs_stab_n[2], 1);
    EXPECT_STREQ(vs_text, "P3 STAB GUARD: 1 LEFT");
    // Player 2's own entry is still 6 here, and he is passed over because he is the victim.
    vs_k2p[0] = vs_k2p[3] = 6;
    EXPECT_EQ(stab(hero_[1], 90), 0);
    EXPECT_EQ(vs_stab_n[1], 1);
    vs_k2p[1] = vs_k2p[3] = 0;
    EXPECT_EQ(stab(hero_[0], 90), 90) << "his own kill move is nobody's";
    vs_box_k2[0] = 6;
    EXPECT_EQ(stab(hero_[0], 90), 90) << "the duel's words count for nothing here";
    EXPECT_EQ(stab(plant_character(0, 0, 3), 90), 90);
    EXPECT_TRUE(log.has("[VS] P2's kill move on P3 held off (1 of 2)\n")) << log.text();
    EXPECT_TRUE(log.has("[VS] P1's kill move on P2 held off (1 of 2)\n"));
}

// --- the hero shield --------------------------------------------------------------

TEST_F(VsGuard, ASixPointShieldCracksOnceAndBreaks) {
    // A blow under 100 costs one point, and 100 or more costs two. The crack comes once, when the
    // points first reach half of the full shield or less. Light blows go 5, 4, 3 and crack on the
    // third. Heavy ones go 4, 2 and crack on the second without ever standing at 3.
    const struct {
        const char* name;
        int32_t blow;
        int points[6];  // after each blow, -1 past the last
        int crack;      // the blow that cracks it
    } cases[] = {
        {"light blows", 99, {5, 4, 3, 2, 1, 0}, 2},
        {"heavy blows", 100, {4, 2, 0, -1, -1, -1}, 1},
    };
    match(2);
    game_sound();
    const ShieldCopy shield(guest_ram(0x1000) + 0x40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves a broken shield, a banner and log times behind, so each case
        // starts from a clean state and a new journal.
        vs_reset_for_tests();
        ach_journal::start();
        // The shield must really be shown first, or finding it hidden after the break would prove
        // nothing.
        ASSERT_EQ(mk_heroes_shield_show(1, static_cast<int>(coop_level_n)), 1);
        ASSERT_TRUE(shield.shown());
        vs_shp[0] = 6;
        LogLines log;
        for (int i = 0; i < 6 && c.points[i] >= 0; i++) {
            now() += 200;
            // Emptied before each blow, so any banner found afterwards was set by that blow.
            vs_text[0] = 0;
            EXPECT_EQ(mk_vs_shield_take(0, c.blow), c.blow / 2) << "every blow halved, the breaking one too";
            EXPECT_EQ(vs_shp[0], c.points[i]);
            if (i == c.crack) {
                EXPECT_STREQ(vs_text, "P1'S SHIELD CRACKS!");
                EXPECT_EQ(vs_banner_until, coop_now() + 1200);
            } else if (c.points[i] > 0) {
                // The breaking blow, at 0 points, is left out here because its banner is checked
                // after the loop.
                EXPECT_STREQ(vs_text, "") << i;
            }
        }
        EXPECT_EQ(count_of(log.text(), "[VS] P1'S SHIELD CRACKS!\n"), 1u) << log.text();
        EXPECT_STREQ(vs_text, "P1'S SHIELD IS BROKEN!");
        EXPECT_EQ(vs_banner_until, coop_now() + 2000);
        EXPECT_EQ(vs_sh_broke_t, coop_now());
        EXPECT_TRUE(log.has("[VS] P1'S SHIELD IS BROKEN!\n"));
        EXPECT_TRUE(log.has("[VS] P1, the shield orc: his shield broken\n"));
        EXPECT_TRUE(shield.hidden()) << "the broken shield hidden";
        EXPECT_EQ(ach_journal::calls(), std::vector<std::string>{"mk_ach_unlock(vs_shieldbreak)"});
        now() += 200;
        EXPECT_EQ(mk_vs_shield_take(0, c.blow), c.blow) << "a broken shield takes nothing";
        EXPECT_EQ(vs_shp[0], 0);
    }
}

// The half is an integer division, so 51 leaves 25 and a blow of 1 leaves 0. The table also holds
// the step in cost between 99 and 100, and the largest signed value, which must halve without
// overflow.
TEST_F(VsGuard, HalvingRoundsDownAndCostsGoByTheBlow) {
    match(2);
    game_sound();
    const struct {
        int32_t blow, left;
        int cost;
    } cases[] = {{1, 0, 1}, {51, 25, 1}, {99, 49, 1}, {100, 50, 2}, {0x7FFFFFFF, 0x3FFFFFFF, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blow);
        // Refilled for each case, and far enough from 0 that no case breaks the shield.
        vs_shp[2] = 50;
        EXPECT_EQ(mk_vs_shield_take(2, c.blow), c.left);
        EXPECT_EQ(vs_shp[2], 50 - c.cost);
    }
}

// Half of seven rounds down, so the shield still holds at 4 and cracks at 3. The full count comes
// from the switch, not from a fixed six.
TEST_F(VsGuard, SevenHitsCrackAtThree) {
    match(2);
    game_sound();
    set_switch("MK_VS_SHIELDHITS", "7");
    vs_shp[1] = 7;
    LogLines log;
    for (int left = 6; left >= 3; left--) {
        vs_text[0] = 0;
        mk_vs_shield_take(1, 10);
        EXPECT_EQ(vs_shp[1], left);
        EXPECT_STREQ(vs_text, left == 3 ? "P2'S SHIELD CRACKS!" : "");
    }
    EXPECT_EQ(count_of(log.text(), "CRACKS!"), 1u);
}

// Where the shield takes nothing, the damage comes back whole and nothing is heard.
TEST_F(VsGuard, AShieldLeftAloneWhereItTakesNothing) {
    const struct {
        const char* name;
        int p;
        int32_t damage;
        int points;
        bool versus;
    } cases[] = {
        {"player 5", 4, 100, 6, true}, {"no player", -1, 100, 6, true}, {"no damage", 0, 0, 6, true},
        {"negative", 0, -40, 6, true}, {"no shield", 0, 100, 0, true},  {"spent", 0, 100, -2, true},
        {"versus off", 0, 100, 6, false},
    };
    match(2);
    FakeFn& sound = game_sound();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_VERSUS", c.versus ? "1" : nullptr);
        // All the players get the same points, so a point taken from the wrong one is noticed too.
        for (int& p : vs_shp) p = c.points;
        EXPECT_EQ(mk_vs_shield_take(c.p, c.damage), c.damage);
        for (int p : vs_shp) EXPECT_EQ(p, c.points);
    }
    EXPECT_EQ(sound.count(), 0u);
    EXPECT_TRUE(seam.calls.empty());
}

// The gap must be more than 120 ms since the last sound, and quiet blows do not restart it: those
// at 100 and 120 ms leave the one at 121 ms free to clang. The voice comes only when an odd number
// of points is left, or on the break.
TEST_F(VsGuard, ShieldSoundsComeAtMostEvery120MsAndAlwaysOnTheBreak) {
    match(2);
    FakeFn& sound = game_sound();
    vs_shp[1] = 6;
    mk_vs_shield_take(1, 10);  // 5 left: a clang and the voice
    EXPECT_EQ(sound.count(), 1u);
    now() += 100;
    mk_vs_shield_take(1, 10);  // 4 left, 100 ms on: quiet
    EXPECT_EQ(sound.count(), 1u);
    now() += 20;
    mk_vs_shield_take(1, 10);  // 3 left, 120 ms since the sound: still quiet
    EXPECT_EQ(sound.count(), 1u);
    now() += 1;
    mk_vs_shield_take(1, 10);  // 2 left, 121 ms: a clang, no voice (even)
    EXPECT_EQ(sound.count(), 2u);
    EXPECT_EQ(voices_of("orc, 4, 0.70"), 1);
    now() += 10;
    // A blow of 100 costs two points, which takes the last two at once.
    mk_vs_shield_take(1, 100);  // broken, 10 ms on: sounds all the same
    ASSERT_EQ(sound.count(), 3u);
    EXPECT_EQ(last_hero_sound().id, 225u);
    EXPECT_EQ(last_hero_sound().skin, "blow");
    EXPECT_EQ(last_hero_sound().volume, 1.0f);
    EXPECT_EQ(voices_of("orc, 4, 1.00"), 1);
    // One voice at 5 points and one at the break. The clang at 2 points had none.
    EXPECT_EQ(seam.count(VS_SOUND_VOICE), 2);
    // The clang at the bearer: player 2's character.
    for (const FakeCall& call : sound.calls) {
        EXPECT_EQ(call.arg(0), 221u);
        EXPECT_EQ(from_bits(call.arg(3)), 10.0f);
        EXPECT_EQ(from_bits(call.arg(4)), 1.0f);
    }
}

// Both blows fall in the same millisecond and both clang, so the 120 ms gap is kept for each
// player separately.
TEST_F(VsGuard, TheBearerOfPlayersThreeAndOneAndTheQuietSwitch) {
    match(4);
    FakeFn& sound = game_sound();
    vs_shp[2] = vs_shp[0] = 6;
    mk_vs_shield_take(2, 10);
    mk_vs_shield_take(0, 10);
    ASSERT_EQ(sound.count(), 2u);
    EXPECT_EQ(from_bits(sound.calls[0].arg(3)), 20.0f) << "player 3's character";
    EXPECT_EQ(from_bits(sound.calls[1].arg(3)), 0.0f) << "player 1's";
    set_switch("MK_VS_NOSHIELDSND", "1");
    // Half a second on, the gap cannot be what keeps this blow quiet. The switch silences even the
    // break, while halving, points and banner go on as before.
    now() += 500;
    vs_shp[3] = 1;
    EXPECT_EQ(mk_vs_shield_take(3, 10), 5);
    EXPECT_EQ(vs_shp[3], 0);
    EXPECT_EQ(sound.count(), 2u);
    EXPECT_EQ(voices_of("orc, 4, 1.00"), 0);
    EXPECT_STREQ(vs_text, "P4'S SHIELD IS BROKEN!");
}

// The switch's value is the folder. The picture number rises with each blow the shield takes, and
// two blows in the same millisecond still get a picture each.
TEST_F(VsGuard, EachBlowOnTheShieldAsksForAScreenshotWithItsSwitch) {
    match(2);
    game_sound();
    set_switch("MK_VS_SHSHOT", "shots");
    vs_shp[0] = 6;
    char name[300] = {};
    mk_vs_shield_take(0, 10);
    ASSERT_TRUE(present_dump_take(name, sizeof name));
    EXPECT_STREQ(name, "shots/sh_00.bmp");
    mk_vs_shield_take(0, 10);
    ASSERT_TRUE(present_dump_take(name, sizeof name));
    EXPECT_STREQ(name, "shots/sh_01.bmp");
    mk_vs_shield_take(0, 0);
    EXPECT_FALSE(present_dump_take(name, sizeof name)) << "a blow the shield does not take";
}

// --- absorbed bolts -----------------------------------------------------------------

TEST_F(VsGuard, ABoltOfTheOtherPlayerPendingOrJustLandedIsAbsorbed) {
    // Only a bolt counts (type 15), only while its entry has a due time, and only if the other
    // player shot it. The entry is cleared for each case, so just the fields set here decide.
    match(2);
    const struct {
        const char* name;
        uint32_t due;
        int32_t shooter, type;
        int absorbed;
    } cases[] = {
        {"his bolt", 50100, 1, 15, 1},  {"my own bolt", 50100, 0, 15, 0}, {"his arrow", 50100, 1, 16, 0},
        {"a spent entry", 0, 1, 15, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vs_shot[9] = {};
        vs_shot[9].due = c.due;
        vs_shot[9].shooter = c.shooter;
        vs_shot[9].type = c.type;
        EXPECT_EQ(mk_vs_absorb(0), c.absorbed);
    }
    vs_shot[9] = {};
    vs_shot[3].due = 50100, vs_shot[3].shooter = 0, vs_shot[3].type = 15;
    EXPECT_EQ(mk_vs_absorb(1), 1) << "player 1's bolt at player 2";
    EXPECT_EQ(mk_vs_absorb(2), 0);
    EXPECT_EQ(mk_vs_absorb(-1), 0);
    vs_shot[3] = {};
    // Player 1 hit by a bolt at 50001: absorbed for 1500 ms.
    vs_bolt_t[0] = 50001;
    // 51500 is 1499 ms after the hit and still absorbed, while 51501 is exactly 1500 ms after it
    // and no longer is.
    now() = 51500;
    EXPECT_EQ(mk_vs_absorb(0), 1);
    EXPECT_EQ(mk_vs_absorb(1), 0);
    now() = 51501;
    EXPECT_EQ(mk_vs_absorb(0), 0);
    set_switch("MK_VERSUS", nullptr);
    // Only 499 ms after the hit, so with versus on this would be absorbed. The 0 comes from the
    // switch alone.
    now() = 50500;
    EXPECT_EQ(mk_vs_absorb(0), 0) << "versus off";
}

// --- through the co-op damage post-hook ------------------------------------------------

// The game's own blow on player 2 through his damage method, in a round
// fought: the co-op post-hook asks the shield and the bolt rules.
class VsGuardBlows : public VsGuard {
protected:
    void SetUp() override {
        VsGuard::SetUp();
        blow_.emplace();  // after the set-up, which clears every fake
        match(2);
        for (uint32_t c : {hero_[0], hero_[1]}) {
            // Both start at 100 health, so the health left after a blow shows directly how much of
            // it counted.
            blow_->prepare(c, 0x00174400);
            wr32(c + kHealth, 100);
        }
        wr32(kPlayer, hero_[0]);
        wr32(kComponent, rd32(hero_[0] + 0x494));
        vs_have = 1;
        vs_state = 0;
    }
    // The blow's fakes are taken out before the base class tears down, the reverse of the set-up
    // order.
    void TearDown() override {
        blow_.reset();
        VsGuard::TearDown();
    }
    int32_t health(int p) const { return static_cast<int32_t>(rd32(hero_[p] + kHealth)); }
    std::optional<Blow> blow_;
};

// The 40 is halved to 20, leaving 80 of 100, and costs one point. The same blow on player 1 counts
// in full and leaves 60.
TEST_F(VsGuardBlows, TheShieldHalvesTheGamesBlowAndClangs) {
    FakeFn& sound = game_sound();
    vs_shp[1] = 6;
    blow_->land(hero_[1], 40);
    EXPECT_EQ(health(1), 80);
    EXPECT_EQ(vs_shp[1], 5);
    EXPECT_EQ(sound.count(), 1u);
    blow_->land(hero_[0], 40);
    EXPECT_EQ(health(0), 60) << "player 1 carries no shield";
}

TEST_F(VsGuardBlows, TheGamesHitOfABoltWeCarryIsNotCounted) {
    vs_shot[4].due = coop_now() + 200;
    vs_shot[4].shooter = 0;
    vs_shot[4].type = 15;
    LogLines log;
    blow_->land(hero_[1], 40);
    EXPECT_EQ(health(1), 100);
    EXPECT_TRUE(log.has("[VS] P2: the game's hit of a bolt (40) not counted: ours is\n")) << log.text();
    // With the pending entry gone, what follows rests on the landing time alone. At 1499 ms the
    // blow is still left out, and at 1500 ms all 40 count.
    vs_shot[4] = {};
    vs_bolt_t[1] = coop_now() | 1;
    now() += 1499;
    blow_->land(hero_[1], 40);
    EXPECT_EQ(health(1), 100) << "the bolt landed 1499 ms ago";
    now() += 1;
    blow_->land(hero_[1], 40);
    EXPECT_EQ(health(1), 60);
}

// --- the clang ---------------------------------------------------------------------

TEST_F(VsGuard, TheClangGoesThroughTheGamesPositionalSoundWithTheRegistersKept) {
    match(2);
    // Faking the play path and not the sound routine itself lets the override run, so the
    // arguments checked are those it passes on.
    FakeFn play(kSoundPlay, 0);  // the play path behind the fixes' override
    play.args(12);
    // Each register gets its own value, so a swapped pair would show as well as a lost one.
    g_eax = 0x11111111;
    g_ebx = 0x22222222;
    g_ecx = 0x33333333;
    g_edx = 0x44444444;
    g_esi = 0x55555555;
    g_edi = 0x66666666;
    const uint32_t esp = g_esp;
    vs_clang(hero_[1]);
    EXPECT_EQ(seam.count(VS_SOUND_HERO), 1) << "the versus sound asked first";
    EXPECT_EQ(last_hero_sound().id, 221u);
    ASSERT_EQ(play.count(), 1u);
    const FakeCall& c = play.calls[0];
    EXPECT_EQ(mk_snd3d_last_from, kHostCall) << "called as the host calls the game";
    EXPECT_EQ(c.ecx, 0u);
    // In order: the id, 0.85 and 0.0, then player 2's position (10, 1, 0.5) as x, y, z, then 1.0,
    // -1.0 and two zero words. Floats are compared as raw bits.
    const uint32_t want[10] = {221, vavodo_bits(0.85f), vavodo_bits(0.0f), vavodo_bits(10.0f), vavodo_bits(1.0f),
                               vavodo_bits(0.5f), vavodo_bits(1.0f), vavodo_bits(-1.0f), 0, 0};
    for (size_t i = 0; i < 10; i++) EXPECT_EQ(c.arg(i), want[i]) << i;
    EXPECT_EQ(g_eax, 0x11111111u);
    EXPECT_EQ(g_ebx, 0x22222222u);
    EXPECT_EQ(g_ecx, 0x33333333u);
    EXPECT_EQ(g_edx, 0x44444444u);
    EXPECT_EQ(g_esi, 0x55555555u);
    EXPECT_EQ(g_edi, 0x66666666u);
    // An unchanged stack pointer shows that the pushed arguments were taken off again.
    EXPECT_EQ(g_esp, esp);
}

// The id's base follows its prefix as in C: "0x10" is 16 and "010" is 8. The versus sound is asked
// first, and the game plays only if it answers 0. With the switch off or no character, neither is
// asked.
TEST_F(VsGuard, TheClangsIdAndItsSwitches) {
    const struct {
        const char* name;
        const char* id;    // MK_VS_PARRYSND
        const char* off;   // MK_VS_NOPARRYSND
        bool nobody;       // the character is none
        int versus_sound;  // what the versus sound answers
        int asked;
        uint32_t played;   // the id the game played, 0 none
    } cases[] = {
        {"default", nullptr, nullptr, false, 0, 1, 221}, {"decimal", "300", nullptr, false, 0, 1, 300},
        {"hexadecimal", "0x10", nullptr, false, 0, 1, 16}, {"octal", "010", nullptr, false, 0, 1, 8},
        {"ours", nullptr, nullptr, false, 1, 1, 0},       {"off", nullptr, "1", false, 0, 0, 0},
        {"nobody", nullptr, nullptr, true, 0, 0, 0},
    };
    match(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so its call count starts at 0.
        FakeFn& sound = game_sound();
        set_switch("MK_VS_PARRYSND", c.id);
        set_switch("MK_VS_NOPARRYSND", c.off);
        seam.calls.clear();
        seam.answer[VS_SOUND_HERO] = c.versus_sound;
        vs_clang(c.nobody ? 0xFFFFu : hero_[0]);
        EXPECT_EQ(seam.count(VS_SOUND_HERO), c.asked);
        ASSERT_EQ(sound.count(), c.played ? 1u : 0u);
        if (c.played) {
            EXPECT_EQ(sound.calls[0].arg(0), c.played);
            EXPECT_EQ(last_hero_sound().id, c.played);
        }
    }
}

}  // namespace VAVODO_TEST_FILE
