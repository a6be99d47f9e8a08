// HUD bars: the two width steps that move a bar item towards its value by
// at most 5 pixels a call (one grows right from a fixed left end, one left
// from a fixed right end), and the six gauges over the level status
// block's summed health with the flash pictures after a drop.
// Caller-cleaned.
#include <algorithm>

#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::set_alpha;
using app::LevelStatus;
using app::MenuElement;

namespace {

// full x (value / max) through the runtime's float-to-integer conversion.
int32_t target(int32_t full, int32_t value, int32_t max, uint32_t ra) {
    return text::guest_to_int(static_cast<double>(full) * (static_cast<double>(value) / max), ra);
}

struct BarArgs {
    int32_t value, previous, max, full;
    uint32_t item;
};

BarArgs bar_args() {
    return {static_cast<int32_t>(vavodo_arg(0)), static_cast<int32_t>(vavodo_arg(1)),
            static_cast<int32_t>(vavodo_arg(2)), static_cast<int32_t>(vavodo_arg(3)), vavodo_arg(4)};
}

struct Gauge {
    uint32_t component;
    int32_t width;
    uint32_t normal[3], flash[3], count;  // the pictures shown normally and after a drop
};

void gauge_update(const Gauge& g, uint32_t ra) {
    const int32_t now = static_cast<int32_t>(rd32(LevelStatus::kGaugeHealth));
    const int32_t old = static_cast<int32_t>(rd32(Hud::kGaugeCurrent));
    const float zero = rdf(Hud::kZero);
    if (old > now && !(rdf(Hud::kGaugeFlash) > zero)) wr32(Hud::kGaugeFlash, rd32(Hud::kFlashTime));
    wr32(Hud::kGaugePrevious, static_cast<uint32_t>(old));
    wr32(Hud::kGaugeCurrent, static_cast<uint32_t>(now));
    const int32_t max = static_cast<int32_t>(rd32(LevelStatus::kGaugeMaxHealth));
    wr32(Hud::kGaugeMax, static_cast<uint32_t>(max));
    app::run_down(Hud::kGaugeFlash, rdf(Hud::kFrameTime));

    const app::Fade fade =
        app::cross_fade(Hud::kGaugeFlash, static_cast<double>(rdf(Hud::kFlashTime)) * rdf(Hud::kHalf), ra);
    const int32_t normal = fade.normal, flash = fade.flash;
    const double k255 = rdf(Hud::kAlphaScale);
    for (uint32_t k = 0; k < g.count; k++) {
        set_alpha(Hud::item(g.component, g.normal[k]), normal);
        set_alpha(Hud::item(g.component, g.flash[k]), flash);
    }
    const uint32_t fill = Hud::item(g.component, 2), back = Hud::item(g.component, 1);
    wr32(fill + MenuElement::kColour, 0xFF00C747);
    wr32(back + MenuElement::kColour, 0xFF00048B);
    const uint32_t w = static_cast<uint32_t>(g.width);
    vavodo_call_cdecl(sub_000CBCD0, ra + 2, {static_cast<uint32_t>(now), static_cast<uint32_t>(old),
                                             static_cast<uint32_t>(max), w, fill});
    vavodo_call_cdecl(sub_000CBCD0, ra + 3, {static_cast<uint32_t>(now), static_cast<uint32_t>(old),
                                             static_cast<uint32_t>(max), w, back});
    set_alpha(fill, text::guest_to_int(static_cast<double>(now) / max * k255, ra + 4));
    vavodo_ret();
}

}  // namespace

// (value, previous, max, full, item): the width of a bar grown right from
// its left end, 5 pixels a call at most.
void sub_000CBA90() {
    const BarArgs a = bar_args();
    if (a.max <= 0 || a.value < 0) {
        vavodo_ret();
        return;
    }
    int32_t w = static_cast<int32_t>(rd32(a.item + MenuElement::kW));
    if (a.previous != a.value) {
        const int32_t from = target(a.full, a.previous, a.max, 0x000CBA91);
        const int32_t to = target(a.full, a.value, a.max, 0x000CBA92);
        w = a.previous > a.value ? std::max(from - 5, to) : std::min(from + 5, to);
    } else {
        const int32_t to = target(a.full, a.value, a.max, 0x000CBA93);
        if (w < to) w = std::min(w + 5, to);
        if (w > to) w = std::max(w - 5, to);
    }
    if (w == 0 && a.value > 0) w = 1;
    wr32(a.item + MenuElement::kW, static_cast<uint32_t>(w));
    vavodo_ret();
}

// (value, previous, max, full, item): the width of a bar grown left from
// its right end, which stays; a value leaving 0 restarts it from empty.
void sub_000CBCD0() {
    const BarArgs a = bar_args();
    if (a.max <= 0 || a.value < 0) {
        vavodo_ret();
        return;
    }
    if (a.value != 0 && a.previous == 0) wr32(a.item + MenuElement::kW, 0);
    int32_t w = static_cast<int32_t>(rd32(a.item + MenuElement::kW));
    const int32_t d = target(a.full, a.value, a.max, 0x000CBCD1) - w;
    if (d == 0) {
        vavodo_ret();
        return;
    }
    const int32_t step = d > -6 && d < 6 ? d : d > 0 ? 5 : -5;
    int32_t x = static_cast<int32_t>(rd32(a.item + MenuElement::kX));
    w += step;
    x -= step;
    if (w == 0 && a.value > 0) {
        w = 1;
        x -= 1;
    }
    wr32(a.item + MenuElement::kW, static_cast<uint32_t>(w));
    wr32(a.item + MenuElement::kX, static_cast<uint32_t>(x));
    vavodo_ret();
}

// The six gauges: one look over the shared gauge values in six sizes.
void sub_000CED00() { gauge_update({14, 217, {3, 4}, {5, 6}, 2}, 0x000CED01); }
void sub_000CEE90() { gauge_update({15, 217, {3, 4}, {5, 6}, 2}, 0x000CEE91); }
void sub_000CE810() { gauge_update({16, 206, {3, 4, 5}, {6, 7, 8}, 3}, 0x000CE811); }
void sub_000CE9C0() { gauge_update({17, 217, {3, 4}, {5, 6}, 2}, 0x000CE9C1); }
void sub_000CF020() { gauge_update({19, 236, {3, 4}, {5, 6}, 2}, 0x000CF021); }
void sub_000CEB50() { gauge_update({20, 150, {3, 4, 5}, {6, 7, 8}, 3}, 0x000CEB51); }
