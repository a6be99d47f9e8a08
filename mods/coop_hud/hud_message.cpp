// The co-op HUD's message: block item 4 carries a downed player's respawn
// countdown in co-op and the versus banners, the round's digits and
// "FIGHT!" large in the middle of the screen. It also tells the widescreen
// placement which rectangle the message covers (so it stays put) and owns
// the message colour as a colour key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/hud_wide_hooks.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

using app::MenuElement;

namespace {

constexpr uint32_t kMessageItem = 4;
enum Kind : int { kNone = 0, kP1Down = 1, kP2Down = 2, kBanner = 9 };

constexpr int32_t kX = 220, kDefaultY = 96, kBossBarY = 180, kWidth = 200, kHeight = 30;
constexpr uint32_t kColour = 0xFF3F41FDu;
constexpr uint32_t kOwnKey = 4;  // the message's entry among the owned colour keys
// The rectangle the message covers, x in frame coordinates; y from 8 above
// the item to 38 below its top.
constexpr float kBannerX0 = 120.0f, kBannerX1 = 520.0f, kTextX0 = 220.0f, kTextX1 = 405.0f;
constexpr int32_t kAbove = 8, kBelow = 38;

// The small banner.
constexpr int32_t kBannerX = 120, kBannerWidth = 400;
constexpr uint32_t kBannerColour = 0xFF40E0FFu;
// The large countdown: a copy of a gauge item (the rating popup's word unless
// MK_VS_CDEL names another) in the middle of the screen.
constexpr uint32_t kCountdownGauge = 14;
constexpr int32_t kCountX = 170, kCountY = 170, kCountWidth = 300, kCountHeight = 60;
constexpr uint32_t kFightColour = 0xFF2020FFu, kDigitColour = 0xFF40E0FFu;
constexpr float kCountX0 = 150.0f, kCountX1 = 490.0f, kCountY0 = 165.6f, kCountY1 = 240.0f;

void put(uint32_t item, uint32_t field, int32_t v) { wr32(item + field, static_cast<uint32_t>(v)); }

void set_excl(float x0, float x1, float y0, float y1, float on) {
    xbox_hud_excl.x0.store(x0, std::memory_order_relaxed);
    xbox_hud_excl.x1.store(x1, std::memory_order_relaxed);
    xbox_hud_excl.y0.store(y0, std::memory_order_relaxed);
    xbox_hud_excl.y1.store(y1, std::memory_order_relaxed);
    xbox_hud_excl.on.store(on, std::memory_order_relaxed);
}
void set_own_key(uint32_t key) { xbox_hud_own_col[kOwnKey].store(key, std::memory_order_relaxed); }

// A round's countdown shows large: a single digit 1 to 9, or "FIGHT!".
bool is_countdown(const char* text) {
    const bool digit = text[0] >= '1' && text[0] <= '9' && text[1] == 0;
    return digit || std::strcmp(text, "FIGHT!") == 0;
}

// The gauge item the large countdown copies: MK_VS_CDEL when it names one of
// the gauge array's items, else the rating popup's word.
uint32_t countdown_template() {
    const char* v = mk_getenv("MK_VS_CDEL");
    if (!v) return kCountdownGauge;
    const int n = std::atoi(v);
    return n >= 0 && static_cast<uint32_t>(n) < HudModel::kGaugeItems ? static_cast<uint32_t>(n) : kCountdownGauge;
}

}  // namespace

void coop_hud_message() {
    if (!coop_el_mem) return;
    const uint32_t el = coop_el(kMessageItem);
    guest_copy_words(el, HudModel::strip_item(HudModel::kAmmoText), HudModel::kItemBytes / 4);
    const char* cnty = mk_getenv("MK_COOP_CNTY");
    int32_t y = cnty ? std::atoi(cnty) : kDefaultY;
    if (coop_bossbar_any()) y = kBossBarY;
    put(el, MenuElement::kX, kX);
    put(el, MenuElement::kY, y);
    put(el, MenuElement::kW, kWidth);
    put(el, MenuElement::kH, kHeight);

    // The banner text, kept terminated whatever versus left in it.
    char banner[sizeof vs_text];
    std::memcpy(banner, vs_text, sizeof banner);
    banner[sizeof banner - 1] = 0;
    const bool versus = mk_vs_on() != 0;
    int kind = kNone;
    if (versus && banner[0] && static_cast<int32_t>(coop_now() - vs_banner_until) < 0)
        kind = kBanner;
    else if (!versus)
        kind = coop_down[1] ? kP2Down : coop_down[0] ? kP1Down : kNone;

    wr8(el + MenuElement::kOn, kind != kNone ? 1 : 0);
    wr32(el + MenuElement::kColour, kColour);
    // In 64 bits: the switch may give any line.
    const float y0 = frame_y_from_hud(static_cast<float>(int64_t{y} - kAbove));
    const float y1 = frame_y_from_hud(static_cast<float>(int64_t{y} + kBelow));

    if (kind == kBanner) {
        set_excl(kBannerX0, kBannerX1, y0, y1, mk_getenv("MK_COOP_NOHUDEXCL") ? 0.0f : 1.0f);
        set_own_key(0);
        if (!is_countdown(banner) || mk_getenv("MK_VS_SMALLCD")) {
            put(el, MenuElement::kX, kBannerX);
            put(el, MenuElement::kW, kBannerWidth);
            wr32(el + MenuElement::kColour, kBannerColour);
        } else {
            guest_copy_words(el, HudModel::gauge_item(countdown_template()), HudModel::kItemBytes / 4);
            wr8(el + MenuElement::kOn, 1);
            put(el, MenuElement::kX, kCountX);
            put(el, MenuElement::kY, kCountY);
            put(el, MenuElement::kW, kCountWidth);
            put(el, MenuElement::kH, kCountHeight);
            if (const char* font = mk_getenv("MK_VS_CDFONT")) put(el, MenuElement::kFont, std::atoi(font));
            wr32(el + MenuElement::kColour, banner[1] ? kFightColour : kDigitColour);
            set_excl(kCountX0, kCountX1, kCountY0, kCountY1, 1.0f);
        }
        coop_el_text(el, banner);
    } else {
        set_excl(kTextX0, kTextX1, y0, y1, 0.0f);
        set_own_key(kind != kNone ? kColour : 0);
        if (kind == kP1Down || kind == kP2Down) {
            // Whole seconds left, rounded up; a wait of any size fits.
            const uint64_t wait = coop_respawn_wait(), down = coop_down_time();
            const uint64_t s = down < wait ? (wait - down + 999) / 1000 : 0;
            char text[32];
            std::snprintf(text, sizeof text, "P%d RESPAWN %llu", kind, static_cast<unsigned long long>(s));
            coop_el_text(el, text);
        }
    }
    coop_rs_set(kind == kBanner ? -1 : kind, static_cast<int>(rd32(el + MenuElement::kY)));
    if (kind != kBanner && coop_rs_first[0]) {
        wr8(el + MenuElement::kOn, 1);
        coop_el_text(el, coop_rs_first);
        set_own_key(kColour);
    }
}

void coop_hud_message_reset_for_tests() {}
