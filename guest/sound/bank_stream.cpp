// A bank's audio stream: made and given its output levels.
#include "guest/sound/engine_layout.h"
#include "guest/sound/levels.h"
#include "guest/sound/sound_bank.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {
constexpr uint32_t kStreamFailedText = 0x17D260;
}  // namespace

// Creates the bank's stream: front bins at the effects level, back bins
// silent, the reverb send at effects × send; al = 1 when the levels took.
void sub_000EB680() {
    const uint32_t self = g_ecx;
    vavodo_call_args(sub_0013495E, 0x000EB681, {rd32(kEngine + engine::kStreamContext), 1, self + bank::kStream});
    if (static_cast<int32_t>(g_eax) < 0) vavodo_call_cdecl(sub_000E3CA0, 0x000EB682, {kStreamFailedText});
    const double master = rdf(kEffectsMaster);
    const int32_t front = decibels(master, 0x000EB683);
    const int32_t reverb = decibels(master * static_cast<double>(rdf(kReverbSend)), 0x000EB684);
    const uint32_t mark = g_esp;
    const uint32_t list = push_mix_bins({{0, front}, {1, front}, {4, kBelowFloor}, {5, kBelowFloor}, {10, reverb}});
    vavodo_call_args(sub_00134C81, 0x000EB685, {rd32(self + bank::kStream), list});
    vavodo_locals_release(mark);
    vavodo_set_al(static_cast<int32_t>(g_eax) >= 0 ? 1 : 0);
    vavodo_ret();
}
