// The pointer on the game's button menus: it walks the game's cursor to the
// entry under it with d-pad presses and presses A on a click, steps the
// values and sliders of option rows towards the pointer, jumps the main
// menu's and Load Game's cursors directly, and answers the fixed click areas
// (the picture gallery, the versus and co-op pauses, the main menu's
// difficulty row with the Impossible word). Game thread only.
#include "mods/menus/pointer_buttons.h"

#include <cmath>
#include <cstdint>

#include "mods/fixes/game_words.h"
#include "mods/menus/front_end.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/menu_hooks.h"
#include "mods/menus/menus_tick.h"
#include "mods/menus/option_input.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer_lists.h"
#include "mods/versus/vs_state.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

using namespace front_end;

namespace {

constexpr uint32_t kCallerGallery = 0x7F3D7;
// Load Game: the rows shown and the chosen row.
constexpr uint32_t kLoadRows = 0x004B06D0, kLoadChosen = 0x004B06C0;
// The front-end effect that marks Load Game's chosen row.
constexpr uint32_t kLoadSwoosh = 33;
// These bits go to press() and are also kept in s_go.last_dir by slide(), where 0 stands for no
// step, so a direction must be nonzero.
constexpr uint32_t kDpadUp = 0x01, kDpadDown = 0x02, kDpadLeft = 0x04, kDpadRight = 0x08, kPressA = 0x10000;
// The co-op settings the pause and the difficulty row change.
constexpr int kSettingTeleport = 3, kSettingImpossible = 6;
constexpr int32_t kKindA = 65, kKindFollow = 86;
// All presses spent on one target add up in s_go.tries, whichever function made them:
// step_towards() and values() stop at kStepTries, slide() at the larger kSliderTries.
// kGiveUpRepeat counts waits that ran out without the cursor moving.
constexpr int kStepTries = 24, kSliderTries = 60, kGiveUpRepeat = 3, kLoadLogs = 40;
// This wait applies only while the last press has shown no effect. Once the cursor or the marked
// value has changed, the next press may go out without waiting.
constexpr uint32_t kStepWait = 250;
// Must not exceed the 8 entries of the array row_values() fills, as its loop stops only at this
// count.
constexpr int kMaxValues = 8;

struct buttons_state {
    int load_logs = 0;  // "[LOADJUMP]" lines written
};
buttons_state s_b;  // not per player

bool on(const char* name) { return mk_getenv(name) != nullptr; }
uint32_t screen_id() { return rd32(kScreenId); }
// Ticks as the target keeps them (0 taken as 1: 0 means no step).
uint32_t tick_mark() {
    const uint32_t t = static_cast<uint32_t>(mk_tick_ms());
    return t ? t : 1;
}
// The unsigned subtraction keeps the result right when the 32-bit tick wraps: from mark 0xFFFFFFF0
// to tick 0x10 it gives 32.
uint32_t since(uint32_t mark) { return static_cast<uint32_t>(mk_tick_ms()) - mark; }

// No range check here: the index must lie within 0..nit-1, so callers rule out the -1 of
// item_of(), group searches and s_ptr.sel first.
const pointer_item& item(int i) { return s_ptr.it[i]; }
// The game's rectangles in float: any word the game left there is safe.
float right_of(const pointer_item& it) { return static_cast<float>(it.x) + static_cast<float>(it.w); }
float centre_x(const pointer_item& it) { return static_cast<float>(it.x) + static_cast<float>(it.w) / 2; }
float centre_y(const pointer_item& it) { return static_cast<float>(it.y) + static_cast<float>(it.h) / 2; }

bool was_selected(uint32_t element) {
    for (int i = 0; i < s_ptr.nwassel; i++)
        if (s_ptr.wassel[i] == element) return true;
    return false;
}

// The target is remembered by element because the item list is rebuilt and an index from an
// earlier frame may name another item. Gives the first match, or -1 when the element is no longer
// listed.
int item_of(uint32_t element) {
    for (int i = 0; i < s_ptr.nit; i++)
        if (s_ptr.it[i].element == element) return i;
    return -1;
}

// The first UTF-16 unit of a one-character text, 0 otherwise.
uint16_t single_char(const pointer_item& it) {
    // An item without a text pointer is read from the buffer inside its own element. Both units
    // are checked for readability, since the second may lie beyond the readable memory that holds
    // the first.
    const uint32_t text = it.text ? it.text : it.element + app::MenuElement::kTextBuf;
    if (text < 0x10000u || !fixes::readable(text) || !fixes::readable(text + 2)) return 0;
    const uint16_t first = rd16(text);
    return first && rd16(text + 2) == 0 ? first : 0;
}

const char* dir_name(uint32_t dir) {
    switch (dir) {
        case kDpadUp: return "up";
        case kDpadDown: return "down";
        case kDpadLeft: return "left";
        default: return "right";
    }
}

bool gallery_shown() {
    for (int i = 0; i < s_ptr.nit; i++) {
        const pointer_item& it = item(i);
        // Only a large picture counts, at least 600 x 400 of the 640 x 480 screen, so smaller
        // items of the same caller do not bring up the gallery rule.
        if (it.shown && !it.text_item && it.caller == kCallerGallery && it.w >= 600 && it.h >= 400) return true;
    }
    return false;
}

bool usable(const pointer_input& in) { return in.valid && !in.hidden; }

// A point as the target keeps it (a word; far points clamped).
int32_t target_word(float v) {
    // Written as a negated comparison so that NaN lands here too. Converting NaN or a float beyond
    // the int32 range would be undefined behaviour.
    if (!(v > -1.0e6f)) return -1000000;
    if (v > 1.0e6f) return 1000000;
    return static_cast<int32_t>(v);
}

// A group's rank of an item: its members drawn higher up.
int rank_in(const pointer_group& g, int i) {
    // Counting smaller y values makes the rank independent of the order of the members: with rows
    // at y 155, 178 and 201, the one at 201 has rank 2. Items at the same height share a rank.
    int rank = 0;
    for (int m = 0; m < g.count; m++)
        if (item(g.members[m]).y < item(i).y) rank++;
    return rank;
}

}  // namespace

// --- the queries ---------------------------------------------------------------------

int group_of(int i) {
    for (int k = 0; k < s_ptr.ng; k++)
        for (int m = 0; m < s_ptr.g[k].count; m++)
            if (s_ptr.g[k].members[m] == i) return k;
    return -1;
}

// Two passes over the groups that have a selected entry. The first takes an item that hit()
// accepts and leaves *exact at 0, so the caller aims at the item's centre. The second looks for a
// row label to the left of the pointer and sets *exact to 1, so the caller keeps the pointer's own
// x for picking a value or slider place. Returns an item index, or -1.
int target_at(float x, float y, int* exact) {
    *exact = 0;
    for (int k = 0; k < s_ptr.ng; k++) {
        const pointer_group& g = s_ptr.g[k];
        if (g.selected < 0 || g.count < 1) continue;
        bool one_row = true;
        // A group whose members share one y is a horizontal row, where the column test below would
        // accept only the selected entry. A single member also counts as one row.
        for (int m = 1; m < g.count; m++) one_row &= item(g.members[m]).y == item(g.members[0]).y;
        const int32_t column = item(g.selected).x;
        for (int m = 0; m < g.count; m++) {
            const int i = g.members[m];
            if (!hit(item(i), y)) continue;
            // Being hit is not enough: the item must have been selected before, belong to a
            // one-row group or stand in the selected entry's column. This keeps the cursor from
            // being sent after an item it may be unable to reach.
            if (was_selected(item(i).element) || one_row || item(i).x == column) return i;
        }
    }
    for (int k = 0; k < s_ptr.ng; k++) {
        const pointer_group& g = s_ptr.g[k];
        if (g.selected < 0 || g.count < 1) continue;
        const int32_t column = item(g.selected).x;
        if (x < static_cast<float>(column)) continue;
        for (int m = 0; m < g.count; m++) {
            const pointer_item& it = item(g.members[m]);
            // The 4 added pixels widen the row on both sides: with y 200 and h 20 the centre is
            // 210 and pointer heights from 196 to 224 match.
            if (it.x == column && std::fabs(centre_y(it) - y) <= static_cast<float>(it.h) / 2 + 4) {
                *exact = 1;
                return g.members[m];
            }
        }
    }
    return -1;
}

// Height is settled first, and left or right is chosen only once the point lies within the row's
// half height. From a row at y 100 with h 20, a point at y 150 gives down, while y 115 leaves the
// choice to x.
uint32_t dir_to(int from, float x, float y) {
    const pointer_item& it = item(from);
    const float cy = centre_y(it);
    if (std::fabs(y - cy) > static_cast<float>(it.h) / 2) return y > cy ? kDpadDown : kDpadUp;
    return x > centre_x(it) ? kDpadRight : kDpadLeft;
}

// Collects up to 8 value texts on the row's line into out, and sets *pos to the place in out of
// the marked one, or -1. The order is that of the item list, and values() picks its direction by
// comparing places, so it relies on that order running left to right.
int row_values(int row, int out[8], int* pos) {
    const pointer_item& r = item(row);
    const float ry = centre_y(r);
    int n = 0;
    *pos = -1;
    for (int i = 0; i < s_ptr.nit && n < kMaxValues; i++) {
        const pointer_item& it = item(i);
        // The 40 pixels keep texts close to the row's own left edge from counting as values. The
        // sum is made in 64 bits because x is a word from the game and could overflow an int32.
        if (i == row || !it.shown || !it.text_item || int64_t{it.x} <= int64_t{r.x} + 40) continue;
        if (std::fabs(centre_y(it) - ry) <= 6) out[n++] = i;
    }
    for (int v = 0; v < n && *pos < 0; v++) {
        const pointer_item& value = item(out[v]);
        for (int i = 0; i < s_ptr.nit; i++) {
            const pointer_item& mark = item(i);
            if (!mark.shown || mark.text_item || mark.w < 16 || mark.w > 96) continue;
            const float mx = centre_x(mark);
            // A mark is a graphic whose centre falls within the value's width: a value at x 300
            // with w 60 is marked by a graphic at x 310 with w 32, whose centre is 326.
            if (std::fabs(centre_y(mark) - centre_y(value)) <= 20 && mx >= static_cast<float>(value.x) &&
                mx < right_of(value)) {
                *pos = v;
                break;
            }
        }
    }
    return n;
}

// Finds a slider by shape alone, a wide graphic as the bar and a small one as the knob, both
// within 24 pixels of the row's centre line. Returns the knob's centre x, or -1 unless both are
// found. The bar's ends are filled in even when the knob is missing.
float row_knob(int row, float* bar_x, float* bar_end) {
    const pointer_item& r = item(row);
    const float ry = centre_y(r);
    int bar = -1, knob = -1;
    for (int i = 0; i < s_ptr.nit; i++) {
        const pointer_item& it = item(i);
        if (!it.shown || it.text_item || std::fabs(centre_y(it) - ry) > 24) continue;
        // The last matching bar wins but the first matching knob is kept. The width ranges do not
        // overlap, so one item cannot be both.
        if (it.w >= 200 && it.w <= 639) bar = i;
        if (knob < 0 && it.w >= 16 && it.w <= 96 && int64_t{it.x} > int64_t{r.x} + 100) knob = i;
    }
    *bar_x = bar < 0 ? -1.0f : static_cast<float>(item(bar).x);
    *bar_end = bar < 0 ? -1.0f : right_of(item(bar));
    if (bar < 0 || knob < 0) return -1.0f;
    return centre_x(item(knob));
}

// Returns 1 when the game's cursor word now names the target row, including when it already did,
// and 0 when the caller must walk there with the d-pad. Both entries must have the list's exact x
// and width, which keeps other items on the same screen out.
int mm_jump_to(int selected, int target) {
    if (on("MK_MOUSE_STEPS") || screen_id() != kScreenMenu || rd32(kMmState) != kMmList) return 0;
    const pointer_item &s = item(selected), &t = item(target);
    // The lower bound on y matters because integer division rounds towards zero: y 240 would
    // otherwise give -5 / 30 = 0 and pass for the first row.
    if (s.x != 100 || s.w != 440 || t.x != 100 || t.w != 440 || t.y <= 244) return 0;
    // Rows are 30 pixels apart from y 245, so y 305 gives row 2.
    const int row = (t.y - 245) / 30;
    if (row > 5 + exit_on()) return 0;
    // The item list shows the last completed frame and may still have the old entry selected after
    // a jump. Comparing with the game's own word keeps the effect and sounds from being repeated.
    if (static_cast<uint32_t>(row) != rd32(kMmItem)) {
        wr32(kMmItem, static_cast<uint32_t>(row));
        swoosh_to(row);
        play_sound(2717, -1.0f);
        play_sound(2718, 1.0f);
    }
    return 1;
}

int load_jump_to(int selected, int target) {
    if (on("MK_MOUSE_STEPS") || screen_id() != kScreenLoad) return 0;
    const int g = group_of(selected);
    if (g < 0 || group_of(target) != g) return 0;
    const uint32_t rows = rd32(kLoadRows);
    const int from = rank_in(s_ptr.g[g], selected), to = rank_in(s_ptr.g[g], target);
    // The rank in the group is used as a row number only if the selected item's rank agrees with
    // the game's chosen row. If it does not, the drawn items and the rows do not line up and
    // writing the target's rank could choose the wrong one.
    if (static_cast<uint32_t>(from) != rd32(kLoadChosen) || rows < 1 || rows > 64 ||
        static_cast<uint32_t>(to) >= rows)
        return 0;
    wr32(kLoadChosen, static_cast<uint32_t>(to));
    // The mark's y follows the 23.3 pixel row spacing and is cut to a whole number: row 3 gives
    // 155 + 69.9 = 224.9, sent as 224.
    const uint32_t args[3] = {kLoadSwoosh, 320, static_cast<uint32_t>(static_cast<int32_t>(155 + 23.3 * to))};
    mk_gcall(kEffectMove, kEffects, 3, args);
    play_sound(2717, -1.0f);
    play_sound(2718, 1.0f);
    return 1;
}

void vs_restart_ask(int round, const char* how) {
    // A request still pending is kept, so a second click cannot turn a match restart into a round
    // restart or the reverse.
    if (mk_vs_restart_req != 0) return;
    mk_vs_restart_req = round ? 2 : 1;
    s_vs_unpause = 6;
    mk_dbg("[VSMENU] Restart %s (%s)\n", round ? "Round" : "Match", how);
}

void coop_tele_toggle(const char* how) {
    const int old = mk_coop_setting(kSettingTeleport);
    mk_coop_setting_set(kSettingTeleport, old == 0 ? 1 : 0);
    mk_opt_move_sound();
    s_coop_tele_shown = -1;
    mk_dbg("[COOPMENU] P2 Teleport %s (%s)\n", old == 0 ? "on" : "off", how);
}

// --- the fixed click areas -------------------------------------------------------------

int gallery_rule(const pointer_input& in) {
    // Returns 1 whenever the gallery is up and the pointer is usable, even if nothing is pressed;
    // a 0 means the rule does not apply.
    if (!usable(in) || !gallery_shown()) return 0;
    // A click in this area at the bottom is claimed without turning the page.
    if (!in.clicked || (s_gy >= 425 && s_gx >= 300 && s_gx < 450)) return 1;
    pointer_target_clear();
    const bool back = s_gx < 320;
    press(back ? kDpadLeft : kDpadRight);
    mk_dbg("[MOUSE] gallery: %s\n", back ? "previous" : "next");
    return 1;
}

namespace {
bool in_pause_box() { return s_gx >= 120 && s_gx < 520 && s_gy >= 16 && s_gy < 100; }
}  // namespace

int pause_clicks_rule(const pointer_input& in) {
    if (!usable(in) || !in.clicked || !in_pause_box()) return 0;
    // The versus pause is tested first. With MK_VS_NORESTART set it is passed over and the co-op
    // test still runs.
    if (vs_paused_now() && !on("MK_VS_NORESTART")) {
        pointer_target_clear();
        // The box is split at y 58: a click at y 70 asks for a round restart, one at y 40 for a
        // match restart.
        vs_restart_ask(s_gy >= 58, "click");
        return 1;
    }
    if (coop_paused_now()) {
        coop_tele_toggle("click");
        return 1;
    }
    return 0;
}

// Impossible is kept as difficulty 2 plus a co-op setting of 1, so the cursor word alone cannot
// tell it from plain difficulty 2. Both are read here, and both must be kept in step when the
// choice changes.
int difficulty_rule(const pointer_input& in) {
    if (!usable(in) || !diff_here() || s_gy < 396 || s_gy >= 440) return 0;
    const bool impossible = mk_coop_setting(kSettingImpossible) == 1;
    const uint32_t cursor = rd32(kMmDifficulty);
    if (s_gx >= 460 && s_gx < 640) {
        // Writes and sounds only on a change, as this runs while the pointer merely rests on the
        // word. Unlike the three plain difficulties, it does not wait for the pointer to move.
        if (!(impossible && cursor == 2)) {
            wr32(kMmDifficulty, 2);
            mk_coop_setting_set(kSettingImpossible, 1);
            s_diff_swoosh = 3;
            mk_opt_move_sound();
            mk_dbg("[MENU] difficulty: Impossible (pointer)\n");
        }
        if (!in.clicked) return 1;
        pointer_target_clear();
        press(kPressA);
        mk_dbg("[MENU] difficulty: Impossible clicked\n");
        return 1;
    }
    if (s_gx < 0 || s_gx >= 460) return 0;
    // Areas from left to right: x 100 gives 0, 200 gives 1 and 400 gives 2.
    const uint32_t v = s_gx < 156 ? 0 : s_gx < 301 ? 1 : 2;
    // Movement is required so that a resting pointer does not undo a choice made with the pad.
    if (in.moved && (impossible || v != cursor)) {
        if (impossible) mk_coop_setting_set(kSettingImpossible, 0);
        wr32(kMmDifficulty, v);
        s_diff_swoosh = static_cast<int>(v);
        mk_opt_move_sound();
        if (on("MK_MOUSELOG")) mk_dbg("[MOUSE] difficulty: %u (pointer)\n", v);
    }
    if (!in.clicked) return 1;
    // A click without movement skips the block above, so the setting and the cursor are written
    // again here before A confirms them.
    if (mk_coop_setting(kSettingImpossible)) mk_coop_setting_set(kSettingImpossible, 0);
    wr32(kMmDifficulty, v);
    pointer_target_clear();
    press(kPressA);
    mk_dbg("[MENU] difficulty %u clicked\n", v);
    return 1;
}

// --- buttons, rows and sliders ---------------------------------------------------------

namespace {

// The target's end: cleared, unless a value row or slider is still dragged.
int finish(const pointer_input& in) {
    if (!(s_go.kind == kKindFollow && in.held)) pointer_target_clear();
    return 1;
}

// Target still ahead of the game's cursor `s`: a d-pad step towards it.
int step_towards(const pointer_input& in, int s) {
    const pointer_item& sel = item(s);
    // The same element still selected means that the last press has shown no effect yet. Pressing
    // again at once could carry the cursor past the target.
    if (s_go.last_step && s_go.last_pos == static_cast<int32_t>(sel.element)) {
        if (since(s_go.last_step) < kStepWait) return 1;
        // The third wait that runs out drops the target, so an unreachable entry does not keep the
        // pad busy. The count is not reset when the cursor moves on. A dragged row is exempt and
        // is bounded by kStepTries alone.
        if (s_go.kind != kKindFollow && ++s_go.repeats >= kGiveUpRepeat) {
            pointer_target_clear();
            return 1;
        }
    }
    if (s_go.tries >= kStepTries) return finish(in);
    const uint32_t dir = dir_to(s, static_cast<float>(s_go.x), static_cast<float>(s_go.y));
    press(dir);
    s_go.tries++;
    s_go.last_pos = static_cast<int32_t>(sel.element);
    s_go.last_step = tick_mark();
    mk_dbg("[MOUSE] list: %08X -> %08X, %s\n", sel.element, s_go.element, dir_name(dir));
    return 1;
}

// A slider row `s` stepped until its knob sits under the target x.
int slide(const pointer_input& in, int s) {
    float bar_x = 0, bar_end = 0;
    const float k = row_knob(s, &bar_x, &bar_end);
    const float tx = static_cast<float>(s_go.x);
    // Counted before it is known whether a step follows; the decrement below takes it back when a
    // held slider stops.
    const int before = s_go.tries++;
    bool stop = k < 0 || before >= kSliderTries;
    if (!stop) {
        const float d = s_go.last_knob > 0 ? std::fabs(k - s_go.last_knob) : 0.0f;
        // A knob that did not move after a step is taken to be at the end of its travel. The first
        // two passes are exempt, since the press may not show in the item list yet.
        const bool stalled = before >= 2 && s_go.last_knob > 0 && s_go.last_dir != 0 && d < 0.5f;
        // Half the last travel is the closest a whole step can be sure to come: if steps move the
        // knob 20 pixels, it stops within 10, as one more would overshoot by at least as much.
        // Without a measured travel above 2 pixels, 6 is used.
        const float near = d > 2 ? d / 2 : 6.0f;
        stop = stalled || std::fabs(k - tx) <= near;
        if (!stop) {
            const uint32_t dir = k < tx ? kDpadRight : kDpadLeft;
            press(dir);
            s_go.last_dir = static_cast<int32_t>(dir);
            mk_dbg("[MOUSE] slider %.0f -> %.0f\n", static_cast<double>(k), static_cast<double>(tx));
        }
    }
    if (stop) {
        // No step this frame: a later drag starts afresh rather than
        // reading the knob's rest as a stall.
        s_go.last_dir = 0;
        if (!in.held) {
            pointer_target_clear();
            return 1;
        }
        // Resting under a held button costs no tries, so the slider can still follow when the
        // pointer moves again.
        s_go.tries--;
    }
    s_go.last_knob = k;
    return 1;
}

// A value row `s` stepped until its marked value is the one under the
// target x; a "<" or ">" value pressed once. -1 when the row has no value
// there (the slider's case).
int values(const pointer_input& in, int s) {
    int out[kMaxValues];
    int marked = -1;
    const int n = row_values(s, out, &marked);
    int w = -1;
    for (int v = 0; v < n; v++) {
        const pointer_item& it = item(out[v]);
        if (static_cast<float>(s_go.x) >= static_cast<float>(it.x) && static_cast<float>(s_go.x) < right_of(it)) w = v;
    }
    if (w >= 0) {
        const uint16_t c = single_char(item(out[w]));
        // An arrow has no marked state to wait for, so it gets one press and the target is dropped
        // at once, which keeps a held button from repeating it.
        if (c == '<' || c == '>') {
            press(c == '<' ? kDpadLeft : kDpadRight);
            pointer_target_clear();
            return 1;
        }
    }
    if (w < 0 || marked < 0) return -1;
    if (marked == w) {
        pointer_target_clear();
        return 1;
    }
    // Waits for the mark to move before pressing again. A mark that stays put is pressed again
    // after the wait, until the tries run out.
    if (s_go.last_step && s_go.last_value == marked && since(s_go.last_step) < kStepWait) return 1;
    if (s_go.tries >= kStepTries) return finish(in);
    // With value 0 marked and value 2 under the pointer, this presses right once, waits for the
    // mark to reach 1 and then presses right again.
    press(marked < w ? kDpadRight : kDpadLeft);
    s_go.tries++;
    s_go.last_value = marked;
    s_go.last_step = tick_mark();
    mk_dbg("[MOUSE] value %d -> %d\n", marked, w);
    return 1;
}

void load_refused_log(int t) {
    // The caller may get here on every frame a jump is refused, so the log is capped for as long
    // as s_b lives.
    if (s_b.load_logs >= kLoadLogs) return;
    s_b.load_logs++;
    const int g = group_of(t);
    const int count = g < 0 ? 0 : s_ptr.g[g].count;
    const int sel_in = g >= 0 && s_ptr.sel >= 0 && group_of(s_ptr.sel) == g ? 1 : 0;
    mk_dbg("[LOADJUMP] not taken: rows %u chosen %u, group %d items (sel in it %d)\n", rd32(kLoadRows),
           rd32(kLoadChosen), count, sel_in);
}

}  // namespace

// Keeps one target in s_go over as many frames as the walk takes and makes at most one press per
// call. A hover only moves the cursor, while a click also sets the kind that decides what happens
// on arrival. Every path returns 1, so a rule tried after this one on a nonzero-means-handled
// basis would not run.
int buttons_rule(const pointer_input& in) {
    // 1. The entry under the pointer becomes the target.
    if ((in.clicked || in.moved) && !in.hidden) {
        int exact = 0;
        const int t = target_at(s_gx, s_gy, &exact);
        if (t >= 0) {
            const pointer_item& it = item(t);
            // The target is cleared only when the element changes. Movement within the same entry
            // keeps its tries, its waits and a click still on its way.
            if (s_go.mode != 1 || s_go.element != it.element) {
                pointer_target_clear();
                s_go.mode = 1;
                s_go.element = it.element;
            }
            s_go.index = t;
            s_go.x = target_word(exact ? s_gx : centre_x(it));
            s_go.y = target_word(centre_y(it));
            // Only a click sets the kind, and a later hover on the same entry leaves it alone. An
            // exact hit becomes a value or slider drag, anything else a press of A.
            if (in.clicked) s_go.kind = exact ? kKindFollow : kKindA;
        }
    }
    // 2. A dragged value row or slider follows the pointer.
    if (s_go.mode == 1 && s_go.kind == kKindFollow && in.held) s_go.x = target_word(s_gx);
    // 3. Reached?
    const int s = s_ptr.sel;
    // Without a selected entry there is no starting point for a step.
    if (s_go.mode != 1 || s < 0) return finish(in);
    const int t = item_of(s_go.element);
    if (t < 0) {
        pointer_target_clear();
        return 1;
    }
    s_go.index = t;
    const pointer_item &sel = item(s), &tgt = item(t);
    // An item in the selected one's column and within half its height counts as the same row, even
    // if it is another element. The main menu jump comes last because it writes the game's cursor,
    // which must not happen when the target is already reached.
    bool reached = t == s ||
                   (tgt.x == sel.x && std::fabs(centre_y(tgt) - centre_y(sel)) <= static_cast<float>(sel.h) / 2) ||
                   mm_jump_to(s, t);
    if (!reached) {
        reached = load_jump_to(s, t) != 0;
        if (!reached && screen_id() == kScreenLoad) load_refused_log(t);
    }
    // 4. Still ahead: a step.
    if (!reached) return step_towards(in, s);
    // 5, 6. A value row, else a slider.
    if (s_go.kind == kKindFollow) {
        // A result of -1 means no value could be matched under the target x; values() has then
        // pressed nothing, so slide() may make this frame's step.
        const int done = values(in, s);
        return done >= 0 ? done : slide(in, s);
    }
    // 7. A button: A, unless the entry is a row of values or a slider.
    if (s_go.kind == kKindA) {
        int out[kMaxValues];
        int marked = -1;
        float bar_x = 0, bar_end = 0;
        // Tested on the target t, not the selected s: after a direct jump the list still shows the
        // old selection. Rows with values or a slider get no A, since they are changed with left
        // and right.
        if (row_values(t, out, &marked) == 0 && row_knob(t, &bar_x, &bar_end) < 0) {
            press(kPressA);
            mk_dbg("[MOUSE] A on %08X\n", tgt.element);
        }
        // Cleared whether or not A was pressed, so one click gives at most one A.
        pointer_target_clear();
        return 1;
    }
    // 8. A hover reached: nothing more to do.
    return finish(in);
}

// Resets only this file's log counter; the target and the item records are shared and are not
// touched here.
void pointer_buttons_reset_for_tests() { s_b = buttons_state{}; }
