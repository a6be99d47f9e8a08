// A whole duel end to end through the co-op player update, 16 ms a frame:
// the set-up waiting for the level's scene, the round banner and its cue,
// the countdown and "FIGHT!", the music once, a player 2 brought to health
// 0 going down and losing the round in the same frame, the next round with
// both revived and kept apart, the match won at the goal, the results and
// the one return to the Versus menu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "audio/apu.h"
#include "duel_bench.h"
#include "mods/versus/sound_bench.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class VsMatch : public DuelBench {
protected:
    void SetUp() override {
        DuelBench::SetUp();
        set_switch("MK_VS_GOAL", "3");
    }
    static uint32_t t() { return static_cast<uint32_t>(now()); }
    // One frame with the HUD drawn (no scene) and the music's stream voices
    // mixed, so the silence watch leaves the music alone.
    void play() {
        hud_drawn();
        xbox_apu_stream_mixed++;
        frame();
    }
    // Frames until `done` holds after one, at most `ms` of them; the banner
    // texts seen on the way with their times from `from`.
    bool play_until(const std::function<bool()>& done, uint32_t ms, uint32_t from = 0) {
        for (uint32_t gone = 0; gone <= ms; gone += kFrameMs) {
            const std::string before = vs_text;
            play();
            if (before != vs_text) shown_.push_back({t() - kFrameMs - from, vs_text});
            if (done()) return true;
        }
        return false;
    }
    static bool cue_asked(const std::string& name) {
        for (const std::string& n : cues_asked())
            if (n == name) return true;
        return false;
    }
    // A round from its banner to "FIGHT!": the digits one second apart and
    // "FIGHT!" exactly 4000 ms after the banner.
    void count_down() {
        const uint32_t t0 = vs_t;
        shown_.clear();
        ASSERT_TRUE(play_until([] { return vs_state == 0; }, 4100, t0));
        ASSERT_EQ(shown_.size(), 4u);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(shown_[k].second, std::to_string(3 - k));
            EXPECT_GE(shown_[k].first, 1000u * (k + 1));
            EXPECT_LT(shown_[k].first, 1000u * (k + 1) + kFrameMs);
        }
        EXPECT_EQ(shown_[3], (std::pair<uint32_t, std::string>{4000, "FIGHT!"}));
        EXPECT_EQ(vs_round_t0, t0 + 4000);
    }
    // Player 2 brought to health 0 by a blow the test makes: he is down and
    // the round is decided in the frame that follows.
    void player2_falls(int32_t health_after) {
        play();
        play();
        set_health(p2_, 0);
        play();
        EXPECT_EQ(coop_down[1], 1);
        EXPECT_EQ(health(p2_), health_after);
        EXPECT_EQ(vs_state, vs_score[0] == 3 ? 2 : 1);
    }

    std::vector<std::pair<uint32_t, std::string>> shown_;
};

TEST_F(VsMatch, ADuelFromTheSetUpToTheVersusMenu) {
    // A level instance begins while its scene plays (the HUD not drawn).
    coop_level_n++;
    hud_drawn(1000);
    frames_for(500);
    EXPECT_EQ(vs_have, 0) << "the set-up waits for the scene";
    EXPECT_EQ(vs_level_n, static_cast<int32_t>(coop_level_n));
    EXPECT_EQ(mk_vs_played, 1);

    // The HUD drawn: the set-up and round 1's banner and cue.
    play();
    ASSERT_EQ(vs_have & 1, 1);
    EXPECT_EQ(vs_round, 1);
    EXPECT_EQ(vs_state, 3);
    EXPECT_STREQ(vs_text, "ROUND 1   P1 0 - 0 P2");
    EXPECT_EQ(vs_banner_until, vs_t + 1000);
    EXPECT_TRUE(cue_asked("round_start.wav"));

    count_down();
    ASSERT_EQ(music_start_->count(), 1u);
    EXPECT_EQ(guest_text(music_start_->calls[0].arg(0)), "16H1ALT1");

    // Round 1 to player 1 in the frame player 2 goes down.
    player2_falls(0);
    EXPECT_STREQ(vs_text, "PLAYER 1 WINS ROUND 1");
    EXPECT_TRUE(cue_asked("round_win.wav"));
    EXPECT_EQ(vs_score[0], 1);
    EXPECT_EQ(mk_vs_st[0].rounds_won, 1);
    EXPECT_EQ(mk_vs_st[1].rounds_lost, 1);

    // Round 2 after 4 s: both up again, the kept positions pulled apart.
    const uint32_t decided = vs_t;
    place(p2_, rdf(p1_ + 0xF0) + 1.0f, rdf(p1_ + 0xF4), rdf(p1_ + 0xF8));
    ASSERT_TRUE(play_until([] { return vs_round == 2; }, 4100));
    EXPECT_EQ(vs_t - decided, 4000u);
    EXPECT_EQ(vs_state, 3);
    EXPECT_EQ(coop_down[0] + coop_down[1], 0);
    EXPECT_GE(health(p1_), 1);
    EXPECT_EQ(health(p2_), health(p1_));
    const float dx = rdf(p2_ + 0xF0) - rdf(p1_ + 0xF0), dy = rdf(p2_ + 0xF4) - rdf(p1_ + 0xF4);
    // No pathmap under them: the spacing without a walkable line, 18.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 18.0f, 0.01f);

    count_down();
    player2_falls(0);
    EXPECT_STREQ(vs_text, "PLAYER 1 WINS ROUND 2");
    ASSERT_TRUE(play_until([] { return vs_round == 3; }, 4100));
    count_down();
    EXPECT_EQ(music_start_->count(), 1u) << "the music once per level instance";

    // The third round ends the match.
    player2_falls(0);
    EXPECT_EQ(vs_state, 2);
    EXPECT_STREQ(vs_text, "PLAYER 1 WINS THE MATCH  3 - 0");
    EXPECT_EQ(vs_banner_until, t() - kFrameMs + 1);
    EXPECT_TRUE(cue_asked("match_win.wav"));
    EXPECT_EQ(mk_vs_res_win, 0) << "the awards picked for player 1";
    EXPECT_EQ(mk_vs_st[0].rounds_won, 3);

    // The results for 11 s, then back to the Versus menu exactly once.
    const uint32_t won = vs_t;
    ASSERT_TRUE(play_until([] { return mk_vs_return == 1; }, 11100));
    EXPECT_EQ(t() - kFrameMs - won, 11008u) << "the first frame 11000 ms or more after the decision";
    EXPECT_EQ(music_stop_->count(), 1u);
    EXPECT_EQ(frame_step_->count(), 1u);
    EXPECT_EQ(rd32(play_screen_ + 0x4DB8), 3u);
    EXPECT_EQ(rdf(play_screen_ + 0x4DBC), 1.0f);
    EXPECT_EQ(rd32(play_screen_ + 4), 4u);
    frames_for(2000);
    EXPECT_EQ(vs_state, 2);
    EXPECT_EQ(music_stop_->count(), 1u);
    EXPECT_EQ(frame_step_->count(), 1u);
}

TEST_F(VsMatch, WithRealDeathTheDownedPlayerKeepsHealth1) {
    set_switch("MK_VS_REALDEATH", "1");
    coop_level_n++;
    play();
    ASSERT_EQ(vs_state, 3);
    count_down();
    player2_falls(1);
    EXPECT_STREQ(vs_text, "PLAYER 1 WINS ROUND 1");
}

}  // namespace VAVODO_TEST_FILE
