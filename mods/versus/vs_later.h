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
void vs_bombs_frame();
void vs_foes_hit_frame();
void vs_shield_hunt();

// The versus cue files: a cue at `volume` (1.0 as recorded), the troll
// battle's own form of it, and the Options ring (1 played, 0 not available).
void mk_vs_play_wav(const char* name, float volume);
void mk_vs_play_mode_wav(const char* name, float volume);
int mk_vs_play_ring();
// A hero's voice line `slot` in skin `skin`: 1 when it plays.
int mk_vs_voice(const char* skin, int slot, float volume);

constexpr int kVsLaterNotes = 96;
struct vs_later_record {
    // The steps and sounds in the order they were called, as text
    // ("vs_test_switches(8)", "mk_vs_play_mode_wav(fight.wav, 1.00)"); the
    // first kVsLaterNotes kept, the rest only counted.
    int n;
    char notes[kVsLaterNotes][64];
    // What the stand-ins answer.
    int ring;                   // mk_vs_play_ring
    int voice;                  // mk_vs_voice
};
extern vs_later_record g_vs_later;
