// The mouse pointer over the game's own menus: the frame's item list,
// groups and selection, the mouse mapped into the game's screen, the press
// in progress, clicks, wheel and the screen rules in their order, the
// inactive pointer and the film skip.
#include "mods/menus/pointer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gpu/present_hooks.h"
#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "input/keyboard.h"
#include "input/pad_state.h"
#include "kernel/file_services.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/front_end.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/menu_hooks.h"
#include "mods/menus/mouse_aim.h"
#include "mods/menus/option_input.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer_buttons.h"
#include "mods/menus/pointer_lists.h"
#include "mods/menus/pointer_map.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "window/overlay_menu.h"
#include "window/window_messages.h"

using namespace front_end;
using app::MenuElement;

// The lists inside are of two kinds. Items and groups are rebuilt from zero each frame, while the
// learned colour pairs and the once-selected elements are only added to by the frame code here, so
// what one screen taught still serves the next.
pointer_records s_ptr;                  // not per player
// The pointer in the game's 640 by 480 space. s_px_frame is its x before the widening factor s_k,
// and s_gx its x after widening about the centre. With s_k at 1.5 and the mouse three quarters
// across the picture, s_px_frame is 480 and s_gx is (480 - 320) * 1.5 + 320 = 560.
float s_gx = 320, s_gy = 240, s_px_frame = 320, s_k = 1;  // not per player
pointer_target s_go;                    // not per player
// Reads the other way round from its name: nonzero means the pointer is hidden. Pad use sets it to
// 1, and a mouse move, a new button press or a click sets it back to 0.
int s_shown;                            // not per player
// What the overlay is to draw. Each word is stored on its own with relaxed order, so a reader on
// another thread must not count on all four belonging to the same frame.
std::atomic<int> s_draw;                // not per player
std::atomic<float> s_draw_x, s_draw_y, s_draw_k{1};  // not per player

namespace {

// Matched against the code address captured with each drawn element. They tell which part of the
// game drew an item, which separates screens that share one screen id.
constexpr uint32_t kCallerMenu = 0x79017, kCallerMap = 0x76F17, kCallerSelect = 0x76F37, kCallerNoGroup = 0xCF48C;
constexpr uint32_t kForcedMenu[2] = {0x004BA1C0, 0x004BA400};
constexpr uint32_t kLoadItem = 0x004B04CC, kLoadObject = 0x004B04B8;
constexpr uint32_t kDpadUp = 0x01, kDpadDown = 0x02, kDpadLeft = 0x04, kDpadRight = 0x08, kPressB = 0x20000;
constexpr int kRightButtonKey = 2;
// Overlay settings rows.
constexpr int kSetPointer = 17, kSetSensitivity = 18, kSetAiming = 20, kSetSteering = 23;
// The pad button of each bindable action 0 to 15.
constexpr uint32_t kActionPress[16] = {0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000,
                                       0x10,    0x20,    0x01,    0x02,    0x04,     0x08,     0x40,     0x80};

// The frame's own words that live across frames.
struct frame_state {
    // Makes the first pointer_frame build the pointer's picture, once.
    bool first = true;
    float vfx = 320, vfy = 240;  // the virtual pointer of captured mode
    // A negative x means no position yet, so the first valid one counts as a move.
    float lmx = -1, lmy = -1;    // the last raw position
    bool was_down = false, was_rdown = false;
    // Flags, not counts: two clicks before the rules run become one. They outlive a frame that
    // ends early, for instance while an injected press is still running.
    bool lclk = false, lrclk = false;  // a click is pending
    bool rel_on = false;               // the mouse is captured
    int left_on = 0;                   // frames after the Online entry was left
    int pend = 0;                      // wheel steps still to press
    int wseen = 0;                     // the wheel counter last seen
    bool played = false;               // the play screen seen without a movie
    bool title_seen = false;           // the main menu seen
    int seen_clicks[2] = {0, 0};       // the click counters last seen
    // Start at a value no logged element or word is expected to have, so that the first frame with
    // the log on prints a line.
    uint32_t mmsel_el = 0xFFFFFFFFu, mmsel_word = 0xFFFFFFFFu;
    uint64_t diff_log_t = 0;
};
frame_state s_f;  // not per player

uint32_t screen_id() { return rd32(kScreenId); }
bool on(const char* name) { return mk_getenv(name) != nullptr; }

// Marks every click so far as seen. Without it, clicks made while the settings overlay was open or
// the pointer inactive would fire on the menu as soon as the pointer came back.
void take_counters() {
    s_f.seen_clicks[0] = xbox_fb_clicks[0].load(std::memory_order_relaxed);
    s_f.seen_clicks[1] = xbox_fb_clicks[1].load(std::memory_order_relaxed);
}

// Drops an injected press in either phase. The serial moves on whenever this file clears s_inj, so
// keep the two together.
void press_cancel() {
    if (!s_phase && !s_inj) return;
    s_inj = 0;
    s_inj_serial++;
    s_phase = 0;
}

}  // namespace

void pointer_target_clear() { s_go = {}; }

// --- the item list, groups and selection ------------------------------------

void pointer_list_items() {
    // Reads the half of the double buffer that s_cur does not name. The groups, the selection and
    // has_caller all work on this list, so it has to be built before any of them is asked.
    s_ptr.nit = 0;
    const int b = s_cur ^ 1;
    // The recorded count is held to the array's size before it bounds the loop.
    const int n = s_nel[b] < kCapElements ? s_nel[b] : kCapElements;
    const uint32_t on_el = mm_on_el(), vs_el = mm_vs_el(), imp = imp_el();
    for (int i = 0; i < n; i++) {
        const uint32_t e = s_el[b][i];
        // The Online entry is left out because online_entry tests its box by itself. In the list
        // it would also join a group and upset the colour count.
        if (on_el && e == on_el) continue;
        // The capture keeps what the game drew; a record not wholly in
        // mapped memory is left out rather than read.
        const uint32_t last = e + MenuElement::kBytes - 1;
        if (!element_valid(e) || !element_valid(last) || !fixes::readable(e) || !fixes::readable(last)) continue;
        uint32_t caller = s_ret[b][i];
        // Groups are keyed by caller and font, so these added entries are given the menu's own
        // caller to make them count as lines of that menu. The element from imp_el takes the
        // caller of the first captured element instead.
        if (e == kForcedMenu[0] || e == kForcedMenu[1] || (vs_el && e == vs_el)) caller = kCallerMenu;
        if (imp && e == imp) caller = s_ret[b][0];
        int at = -1;
        // An element drawn twice in a frame keeps its first slot but takes the values of the later
        // capture.
        for (int k = 0; k < s_ptr.nit; k++)
            if (s_ptr.it[k].element == e) at = k;
        if (at < 0) {
            if (s_ptr.nit >= kPtrItems) break;
            at = s_ptr.nit++;
        }
        pointer_item& it = s_ptr.it[at];
        it.element = e;
        it.caller = caller;
        it.colour = rd32(e + MenuElement::kColour);
        it.font = rd32(e + MenuElement::kFont);
        it.text = rd32(e + MenuElement::kText);
        // The game's words are read unsigned and turned signed here, so an item placed left of or
        // above the screen gets a negative position instead of a huge one.
        it.x = static_cast<int32_t>(rd32(e + MenuElement::kX));
        it.y = static_cast<int32_t>(rd32(e + MenuElement::kY));
        it.w = static_cast<int32_t>(rd32(e + MenuElement::kW));
        it.h = static_cast<int32_t>(rd32(e + MenuElement::kH));
        it.shown = rd8(e + MenuElement::kOn) != 0;
        it.text_item = rd32(e + MenuElement::kShadow) == 1;
    }
}

namespace {

// The order matters: the first colour is that of the unselected lines, the second that of the
// selected one.
bool pair_known(uint32_t common, uint32_t selected) {
    for (int i = 0; i < s_ptr.npairs; i++)
        if (s_ptr.pairs[i][0] == common && s_ptr.pairs[i][1] == selected) return true;
    return false;
}

// Sorts the shown text items into groups by caller and font, the units in which selection_find
// compares colours. Items without area or with the colour's top bit clear are left out: 0x80FFFFFF
// passes, 0x7FFFFFFF does not.
void groups_build() {
    s_ptr.ng = 0;
    for (int i = 0; i < s_ptr.nit; i++) {
        const pointer_item& it = s_ptr.it[i];
        if (!it.shown || !it.text_item || it.w <= 0 || it.h <= 0 || it.caller == kCallerNoGroup ||
            static_cast<int32_t>(it.colour) >= 0)
            continue;
        // Items of exactly this size at these two places stay out of the groups, so they can
        // neither be taken for the selection nor change a colour count.
        if (it.w == 100 && it.h == 25 && (it.x == 525 || it.x == 325) && it.y == 430) continue;
        pointer_group* g = nullptr;
        for (int k = 0; k < s_ptr.ng; k++)
            if (s_ptr.g[k].caller == it.caller && s_ptr.g[k].font == it.font) g = &s_ptr.g[k];
        if (!g) {
            // Goes on rather than stops when the groups are full, since a later item may still
            // belong to a group that exists.
            if (s_ptr.ng >= kPtrGroups) continue;
            g = &s_ptr.g[s_ptr.ng++];
            *g = {};
            g->caller = it.caller;
            g->font = it.font;
        }
        // Members past the limit are dropped from the group but stay in the item list.
        if (g->count < kPtrMembers) g->members[g->count++] = i;
    }
}

// Finds the selected line by colour alone: it is the one member whose colour no other member has,
// while the rest share one. Colours A, A, B, A give the counts 3, 3, 1, 3, so the third member is
// selected and the pair (A, B) is learned. The group with the most members then supplies the
// screen's selection.
void selection_find() {
    s_ptr.sel = -1;
    int best = 0;
    for (int k = 0; k < s_ptr.ng; k++) {
        pointer_group& g = s_ptr.g[k];
        g.selected = -1;
        if (g.count < 2) continue;
        int same[kPtrMembers];
        int uniques = 0, unique_at = -1, most = 0;
        uint32_t most_colour = 0;
        for (int m = 0; m < g.count; m++) {
            same[m] = 0;
            for (int q = 0; q < g.count; q++)
                if (s_ptr.it[g.members[q]].colour == s_ptr.it[g.members[m]].colour) same[m]++;
            if (same[m] == 1) {
                uniques++;
                unique_at = m;
            }
            if (same[m] > most) {
                most = same[m];
                most_colour = s_ptr.it[g.members[m]].colour;
            }
        }
        // Needs a single odd colour and at least two members that agree. With several odd colours
        // nothing tells which one marks the selection, so the group gets none.
        if (uniques == 1 && most >= 2) {
            g.selected = g.members[unique_at];
            const uint32_t mine = s_ptr.it[g.selected].colour;
            if (!pair_known(most_colour, mine) && s_ptr.npairs < kPtrPairs) {
                s_ptr.pairs[s_ptr.npairs][0] = most_colour;
                s_ptr.pairs[s_ptr.npairs][1] = mine;
                s_ptr.npairs++;
            }
        } else if (g.count == 2 && s_ptr.npairs) {
            const uint32_t c0 = s_ptr.it[g.members[0]].colour, c1 = s_ptr.it[g.members[1]].colour;
            if (c0 != c1) {
                if (pair_known(c1, c0))
                    g.selected = g.members[0];
                else if (pair_known(c0, c1))
                    g.selected = g.members[1];
            }
        }
        if (g.selected < 0) continue;
        const uint32_t e = s_ptr.it[g.selected].element;
        // Remembers each element that was ever selected, once, until the list is full.
        bool known = false;
        for (int w = 0; w < s_ptr.nwassel; w++) known |= s_ptr.wassel[w] == e;
        if (!known && s_ptr.nwassel < kPtrWasSel) s_ptr.wassel[s_ptr.nwassel++] = e;
        // Strictly greater, so of two groups of equal size the earlier one keeps the selection.
        if (g.count > best) {
            best = g.count;
            s_ptr.sel = g.selected;
        }
    }
}

}  // namespace

// Looks for the phrase in the game's 16-bit text, at up to 200 starting places and with exact
// case. The upper bound leaves room for the furthest read: the last start plus the phrase's last
// letter lies 420 bytes on, still below 0x88000000. An unmapped byte ends the search with 0.
int utf16_has(uint32_t text) {
    if (text < 0x10000u || text > 0x87FFFDFFu) return 0;
    static const char kWanted[] = " to continue";
    constexpr int kLen = sizeof kWanted - 1;
    for (int start = 0; start < 200; start++) {
        int k = 0;
        for (; k < kLen; k++) {
            const uint32_t at = text + 2u * static_cast<uint32_t>(start + k);
            if (!fixes::readable(at) || !fixes::readable(at + 1)) return 0;  // an odd text's unit may cross a page
            const uint16_t unit = rd16(at);
            // Only a terminator at the start of a try ends the search. One met inside a partial
            // match is just a mismatch, and the following starts walk up to it.
            if (k == 0 && unit == 0) return 0;
            if (unit != static_cast<uint8_t>(kWanted[k])) break;
        }
        if (k == kLen) return 1;
    }
    return 0;
}

namespace {

// Decides afresh each frame whether a message box is up, from the captured texts first and then
// from the shown text items. An item whose text pointer is null carries its text in the buffer
// inside the element.
void message_box() {
    const int b = s_cur ^ 1;
    int up = 0;
    const int ntx = s_ntx[b] < kCapTexts ? s_ntx[b] : kCapTexts;
    for (int i = 0; i < ntx && !up; i++) up = utf16_has(s_tx[b][i].text);
    for (int i = 0; i < s_ptr.nit && !up; i++) {
        const pointer_item& it = s_ptr.it[i];
        if (it.shown && it.text_item) up = utf16_has(it.text ? it.text : it.element + MenuElement::kTextBuf);
    }
    s_msg_up = up;
}

bool lists_recorded() { return s_nls[s_cur ^ 1] != 0; }

bool has_caller(uint32_t caller) {
    for (int i = 0; i < s_ptr.nit; i++)
        if (s_ptr.it[i].caller == caller) return true;
    return false;
}

// Prints only when the selected element changes or, on the two watched screens, when the game's
// own selection word does. This makes it possible to compare the selection found by colour with
// the one the game holds.
void mmsel_log(uint32_t screen) {
    if (!on("MK_MMSEL")) return;
    const uint32_t e = s_ptr.sel >= 0 ? s_ptr.it[s_ptr.sel].element : 0;
    const bool watched = screen == kScreenMenu || screen == kScreenLoad;
    const uint32_t word = screen == kScreenMenu ? rd32(kMmItem) : screen == kScreenLoad ? rd32(kLoadItem) : 0;
    if (e == s_f.mmsel_el && (!watched || word == s_f.mmsel_word)) return;
    s_f.mmsel_el = e;
    if (watched) s_f.mmsel_word = word;
    char line[400];
    int n;
    if (s_ptr.sel >= 0) {
        const pointer_item& it = s_ptr.it[s_ptr.sel];
        n = std::snprintf(line, sizeof line, "[MMSEL] screen %u sel %08X at %d,%d (%d x %d)", screen, e, it.x, it.y,
                          it.w, it.h);
    } else {
        n = std::snprintf(line, sizeof line, "[MMSEL] screen %u sel %08X at %d,%d (%d x %d)", screen, 0u, -1, -1, 0, 0);
    }
    if (watched) {
        const uint32_t base = screen == kScreenMenu ? kMainMenu : kLoadObject;
        // Twelve bytes are kept free because one word adds at most nine characters and the
        // terminator, so no word is cut short.
        for (uint32_t k = 0; k < 16 && n > 0 && n < static_cast<int>(sizeof line) - 12; k++)
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %X", rd32(base + 4 * k));
    }
    mk_dbg("%s\n", line);
}

// An index outside the table gives the normal factor of 1.
float sensitivity() {
    static const float kSens[5] = {0.5f, 0.75f, 1.0f, 1.5f, 2.0f};
    const uint32_t v = xbox_GfxGet(kSetSensitivity);
    return v < 5 ? kSens[v] : 1.0f;
}

// The mouse given back, whether the pointer or aiming and steering took it.
void release_mouse() {
    if (s_f.rel_on) xbox_FramebufferMouseRelease();
    s_f.rel_on = false;
    aim_release();
}

// The mouse's place as window fractions (valid when inside the window),
// captured at sensitivities other than Normal.
bool mouse_place(const float map[5], float* x, float* y) {
    float wx = 0, wy = 0;
    const bool inside = xbox_FramebufferMouse(&wx, &wy) != 0;
    // Setting 2 is the factor 1, where the system's own pointer already moves as wanted. The size
    // tests keep the divisions below away from a picture with no area.
    const bool capture = xbox_GfxGet(kSetSensitivity) != 2 && map[2] > 0.01f && map[3] > 0.01f;
    if (!capture) {
        release_mouse();
        *x = wx;
        *y = wy;
        return inside;
    }
    int dx = 0, dy = 0, cw = 0, ch = 0;
    if (!s_f.rel_on) {
        s_f.rel_on = true;
        // Capture starts where the mouse is, so the pointer does not jump when the mode changes.
        // From outside the window it starts in the middle.
        s_f.vfx = inside ? (wx - map[0]) / map[2] * 640.0f : 320.0f;
        s_f.vfy = inside ? (wy - map[1]) / map[3] * 480.0f : 240.0f;
        xbox_FramebufferMouseDelta(&dx, &dy, &cw, &ch);  // only centres it
    } else if (xbox_FramebufferMouseDelta(&dx, &dy, &cw, &ch) && cw > 0 && ch > 0) {
        const float k = sensitivity();
        // Scales by the picture's width in pixels, not the window's. In a 1280 pixel window with a
        // picture three quarters as wide, 96 pixels at factor 1.5 give 1.5 * 96 * 640 / 960 = 96
        // game units, against 64 at factor 1.
        s_f.vfx += k * static_cast<float>(dx) * 640.0f / (static_cast<float>(cw) * map[2]);
        s_f.vfy += k * static_cast<float>(dy) * 480.0f / (static_cast<float>(ch) * map[3]);
    }
    // Limits the pointer to the part of the picture that is inside the window. A picture starting
    // at -0.125 with width 1.25 overhangs both sides, and x is then held between 64 and 576.
    const float lo_x = std::max(0.0f, -map[0] / map[2] * 640.0f), hi_x = std::min(639.0f, (1 - map[0]) / map[2] * 640.0f);
    const float lo_y = std::max(0.0f, -map[1] / map[3] * 480.0f), hi_y = std::min(479.0f, (1 - map[1]) / map[3] * 480.0f);
    s_f.vfx = std::min(std::max(s_f.vfx, lo_x), hi_x);
    s_f.vfy = std::min(std::max(s_f.vfy, lo_y), hi_y);
    *x = map[0] + s_f.vfx / 640.0f * map[2];
    *y = map[1] + s_f.vfy / 480.0f * map[3];
    // A captured pointer is clamped to the window, so it counts as inside wherever the real mouse
    // is.
    return true;
}

// The Online entry on the main menu: 1 when the frame ends.
bool online_entry(const pointer_input& in) {
    const uint32_t e = mm_on_el();
    if (screen_id() != kScreenMenu || rd32(kMmState) != kMmList || !in.valid || in.hidden || !e) return false;
    const int32_t ex = static_cast<int32_t>(rd32(e + MenuElement::kX)), ew = static_cast<int32_t>(rd32(e + MenuElement::kW));
    const int32_t y = static_cast<int32_t>(rd32(e + MenuElement::kY));
    int32_t h = static_cast<int32_t>(rd32(e + MenuElement::kH));
    // A height outside 11 to 59 is not believed, and 30 stands in for it.
    if (h < 11 || h > 59) h = 30;
    const float cx = static_cast<float>(ex) + static_cast<float>(ew) / 2;
    const float px = pointer_x_for(cx, static_cast<float>(y) + static_cast<float>(h) / 2);
    // The box's rows in 64 bits: the game's words may lie anywhere.
    const int64_t top = int64_t{y} - 6, bottom = int64_t{y} + h + 4;
    // The box is a little larger than the text. With y at 200 and a height of 30 it takes the rows
    // from 194 up to, but not including, 234.
    const bool over = px >= cx - 82 && px < cx + 80 && s_gy >= static_cast<float>(top) &&
                      s_gy < static_cast<float>(bottom);
    if (on("MK_ONLINE_LOG") && in.moved) {
        // Printed as ints, held inside their range.
        const auto as_int = [](double v) {
            return static_cast<int>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
        };
        mk_dbg("[MENU] pointer %.0f (%.0f there),%.0f; Online's box %d..%d, %d..%d: %s\n", static_cast<double>(s_gx),
               static_cast<double>(px), static_cast<double>(s_gy), as_int(cx - 74.0), as_int(cx + 74.0),
               as_int(static_cast<double>(int64_t{y} - 3)), as_int(static_cast<double>(bottom)), over ? "over" : "off");
    }
    if (over) {
        // s_on_sel stays set while the pointer rests on the entry, so the sounds play once on
        // arrival and not each frame.
        if (!s_on_sel) {
            s_on_sel = 1;
            s_on_swoosh = 1;
            play_sound(2717, -1.0f);
            play_sound(2718, 1.0f);
        }
        pointer_target_clear();
        // Even without a click the frame ends here, so no later rule can select a menu line while
        // the pointer is on Online.
        if (!s_f.lclk) return true;
        s_f.lclk = false;
        s_on_sel = 0;
        // A press still running would otherwise reach the game along with the screen request.
        press_cancel();
        mk_net_screen_req = 1;
        wr32(kMmItem, 2);
        s_on_pass = 8;
        mk_dbg("[MENU] Online clicked: its menu\n");
        return true;
    }
    // A mouse lying still outside the box does not take the selection away; it needs a move or a
    // click.
    if (s_on_sel && (s_f.lclk || in.moved)) s_on_sel = 0;
    return false;
}

// The injected press's progress: true while it still runs (the frame ends).
bool press_running() {
    if (!s_phase) return false;
    s_left--;
    const uint64_t now = mk_tick_ms(), age = now - s_press_t;
    const bool late = age > 250;
    if (!((late || s_left <= 0) && (late || s_polls - s_polls0 >= static_cast<uint32_t>(s_need)) && age >= 70))
        return true;
    if (s_phase == 1) {
        s_inj = 0;
        s_inj_serial++;
        s_phase = 2;
        s_left = 3;
        s_need = 2;
        s_polls0 = s_polls;
        s_press_t = now;
        return true;
    }
    // The release phase ends without ending the frame, so a waiting click or wheel step can be
    // handled in this same frame.
    s_phase = 0;
    return false;
}

// Sends B unless the map screen is up without the options or the character select. There the
// action the player bound to the right button is pressed instead, and the lowest numbered action
// wins.
void right_click() {
    uint32_t mask = kPressB;
    if (screen_id() == kScreenMap && !mk_opt_ours() && !has_caller(kCallerSelect)) {
        for (int action = 0; action < 16 && mask == kPressB; action++) {
            // Action 1 is B itself, which the mask already holds, so finding it would change
            // nothing.
            if (action == 1) continue;
            for (int n = 0; n < 3; n++)
                if (xbox_BindKey(action, n) == kRightButtonKey) {
                    mask = kActionPress[action];
                    if (on("MK_MOUSELOG")) mk_dbg("[MOUSE] right button: action %d\n", action);
                    break;
                }
        }
    }
    press(mask);
    pointer_target_clear();
}

// The wheel: true when it pressed (the frame ends).
bool wheel(const pointer_input& in) {
    const int count = xbox_fb_wheel.load(std::memory_order_relaxed);
    const int change = count - s_f.wseen;
    // Taken before the tests below, so steps turned where the wheel has no use are thrown away and
    // not pressed later.
    s_f.wseen = count;
    if (!in.valid || mk_opt_ours() || in.hidden || map_here() || charsel_here() ||
        (s_ptr.sel < 0 && !lists_recorded())) {
        s_f.pend = 0;
        return false;
    }
    s_f.pend += change;
    // At most three steps are kept, so a fast spin does not go on scrolling for long. Six steps up
    // become three; one is pressed now and two wait, each until the press before it has run out.
    if (s_f.pend >= 4) {
        s_f.pend = 3;
        pointer_target_clear();
    } else if (s_f.pend <= -4) {
        s_f.pend = -3;
        pointer_target_clear();
    }
    if (!s_f.pend) return false;
    press(s_f.pend > 0 ? kDpadUp : kDpadDown);
    s_f.pend += s_f.pend > 0 ? -1 : 1;
    return true;
}

// The order is the priority: the first rule that applies takes the frame. The special cases and
// the options come before recorded lists, these before the map, the pictures and the character
// select, and the plain buttons get what is left.
void screen_rules(const pointer_input& in) {
    if (gallery_rule(in) || pause_clicks_rule(in) || difficulty_rule(in)) return;
    if (mk_opt_mouse(s_gx, s_gy, in.valid && in.moved && !in.hidden ? 1 : 0,
                     in.clicked && in.valid && !in.hidden ? 1 : 0, in.valid && in.held ? 1 : 0))
        return;
    if (leaves_rule(in)) return;
    if (lists_recorded()) {
        lists_rule(in);
        return;
    }
    if (map_here()) {
        map_rule(in);
        return;
    }
    // The map screen's id with no map, select, selection or options on it: a click on the left
    // half pages left, and one at 320 or beyond pages right.
    if (screen_id() == kScreenMap && !charsel_here() && s_ptr.sel < 0 && !mk_opt_up()) {
        if (in.clicked) {
            const bool left = s_gx < 320;
            press(left ? kDpadLeft : kDpadRight);
            mk_dbg("[MOUSE] pictures: %s\n", left ? "left" : "right");
        }
        return;
    }
    if (charsel_here()) {
        charsel_rule(in);
        return;
    }
    buttons_rule(in);
}

// Runs instead of the menu rules when the pointer may not act. It can still draw the pointer and
// skip a film, and it sees to it that no click or target is left for the next active frame.
void inactive(bool in_front, const float map[5], uint32_t screen, bool movie, bool capture_wanted) {
    const bool pointer_on = xbox_GfxGet(kSetPointer) == 0;
    if (in_front && pointer_on && !s_f.played) {
        float wx = 0, wy = 0;
        const bool valid = xbox_FramebufferMouse(&wx, &wy) != 0;
        const bool draw = valid && !s_shown && map[2] > 0.01f && map[3] > 0.01f;
        s_draw.store(draw ? 1 : 0, std::memory_order_relaxed);
        if (draw) {
            // Drawn at the plain place in the picture, with no widening, hence the factor of 1
            // stored with it.
            s_draw_x.store((wx - map[0]) / map[2] * 640.0f, std::memory_order_relaxed);
            s_draw_y.store((wy - map[1]) / map[3] * 480.0f, std::memory_order_relaxed);
            s_draw_k.store(1.0f, std::memory_order_relaxed);
        }
        xbox_fb_hide_cursor = 1;
        xbox_mouse_buttons_taken = screen == kScreenPlay ? 0 : 6;
        if (screen == kScreenMenu) s_f.title_seen = true;
        const int clicks = xbox_fb_clicks[0].load(std::memory_order_relaxed);
        if (screen == kScreenPlayOther && movie && !s_f.title_seen) {
            const bool film_click = on("MK_FILMCLICK");
            // Compared before take_counters runs below, which would make the click look already
            // seen.
            bool click = clicks != s_f.seen_clicks[0];
            // With the test switch on, a click is made up in the first 20 ms of every 4 seconds,
            // and it counts even with the mouse outside the window.
            if (film_click && mk_tick_ms() % 4000 < 20) click = true;
            if (click && (valid || film_click)) film_skip();
        }
    } else {
        s_draw.store(0, std::memory_order_relaxed);
        xbox_fb_hide_cursor = in_front ? 1 : 0;
        leaf_tints_clear();
    }
    // A running press is played to its end rather than cut: the front end's
    // own presses (the Co-op carry, the select's turn) run with the pointer
    // off too, and the game needs them held for their polls.
    press_running();
    pointer_target_clear();
    s_f.lclk = s_f.lrclk = false;
    take_counters();
    // Aiming and steering keep the mouse captured from frame to frame, so it is given back only
    // when neither runs.
    if (!capture_wanted) release_mouse();
}

}  // namespace

// The select and the map share one screen id and are told apart by who drew the items. The answer
// comes from the current item list, so it holds only after pointer_list_items has run for the
// frame.
int charsel_here() { return screen_id() == kScreenMap && has_caller(kCallerSelect) ? 1 : 0; }
int mk_rmb_charsel() { return charsel_here(); }
int map_here() { return screen_id() == kScreenMap && has_caller(kCallerMap) ? 1 : 0; }

// --- the film skip ------------------------------------------------------------

namespace {

// Calls `visit(at)` for every word address of the scan whose 40 bytes are
// mapped (pages looked at once each), jumping from 64 MB to `high_from`;
// stops when it returns true.
template <class Visit>
void scan_words(uint32_t high_from, Visit visit) {
    // The last address leaves room for a 40 byte record below 0x88000000.
    constexpr uint32_t kLast = 0x87FFFFBBu, kPage = 0x1000;
    uint32_t page = 0x10000;
    bool mapped = fixes::readable(page);
    while (page <= kLast) {
        if (page >= 0x04000000u && page < high_from) {
            page = high_from;
            mapped = fixes::readable(page);
        }
        const uint32_t next = page + kPage;
        const bool next_mapped = next <= kLast && fixes::readable(next);
        if (mapped) {
            for (uint32_t at = page; at < next && at <= kLast; at += 4) {
                // A record that crosses into the next page needs that page mapped too. In the page
                // at 0x10000 the last one that fits is at 0x10FD8; the one at 0x10FDC already
                // needs the page at 0x11000.
                if (at + 40 > next && !next_mapped) break;
                if (visit(at)) return;
            }
        }
        page = next;
        mapped = next_mapped;
    }
}

}  // namespace

// Finds the running film by the shape of its record in memory, as no pointer to it is used: a
// likely picture size, a frame count, a current frame within it and a believable frame rate. The
// first match is taken and its current frame is moved to one before the count, so 120 of 900
// becomes 899.
void film_skip() {
    if (on("MK_BINKDUMP")) {
        int dumped = 0;
        scan_words(0x80000000u, [&](uint32_t at) {
            const uint32_t third = rd32(at + 8);
            if (rd32(at) != 640 || rd32(at + 4) != 480 || third < 100 || third > 19999) return false;
            uint32_t w[10];
            for (uint32_t k = 0; k < 10; k++) w[k] = rd32(at + 4 * k);
            mk_dbg("[BINK] %08X: %u %u %u %u %u %u %u %u %u %u\n", at, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7],
                   w[8], w[9]);
            return ++dumped >= 20;
        });
    }
    uint32_t found = 0;
    scan_words(0x80010000u, [&](uint32_t at) {
        const uint32_t w = rd32(at), h = rd32(at + 4), count = rd32(at + 8), cur = rd32(at + 12);
        if (w < 320 || w > 1280 || h < 200 || h > 720 || count < 2 || count > 200000 || cur < 1 || cur > count)
            return false;
        if (rd32(at + 16) > count) return false;
        const uint32_t s = rd32(at + 24);
        // The divisor is tested before the rate is worked out. The rate is a whole number, so
        // 30000 / 1001 gives 29 and passes.
        if (!s) return false;
        const uint32_t rate = rd32(at + 20) / s;
        if (rate < 10 || rate > 61) return false;
        found = at;
        return true;
    });
    if (!found) {
        mk_dbg("[MOUSE] a click on a film: its movie not found\n");
        return;
    }
    const uint32_t cur = rd32(found + 12), count = rd32(found + 8);
    wr32(found + 12, count - 1);
    mk_dbg("[MOUSE] film skipped by a click (frame %u of %u)\n", cur, count);
}

// --- the frame ------------------------------------------------------------------

void pointer_frame() {
    // 1. The picture and the overlay entry.
    if (s_f.first) {
        s_f.first = false;
        ptr_picture_build();
    }
    ptr_overlay_install();
    // 2 to 5. Items, groups, the selection, the message box.
    pointer_list_items();
    groups_build();
    selection_find();
    message_box();
    // 6. The present mapping; the settings overlay takes the mouse.
    float map[5] = {0, 0, 1, 1, 1};
    xbox_PresentMap(map);
    // The settings overlay owns the mouse while open. Everything the pointer had going is dropped,
    // the running press included, and the clicks meant for the overlay are marked as seen.
    if (xbox_GfxMenuIsOpen()) {
        s_draw.store(0, std::memory_order_relaxed);
        xbox_mouse_buttons_taken = 0;
        aim_reset();
        xbox_fb_hide_cursor = -1;
        s_inj = 0;
        s_inj_serial++;
        s_phase = 0;
        pointer_target_clear();
        leaf_tints_clear();
        release_mouse();
        take_counters();
        return;
    }
    // 7. The mode.
    const uint32_t screen = screen_id();
    const bool movie = xbox_MoviePlaying() != 0;
    const bool in_play = screen == kScreenPlay;
    const bool menu_drawn = s_ptr.sel >= 0 || lists_recorded();
    // Whether this screen has something to point at. During play that takes a drawn menu, and
    // during a film on other screens a menu or a leaf label; a film within play rules the pointer
    // out.
    bool wanted;
    if (screen == kScreenPlayOther || (in_play && movie))
        wanted = false;
    else if (in_play)
        wanted = menu_drawn;
    else if (!movie)
        wanted = true;
    else
        wanted = menu_drawn || leaf_label(0) || leaf_label(1);
    const bool in_front = xbox_InputGameInFront() != 0;
    bool active = wanted && in_front && xbox_GfxGet(kSetPointer) == 0;
    const uint64_t now = mk_tick_ms();
    // The cheat triggers held in a pause menu switch the pointer off for 250 ms after their last
    // mark.
    if (in_play && mark_within(s_cheat_t, now, 250)) active = false;
    // Stays set from then on, and ends the drawing of the inactive pointer.
    if (in_play && !movie) s_f.played = true;
    // 8. Aiming and steering.
    bool aiming = false;
    // Aiming lasts 150 ms past the last mark of the left trigger and goes before steering, which
    // is tested with aiming already known. Whichever does not run is reset, so it starts afresh
    // next time.
    if (in_play && in_front && !active && !movie && mark_within(s_lt_tick, now, 150) &&
        xbox_GfxGet(kSetAiming) == 0) {
        aim_frame();
        aiming = true;
    } else {
        aim_reset();
    }
    const bool steering = in_play && in_front && !active && !aiming && !movie && xbox_GfxGet(kSetSteering) == 1;
    if (steering)
        steer_frame();
    else
        steer_reset();
    mk_steer_active = 0;
    s_steer_on = steering ? 1 : 0;
    // 9. The selection log.
    mmsel_log(screen);
    // 10. The mouse buttons.
    if (active)
        xbox_mouse_buttons_taken = 6;
    else
        xbox_mouse_buttons_taken = screen != kScreenPlay && xbox_GfxGet(kSetPointer) == 0 && in_front ? 6 : 0;
    if (!active) {
        // 20, 21. The inactive pointer.
        inactive(in_front, map, screen, movie, aiming || steering);
        return;
    }
    // 11. The position.
    pointer_input in{};
    uint32_t buttons = 0;
    float x = 0, y = 0;
    int scripted = 0;
    // A scripted position takes the place of the real mouse, which is released so that both do not
    // act at once.
    if (mouse_script(&scripted, &x, &y, &buttons)) {
        in.valid = scripted != 0;
        release_mouse();
    } else {
        in.valid = mouse_place(map, &x, &y);
        buttons = xbox_InputMouseButtons();
    }
    in.x = x;
    in.y = y;
    in.held = (buttons & 1) != 0;
    // Measured against the last frame, not the last move: 0.002 of a 1280 pixel window is about
    // 2.6 pixels, and a slower drift does not count as moving.
    bool moved = in.valid && (s_f.lmx < 0 || std::fabs(x - s_f.lmx) > 0.002f || std::fabs(y - s_f.lmy) > 0.002f);
    if (in.valid) {
        s_f.lmx = x;
        s_f.lmy = y;
    }
    // For six frames after Online loses the selection, a valid pointer counts as moved, so the
    // rules look again at what lies under a mouse that has stopped.
    if (s_on_sel)
        s_f.left_on = 6;
    else if (s_f.left_on > 0 && s_f.left_on--)
        moved = in.valid;
    in.moved = moved;
    // With a picture of no size the last position stands.
    if (map[2] != 0 && map[3] != 0) {
        const float u = (x - map[0]) / map[2], v = (y - map[1]) / map[3];
        s_px_frame = 640.0f * u;
        s_k = map[4] > 0.5f ? map[4] : 1.0f;
        s_gx = (640.0f * u - 320.0f) * s_k + 320.0f;
        s_gy = 480.0f * v;
    }
    if (s_pad_used) {
        s_pad_used = 0;
        // While an injected press runs, the pad mark is used up without hiding the pointer.
        if (!s_phase) {
            s_shown = 1;
            if (!moved) pointer_target_clear();
        }
    }
    const bool new_left = in.held && !s_f.was_down, new_right = (buttons & 2) && !s_f.was_rdown;
    s_f.was_down = in.held;
    s_f.was_rdown = (buttons & 2) != 0;
    // Comes after the pad test, so the mouse wins when both were used in one frame.
    if (moved || new_left || new_right) s_shown = 0;
    for (int b = 0; b < 2; b++) {
        const int count = xbox_fb_clicks[b].load(std::memory_order_relaxed);
        // The counters catch a click that began and ended between two frames, which the held state
        // would miss. Outside the window the click is used up without becoming pending.
        if (count == s_f.seen_clicks[b]) continue;
        s_f.seen_clicks[b] = count;
        s_shown = 0;
        if (in.valid) (b ? s_f.lrclk : s_f.lclk) = true;
    }
    in.hidden = s_shown != 0;
    s_draw_x.store(s_gx, std::memory_order_relaxed);
    s_draw_y.store(s_gy, std::memory_order_relaxed);
    s_draw_k.store(s_k, std::memory_order_relaxed);
    s_draw.store(in.valid && !in.hidden ? 1 : 0, std::memory_order_relaxed);
    xbox_fb_hide_cursor = 1;
    // 12. The leaf tints; the difficulty row's log.
    leaf_tints();
    if (on("MK_MOUSELOG") && screen == kScreenMenu && rd32(kMmState) == kMmDifficultyRow &&
        rd32(kMmNext) != kScreenPlay && !mk_coop_menu_on && !mk_vs_menu_on && !on("MK_NOIMPWORD") &&
        (!s_f.diff_log_t || now >= s_f.diff_log_t + 301)) {
        s_f.diff_log_t = now ? now : 1;
        mk_dbg("[MOUSE] difficulty row: pointer %.0f,%.0f shown %d inside %d\n", static_cast<double>(s_gx),
               static_cast<double>(s_gy), in.hidden ? 0 : 1, in.valid ? 1 : 0);
    }
    // 13. The Online entry.
    if (online_entry(in)) return;
    // 14. A press in progress.
    if (press_running()) return;
    // 15. The pending clicks.
    in.clicked = s_f.lclk;
    const bool right = s_f.lrclk;
    s_f.lclk = s_f.lrclk = false;
    // 16. The right click.
    if (right) {
        right_click();
        return;
    }
    // 17. The wheel.
    if (wheel(in)) return;
    // 18, 19. The screen rules.
    screen_rules(in);
}

void pointer_reset_for_tests() {
    s_f = frame_state{};
    s_ptr = {};
    // No selection is -1, as 0 is a valid item index.
    s_ptr.sel = -1;
    s_gx = 320;
    s_gy = 240;
    s_px_frame = 320;
    s_k = 1;
    s_go = {};
    s_shown = 0;
    s_draw.store(0);
    s_draw_x.store(0);
    s_draw_y.store(0);
    s_draw_k.store(1);
    mk_steer_active = 0;
    pointer_map_reset_for_tests();
    pointer_lists_reset_for_tests();
    pointer_buttons_reset_for_tests();
}
