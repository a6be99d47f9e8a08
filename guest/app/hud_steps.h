// What the HUD's per-frame routines repeat: an item's alpha byte, a
// timer's run-down and the cross-fade of a normal and a flash set of
// pictures.
#pragma once
#include <cstdint>

#include "guest/app/hud.h"
#include "guest/app/menu_element.h"
#include "guest/text/float_to_int.h"
#include "runtime/vavodo.h"

namespace app {

inline void set_alpha(uint32_t item, int32_t alpha) {
    wr8(item + MenuElement::kColour + 3, static_cast<uint8_t>(alpha));
}

// A timer above the zero runs down by dt.
inline void run_down(uint32_t timer, float dt) {
    const float t = rdf(timer);
    if (t > rdf(Hud::kZero)) wr32(timer, vavodo_bits(vavodo_f32(static_cast<double>(t) - dt)));
}

// Alphas of a cross-fade over `length` x 2 seconds: the flash set fades in
// over the first half and out over the second, the normal set the other way.
struct Fade {
    int32_t normal, flash;
};
inline Fade cross_fade(uint32_t timer, double length, uint32_t ra) {
    const double t = rdf(timer), k255 = rdf(Hud::kAlphaScale), one = rdf(Hud::kOne);
    if (t >= length) {
        const double x = (t - length) / length;
        return {text::guest_to_int(x * k255, ra), text::guest_to_int((one - x) * k255, ra + 1)};
    }
    if (t > rdf(Hud::kZero)) {
        const double x = t / length;
        const int32_t flash = text::guest_to_int(x * k255, ra);
        return {text::guest_to_int((one - x) * k255, ra + 1), flash};
    }
    return {255, 0};
}

}  // namespace app
