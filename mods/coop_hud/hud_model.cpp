// The co-op HUD's global model state: the element block, the HUD slots and
// the records of what one draw changes.
#include "mods/coop_hud/hud_model.h"

#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/fonts.h"
#include "mods/coop_hud/markers.h"
#include "mods/coop_hud/meters.h"
#include "mods/coop_hud/projection.h"
#include "mods/coop_hud/px_panels.h"
#include "mods/coop_hud/quiver_dots.h"
#include "mods/coop_hud/results.h"
#include "gpu/present_hooks.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"

// Hands out the co-op element block, lends HUD lists for one draw and holds the records from which
// changed HUD state is put back. coop_el_block must run before coop_el, which only adds an offset
// to coop_el_mem and would give addresses near 0. For a lent list, hud_free_list finds one that is
// off, hud_lend stores its table and count in a HudSlot, and hud_give_back writes them back.
uint32_t coop_el_mem;
HudSlot coop_sw_slot, coop_glow_slot, coop_teeth_slot, coop_tag_slot, vs_res_slot, coop_px_slot;
HudMovedList coop_ally[kAllyLists];
int coop_ally_n;
uint32_t coop_boss_tb[kBossLists];
int coop_boss_li[kBossLists];
int coop_boss_n;
int32_t coop_arrow_saved[3];
int coop_arrow_n;
int coop_nm_hid;
uint8_t coop_nm_saved;
int coop_pop_hid;
uint8_t coop_pop_saved[2];
int coop_hud_mirror = 1;
float coop_hud_p2_health;

uint32_t coop_el_block() {
    if (coop_el_mem) return coop_el_mem;
    const uint32_t got = mk_getenv("MK_COOP_OLDELMEM") ? 0 : xbox_ContiguousAlloc(HudModel::kBlockBytes,
                                                                                  HudModel::kBlockAlign);
    if (got) {
        // Clears 4400 bytes as 1100 words. The fixed area is taken as it is, without clearing.
        for (uint32_t at = 0; at < HudModel::kBlockBytes; at += 4) wr32(got + at, 0);
        coop_el_mem = got;
    } else {
        coop_el_mem = HudModel::kFixedBlock;
    }
    return coop_el_mem;
}

uint32_t coop_el_items() {
    // Before coop_el_block has run, coop_el_mem is 0 and this gives 20, so ask only once the block
    // is there.
    return coop_el_mem == HudModel::kFixedBlock ? HudModel::kFixedItems : HudModel::kBlockItems;
}

int hud_free_list(int from, int to, std::initializer_list<int> skip) {
    const int step = from <= to ? 1 : -1;
    for (int n = from;; n += step) {
        bool skipped = false;
        // The range test comes before hud_list_on, so a number outside 0 to 20 never reads a flag.
        // `to` is tested too before the search ends: 20 to 18 tries 20, 19, 18.
        for (int s : skip) skipped = skipped || s == n;
        if (!skipped && n >= 0 && n < HudModel::kLists && !hud_list_on(n)) return n;
        if (n == to) return -1;
    }
}

void hud_lend(HudSlot& slot, int list, uint32_t table, uint32_t count) {
    // Set first, so a failed search (-1) leaves a slot that hud_give_back ignores. Lending again
    // through a slot still in use would lose the game's table.
    slot.list = -1;
    if (list < 0 || list >= HudModel::kLists) return;
    slot.list = list;
    slot.table = hud_list_table(list);
    slot.count = hud_list_count(list);
    hud_list_set(list, table, count);
    hud_list_set_on(list, 1);
}

void hud_give_back(HudSlot& slot) {
    if (slot.list < 0) return;
    hud_list_set(slot.list, slot.table, slot.count);
    // The flag is cleared, not restored: lists from hud_free_list were off when lent. Emptying the
    // slot then makes a second call do nothing.
    hud_list_set_on(slot.list, 0);
    slot = HudSlot{};
}

float hud_wide() {
    float map[5];
    xbox_PresentMap(map);
    return map[4] >= 1.0f ? map[4] : 1.0f;  // also when unset (NaN)
}

void coop_hud_model_reset_for_tests() {
    coop_el_mem = 0;
    // Only forgets the records; a list still lent or moved is not pointed back.
    for (HudSlot* s : {&coop_sw_slot, &coop_glow_slot, &coop_teeth_slot, &coop_tag_slot, &vs_res_slot, &coop_px_slot})
        *s = HudSlot{};
    for (HudMovedList& m : coop_ally) m = {};
    coop_ally_n = 0;
    for (int i = 0; i < kBossLists; i++) coop_boss_tb[i] = 0, coop_boss_li[i] = 0;
    coop_boss_n = 0;
    for (int32_t& x : coop_arrow_saved) x = 0;
    coop_arrow_n = 0;
    coop_nm_hid = 0;
    coop_nm_saved = 0;
    coop_pop_hid = 0;
    coop_pop_saved[0] = coop_pop_saved[1] = 0;
    coop_hud_mirror = 1;
    coop_hud_p2_health = 0;
}

void coop_hud_reset_for_tests() {
    coop_hud_model_reset_for_tests();
    coop_hud_pass_reset_for_tests();
    coop_hud_elements_reset_for_tests();
    coop_hud_moves_reset_for_tests();
    coop_hud_strip_reset_for_tests();
    coop_hud_message_reset_for_tests();
    coop_hud_swords_reset_for_tests();
    coop_hud_meters_reset_for_tests();
    coop_hud_gauge_reset_for_tests();
    coop_hud_fonts_reset_for_tests();
    coop_hud_pxpanels_reset_for_tests();
    coop_hud_projection_reset_for_tests();
    coop_hud_quiver_reset_for_tests();
    coop_hud_markers_reset_for_tests();
    coop_hud_results_reset_for_tests();
}
