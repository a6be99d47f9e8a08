// The guest HUD as the co-op HUD sees it: the 21 HUD lists (table, count,
// on-flag), the 220-byte HUD items, the co-op element block that holds the
// extra players' copies, the HUD slots lent for one draw, the records of
// what the pass changes for one draw and gives back after the game's draw,
// the HUD-space and frame conversions and the player colours. Every number
// comes from the game's HUD description (guest/app/hud.h, menu_element.h).
#pragma once
#include <cstdint>
#include <initializer_list>

#include "guest/app/hud.h"
#include "guest/app/menu_element.h"
#include "runtime/guest_memory.h"

struct HudModel {
    static constexpr int kLists = static_cast<int>(app::Hud::kComponents);  // lists 0 to 20
    static constexpr int kFirstLendable = 2, kLastList = kLists - 1;
    static constexpr uint32_t kItemBytes = app::MenuElement::kBytes;

    // List 0: the player's status strip; list 1: the gauge array.
    static constexpr uint32_t kStrip = app::Hud::kGroups[0].live;
    static constexpr uint32_t kStripItems = app::Hud::kGroups[0].items;
    static constexpr uint32_t kStripBytes = kStripItems * kItemBytes;
    static constexpr uint32_t kGauges = app::Hud::kGroups[1].live;
    static constexpr uint32_t kGaugeItems = app::Hud::kGroups[1].items;
    static constexpr uint32_t strip_item(uint32_t n) { return app::Hud::item(0, n); }
    static constexpr uint32_t gauge_item(uint32_t k) { return app::Hud::item(1, k); }
    static constexpr uint32_t kQuiver = 24, kQuiverFlash = 25, kAmmoText = 26;  // strip items

    // The co-op element block: 20 items in contiguous memory, or 16 in the
    // fixed area the game leaves unused.
    static constexpr uint32_t kBlockItems = 20, kBlockBytes = kBlockItems * kItemBytes;
    static constexpr uint32_t kFixedBlock = 0x004BA600, kFixedItems = 16, kFixedBytes = kFixedItems * kItemBytes;
    static constexpr uint32_t kBlockAlign = 16;

    // The return address of the co-op HUD's own element draws: the game's
    // HUD draw's own call of the element draw.
    static constexpr uint32_t kOwnDrawRa = 0x000CF48C;

    // Players 1 to 4.
    static constexpr uint32_t kPlayerColour[4] = {0xFFFFA040u, 0xFF30C0FFu, 0xFF60D040u, 0xFFF070C0u};

    // HUD space is 640 x 480; frames are drawn 0.93 high about the centre.
    static constexpr float kCentreX = 320.0f, kCentreY = 240.0f;
    static constexpr double kFrameHeight = 0.93;
};
static_assert(HudModel::kStripBytes == 5940 && HudModel::kBlockBytes == 4400 && HudModel::kFixedBytes == 3520,
              "the co-op HUD's block sizes");

// --- the lists ---------------------------------------------------------------------

inline uint32_t hud_list_entry(int n) {
    return app::Hud::kGroupTable + app::Hud::kGroupEntryBytes * static_cast<uint32_t>(n);
}
inline uint32_t hud_list_table(int n) { return rd32(hud_list_entry(n)); }
inline uint32_t hud_list_count(int n) { return rd32(hud_list_entry(n) + 4); }
inline bool hud_list_on(int n) { return rd8(app::Hud::kShowFlags + static_cast<uint32_t>(n)) != 0; }
inline void hud_list_set(int n, uint32_t table, uint32_t count) {
    wr32(hud_list_entry(n), table);
    wr32(hud_list_entry(n) + 4, count);
}
inline void hud_list_set_on(int n, uint8_t on) { wr8(app::Hud::kShowFlags + static_cast<uint32_t>(n), on); }
inline uint32_t hud_item(uint32_t table, uint32_t i) { return table + HudModel::kItemBytes * i; }

// --- the co-op element block -------------------------------------------------------

// Guest address of the block, 0 until first use (global).
extern uint32_t coop_el_mem;
// The block, got on first use: contiguous memory zeroed, or the fixed area
// with MK_COOP_OLDELMEM or when the allocation fails.
uint32_t coop_el_block();
// Items in the block: 16 in the fixed area, else 20.
uint32_t coop_el_items();
inline uint32_t coop_el(uint32_t i) { return hud_item(coop_el_mem, i); }

// --- HUD slots ---------------------------------------------------------------------

// A list lent for one draw: its number (-1 when not lent) and the table and
// count it had.
struct HudSlot {
    int list = -1;
    uint32_t table = 0, count = 0;
};
extern HudSlot coop_sw_slot, coop_glow_slot, coop_teeth_slot, coop_tag_slot, vs_res_slot, coop_px_slot;

// The first list from `from` to `to` (either way round) whose on-flag is
// clear and which `skip` does not name; -1 when none.
int hud_free_list(int from, int to, std::initializer_list<int> skip = {});
// Lends `list` (nothing when it is negative): keeps its table and count,
// writes `table` and `count`, sets its on-flag.
void hud_lend(HudSlot& slot, int list, uint32_t table, uint32_t count);
// Gives a lent list back: its table and count, on-flag 0, slot -1.
void hud_give_back(HudSlot& slot);

// --- what the pass changes for one draw (given back by the post) ------------------

struct HudMovedList {
    int list;
    uint32_t table;  // the game's
};
constexpr int kAllyLists = 6, kBossLists = 4;
extern HudMovedList coop_ally[kAllyLists];  // moved top-right lists
extern int coop_ally_n;
extern uint32_t coop_boss_tb[kBossLists];  // moved boss bars: the game's tables
extern int coop_boss_li[kBossLists];       // and their lists
extern int coop_boss_n;
extern int32_t coop_arrow_saved[3];  // the x of strip items 24, 25, 26
extern int coop_arrow_n;
extern int coop_nm_hid;               // gauge item 15 hidden
extern uint8_t coop_nm_saved;
extern int coop_pop_hid;              // gauge items 10 and 14 hidden
extern uint8_t coop_pop_saved[2];

// This frame's mirror mode and player 2's health fraction (0 to 1), set by
// the pass before the steps that draw his panel.
extern int coop_hud_mirror;
extern float coop_hud_p2_health;

// --- coordinates -------------------------------------------------------------------

// The picture's widening: the present mapping's fifth value, at least 1.
float hud_wide();
// A frame point in HUD space, and a HUD y back in frame coordinates.
inline float hud_x_from_frame(float fx, float wide) { return (fx - HudModel::kCentreX) * wide + HudModel::kCentreX; }
inline float hud_y_from_frame(float fy) {
    return static_cast<float>((fy - HudModel::kCentreY) / HudModel::kFrameHeight + HudModel::kCentreY);
}
inline float frame_y_from_hud(float y) {
    return static_cast<float>((y - HudModel::kCentreY) * HudModel::kFrameHeight + HudModel::kCentreY);
}

void coop_hud_model_reset_for_tests();
