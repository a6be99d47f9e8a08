// The pointer on the game's selectable lists, the two leaves at the bottom
// of the upgrade and character screens and the upgrade shop's level tabs:
// where the pointer is on them, the tints that show a hovered leaf, and the
// pad presses that walk the game's own cursor to what the pointer shows.
#include "mods/menus/pointer_lists.h"

#include <cmath>
#include <cstdint>

#include "gpu/hud_wide_hooks.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/front_end.h"
#include "mods/menus/main_menu.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

using namespace front_end;
using app::MenuElement;
using app::MenuList;

namespace {

constexpr uint32_t kLeafUnfocused = 0xFF678192, kLeafTint = 0xFF4DDAF4;
// Indexed by side, 0 left and 1 right. These x values are matched exactly by the lookups below, so
// a leaf drawn one unit off is not found.
constexpr int32_t kLeafLabelX[2] = {11, 515}, kLeafPictureX[2] = {42, 484};
constexpr uint32_t kShopPage = 0x004B7054;
constexpr uint32_t kScreenUpgrades = 11;
constexpr uint32_t kPressA = 0x10000, kPressB = 0x20000, kStart = 0x10;
constexpr uint32_t kUp = 0x01, kDown = 0x02, kLeft = 0x04, kRight = 0x08;
// The kind a clicked target carries. A target set by hovering alone lacks it, so the cursor walks
// there but nothing is pressed on arrival.
constexpr int kKindA = 65;
// A list that reports more shown rows than this is passed over by the hit test.
constexpr int kListRowsMax = 32;

// The leaf textures learnt on this screen: the picture while its leaf is
// not focused and while it is.
struct leaf_seen {
    // Indexed by side, 0 meaning not learnt. A lit texture belongs to the dim one beside it and is
    // dropped when that one changes.
    uint32_t dim[2] = {0, 0}, lit[2] = {0, 0};
    // Starts as a value meant to match no screen, so the first run of leaf_tints begins with
    // nothing learnt.
    uint32_t screen = 0xFFFFFFFFu;
};
leaf_seen s_seen;  // not per player

uint32_t screen_id() { return rd32(kScreenId); }
// Only the variable's presence counts, not its value.
bool on(const char* name) { return mk_getenv(name) != nullptr; }

// `bytes` from `a` lie in guest memory an element may be in and are mapped.
bool mapped(uint32_t a, uint32_t bytes) {
    // The last byte is computed first so that a range wrapping past the top of the address space
    // fails `last >= a`. Only the two ends are tested for being readable.
    const uint32_t last = a + bytes - 1;
    return last >= a && element_valid(a) && element_valid(last) && fixes::readable(a) && fixes::readable(last);
}

// A texture pointer the tints may follow: its first 64 bytes in the game's
// memory.
bool texture_valid(uint32_t t) {
    const uint32_t last = t + 63;
    const bool low = t >= 0x00010000u && last <= 0x03FFFFFFu;
    const bool high = t >= 0x80010000u && last <= 0x87FFFFFFu && last >= t;
    return (low || high) && fixes::readable(t) && fixes::readable(last);
}

float centre_x(const pointer_item& it) { return static_cast<float>(it.x) + static_cast<float>(it.w) / 2; }
float centre_y(const pointer_item& it) { return static_cast<float>(it.y) + static_cast<float>(it.h) / 2; }

uint32_t texture_of(const pointer_item& it) { return rd32(it.element + MenuElement::kPicture); }

// The pointer inside the picture's inner part (its frame left out).
bool picture_hit(const pointer_item& pic, float y) {
    // The pointer is converted at the picture's centre, so one anchor serves the whole picture. A
    // 96 x 75 picture at (42, 373) is hit from x 56 up to 124 and y 383 up to 444, the upper ends
    // excluded.
    const float px = pointer_x_for(centre_x(pic), centre_y(pic));
    return px >= static_cast<float>(pic.x + 14) && px < static_cast<float>(pic.x + pic.w - 14) &&
           y >= static_cast<float>(pic.y + 10) && y < static_cast<float>(pic.y + pic.h - 4);
}

// The frame's lists, checked before their fields are read.
int lists_count() {
    // `s_cur ^ 1` picks the buffer of the last completed frame, not the current one. The count is
    // clamped to 0..kCapLists so that it can bound a loop over the records.
    const int n = s_nls[s_cur ^ 1];
    return n < 0 ? 0 : n < kCapLists ? n : kCapLists;
}
const fe_list& list_record(int i) { return s_ls[s_cur ^ 1][i]; }
bool list_readable(uint32_t list) { return mapped(list, MenuList::kBytes); }
// A target keeps a list's address across frames. This confirms that the last completed frame still
// recorded the list before its fields are read again.
bool list_of_frame(uint32_t list) {
    for (int i = 0; i < lists_count(); i++)
        if (list_record(i).list == list) return list_readable(list);
    return false;
}
// Read as signed, so a word with the top bit set turns negative and fails the range checks of the
// callers.
int32_t list_word(uint32_t list, uint32_t field) { return static_cast<int32_t>(rd32(list + field)); }
int row_height(uint32_t list) { return static_cast<int>(MenuList::row_spacing(rd32(list + MenuList::kFont))); }
bool list_active(uint32_t list) { return rd8(list + MenuList::kCursorShown) || rd8(list + MenuList::kHighlight); }
bool some_list_active() {
    for (int i = 0; i < lists_count(); i++) {
        const uint32_t l = list_record(i).list;
        if (list_readable(l) && list_active(l)) return true;
    }
    return false;
}

// The shop's tabs of this frame: at least two and their marker.
struct tabs_seen {
    // These point into the pointer's item records, so the struct is taken afresh by each rule run
    // and not kept.
    const pointer_item* tab[kPtrTabs];
    int n;
    const pointer_item* marker;
    // Must hold before `marker` is dereferenced without a null check, as tab_step does. The marker
    // need not be shown for the tabs to count as present.
    bool present() const { return n >= 2 && marker; }
};
tabs_seen tabs_now() {
    tabs_seen t{};
    t.n = upg_tabs(t.tab);
    t.marker = upg_mark();
    return t;
}

// Asking for the target already held changes nothing: its try counts go on, and a click made
// earlier on it survives later hovering. Another mode, element or index starts over. Callers set
// `kind` afterwards, and only for a click.
void new_target(int mode, uint32_t element, int index) {
    if (s_go.mode == mode && s_go.element == element && s_go.index == index) return;
    pointer_target_clear();
    s_go.mode = mode;
    s_go.element = element;
    s_go.index = index;
}

}  // namespace

// --- the hit tests --------------------------------------------------------------

float pointer_x_for(float x, float y) {
    // The widening is undone about the anchor the hook reports. With f = 1.5 a pointer at 60
    // becomes 90 for anchor 1, one at 600 becomes 580 for anchor 2, and one at 400 becomes 440
    // about the centre. A factor of 1.001 or less leaves x alone.
    float f = 1;
    const int anchor = xbox_HudWidePlace(x, y, &f);
    if (!(f > 1.001f)) return s_px_frame;
    if (anchor == 2) return 640.0f - (640.0f - s_px_frame) * f;
    if (anchor == 1) return s_px_frame * f;
    return (s_px_frame - 320.0f) * f + 320.0f;
}

bool hit(const pointer_item& item, float y) {
    const float cx = centre_x(item);
    const float px = pointer_x_for(cx, centre_y(item));
    float x0 = static_cast<float>(item.x), x1 = static_cast<float>(item.x) + static_cast<float>(item.w);
    if (item.w > 300 && screen_id() == kScreenMenu && rd32(kMmState) == kMmList && !on("MK_MM_WIDEHIT")) {
        x0 = cx - 95;
        x1 = cx + 95;
    }
    // The right and bottom edges are excluded, so of two items that touch, only one is hit at the
    // shared edge.
    return px >= x0 && px < x1 && y >= static_cast<float>(item.y) &&
           y < static_cast<float>(item.y) + static_cast<float>(item.h);
}

// A leaf has no identifier here: it is recognised by its label's exact size and place.
const pointer_item* leaf_label_item(int side) {
    if (side != 0 && side != 1) return nullptr;
    for (int i = 0; i < s_ptr.nit; i++) {
        const pointer_item& it = s_ptr.it[i];
        if (!it.shown || !it.text_item || it.w != 100 || it.h != 25 || it.y != 419 || it.x != kLeafLabelX[side])
            continue;
        // A label whose text is unreadable or starts with a zero unit counts as no leaf, so an
        // empty label cannot be clicked.
        if (it.text < 0x10000u || !fixes::readable(it.text) || rd16(it.text) == 0) continue;
        return &it;
    }
    return nullptr;
}

uint32_t leaf_label(int side) {
    const pointer_item* it = leaf_label_item(side);
    return it ? it->element : 0;
}

const pointer_item* leaf_picture(int side) {
    if (side != 0 && side != 1) return nullptr;
    for (int i = 0; i < s_ptr.nit; i++) {
        const pointer_item& it = s_ptr.it[i];
        if (it.shown && !it.text_item && it.w == 96 && it.h == 75 && it.y == 373 && it.x == kLeafPictureX[side])
            return &it;
    }
    return nullptr;
}

// Focus is read from the label's colour: whatever differs from the unfocused colour counts as
// focused. A missing label gives 0.
int leaf_focused(int side) {
    const pointer_item* it = leaf_label_item(side);
    return it && it->colour != kLeafUnfocused ? 1 : 0;
}

// The label decides whether the leaf exists; the picture only enlarges its area. A picture without
// a label is never hit.
int leaf_at(float y) {
    for (int side = 0; side < 2; side++) {
        const pointer_item* label = leaf_label_item(side);
        if (!label) continue;
        const pointer_item* pic = leaf_picture(side);
        if (hit(*label, y) || (pic && picture_hit(*pic, y))) return side;
    }
    return -1;
}

// Same size as a tab but at y 95 instead of 90, which keeps the two apart. It is returned even
// when not shown, so callers test `shown` themselves.
const pointer_item* upg_mark() {
    for (int i = 0; i < s_ptr.nit; i++) {
        const pointer_item& it = s_ptr.it[i];
        if (!it.text_item && it.w == 128 && it.h == 64 && it.y == 95) return &it;
    }
    return nullptr;
}

int upg_tabs(const pointer_item* out[kPtrTabs]) {
    int n = 0;
    for (int i = 0; i < s_ptr.nit && n < kPtrTabs; i++) {
        const pointer_item& it = s_ptr.it[i];
        if (it.shown && !it.text_item && it.w == 128 && it.h == 64 && it.y == 90) out[n++] = &it;
    }
    return n;
}

// Three sources are tried in turn: the shown marker's position, the game's page number, then the
// one tab whose texture stands apart. The result is an index in list order, which need not be left
// to right.
int tab_cur(const pointer_item* const* tabs, int n, const pointer_item* marker) {
    if (n <= 0) return -1;
    if (marker && marker->shown) {
        // The marker is expected 19 left of its tab. With tabs at x 100 and 230 and the marker at
        // 205, the point compared is 224, so the second tab wins. A tie keeps the earlier one.
        const float at = static_cast<float>(marker->x) + 19;
        int best = 0;
        for (int i = 1; i < n; i++)
            if (std::fabs(static_cast<float>(tabs[i]->x) - at) < std::fabs(static_cast<float>(tabs[best]->x) - at))
                best = i;
        return best;
    }
    // The page is taken as a rank from the left. For tabs at x 300, 100 and 200, page 1 means the
    // one at 200, which is index 2.
    const uint32_t page = rd32(kShopPage);
    if (page < static_cast<uint32_t>(n)) {
        for (int i = 0; i < n; i++) {
            uint32_t rank = 0;
            for (int k = 0; k < n; k++) rank += tabs[k]->x < tabs[i]->x ? 1 : 0;
            if (rank == page) return i;
        }
    }
    // With two tabs the texture distance is the same seen from either, so neither can be singled
    // out.
    if (n <= 2) return -1;
    int odd = -1;
    for (int i = 0; i < n; i++) {
        const uint32_t ti = texture_of(*tabs[i]);
        bool apart = true;
        for (int k = 0; k < n && apart; k++) {
            if (k == i) continue;
            const uint32_t tk = texture_of(*tabs[k]);
            // Textures at 0x1000, 0x1040 and 0x2000 single out the third: the first two are 64
            // bytes apart, the third more than 256 from both. A second such tab makes the answer
            // unknown.
            apart = (ti > tk ? ti - tk : tk - ti) > 256;
        }
        if (!apart) continue;
        if (odd >= 0) return -1;
        odd = i;
    }
    return odd;
}

// A visible row count below 1 or above the item count means that the whole list shows: 12 items
// with 5 visible give 5, with 0 visible give 12. An empty list gives 0.
int list_shown(uint32_t list) {
    const int32_t count = list_word(list, MenuList::kCount), rows = list_word(list, MenuList::kVisibleRows);
    return rows < 1 || rows > count ? count : rows;
}

int list_at(float y, uint32_t* list) {
    for (int i = lists_count() - 1; i >= 0; i--) {
        const fe_list& rec = list_record(i);
        if (!list_readable(rec.list)) continue;
        const int rows = list_shown(rec.list);
        if (rows < 1 || rows > kListRowsMax) continue;
        const int h = row_height(rec.list);
        const float lx = static_cast<float>(static_cast<int32_t>(rec.x));
        const float ly = static_cast<float>(static_cast<int32_t>(rec.y));
        const float height = static_cast<float>(rows * h);
        // The pointer is converted once, at a point 120 right of the list's origin and halfway
        // down, so all rows share one anchor.
        const float px = pointer_x_for(lx + 120, ly + height / 2);
        // The height test also rejects a list whose row height is 0, which keeps the division
        // below from dividing by zero.
        if (px < lx - 24 || px >= lx + 360 || y < ly || y >= ly + height) continue;
        if (list) *list = rec.list;
        // The row is an index into the whole list, not the visible part: with ly 100, height 20
        // and first visible row 3, y 145 gives 2 + 3 = 5.
        return static_cast<int>((y - ly) / static_cast<float>(h)) + list_word(rec.list, MenuList::kFirstVisible);
    }
    return -1;
}

// The value is written unchecked, so the caller must have validated the row. The given list itself
// is skipped; the caller writes that one.
void upg_sync_lists(uint32_t list, int32_t value) {
    if (!list_readable(list)) return;
    const uint32_t count = rd32(list + MenuList::kCount), first = rd32(list + MenuList::kFirstVisible);
    for (int i = 0; i < lists_count(); i++) {
        const uint32_t other = list_record(i).list;
        if (other == list || !list_readable(other)) continue;
        if (rd32(other + MenuList::kCount) == count && rd32(other + MenuList::kFirstVisible) == first)
            wr32(other + MenuList::kSelected, static_cast<uint32_t>(value));
    }
}

// --- the leaf tints ---------------------------------------------------------------

void leaf_tints_clear() {
    s_tint_el = 0;
    s_tint_col = kLeafTint;
    s_tint2_el = s_tint2_dim = s_tint2_tex = 0;
}

// Each run clears both tints, learns textures from both leaves as they are drawn now, then sets
// tints only for a hovered leaf that the game's cursor is not on. The label's tint can stand alone
// when no lit picture is found.
void leaf_tints() {
    leaf_tints_clear();
    const uint32_t screen = screen_id();
    if (screen != s_seen.screen) {
        s_seen = leaf_seen{};
        s_seen.screen = screen;
    }
    if (!s_draw.load(std::memory_order_relaxed)) return;
    const int hovered = leaf_at(s_gy);
    for (int side = 0; side < 2; side++) {
        const pointer_item* label = leaf_label_item(side);
        const pointer_item* pic = leaf_picture(side);
        if (!label || !pic) continue;
        const uint32_t t = texture_of(*pic);
        if (!texture_valid(t)) continue;
        if (label->colour == kLeafUnfocused) {
            // Compared before the new dim texture is stored: once the picture changes, the lit
            // texture learnt for the old one no longer fits.
            if (t != s_seen.dim[side]) s_seen.lit[side] = 0;
            s_seen.dim[side] = t;
        } else {
            s_seen.lit[side] = t;
        }
    }
    if (hovered < 0) return;
    const pointer_item* label = leaf_label_item(hovered);
    // A focused leaf is already drawn as such, so it gets no tint.
    if (!label || label->colour != kLeafUnfocused) return;
    s_tint_el = label->element;
    const pointer_item* pic = leaf_picture(hovered);
    if (!pic) return;
    const uint32_t t = texture_of(*pic);
    if (t < 0x00010000u || t > 0xEFFFFFFFu) return;
    uint32_t lit = 0;
    // A lit texture really seen for this same picture is preferred. Failing that, the record 32
    // bytes on is tried, but only on the character and upgrade screens, and it must still pass the
    // checks below.
    if (s_seen.lit[hovered] && t == s_seen.dim[hovered])
        lit = s_seen.lit[hovered];
    else if (charsel_here() || screen == kScreenUpgrades)
        lit = t + 32;
    if (!lit || !texture_valid(t) || !texture_valid(lit)) return;
    // The two must lie within 1024 bytes and agree in the upper half of their first word, or the
    // picture is left as it is.
    if ((lit > t ? lit - t : t - lit) > 1024) return;
    if ((rd32(t) >> 16) != (rd32(lit) >> 16)) return;
    s_tint2_dim = t;
    s_tint2_tex = lit;
    s_tint2_el = pic->element;
}

// --- the leaves and tabs rule ------------------------------------------------------

namespace {

// A leaf target carried on: 1 when it pressed.
int leaf_step(const tabs_seen& tabs) {
    // The target's index is the leaf's side. Each call makes at most one press, and the next frame
    // judges from the label's colour whether it worked.
    const int u = s_go.index;
    const pointer_item* label = leaf_label_item(u);
    if (label && label->colour == kLeafUnfocused) {
        // A shown marker means the cursor is still on the tabs, so it is walked down first. These
        // presses use the same count as the sideways ones: after two downs, only two sideways
        // presses remain.
        if (tabs.marker && tabs.marker->shown && s_go.tries < 6) {
            s_go.tries++;
            press(kDown);
            return 1;
        }
        const int before = s_go.tries++;
        if (before < 4) {
            press(u ? kRight : kLeft);
            mk_dbg("[MOUSE] to the leaf %d\n", u);
            return 1;
        }
        // The walk has failed. A click is still served, by Start for the right leaf or B for the
        // left; a hover is simply given up.
        const bool click = s_go.kind == kKindA;
        pointer_target_clear();
        if (!click) return 0;
        press(u ? kStart : kPressB);
        return 1;
    }
    const bool click = s_go.kind == kKindA;
    // The click is served once: the A press ends the target as well, so a
    // leaf that stays on screen is not pressed again and again.
    pointer_target_clear();
    if (!label || !click) return 0;
    press(kPressA);
    mk_dbg("[MOUSE] A on the leaf %d\n", u);
    return 1;
}

// A tab target carried on: 1 when it pressed.
int tab_step(const tabs_seen& tabs) {
    // The tabs are looked up anew each frame, so an index set earlier may no longer exist.
    const int want = s_go.index;
    if (want < 0 || want >= tabs.n) {
        pointer_target_clear();
        return 0;
    }
    int c = tab_cur(tabs.tab, tabs.n, tabs.marker);
    // With the marker hidden and the focus on a leaf or list, a tab guessed from page or texture
    // does not mean the cursor is on the tabs. Unknown then leads to the Up presses below. The
    // marker is not null here because leaves_rule returns earlier without tabs.
    if ((leaf_focused(0) || leaf_focused(1) || some_list_active()) && !tabs.marker->shown) c = -1;
    if (c < 0) {
        if (s_go.tries < 8) {
            s_go.tries++;
            press(kUp);
            mk_dbg("[MOUSE] level leaf %d: up to them\n", want);
            return 1;
        }
        pointer_target_clear();
        return 0;
    }
    if (c == want) {
        pointer_target_clear();
        return 0;
    }
    // The tab noted at the last step (plus one: 0 none noted) still current.
    if (s_go.last_pos == c + 1) s_go.repeats++;
    // The target is kept, not cleared. Hovering the same tab therefore finds the spent counts
    // again and does not restart the presses; another target does.
    if (s_go.repeats >= 2 || s_go.tries >= 16) return 0;  // the game does not follow: no further step
    s_go.tries++;
    s_go.last_pos = c + 1;
    // The direction comes from the x positions, as list order need not follow the screen.
    press(tabs.tab[want]->x < tabs.tab[c]->x ? kLeft : kRight);
    mk_dbg("[MOUSE] level leaf %d -> %d\n", c, want);
    return 1;
}

}  // namespace

// New input first picks a leaf target (mode 4) or a tab target (mode 5); then the held target is
// carried on, even in frames without input. This lets a walk of several presses finish while the
// pointer rests.
int leaves_rule(const pointer_input& in) {
    const bool idle = !in.clicked && !in.moved;
    const tabs_seen tabs = tabs_now();
    if (!idle && !in.hidden) {
        const int u = leaf_at(s_gy);
        if (u >= 0 && in.clicked) {
            pointer_target_clear();
            if (!tabs.present()) {
                // In the shop without tabs, a click on the left leaf walks the cursor there and
                // presses A on it, where other screens get a plain B.
                if (screen_id() == kScreenShop && u == 0 && !leaf_focused(0)) {
                    new_target(4, 0, 0);
                    s_go.kind = kKindA;
                } else if (screen_id() == kScreenShop && u == 0) {
                    press(kPressA);
                    return 1;
                } else {
                    press(u ? kPressA : kPressB);
                    mk_dbg("[MOUSE] leaf %s\n", u ? "Continue" : "Back");
                    return 1;
                }
            } else {
                new_target(4, 0, u);
                s_go.kind = kKindA;
            }
        } else if (u >= 0 && tabs.present()) {
            new_target(4, 0, u);
        }
    }
    if (s_go.mode == 4 && leaf_step(tabs)) return 1;
    if (!tabs.present()) return 0;
    if (!idle && !in.hidden) {
        int best = -1;
        float best_d = 0;
        for (int i = 0; i < tabs.n; i++) {
            const pointer_item& t = *tabs.tab[i];
            // Only the upper 48 of a tab's 64 units count: a tab at y 90 ends at 138 for the
            // pointer.
            if (!hit(t, s_gy) || !(s_gy < static_cast<float>(t.y + 48))) continue;
            // More than one tab may be hit at once, so the one with the nearest centre is taken.
            const float d = std::fabs(pointer_x_for(centre_x(t), centre_y(t)) - centre_x(t));
            if (best < 0 || d < best_d) {
                best = i;
                best_d = d;
            }
        }
        if (best >= 0) new_target(5, 0, best);
    }
    if (s_go.mode == 5) return tab_step(tabs);
    return 0;
}

// --- the list rows rule --------------------------------------------------------------

int lists_rule(const pointer_input& in) {
    const bool idle = !in.clicked && !in.moved;
    if (!idle && !in.hidden) {
        uint32_t list = 0;
        const int row = list_at(s_gy, &list);
        if (row >= 0) {
            // Hovering alone selects the row. A click also marks the target, and the A press
            // follows in a later frame, once the game's selection equals the row.
            new_target(3, list, row);
            if (in.clicked) s_go.kind = kKindA;
        }
    }
    if (s_go.mode != 3) return 1;
    const uint32_t list = s_go.element;
    if (!list_of_frame(list)) {
        pointer_target_clear();
        return 0;
    }
    const int row = s_go.index;
    const int32_t k = list_word(list, MenuList::kSelected), n = list_word(list, MenuList::kCount);
    // The capacity test keeps the read inside the per-row enabled bytes even if the count is too
    // large. A disabled or vanished row ends the target.
    const bool enabled = row >= 0 && row < n && row < static_cast<int>(MenuList::kCapacity) &&
                         rd8(list + MenuList::kEnabled + static_cast<uint32_t>(row)) != 0;
    if (!enabled) {
        pointer_target_clear();
        return 0;
    }
    const tabs_seen tabs = tabs_now();
    const int h = row_height(list);
    // The cursor is on the tabs or the leaves, so writing a selection would not bring it back. It
    // is walked to the list first: up from a focused leaf, otherwise down, at most six times.
    if (tabs.present() && !list_active(list) && rd32(list + MenuList::kFont) == 0 && n > 3) {
        if (s_go.tries >= 6) {
            pointer_target_clear();
            return 0;
        }
        s_go.tries++;
        const bool up = !tabs.marker->shown && (leaf_focused(0) || leaf_focused(1));
        press(up ? kUp : kDown);
        mk_dbg("[MOUSE] back to the list: %s (list %08X n %d rowh %d shown %d, %d lists)\n", up ? "up" : "down", list,
               n, h, list_shown(list), lists_count());
        return 1;
    }
    if (row != k) {
        const bool steps = on("MK_MOUSE_STEPS") || (tabs.present() && on("MK_UPG_STEPS"));
        const int32_t first = list_word(list, MenuList::kFirstVisible);
        // A row already in view is selected by writing it directly. One outside the view is
        // reached by presses, which leave the scrolling to the game.
        if (!steps && row >= first && row < first + list_shown(list)) {
            wr32(list + MenuList::kSelected, static_cast<uint32_t>(row));
            if (tabs.present()) upg_sync_lists(list, row);
            play_sound(2717, -1.0f);
            play_sound(2718, 1.0f);
            mk_dbg("[MOUSE] list item %d -> %d (at once)\n", k, row);
            return 1;
        }
        const uint32_t now = static_cast<uint32_t>(mk_tick_ms());
        // The selection has not moved since the last press. A press at 1000 ms is given until 1250
        // before it counts as a repeat; when the selection does move, the next press goes out at
        // once. The unsigned difference stays right when the tick count wraps.
        if (s_go.last_step && s_go.last_value == k) {
            if (now - s_go.last_step < 250) return 1;  // the game may not have drawn the step yet
            s_go.repeats++;
        }
        if (s_go.repeats >= 2 || s_go.tries >= 40) return 0;  // the game does not follow: no further step
        s_go.tries++;
        s_go.last_value = k;
        s_go.last_step = now ? now : 1;  // 0: no step made
        press(k < row ? kDown : kUp);
        mk_dbg("[MOUSE] list %08X: %d -> %d\n", list, k, row);
        return 1;
    }
    const bool click = s_go.kind == kKindA;
    // As on the leaves: one A per click.
    pointer_target_clear();
    if (!click) return 0;
    press(kPressA);
    mk_dbg("[MOUSE] A on list item %d\n", row);
    return 1;
}

// Only the learnt textures are reset here; the target and the tints are left as they are.
void pointer_lists_reset_for_tests() { s_seen = leaf_seen{}; }
