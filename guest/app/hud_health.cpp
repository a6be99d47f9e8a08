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
    for (uint32_t upgrade = 26; upgrade >= 21 && level == 0; upgrade--) {
        vavodo_call_cdecl(sub_000D25B0, 0x000CCA52, {upgrade, hero});
        if ((g_eax & 0xFF) != 0) level = upgrade - 20;
    }
    g_eax = level;
    vavodo_ret();
}

// The health bar's widths and the fill's alpha.
void sub_000CBB80() {
    const int32_t v = static_cast<int32_t>(rd32(Hud::kHealthShown));
    const int32_t p = static_cast<int32_t>(rd32(Hud::kHealthPrevious));
    const int32_t m = static_cast<int32_t>(rd32(Hud::kHealthMax));
    if (m <= 0 || v < 0) {
        vavodo_ret();
        return;
    }
    const double full =
        static_cast<double>(rdf(Hud::kHealthBarLength)) + static_cast<int32_t>(rd32(Hud::kHealthExtraWidth));
    const uint32_t back = Hud::item(0, 7), fill = Hud::item(0, 8), more = Hud::item(0, 9);
    const auto target = [&](int32_t value, uint32_t ra) {
        return app::hud_integer(full * (static_cast<double>(value) / m), ra);
    };
    int32_t w = static_cast<int32_t>(rd32(fill + MenuElement::kW) + rd32(more + MenuElement::kW));
    if (p != v) {
        const int32_t from = target(p, 0x000CBB81), to = target(v, 0x000CBB82);
        w = p < v ? std::min(from + 5, to) : std::max(from - 5, to);
    } else {
        const int32_t to = target(v, 0x000CBB83);
        if (w < to) w = std::min(w + 5, to);
        if (w > to) w = std::max(w - 5, to);
    }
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
        app::set_alpha(fill, app::hud_integer(alpha, 0x000CBB84));
        if (w == 0 && v > 0) {
            wr32(back + MenuElement::kW, 1);
            wr32(fill + MenuElement::kW, 1);
        }
    }
    vavodo_ret();
}
