// The four-player rules and the small shared rules: attackers noted, judged
// hits on players 1 to 4 (the shield's third, downs in the victim's own
// slot), kicks off the edge once per round, whole sides down, hero keys,
// lost model bounds, the activity window, hiding with the weapons, the music.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Guest addresses. kInput and kMusicStart are functions that the tests replace with fakes, so
// calls are recorded instead of run. kMusicEngine is a word that the music code reads before it
// starts a track.
constexpr uint32_t kInput = 0x00053090, kMusicStart = 0x000C31C0, kMusicEngine = 0x0043BCF8;
// Offsets inside guest objects. kHealth and kModel are read on a hero, kOwner on a weapon, and
// kFlags on both.
constexpr uint32_t kHealth = 0x2FC, kFlags = 0x110, kOwner = 0x11C, kModel = 0x3D0;
constexpr uint32_t kShown = 0x20000;

// Fixture for rules that are called directly, without the frame driver. Two numberings meet here:
// most calls and arrays count players from 0, while vs4_note_attacker and the values in vs4_hit_by
// count from 1, with 0 for nobody.
class VsFour : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        vs_reset_for_tests();
        // Installed after the base set-up, which clears every fake. From here on a hit's call to
        // the input method is counted and its arguments are kept.
        input_ = std::make_unique<FakeFn>(kInput, 4);
    }
    void TearDown() override {
        // Released by hand before the base tear-down. Left to the member's destructor, the fake
        // would outlive TearDown.
        input_.reset();
        vs_reset_for_tests();
        CoopTest::TearDown();
    }
    // A versus match of `players` (clone mode), each standing with 250
    // health; team play (or free-for-all) above two. Player 2's slot is live.
    void match(int players, bool ffa = false) {
        // Clone mode is what lets players 3 and 4 take part. The team and free-for-all switches
        // are both written on each call, one of them cleared, so they cannot be on together.
        set_coop_mode(3);
        set_switch("MK_VERSUS", "1");
        set_players(players);
        set_switch("MK_VS_TDM", players > 2 && !ffa ? "1" : nullptr);
        set_switch("MK_VS_FFA", ffa ? "1" : nullptr);
        for (int p = 0; p < players; p++) {
            character_plan plan;
            plan.x = 10.0f * p, plan.health = 250, plan.maximum = 250, plan.role = 1;
            hero_[p] = plant_character(plan);
            // Player 1 lives outside the slots. The others go to slot p - 1, so player 2 is in
            // slot 0, player 3 in slot 1 and player 4 in slot 2.
            if (p == 0) coop_first_char = hero_[0];
            else take_by_hand(p - 1, hero_[p]);
        }
        // With slot 0 live, coop_down[1], coop_p2 and the other live variables mean player 2. The
        // tests below rely on this.
        coop_slot_set(0);
    }
    // Player p's down flag and time as his own slot keeps them.
    static std::pair<int, int> down_of(int p) {
        // Player 1's values are entry 0 of the live arrays. For the others entry 1 is looked up in
        // slot p - 1, so player 4 (p = 3) is read from slot 2 while slot 0 stays live.
        if (p == 0) return {coop_down[0], coop_down_t[0]};
        int down = 0, t = 0;
        coop_slot_peek(p - 1, &coop_down[1], &down, sizeof down);
        coop_slot_peek(p - 1, &coop_down_t[1], &t, sizeof t);
        return {down, t};
    }
    // Marks player p down, where p counts from 0. For players 2 to 4 the slot is made live for the
    // write and the former live slot is put back, so set_down(3) writes coop_down[1] of slot 2 and
    // the caller still sees its own slot.
    static void set_down(int p) {
        if (p == 0) {
            coop_down[0] = 1;
            return;
        }
        const int live = coop_slot_cur;
        coop_slot_set(p - 1);
        coop_down[1] = 1;
        coop_slot_set(live);
    }
    std::unique_ptr<FakeFn> input_;
    uint32_t hero_[4] = {};
};

// Both arguments count from 1 here. A note is made when victim and attacker are different players
// and both lie in 1 to 4; the pairs with 0 or 5 probe each end of that range.
TEST_F(VsFour, AnAttackerIsNotedOnlyForAnotherPlayerOneToFour) {
    struct Case {
        int victim, attacker;
        bool noted;
    };
    const Case cases[] = {{2, 2, false}, {5, 1, false}, {0, 1, false}, {1, 5, false},
                          {1, 0, false}, {4, 1, true},  {2, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.victim << " by " << c.attacker);
        // The marks 9 and 8 are values that no case writes, so a note in a wrong entry, or one
        // made for a refused pair, shows up.
        for (int i = 0; i < 4; i++) vs4_hit_by[i] = 9, vs4_hit_t[i] = 8;
        vs4_note_attacker(c.victim, c.attacker);
        for (int i = 0; i < 4; i++) {
            // The array index is the victim's number less one, while the stored attacker keeps his
            // number: 4 hit by 1 puts 1 in entry 3. The time is stored with bit 0 set, so a noted
            // time cannot be 0.
            const bool mine = c.noted && i == c.victim - 1;
            EXPECT_EQ(vs4_hit_by[i], mine ? c.attacker : 9);
            EXPECT_EQ(vs4_hit_t[i], mine ? static_cast<uint32_t>(now()) | 1 : 8u);
        }
    }
}

// Marking player 4 needs slot 2, but the caller must get slot 0 back. A slot left switched would
// make coop_down[1] mean another player for whatever runs next.
TEST_F(VsFour, AFallOfPlayerOneOrFourIsMarkedInHisOwnSlotAndTheLiveSlotStays) {
    match(4);
    vs4_fall(0, 1234);
    EXPECT_EQ(down_of(0), std::make_pair(1, 1234));
    vs4_fall(3, 777);
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(down_of(3), std::make_pair(1, 777));
    EXPECT_EQ(coop_down[1], 0) << "the live slot is player 2's";
    vs4_fall(4, 55);  // past the last slot: nobody's down
    EXPECT_EQ(coop_down[1], 0);
}

// 250 health less 300 is -50. The log shows that raw result, but the stored health is held at 1
// and the down flag carries the defeat. The time 4242 passed in becomes the time of the down.
TEST_F(VsFour, AHitPastTheHealthLeavesPlayerFourAtOneDownAndCreditsTheAttacker) {
    match(4);
    now() += 6;  // an even clock: the noted time carries bit 0
    LogLines log;
    vs4_hurt(3, 300, 4242, 1, "shot");
    EXPECT_EQ(rd32(hero_[3] + kHealth), 1u);
    EXPECT_EQ(down_of(3), std::make_pair(1, 4242));
    EXPECT_EQ(coop_slot_cur, 0);
    // Attacker index 1 is stored as player number 2.
    EXPECT_EQ(vs4_hit_by[3], 2);
    EXPECT_EQ(vs4_hit_t[3], static_cast<uint32_t>(now()) | 1);
    // A hit that downs the victim does not go through the input method; compare the next test,
    // where he survives.
    EXPECT_EQ(input_->count(), 0u);
    EXPECT_EQ(mk_vs_st[0].hits + mk_vs_st[1].hits + mk_vs_st[0].taken + mk_vs_st[1].taken, 0)
        << "players 3 and 4 have no statistics";
    // The hit also takes one entry in the vs_imp list: the index moves from 0 to 1 and entry 0
    // holds the victim's guest address.
    EXPECT_EQ(vs_imp_i, 1);
    EXPECT_EQ(vs_imp_v[0], hero_[3]);
    EXPECT_TRUE(log.has("[VS] P2's shot judged a hit on P4: health -50\n")) << log.text();
}

// A hit that leaves health is subtracted plainly, 250 - 100 = 150, with no down. The victim's
// reaction is then asked of the game's input method.
TEST_F(VsFour, AHitWithinTheHealthTakesItAndRunsTheInputMethodWithCodeFive) {
    match(2);
    vs4_hurt(1, 100, 9, 0, "swing");
    EXPECT_EQ(rd32(hero_[1] + kHealth), 150u);
    EXPECT_EQ(down_of(1).first, 0);
    ASSERT_EQ(input_->count(), 1u);
    // The method runs on the component embedded in the hero at +0x3D8, not on the hero himself, so
    // its object pointer is the hero's address plus that offset.
    EXPECT_EQ(input_->recorded()[0].ecx, hero_[1] + 0x3D8);
    EXPECT_EQ(input_->recorded()[0].arg(0), 5u);
    EXPECT_EQ(mk_vs_st[0].hits, 1);
    EXPECT_EQ(mk_vs_st[1].taken, 100);
}

// The extra third applies when the mode is 1 and the shield is carried by the side opposite the
// victim. With the victim as carrier, with carrier -1 for nobody, or in mode 2, the damage counts
// as it is.
TEST_F(VsFour, InShieldModeABlowOnTheSideWithoutTheShieldCountsAThirdMore) {
    match(2);
    set_switch("MK_VS_MODE", "1");
    struct Case {
        const char* name;
        int p, a;
        int32_t carrier;
        const char* mode;
        int32_t noted;
    };
    const Case cases[] = {
        {"player 2 carries it, player 1 hit", 0, 1, 1, "1", 133},
        {"player 1 carries it, player 2 hit", 1, 0, 0, "1", 133},
        {"the victim carries it", 0, 1, 0, "1", 100},
        {"nobody carries it", 0, 1, -1, "1", 100},
        {"another mode", 0, 1, 1, "2", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_VS_MODE", c.mode);
        vs_carrier = c.carrier;
        // The statistics add up over the cases, so each case measures the growth of this number
        // and not its value.
        const int32_t taken = mk_vs_st[c.p].taken;
        vs4_hurt(c.p, 100, 1, c.a, "swing");
        EXPECT_EQ(mk_vs_st[c.p].taken - taken, c.noted) << "the shield's share is taken from this";
        // Health is refilled because player 1 is hit in four of the five cases. Blows added up on
        // 250 health could down him, and a downed player takes no further hit.
        wr32(hero_[c.p] + kHealth, 250);
    }
    // 101 x 133 / 100 rounds down.
    set_switch("MK_VS_MODE", "1");
    vs_carrier = 1;
    const int32_t taken = mk_vs_st[0].taken;
    vs4_hurt(0, 101, 1, 1, "swing");
    EXPECT_EQ(mk_vs_st[0].taken - taken, 134);
}

// The menu value is an index into its choices, where 1 gives 5 and 2 gives 7, whereas the switch
// holds the goal itself. It is set here while the menu says 7, and 9 wins.
TEST_F(VsFour, TheGoalIsTheSwitchElseTheMenus) {
    s_vs_goal_i = 1;  // the menu's "First to 5"
    EXPECT_EQ(vs_goal(), 5);
    s_vs_goal_i = 2;
    EXPECT_EQ(vs_goal(), 7);
    set_switch("MK_VS_GOAL", "9");
    EXPECT_EQ(vs_goal(), 9);
}

// A refused hit must leave no trace: no health taken from anybody, no attacker noted and no call
// to the input method.
TEST_F(VsFour, NoHitIsAppliedOutsideAFoughtRoundToADownedPlayerOrWithoutDamage) {
    match(4);
    struct Case {
        const char* name;
        int p;
        int32_t damage;
        uint32_t state;
        bool down;
    };
    // The order matters. The down flag set for player 3 in the third case is not cleared, so both
    // cases that need him standing come before it, and the two after it use indexes that name no
    // player.
    const Case cases[] = {{"round over", 2, 50, 1, false}, {"no damage", 2, 0, 0, false},
                          {"downed", 2, 50, 0, true},      {"no player 5", 4, 50, 0, false},
                          {"below player 1", -1, 50, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_state = c.state;
        if (c.down) set_down(c.p);
        vs4_hurt(c.p, c.damage, 1, 0, "swing");
        // All four heroes are checked, so damage that an index of 4 or -1 sent to somebody else
        // would be seen.
        for (const uint32_t h : hero_) EXPECT_EQ(rd32(h + kHealth), 250u);
        vs_state = 0;
    }
    EXPECT_EQ(vs4_hit_by[2], 0);
    EXPECT_EQ(input_->count(), 0u);
}

// The limits are on the log lines, not on the work. The 41st hit still takes its health and the
// 21st repair is still made.
TEST_F(VsFour, TheFirstFortyHitsAndTheFirstTwentyRepairsAreLogged) {
    match(2);
    // 1000 health outlasts 41 hits of 1, so no down cuts the series short. The 40th hit leaves
    // 960, the last value logged, and the 41st leaves 959.
    wr32(hero_[1] + kHealth, 1000);
    const uint32_t model = guest_ram(0x300);
    wr32(hero_[0] + kModel, model);
    LogLines log;
    for (int i = 0; i < 41; i++) vs4_hurt(1, 1, 1, 0, "swing");
    for (int i = 0; i < 21; i++) {
        // Moved away again before each call, since a repaired centre needs no repair. The hero
        // stands at x 0, so 500 is far outside the limit.
        wrf(model + 0x214, 500.0f);
        vs_model_centre(hero_[0]);
        EXPECT_FLOAT_EQ(rdf(model + 0x214), 0.0f) << "repaired past the log's end too";
    }
    EXPECT_EQ(count_of(log.text(), "judged a hit on P2"), 40u);
    EXPECT_TRUE(log.has("health 960\n")) << "the fortieth";
    EXPECT_EQ(count_of(log.text(), "[VS] a hero's model with no bounds"), 20u);
    EXPECT_EQ(rd32(hero_[1] + kHealth), 959u);
}

// With four players a fall off the edge is a down in the player's own slot, and the noted kicker
// gets the credit. The vs_fell mark makes a second report of the same fall do nothing.
TEST_F(VsFour, AKickOffTheEdgeCountsOncePerRoundAndCreditsTheKicker) {
    match(4);
    // Kickers are kept by index, so 1 is player 2, as the log line below names him.
    vs_kick_by[2] = 1;
    LogLines log;
    vs_kicked_off(2, 3000);
    // The credit is wiped between the two reports, so a second credit would be visible. The down
    // time also stays at the first report's 3000.
    vs4_hit_by[2] = 0;
    vs_kicked_off(2, 3100);  // the same fall again
    EXPECT_EQ(vs_fell[2], 1);
    EXPECT_EQ(vs4_hit_by[2], 0) << "credited once";
    EXPECT_EQ(down_of(2), std::make_pair(1, 3000));
    EXPECT_EQ(count_of(log.text(), "[VS] P3 kicked off the edge by P2: down, the kill his\n"), 1u);
    vs_kicked_off(3, 3200);  // nobody noted as his kicker
    EXPECT_EQ(vs4_hit_by[3], 0);
    EXPECT_EQ(down_of(3), std::make_pair(1, 3200));
}

// In a duel the fall is kept in vs_fell alone, without the down flag, and the frame's round
// decision reads it from there. Index 2 names nobody in a duel and leaves no mark.
TEST_F(VsFour, ADuelsKickOffTheEdgeIsNotedForPlayersOneAndTwoOnly) {
    match(2);
    LogLines log;
    vs_kicked_off(1, 10);
    vs_kicked_off(1, 20);
    vs_kicked_off(2, 30);
    EXPECT_EQ(vs_fell[1], 1);
    EXPECT_EQ(vs_fell[2], 0);
    EXPECT_EQ(down_of(1).first, 0) << "the round decision counts the fall";
    EXPECT_EQ(count_of(log.text(), "[VS] P2 kicked off the edge: the round is P1's\n"), 1u);
}

// In team play side 0 is players 1 and 3 and side 1 is players 2 and 4. A side is down once nobody
// on it stands, and an absent player counts as not standing.
TEST_F(VsFour, ASideIsDownWhenNoneOfItsPlayersStands) {
    match(4);
    coop_slot_set(1);  // player 3 absent
    // Clearing both of the slot's character words is what makes player 3 absent, so side 0 now
    // rests on player 1 alone.
    coop_p2 = coop_twin = 0;
    coop_slot_set(0);
    EXPECT_EQ(vs_side_down(0), 0);
    set_down(0);
    EXPECT_EQ(vs_side_down(0), 1) << "player 3 absent: player 1 was the side";
    EXPECT_EQ(vs_side_down(1), 0);
    set_down(3);
    EXPECT_EQ(vs_side_down(1), 0) << "player 2 stands";
}

// In free-for-all the side number is the player's index. In team play, index 2 would have no side
// of its own.
TEST_F(VsFour, InFreeForAllSideTwoIsPlayerThreeAlone) {
    match(4, true);
    set_down(0);
    EXPECT_EQ(vs_side_down(2), 0);
    set_down(2);
    EXPECT_EQ(vs_side_down(2), 1);
    EXPECT_EQ(vs_side_down(3), 0);
}

// Player 1's key follows his hero and the skin chosen for him, player 2's is in the live slot, and
// those of players 3 and 4 must be fetched from slots 1 and 2 without leaving either live.
TEST_F(VsFour, HeroKeysComeFromTheGuestPickTheLiveSlotAndTheSavedSlots) {
    match(4);
    // Player 1's hero 4 wears the orc's skin.
    s_on = 1;
    s_guest = 12;
    wr8(0x004AB69D, 4);
    coop_slot_set(2);
    mk_coop_p2_char_now = "four";
    coop_slot_set(1);
    mk_coop_p2_char_now = "three";
    coop_slot_set(0);
    mk_coop_p2_char_now = "two";
    EXPECT_EQ(std::string(vs_skin_of4(0)), "orc");
    EXPECT_EQ(std::string(vs_skin_of4(1)), "two");
    EXPECT_EQ(std::string(vs_skin_of4(2)), "three");
    EXPECT_EQ(std::string(vs_skin_of4(3)), "four");
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(std::string(vs_skin_of4(4)), "");
    coop_slot_set(1);
    // A slot may hold no key. The answer is then an empty string and not a null pointer, so a
    // caller can build or compare strings without a check of its own.
    mk_coop_p2_char_now = nullptr;
    coop_slot_set(0);
    EXPECT_EQ(std::string(vs_skin_of4(2)), "");
    // Put back by hand, so that a later test does not find player 1 still wearing the skin.
    s_guest = -1;
    s_on = -1;
}

// The keys in the slots stay the same throughout; the mode and the player count alone decide who
// gets an answer. Mode 2 leaves out player 3, and a count of 3 leaves out player 4.
TEST_F(VsFour, OutsideCloneModeOnlyPlayersOneAndTwoHaveKeys) {
    match(4);
    coop_slot_set(1);
    mk_coop_p2_char_now = "three";
    coop_slot_set(0);
    mk_coop_p2_char_now = "two";
    set_coop_mode(2);
    EXPECT_EQ(std::string(vs_skin_of4(1)), "two");
    EXPECT_EQ(std::string(vs_skin_of4(2)), "");
    set_coop_mode(3);
    set_players(3);
    EXPECT_EQ(std::string(vs_skin_of4(2)), "three");
    EXPECT_EQ(std::string(vs_skin_of4(3)), "") << "past the player count";
}

// A centre is kept while it lies near the hero. With a flag in the model's word at +0x208 the
// distance is taken in the plane and must be below 20; without one it is taken in space and must
// be below 10.
TEST_F(VsFour, AModelsLostCentreIsPutAtTheHero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        uint32_t flags;
        float cx, cy, cz;
        bool kept;
    };
    // The hero stands at (100, 200, 30).
    const Case cases[] = {
        {"flagged, 19.9 in the plane, far below", 1, 119.9f, 200, -500, true},
        {"flagged, 20 in the plane", 1, 120, 200, 30, false},
        {"unflagged, 9.9 in space", 0, 100, 200, 39.9f, true},
        {"unflagged, 10 in space", 0, 100, 200, 40, false},
        {"unflagged, x no number", 0, nan, 200, 30, false},
        {"flagged, x no number: no distance", 0x10, nan, 200, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t hero = plant_character(100, 200, 1);
        wrf(hero + 0xF8, 30);
        const uint32_t model = guest_ram(0x300);
        wr32(hero + kModel, model);
        wr32(model + 0x208, c.flags);
        wrf(model + 0x214, c.cx), wrf(model + 0x218, c.cy), wrf(model + 0x21C, c.cz);
        vs_model_centre(hero);
        if (c.kept) {
            EXPECT_EQ(rd32(model + 0x214), vavodo_bits(c.cx));
            EXPECT_FLOAT_EQ(rdf(model + 0x21C), c.cz);
        } else {
            EXPECT_FLOAT_EQ(rdf(model + 0x214), 100.0f);
            EXPECT_FLOAT_EQ(rdf(model + 0x218), 200.0f);
            // The new centre lies 5 above the hero's own position: 30 + 5 = 35.
            EXPECT_FLOAT_EQ(rdf(model + 0x21C), 35.0f);
        }
    }
}

// The hero stands about 224 away from the centre at the origin, so it would be moved if nothing
// forbade it. That makes the unchanged 0.0 proof of the switch and not of a short distance.
TEST_F(VsFour, AModelOutsideItsRangeOrTheSwitchLeavesTheCentreAlone) {
    const uint32_t hero = plant_character(100, 200, 1);
    const uint32_t model = guest_ram(0x300);
    wr32(hero + kModel, model);
    wrf(model + 0x214, 0.0f);
    set_switch("MK_VS_NOMODELCENTRE", "1");
    vs_model_centre(hero);
    EXPECT_FLOAT_EQ(rdf(model + 0x214), 0.0f);
    set_switch("MK_VS_NOMODELCENTRE", nullptr);
    // One address just below guest RAM, one whose centre fields cross the end (0x83FFFF00 + 0x21C
    // = 0x8400011C), and the end itself. The whole block of fields has to fit, not just its first
    // byte.
    for (const uint32_t m : {0x7FFFFFFFu, 0x83FFFF00u, 0x84000000u}) {
        wr32(hero + kModel, m);
        vs_model_centre(hero);  // would fault on a read it must not make
    }
    wr32(hero + kModel, model);
    LogLines log;
    vs_model_centre(hero);
    EXPECT_FLOAT_EQ(rdf(model + 0x214), 100.0f);
    EXPECT_TRUE(log.has("[VS] a hero's model with no bounds (+208 00000000, centre 0.0 0.0 0.0): its centre put at "
                        "him, 100.0 200.0 5.0\n"))
        << log.text();
}

// When a window closes, its counts move to the previous-window fields and a new one starts now.
// After 600 ms they still describe recent activity; after 1200 ms they are too old, so they become
// 0 and the distance becomes 99.
TEST_F(VsFour, TheActivityWindowKeepsCountsAt600MsAndForgetsThemAt1200) {
    for (const uint32_t age : {600u, 1200u}) {
        SCOPED_TRACE(age);
        VsPushLoop& r = vs_pl[0];
        // The cleared record starts at the origin, so a character at (3, 4) has moved 5.
        r = {};
        r.character = plant_character(3, 4, 1);
        r.window_t = static_cast<uint32_t>(now()) - age;
        r.pushes = 2, r.frames = 5;
        vs_pl_roll(0);
        EXPECT_EQ(r.pushes_prev, age == 600 ? 2u : 0u);
        EXPECT_EQ(r.frames_prev, age == 600 ? 5u : 0u);
        EXPECT_FLOAT_EQ(r.moved, age == 600 ? 5.0f : 99.0f);
        EXPECT_EQ(r.window_t, static_cast<uint32_t>(now()));
        EXPECT_EQ(r.pushes + r.frames, 0u);
    }
    vs_pl[0] = {};
}

// A listed object follows the hero when it is of the weapon class and its owner word is that hero.
// Each other entry fails one of these: another owner, another class, or no object at all.
TEST_F(VsFour, HidingAHeroHidesTheWeaponsHeOwnsInBothLists) {
    const uint32_t hero = plant_character(0, 0, 1), other = plant_character(5, 0, 1);
    auto weapon = [&](uint32_t owner, uint32_t cls) {
        const uint32_t w = guest_ram(0x200);
        wr32(w, cls);
        wr32(w + kOwner, owner);
        // The bits of 0x21 stand beside the shown bit 0x20000 and must survive both hiding and
        // showing.
        wr32(w + kFlags, 0x20021);
        return w;
    };
    const uint32_t mine = weapon(hero, kWeaponClass), theirs = weapon(other, kWeaponClass);
    const uint32_t copy = weapon(hero, kWeaponClass), no_weapon = weapon(hero, kHeroClass);
    // 0x10 is too low to be an object, so it must be passed over before its class is read.
    coop_wobjs[0] = theirs, coop_wobjs[1] = mine, coop_wobjs[2] = no_weapon, coop_wobjs[3] = 0x10;
    coop_nwobjs = 4;
    coop_wpn_copy[0] = copy;
    coop_nwpn = 1;
    wr32(hero + kFlags, 0x20021);
    vs_show(hero, 0);
    EXPECT_EQ(rd32(hero + kFlags), 0x21u);
    EXPECT_EQ(rd32(mine + kFlags), 0x21u);
    EXPECT_EQ(rd32(copy + kFlags), 0x21u);
    EXPECT_EQ(rd32(theirs + kFlags), 0x20021u);
    EXPECT_EQ(rd32(no_weapon + kFlags), 0x20021u);
    // Any nonzero value shows; 7 is used so that a comparison with 1 would fail.
    vs_show(hero, 7);
    EXPECT_EQ(rd32(hero + kFlags), 0x20021u);
    EXPECT_EQ(rd32(mine + kFlags), 0x20021u);
    EXPECT_EQ(rd32(copy + kFlags), 0x20021u);
    vs_show(0, 0);  // nobody
}

// The engine word has to be at least 0x10000 to count as an object: 0 and 0xFFFF start nothing,
// 0x10000 does. With no track set there is no call either.
TEST_F(VsFour, TheMusicStartsWithTheTrackOnTheStackWhenThereIsAnEngine) {
    FakeFn start(kMusicStart, 0);
    start.args(4).returns_eax(0x5555);
    vs_music_g = 0x80001230;
    vs_music_play();  // no music engine
    wr32(kMusicEngine, 0xFFFF);
    vs_music_play();
    EXPECT_EQ(start.count(), 0u);
    wr32(kMusicEngine, 0x10000);
    // Marks in the registers. The faked start returns 0x5555 in eax, yet the caller must get its
    // own values back, and the stack pointer too once the four arguments are gone.
    g_eax = 0xA1, g_ecx = 0xC1, g_edx = 0xD1, g_esi = 0x51;
    const uint32_t esp = g_esp;
    vs_music_play();
    ASSERT_EQ(start.count(), 1u);
    const FakeCall call = start.recorded()[0];
    EXPECT_EQ(call.args, (std::vector<uint32_t>{0x80001230u, 1u, 1u, 0u}));
    EXPECT_EQ(g_eax, 0xA1u);
    EXPECT_EQ(g_ecx, 0xC1u);
    EXPECT_EQ(g_edx, 0xD1u);
    EXPECT_EQ(g_esi, 0x51u);
    EXPECT_EQ(g_esp, esp);
    vs_music_g = 0;
    vs_music_play();
    EXPECT_EQ(start.count(), 1u);
}

}  // namespace VAVODO_TEST_FILE
