// Versus functions whose rules come later: empty bodies that record their calls.
#include "mods/versus/vs_later.h"

#include <cstdarg>
#include <cstdio>

vs_later_record g_vs_later;  // not per player

namespace {

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
    vs_later_record& r = g_vs_later;
    if (r.n < kVsLaterNotes) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(r.notes[r.n], sizeof r.notes[r.n], format, args);
        va_end(args);
    }
    r.n++;
}

const char* text_or_null(const char* text) { return text ? text : "null"; }

}  // namespace

// Their bodies come with "Versus 5" (held and stuck players, the push-loop
// watch, the Mount Cinder carry, pathmap seams, the frame's opening steps).
void vs_controls_unlock() { note("vs_controls_unlock"); }
void vs_gate_opening() { note("vs_gate_opening"); }
void vs_jiggle() { note("vs_jiggle"); }
void vs_model_centring() { note("vs_model_centring"); }
void vs_unstick() { note("vs_unstick"); }
void vs_pushloop_frame() { note("vs_pushloop_frame"); }
void vs_turnfix_frame() { note("vs_turnfix_frame"); }
void vs_held_watch() { note("vs_held_watch"); }
void vs_cinder_walk() { note("vs_cinder_walk"); }
void vs_port_hold() { note("vs_port_hold"); }
void vs_open_seams() { note("vs_open_seams"); }

// Their bodies come with "Versus 3" (the hit rules: shots, swings and the
// Sylvar's hands).
void vs_shots_due() { note("vs_shots_due"); }
void vs_swings_due() { note("vs_swings_due"); }

// Their bodies come with "Versus 6" (level enemies, explosive props, the
// shield hunt, pickups and the frame's test switches).
void vs_foes_frame() { note("vs_foes_frame"); }
void vs_test_switches(int step) { note("vs_test_switches(%d)", step); }
void vs_bombs_frame() { note("vs_bombs_frame"); }
void vs_foes_hit_frame() { note("vs_foes_hit_frame"); }
void vs_shield_hunt() { note("vs_shield_hunt"); }
void vs_pickups_frame() { note("vs_pickups_frame"); }
void vs_round_pickups() { note("vs_round_pickups"); }

// Their bodies come with "Versus 4" (awards, cues, music and voices).
void vs_pick_awards(int w) {
    g_vs_later.awards++;
    g_vs_later.award_winner = w;
    note("vs_pick_awards(%d)", w);
}
const char* mk_vs_music_track_for_stream(const char* name) {
    note("mk_vs_music_track_for_stream(%s)", text_or_null(name));
    return g_vs_later.music_track;
}
const char* vs_level_code(int level) {
    static const char* const kCodes[14] = {"00HALV1", "01CROW1", "02GATE2", "04HOLLI1", "13VARN1",
                                           "14THIC2", "16HARRO2", "16HARRO1", "16HARRO3", "17TOP1",
                                           "18HOLE1", "20YARD1", "21OBSI1", "21OBSI2"};
    return level >= 0 && level < 14 ? kCodes[level] : nullptr;
}
