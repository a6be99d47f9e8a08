// The alternative HUD's hooks: start-up, the changes to the game's HUD
// records around one HUD draw (and their undoing), the attack presses as
// runes, the combo timing and the developer dumps.
#include "mods/hud/hud_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/present_hooks.h"
#include "gpu/texture_cache.h"
#include "input/gfx_settings.h"
#include "input/pad_state.h"
#include "mods/coop/coop_mode.h"
#include "mods/hud/overlay_frame.h"
#include "mods/hud/overlay_pictures.h"
#include "mods/hud/texture_observer.h"
#include "mods/menus/lang.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"

using namespace hud_guest;

// Shared words (not per player: each player has his own entry).
std::atomic<int32_t> s_runes[2][4];
std::atomic<int32_t> s_nrunes[2];
std::atomic<int32_t> s_labels[2];
std::atomic<uint32_t> s_last_hits[2], s_label_untils[2];
std::atomic<uint32_t> s_state_ver{1};
std::atomic<int32_t> s_in_game;
std::atomic<const uint32_t*> s_vr_icon, s_vr_dead;
std::atomic<int32_t> s_vr_iw, s_vr_ih, s_vr_dw, s_vr_dh;
std::atomic<int32_t> s_vr_left, s_vr_shown;
std::atomic<int32_t> s_l10_icon_on;
std::atomic<const uint32_t*> s_face[kHudHeroes];
std::atomic<int32_t> s_face_w[kHudHeroes], s_face_h[kHudHeroes], s_face_ver[kHudHeroes];
std::atomic<int32_t> s_face_tried[kHudHeroes], s_icon_tried[kHudHeroes];
std::atomic<uint32_t> s_pickup_tex[kPickupTexMax];

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// Differs from -1, which item_on stores for a key that was looked up and not found, so a missing
// item is not searched for again.
constexpr int kNotLookedUp = -2;
// kComboCloseMs is tested with >=, so a gap of 900 ms still continues a combo and 901 closes it.
// kElDumpMs is tested with <, so dumps lie more than 4000 ms apart.
constexpr uint32_t kLabelMs = 1600, kComboCloseMs = 901, kElDumpMs = 4001;
constexpr int kTextUnits = 41;  // translated label and readout texts, then a zero
constexpr int32_t kRatingDrop = 66, kLevel10Drop = 4;

// Indexed by the label value, like kLabelColour. The English words are also the keys that
// put_translated hands to the translation, so changing one changes the lookup.
const char* const kLabelText[5] = {"", "Speed", "Fierce", "Special", "Mixed"};
const uint32_t kLabelColour[5] = {0, 0xFFFF7A48, 0xFF40D030, 0xFF2848F0, 0xFFE050E0};

std::atomic<int> s_item_ids[2] = {kNotLookedUp, kNotLookedUp};  // "e3_hud", "e3_pickups"

// Game thread only: what the pre-draw changed, for the post-draw.
struct predraw_saved {  // not per player: the one HUD draw
    uint8_t cap, art;   // gauges 3 and 4 shown
    uint32_t rating_y;
    bool rating_text;  // MK_E3HUD_RATETEST wrote gauge 14's text
    uint8_t rating_shown;
    uint32_t rating_colour, rating_text_ptr;
    uint8_t rating_inline[2 * (kTextUnits + 1)];
    int slot = -1;  // the borrowed list
    uint32_t slot_ptr, slot_cnt;
    bool vr_hidden;
    bool l10_moved;
    uint32_t l10_saved_y;
};
// Filled by the pre-draw and spent by the post-draw of the same frame. The pre-draw clears it
// first, so nothing from an earlier draw can be put back.
predraw_saved s_saved;       // not per player
// Guest address of the block, 0 until an allocation succeeds. It is then reused for each draw.
uint32_t s_extra;            // not per player: the extra items' block
bool s_vr_tried;             // not per player
// The last bytes seen per port. e3_pad compares against them to find the moment a button goes
// down.
uint8_t s_prevs[4][8];       // not per player: e3_pad's analog bytes per port
bool s_eldump_done;          // not per player
uint32_t s_eldump_last;      // not per player
bool s_listdump_done;        // not per player
uint32_t s_listdump_last;    // not per player

// Cut to 32 bits, so ticks wrap. Compare two of them by their difference, as the callers here do,
// not by size.
uint32_t now32() { return uint32_t(mk_tick_ms()); }

bool item_on(int which, const char* key) {
    int id = s_item_ids[which].load(kRelaxed);
    if (id == kNotLookedUp) {
        const int found = xbox_GfxFind(key);
        id = found >= 0 ? found : -1;
        s_item_ids[which].store(id, kRelaxed);
    }
    return id >= 0 && xbox_GfxGet(id) != 0;
}

void bump_version() { s_state_ver.fetch_add(1, kRelaxed); }

// A switch's decimal number; false when unset or not a number.
bool switch_number(const char* name, long* value) {
    // Text after the digits is ignored, so "12ms" gives 12. On false, *value is left alone and the
    // caller's default stands.
    const char* text = mk_getenv(name);
    if (!text || !text[0]) return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    *value = v;
    return true;
}

// The kind all `n` runes share, else 4 (Mixed).
int32_t common_kind(int p, int32_t n) {
    // Needs n of at least 1. Runes 1, 1, 1 give 1 (Speed), while 1, 1, 2 give 4, and a single rune
    // gives its own kind.
    const int32_t first = s_runes[p][0].load(kRelaxed);
    for (int32_t i = 1; i < n; i++)
        if (s_runes[p][i].load(kRelaxed) != first) return 4;
    return first;
}

// Leaves the hit and label times as they are and does not raise the version. A caller whose change
// must be noticed calls bump_version itself.
void clear_combo(int p) {
    for (auto& r : s_runes[p]) r.store(0, kRelaxed);
    s_nrunes[p].store(0, kRelaxed);
    s_labels[p].store(0, kRelaxed);
}

// A guest text of up to 41 units, then a zero, into an item's inline text.
void put_inline_text(uint32_t item, const uint16_t* units, int n) {
    // The whole 42-unit buffer is written whatever n is, so the tail of a longer earlier text is
    // wiped and a zero always ends it.
    uint16_t text[kTextUnits + 1] = {};
    for (int i = 0; i < n && i < kTextUnits; i++) text[i] = units[i];
    vavodo_copy_in(item + kItemText, text, sizeof text);
}

void put_translated(uint32_t item, const char* english) {
    uint16_t units[kTextUnits + 1] = {};
    // A negative result from the translation becomes an empty text.
    const int n = mk_tr16(english, units, kTextUnits + 1);
    put_inline_text(item, units, n < 0 ? 0 : n);
}

bool readable(uint32_t address, uint32_t bytes) {
    // Subtracting from the upper limit instead of adding to the address keeps the check right
    // where address + bytes would wrap past 32 bits. The mapping is then tested at the first and
    // the last word of the range.
    if (address < 0x10000 || bytes == 0 || address > 0x87FFFFFFu || 0x87FFFFFFu - address < bytes - 1) return false;
    return xbox_IsMappedWord(address & ~3u) && xbox_IsMappedWord((address + bytes - 1) & ~3u);
}

int32_t rds32(uint32_t a) { return int32_t(rd32(a)); }

void el_dump(uint32_t now) {
    if (!mk_getenv("MK_E3HUD_ELDUMP")) return;
    // The done flag lets the first dump through at any tick. After that the unsigned difference
    // stays right across a tick wrap.
    if (s_eldump_done && now - s_eldump_last < kElDumpMs) return;
    s_eldump_done = true;
    s_eldump_last = now;
    char line[1024];
    int at = std::snprintf(line, sizeof line, "[ELDUMP] screen %u list-on:", rd32(kScreenId));
    // snprintf returns the length it wanted, which can pass the buffer's end. The test on `at`
    // stops the loop before the remaining size would underflow.
    for (int n = 0; n < kLists && at > 0 && at < int(sizeof line); n++) {
        const uint32_t entry = kListTable + 12u * uint32_t(n);
        at += std::snprintf(line + at, sizeof line - size_t(at), " %u:%08X/%u", unsigned(rd8(kListShown + uint32_t(n))),
                            rd32(entry), rd32(entry + 4));
    }
    mk_dbg("%s\n", line);
    for (int g = 0; g < kGaugeCount; g++) {
        const uint32_t item = kGauges + kItemSize * uint32_t(g);
        mk_dbg("[ELDUMP]  gauge %2d xy %4d,%4d wh %4d,%4d col %08X on %u\n", g, rds32(item + kItemX),
               rds32(item + kItemY), rds32(item + kItemW), rds32(item + kItemH), rd32(item + kItemColour),
               unsigned(rd8(item + kItemShown)));
    }
}

// The printable start of an item's text (at most 40 characters); its length.
int item_text(uint32_t item, char* out) {
    // A text pointer of 0 means the item uses its inline text. el_setup relies on the same rule.
    uint32_t text = rd32(item + kItemTextPtr);
    if (text == 0) text = item + kItemText;
    int n = 0;
    out[0] = '\0';
    if (!readable(text, 2)) return 0;
    for (; n < 40; n++) {
        const uint32_t at = text + 2u * uint32_t(n);
        if (!readable(at, 2)) break;
        const uint16_t u = rd16(at);
        // The terminating zero ends the text here too, and so does a character outside printable
        // ASCII, so a translated text may be cut short. `out` needs 41 bytes.
        if (u < 32 || u > 126) break;
        out[n] = char(u);
    }
    out[n] = '\0';
    return n;
}

void list_dump(uint32_t now) {
    const char* which = mk_getenv("MK_E3HUD_LISTDUMP");
    if (!which) return;
    long interval = 2000;
    if (!switch_number("MK_E3HUD_LISTMS", &interval)) interval = 2000;
    // Widened to 64 bits so that a negative MK_E3HUD_LISTMS compares as negative. With -1 the test
    // never holds and the lists are dumped at every draw.
    if (s_listdump_done && int64_t(now - s_listdump_last) <= int64_t(interval)) return;
    s_listdump_done = true;
    s_listdump_last = now;
    const bool all = std::strcmp(which, "all") == 0;
    for (int n = 0; n < kLists; n++) {
        // Without "all", hidden lists are skipped, except the villager list, which is dumped in
        // either state.
        if (!all && n != kVillagerList && !rd8(kListShown + uint32_t(n))) continue;
        const uint32_t entry = kListTable + 12u * uint32_t(n);
        const uint32_t first = rd32(entry), count = rd32(entry + 4);
        // The count comes from guest memory. The limit of 64 bounds the loops below and keeps
        // count * kItemSize from overflowing.
        if (first == 0 || count > 64) continue;
        if (count == 0 || !readable(first, count * kItemSize)) continue;
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t item = first + kItemSize * i;
            char text[41];
            if (item_text(item, text) > 0)
                mk_dbg("[LISTTXT] %2d.%2u '%s' on %u\n", n, i, text, unsigned(rd8(item + kItemShown)));
        }
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t item = first + kItemSize * i;
            mk_dbg("[LIST] %2d.%2u xy %4d,%4d wh %4d,%4d col %08X on %u tex %08X %08X\n", n, i, rds32(item + kItemX),
                   rds32(item + kItemY), rds32(item + kItemW), rds32(item + kItemH), rd32(item + kItemColour),
                   unsigned(rd8(item + kItemShown)), rd32(item + kItemTex0), rd32(item + kItemTex1));
        }
    }
}

void load_villager_icons() {
    if (s_vr_tried) return;
    // Set before loading, so a missing file costs one attempt and not one per draw.
    s_vr_tried = true;
    int32_t w = 0, h = 0, dw = 0, dh = 0;
    uint32_t* icon = icon_load_named("villager", &w, &h);
    if (!icon) return;
    uint32_t* dead = icon_load_named("villager_dead", &dw, &dh);
    // The two icons must have the same size. A "dead" picture of another size is dropped and the
    // counter goes on with the normal icon alone.
    if (dead && (dw != w || dh != h)) {
        std::free(dead);
        dead = nullptr;
    }
    if (dead) {
        s_vr_dw.store(dw, kRelaxed);
        s_vr_dh.store(dh, kRelaxed);
        s_vr_dead.store(dead, std::memory_order_release);
    }
    s_vr_iw.store(w, kRelaxed);
    s_vr_ih.store(h, kRelaxed);
    // Stored last, with release: a reader that acquires a non-null icon also sees its size and the
    // second picture, if there is one. The pictures stay allocated until the test reset frees
    // them.
    s_vr_icon.store(icon, std::memory_order_release);
}

// The label of player p in the item at `item` (shown only when `show`).
void set_label(uint32_t item, int32_t label, bool show) {
    // Hidden first, because el_setup has just set the shown flag. A label of 0 or out of range
    // then leaves the item invisible.
    wr8(item + kItemShown, 0);
    if (!show || label < 1 || label > 4) return;
    wr8(item + kItemShown, 1);
    wr32(item + kItemColour, kLabelColour[label]);
    put_translated(item, kLabelText[label]);
}

void extra_items(int32_t label1) {
    const uint32_t label1_item = s_extra + kHudExtraLabel1;
    el_setup(label1_item, kRatingGauge, 93, 417, 220, 40);
    set_label(label1_item, label1, true);

    const uint32_t label2_item = s_extra + kHudExtraLabel2;
    const int32_t label2 = s_labels[1].load(kRelaxed);
    el_setup(label2_item, kRatingGauge, 327, 417, 220, 40);
    // Moves the label so that it ends near the right edge of its box, 327 + 220 = 547, reckoning
    // 19 units per letter of the English word. "Speed" has 5 letters and starts at 547 - 95 = 452.
    if (label2 >= 1 && label2 <= 4) wr32(label2_item + kItemX, uint32_t(547 - 19 * int32_t(std::strlen(kLabelText[label2]))));
    set_label(label2_item, label2, mk_coop_active() != 0);

    const uint32_t readout = s_extra + kHudExtraReadout;
    el_setup(readout, kReadoutTemplate, 243, 422, 200, 30);
    wr8(readout + kItemShown, 0);
    const int32_t goal = rds32(kExperienceGoal), exp = rds32(kExperience);
    // Values outside these bounds leave the readout hidden. They also keep the text to 20
    // characters at most, well inside the buffer.
    if (goal >= 1 && goal <= 1000000 && exp >= 0 && exp <= goal) {
        char text[40];
        const int n = std::snprintf(text, sizeof text, "EXP: %d/%d", exp, goal);
        wr8(readout + kItemShown, 1);
        wr32(readout + kItemColour, 0xFFF0F0F0u);
        // Shifts the box left by half the width the text leaves free, at 9 units a character.
        // "EXP: 50/100" has 11 characters, so 200 - 99 = 101, half is 50, and x becomes 193.
        wr32(readout + kItemX, uint32_t(243 - (200 - 9 * n) / 2));
        put_translated(readout, text);
    }
}

void borrow_list(const uint8_t* shown_at_entry) {
    // Searches from list 20 down for one that was hidden at entry and points its table entry at
    // the three extra items, so the game's own draw shows them. If every list is shown, slot stays
    // -1 and the extra items are left out of this draw.
    for (int n = kLists - 1; n >= 0; n--) {
        if (shown_at_entry[n]) continue;
        const uint32_t entry = kListTable + 12u * uint32_t(n);
        s_saved.slot = n;
        // Pointer and count are saved before they are overwritten. The entry's third word is left
        // untouched.
        s_saved.slot_ptr = rd32(entry);
        s_saved.slot_cnt = rd32(entry + 4);
        wr32(entry, s_extra);
        wr32(entry + 4, 3);
        wr8(kListShown + uint32_t(n), 1);
        return;
    }
}

}  // namespace

bool e3_hud_on() { return item_on(0, "e3_hud"); }
bool e3_pickups_on() { return item_on(1, "e3_pickups"); }

uint32_t hud_extra_block() { return s_extra; }

void mk_e3hud_init() {
    xbox_overlay_cb.store(e3_overlay, std::memory_order_release);
    vavodo_hook_set(xbox_pad_observer, e3_pad);
    vavodo_hook_set(xbox_tex_observer, e3_tex);
}

void mk_e3hud_prehud() {}

void el_setup(uint32_t dst, uint32_t src, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The copy must come first, since it brings along the source's place, shown flag and text
    // pointer, which the writes below replace. The inline text is copied too, so a caller that
    // wants another must write it afterwards.
    guest_copy_words(dst, src, kItemSize / 4);
    wr32(dst + kItemX, uint32_t(x));
    wr32(dst + kItemY, uint32_t(y));
    wr32(dst + kItemW, uint32_t(width));
    wr32(dst + kItemH, uint32_t(height));
    wr8(dst + kItemShown, 1);
    wr32(dst + kItemTextPtr, 0);
}

int mk_e3hud_predraw() {
    e3_fills_take();
    const uint32_t now = now32();
    const int32_t label1 = s_labels[0].load(kRelaxed);
    s_saved = {};
    s_saved.slot = -1;

    // Both dumps run before the alternative HUD changes anything, so they show the game's own
    // values, and they work with the HUD off as well.
    el_dump(now);
    list_dump(now);
    long on = -1;
    if (switch_number("MK_E3HUD_LISTON", &on) && on >= 0 && on < kLists) wr8(kListShown + uint32_t(on), 1);

    // Nothing has been saved yet at this point, so the 0 tells the caller to leave out the
    // post-draw.
    if (!e3_hud_on() || s_in_game.load(kRelaxed) == 0) {
        s_vr_shown.store(0, kRelaxed);
        return 0;
    }

    // Saved before the writes below, because the post-draw has no other source for the game's
    // values.
    s_saved.cap = rd8(kGauge3Shown);
    s_saved.art = rd8(kGauge4Shown);
    s_saved.rating_y = rd32(kRatingY);
    wr8(kGauge3Shown, 0);
    wr8(kGauge4Shown, 0);
    wr32(kRatingY, s_saved.rating_y + uint32_t(kRatingDrop));

    if (mk_getenv("MK_E3HUD_RATETEST")) {
        // Put back by the post-draw too: nothing of the test stays in the game's record.
        s_saved.rating_text = true;
        s_saved.rating_shown = rd8(kRatingGauge + kItemShown);
        s_saved.rating_colour = rd32(kRatingGauge + kItemColour);
        s_saved.rating_text_ptr = rd32(kRatingGauge + kItemTextPtr);
        // Covers the same 84 bytes that put_translated overwrites below, so the post-draw can
        // restore the inline text in full.
        vavodo_copy_out(s_saved.rating_inline, kRatingGauge + kItemText, sizeof s_saved.rating_inline);
        wr8(kRatingGauge + kItemShown, 1);
        wr32(kRatingGauge + kItemColour, 0xFFC1C5B9u);
        wr32(kRatingGauge + kItemTextPtr, 0);
        put_translated(kRatingGauge, "Good");
    }

    uint8_t shown_at_entry[kLists];
    // Taken before borrow_list raises a flag. Read later, a borrowed list would look like one the
    // game itself had shown, and the villager step could hide the extra items.
    for (int n = 0; n < kLists; n++) shown_at_entry[n] = rd8(kListShown + uint32_t(n));

    // Tried again at the next draw as long as it fails. Without the block the labels and the
    // readout are missing, but the other changes are still made.
    if (s_extra == 0) s_extra = xbox_ContiguousAlloc(kHudExtraBlock, 4);
    if (s_extra != 0) {
        extra_items(label1);
        borrow_list(shown_at_entry);
    }

    int32_t count = rds32(kVillagersLeft);
    bool shown = shown_at_entry[kVillagerList] != 0;
    long forced = 0;
    if (switch_number("MK_E3HUD_VRTEST", &forced)) {
        // Clamped before the narrowing cast, then limited again to 0..8 below. A test value of 12
        // becomes 9 and then 8, and -5 becomes -1 and then 0.
        count = forced < 0 ? -1 : forced > 8 ? 9 : int32_t(forced);
        shown = true;
    }
    load_villager_icons();
    s_vr_left.store(count < 0 ? 0 : count > 8 ? 8 : count, kRelaxed);
    // Needs the icon as well. Without a picture the game's own villager list stays visible.
    const bool vr_shown = shown && s_vr_icon.load(kRelaxed) != nullptr;
    s_vr_shown.store(vr_shown ? 1 : 0, kRelaxed);
    // Only the game's own list 11 is hidden, never one borrowed this frame.
    if (vr_shown && shown_at_entry[kVillagerList]) {
        wr8(kListShown + kVillagerList, 0);
        s_saved.vr_hidden = true;
    }

    // The element moves when its replacement icon is in use and the game shows the list. l10_moved
    // tells the post-draw that the saved y is valid.
    if (s_l10_icon_on.load(kRelaxed) && shown_at_entry[kLevel10List]) {
        s_saved.l10_saved_y = rd32(kLevel10Y);
        wr32(kLevel10Y, s_saved.l10_saved_y + uint32_t(kLevel10Drop));
        s_saved.l10_moved = true;
    }
    return 1;
}

void mk_e3hud_postdraw() {
    // These three go back without a flag. After a pre-draw that returned 0 the saved values are
    // zeros, so a post-draw then would write those into the game's records.
    wr8(kGauge3Shown, s_saved.cap);
    wr8(kGauge4Shown, s_saved.art);
    wr32(kRatingY, s_saved.rating_y);
    if (s_saved.rating_text) {
        wr8(kRatingGauge + kItemShown, s_saved.rating_shown);
        wr32(kRatingGauge + kItemColour, s_saved.rating_colour);
        wr32(kRatingGauge + kItemTextPtr, s_saved.rating_text_ptr);
        vavodo_copy_in(kRatingGauge + kItemText, s_saved.rating_inline, sizeof s_saved.rating_inline);
        s_saved.rating_text = false;
    }
    if (s_saved.slot >= 0) {
        const uint32_t entry = kListTable + 12u * uint32_t(s_saved.slot);
        wr32(entry, s_saved.slot_ptr);
        wr32(entry + 4, s_saved.slot_cnt);
        // A list is borrowed only when its flag was 0, so 0 is the right value to put back. List
        // 11 cannot be both borrowed and hidden, so this does not clash with the villager restore
        // below.
        wr8(kListShown + uint32_t(s_saved.slot), 0);
        s_saved.slot = -1;
    }
    if (s_saved.vr_hidden) {
        wr8(kListShown + kVillagerList, 1);
        s_saved.vr_hidden = false;
    }
    if (s_saved.l10_moved) {
        wr32(kLevel10Y, s_saved.l10_saved_y);
        s_saved.l10_moved = false;
    }
}

void e3_rune_step(int p, int32_t k, uint32_t now) {
    // A press while a label is showing, or after four runes, starts a new combo. It also keeps the
    // index below within 0..3.
    if (s_labels[p].load(kRelaxed) != 0 || s_nrunes[p].load(kRelaxed) >= 4) clear_combo(p);
    const int32_t n = s_nrunes[p].load(kRelaxed);
    s_runes[p][n].store(k, kRelaxed);
    s_nrunes[p].store(n + 1, kRelaxed);
    s_last_hits[p].store(now, kRelaxed);
    bump_version();
    // The fourth rune closes the combo at once, without waiting for e3_combo_tick. Presses A, A,
    // A, A give label 1, and A, A, A, B give 4 (Mixed).
    if (n + 1 == 4) {
        s_labels[p].store(common_kind(p, 4), kRelaxed);
        s_label_untils[p].store(now + kLabelMs, kRelaxed);
        bump_version();
    }
}

void e3_pad(uint32_t port, xbox_pad_state* state) {
    if (port > 3 || !state) return;
    const uint32_t now = now32();
    int p = 0;
    // In co-op, ports 0 and 1 feed their own player and ports 2 and 3 feed none. Otherwise all
    // four ports feed player 1.
    if (mk_coop_active()) p = port == 0 ? 0 : port == 1 ? 1 : -1;
    if (p >= 0 && e3_hud_on() && s_in_game.load(kRelaxed) != 0) {
        // A, Y, B: analog bytes 0, 3 and 1.
        static const int kButton[3] = {0, 3, 1};
        for (int r = 0; r < 3; r++) {
            const int b = kButton[r];
            // Counts the crossing of the threshold, not the held button: successive values 0, 200,
            // 200, 0, 70 give two runes. The kind is r + 1, so A is 1, Y is 2 and B is 3.
            if (state->analog[b] > 64 && s_prevs[port][b] <= 64) e3_rune_step(p, r + 1, now);
        }
    }
    // Done even while the HUD is off or the port has no player, so a button already held when the
    // HUD comes on is not taken for a new press.
    std::memcpy(s_prevs[port], state->analog, sizeof s_prevs[port]);
}

void e3_combo_tick(uint32_t now) {
    // Letters a, y and b are player 1's runes, and L or P with a number sets the label of player 1
    // or 2. "aayL1P4" gives runes 1, 1, 2, label 1 for player 1 and label 4 for player 2. Other
    // characters are skipped, as are runes after the fourth.
    if (const char* test = mk_getenv("MK_E3HUD_TEST")) {
        int32_t runes[4] = {};
        int32_t n = 0, label1 = 0, label2 = 0;
        for (const char* c = test; *c; c++) {
            if ((*c == 'L' || *c == 'P') && c[1] >= '0' && c[1] <= '9') {
                (*c == 'L' ? label1 : label2) = int32_t(std::strtol(c + 1, nullptr, 10));
                continue;
            }
            const int32_t k = *c == 'a' ? 1 : *c == 'y' ? 2 : *c == 'b' ? 3 : 0;
            if (k && n < 4) runes[n++] = k;
        }
        for (int i = 0; i < 4; i++) s_runes[0][i].store(runes[i], kRelaxed);
        if (s_nrunes[0].exchange(n, kRelaxed) != n) bump_version();
        if (s_labels[0].exchange(label1, kRelaxed) != label1) bump_version();
        s_labels[1].store(label2, kRelaxed);
        // Leaves out the timing below, so test runes and labels stay for as long as the switch is
        // set.
        return;
    }
    for (int p = 0; p < 2; p++) {
        const int32_t n = s_nrunes[p].load(kRelaxed);
        // Closes a combo of one to three runes once the player pauses. With the last of two A
        // presses at tick 5000, a frame at 5901 sets label 1 and lets it stand until 7501.
        if (n >= 1 && n <= 3 && s_labels[p].load(kRelaxed) == 0 &&
            now - s_last_hits[p].load(kRelaxed) >= kComboCloseMs) {
            s_labels[p].store(common_kind(p, n), kRelaxed);
            s_label_untils[p].store(now + kLabelMs, kRelaxed);
            bump_version();
        }
        // The signed difference keeps the order right across a tick wrap. The label still shows at
        // its end tick itself and is cleared, with its runes, at the first later frame.
        if (s_labels[p].load(kRelaxed) != 0 && int32_t(now - s_label_untils[p].load(kRelaxed)) > 0) {
            clear_combo(p);
            bump_version();
        }
    }
}

void hud_reset_for_tests() {
    tex_observer_reset_for_tests();
    overlay_frame_reset_for_tests();
    for (int p = 0; p < 2; p++) {
        clear_combo(p);
        s_last_hits[p].store(0);
        s_label_untils[p].store(0);
    }
    s_state_ver.store(1);
    s_in_game.store(0);
    // The pointer is taken out of the shared word before its picture is freed. Anything published
    // in s_vr_icon, s_vr_dead or s_face must therefore come from malloc.
    std::free(const_cast<uint32_t*>(s_vr_icon.exchange(nullptr)));
    std::free(const_cast<uint32_t*>(s_vr_dead.exchange(nullptr)));
    s_vr_iw = s_vr_ih = s_vr_dw = s_vr_dh = 0;
    s_vr_left = s_vr_shown = 0;
    s_l10_icon_on = 0;
    for (int h = 0; h < kHudHeroes; h++) {
        std::free(const_cast<uint32_t*>(s_face[h].exchange(nullptr)));
        s_face_w[h] = s_face_h[h] = s_face_ver[h] = s_face_tried[h] = s_icon_tried[h] = 0;
    }
    for (auto& t : s_pickup_tex) t.store(0);
    for (auto& id : s_item_ids) id.store(kNotLookedUp);
    s_saved = {};
    s_saved.slot = -1;
    // The guest block is forgotten, not released, so the next pre-draw allocates again.
    s_extra = 0;
    s_vr_tried = false;
    std::memset(s_prevs, 0, sizeof s_prevs);
    s_eldump_done = s_listdump_done = false;
    s_eldump_last = s_listdump_last = 0;
}
