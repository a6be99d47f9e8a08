// The sound interface's volumes and settings: the effects volume and its
// fade, the music duck, and the pass-throughs to the engine's settings.
#include "guest/sound/engine_layout.h"
#include "guest/sound/interface_globals.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

void set_effects_master(uint32_t volume_bits, uint32_t ra) { vavodo_call_cdecl(sub_000EDCD0, ra, {volume_bits}); }

}  // namespace

// The effects volume on the x87 stack (the saved one while fading); al = the fade flag.
void sub_000C30E0() {
    const uint8_t fading = rd8(kFading);
    vavodo_fpush(static_cast<double>(rdf(fading ? kEffectsSaved : kEffectsCurrent)));
    vavodo_set_al(fading);
    vavodo_ret();
}

// (volume, alsoSaved): target and current, with alsoSaved the saved one, and the engine at once.
void sub_000C3100() {
    const uint32_t volume = vavodo_arg(0);
    wr32(kEffectsTarget, volume);
    wr32(kEffectsCurrent, volume);
    if (static_cast<uint8_t>(vavodo_arg(1))) wr32(kEffectsSaved, volume);
    set_effects_master(volume, 0x000C3101);
    vavodo_ret();
}

// Fade start: the master factor saved and the target 0, once per fade.
void sub_000C35E0() {
    if (!rd8(kFading)) {
        wr8(kFading, 1);
        vavodo_call(sub_000EA4A0, 0x000C35E1);
        wrf(kEffectsSaved, vavodo_f32(vavodo_fpop()));
        wrf(kEffectsTarget, 0.0f);
    }
    vavodo_ret();
}

// Fade end: the saved volume back at once; the faded-out flag stays.
void sub_000C3610() {
    wr8(kFading, 0);
    const uint32_t saved = rd32(kEffectsSaved);
    wr32(kEffectsTarget, saved);
    wr32(kEffectsCurrent, saved);
    set_effects_master(saved, 0x000C3611);
    vavodo_ret();
}

void sub_000C3770() {
    vavodo_set_al(rd8(kFading));
    vavodo_ret();
}

// Music duck (target, rate): the level and rate kept, then the master level
// with the caller's arguments; nothing while ducked.
void sub_000C3070() {
    if (rd8(kDucked)) return vavodo_ret();
    wr8(kDucked, 1);
    vavodo_call(sub_000EA540, 0x000C3071);
    wrf(kDuckLevel, vavodo_f32(vavodo_fpop()));
    wr32(kDuckRate, vavodo_arg(1));
    vavodo_jump(sub_000EA550);
}

// Duck restore: the kept level at the kept rate.
void sub_000C30A0() {
    if (rd8(kDucked)) {
        wr8(kDucked, 0);
        vavodo_call_cdecl(sub_000EA550, 0x000C30A1, {rd32(kDuckLevel), rd32(kDuckRate)});
    }
    vavodo_ret();
}

// (x): the second stream volume with the rate -1.
void sub_000C3150() {
    vavodo_call_cdecl(sub_000EA4D0, 0x000C3151, {vavodo_arg(0), vavodo_bits(-1.0f)});
    vavodo_ret();
}

void sub_000C3B50() {
    vavodo_set_al(rd8(kEngine + engine::kMusicHold));
    vavodo_ret();
}

// (b): stored; al = b.
void sub_000C3740() {
    const uint8_t b = static_cast<uint8_t>(vavodo_arg(0));
    wr8(kStoredByte, b);
    vavodo_set_al(b);
    vavodo_ret();
}

void sub_000C31B0() {
    wr8(kSoundLock, 0);
    vavodo_ret();
}

void sub_000C3060() { vavodo_jump(sub_000EA550); }
void sub_000C3130() { vavodo_jump(sub_000EA4B0); }
void sub_000C3140() { vavodo_jump(sub_000EBE60); }
void sub_000C3170() { vavodo_jump(sub_000EA4C0); }
void sub_000C30D0() { vavodo_jump(sub_000EA5C0); }
void sub_000C3590() { vavodo_jump(sub_000EA800); }
void sub_000C35A0() { vavodo_jump(sub_000EA810); }
void sub_000C3579() { vavodo_jump(sub_000EBED0); }
void sub_000C3580() { vavodo_jump(sub_000EBED0); }
