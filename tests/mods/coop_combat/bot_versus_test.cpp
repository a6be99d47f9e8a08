// The versus bot: player 1 as the target of a match of two (walking up to
// 3.2, acting within 4.3), the beat's parry window and standing beat, the
// run-off after a landed hit, the target step of team and free-for-all
// matches with revenge, the nearest-opponent query, shooting, and reads that
// never follow a pointer outside mapped guest memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bot_frame_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_versus.h"
#include "mods/coop_combat/combat_state.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Polls the bot by hand at chosen clock times and checks the pad it fills, the target it names and
// the lines it logs. Each test first sets the shared match state (positions, health, down flags,
// the table of who hit whom), then polls. The bot carries its target, the health it last saw and
// its place in the draws from one poll to the next, so the order of polls within a test is part of
// what is tested. Tests for more than two players call four_players first, which moves everyone
// and fills two further slots.
constexpr uint32_t kHealth = 0x2FC, kBrain = 0x494, kBrainTarget = 0x98;
constexpr uint32_t kBeat0 = 1600u * 1000u;  // a beat's first millisecond: the first draw, act 6
constexpr uint32_t kOutside = 0x87FFFFF0u;  // in the valid range, but no character fits below its end

class BotVersus : public BotFrameTest {
protected:
    void SetUp() override {
        BotFrameTest::SetUp();
        set_versus_on(1);
        // Three units from player 1 at x 0: inside the 3.2 where the walk stops, so an unmoved bot
        // shows only the turning push and the beat's actions.
        put(bot_, 3, 0);
    }
    void TearDown() override {
        // four_players raises this flag; left up, it could carry a four-player match into the next
        // test.
        mk_coop_menu_on = 0;
        BotFrameTest::TearDown();
    }
    // The clock and the time argument get the same value, and the pad is cleared for each call, so
    // what a test reads afterwards comes from this poll alone.
    int poll(uint32_t t) {
        now() = t;
        return coop_bot_versus(cleared_pad(), t, p1_, bot_);
    }
    bool pressed(int button) const { return coop_bot_pressed(pad_, button) != 0; }
    bool any_attack() const { return pressed(kBotA) || pressed(kBotX) || pressed(kBotY); }
    bool no_button() const {
        // Walks the button numbers from the first to the last inclusive, so it relies on the bot's
        // buttons being numbered without gaps.
        for (int b = kBotA; b <= kBotRightTrigger; b++)
            if (pressed(b)) return false;
        return true;
    }
    bool stick_is(int16_t x, int16_t y) const { return stick_x() == x && stick_y() == y; }
    // Health is stored as a raw 32-bit word; the cast lets a case store a negative value such as
    // -5.
    static void hp(uint32_t c, int32_t v) { wr32(c + kHealth, static_cast<uint32_t>(v)); }

    // Four players in a team match (or free-for-all): the bot is player 2
    // (slot 0, live); players 3 and 4 in slots 1 and 2.
    void four_players(bool ffa) {
        // The bot stands at 0, player 4 at 2, player 1 at 10 and player 3 at 20. The nearest
        // character is thus the teammate in a team match, and the nearest opponent there is player
        // 1, so a wrong team check or a revenge choice shows up as a different target.
        mk_coop_menu_on = 1;
        set_vs_team(1);
        set_vs_ffa(ffa ? 1 : 0);
        p3_ = plant_character(20, 0, 1);
        p4_ = plant_character(2, 0, 1);
        take_by_hand(1, p3_);
        take_by_hand(2, p4_);
        put(bot_, 0, 0);
        put(p1_, 10, 0);
    }
    void down_in_slot(int slot, int value) {
        // coop_down[1] belongs to whichever slot is live, so the slot is switched for the write
        // and then put back to 0, where the bot lives. Slot 1 is player 3, slot 2 player 4.
        coop_slot_set(slot);
        coop_down[1] = value;
        coop_slot_set(0);
    }
    static void hit_by(int struck, int by, uint32_t at) {
        // Players count from 1 and the table from 0: hit_by(2, 3, t) writes entry 1 and stores 3.
        // There is one entry per struck player, so a later hit replaces the earlier one.
        vs4_hit_by[struck - 1] = by;
        vs4_hit_t[struck - 1] = at;
    }
    uint32_t p3_ = 0, p4_ = 0;
};

// --- a match of two ------------------------------------------------------------------

TEST_F(BotVersus, TakesThePadOnlyWhilePlayerOneCanBeFought) {
    struct Case {
        int vs_on, p1_down;
        int32_t p1_health;
        int want;
    } cases[] = {
        {0, 0, 100, 0}, {1, 1, 100, 0}, {1, 0, 0, 0}, {1, 0, -5, 0}, {1, 0, 1, 1}, {1, 0, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vs " << c.vs_on << " down " << c.p1_down << " hp " << c.p1_health);
        set_versus_on(c.vs_on);
        coop_down[0] = c.p1_down;
        hp(p1_, c.p1_health);
        EXPECT_EQ(poll(kBeat0), c.want);
    }
    // Player 1 is made fit again, so that only the unreadable address can explain the refusal.
    coop_down[0] = 0;
    hp(p1_, 100);
    EXPECT_EQ(coop_bot_versus(cleared_pad(), kBeat0, kOutside, bot_), 0) << "no player 1 to read";
}

TEST_F(BotVersus, WalksToPlayerOneUntil3Point2AndTurnsAndActsWithin4Point3) {
    const uint32_t other = plant_character(3.5f, 0, 1);  // nearer, but a match of two is always player 1
    take_by_hand(1, other);
    wr32(kCameraWord, 0);  // no view: only the walk writes the stick
    // The other character is now 0.2 away on the +x side and player 1 3.3 away on the -x side, so
    // the sign of the stick tells which one he chose.
    put(bot_, 3.3f, 0);
    ASSERT_EQ(poll(kBeat0), 1);
    EXPECT_LT(stick_x(), 0) << "walks to player 1 at x 0";
    put(bot_, 3.2f, 0);
    poll(kBeat0);
    EXPECT_TRUE(stick_is(0, 0)) << "stops at 3.2";
    EXPECT_TRUE(any_attack()) << "the beat's attack within 4.3";

    wr32(kCameraWord, camera_);  // the view along world +y
    put(bot_, 4.4f, 0);
    poll(kBeat0 + 500);
    EXPECT_FALSE(stick_is(-6000, 0));
    EXPECT_LT(stick_x(), 0);
    EXPECT_TRUE(no_button()) << "too far to act";
    put(bot_, 4.3f, 0);
    poll(kBeat0 + 500);
    EXPECT_TRUE(stick_is(-6000, 0)) << "turned to him with 6000";
    EXPECT_TRUE(any_attack());
    EXPECT_EQ(bot_lx, -6000);
    EXPECT_EQ(bot_ly, 0);
}

TEST_F(BotVersus, ParriesInTheBeatsWindowAndStandsThroughAnActThirteen) {
    // Draws from seed 4242: act 6; act 1 with its window from 198 ms; acts 5,
    // 9, 8; act 13.
    poll(kBeat0);
    EXPECT_TRUE(any_attack());
    const uint32_t beat1 = kBeat0 + 1600;
    struct Case {
        uint32_t into;
        bool white;
    } cases[] = {{0, false}, {197, false}, {198, true}, {697, true}, {698, false}, {1599, false}};
    // The window is half open: 198 + 500 = 698, so 697 still parries and 698 does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.into);
        poll(beat1 + c.into);
        EXPECT_EQ(pressed(kBotWhite), c.white);
        EXPECT_FALSE(any_attack());
        EXPECT_TRUE(stick_is(-6000, 0));
    }
    // Beats 2, 3 and 4 carry the draws 5, 9 and 8, all attacks. They are polled in turn before
    // beat 5, which carries the act 13.
    for (uint32_t b = 2; b <= 4; b++) {
        poll(kBeat0 + 1600 * b);
        EXPECT_TRUE(any_attack()) << "beat " << b;
    }
    for (uint32_t into : {0u, 200u, 800u, 1599u}) {
        poll(kBeat0 + 1600 * 5 + into);
        EXPECT_FALSE(pressed(kBotWhite)) << into;
        EXPECT_FALSE(any_attack()) << into;
        EXPECT_TRUE(stick_is(-6000, 0)) << "only turns";
    }
}

TEST_F(BotVersus, RunsOffAfterALandedHitFor1800Or2600MsUnlessTold) {
    struct Case {
        int troll;
        const char* norest;
        uint32_t rest;
    } cases[] = {{0, nullptr, 1800}, {1, nullptr, 2600}, {0, "1", 0}, {1, "1", 0}};
    uint32_t t = kBeat0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "troll " << c.troll << (c.norest ? " no rest" : ""));
        s_vs_mode = c.troll ? kVsTrollBattle : kVsDeathmatch;
        set_switch("MK_VS_BOTNOREST", c.norest);
        hp(p1_, 100);
        // Lets the bot see the full health first; the fall to 90 in the next poll is then a landed
        // hit.
        poll(t);
        hp(p1_, 90);
        const uint32_t hit = t + 11;  // odd: the stamp is the time itself
        poll(hit);
        if (c.rest) {
            EXPECT_TRUE(stick_is(26000, 0)) << "runs off, away from him";
            EXPECT_TRUE(no_button());
            poll(hit + c.rest - 1);
            EXPECT_TRUE(stick_is(26000, 0));
            EXPECT_TRUE(no_button());
            put(bot_, 6.0f, 0);
            // Same millisecond as before, still inside the run-off: at 6.0 the distance alone ends
            // the running, and he is too far away to press anything.
            poll(hit + c.rest - 1);
            EXPECT_LT(stick_x(), 0) << "6.0 away: walks up again";
            EXPECT_TRUE(no_button());
            put(bot_, 3, 0);
        }
        // The run-off excludes its end. With a hit at 1600011 and 1800 ms, he still runs at
        // 1601810 and fights at 1601811. With no rest, this is a second poll at the moment of the
        // hit.
        poll(hit + c.rest);
        EXPECT_TRUE(stick_is(-6000, 0)) << "fights again";
        // Eight whole beats (12800 ms) keep t even and on a beat's start, and carry it past the
        // longest run-off.
        t += 8 * 1600;
    }
}

// --- three or four players -------------------------------------------------------------

TEST_F(BotVersus, TeamBotTakesRevengeOnAnOpponentWithin4000MsButNotOnItsTeammate) {
    four_players(false);
    LogLines log;
    const uint32_t t = kBeat0 + 10000;
    hit_by(2, 3, t - 4000);  // too old
    EXPECT_EQ(vs4_bot_target(bot_, t), p1_) << "the nearer opponent; player 4 is his teammate";
    hit_by(2, 3, t - 3999);
    EXPECT_EQ(vs4_bot_target(bot_, t), p3_);
    // This overwrites player 3's entry, so no revenge is left to take. Player 3 stays because he
    // is the current target, though player 1 is nearer.
    hit_by(2, 4, t - 10);
    EXPECT_EQ(vs4_bot_target(bot_, t), p3_) << "the teammate's hit changes nothing: player 3 is kept";
    down_in_slot(1, 1);
    EXPECT_EQ(vs4_bot_target(bot_, t), p1_) << "player 3 down";
    coop_down[0] = 1;
    EXPECT_EQ(vs4_bot_target(bot_, t), 0u) << "nobody up to fight";
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[VSBOT] P2 after P1\n"), 2u);
    EXPECT_EQ(count_of(text, "[VSBOT] P2 after P3 (he attacked him)\n"), 1u);
    EXPECT_EQ(count_of(text, "[VSBOT] P2 after P0\n"), 1u);
    // A line is written only when the target changes: P1, P3, P1 again, then P0 for nobody. The
    // poll that kept player 3 adds none.
    EXPECT_EQ(count_of(text, "[VSBOT]"), 4u);
}

TEST_F(BotVersus, TeamBotWithNobodyToFightStandsWithTheClearedPad) {
    four_players(false);
    coop_down[0] = 1;
    down_in_slot(1, 1);
    // He still returns 1 and so keeps the pad, unlike in a match of two, where a downed player 1
    // makes him return 0.
    EXPECT_EQ(poll(kBeat0), 1);
    EXPECT_TRUE(pad_all_zero());
    coop_down[0] = 0;
    EXPECT_EQ(poll(kBeat0), 1);
    EXPECT_FALSE(pad_all_zero()) << "walks to player 1";
}

TEST_F(BotVersus, FreeForAllFightsTheNearestAndAvengesAnyone) {
    four_players(true);
    const uint32_t t = kBeat0 + 10000;
    EXPECT_EQ(vs4_bot_target(bot_, t), p4_) << "player 4 is an opponent too, and the nearest";
    hit_by(2, 1, t - 100);
    EXPECT_EQ(vs4_bot_target(bot_, t), p1_);
    hit_by(2, 2, t - 100);  // himself: no one to avenge
    EXPECT_EQ(vs4_bot_target(bot_, t), p1_) << "kept";
    hit_by(2, 4, t - 100);
    EXPECT_EQ(vs4_bot_target(bot_, t), p4_);
    EXPECT_EQ(vs_opp_for(p3_, 1), p1_) << "player 3's nearest: player 1 at 10";
    EXPECT_EQ(vs_opp_for(p1_, 0), p4_) << "player 1's nearest: player 4 at 8";
}

// The second argument picks the default: 1 gives player 1, 0 the live slot's character. A match of
// two returns it without regard to distance or down flags.
TEST_F(BotVersus, NearestOpponentIsTheDefaultInAMatchOfTwoEvenWhenDown) {
    put(p1_, 500, 0);
    coop_down[0] = 1;
    EXPECT_EQ(vs_opp_for(bot_, 1), p1_);
    EXPECT_EQ(vs_opp_for(p1_, 0), bot_);
    EXPECT_EQ(vs_opp_for(0x1234, 0), bot_) << "asked for no character";
    four_players(false);
    EXPECT_EQ(vs_opp_for(bot_, 1), p3_) << "player 1 down";
    down_in_slot(1, 1);
    EXPECT_EQ(vs_opp_for(bot_, 1), p1_) << "nobody up: the default";
    // Player 3 is down himself here, which does not matter: only the opponents' down flags count.
    // Player 4 is 18 away, the bot 20.
    EXPECT_EQ(vs_opp_for(p3_, 0), p4_) << "player 3's nearest opponent";
    coop_down[1] = 1;
    down_in_slot(2, 1);
    EXPECT_EQ(vs_opp_for(p1_, 0), bot_) << "the live slot's character for player 1's question";
    const uint32_t stranger = plant_character(1, 0, 3);
    EXPECT_EQ(vs_opp_for(stranger, 1), p1_) << "no player's character";
}

// --- shooting, and what is read ----------------------------------------------------------

TEST_F(BotVersus, ShootsWithTheSwitchAndLogsTheLockWordWithoutFollowingIt) {
    set_switch("MK_VS_BOTSHOOT", "1");
    const uint32_t brain = rd32(bot_ + kBrain);
    wr32(brain + kBrainTarget, 0xFFFFFFF0u);
    LogLines log;
    EXPECT_EQ(poll(kBeat0), 1);
    EXPECT_EQ(coop_bot_aim_until, kBeat0 + 250) << "the shot aims";
    // These steps pass through several shot windows, such as +200 and +300, so it is the missing
    // lock that holds the shot back.
    for (uint32_t t = kBeat0; t <= kBeat0 + 2000; t += 100) {
        poll(t);
        EXPECT_TRUE(pressed(kBotLeftTrigger)) << "aims at him: " << t;
        EXPECT_FALSE(pressed(kBotA)) << "no lock, no shot: " << t;
        EXPECT_TRUE(stick_is(-20000, 0)) << "the aim push, kept as the bot's stick";
        EXPECT_EQ(bot_lx, -20000);
    }
    // Locked on him: shots in the first 200 ms of each 700 (kBeat0 + 200 is
    // a multiple of 700).
    wr32(brain + kBrainTarget, p1_);
    // Counted from kBeat0 + 200, the four times fall at 650, 0, 199 and 200 within the 700, so
    // only the middle two shoot.
    for (uint32_t at : {2250u, 2300u, 2499u, 2500u}) {
        poll(kBeat0 + at);
        EXPECT_EQ(pressed(kBotA), at == 2300u || at == 2499u) << at;
    }
    // Exactly 3000 ms after the first line nothing is logged yet. The brain is spoiled before the
    // next poll, so the second line shows the lock as 0.
    poll(kBeat0 + 3000);
    wr32(bot_ + kBrain, 0xFFFFFFF0u);  // no brain
    poll(kBeat0 + 3001);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[VSBOT] shooting at player 1 (3.0 away), his lock FFFFFFF0\n"), 1u);
    EXPECT_EQ(count_of(text, "[VSBOT] shooting at player 1 (3.0 away), his lock 00000000\n"), 1u);
    EXPECT_EQ(count_of(text, "[VSBOT] player 1"), 0u);
}

TEST_F(BotVersus, StatusLineEvery3001Ms) {
    LogLines log;
    poll(kBeat0);
    poll(kBeat0 + 3000);
    put(bot_, 9, 0);
    poll(kBeat0 + 3001);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[VSBOT] player 1 3.0 away, attacking\n"), 1u);
    EXPECT_EQ(count_of(text, "[VSBOT] player 1 9.0 away, walking up\n"), 1u);
    EXPECT_EQ(count_of(text, "[VSBOT]"), 2u);
}

TEST_F(BotVersus, PlayersOutsideMappedMemoryAreNoTargets) {
    four_players(false);
    coop_slot_set(1);
    coop_p2 = kOutside;  // player 3's character word names nothing readable
    coop_slot_set(0);
    // poll still passes a readable p1_, but with four players the target comes from these words,
    // so he finds nobody. The fresh hit by player 3 must not bring him back as a revenge target.
    coop_first_char = 0xFFFFFFF0u;
    hit_by(2, 3, kBeat0 - 10);
    EXPECT_EQ(vs_opp_for(bot_, 1), 0xFFFFFFF0u) << "no opponent: the default, unread";
    EXPECT_EQ(vs4_bot_target(bot_, kBeat0), 0u);
    EXPECT_EQ(poll(kBeat0), 1);
    EXPECT_TRUE(pad_all_zero());
}

}  // namespace VAVODO_TEST_FILE
