// The screen distortion's set-up: an empty patch list, eleven random wobble
// phases and, on the first run, the screen-copy texture (the drawn frame
// buffer's size and format) with its level-0 surface.
#include "guest/feedback/distortion.h"
#include "runtime/vavodo.h"

using namespace feedback;

namespace {

constexpr uint32_t kPhaseScale = 0x001705FC;  // f32 K
constexpr uint32_t kPhaseShift = 0x0018AC34;  // f32 C: phases start at (r - C) K

constexpr uint32_t kDescFormat = 0, kDescWidth = 20, kDescHeight = 24;

}  // namespace

// cdecl, no arguments; eax as the last library call left it.
void sub_00020010() {
    wr32(ScreenDistortion::kCount, 0);
    for (uint32_t n = 0; n < ScreenDistortion::kWobbleValues; n++) {
        vavodo_call(sub_000F8980, 0x00020025);
        const double r = vavodo_fpop();
        const double k = rdf(kPhaseScale);
        wrf(ScreenDistortion::phase(n), vavodo_f32(r * k - rdf(kPhaseShift) * k));
    }
    g_eax = rd8(ScreenDistortion::kCreated);
    if (g_eax != 0) {
        vavodo_ret();
        return;
    }
    wr8(ScreenDistortion::kCreated, 1);

    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(52, 4), desc = record + 24;
    vavodo_call_cdecl(sub_000E04D0, 0x00020062, {record});
    vavodo_call_args(sub_00118A50, 0x00020013, {record, desc});
    vavodo_call_args(sub_00118870, 0x00020014,
                     {rd32(desc + kDescWidth), rd32(desc + kDescHeight), 1, 1, 0, rd32(desc + kDescFormat), 3});
    const uint32_t texture = g_eax;
    wr32(ScreenDistortion::kTexture, texture);
    if (texture == 0) {
        // The pass draws nothing while the word is 0.
        VAVODO_LOG_ONCE("[DISTORT] no screen-copy texture\n");
    } else {
        vavodo_call_args(sub_00118950, 0x00020015, {texture, 0});
        wr32(ScreenDistortion::kSurface, g_eax);
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Filler bytes before the set-up fall into it.
void sub_00020006() {
    vavodo_jump(sub_00020010);
}
