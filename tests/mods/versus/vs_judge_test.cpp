// The frame's judging of queued shots and blows over the duel bench (the
// game's input dispatch runs for real): when an entry is due, the shot's
// dodge distance, two shots in one frame, the shield rule, the game's own
// hit and knock-back taking precedence, a round that ended, the damage with
// the shield bearer's bonus and a down, and the four-player paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vs_sound_seam.h"
#include "duel_bench.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/versus/vs_judge.h"
#include "mods/versus/vs_state.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// The events expected from raised(): bit 5 after a blow or shot that hurts, bit 3 after a
// knock-back.
constexpr uint64_t kHitBit = uint64_t(1) << 5, kKnockBit = uint64_t(1) << 3;

// The tests put an entry in a queue with its due time, run vs_shots_due or vs_swings_due, and read
// health, raised events, statistics, log and journal. The fighters start 3 units apart with 1000
// health, in round state 0, the one in which blows count.
class VsJudge : public DuelBench {
protected:
    // The bench is set up first, because the positions, health and round state here are laid over
    // what it prepares.
    void SetUp() override {
        DuelBench::SetUp();
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        vs_state = 0;
        vs_round = 1;
        place(p1_, 0.0f, 0.0f, 0.0f);
        place(p2_, 3.0f, 0.0f, 0.0f);
        for (uint32_t c : {p1_, p2_}) set_health(c, 1000), wr32(c + 0x300, 2000);
    }
    // Due times are 32-bit, so the clock is cut to the same width before it is compared or stored.
    static uint32_t t() { return static_cast<uint32_t>(now()); }
    // The impacts played (the impact sound's record).
    static int impacts() { return vs_imp_i; }
    VsSoundSeam seam_;
    static std::vector<std::string> achievements() {
        return ach_journal::calls();
    }
    // Player 1's shot at player 2 standing at (x, y) when it was let go, due now.
    void shot_at_p2(int k, float x, float y, int32_t damage = 50) {
        // The third field is the shooter's index, 0 for player 1. The last two are where the
        // target stood at release; the judge compares them with where he stands now.
        vs_shot[k] = {t(), p2_, 0, damage, 15, 0, x, y};
    }
    void four_players() {
        set_players(4);
        set_switch("MK_VS_TDM", "1");
        // Slot 1 brings in player 3 and slot 2 player 4. The partner globals belong to the current
        // slot, so the slot is switched before they are written and set back to 0 for the judging.
        // extra_[0] stays unused, as slot 0's partner is p2_.
        for (int s = 1; s < 3; s++) {
            extra_[s] = fighter(0.0f, 10.0f * s, 0.0f);
            set_health(extra_[s], 1000);
            coop_slot_set(s);
            coop_p2 = coop_twin = extra_[s];
            coop_p2_t0 = 1;
            coop_slot_set(0);
        }
    }
    uint32_t extra_[3] = {};
};

TEST_F(VsJudge, AnEntryIsDueFromItsTimeOnAsASignedDifferenceAndEmptiedFirst) {
    const struct {
        const char* what;
        uint32_t due;
        bool judged;
    } cases[] = {
        {"due in 1 ms", t() + 1, false},
        {"due now", t(), true},
        {"due 5 ms ago", t() - 5, true},
        {"the longest past", t() - 0x7FFFFFFFu, true},
        {"half the clock away: the future", t() - 0x80000000u, false},
        {"never", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_health(p2_, 1000);
        // vs_sw[0] is player 1's blow on player 2 and vs_sw[1] the reverse. The third field is the
        // damage: 1000 - 40 = 960.
        vs_sw[0] = {c.due, 0, 40};
        vs_swings_due();
        EXPECT_EQ(health(p2_), c.judged ? 960 : 1000);
        EXPECT_EQ(vs_sw[0].due, c.judged ? 0u : c.due);
    }
}

TEST_F(VsJudge, AShotHitsATargetWhoMovedAtMost2Point2) {
    const struct {
        float moved;
        bool hit;
    } cases[] = {{2.2f, true}, {2.3f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moved);
        set_health(p2_, 1000);
        clear_raised(p2_);
        // The journal is started again for each case, so that the miss can be checked against an
        // empty one.
        ach_journal::start();
        const int before = impacts();
        // Player 2 stays at x 3 and the release point is shifted instead: 3 - 2.2 = 0.8 means he
        // has moved 2.2 since the shot.
        shot_at_p2(3, 3.0f - c.moved, 0.0f);
        LogLines log;
        vs_shots_due();
        EXPECT_EQ(vs_shot[3].due, 0u);
        EXPECT_EQ(health(p2_), c.hit ? 950 : 1000);
        EXPECT_EQ(raised(p2_), c.hit ? kHitBit : 0u);
        EXPECT_EQ(impacts(), before + (c.hit ? 1 : 0));
        if (c.hit) {
            EXPECT_TRUE(log.has("[VS] P1's shot hits P2: health 950\n")) << log.text();
            const std::vector<std::string> expected = {"mk_ach_vs_hit(0, 50, 1, caldrin, 0)",
                                                       "mk_ach_vs_event(3, 0, 0, 0, null)"};
            EXPECT_EQ(achievements(), expected);
        } else {
            EXPECT_TRUE(log.has("[VS] P1's shot missed (moved 2.3)\n")) << log.text();
            EXPECT_TRUE(achievements().empty());
        }
    }
    // The statistics run on through both cases although the health is reset, so one hit and 50
    // damage show that the miss added nothing.
    EXPECT_EQ(mk_vs_st[0].ranged_hits, 1);
    EXPECT_EQ(mk_vs_st[1].taken, 50);
}

TEST_F(VsJudge, TwoShotsInOneFrameAreJudgedInQueueOrder) {
    // The first shot takes 60 to 60 - 80 = -20. The log shows that figure, while the health is
    // held at 1 and the down flag is set. The second shot then misses although he has not moved.
    // Judged the other way round, both would have hit.
    set_health(p2_, 60);
    shot_at_p2(5, 3.0f, 0.0f, 80);
    shot_at_p2(9, 3.0f, 0.0f, 10);
    LogLines log;
    vs_shots_due();
    EXPECT_EQ(health(p2_), 1);
    EXPECT_EQ(coop_down[1], 1);
    EXPECT_EQ(coop_down_t[1], static_cast<int>(t()));
    EXPECT_EQ(raised(p2_), 0u) << "a down takes no hit reaction";
    EXPECT_TRUE(log.has("[VS] P1's shot hits P2: health -20\n")) << log.text();
    EXPECT_TRUE(log.has("[VS] P1's shot missed (moved 0.0)\n")) << "the second finds him down";
    for (const VsShot& s : vs_shot) EXPECT_EQ(s.due, 0u);
}

TEST_F(VsJudge, EachLogFamilyWritesAtMost20Lines) {
    LogLines log;
    for (int k = 0; k < 25; k++) {
        // The miss is 9 - 3 = 6 units off. The shot and the swing take 1 each, so 25 rounds cost
        // 50 health: the limit stops the lines, not the damage.
        shot_at_p2(0, 9.0f, 0.0f);  // a miss
        shot_at_p2(1, 3.0f, 0.0f, 1);
        vs_sw[0] = {t(), 0, 1};
        vs_shots_due();
        vs_swings_due();
    }
    EXPECT_EQ(count_of(log.text(), "[VS] P1's shot missed"), 20u);
    EXPECT_EQ(count_of(log.text(), "[VS] P1's shot hits P2"), 20u);
    EXPECT_EQ(count_of(log.text(), "[VS] P1's swing judged a hit on P2"), 20u);
    EXPECT_EQ(health(p2_), 1000 - 50);
}

TEST_F(VsJudge, AShotMissesOutsideTheRound) {
    // He has not moved, so the distance would allow a hit; state 1 alone makes it a miss.
    vs_state = 1;
    shot_at_p2(0, 3.0f, 0.0f);
    LogLines log;
    vs_shots_due();
    EXPECT_EQ(health(p2_), 1000);
    EXPECT_TRUE(log.has("[VS] P1's shot missed (moved 0.0)\n"));
}

TEST_F(VsJudge, BeforeTheShieldIsFoundNothingCountsAndNothingIsSaid) {
    set_switch("MK_VS_MODE", "1");
    // In the points mode -1 means that nobody carries the shield yet. The entries are still
    // emptied, so they cannot strike later once it is found.
    vs_carrier = -1;
    shot_at_p2(0, 3.0f, 0.0f);
    vs_shot[1] = {t(), p2_, 0, 50, 15, 0, 9.0f, 0.0f};  // would miss
    vs_sw[0] = {t(), 0, 40};
    vs_sw[1] = {t(), 0, 40};
    LogLines log;
    vs_shots_due();
    vs_swings_due();
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(health(p1_), 1000);
    EXPECT_EQ(health(p2_), 1000);
    EXPECT_EQ(vs_shot[0].due | vs_shot[1].due | vs_sw[0].due | vs_sw[1].due, 0u);
    // Player 1 carries it: his blows count a third more, player 2's as they are.
    vs_carrier = 0;
    // The bonus is in whole numbers: 101 and a third of it, 33, make 134. It goes by who strikes,
    // so player 2's blow on the bearer stays at 101.
    vs_sw[0] = {t(), 0, 101};
    vs_sw[1] = {t(), 0, 101};
    vs_swings_due();
    EXPECT_EQ(health(p2_), 1000 - 134);
    EXPECT_EQ(health(p1_), 1000 - 101);
}

TEST_F(VsJudge, AJudgedSwingYieldsToTheGamesOwnHitOfTheLast500Ms) {
    const struct {
        uint32_t ago;
        bool judged;
    } cases[] = {{499, false}, {500, true}};
    now() = 50001;  // odd: the noted times keep their bit 0
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ago);
        set_health(p2_, 1000);
        // 500 ms before 50001 is 49501, already odd, so the OR 1 leaves the boundary exact. 499 ms
        // before is 49502, which becomes 49503, still inside the window.
        vs_realhit_t[1] = (t() - c.ago) | 1;
        vs_sw[0] = {t(), 0, 300};
        LogLines log;
        vs_swings_due();
        EXPECT_EQ(health(p2_), c.judged ? 700 : 1000);
        EXPECT_EQ(log.has("[VS] P1's swing judged a hit on P2: health 700\n"), c.judged);
    }
    EXPECT_EQ(mk_vs_st[0].heavy_hits, 1) << "exactly 300 is heavy";
    // The statistics cover both cases: the blow that yielded is not counted, so one hit remains.
    EXPECT_EQ(mk_vs_st[0].hits, 1);
}

TEST_F(VsJudge, ASwingDueAfterTheRoundEndedOrOnADownedPlayerDoesNothing) {
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k ? "player 2 down" : "the round decided");
        // The first pass has the round decided with player 2 standing, the second a fought round
        // with player 2 down. Each condition is thus tried alone, and the entry is used up in
        // both.
        vs_state = k ? 0 : 1;
        coop_down[1] = k;
        vs_sw[0] = {t(), 0, 40};
        vs_sw[1] = {t(), 0, -1};  // player 2's kick on player 1, whose round goes on while player 2 is down
        vs_swings_due();
        EXPECT_EQ(health(p2_), 1000);
        EXPECT_EQ(vs_sw[0].due, 0u);
    }
    EXPECT_EQ(vs_push[0].t0, t() | 1) << "player 1 stands in a fought round";
}

TEST_F(VsJudge, AJudgedKickPushesTheVictimUnlessTheGamesOwnKnockedHimBack) {
    // A damage of -1 marks a kick, which knocks back and takes no health. The voice is 4 plus the
    // clock modulo 3, so the clock is fixed to make the expected call certain.
    now() = 90001;  // mod 3 = 1: voice 5
    vs_sw[0] = {t(), 0, -1};
    vs_swings_due();
    EXPECT_EQ(vs_kicked_t[1], t() | 1);
    EXPECT_EQ(raised(p2_), kKnockBit);
    EXPECT_EQ(vs_push[1].t0, t() | 1);
    // The push runs from player 1 at x 0 to player 2 at x 3, which is straight along x.
    EXPECT_FLOAT_EQ(vs_push[1].dir_x, 1.0f);
    EXPECT_EQ(seam_.voice_calls(), std::vector<std::string>{"mk_vs_voice(caldrin, 5, 0.90)"});
    EXPECT_EQ(achievements(), std::vector<std::string>{"mk_ach_vs_event(2, 0, 0, 0, null)"});
    // 300 ms after the game's own knock-back: no second glide, but noted and heard.
    now() = 100002;  // mod 3 = 0: voice 4
    // The first kick's push is cleared, so a start time of 0 below proves that no second one
    // began.
    vs_push[1] = {};
    vs_kb_in_t[1] = (t() - 300) | 1;
    clear_raised(p2_);
    set_switch("MK_VS_SWINGLOG", "1");
    vs_sw[0] = {t(), 0, -1};
    LogLines log;
    vs_swings_due();
    EXPECT_EQ(vs_kicked_t[1], t() | 1);
    EXPECT_EQ(raised(p2_), 0u);
    EXPECT_EQ(vs_push[1].t0, 0u);
    EXPECT_EQ(seam_.voice_calls().back(), "mk_vs_voice(caldrin, 4, 0.90)");
    EXPECT_TRUE(log.has("[VS] P2 knocked back by the game's own contact\n")) << log.text();
    // The round over: nothing, said with the swing log.
    vs_state = 1;
    vs_kicked_t[1] = 0;
    vs_sw[0] = {t(), 0, -1};
    vs_swings_due();
    EXPECT_EQ(vs_kicked_t[1], 0u);
    // Still the two voices from before: a kick due after the round is silent too.
    EXPECT_EQ(seam_.voice_calls().size(), 2u);
}

TEST_F(VsJudge, KnockBackNotNowIsLoggedWithTheSwingLog) {
    set_switch("MK_VS_SWINGLOG", "1");
    // The round is still being fought, so the down flag is what holds the kick back. The line
    // gives both values, which tells the two reasons apart.
    coop_down[1] = 1;
    vs_sw[0] = {t(), 0, -1};
    LogLines log;
    vs_swings_due();
    EXPECT_TRUE(log.has("[VS] knock back on P2 not now (state 0, down 1)\n")) << log.text();
}

TEST_F(VsJudge, DamageReachingTheHealthPutsTheVictimDownAtOne) {
    const struct {
        int32_t damage;
        int32_t health;
        int down;
    } cases[] = {{999, 1, 0}, {1000, 1, 1}, {0x7FFFFFFF, 1, 1}};
    // 999 and 1000 both leave 1 health, so the down flag is what separates a survivor from a
    // downed player. A down raises no hit event.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        set_health(p2_, 1000);
        coop_down[1] = 0;
        clear_raised(p2_);
        const int32_t left = vs_apply_damage(1, 0, c.damage, 0);
        EXPECT_EQ(health(p2_), c.health);
        EXPECT_EQ(coop_down[1], c.down);
        EXPECT_EQ(raised(p2_), c.down ? 0u : kHitBit);
        // The returned health is not held at 1: for 0x7FFFFFFF it is 1000 - 2147483647 =
        // -2147482647. Callers can tell from it how far the blow went past zero.
        EXPECT_EQ(left, static_cast<int32_t>(1000 - static_cast<int64_t>(c.damage)));
    }
    // The bearer's third more in 64 bits, held to the word.
    set_switch("MK_VS_MODE", "1");
    vs_carrier = 1;
    set_health(p1_, 1000);
    // The arguments are victim, attacker and damage. 2000000000 and a third more is 2666666666,
    // past the signed 32-bit range, so a sum in 32 bits would turn negative and the blow would be
    // lost.
    vs_apply_damage(0, 1, 2000000000, 0);
    EXPECT_EQ(coop_down[0], 1);
    EXPECT_EQ(mk_vs_st[1].biggest_hit, 0x7FFFFFFF);
}

TEST_F(VsJudge, FourPlayerShotsAndSwingsGoThroughTheFourPlayerHurt) {
    four_players();  // player 3 at (0, 10), player 4 at (0, 20)
    // The third field makes player 2 the shooter and the sixth names player 4, index 3, as the
    // target. He stands at x 0, so the two release points mean moves of 2.2 and 2.3, either side
    // of the limit.
    vs_shot[0] = {t(), extra_[2], 1, 70, 15, 3, 2.2f, 20.0f};
    vs_shot[1] = {t(), extra_[2], 1, 70, 15, 3, 2.3f, 20.0f};
    LogLines log;
    vs_shots_due();
    EXPECT_EQ(health(extra_[2]), 930) << "the second moved 2.3";
    EXPECT_TRUE(log.has("[VS] P2's shot judged a hit on P4: health 930\n")) << log.text();
    // Player 1's blow on player 4: within reach + 0.8 at the due time, or not.
    place(p1_, 0.0f, 20.0f - 9.29f, 0.0f);
    vs_sw4[0] = {t(), 0, 100, 3, 8.5f};
    vs_swings_due();
    EXPECT_EQ(health(extra_[2]), 830);
    place(p1_, 0.0f, 20.0f - 9.31f, 0.0f);
    vs_sw4[0] = {t(), 0, 100, 3, 8.5f};
    vs_swings_due();
    EXPECT_EQ(health(extra_[2]), 830) << "9.31 units: beyond 8.5 + 0.8";
    // A swing out of reach is used up as well, and is not tried again when the target comes
    // closer.
    EXPECT_EQ(vs_sw4[0].due, 0u);
    EXPECT_EQ(health(p2_), 1000);
}

}  // namespace VAVODO_TEST_FILE
