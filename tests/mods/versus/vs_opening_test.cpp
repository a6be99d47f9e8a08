// The versus frame's opening steps over the duel bench: the control lock,
// the pause menu's restarts (round, match, the tower levels, a request
// before the match began, the enemies put back), player 1's record at the
// top level, knock-back glides, the gains, broken guards, the music's
// silence watch, the extra slots' model centres and the held controller port.
#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "audio/apu.h"
#include "duel_bench.h"
#include "mods/coop/coop_character.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pathmap_planter.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/versus/vs_frame.h"
#include "mods/versus/vs_opening.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Exercises the first steps of a versus frame against simulated guest memory, with a clock that
// the tests move by hand. A test sets the match globals, often through running(), then the
// fighters' words and the switches, and calls a single step, vs_gate_opening() or a whole frame().
// It then compares guest memory, the globals and the log lines with what is expected. The match
// state is global and outlives a call, so loops over cases set again whatever an earlier case may
// have changed, and several tests end by putting back the words they wrote.
class VsOpening : public DuelBench {
protected:
    // Guest addresses. The record tests step from kRecords in strides of 840 bytes and treat
    // kRecords + 6720, eight strides on, as the end of the range.
    static constexpr uint32_t kLock = 0x0043B1B4, kPort = 0x001CB8B4, kRecords = 0x004AB598,
                              kThreshold3 = 0x001B1120;

    void SetUp() override {
        DuelBench::SetUp();
        // The word at +0x300 is the full health. The cost of a broken guard is worked out from it
        // and taken off the current health, so both words need a value.
        for (uint32_t c : {p1_, p2_}) set_health(c, 2000), wr32(c + 0x300, 2000);
    }
    void TearDown() override {
        // The lock byte and the port word are written straight into guest memory, so they are
        // zeroed here before the base fixture goes down.
        wr8(kLock, 0);
        wr32(kPort, 0);
        DuelBench::TearDown();
    }
    // A match set up on this level instance in `state`, at `round`.
    static void running(int state = 0, int round = 1) {
        vs_level_n = static_cast<int32_t>(coop_level_n);
        // A restart request is held back while vs_have is 0, so a test that wants its request
        // served needs this set.
        vs_have = 1;
        vs_state = state;
        vs_round = round;
        // Both clocks start at the present moment, so the state and the round count as just begun.
        vs_t = vs_round_t0 = t();
    }
    static uint32_t t() { return static_cast<uint32_t>(now()); }
    // The arena under the fighters: one walkable pathmap, a level point.
    void arena_with_point(float x, float y, float z) {
        PathmapPlan plan;
        // With cells of 2 units this covers x from -200 to 200 and y from -350 to 250, wide enough
        // for the fighters and for the level points used below.
        plan.minx = -200.0f, plan.miny = -350.0f, plan.minz = 1.0f;
        plan.cell = 2, plan.width = 200, plan.height = 300;
        pathmap(plan);
        level_record("WaypointObj", x, y, z);
    }
};

// --- 3: the control lock ---------------------------------------------------------------

TEST_F(VsOpening, TheControlLockIsReleasedOnThePlayScreen) {
    struct Case {
        const char* name;
        bool p1;
        uint32_t screen;
        const char* keep;
        uint8_t after;
    };
    // The lock starts at 5 in every case. It falls to 0 when player 1 exists, the screen word is 6
    // and the switch is unset; the other three rows each break one of these conditions and keep
    // the 5.
    const Case cases[] = {
        {"released", true, 6, nullptr, 0},
        {"another screen", true, 8, nullptr, 5},
        {"no player 1", false, 6, nullptr, 5},
        {"MK_VS_KEEPSTART", true, 6, "1", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unlock step counts its log lines across calls and stops at three. The reset gives
        // each case a full allowance.
        vs_opening_reset_for_tests();
        set_switch("MK_VS_KEEPSTART", c.keep);
        coop_first_char = c.p1 ? p1_ : 0;
        wr32(kScreenWord, c.screen);
        wr8(kLock, 5);
        vs_state = 3;
        LogLines log;
        vs_controls_unlock();
        EXPECT_EQ(rd8(kLock), c.after);
        EXPECT_EQ(log.has(" controls unlocked (43B1B4 was 5, state 3)\n"), c.after == 0) << log.text();
    }
    // At most three lines.
    set_switch("MK_VS_KEEPSTART", nullptr);
    vs_opening_reset_for_tests();
    coop_first_char = p1_;
    wr32(kScreenWord, 6);
    LogLines log;
    for (int i = 0; i < 5; i++) {
        // The lock is set again on each turn because the call clears it. Turns four and five still
        // open it, although their log lines are held back.
        wr8(kLock, 1);
        vs_controls_unlock();
        EXPECT_EQ(rd8(kLock), 0);
    }
    EXPECT_EQ(count_of(log.text(), " controls unlocked "), 3u);
}

// --- 5: the restarts ------------------------------------------------------------------

TEST_F(VsOpening, RestartRoundFightsTheSameRoundAgainFromNewSpots) {
    arena_with_point(40.0f, 20.0f, 2.0f);
    running(0, 3);
    vs_score[0] = 2, vs_score[1] = 1;
    // A value that no level point has, so a spot that was not chosen anew would show up below.
    vs_spot[0][0] = vs_spot[0][1] = -99.0f;
    coop_down[1] = 1;
    // Request 2 restarts the round and request 1 the whole match; the step puts the word back to 0
    // once it has served it.
    mk_vs_restart_req = 2;
    LogLines log;
    frame();
    EXPECT_EQ(mk_vs_restart_req, 0) << "taken";
    EXPECT_EQ(vs_round, 3) << "lowered to 2, counted up again";
    EXPECT_EQ(vs_state, 3);
    EXPECT_EQ(vs_score[0], 2);
    EXPECT_EQ(vs_score[1], 1);
    EXPECT_EQ(coop_down[1], 0) << "player 2 up again";
    // The arena has a single level point, so player 1's new spot is known: the point's x and y,
    // and its height raised by vs_lift().
    EXPECT_EQ(vs_spot[0][0], 40.0f);
    EXPECT_EQ(vs_spot[0][1], 20.0f);
    EXPECT_EQ(vs_spot[0][2], 2.0f + vs_lift());
    EXPECT_TRUE(log.has("[VS] restart: player 1 at 40.0 20.0, player 2 at ")) << log.text();
    EXPECT_TRUE(log.has("[VS] the round restarted (the pause menu's Restart Round): round 3, P1 2 - 1 P2, a new start\n"))
        << log.text();
}

TEST_F(VsOpening, PlayerTwosNewSpotIsALevelPointAtTheSpacingOrAFreeSpot) {
    arena_with_point(40.0f, 20.0f, 2.0f);
    const float s = vs_spacing(), lift = vs_lift();
    level_record("WaypointObj", 40.0f + s, 20.0f, 3.0f);
    // There are two level points now. The switch pins player 1 to the one at 40, 20, so that
    // player 2's spot can be measured from it.
    set_switch("MK_VS_SPOTPICK", "40,20");
    for (bool spread : {true, false}) {
        SCOPED_TRACE(spread);
        set_switch("MK_VS_NOSPREAD", spread ? nullptr : "1");
        running(0, 1);
        vs_restart(2);
        EXPECT_EQ(vs_spot[0][0], 40.0f);
        if (spread) {
            EXPECT_EQ(vs_spot[1][0], 40.0f + s);
            EXPECT_EQ(vs_spot[1][1], 20.0f);
            // A level point is raised by half the lift for player 2, while the free spot below
            // gets the whole lift over the height of player 1's point, 2.0. The height therefore
            // tells which way the spot was found.
            EXPECT_EQ(vs_spot[1][2], 3.0f + 0.5f * lift);
        } else {
            EXPECT_NE(vs_spot[1][0], 40.0f + s) << "the free spot, not the level point";
            EXPECT_EQ(vs_spot[1][2], 2.0f + lift);
        }
    }
}

TEST_F(VsOpening, RestartRoundStepsBackOnlyWhileARoundIsFoughtOrCountedDown) {
    struct Case {
        int state;
        int32_t after;
    };
    // The round start always adds one. In states 0 and 3 the restart first lowers the round, so 3
    // goes to 2 and back to 3; in state 1 the round is already over, nothing is lowered, and 3
    // becomes 4.
    const Case cases[] = {{0, 3}, {3, 3}, {1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        running(c.state, 3);
        vs_restart(2);
        EXPECT_EQ(vs_round, c.after);
    }
}

TEST_F(VsOpening, RestartMatchOnTheTowerLevelsClearsTheScoresAndKeepsTheSpots) {
    arena_with_point(40.0f, 20.0f, 2.0f);
    for (uint32_t level : {12u, 13u}) {
        SCOPED_TRACE(level);
        wr32(kLevelWord, level);
        running(0, 4);
        vs_score[0] = 2, vs_score[1] = 3;
        for (int32_t& s : mk_vs_ffa_score) s = 1;
        vs_last_win = 1;
        // One field is set in each player's statistics, so a restart that cleared just one of the
        // two records would be noticed.
        mk_vs_st[0].hits = mk_vs_st[1].rounds_won = 7;
        // These made-up spots have to survive: on levels 12 and 13 a match restart chooses no new
        // places, which is also why the log must lack the "restart: player 1 at" line.
        vs_spot[0][0] = -99.0f, vs_spot[1][0] = 99.0f;
        mk_vs_restart_req = 1;
        LogLines log;
        frame();
        EXPECT_EQ(vs_score[0] + vs_score[1], 0);
        for (int32_t s : mk_vs_ffa_score) EXPECT_EQ(s, 0);
        EXPECT_EQ(vs_round, 1) << "the first round again";
        EXPECT_EQ(vs_last_win, -1);
        EXPECT_EQ(mk_vs_st[0].hits, 0);
        EXPECT_EQ(mk_vs_st[1].rounds_won, 0);
        EXPECT_EQ(vs_spot[0][0], -99.0f);
        EXPECT_EQ(vs_spot[1][0], 99.0f);
        EXPECT_FALSE(log.has("[VS] restart: player 1 at")) << log.text();
        EXPECT_TRUE(log.has("[VS] the match restarted (the pause menu's Restart Match)\n")) << log.text();
    }
}

TEST_F(VsOpening, ARequestBeforeTheMatchBeganWaits) {
    running(0, 2);
    // The request is kept and not dropped while there is no match, so the first call after vs_have
    // turns 1 serves it.
    vs_have = 0;
    mk_vs_restart_req = 2;
    vs_restart_requests();
    EXPECT_EQ(mk_vs_restart_req, 2);
    EXPECT_EQ(vs_round, 2);
    vs_have = 1;
    vs_restart_requests();
    EXPECT_EQ(mk_vs_restart_req, 0);
    EXPECT_EQ(vs_round, 2) << "lowered, then counted up by the round start";
    EXPECT_EQ(vs_state, 3);
    // A number other than 1 and 2 is neither served nor cleared.
    mk_vs_restart_req = 5;
    vs_restart_requests();
    EXPECT_EQ(mk_vs_restart_req, 5) << "not a request";
}

TEST_F(VsOpening, TheEnemiesAsTheMatchFoundThemArePutBack) {
    set_switch("MK_VS_FOERESET", "1");
    set_switch("MK_VS_FOELOG2", "1");
    const uint32_t foe = fighter(30.0f, 5.0f, 1.0f), other = fighter(-30.0f, 5.0f, 1.0f);
    for (uint32_t c : {foe, other}) wr32(c + 0x114, 3), wr32(c + 0x300, 300), set_health(c, 300);
    coop_chars[0] = foe, coop_chars[1] = other;
    coop_nchars = 2;
    // Round 0 makes the next round start count up to round 1, the one in which the enemies' places
    // and health are noted for later restarts.
    running(0, 0);
    vs_round_start();  // round 1 notes them
    ASSERT_EQ(vs_nfoe0, 2);
    // The first slain and moved; the second's object replaced by another class.
    set_health(foe, 0);
    place(foe, 50.0f, 50.0f, 9.0f);
    // The first word of an object is its class. Changing it imitates a slot that now holds
    // something else, and writing the old enemy's state there would damage the new object.
    wr32(other, kHeroClass + 0x40);
    LogLines log;
    vs_restart(2);
    EXPECT_EQ(health(foe), 300) << "revived with his maximum health";
    EXPECT_NEAR(rdf(foe + 0xF0), 30.0f, 0.01f);
    EXPECT_NEAR(rdf(foe + 0xF4), 5.0f, 0.01f);
    EXPECT_EQ(rd32(other), kHeroClass + 0x40) << "left alone";
    EXPECT_TRUE(log.has("[VS] restart: 2 enemies put back (1 of them up again)\n")) << log.text();
    EXPECT_EQ(count_of(log.text(), "[VSFOE2] "), 1u) << log.text();
    // MK_VS_NOFOERESET: nothing put back.
    set_health(foe, 0);
    set_switch("MK_VS_NOFOERESET", "1");
    vs_restart(2);
    EXPECT_EQ(health(foe), 0);
    // The list is global and points at this test's fighters, so it is emptied before they go.
    coop_nchars = 0;
    coop_chars[0] = coop_chars[1] = 0;
}

// --- 7 to 11 --------------------------------------------------------------------------

TEST_F(VsOpening, Player1sRecordIsHeldAtTheTopLevel) {
    // The third record of the table, two strides of 840 bytes from its start.
    const uint32_t rec = kRecords + 840 * 2;
    coop_rec_addr = rec;
    wr32(rec + 0x6C, 1234), wr32(rec + 0x78, 3), wrf(rec + 0x90, 77.0f);
    const uint32_t thresholds[5] = {0x001B1108, 0x001B1114, 0x001B1120, 0x001B112C, 0x001B1138};
    // The thresholds get five different values, 100 to 500, so the log line below shows which word
    // was read at which place.
    for (int i = 0; i < 5; i++) wr32(thresholds[i], uint32_t(100 * (i + 1)));
    LogLines log;
    vs_gate_opening();
    // The level word is changed between two frames. The second call must raise it to 9 again
    // without overwriting the kept value, which stays 3, and without a second log line.
    wr32(rec + 0x78, 2);
    vs_gate_opening();
    EXPECT_EQ(vs_xrec, rec);
    EXPECT_EQ(vs_x6c, 1234);
    EXPECT_EQ(vs_x78, 3);
    EXPECT_EQ(vs_x90, 77.0f);
    EXPECT_EQ(rd32(rec + 0x78), 9u);
    // The experience is held at the third threshold, 300 here, plus 9999.
    EXPECT_EQ(rd32(rec + 0x6C), 300u + 9999u);
    EXPECT_EQ(rdf(rec + 0x90), 0.0f);
    EXPECT_EQ(count_of(log.text(), "[VS] player 1's record "), 1u);
    char line[200];
    std::snprintf(line, sizeof line,
                  "[VS] player 1's record %08X kept (experience 1234, level 3, the level's 77): at the top level for "
                  "the match | thresholds 100 200 300 400 / 300 400 500\n",
                  rec);
    EXPECT_TRUE(log.has(line)) << log.text();
    for (int i = 0; i < 5; i++) wr32(thresholds[i], 0);
    wr32(rec + 0x6C, 0), wr32(rec + 0x78, 0), wrf(rec + 0x90, 0.0f);
}

TEST_F(VsOpening, ARecordOutsideTheHeroRecordsOrMK_VS_OWNEXPIsLeftAlone) {
    struct Case {
        uint32_t rec;
        const char* own;
    };
    // The float at +0x90 is the last field used and ends at +0x94, so a record may start no later
    // than kRecords + 6720 - 0x94. The first row starts four bytes before the table, the second
    // four bytes after that limit, and the third is a good record with the switch set.
    const Case cases[] = {{kRecords - 4, nullptr}, {kRecords + 6720 - 0x90, nullptr}, {kRecords, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rec);
        // vs_xrec holds the address of the kept record, with 0 for none, so it is cleared to show
        // whether this case keeps one.
        vs_xrec = 0;
        set_switch("MK_VS_OWNEXP", c.own);
        coop_rec_addr = c.rec;
        vs_gate_opening();
        EXPECT_EQ(vs_xrec, 0u);
        EXPECT_EQ(rd32(c.rec + 0x78), 0u);
    }
    // The last record that fits.
    set_switch("MK_VS_OWNEXP", nullptr);
    coop_rec_addr = kRecords + 6720 - 0x94;
    vs_gate_opening();
    EXPECT_EQ(vs_xrec, coop_rec_addr);
    wr32(coop_rec_addr + 0x78, 0), wr32(coop_rec_addr + 0x6C, 0);
}

TEST_F(VsOpening, AKnockBackGlidesWithAnEaseOut) {
    struct Case {
        const char* dist;
        float total, expect;
    };
    // The switch replaces the usual distance of 1.2, and a distance stored in the push itself,
    // when it is not 0, goes before the switch: 3 wins over "2" in the last row.
    const Case cases[] = {{nullptr, 0.0f, 1.2f}, {"2", 0.0f, 2.0f}, {"2", 3.0f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        set_switch("MK_VS_KNOCKDIST", c.dist);
        place(p2_, 5.0f, 1.0f, 0.0f);
        // The push starts now and points along y, so x must not change.
        vs_push[1] = {t(), 0.0f, 1.0f, 0.0f, c.total};
        // A glide lasts 380 ms, and the part covered is 1 - (1 - f)^2. After 95 ms f is 1/4, which
        // gives 1 - 9/16 = 7/16; with the usual 1.2 the fighter has gone from 1.0 to 1.525.
        now() += 95;  // f = 1/4: d = 7/16 of the distance
        vs_gate_opening();
        EXPECT_NEAR(rdf(p2_ + 0xF4), 1.0f + c.expect * 7.0f / 16.0f, 1e-4f);
        EXPECT_EQ(rdf(p2_ + 0x94), rdf(p2_ + 0xF4)) << "the previous position moved along";
        EXPECT_EQ(rdf(p2_ + 0xF0), 5.0f);
        now() += 95;  // f = 1/2: 3/4
        vs_gate_opening();
        EXPECT_NEAR(rdf(p2_ + 0xF4), 1.0f + c.expect * 0.75f, 1e-4f);
        // Now 590 ms have passed, more than the glide lasts. The fraction stops at 1, so he ends
        // at the exact distance and the push is marked done by a t0 of 0.
        now() += 400;
        vs_gate_opening();
        EXPECT_NEAR(rdf(p2_ + 0xF4), 1.0f + c.expect, 1e-4f);
        EXPECT_EQ(vs_push[1].t0, 0u) << "done";
        vs_gate_opening();
        EXPECT_NEAR(rdf(p2_ + 0xF4), 1.0f + c.expect, 1e-4f);
    }
}

TEST_F(VsOpening, TheGainsAreSetEveryFrame) {
    vs_gate_opening();
    EXPECT_FLOAT_EQ(xbox_apu_stream_gain, 0.45f);
    EXPECT_FLOAT_EQ(xbox_apu_3d_gain, 1.4f);
    set_switch("MK_VS_MUSICGAIN", "0.2");
    set_switch("MK_VS_SFXGAIN", "2");
    // Both gains are moved off their values, so the next call has to write them again and cannot
    // pass on what the first one left.
    xbox_apu_stream_gain = xbox_apu_3d_gain = 1.0f;
    vs_gate_opening();
    EXPECT_FLOAT_EQ(xbox_apu_stream_gain, 0.2f);
    EXPECT_FLOAT_EQ(xbox_apu_3d_gain, 2.0f);
    xbox_apu_stream_gain = xbox_apu_3d_gain = 1.0f;
}

TEST_F(VsOpening, ABrokenGuardCostsSixPercentOrPutsHimDown) {
    struct Case {
        const char* name;
        int p, state, down;
        int32_t health, full, after;
        int down_after;
    };
    // The cost is 6 percent of the full health, not of what is left. At 7 of 100 he loses 6 and
    // stands at 1; at 6 the result would be 0, so his health stops at 1 and he is put down. The
    // last row needs a product wider than 32 bits: 6 percent of 2147483647 is 128849018, rounded
    // down.
    const Case cases[] = {
        {"player 1 at 100", 0, 0, 0, 100, 100, 94, 0},
        {"player 2 at 1000", 1, 0, 0, 1000, 1000, 940, 0},
        {"health 5 of 100", 0, 0, 0, 5, 100, 1, 1},
        {"health 6 of 100", 1, 0, 0, 6, 100, 1, 1},
        {"health 7 of 100", 1, 0, 0, 7, 100, 1, 0},
        {"between rounds", 0, 1, 0, 100, 100, 100, 0},
        {"already down", 1, 0, 1, 100, 100, 100, 1},
        {"the largest full health", 0, 0, 0, INT32_MAX, INT32_MAX, INT32_MAX - 128849018, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t ch = c.p ? p2_ : p1_;
        vs_state = c.state;
        coop_down[0] = coop_down[1] = 0;
        coop_down[c.p] = c.down;
        set_health(ch, c.health);
        wr32(ch + 0x300, uint32_t(c.full));
        vs_text[0] = 0;
        // The low bit keeps the stamp from being 0, the value that means no request.
        vs_guard_broke[c.p] = t() | 1;
        LogLines log;
        vs_gate_opening();
        EXPECT_EQ(vs_guard_broke[c.p], 0u) << "the request taken";
        EXPECT_EQ(health(ch), c.after);
        EXPECT_EQ(coop_down[c.p], c.down_after);
        // The two rows that change no health still use up the request, but they must show no
        // banner.
        const bool broke = c.after != c.health;
        const std::string text = "P" + std::to_string(c.p + 1) + " GUARD BROKEN";
        EXPECT_EQ(std::string(vs_text), broke ? text : "");
        if (broke) {
            EXPECT_EQ(vs_banner_until, t() + 1200);
            EXPECT_TRUE(log.has("[VS] " + text + "\n")) << log.text();
            if (c.down_after) { EXPECT_EQ(uint32_t(coop_down_t[c.p]), t()); }
        }
    }
    set_switch("MK_VS_GUARDPCT", "50");
    vs_state = 0;
    coop_down[0] = 0;
    set_health(p1_, 100), wr32(p1_ + 0x300, 100);
    vs_guard_broke[0] = 1;
    vs_gate_opening();
    EXPECT_EQ(health(p1_), 50);
    // The total runs over all of player 1's cases. The second 6 comes from the row with health 5:
    // the whole blow is counted although his health fell by just 4.
    EXPECT_EQ(mk_vs_st[0].taken, 6 + 6 + 128849018 + 50) << "the blows noted on the victim's side";
}

TEST_F(VsOpening, SilentMusicInARoundIsStartedAgain) {
    vs_music_g = guest_ram(64);
    vs_state = 0;
    LogLines log;
    now() |= 1;
    vs_gate_opening();  // the first look
    // One millisecond short of 3 s nothing happens; the next step of 1 ms reaches the limit
    // exactly.
    now() += 2999;
    vs_gate_opening();
    EXPECT_EQ(music_start_->count(), 0u);
    now() += 1;
    vs_gate_opening();  // 3 s without a mix
    ASSERT_EQ(music_start_->count(), 1u);
    EXPECT_EQ(music_start_->calls[0].arg(0), vs_music_g);
    EXPECT_TRUE(log.has("[VS] music: silent 3 s in a round -- started again\n")) << log.text();
    // Playing: the count moves.
    xbox_apu_stream_mixed += 40;
    now() += 3000;
    vs_gate_opening();
    EXPECT_EQ(music_start_->count(), 1u);
    // The pause screen, another screen, between rounds, no music yet, the switch.
    struct Case {
        const char* name;
        int paused;
        uint32_t screen;
        int state;
        bool music;
        const char* off;
    };
    // Each row breaks one condition of the watch and leaves the others as they were when the music
    // was started again.
    const Case cases[] = {
        {"paused", 1, 6, 0, true, nullptr},     {"screen 8", 0, 8, 0, true, nullptr},
        {"between rounds", 0, 6, 1, true, nullptr}, {"no music", 0, 6, 0, false, nullptr},
        {"MK_VS_NOMUSICWATCH", 0, 6, 0, true, "1"},
    };
    const uint32_t g = vs_music_g;
    // The pause lives in the play screen object's pause byte (an object in
    // the game's pool).
    const uint32_t paused_screen = heap(0x4E00);
    // The play screen word is pointed at an object large enough to hold the pause byte at 0x4DDC,
    // and is set back to the bench's own object at the end.
    wr32(kPlayScreenWord, paused_screen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(paused_screen + 0x4DDC, static_cast<uint8_t>(c.paused));
        wr32(kScreenWord, c.screen);
        vs_state = c.state;
        vs_music_g = c.music ? g : 0;
        set_switch("MK_VS_NOMUSICWATCH", c.off);
        // Three looks cover 9 s, well past the limit, so a watch that merely started late would be
        // caught too.
        for (int k = 0; k < 3; k++) {
            now() += 3000;
            vs_gate_opening();
        }
        EXPECT_EQ(music_start_->count(), 1u);
    }
    wr32(kPlayScreenWord, play_screen_);
}

// --- 12 and 13 ------------------------------------------------------------------------

TEST_F(VsOpening, ModelCentresOfEveryHeroInTheMatch) {
    auto lost = [this](uint32_t c) {
        const uint32_t model = guest_ram(0x300);
        wr32(c + 0x3D0, model);
        wrf(model + 0x214, 900.0f);  // far from him, no flags: lost
        return model;
    };
    set_players(4);
    set_switch("MK_VS_TDM", "1");
    uint32_t extra[2] = {};
    for (int s = 1; s <= 2; s++) {
        coop_slot_set(s);
        // coop_p2 belongs to the selected slot, so it is assigned while slot s is live, and slot 0
        // is selected again before anything else is read.
        extra[s - 1] = coop_p2 = fighter(10.0f * s, 3.0f, 0.0f);
        coop_slot_set(0);
    }
    const uint32_t m1 = lost(p1_), m2 = lost(p2_), m3 = lost(extra[0]), m4 = lost(extra[1]);
    vs_model_centring();
    for (uint32_t c : {p1_, p2_, extra[0], extra[1]}) {
        const uint32_t m = c == p1_ ? m1 : c == p2_ ? m2 : c == extra[0] ? m3 : m4;
        EXPECT_EQ(rdf(m + 0x214), rdf(c + 0xF0)) << std::hex << c;
    }
}

TEST_F(VsOpening, Player1sControllerPortIsHeldForTheLevelInstance) {
    // A new level instance makes the step forget the port it held, so the test does not depend on
    // an earlier one.
    coop_level_n++;
    vs_state = 3;
    wr32(kPort, 1);
    {
        LogLines log;
        vs_port_hold();  // only remembered with vs_state 0
        vs_state = 0;
        vs_port_hold();
        EXPECT_TRUE(log.has("[VS] player 1's controller: port 1\n")) << log.text();
        EXPECT_EQ(count_of(log.text(), "controller: port"), 1u);
    }
    LogLines log;
    vs_round = 2;
    wr32(kPort, 2);
    // The low bit of coop_depth marks an extra player's context as live. The port word may then be
    // his, so it is left alone until the bit is cleared.
    coop_depth |= 1;
    vs_port_hold();
    EXPECT_EQ(rd32(kPort), 2u) << "not while an extra player's context is live";
    coop_depth &= ~1;
    vs_port_hold();
    EXPECT_EQ(rd32(kPort), 1u) << "written back at once";
    set_switch("MK_VS_NOPORTHOLD", "1");
    wr32(kPort, 3);
    vs_port_hold();
    EXPECT_EQ(rd32(kPort), 3u);
    // A new level instance takes the port again; a port above 3 is not taken.
    set_switch("MK_VS_NOPORTHOLD", nullptr);
    coop_level_n++;
    // Port 7 is passed over, so 0 is the first port taken on this instance and the later 2 is
    // turned back to 0.
    wr32(kPort, 7);
    vs_port_hold();
    wr32(kPort, 0);
    vs_port_hold();
    wr32(kPort, 2);
    vs_port_hold();
    EXPECT_EQ(rd32(kPort), 0u);
    EXPECT_EQ(count_of(log.text(), "[VS] player 1's controller port changed to 2 (round 2): back to 1\n"), 1u)
        << log.text();
    EXPECT_TRUE(log.has("[VS] player 1's controller: port 0\n")) << log.text();
    EXPECT_FALSE(log.has("port 7")) << log.text();
}

}  // namespace VAVODO_TEST_FILE

// --- the test and diagnostic switches ---------------------------------------------------

namespace VAVODO_TEST_FILE {

TEST_F(VsOpening, Player1HeldWithHisStickPushedIsLogged) {
    wrf(0x006B2758 + 0x14, 0.0f), wrf(0x006B2758 + 0x18, 1.0f);
    {
        // The game's set-position puts him there, called from 0x000ABCDE.
        FakeFn angles(0x00025800, 12), matrix(0x0001FF40, 12);
        // The call goes through the game's own routine with a chosen return address, because the
        // log line below reports who last set player 1's place.
        GuestCall(0x000977A0)
            .ecx(p1_)
            .args({vavodo_bits(-5.0f), vavodo_bits(0.0f), vavodo_bits(0.0f)})
            .ra(0x000ABCDE)
            .pops(12)
            .result(Result::None)
            .run();
    }
    place(p1_, -5.0f, 0.0f, 0.0f);
    wr32(p1_ + 0x408, 10);
    vs_state = 0;
    LogLines log;
    // The frames run from 0 to 2.1 s here, to 4.1 s in the second loop and to 5.2 s in the third.
    // The first line comes at 2.1 s and the second at 5.1 s, 3 s later.
    for (int i = 0; i <= 21; i++, now() += 100) vs_gate_opening();  // 2.1 s held: one line
    for (int i = 0; i < 20; i++, now() += 100) vs_gate_opening();   // within 3 s of it: none
    for (int i = 0; i < 11; i++, now() += 100) vs_gate_opening();   // 3 s on: the second
    // Moving 0.3 away starts the watch again.
    place(p1_, -5.0f, 0.3f, 0.0f);
    for (int i = 0; i < 15; i++, now() += 100) vs_gate_opening();
    wrf(0x006B2758 + 0x18, 0.0f);
    EXPECT_EQ(count_of(log.text(), "[VS] player 1 held at "), 2u) << log.text();
    EXPECT_TRUE(log.has("[VS] player 1 held at -5.00 0.00 0.00 for 2.1 s, his stick 0.00 1.00 (port 0): state 10 +3E0 "
                        "00000000 +110 00000000 +49C 00000000, place last set from 000ABCDE | P2 10.0 away\n"))
        << log.text();
}

TEST_F(VsOpening, ThePlacingTestSwitches) {
    place(p1_, -5.0f, 0.0f, 0.0f);
    vs_state = 0;
    set_switch("MK_VS_P2FOLLOW", "1");
    set_switch("MK_VS_P1TELE", "10,20,3,500");
    now() |= 1;
    LogLines log;
    vs_gate_opening();
    // The follow switch puts player 2 two units along x from player 1, from -5 to -3.
    EXPECT_EQ(rdf(p2_ + 0xF0), -3.0f) << "player 2 beside player 1";
    EXPECT_EQ(rdf(p2_ + 0xF4), 0.0f);
    // The last number of the switch is a delay in milliseconds counted from the first look: at 499
    // he has not moved, at 500 he is put there.
    now() += 499;
    vs_gate_opening();
    EXPECT_EQ(rdf(p1_ + 0xF0), -5.0f);
    now() += 1;
    vs_gate_opening();
    EXPECT_EQ(rdf(p1_ + 0xF0), 10.0f);
    EXPECT_EQ(rdf(p1_ + 0xF4), 20.0f);
    place(p1_, 0.0f, 0.0f, 0.0f);
    now() += 1000;
    vs_gate_opening();
    EXPECT_EQ(rdf(p1_ + 0xF0), 0.0f) << "once";
    EXPECT_EQ(count_of(log.text(), "[VS] test: player 1 put at 10.0 20.0 3.0\n"), 1u) << log.text();
}

TEST_F(VsOpening, TheLoggingTestSwitches) {
    place(p1_, -5.0f, 0.0f, 0.0f);
    vs_state = 0;
    // The pathmap around player 1: 7 x 7 cells with him in the middle.
    PathmapPlan plan;
    // Player 1 at -5, 0 falls in cell 3, 3: (-5 + 12) / 2 is 3.5 and (0 + 6) / 2 is 3. So the
    // seven cells logged each way are exactly this map.
    plan.index = 3, plan.minx = -12.0f, plan.miny = -6.0f, plan.cell = 2, plan.width = 7, plan.height = 7;
    pathmap(plan).cell(0, 6, 1).cell(6, 0, 3);
    // Two props of the level's object list, one with health 1 to 99.
    const uint32_t prop = guest_ram(0x400), whole = guest_ram(0x400), name = guest_ram(16);
    for (uint32_t o : {prop, whole}) wr32(o + 0x114, 7), wrf(o + 0xF0, 1.5f);
    wr32(prop + 0x2FC, 50), wr32(whole + 0x2FC, 150);
    const char text[] = "barrel";
    for (uint32_t i = 0; i < sizeof text; i++) wr8(name + i, uint8_t(text[i]));
    wr32(prop + 0x18, name);
    // The prop with health 150 comes first, so passing over it must not end the walk through the
    // list.
    mk_allobj[0] = whole, mk_allobj[1] = prop;
    mk_nallobj = 2;
    for (const char* name : {"MK_VS_PMNEAR", "MK_VS_PROPLIST", "MK_VS_DRAWLOG", "MK_VS_P1MOVELOG", "MK_VS_VOICETEST"})
        set_switch(name, "1");
    LogLines log;
    vs_gate_opening();
    now() += 100;
    vs_gate_opening();
    mk_nallobj = 0;
    mk_allobj[0] = mk_allobj[1] = 0;
    const std::string& t = log.text();
    // The rows are logged from the highest y down: cell 0, 6 with value 1 opens the text and cell
    // 6, 0 with value 3 closes it.
    EXPECT_TRUE(log.has("[PMNEAR] P1 -5.0 0.0 walk 1: 1000000/0000000/0000000/0000000/0000000/0000000/0000003\n")) << t;
    EXPECT_EQ(count_of(t, "[PMNEAR] P"), 2u) << "both players, every 2 s";
    EXPECT_EQ(count_of(t, "[PROPLIST] "), 1u) << t;
    EXPECT_TRUE(log.has("[PROPLIST] 'barrel' at 1.5 0.0 0.0 hp 50\n")) << t;
    EXPECT_EQ(count_of(t, "[VSDRAW] P"), 2u) << t;
    EXPECT_EQ(count_of(t, "[P1MOVE] state "), 1u) << t;
    EXPECT_EQ(count_of(t, "[VS] voice test: "), 1u) << "every 2 s" << t;
}

TEST_F(VsOpening, TheGameVoiceTestPlaysAtTheCamera) {
    FakeFn sound(0x000C3B90, 0);
    sound.args(10).returns_eax(0x55);
    set_switch("MK_VS_GAMEVOICETEST", "0x1F4");
    wrf(camera_ + kCamEye, 7.0f);
    LogLines log;
    vs_gate_opening();
    // At 1999 ms the sound is not repeated; 2 ms later the 2 s are over and it plays a second
    // time.
    now() += 1999;
    vs_gate_opening();
    now() += 2;
    vs_gate_opening();
    ASSERT_EQ(sound.count(), 2u);
    EXPECT_EQ(sound.calls[0].arg(0), 0x1F4u);
    EXPECT_EQ(sound.calls[0].arg(3), vavodo_bits(7.0f));
    EXPECT_EQ(count_of(log.text(), "[VS] game voice test: 00000055\n"), 2u) << log.text();
}

}  // namespace VAVODO_TEST_FILE
