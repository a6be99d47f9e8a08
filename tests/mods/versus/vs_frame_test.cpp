// The versus frame driver over the duel bench: the main gate and the steps'
// order, a new level instance, the countdown with its cues and the music, the
// round decisions of duels, teams, free-for-all and shield mode as one table,
// the achievement triggers in order, the fastest win's bound, the end of the
// match (once, the play screen's words, the switches) and the level end
// state set only on an object that is there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "duel_bench.h"
#include "mods/versus/sound_bench.h"
#include "mods/coop/coop_character.h"
#include "mods/menus/menu_sounds.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_frame.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_sound_seam.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

using Bench = DuelBench;

// Checks the bench's whole frame: the clock moves by one frame, player 1's update body runs once,
// and each recorded step ran for slot 0, since a duel has no other slot in use.
TEST_F(Bench, AFrameRunsPlayer1sUpdateAndPlayer2sStepInSlot0) {
    const uint64_t t = now();
    frame();
    EXPECT_EQ(now(), t + kFrameMs);
    ASSERT_EQ(body_->seen.size(), 1u);
    EXPECT_EQ(body_->seen[0].player, p1_);
    EXPECT_EQ(StepRecorder::names(0).size(), StepRecorder::names().size()) << "only player 2's step";
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(mk_vs_played, 1) << "the match frame ran";
    // The input dispatch raises the posted input's bit on the component.
    clear_raised(p2_);
    // Input 5 becomes bit 5. The bits are cleared first, so what the frame itself raised cannot
    // pass for it.
    coop_hero_state(p2_, 5);
    EXPECT_EQ(raised(p2_), uint64_t(1) << 5);
}

// Drives vs_frame directly over a duel that is already set up. In vs_state, 0 is the fight, 1 the
// pause after a round, 2 the match over and 3 the countdown; vs_t is when that state began.
class VsFrame : public DuelBench {
protected:
    static constexpr uint32_t kLevel = 7;

    void SetUp() override {
        DuelBench::SetUp();
        // Both the current and the maximum health are set, as the achievement calls report the two
        // side by side.
        for (uint32_t c : {p1_, p2_}) set_health(c, 2000), wr32(c + 0x300, 2000);
        menu_sounds_ = std::make_unique<MenuSounds>();
    }
    void TearDown() override {
        menu_sounds_.reset();
        DuelBench::TearDown();
    }
    // The countdown's ticks are the menu's move sound.
    std::unique_ptr<MenuSounds> menu_sounds_;
    // A match set up on this level instance in `state`, round 1, its state
    // and fight begun now.
    void running(int state = 0) {
        // Taking over the current level number keeps vs_frame from seeing a new level instance,
        // which would clear the match and all that a test has just prepared.
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        vs_state = state;
        vs_round = 1;
        // The same moment starts the state and the round, so the time given to the next step() is
        // at once the time in that state and the length of the round.
        vs_t = vs_round_t0 = t();
    }
    static uint32_t t() { return static_cast<uint32_t>(now()); }
    // One match frame directly, `ms` later.
    static void step(uint32_t ms = 0) {
        // The clock moves before the call, so the frame sees the new time and t() afterwards is
        // the time that it worked with.
        now() += ms;
        vs_frame();
    }
    // Player p's (0 to 3) down flag, in his own slot.
    static void down(int p, int on = 1) {
        // Slot 0 has to be live on entry. Players 1 and 2 are then entries 0 and 1 directly, while
        // players 3 and 4 are entry 1 of slots 1 and 2; slot 0 is live again at the end.
        if (p <= 1) {
            coop_down[p] = on;
            return;
        }
        coop_slot_set(p - 1);
        coop_down[1] = on;
        coop_slot_set(0);
    }
    // Players 3 and 4 in slots 1 and 2, started.
    void four_players() {
        // Fills extra_[1] with player 3 and extra_[2] with player 4, so the index is the slot.
        // extra_[0] stays 0, because slot 0 is player 2's and the bench has planted him.
        set_players(4);
        for (int s = 1; s < 3; s++) {
            extra_[s] = fighter(float(s), 3.0f, 0.0f);
            coop_slot_set(s);
            coop_p2 = coop_twin = extra_[s];
            // A nonzero start time is what counts as started; with 0 a player is still waiting to
            // come in.
            coop_p2_t0 = 1;
            coop_slot_set(0);
            set_health(extra_[s], 2000), wr32(extra_[s] + 0x300, 2000);
        }
        // Placed at the round's start: no late start.
        for (int32_t& placed : vs_px_placed) placed = 1;
    }
    // The cue files asked for since the calls were last forgotten.
    static std::vector<std::string> sounds() { return cues_asked(); }
    static std::vector<std::string> achievements() {
        return ach_journal::calls();
    }
    // Empties the achievement journal and the list of cues together, so the next checks see what
    // the following step caused and nothing older.
    static void forget_calls() {
        ach_journal::start();
        vs_cues_reset_for_tests();
    }

    uint32_t extra_[3] = {};
    VsSoundSeam seam;
};

// --- the gate and the order of the steps ---------------------------------------------

TEST_F(VsFrame, BelowTheMainGateOnlyTheOpeningRuns) {
    struct Case {
        const char* name;
        uint32_t p1, p2, t0;
    };
    // Each row breaks one of the gate's conditions. 0xFFFF is nonzero but below the lowest address
    // taken for a character, so a mere test for null would let it through.
    const Case cases[] = {
        {"no player 1", 0, p2_, 1},
        {"player 2 below a character", p1_, 0xFFFF, 1},
        {"player 2 not started", p1_, p2_, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        running();
        forget_calls();
        mk_vs_played = 0;
        coop_first_char = c.p1;
        coop_p2 = c.p2;
        coop_p2_t0 = c.t0;
        // Cleared so that finding vs_skip_movies there afterwards proves the opening ran in this
        // very frame, although the gate stopped everything after it.
        xbox_movie_skip_cb = nullptr;
        LogLines log;
        step(16);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(mk_vs_played, 0);
        EXPECT_EQ(xbox_movie_skip_cb, &vs_skip_movies);
    }
}

TEST_F(VsFrame, AFramePastTheGateMarksTheMatchPlayedBeforeItsSetUp) {
    // Not set up: the set-up (waiting for the level's scene) ends the frame
    // after the camera; the gate's mark is set all the same.
    hud_drawn(301);
    forget_calls();
    mk_vs_played = 0;
    step(16);
    EXPECT_EQ(mk_vs_played, 1);
    // Bit 0 of vs_have is the mark that the match is set up, so the check looks at that bit alone.
    EXPECT_EQ(vs_have & 1, 0) << "still waiting for the scene";
}

// The change is noticed by comparing coop_level_n with the number kept in vs_level_n. Scores,
// round, state, banner and laid pickups belong to the old instance and must go.
TEST_F(VsFrame, ANewLevelInstanceClearsTheMatch) {
    for (bool same_pickups : {false, true}) {
        SCOPED_TRACE(same_pickups);
        running(2);
        vs_score[0] = 2, vs_score[1] = 1;
        for (int32_t& s : mk_vs_ffa_score) s = 3;
        vs_npk_out = 5;
        std::strcpy(vs_text, "OLD");
        coop_level_n++;
        vs_npk = 9;
        // The pickup list carries a level number of its own. If it was already gathered for the
        // new instance its 9 entries stay; a list with the old number is emptied.
        vs_pk_level = same_pickups ? coop_level_n : coop_level_n - 1;
        hud_drawn(301);  // the set-up waits for the level's scene
        step(16);
        EXPECT_EQ(vs_level_n, static_cast<int32_t>(coop_level_n));
        EXPECT_EQ(vs_have, 0);
        EXPECT_EQ(vs_npk_out, 0);
        EXPECT_EQ(vs_npk, same_pickups ? 9 : 0);
        EXPECT_EQ(vs_pk_level, coop_level_n);
        EXPECT_EQ(vs_score[0] + vs_score[1], 0);
        for (int32_t s : mk_vs_ffa_score) EXPECT_EQ(s, 0);
        EXPECT_EQ(vs_round, 0);
        EXPECT_EQ(vs_state, 0);
        EXPECT_STREQ(vs_text, "");
    }
}

// --- the countdown ---------------------------------------------------------------------

TEST_F(VsFrame, TheCountdownShowsADigitASecondThenFight) {
    // Run once with the ring sound refused and once with it accepted, as that answer decides who
    // makes the tick.
    for (int ring : {0, 1}) {
        SCOPED_TRACE(ring);
        running(3);
        forget_calls();
        menu_sounds_->clear();
        seam.calls.clear();
        // An answer of 0 means that the sound did not play, and the menu's move sound ticks
        // instead. It is asked for at each of the three digits either way.
        seam.answer[VS_SOUND_RING] = ring;
        const uint32_t t0 = vs_t;
        std::vector<std::pair<uint32_t, std::string>> shown;
        std::string last = vs_text;
        LogLines log;
        // 205 steps of 20 ms reach 4100 ms, a little past the 4000 at which the fight starts. The
        // first step of 0 ms shows that nothing appears at the outset.
        for (int i = 0; i <= 205; i++) {
            step(i ? 20 : 0);
            // Only changes of the banner are kept, with their time, so a digit shown again in
            // later frames adds no entry.
            if (last != vs_text) shown.push_back({t() - t0, vs_text}), last = vs_text;
            if (vs_state == 0) break;
        }
        const std::vector<std::pair<uint32_t, std::string>> expect = {
            {1000, "3"}, {2000, "2"}, {3000, "1"}, {4000, "FIGHT!"}};
        EXPECT_EQ(shown, expect);
        EXPECT_EQ(vs_state, 0);
        // The round's clock starts at FIGHT! and not with the countdown; otherwise every round
        // would count 4 seconds too many.
        EXPECT_EQ(vs_round_t0, t0 + 4000);
        EXPECT_EQ(vs_banner_until, t0 + 4000 + 1200);
        EXPECT_EQ(menu_sounds_->moves(), ring ? 0 : 3);
        EXPECT_EQ(sounds(), std::vector<std::string>{"fight.wav"});
        EXPECT_EQ(seam.count(VS_SOUND_RING), 3);
        EXPECT_EQ(count_of(log.text(), "[VS] round pickups: "), 1u);
        coop_level_n++;  // the music again on the next pass
    }
}

// The digit comes from the elapsed time and not from a counter. A jump from 500 to 3000 ms goes
// straight to 1, and 3 and 2 are not made up for.
TEST_F(VsFrame, AGapInTheCountdownShowsOnlyTheCurrentDigit) {
    running(3);
    const uint32_t t0 = vs_t;
    step(500);
    EXPECT_STREQ(vs_text, "");
    LogLines log;
    step(2500);
    EXPECT_STREQ(vs_text, "1");
    // Each digit stands for its own second, so this one lasts until 4000, when FIGHT! replaces it.
    EXPECT_EQ(vs_banner_until, t0 + 3000 + 1000);
    // At 3500 ms the digit is still 1, so there must be no second log line and no second tick.
    step(500);
    EXPECT_EQ(log.text(), "[VS] 1\n");
    EXPECT_EQ(menu_sounds_->moves(), 1);
    EXPECT_EQ(vs_state, 3);
    // 3999 ms is still the countdown; the next millisecond starts the fight.
    step(499);
    EXPECT_EQ(vs_state, 3);
    step(1);
    EXPECT_EQ(vs_state, 0);
    // A new countdown (a new vs_t) shows its digits again.
    running(3);
    step(1000);
    EXPECT_STREQ(vs_text, "3");
}

TEST_F(VsFrame, PickupsAtFightUnlessShieldModeOrLaidAtTheStart) {
    struct Case {
        const char* mode;
        const char* at_start;
        size_t laid;
    };
    // Mode 1 lays none at FIGHT!, and neither does a match whose pickups were laid at the round's
    // start. Mode 2 shows that it is shield mode alone, not any mode, that leaves them out.
    const Case cases[] = {{nullptr, nullptr, 1}, {"1", nullptr, 0}, {nullptr, "1", 0}, {"2", nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mode ? c.mode : "-") << (c.at_start ? " PKATSTART" : ""));
        set_switch("MK_VS_MODE", c.mode);
        set_switch("MK_VS_PKATSTART", c.at_start);
        running(3);
        forget_calls();
        LogLines log;
        // A single step of 4000 ms goes past all the digits straight to FIGHT!, which is where the
        // pickups are laid.
        step(4000);
        EXPECT_EQ(vs_state, 0);
        EXPECT_EQ(count_of(log.text(), "[VS] round pickups: "), c.laid);
    }
}

// The start is tied to the level instance and not to the round: later rounds leave the track
// playing, and a new instance picks its own track again.
TEST_F(VsFrame, TheMusicStartsOnceALevelAtFight) {
    // Level 7 plays its own alternative track.
    running(3);
    {
        LogLines log;
        step(4000);
        EXPECT_TRUE(log.has("[VS] music: \"16H1ALT1\" started (level 7)\n")) << log.text();
    }
    ASSERT_EQ(music_start_->count(), 1u);
    const FakeCall& call = music_start_->calls[0];
    EXPECT_EQ(guest_text(call.arg(0)), "16H1ALT1");
    // The track's name is passed as a guest address, so it has to lie in guest memory. vs_music_g
    // keeps that buffer for the next start.
    EXPECT_EQ(call.arg(0), vs_music_g);
    EXPECT_EQ(call.arg(1), 1u);
    EXPECT_EQ(call.arg(2), 1u);
    EXPECT_EQ(call.arg(3), vavodo_bits(0.0f));
    // The next round's "FIGHT!" on the same level: no second start.
    running(3);
    step(4000);
    EXPECT_EQ(music_start_->count(), 1u);
    // A new level instance on another arena: again, into the same buffer.
    const uint32_t buffer = vs_music_g;
    wr32(kLevelWord, 11);
    coop_level_n++;
    // One frame before running(), so that vs_frame itself meets the new instance. running() copies
    // the level number and would hide the change.
    step();
    running(3);
    step(4000);
    ASSERT_EQ(music_start_->count(), 2u);
    EXPECT_EQ(music_start_->calls[1].arg(0), buffer);
    EXPECT_EQ(guest_text(buffer), "20Y1ALT1");
}

TEST_F(VsFrame, NoMusicWithoutATrackAnEngineOrWithTheSwitch) {
    struct Case {
        const char* name;
        uint32_t level;
        const char* musidx;  // with MK_VS_NOENEMIES, the row asked for
        bool engine, off;
        const char* line;
    };
    // The first three rows end in the same log line but for different reasons: no track for the
    // level, a row of -1 asked for, and no engine to play it. The switch is silent, as it stops
    // before anything is looked up.
    const Case cases[] = {
        {"a level without a track", 20, nullptr, true, false, "[VS] music: none for level 20\n"},
        {"no row", 7, "-1", true, false, "[VS] music: none for level 7\n"},
        {"no music engine", 7, nullptr, false, false, "[VS] music: none for level 7\n"},
        {"MK_VS_NOMUSIC", 7, nullptr, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kLevelWord, c.level);
        set_switch("MK_VS_NOENEMIES", c.musidx ? "1" : nullptr);
        set_switch("MK_VS_MUSIDX", c.musidx);
        if (!c.engine) wr32(kMusicEngineWord, 0);
        set_switch("MK_VS_NOMUSIC", c.off ? "1" : nullptr);
        coop_level_n++;
        step();
        running(3);
        LogLines log;
        step(4000);
        const std::string text = log.text();
        EXPECT_EQ(count_of(text, "[VS] music"), c.line[0] ? 1u : 0u) << text;
        if (c.line[0]) { EXPECT_TRUE(text.find(c.line) != std::string::npos) << text; }
        EXPECT_EQ(music_start_->count(), 0u);
        // No buffer is taken either when there is nothing to play.
        EXPECT_EQ(vs_music_g, 0u);
    }
}

// --- the round decisions ----------------------------------------------------------------

TEST_F(VsFrame, RoundDecisions) {
    // One row is one frame 700 ms into round 1. Down flags and falls are separate columns because
    // they are kept apart (coop_down and vs_fell), yet both must count as out of the round.
    struct Case {
        const char* name;
        const char* mode;  // MK_VS_MODE
        bool team, ffa;
        std::vector<int> downs;   // players down
        std::vector<int> fallen;  // players 1 and 2 fallen
        int carrier;
        int state;  // after the frame
        const char* banner;
        uint32_t banner_ms;
        int score0, score1, last_win, carrier_after;
        std::vector<std::string> cues;
    };
    const std::vector<std::string> win = {"round_win.wav"};
    // In shield mode a carrier who wins gets 2 points and keeps the shield; a win against the
    // carrier gives 1 and leaves it with nobody, -1. In free-for-all the last one standing wins,
    // and vs_last_win takes just players 1 and 2, so player 3's win leaves it at -1.
    const Case cases[] = {
        {"nobody down", nullptr, false, false, {}, {}, -1, 0, "", 0, 0, 0, -1, -1, {}},
        {"player 2 down", nullptr, false, false, {1}, {}, -1, 1, "PLAYER 1 WINS ROUND 1", 4000, 1, 0, 0, -1, win},
        {"player 1 fallen", nullptr, false, false, {}, {0}, -1, 1, "PLAYER 2 WINS ROUND 1", 4000, 0, 1, 1, -1, win},
        {"both duel players down", nullptr, false, false, {0, 1}, {}, -1, 1, "ROUND 1: A DRAW", 4000, 0, 0, -1, -1, {}},
        {"team: player 1 fallen, player 3 down", nullptr, true, false, {2}, {0}, -1, 1, "TEAM 2 WINS ROUND 1", 4000, 0,
         1, 1, -1, win},
        {"team: player 1 fallen, player 3 up", nullptr, true, false, {}, {0}, -1, 0, "", 0, 0, 0, -1, -1, {}},
        {"team: players 2 and 4 down", nullptr, true, false, {1, 3}, {}, -1, 1, "TEAM 1 WINS ROUND 1", 4000, 1, 0, 0,
         -1, win},
        {"free-for-all: everybody down", nullptr, false, true, {0, 1, 2, 3}, {}, -1, 1, "ROUND 1: A DRAW", 4000, 0, 0,
         -1, -1, {}},
        {"free-for-all: player 3 left", nullptr, false, true, {0, 1, 3}, {}, -1, 1, "PLAYER 3 WINS ROUND 1", 4000, 0, 0,
         -1, -1, win},
        {"free-for-all: player 2 left, player 1 fallen", nullptr, false, true, {2, 3}, {0}, -1, 1,
         "PLAYER 2 WINS ROUND 1", 4000, 0, 1, 1, -1, win},
        {"free-for-all: two left", nullptr, false, true, {0, 3}, {}, -1, 0, "", 0, 0, 0, -1, -1, {}},
        {"shield: the carrier wins", "1", false, false, {1}, {}, 0, 1, "PLAYER 1 +2   P1 2 - 0 P2", 3000, 2, 0, 0, 0,
         {}},
        {"shield: the carrier loses", "1", false, false, {1}, {}, 1, 1, "PLAYER 1 +1   P1 1 - 0 P2", 3000, 1, 0, 0, -1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_VS_MODE", c.mode);
        set_vs_team(c.team);
        set_vs_ffa(c.ffa);
        // No row scores more than 2, so a goal of 5 keeps a won round from ending the match and
        // changing the state, banner and cue.
        set_switch("MK_VS_GOAL", "5");
        // Planted after the mode is set and before running(), so that the sides are complete when
        // the frame judges the round.
        if (c.team || c.ffa) four_players();
        running();
        vs_text[0] = 0;
        vs_carrier = c.carrier;
        for (int p : c.downs) down(p);
        for (int p : c.fallen) vs_fell[p] = 1;
        forget_calls();
        step(700);
        EXPECT_EQ(vs_state, c.state);
        EXPECT_STREQ(vs_text, c.banner);
        if (c.banner_ms) { EXPECT_EQ(vs_banner_until, t() + c.banner_ms); }
        if (c.state == 1) { EXPECT_EQ(vs_t, t()); }
        // Free-for-all keeps its own scores, one for each player, so the two score columns are
        // read from there in those rows.
        const int32_t* scores = c.ffa ? mk_vs_ffa_score : vs_score;
        EXPECT_EQ(scores[0], c.score0);
        EXPECT_EQ(scores[1], c.score1);
        // Picks the row where player 3 is left: three down flags and no last winner. His point is
        // in entry 2, which the two score columns cannot show. The draw has four flags and does
        // not match.
        if (c.ffa && c.last_win < 0 && c.downs.size() == 3) { EXPECT_EQ(mk_vs_ffa_score[2], 1); }
        EXPECT_EQ(vs_last_win, c.last_win);
        EXPECT_EQ(vs_carrier, c.carrier_after);
        EXPECT_EQ(sounds(), c.cues);
        // The statistics: a won duel or team round only.
        const bool decided = !c.ffa && c.state == 1 && c.last_win >= 0;
        EXPECT_EQ(mk_vs_st[0].rounds_won + mk_vs_st[1].rounds_won, decided ? 1 : 0);
        if (decided) { EXPECT_EQ(mk_vs_st[c.last_win ^ 1].rounds_lost, 1); }
        // Everything back for the next case.
        for (int p = 0; p < 4; p++) down(p, 0);
        // The two extra characters are 0 until the first row with four players has run.
        for (uint32_t c : {p1_, p2_, extra_[1], extra_[2]})
            if (c) set_health(c, 2000);
        for (int32_t& f : vs_fell) f = 0;
        vs_score[0] = vs_score[1] = 0;
        for (int32_t& s : mk_vs_ffa_score) s = 0;
        std::memset(mk_vs_st, 0, sizeof mk_vs_st);
        vs_last_win = -1;
    }
}

// Between rounds the next round starts after 4 s, 3 s in shield mode, the
// round counter one on and its countdown begun.
TEST_F(VsFrame, TheNextRoundAfterFourSecondsThreeInShieldMode) {
    // The wait is as long as the round's banner, so the countdown begins just as the banner ends.
    // One millisecond earlier nothing has changed yet.
    for (const char* mode : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(mode ? "shield mode" : "a duel");
        set_switch("MK_VS_MODE", mode);
        const uint32_t wait = mode ? 3000 : 4000;
        running(1);
        step(wait - 1);
        EXPECT_EQ(vs_state, 1);
        EXPECT_EQ(vs_round, 1);
        step(1);
        EXPECT_EQ(vs_state, 3);
        EXPECT_EQ(vs_round, 2);
        // vs_t is set anew, so the countdown's digits are timed from here and not from the end of
        // the last round.
        EXPECT_EQ(vs_t, t());
    }
}

TEST_F(VsFrame, TheFreeForAllLogsEachRound) {
    set_vs_ffa(1);
    four_players();
    running();
    down(0), down(1), down(3);
    // A point total from earlier rounds, to show that the line prints running scores with this
    // round's winner already added: player 3 goes from 0 to 1.
    mk_vs_ffa_score[1] = 2;
    LogLines log;
    step(100);
    EXPECT_TRUE(log.has("[VS] free-for-all: round 1 to 3 -- P1 0 P2 2 P3 1 P4 0\n")) << log.text();
    // Now all four are down. The round is logged as going to 0, the number that stands for nobody,
    // and the scores stay as they were.
    down(2);
    // Back to the fight. The first step left the state at 1, where no round is decided.
    running();
    LogLines draw;
    step(100);
    EXPECT_TRUE(draw.has("[VS] free-for-all: round 1 to 0 -- P1 0 P2 2 P3 1 P4 0\n")) << draw.text();
}

TEST_F(VsFrame, TheFastestWinCountsFrom501Ms) {
    struct Case {
        uint32_t round_ms;
        int32_t before, after;
    };
    // A best time of 0 means none yet, so 501 replaces it, while otherwise the smaller time stays:
    // 600 beats 900 but not 300. A round of 500 ms is too short to count even when there is no
    // best time.
    const Case cases[] = {{500, 0, 0}, {501, 0, 501}, {600, 900, 600}, {600, 300, 300}, {501, 501, 501}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.round_ms);
        // Player 1 wins all five rounds and his score is not cleared in between, so the goal has
        // to lie above 5 to keep the match from ending.
        set_switch("MK_VS_GOAL", "9");
        running();
        mk_vs_st[0].fastest_win = c.before;
        down(1);
        step(c.round_ms);
        EXPECT_EQ(vs_state, 1);
        EXPECT_EQ(mk_vs_st[0].fastest_win, c.after);
        down(1, 0);
    }
}

// --- achievements -------------------------------------------------------------------------

TEST_F(VsFrame, AchievementsOfRoundsAndMatchesInOrder) {
    wr8(kHeroByte, 3);  // player 1 plays Borrik
    set_switch("MK_VS_GOAL", "3");
    // A round won, not the match.
    running();
    vs_score[0] = 1, vs_score[1] = 1;
    // Damage taken adds up over the match, and vs_taken0 holds its value at the round's start. The
    // round call therefore reports 350 - 100 = 250.
    vs_taken0[0] = 100;
    mk_vs_st[0].taken = 350;
    set_health(p1_, 1500);
    down(1);
    forget_calls();
    step(1234);
    // The scores call comes before the winner's point is added and still says 1, 1; the event
    // after it already says 2, 1. Moving the addition would change what both of them report.
    std::vector<std::string> expect = {
        "mk_ach_vs_round(0, 1500, 2000, 250)", "mk_ach_vs_scores(1, 1)", "mk_ach_vs_event(1, 0, 2, 1, null)",
        "mk_ach_vs_round_ex(0, 1234, 0)"};
    EXPECT_EQ(achievements(), expect);
    // The match won: player 2 takes his third round.
    down(1, 0);
    set_health(p2_, 2000);
    running();
    // Player 2 needs one more round to reach the goal of 3. The match calls follow the round's own
    // four calls, and their heroes are named winner first.
    vs_score[0] = 1, vs_score[1] = 2;
    down(0);
    forget_calls();
    step(2000);
    expect = {"mk_ach_vs_round(1, 2000, 2000, 0)",
              "mk_ach_vs_scores(1, 2)",
              "mk_ach_vs_event(1, 1, 1, 3, null)",
              "mk_ach_vs_round_ex(1, 2000, 0)",
              "mk_ach_vs_match(caldrin, 0)",
              "mk_ach_vs_event(5, 1, 7, 1, caldrin)",
              "mk_ach_vs_match_ex(1, caldrin, borrik, 3, 1, 0, 7)"};
    EXPECT_EQ(achievements(), expect);
    // A draw: the scores alone.
    down(1);
    // Player 1 is still down from the last round, so with player 2 down as well this is a draw,
    // and no call that needs a winner is made.
    running();
    forget_calls();
    step(100);
    EXPECT_EQ(achievements(), std::vector<std::string>{"mk_ach_vs_scores(1, 3)"});
}

TEST_F(VsFrame, AchievementsOfTeamAndFreeForAllMatches) {
    // With a goal of 1 a single round decides both matches of this test.
    set_switch("MK_VS_GOAL", "1");
    set_vs_team(1);
    four_players();
    running();
    down(1), down(3);
    forget_calls();
    step(800);
    // The same chain as in a duel, with mk_ach_tdm_match added between the match event and
    // mk_ach_vs_match_ex. The side's index, 0, takes the place of the player's.
    const std::vector<std::string> team = {"mk_ach_vs_round(0, 2000, 2000, 0)",
                                           "mk_ach_vs_scores(0, 0)",
                                           "mk_ach_vs_event(1, 0, 1, 0, null)",
                                           "mk_ach_vs_round_ex(0, 800, 0)",
                                           "mk_ach_vs_match(caldrin, 0)",
                                           "mk_ach_vs_event(5, 0, 7, 0, caldrin)",
                                           "mk_ach_tdm_match(0, 1)",
                                           "mk_ach_vs_match_ex(0, caldrin, caldrin, 1, 0, 0, 7)"};
    EXPECT_EQ(achievements(), team);
    EXPECT_STREQ(vs_text, "TEAM 1 WINS THE MATCH  1 - 0");

    set_vs_ffa(1);
    running();
    for (int p = 0; p < 4; p++) down(p, p != 2);
    // The others' preset scores, 2 and 4, are higher than player 3's, yet the match goes to him:
    // the round's winner is the one measured against the goal, and his 1 reaches it.
    mk_vs_ffa_score[0] = 2, mk_vs_ffa_score[3] = 4;
    mk_vs_kills[2] = 6;
    set_switch("MK_VS_GOAL", "1");
    forget_calls();
    LogLines log;
    step(100);
    EXPECT_EQ(achievements(), std::vector<std::string>{"mk_ach_ffa_match(2, 6, 6, 0, 4)"});
    EXPECT_EQ(vs_state, 2);
    EXPECT_EQ(mk_vs_res_win, 2);
    // The awards compare the two duel players or sides, so in free-for-all they are marked as
    // none.
    EXPECT_EQ(mk_vs_res_award[0][0], -1);
    EXPECT_EQ(mk_vs_res_award[1][0], -1);
    EXPECT_STREQ(vs_text, "PLAYER 3 WINS THE MATCH  (1)");
    EXPECT_EQ(vs_banner_until, t() + 1);
    EXPECT_EQ(sounds(), std::vector<std::string>{"match_win.wav"});
    EXPECT_EQ(count_of(log.text(), "[VS] results:"), 0u) << "no awards in free-for-all";
}

// --- the end of the match ---------------------------------------------------------------

TEST_F(VsFrame, TheMatchWonShowsTheResults) {
    // The results are picked and logged in both passes. What the switch changes is the banner:
    // 6000 ms without the results display, 1 ms with it, so the text does not lie over the
    // results.
    for (bool short_results : {false, true}) {
        SCOPED_TRACE(short_results);
        set_switch("MK_VS_NORESULTS", short_results ? "1" : nullptr);
        set_switch("MK_VS_GOAL", "3");
        running();
        vs_score[0] = 2, vs_score[1] = 1;
        down(1);
        forget_calls();
        // Set to no winner, so the 0 found afterwards was written by this frame.
        mk_vs_res_win = -1;
        LogLines log;
        step(900);
        EXPECT_EQ(vs_state, 2);
        EXPECT_EQ(vs_t, t());
        EXPECT_STREQ(vs_text, "PLAYER 1 WINS THE MATCH  3 - 1");
        EXPECT_EQ(vs_banner_until, t() + (short_results ? 6000 : 1));
        EXPECT_EQ(sounds(), std::vector<std::string>{"match_win.wav"});
        EXPECT_EQ(mk_vs_res_win, 0) << "the awards picked for player 1";
        EXPECT_EQ(count_of(log.text(), "[VS] results:"), 1u) << log.text();
        down(1, 0);
    }
}

TEST_F(VsFrame, TheEndOfTheMatchGoesBackOnce) {
    struct Case {
        const char* name;
        const char* noresults;
        const char* tomap;
        uint32_t results_ms, next_screen;
    };
    // The first two rows differ in how long the results stay, 11000 or 6000 ms, and the third in
    // the screen that the play screen is told to go to next, 1 in place of 4.
    const Case cases[] = {
        {"the Versus menu", nullptr, nullptr, 11000, 4},
        {"MK_VS_NORESULTS", "1", nullptr, 6000, 4},
        {"MK_VS_TOMAP", nullptr, "1", 11000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_VS_NORESULTS", c.noresults);
        set_switch("MK_VS_TOMAP", c.tomap);
        coop_level_n++;
        // The way back is taken once on a level instance. This frame meets the new instance and
        // makes the next row able to leave again.
        step();
        running(2);
        mk_vs_return = 0;
        // The play screen is wiped, so the words checked below were written in this row and are
        // not left from the one before.
        vavodo_fill(play_screen_, 0, 0x5000);
        // The fakes count on through all the rows, so each row compares with the count it started
        // from.
        const size_t stops = music_stop_->count(), steps = frame_step_->count();
        step(c.results_ms - 1);
        EXPECT_EQ(mk_vs_return, 0);
        LogLines log;
        step(1);
        EXPECT_EQ(log.text(), "[VS] the match is over: back to the Versus menu\n");
        EXPECT_EQ(mk_vs_return, 1);
        EXPECT_EQ(music_stop_->count(), stops + 1);
        EXPECT_EQ(frame_step_->count(), steps + 1);
        // The words that steer the play screen: 3 at +0x4DB8, 1.0 at +0x4DBC, and the next screen
        // at +4.
        EXPECT_EQ(rd32(play_screen_ + 0x4DB8), 3u);
        EXPECT_EQ(rdf(play_screen_ + 0x4DBC), 1.0f);
        EXPECT_EQ(rd32(play_screen_ + 4), c.next_screen);
        // The state stays 2: never again on this level instance.
        step(5000);
        EXPECT_EQ(vs_state, 2);
        EXPECT_EQ(music_stop_->count(), stops + 1);
        EXPECT_EQ(frame_step_->count(), steps + 1);
    }
}

// With the game's word at 0 there is no object to steer and the game's own stop calls are left out
// as well. The return flag is set all the same, so the menu is still reached.
TEST_F(VsFrame, WithoutAPlayScreenOnlyTheReturnIsSet) {
    wr32(kPlayScreenWord, 0);
    running(2);
    LogLines log;
    step(11000);
    EXPECT_TRUE(log.has("[VS] the match is over: back to the Versus menu\n"));
    EXPECT_EQ(mk_vs_return, 1);
    EXPECT_EQ(music_stop_->count() + frame_step_->count(), 0u);
}

// The game's play screen object lies in the image's data: it is steered
// there as in guest RAM; one whose last word lies past the mapped memory is
// not.
TEST_F(VsFrame, TheEndOfTheMatchSteersThePlayScreenWhereverItLies) {
    // The size ends just after the float at +0x4DBC, the last word written, so an object fits when
    // that word is mapped.
    constexpr uint32_t kImageScreen = 0x004B0EE0, kScreenBytes = 0x4DC0;
    // Looks for the end of guest RAM from the top down in steps of 0x10000, stopping when the word
    // just below is mapped. The cases then sit exactly at the edge however much is mapped.
    uint32_t ram_end = 0x88000000;
    while (ram_end > 0x80000000 && !xbox_IsMappedWord(ram_end - 4)) ram_end -= 0x10000;
    ASSERT_GT(ram_end, 0x80000000u);
    struct Case {
        const char* name;
        uint32_t object;
        bool steered;
    };
    // At ram_end - 0x4DC0 the last word lies at ram_end - 4, the last one mapped. Four bytes
    // higher it lies at ram_end itself, and the object must be left alone although its start is
    // mapped.
    const Case cases[] = {{"in guest RAM", play_screen_, true},
                          {"in the image's data", kImageScreen, true},
                          {"its last word the last mapped", ram_end - kScreenBytes, true},
                          {"its last word past the mapped memory", ram_end - kScreenBytes + 4, false},
                          {"below 0x10000", 0x0000F000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kPlayScreenWord, c.object);
        // Only an object that will be steered is wiped; filling the others would write to memory
        // that is not there.
        if (c.steered) vavodo_fill(c.object, 0, kScreenBytes);
        coop_level_n++;
        step();
        running(2);
        mk_vs_return = 0;
        const size_t stops = music_stop_->count();
        step(11000);
        EXPECT_EQ(mk_vs_return, 1);
        EXPECT_EQ(music_stop_->count(), stops + (c.steered ? 1 : 0));
        if (c.steered) {
            EXPECT_EQ(rd32(c.object + 0x4DB8), 3u);
            EXPECT_EQ(rdf(c.object + 0x4DBC), 1.0f);
            EXPECT_EQ(rd32(c.object + 4), 4u);
        }
    }
    wr32(kPlayScreenWord, play_screen_);
}

// With the switch the same 11000 ms lead to a new match in place of the menu. Scores, statistics
// and the shield's carrier start afresh, while the return flag, the music and the play screen's
// way out stay untouched.
TEST_F(VsFrame, LoopStartsANewMatch) {
    set_switch("MK_VS_LOOP", "1");
    running(2);
    vs_score[0] = 3, vs_score[1] = 1;
    vs_round = 4;
    vs_carrier = 1;
    mk_vs_st[0].hits = 7;
    step(10999);
    EXPECT_EQ(vs_score[0], 3);
    LogLines log;
    step(1);
    EXPECT_TRUE(log.has("[VS] a new match\n")) << log.text();
    EXPECT_EQ(vs_score[0] + vs_score[1], 0);
    EXPECT_EQ(mk_vs_st[0].hits, 0);
    EXPECT_EQ(vs_carrier, -1);
    EXPECT_EQ(mk_vs_return, 0);
    EXPECT_EQ(music_stop_->count(), 0u);
}

// The level end state is a method of the object at the game's word: set
// only when that word is an object; the rest of the end is the same.
TEST_F(VsFrame, TheEndCodeIsSetOnlyOnAnObject) {
    // The word holds the address of an object, and the end code goes to that object at +0x4808.
    // The 0x5000 bytes planted below reach past that offset.
    constexpr uint32_t kEndStateWord = 0x008D2484, kEndState = 0x4808;
    set_switch("MK_VS_ENDCODE", "5");
    const uint32_t manager = guest_ram(0x5000);
    struct Case {
        const char* name;
        uint32_t word;
        bool set;
    };
    // 0x1234 is nonzero but no object's address, so the word needs a range check and not just a
    // test for null.
    const Case cases[] = {{"no object", 0, false}, {"below guest RAM", 0x00001234, false}, {"an object", manager, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kEndStateWord, c.word);
        wr32(manager + kEndState, 0);
        coop_level_n++;
        step();
        running(2);
        mk_vs_return = 0;
        step(11000);
        EXPECT_EQ(mk_vs_return, 1);
        EXPECT_EQ(rd32(manager + kEndState), c.set ? 5u : 0u);
        // The way back to the menu does not depend on the end state object: the play screen gets
        // its next screen in all three rows.
        EXPECT_EQ(rd32(play_screen_ + 4), 4u);
    }
    // Cleared because the object was planted for this test, and the word would go on pointing at
    // it.
    wr32(kEndStateWord, 0);
}

}  // namespace VAVODO_TEST_FILE
