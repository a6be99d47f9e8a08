// The HUD's villager row: one villager lost (a white segment where it
// left) and the row's per-frame update with its flash; the countdown pie
// with its count; the counter bar's width and colour. Caller-cleaned.
#include <algorithm>

#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;

namespace {

constexpr uint32_t kVillagerWidthA = 0x170450, kVillagerWidthB = 0x17B5FC;  // f32, their product a villager's
constexpr int32_t kRowRight = 559;

// The counter bar's blink and level colours.
constexpr uint32_t kBlinkWhiteEnd = 0x17B654, kBlinkShrink = 0x17B650, kBlinkShortest = 0x17429C;  // f32
constexpr uint32_t kLevelRed = 0x17B648, kLevelYellow = 0x17B640;  // f64 shares of the target
constexpr uint32_t kBlue = 0xFF2547DA, kRed = 0xFFFF0000, kYellow = 0xFF00FFFF;

}  // namespace

// One villager lost: the count down, the flash started and the lost
// villager's segment shown white; nothing with none left.
void sub_000CC9C0_gen() {
    const int32_t old = static_cast<int32_t>(rd32(Hud::kVillagersLeft));
    if (old > 0) {
        const int32_t count = old - 1;
        wr32(Hud::kVillagersLeft, static_cast<uint32_t>(count));
        wr32(Hud::kVillagerFlash, rd32(Hud::kFlashTime));
        const double f = static_cast<double>(rdf(kVillagerWidthA)) * rdf(kVillagerWidthB);
        const int32_t a = text::guest_to_int(old * f, 0x000CC9C1);
        const int32_t b = text::guest_to_int(count * f, 0x000CC9C2);
        const uint32_t lost = Hud::item(11, 1);
        wr32(lost + MenuElement::kX, static_cast<uint32_t>(kRowRight - a));
        wr32(lost + MenuElement::kW, static_cast<uint32_t>(a - b));
        wr8(lost + MenuElement::kOn, 1);
        wr32(lost + MenuElement::kColour, 0xFFFFFFFF);
    }
    vavodo_ret();
}

// Component 11: the lost segment fading by 10 a frame, the row's width by
// the count (its right end fixed), the flash's cross-fade.
void sub_000CE330() {
    const uint32_t lost = Hud::item(11, 1);
    if (rd8(lost + MenuElement::kOn) != 0) {
        const uint8_t alpha = rd8(lost + MenuElement::kColour + 3);
        if (alpha >= 10)
            wr8(lost + MenuElement::kColour + 3, static_cast<uint8_t>(alpha - 10));
        else
            wr8(lost + MenuElement::kOn, 0);
    }
    const int32_t count = static_cast<int32_t>(rd32(Hud::kVillagersLeft));
    const int32_t h = text::guest_to_int(
        static_cast<double>(count) * rdf(kVillagerWidthA) * rdf(kVillagerWidthB), 0x000CE331);
    const uint32_t row = Hud::item(11, 2);
    wr32(row + MenuElement::kW, static_cast<uint32_t>(h));
    wr32(row + MenuElement::kX, static_cast<uint32_t>(kRowRight - h));

    app::run_down(Hud::kVillagerFlash, rdf(Hud::kFrameTime));
    const app::Fade fade = app::cross_fade(
        Hud::kVillagerFlash, static_cast<double>(rdf(Hud::kFlashTime)) * rdf(Hud::kHalf), 0x000CE332);
    for (uint32_t n : {3u, 4u}) app::set_alpha(Hud::item(11, n), fade.normal);
    for (uint32_t n : {5u, 6u}) app::set_alpha(Hud::item(11, n), fade.flash);
    vavodo_ret();
}

// Component 13: the count's text and picture, the time left running down
// and the pie's sweep as the share of the full time left.
void sub_000CE770() {
    const uint32_t count = rd32(Hud::kCountdownCount);
    vavodo_call_cdecl(sub_000C91A0, 0x000CE771, {Hud::item(13, 6) + MenuElement::kTextBuf, count});
    app::run_down(Hud::kCountdownLeft, rdf(Hud::kFrameTime));
    const uint32_t pic = static_cast<int32_t>(count) > 0 ? 87 : 88;
    wr32(Hud::item(13, 5) + MenuElement::kPicture, rd32(Hud::picture(pic)));
    const float full = rdf(Hud::kCountdownFull), left = rdf(Hud::kCountdownLeft), zero = rdf(Hud::kZero);
    if (full > zero && !(left < zero)) {
        const double sweep = static_cast<double>(rdf(Hud::kFullPie)) * left / full;
        wr32(Hud::item(13, 1) + MenuElement::kSweep, vavodo_bits(vavodo_f32(sweep)));
    }
    vavodo_ret();
}

// Component 10: the bar at the value (never past the target), blinking once
// the target is reached, else coloured by how far it is.
void sub_000CE110() {
    vavodo_call(sub_00017580, 0x000CE111);
    if ((g_eax & 0xFF) == 1) {
        vavodo_ret();
        return;
    }
    const int32_t target = static_cast<int32_t>(rd32(Hud::kCounterTarget));
    const int32_t shown = std::min(static_cast<int32_t>(rd32(Hud::kCounterValue)), target);
    wr32(Hud::kCounterShown, static_cast<uint32_t>(shown));
    const uint32_t bar = Hud::item(10, 1);
    vavodo_call_cdecl(sub_000CBA90, 0x000CE112,
                      {static_cast<uint32_t>(shown), static_cast<uint32_t>(shown), static_cast<uint32_t>(target),
                       static_cast<uint32_t>(Hud::kCounterBarWidth), bar});
    const float dt = rdf(Hud::kFrameTime);
    if (rd8(Hud::kCounterReached) != 0) {
        const float t = rdf(Hud::kCounterBlinkTimer);
        const auto step = [&] { wr32(Hud::kCounterBlinkTimer, vavodo_bits(vavodo_f32(static_cast<double>(t) - dt))); };
        if (t > rdf(Hud::kZero)) {
            wr32(bar + MenuElement::kColour, kBlue);
            step();
        } else {
            wr32(bar + MenuElement::kColour, 0xFFFFFFFF);
            if (t > rdf(kBlinkWhiteEnd)) {
                step();
            } else {
                float period = vavodo_f32(static_cast<double>(rdf(Hud::kCounterBlinkPeriod)) - rdf(kBlinkShrink));
                if (period < rdf(kBlinkShortest)) period = 0.05f;
                wr32(Hud::kCounterBlinkPeriod, vavodo_bits(period));
                wr32(Hud::kCounterBlinkTimer, vavodo_bits(period));
            }
        }
    } else if (shown <= target * rdd(kLevelRed)) {
        wr32(bar + MenuElement::kColour, kRed);
    } else if (shown <= target * rdd(kLevelYellow)) {
        wr32(bar + MenuElement::kColour, kYellow);
    } else {
        wr32(bar + MenuElement::kColour, kBlue);
    }
    vavodo_ret();
}
