// The HUD's letterbox (in, out and its two bars), the fade's modes and its
// draw, and the per-frame draw of every shown component's items.
// Caller-cleaned.
#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "guest/text/screen_fade.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;
using text::ScreenFade;

namespace {

// Letterbox in or out over the argument's seconds; none or less ends it at
// once. NaN counts as a time.
void start_letterbox(uint32_t moving, uint32_t settled) {
    const uint32_t seconds = vavodo_arg(0);
    if (!(vavodo_argf(0) <= rdf(Hud::kZero))) {
        wr32(Hud::kLetterboxState, moving);
        wr32(Hud::kLetterboxLeft, seconds);
        wr32(Hud::kLetterboxDuration, seconds);
    } else {
        wr32(Hud::kLetterboxState, settled);
        wr32(Hud::kLetterboxLeft, 0);
    }
    vavodo_ret();
}

}  // namespace

// (seconds): the letterbox comes in.
void sub_000CC3A0() { start_letterbox(Hud::kComingIn, Hud::kIn); }

// (seconds): the letterbox goes out.
void sub_000CC3F0() { start_letterbox(Hud::kGoingOut, Hud::kOff); }

// The two black bars at the top and bottom, by the letterbox's state.
void sub_000CF310() {
    const uint32_t state = rd32(Hud::kLetterboxState);
    if (state == Hud::kOff) {
        vavodo_ret();
        return;
    }
    uint32_t height = Hud::kLetterboxInHeight;
    if (state == Hud::kComingIn || state == Hud::kGoingOut) {
        const double part = static_cast<double>(rdf(Hud::kLetterboxLeft)) / rdf(Hud::kLetterboxDuration);
        const double full = rdf(Hud::kLetterboxHeight);
        height = static_cast<uint32_t>(
            text::guest_to_int(state == Hud::kComingIn ? full * (rdf(Hud::kOne) - part) : full * part, 0x000CF311));
    }
    vavodo_call_cdecl(sub_000E11B0, 0x000CF312, {0, 0, 640, height, 0xFF000000});
    vavodo_call_cdecl(sub_000E11B0, 0x000CF313, {0, 480 - height, 640, height, 0xFF000000});
    vavodo_ret();
}

// (f32 seconds, mode): the HUD fade covered (0), fading in over the
// seconds (1), shown (2) or fading out over the seconds (3); other modes
// leave it.
void sub_000CF3B0() {
    const float seconds = vavodo_argf(0);
    const uint32_t mode = vavodo_arg(1);
    const auto set = [](int32_t state, float amount) {
        wr32(Hud::kFade + ScreenFade::kState, static_cast<uint32_t>(state));
        wrf(Hud::kFade + ScreenFade::kAmount, amount);
    };
    const auto speed = [seconds] {
        const double rate = static_cast<double>(rdf(ScreenFade::kOne)) / seconds;
        wrf(Hud::kFade + ScreenFade::kSpeed, vavodo_f32(rate));
    };
    switch (mode) {
    case 0: set(ScreenFade::kCovered, 0.0f); break;
    case 1: set(ScreenFade::kFadingIn, 0.0f); speed(); break;
    case 2: set(ScreenFade::kShown, 1.0f); break;
    case 3: set(ScreenFade::kFadingOut, 1.0f); speed(); break;
    default: break;
    }
    vavodo_ret();
}

// Draws the HUD fade.
void sub_000CC440() {
    g_ecx = Hud::kFade;
    vavodo_call(sub_0003ECD0, 0x000CC441);
    vavodo_ret();
}

// When the HUD draws: each shown component's items in component order, as
// the group table gives them; then the fade.
void sub_000CF450_gen() {
    if (rd8(Hud::kDrawing) != 0) {
        for (uint32_t k = 0; k < Hud::kComponents; k++) {
            if (rd8(Hud::kShowFlags + k) == 0) continue;
            const uint32_t entry = Hud::kGroupTable + Hud::kGroupEntryBytes * k;
            const uint32_t first = rd32(entry), count = rd32(entry + 4);
            for (uint32_t n = 0; n < count; n++) {
                g_ecx = first + MenuElement::kBytes * n;
                vavodo_call(sub_000C8940, 0x000CF48C);
            }
        }
    }
    g_ecx = Hud::kFade;
    vavodo_call(sub_0003ECD0, 0x000CF451);
    vavodo_ret();
}
