// The bot's melee fight: the visibility test, the enemy choice (melee-radius
// and group-circle lists, keep, first in, boss kinds, the unreachable list,
// the old choice), the beside test with its give-up and the facing push, the
// attack chooser's rhythm, the block step and the melee step's decisions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_melee.h"
#include "runtime/guest_memory.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Offsets and masks are mixed here: kFlags and kBrain are offsets into a character, kSeen and
// kOutOfPlay are bits of the word at kFlags, and kBrainTarget is an offset into the object that
// the kBrain word points to.
constexpr uint32_t kFlags = 0x110, kSeen = 0x1000, kOutOfPlay = 0x200000, kBrain = 0x494, kBrainTarget = 0x98;
// kAmmo is an offset into a character, written as a 16-bit value, while kView is the fixed address
// of the word that holds the view object's address.
constexpr uint32_t kAmmo = 0x304, kView = 0x0043B164;

// The bot stands at the origin in these tests, so an enemy's coordinates give its distance
// directly. The choice lists and the beside state live in the module, not in the frame, which is
// why a test can call twice and check what the second call remembers.
class BotMelee : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        me_ = plant_bot_pair(p1_);
        view(2, 7, 5, 11);  // f = (3, 4)
    }
    // A view object looking from (ex, ey) at (tx, ty).
    void view(float ex, float ey, float tx, float ty) {
        // Every call plants a new view object and points kView at it. The ground direction is
        // target minus eye, so view(2, 7, 5, 11) gives (3, 4), of length 5 and unit vector (0.6,
        // 0.8).
        const uint32_t v = guest_ram(0x100);
        ImagePlanter().f32(v + 0x40, tx).f32(v + 0x44, ty).f32(v + 0x50, ex).f32(v + 0x54, ey).u32(kView, v);
    }
    // A seen enemy at (x, y, z) registered next.
    uint32_t enemy(float x, float y, float z = 0, const char* name = "Orc") {
        character_plan plan;
        plan.x = x, plan.y = y, plan.z = z;
        const uint32_t e = plant_character(plan);
        // Without the seen bit the enemy would be passed over by the choice, so it is set here and
        // the tests of unseen enemies overwrite the word.
        wr32(e + kFlags, kSeen | 0x11);
        const uint32_t text = guest_ram(32);
        ImagePlanter().cstr(text, name);
        wr32(e + 0x18, text);
        // Registering appends to coop_chars without a bounds check. Tests drop earlier enemies by
        // setting coop_nchars back to 0, and the array order is the order in which enemies met in
        // the same pick enter a list.
        coop_chars[coop_nchars++] = e;
        return e;
    }
    static void place(uint32_t c, float x, float y, float z = 0) {
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
        wrf(c + 0xF8, z);
    }
    // The frame the driver and the group view hand over: player 1's group
    // far away unless a test moves it.
    coop_bot_frame frame(float cx = 100, float cy = 100, float radius = 8) {
        // The default centre (100, 100) is about 141 from the bot, so with radius 8 an enemy close
        // to him lies outside the circle and can be chosen through the melee radius alone. Tests
        // that pass (0, 0) put it within reach of both lists.
        return bot_frame(p1_, me_, cx, cy, radius);
    }
    uint32_t pick(float cx = 100, float cy = 100, float radius = 8) {
        // The frame is rebuilt for every pick, so last_ shows just the latest result and anything
        // kept from the pick before must come from the module's own state.
        last_ = frame(cx, cy, radius);
        coop_bot_pick_melee(&last_);
        return last_.enemy;
    }
    // now() is the test clock itself and can be assigned to, so time stands still until a test
    // adds to it.
    static uint32_t ms() { return static_cast<uint32_t>(now()); }
    static int16_t stick_x(const unsigned char* pad) { return coop_bot_stick_x(pad); }
    static int16_t stick_y(const unsigned char* pad) { return coop_bot_stick_y(pad); }
    uint32_t p1_ = 0, me_ = 0;
    coop_bot_frame last_{};
};

// --- visibility --------------------------------------------------------------------

TEST_F(BotMelee, SeenNeedsTheSeenBitAndNotTheOutOfPlayBit) {
    const uint32_t e = enemy(1, 0);
    struct row {
        uint32_t flags;
        int seen;
    } rows[] = {
        {~kOutOfPlay, 1},
        {~kOutOfPlay & ~kSeen, 0},
        {0xFFFFFFFFu, 0},
        {kSeen, 1},
        {kOutOfPlay, 0},
        {0, 0},
    };
    // The third row has both bits set and expects 0: being out of play outweighs being seen. The
    // first two rows set the unrelated bits to show that they change nothing.
    for (const row& r : rows) {
        wr32(e + kFlags, r.flags);
        EXPECT_EQ(coop_bot_seen(e), r.seen) << std::hex << r.flags;
    }
}

TEST_F(BotMelee, UnseenSwitchCountsEveryoneSeenAndIsReadOncePerPlayer) {
    const uint32_t e = enemy(1, 0);
    wr32(e + kFlags, 0);
    set_switch("MK_COOP_BOTUNSEEN", "1");
    EXPECT_EQ(coop_bot_seen(e), 1);
    // Clearing the switch has no effect for this slot because its value was kept at the first
    // read. Slot 1 has not read it yet, so it finds the switch unset and goes by the flags again.
    set_switch("MK_COOP_BOTUNSEEN", nullptr);
    EXPECT_EQ(coop_bot_seen(e), 1) << "kept from the first read";
    coop_slot_set(1);
    EXPECT_EQ(coop_bot_seen(e), 0) << "another player reads it himself";
}

// --- the melee-radius list -----------------------------------------------------------

TEST_F(BotMelee, EntersTheMeleeRadiusWithinSixAndThreeInHeight) {
    struct row {
        float x, z;
        bool in;
    } rows[] = {{6.0f, 0, true}, {6.1f, 0, false}, {2, 3.0f, true}, {2, 3.1f, false}, {2, -3.1f, false}};
    // Both limits are inclusive and the height counts in either direction. It stays out of
    // enemy_d2: the row at x 2, height 3.0 expects 4, not 13.
    for (const row& r : rows) {
        coop_nchars = 0;  // the last row's enemy leaves the lists
        const uint32_t e = enemy(r.x, 0, r.z);
        EXPECT_EQ(pick(), r.in ? e : 0u) << r.x << " " << r.z;
        EXPECT_EQ(last_.near, r.in ? 1u : 0u);
        if (r.in) {
            EXPECT_FLOAT_EQ(last_.enemy_d2, r.x * r.x);
        }
    }
}

TEST_F(BotMelee, StaysInTheMeleeRadiusWithinEightAndFourInHeight) {
    struct row {
        float x, z;
        bool stays;
    } rows[] = {{8.0f, 0, true}, {8.1f, 0, false}, {1, 4.0f, true}, {1, 4.1f, false}};
    for (const row& r : rows) {
        coop_nchars = 0;  // the last row's enemy leaves the lists
        // The enemy must first be picked at 1.0 so that it is in the list. The wider limits of 8
        // and 4 apply to a member, whereas a newcomer at 8.0 would be refused.
        const uint32_t e = enemy(1, 0);
        ASSERT_EQ(pick(), e);
        place(e, r.x, 0, r.z);
        EXPECT_EQ(pick(), r.stays ? e : 0u) << r.x << " " << r.z;
    }
}

TEST_F(BotMelee, TheReachSwitchSetsTheRadius) {
    set_switch("MK_COOP_BOTMELEER", "4.5");
    // At 4.6 this enemy would enter the default radius of 6, so the empty pick shows that the
    // switch is in force. The next one, at exactly 4.5, shows that the limit is inclusive.
    const uint32_t far = enemy(4.6f, 0);
    EXPECT_EQ(pick(), 0u);
    const uint32_t in = enemy(0, 4.5f);
    EXPECT_EQ(pick(), in);
    (void)far;
}

TEST_F(BotMelee, KeepsTheLastChoiceWithinOneOfTheNearest) {
    struct row {
        float kept_at;
        bool kept;
    } rows[] = {{3.9f, true}, {4.1f, false}};
    for (const row& r : rows) {
        coop_nchars = 0;  // the last row's enemy leaves the lists
        const uint32_t kept = enemy(r.kept_at, 0);
        // The other enemy starts at 5.5, inside the radius but farther than the kept one, so the
        // first pick settles on kept. Moved to 3.0 it is nearer by 0.9 in the first row, which
        // changes nothing, and by 1.1 in the second, which switches the choice.
        const uint32_t other = enemy(0, 5.5f);
        ASSERT_EQ(pick(), kept);
        place(other, 0, 3.0f);
        EXPECT_EQ(pick(), r.kept ? kept : other) << r.kept_at;
        // The nearer one chosen became the one kept: it stays within 1.0.
        if (!r.kept) {
            // The roles are now reversed: the former choice is nearer by 0.9 (2.5 against 3.4),
            // which is too little to win it back.
            place(kept, 2.5f, 0);
            place(other, 0, 3.4f);
            EXPECT_EQ(pick(), other);
        }
    }
}

TEST_F(BotMelee, FirstInFightsTheEarliestEnteredEnemy) {
    const uint32_t first = enemy(5, 0);
    EXPECT_EQ(pick(), first);
    // The clock moves on so that the two enemies enter at different times. The second is 4.0
    // nearer, far beyond the margin of 1.0, so the default choice changes over to it.
    now() += 100;
    const uint32_t nearer = enemy(0, 1);
    EXPECT_EQ(pick(), nearer) << "the nearest by default";
    set_switch("MK_COOP_BOTFIRSTIN", "1");
    // The order of entry is recorded while the switch is off, so turning it on goes back at once
    // to the enemy that entered first, although it is the farther one.
    EXPECT_EQ(pick(), first);
}

TEST_F(BotMelee, NeverChoosesTheChainOrTheDeepcoil) {
    struct row {
        const char* name;
        bool chosen;
    } rows[] = {{"TrollChain", false}, {"DeepcoilObj", false}, {"Tentacle", true}, {"TrollBoss", true}};
    for (const row& r : rows) {
        coop_nchars = 0;  // the last row's enemy leaves the lists
        const uint32_t e = enemy(2, 0, 0, r.name);
        // With the circle centred on the bot the enemy also qualifies for the group list, so a 0
        // means that neither list takes it. "TrollBoss" beside "TrollChain" shows that the shared
        // beginning of the name does not rule an enemy out.
        EXPECT_EQ(pick(0, 0, 8), r.chosen ? e : 0u) << r.name;
        set_switch("MK_COOP_BOTOLDPICK", "1");
        EXPECT_EQ(pick(0, 0, 8), r.chosen ? e : 0u) << r.name << " (old choice)";
        set_switch("MK_COOP_BOTOLDPICK", nullptr);
    }
}

TEST_F(BotMelee, LeavesOutAnUnreachableEnemyUntilItsTimeComes) {
    const uint32_t e = enemy(2, 0);
    // The entry goes in a slot other than the first, so the lookup has to search the table. The
    // end time is exclusive: left out at 4999 ms, eligible again at 5000.
    coop_bot_unreach_e[3] = e;
    coop_bot_unreach_until[3] = ms() + 5000;
    EXPECT_EQ(pick(0, 0, 8), 0u) << "nor from the group circle";
    now() += 4999;
    EXPECT_EQ(pick(0, 0, 8), 0u);
    now() += 1;
    EXPECT_EQ(pick(0, 0, 8), e);
}

TEST_F(BotMelee, SkipsEntriesThatAreNoObjectAndNonEnemies) {
    // These four words come before the real characters, so the scan must step over them and go on
    // instead of stopping at the first bad entry.
    coop_chars[coop_nchars++] = 0;
    coop_chars[coop_nchars++] = 0xFFFF;
    coop_chars[coop_nchars++] = 0x88000000u;
    coop_chars[coop_nchars++] = 0x7FFF0000u;  // not mapped
    // This and the entries below stand nearer to the bot than the real enemy at 3.0, so if one of
    // them slipped through it would win the choice and the test would fail.
    const uint32_t friendly = enemy(0.5f, 0);
    wr32(friendly + 0x114, 2);
    const uint32_t dead = enemy(0.6f, 0);
    wr32(dead + 0x2FC, 0);
    const uint32_t unseen = enemy(0.7f, 0);
    wr32(unseen + kFlags, kSeen | kOutOfPlay);
    const uint32_t other_class = enemy(0.8f, 0);
    wr32(other_class, 0x00174980);
    coop_chars[coop_nchars++] = p1_;
    place(p1_, 0.1f, 0);
    // Player 1 and the bot get 3 in the field that holds 2 for the friendly character, so they
    // must be left out without the help of that value.
    wr32(p1_ + 0x114, 3);
    coop_chars[coop_nchars++] = me_;
    wr32(me_ + 0x114, 3);
    const uint32_t real = enemy(3, 0);
    EXPECT_EQ(pick(0, 0, 8), real);
    set_switch("MK_COOP_BOTOLDPICK", "1");
    EXPECT_EQ(pick(0, 0, 8), real);
}

// --- the group-circle list and the log ------------------------------------------------

TEST_F(BotMelee, WalksUpToTheFirstEnemyThatEnteredTheGroupCircle) {
    const uint32_t first = enemy(20, 0);
    EXPECT_EQ(pick(20, 11, 8), 0u) << "11.0 from the centre";
    place(first, 20, 3);  // 8.0 from it
    EXPECT_EQ(pick(20, 11, 8), first);
    EXPECT_EQ(last_.near, 0u);
    EXPECT_FLOAT_EQ(last_.enemy_d2, 20 * 20 + 3 * 3);
    // At (12, 11) this one is exactly 8.0 from the centre and so enters too. It is about 16.3 from
    // the bot against 20.2 for the first, yet the order of entry decides in the circle.
    const uint32_t nearer = enemy(12, 11);
    EXPECT_EQ(pick(20, 11, 8), first) << "the earliest entered, not the nearest";
    place(first, 20, 1);  // 10.0 from the centre: radius + 2 keeps it
    EXPECT_EQ(pick(20, 11, 8), first);
    place(first, 20, 0.9f);
    // At y 0.9 the first enemy is 10.1 from the centre, past the leaving limit of 10, so the
    // choice passes to the next one that entered.
    EXPECT_EQ(pick(20, 11, 8), nearer);
}

TEST_F(BotMelee, LogsEachNewChoiceOnce) {
    // Enemy e is 5.0 from the bot and g is far outside both areas. Moving them in turn leads to a
    // melee choice, a circle choice and no choice, with repeated picks that must add no line.
    const uint32_t e = enemy(3, 4), g = enemy(300, 0);
    LogLines log;
    pick();
    pick();
    place(e, 300, 0);
    place(g, 30, 0);
    pick(30, 5, 6);
    pick(30, 5, 6);
    place(g, 30, 30);
    pick(30, 30, 6);  // the same enemy, from the circle: no line
    place(g, 300, 0);
    pick();
    pick();
    const std::string& t = log.text();
    EXPECT_EQ(count_of(t, "[P2BOT] melee radius 6: 1 in it, the first in " + hex_word(e) + " 'Orc' 5.0 away\n"), 1u);
    EXPECT_EQ(count_of(t, "[P2BOT] group circle 6.0: 1 in it, going to the first in " + hex_word(g) + " 'Orc' 30.0 away\n"),
              1u);
    EXPECT_EQ(count_of(t, "[P2BOT] melee radius 6: none in it\n"), 1u);
    // The total is checked as well, so a repeated line or one with other wording fails the test
    // even though the three expected lines are there.
    EXPECT_EQ(count_of(t, "[P2BOT]"), 3u);
}

TEST_F(BotMelee, TheListsHoldThirtyTwo) {
    // The enemies stand from 0.1 to 3.3 away, all within the radius, and enter in one pick. The
    // list is full after 32, which leaves out the one at index 32.
    for (int i = 0; i < 33; i++) enemy(0.1f * static_cast<float>(i + 1), 0);
    LogLines log;
    EXPECT_EQ(pick(), coop_chars[0]);
    EXPECT_TRUE(log.has("[P2BOT] melee radius 6: 32 in it, the first in " + hex_word(coop_chars[0])));
    // The 33rd enters only once one leaves.
    place(coop_chars[32], 0, 0.05f);
    // A health of 0 takes the first enemy out of the list and frees a place. The waiting one, now
    // at 0.05, enters and is the nearest.
    wr32(coop_chars[0] + 0x2FC, 0);
    EXPECT_EQ(pick(), coop_chars[32]);
    set_switch("MK_COOP_BOTFIRSTIN", "1");
    // Index 1 is the earliest entry left. The enemy at index 32 is nearer but joined a pick later,
    // so it comes last in the order of entry.
    EXPECT_EQ(pick(), coop_chars[1]) << "the last to enter";
}

// --- the old choice ---------------------------------------------------------------------

TEST_F(BotMelee, OldChoiceIsNearWithinTwelveInTheCircle) {
    set_switch("MK_COOP_BOTOLDPICK", "1");
    // The circle is centred at (0, 12), so the enemy stays inside it while its distance from the
    // bot crosses 12. The choice therefore holds and near alone changes, at 12.0 and 12.1.
    const uint32_t e = enemy(0, 12);
    EXPECT_EQ(pick(0, 12, 8), e);
    EXPECT_EQ(last_.near, 1u);
    place(e, 0, 12.1f);
    EXPECT_EQ(pick(0, 12, 8), e);
    EXPECT_EQ(last_.near, 0u);
    set_switch("MK_COOP_BOTNEAR", "13");
    EXPECT_EQ(pick(0, 12, 8), e);
    EXPECT_EQ(last_.near, 1u);
    // Outside the circle (radius + 2) only the nearest within 6 counts.
    place(e, 0, 6.0f);
    // With the centre moved to (100, 100) the enemy is outside the circle and the limit of 6
    // decides: 6.0 is taken with near set, 6.1 is not.
    EXPECT_EQ(pick(100, 100, 8), e);
    EXPECT_EQ(last_.near, 1u);
    EXPECT_FLOAT_EQ(last_.enemy_d2, 36.0f);
    place(e, 0, 6.1f);
    EXPECT_EQ(pick(100, 100, 8), 0u);
}

TEST_F(BotMelee, OldChoiceLogsNothing) {
    set_switch("MK_COOP_BOTOLDPICK", "1");
    // The default choice would report this enemy, 1.0 away, as the first in the melee radius, so
    // the count of 0 belongs to the old choice.
    enemy(1, 0);
    LogLines log;
    pick();
    EXPECT_EQ(count_of(log.text(), "[P2BOT]"), 0u);
}

// --- the beside test ---------------------------------------------------------------------

class BotBeside : public BotMelee {
protected:
    // One call with the enemy placed d straight ahead on x.
    int at(float d) {
        // The distance also goes to coop_bot_beside as an argument of its own, so position and
        // distance agree here. The height is left alone, which lets a test set it beforehand.
        wrf(e_ + 0xF0, d);
        wrf(e_ + 0xF4, 0);
        unsigned char pad[18] = {};
        const int r = coop_bot_beside(pad, me_, e_, d, ms());
        std::memcpy(pad_, pad, sizeof pad);
        return r;
    }
    void SetUp() override {
        BotMelee::SetUp();
        e_ = enemy(5, 0);
    }
    // Calls every 100 ms for `length` ms, the enemy d away.
    void stand(float d, uint32_t length) {
        // The clock advances before each call, so the last call falls exactly at the end of the
        // span. The steps of 100 ms stay under the 200 ms pause that would start the beside state
        // afresh.
        for (uint32_t t = 0; t < length; t += 100) now() += 100, at(d);
    }
    uint32_t e_ = 0;
    unsigned char pad_[18] = {};
};

TEST_F(BotBeside, BesideWithinTheStopRadius) {
    EXPECT_EQ(at(6.1f), 0);
    now() += 300;
    EXPECT_EQ(at(6.0f), 1);
}

TEST_F(BotBeside, StaysBesideUpToSixTenthsFartherThanWhereItBecameBeside) {
    EXPECT_EQ(at(5.8f), 1);
    now() += 100;
    EXPECT_EQ(at(6.4f), 1);
    now() += 100;
    // The allowance is measured from 5.8, where he became beside, and the call at 6.4 did not move
    // it. The limit stays at 6.4, so 6.5 ends it.
    EXPECT_EQ(at(6.5f), 0);
    now() += 100;
    EXPECT_EQ(at(6.4f), 0) << "no longer beside: needs the stop radius again";
}

TEST_F(BotBeside, APauseOf201MsStartsAfresh) {
    EXPECT_EQ(at(5.8f), 1);
    now() += 200;
    EXPECT_EQ(at(6.3f), 1);
    now() += 201;
    // The same 6.3 passed after a pause of 200 ms, as it is under 5.8 + 0.6. After 201 ms the
    // state is gone and 6.3 is measured against the stop radius of 6.
    EXPECT_EQ(at(6.3f), 0);
}

TEST_F(BotBeside, GivesUpAfter2500MsWithoutProgress) {
    LogLines log;
    // These 25 calls fall at 0 to 2400 ms. The clock then reads 2500 but no call has been made
    // there, so the enemy is not left out yet.
    for (int t = 0; t < 2500; t += 100) {
        EXPECT_EQ(at(6.5f), 0);
        now() += 100;
    }
    EXPECT_EQ(coop_bot_left_out(e_, ms()), 0);
    // The height is set just before the call that gives up, because the log line reports it.
    wrf(e_ + 0xF8, 1.5f);
    at(6.5f);  // 2500 ms
    EXPECT_EQ(coop_bot_left_out(e_, ms()), 1);
    EXPECT_EQ(coop_bot_left_out(e_, ms() + 4999), 1);
    EXPECT_EQ(coop_bot_left_out(e_, ms() + 5000), 0);
    EXPECT_EQ(count_of(log.text(), "[P2BOT] can't get to " + hex_word(e_) +
                                       " (6.5 away, height 1.5): left out of melee for 5 s\n"),
              1u);
}

TEST_F(BotBeside, ProgressOrAnEnemyMovingOffRestartsTheWait) {
    struct row {
        float step;
        bool restarts;
    } rows[] = {{-0.31f, true}, {-0.29f, false}, {1.1f, true}, {0.9f, false}};
    for (const row& r : rows) {
        // The table is emptied so that an entry from the row before cannot decide this one. The
        // extra second is longer than the 200 ms pause, so the approach and its wait start anew.
        for (uint32_t& e : coop_bot_unreach_e) e = 0;
        now() += 1000;  // a fresh approach
        at(6.5f);
        for (int t = 0; t < 1000; t += 100) now() += 100, at(6.5f);
        at(6.5f + r.step);  // at 1000 ms
        // A restart at 1000 ms leaves 1500 ms of waiting at the end, short of 2500. Without one
        // the wait has run since the first call and the enemy is left out. All the distances used
        // stay above 6.0, so he never becomes beside meanwhile.
        for (int t = 1000; t < 2500; t += 100) now() += 100, at(6.5f + r.step);
        EXPECT_EQ(coop_bot_left_out(e_, ms()), r.restarts ? 0 : 1) << r.step;
    }
}

TEST_F(BotBeside, TheUnreachableSlotIsTheOneHoldingItElseTheEarliest) {
    for (int i = 0; i < kCoopBotUnreach; i++) {
        coop_bot_unreach_e[i] = 0x1000u + static_cast<uint32_t>(i);
        // The end times repeat every four slots, 30 ms earlier in slots 3 and 7 than in 0 and 4.
        // That makes a tie for the earliest, which the lower index wins.
        coop_bot_unreach_until[i] = ms() + 100000 - 10 * static_cast<uint32_t>(i % 4);
    }
    // Slots 3 and 7 end first; the lower one is taken.
    at(6.5f);
    stand(6.5f, 2500);
    EXPECT_EQ(coop_bot_unreach_e[3], e_);
    EXPECT_EQ(coop_bot_unreach_until[3], ms() + 5000);
    EXPECT_EQ(coop_bot_unreach_e[7], 0x1007u);
    // The wait begins again after giving up, even while the enemy is left out. A second full 2500
    // ms renews the end time in the same slot instead of filling another.
    stand(6.5f, 2500);
    EXPECT_EQ(coop_bot_unreach_e[3], e_) << "the slot already holding it";
    EXPECT_EQ(coop_bot_unreach_until[3], ms() + 5000);
    EXPECT_EQ(coop_bot_unreach_e[7], 0x1007u);
}

TEST_F(BotBeside, StallRuleWithAShorterStopRadius) {
    set_switch("MK_COOP_BOTSTOPR", "2");
    EXPECT_EQ(at(2.0f), 1);
    // The pause ends the beside state, so 2.1 must meet the stop radius of 2 and fails. The least
    // distance of 2.0 survives the pause, and the calls at 4.0 below are compared with it.
    now() += 1000;
    EXPECT_EQ(at(2.1f), 0);
    // Standing 300 ms at the least distance it reached to this enemy.
    now() += 100;
    EXPECT_EQ(at(4.0f), 0);
    now() += 150;
    EXPECT_EQ(at(4.0f), 0);
    now() += 150;
    EXPECT_EQ(at(4.0f), 0) << "4.0 is more than 0.3 beyond the least (2.0)";
    // The enemy moved 0.2 while the distance held: beside.
    now() += 100;
    // Only the position changes here while the distance argument stays 4.0. This is the other way
    // to meet the stall rule, since 4.0 is too far beyond the least distance for the first.
    place(e_, 4.0f, 0.2f);
    unsigned char pad[18] = {};
    EXPECT_EQ(coop_bot_beside(pad, me_, e_, 4.0f, ms()), 1);
    // Beyond 5.0 the stall rule never applies.
    struct row {
        float d;
        int beside;
    } rows[] = {{5.1f, 0}, {5.0f, 1}};
    for (const row& r : rows) {
        now() += 1000;
        at(r.d);
        stand(r.d, 400);
        now() += 100;
        // Both rows go through the same steps, 500 ms at an unchanged distance and then an enemy
        // 3.0 to the side, so the limit of 5.0 alone explains the different results.
        place(e_, r.d, 3.0f);
        EXPECT_EQ(coop_bot_beside(pad, me_, e_, r.d, ms()), r.beside) << r.d;
    }
}

TEST_F(BotBeside, FacesTheEnemyAlongTheViewDirection) {
    // f = (3, 4): u = (0.6, 0.8); the enemy straight on +x.
    EXPECT_EQ(at(5.0f), 1);
    // The world direction n is turned into the view's axes and scaled by 9000: x = 9000 (0.8 * 1 -
    // 0.6 * 0) = 7200 and y = 9000 (0.6 * 1 + 0.8 * 0) = 5400.
    EXPECT_EQ(stick_x(pad_), 7200);
    EXPECT_EQ(stick_y(pad_), 5400);
    // Behind along y: n = (0, -1).
    place(e_, 0, -5);
    unsigned char pad[18] = {};
    EXPECT_EQ(coop_bot_beside(pad, me_, e_, 5.0f, ms()), 1);
    // With n = (0, -1) the same formula gives x = 9000 * 0.6 = 5400 and y = 9000 * -0.8 = -7200.
    EXPECT_EQ(stick_x(pad), 5400);
    EXPECT_EQ(stick_y(pad), -7200);
}

TEST_F(BotBeside, NoFacingPushWithoutAViewOrADirection) {
    struct row {
        const char* what;
        float ex;  // the enemy's x (0: on the bot)
    } rows[] = {{"a view object that is no object", 3}, {"a view object in unmapped memory", 3},
                {"a view direction of length under 0.001", 3}, {"no direction to the enemy", 0}};
    for (int i = 0; i < 4; i++) {
        if (i == 0) wr32(kView, 0xFFFF);
        if (i == 1) wr32(kView, 0x7FFF0000);
        // The view direction is (0.0007, 0.0007), about 0.00099 long, just under the limit.
        // Dividing by such a length would give a direction made mostly of rounding.
        if (i == 2) view(4, 4, 4.0007f, 4.0007f);
        if (i == 3) view(2, 7, 5, 11);
        place(e_, rows[i].ex, 0);
        unsigned char pad[18] = {};
        // The stick starts with recognisable values, so finding them unchanged shows that the push
        // wrote nothing, not even zeros. The bot still counts as beside, because that depends on
        // the distance argument of 3.0.
        coop_bot_set_stick(pad, 123, -456);
        EXPECT_EQ(coop_bot_beside(pad, me_, e_, 3.0f, ms()), 1) << rows[i].what;
        EXPECT_EQ(stick_x(pad), 123) << rows[i].what;
        EXPECT_EQ(stick_y(pad), -456) << rows[i].what;
    }
}

TEST_F(BotBeside, BesideLogAtMostEvery250Ms) {
    set_switch("MK_COOP_BESIDELOG", "1");
    LogLines log;
    // The calls fall at 0 to 600 ms in steps of 100. A line needs 250 ms since the last one, so
    // lines come at 0, 300 and 600.
    for (int i = 0; i < 7; i++) {
        at(5.0f);
        now() += 100;
    }
    const std::string& t = log.text();
    EXPECT_EQ(count_of(t, "[BESIDE] " + hex_word(e_) + " d 5.00 | P2 0.00 0.00 moved 0.00 state 0 | enemy 5.00 0.00 moved "),
              3u);
    EXPECT_EQ(count_of(t, "| stick 7200 5400 | beside 1\n"), 0u) << "the stick before the push";
    EXPECT_EQ(count_of(t, "| stick 0 0 | beside 1\n"), 3u);
}

// --- the attack chooser --------------------------------------------------------------------

struct press {
    // Both times are in milliseconds, and the start is counted from the beginning of the run, not
    // from the clock's zero.
    uint32_t at;
    int button;
    uint32_t held;
};

class BotAttack : public BotMelee {
protected:
    // Calls the chooser every ms for `length` ms; the presses seen.
    std::vector<press> run(uint32_t length) {
        std::vector<press> seen;
        const uint32_t t0 = ms();
        for (uint32_t t = 0; t < length; t++) {
            // The pad is fresh on every call, so a button counts as held just as long as the
            // chooser sets it again each time. The buttons are the bytes from index 2 on.
            unsigned char pad[18] = {};
            coop_bot_attack(pad, ms());
            int pressed = -1, count = 0;
            for (int b = 0; b < 8; b++)
                if (pad[2 + b] != 0) {
                    EXPECT_EQ(pad[2 + b], 255);
                    pressed = b, count++;
                }
            EXPECT_LE(count, 1) << "one button at a time";
            if (pressed >= 0) {
                // A press is extended if it is the same button and ended exactly at this
                // millisecond. The same button after a gap opens a new entry, which keeps the
                // three presses of "AAA" apart.
                if (!seen.empty() && seen.back().at + seen.back().held == ms() - t0 && seen.back().button == pressed)
                    seen.back().held++;
                else
                    seen.push_back({ms() - t0, pressed, 1});
            }
            now() += 1;
        }
        return seen;
    }
};

TEST_F(BotAttack, PressesTheCombinationsInTheirRhythm) {
    // Seed 4242: "AAA" (next presses 302, 620 ms on; the pause ends at 1237),
    // then "AYY" (1458, 1702).
    const std::vector<press> p = run(1973);
    // The times run from press to press, so the first A is released for 302 - 120 = 182 ms. The
    // pause after "AAA" is longer: 1237 - 620 = 617 ms.
    const press want[] = {{0, kBotA, 120}, {302, kBotA, 120}, {620, kBotA, 120},
                          {1237, kBotA, 120}, {1458, kBotY, 120}, {1702, kBotY, 120}};
    ASSERT_EQ(p.size(), std::size(want));
    for (size_t i = 0; i < p.size(); i++) {
        EXPECT_EQ(p[i].at, want[i].at) << i;
        EXPECT_EQ(p[i].button, want[i].button) << i;
        EXPECT_EQ(p[i].held, want[i].held) << i;
    }
}

TEST_F(BotAttack, PressesNeverOverlap) {
    // A minute of calls covers many drawn combinations, so the two rules are checked across their
    // joins as well as inside them.
    const std::vector<press> p = run(60000);
    ASSERT_GT(p.size(), 100u);
    for (size_t i = 1; i < p.size(); i++) {
        EXPECT_EQ(p[i].held, 120u);
        EXPECT_GE(p[i].at - (p[i - 1].at + p[i - 1].held), 100u) << i;
    }
}

TEST_F(BotAttack, OnlyTheFierceAttackOnTheBeaconFireLevel) {
    coop_on_crowhill = 1;
    for (const press& p : run(20000)) EXPECT_EQ(p.button, kBotY);
    set_switch("MK_COOP_BOTALLATK", "1");
    // A second without calls exceeds the 400 ms limit, so the combination begun under the level's
    // rule is forgotten and the next one is drawn with all attacks allowed.
    now() += 1000;
    bool a = false;
    for (const press& p : run(20000)) a = a || p.button == kBotA;
    EXPECT_TRUE(a);
}

TEST_F(BotAttack, AGapOf401MsForgetsTheCombination) {
    run(303);  // "AAA": the second A pressed at 302
    // The last call of the run was at 302 and the clock now stands at 303, so adding 399 gives a
    // gap of exactly 400. The third A, due at 620, is pressed late, at 702.
    now() += 400 - 1;  // 400 ms after the last call: the combination goes on
    unsigned char pad[18] = {};
    coop_bot_attack(pad, ms());
    EXPECT_EQ(pad[2 + kBotA], 255) << "the third A";
    // A remembered combination would still be in the pause after its third press and leave the pad
    // empty. The press seen here therefore shows that it was dropped.
    now() += 401;  // forgotten: a new combination starts at once
    unsigned char pad2[18] = {};
    coop_bot_attack(pad2, ms());
    EXPECT_EQ(pad2[2 + kBotA], 255) << "no pause after \"AAA\": the next (\"AAA\" again) at once";
}

// --- the block step -------------------------------------------------------------------------

class BotBlock : public BotMelee {
protected:
    // An enemy whose brain is after `target`, at (x, 0).
    uint32_t after(float x, uint32_t target) {
        // The brain is the one planted with the character, so it can be reached through the
        // character's own pointer and just its target word is written.
        const uint32_t e = enemy(x, 0);
        wr32(rd32(e + kBrain) + kBrainTarget, target);
        return e;
    }
    // Calls the block step every 10 ms for `length` ms: when white was held.
    std::vector<std::pair<uint32_t, uint32_t>> run(uint32_t length) {
        std::vector<std::pair<uint32_t, uint32_t>> held;
        const uint32_t t0 = ms();
        for (uint32_t t = 0; t < length; t += 10) {
            unsigned char pad[18] = {};
            const int took = coop_bot_defend(pad, me_, ms());
            // The return value and the white button must agree on every call, because the caller
            // goes by the return value to decide whether the pad is taken.
            EXPECT_EQ(took != 0, pad[2 + kBotWhite] == 255);
            if (took) {
                // The pairs hold start and end in milliseconds from the start of the run, with the
                // end exclusive. Calls that follow each other without a gap lengthen the last
                // pair.
                if (!held.empty() && held.back().second == ms() - t0)
                    held.back().second += 10;
                else
                    held.push_back({ms() - t0, ms() - t0 + 10});
            }
            now() += 10;
        }
        return held;
    }
};

TEST_F(BotBlock, BlocksOnTheDrawnChecksWithAnEnemyAfterHimWithinFour) {
    // Seed 12345: the third and fifth checks (3000 ms and 6000 ms) draw a block.
    for (const uint32_t none : {0u, 0xFFFFu, 0x88000000u}) coop_chars[coop_nchars++] = none;
    after(3.9f, me_);
    const auto held = run(7000);
    ASSERT_EQ(held.size(), 2u);
    // Checks come every 1500 ms, so the third is at 3000. A block lasts 700 ms, which gives 3000
    // to 3700, and the fifth check gives 6000 to 6700.
    EXPECT_EQ(held[0], std::make_pair(3000u, 3700u));
    EXPECT_EQ(held[1], std::make_pair(6000u, 6700u));
}

TEST_F(BotBlock, NoBlockWithoutAnEnemyAfterHimWithinFour) {
    struct row {
        float x;
        int target;  // 0 the bot, 1 player 1, 2 a brain pointer of no object
        int32_t health;
    } rows[] = {{4.0f, 0, 100}, {3.0f, 1, 100}, {3.0f, 2, 100}, {3.0f, 0, 0}};
    for (const row& r : rows) {
        coop_nchars = 0;
        const uint32_t e = after(r.x, r.target == 1 ? p1_ : me_);
        wr32(e + 0x2FC, static_cast<uint32_t>(r.health));
        // This comes after the target was written, since that write went through the real brain
        // pointer. The block step must now find no object there.
        if (r.target == 2) wr32(e + kBrain, 0xFFFF);
        EXPECT_TRUE(run(7000).empty()) << r.x << " " << r.target;
    }
}

TEST_F(BotBlock, TheSeedStepsOnEveryCheckEvenWithNoEnemy) {
    // The calls end at 2990, so the next run opens with the check due at 3000. If checks without
    // an enemy did not step the seed, that one would use the first draw, which gives no block.
    run(3000);  // checks at 0 and 1500 with nobody registered
    after(1, me_);
    const auto held = run(100);
    ASSERT_EQ(held.size(), 1u) << "the third check draws the block";
    EXPECT_EQ(held[0].first, 0u);
}

TEST_F(BotBlock, LogsTheFirstThirtyBlocks) {
    after(1, me_);
    LogLines log;
    size_t blocks = 0;
    for (int i = 0; i < 1000; i++) {
        unsigned char pad[18] = {};
        blocks += coop_bot_defend(pad, me_, ms()) != 0;
        // The step equals the time between checks and exceeds the 700 ms of a block, so every call
        // makes a new check and each one counted is a block of its own.
        now() += 1500;
    }
    EXPECT_GT(blocks, 30u);
    EXPECT_EQ(count_of(log.text(), "[P2BOT] blocks (an enemy after him within 4 units)\n"), 30u);
}

// --- the melee step ---------------------------------------------------------------------------

TEST_F(BotMelee, MeleeStepTakesNoPadWithoutAnEnemy) {
    coop_bot_frame f = frame();
    unsigned char pad[18] = {};
    // The frame has no enemy chosen, so the step returns 0 and leaves the mode at 0, which lets
    // the pad go to another behaviour.
    EXPECT_EQ(coop_bot_melee(&f, pad), 0);
    EXPECT_EQ(f.mode, 0u);
}

TEST_F(BotMelee, LeavesAFarEnemyToShootingWithAmmunition) {
    const uint32_t e = enemy(20, 0);
    struct row {
        int16_t ammo;
        float centre_dist;
        uint32_t boss;
        const char* no_ranged;
        bool declines;
    } rows[] = {
        {5, 8.1f, 0, nullptr, true},   {0, 8.1f, 0, nullptr, false}, {-1, 8.1f, 0, nullptr, false},
        {5, 8.0f, 0, nullptr, false},  {5, 8.1f, 1, nullptr, false}, {5, 8.1f, 0, "1", false},
    };
    for (const row& r : rows) {
        set_switch("MK_COOP_BOTNORANGED", r.no_ranged);
        // The count is read as signed, so -1, stored as 0xFFFF, means no ammunition and not a
        // large supply.
        wr16(me_ + kAmmo, static_cast<uint16_t>(r.ammo));
        coop_bot_frame f = frame(0, 0, 8);
        f.centre_dist = r.centre_dist;
        f.enemy = e, f.enemy_d2 = 400, f.near = 0, f.boss = r.boss;
        unsigned char pad[18] = {};
        EXPECT_EQ(coop_bot_melee(&f, pad), r.declines ? 0 : 1) << r.ammo << " " << r.centre_dist;
        // Declining also clears the enemy in the frame. It takes all four conditions: ammunition
        // above 0, a centre distance beyond the radius of 8, no boss and the switch unset. Every
        // other row changes one of them and walks.
        EXPECT_EQ(f.enemy, r.declines ? 0u : e);
        if (!r.declines) {
            EXPECT_EQ(f.mode, 2u);
            EXPECT_STREQ(s_bot_why, "melee: walking up (no shot: no ammo, or nothing to shoot)");
            EXPECT_STREQ(s_bot_how, ", walking to it");
        }
    }
}

TEST_F(BotMelee, NotBesideItWalksToTheEnemy) {
    const uint32_t e = enemy(20, 0);
    coop_bot_frame f = frame();
    // near is set although the enemy is 20 away. The reason text follows near, while walking or
    // swinging follows the distance, so the two can be checked apart.
    f.enemy = e, f.enemy_d2 = 400, f.near = 1;
    unsigned char pad[18] = {};
    EXPECT_EQ(coop_bot_melee(&f, pad), 1);
    EXPECT_STREQ(s_bot_why, "melee: an enemy near him");
    EXPECT_STREQ(s_bot_how, ", walking to it");
    // Straight along +x seen along f = (3, 4), at full speed; no button.
    EXPECT_EQ(stick_x(pad), 26213);
    EXPECT_EQ(stick_y(pad), 19660);
    for (int b = 0; b < 8; b++) EXPECT_EQ(pad[2 + b], 0) << b;
}

TEST_F(BotMelee, BesideItSwingsOrBlocks) {
    const uint32_t e = enemy(3.5f, 0);
    // The flag is set beforehand so that the 0 expected below shows that the melee step cleared
    // it.
    s_bot_following = 1;
    coop_bot_frame f = frame();
    f.enemy = e, f.enemy_d2 = 12.25f, f.near = 1;
    unsigned char pad[18] = {};
    EXPECT_EQ(coop_bot_melee(&f, pad), 1);
    EXPECT_EQ(f.mode, 2u);
    EXPECT_EQ(s_bot_following, 0);
    EXPECT_STREQ(s_bot_why, "melee: an enemy near him");
    EXPECT_STREQ(s_bot_how, ", beside it: swinging");
    EXPECT_EQ(pad[2 + kBotA], 255) << "the chooser's first press";
    EXPECT_EQ(stick_x(pad), 7200) << "facing it";
    // With its brain after the bot (3.5 away): white on the third check.
    wr32(rd32(e + kBrain) + kBrainTarget, me_);
    int white = 0, presses = 0;
    for (int t = 0; t < 3100; t += 50) {
        // Steps of 50 ms stay under the pauses that reset the beside state (200 ms) and the
        // combination (400 ms). With the first check at 0, the third falls at 3000, so the loop
        // must reach past it to see white.
        now() += 50;
        coop_bot_frame g = frame();
        g.enemy = e, g.enemy_d2 = 12.25f, g.near = 1;
        unsigned char p[18] = {};
        coop_bot_melee(&g, p);
        white += p[2 + kBotWhite] != 0;
        presses += p[2 + kBotA] != 0 || p[2 + kBotY] != 0 || p[2 + kBotX] != 0;
        // A call that blocks must return before the chooser runs, or white and an attack button
        // would be down together.
        EXPECT_FALSE(p[2 + kBotWhite] != 0 && (p[2 + kBotA] | p[2 + kBotY] | p[2 + kBotX]) != 0);
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(presses, 0);
}

}  // namespace VAVODO_TEST_FILE
