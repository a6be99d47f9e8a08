// Health swords per player. The game keeps one status strip (HUD list 0's
// 27 items and twelve HUD words) for its one player. The override of its
// strip update runs the game's update for player 1, then once more for each
// extra player with his own strip and words swapped into the game's places
// and his guest context entered, and takes his results back out, so that
// the game's own code animates every player's bars.
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/fixes/game_words.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::LevelStatus;
using app::MenuElement;

uint8_t coop_sw_p2a[HudModel::kStripBytes];
uint32_t coop_sw_p2s[kStripWords];
int32_t coop_sw_lv;
int32_t coop_p2_sword_ok;
uint8_t coop_sw_xa[2][HudModel::kStripBytes];
uint32_t coop_sw_xs[2][kStripWords];
int32_t coop_sw_xlv[2];
int32_t coop_sw_xok[2];

namespace {

// The strip words in the order a set keeps them: the update's own words,
// then the level status words it reads the health and ammunition from.
constexpr uint32_t kWordAt[kStripWords] = {
    Hud::kHealthShown,     Hud::kHealthExtraWidth,       Hud::kHealthPrevious,        Hud::kHealthMax,
    Hud::kBlinkClock,      Hud::kHealthFlashTimer,       Hud::kHealthGainTimer,       Hud::kHealthSeen,
    LevelStatus::kPlayerHealth, LevelStatus::kPlayerMaxHealth, LevelStatus::kPlayerValueA, LevelStatus::kPlayerValueB};
constexpr uint32_t kSilverWord = 1, kHealthWord = 8, kMaxHealthWord = 9;

// Strip items: the bars and the silver extension; the upgrade pieces are
// items j, j + 9 and j + 16 for upgrade j.
constexpr uint32_t kRed = 7, kGreen = 8, kSilver = 9;
constexpr uint32_t kUpgrades = 6, kMiddleRow = 9, kBottomRow = 16;
constexpr uint32_t kSilverPerUpgrade = 27;
constexpr uint32_t kShownItems = 24;  // the query's mask covers items 0 to 23
// The words holding the piece textures: the last piece's top and middle
// (0x4A82CC, 0x4A82C8), the others' (0x4A82D4, 0x4A82D0), the silver
// extension's (0x4A82DC).
constexpr uint32_t kLastTop = Hud::picture(3), kLastMiddle = Hud::picture(2);
constexpr uint32_t kTop = Hud::picture(5), kMiddle = Hud::picture(4), kSilverTexture = Hud::picture(Hud::kBarPicture);

// The game's count of the current hero's health upgrades (0 to 6).
constexpr uint32_t kUpgradeCount = 0x000CCA50;
// The strip update's return address when it runs for an extra player.
constexpr uint32_t kOwnUpdateRa = 0x000CCF30;

constexpr uint32_t kPlayScreen = 6;
// Character fields: health, maximum and the ammunition count (i16); the
// health getters' entries in the class table count only inside the game's code.
constexpr uint32_t kHealth = 0x2FC, kMaxHealth = 0x300, kAmmo = 0x304, kCharacterBytesRead = 0x306;
constexpr uint32_t kCodeFirst = 0x00012000, kCodeLast = 0x00123FFF;

constexpr uint32_t kLogEveryMs = 400;

// Player 1's strip and words while another player's are swapped in (global).
uint8_t s_cur[HudModel::kStripBytes];
uint32_t s_cur_words[kStripWords];

// The time of this player's last state line.
COOP_PP(uint32_t, s_log_t, 0);

uint8_t* item(uint8_t* strip, uint32_t n) { return strip + HudModel::kItemBytes * n; }
uint32_t get32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
void put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
int32_t field(uint8_t* strip, uint32_t n, uint32_t offset) { return static_cast<int32_t>(get32(item(strip, n) + offset)); }

void strip_out(uint8_t* strip, uint32_t* words) {
    vavodo_copy_out(strip, HudModel::kStrip, HudModel::kStripBytes);
    for (uint32_t k = 0; k < kStripWords; k++) words[k] = rd32(kWordAt[k]);
}
void strip_in(const uint8_t* strip, const uint32_t* words) {
    vavodo_copy_in(HudModel::kStrip, strip, HudModel::kStripBytes);
    for (uint32_t k = 0; k < kStripWords; k++) wr32(kWordAt[k], words[k]);
}

bool in_code(uint32_t address) { return address >= kCodeFirst && address <= kCodeLast; }

// The player's character may have a strip of his own this frame.
bool strip_for(uint32_t p) {
    return coop_mode() == 3 && coop_span_ok(p, kCharacterBytesRead) && !(coop_depth & 1) &&
           p != rd32(coop_words::kPlayer) && !mk_getenv("MK_COOP_P1SILVER") && rd32(fixes::kScreenId) == kPlayScreen &&
           rd32(p) == coop_words::kHeroClass && p == coop_twin;
}

// The pieces and silver extension of a strip fitted to the player's own
// health upgrades, counted by the game inside his context.
void fit_upgrades(uint8_t* strip, uint32_t* words) {
    const int entered = mk_coop_enter_ctx();
    const uint32_t counted = mk_gcall(kUpgradeCount, 0, 0, nullptr);
    if (entered) mk_coop_leave();
    const uint32_t e = counted <= kUpgrades ? counted : 0;
    for (uint32_t j = 1; j <= kUpgrades; j++) {
        const uint8_t shown = j <= e ? 1 : 0;
        for (uint32_t n : {j, j + kMiddleRow, j + kBottomRow}) item(strip, n)[MenuElement::kOn] = shown;
        if (!shown) continue;
        put32(item(strip, j) + MenuElement::kPicture, rd32(j == e ? kLastTop : kTop));
        put32(item(strip, j + kMiddleRow) + MenuElement::kPicture, rd32(j == e ? kLastMiddle : kMiddle));
    }
    uint8_t* silver = item(strip, kSilver);
    if (e > 0) {
        const uint32_t width = kSilverPerUpgrade * e + 1;
        put32(silver + MenuElement::kW, width);
        put32(silver + MenuElement::kPicture, rd32(kSilverTexture));
        silver[MenuElement::kOn] = 1;
        words[kSilverWord] = width;
    } else {
        silver[MenuElement::kOn] = 0;
        words[kSilverWord] = 0;
    }
    mk_dbg("[P2SWORD] his sword set up for his %d health upgrades (player 1's bar: +%u)\n", static_cast<int>(e),
           rd32(Hud::kHealthExtraWidth));
}

// The level status words the update reads, from his character: through his
// class's health getters when both lie in the game's code, else his fields.
void his_status(uint32_t p) {
    const uint32_t table = rd32(p);
    const uint32_t get = rd32(table + LevelStatus::kHealthSlot), get_max = rd32(table + LevelStatus::kMaxHealthSlot);
    if (in_code(get) && in_code(get_max)) {
        wr32(LevelStatus::kPlayerHealth, mk_gcall(get, p, 0, nullptr));
        wr32(LevelStatus::kPlayerMaxHealth, mk_gcall(get_max, p, 0, nullptr));
    } else {
        wr32(LevelStatus::kPlayerHealth, rd32(p + kHealth));
        wr32(LevelStatus::kPlayerMaxHealth, rd32(p + kMaxHealth));
    }
    wr32(LevelStatus::kPlayerValueA, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rd16(p + kAmmo)))));
}

// The game's update on the swapped-in strip, in his context with his
// status words, as from its own address; the registers it leaves given back.
void update_as(uint32_t p) {
    const int entered = mk_coop_enter_ctx();
    his_status(p);
    const uint32_t esp = g_esp, eax = g_eax, ecx = g_ecx, edx = g_edx;
    vavodo_call(sub_000CCF30_gen, kOwnUpdateRa);
    if (entered) mk_coop_leave();
    g_esp = esp, g_eax = eax, g_ecx = ecx, g_edx = edx;
}

void state_line(uint32_t p, uint8_t* strip, const uint32_t* words) {
    const uint32_t now = coop_now();
    if (now - s_log_t <= kLogEveryMs) return;
    s_log_t = now;
    const uint32_t p1_silver = HudModel::strip_item(kSilver);
    mk_dbg("[P2SWORD] P2 hp %d/%d (HUD %d of %d): silver (9) %d,%dx%d vis %u, red %d, green %d, shown pieces %06X | "
           "P1's silver %dx%d vis %u\n",
           static_cast<int32_t>(rd32(p + kHealth)), static_cast<int32_t>(rd32(p + kMaxHealth)),
           static_cast<int32_t>(words[kHealthWord]), static_cast<int32_t>(words[kMaxHealthWord]),
           field(strip, kSilver, MenuElement::kX), field(strip, kSilver, MenuElement::kW),
           field(strip, kSilver, MenuElement::kH), static_cast<unsigned>(coop_p2_sword_vis(kSilver)),
           field(strip, kRed, MenuElement::kW), field(strip, kGreen, MenuElement::kW), coop_p2_sword_shown(),
           static_cast<int32_t>(rd32(p1_silver + MenuElement::kW)), static_cast<int32_t>(rd32(p1_silver + MenuElement::kH)),
           static_cast<unsigned>(rd8(p1_silver + MenuElement::kOn)));
}

}  // namespace

void coop_sword_one(uint8_t* strip, uint32_t* words, int32_t* stamp, int32_t* drawn) {
    const uint32_t p = coop_p2;
    if (!strip_for(p)) {
        *drawn = 0;
        return;
    }
    strip_out(s_cur, s_cur_words);
    if (*stamp != static_cast<int32_t>(coop_level_n) || *drawn == 0) {
        *stamp = static_cast<int32_t>(coop_level_n);
        std::memcpy(strip, s_cur, HudModel::kStripBytes);
        std::memcpy(words, s_cur_words, sizeof s_cur_words);
        if (!mk_getenv("MK_COOP_NOP2HUDINIT")) fit_upgrades(strip, words);
    }
    strip_in(strip, words);
    update_as(p);
    strip_out(strip, words);
    strip_in(s_cur, s_cur_words);
    *drawn = 1;
    if (mk_getenv("MK_COOP_SWORDLOG")) state_line(p, strip, words);
}

// The game's strip update for player 1, then for player 2 in the live slot
// (the HUD frame runs in slot 0) and, in clone mode, for players 3 and 4 in
// their own slots.
void sub_000CCF30() {
    sub_000CCF30_gen();
    coop_sword_one(coop_sw_p2a, coop_sw_p2s, &coop_sw_lv, &coop_p2_sword_ok);
    if (coop_mode() != 3) return;
    const int players = mk_coop_nplayers();
    for (int i = 1; i <= 2 && i < players - 1; i++) {
        coop_slot_set(i);
        coop_sword_one(coop_sw_xa[i - 1], coop_sw_xs[i - 1], &coop_sw_xlv[i - 1], &coop_sw_xok[i - 1]);
    }
    if (players >= 3) coop_slot_set(0);
}

uint32_t coop_p2_sword_shown() {
    uint32_t mask = 0;
    for (uint32_t k = 0; k < kShownItems; k++)
        if (item(coop_sw_p2a, k)[MenuElement::kOn]) mask |= 1u << k;
    return mask;
}

// Outside the strip's items and bytes: 0.
uint32_t coop_p2_sword_el(int k, uint32_t offset) {
    if (k < 0 || static_cast<uint32_t>(k) >= HudModel::kStripItems || offset > HudModel::kItemBytes - 4) return 0;
    return get32(item(coop_sw_p2a, static_cast<uint32_t>(k)) + offset);
}

int coop_p2_sword_vis(int k) {
    if (k < 0 || static_cast<uint32_t>(k) >= HudModel::kStripItems) return 0;
    return item(coop_sw_p2a, static_cast<uint32_t>(k))[MenuElement::kOn];
}

void coop_hud_swords_reset_for_tests() {
    std::memset(coop_sw_p2a, 0, sizeof coop_sw_p2a);
    std::memset(coop_sw_p2s, 0, sizeof coop_sw_p2s);
    coop_sw_lv = 0;
    coop_p2_sword_ok = 0;
    std::memset(coop_sw_xa, 0, sizeof coop_sw_xa);
    std::memset(coop_sw_xs, 0, sizeof coop_sw_xs);
    coop_zero(coop_sw_xlv);
    coop_zero(coop_sw_xok);
    std::memset(s_cur, 0, sizeof s_cur);
    std::memset(s_cur_words, 0, sizeof s_cur_words);
}
