// The tracked character panels' per-frame update: the show flag from the
// level status block, the hurt flash on a drop, the low-health and period
// blinks, the two bar items, then the portraits' layout. Caller-cleaned.
#include "guest/app/hud.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kFill = 0xFF00C747, kBack = 0xFF00048B;

uint32_t entry_call(void (*getter)(), uint32_t i, uint32_t ra) {
    vavodo_call_cdecl(getter, ra, {i});
    return g_eax;
}

// A timer above the zero runs down by dt.
void run_down(uint32_t timer, float dt) {
    const float t = rdf(timer);
    if (t > rdf(Hud::kZero)) wr32(timer, vavodo_bits(vavodo_f32(static_cast<double>(t) - dt)));
}

}  // namespace

// (i, quiet): panel i's update; a non-zero low byte of quiet starts no hurt
// flash this frame.
void sub_000CD650() {
    const uint32_t i = vavodo_arg(0);
    const bool quiet = static_cast<uint8_t>(vavodo_arg(1)) != 0;
    const uint32_t component = 2 + i;
    wr8(Hud::kShowFlags + component, static_cast<uint8_t>(entry_call(sub_000D3440, i, 0x000CD651)));
    if (static_cast<uint8_t>(entry_call(sub_000D3440, i, 0x000CD652)) == 0) {
        vavodo_ret();
        return;
    }
    const float zero = rdf(Hud::kZero), dt = rdf(Hud::kFrameTime);
    const int32_t old = static_cast<int32_t>(rd32(Hud::panel_current(i)));
    const int32_t now = static_cast<int32_t>(entry_call(sub_000D3010, i, 0x000CD653));
    if (now < old && !quiet && !(rdf(Hud::alert_timer(i)) > zero))
        wr32(Hud::flash_timer(i), rd32(Hud::kFlashTime));
    wr32(Hud::panel_previous(i), static_cast<uint32_t>(old));
    const int32_t current = static_cast<int32_t>(entry_call(sub_000D3010, i, 0x000CD654));
    wr32(Hud::panel_current(i), static_cast<uint32_t>(current));
    const int32_t max = static_cast<int32_t>(entry_call(sub_000D3080, i, 0x000CD655));
    wr32(Hud::panel_max(i), static_cast<uint32_t>(max));
    run_down(Hud::alert_timer(i), dt);
    run_down(Hud::flash_timer(i), dt);

    const uint32_t fill = Hud::item(component, 2), back = Hud::item(component, 1);
    const double half = rdf(Hud::kHalf);
    const bool low = current <= max * rdd(Hud::kLowHealth);
    const bool blink_on = rdf(Hud::kBlinkClock) > half * rdf(Hud::kBlinkPeriod);
    wr32(fill + MenuElement::kColour, low && blink_on ? kWhite : kFill);
    wr32(back + MenuElement::kColour, low && blink_on ? kWhite : kBack);

    for (uint32_t item : {fill, back})
        vavodo_call_cdecl(sub_000CBA90, 0x000CD656,
                          {static_cast<uint32_t>(current), static_cast<uint32_t>(old), static_cast<uint32_t>(max),
                           static_cast<uint32_t>(Hud::kPanelBarWidth), item});

    if (!(rdf(Hud::alert_timer(i)) > zero)) {
        vavodo_fpush(static_cast<double>(current) / max * rdf(Hud::kAlphaScale));
        vavodo_call(sub_000FF7BC, 0x000CD657);
        wr8(fill + MenuElement::kColour + 3, static_cast<uint8_t>(g_eax));
    }

    const float period = rdf(Hud::blink_period(i));
    if (period > zero) {
        const float b = rdf(Hud::panel_blink(i));
        const double h = half * period;
        if (b > h) {
            wr32(Hud::panel_blink(i), vavodo_bits(vavodo_f32(static_cast<double>(b) - dt)));
        } else if (b > 0) {
            wr32(fill + MenuElement::kColour, kWhite);
            wr32(back + MenuElement::kColour, kWhite);
            wr32(Hud::panel_blink(i), vavodo_bits(vavodo_f32(static_cast<double>(b) - dt)));
        } else {
            wr32(Hud::panel_blink(i), vavodo_bits(period));
        }
    }
    vavodo_call_cdecl(sub_000CBDE0, 0x000CD658, {i});
    vavodo_ret();
}
