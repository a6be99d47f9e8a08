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


// Their bodies come with "Versus 6" (level enemies, explosive props, the
// shield hunt and the frame's test switches).
void vs_foes_frame() { note("vs_foes_frame"); }
void vs_test_switches(int step) { note("vs_test_switches(%d)", step); }
void vs_bombs_frame() { note("vs_bombs_frame"); }
void vs_foes_hit_frame() { note("vs_foes_hit_frame"); }
void vs_shield_hunt() { note("vs_shield_hunt"); }

// Their bodies come with "Versus 4" (cues and voices).
void mk_vs_play_wav(const char* name, float volume) {
    note("mk_vs_play_wav(%s, %.2f)", text_or_null(name), static_cast<double>(volume));
}
void mk_vs_play_mode_wav(const char* name, float volume) {
    note("mk_vs_play_mode_wav(%s, %.2f)", text_or_null(name), static_cast<double>(volume));
}
int mk_vs_play_ring() {
    note("mk_vs_play_ring");
    return g_vs_later.ring;
}
int mk_vs_voice(const char* skin, int slot, float volume) {
    note("mk_vs_voice(%s, %d, %.2f)", text_or_null(skin), slot, static_cast<double>(volume));
    return g_vs_later.voice;
}
