// The co-op HUD pass around the game's HUD draw.
#include "mods/coop_hud/hud_pass.h"

#include <cstdlib>

#include "gpu/hud_wide_hooks.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/hud_pass_logs.h"
#include "mods/menus/front_end.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

std::atomic<uint32_t> vs_res_on;

namespace {

using E = app::MenuElement;
constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300;
constexpr int kCloneMode = 3;
constexpr int32_t kVersusResults = 2;
constexpr uint32_t kMirrorPeriodMs = 3000;
constexpr int kStripPieces = 4;

// Per player: the element area was tested for him and found usable, the
// first-time line of the lend, the strip pieces' last signatures.
COOP_PP(int, s_area_tested, 0);
COOP_PP(int, s_area_usable, 1);
COOP_PP(int, s_lend_lines, 0);
struct piece_signatures {
    uint32_t last[kStripPieces];
};
COOP_PP(piece_signatures, s_pieces, {});

// Whether the element area was free before the pass first wrote it: -1 not
// looked at yet. Kept with the block, so a player whose flags were made
// fresh later takes this verdict instead of finding the pass's own copies.
int s_area_free = -1;

// The runtime's HUD hooks of the last frame off: the extra rectangles, the
// right-edge rectangle and the colour keys.
void hooks_off() {
    for (xbox_hud_rect& r : xbox_hud_excl_more) r.on.store(0.0f, std::memory_order_relaxed);
    xbox_hud_right.on.store(0.0f, std::memory_order_relaxed);
    for (std::atomic<uint32_t>& key : xbox_hud_own_col) key.store(0, std::memory_order_relaxed);
}

bool coop_hud_wanted() {
    if (mk_getenv("MK_COOP_NOSWORD")) return false;
    const int mode = coop_mode();
    if (mode != kCloneMode && !(mode == 0 && mk_coop_menu_on)) return false;
    return coop_valid(coop_p2);
}

// The element block for this player, 0 when it was found in use.
bool element_area_usable() {
    if (s_area_tested) return s_area_usable != 0;
    s_area_tested = 1;
    const uint32_t block = coop_el_block();
    if (s_area_free < 0) {
        const uint32_t bytes = coop_el_items() * HudModel::kItemBytes;
        s_area_free = 1;
        for (uint32_t at = 0; at < bytes && s_area_free; at += 4)
            if (rd32(block + at)) s_area_free = 0;
        mk_dbg("[COOPSWORD] element area %08X %s\n", block, s_area_free ? "is free (all zero)" : "is NOT zero: not used");
    }
    s_area_usable = s_area_free;
    return s_area_usable != 0;
}

int mirror_mode(uint32_t now) {
    const char* set = mk_getenv("MK_COOP_SWORDMIRROR");
    int mode = set ? std::atoi(set) : 1;
    if (mk_getenv("MK_COOP_SWORDTEST") && coop_p2_t0)
        mode = static_cast<int>((now - coop_p2_t0) / kMirrorPeriodMs % 3);
    return mode;
}

// Player 2's health as a share of his maximum, 0 while he is down.
float health_fraction() {
    if (coop_down[1] || !coop_span_ok(coop_p2, kMaximum + 4)) return 0.0f;
    const int32_t health = static_cast<int32_t>(rd32(coop_p2 + kHealth));
    if (health < 1) return 0.0f;
    int32_t maximum = static_cast<int32_t>(rd32(coop_p2 + kMaximum));
    if (maximum < 1) maximum = 1000;
    const float h = static_cast<float>(health) / static_cast<float>(maximum);
    return h > 1.0f ? 1.0f : h;
}

// A strip piece's position and shown flag in one word, to see it change.
uint32_t piece_signature(uint32_t element) {
    const uint32_t x = rd32(element + E::kX), y = rd32(element + E::kY);
    return ((x << 8) & 0xFFF00u) | rd8(element + E::kOn) | (y << 20);
}

void strip_piece_lines(uint32_t now) {
    if (!mk_getenv("MK_COOP_SWLOG")) return;
    for (int k = 0; k < kStripPieces; k++) {
        const uint32_t piece = coop_el(static_cast<uint32_t>(k)), sig = piece_signature(piece);
        if (sig == s_pieces.last[k]) continue;
        s_pieces.last[k] = sig;
        mk_dbg("[COOPSW] t %u piece %d shown %u at %d,%d size %d,%d texture %08X (slot %d)\n", now, k,
               rd8(piece + E::kOn), static_cast<int32_t>(rd32(piece + E::kX)), static_cast<int32_t>(rd32(piece + E::kY)),
               static_cast<int32_t>(rd32(piece + E::kW)), static_cast<int32_t>(rd32(piece + E::kH)),
               rd32(piece + E::kPicture), coop_sw_slot.list);
    }
}

// The co-op element block into the first free list from 2 up.
void lend_element_block(int mirror, uint32_t now) {
    hud_lend(coop_sw_slot, hud_free_list(HudModel::kFirstLendable, HudModel::kLastList), coop_el_mem, coop_el_items());
    if (s_lend_lines == 0) {
        ++s_lend_lines;
        mk_dbg("[COOPSWORD] player 2's sword drawn through HUD slot %d (mirror mode %d)\n", coop_sw_slot.list, mirror);
    }
    strip_piece_lines(now);
}

// The steps that draw player 2's panel, in the order their pieces stack.
void panel_steps(uint32_t now) {
    coop_strip_logs(now);
    coop_hud_p2_strip();
    coop_hud_message();
    coop_hud_p2_gauge();
    coop_hud_quiver();
    coop_hud_move_top_right();
    lend_element_block(coop_hud_mirror, now);
    coop_aimdot_draw();
    coop_hud_move_boss_bars();
    if (coop_hud_mirror != 0) coop_hud_p2_teeth();
    coop_px_swords();
    coop_tags();
    if (mk_vs_on() && vs_state == kVersusResults)
        vs_results_panel();
    else
        vs_res_on.store(0, std::memory_order_relaxed);
}

void put_back_shown(uint32_t element, uint8_t shown) { wr8(element + E::kOn, shown); }

}  // namespace

void mk_coop_hud_pre() {
    const uint32_t now = coop_now();
    hooks_off();
    coop_hudlist_dump(now);
    xbox_hud_excl.on.store(0.0f, std::memory_order_relaxed);
    coop_sword_logs(now);
    coop_sw_slot.list = -1;
    if (!coop_hud_wanted() || !element_area_usable()) return;
    if (!hud_list_on(0)) return;
    coop_hud_mirror = mirror_mode(now);
    coop_hud_p2_health = health_fraction();
    panel_steps(now);
}

void mk_coop_hud_post() {
    coop_gauge_probe(coop_now());
    if (coop_nm_hid == 1) {
        put_back_shown(HudModel::gauge_item(15), coop_nm_saved);
        coop_nm_hid = 0;
    }
    if (coop_pop_hid == 1) {
        put_back_shown(HudModel::gauge_item(10), coop_pop_saved[0]);
        put_back_shown(HudModel::gauge_item(14), coop_pop_saved[1]);
        coop_pop_hid = 0;
    }
    while (coop_ally_n > 0) {
        const HudMovedList& moved = coop_ally[--coop_ally_n];
        if (moved.list >= 0 && moved.list < HudModel::kLists) wr32(hud_list_entry(moved.list), moved.table);
    }
    if (coop_arrow_n == 3)
        for (uint32_t i = 0; i < 3; i++)
            wr32(HudModel::strip_item(HudModel::kQuiver + i) + E::kX, static_cast<uint32_t>(coop_arrow_saved[i]));
    coop_arrow_n = 0;
    while (coop_boss_n > 0) {
        const int n = --coop_boss_n;
        if (coop_boss_li[n] >= 0 && coop_boss_li[n] < HudModel::kLists)
            wr32(hud_list_entry(coop_boss_li[n]), coop_boss_tb[n]);
    }
    for (HudSlot* slot : {&coop_tag_slot, &coop_px_slot, &coop_teeth_slot, &coop_glow_slot, &vs_res_slot, &coop_sw_slot})
        hud_give_back(*slot);
}

void coop_hud_pass_reset_for_tests() {
    s_area_free = -1;
    vs_res_on.store(0);
    coop_hud_pass_logs_reset_for_tests();
}
