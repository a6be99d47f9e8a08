// The versus frame's test and diagnostic switches: the forced events at
// their times after "FIGHT!", the enemy tests, the log lines in their
// formats, and nothing at all while no switch is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arena_bench.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pathmap_planter.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/versus/vs_enemies.h"
#include "mods/versus/vs_guard.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_tests.h"
#include "mods/versus/vs_walkto.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "window/present_request.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Cases arm named switches, set how long ago the round began, call vs_test_switches with a step
// number and then read the result from guest memory, shared globals, the log, screenshot requests
// or recorded fake calls. TestSwitches supplies two placed players in a fought first round, and
// StructureDumps builds collision trees on top of it. Events are probed at their exact time and 1
// ms later, since elapsed time must exceed the limit. One-time actions and log timers live in
// state shared between calls, so cases that repeat a switch reset that state first and set their
// switch back afterwards.
constexpr uint32_t kDieRoutine = 0x000838E0, kSetPosition = 0x000865D0;
// kPropClass is a value stored in an object's first word to tell its class, while kPropHit and
// kNamePopup are routine addresses that a FakeFn takes over.
constexpr uint32_t kPropClass = 0x00174980, kPropHit = 0x00091920, kNamePopup = 0x000CCB30;
// The tests below use step 8 for logs and dumps, 11 for placements, movement, props and
// screenshots, 17 for enemies, 19 for pickups and 22 for team, shield and popup tests. A switch
// checked at the wrong step would look as if it did nothing.
const int kSteps[] = {8, 11, 17, 19, 22};

class TestSwitches : public ArenaBench {
protected:
    // The base class goes first because it provides the players placed here. They stand 4 units
    // apart in x at the same y and height, with different state words (10 and 11 at +0x408), so an
    // expected log line shows which player a value was read from.
    void SetUp() override {
        ArenaBench::SetUp();
        set_versus();
        place(p1_, 1.0f, 2.0f, 3.0f);
        place(p2_, 5.0f, 2.0f, 3.0f);
        wr32(p1_ + 0x408, 10);
        wr32(p2_ + 0x408, 11);
        // The word at +0x2EC is the pathmap number that the logs print as "pm 9".
        wr32(p1_ + 0x2EC, 9);
        wr32(p2_ + 0x2EC, 9);
        // enemy() appends at this count, so a test's first enemy gets index 0.
        coop_nchars = 0;
        vs_have = 1;
        // State 0 is the fought round in which the timed tests may act;
        // TheTestsWaitForAFoughtRound shows that state 3 holds them back.
        vs_state = 0;
        vs_round = 1;
        fight_ago(0);
    }
    // The enemy list is global and holds guest addresses of this test's fighters, so it is emptied
    // before the bench goes down. The object list mk_allobj is not covered here: a test that fills
    // it has to clear it itself.
    void TearDown() override {
        for (int i = 0; i < coop_nchars; i++) coop_chars[i] = 0;
        coop_nchars = 0;
        ArenaBench::TearDown();
    }
    // Sets the round's start so that `ms` have passed by the current clock; after fight_ago(1234)
    // the logs print "t 1234". The clock itself stays put, and since the arithmetic is unsigned
    // 32-bit, the difference comes out right even if the start wraps below zero.
    void fight_ago(uint32_t ms) { vs_round_t0 = static_cast<uint32_t>(now()) - ms; }
    // Runs the steps at one and the same clock value, as a single frame, so a test need not know
    // which step its switch belongs to.
    static void all_steps() {
        for (int s : kSteps) vs_test_switches(s);
    }
    // Builds a fighter at height 0, writes 3 at +0x114 and the health at +0x2FC, and adds it to
    // the enemy list without a bounds check. A health of 0 makes an enemy that is already dead.
    // The state word is left alone, which is why a later log line reads "state 0".
    uint32_t enemy(float x, float y, int32_t health) {
        const uint32_t e = fighter(x, y, 0.0f);
        wr32(e + 0x114, 3);
        wr32(e + 0x2FC, static_cast<uint32_t>(health));
        coop_chars[coop_nchars++] = e;
        return e;
    }
    static int32_t health(uint32_t c) { return static_cast<int32_t>(rd32(c + 0x2FC)); }
    // The game's set-position method: writes the position it is given.
    static std::unique_ptr<FakeFn> set_position_writes() {
        // Callers keep the returned pointer in a local until their test ends, so that the fake
        // outlives the calls to the switches.
        auto fn = std::make_unique<FakeFn>(kSetPosition, 12);
        fn->args(3).body([](const FakeCall& call) {
            // The arguments are copied as raw words, which keeps the floats' bit patterns: x goes
            // to +0xF0, y to +0xF4 and height to +0xF8, where the tests read them back with rdf.
            for (uint32_t i = 0; i < 3; i++) wr32(call.ecx + 0xF0 + 4 * i, call.arg(i));
        });
        return fn;
    }
    // Player 3 in slot 1 of a team match, started; slot 0 live again.
    uint32_t player3(float x, float y) {
        set_players(4);
        set_vs_team(1);
        const uint32_t c = fighter(x, y, 0.0f);
        // The coop_ variables belong to whichever slot is live, so player 3's values have to be
        // written between the two coop_slot_set calls. Leaving slot 1 live would make later code
        // take player 3 for the second player of slot 0.
        coop_slot_set(1);
        coop_p2 = coop_twin = c;
        coop_p2_t0 = 1;
        coop_slot_set(0);
        return c;
    }
    // Empties the queue of screenshot requests and returns their names in order. Tests also call
    // it, and ignore the result, to drop requests that were made before the part they check.
    static std::vector<std::string> dumps_taken() {
        std::vector<std::string> out;
        char name[300];
        while (present_dump_take(name, sizeof name)) out.push_back(name);
        return out;
    }
    static std::vector<std::string> ach() {
        return ach_journal::calls();
    }
};

TEST_F(TestSwitches, NoSwitchSetChangesNothingAndLogsNothing) {
    const uint32_t e = enemy(3.0f, 2.0f, 40);
    LogLines log;
    // 400 frames of 25 ms make 10 s of round time, which is past the start times that the other
    // tests give their switches.
    for (int t = 0; t < 400; t++) {
        all_steps();
        // At 5 s the enemy drops from 40 to 20. With MK_VS_FOEHPLOG set this would be logged, so
        // the empty log shows that the health watch is off too.
        if (t == 200) wr32(e + 0x2FC, 20);
        now() += 25;
    }
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(vs_state, 0);
    EXPECT_EQ(mk_vs_restart_req, 0);
    EXPECT_EQ(health(p1_), 100);
    EXPECT_EQ(health(p2_), 100);
    EXPECT_EQ(health(e), 20);
    EXPECT_TRUE(ach().empty());
}

// A case looks at three moments. With a time of 500 these are 500 ms, when nothing may happen, 501
// ms, when the event must happen, and 5501 ms after its effects are undone, when it must not come
// back.
TEST_F(TestSwitches, TheForcedEventsActOnceAfterTheirTime) {
    struct Case {
        const char* name;
        const char* sw;
        const char* value;
        const char* second;  // a second switch set to "2", or null
        // The same restart switch is run in rounds 1 and 2 to show that it is bound to round 1.
        int round;
        // For most cases this repeats the switch's own value. MK_ACH_TEST takes a name as its
        // value, so its time of 2000 ms is fixed and can be given only here.
        uint32_t after;      // its time after "FIGHT!"
    };
    const Case cases[] = {
        {"the match ends 2 - 0", "MK_VS_TESTEND", "500", nullptr, 1, 500},
        {"Restart Match in round 1", "MK_VS_TESTRESTART", "300", nullptr, 1, 300},
        {"no Restart Match in round 2", "MK_VS_TESTRESTART", "300", nullptr, 2, 300},
        {"player 2 down", "MK_VS_TESTROUND", "700", nullptr, 1, 700},
        {"player 1 down with an even MK_VS_TESTROUNDP", "MK_VS_TESTROUND", "700", "MK_VS_TESTROUNDP", 1, 700},
        {"an achievement unlocked", "MK_ACH_TEST", "vs_shieldbreak", nullptr, 1, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets that an event was already done in an earlier case. The round's variables are set
        // again after this call, not before, so that the reset cannot undo them.
        vs_reset_for_tests();
        ach_journal::start();
        vs_have = 1, vs_state = 0, vs_round = c.round;
        wr32(p1_ + 0x2FC, 100);
        wr32(p2_ + 0x2FC, 100);
        set_switch(c.sw, c.value);
        if (c.second) set_switch(c.second, "2");
        // The clock has moved on by 5001 ms with each case before, so the round's start must be
        // worked out afresh from the present time.
        fight_ago(c.after);
        LogLines log;
        all_steps();  // exactly its time: not yet
        EXPECT_EQ(vs_state, 0);
        EXPECT_EQ(mk_vs_restart_req, 0);
        EXPECT_EQ(health(p2_), 100);
        EXPECT_TRUE(ach().empty());
        now() += 1;
        all_steps();
        const std::string name = c.sw;
        if (name == "MK_VS_TESTEND") {
            // The forced end goes through to the result values as well: the score is 2 - 0, state
            // 2 follows, and winner index 0 means player 1.
            EXPECT_EQ(vs_state, 2);
            EXPECT_EQ(vs_score[0], 2);
            EXPECT_EQ(vs_score[1], 0);
            EXPECT_STREQ(vs_text, "PLAYER 1 WINS THE MATCH  2 - 0");
            EXPECT_EQ(mk_vs_res_win, 0);
            EXPECT_EQ(mk_vs_res_score[0], 2);
        } else if (name == "MK_VS_TESTRESTART") {
            EXPECT_EQ(mk_vs_restart_req, c.round == 1 ? 1 : 0);
        } else if (name == "MK_VS_TESTROUND") {
            // MK_VS_TESTROUNDP chooses who falls: its value "2" is even and fells player 1, while
            // without it player 2 falls. The other player must keep the full 100.
            EXPECT_EQ(health(c.second ? p1_ : p2_), 0);
            EXPECT_EQ(health(c.second ? p2_ : p1_), 100);
        } else {
            EXPECT_EQ(ach(), std::vector<std::string>{"mk_ach_unlock(vs_shieldbreak)"});
        }
        // Once: undone, it is not done again.
        mk_vs_restart_req = 0;
        vs_state = 0;
        wr32(p1_ + 0x2FC, 100);
        wr32(p2_ + 0x2FC, 100);
        ach_journal::start();
        // The switch is still set and its time is long past, so only the memory of having acted
        // can hold the event back now.
        now() += 5000;
        all_steps();
        EXPECT_EQ(vs_state, 0);
        EXPECT_EQ(mk_vs_restart_req, 0);
        // The sum is enough, since either player being felled again would bring it down to 100.
        EXPECT_EQ(health(p1_) + health(p2_), 200);
        EXPECT_TRUE(ach().empty());
        // A switch left set would act in the following cases as well and spoil their checks.
        set_switch(c.sw, nullptr);
        if (c.second) set_switch(c.second, nullptr);
    }
}

// The time of 0 ms is long past at 1000 ms, so the state alone blocks the event. It then acts on
// the first frame in state 0, which shows that a blocked frame does not use up the single action.
TEST_F(TestSwitches, TheTestsWaitForAFoughtRound) {
    set_switch("MK_VS_TESTEND", "0");
    vs_state = 3;
    fight_ago(1000);
    all_steps();
    EXPECT_EQ(vs_state, 3);
    vs_state = 0;
    all_steps();
    EXPECT_EQ(vs_state, 2);
}

// The three blocks build on one another and cannot be reordered: near goes 40, 1, 0 and far goes
// 40, 1, 1, 0 as the blocks pass.
TEST_F(TestSwitches, TheEnemyTests) {
    // With player 1 at x = 1, near is 9 units away, far is 59 and dead is 1. The dead one is the
    // closest but has no health left, so a test that raised it to 1 would be caught.
    const uint32_t near = enemy(10.0f, 2.0f, 40), far = enemy(60.0f, 2.0f, 40), dead = enemy(2.0f, 2.0f, 0);
    {
        SCOPED_TRACE("MK_VS_FOEHP1: every living enemy at 1 after 2000 ms");
        set_switch("MK_VS_FOEHP1", "1");
        fight_ago(2000);
        vs_test_switches(17);
        EXPECT_EQ(health(near), 40);
        now() += 1;
        vs_test_switches(17);
        EXPECT_EQ(health(near), 1);
        EXPECT_EQ(health(far), 1);
        EXPECT_EQ(health(dead), 0);
        set_switch("MK_VS_FOEHP1", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_FOEDIETEST=1: enemies within 20 of player 1 felled after 3000 ms");
        set_switch("MK_VS_FOEDIETEST", "1");
        // Near is within 20 units and falls, while far stays at the 1 it got from the block above.
        fight_ago(3001);
        LogLines log;
        vs_test_switches(17);
        EXPECT_EQ(health(near), 0);
        EXPECT_EQ(health(far), 1);
        EXPECT_TRUE(log.has("dead: hp 0")) << log.text();
        set_switch("MK_VS_FOEDIETEST", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_FOEKILL=2: the game's death routine on each living enemy");
        // This fake has no body, so the health of 0 checked below is written by the switch's own
        // code. Near and dead are at 0 by now, which leaves far as the single call expected.
        FakeFn die(kDieRoutine, 0);
        set_switch("MK_VS_FOEKILL", "2");
        vs_test_switches(17);
        EXPECT_EQ(health(far), 0);
        ASSERT_EQ(die.count(), 1u);
        EXPECT_EQ(die.recorded()[0].ecx, far);
        set_switch("MK_VS_FOEKILL", nullptr);
    }
}

TEST_F(TestSwitches, TheLogsWriteTheirFirstLines) {
    // At x = 4 the enemy is 3 units from player 1 and 1 unit from player 2, so the two distances
    // in the logs cannot be mixed up.
    const uint32_t e = enemy(4.0f, 2.0f, 40);
    wr32(e + 0x408, 7);
    fight_ago(1234);
    struct Case {
        const char* sw;
        std::string line;
    };
    // MK_VS_POSLOG stands here twice because one call writes two different lines, and each is
    // checked on its own.
    const Case cases[] = {
        {"MK_VS_POSLOG", "[VSPOS] t 1234 P1 1.0 2.0 st 10 | P2 5.0 2.0 st 11\n"},
        {"MK_VS_POSLOG", "[POS] P1 1.0 2.0 3.0 pm 9 head 0.00 | P2 5.0 2.0 3.0 pm 9\n"},
        {"MK_VS_STATELOG", "[VS] (test) round 1 vs_state 0 slot 0: P1 state 10 hp 100 down 0 was 0\n"},
        {"MK_VS_FOELOG", "[VSFOE] t 1234 enemy " + [&] {
             // The enemy's address is known only at run time, so this lambda is called on the spot
             // to format it with eight hex digits as the log does.
             char b[16];
             std::snprintf(b, sizeof b, "%08X", e);
             return std::string(b);
         }() + " hp 40 state 7, 3.0 from P1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        // The clock stands still between cases, so without this reset a log with a repeat interval
        // would stay silent the second time it is tried.
        vs_tests_reset_for_tests();
        set_switch(c.sw, "1");
        LogLines log;
        vs_test_switches(8);
        EXPECT_TRUE(log.has(c.line)) << log.text();
        set_switch(c.sw, nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_FOEHPLOG: each drop once");
        set_switch("MK_VS_FOEHPLOG", "1");
        // The first call only takes 40 as the known health. The log is opened after it, the next
        // call reports 40 -> 25, and the third finds 25 unchanged and writes nothing.
        vs_test_switches(8);
        wr32(e + 0x2FC, 25);
        LogLines log;
        vs_test_switches(8);
        vs_test_switches(8);
        EXPECT_TRUE(log.has(" 40 -> 25 (P1 3.0 away, P2 1.0 away)\n")) << log.text();
        // The first and last places of the tag being equal means a single line, as the check above
        // has already shown that there is at least one.
        EXPECT_EQ(log.text().find("[VSFOEHP]"), log.text().rfind("[VSFOEHP]"));
    }
    {
        SCOPED_TRACE("MK_VS_POSLOG every 500 ms");
        vs_tests_reset_for_tests();
        set_switch("MK_VS_POSLOG", "1");
        LogLines log;
        // The frames run from 0 to 990 ms, so there is room for the line at the start and one
        // about 500 ms later, but a third would come too late.
        for (int i = 0; i < 100; i++, now() += 10) vs_test_switches(8);  // 1000 ms
        const std::string& t = log.text();
        size_t n = 0;
        for (size_t at = t.find("[VSPOS]"); at != std::string::npos; at = t.find("[VSPOS]", at + 1)) n++;
        EXPECT_EQ(n, 2u) << t;
    }
}

TEST_F(TestSwitches, ThePlacements) {
    PathmapPlan plan;  // index 9, from (-21.5, -13.25, -6) over 48 x 40
    pathmap(plan);
    FakeFn set_position(kSetPosition, 12);
    set_position.args(3).body([](const FakeCall& call) {
        for (uint32_t i = 0; i < 3; i++) wr32(call.ecx + 0xF0 + 4 * i, call.arg(i));
    });
    // Clearing the pathmap numbers that SetUp wrote makes the 9 expected below proof that the
    // placement looked up the planted map.
    wr32(p1_ + 0x2EC, 0);
    wr32(p2_ + 0x2EC, 0);
    {
        SCOPED_TRACE("MK_VS_TPTO between 2001 and 2599 ms, with its pathmap");
        set_switch("MK_VS_TPTO", "20,10");
        // At exactly 2000 ms player 1 must still be at x = 1; the next millisecond opens the
        // window.
        fight_ago(2000);
        vs_test_switches(11);
        EXPECT_EQ(rdf(p1_ + 0xF0), 1.0f);
        now() += 1;
        LogLines log;
        vs_test_switches(11);
        EXPECT_EQ(rdf(p1_ + 0xF0), 20.0f);
        EXPECT_EQ(rdf(p1_ + 0xF4), 10.0f);
        // Player 2 is set 3 units further along x than the point given, so that the two do not
        // share a spot: 20 becomes 23, with the same y.
        EXPECT_EQ(rdf(p2_ + 0xF0), 23.0f);
        EXPECT_EQ(rdf(p2_ + 0xF4), 10.0f);
        EXPECT_EQ(rd32(p1_ + 0x2EC), 9u);
        EXPECT_EQ(rd32(p2_ + 0x2EC), 9u);
        EXPECT_TRUE(log.has("[VS] tp: pathmap 9\n")) << log.text();
        set_switch("MK_VS_TPTO", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_TPTO after 2599 ms: nothing");
        // The first block has already placed the players, so the reset lets the switch act again.
        vs_reset_for_tests();
        vs_have = 1, vs_state = 0, vs_round = 1;
        set_switch("MK_VS_TPTO", "-5,-5,2");
        // 2600 ms is just outside the window and must leave player 1 at x = 20. The clock is then
        // set to 2599 ms, the last moment inside, where the same switch takes effect.
        fight_ago(2600);
        vs_test_switches(11);
        EXPECT_EQ(rdf(p1_ + 0xF0), 20.0f);
        fight_ago(2599);
        set_switch("MK_VS_TPNOPM", "1");
        LogLines log;
        vs_test_switches(11);
        EXPECT_EQ(rdf(p1_ + 0xF0), -5.0f);
        // The third number of the point, which the first block left out, is the height.
        EXPECT_EQ(rdf(p1_ + 0xF8), 2.0f);
        EXPECT_FALSE(log.has("tp: pathmap")) << log.text();
        set_switch("MK_VS_TPTO", nullptr);
        set_switch("MK_VS_TPNOPM", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_P2AT after 2000 ms with 3 arrows");
        // The arrows are the low 16 bits of this word, here 9, and the high half holds 7. The
        // switch must replace only the low half, so 0x00070009 becomes 0x00070003.
        wr32(p2_ + 0x304, 0x00070009u);
        set_switch("MK_VS_P2AT", "7.5,-8");
        fight_ago(2001);
        LogLines log;
        vs_test_switches(11);
        EXPECT_TRUE(log.has("[VS] (test) P2 at 7.5 -8.0 with 3 arrows\n")) << log.text();
        EXPECT_EQ(rdf(p2_ + 0xF0), 7.5f);
        EXPECT_EQ(rdf(p2_ + 0xF4), -8.0f);
        EXPECT_EQ(rd32(p2_ + 0x304), 0x00070003u);
        set_switch("MK_VS_P2AT", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_NOPATHROOM clears bit 0x800 of both heroes");
        // One word has every bit set and the other has 0x800 and 0x20, so clearing anything
        // besides 0x800 would show: 0x820 must become 0x20.
        wr32(p1_ + 0x110, 0xFFFFFFFFu);
        wr32(p2_ + 0x110, 0x00000820u);
        set_switch("MK_VS_NOPATHROOM", "1");
        vs_test_switches(11);
        EXPECT_EQ(rd32(p1_ + 0x110), 0xFFFFF7FFu);
        EXPECT_EQ(rd32(p2_ + 0x110), 0x00000020u);
    }
}

TEST_F(TestSwitches, ScreenshotsAreRequestedUnderTheFolderNamed) {
    char name[300];
    // Requests still waiting from earlier code would otherwise be taken for this test's first
    // shots.
    while (present_dump_take(name, sizeof name)) {
    }
    set_switch("MK_VS_SHOTS", "shots");
    set_switch("MK_VS_SHOTSMS", "500");
    set_switch("MK_VS_SHOTSN", "2");
    fight_ago(1234);
    // Times are kept with bit 0 set: the second shot comes on the first
    // frame 500 ms after the first one's time OR 1.
    std::vector<std::string> taken;
    // The 200 frames cover 2 s, enough for four shots, so MK_VS_SHOTSN is what stops the series at
    // two. From an even time T kept as T + 1, the frame at T + 500 is 499 ms on and too early, and
    // the one at T + 510 takes the shot: 1234 + 510 = 1744.
    for (int i = 0; i < 200; i++, now() += 10) {
        vs_test_switches(11);
        if (present_dump_take(name, sizeof name)) taken.push_back(name);
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"shots/play_00_01234.bmp", "shots/play_01_01744.bmp"}));
}

TEST_F(TestSwitches, TheTeamTestsOfFourPlayers) {
    // At 101 ms the time of 100 has just passed. The entry at index 1 goes down and the one at
    // index 0 must stay up.
    set_switch("MK_VS_TDMTEST", "100");
    fight_ago(101);
    vs_test_switches(22);
    EXPECT_NE(coop_down[1], 0);
    EXPECT_EQ(coop_down[0], 0);
}

TEST_F(TestSwitches, TheStructureLogs) {
    fight_ago(6001);
    struct Case {
        const char* sw;
        std::string line;
    };
    const uint32_t music = guest_ram(0x200);
    // The music dump starts from the pointer at this fixed address. It outlasts the test's own
    // memory, so the pointer is set back to 0 at the end.
    wr32(0x0043BCF8, music);
    wr32(music + 0x10, 0xAABBCCDDu);
    const uint32_t sector = guest_ram(0x40);
    vavodo_copy_in(sector, "yard", 5);
    const float box[7] = {-10, -20, -3, 0, 10, 20, 3};
    // The name fills the start of the sector, and from +0x10 come the lower corner, one unused
    // float and the upper corner. Player 1's height of 3 lies right on the upper face and still
    // counts as inside in the MK_VS_SECLOG line.
    for (uint32_t k = 0; k < 7; k++) wrf(sector + 0x10 + 4 * k, box[k]);
    wr32(world_ + 0x10, 1);
    wr32(world_ + 0x100, sector);
    // The next lines make chosen words of the two heroes differ. MK_VS_HDIFF lists such offsets in
    // rising order: +40 (0x1234 against 0), +74 (0.5 against 0) and +F0 (x 1 against 5). +F4 and
    // +F8 are equal and so are missing from its line.
    wrf(p1_ + 0x74, 0.5f);
    wr32(p2_ + 0x40, 0x1234u);
    wr32(p2_ + 0x200, sector);
    wrf(p1_ + 0x448, 0.25f);
    // With the camera at the origin, the "eye 2.24" expected below agrees with sqrt(1*1 + 2*2),
    // player 1's distance in x and y; with the height of 3 included it would be 3.74.
    wrf(camera_ + 0x50, 0.0f);
    wrf(camera_ + 0x54, 0.0f);
    wrf(camera_ + 0x58, 0.0f);
    auto hex = [](uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%08X", v);
        return std::string(b);
    };
    const Case cases[] = {
        {"MK_VS_HEADLOG",
         "[VSHEAD] t 6001 P1 st 10 fwd 1.00 0.50 pos 1.00 2.00 | P2 st 11 fwd 1.00 0.00 pos 5.00 2.00\n"},
        {"MK_VS_MATLOG", "[VSMAT] P1 +80..FC: 0.00"},
        {"MK_VS_HDIFF", "[VSHDIFF] t 6001 +40 +74 +F0"},
        {"MK_VS_SECBOX", "[SECBOX] 0 'yard' -10..10 -20..20 -3..3\n"},
        {"MK_VS_MUSDUMP", "[MUS] +010 AABBCCDD 00000000 00000000 00000000\n"},
        {"MK_VS_SECLOG", "[SECLOG] P1 inside sector 0 'yard'\n"},
        {"MK_VS_SECLOG", "[SECLOG] P2 +200 = sector 0 (" + hex(sector) + ")\n"},
        {"MK_VS_DISTLOG", "[VSDIST] t 6001 P1 448 0.25 504 0.00 534 0.00 2C8 0.00 eye 2.24 | cam 0.0 0.0 0.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        vs_tests_reset_for_tests();
        set_switch(c.sw, "1");
        LogLines log;
        vs_test_switches(8);
        EXPECT_TRUE(log.has(c.line)) << log.text();
        set_switch(c.sw, nullptr);
    }
    wr32(0x0043BCF8, 0);
}

TEST_F(TestSwitches, ThePropsWalkedThroughOncePerLevelInstance) {
    constexpr uint32_t kOutOfCollision = 0x000C67B0;
    FakeFn out(kOutOfCollision, 4);
    out.args(1);
    FakeFn set_position(kSetPosition, 12);
    set_position.args(3).body([](const FakeCall& call) {
        for (uint32_t i = 0; i < 3; i++) wr32(call.ecx + 0xF0 + 4 * i, call.arg(i));
    });
    // Makes a level object with its class in the first word, its kind at +0x114, flags at +0x110
    // and a pointer at +0x18 to a separate name, then adds it to the global object list.
    auto object = [&](uint32_t cls, uint32_t kind, const char* name, float z) {
        const uint32_t o = guest_ram(0x400), n = guest_ram(0x20);
        wr32(o, cls);
        wr32(o + 0x114, kind);
        wr32(o + 0x110, 0x00000921u);
        wr32(o + 0x18, n);
        vavodo_copy_in(n, name, uint32_t(std::strlen(name) + 1));
        wrf(o + 0xF8, z);
        mk_allobj[mk_nallobj++] = o;
        return o;
    };
    // MK_VS_PROPSOFF goes by class and not by kind: crate and barrel share the prop class with
    // different kinds and are both taken, and camShake is passed over.
    const uint32_t crate = object(kPropClass, 7, "propObj_crate", 2.0f), barrel = object(kPropClass, 0, "barrel", 1.0f),
                   other = object(0x00174830, 0, "camShake", 0.0f);
    set_switch("MK_VS_PROPSOFF", "1");
    set_switch("MK_VS_PROPSINK", "barrel");
    LogLines log;
    vs_test_switches(11);
    vs_test_switches(11);  // once per level instance
    // Two props give two calls, and the second frame adds none because the level instance is the
    // same.
    EXPECT_EQ(out.count(), 2u);
    EXPECT_EQ(out.recorded()[0].arg(0), crate);
    // Bits 0x100 and 0x20 are cleared from 0x921 and the rest stays, which gives 0x801.
    EXPECT_EQ(rd32(crate + 0x110), 0x00000801u);
    EXPECT_EQ(rd32(other + 0x110), 0x00000921u);
    // The object named in MK_VS_PROPSINK drops by 300, from 1 to -299, while the crate keeps its
    // height.
    EXPECT_FLOAT_EQ(rdf(barrel + 0xF8), -299.0f);
    EXPECT_FLOAT_EQ(rdf(crate + 0xF8), 2.0f);
    EXPECT_TRUE(log.has("[VS] prop barrel sunk: now at -299.0\n")) << log.text();
    EXPECT_TRUE(log.has("[VS] props: 2 of the level's walked through now\n")) << log.text();
    EXPECT_EQ(log.text().find("props: 2"), log.text().rfind("props: 2"));
    // With MK_VS_ALLOBJCOLL every object but the versus props (kind 7), on a new instance.
    coop_level_n++;
    // The higher instance number lets the pass run again. Now barrel and camShake are handled and
    // the crate, being kind 7, is left out, so the calls go from 2 to 4.
    set_switch("MK_VS_ALLOBJCOLL", "1");
    set_switch("MK_VS_PROPSINK", nullptr);
    vs_test_switches(11);
    EXPECT_EQ(out.count(), 4u);
    EXPECT_EQ(rd32(other + 0x110), 0x00000801u);
    // TearDown clears only the enemy list, so these objects have to be taken out by hand or the
    // next test would find dead addresses.
    for (int i = 0; i < mk_nallobj; i++) mk_allobj[i] = 0;
    mk_nallobj = 0;
}

TEST_F(TestSwitches, TheGameDataDumpsOnceAfterThreeSeconds) {
    set_switch("MK_OBJDUMP", "1");
    set_switch("MK_RECDUMP", "WaypointObj");
    set_switch("MK_TOASTDUMP", "toast.bin");
    // The first call comes at exactly 3000 ms and must write nothing, the second at 3001 ms writes
    // the dumps, and the third must not repeat them.
    fight_ago(3000);
    LogLines log;
    vs_test_switches(8);
    now() += 1;
    vs_test_switches(8);
    vs_test_switches(8);
    const std::string& t = log.text();
    // Equal first and last positions rule out a second dump but would also hold for none at all,
    // which is why the check for npos follows.
    EXPECT_EQ(t.find("[OBJNEAR]"), t.rfind("[OBJNEAR]")) << t;
    EXPECT_NE(t.find("[OBJNEAR]"), std::string::npos) << t;
    EXPECT_EQ(t.find("[REC] 0 records seen\n"), t.rfind("[REC] 0 records seen\n")) << t;
    EXPECT_NE(t.find("[REC] 0 records seen\n"), std::string::npos) << t;
    EXPECT_TRUE(log.has("[VS] toast dump: no toast\n")) << t;
}

TEST_F(TestSwitches, TheCollisionTestWatchesPlayerOne) {
    set_switch("MK_VS_COLLTEST", "100");
    fight_ago(101);
    LogLines log;
    // The loop runs for 5 s, one more than the test itself lasts, so lines written after its end
    // would raise the count.
    for (int i = 0; i < 500; i++, now() += 10) vs_test_switches(11);
    const std::string& t = log.text();
    EXPECT_EQ(t.find("[VS] collision test: platform"), t.rfind("[VS] collision test: platform")) << t;
    size_t n = 0;
    // The first line found must show player 1's starting height of 3.00; the later ones are
    // counted at whatever height he is by then.
    for (size_t at = t.find("P1 at height 3.00"); at != std::string::npos; at = t.find("P1 at height", at + 1)) n++;
    EXPECT_EQ(n, 10u) << t;  // every 400 ms within the 4 s
}

TEST_F(TestSwitches, ThePickupTestsPutPlayer1OnThePickups) {
    FakeFn set_position(kSetPosition, 12);
    set_position.args(3).body([](const FakeCall& call) {
        for (uint32_t i = 0; i < 3; i++) wr32(call.ecx + 0xF0 + 4 * i, call.arg(i));
    });
    // Writes a pickup's position and fills the three parallel arrays at the same index before
    // raising the count. `main` is -1 for a pickup of its own and otherwise the index of the
    // pickup it copies, so the third one below points at index 1.
    auto pickup = [this](int kind, int main, float x) {
        const uint32_t k = guest_ram(0x440);
        wrf(k + 0xF0, x);
        wrf(k + 0xF4, 1.0f);
        wrf(k + 0xF8, 0.5f);
        vs_pk_out[vs_npk_out] = k;
        vs_pk_kind[vs_npk_out] = kind;
        vs_pk_main[vs_npk_out] = main;
        vs_npk_out++;
    };
    pickup(4, -1, 10.0f);  // ammunition
    pickup(0, -1, 20.0f);  // health
    pickup(0, 1, 20.0f);   // its glow copy
    pickup(4, -1, 30.0f);
    {
        SCOPED_TRACE("MK_VS_PKTEST3: hurt to 100 on the health pickup");
        set_switch("MK_VS_PKTEST3", "500");
        fight_ago(501);
        LogLines log;
        vs_test_switches(19);
        EXPECT_EQ(health(p1_), 100);
        EXPECT_EQ(rdf(p1_ + 0xF0), 20.0f);
        EXPECT_TRUE(log.has("[VSPICK] test: P1 hurt (100) on it\n")) << log.text();
        set_switch("MK_VS_PKTEST3", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_PICKTEST2: one pickup of its own after another, a second apart");
        set_switch("MK_VS_PICKTEST2", "0");
        // The low 16 bits are the ammunition that the log shows as "ammo 8", and the 1 in the high
        // half must not leak into it.
        wr32(p1_ + 0x304, 0x00010008u);
        LogLines log;
        std::vector<float> at;
        // A position is stored only when it changes, so the many frames spent on one pickup give a
        // single entry. 4 s is enough for the three stops.
        for (int i = 0; i < 400; i++, now() += 10) {
            vs_test_switches(19);
            if (at.empty() || at.back() != rdf(p1_ + 0xF0)) at.push_back(rdf(p1_ + 0xF0));
        }
        EXPECT_EQ(at, (std::vector<float>{10.0f, 20.0f, 30.0f}));
        EXPECT_TRUE(log.has("[VSPICK] before kind 4: P1 health 300 ammo 8\n")) << log.text();
        EXPECT_TRUE(log.has("[VSPICK] before kind 0: P1 health 300 ammo 8\n")) << log.text();
    }
}

TEST_F(TestSwitches, TheSpotTourVisitsTheSpotsWithAScreenshotEach) {
    PathmapPlan plan;
    pathmap(plan);
    FakeFn set_position(kSetPosition, 12);
    set_position.args(3).body([](const FakeCall& call) {
        for (uint32_t i = 0; i < 3; i++) wr32(call.ecx + 0xF0 + 4 * i, call.arg(i));
    });
    set_switch("MK_VS_ANYSPOT", "1");
    set_switch("MK_VS_NOGROUNDPLACE", "1");
    // The two level records are the spots that the tour goes through, in the order in which they
    // were added.
    level_record("WaypointObj", 10.0f, 10.0f, 2.0f);
    level_record("WaypointObj", 20.0f, 5.0f, 2.0f);
    char name[300];
    while (present_dump_take(name, sizeof name)) {
    }
    set_switch("MK_VS_SPOTTOUR", "1000");
    std::vector<std::string> taken;
    std::vector<float> p1x, p2x;
    for (int i = 0; i < 150; i++, now() += 10) {
        vs_test_switches(11);
        if (present_dump_take(name, sizeof name)) {
            // The positions are read on the same frame as the request, which shows that both
            // players already stand on the spot when its picture is asked for. Player 2 is again 3
            // units further in x.
            taken.push_back(name);
            p1x.push_back(rdf(p1_ + 0xF0));
            p2x.push_back(rdf(p2_ + 0xF0));
        }
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"./spot_00.bmp", "./spot_01.bmp"}));
    EXPECT_EQ(p1x, (std::vector<float>{10.0f, 20.0f}));
    EXPECT_EQ(p2x, (std::vector<float>{13.0f, 23.0f}));
    EXPECT_EQ(mk_vs_spot_force, -1) << "the forced pick put back";
}

TEST_F(TestSwitches, TheWalkToWalkerStepsFrom1500MsOn) {
    // As the first point is reached at once, a single step is enough to see both the planned grid
    // and the arrival in the log.
    set_switch("MK_VS_WALKTO", "1,2;30,2");  // player 1 stands on the first point
    fight_ago(1500);
    {
        LogLines at;
        vs_test_switches(11);
        EXPECT_EQ(at.text(), "") << "not at 1500 ms";
    }
    now() += 1;
    LogLines log;
    vs_test_switches(11);
    EXPECT_TRUE(log.has("[WALKTO] grid from")) << log.text();
    EXPECT_TRUE(log.has("[WALKTO] point 0 (1 2) reached at 1.0 2.0 3.0, pathmap 9\n")) << log.text();
    // Only while a round is fought.
    vs_walkto_reset_for_tests();
    // The walker was reset just before, so the silence comes from state 1 and not from a walk that
    // had already reported its point.
    vs_state = 1;
    LogLines between;
    vs_test_switches(11);
    EXPECT_EQ(between.text(), "");
}

TEST_F(TestSwitches, ShieldShotsFollowTheLastShieldHit) {
    dumps_taken();
    set_switch("MK_VS_SHSHOT", "sh");
    set_switch("MK_VS_NOSHIELDSND", "1");
    // The shield needs hits left, or the blow struck further down would not count as a shield hit.
    vs_shp[0] = 6;
    // Nothing before a shield took a blow.
    for (int i = 0; i < 100; i++, now() += 10) vs_test_switches(11);
    EXPECT_TRUE(dumps_taken().empty());
    // Zero means that no shield has been hit yet. Keeping times with bit 0 set ensures that a real
    // hit time can never be 0.
    EXPECT_EQ(vs_sh_hit_t, 0u);
    mk_vs_shield_take(0, 40);
    EXPECT_EQ(vs_sh_hit_t, static_cast<uint32_t>(now()) | 1u);
    EXPECT_EQ(dumps_taken(), std::vector<std::string>{"sh/sh_00.bmp"}) << "the shield rule's own shot";
    const uint32_t hit = vs_sh_hit_t;
    std::vector<std::pair<std::string, uint32_t>> taken;
    char name[300];
    // For a hit at an even time T, kept as T + 1, the frame at T + 400 is only 399 ms on, so the
    // first shot comes at 409. Steps of 600 lead up to 3409, and the next would be at 4009, past
    // the 4 s limit.
    for (int i = 0; i < 500; i++, now() += 10) {
        vs_test_switches(11);
        if (present_dump_take(name, sizeof name)) taken.push_back({name, static_cast<uint32_t>(now()) - hit});
    }
    const std::vector<std::pair<std::string, uint32_t>> expect = {
        {"sh/after_0000.bmp", 409},  {"sh/after_0001.bmp", 1009}, {"sh/after_0002.bmp", 1609},
        {"sh/after_0003.bmp", 2209}, {"sh/after_0004.bmp", 2809}, {"sh/after_0005.bmp", 3409}};
    EXPECT_EQ(taken, expect) << "from 400 ms on every 600 ms within 4 s (the hit's time kept OR 1)";
    // A new blow: the series again, the running number going on.
    mk_vs_shield_take(0, 40);
    // Drops the shot that the shield rule takes itself, leaving only the series that follows it.
    dumps_taken();
    // 42 frames reach from 0 to 410 ms, just far enough for the first shot of the new series.
    for (int i = 0; i < 42; i++, now() += 10) vs_test_switches(11);
    EXPECT_EQ(dumps_taken(), std::vector<std::string>{"sh/after_0006.bmp"});
}

TEST_F(TestSwitches, TheGlideRoutesAroundBlockedCellsThenGoesStraight) {
    auto set_position = set_position_writes();
    PathmapPlanter& map = pathmap(PathmapPlan{});  // 24 x 20 cells of 2
    map.cells(8, 0, 8, 15, 1);                     // a wall with a gap above row 15
    // Cell (5, 5) and the first target, the middle of cell (11, 5), lie in one row on either side
    // of the wall at column 8. The way round climbs 11 rows to the gap and comes down 11 again: 22
    // steps through 23 cells.
    map.stand(p1_, 5, 5);
    set_switch("MK_VS_NOGROUNDPLACE", "1");
    // "bad" is not a point and is skipped without using up a number, so 100,100 becomes leg 1.
    // That point is off the grid, so no route can be found for it.
    set_switch("MK_VS_GLIDE", "1.5,-2.25;bad;100,100");
    fight_ago(0);
    LogLines log;
    bool through_wall = false;
    int frames = 0;
    // The exact comparison works because 1.5 and -2.25 have exact float values, but it also
    // demands that the glide ends on the point itself and not merely near it.
    auto at_point = [this] { return rdf(p1_ + 0xF0) == 1.5f && rdf(p1_ + 0xF4) == -2.25f; };
    // The limit of 2000 frames, or 32 s, makes a glide that gets stuck fail instead of running for
    // ever.
    for (; frames < 2000 && !at_point(); frames++, now() += 16) {
        vs_test_switches(11);
        const float x = rdf(p1_ + 0xF0), y = rdf(p1_ + 0xF4);
        // A wall cell reaches 1 unit to each side of its middle, so this marks any frame on which
        // player 1 is inside column 8 below the gap.
        if (x >= map.x_of(8) - 1.0f && x < map.x_of(8) + 1.0f && y < map.y_of(15) + 1.0f) through_wall = true;
    }
    vs_test_switches(11);  // the next leg planned
    now() += 16;
    EXPECT_TRUE(log.has("[GLIDE] leg 0 to 2 -2: routed (23 cells)\n")) << log.text();
    EXPECT_TRUE(log.has("[GLIDE] leg 1 to 100 100: straight (0 cells)\n")) << log.text();
    EXPECT_FALSE(through_wall);
    // At 6 a second: the route of 22 cell steps (about 2.5 units each) takes
    // some 9 s, far more than the 2 s a straight line would.
    EXPECT_GT(frames * 16, 7000);
    EXPECT_LT(frames * 16, 12000);
    // The second leg heads straight for its point, off the grid.
    const float x0 = rdf(p1_ + 0xF0), y0 = rdf(p1_ + 0xF4);
    EXPECT_FLOAT_EQ(x0, 1.5f);
    EXPECT_FLOAT_EQ(y0, -2.25f);
    // The first call moves him for the 16 ms added above and the nine after it for 100 ms each.
    // The last increase of the clock has no call after it, so 916 ms at 6 a second give 5.496
    // units.
    for (int i = 0; i < 10; i++, now() += 100) vs_test_switches(11);
    const float dx = rdf(p1_ + 0xF0) - x0, dy = rdf(p1_ + 0xF4) - y0;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 5.496f, 0.01f) << "16 ms, then 9 steps of 100 ms, at 6 a second";
    // Movement along the line to the point keeps the ratio of the remaining distances, 98.5 in x
    // to 102.25 in y.
    EXPECT_NEAR(dx, dy * (100.0f - 1.5f) / (100.0f + 2.25f), 0.01f);
}

TEST_F(TestSwitches, Player3HitsTheNearestBreakableProp) {
    FakeFn hit(kPropHit, 4);
    // Does what the test needs of the game's routine: takes the damage at +0x14 of the hit record
    // off the object's health.
    hit.args(1).body([](const FakeCall& call) {
        const uint32_t r = call.arg(0);
        wr32(call.ecx + 0x2FC, rd32(call.ecx + 0x2FC) - rd32(r + 0x14));
    });
    const uint32_t p3 = player3(20.0f, 0.0f);
    wr32(p3 + 0x114, 6);
    auto prop = [&](uint32_t cls, float x, int32_t h, const char* name) {
        const uint32_t o = guest_ram(0x600), n = guest_ram(0x20);
        wr32(o, cls);
        wr32(o + 0x114, 7);
        wr32(o + 0x574, 0x00000046u);
        wr32(o + 0x2FC, static_cast<uint32_t>(h));
        wr32(o + 0x18, n);
        vavodo_copy_in(n, name, uint32_t(std::strlen(name) + 1));
        wrf(o + 0xF0, x);
        mk_allobj[mk_nallobj++] = o;
        return o;
    };
    // From player 3 at x = 20, broken is 0.5 away but has no health, camShake is 1 away but of
    // another class, near is 2 away and far is 10. Near is right only if both filters are applied
    // before the distance is compared.
    const uint32_t broken = prop(kPropClass, 20.5f, 0, "propObj_broken"), far = prop(kPropClass, 30.0f, 300, "propObj_far"),
                   other = prop(0x00174830, 21.0f, 300, "camShake"), near = prop(kPropClass, 18.0f, 300, "propObj_near");
    set_switch("MK_VS_TESTPXPROP", "500");
    fight_ago(500);
    vs_test_switches(11);
    EXPECT_EQ(hit.count(), 0u);
    now() += 1;
    LogLines log;
    vs_test_switches(11);
    vs_test_switches(11);  // once
    ASSERT_EQ(hit.count(), 1u);
    EXPECT_EQ(hit.recorded()[0].ecx, near);
    const uint32_t r = hit.recorded()[0].arg(0);
    // The record names player 3 as the one who strikes, and its damage of 100 takes near from 300
    // to 200.
    EXPECT_EQ(rd32(r + 0x1C), p3);
    EXPECT_EQ(rd32(r + 0x14), 100u);
    EXPECT_EQ(health(near), 200);
    // 300 + 300 + 0, so a hit on any of the other three would lower the sum.
    EXPECT_EQ(health(far) + health(other) + health(broken), 600);
    EXPECT_TRUE(log.has("[VSPROPTEST] P3's hit on 'propObj_near' (role 7, mask 00000046; P3 role 6): health 300 -> 200\n"))
        << log.text();
    // With no breakable prop standing.
    vs_tests_reset_for_tests();
    // With near and far at 0 no prop is left to break. camShake still has 300 but must not be
    // taken as a substitute.
    wr32(near + 0x2FC, 0);
    wr32(far + 0x2FC, 0);
    LogLines none;
    vs_test_switches(11);
    EXPECT_TRUE(none.has("[VSPROPTEST] no breakable object\n")) << none.text();
    EXPECT_EQ(hit.count(), 1u);
    for (int i = 0; i < mk_nallobj; i++) mk_allobj[i] = 0;
    mk_nallobj = 0;
}

TEST_F(TestSwitches, ThePopupWordOverPlayer2Every5Seconds) {
    FakeFn popup(kNamePopup, 0);
    popup.args(1);
    const uint32_t own = HudModel::gauge_item(15);
    // This gauge item lies in memory that the test does not own, so its x, y and shown flag are
    // saved here and written back at the end.
    const uint32_t kept[3] = {rd32(own + 0x08), rd32(own + 0x0C), rd8(own + 0x24)};
    wr32(own + 0x08, 40);
    wr32(own + 0x0C, 400);
    wr8(own + 0x24, 1);
    set_switch("MK_COOP_P2NAMETEST", "29");
    {
        LogLines log;
        // In 11 s a popup every 5 s comes three times: at the start, after 5 s and after 10 s.
        for (int i = 0; i < 1100; i++, now() += 10) vs_test_switches(22);  // 11 s
        ASSERT_EQ(popup.count(), 3u);
        EXPECT_EQ(popup.recorded()[0].arg(0), 29u);
        EXPECT_TRUE(log.has("[VS] (test) popup word 29 over P2 (his: 0): P1's name at 40 400 shown, P2's not made yet\n"))
            << log.text();
    }
    // With the co-op block: his copy's place too.
    const uint32_t kept_block = coop_el_mem;
    // A block of the test's own stands in for the co-op one, so player 2's copy of item 15 can be
    // placed freely. The old pointer returns straight after the call, before the log is checked.
    coop_el_mem = guest_ram(HudModel::kBlockBytes);
    const uint32_t his = coop_el(15);
    wr32(his + 0x08, 560);
    wr32(his + 0x0C, 400);
    // The last popup was about a second ago, so another 5 s makes the next one due.
    now() += 5000;
    LogLines log;
    vs_test_switches(22);
    coop_el_mem = kept_block;
    EXPECT_TRUE(log.has("P1's name at 40 400 shown, P2's at 560 400 hidden\n")) << log.text();
    wr32(own + 0x08, kept[0]);
    wr32(own + 0x0C, kept[1]);
    wr8(own + 0x24, static_cast<uint8_t>(kept[2]));
}

TEST_F(TestSwitches, TheShieldTestWearsEveryShieldThatHasHits) {
    set_switch("MK_VS_NOSHIELDSND", "1");
    set_switch("MK_VS_SHIELDBREAKTEST", "100");
    // A blow takes 2 from each shield that has some left: 6 goes to 4 and 2 goes to 0, which
    // breaks it. The shield at 0 must neither go negative nor be announced, and index 3 appears in
    // the text as P4.
    vs_shp[0] = 6;
    vs_shp[1] = 0;
    vs_shp[3] = 2;
    fight_ago(101);
    vs_test_switches(22);
    EXPECT_EQ(vs_shp[0], 4);
    EXPECT_EQ(vs_shp[1], 0);
    EXPECT_EQ(vs_shp[3], 0);
    EXPECT_STREQ(vs_text, "P4'S SHIELD IS BROKEN!");
    // The blow's time T may be kept as T or T + 1. After 399 ms the next one is too early either
    // way, and after 401 ms it is due either way.
    now() += 399;
    vs_test_switches(22);
    EXPECT_EQ(vs_shp[0], 4) << "400 ms apart (times kept OR 1)";
    now() += 2;
    vs_test_switches(22);
    EXPECT_EQ(vs_shp[0], 2);
}

TEST_F(TestSwitches, PointsThatAreNotFiniteAreRefused) {
    auto set_position = set_position_writes();
    set_switch("MK_VS_NOGROUNDPLACE", "1");
    set_switch("MK_VS_TPTO", "nan,4");
    set_switch("MK_VS_P2AT", "6,inf");
    // The first two points are dropped without being counted, so the third becomes leg 0. That
    // first call only plans the leg, which is why player 1 can still be expected at x = 1.
    set_switch("MK_VS_GLIDE", "nan,1;-inf,2;3,2");
    // At 2001 ms both placements would act if their points were accepted, so the unchanged
    // positions come from the refusal and not from the time.
    fight_ago(2001);
    LogLines log;
    vs_test_switches(11);
    EXPECT_EQ(rdf(p1_ + 0xF0), 1.0f);
    EXPECT_EQ(rdf(p2_ + 0xF0), 5.0f);
    EXPECT_FALSE(log.has("with 3 arrows")) << log.text();
    EXPECT_TRUE(log.has("[GLIDE] leg 0 to 3 2: straight (0 cells)\n")) << "the first finite point" << log.text();
}

// --- the structure dumps ---------------------------------------------------------------

class StructureDumps : public TestSwitches {
protected:
    // A collision node with its box from (lo, lo, lo) to (hi, hi, hi).
    uint32_t node(float lo, float hi) {
        const uint32_t n = guest_ram(0x60);
        // The lower corner is at +0 and the upper one at +0x10, with an unused word between them.
        for (uint32_t i = 0; i < 3; i++) wrf(n + 4 * i, lo), wrf(n + 0x10 + 4 * i, hi);
        return n;
    }
    // Children are pointers from +0x20 on, with their count at +0x44. There is room for eight, and
    // this helper does not check for a ninth.
    static void child(uint32_t parent, uint32_t c) {
        const uint32_t k = rd32(parent + 0x44);
        wr32(parent + 0x20 + 4 * k, c);
        wr32(parent + 0x44, k + 1);
    }
    // A leaf list of one mesh of `count` triangles at `triangles`; 0 takes
    // a block with the vertices of triangle t at t + 0 to t + 8.
    uint32_t leaf(uint32_t n, int32_t count, uint32_t triangles = 0, uint32_t tag = 0x77) {
        // The chain runs from the node's +0x48 to a list (count, entries), from there to an entry
        // (tag, mesh) and on to a mesh (triangle count, triangles). Passing `triangles` allows a
        // count that the memory behind it does not match.
        const uint32_t list = guest_ram(8), entries = guest_ram(8), mesh = guest_ram(8);
        if (!triangles) {
            // A triangle takes 80 bytes, with its corners 16 bytes apart. Coordinate k of triangle
            // t is t + k, so triangle 1 reads 1 2 3, 4 5 6, 7 8 9 and a wrong stride would show in
            // the dump.
            triangles = guest_ram(80 * static_cast<uint32_t>(count));
            for (int32_t t = 0; t < count; t++)
                for (uint32_t k = 0; k < 9; k++)
                    wrf(triangles + 80 * uint32_t(t) + 16 * (k / 3) + 4 * (k % 3), float(uint32_t(t) + k));
        }
        wr32(list, 1);
        wr32(list + 4, entries);
        wr32(entries, tag);
        wr32(entries + 4, mesh);
        wr32(mesh, static_cast<uint32_t>(count));
        wr32(mesh + 4, triangles);
        wr32(n + 0x48, list);
        return mesh;
    }
    static size_t lines(const std::string& t, const std::string& piece) {
        size_t n = 0;
        // Searching on from one character after a match counts each place where the piece begins.
        for (size_t at = t.find(piece); at != std::string::npos; at = t.find(piece, at + 1)) n++;
        return n;
    }
};

TEST_F(StructureDumps, TheCollisionTreeOnceWithItsCounts) {
    // Root holds a and b, and b holds c, so c is at depth 2. The leaves on a and c have 2 and 3
    // triangles, which makes the 5 in the summary.
    const uint32_t root = node(-50, 50), a = node(-50, 0), b = node(0, 50), c = node(0, 25);
    child(root, a);
    child(root, b);
    child(b, c);
    leaf(a, 2);
    leaf(c, 3);
    wr32(world_ + 0x44, root);
    set_switch("MK_COLLDUMP", "1");
    LogLines log;
    vs_test_switches(8);
    vs_test_switches(8);
    const std::string& t = log.text();
    EXPECT_TRUE(log.has("[COLL] 4 nodes, 2 leaves, 5 triangles\n")) << t;
    EXPECT_EQ(lines(t, "nodes, "), 1u) << "once";
    EXPECT_TRUE(log.has("[COLL] root ")) << t;
    EXPECT_EQ(lines(t, "[COLL] node "), 4u) << t;
    EXPECT_TRUE(log.has(" depth 2: 0 children, box 0.0 0.0 0.0 .. 25.0 25.0 25.0\n")) << t;
    EXPECT_TRUE(log.has(": 3 triangles\n")) << t;
    EXPECT_TRUE(log.has("triangle 1 of ")) << t;
    EXPECT_TRUE(log.has(": 1.00 2.00 3.00 | 4.00 5.00 6.00 | 7.00 8.00 9.00, category 00\n")) << t;
}

TEST_F(StructureDumps, ACorruptTreeIsWalkedWithinItsBounds) {
    struct Case {
        const char* name;
        std::string line;
    };
    const Case cases[] = {
        {"a child count past 8", "[COLL] 1 nodes, 0 leaves, 0 triangles\n"},
        {"a child pointing back at the root", "[COLL] 65 nodes, 0 leaves, 0 triangles\n"},
        {"eight children pointing back at the root", "the walk stopped after 65536 nodes\n"},
        {"a child outside guest RAM", "[COLL] 1 nodes, 0 leaves, 0 triangles\n"},
        {"triangles past the end of RAM", "[COLL] 1 nodes, 1 leaves, 0 triangles\n"},
        {"a mesh of 2^31 - 1 triangles", "[COLL] 1 nodes, 1 leaves, 0 triangles\n"},
        {"a leaf list outside guest RAM", "[COLL] 1 nodes, 0 leaves, 0 triangles\n"},
        {"no tree", "[COLL] no collision tree (root 00000000)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_tests_reset_for_tests();
        const uint32_t root = node(-1, 1);
        const std::string name = c.name;
        // The one child pointer is good, yet only the root is counted: a child count above 8 makes
        // the walk refuse the whole list and not just its excess.
        if (name == "a child count past 8") wr32(root + 0x44, 9), wr32(root + 0x20, node(0, 1));
        // A loop with one child ends by depth, with the root visited at depths 0 to 64, which
        // gives 65 nodes.
        if (name == "a child pointing back at the root") child(root, root);
        if (name == "eight children pointing back at the root")
            for (int k = 0; k < 8; k++) child(root, root);
        if (name == "a child outside guest RAM") child(root, 0x00012340u);
        // Just 64 bytes are left before the end of RAM, fewer than the 80 of a single triangle.
        // The leaf is still counted but none of its triangles are.
        if (name == "triangles past the end of RAM") leaf(root, 2, 0x87FFFFC0u);
        // Memory exists for one triangle, while the count asks for about 172 GB. That size does
        // not fit in 32 bits, so a range check on a wrapped product could let it through.
        if (name == "a mesh of 2^31 - 1 triangles") leaf(root, 0x7FFFFFFF, guest_ram(80));
        if (name == "a leaf list outside guest RAM") wr32(root + 0x48, 0x00400000u);
        wr32(world_ + 0x44, name == "no tree" ? 0 : root);
        set_switch("MK_COLLDUMP", "1");
        LogLines log;
        vs_test_switches(8);
        EXPECT_TRUE(log.has(c.line)) << log.text().substr(0, 2000);
        // The eight-way loop visits 65536 nodes, so the detail lines need a limit of their own,
        // apart from the one on the walk.
        EXPECT_LE(std::count(log.text().begin(), log.text().end(), '\n'), 4100) << "the detail lines are bounded";
    }
}

TEST_F(StructureDumps, TheWorldWithItsSectorsAndPortals) {
    const uint32_t yard = area(-10, -20, -3, 10, 20, 3), hall = area(10, -5, 0, 30, 5, 8);
    vavodo_copy_in(yard, "yard", 5);
    vavodo_copy_in(hall, "hall", 5);
    wr32(world_ + 0x30, world_ + 0x100);  // the sector list, as a relocated block has it
    // A portal record is 240 bytes long, with its two sector numbers at +0x28 and +0x2C and its
    // open flag at +0x38. The second record has -1 as a sector and no open flag, and must be
    // printed just so.
    const uint32_t portals = guest_ram(2 * 240), list = guest_ram(8);
    wr32(world_ + 0x14, 2);
    wr32(world_ + 0x34, portals);
    wr32(portals + 0x28, 0), wr32(portals + 0x2C, 1), wr32(portals + 0x38, 1);
    wr32(portals + 240 + 0x28, 1), wr32(portals + 240 + 0x2C, static_cast<uint32_t>(-1));
    // Hall lists portals 0 and 7, but the world has two. The dump marks the number out of range as
    // "?7" and does not read a record for it.
    wr32(list, 0), wr32(list + 4, 7);
    wr32(hall + 0x3C, 2), wr32(hall + 0x44, list);
    wr32(world_ + 0x04, 12);
    set_switch("MK_WORLDDUMP", "1");
    LogLines log;
    vs_test_switches(8);
    vs_test_switches(8);
    const std::string& t = log.text();
    EXPECT_EQ(lines(t, "[WORLD] "), 1u) << t;
    EXPECT_TRUE(log.has(" version 12: 2 sectors at ")) << t;
    EXPECT_TRUE(log.has("[SECTOR] 0 'yard' -10..10 -20..20 -3..3, 0 portals:\n")) << t;
    EXPECT_TRUE(log.has("[SECTOR] 1 'hall' 10..30 -5..5 0..8, 2 portals: 0 ?7\n")) << t;
    EXPECT_TRUE(log.has("[PORTAL] 0: sectors 0 - 1, depths 0 0, open\n")) << t;
    EXPECT_TRUE(log.has("[PORTAL] 1: sectors 1 - -1, depths 0 0, closed\n")) << t;
}

TEST_F(StructureDumps, ACorruptWorldIsReadWithinItsBounds) {
    struct Case {
        const char* name;
        int32_t sectors, portals;
        bool list_ok, table_ok;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"1000 sectors: the first 64", 1000, 0, true, true, {"[WORLD] the first 64 sectors\n", "[SECTOR] 63 "}},
        {"a sector list outside guest RAM", 3, 0, false, true, {"[WORLD] the sector list is not readable\n"}},
        {"a portal table past the end of RAM", 0, 5, true, false, {"[WORLD] the portal table is not readable\n"}},
        {"negative counts", -4, -1, true, true, {" -4 sectors at "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_tests_reset_for_tests();
        // The list holds exactly 64 entries, so with a count of 1000 a read of entry 64 would
        // leave it. The entries themselves are not readable either, and number 63 must get its
        // line all the same.
        const uint32_t list = guest_ram(64 * 4);
        for (uint32_t i = 0; i < 64; i++) wr32(list + 4 * i, 0x00012340u);  // none readable
        wr32(world_ + 0x10, static_cast<uint32_t>(c.sectors));
        wr32(world_ + 0x30, c.list_ok ? list : 0x00012340u);
        wr32(world_ + 0x14, static_cast<uint32_t>(c.portals));
        // 256 bytes remain from this address to the end of RAM, enough for one portal of 240 but
        // not for five. The table is refused as a whole, so not even the first portal is printed.
        wr32(world_ + 0x34, c.table_ok ? guest_ram(240) : 0x87FFFF00u);
        set_switch("MK_WORLDDUMP", "1");
        LogLines log;
        vs_test_switches(8);
        for (const std::string& l : c.lines) EXPECT_TRUE(log.has(l)) << log.text().substr(0, 3000);
        EXPECT_FALSE(log.has("[SECTOR] 64 ")) << "at most 64 read";
        EXPECT_FALSE(log.has("[PORTAL]"));
    }
}

TEST_F(TestSwitches, TheWordAndEnemyLogsFirstLines) {
    const uint32_t far = enemy(40.0f, 2.0f, 30);
    {
        SCOPED_TRACE("MK_VS_HWORDS: player 1's changed words from the second look on");
        set_switch("MK_VS_HWORDS", "1");
        {
            LogLines first;
            vs_test_switches(8);
            EXPECT_EQ(first.text(), "") << "the first look keeps the words";
        }
        wr32(p1_ + 0x10, 0xABCDu);
        // Just over a second passes before the second look, which compares with the words kept by
        // the first and prints the offset, the old value and the new one.
        now() += 1001;
        LogLines log;
        vs_test_switches(8);
        EXPECT_TRUE(log.has("[HWORDS] P1 at 1.0 2.0: +10 00000000>0000ABCD\n")) << log.text();
        set_switch("MK_VS_HWORDS", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_FOELOG with MK_VS_FOEALL: enemies beyond 15 too");
        fight_ago(100);
        set_switch("MK_VS_FOELOG", "1");
        {
            LogLines near_only;
            vs_test_switches(8);
            EXPECT_FALSE(near_only.has("[VSFOE]")) << near_only.text();
        }
        // Without the reset, the interval started by the silent call might hold back the line
        // expected now.
        vs_tests_reset_for_tests();
        set_switch("MK_VS_FOEALL", "1");
        LogLines log;
        vs_test_switches(8);
        char line[96];
        // The enemy at x = 40 is 39 units from player 1, well past the 15 that the log normally
        // covers.
        std::snprintf(line, sizeof line, "[VSFOE] t 100 enemy %08X hp 30 state 0, 39.0 from P1\n", far);
        EXPECT_TRUE(log.has(line)) << log.text();
    }
}

}  // namespace VAVODO_TEST_FILE
