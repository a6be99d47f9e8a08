// The per-frame driver of a versus match: the versus rules in their fixed
// order on top of the game, the countdown and "FIGHT!", the round decisions
// of free-for-all and of duels and teams, the wait between rounds and the
// end of the match. Runs in the co-op step with player 2's slot live.
#include "mods/versus/vs_frame.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/file_services.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/hook_calls.h"
#include "mods/menus/achievement_triggers.h"
#include "mods/menus/coop_settings.h"
#include "mods/menus/option_input.h"
#include "mods/net/lockstep.h"
#include "mods/versus/vs_aim.h"
#include "mods/versus/vs_awards.h"
#include "mods/versus/vs_bombs.h"
#include "mods/versus/vs_bounds.h"
#include "mods/versus/vs_cues.h"
#include "mods/versus/vs_cinder.h"
#include "mods/versus/vs_downs.h"
#include "mods/versus/vs_edge.h"
#include "mods/versus/vs_enemies.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_judge.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_music.h"
#include "mods/versus/vs_opening.h"
#include "mods/versus/vs_pushloop.h"
#include "mods/versus/vs_pickups.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_seams.h"
#include "mods/versus/vs_setup.h"
#include "mods/versus/vs_shield_hunt.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_stuck.h"
#include "mods/versus/vs_sylvar.h"
#include "mods/versus/vs_voices.h"
#include "mods/versus/vs_tests.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"
#include "runtime/vavodo.h"

namespace {

// The game's words.
constexpr uint32_t kLevelWord = 0x001BB2A4;        // the level number
constexpr uint32_t kPlayScreenWord = 0x004AD054;   // the play screen object, after the screen number
constexpr uint32_t kMusicEngineWord = 0x0043BCF8;  // the music engine object while it is up
constexpr uint32_t kEndStateWord = 0x008D2484;     // the object the level's end state is set on
// The play screen object's words a finished match writes.
constexpr uint32_t kNextScreen = 0x4, kLeaveMode = 0x4DB8, kLeaveFade = 0x4DBC, kPlayScreenBytes = 0x4DC0;
constexpr uint32_t kScreenVersusMenu = 4, kScreenMap = 1, kLeaveModeEnd = 3;
// The end-state setter writes its word at +0x4808 of its object.
constexpr uint32_t kEndStateBytes = 0x480C;

// The game's routines.
constexpr uint32_t kMusicStart = 0x000C31C0, kMusicStop = 0x000C3030, kFrameStep = 0x000E35F0,
                   kSetEndState = 0x000F1230;

// Characters' fields.
constexpr uint32_t kHealth = 0x2FC, kMaxHealth = 0x300;

// Times.
constexpr uint32_t kCountdownMs = 4000, kDigitMs = 1000, kFightBannerMs = 1200;
// A won round's banner lasts as long as the wait it covers: 4000 ms in the plain modes, 3000 ms in
// shield mode. Change the pair together, or the text runs into the next round or leaves a gap
// before it.
constexpr uint32_t kBetweenRoundsMs = 4000, kBetweenRoundsShieldMs = 3000, kRoundBannerMs = 4000,
                   kShieldBannerMs = 3000;
constexpr uint32_t kResultsMs = 11000, kResultsShortMs = 6000;
// A round won in 500 ms or less is not entered as a player's fastest win.
constexpr uint32_t kFastestFromMs = 501;

// Room for 63 characters of the track name and the closing zero.
constexpr uint32_t kMusicNameBytes = 64;

// The driver's step memories.
struct countdown_memory {
    uint32_t t;  // the vs_t the shown second belongs to
    int shown;   // the last whole second shown, 0 none
};
// Keyed by vs_t, so a new countdown is recognised by its new start time and no one has to clear
// this between rounds.
countdown_memory s_countdown;  // not per player
// A latch that opens again by itself: it holds the level instance it was used in, so entering
// another instance allows the action once more without a reset.
struct once_per_level {
    bool done;
    uint32_t level;  // the level instance it was done in
};
once_per_level s_music_done;   // not per player
once_per_level s_return_done;  // not per player
// Allocated once and then reused for the tracks of later levels; nothing here frees it.
uint32_t s_music_name;         // not per player: the guest buffer of the track name, 0 before it is made

bool set(const char* name) { return mk_getenv(name) != nullptr; }
// Guest addresses below 0x10000, zero among them, count as no object. Check this before reading a
// character's fields.
bool present(uint32_t c) { return c >= 0x10000u; }

// Asking also spends the latch: the first call in a level instance returns true, and later calls
// there return false, whether or not the caller went on to do its work.
bool once(once_per_level& o) {
    if (o.done && o.level == coop_level_n) return false;
    o.done = true;
    o.level = coop_level_n;
    return true;
}

uint32_t level_number() { return rd32(kLevelWord); }

// A banner from a format (vs_say cuts it to the banner's length).
void say(uint32_t ms, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(uint32_t ms, const char* format, ...) {
    char text[96];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    vs_say(text, ms);
}

// With the results in use the match banner gets 1 ms and is practically unseen. Under
// MK_VS_NORESULTS it stays for 6000 ms, the same time end_of_match then waits.
uint32_t match_banner_ms() { return set("MK_VS_NORESULTS") ? kResultsShortMs : 1; }

// --- 1 and 2: the movie hook and a new level instance --------------------------------

void new_level_instance() {
    // Compares the level instance, not the level number, so loading the same level again also
    // starts from a clean score.
    if (static_cast<uint32_t>(vs_level_n) == coop_level_n) return;
    vs_level_n = static_cast<int32_t>(coop_level_n);
    // Clearing bit 0 sends vs_frame into vs_match_setup before any of the match rules run again.
    vs_have = 0;
    vs_npk_out = 0;
    // Pickups already noted for this very instance are kept; a list that belongs to another
    // instance is dropped.
    if (vs_pk_level != coop_level_n) {
        vs_npk = 0;
        vs_pk_level = coop_level_n;
    }
    vs_score[0] = vs_score[1] = 0;
    for (int32_t& s : mk_vs_ffa_score) s = 0;
    vs_round = 0;
    vs_state = 0;
    vs_text[0] = 0;
}

// --- 3: the arena rules inside the main gate ----------------------------------------

bool main_gate() { return present(coop_first_char) && present(coop_p2) && coop_p2_t0 != 0; }

// Runs on each frame past the main gate, even before the match is set up, during the countdown and
// between rounds. A rule that needs a finished setup or a running round belongs further down in
// vs_frame.
void arena_rules() {
    vs_restart_requests();
    vs_targets();
    vs_gate_opening();  // the record, glides, gains, guards, voice tests, music watch
    vs_leash();
    vs_jiggle();
    vs_model_centring();
    vs_edge_guard();
    vs_unstick();
    vs_pushloop_frame();
    vs_turnfix_frame();
    vs_held_watch();
    vs_cinder_walk();
    vs_port_hold();
    vs_open_seams();
    vs_gates();
}

// --- 21: the countdown and "FIGHT!" ---------------------------------------------------

void music_start() {
    // The latch is tested first, so it is spent even when the music is switched off, no track is
    // found or the buffer cannot be had. The next try comes with the next level instance.
    if (!once(s_music_done) || set("MK_VS_NOMUSIC")) return;
    const char* track = mk_vs_music_track_for_stream("0ALT");
    if (!track || !track[0] || !present(rd32(kMusicEngineWord))) {
        mk_dbg("[VS] music: none for level %u\n", level_number());
        return;
    }
    // The game's routine takes the name by guest address, so a host string will not do and the
    // text is copied into guest memory.
    if (!s_music_name) s_music_name = xbox_ContiguousAlloc(kMusicNameBytes, 16);
    if (!s_music_name) return;
    uint32_t i = 0;
    // Stops at 63 characters at most, which leaves i on the place of the closing zero, both here
    // and in the host copy made for the log below.
    for (; i < kMusicNameBytes - 1 && track[i]; i++) wr8(s_music_name + i, static_cast<uint8_t>(track[i]));
    wr8(s_music_name + i, 0);
    vs_music_g = s_music_name;
    hook_call_guest(kMusicStart, kHostCallReturn, 0, {s_music_name, 1, 1, vavodo_bits(0.0f)});
    char name[kMusicNameBytes];
    std::memcpy(name, track, i);
    name[i] = 0;
    mk_dbg("[VS] music: \"%s\" started (level %u)\n", name, level_number());
}

// 1 while the countdown holds the frame.
bool countdown(uint32_t now) {
    // The states that vs_frame steers by: 0 a round is being fought, 1 the wait after a round, 2
    // the match is over, 3 the countdown.
    if (vs_state != 3) return false;
    // A changed vs_t means another countdown, so the last shown digit is forgotten and the 3
    // appears again.
    if (s_countdown.t != vs_t) s_countdown = {vs_t, 0};
    // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps round.
    const uint32_t e = now - vs_t;
    if (e >= kDigitMs && e < kCountdownMs) {
        // The first second shows nothing. At e = 1000 the second is 1 and the banner reads 3, at
        // 2000 it reads 2, and from 3000 to 3999 it reads 1. The sound plays once per digit
        // because the shown second is remembered.
        const int second = static_cast<int>(e / kDigitMs);
        if (second != s_countdown.shown) {
            s_countdown.shown = second;
            say(kDigitMs, "%d", 4 - second);
            if (!mk_vs_play_ring()) mk_opt_move_sound();
        }
        return true;
    }
    if (e < kCountdownMs) return true;
    vs_state = 0;
    if (!vs_shield_mode() && !set("MK_VS_PKATSTART")) vs_round_pickups();
    // Round time counts from here, so the countdown is not part of a fastest win.
    vs_round_t0 = now;
    vs_say("FIGHT!", kFightBannerMs);
    mk_vs_play_mode_wav("fight.wav", 1.0f);
    music_start();
    // The frame that says FIGHT! is still held; the first round decision can come on the next one.
    return true;
}

// --- 23: free-for-all ------------------------------------------------------------------

bool ffa_alive(int p) {
    // The fall marks in vs_fell are consulted for players 1 and 2 only. Players 3 and 4 are judged
    // by their down state alone, and a player without a character is not alive.
    if (!present(coop_hero_n(p)) || coop_hero_down_n(p)) return false;
    return p >= 2 || !vs_fell[p];
}

void ffa_decision(uint32_t now) {
    // w ends as the last living player found, so it names a winner only when alive is exactly 1;
    // with nobody left it stays -1.
    int alive = 0, w = -1;
    for (int p = 0; p < 4; p++)
        if (ffa_alive(p)) alive++, w = p;
    if (alive > 1) return;
    vs_state = 1;
    vs_t = now;
    if (alive == 0) {
        vs_last_win = -1;
        say(kRoundBannerMs, "ROUND %d: A DRAW", vs_round);
    } else {
        const int score = ++mk_vs_ffa_score[w];
        // Only 0 or 1 is kept as the last winner. A round won by player 3 or 4 stores -1, just as
        // a draw does.
        vs_last_win = w < 2 ? w : -1;
        if (score < vs_goal()) {
            say(kRoundBannerMs, "PLAYER %d WINS ROUND %d", w + 1, vs_round);
            mk_vs_play_mode_wav("round_win.wav", 1.0f);
        } else {
            // Replaces the 1 set above, so between_rounds does not start another round after the
            // deciding one. vs_t stays, and end_of_match counts from it.
            vs_state = 2;
            mk_vs_res_win = w;
            mk_vs_res_award[0][0] = mk_vs_res_award[1][0] = -1;
            int others = 0, players = 0;
            for (int p = 0; p < 4; p++) {
                // Adds up the rounds the others won: with scores 5, 2, 1 and 0 and player 1 as
                // winner, others is 3.
                if (p != w) others += mk_vs_ffa_score[p];
                if (present(coop_hero_n(p))) players++;
            }
            mk_ach_ffa_match(w, others, mk_vs_kills[w], mk_vs_troll_mode(), players);
            say(match_banner_ms(), "PLAYER %d WINS THE MATCH  (%d)", w + 1, score);
            mk_vs_play_mode_wav("match_win.wav", 1.0f);
        }
    }
    mk_dbg("[VS] free-for-all: round %d to %d -- P1 %d P2 %d P3 %d P4 %d\n", vs_round, alive ? w + 1 : 0,
           mk_vs_ffa_score[0], mk_vs_ffa_score[1], mk_vs_ffa_score[2], mk_vs_ffa_score[3]);
}

// --- 25: duels and teams --------------------------------------------------------------

bool side_lost(int side, bool team) {
    // In a duel, being down or having fallen loses the side at once. In teams side 0 is players 1
    // and 3 and side 1 is players 2 and 4, and a fallen first player loses the side only when his
    // partner is down too.
    if (!team) return coop_down[side] != 0 || vs_fell[side] != 0;
    if (vs_side_down(side)) return true;
    return vs_fell[side] != 0 && coop_hero_down_n(side + 2) != 0;
}

// Called by duel_decision after the deciding points and round counts are entered, so the scores,
// the banner and the awards already include the last round. It turns state 1 into 2 but leaves
// vs_t alone.
void match_won(int w, bool team) {
    const int l = w ^ 1;
    const int level = static_cast<int>(level_number());
    const int troll = mk_vs_troll_mode();
    mk_ach_vs_match(vs_skin_name(w), vs_shield_mode());
    mk_ach_vs_event(5, w, level, vs_score[l], vs_skin_name(w));
    if (team) mk_ach_tdm_match(w, present(coop_hero_n(w + 2)) ? 1 : 0);
    mk_ach_vs_match_ex(w, vs_skin_name(w), vs_skin_name(l), vs_goal(), vs_score[l], troll, level);
    mk_vs_play_mode_wav("match_win.wav", 1.0f);
    vs_state = 2;
    say(match_banner_ms(), "%s %d WINS THE MATCH  %d - %d", team ? "TEAM" : "PLAYER", w + 1, vs_score[w], vs_score[l]);
    vs_pick_awards(w);
}

void duel_decision(uint32_t now) {
    const bool team = mk_vs_tdm() != 0;
    const bool lost[2] = {side_lost(0, team), side_lost(1, team)};
    if (!lost[0] && !lost[1]) return;
    // Both sides lost in the same frame: nobody scores, and the shield carrier stays as he was.
    if (lost[0] && lost[1]) {
        mk_ach_vs_scores(vs_score[0], vs_score[1]);
        vs_last_win = -1;
        vs_state = 1;
        vs_t = now;
        say(kRoundBannerMs, "ROUND %d: A DRAW", vs_round);
        return;
    }
    const int w = lost[0] ? 1 : 0, l = w ^ 1;
    const bool shield = vs_shield_mode() != 0;
    int points = 1;
    // In shield mode a winner who carries the shield earns 2 points instead of 1, and a carrier
    // who loses gives the shield up.
    if (shield) {
        if (vs_carrier == w) points = 2;
        if (vs_carrier == l) vs_carrier = -1;
    }
    const uint32_t winner = coop_hero_n(w);
    // A winner without a character reports health 0; reading through a missing address is avoided.
    const int32_t health = present(winner) ? static_cast<int32_t>(rd32(winner + kHealth)) : 0;
    const int32_t max_health = present(winner) ? static_cast<int32_t>(rd32(winner + kMaxHealth)) : 0;
    mk_ach_vs_round(w, health, max_health, mk_vs_st[w].taken - vs_taken0[w]);
    // Takes the scores as they stood before this round's points, while the event below takes them
    // afterwards. Keep this call above the addition.
    mk_ach_vs_scores(vs_score[0], vs_score[1]);
    vs_score[w] += points;
    mk_vs_st[w].rounds_won++;
    mk_vs_st[l].rounds_lost++;
    mk_ach_vs_event(1, w, vs_score[0], vs_score[1], nullptr);
    const uint32_t round_ms = now - vs_round_t0;
    mk_ach_vs_round_ex(w, round_ms, mk_vs_troll_mode());
    int32_t& fastest = mk_vs_st[w].fastest_win;
    // Zero means no fastest win yet. With 9000 stored, a round of 7200 ms replaces it, one of 9500
    // does not, and one of 400 is ignored.
    if (round_ms >= kFastestFromMs && (fastest == 0 || static_cast<uint32_t>(fastest) > round_ms))
        fastest = static_cast<int32_t>(round_ms);
    vs_last_win = w;
    vs_state = 1;
    vs_t = now;
    if (vs_score[w] >= vs_goal()) return match_won(w, team);
    if (shield) {
        say(kShieldBannerMs, "PLAYER %d +%d   P1 %d - %d P2", w + 1, points, vs_score[0], vs_score[1]);
        return;
    }
    say(kRoundBannerMs, "%s %d WINS ROUND %d", team ? "TEAM" : "PLAYER", w + 1, vs_round);
    mk_vs_play_mode_wav("round_win.wav", 1.0f);
}

// --- 24 and 26: between rounds and the end of the match -----------------------------

void between_rounds(uint32_t now) {
    const uint32_t wait = vs_shield_mode() ? kBetweenRoundsShieldMs : kBetweenRoundsMs;
    // Called each frame while the state is 1; vs_t is the moment the round was decided.
    if (now - vs_t >= wait) vs_round_start();
}

void end_of_match(uint32_t now) {
    const uint32_t results = set("MK_VS_NORESULTS") ? kResultsShortMs : kResultsMs;
    if (now - vs_t < results) return;
    if (set("MK_VS_LOOP")) {
        vs_score[0] = vs_score[1] = 0;
        vs_round = 0;
        std::memset(mk_vs_st, 0, sizeof mk_vs_st);
        vs_carrier = -1;
        mk_dbg("[VS] a new match\n");
        vs_round_start();
        return;
    }
    // The state stays 2 after the match, so this point is reached on every later frame; the latch
    // lets the way out run once per level instance.
    if (!once(s_return_done)) return;
    mk_vs_return = 1;
    mk_dbg("[VS] the match is over: back to the Versus menu\n");
    // The game keeps its screen objects in the image's data, not in its
    // heap: any object whose words are there is steered.
    const uint32_t s = rd32(kPlayScreenWord);
    // The whole object up to 0x4DC0 must be mapped, because the fade written below fills its last
    // four bytes.
    if (guest_range_mapped(s, kPlayScreenBytes)) {
        hook_call_guest(kMusicStop, kHostCallReturn, 0, {});
        hook_call_guest(kFrameStep, kHostCallReturn, 0, {});
        wr32(s + kLeaveMode, kLeaveModeEnd);
        wrf(s + kLeaveFade, 1.0f);
        wr32(s + kNextScreen, set("MK_VS_TOMAP") ? kScreenMap : kScreenVersusMenu);
    }
    // The end-state setter is a method: only on an object that is there.
    if (const char* code = mk_getenv("MK_VS_ENDCODE")) {
        const uint32_t target = rd32(kEndStateWord);
        if (guest_range_mapped(target, kEndStateBytes))
            hook_call_guest(kSetEndState, kHostCallReturn, target, {static_cast<uint32_t>(std::atoi(code))});
    }
}

}  // namespace

// The numbers at the right are the steps of the fixed order, and vs_test_switches is given the
// number of the step it stands at. A call added between them must respect the early returns: the
// main gate, the setup, the countdown and then one decision per frame.
void vs_frame() {
    vavodo_hook_set(xbox_movie_skip_cb, &vs_skip_movies);
    const uint32_t now = coop_now();
    new_level_instance();

    // Stands before the main gate, so it also runs while player 1 or player 2 has no character.
    vs_controls_unlock();
    if (!main_gate()) return;
    mk_vs_played = 1;
    arena_rules();

    vs_camera();
    // The frame that does the setup does nothing further; the match rules begin once bit 0 of
    // vs_have is set.
    if (!(vs_have & 1)) {
        vs_match_setup();
        return;
    }

    vs_foes_frame();                 // 6
    vs_down_mark();                  // 7
    vs_test_switches(8);             // 8
    vs_down_voices();                // 9
    coop_down_pose(now);
    mk_vs_sylvar_hands();
    vs_flee();
    if (!set("MK_VS_KEEPSECTORS")) coop_all_sectors();  // 10
    vs_test_switches(11);            // 11
    vs_health_cap();                 // 12
    vs_get_up();                     // 13
    vs_kills_frame();                // 14
    vs_board_frame();
    vs_shots_due();                  // 15
    vs_swings_due();
    vs_bombs_frame();                // 16
    vs_test_switches(17);            // 17
    vs_foes_hit_frame();
    // Pickups and the shield hunt rest during the countdown, between rounds and after the match.
    if (vs_state == 0) {             // 18
        if (vs_shield_mode())
            vs_shield_hunt();
        else
            vs_pickups_frame();
    }
    vs_test_switches(19);            // 19
    vs_late_starts();                // 20
    if (countdown(now)) return;      // 21
    vs_test_switches(22);            // 22
    // One branch at most runs per frame. A decision that moves the state to 1 or 2 is followed up
    // on the next frame.
    const bool ffa = mk_vs_ffa() != 0;
    if (vs_state == 0 && ffa) return ffa_decision(now);   // 23
    if (vs_state == 1) return between_rounds(now);        // 24
    if (vs_state == 0 && !ffa) return duel_decision(now); // 25
    if (vs_state == 2) end_of_match(now);                 // 26
}

// The name buffer is forgotten, not freed, so the next music start allocates a new one.
void vs_frame_reset_for_tests() {
    s_countdown = {};
    s_music_done = {};
    s_return_done = {};
    s_music_name = 0;
}
