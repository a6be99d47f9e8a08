// Downs, the health cap, getting up, the Nightwarden's flight, kills and
// deaths with their credit, and the F7 scoreboard read back from the panel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "input/input_host.h"
#include "input/pad_state.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/menus/lang_pack_test.h"
#include "mods/versus/vs_downs.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_sound_seam.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "window/notices.h"
#include "window/overlay_canvas.h"
#include "window/overlay_menu.h"
#include "window/present_request.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Guest addresses of three game functions that the fixture replaces with fakes. Code under test
// that calls one of them lands in the fake, which records the call or runs a small body in its
// place.
constexpr uint32_t kInput = 0x00053090, kSetPosition = 0x000865D0, kLineOfSight = 0x00062D30;
// Byte offsets into a game object, added to a character's address such as hero_[p]. kOwner is also
// written on plain objects in the killer tests, because a kill is traced through the owner words
// of props and shots.
constexpr uint32_t kHealth = 0x2FC, kMaxHealth = 0x300, kState = 0x408, kUpFloat = 0x420, kBlockA = 0x428,
                   kBlockB = 0x42C, kLastAttacker = 0x4BC, kOwner = 0x11C, kFlags = 0x110;
// The bit of the flags word at kFlags that the flight clears to hide a character and sets to show
// him again. Tests mask with it, so other flag bits don't disturb the comparison.
constexpr uint32_t kShown = 0x20000;

// Fixture for the versus tests. It holds the fakes and the planted characters, and its helpers
// write the per-player state that the real code keeps in co-op slots. Nothing is planted until a
// test calls match().
class VsDowns : public CoopTest {
protected:
    // The base set-up runs first and the fakes go in after it, so TearDown can take things away in
    // the opposite order.
    void SetUp() override {
        CoopTest::SetUp();
        vs_reset_for_tests();
        input_ = std::make_unique<FakeFn>(kInput, 4);
        // The game's set-position method, for a placement that calls it.
        place_ = std::make_unique<FakeFn>(kSetPosition, 12);
        // Writes the three arguments to the position at +0xF0, +0xF4 and +0xF8 of the object in
        // ecx. Without this a placement made through the game's method would leave no trace, and
        // the flight tests read the position back from there.
        place_->body([](const FakeCall& call) {
            for (uint32_t i = 0; i < 3; i++) wr32(call.ecx + 0xF0 + 4 * i, call.arg(i));
        });
        // And its line of sight: clear everywhere, so a placement finds no
        // ground and keeps the asked height.
        sight_ = std::make_unique<FakeFn>(kLineOfSight, 0);
        // The answer goes into the low byte of eax alone, as a function returning a one-byte bool
        // leaves it: 0x12345600 becomes 0x12345601. Code that tested the whole register would be
        // reading leftover bits.
        sight_->args(2).body([](const FakeCall&) { g_eax = (g_eax & 0xFFFFFF00u) | 1u; });
    }
    void TearDown() override {
        // The fakes are destroyed before the base fixture is torn down, in the reverse order of
        // their planting.
        sight_.reset();
        place_.reset();
        input_.reset();
        vs_reset_for_tests();
        CoopTest::TearDown();
    }
    // A versus match of `players` each with 2000 health, player 2's slot live;
    // team play above two, or free-for-all.
    void match(int players, bool ffa = false) {
        set_coop_mode(3);
        set_switch("MK_VERSUS", "1");
        set_players(players);
        // Both mode switches are written on each call, with nullptr to unset one. Tests call
        // match() again inside a loop, and a mode left from the previous case would otherwise leak
        // into the next.
        set_switch("MK_VS_TDM", players > 2 && !ffa ? "1" : nullptr);
        set_switch("MK_VS_FFA", ffa ? "1" : nullptr);
        for (int p = 0; p < players; p++) {
            character_plan plan;
            // The players stand on the x axis ten units apart: 0, 10, 20, 30. The flight tests
            // rely on this: player 2 at 10 runs from player 1 at the origin, so his direction is
            // exactly (1, 0).
            plan.x = 10.0f * p, plan.health = 2000, plan.maximum = 2000, plan.role = 1;
            hero_[p] = plant_character(plan);
            wr32(hero_[p] + kFlags, kShown);
            // Player 1 is the game's own first character. The others go into co-op slots numbered
            // one below their index, so hero_[1] is slot 0 and hero_[3] is slot 2.
            if (p == 0) coop_first_char = hero_[0];
            else take_by_hand(p - 1, hero_[p]);
        }
        // Slot 0 is left live, so that coop_p2, coop_down[1] and mk_coop_p2_char_now mean player 2
        // in the tests that touch them directly.
        coop_slot_set(0);
    }
    // Sets the down flag of player index p. Index 0 of coop_down is player 1 and index 1 is
    // whoever's slot is live, so for players 3 and 4 the slot is switched, entry 1 written and the
    // old slot restored. For p = 1 it writes directly and so needs slot 0 to be live.
    static void set_down(int p, int on = 1) {
        if (p < 2) {
            coop_down[p] = on;
            return;
        }
        const int live = coop_slot_cur;
        coop_slot_set(p - 1);
        coop_down[1] = on;
        coop_slot_set(live);
    }
    // Player p's pick, as his slot keeps it (p >= 1).
    static void set_pick(int p, const char* key) {
        // The live slot is remembered and put back, since the caller goes on using the live
        // globals as player 2's.
        const int live = coop_slot_cur;
        coop_slot_set(p - 1);
        mk_coop_p2_char_now = key;
        coop_slot_set(live);
    }
    // The first argument of each recorded call to the input fake, oldest first. This is the input
    // number, 28 or 5 in the tests below.
    std::vector<uint32_t> inputs() const {
        std::vector<uint32_t> out;
        for (const FakeCall& c : input_->recorded()) out.push_back(c.arg(0));
        return out;
    }
    // The test clock cut to 32 bits, the width of the stored times it is compared with. Tests
    // advance the clock themselves through now().
    uint32_t ms() const { return static_cast<uint32_t>(now()); }

    std::unique_ptr<FakeFn> input_, place_, sight_;
    uint32_t hero_[4] = {};
    // Catches the voices the code would play and gives them back as text, such as "ithvane, 7,
    // 1.00", so no sound is needed.
    VsSoundSeam seam;
};

// --- downs and the health cap ---------------------------------------------------

TEST_F(VsDowns, HealthBelowOneMarksTheDownAndTheCapLeavesZeroOrOneWithRealDeath) {
    // Each row gives the health before, whether the player is already down and whether real death
    // is on, then the expected flag and the health left once both the mark and the cap have run.
    struct Case {
        const char* name;
        int32_t health;
        bool already_down, real_death;
        bool down;
        int32_t health_after;
    };
    const Case cases[] = {
        {"health 0", 0, false, false, true, 0},
        {"health -40", -40, false, false, true, 0},
        {"health 1 stands", 1, false, false, false, 1},
        {"real death keeps the mark's 1", 0, false, true, true, 1},
        {"already down: the time stays", 0, true, false, true, 0},
    };
    match(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unset explicitly when the row doesn't want it, because the switch outlives the loop pass
        // that set it.
        set_switch("MK_VS_REALDEATH", c.real_death ? "1" : nullptr);
        coop_down[1] = c.already_down;
        // 77 is a marker time. It must survive for a player who stands or was down already, and be
        // replaced by the clock when the down is new.
        coop_down_t[1] = 77;
        wr32(hero_[1] + kHealth, static_cast<uint32_t>(c.health));
        // The mark runs before the cap, and the health is read after both. From a health of 0 the
        // pair ends at 0, or at 1 with MK_VS_REALDEATH.
        vs_down_mark();
        EXPECT_EQ(coop_down[1], c.down ? 1 : 0);
        EXPECT_EQ(coop_down_t[1], c.down && !c.already_down ? static_cast<int>(ms()) : 77);
        vs_health_cap();
        EXPECT_EQ(static_cast<int32_t>(rd32(hero_[1] + kHealth)), c.health_after);
        EXPECT_EQ(coop_down[0], 0) << "player 1 untouched";
        EXPECT_EQ(rd32(hero_[0] + kHealth), 2000u);
    }
}

TEST_F(VsDowns, NoCharacterNoDown) {
    match(2);
    // With no character address for player 2 there is no health to read, and the mark must not
    // take that for a health below one.
    coop_p2 = 0;
    vs_down_mark();
    EXPECT_EQ(coop_down[1], 0);
}

TEST_F(VsDowns, TheCapSetsTheMaximumAndCutsHealthUpToFortyNineThousandNineHundredNinetyNine) {
    // The three texts are switch values, with nullptr for unset. Health above the cap is cut to
    // it, but from 50000 up it is left alone: 49999 becomes 2000, 50000 stays. The maximum is set
    // to the cap either way, even when health is below it.
    struct Case {
        const char* name;
        const char *hp, *troll, *troll_hp;
        int32_t health, maximum;
        int32_t health_after, maximum_after;
    };
    const Case cases[] = {
        {"2100 cut to 2000", nullptr, nullptr, nullptr, 2100, 2000, 2000, 2000},
        {"50000 kept", nullptr, nullptr, nullptr, 50000, 2000, 50000, 2000},
        {"49999 cut", nullptr, nullptr, nullptr, 49999, 2000, 2000, 2000},
        {"below the cap kept, maximum set", nullptr, nullptr, nullptr, 1500, 2600, 1500, 2000},
        {"troll battle 4000", nullptr, "1", nullptr, 4100, 100, 4000, 4000},
        {"troll battle MK_VS_TROLLHP", nullptr, "1", "3000", 3500, 100, 3000, 3000},
        {"MK_VS_HP wins in the troll battle", "500", "1", "3000", 800, 100, 500, 500},
        {"MK_VS_HP of 0 caps nothing", "0", nullptr, nullptr, 2500, 2600, 2500, 2600},
    };
    match(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Which cap applies depends on these three. MK_VS_HP comes first, then MK_VS_TROLLHP in a
        // troll battle, then the defaults of 4000 for a troll battle and 2000 otherwise. So 500
        // with 3000 gives 500, and a MK_VS_HP of 0 turns the cap off and leaves the maximum too.
        set_switch("MK_VS_HP", c.hp);
        set_switch("MK_VS_TROLL", c.troll);
        set_switch("MK_VS_TROLLHP", c.troll_hp);
        // Both players get the same numbers and are both checked, since one cap has to reach
        // player 1 and the slot's player alike.
        for (int p = 0; p < 2; p++) {
            wr32(hero_[p] + kHealth, static_cast<uint32_t>(c.health));
            wr32(hero_[p] + kMaxHealth, static_cast<uint32_t>(c.maximum));
        }
        vs_health_cap();
        for (int p = 0; p < 2; p++) {
            EXPECT_EQ(static_cast<int32_t>(rd32(hero_[p] + kHealth)), c.health_after) << "player " << p + 1;
            EXPECT_EQ(static_cast<int32_t>(rd32(hero_[p] + kMaxHealth)), c.maximum_after) << "player " << p + 1;
        }
    }
}

TEST_F(VsDowns, VoiceNamesComeFromTheHeroesWithCaldrinForNone) {
    match(2);
    // Player 1's name comes from the hero byte and player 2's from his pick, so each row fills in
    // the one that matters to its player. A byte beyond the table, such as 9, and an empty pick
    // both end at "caldrin".
    struct Case {
        const char* name;
        int p;
        uint8_t hero_byte;
        const char* pick;
        const char* expect;
    };
    const Case cases[] = {
        {"player 1 by the hero byte", 0, 2, nullptr, "ithvane"},
        {"player 1's hero 4", 0, 4, nullptr, "halvard"},
        {"player 1 past the table", 0, 9, nullptr, "caldrin"},
        {"player 2's pick", 1, 0, "borrik", "borrik"},
        {"player 2 without a pick", 1, 0, "", "caldrin"},
    };
    // The byte of the first hero record at 0x4AB59D names another hero: only
    // the current-hero byte the game's own query reads counts.
    wr8(0x004AB59D, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sources are rewritten for each row, so a name can't come from the row before.
        wr8(0x004AB69D, c.hero_byte);
        mk_coop_p2_char_now = c.pick;
        EXPECT_STREQ(vs_voice_name(c.p), c.expect);
    }
}

TEST_F(VsDowns, EachPlayersDownCryPlaysOnceOnTheEdgeOfHisDown) {
    match(2);
    // Hero byte 3 gives player 1 the voice "borrik", which tells his cry apart from player 2's
    // "ithvane" in the recorded list.
    wr8(0x004AB69D, 3);
    mk_coop_p2_char_now = "ithvane";
    // A first call with everybody standing gives the edge detection its starting point.
    vs_down_voices();
    set_down(1);
    vs_down_voices();
    // The repeated call with the same down must add nothing. In all, player 2 falls, player 1
    // falls, player 2 rises silently and falls again: two cries of "ithvane" with one "borrik"
    // between them.
    vs_down_voices();
    set_down(0);
    vs_down_voices();
    set_down(1, 0);
    vs_down_voices();
    set_down(1);
    vs_down_voices();
    const std::vector<std::string> expected = {"ithvane, 7, 1.00", "borrik, 7, 1.00", "ithvane, 7, 1.00"};
    EXPECT_EQ(seam.voices(), expected);
}

// --- getting up -----------------------------------------------------------------

TEST_F(VsDowns, ARevivedPlayerTriesToRiseEvery1200MsAlternatingTheTwoWaysAndStartsAgainAfterFiveSeconds) {
    match(2);
    vs_state = 3;
    set_down(1);
    // The call made while he is down is what sets vs_was_down. That flag, and not coop_down, later
    // tells the code that a player who lies there still has to be brought to his feet.
    vs_get_up();
    EXPECT_EQ(vs_was_down[1], 1);
    EXPECT_EQ(input_->count(), 0u) << "a down player is left alone";
    set_down(1, 0);  // the round start revived him
    // Non-zero values are planted in the two block floats so that the zeros checked after the loop
    // show that a try cleared them.
    wrf(hero_[1] + kBlockA, 3.0f);
    wrf(hero_[1] + kBlockB, 4.0f);
    LogLines log;
    std::vector<std::pair<uint32_t, uint32_t>> seen;  // ms since the first try, input
    const uint32_t t0 = ms();
    for (int frame = 0; frame < 40; frame++) {  // 4 s of 100 ms frames, lying all along
        // The lying state is put back each frame, since a try may write 47 over it. The game thus
        // seems to ignore each attempt, which is what makes the code try again.
        wr32(hero_[1] + kState, 44);
        const size_t before = input_->count();
        vs_get_up();
        // A try shows as a new input call, noted with its time. Frames run from 0 to 3900 ms, so
        // tries 1200 ms apart fall at 0, 1200, 2400 and 3600, with inputs 28, 5, 28, 5.
        if (input_->count() > before) seen.push_back({ms() - t0, inputs().back()});
        now() += 100;
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 28}, {1200, 5}, {2400, 28}, {3600, 5}};
    EXPECT_EQ(seen, expected);
    EXPECT_FLOAT_EQ(rdf(hero_[1] + kBlockA), 0.0f);
    EXPECT_FLOAT_EQ(rdf(hero_[1] + kBlockB), 0.0f);
    // The first try writes state 47 and the second leaves 44 in place, so the two ways differ in
    // the state as well as in the input.
    EXPECT_TRUE(log.has("[VS] P2 gets up (44 -> 47, try 1)\n")) << log.text();
    EXPECT_TRUE(log.has("[VS] P2 gets up (44 -> 44, try 2)\n")) << log.text();
    // Standing through the countdown keeps the flag; lying again 5 s after the
    // last try starts the count again (an even try: state 47 and input 28).
    wr32(hero_[1] + kState, 10);
    // Sixty frames of 100 ms standing bring the clock to 10000 ms, 6400 ms after the last try at
    // 3600. The round is still in countdown, so the flag has to outlast the standing.
    for (int frame = 0; frame < 60; frame++, now() += 100) vs_get_up();
    EXPECT_EQ(vs_was_down[1], 1);
    wr32(hero_[1] + kState, 45);
    vs_get_up();
    EXPECT_EQ(inputs().back(), 28u);
    EXPECT_EQ(rd32(hero_[1] + kState), 47u);
    // The input method gets the object at +0x3D8 inside the character in ecx, not the character
    // itself.
    EXPECT_EQ(input_->recorded().back().ecx, hero_[1] + 0x3D8);
}

TEST_F(VsDowns, GettingUpByStateRoundStateAndSwitches) {
    // One examined call of vs_get_up per row, for player 1. The round state is 3 in the countdown,
    // 0 in the fight, 1 with the round decided and 2 with the match decided. An empty input list
    // means that no input was sent.
    struct Case {
        const char* name;
        int32_t round_state;
        uint32_t state;
        uint32_t since_fight;
        bool old47;
        int tries_before;  // tries made by the same get-up before this one
        std::vector<uint32_t> inputs;
        uint32_t state_after;
        float up_float;
        bool flag_after;
    };
    const Case cases[] = {
        {"52 becomes 50, first try", 3, 52, 0, false, 0, {28}, 47, 0.0f, true},
        {"54 on an odd try: 50 and input 5", 3, 54, 0, false, 1, {5}, 50, 7.0f, true},
        {"53 with MK_VS_OLD47: no input, +0x420 20", 3, 53, 0, true, 0, {}, 53, 20.0f, true},
        {"50 with MK_VS_OLD47 always 47 and 28", 3, 50, 0, true, 1, {28}, 47, 0.0f, true},
        {"standing in the fight: done", 0, 10, 100, false, 0, {}, 10, 7.0f, false},
        {"standing in the countdown: watched on", 3, 10, 0, false, 0, {}, 10, 7.0f, true},
        {"round decided: done at once", 1, 44, 0, false, 0, {}, 44, 7.0f, false},
        {"match decided: done at once", 2, 44, 0, false, 0, {}, 44, 7.0f, false},
        {"lying 60 s into the round: tries", 0, 44, 60000, false, 0, {28}, 47, 0.0f, true},
        {"lying past 60 s: given up", 0, 44, 60001, false, 0, {}, 44, 7.0f, false},
    };
    match(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the try count and flags of the row before, so that tries_before alone decides
        // whether the examined try is an even or an odd one.
        vs_downs_reset_for_tests();
        set_switch("MK_VS_OLD47", c.old47 ? "1" : nullptr);
        vs_state = 3;
        wr32(hero_[0] + kState, 10);
        // The earlier tries of this get-up, 1200 ms apart.
        vs_was_down[0] = 1;
        // The earlier tries are made by the real code, not by setting a counter. Each gets a lying
        // state and 1200 ms, so each one is due when it is called.
        for (int i = 0; i < c.tries_before; i++) {
            wr32(hero_[0] + kState, 50);
            vs_get_up();
            now() += 1200;
        }
        // Drops the inputs of the earlier tries, so that inputs() below holds the examined call
        // alone.
        input_->calls.clear();
        vs_state = c.round_state;
        // The round's start is placed relative to the clock. At an age of exactly 60000 ms a lying
        // player still gets a try, at 60001 he is given up and his flag cleared.
        vs_round_t0 = ms() - c.since_fight;
        wr32(hero_[0] + kState, c.state);
        // 7 is a marker. It becomes 0 where state 47 is written and 20 on the try without an
        // input, and stays 7 where the code leaves the float alone.
        wrf(hero_[0] + kUpFloat, 7.0f);
        vs_get_up();
        EXPECT_EQ(inputs(), c.inputs);
        EXPECT_EQ(rd32(hero_[0] + kState), c.state_after);
        EXPECT_FLOAT_EQ(rdf(hero_[0] + kUpFloat), c.up_float);
        EXPECT_EQ(vs_was_down[0], c.flag_after ? 1 : 0);
        now() += 5000;
    }
}

TEST_F(VsDowns, OnlyTheFirstTwentyTriesAreLogged) {
    match(2);
    vs_state = 3;
    vs_was_down[0] = 1;
    LogLines log;
    // The clock moves 1200 ms per pass, so each of the 25 calls is due for a try. All 25 send
    // their input, while the log lines stop after try 20.
    for (int i = 0; i < 25; i++, now() += 1200) {
        wr32(hero_[0] + kState, 50);
        vs_get_up();
    }
    EXPECT_EQ(input_->count(), 25u);
    EXPECT_EQ(count_of(log.text(), "[VS] P1 gets up ("), 20u);
    EXPECT_TRUE(log.has("try 20)\n"));
}

TEST_F(VsDowns, ATryWithoutTheStandingRuleWaitsOnly400Ms) {
    match(2);
    set_switch("MK_VS_OLD47", "1");
    vs_state = 3;
    vs_was_down[0] = 1;
    int tries = 0;
    // Nine frames cover 0 to 800 ms, and tries 400 ms apart fall in the first, fifth and ninth.
    for (int frame = 0; frame < 9; frame++, now() += 100) {
        wr32(hero_[0] + kState, 44);
        // With MK_VS_OLD47 a try from state 44 sends no input, so it is recognised by the 20 it
        // writes here. The float is zeroed before each call so that an old 20 isn't counted twice.
        wrf(hero_[0] + kUpFloat, 0.0f);
        vs_get_up();
        if (rdf(hero_[0] + kUpFloat) == 20.0f) tries++;
    }
    EXPECT_EQ(tries, 3) << "at 0, 400 and 800 ms";
}

TEST_F(VsDowns, PlayersThreeAndFourRiseOnlyInTeamPlayAndTheDeathsStateLineComesOncePerRound) {
    match(4);
    vs_was_down[3] = 1;
    wr32(hero_[3] + kState, 44);
    vs_state = 3;
    vs_get_up();
    // Asserted, because the next line reads the first recorded call and there has to be one.
    ASSERT_EQ(input_->count(), 1u);
    EXPECT_EQ(input_->recorded()[0].ecx, hero_[3] + 0x3D8);
    // Not down, lying 2.5 s into a fought round, never down before.
    vs_state = 0;
    vs_round = 2;
    // 2501 ms into the round, printed as 2.5 s. Two calls follow in the same round, and the line
    // may appear once.
    vs_round_t0 = ms() - 2501;
    wr32(hero_[2] + kState, 46);
    LogLines log;
    vs_get_up();
    vs_get_up();
    EXPECT_EQ(count_of(log.text(), "[VS] P3 in a death's state 46 2.5 s into round 2 (not down; was down 0, slot 0)\n"),
              1u)
        << log.text();
}

// --- the Nightwarden's flight ------------------------------------------------------

TEST_F(VsDowns, ADownedNightwardenRunsAwayAtSevenAndAHalfUnitsASecondThenVanishesUntilHeStands) {
    match(2);
    mk_coop_p2_char_now = "nightwarden";
    set_down(1);
    LogLines log;
    // The first call fixes the direction and the time, and later calls move him 16 ms at a time,
    // 0.12 units each. The 120 frames reach past the end of the run, so the last calls see him
    // hidden.
    for (int frame = 0; frame < 120; frame++, now() += 16) vs_flee();
    // 1.696 s of 16 ms steps away from player 1 at the origin.
    EXPECT_NEAR(rdf(hero_[1] + 0xF0), 10.0f + 7.5f * 1.696f, 0.01f);
    // No drift sideways: both players have y 0, so the direction away from player 1 is purely
    // along x.
    EXPECT_NEAR(rdf(hero_[1] + 0xF4), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rdf(hero_[1] + 0x70), 1.0f);
    EXPECT_FLOAT_EQ(rdf(hero_[1] + 0x64), -1.0f) << "the side vector (dir y, -dir x)";
    EXPECT_EQ(rd32(hero_[1] + kFlags) & kShown, 0u) << "hidden after the flight";
    // Player 1's shown bit must stay set, since the flight may hide no one but the one who flees.
    EXPECT_EQ(rd32(hero_[0] + kFlags) & kShown, kShown);
    EXPECT_EQ(count_of(log.text(), "[VS] P2, the Nightwarden, flees (1.00 0.00)\n"), 1u) << log.text();
    set_down(1, 0);
    vs_flee();
    EXPECT_EQ(rd32(hero_[1] + kFlags) & kShown, kShown) << "shown again once he stands";
}

TEST_F(VsDowns, ANightwardenOnTopOfHisOpponentRunsAlongHisFacingAndALongFrameStepsATenthOfASecond) {
    match(2);
    set_switch("MK_VS_NOFLEE", nullptr);
    mk_coop_p2_char_now = "nightwarden";
    // 0.01 from player 1 is too close to give a direction, so his own facing at +0x70 and +0x74 is
    // used instead. It is planted as (0, 2) to show that it is brought to length one, giving (0,
    // 1).
    wrf(hero_[1] + 0xF0, 0.01f);
    wrf(hero_[1] + 0x70, 0.0f);
    wrf(hero_[1] + 0x74, 2.0f);
    set_down(1);
    LogLines log;
    vs_flee();
    // A frame of 500 ms counts as 0.1 s at most, so at 7.5 units a second he moves 0.75 and not
    // 3.75. A long pause thus can't throw him across the level.
    now() += 500;
    vs_flee();
    EXPECT_NEAR(rdf(hero_[1] + 0xF4), 0.75f, 1e-4f);
    EXPECT_FLOAT_EQ(rdf(hero_[1] + 0x74), 1.0f);
    // The side vector again as (dir y, -dir x): for the direction (0, 1) its first part is 1.
    EXPECT_FLOAT_EQ(rdf(hero_[1] + 0x60), 1.0f);
    EXPECT_TRUE(log.has("[VS] P2, the Nightwarden, flees (0.00 1.00)\n")) << log.text();
}

TEST_F(VsDowns, AHiddenNightwardenOfAnEarlierLevelIsNeverShownAgain) {
    match(2);
    mk_coop_p2_char_now = "nightwarden";
    set_down(1);
    // Two seconds of frames are enough for the run to end and hide him. The assertion after it
    // makes sure of that, for otherwise there would be nothing to show again.
    for (int frame = 0; frame < 20; frame++, now() += 100) vs_flee();
    ASSERT_EQ(rd32(hero_[1] + kFlags) & kShown, 0u);
    // A new level: his memory now holds something else, and a new player 2.
    coop_level_n++;
    // 0x40 stands for unrelated data at the old address and has the shown bit clear. Showing the
    // old character again would turn it into 0x20040, writing into memory that is no longer his.
    wr32(hero_[1] + kFlags, 0x40);
    character_plan plan;
    plan.role = 1;
    take_by_hand(0, plant_character(plan));
    vs_flee();
    EXPECT_EQ(rd32(hero_[1] + kFlags), 0x40u);
}

TEST_F(VsDowns, TheFlightsTestSwitchTakesAPictureEvery300Ms) {
    match(2);
    // The switch's value is the folder that the picture names begin with.
    set_switch("MK_VS_FLEESHOT", "shots");
    mk_coop_p2_char_now = "nightwarden";
    set_down(1);
    std::vector<std::pair<uint32_t, std::string>> pictures;
    const uint32_t t0 = ms();
    char name[300];
    for (int frame = 0; frame < 8; frame++, now() += 100) {
        vs_flee();
        // Any waiting picture request is taken after each frame, which ties the request to the
        // frame that made it. Frames run from 0 to 700 ms, so requests fall at 0, 300 and 600.
        if (present_dump_take(name, sizeof name)) pictures.push_back({ms() - t0, name});
    }
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0, "shots/flee_0000.bmp"}, {300, "shots/flee_0001.bmp"}, {600, "shots/flee_0002.bmp"}};
    EXPECT_EQ(pictures, expected);
}

TEST_F(VsDowns, OnlyADownedNightwardenWithBothPlayersPresentFlees) {
    struct Case {
        const char* name;
        const char* pick;
        bool down, partner, no_flee;
    };
    const Case cases[] = {{"another hero", "borrik", true, true, false},
                          {"standing", "nightwarden", false, true, false},
                          {"alone", "nightwarden", true, false, false},
                          {"MK_VS_NOFLEE", "nightwarden", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row plants new characters, so player 2 is back at x = 10 and any movement shows
        // against that number.
        match(2);
        set_switch("MK_VS_NOFLEE", c.no_flee ? "1" : nullptr);
        mk_coop_p2_char_now = c.pick;
        set_down(1, c.down);
        // Without player 1 there is nobody to run from, and his address of 0 must not be used as a
        // character.
        if (!c.partner) coop_first_char = 0;
        // Ten frames are ample to notice a flight: at 7.5 units a second he would be more than one
        // unit away.
        for (int frame = 0; frame < 10; frame++, now() += 16) vs_flee();
        EXPECT_FLOAT_EQ(rdf(hero_[1] + 0xF0), 10.0f);
        set_down(1, 0);
    }
}

// --- kills and deaths ------------------------------------------------------------

TEST_F(VsDowns, ADuelDeathCountsOnTheEdgeAfterTheCountdownOnly) {
    match(2);
    LogLines log;
    vs_state = 3;
    set_down(1);
    // The down is seen in the countdown but not counted. It still becomes the known state, so the
    // change to round state 0 brings no new edge and the same down stays uncounted.
    vs_kills_frame();
    EXPECT_EQ(mk_vs_deaths[1], 0) << "a down in the countdown";
    vs_state = 0;
    vs_kills_frame();
    EXPECT_EQ(mk_vs_deaths[1], 0) << "the same down after FIGHT!";
    set_down(1, 0);
    // He has to be seen standing once. Without this frame the next down would look like the old
    // one going on.
    vs_kills_frame();
    set_down(1);
    vs_kills_frame();
    // The second call with the same down must not count again. In a duel the kill goes to the
    // other player without looking for an attacker.
    vs_kills_frame();
    EXPECT_EQ(mk_vs_deaths[1], 1);
    EXPECT_EQ(mk_vs_kills[0], 1);
    EXPECT_TRUE(log.has("[VS] P2 down: deaths 1, a kill for\n[VS]   P1: kills 1\n")) << log.text();
}

TEST_F(VsDowns, AFallCountsADeathInADuelButNotInTeamPlay) {
    for (int players : {2, 4}) {
        SCOPED_TRACE(players);
        match(players);
        // match() doesn't clear the remembered edges, so they are reset before the second pass
        // with four players.
        vs_downs_reset_for_tests();
        vs_state = 0;
        vs_kills_frame();
        // The fall is raised after one frame without it, so vs_kills_frame sees an edge. With two
        // players it is a death for player 1 and a kill for player 2, with four it is neither.
        vs_fell[0] = 1;
        vs_kills_frame();
        EXPECT_EQ(mk_vs_deaths[0], players == 2 ? 1 : 0);
        EXPECT_EQ(mk_vs_kills[1], players == 2 ? 1 : 0);
        vs_fell[0] = 0;
        // The lists are cleared by hand so that the duel's numbers don't carry over into the team
        // pass.
        std::memset(mk_vs_deaths, 0, sizeof mk_vs_deaths);
        std::memset(mk_vs_kills, 0, sizeof mk_vs_kills);
    }
}

TEST_F(VsDowns, AThreePlayerFreeForAllCountsNoFourthPlayer) {
    match(4, true);
    // Four characters are planted but the switch allows three players, so the fourth's down must
    // be passed over although his slot is filled.
    set_switch("MK_VS_FFAPLAYERS", "3");
    vs_state = 0;
    vs_kills_frame();
    set_down(3);
    set_down(2);
    // The note holds a player number counted from 1, while the lists count from 0: a 1 here is a
    // kill in mk_vs_kills[0].
    vs4_hit_by[2] = 1;
    // Setting the lowest bit keeps the time from being zero. On an even clock it also lies one
    // ahead, 1000 giving 1001, and the note must count even then and not look ages old.
    vs4_hit_t[2] = ms() | 1;
    vs_kills_frame();
    EXPECT_EQ(mk_vs_deaths[3], 0);
    EXPECT_EQ(mk_vs_deaths[2], 1);
    EXPECT_EQ(mk_vs_kills[0], 1) << "the note of this millisecond counts";
}

TEST_F(VsDowns, TheListsClearOnANewLevelInstanceOrANewMatch) {
    match(2);
    vs_round = 3;
    // Lets the code remember round 3. A later call with a smaller round number is then taken as a
    // new match, while one with the same number leaves the lists alone.
    vs_kills_frame();
    mk_vs_kills[0] = 4;
    mk_vs_deaths[1] = 4;
    vs_kills_frame();
    EXPECT_EQ(mk_vs_kills[0], 4) << "the same match";
    vs_round = 1;
    vs_kills_frame();
    EXPECT_EQ(mk_vs_kills[0], 0) << "the round went down: a new match";
    mk_vs_kills[0] = 4;
    vs_kills_frame();
    // The round number stays at 1 here, so the new level count alone has to clear the lists.
    coop_level_n++;
    vs_kills_frame();
    EXPECT_EQ(mk_vs_kills[0], 0);
    EXPECT_EQ(mk_vs_deaths[1], 0);
}

TEST_F(VsDowns, TheKillerOfAFourPlayerDeathByTheNoteOrTheLastAttackerAndItsOwners) {
    match(4);
    // Objects of the level that are no characters: props and shots, each
    // with an owner word.
    uint32_t obj[4];
    for (uint32_t& o : obj) o = guest_ram(0x200);
    struct Case {
        const char* name;
        int victim;
        // Counted from 1, while the killer below is counted from 0 with -1 for nobody. A note of 2
        // therefore gives killer 1.
        int32_t noted;         // vs4_hit_by: a player number, 0 none
        uint32_t noted_ago;    // ms
        uint32_t attacker;     // index into chain below, or a word
        // Entry i becomes the owner word of obj[i]. With {0xA1, 0xA2, p4} the walk goes from
        // obj[0] to obj[1] to obj[2] to player 4, three steps, and finds killer 3. One object more
        // and the search ends with nobody.
        std::vector<uint32_t> chain;  // the owner words from obj[0] on
        int killer;
    };
    const uint32_t p1 = 0xF1, p2 = 0xF2, p3 = 0xF3, p4 = 0xF4;  // stand for the characters
    const Case cases[] = {
        {"noted 14999 ms ago", 2, 2, 14999, 0, {}, 1},
        {"noted 15000 ms ago: the game's attacker instead", 2, 2, 15000, p4, {}, 3},
        {"noted as himself", 2, 3, 10, p1, {}, 0},
        {"the last attacker is player 2", 3, 0, 0, p2, {}, 1},
        {"another slot's player: player 3", 3, 0, 0, p3, {}, 2},
        {"himself", 2, 0, 0, p3, {}, -1},
        {"a prop owned three steps up by player 4", 0, 0, 0, 0xA0, {0xA1, 0xA2, p4}, 3},
        {"four steps up: nobody", 0, 0, 0, 0xA0, {0xA1, 0xA2, 0xA3, p4}, -1},
        {"owned by nobody", 1, 0, 0, 0xA0, {0}, -1},
        {"an owner word of 5: nobody, nothing read there", 1, 0, 0, 0xA0, {5}, -1},
        {"the second owner is player 1", 1, 0, 0, 0xA0, {0xA1, p1}, 0},
        {"no last attacker", 1, 0, 0, 0, {}, -1},
    };
    // Turns a code of the table into a real address: 0xF1 to 0xF4 are the characters, 0xA0 to 0xA3
    // the objects. Other words, such as 0 and 5, pass unchanged, so 5 reaches the code as an owner
    // word that points to no object.
    auto resolve = [&](uint32_t w) -> uint32_t {
        if (w >= 0xF1 && w <= 0xF4) return hero_[w - 0xF1];
        if (w >= 0xA0 && w <= 0xA3) return obj[w - 0xA0];
        return w;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Notes from the previous row are cleared for all four players, since a recent one would
        // be used before the last attacker.
        for (int i = 0; i < 4; i++) vs4_hit_by[i] = 0, vs4_hit_t[i] = 0;
        if (c.noted) {
            vs4_hit_by[c.victim] = c.noted;
            // At 14999 ms the note still names the killer. At 15000 it has run out and the game's
            // last attacker decides. A note that names the victim himself is passed over in the
            // same way.
            vs4_hit_t[c.victim] = ms() - c.noted_ago;
        }
        // Owner words are zeroed first, so a shorter chain ends where its row ends and doesn't run
        // on into the links of the row before.
        for (const uint32_t o : obj) wr32(o + kOwner, 0);
        for (size_t i = 0; i < c.chain.size(); i++) wr32(obj[i] + kOwner, resolve(c.chain[i]));
        wr32(hero_[c.victim] + kLastAttacker, resolve(c.attacker));
        EXPECT_EQ(vs_killer_of(c.victim), c.killer);
    }
}

TEST_F(VsDowns, AFourPlayerDeathWithAnOwnerWordOfFiveIsNoOnesKill) {
    match(4);
    const uint32_t shot = guest_ram(0x200);
    // An owner word that is neither zero nor an object's address. The death still has to count for
    // player 3, with no kill for anyone.
    wr32(shot + kOwner, 5);
    wr32(hero_[2] + kLastAttacker, shot);
    vs_state = 0;
    // A frame with everyone standing, so the down set next is an edge.
    vs_kills_frame();
    set_down(2);
    LogLines log;
    set_switch("MK_VS_KILLLOG", "1");
    vs_kills_frame();
    EXPECT_EQ(mk_vs_deaths[2], 1);
    for (const int32_t k : mk_vs_kills) EXPECT_EQ(k, 0);
    // Nobody was noted, so the noted time is 0 and the age in the log is the whole clock value.
    EXPECT_TRUE(log.has("[VS] P3's death: noted attacker P0 " + std::to_string(ms()) +
                        " ms ago, the game's last attacker " + hex_word(shot) + "\n[VS] P3 down: deaths 1, no one's kill\n"))
        << log.text();
}

// --- the scoreboard ----------------------------------------------------------------

// F7 through the input layer's host functions: the game window in front and
// the key held by the system's asynchronous state.
struct KeyHost {
    // The held state is a static inside a function, so the lambdas below can reach it without
    // capturing anything. It outlives a single test, and set-up has to clear it.
    static bool& f7() {
        static bool held;
        return held;
    }
    static void install() {
        // Window and foreground give the same handle, so the game counts as being in front. A key
        // held in another program would not be meant for it.
        g_input_host.window = [] { return uintptr_t{0x1234}; };
        g_input_host.foreground = [](int* ours) {
            if (ours) *ours = 1;
            return uintptr_t{0x1234};
        };
        g_input_host.is_wine = [] { return 0; };
        // 0x76 is the Windows virtual key code of F7. Other keys read as up, and the window's own
        // key state below reports nothing, so f7() alone decides.
        g_input_host.async_key_down = [](uint32_t code) { return code == 0x76 && f7() ? 1 : 0; };
        g_input_host.window_key_down = [](uint32_t) { return 0; };
        g_input_host.window_key_clear = [](uint32_t) {};
    }
};

// Adds a key host, a recording canvas and the notices to the versus fixture, so the scoreboard can
// be read as text. The globals it changes are saved in set-up and put back in tear-down.
class VsBoard : public VsDowns {
protected:
    void SetUp() override {
        VsDowns::SetUp();
        // Saved before install() overwrites the functions, or tear-down would restore the test's
        // own.
        saved_host_ = g_input_host;
        KeyHost::install();
        KeyHost::f7() = false;
        notices_reset_for_tests();
        overlay_menu_reset_for_tests();
        overlay_canvas_set(&canvas_);
        xbox_ToastShow3("set-up", "", nullptr);  // the notices' settings set-up
        saved_two_ = xbox_input_two_players;
        saved_choice_ = xbox_input_dev_choice[0];
        s_vs_goal_i = 0;  // the Versus menu's "First to 3"
    }
    void TearDown() override {
        xbox_input_two_players = saved_two_;
        xbox_input_dev_choice[0] = saved_choice_;
        // The canvas is a member of this fixture, so it is detached before it is destroyed and no
        // global pointer to it is left behind.
        overlay_canvas_set(nullptr);
        overlay_menu_reset_for_tests();
        notices_reset_for_tests();
        g_input_host = saved_host_;
        VsDowns::TearDown();
    }
    // The panel as the notices draw it: its lines, "#" before a heading,
    // cells joined by "|"; empty when no panel shows.
    std::string panel() {
        // Emptied first, so the text below comes from this one rendering.
        canvas_.ops.clear();
        const uint32_t* px = nullptr;
        int w = 0, h = 0, v = 0, x = 0, y = 0;
        if (!xbox_PanelRender(1920, 1080, &px, &w, &h, &v, &x, &y)) return "";
        // Drawn texts are grouped by the top of their rectangle, so cells of one row share an
        // entry. The map is ordered by that key, which gives the rows from top to bottom.
        std::map<int, std::string> lines;
        for (const canvas_op& op : canvas_.ops) {
            if (op.kind != canvas_op::TEXT) continue;
            std::string& line = lines[op.rect.top];
            // A bold first cell, weight 700, marks a heading. The cell after the bare "#" gets no
            // bar in front, so the cells PLAYER and HERO become "#PLAYER|HERO".
            if (line.empty() && op.font.weight == 700) line = "#";
            else if (!line.empty() && line != "#") line += "|";
            line += op.text;
        }
        std::string text;
        for (const auto& [top, line] : lines) text += (text.empty() ? "" : "\n") + line;
        return text;
    }
    // A duel in round 2 with player 1 one round ahead. With the goal of 3 he needs 2 more rounds
    // and player 2 needs 3, hence "2 / 3 more to win" on the board.
    void duel_on_board() {
        match(2);
        s_vs_hero[0] = vs_hero_row_of("borrik");
        mk_coop_p2_char_now = "troll";
        vs_round = 2;
        vs_score[0] = 1;
        mk_vs_kills[0] = 2;
        mk_vs_deaths[1] = 2;
        set_down(1);
    }
    input_host_services saved_host_{};
    uint32_t saved_two_ = 0;
    int32_t saved_choice_ = -1;
    recording_canvas canvas_;
};

TEST_F(VsBoard, F7ShowsTheDuelsBoardAndItsReleaseHidesItOnce) {
    duel_on_board();
    vs_board_frame();
    EXPECT_EQ(panel(), "") << "F7 not held";
    KeyHost::f7() = true;
    vs_board_frame();
    EXPECT_EQ(panel(),
              "#DEATHMATCH  -  ROUND 2  (FIRST TO 3)\n"
              "PLAYER 1 1 - 0 PLAYER 2   (2 / 3 more to win)\n"
              "#PLAYER|HERO|ROUNDS|KILLS|DEATHS\n"
              "P1|Borrik|1|2|0\n"
              "P2 (down)|Cave Troll|0|0|2");
    KeyHost::f7() = false;
    // The first frame after the release takes the panel down. Later frames must not, or they would
    // remove text that something else has put there.
    vs_board_frame();
    EXPECT_EQ(panel(), "");
    // Released, the board leaves another owner's panel alone.
    xbox_PanelSet("someone's");
    vs_board_frame();
    EXPECT_EQ(panel(), "someone's");
}

TEST_F(VsBoard, NotWhileTheMenuIsOpenNorForTheOtherHalfOfASharedKeyboard) {
    duel_on_board();
    KeyHost::f7() = true;
    xbox_GfxMenuSetAvailable(1);
    xbox_GfxMenuToggle();
    // Makes sure the menu really opened, since an empty panel would otherwise prove nothing about
    // it.
    ASSERT_EQ(xbox_GfxMenuIsOpen(), 1);
    vs_board_frame();
    EXPECT_EQ(panel(), "") << "the overlay menu is open";
    overlay_menu_reset_for_tests();
    // Two players on one keyboard bound to port 0, player 1 on port 1.
    xbox_input_two_players = 1;
    xbox_input_dev_choice[0] = 0;
    const uint32_t port = xbox_InputKeyboardPort();
    ASSERT_LE(port, 3u) << "the keyboard is bound to a port";
    // Flipping the lowest bit gives the other port of the pair, so the keyboard belongs to the
    // other player and the board must stay hidden although F7 is held.
    wr32(kPort, port ^ 1);
    vs_board_frame();
    EXPECT_EQ(panel(), "");
    wr32(kPort, port | 4);  // only the low two bits count
    vs_board_frame();
    EXPECT_NE(panel(), "");
}

TEST_F(VsBoard, TheTestSwitchShowsItOnceTheRoundIsThatOld) {
    duel_on_board();
    set_switch("MK_VS_BOARDTEST", "3000");
    vs_state = 0;
    // F7 is up here, so the switch alone can show the board. At an age of exactly 3000 ms it stays
    // hidden, one millisecond later it shows.
    vs_round_t0 = ms() - 3000;
    vs_board_frame();
    EXPECT_EQ(panel(), "");
    now() += 1;
    vs_board_frame();
    EXPECT_NE(panel(), "");
}

TEST_F(VsBoard, TeamAndFreeForAllLinesNamesAndTheLeader) {
    struct Case {
        const char* name;
        bool ffa, troll;
        // One score per player, used in the two free-for-all rows. A score may be negative and is
        // printed as it is. The leader line takes the goal less the best score: 3 - 1 = 2
        // "rounds", 3 - 2 = 1 "round".
        int32_t ffa_scores[4];
        const char* head;
        const char* second;
        // In team play the third column holds the team number, which runs 1, 2, 1, 2 over the
        // players. Otherwise it holds each player's own score.
        const char* third_column;
        const char* rows;
    };
    const Case cases[] = {
        {"team", false, false, {0, 0, 0, 0}, "#TEAM DEATHMATCH  -  ROUND 2  (FIRST TO 3)",
         "TEAM 1 1 - 0 TEAM 2   (2 / 3 more to win)", "TEAM",
         "P1|Borrik|1|0|0\nP2|Berserker|2|0|0\nP3|Grak Captain|1|0|0\nP4 (down)|Elven Warrior|2|0|0"},
        {"free-for-all, two to go", true, false, {1, -3, 0, 0}, "#FREE-FOR-ALL  -  ROUND 2  (FIRST TO 3)",
         "The leader needs 2 more rounds to win", "ROUNDS",
         "P1|Borrik|1|0|0\nP2|Berserker|-3|0|0\nP3|Grak Captain|0|0|0\nP4 (down)|Elven Warrior|0|0|0"},
        {"troll battle, one to go", true, true, {0, 2, 0, 0}, "#TROLL BATTLE  -  ROUND 2  (FIRST TO 3)",
         "The leader needs 1 more round to win", "ROUNDS",
         "P1|Borrik|0|0|0\nP2|Berserker|2|0|0\nP3|Grak Captain|0|0|0\nP4 (down)|Elven Warrior|0|0|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        match(4, c.ffa);
        set_switch("MK_VS_TROLL", c.troll ? "1" : nullptr);
        s_vs_hero[0] = vs_hero_row_of("borrik");
        mk_coop_p2_char_now = "grak";
        set_pick(2, "grakcap");
        set_pick(3, "elvenwarrior");
        set_down(3);
        vs_round = 2;
        vs_score[0] = 1;
        for (int p = 0; p < 4; p++) mk_vs_ffa_score[p] = c.ffa_scores[p];
        KeyHost::f7() = true;
        vs_board_frame();
        EXPECT_EQ(panel(), std::string(c.head) + "\n" + c.second + "\n#PLAYER|HERO|" + c.third_column +
                               "|KILLS|DEATHS\n" + c.rows);
        // The down flag is cleared so that it doesn't reach the next row's match.
        set_down(3, 0);
    }
}

TEST_F(VsBoard, NamesFallBackToTheMenusPick) {
    match(2);
    s_vs_hero[0] = vs_hero_row_of("orc");
    mk_coop_p2_char_now = nullptr;
    // Room for the longest text, 1600 characters, and the closing zero.
    char text[1601];
    vs_board_text(text, sizeof text);
    EXPECT_NE(std::strstr(text, "\nP1|Shield Orc|0|0|0\nP2|Ithvane|0|0|0"), nullptr) << text;
}

TEST_F(VsBoard, RowsStopAt1480CharactersAndTheTextAt1600) {
    match(4);
    // Player 1's name is the menu's pick ("Elven Warrior"): the other two
    // names make the 1380 letters of three names of 460.
    s_vs_hero[0] = vs_hero_row_of("elvenwarrior");
    // The lengths add up as 683 + 684 + 13 letters of "Elven Warrior" = 1380. The keys match no
    // known hero, so they are shown as they are with the first letter made a capital, which is why
    // the test looks for "P3|X".
    const std::string long_name(683, 'x'), third(684, 'x');
    mk_coop_p2_char_now = long_name.c_str();
    set_pick(2, third.c_str());
    set_pick(3, long_name.c_str());
    char text[1601];
    vs_board_text(text, sizeof text);
    const std::string board = text;
    EXPECT_NE(board.find("\nP3|X"), std::string::npos);
    EXPECT_EQ(board.find("\nP4|"), std::string::npos) << "the text reached 1480 after player 3";
    // The limit of 1480 is checked between rows: player 3's row may carry the text past it and
    // stays whole, then no further row is begun.
    EXPECT_GE(board.size(), 1480u);
    EXPECT_LE(board.size(), 1600u);
    EXPECT_NE(board.back(), '\n');
    // Longer names (1620 letters as three of 540) and the third row passes
    // 1600: cut there.
    const std::string longer(803, 'y'), third_longer(804, 'y');
    mk_coop_p2_char_now = longer.c_str();
    set_pick(2, third_longer.c_str());
    vs_board_text(text, sizeof text);
    // Here 803 + 804 + 13 = 1620 letters of names alone exceed the limit, so the text is cut
    // inside player 3's row at exactly 1600.
    EXPECT_EQ(std::strlen(text), 1600u);
    KeyHost::f7() = true;
    vs_board_frame();
    // The cut text must still make a panel, with the shortened row in it.
    EXPECT_NE(panel().find("P3|Y"), std::string::npos);
}

TEST_F(VsBoard, ABraceOfAValueTheLineDoesNotGiveIsCopiedAsItStands) {
    duel_on_board();
    vs_round = 3;
    s_vs_goal_i = 1;  // "First to 5"
    // The title, the round line and the score line all translated to one line.
    const std::string line = "\tROUND {1} {5} (FIRST TO {2})";
    PlantedPack lang;
    lang.text({"L:DEATHMATCH" + line, "L:TEAM DEATHMATCH" + line, "L:FREE-FOR-ALL" + line, "L:TROLL BATTLE" + line,
               "L:ROUND {1}  (FIRST TO {2})" + line, "L:PLAYER 1 {1} - {2} PLAYER 2   ({3} / {4} more to win)" + line,
               "L:TEAM 1 {1} - {2} TEAM 2   ({3} / {4} more to win)" + line});
    char text[1601];
    vs_board_text(text, sizeof text);
    const std::string board = text;
    // With no values the title keeps all its braces. The round line fills {1} with round 3 and {2}
    // with the goal 5, and copies {5}.
    EXPECT_EQ(board.substr(0, board.find('\n')), "#ROUND {1} {5} (FIRST TO {2})  -  ROUND 3 {5} (FIRST TO 5)")
        << "the title gives no values; the round line two";
    // Here {1} and {2} are the two scores, 1 and 0, and {5} lies beyond the four values, so it
    // stays as written.
    EXPECT_NE(board.find("\nROUND 1 {5} (FIRST TO 0)\n"), std::string::npos) << "the score line gives four";
}

}  // namespace VAVODO_TEST_FILE
