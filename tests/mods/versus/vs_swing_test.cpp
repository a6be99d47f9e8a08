// Swing judging over the duel bench: the blow kinds per hero and player, the
// 450 ms throttle, the damage bounds, reach and body per skin, the kick's
// range and arc, the facing test, the gates, the old rules, the effort
// voice, team judging with its arc, the game's own blows and knock-backs,
// and the statistics and hurt voices of landed hits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vs_sound_seam.h"
#include "duel_bench.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_swing.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Player 1 stands at the origin and player 2 three units along +x, inside the default reach of
// 3.6, so a plain blow is queued unless a test moves someone or closes a gate.
class VsSwing : public DuelBench {
protected:
    // The values describe a round being fought: vs_state 0 lets blows be judged, while 1 is a
    // decided round and stops them.
    void SetUp() override {
        DuelBench::SetUp();
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        vs_state = 0;
        vs_round = 1;
        at(p1_, 0.0f, 0.0f);
        at(p2_, 3.0f, 0.0f);
    }
    // skins() writes these three globals, and they outlive the test object. Left set, they would
    // give the next test's players another skin and so another reach and body.
    void TearDown() override {
        s_guest = -1;
        s_on = -1;
        mk_coop_p2_char_now = nullptr;
        DuelBench::TearDown();
    }
    static uint32_t t() { return static_cast<uint32_t>(now()); }
    static void at(uint32_t c, float x, float y) { place(c, x, y, 0.0f); }
    // The two floats need not form a unit vector; the arc test writes (7, 0) and (0, 2) as well.
    static void facing(uint32_t c, float x, float y) {
        wrf(c + 0x70, x);
        wrf(c + 0x74, y);
    }
    // One attack box of hero i: its kind words, then the judging.
    static void box(int i, int32_t damage, int32_t k4 = 0, int32_t k2 = 0) {
        // The kind has to be noted before the judging, which reads it to tell a kick (k4 = 3) from
        // a blow. The order of the arguments differs: box() takes k4 first, mk_vs_box_kind takes
        // k2 first.
        mk_vs_box_kind(i, k2, k4);
        mk_vs_swing(i, damage);
    }
    // Player 1's skin through the extra hero playing as hero 4, player 2's
    // through his pick.
    static void skins(const char* p1, const char* p2) {
        s_on = 1;
        // Cleared first, so that a name not found among the 16 skins ends in the assertion below
        // instead of keeping the skin of the case before.
        s_guest = -1;
        for (int k = 0; k < 16; k++)
            if (const char* name = mk_heroes_guest_name(k); name && std::strcmp(name, p1) == 0) s_guest = k;
        // A failed ASSERT returns from this helper only; the calling test runs on with player 2's
        // pick not yet set.
        ASSERT_GE(s_guest, 0) << p1;
        wr8(0x004AB69D, 4);
        mk_coop_p2_char_now = p2;
    }
    VsSoundSeam seam_;
    static std::vector<std::string> achievements() {
        return ach_journal::calls();
    }
    // Players 3 and 4 in slots 1 and 2, started, standing where given.
    void four_players(float x3, float y3, float x4, float y4) {
        set_players(4);
        set_switch("MK_VS_TDM", "1");
        const float where[2][2] = {{x3, y3}, {x4, y4}};
        for (int s = 1; s < 3; s++) {
            // Slot s holds player s + 2, so where[0] is player 3's place and where[1] player 4's.
            extra_[s] = fighter(where[s - 1][0], where[s - 1][1], 0.0f);
            // The coop_p2 group belongs to the live slot, so it is written between the two slot
            // changes. Slot 0, which is player 2's, is live again before anything is judged.
            coop_slot_set(s);
            coop_p2 = coop_twin = extra_[s];
            coop_p2_t0 = 1;
            coop_slot_set(0);
        }
    }
    // Indexed by slot: [1] is player 3 and [2] player 4, while [0] stays 0 because player 2 is
    // p2_.
    uint32_t extra_[3] = {};
};

TEST_F(VsSwing, TheBoxKindIsKeptPerHeroAndPerPlayer) {
    // The second argument goes to vs_box_k2 and the third to vs_box_k4. It is the 3 in the third
    // that makes this box a kick.
    mk_vs_box_kind(0, 6, 3);
    EXPECT_EQ(vs_box_k2[0], 6);
    EXPECT_EQ(vs_box_k4[0], 3);
    EXPECT_EQ(vs_k2p[0], 6);
    EXPECT_EQ(mk_vs_last_box_kick(0), 1);
    // With slot 1 live, hero index 1 means player 3. The per-hero words go to entry 1 as they
    // would for player 2, but vs_k2p is per player and uses entry 2, so player 2's entry stays 0.
    coop_slot_set(1);  // player 3's box
    mk_vs_box_kind(1, 7, 2);
    coop_slot_set(0);
    EXPECT_EQ(vs_box_k2[1], 7);
    EXPECT_EQ(vs_box_k4[1], 2);
    EXPECT_EQ(vs_k2p[2], 7);
    EXPECT_EQ(vs_k2p[1], 0);
    EXPECT_EQ(mk_vs_last_box_kick(1), 0);
    // Indices just outside the two heroes are refused both when writing and when asking, and the
    // entries beside them keep their values.
    for (int i : {-1, 2}) {
        mk_vs_box_kind(i, 9, 9);
        EXPECT_EQ(mk_vs_last_box_kick(i), 0);
    }
    EXPECT_EQ(vs_box_k2[0], 6);
    EXPECT_EQ(vs_box_k2[1], 7);
}

TEST_F(VsSwing, TwoBoxesOfOneSwingAreJudgedOnceWithin450Ms) {
    const uint32_t t0 = t();
    box(0, 100);
    // Two separate spans happen to be 450 ms: the blow falls due 450 ms after its swing, and the
    // next swing is accepted 450 ms after the last accepted one.
    EXPECT_EQ(vs_sw[0].due, t0 + 450);
    EXPECT_EQ(vs_sw[0].last, t0);
    now() += 449;
    box(0, 120);
    EXPECT_EQ(vs_sw[0].due, t0 + 450) << "the second box of the swing";
    EXPECT_EQ(vs_sw[0].damage, 100);
    EXPECT_EQ(vs_sw[0].last, t0);
    // Exactly 450 ms after the first box the throttle opens. The new blow is due 450 ms after
    // that, at t0 + 900.
    now() += 1;
    box(0, 120);
    EXPECT_EQ(vs_sw[0].due, t0 + 900);
    EXPECT_EQ(vs_sw[0].damage, 120);
    EXPECT_EQ(vs_sw[0].last, t0 + 450);
    EXPECT_EQ(vs_sw[1].last, 0u) << "player 2's throttle is his own";
}

TEST_F(VsSwing, OnlyDamageOneToAThousandIsQueuedButEveryBlowTakesTheThrottle) {
    const struct {
        int32_t damage;
        bool queued;
    } cases[] = {{0, false}, {1, true}, {1000, true}, {1001, false}, {-5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        // The entry is emptied and the clock moved well past 450 ms, so a due time seen below can
        // only come from this case's blow.
        vs_sw[0] = {};
        now() += 1000;
        box(0, c.damage);
        // A blow with damage out of bounds still sets the throttle, so a second box of the same
        // swing with a valid damage would be ignored too.
        EXPECT_EQ(vs_sw[0].last, t());
        EXPECT_EQ(vs_sw[0].due, c.queued ? t() + 450 : 0u);
    }
}

TEST_F(VsSwing, ReachAndBodyComeFromTheSkins) {
    const struct {
        const char *attacker, *victim;
        // The reach belongs to the attacker's skin and the body to the victim's. A troll striking
        // the Sylvar lands up to 5.5 + 2.5 = 8.0 units away.
        float reach, body;
    } skins_of[] = {
        {"troll", "sylvar", 5.5f, 2.5f},  {"sylvar", "troll2", 5.5f, 2.5f}, {"orc", "troll", 3.6f, 2.5f},
        {"grak", "orc", 4.2f, 0.0f},      {"vaxarath", "grosk", 4.2f, 0.0f}, {"grakcap", "sylvar", 4.2f, 2.5f},
    };
    for (const auto& c : skins_of) {
        SCOPED_TRACE(std::string(c.attacker) + " on " + c.victim);
        skins(c.attacker, c.victim);
        EXPECT_FLOAT_EQ(vs_reach(0), c.reach);
        EXPECT_FLOAT_EQ(vs_body(1), c.body);
        // The sum is the duel's reach: exactly there lands, a little more not.
        const float r = c.reach + c.body;
        for (const float extra : {0.0f, 0.01f}) {
            vs_sw[0] = {};
            now() += 1000;
            // Player 1 stays at the origin, so player 2's x is the distance itself.
            at(p2_, r + extra, 0.0f);
            box(0, 50);
            EXPECT_EQ(vs_sw[0].due != 0, extra == 0.0f) << "at " << r + extra;
        }
    }
    // Player 2 without a pick is "caldrin": his blow on a troll reaches 3.6 + 2.5.
    skins("troll", nullptr);
    // The attacker is now hero 1, so his entry is vs_sw[1], and the troll's body of 2.5 is that of
    // player 1.
    for (const float extra : {0.0f, 0.01f}) {
        vs_sw[1] = {};
        now() += 1000;
        at(p2_, 3.6f + 2.5f + extra, 0.0f);
        box(1, 50);
        EXPECT_EQ(vs_sw[1].due != 0, extra == 0.0f) << "at " << 6.1f + extra;
    }
    // Player 1 without an extra hero is his game hero.
    s_on = -1;
    mk_coop_p2_char_now = nullptr;
    EXPECT_FLOAT_EQ(vs_reach(0), 3.6f);
    EXPECT_FLOAT_EQ(vs_body(1), 0.0f);
    // The switches take the place of the values found from the skins, and the body switch holds
    // for player 1 as well.
    set_switch("MK_VS_REACH", "2.5");
    set_switch("MK_VS_BODY", "1");
    EXPECT_FLOAT_EQ(vs_reach(0), 2.5f);
    EXPECT_FLOAT_EQ(vs_body(0), 1.0f);
}

TEST_F(VsSwing, ADuelBlowLandsWhateverTheFacing) {
    skins("orc", "orc");
    // The distance of 3.5 lies inside the orc's reach of 3.6 with a body of 0, so only the facing
    // could have refused the blow.
    at(p2_, -3.5f, 0.0f);  // behind player 1, who faces +x
    box(0, 50);
    EXPECT_EQ(vs_sw[0].due, t() + 450);
}

// A kick has its own range of 4.4, whatever the skins, and unlike a duel's blow it needs the
// victim in the arc. The points aside are 4 units times cosine and sine of the angle, which puts
// the limit between 99 and 101 degrees from the facing.
TEST_F(VsSwing, AKickReaches4Point4UnitsInTheArc) {
    const struct {
        const char* what;
        float x, y;
        bool queued;
    } cases[] = {
        {"4.4 in front", 4.4f, 0.0f, true},
        {"4.41 in front", 4.41f, 0.0f, false},
        {"4.4 behind", -4.4f, 0.0f, false},
        {"99 degrees aside", 4.0f * -0.156434f, 4.0f * 0.987688f, true},
        {"101 degrees aside", 4.0f * -0.190809f, 4.0f * 0.981627f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vs_sw[0] = {};
        now() += 1000;
        at(p2_, c.x, c.y);
        box(0, 10, 3);
        // A kick falls due after 200 ms instead of 450, and its entry holds damage -1 in place of
        // the 10 passed in. That -1 marks a pending knock-back.
        EXPECT_EQ(vs_sw[0].due, c.queued ? t() + 200 : 0u);
        if (c.queued) {
            EXPECT_EQ(vs_sw[0].damage, -1);
        }
    }
}

TEST_F(VsSwing, TheHittingArc) {
    // This address lies below 0x10000, where no character is kept.
    const uint32_t none = 0xFFFFu;
    // The arc is measured to either side of the facing. Facing (0, 2) with the other at (3, 1.8)
    // is about 59 degrees aside, so 30 refuses him and 60 lets him through. Within 0.6 units, or
    // with a facing too short to have a direction, the angle does not matter.
    const struct {
        const char* what;
        float fx, fy, bx, by;
        const char* arc;
        int in_front;
    } cases[] = {
        {"straight ahead", 1, 0, 3, 0, nullptr, 1},
        {"behind", 1, 0, -3, 0, nullptr, 0},
        {"behind but within 0.6", 1, 0, -0.59f, 0, nullptr, 1},
        {"behind at 0.61", 1, 0, -0.61f, 0, nullptr, 0},
        {"no facing", 0.0005f, 0, -3, 0, nullptr, 1},
        {"a facing not of unit length", 7, 0, -3, 0.1f, nullptr, 0},
        {"59 degrees aside, an arc of 30", 0, 2, 3, 1.8f, "30", 0},
        {"59 degrees aside, an arc of 60", 0, 2, 3, 1.8f, "60", 1},
        {"an arc of 0 lets all through", 1, 0, -3, 0, "0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null arc takes the switch away, so the case runs with the default arc and not with the
        // one before it.
        set_switch("MK_VS_HITARC", c.arc);
        facing(p1_, c.fx, c.fy);
        at(p2_, c.bx, c.by);
        EXPECT_EQ(vs_in_front(p1_, p2_), c.in_front);
    }
    // When either character is missing the answer is 1, so the arc alone does not refuse a blow
    // for want of a position.
    EXPECT_EQ(vs_in_front(p1_, none), 1);
    EXPECT_EQ(vs_in_front(0, p2_), 1);
}

TEST_F(VsSwing, NoBlowIsJudgedOutsideAFoughtRoundOfTwoStandingPlayers) {
    enum Gate { ExtraSlot, Decided, P1Down, P2Down, NoP2, Off };
    const struct {
        const char* what;
        Gate gate;
    } cases[] = {
        {"an extra player's slot live", ExtraSlot}, {"the round decided", Decided}, {"player 1 down", P1Down},
        {"player 2 down", P2Down},                  {"no player 2", NoP2},          {"judging switched off", Off},
    };
    // With three players slot 1 belongs to player 3, which the first case makes live.
    set_players(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vs_sw[0] = {};
        now() += 1000;
        switch (c.gate) {
        case ExtraSlot: coop_slot_set(1); break;
        case Decided: vs_state = 1; break;
        case P1Down: coop_down[0] = 1; break;
        case P2Down: coop_down[1] = 1; break;
        case NoP2: coop_p2 = 0xFFFFu; break;
        case Off: set_switch("MK_VS_NOSWINGJUDGE", "1"); break;
        }
        box(0, 50);
        // A closed gate leaves the throttle alone, unlike a damage out of bounds, which takes it.
        EXPECT_EQ(vs_sw[0].last, 0u);
        EXPECT_EQ(vs_sw[0].due, 0u);
        // Every gate is opened again after its case, so each case is stopped by its own gate
        // alone.
        coop_slot_set(0);
        vs_state = 0;
        coop_down[0] = coop_down[1] = 0;
        coop_p2 = p2_;
        set_switch("MK_VS_NOSWINGJUDGE", nullptr);
    }
    box(0, 50);
    EXPECT_NE(vs_sw[0].due, 0u) << "all gates open";
}

TEST_F(VsSwing, TheOldRulesJudgeOnlyKicksAndKindTwoOnceTheGamesBlowsLand) {
    set_switch("MK_VS_OLDJUDGE", "1");
    // The note that the game's blows land counts for one level instance, so it is tied to the
    // present one before vs_real_ok is set.
    vs_real_lvl = static_cast<int32_t>(coop_level_n);
    const struct {
        int32_t k4, k2;
        bool judged;
    } cases[] = {{3, 6, true}, {2, 0, true}, {2, 6, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.k4 << ", second argument " << c.k2);
        vs_sw[0] = {};
        now() += 1000;
        vs_real_ok[0] = 1;
        box(0, 50, c.k4, c.k2);
        EXPECT_EQ(vs_sw[0].last != 0, c.judged);
        // Both boxes come at the same time, so the throttle taken by the first has to be cleared
        // or the second would be ignored whatever its kind.
        vs_sw[0] = {};
        vs_real_ok[0] = 0;
        box(0, 50, c.k4, c.k2);
        EXPECT_NE(vs_sw[0].last, 0u) << "before the game's own blows landed every kind is judged";
    }
}

TEST_F(VsSwing, TheEffortVoiceOnOddElevenMsBeatsAtMostEvery1201Ms) {
    now() = 110011;  // 110011 / 11 = 10001, odd; / 17 = 6471, voice 3
    box(0, 50);
    EXPECT_EQ(seam_.voice_calls(), std::vector<std::string>{"mk_vs_voice(caldrin, 3, 0.70)"});
    now() += 1200;  // 111211 / 11 = 10110, even, and too soon
    box(0, 50);
    now() = 110011 + 1210;  // 111221 / 11 = 10111, odd
    // The box 10 ms earlier took the swing throttle, yet this one is voiced, so the effort voice
    // does not wait for the 450 ms. It has its own spacing, here 1210 ms after the first voice.
    box(0, 50);
    EXPECT_EQ(seam_.voice_calls().size(), 2u);
    now() = 200002;  // / 11 = 18182, even
    box(1, 50);
    EXPECT_EQ(seam_.voice_calls().size(), 2u);
    coop_down[1] = 1;
    // 200013 / 11 = 18183 is odd and the swing throttle does not silence voices, so it is the down
    // gate that keeps player 2 quiet.
    now() = 200013;  // odd, but player 2 is down
    box(1, 50);
    EXPECT_EQ(seam_.voice_calls().size(), 2u);
}

TEST_F(VsSwing, TeamBlowsNeedTheArc) {
    facing(p1_, 1.0f, 0.0f);
    four_players(0.0f, 30.0f, -2.0f, 0.0f);  // player 3 his partner, player 4 behind him
    at(p2_, 30.0f, 0.0f);
    box(0, 50);
    EXPECT_EQ(vs_sw4[0].due, 0u) << "player 4 is behind";
    // In team play a swing that finds no target still takes the throttle.
    EXPECT_EQ(vs_sw4[0].last, t());
    EXPECT_EQ(vs_sw[0].last, 0u) << "the duel queue is not used";
    // Player 2 in front, farther than player 4: the one in the arc.
    now() += 450;
    at(p2_, 3.0f, 0.0f);
    box(0, 50);
    EXPECT_EQ(vs_sw4[0].due, t() + 450);
    // Targets are player indices from 0, so 1 is player 2. Player 4 is nearer, 2.0 against 3.0,
    // but stands behind.
    EXPECT_EQ(vs_sw4[0].target, 1);
    EXPECT_FLOAT_EQ(vs_sw4[0].reach, 3.6f);
    // Both in front at the same distance: the later index.
    now() += 450;
    // Player 2 at (3, 0) and player 4 at (0, 3) are both 3 units away and 45 degrees from the
    // facing (1, 1), so neither distance nor arc decides between them.
    at(extra_[2], 0.0f, 3.0f);
    facing(p1_, 1.0f, 1.0f);
    box(0, 70);
    EXPECT_EQ(vs_sw4[0].target, 3);
    EXPECT_EQ(vs_sw4[0].damage, 70);
    // A kick is left to the game, but takes the throttle.
    vs_sw4[0] = {};
    now() += 450;
    box(0, 50, 3);
    EXPECT_EQ(vs_sw4[0].due, 0u);
    EXPECT_EQ(vs_sw4[0].last, t());
}

TEST_F(VsSwing, TeamBlowsOfTheExtraPlayersUseTheirSlotsEntry) {
    four_players(0.0f, 30.0f, 3.0f, 30.0f);
    skins("orc", "troll");
    coop_slot_set(1);  // player 3 (side 0) at (0, 30) facing +x; player 4 before him
    // Set while slot 1 is live, so that it is player 3's pick. His troll skin gives the 5.5
    // expected below.
    mk_coop_p2_char_now = "troll";
    box(1, 90);
    coop_slot_set(0);
    // Player 3 strikes as hero 1 of slot 1, but his entry is the one of his player index, 2.
    EXPECT_EQ(vs_sw4[2].due, t() + 450);
    EXPECT_EQ(vs_sw4[2].target, 3);
    EXPECT_FLOAT_EQ(vs_sw4[2].reach, 5.5f);
}

TEST_F(VsSwing, TheSwingLogNamesEachJudgedSwing) {
    set_switch("MK_VS_SWINGLOG", "1");
    // The word at +0x408 is the state number printed at the end of the swing line.
    wr32(p1_ + 0x408, 10);
    {
        LogLines log;
        box(0, 55);
        EXPECT_TRUE(log.has("[VS] P1 swings (55) at 3.0 from the other, state 10\n")) << log.text();
    }
    four_players(0.0f, 30.0f, 5.0f, 0.0f);
    // Player 2 at (3, 0) is now 90 degrees aside, still inside the default arc, so the line says
    // in front 1. Player 4 is 5.0 away and therefore not the nearest.
    facing(p1_, 0.0f, 1.0f);
    LogLines log;
    box(0, 60, 3);
    now() += 450;
    box(0, 60);
    EXPECT_TRUE(log.has("[VS] P1 swings (60, kick 1, reach 3.6, skin caldrin)\n")) << log.text();
    EXPECT_TRUE(log.has("[VS]   nearest foe P2 3.0 away, in front 1 (faces 0.00 1.00)\n")) << log.text();
}

TEST_F(VsSwing, TheGamesOwnBlowCancelsThePendingJudgedBlowOncePerLevel) {
    box(0, 50);
    ASSERT_NE(vs_sw[0].due, 0u);
    {
        LogLines log;
        // The argument is the victim. Player 2 being struck means that player 1's own blows land,
        // so it is entry 0 of the queue and of vs_real_ok that changes.
        mk_vs_real_hit(1);
        EXPECT_EQ(count_of(log.text(), "[VS] P1's blows land by themselves here: no judging\n"), 1u);
    }
    EXPECT_EQ(vs_sw[0].due, 0u);
    EXPECT_EQ(vs_real_ok[0], 1);
    // Noted times have bit 0 set, so that a time is told from 0, which means none.
    EXPECT_EQ(vs_realhit_t[1], t() | 1);
    now() += 500;
    box(0, 50);
    {
        LogLines log;
        mk_vs_real_hit(1);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_NE(vs_sw[0].due, 0u) << "later own blows change nothing but the time";
    EXPECT_EQ(vs_realhit_t[1], t() | 1);
    // A new level instance judges again until the game's blow lands there.
    coop_level_n++;
    vs_level_n = static_cast<int32_t>(coop_level_n);
    mk_vs_real_hit(1);
    EXPECT_EQ(vs_sw[0].due, 0u);
    // A kick of the attacker, and a pending knock-back, stay.
    coop_level_n++;
    // A pending kick written by hand: due in 200 ms, with the damage of -1 that marks a
    // knock-back.
    vs_sw[1] = {t() + 200, t(), -1};
    // While the attacker's last box is a kick, a landed hit does not show that his ordinary blows
    // land, so vs_real_ok stays 0.
    vs_box_k4[1] = 3;
    mk_vs_real_hit(0);
    EXPECT_EQ(vs_real_ok[1], 0);
    vs_box_k4[1] = 0;
    mk_vs_real_hit(0);
    EXPECT_EQ(vs_real_ok[1], 1);
    EXPECT_EQ(vs_sw[1].due, t() + 200);
    // The clock moves on so that a time written by the call for index 2 would differ from the ones
    // noted before.
    now() += 5;
    mk_vs_real_hit(2);
    EXPECT_EQ(vs_realhit_t[0], (t() - 5) | 1) << "only players 1 and 2";
    EXPECT_EQ(vs_realhit_t[1], (t() - 5) | 1);
}

TEST_F(VsSwing, TheGamesKnockBackInADuelNotesTheKickerAndAGlideOnlyWithALength) {
    mk_vs_kb_in(1);
    EXPECT_EQ(vs_kicked_t[1], t() | 1);
    EXPECT_EQ(vs_kb_in_t[1], t() | 1);
    // The kicker is kept as a player index, here 0 for player 1.
    EXPECT_EQ(vs_kick_by[1], 0);
    EXPECT_EQ(vs_push[1].t0, 0u) << "a glide of no length is not kept";
    EXPECT_FLOAT_EQ(vs_push[1].dir_x, 1.0f) << "away from player 1";
    // On the tower, at the edge, the kick pushes him over it.
    wr32(kLevelWord, 12);
    at(p1_, 30.0f, 0.0f);
    now() += 10;
    mk_vs_kb_in(0);
    EXPECT_EQ(vs_kick_by[0], 1);
    EXPECT_EQ(vs_push[0].t0, t() | 1);
    EXPECT_GT(vs_push[0].total, 0.0f);
    vs_kicked_t[0] = 0;
    mk_vs_kb_in(2);
    EXPECT_EQ(vs_kicked_t[0], 0u);
}

TEST_F(VsSwing, TheGamesKnockBackInTeamPlayNeedsARecentHitByAnother) {
    four_players(0.0f, 10.0f, 0.0f, -10.0f);
    const struct {
        const char* what;
        // The hitter is a player number from 1, with 0 for nobody, while vs_kick_by holds an index
        // from 0. Player 2 is therefore 2 here and 1 there.
        int32_t by;
        uint32_t ago;
        bool noted;
    } cases[] = {
        {"hit by player 2 1499 ms ago", 2, 1499, true},
        {"hit 1500 ms ago", 2, 1500, false},
        {"hit by himself", 3, 10, false},
        {"nobody", 0, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vs_kicked_t[2] = vs_kb_in_t[2] = 0;
        // -1 means no kicker, so a case that notes nothing is seen by its staying.
        vs_kick_by[2] = -1;
        vs4_hit_by[2] = c.by;
        vs4_hit_t[2] = t() - c.ago;
        LogLines log;
        mk_vs_kb_in(2);
        EXPECT_EQ(vs_kicked_t[2], c.noted ? t() | 1 : 0u);
        EXPECT_EQ(vs_kick_by[2], c.noted ? 1 : -1);
        EXPECT_EQ(vs_kb_in_t[2], 0u) << "kept for players 1 and 2 only";
        EXPECT_EQ(log.has("[VS] P3 kicked by P2\n"), c.noted);
    }
    vs4_hit_by[1] = 4;
    vs4_hit_t[1] = t();
    mk_vs_kb_in(1);
    EXPECT_EQ(vs_kb_in_t[1], t() | 1);
    EXPECT_EQ(vs_kick_by[1], 3);
}

TEST_F(VsSwing, AHitCountsInBothSidesStatisticsAfterItsAchievement) {
    skins("orc", "troll");
    const struct {
        // v is the victim; the hit counts as dealt by the other of the two players.
        int v;
        int32_t damage;
        int ranged;
    } hits[] = {{1, 299, 0}, {1, 300, 1}, {1, 120, 0}, {0, 40, 0}, {1, 0, 0}, {2, 50, 0}};
    for (const auto& h : hits) mk_vs_note_hit(h.v, h.damage, h.ranged);
    const VsStats& p1 = mk_vs_st[0];
    const VsStats& p2 = mk_vs_st[1];
    EXPECT_EQ(p1.hits, 3);
    // 299 + 300 + 120 = 719. The hit of 0 and the one on index 2 are left out of the sums, the hit
    // count and the achievement calls.
    EXPECT_EQ(p1.dealt, 719);
    EXPECT_EQ(p1.biggest_hit, 300);
    EXPECT_EQ(p1.heavy_hits, 1) << "300 is heavy, 299 not";
    EXPECT_EQ(p1.ranged_hits, 1);
    EXPECT_EQ(p1.taken, 40);
    EXPECT_EQ(p2.hits, 1);
    EXPECT_EQ(p2.dealt, 40);
    EXPECT_EQ(p2.taken, 719);
    EXPECT_EQ(p2.heavy_hits, 0);
    const std::vector<std::string> expected = {
        "mk_ach_vs_hit(0, 299, 0, orc, 0)", "mk_ach_vs_hit(0, 300, 1, orc, 0)", "mk_ach_vs_hit(0, 120, 0, orc, 0)",
        "mk_ach_vs_hit(1, 40, 0, troll, 0)"};
    EXPECT_EQ(achievements(), expected);
}

TEST_F(VsSwing, HurtVoicesAtMostOneIn701MsPerVictimOnTwoOfThreeBeats) {
    skins("orc", "troll");
    now() = 70006;  // / 7 = 10000 (not a multiple of 3); / 13 = 5385, voice 4 + 0
    mk_vs_note_hit(1, 10, 0);
    EXPECT_EQ(seam_.voice_calls(), std::vector<std::string>{"mk_vs_voice(troll, 4, 0.85)"});
    now() = 70006 + 700;
    mk_vs_note_hit(1, 10, 0);  // too soon
    mk_vs_note_hit(0, 10, 0);  // the other victim keeps his own time: / 13 = 5438, voice 4 + 2
    EXPECT_EQ(seam_.voice_calls(), (std::vector<std::string>{"mk_vs_voice(troll, 4, 0.85)", "mk_vs_voice(orc, 6, 0.85)"}));
    now() = 70006 + 701;  // / 7 = 10100, a multiple of 3: a silent beat
    mk_vs_note_hit(1, 10, 0);
    EXPECT_EQ(seam_.voice_calls().size(), 2u);
    // 70714 / 7 = 10102 is not a multiple of 3, so this hit is voiced. It comes only 7 ms after
    // the silent beat, which shows that a silent beat does not start the 701 ms anew.
    now() = 70006 + 708;
    mk_vs_note_hit(1, 10, 0);
    EXPECT_EQ(seam_.voice_calls().size(), 3u);
    // An enemy's hits keep their own times and count only as taken.
    mk_vs_note_foe_hit(1, 25);
    mk_vs_note_foe_hit(1, 0);
    mk_vs_note_foe_hit(3, 25);
    EXPECT_EQ(seam_.voice_calls().size(), 4u);
    EXPECT_EQ(mk_vs_st[1].taken, 4 * 10 + 25);
    // All four hits on player 2 count, including those that came too soon or on a silent beat for
    // a voice.
    EXPECT_EQ(mk_vs_st[0].hits, 4);
    EXPECT_EQ(mk_vs_st[0].taken, 10);
}

}  // namespace VAVODO_TEST_FILE
