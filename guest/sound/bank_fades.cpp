// A bank's fades, stepped every frame, and its volumes pushed to its audio
// stream (a positional or a plain bank) or to its stream groups.
#include <cmath>

#include "guest/sound/engine_layout.h"
#include "guest/sound/levels.h"
#include "guest/sound/sound_bank.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kEndWithMove = 0x110;
constexpr uint32_t kPosition = 0x0AC, kRadius = 0x0BC;
constexpr uint32_t kKindTable = 0x000ECE7C;  // four guest code addresses, by kind
constexpr uint32_t kSpeechFactor = 0x1D7E50, kClassFactor = 0x1D7E68;
constexpr uint32_t kPlainStreamFactor = 0x17CF1C;  // float: the stereo share of a plain stream

// One track's fade: true when it ended this step.
bool fade_track(uint32_t self, const TrackFields& t) {
    const float volume = rdf(self + t.volume);
    const double diff = static_cast<double>(rdf(self + t.target)) - static_cast<double>(volume);
    const double size = std::fabs(diff);
    if (size <= static_cast<double>(rdf(kRampThreshold))) {
        wr8(self + t.fading, 0);
        return true;
    }
    double step = static_cast<double>(rdf(self + t.rate)) * static_cast<double>(rdf(kFrameTime));
    if (step > size) step = size;
    const double moved = diff < static_cast<double>(rdf(kLowerBound)) ? volume - step : volume + step;
    wrf(self + t.volume, vavodo_f32(moved));
    return false;
}

// A kind-2 bank sits below the others by the level offset less 150.
int32_t kind_level(uint32_t kind, int32_t level) {
    if (kind != 2) return level;
    level = level - static_cast<int32_t>(rd32(kLevelOffset)) + 150;
    return level < -9999 ? kSilent : level;
}

void set_stream_levels(uint32_t self, const int32_t (&v)[4], uint32_t ra) {
    g_ecx = self;
    vavodo_call_cdecl(sub_000EA250, ra, {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]),
                                         static_cast<uint32_t>(v[2]), static_cast<uint32_t>(v[3])});
}

// The positional bank: the 3D conversion of the kind's factor at the bank's
// position and radius, then the four speaker levels.
void positional_levels(uint32_t self, uint32_t kind, double factor) {
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi, mark = g_esp;
    const uint32_t volume = vavodo_locals(4, 4), pan = vavodo_locals(4, 4), balance = vavodo_locals(4, 4);
    const uint32_t fl = vavodo_locals(4, 4), fr = vavodo_locals(4, 4), bl = vavodo_locals(4, 4),
                   br = vavodo_locals(4, 4);
    g_esi = self + kPosition;
    g_ebx = pan;
    g_edi = balance;
    vavodo_call_cdecl(sub_000E9660, 0x000ECB92, {vavodo_bits(vavodo_f32(factor)), rd32(self + kRadius), volume});
    g_esi = fl;
    g_edi = fr;
    g_ebx = 0;
    vavodo_call_cdecl(sub_000E9870, 0x000ECB93, {bl, br, rd32(volume), rd32(pan), rd32(balance)});
    int32_t v[4];
    const uint32_t levels[4] = {fl, fr, bl, br};
    for (uint32_t k = 0; k < 4; k++) v[k] = kind_level(kind, static_cast<int32_t>(rd32(levels[k])));
    set_stream_levels(self, v, 0x000ECB94);
    vavodo_locals_release(mark);
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
}

// Without the bank's stream: the four stream-group factors of both tracks
// under the stream ramps, each group that exists set from its factor.
void group_levels(uint32_t self, double master) {
    const double stream = rdf(kStreamVolume), speech = rdf(kSpeechFactor), level = rdf(kMasterLevel);
    const double ramp_a = rdf(kRampCurrent), ramp_b = rdf(kRampCurrent + 4);
    const double volumes[2] = {rdf(self + kTrackA.volume), rdf(self + kTrackB.volume)};
    for (uint32_t t = 0; t < 2; t++) {
        wrf(self + bank::kGroupFactors + 8 * t, vavodo_f32(stream * (master * (volumes[t] * ramp_a))));
        wrf(self + bank::kGroupFactors + 8 * t + 4, vavodo_f32(master * (speech * (level * (volumes[t] * ramp_b)))));
    }
    const uint32_t groups[4] = {kTrackA.name_index, kTrackA.suffix_index, kTrackB.name_index, kTrackB.suffix_index};
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t group = rd32(self + groups[k]);
        if (group == 0xFFFFFFFFu) continue;
        g_ecx = kEngine;
        vavodo_call_args(sub_000EB280, 0x000ECB95 + k, {group, rd32(self + bank::kGroupFactors + 4 * k)});
    }
}

}  // namespace

// Re-applies the bank's volumes. The kind's factor comes from the game's
// case table for kinds 0..3 (a word naming no case is jumped to).
void sub_000ECB90() {
    const uint32_t self = g_ecx, kind = rd32(self + kTrackA.kind);
    const double master = rdf(kEffectsMaster);
    double factor = 1.0;
    if (kind <= 3) {
        const uint32_t target = rd32(kKindTable + 4 * kind);
        switch (target) {
            case 0x000ECBAE:
                factor = master * static_cast<double>(rdf(kStreamVolume));
                break;
            case 0x000ECBC0:
                factor = master * (static_cast<double>(rdf(kSpeechFactor)) * static_cast<double>(rdf(kMasterLevel)));
                break;
            case 0x000ECBD8:
                factor = static_cast<double>(rdf(kClassFactor)) * master;
                break;
            case 0x000ECBEA:
                factor = master;
                break;
            default:
                vavodo_ijump(target);
                return;
        }
    }
    if (rd8(self + kTrackA.positional) && !rd8(self + kTrackA.first)) {
        positional_levels(self, kind, factor);
    } else if (rd8(self + kTrackA.first)) {
        group_levels(self, master);
    } else {
        const double volume = rdf(self + kTrackA.volume);
        const double u = rd32(kSpeakerMode) != 0 ? factor * volume
                                                 : factor * (volume * static_cast<double>(rdf(kPlainStreamFactor)));
        const int32_t level = kind_level(kind, decibels(u, 0x000ECB91));
        const int32_t v[4] = {level, level, level, level};
        set_stream_levels(self, v, 0x000ECB94);
    }
    vavodo_ret();
}

// Fade step of track A, then track B; track A's end may stop it and move
// track B in. Ends with the volumes re-applied (its eax).
void sub_000ED960() {
    const uint32_t self = g_ecx;
    if (rd8(self + kTrackA.fading) && fade_track(self, kTrackA) && rd8(self + kEndWithMove)) {
        g_ecx = self;
        vavodo_call(sub_000EBC60, 0x000ED961);
        g_ecx = self;
        vavodo_call(sub_000EBCC0, 0x000ED962);
        g_ecx = self;
        vavodo_call(sub_000EB8B0, 0x000ED963);
    }
    if (rd8(self + kTrackB.fading)) fade_track(self, kTrackB);
    g_ecx = self;
    vavodo_call(sub_000ECB90, 0x000ED964);
    vavodo_ret();
}
