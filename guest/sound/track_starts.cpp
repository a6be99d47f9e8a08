// Starting a bank's track through the engine's music request: track A, its
// track-B twin, and track A on behalf of an asking object.
#include "guest/sound/engine_layout.h"
#include "guest/sound/sound_bank.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kAskingObject = 0x0EC, kReportValue = 0x0F0;

struct TrackStart {
    const TrackFields& t;
    uint32_t selector;  // the music request's first argument
    void (*lookup)();   // the description lookup of the track name
};

// al = 1 when the track name has a description.
uint8_t start_track(uint32_t self, const TrackStart& s, uint32_t ra) {
    const TrackFields& t = s.t;
    g_ecx = self;
    vavodo_call(sub_000ECB90, ra);
    wr8(self + t.pending, 1);
    wr32(self + t.main_sound, 0xFFFFFFFFu);
    wr32(self + t.second_sound, 0xFFFFFFFFu);
    wr32(self + t.main_instance, 0);
    wr32(self + t.second_instance, 0);
    const uint32_t kind = rd32(self + t.kind);
    const uint32_t stream = rd8(self + t.first) ? 0 : rd32(self + bank::kStream);
    g_ecx = kEngine;
    vavodo_call_args(sub_000EBF10, ra + 1,
                     {s.selector, self, self + t.name, stream, rd8(self + t.second), kind != 2 && kind != 4 ? 1u : 0u,
                      self + t.main_sound, self + t.second_sound, self + t.main_instance, self + t.second_instance});
    clear_schedule(self, t);
    g_ecx = self;
    vavodo_call(s.lookup, ra + 2);
    const uint8_t found = static_cast<uint8_t>(g_eax);
    if (rd32(self + t.main_sound) != 0xFFFFFFFFu) {
        wr8(self + t.main_stopped, 0);
        wr8(self + t.pending, 1);
    }
    if (rd32(self + t.second_sound) != 0xFFFFFFFFu) wr8(self + t.second_stopped, 0);
    return found;
}

}  // namespace

void sub_000EDAA0() {
    vavodo_set_al(start_track(g_ecx, {kTrackA, 1, sub_000E9F60}, 0x000EDAA1));
    vavodo_ret();
}

void sub_000EDBA0() {
    vavodo_set_al(start_track(g_ecx, {kTrackB, 0, sub_000EA000}, 0x000EDBA1));
    vavodo_ret();
}

// (object, value): the object to tell when the stream stops, then track A.
void sub_000EDCB0() {
    const uint32_t self = g_ecx;
    wr32(self + kAskingObject, vavodo_arg(0));
    wr32(self + kReportValue, vavodo_arg(1));
    g_ecx = self;
    vavodo_call(sub_000EDAA0, 0x000EDCB1);
    vavodo_ret(8);
}
