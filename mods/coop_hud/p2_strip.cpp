// Player 2's sword strip at the top right: four pieces of the co-op element
// block copied from player 1's strip (the main picture, the bar's back and
// fill, the end piece) and his teeth (the upgrade pieces and the silver
// extension) in a HUD slot of their own, mirrored about x 659. His bar and
// teeth come from his own strip when the health-sword update kept one for
// him, so they show his health with the game's own look.
#include <cstdint>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop_combat/slot_blocks.h"
#include "mods/coop_hud/coop_hud.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

using app::MenuElement;

namespace {

// Strip items copied into pieces 0 to 3 of the block.
constexpr uint32_t kPieceItem[4] = {0, 7, 8, 16};
constexpr uint32_t kBackPiece = 1, kFillPiece = 2, kEndPiece = 3;
constexpr uint32_t kBackItem = 7, kFillItem = 8;
// The teeth: strip items 1 to 6, the silver extension 9, 10 to 15, 17 to 22.
constexpr uint32_t kTeethItem[19] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22};
constexpr int kSilverEntry = 6;
constexpr uint32_t kTeethItems = 20, kTeethBytes = kTeethItems * HudModel::kItemBytes;

constexpr uint32_t kMirrorAxis = 659;  // the strip mirrors about 659, not the screen's centre
constexpr uint32_t kShift = 380;       // mirror mode 0: a plain move to the right
constexpr uint32_t kBarWidth = 171;    // the bar's full width
constexpr uint32_t kBackColour = 0xFF00048Bu, kFillColour = 0xFF00C747u, kEndColour = 0xFFFFFFFFu;
constexpr uint32_t kDownColour = 0xFF909090u;
constexpr uint32_t kTestX = 21, kTestY = 120, kTestWidth = 256;

// Guest block of the teeth (global, allocated once).
uint32_t coop_teeth_el = 0;
// The guest copy of his own strip the teeth are taken from, refreshed every frame.
COOP_PP(uint32_t, s_own_strip, 0);

// Fields as 32-bit words: the arithmetic wraps as the game's own does,
// whatever a list holds.
uint32_t get(uint32_t item, uint32_t field) { return rd32(item + field); }
void put(uint32_t item, uint32_t field, uint32_t v) { wr32(item + field, v); }
void copy_item(uint32_t to, uint32_t from) { guest_copy_words(to, from, HudModel::kItemBytes / 4); }

// x' = 659 - (x + w): the item's far edge lands where its start was.
void place_by_position(uint32_t item, uint32_t w) { put(item, MenuElement::kX, kMirrorAxis - (get(item, MenuElement::kX) + w)); }
// x' = 659 - x and a negative width: the game draws the item mirrored.
void place_mirrored(uint32_t item) {
    put(item, MenuElement::kX, kMirrorAxis - get(item, MenuElement::kX));
    put(item, MenuElement::kW, 0u - get(item, MenuElement::kW));
}

bool p2_down() { return coop_down[1] != 0; }

}  // namespace

void coop_hud_p2_strip() {
    if (!coop_el_mem) return;
    const int m = coop_hud_mirror;
    for (uint32_t p = 0; p < 4; p++) {
        const uint32_t piece = coop_el(p);
        copy_item(piece, HudModel::strip_item(kPieceItem[p]));
        const uint32_t x = get(piece, MenuElement::kX), w = get(piece, MenuElement::kW);
        if (m == 0) {
            put(piece, MenuElement::kX, x + kShift);
        } else if (p == kBackPiece || p == kFillPiece) {
            place_by_position(piece, p == kFillPiece ? kBarWidth : w);
        } else if (p == 0 && mk_getenv("MK_COOP_STRIPPLACE")) {
            place_by_position(piece, w);
        } else {
            put(piece, MenuElement::kX, kMirrorAxis - x - (m == 1 ? 0 : w));
            put(piece, MenuElement::kW, 0u - w);
        }
        wr8(piece + MenuElement::kOn, 1);
    }
    if (mk_getenv("MK_COOP_STRIPTEST")) {
        put(coop_el(0), MenuElement::kX, kTestX);
        put(coop_el(0), MenuElement::kY, kTestY);
        put(coop_el(0), MenuElement::kW, kTestWidth);
    }
    const uint32_t back = coop_el(kBackPiece), fill = coop_el(kFillPiece), end = coop_el(kEndPiece);
    wr32(back + MenuElement::kColour, kBackColour);
    wr32(fill + MenuElement::kColour, kFillColour);
    wr32(end + MenuElement::kColour, kEndColour);

    // The bar computed from his health: the back spans the full bar, the
    // fill shrinks towards the screen's edge when mirrored.
    const float h = coop_hud_p2_health;
    for (uint32_t field : {MenuElement::kX, MenuElement::kY, MenuElement::kH}) put(back, field, get(fill, field));
    put(back, MenuElement::kW, kBarWidth);
    const float share = h > 0.0f ? (h < 1.0f ? h : 1.0f) : 0.0f;  // 0 to 1 whatever it holds
    const uint32_t b = static_cast<uint32_t>(static_cast<float>(kBarWidth) * share + 0.5f);
    put(fill, MenuElement::kW, b);
    if (m != 0) put(fill, MenuElement::kX, get(fill, MenuElement::kX) + kBarWidth - b);
    wr8(fill + MenuElement::kOn, b > 0 ? 1 : 0);

    if (p2_down()) wr32(end + MenuElement::kColour, kDownColour);

    // His own bar, as the game's update drew it for him.
    if (coop_p2_sword_ok && !mk_getenv("MK_COOP_OLDBAR")) {
        const bool hidden = h == 0.0f || p2_down();
        for (uint32_t p : {kBackPiece, kFillPiece}) {
            const uint32_t piece = coop_el(p);
            vavodo_copy_in(piece, coop_sw_p2a + HudModel::kItemBytes * (p == kBackPiece ? kBackItem : kFillItem),
                           HudModel::kItemBytes);
            const uint32_t x = get(piece, MenuElement::kX), w = get(piece, MenuElement::kW);
            put(piece, MenuElement::kX, m != 0 ? kMirrorAxis - x - w : x + kShift);
            if (hidden) wr8(piece + MenuElement::kOn, 0);
        }
    }
}

void coop_hud_p2_teeth() {
    if (coop_hud_mirror == 0 || mk_getenv("MK_COOP_NOTEETH")) return;
    if (!coop_teeth_el) coop_teeth_el = xbox_ContiguousAlloc(kTeethBytes, HudModel::kBlockAlign);
    if (!coop_teeth_el) return;
    uint32_t source = HudModel::kStrip;
    if (coop_p2_sword_ok) {
        if (!s_own_strip) s_own_strip = coop_slot_block(COOP_BLOCK_HUD_OWN_STRIP);
        if (s_own_strip) {
            vavodo_copy_in(s_own_strip, coop_sw_p2a, HudModel::kStripBytes);
            source = s_own_strip;
        }
    }
    const bool by_position = mk_getenv("MK_COOP_TEETHPLACE") != nullptr;
    uint32_t c = 0;
    for (int e = 0; e < 19; e++) {
        const uint32_t from = hud_item(source, kTeethItem[e]);
        if (!rd8(from + MenuElement::kOn)) continue;
        const uint32_t tooth = hud_item(coop_teeth_el, c++);
        copy_item(tooth, from);
        if (e == kSilverEntry || by_position)
            place_by_position(tooth, get(tooth, MenuElement::kW));
        else
            place_mirrored(tooth);
        if (p2_down()) wr32(tooth + MenuElement::kColour, kDownColour);
    }
    if (c == 0) return;
    const int list = hud_free_list(HudModel::kLastList, 1, {coop_sw_slot.list, coop_tag_slot.list, vs_res_slot.list});
    hud_lend(coop_teeth_slot, list, coop_teeth_el, c);
}

void coop_hud_strip_reset_for_tests() { coop_teeth_el = 0; }
