// Versus functions that only versus calls and whose rules come later: empty
// bodies until then, each recording its calls for the tests. The steps of
// the versus frame among them note their names in the order they ran; the
// sounds note themselves with their arguments; the answers are a test's.
#pragma once
#include <cstdint>

// The frame's opening steps (run inside the main gate, in the frame's order).
void vs_controls_unlock();
void vs_gate_opening();
void vs_jiggle();
void vs_model_centring();
void vs_unstick();
void vs_pushloop_frame();
void vs_turnfix_frame();
void vs_held_watch();
void vs_cinder_walk();
void vs_port_hold();
void vs_open_seams();

// The running match's steps.
void vs_foes_frame();
// The test and diagnostic switches that sit at `step` of the frame (8, 11, 17, 19, 22).
void vs_test_switches(int step);
void vs_shots_due();
void vs_swings_due();
void vs_bombs_frame();
void vs_foes_hit_frame();
void vs_shield_hunt();
void vs_pickups_frame();
// This round's pickups, laid at "FIGHT!".
void vs_round_pickups();

// The match's two awards for the winning side w; also sets mk_vs_res_win.
void vs_pick_awards(int w);
// The versus music track for the game's stream `name`, null none.
const char* mk_vs_music_track_for_stream(const char* name);
// The level code of level number 0 to 13 ("00HALV1" ...), null for any other.
const char* vs_level_code(int level);

constexpr int kVsLaterNotes = 96;
struct vs_later_record {
    // The steps and sounds in the order they were called, as text
    // ("vs_test_switches(8)", "mk_vs_play_mode_wav(fight.wav, 1.00)"); the
    // first kVsLaterNotes kept, the rest only counted.
    int n;
    char notes[kVsLaterNotes][64];
    int awards, award_winner;  // vs_pick_awards's calls and its last argument
    // What the stand-ins answer.
    const char* music_track;    // mk_vs_music_track_for_stream
};
extern vs_later_record g_vs_later;
