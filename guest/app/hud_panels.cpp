// The tracked character panels' per-frame update: the show flag from the
// level status block, the hurt flash on a drop, the low-health and period
// blinks, the two bar items; then the portraits' layout: pictures by the
// character's name, the overlay's pop-in and hand-over while the alert
// runs, else the hurt flash. Caller-cleaned.
#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::run_down;
using app::set_alpha;
using app::MenuElement;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kFill = 0xFF00C747, kBack = 0xFF00048B;

uint32_t entry_call(void (*getter)(), uint32_t i, uint32_t ra) {
    vavodo_call_cdecl(getter, ra, {i});
    return g_eax;
}

// The eleven names with portraits; name k has pictures 30 + 3k to 32 + 3k.
constexpr uint32_t kNames[] = {0x17B5F4, 0x17B5E8, 0x17B5E0, 0x17B5D8, 0x17B5D0, 0x17B5C4,
                               0x17B5B4, 0x17B5A4, 0x17B59C, 0x17B594, 0x17B58C};
constexpr uint32_t kPanels = 8;
constexpr int32_t kPanelX[kPanels] = {552, 488, 424, 552, 488, 360, 424, 360};
constexpr int32_t kPanelY[kPanels] = {28, 28, 28, 92, 92, 28, 92, 92};
constexpr int32_t kPortrait = 64;

// Image constants of the portraits' pop-in.
constexpr uint32_t kHandOverShare = 0x170580, kPopInShare = 0x171338, kPopInShift = 0x1707E4,
                   kPopInShrink = 0x17B588;

// The panel number comes from the caller (a hook may pass any) and indexes
// the places above, the panels' components and their globals: a panel past
// the eight does nothing.
bool panel_known(uint32_t i) {
    if (i < kPanels) return true;
    VAVODO_LOG_ONCE("[HUD] panel %d outside 0-7\n", static_cast<int32_t>(i));
    return false;
}

void place(uint32_t item, int32_t x, int32_t y, int32_t size) {
    wr32(item + MenuElement::kX, static_cast<uint32_t>(x));
    wr32(item + MenuElement::kY, static_cast<uint32_t>(y));
    wr32(item + MenuElement::kW, static_cast<uint32_t>(size));
    wr32(item + MenuElement::kH, static_cast<uint32_t>(size));
}

}  // namespace

// (i, quiet): panel i's update; a non-zero low byte of quiet starts no hurt
// flash this frame.
void sub_000CD650() {
    const uint32_t i = vavodo_arg(0);
    if (!panel_known(i)) {
        vavodo_ret();
        return;
    }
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
        set_alpha(fill, text::guest_to_int(static_cast<double>(current) / max * rdf(Hud::kAlphaScale), 0x000CD657));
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

// (i): panel i's portraits: their pictures by the character's name, the
// overlay's pop-in and hand-over while the alert runs, else the hurt flash.
void sub_000CBDE0_gen() {
    const uint32_t i = vavodo_arg(0);
    if (!panel_known(i)) {
        vavodo_ret();
        return;
    }
    const uint32_t name = entry_call(sub_000D2FA0, i, 0x000CBDE1);
    if (name == 0) {
        vavodo_ret();
        return;
    }
    int32_t base = -1;  // a name without portraits keeps the pictures it has
    for (uint32_t k = 0; k < 11 && base < 0; k++)
        if (vavodo_guest_streq(name, kNames[k])) base = static_cast<int32_t>(30 + 3 * k);

    const uint32_t component = 2 + i;
    const uint32_t normal = Hud::item(component, 3), overlay = Hud::item(component, 4);
    const double alert = rdf(Hud::alert_timer(i)), one = rdf(Hud::kOne), k255 = rdf(Hud::kAlphaScale);
    const bool alerting = alert > rdf(Hud::kZero);
    if (base >= 0)
        wr32(overlay + MenuElement::kPicture,
             rd32(Hud::picture(static_cast<uint32_t>(base) + (alerting ? 2 : 1))));
    if (alerting) {
        const double v = static_cast<double>(rdf(kHandOverShare)) * rdf(Hud::kAlertTime);
        if (alert >= v) {
            for (uint32_t n = 0; n <= 3; n++) set_alpha(Hud::item(component, n), 0);
            const double s = (alert - v) / (static_cast<double>(rdf(kPopInShare)) * rdf(Hud::kAlertTime));
            set_alpha(overlay, text::guest_to_int((one - s) * k255, 0x000CBDE2));
            const int32_t shift = text::guest_to_int(rdf(kPopInShift) * s, 0x000CBDE3);
            const int32_t shrink = text::guest_to_int(rdf(kPopInShrink) * s, 0x000CBDE4);
            place(overlay, kPanelX[i] - shift, kPanelY[i] - shift, kPortrait - shrink);
        } else {
            set_alpha(overlay, text::guest_to_int(alert / v * k255, 0x000CBDE2));
            const int32_t rest = text::guest_to_int((one - alert / v) * k255, 0x000CBDE3);
            for (uint32_t n : {3u, 1u, 2u, 0u}) set_alpha(Hud::item(component, n), rest);
            place(overlay, kPanelX[i], kPanelY[i], kPortrait);
        }
    } else {
        place(overlay, kPanelX[i], kPanelY[i], kPortrait);
        const double f = rdf(Hud::flash_timer(i));
        const double w = static_cast<double>(rdf(Hud::kHalf)) * rdf(Hud::kFlashTime);
        if (f >= w) {
            const double s = (f - w) / w;
            set_alpha(normal, text::guest_to_int(s * k255, 0x000CBDE2));
            set_alpha(overlay, text::guest_to_int((one - s) * k255, 0x000CBDE3));
        } else if (f > 0) {
            set_alpha(overlay, text::guest_to_int(f / w * k255, 0x000CBDE2));
            set_alpha(normal, text::guest_to_int((one - f / w) * k255, 0x000CBDE3));
        } else {
            set_alpha(normal, 255);
            set_alpha(overlay, 0);
        }
    }
    if (base >= 0) wr32(normal + MenuElement::kPicture, rd32(Hud::picture(static_cast<uint32_t>(base))));
    vavodo_ret();
}
