// The main menu's added entries. Co-op, Versus and Exit are copies of the
// game's fourth entry placed one, two and three list steps below it; Online
// is a copy of Co-op to its right. They are drawn through the game's own
// element draw after the game's list, so every element hook sees them, and
// the game's item word runs on to 4, 5 and 6 for them.
#include "mods/menus/main_menu.h"

#include <cstdlib>
#include <cstring>

#include "mods/fixes/game_words.h"
#include "mods/heroes/hero_records.h"
#include "mods/menus/achievement_triggers.h"
#include "mods/menus/front_end.h"
#include "mods/menus/lang.h"
#include "mods/net/net_state.h"
#include "mods/versus/vs_credits.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "window/game_window.h"

using app::MenuElement;
using namespace front_end;

// --- the shared words (front_end.h) ---

int s_coop_opening;                                                // not per player
uint64_t s_open_t;                                                 // not per player
int s_open_item, s_open_tries, s_coop_keep, s_exit_go;             // not per player
int s_on_auto = -1, s_on_sel, s_on_pass, s_on_swoosh, s_on_drawn;  // not per player
int s_net_item, s_mm_last;                                         // not per player
namespace front_end {
uint32_t s_inj, s_inj_serial;  // not per player
int s_phase, s_left, s_need;   // not per player
uint32_t s_polls0, s_polls;    // not per player
uint64_t s_press_t;            // not per player
}  // namespace front_end

namespace {

// The main list: item k's element, the fourth and third items' y words.
constexpr uint32_t kItems = 0x00432E08;
constexpr uint32_t item_el(uint32_t k) { return kItems + MenuElement::kBytes * k; }
constexpr uint32_t kCredits = item_el(3), kOptionsItem = item_el(2);
// The added entries at the game's own addresses (Co-op, Exit) with their texts.
constexpr uint32_t kCoopEl = 0x004BA1C0, kCoopText = 0x004BA2A0;
constexpr uint32_t kExitEl = 0x004BA400, kExitText = 0x004BA500;
// The help texts moved out of the entries' way.
constexpr uint32_t kHelp[2] = {0x004328E0, 0x004329BC};
constexpr int32_t kHelpX[2] = {288, 325}, kHelpMoved[2] = {488, 525};
// The list's leave word (2 settled, 3 leaving) and timer against the
// game's constant.
constexpr uint32_t kMmLeave = 0x004B0AB8, kMmTimer = 0x004B0AB0, kMmTimerEnd = 0x0018AC58;
// The title's controller words, the primary port, the title log byte.
constexpr uint32_t kTitleCopy = 0x006B2758, kTitleHeld = 0x006B278C, kTitleUsed = 0x006B2784;
constexpr uint32_t kPrimaryPort = 0x001CB8B4, kTitleFlag = 0x004338B4;
// GameProgress: the part a versus match may change.
constexpr uint32_t kGameProgress = 0x004AB598, kKeepBytes = 4520;
constexpr uint32_t kSoundFn = 0x000C3640;
constexpr uint32_t kNextOf[4] = {0, kScreenLoad, kScreenOptions, 2};  // items 1, 2, 3 leaving
constexpr int kTextCap = 25;  // 24 units and the zero

uint32_t s_vs_el;  // not per player
uint32_t s_on_el;  // not per player
uint32_t s_keep, s_keep2, s_keep3;  // not per player
int s_exit_on = -1;  // not per player
int s_online = -1;   // not per player
int s_draws;         // not per player
int s_shown_last = -1;  // not per player
int s_online_logs;   // not per player
uint8_t s_vsk[kKeepBytes];  // not per player
int s_vsk_on;        // not per player
uint32_t s_guard_screen = 0xFFFFFFFFu;  // not per player
uint32_t s_guard_sig = 0xFFFFFFFFu;     // not per player
uint32_t s_title_sig;  // not per player
int s_title_lines;     // not per player

bool on(const char* name) { return mk_getenv(name) != nullptr; }
uint32_t screen_id() { return rd32(kScreenId); }
int32_t i32(uint32_t a) { return static_cast<int32_t>(rd32(a)); }

// The list step, 26 when the game's is not believable.
int32_t list_step() {
    const int32_t step = i32(kCredits + MenuElement::kY) - i32(kOptionsItem + MenuElement::kY);
    return step >= 16 && step <= 40 ? step : 26;
}

// The main menu itself, shown as its list: the entries are drawn.
bool list_up(uint32_t screen) {
    if (screen != kMainMenu || screen_id() != kScreenMenu) return false;
    const uint32_t state = rd32(kMmState);
    const uint32_t next = rd32(kMmNext);
    return state == kMmList ||
           (state == kMmDifficultyRow && (next == 2 || next == kScreenLoad || next == kScreenOptions));
}
bool on_list() { return screen_id() == kScreenMenu && rd32(kMmState) == kMmList; }

bool online_configured() {
    if (s_online < 0) s_online = on("MK_ONLINE") || on("MK_NET_LOBBY") || on("MK_NET") ? 1 : 0;
    return s_online != 0;
}

void put_text(uint32_t at, const char* text) {
    uint16_t units[kTextCap];
    const int n = mk_tr16(text, units, kTextCap);
    for (int i = 0; i < n; i++) wr16(at + 2 * static_cast<uint32_t>(i), units[i]);
    wr16(at + 2 * static_cast<uint32_t>(n < 0 ? 0 : n), 0);
}

// Element `e` as a copy of the fourth entry with text `text` at `text_at`,
// `dy` below it.
void make_entry(uint32_t e, uint32_t text_at, const char* text, int32_t dy) {
    guest_copy_words(e, kCredits, MenuElement::kBytes / 4);
    put_text(text_at, text);
    wr32(e + MenuElement::kText, text_at);
    wr32(e + MenuElement::kY, static_cast<uint32_t>(i32(kCredits + MenuElement::kY) + dy));
}

void colour(uint32_t e, bool highlighted) { wr32(e + MenuElement::kColour, highlighted ? kMmHighlight : kMmNormal); }
void draw_element(uint32_t e) { mk_gcall(kElementDraw, e, 0, nullptr); }

void effect_move(int32_t x, int32_t y) {
    const uint32_t args[3] = {kSwoosh, static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    mk_gcall(kEffectMove, kEffects, 3, args);
}

// The Online entry: Co-op's copy to its right, half a step lower.
void draw_online(int32_t step) {
    if (!s_on_el) {
        s_on_el = xbox_ContiguousAlloc(512, 4096);
        if (!s_on_el) return;
    }
    if (s_on_auto < 0) s_on_auto = net_live().s_lobby_page ? 1 : 0;
    s_on_drawn = 1;
    const uint32_t e = s_on_el;
    guest_copy_words(e, kCoopEl, MenuElement::kBytes / 4);
    put_text(e + 256, "Online");
    wr32(e + MenuElement::kText, e + 256);
    const char* dx_text = mk_getenv("MK_ONLINE_DX");
    int32_t x = i32(kCoopEl + MenuElement::kX) + (dx_text ? std::atoi(dx_text) : 150);
    int32_t width = i32(e + MenuElement::kW);
    if (!on("MK_ONLINE_WIDEBOX") && width > 160) {
        x += (width - 160) / 2;
        width = 160;
    }
    const int32_t y = i32(kCredits + MenuElement::kY) + 3 * step / 2;
    wr32(e + MenuElement::kX, static_cast<uint32_t>(x));
    wr32(e + MenuElement::kW, static_cast<uint32_t>(width));
    wr32(e + MenuElement::kY, static_cast<uint32_t>(y));
    colour(e, s_on_sel && on_list());
    if (on("MK_ONLINE_LOG") && s_online_logs < 3) {
        s_online_logs++;
        mk_dbg("[MENU] Online at %d,%d; Co-op at %d,%d; credits at %d,%d; step %d\n", x, y,
               i32(kCoopEl + MenuElement::kX), i32(kCoopEl + MenuElement::kY), i32(kCredits + MenuElement::kX),
               i32(kCredits + MenuElement::kY), step);
    }
    wr8(e + MenuElement::kOn, 1);
    if (s_on_swoosh) {
        s_on_swoosh = 0;
        if (s_on_sel && on_list() && !on("MK_ONLINE_NOSWOOSH"))
            effect_move(x + width / 2, y - i32(kCredits + MenuElement::kY) + 344);
    }
    draw_element(e);
}

// The versus keep: the campaign's progress copied aside while the Versus
// menu is in use, put back when versus is left.
void versus_keep(uint32_t screen) {
    if (on("MK_VS_NOKEEP") || screen == kScreenPlay || screen == kScreenPlayOther) return;
    if (mk_vs_menu_on && !s_vsk_on) {
        vavodo_copy_out(s_vsk, kGameProgress, kKeepBytes);
        s_vsk_on = 1;
        mk_heroes_vs_keep(1);
        mk_dbg("[VS] the campaign's progress kept while Versus is in use\n");
    } else if (s_vsk_on && !mk_vs_menu_on && !mk_vs_on()) {
        mk_vs_exp_restore();
        vavodo_copy_in(kGameProgress, s_vsk, kKeepBytes);
        s_vsk_on = 0;
        mk_heroes_vs_keep(0);
        mk_dbg("[VS] Versus left: the campaign's progress put back\n");
    }
}

void title_log() {
    const uint32_t copy = rd32(kTitleCopy), held = rd32(kTitleHeld), used = rd32(kTitleUsed);
    if (!copy && !held && !used) return;
    const uint32_t primary = rd32(kPrimaryPort);
    const uint32_t sig = copy ^ (held << 8) ^ (used << 16) ^ primary;
    if (sig == s_title_sig || s_title_lines >= 150) return;
    s_title_sig = sig;
    s_title_lines++;
    mk_dbg("[TITLEPAD] t %lu copy %08X held %08X used %08X primary %d timer %.3f flag %u\n",
           static_cast<unsigned long>(mk_tick_ms()), copy, held, used, static_cast<int32_t>(primary),
           static_cast<double>(rdf(kMmTimer)), rd8(kTitleFlag));
}

// The main menu's state checks: a leave with no next screen mended, items
// 4 and 5 sent to Options.
void guard_menu() {
    const uint32_t state = rd32(kMmState), item = rd32(kMmItem), next = rd32(kMmNext);
    const uint32_t sig = state * 1000003u + item * 1009u + next;
    if (sig != s_guard_sig) {
        s_guard_sig = sig;
        if (on("MK_MM_GUARDLOG")) mk_dbg("[MENU] guard sees: state %u item %u next %u\n", state, item, next);
    }
    if (state == kMmList) {
        if (rd32(kMmLeave) == 3 && next == 0 && item >= 1 && item <= 3 && rdf(kMmTimer) > rdf(kMmTimerEnd) &&
            !on("MK_MM_NONEXTFIX")) {
            wr32(kMmNext, kNextOf[item]);
            mk_dbg("[MENU] guard: the main menu leaving on item %u with no next screen: screen %u\n", item,
                   kNextOf[item]);
        }
        if (item == 4 || item == 5) {
            s_mm_last = s_net_item = static_cast<int>(item);
            wr32(kMmNext, kScreenOptions);
        }
        return;
    }
    if (item != 0 && (next == 0 || next > 11)) {
        mk_dbg("[MENU] guard: the main menu leaving (state %u, item %u) for screen %u: Options, as the %s menu\n",
               state, item, next, s_mm_last == 5 ? "Versus" : "Co-op");
        wr32(kMmNext, kScreenOptions);
        if (!mk_coop_screen_req && !mk_vs_screen_req) {
            mk_coop_menu_on = 1;
            mk_vs_menu_on = s_mm_last == 5 ? 1 : 0;
            (s_mm_last == 5 ? mk_vs_screen_req : mk_coop_screen_req) = 1;
        }
    }
}

}  // namespace

int exit_on() {
    if (s_exit_on < 0) {
        const char* value = mk_getenv("MK_NOEXIT");
        s_exit_on = value && value[0] && std::strcmp(value, "0") != 0 ? 0 : 1;
    }
    return s_exit_on;
}

void swoosh_to(int item) { effect_move(20, 260 + 28 * item); }

void play_sound(uint32_t id, float pan) {
    const uint32_t args[6] = {id, vavodo_bits(1.0f), vavodo_bits(0.0f), vavodo_bits(pan), vavodo_bits(1.0f), 0};
    mk_gcall(kSoundFn, 0, 6, args);
}

void press(uint32_t mask) {
    s_inj = mask;
    s_inj_serial++;
    front_end::s_phase = 1;
    s_left = 2;
    s_need = 2;
    s_polls0 = s_polls;
    s_press_t = mk_tick_ms();
}

void mk_menu_press_a() { press(0x10000); }

void mm_net(uint32_t screen) {
    if (screen != kMainMenu || !on_list() || on("MK_TEST_NONET")) return;
    const uint32_t item = rd32(kMmItem);
    if (item == 4 || item == 5) {
        wr32(kMmNext, kScreenOptions);
        s_net_item = static_cast<int>(item);
    } else if (s_net_item) {
        if (rd32(kMmNext) == kScreenOptions && item != 2) wr32(kMmNext, 0);
        s_net_item = 0;
    }
}

void mk_mm_draw(uint32_t screen) {
    const bool shown = list_up(screen);
    const int32_t step = list_step();
    s_draws++;
    if (on("MK_MMLOG") && (s_draws % 60 == 0 || (shown ? 1 : 0) != s_shown_last))
        mk_dbg("[MMDRAW] n %d scr %08X shown %d sub %u nx %u screen %u vs %08X cred %d,%d coop %d,%d step %d prev %d\n",
               s_draws, screen, shown ? 1 : 0, rd32(kMmState), rd32(kMmNext), screen_id(), s_vs_el,
               i32(kCredits + MenuElement::kX), i32(kCredits + MenuElement::kY), i32(kCoopEl + MenuElement::kX),
               i32(kCoopEl + MenuElement::kY), step, i32(kOptionsItem + MenuElement::kY));
    s_shown_last = shown ? 1 : 0;
    mm_net(screen);
    mk_credits_music_init();
    if (!shown) return;
    if (!on("MK_NOHELPMOVE") && i32(kHelp[0] + MenuElement::kX) == kHelpX[0] &&
        i32(kHelp[1] + MenuElement::kX) == kHelpX[1])
        for (int i = 0; i < 2; i++) wr32(kHelp[i] + MenuElement::kX, static_cast<uint32_t>(kHelpMoved[i]));
    make_entry(kExitEl, kExitText, "Exit", 3 * step);
    make_entry(kCoopEl, kCoopText, "Co-op", step);
    if (!s_vs_el) s_vs_el = xbox_ContiguousAlloc(512, 4096);
    if (s_vs_el) make_entry(s_vs_el, s_vs_el + 256, "Versus", 2 * step);
    if (online_configured()) draw_online(step);
    const uint32_t item = rd32(kMmItem);
    const bool online = s_on_sel != 0;
    const bool opening = s_coop_opening == 1;
    colour(kCoopEl, (item == 4 && !online) || (opening && !mk_vs_menu_on));
    draw_element(kCoopEl);
    if (s_vs_el) {
        colour(s_vs_el, (item == 5 && !online) || (opening && mk_vs_menu_on));
        draw_element(s_vs_el);
    }
    if (exit_on()) {
        colour(kExitEl, item == 6 && !online);
        draw_element(kExitEl);
    }
}

int mk_mm_down(uint32_t screen) {
    const uint32_t item = rd32(kMmItem);
    if (on("MK_MMLOG"))
        mk_dbg("[MMDOWN] scr %08X cur %u here %d sub %u screen %u\n", screen, item, screen == kMainMenu ? 1 : 0,
               rd32(kMmState), screen_id());
    if (screen != kMainMenu || !on_list() || item <= 2) return 0;
    const uint32_t last = 5u + static_cast<uint32_t>(exit_on());
    if (item >= last) return 0;
    wr32(kMmItem, item + 1);
    swoosh_to(static_cast<int>(item + 1));
    play_sound(2717, -1.0f);
    play_sound(2718, 1.0f);
    return 1;
}

void mk_mm_colors_pre(uint32_t) {
    s_keep = rd32(item_el(4) + MenuElement::kColour);
    s_keep2 = rd32(item_el(5) + MenuElement::kColour);
    s_keep3 = rd32(item_el(6) + MenuElement::kColour);
}

void mk_mm_colors_post(uint32_t screen) {
    if (fixes::readable(screen + 0x14) && rd32(screen + 0x14) >= 4) {
        wr32(item_el(4) + MenuElement::kColour, s_keep);
        wr32(item_el(5) + MenuElement::kColour, s_keep2);
        wr32(item_el(6) + MenuElement::kColour, s_keep3);
    }
    if (s_coop_opening == 1 && list_up(screen)) {
        wr32(kOptionsItem + MenuElement::kColour, kMmNormal);
        mm_net(kMainMenu);
    } else {
        mm_net(screen);
    }
    if (screen != kMainMenu || !on_list()) return;
    const uint32_t item = rd32(kMmItem);
    if (item >= 4) wr32(kCredits + MenuElement::kColour, kMmNormal);
    if (s_on_sel && item <= 3) wr32(item_el(item) + MenuElement::kColour, kMmNormal);
    if (s_exit_go) {
        s_exit_go = 0;
        mk_dbg("[MENU] Exit chosen: the game ends\n");
        xbox_FramebufferRequestClose();
    }
}

void mk_mm_guard() {
    const uint32_t screen = screen_id();
    versus_keep(screen);
    mk_ach_tick();
    mk_vs_install();
    if (screen != s_guard_screen) {
        s_guard_screen = screen;
        if (on("MK_MM_GUARDLOG")) mk_dbg("[MENU] guard: screen %u\n", screen);
    }
    if (mk_vs_played && screen == kScreenPlay) {
        const uint32_t object = rd32(kScreenObject);
        if (object >= 0x10000 && fixes::readable(object + 4) && rd32(object + 4) == 1) {
            wr32(object + 4, kScreenMenu);
            mk_dbg("[VSMENU] a Versus game left: to the main menu, then the Versus menu\n");
        }
    }
    if (screen != kScreenMenu) return;
    if (on("MK_TITLELOG") && rd32(kMmState) == kMmTitle) title_log();
    guard_menu();
}

uint32_t mm_vs_el() { return s_vs_el; }
uint32_t mm_on_el() { return s_on_el; }

void main_menu_reset_for_tests() {
    s_coop_opening = 0;
    s_open_t = 0;
    s_open_item = s_open_tries = s_coop_keep = s_exit_go = 0;
    s_on_auto = -1;
    s_on_sel = s_on_pass = s_on_swoosh = s_on_drawn = 0;
    s_net_item = s_mm_last = 0;
    s_inj = s_inj_serial = 0;
    front_end::s_phase = s_left = s_need = 0;
    s_polls0 = s_polls = 0;
    s_press_t = 0;
    for (uint32_t* block : {&s_vs_el, &s_on_el}) {
        if (*block) xbox_ContiguousFree(*block);
        *block = 0;
    }
    s_keep = s_keep2 = s_keep3 = 0;
    s_exit_on = s_online = -1;
    s_draws = s_online_logs = 0;
    s_shown_last = -1;
    s_vsk_on = 0;
    s_guard_screen = s_guard_sig = 0xFFFFFFFFu;
    s_title_sig = 0;
    s_title_lines = 0;
}
