// The option pages' input. The pad filter keeps the game's Options screen
// underneath away from what the pages take and records the menu bits; the
// tick turns them into navigation; the pointer hits the pages' items.
#include "mods/menus/option_input.h"

#include <cmath>
#include <cstring>

#include "input/bindings.h"
#include "input/keyboard.h"
#include "input/pad_state.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/coop_settings.h"
#include "mods/menus/online_menu.h"
#include "mods/menus/option_pages.h"
#include "mods/net/lobby.h"
#include "mods/net/net_state.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "window/window_messages.h"

uint32_t s_fe_before = 4;  // not per player
namespace front_end {
uint32_t s_frames;       // not per player
int s_exit_frames;       // not per player
}  // namespace front_end
using front_end::s_drawn;
using front_end::s_exit_frames;
using front_end::s_opt_obj;
int s_cap;                 // not per player
uint8_t s_cap_held[256];   // not per player
uint32_t s_held_acc;       // not per player
uint32_t s_held_last;      // not per player
int s_b_block;             // not per player
uint64_t s_quiet_until;    // not per player
int s_leave_pending;       // not per player
uint64_t s_leave_t;        // not per player
int s_mouse_down;          // not per player

namespace {

constexpr uint64_t kShownMs = 400;
// The game's sound calls and the audio fade.
constexpr uint32_t kSoundFn = 0x000C3640, kSound7Fn = 0x000C3680, kFadeFn = 0x000C35E0;
constexpr uint32_t kMoveCue = 2717, kMoveCue2 = 2718, kLeaveCue = 2705;
// The game's primary controller port.
constexpr uint32_t kPrimaryPort = 0x001CB8B4;
// The Options screen object: +4 the screen it goes to, +8 the next screen,
// +16 its state (2 settled, 3 leaving), +20 the leave's float.
constexpr uint32_t kObjGoTo = 4, kObjNext = 8, kObjState = 16, kObjFade = 20, kObjBytes = 24;
constexpr uint32_t kObjSettled = 2, kObjLeaving = 3;
// The game's Back text's y and the pad's analog A and B bytes.
constexpr uint32_t kBackTextY = 0x00435E94;
constexpr int kAnalogA = 0, kAnalogB = 1;
constexpr int kStick = 16000, kAnalogPressed = 30;
constexpr uint32_t kDirs = kBitUp | kBitDown | kBitLeft | kBitRight;
constexpr int kWindow = 7;
// Page 5's exit frames after a game is chosen, the back press passed to
// every pad, the typing hold, the leave's wait and the mute after it.
constexpr int kExitFrames = 8;
constexpr uint64_t kBackEveryMs = 400, kBackForMs = 70, kTypingHoldMs = 600;
constexpr uint64_t kLeaveWaitMs = 2000, kQuietMs = 350;
constexpr uint64_t kRepeatAfterMs = 400, kRepeatEveryMs = 120;
// Keys.
constexpr uint32_t kKeyBackspace = 0x08, kKeyEsc = 0x1B, kKeyUp = 0x26, kKeyDown = 0x28, kKeyDelete = 0x2E;
// The Online menu's "Online Options" row.
constexpr int kOnlineOptionsRow = 7;

struct tick_state {
    uint32_t prev;     // held at the last tick
    uint64_t rep_t;    // the last press or repeat of a direction
    bool repeating;    // the first repeat has come
    int was_up;        // the pages were up at the last tick
    int wseen;         // the wheel count last seen
    int net_was;       // the Online menu was up
};
tick_state s_tick;  // not per player

struct filter_state {
    uint64_t back_t;      // the last back press passed to every pad
    uint64_t back_until;  // the pads get it until then
    int one = -1;         // MK_OPT_BACKONEPORT, read once
};
filter_state s_filter;  // not per player

struct mouse_state {
    int drag = -1;  // the slider row being dragged
    int lp = -1, lh = -1, ls = -1;  // last logged page, hub entry and selection
};
mouse_state s_mouse;  // not per player

uint64_t now() { return mk_tick_ms(); }
uint32_t game_screen() { return rd32(fixes::kScreenId); }
bool on(const char* name) { return mk_getenv(name) != nullptr; }

bool drawn() { return s_drawn != 0 && static_cast<int64_t>(now() - s_drawn) < static_cast<int64_t>(kShownMs); }
bool back_one_port() {
    if (s_filter.one < 0) s_filter.one = on("MK_OPT_BACKONEPORT") ? 1 : 0;
    return s_filter.one != 0;
}
bool back_leaf() { return s_page != kPageGame && s_page != kPageMenu && !on("MK_NOBACKLEAF"); }

void sound(uint32_t cue, float pan) {
    const uint32_t args[6] = {cue, vavodo_bits(1.0f), vavodo_bits(0.0f), vavodo_bits(pan), vavodo_bits(1.0f), 0};
    mk_gcall(kSoundFn, 0, 6, args);
}

void clear_pad(xbox_pad_state* pad) {
    pad->buttons = 0;
    std::memset(pad->analog, 0, sizeof pad->analog);
    pad->lx = pad->ly = pad->rx = pad->ry = 0;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The page-5 menu: its buttons, rows and the window the draw shows (the
// co-op rows scroll in 7 from 8 on, the other lists are whole).
int nbuttons() { return cm_ntop(); }
bool coop_list() { return !s_netmenu && !s_vsmenu; }
int menu_visible(int n) { return coop_list() && n >= 8 ? kWindow : n; }
int menu_top(int n) { return coop_list() && n >= 8 ? s_cm_rtop : 0; }
bool menu_blocked() { return s_exit_frames > 0 || mk_coop_menu_go != 0 || game_screen() != front_end::kScreenOptions; }

// Leaves page 6, 8 or the game's page the way back goes: page 6 to its
// return point, page 8 to where it was opened from (the Online menu with
// "Online Options" selected), any other page to the hub.
void go_back() {
    if (s_page == kPagePad) {
        s_page = s_ret_page;
        s_sel = s_ret_sel;
    } else if (s_page == kPageOnline && !s_online_hub) {
        s_page = kPageMenu;
        s_netmenu = 1;
        s_sel = nbuttons() + kOnlineOptionsRow;
    } else {
        s_page = kPageHub;
    }
    s_on_back = 0;
}

// A co-op or versus game chosen on page 5 (button from 0): the game's
// Options screen is made to leave for the main menu, which starts it.
void choose_game(int button, bool mouse) {
    mk_coop_menu_go = button + 1;
    s_exit_frames = kExitFrames;
    if (s_vsmenu) {
        mk_vs_start_pending = 1;
        mk_vs_menu_on = 1;
    }
    mk_opt_select_sound();
    if (mouse)
        mk_dbg("[COOPMENU] %s chosen (mouse)\n", cm_top(button));
    else
        mk_dbg("[COOPMENU] %s chosen%s\n", cm_top(button), s_vsmenu ? " (Versus)" : "");
    if (!s_vsmenu) return;
    const auto hero = [](int p) {
        const int h = s_vs_hero[p];
        return h >= 0 && h < kVsHeroes ? s_vs_heroes[h].key : "?";
    };
    mk_dbg("[VSMENU] match: %s, player 1 %s, player 2 %s, arena %s\n",
           s_vs_mode >= 0 && s_vs_mode < kVsModes ? s_vs_modes[s_vs_mode] : "?", hero(0), hero(1),
           s_vs_arena >= 0 && s_vs_arena < kVsArenas ? s_vs_arenas[s_vs_arena].name : "?");
    vs_px_picks();
}

void open_online_options() {
    open_page(kPageOnline);
    s_online_hub = 0;
    mk_dbg("[NETMENU] Online Options\n");
    mk_opt_select_sound();
}

void open_hub_entry(int entry) {
    const int page = hub_page(entry);
    open_page(page);
    s_cm_rtop = 0;
    s_online_hub = page == kPageOnline ? 1 : 0;
    mk_opt_select_sound();
}

// A value chosen by its column (x 222, 340, 466, each from 8 left of it to
// 120 right); a locked row only says so.
void choose_column(const opt_row* row, float x) {
    static const int kColumns[3] = {222, 340, 466};
    for (int c = 0; c < 3; c++) {
        if (x < kColumns[c] - 8 || x > kColumns[c] + 120) continue;
        if (row_locked(row)) {
            change(row, 0);
            return;
        }
        if (c >= opt_count(row) || opt_get(row->id) == c) return;
        opt_set(row->id, c);
        mk_opt_move_sound();
        return;
    }
}

// The slider position under the pointer: the nearest of its count values.
void slide(const opt_row* row, float x) {
    const int count = opt_count(row);
    if (count < 1 || row_locked(row)) return;
    const int v = clamp(static_cast<int>(std::floor((count - 1) * ((x - 262.0f) / 317.0f) + 0.5f)), 0, count - 1);
    if (v == opt_get(row->id)) return;
    opt_set(row->id, v);
    mk_opt_move_sound();
}

// Key capture: a new key (not one of the refused ones) ends the wait and is
// bound to the selected binding row; Esc cancels, Delete clears.
bool refused_key(uint32_t k) { return k == 0x5B || k == 0x5C || k == 0x79 || k == 0x7A || (k >= 0xA0 && k <= 0xA5); }

void capture_tick() {
    if (s_cap == 2) {
        for (uint32_t k = 1; k < 256; k++)
            if (xbox_InputKeyDown(k)) return;
        s_cap = 0;
        return;
    }
    uint32_t taken = 0;
    for (uint32_t k = 1; k < 256; k++) {
        const bool down = xbox_InputKeyDown(k) != 0;
        // A key held when the capture began counts once it was let go.
        if (!down) s_cap_held[k] = 0;
        if (!taken && down && !s_cap_held[k] && !refused_key(k)) taken = k;
    }
    if (!taken) return;
    int n = 0;
    const opt_row* list = rows(&n);
    const opt_row* row = list && s_sel >= 0 && s_sel < n ? &list[s_sel] : nullptr;
    if (row && row->kind == kRowKey) {
        if (taken == kKeyEsc) {
            mk_dbg("[OPTIONS] %s %s\n", row->label, "(cancelled)");
        } else if (taken == kKeyDelete) {
            xbox_BindClearKeys(row->id);
            mk_dbg("[OPTIONS] %s %s\n", row->label, "cleared");
        } else {
            xbox_BindAssignKey(row->id, taken);
            mk_dbg("[OPTIONS] %s %s\n", row->label, xbox_BindKeyName(taken));
        }
    }
    mk_opt_move_sound();
    s_cap = 2;
}

// The pending leave of the Options screen, once every input is let go (or
// after 2 s): the game's screen object is told to leave as its own Back does.
void leave_tick(uint32_t held) {
    if (!(held == 0 && !s_mouse_down) && now() - s_leave_t <= kLeaveWaitMs) return;
    s_leave_pending = 0;
    const uint32_t obj = s_opt_obj;
    // The screen object lies in the game's memory, as the elements do.
    const bool valid = front_end::element_valid(obj) && front_end::element_valid(obj + kObjBytes - 1);
    const uint32_t state = valid ? rd32(obj + kObjState) : 0;
    if (state != kObjSettled) {
        mk_dbg("[OPTIONS] Back: the screen not ready (state %u)\n", state);
        return;
    }
    const uint32_t args[7] = {kLeaveCue, vavodo_bits(1.0f), vavodo_bits(0.0f), vavodo_bits(0.0f),
                              vavodo_bits(1.0f), 0, 0};
    mk_gcall(kSound7Fn, 0, 7, args);
    const uint32_t next = rd32(obj + kObjNext);
    if (next != front_end::kScreenPlay) mk_gcall(kFadeFn, 0, 0, nullptr);
    wr32(obj + kObjGoTo, next);
    wr32(obj + kObjState, kObjLeaving);
    wr32(obj + kObjFade, vavodo_bits(1.0f));
    mk_dbg("[OPTIONS] Back: Options left for screen %u\n", next);
    s_quiet_until = now() + kQuietMs;
}

// The wheel by `d` notches (upward positive) on the pages that are ours.
void wheel(int d) {
    bool moved = false;
    if (s_page == kPageMenu) {
        const int n = cm_nrows();
        if (on("MK_WHEELLOG")) mk_dbg("[COOPMENU] wheel %ld: rows %d, view at %d\n", static_cast<long>(d), n, s_cm_rtop);
        if (!coop_list() || n < 8) return;
        const int top = clamp(s_cm_rtop - d, 0, n - kWindow);
        moved = top != s_cm_rtop;
        s_cm_rtop = top;
        const int nb = nbuttons();
        if (s_sel >= nb) {
            const int r = clamp(s_sel - nb, top, top + kWindow - 1);
            moved |= r != s_sel - nb;
            s_sel = nb + r;
        }
    } else if (s_page >= kPageDisplay) {
        int n = 0;
        rows(&n);
        const int top = clamp(s_top - d, 0, n > kWindow ? n - kWindow : 0);
        moved = top != s_top;
        s_top = top;
        const int sel = clamp(s_sel, top, top + kWindow - 1 < n - 1 ? top + kWindow - 1 : n - 1);
        moved |= sel != s_sel;
        s_sel = sel;
    } else if (s_page == kPageHub) {
        const int sel = clamp(s_hub_sel - d, 0, hub_n() - 1);
        moved = sel != s_hub_sel;
        s_hub_sel = sel;
    }
    if (moved) mk_opt_move_sound();
}

// Up and down through `n` entries; down past the last selects the Back item
// where there is one.
void step_selection(int& sel, int n, uint32_t pressed, bool to_back) {
    if (pressed & kBitUp) {
        if (sel > 0) {
            sel--;
            mk_opt_move_sound();
        }
    } else if (pressed & kBitDown) {
        if (sel < n - 1) {
            sel++;
            mk_opt_move_sound();
        } else if (to_back && !on("MK_NOBACKLEAF")) {
            s_on_back = 1;
            mk_opt_move_sound();
        }
    }
}

void menu_tick(uint32_t pressed) {
    if (menu_blocked()) return;
    const bool choose = pressed & (kBitA | kBitStart);
    const int nb = nbuttons();
    int n = 0;
    const opt_row* list = cm_rows(&n);
    step_selection(s_sel, nb + n, pressed, false);
    const opt_row* row = s_sel >= nb && s_sel - nb < n ? &list[s_sel - nb] : nullptr;
    if (row && (pressed & (kBitLeft | kBitRight))) change(row, pressed & kBitLeft ? -1 : +1);
    if (s_netmenu) {
        if (choose && row && row->kind == kRowOnlineLink) {
            open_online_options();
            return;
        }
        net_type_keys(s_sel - nb);
        if (choose && s_sel < nb) net_top_action(s_sel);
        return;
    }
    if (!choose) return;
    if (s_sel < nb)
        choose_game(s_sel, false);
    else if (row && row->kind != kRowVersus)
        activate(row);
}

void page_tick(uint32_t pressed) {
    int n = 0;
    const opt_row* list = rows(&n);
    if (pressed & kBitBack) {
        go_back();
        s_b_block = 1;
        mk_opt_move_sound();
        return;
    }
    step_selection(s_sel, n, pressed, true);
    if (s_on_back || !list || s_sel < 0 || s_sel >= n) return;
    const opt_row* row = &list[s_sel];
    if (pressed & (kBitLeft | kBitRight)) change(row, pressed & kBitLeft ? -1 : +1);
    if (pressed & (kBitA | kBitStart)) activate(row);
}

}  // namespace

uint32_t opt_menu_bits(const xbox_pad_state& pad) {
    uint32_t bits = 0;
    if ((pad.buttons & XPAD_DPAD_UP) || pad.ly > kStick) bits |= kBitUp;
    if ((pad.buttons & XPAD_DPAD_DOWN) || pad.ly < -kStick) bits |= kBitDown;
    if ((pad.buttons & XPAD_DPAD_LEFT) || pad.lx < -kStick) bits |= kBitLeft;
    if ((pad.buttons & XPAD_DPAD_RIGHT) || pad.lx > kStick) bits |= kBitRight;
    if (pad.analog[kAnalogA] > kAnalogPressed) bits |= kBitA;
    if ((pad.buttons & XPAD_BACK) || pad.analog[kAnalogB] > kAnalogPressed) bits |= kBitBack;
    if (pad.buttons & XPAD_START) bits |= kBitStart;
    return bits;
}

int mk_opt_up() { return drawn() ? 1 : 0; }
int mk_opt_ours() { return drawn() && s_page != kPageGame ? 1 : 0; }
int mk_opt_coop_page() {
    if (!drawn() || s_cap) return 0;
    return s_page == kPageHub || s_page == kPageCoop || s_page == kPageMenu || s_page == kPagePad ||
                   s_page == kPageOnline
               ? 1
               : 0;
}

void mk_opt_move_sound() {
    sound(kMoveCue, -1.0f);
    sound(kMoveCue2, +1.0f);
}
void mk_opt_select_sound() { sound(kMoveCue, -1.0f); }

void mk_opt_filter(uint32_t port, xbox_pad_state* pad) {
    if (!pad) return;
    const uint32_t screen = game_screen();
    if (screen != front_end::kScreenOptions) s_fe_before = screen;
    const uint64_t t = now();
    if (t < s_quiet_until) {
        clear_pad(pad);
        s_held_last = 0;
        return;
    }
    if (!drawn()) {
        s_held_last = 0;
        return;
    }
    uint32_t bits = opt_menu_bits(*pad);
    // Typing the address or port: the keys that are also pad buttons must
    // not move through the menu or leave it.
    if (mk_net_typing() >= 0 && (xbox_InputKeyDown(kKeyBackspace) || xbox_InputKeyDown(kKeyDelete) ||
                                 (s_net_type_t && t - s_net_type_t < kTypingHoldMs))) {
        pad->buttons &= static_cast<uint16_t>(~(XPAD_BACK | XPAD_DPAD_LEFT | XPAD_DPAD_RIGHT));
        pad->analog[kAnalogB] = 0;
        pad->lx = 0;
        bits &= ~(kBitBack | kBitLeft | kBitRight);
        if (!xbox_InputKeyDown(kKeyUp) && !xbox_InputKeyDown(kKeyDown)) {
            pad->buttons &= static_cast<uint16_t>(~(XPAD_DPAD_UP | XPAD_DPAD_DOWN));
            pad->ly = 0;
            bits &= ~(kBitUp | kBitDown);
        }
    }
    if (mk_net_joiner_waiting()) {
        clear_pad(pad);
        bits = 0;
    }
    s_held_acc |= bits;
    s_held_last = bits;
    if (s_b_block) {
        if (bits & kBitBack)
            pad->analog[kAnalogB] = 0;
        else
            s_b_block = 0;
    }
    if (s_page == kPageGame) {
        // Back on the game's page is the tick's (it returns to the hub).
        pad->buttons &= static_cast<uint16_t>(~XPAD_BACK);
        pad->analog[kAnalogB] = 0;
        return;
    }
    if (s_page == kPageMenu && s_exit_frames > 0) {
        clear_pad(pad);
        pad->analog[kAnalogB] = 255;
        s_exit_frames--;
        return;
    }
    if (!back_one_port() && (s_page == kPageHub || s_page == kPageMenu)) {
        // The game listens to one port only: a back press on any pad is
        // given to every pad for a moment.
        if ((bits & kBitBack) && (!s_filter.back_t || t - s_filter.back_t >= kBackEveryMs)) {
            mk_dbg("[OPTIONS] back from port %lu (the game's port %u): to every pad\n", static_cast<unsigned long>(port),
                   rd32(kPrimaryPort));
            s_filter.back_t = t;
            s_filter.back_until = t + kBackForMs;
        }
        if (t < s_filter.back_until && !s_b_block) {
            pad->analog[kAnalogB] = 255;
            bits |= kBitBack;
        }
    }
    const bool back = bits & kBitBack;
    if (s_page == kPageMenu && back) {
        if (s_b_block) {
            clear_pad(pad);
        } else {
            if (s_netmenu || mk_net_coop_flow()) {
                mk_net_lobby_leave();
                s_netmenu = 0;
            }
            if (mk_coop_menu_on && !mk_coop_menu_go) {
                mk_coop_menu_on = 0;
                mk_vs_menu_on = 0;
                mk_vs_start_pending = 0;
                mk_dbg("[COOPMENU] back: co-op off\n");
            }
        }
    } else if (s_page == kPageHub && back && !s_b_block) {
        if (xbox_input_two_players && !s_leave_pending && !back_one_port()) {
            mk_dbg("[OPTIONS] B on the first page: leaving\n");
            back_activate();
        }
    } else {
        // The pages own the input.
        clear_pad(pad);
        return;
    }
    if (pad->buttons & XPAD_BACK) {
        pad->buttons &= static_cast<uint16_t>(~XPAD_BACK);
        pad->analog[kAnalogB] = 255;
    }
}

void mk_opt_tick() {
    front_end::s_frames++;
    if (mk_net_chat_open()) return;
    tick_state& k = s_tick;
    const uint32_t held = s_held_acc | s_held_last;
    s_held_acc = 0;
    const bool up = drawn();
    // Leaving the Online menu (not for the Co-op menu of an online game)
    // leaves the lobby.
    const bool net_up = up && s_netmenu && (s_page == kPageMenu || s_page == kPageOnline || s_page == kPagePad);
    if (k.net_was && !net_up && !mk_net_coop_flow()) {
        s_netmenu = 0;
        s_sel = 0;
        if (mk_net_lobby_state() != 0) {
            mk_dbg("[NETMENU] the Online menu left: out of the online game\n");
            mk_net_lobby_leave();
        }
    }
    k.net_was = net_up ? 1 : 0;
    if (!up) {
        s_cap = 0;
        s_leave_pending = 0;
        k.was_up = 0;
        return;
    }
    const uint64_t t = now();
    if (!k.was_up) {
        // The press that opened the pages does not act on them.
        k.was_up = 1;
        k.prev = held | kBitA | kBitBack | kBitStart;
        k.rep_t = t;
        k.repeating = false;
        k.wseen = xbox_fb_wheel.load();
        return;
    }
    if (s_leave_pending) {
        k.prev = held;
        leave_tick(held);
        return;
    }
    if (s_cap == 1 || s_cap == 2) {
        k.prev = held;
        capture_tick();
        return;
    }
    const int w = xbox_fb_wheel.load();
    if (w != k.wseen) {
        const int d = w - k.wseen;
        k.wseen = w;
        if (mk_opt_ours()) wheel(d);
    }
    uint32_t pressed = held & ~k.prev;
    if (pressed & kDirs) {
        k.rep_t = t;
        k.repeating = false;
    } else if (held & kDirs) {
        if (t - k.rep_t > (k.repeating ? kRepeatEveryMs - 1 : kRepeatAfterMs)) {
            pressed |= held & kDirs;
            k.rep_t = t;
            k.repeating = true;
        }
    }
    k.prev = held;
    const bool choose = pressed & (kBitA | kBitStart);
    const bool back = pressed & kBitBack;
    if (s_on_back && back_leaf()) {
        if (pressed & (kBitUp | kBitRight))
            s_on_back = 0;
        else if (choose || (back && s_page != kPageHub))
            back_activate();
        else if (back)
            s_on_back = 0;
        return;
    }
    switch (s_page) {
    case kPageHub:
        step_selection(s_hub_sel, hub_n(), pressed, true);
        if (!s_on_back && choose) open_hub_entry(s_hub_sel);
        break;
    case kPageMenu: menu_tick(pressed); break;
    case kPageGame:
        if (back) {
            s_page = kPageHub;
            s_b_block = 1;
            mk_opt_move_sound();
        }
        break;
    default: page_tick(pressed); break;
    }
}

void back_activate() {
    s_on_back = 0;
    switch (s_page) {
    case kPageHub:
        // Left once every input is let go.
        s_leave_pending = 1;
        s_leave_t = now();
        return;
    case kPageMenu: return;
    case kPagePad:
    case kPageOnline: go_back(); break;
    default:
        s_page = kPageHub;
        s_b_block = 1;
        break;
    }
    mk_opt_move_sound();
}

namespace {

bool close_to(float v, float centre, float within) { return std::fabs(v - centre) <= within; }

// The pointer on page 5.
// The pointer over row `hit`: it becomes the selection, with the move sound
// when that changes (or the pointer leaves Back).
void point_at(int hit) {
    if (hit == s_sel && !s_on_back) return;
    s_sel = hit;
    s_on_back = 0;
    mk_opt_move_sound();
}

void menu_mouse(float x, float y, bool point, bool clicked) {
    const int nb = nbuttons();
    int n = 0;
    const opt_row* list = cm_rows(&n);
    int hit = -1;
    for (int i = 0; hit < 0 && i < nb; i++)
        if (x >= 200 && x <= 440 && close_to(y, 77.0f + 36.0f * i, 18)) hit = i;
    const float pitch = s_netmenu || (s_vsmenu && s_vs_mode == kVsFreeForAll) ? 33.0f : 38.0f;
    const int top = menu_top(n), visible = menu_visible(n);
    for (int k = 0; hit < 0 && k < visible && top + k < n; k++)
        if (x >= 10 && x <= 630 && close_to(y, 167.0f + pitch * k, pitch / 2)) hit = nb + top + k;
    if (hit < 0 || !point) return;
    point_at(hit);
    if (!clicked) return;
    if (hit < nb) {
        if (s_netmenu)
            net_top_action(hit);
        else
            choose_game(hit, true);
        return;
    }
    const opt_row* row = &list[hit - nb];
    const int side = x < 411 ? -1 : +1;
    switch (row->kind) {
    case kRowOnlineLink: open_online_options(); break;
    case kRowLobby:
    case kRowDevice: change(row, side); break;
    case kRowArrows:
        if (x >= 214 && x < 336)
            change(row, -1);
        else if (x >= 336 && x < 526)
            change(row, +1);
        break;
    case kRowPadPage: activate(row); break;
    case kRowVersus:
        if (x >= 162) change(row, side);
        break;
    default: choose_column(row, x); break;
    }
}

// The pointer on pages 2 to 8: the slider drag, the rows just outside the
// window, then the window's rows.
void page_mouse(float x, float y, bool point, bool clicked, bool held) {
    int n = 0;
    const opt_row* list = rows(&n);
    if (!list) return;
    if (s_mouse.drag >= 0) {
        if (held && s_mouse.drag < n) {
            slide(&list[s_mouse.drag], x);
            return;
        }
        s_mouse.drag = -1;
    }
    if (clicked && y < 24 && s_top > 0) {
        s_sel = s_top - 1;
        mk_opt_move_sound();
        return;
    }
    if (clicked && y >= 378 && y <= 412 && s_top + kWindow < n) {
        s_sel = s_top + kWindow;
        mk_opt_move_sound();
        return;
    }
    int hit = -1;
    for (int k = 0; hit < 0 && k < kWindow && s_top + k < n; k++)
        if (x >= 10 && x <= 630 && close_to(y, 45.0f + 52.0f * k, 26)) hit = s_top + k;
    if (hit < 0 || !point) return;
    point_at(hit);
    if (!clicked) return;
    const opt_row* row = &list[hit];
    switch (row->kind) {
    case kRowColumns: choose_column(row, x); break;
    case kRowArrows:
        if (x >= 214 && x < 336)
            change(row, -1);
        else if (x >= 336 && x < 526)
            change(row, +1);
        break;
    case kRowSlider:
        if (x >= 222 && x <= 600) {
            s_mouse.drag = hit;
            slide(row, x);
        }
        break;
    case kRowKey:
        if (x >= 480)
            change(row, x < 500 ? -1 : +1);
        else if (x >= 200)
            activate(row);
        break;
    case kRowDevice:
        if (x >= 202) change(row, x < 228 ? -1 : +1);
        break;
    case kRowPadButton:
        if (x >= 290 && x <= 530) change(row, x < 410 ? -1 : +1);
        break;
    case kRowPadPage: activate(row); break;
    default:
        if (x < 330) activate(row);
        break;
    }
}

}  // namespace

int mk_opt_mouse(float x, float y, int moved, int clicked, int held) {
    if (s_page == kPageMenu && s_netmenu && mk_net_joiner_waiting()) return 1;
    s_mouse_down = held ? 1 : 0;
    if (!drawn() || s_page == kPageGame) {
        s_mouse.drag = -1;
        return 0;
    }
    if (s_leave_pending) return 1;
    if (on("MK_MOUSELOG") && (s_page != s_mouse.lp || s_hub_sel != s_mouse.lh || s_sel != s_mouse.ls)) {
        mk_dbg("[OPTM] page %d hub %d sel %d at %.0f,%.0f clk %d\n", s_page, s_hub_sel, s_sel, x, y, clicked);
        s_mouse.lp = s_page, s_mouse.lh = s_hub_sel, s_mouse.ls = s_sel;
    }
    const bool point = moved || clicked;
    if (back_leaf() && !s_cap) {
        const uint32_t game_y = rd32(kBackTextY);
        const float back_y = (game_y >= 301 && game_y <= 469 ? static_cast<float>(game_y) : 428.0f) + 15.0f;
        if (x >= 20 && x <= 150 && close_to(y, back_y, 18)) {
            if (point && !s_on_back) {
                s_on_back = 1;
                mk_opt_move_sound();
            }
            if (clicked) back_activate();
            return 1;
        }
        if (moved) s_on_back = 0;
    }
    if (s_page == kPageMenu) {
        if (!menu_blocked()) menu_mouse(x, y, point, clicked != 0);
        return 1;
    }
    if (s_page == kPageHub) {
        for (int i = 0; i < hub_n(); i++) {
            if (x < 180 || x > 520 || !close_to(y, 165.0f + 60.0f * i, 30) || !point) continue;
            if (i != s_hub_sel || s_on_back) {
                s_hub_sel = i;
                s_on_back = 0;
                mk_opt_move_sound();
            }
            if (clicked) open_hub_entry(i);
            break;
        }
        return 1;
    }
    if (s_cap) return 1;
    page_mouse(x, y, point, clicked != 0, held != 0);
    return 1;
}

void option_input_reset_for_tests() {
    s_fe_before = 4;
    front_end::s_frames = 0;
    s_exit_frames = 0;
    s_cap = 0;
    std::memset(s_cap_held, 0, sizeof s_cap_held);
    s_held_acc = s_held_last = 0;
    s_b_block = 0;
    s_quiet_until = 0;
    s_leave_pending = 0;
    s_leave_t = 0;
    s_mouse_down = 0;
    s_tick = tick_state{};
    s_filter = filter_state{};
    s_mouse = mouse_state{};
    s_drawn = 0;
    s_opt_obj = 0;
}
