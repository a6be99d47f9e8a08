// Element helpers: a text of an element's own, one element drawn at once,
// and the boss bars among the HUD lists.
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/menus/lang.h"
#include "mods/menus/menu_hooks.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/vavodo.h"

int32_t coop_bb_face[24];

namespace {

using E = app::MenuElement;

constexpr uint32_t kPoolBytes = 12288, kPoolAlign = 16, kPoolSlots = 48, kSlotBytes = 256;
constexpr int kSlotUnits = 127;     // and a zero unit
constexpr uint32_t kInlineChars = 40;
constexpr int kNoticeLines = 10;

// The text pool and each slot's element (0 free); global.
uint32_t s_pool;
uint32_t s_slot_el[kPoolSlots];
int s_notices;  // boss-bar notices so far; global

uint32_t slot_address(uint32_t slot) { return s_pool + kSlotBytes * slot; }

// A slot another element took and no longer shows: copied afresh from its
// template, its text word names something else (or it is gone).
bool slot_abandoned(uint32_t slot) {
    const uint32_t owner = s_slot_el[slot];
    if (!coop_read_ok(owner, E::kText, 4)) return true;
    return rd32(owner + E::kText) != slot_address(slot);
}

// The element's own slot, else the first free one, else one left behind,
// else the last (shared by every further element while all are in use).
uint32_t slot_for(uint32_t element) {
    for (uint32_t k = 0; k < kPoolSlots; k++)
        if (s_slot_el[k] == element) return k;
    for (uint32_t k = 0; k < kPoolSlots; k++)
        if (s_slot_el[k] == 0) return k;
    for (uint32_t k = 0; k < kPoolSlots; k++)
        if (slot_abandoned(k)) return k;
    return kPoolSlots - 1;
}

void write_inline(uint32_t element, const char* text) {
    uint32_t i = 0;
    for (; text[i] && i < kInlineChars; i++)
        wr16(element + E::kTextBuf + 2 * i, static_cast<unsigned char>(text[i]));
    wr16(element + E::kTextBuf + 2 * i, 0);
    wr32(element + E::kText, 0);
}

int32_t field(uint32_t piece, uint32_t offset) { return static_cast<int32_t>(rd32(piece + offset)); }

bool is_frame(uint32_t piece) {
    return field(piece, E::kW) == 256 && field(piece, E::kH) == 64 && field(piece, E::kY) <= 39;
}
bool is_portrait(uint32_t piece) {
    const int32_t w = field(piece, E::kW);
    return field(piece, E::kH) == 64 && (w == 64 || w == 128) && field(piece, E::kY) < 60;
}

}  // namespace

void coop_el_text(uint32_t element, const char* text) {
    if (!coop_span_ok(element, E::kBytes)) return;
    if (!text) text = "";
    if (!mk_getenv("MK_COOP_TEXTINLINE") && !s_pool) s_pool = xbox_ContiguousAlloc(kPoolBytes, kPoolAlign);
    if (mk_getenv("MK_COOP_TEXTINLINE") || !s_pool) {
        write_inline(element, text);
        return;
    }
    const uint32_t slot = slot_for(element);
    s_slot_el[slot] = element;
    uint16_t units[kSlotUnits + 1] = {};
    mk_tr16n(text, units, kSlotUnits);
    const uint32_t at = slot_address(slot);
    int n = 0;
    for (; n < kSlotUnits && units[n]; n++) wr16(at + 2 * n, units[n]);
    wr16(at + 2 * n, 0);
    wr32(element + E::kText, at);
}

// As the element-draw override wraps the game's body, from the HUD draw's
// own call site.
void coop_el_draw(uint32_t element) {
    if (!coop_read_ok(element, E::kOn, 1) || rd8(element + E::kOn) == 0) return;
    const vavodo_gpr_snapshot kept = vavodo_save_gprs();
    g_ecx = element;
    mk_menu_el(element, HudModel::kOwnDrawRa);
    g_ecx = element;  // whatever the menus' hook did
    vavodo_call(sub_000C8940_gen, HudModel::kOwnDrawRa);
    mk_menu_el_done(element);
    vavodo_restore_gprs(kept);
}

int coop_is_bossbar(int n) {
    if (n < HudModel::kFirstLendable || n > HudModel::kLastList || !hud_list_on(n)) return 0;
    const uint32_t table = hud_list_table(n), count = hud_list_count(n);
    if (count < 5 || count > 32 || !coop_read_ok(table, 0, count * E::kBytes)) return 0;
    if (count == 7) {
        const uint32_t frame = hud_item(table, 3), face = hud_item(table, 4);
        if (is_frame(frame) && field(face, E::kW) == 64 && field(face, E::kH) == 64) {
            coop_bb_face[n] = 4;
            return 1;
        }
    }
    if (mk_getenv("MK_COOP_BOSSBAR7")) return 0;
    int frame = -1, portrait = -1;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t piece = hud_item(table, k);
        if (frame < 0 && is_frame(piece)) frame = static_cast<int>(k);
        else if (portrait < 0 && is_portrait(piece)) portrait = static_cast<int>(k);
    }
    if (frame < 0 || portrait < 0) return 0;
    if (portrait != coop_bb_face[n] && ++s_notices <= kNoticeLines)
        mk_dbg("[BOSSBAR] list %d (%u pieces) taken for a boss bar: frame piece %d, portrait %d\n", n, count, frame,
               portrait);
    coop_bb_face[n] = portrait;
    return 1;
}

int coop_bossbar_any() {
    if (mk_getenv("MK_COOP_NOBOSSBARMOVE") || !coop_hud_move_on()) return 0;
    for (int n = HudModel::kFirstLendable; n <= HudModel::kLastList; n++)
        if (coop_is_bossbar(n)) return 1;
    return 0;
}

void coop_hud_elements_reset_for_tests() {
    for (int32_t& f : coop_bb_face) f = 0;
    s_pool = 0;
    for (uint32_t& e : s_slot_el) e = 0;
    s_notices = 0;
}
