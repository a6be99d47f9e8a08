// HUD component 1's experience side: the coloured popup the hero code
// starts, its animation, the gain segment of a vertical bar and the
// special-move name popup. Caller-cleaned.

#include "guest/app/game_progress.h"
#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "guest/app/string_text.h"
#include "guest/crt/crt_fmod.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;
using app::string_text;

namespace {

uint32_t item(uint32_t n) { return Hud::item(1, n); }

void show(uint32_t n, uint8_t on) { wr8(item(n) + MenuElement::kOn, on); }

}  // namespace

// Starts the coloured popup of `kind`; kinds past 3 keep the last colour and text.
void sub_000CB9D0() {
    const uint32_t kind = vavodo_arg(0);
    wr32(Hud::kKindPopupTimer, rd32(Hud::kKindPopupTime));
    show(10, 1);
    show(14, 1);
    static constexpr uint32_t kColours[4] = {0xFF3E6E66, 0xFFC1C5B9, 0xFF5175A7, 0xFF383994};
    if (kind <= 3) {
        wr32(item(14) + MenuElement::kColour, kColours[kind]);
        wr32(item(14) + MenuElement::kText, string_text(450 + kind, 0x000CB9D1));
    }
    vavodo_ret();
}

// The white segment of a fresh gain on a vertical bar of `size` pixels:
// shown from the previous value's height up to the value's, fading out by
// 10 alpha a frame once the value stands still, hidden by a fall.
void sub_000CBD60() {
    const int32_t value = static_cast<int32_t>(vavodo_arg(0)), previous = static_cast<int32_t>(vavodo_arg(1));
    const int32_t span = static_cast<int32_t>(vavodo_arg(2)), size = static_cast<int32_t>(vavodo_arg(3));
    const uint32_t top = vavodo_arg(4), segment = vavodo_arg(5);
    if (value < previous) {
        wr8(segment + MenuElement::kOn, 0);
    } else if (value > previous) {
        const int32_t a = text::guest_to_int(static_cast<double>(value) / span * size, 0x000CBD61);
        const int32_t b = text::guest_to_int(static_cast<double>(previous) / span * size, 0x000CBD62);
        wr32(segment + MenuElement::kH, static_cast<uint32_t>(a - b));
        wr32(segment + MenuElement::kY, top);
        wr8(segment + MenuElement::kOn, 1);
        wr32(segment + MenuElement::kColour, 0xFFFFFFFF);
    } else if (rd8(segment + MenuElement::kOn) != 0) {
        const uint8_t alpha = rd8(segment + MenuElement::kColour + 3);
        if (alpha >= 10) {
            app::set_alpha(segment, alpha - 10);
        } else {
            wr8(segment + MenuElement::kOn, 0);
        }
    }
    vavodo_ret();
}

namespace {

// Runs a popup's timer down; false once it is out, with the timer at 0.
bool popup_runs(uint32_t timer) {
    if (rdf(timer) <= rdf(Hud::kZero)) return false;
    app::run_down(timer, rdf(Hud::kFrameTime));
    if (rdf(timer) > rdf(Hud::kZero)) return true;
    wrf(timer, 0.0f);
    return false;
}

void place(uint32_t n, int32_t x, int32_t y) {
    wr32(item(n) + MenuElement::kX, static_cast<uint32_t>(x));
    wr32(item(n) + MenuElement::kY, static_cast<uint32_t>(y));
}

}  // namespace

// The coloured popup: the text holds for the first half and slides into
// place while fading over the second; the icon shrinks to its size, then fades.
void sub_000CD2A0() {
    if (rdf(Hud::kKindPopupTimer) <= rdf(Hud::kZero)) {
        vavodo_ret();
        return;
    }
    if (!popup_runs(Hud::kKindPopupTimer)) {
        show(10, 0);
        show(14, 0);
        vavodo_ret();
        return;
    }
    const double t = rdf(Hud::kKindPopupTimer), half = rdf(Hud::kHalf), one = rdf(Hud::kOne);
    const double k255 = rdf(Hud::kAlphaScale);
    const double b = half * rdf(Hud::kKindPopupTime);
    show(14, 1);
    if (t >= b) {
        app::set_alpha(item(14), 255);
        place(14, 85, 285);
        app::set_alpha(item(10), 255);
        const double icon = rdf(Hud::kPopupIconSize);
        const double g = icon * (t - b) / b;
        const int32_t size = text::guest_to_int(icon + g, 0x000CD2A1);
        wr32(item(10) + MenuElement::kW, static_cast<uint32_t>(size));
        wr32(item(10) + MenuElement::kH, static_cast<uint32_t>(size));
        place(10, text::guest_to_int(rdf(Hud::kPopupIconX) - half * g, 0x000CD2A2),
              text::guest_to_int(rdf(Hud::kPopupIconY) - half * g, 0x000CD2A3));
    } else {
        const double x = t / b;
        app::set_alpha(item(14), text::guest_to_int(x * k255, 0x000CD2A4));
        place(14, text::guest_to_int(rdf(Hud::kPopupTextX) - rdf(Hud::kPopupTextSlide) * (one - x), 0x000CD2A5),
              text::guest_to_int(rdf(Hud::kPopupTextY) - rdf(Hud::kZero) * (one - x), 0x000CD2A6));
        app::set_alpha(item(10), text::guest_to_int(t / b * k255, 0x000CD2A7));
        place(10, 32, 379);
        wr32(item(10) + MenuElement::kW, 64);
        wr32(item(10) + MenuElement::kH, 64);
    }
    vavodo_ret();
}

// The special-move name: held at full alpha, then sliding away while it fades.
void sub_000CD570() {
    if (!popup_runs(Hud::kMovePopupTimer)) {
        show(15, 0);
        vavodo_ret();
        return;
    }
    const double t = rdf(Hud::kMovePopupTimer), one = rdf(Hud::kOne);
    const double w = static_cast<double>(rdf(Hud::kHalf)) * rdf(Hud::kMovePopupTime);
    show(15, 1);
    if (t >= w) {
        app::set_alpha(item(15), 255);
        place(15, 115, 368);
    } else {
        const double x = t / w;
        app::set_alpha(item(15), text::guest_to_int(x * rdf(Hud::kAlphaScale), 0x000CD571));
        place(15, text::guest_to_int(rdf(Hud::kMoveTextX) - rdf(Hud::kMoveTextSlideX) * (one - x), 0x000CD572),
              text::guest_to_int(rdf(Hud::kMoveTextY) - rdf(Hud::kMoveTextSlideY) * (one - x), 0x000CD573));
    }
    vavodo_ret();
}

namespace {

constexpr int32_t kTopLevel = 9, kTopLevelSpan = 10000, kBarBottom = 405, kGainBarSize = 87;
constexpr uint32_t kLevelUpPending = 0x07C;  // byte of HeroProgress
constexpr uint32_t kLevelUpSound = 2735;

// The level-up pictures: item 13 zooms in over the opening stretch while
// 11 and 12 fade in, then 11 and 12 blink until the timer runs out.
void level_up_pictures() {
    const uint32_t timer = Hud::kLevelUpTimer;
    const auto settled = [] {
        app::set_alpha(item(11), 255);
        app::set_alpha(item(13), 0);
    };
    if (!(rdf(timer) > rdf(Hud::kZero))) return settled();
    app::run_down(timer, rdf(Hud::kFrameTime));
    const double l = rdf(timer);
    if (!(l > rdf(Hud::kZero))) return settled();
    const double k255 = rdf(Hud::kAlphaScale), one = rdf(Hud::kOne), half = rdf(Hud::kHalf);
    const double r = crt::fmod_call(l, rdd(Hud::kLevelUpBlink), 0x000CF9A1);
    const double q = static_cast<double>(rdf(Hud::kLevelUpTime)) - one;
    if (l >= q) {
        const double s = l - q;
        const int32_t a = text::guest_to_int(k255 * (one - s), 0x000CF9A2);
        app::set_alpha(item(11), a);
        app::set_alpha(item(12), a);
        app::set_alpha(item(13), text::guest_to_int(k255 * s, 0x000CF9A3));
        const int32_t k1 = text::guest_to_int(rdf(Hud::kLevelUpShift) * s, 0x000CF9A4);
        wr32(item(13) + MenuElement::kX, static_cast<uint32_t>(7 - k1));
        wr32(item(13) + MenuElement::kY, static_cast<uint32_t>(267 - k1));
        const int32_t k2 = text::guest_to_int(rdf(Hud::kLevelUpShrink) * s, 0x000CF9A5);
        wr32(item(13) + MenuElement::kW, static_cast<uint32_t>(128 - k2));
        wr32(item(13) + MenuElement::kH, static_cast<uint32_t>(128 - k2));
        return;
    }
    if (r < half) {
        const int32_t a = text::guest_to_int(k255 * (one - 2 * r), 0x000CF9A6);
        app::set_alpha(item(11), a);
        app::set_alpha(item(12), l > half ? a : 0);
    } else {
        const int32_t a = text::guest_to_int(k255 * 2 * (r - half), 0x000CF9A7);
        app::set_alpha(item(11), a);
        app::set_alpha(item(12), a);
    }
    app::set_alpha(item(13), 0);
}

}  // namespace

// The component 1 update: the experience within the hero's level, the
// level-up, the popups and the meter dial, the bar and its gain segment.
void sub_000CF9A0() {
    const uint32_t previous = rd32(Hud::kExperienceShown);
    wr32(Hud::kExperiencePrevious, previous);
    vavodo_call(sub_00098EE0, 0x000CF9A8);
    const uint32_t p = g_eax;
    const int32_t gained = text::guest_to_int(rdf(p + app::HeroProgress::kExperience), 0x000CF9A9);
    const int32_t banked = static_cast<int32_t>(rd32(p + app::LevelStatus::kHeroBankedTotal));
    int32_t span = kTopLevelSpan, shown = 0;
    if (static_cast<int32_t>(rd32(p + app::HeroProgress::kLevel)) < kTopLevel) {
        g_ecx = p;
        vavodo_call(sub_0009D6D0, 0x000CF9AA);
        const int32_t a = static_cast<int32_t>(g_eax);
        g_ecx = p;
        vavodo_call(sub_0009D6A0, 0x000CF9AB);
        span = static_cast<int32_t>(g_eax) - a;
        shown = gained - a + banked;
    } else {
        shown = (gained + banked) % kTopLevelSpan;
    }
    wr32(Hud::kExperienceSpan, static_cast<uint32_t>(span));
    wr32(Hud::kExperienceShown, static_cast<uint32_t>(shown));

    if (rd8(p + kLevelUpPending) != 0) {
        wr8(p + kLevelUpPending, 0);
        vavodo_call_cdecl(sub_000C3640, 0x000CF9AC, {kLevelUpSound, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0});
        for (uint32_t n = 11; n <= 13; n++) show(n, 1);
        wr32(Hud::kLevelUpTimer, rd32(Hud::kLevelUpTime));
    }
    vavodo_call(sub_000CD2A0, 0x000CF9AD);
    vavodo_call(sub_000CF910, 0x000CF9AE);
    vavodo_call(sub_000CD570, 0x000CF9AF);

    int32_t h = 0;
    if (shown >= 0 && span > 0) {
        h = text::guest_to_int(static_cast<double>(rdf(Hud::kExperienceBarLength)) * shown / span, 0x000CF9B0);
    }
    const int32_t top = kBarBottom - h;
    wr32(item(1) + MenuElement::kH, static_cast<uint32_t>(h));
    wr32(item(1) + MenuElement::kY, static_cast<uint32_t>(top));

    level_up_pictures();
    vavodo_call_cdecl(sub_000CBD60, 0x000CF9B1,
                      {static_cast<uint32_t>(shown), previous, static_cast<uint32_t>(span), kGainBarSize,
                       static_cast<uint32_t>(top), item(2)});
    vavodo_ret();
}

// Starts the special-move name popup for moves 27 to 35 the current hero
// owns; its record holds the name's text id for heroes 1 to 3. Hero 4 has
// no name word in the record, so his popup keeps the last name's text.
void sub_000CCB30_gen() {
    const uint32_t move = vavodo_arg(0);
    if (move < 27 || move > 35) {
        vavodo_ret();
        return;
    }
    vavodo_call(sub_000D2310, 0x000CCB31);
    const uint32_t hero = g_eax;
    g_ecx = app::GameProgress::hero_upgrades(hero);
    vavodo_call_args(sub_0009CAB0, 0x000CCB32, {move});
    if ((g_eax & 0xFF) == 0) {
        vavodo_ret();
        return;
    }
    wr32(Hud::kMovePopupTimer, rd32(Hud::kMovePopupTime));
    if (hero >= 1 && hero <= 3) {
        const uint32_t id = rd32(Hud::kMoveNames + 16 * move + 4 * hero);
        wr32(item(15) + MenuElement::kText, string_text(id, 0x000CCB33));
    }
    vavodo_ret();
}
