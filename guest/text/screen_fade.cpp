// The screen fade: its colour, the clamped amount, one step of its state
// machine (fade in, shown, fade out, two frames after) and its full-screen
// rectangle.
#include "guest/text/screen_fade.h"

#include "runtime/vavodo.h"

using namespace text;

namespace {

using F = ScreenFade;

void step_case(uint32_t fade, int32_t state, double dt) {
    switch (state) {
    case F::kFadingIn: {
        const double a = rdf(fade + F::kAmount) + static_cast<double>(rdf(fade + F::kSpeed)) * dt;
        wrf(fade + F::kAmount, vavodo_f32(a));
        if (a > rdf(F::kOne)) {
            wrf(fade + F::kAmount, rdf(F::kOne));
            wr32(fade + F::kState, F::kShown);
        }
        break;
    }
    case F::kFadingOut: {
        const double a = rdf(fade + F::kAmount) - static_cast<double>(rdf(fade + F::kSpeed)) * dt;
        wrf(fade + F::kAmount, vavodo_f32(a));
        if (a < rdf(F::kZero)) {
            wrf(fade + F::kAmount, rdf(F::kZero));
            wr32(fade + F::kState, F::kAfterOut1);
        }
        break;
    }
    case F::kAfterOut1: wr32(fade + F::kState, F::kAfterOut2); break;
    case F::kAfterOut2: wr32(fade + F::kState, F::kCovered); break;
    default: break;  // shown: nothing
    }
}

}  // namespace

// ecx fade; (red, green, blue: low bytes).
void sub_0003EBE0() {
    const uint32_t fade = g_ecx;
    wr8(fade + F::kRed, static_cast<uint8_t>(vavodo_arg(0)));
    wr8(fade + F::kGreen, static_cast<uint8_t>(vavodo_arg(1)));
    wr8(fade + F::kBlue, static_cast<uint8_t>(vavodo_arg(2)));
    vavodo_ret(12);
}

// ecx fade: st0 = the amount clamped to the image's 0.0 .. 1.0 (a NaN as it is).
void sub_0003EC00() {
    const double amount = rdf(g_ecx + F::kAmount);
    if (amount > rdf(F::kOne))
        vavodo_fpush(rdf(F::kOne));
    else if (amount < rdf(F::kZero))
        vavodo_fpush(rdf(F::kZero));
    else
        vavodo_fpush(amount);
    vavodo_ret();
}

// ecx fade; (dt: f32): one step. States 1 to 5 go through the image's jump
// table; a word there that is not this routine's own code is jumped to.
// The case addresses inside the routine are not told apart here: a word
// inside the routine runs the case of the state.
void sub_0003EC40() {
    const uint32_t fade = g_ecx;
    const int32_t state = static_cast<int32_t>(rd32(fade + F::kState));
    if (static_cast<uint32_t>(state - 1) >= F::kStates) {
        vavodo_ret(4);
        return;
    }
    const uint32_t target = rd32(F::kStepTable + 4 * static_cast<uint32_t>(state - 1));
    if (target < F::kStepStart || target >= F::kStepTable) {
        vavodo_ijump(target);
        return;
    }
    step_case(fade, state, vavodo_argf(0));
    vavodo_ret(4);
}

// ecx fade: unless shown, the colour over the whole 640 x 480 screen with
// alpha = scale x (1.0 - amount) truncated, its low byte.
void sub_0003ECD0() {
    const uint32_t fade = g_ecx;
    if (static_cast<int32_t>(rd32(fade + F::kState)) == F::kShown) {
        vavodo_ret();
        return;
    }
    vavodo_fpush(static_cast<double>(rdf(F::kAlphaScale)) * (rdf(F::kOne) - static_cast<double>(rdf(fade + F::kAmount))));
    vavodo_call(sub_000FF7BC, 0x0003ECD1);
    const uint32_t colour = rd8(fade + F::kRed) | rd8(fade + F::kGreen) << 8 | rd8(fade + F::kBlue) << 16 |
                            (g_eax & 0xFF) << 24;
    vavodo_call_cdecl(sub_000E11B0, 0x0003ECD2, {0, 0, F::kScreenWidth, F::kScreenHeight, colour});
    vavodo_ret();
}
