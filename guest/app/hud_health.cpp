// The hero health bar: the current hero's health upgrade level, which sets
// the bar's length and segments, and the bar's widths stepping towards the
// shown health over items 7, 8 and its extension in item 9.
// Caller-cleaned.
#include <algorithm>

#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;

// eax the current hero's health upgrade level: 6 for upgrade 26 down to 1
// for upgrade 21, the highest active one; 0 for none.
void sub_000CCA50_gen() {
    vavodo_call(sub_000D2310, 0x000CCA51);
    const uint32_t hero = g_eax;
    uint32_t level = 0;
    // Tries the highest upgrade first and stops at the first active one: with 21 and 24 both
    // active, 26 and 25 fail, 24 gives level 4, and 21 is never asked about.
    for (uint32_t upgrade = 26; upgrade >= 21 && level == 0; upgrade--) {
        vavodo_call_cdecl(sub_000D25B0, 0x000CCA52, {upgrade, hero});
        if ((g_eax & 0xFF) != 0) level = upgrade - 20;
    }
    g_eax = level;
    vavodo_ret();
}

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kFill = 0xFF00C747, kBack = 0xFF00048B;

void set_picture(uint32_t n, uint32_t pic) {
    wr32(Hud::item(0, n) + MenuElement::kPicture, rd32(Hud::picture(pic)));
}

}  // namespace

// The component 0 update: the counter's gain, the health's flash and
// segments, the low-health blink, then the bar.
void sub_000CCF30_gen() {
    const float dt = rdf(Hud::kFrameTime);
    // Only a rise of the counter restarts the gain timer; a fall just updates the remembered
    // value.
    const int32_t counter = static_cast<int32_t>(rd32(app::LevelStatus::kPlayerValueA));
    if (static_cast<int32_t>(rd32(Hud::kHealthSeen)) < counter) wr32(Hud::kHealthGainTimer, rd32(Hud::kCounterGainTime));
    wr32(Hud::kHealthSeen, static_cast<uint32_t>(counter));

    // h is this frame's health and s the one shown last frame. s is saved as the previous value
    // before h replaces it below, and the bar routine steps by that pair.
    const int32_t h = static_cast<int32_t>(rd32(app::LevelStatus::kPlayerHealth));
    const int32_t s = static_cast<int32_t>(rd32(Hud::kHealthShown));
    wr32(Hud::kHealthPrevious, static_cast<uint32_t>(s));
    if (h != s) {
        set_picture(23, h < s ? 8 : 9);
        wr32(Hud::kHealthFlashTimer, rd32(Hud::kFlashTime));
    }
    const double half = rdf(Hud::kHalf);
    // Judged on last frame's health and maximum, since both are refreshed further down. While low,
    // the bar is white for the part of the blink clock above half its period.
    const bool low = s <= static_cast<int32_t>(rd32(Hud::kHealthMax)) * rdd(Hud::kLowHealth);
    const bool white = low && rdf(Hud::kBlinkClock) > half * rdf(Hud::kBlinkPeriod);
    wr32(Hud::item(0, 7) + MenuElement::kColour, white ? kWhite : kBack);
    wr32(Hud::item(0, 8) + MenuElement::kColour, white ? kWhite : kFill);

    vavodo_call(sub_000CCA50, 0x000CCF31);
    // The cap keeps the segment numbers below within items 10 to 15 and 17 to 22, clear of items
    // 16 and 23, which have their own use.
    const uint32_t t = std::min<uint32_t>(g_eax, 6);  // the upgrade routine answers 0 to 6
    if (t >= 1 && h != s) {
        // The last segment has a different picture from those before it: at level 3, item 19 gets
        // 12 or 13 while 17 and 18 get 14 or 15. At level 1 the loop does nothing.
        set_picture(16 + t, h < s ? 12 : 13);
        for (uint32_t n = 17; n <= 15 + t; n++) set_picture(n, h < s ? 14 : 15);
    }
    wr32(Hud::kHealthMax, rd32(app::LevelStatus::kPlayerMaxHealth));
    wr32(Hud::kHealthShown, static_cast<uint32_t>(h));

    // The timer is run down before the fade reads it. One fade drives both sets, the normal items
    // and their flash counterparts, so at level 3 items 10 to 12 pair with 17 to 19.
    app::run_down(Hud::kHealthFlashTimer, dt);
    const app::Fade health = app::cross_fade(Hud::kHealthFlashTimer, half * rdf(Hud::kFlashTime), 0x000CCF32);
    app::set_alpha(Hud::item(0, 16), health.normal);
    for (uint32_t n = 10; n <= 9 + t; n++) app::set_alpha(Hud::item(0, n), health.normal);
    app::set_alpha(Hud::item(0, 23), health.flash);
    for (uint32_t n = 17; n <= 16 + t; n++) app::set_alpha(Hud::item(0, n), health.flash);

    app::run_down(Hud::kHealthGainTimer, dt);
    vavodo_call_cdecl(sub_000C91A0, 0x000CCF34, {Hud::item(0, 26) + MenuElement::kTextBuf, rd32(Hud::kHealthSeen)});
    const app::Fade gain = app::cross_fade(Hud::kHealthGainTimer, half * rdf(Hud::kCounterGainTime), 0x000CCF35);
    app::set_alpha(Hud::item(0, 24), gain.normal);
    app::set_alpha(Hud::item(0, 25), gain.flash);

    // Must come after the shown, previous and maximum health are stored, because the bar routine
    // takes no arguments and reads them back.
    vavodo_call(sub_000CBB80, 0x000CCF37);
    vavodo_ret();
}

// The health bar's widths and the fill's alpha.
void sub_000CBB80() {
    const int32_t v = static_cast<int32_t>(rd32(Hud::kHealthShown));
    const int32_t p = static_cast<int32_t>(rd32(Hud::kHealthPrevious));
    const int32_t m = static_cast<int32_t>(rd32(Hud::kHealthMax));
    // A maximum of zero would divide by zero in `target`; in these cases the widths stay as they
    // were.
    if (m <= 0 || v < 0) {
        vavodo_ret();
        return;
    }
    const double full =
        static_cast<double>(rdf(Hud::kHealthBarLength)) + static_cast<int32_t>(rd32(Hud::kHealthExtraWidth));
    const uint32_t back = Hud::item(0, 7), fill = Hud::item(0, 8), more = Hud::item(0, 9);
    const auto target = [&](int32_t value, uint32_t ra) {
        return text::guest_to_int(full * (static_cast<double>(value) / m), ra);
    };
    // The drawn width is kept nowhere else: it is rebuilt from the fill and its extension, so the
    // two must always add up to the whole bar.
    int32_t w = static_cast<int32_t>(rd32(fill + MenuElement::kW) + rd32(more + MenuElement::kW));
    if (p != v) {
        // On the frame health changes, the step starts from the old health's width, not the drawn
        // one. With a full width of 200 and a maximum of 100, going from 80 to 50 gives 160 to
        // 100, so w is 155; later frames take 5 off until it reaches 100.
        const int32_t from = target(p, 0x000CBB81), to = target(v, 0x000CBB82);
        w = p < v ? std::min(from + 5, to) : std::max(from - 5, to);
    } else {
        const int32_t to = target(v, 0x000CBB83);
        // min and max stop the step at the target, so a bar 3 pixels short moves 3 and the second
        // test then finds nothing to do.
        if (w < to) w = std::min(w + 5, to);
        if (w > to) w = std::max(w - 5, to);
    }
    // A bar longer than one row fills items 7 and 8 and puts the remainder in item 9; exactly one
    // row leaves item 9 at zero width.
    if (w > Hud::kHealthRowWidth) {
        wr32(back + MenuElement::kW, Hud::kHealthRowWidth);
        wr32(fill + MenuElement::kW, Hud::kHealthRowWidth);
        wr32(more + MenuElement::kW, static_cast<uint32_t>(w - Hud::kHealthRowWidth));
        app::set_alpha(fill, 255);
    } else {
        wr32(back + MenuElement::kW, static_cast<uint32_t>(w));
        wr32(fill + MenuElement::kW, static_cast<uint32_t>(w));
        wr32(more + MenuElement::kW, 0);
        const double alpha = static_cast<double>(rdf(Hud::kHealthFillShare)) * w * rdf(Hud::kAlphaScale);
        app::set_alpha(fill, text::guest_to_int(alpha, 0x000CBB84));
        // Keeps one pixel while any health is left. Next frame w reads back as 1, steps to a
        // target of 0 and is raised to 1 again, so it holds steady.
        if (w == 0 && v > 0) {
            wr32(back + MenuElement::kW, 1);
            wr32(fill + MenuElement::kW, 1);
        }
    }
    vavodo_ret();
}
