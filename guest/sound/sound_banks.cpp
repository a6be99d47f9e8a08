// The stream banks: constructor and set-up, the track description lookup,
// the schedule's clearing, the bank's mix-bin volumes and the two
// engine-wide stream mix ramps.
#include <cmath>

#include "guest/sound/engine_layout.h"
#include "guest/sound/levels.h"
#include "guest/sound/sound_bank.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

void construct(uint32_t self) {
    for (uint32_t at : {0x044u, 0x048u, 0x04Cu, 0x050u, 0x054u, 0x058u, 0x06Cu, 0x07Cu, 0x0A4u, 0x0ACu, 0x0B0u,
                        0x0B4u, 0x0D0u, 0x0D4u, 0x0D8u, 0x0ECu, 0x0F0u, 0x114u, 0x118u, 0x124u, 0x128u, 0x12Cu,
                        0x130u, 0x3F0u, 0x3F4u, 0x4D0u})
        wr32(self + at, 0);
    for (uint32_t at = 0x080; at <= 0x0A0; at += 4) wr32(self + at, 0);
    for (uint32_t at = 0x194; at <= 0x1B8; at += 4) wr32(self + at, 0);
    for (uint32_t k = 0; k < 2 * kScheduleAreaWords; k++) wr32(self + kTrackA.area + 4 * k, 0);
    for (uint32_t at : {0x05Cu, 0x060u, 0x070u, 0x074u, 0x078u, 0x0FCu, 0x100u, 0x134u, 0x138u, 0x104u, 0x108u,
                        0x13Cu, 0x140u})
        wr32(self + at, kNone);
    for (uint32_t at : {0x064u, 0x065u, 0x066u, 0x067u, 0x187u, 0x188u, 0x186u, 0x0A8u, 0x10Eu, 0x10Fu, 0x110u,
                        0x190u, 0x191u, 0x3DCu, 0x3DDu, 0x488u, 0x4C9u, 0x4CAu})
        wr8(self + at, 0);
    for (uint32_t at : {0x0AAu, 0x10Cu, 0x10Du, 0x144u, 0x145u}) wr8(self + at, 1);
    for (uint32_t at : {kTrackA.name, kTrackB.name, kTrackA.track_name, kTrackB.track_name, bank::kPendingName})
        wr8(self + at, 0);
    wr32(self + kTrackB.kind, 5);
    wr32(self + bank::kPendingKind, 5);
    wrf(self + 0x0B8, 1.0f);
    for (uint32_t k = 0; k < 4; k++) wrf(self + bank::kGroupFactors + 4 * k, 1.0f);
}

// The track's name equals the description's (exactly, the terminator
// included); the compare stays inside the 64-byte field.
bool same_name(uint32_t field, uint32_t name) {
    for (uint32_t k = 0; k < kNameBytes; k++) {
        const uint8_t c = rd8(field + k);
        if (c != rd8(name + k)) return false;
        if (c == 0) return true;
    }
    return false;
}

void look_up(const TrackFields& t) {
    const uint32_t self = g_ecx;
    for (uint32_t i = 0; i < kTrackDescriptionCount; i++) {
        const uint32_t found = rd32(kTrackDescriptions + 4 * i);
        if (!same_name(self + t.track_name, rd32(found + description::kName))) continue;
        wr32(self + t.description, found);
        wr32(self + t.loop, rd32(found + description::kLoop));
        wr32(self + t.mark, 0);
        wr32(self + t.remaining, rd32(rd32(found + description::kMarks)));
        vavodo_set_al(1);
        vavodo_ret();
        return;
    }
    vavodo_set_al(0);
    vavodo_ret();
}

void clear_pending(const TrackFields& t) {
    const uint32_t self = g_ecx;
    const uint8_t old = rd8(self + t.pending);
    if (old) {
        wr32(self + t.position, 0);
        wr8(self + t.pending, 0);
    }
    g_eax = 1;
    g_edx = (g_edx & ~0xFFu) | old;
    vavodo_ret();
}

void set_ramp(uint32_t ramp, float rate, float target) {
    wrf(kRampRate + 4 * ramp, rate);
    wrf(kRampTarget + 4 * ramp, target);
}

}  // namespace

// Constructor: eax = 0.
void sub_000E9C20() {
    construct(g_ecx);
    g_eax = 0;
    vavodo_ret();
}

// Set-up (kind, a2): constructed, no stream; kind 3 and above register the
// twelve debug values of both tracks.
void sub_000E9E30() {
    const uint32_t self = g_ecx, kind = vavodo_arg(0);
    construct(self);
    wr32(self + bank::kStream, 0);
    if (static_cast<int32_t>(kind) >= 3) {
        struct Value {
            uint32_t name, type, field;
        };
        static const Value kValues[12] = {{0x17D018, 9, 0x004}, {0x17D008, 2, 0x194}, {0x17CFF8, 4, 0x478},
                                          {0x17CFE4, 4, 0x47C}, {0x17CFD4, 4, 0x12C}, {0x17CFC4, 7, 0x10E},
                                          {0x17CFC0, 9, 0x146}, {0x17CFB0, 2, 0x198}, {0x17CFA0, 4, 0x480},
                                          {0x17CF8C, 4, 0x484}, {0x17CF7C, 4, 0x130}, {0x17CF6C, 7, 0x10F}};
        for (uint32_t k = 0; k < 12; k++)
            vavodo_call_cdecl(sub_000E51B0, 0x000E9E31 + k, {9, kValues[k].name, kValues[k].type, self + kValues[k].field});
    }
    vavodo_ret(8);
}

// Description lookups of tracks A and B: al = 1 when found.
void sub_000E9F60() { look_up(kTrackA); }
void sub_000EA000() { look_up(kTrackB); }

// Track A's schedule cleared, its entry pending; eax = 0.
void sub_000EA180() {
    const uint32_t self = g_ecx;
    clear_schedule(self, kTrackA);
    g_eax = 0;
    vavodo_ret();
}

// Pending entries of tracks A and B: eax = 1, dl = the old byte.
void sub_000EA1D0() { clear_pending(kTrackA); }
void sub_000EA1F0() { clear_pending(kTrackB); }

// Mix bins of the bank's stream (fl, fr, bl, br).
void sub_000EA250() {
    const uint32_t self = g_ecx, stream = rd32(self + bank::kStream);
    if (stream != 0) {
        int32_t v[4];
        for (uint32_t k = 0; k < 4; k++) v[k] = clamp_level(static_cast<int32_t>(vavodo_arg(k)));
        const int32_t reverb = reverb_send(v[0], v[1], 0x000EA251);
        const uint32_t mark = g_esp;
        const uint32_t list = push_mix_bins({{0, v[0]}, {1, v[1]}, {4, v[2]}, {5, v[3]}, {10, reverb}});
        vavodo_call_args(sub_00134C86, 0x000EA252, {stream, list});
        vavodo_locals_release(mark);
    }
    vavodo_ret();
}

// eax = 1 while the bank's stream is active (state 1, 2 or 3).
void sub_000C3780() {
    const uint32_t state = rd32(g_ecx + bank::kState);
    g_eax = state >= 1 && state <= 3 ? 1 : 0;
    vavodo_ret();
}

// Ramps A and B (rate, target).
void sub_000EA210() {
    set_ramp(0, vavodo_argf(0), vavodo_argf(1));
    vavodo_ret();
}

void sub_000EA230() {
    set_ramp(1, vavodo_argf(0), vavodo_argf(1));
    vavodo_ret();
}

// Ramp request (a1, which, target, rate, how): which 0, 1 or 3 (both); how
// 0 at rate 1.0, 1 at the given rate.
void sub_000EA3D0() {
    const uint32_t which = vavodo_arg(1), how = vavodo_arg(4);
    const float target = vavodo_argf(2);
    if ((which == 0 || which == 1 || which == 3) && how <= 1) {
        const float rate = how == 0 ? 1.0f : vavodo_argf(3);
        if (which != 1) set_ramp(0, rate, target);
        if (which != 0) set_ramp(1, rate, target);
    }
    vavodo_ret();
}

// One step of both ramps toward their targets, by rate × frame time; a
// ramp within the threshold stays where it is.
void sub_000EA0A0() {
    for (uint32_t ramp = 0; ramp < 2; ramp++) {
        const double current = rdf(kRampCurrent + 4 * ramp);
        const double diff = static_cast<double>(rdf(kRampTarget + 4 * ramp)) - current;
        const double size = std::fabs(diff);
        if (!(size > static_cast<double>(rdf(kRampThreshold)))) continue;
        double step = static_cast<double>(rdf(kRampRate + 4 * ramp)) * static_cast<double>(rdf(kFrameTime));
        if (step > size) step = size;
        wrf(kRampCurrent + 4 * ramp, vavodo_f32(diff < static_cast<double>(rdf(kLowerBound)) ? current - step : current + step));
    }
    vavodo_ret();
}
