// Moving the game's top-right elements and boss bars out of player 2's
// corner for one draw: the lists are pointed at moved copies, and the post
// pass points them back (coop_ally, coop_boss_tb/coop_boss_li).
#include <cstdlib>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/slot_blocks.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/menus/front_end.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"

namespace {

using E = app::MenuElement;

constexpr uint32_t kAllyItems = 64, kBossItems = 32;
// At 220 bytes an item, an ally list takes 14080 bytes and a boss list 7040. The asserts tie six
// and four of these to the slot blocks, so a changed count must be changed there too.
constexpr uint32_t kAllyListBytes = kAllyItems * E::kBytes, kBossListBytes = kBossItems * E::kBytes;
// The buffers live for the run in the slot-block table: a level reset
// wipes a fresh slot's words, not the memory they point at.
static_assert(coop_slot_block_bytes(COOP_BLOCK_HUD_ALLY_LISTS) == kAllyLists * kAllyListBytes);
static_assert(coop_slot_block_bytes(COOP_BLOCK_HUD_BOSS_LISTS) == kBossLists * kBossListBytes);
constexpr int32_t kRightOf = 399, kTopBand = 200;  // top-right: x above 399, y below 200
constexpr uint32_t kForgetMs = 500, kHoldMs = 1499, kDrawnLogMs = 2000;
constexpr uint32_t kLoggedPieces = 7;

int s_move_on = -1;  // MK_COOP_HUDNOMOVE read once; global

// `low` stays set once a boss bar has been seen, so the lists don't jump back up when the bar
// goes; a change of coop_level_n clears it.
struct AllyState {
    uint32_t buffer;  // 6 lists of 64 items
    uint32_t level;   // coop_level_n last seen
    int low;          // a boss bar was up in this level
};
COOP_PP(AllyState, s_ally, {});

// `hx` and `hy` mean something only while `held` is 1; they are then the position from which later
// movement of the portrait is measured.
struct BossTiming {
    uint32_t first, last;  // seen (stamps OR 1; 0 none)
    int32_t held, hx, hy;  // held at the portrait's position
};
struct BossState {
    uint32_t buffer;  // 4 lists of 32 items
    BossTiming list[HudModel::kLists];
    int32_t logged_px, logged_py, logged_ox, logged_oy;
    uint32_t drawn_line;  // time of the last "drawn lower" line
};
// The INT32_MIN starts match no real position, so the first boss bar seen with logging on is
// written out.
COOP_PP(BossState, s_boss, {0, {}, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0});

int32_t field(uint32_t item, uint32_t offset) { return static_cast<int32_t>(rd32(item + offset)); }
void set_field(uint32_t item, uint32_t offset, int32_t v) { wr32(item + offset, static_cast<uint32_t>(v)); }

// A switch that is set but holds no number counts as 0, not as `otherwise`.
int switch_or(const char* name, int otherwise) {
    const char* v = mk_getenv(name);
    return v ? std::atoi(v) : otherwise;
}

// Copies 55 words an item with no bound of its own; callers keep `count` within one list's share
// of the buffer.
void copy_items(uint32_t to, uint32_t from, uint32_t count) {
    for (uint32_t at = 0; at < count * E::kBytes; at += 4) wr32(to + at, rd32(from + at));
}

// One and the same item must pass both tests; a piece far right but low and another high but left
// don't make a match.
bool holds_top_right(uint32_t table, uint32_t count) {
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t item = hud_item(table, k);
        if (field(item, E::kX) > kRightOf && field(item, E::kY) < kTopBand) return true;
    }
    return false;
}

bool four_players_together() {
    const int mode = coop_mode();
    return mk_coop_nplayers() > 3 && (mode == 3 || (mode == 0 && mk_coop_menu_on));
}

// " %d/%d" (or " %d") for the game's first seven pieces.
void log_pieces(uint32_t table, uint32_t count, bool with_x) {
    for (uint32_t k = 0; k < count && k < kLoggedPieces; k++) {
        const uint32_t item = hud_item(table, k);
        if (with_x) mk_dbg(" %d/%d", field(item, E::kX), field(item, E::kY));
        else mk_dbg(" %d", field(item, E::kY));
    }
    // Ends the line the caller began without a newline.
    mk_dbg("\n");
}

}  // namespace

int coop_hud_move_on() {
    if (s_move_on < 0) s_move_on = mk_getenv("MK_COOP_HUDNOMOVE") ? 0 : 1;
    return s_move_on;
}

void coop_hud_move_top_right() {
    const int boss_up = coop_bossbar_any();
    if (coop_level_n != s_ally.level) {
        s_ally.level = coop_level_n;
        s_ally.low = 0;
    }
    if (boss_up) s_ally.low = 1;
    // Gives 72, or 144 once a boss bar was up, and 50 more with four players together: 122 or 194.
    // MK_COOP_ALLYDY replaces the whole sum.
    const int dy = switch_or("MK_COOP_ALLYDY", (s_ally.low ? 144 : 72) + (four_players_together() ? 50 : 0));
    if (!s_ally.buffer) s_ally.buffer = coop_slot_block(COOP_BLOCK_HUD_ALLY_LISTS);
    // Drops the earlier records, so the lists must have been pointed back by now. Otherwise a copy
    // would be taken for the game's table and moved down a second time.
    coop_ally_n = 0;
    const bool right_only = mk_getenv("MK_COOP_ALLYRIGHTONLY") != nullptr;
    for (int n = HudModel::kFirstLendable; n <= HudModel::kLastList; n++) {
        if (!coop_hud_move_on() || !s_ally.buffer || coop_ally_n >= kAllyLists) break;
        if (!hud_list_on(n)) continue;
        const uint32_t table = hud_list_table(n), count = hud_list_count(n);
        // A list of more than 64 items is left alone entirely rather than cut short, and its
        // memory is checked before an item is read.
        if (count < 1 || count > kAllyItems || !coop_read_ok(table, 0, count * E::kBytes)) continue;
        // Boss bars are left to coop_hud_move_boss_bars. With MK_COOP_NOBOSSBARMOVE boss_up is 0,
        // and a bar in the corner is moved like any other list.
        if (boss_up && coop_is_bossbar(n)) continue;
        if (!holds_top_right(table, count)) continue;
        const uint32_t copy = s_ally.buffer + kAllyListBytes * static_cast<uint32_t>(coop_ally_n);
        copy_items(copy, table, count);
        for (uint32_t k = 0; k < count; k++) {
            const uint32_t item = hud_item(copy, k);
            // One top-right item brings its whole list here, so pieces further left move too
            // unless MK_COOP_ALLYRIGHTONLY is set. With dy 72 a piece at y 40 goes to 112, while
            // one at 210 stays.
            if (field(item, E::kY) >= kTopBand || (right_only && field(item, E::kX) <= kRightOf)) continue;
            set_field(item, E::kY, field(item, E::kY) + dy);
        }
        coop_ally[coop_ally_n++] = {n, table};
        // Only the table word changes. The copy has as many items, so the count stands and the
        // saved table is enough to undo this.
        wr32(hud_list_entry(n), copy);
    }
}

void coop_hud_move_boss_bars() {
    if (mk_getenv("MK_COOP_NOBOSSBARMOVE") || !coop_hud_move_on()) return;
    const int dy = switch_or("MK_COOP_BOSSBARDY", coop_nx() == 3 ? 122 : 72);
    const int dx = switch_or("MK_COOP_BOSSBARDX", 24);
    if (!s_boss.buffer) s_boss.buffer = coop_slot_block(COOP_BLOCK_HUD_BOSS_LISTS);
    coop_boss_n = 0;
    const uint32_t now = coop_now();
    for (int n = HudModel::kFirstLendable; n <= HudModel::kLastList; n++) {
        BossTiming& t = s_boss.list[n];
        // Goes over all lendable lists, not just those showing a bar now, so a bar that was away
        // for over half a second gets a new held position when it returns.
        if (t.last && now - t.last > kForgetMs) t.first = t.last = 0, t.held = 0;
    }
    const bool log = mk_getenv("MK_COOP_BOSSBARLOG") != nullptr;
    for (int n = HudModel::kFirstLendable; n <= HudModel::kLastList; n++) {
        if (!s_boss.buffer || coop_boss_n >= kBossLists) break;
        if (!coop_is_bossbar(n)) continue;
        const uint32_t table = hud_list_table(n);
        const uint32_t count = hud_list_count(n) < kBossItems ? hud_list_count(n) : kBossItems;
        // The coop_is_bossbar call above has just set coop_bb_face[n] to an index below the list's
        // count, so the portrait lies inside the table it checked.
        const uint32_t face = hud_item(table, static_cast<uint32_t>(coop_bb_face[n]));
        const int32_t px = field(face, E::kX), py = field(face, E::kY);
        BossTiming& t = s_boss.list[n];
        t.last = now | 1;
        if (!t.first) t.first = now | 1;
        if (!t.held && now - t.first > kHoldMs) t.held = 1, t.hx = px, t.hy = py;
        int32_t ox = 0, oy = 0;
        // Takes the game's later sliding of the bar back out. Held at x 500 with the portrait now
        // at 530, ox is 30, and the portrait is drawn at 24 + 530 - 30 = 524, where it was when
        // held.
        if (t.held && !mk_getenv("MK_COOP_BOSSBARSLIDE")) ox = px - t.hx, oy = py - t.hy;
        if (log && (px != s_boss.logged_px || py != s_boss.logged_py || ox != s_boss.logged_ox ||
                    oy != s_boss.logged_oy)) {
            s_boss.logged_px = px, s_boss.logged_py = py, s_boss.logged_ox = ox, s_boss.logged_oy = oy;
            mk_dbg("[BOSSBAR] t %u list %d portrait at %d,%d, held %d (at %d,%d), taken off %d,%d; pieces x:", now, n,
                   px, py, t.held, t.hx, t.hy, ox, oy);
            log_pieces(table, count, true);
        }
        const uint32_t copy = s_boss.buffer + kBossListBytes * static_cast<uint32_t>(coop_boss_n);
        copy_items(copy, table, count);
        for (uint32_t k = 0; k < count; k++) {
            const uint32_t item = hud_item(copy, k);
            // Every piece gets the same shift, so the bar keeps its layout.
            set_field(item, E::kX, dx + field(item, E::kX) - ox);
            set_field(item, E::kY, dy + field(item, E::kY) - oy);
        }
        coop_boss_tb[coop_boss_n] = table;
        coop_boss_li[coop_boss_n++] = n;
        // From here coop_is_bossbar reads the moved copy. A frame piece at y 20 now stands at 92,
        // above its limit of 39, so the bar is no longer recognised; ask about boss bars before
        // this step or after the tables are given back.
        wr32(hud_list_entry(n), copy);
        if (log && (!s_boss.drawn_line || now - s_boss.drawn_line >= kDrawnLogMs)) {
            s_boss.drawn_line = now | 1;
            mk_dbg("[BOSSBAR] list %d drawn %d lower; the game's y:", n, dy);
            log_pieces(table, count, false);
        }
    }
}

// Makes the next coop_hud_move_on read the switch again; s_ally and s_boss are not touched here.
void coop_hud_moves_reset_for_tests() { s_move_on = -1; }
