// The front end's element hooks. Every change made to a game element before
// its draw is undone after the same draw; the extra words (Impossible on the
// main menu and on General Options) are copies of the game's elements in
// contiguous memory, drawn through the game's element draw so that these
// hooks see them too.
#include "mods/menus/menu_hooks.h"

#include <cstdlib>

#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "input/pad_state.h"
#include "mods/coop/coop_mode.h"
#include "mods/fixes/hook_select.h"
#include "mods/fixes/screen_tick.h"
#include "mods/heroes/hero_records.h"
#include "mods/menus/achievement_triggers.h"
#include "mods/menus/achievements.h"
#include "mods/menus/coop_select.h"
#include "mods/menus/front_end.h"
#include "mods/menus/online_menu.h"
#include "mods/menus/option_draw.h"
#include "mods/menus/option_input.h"
#include "mods/menus/option_pages.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/mouse_aim.h"
#include "mods/menus/pointer.h"
#include "mods/menus/pointer_overlay.h"
#include "mods/menus/lang.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/menus_tick.h"
#include "mods/mods_calls.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

using app::MenuElement;
using namespace front_end;

// --- the shared words (front_end.h) ---

namespace front_end {
int s_cur;                                               // not per player
int s_nel[2];                                            // not per player
uint32_t s_el[2][kCapElements], s_ret[2][kCapElements];  // not per player
int s_ntx[2];                                            // not per player
fe_text s_tx[2][kCapTexts];                              // not per player
int s_nls[2];                                            // not per player
fe_list s_ls[2][kCapLists];                              // not per player
uint32_t s_box[4];                                       // not per player
}  // namespace front_end
uint32_t s_tint_el, s_tint_col, s_tint2_el, s_tint2_dim, s_tint2_tex;  // not per player
int s_msg_up;                                       // not per player
int s_go_expert, s_go_seen, s_go_row;               // not per player
int s_diff_swoosh = -1;                             // not per player

namespace {

constexpr int kImpossible = 6;  // the co-op setting `impossible`
// An element's content kind word (1 text), which General Options' row tells
// its text value by.
constexpr uint32_t kContentKind = 0x30;

// The level select's place panel (drawn from 0x76F17): the title whose text
// becomes "Already Beaten", then the three elements hidden meanwhile.
constexpr uint32_t kMapCaller = 0x00076F17;
constexpr uint32_t kMapTitle = 0x0042D590;
constexpr uint32_t kMapHidden[3] = {0x0042D66C, 0x0042D748, 0x0042D824};
constexpr uint32_t kMapPlaces = 14;
// The main menu's three difficulty words, the centres of the four words.
constexpr uint32_t kDifficultyWords[3] = {0x00432B74, 0x00432C50, 0x00432D2C};
constexpr int32_t kCentres[4] = {85, 228, 375, 545};
constexpr int32_t kWordWidth = 170, kSwooshY = 394;
// General Options: the highest difficulty's two markers, the difficulty
// row's value and the element whose colour tells the highlighted row.
constexpr uint32_t kGoMarkers[2] = {0x00434E34, 0x00434F10};
constexpr uint32_t kGoValue = 0x00435CD0, kGoRowColour = 0x00435438 + MenuElement::kColour;
// The post-level screens' Replay entries: two on the shop, two on the stats screen.
constexpr uint32_t kReplay[4] = {0x00425520, 0x004256D8, 0x00426CD0, 0x00426E88};
// The title's "Press Start" label and the guest buffer of its key label.
constexpr uint32_t kPressElement = 0x00432A98, kPressLabel = 0x004BA540;
constexpr int kPressUnits = 30;
// The character select's element after which the co-op select draws its lines.
constexpr uint32_t kCoopSelectEl = 0x00430ADC;
constexpr int kStartAction = 8;
// The level table (32-byte places: +0 kind, +4 box count, +8 first box) and
// the place boxes (220-byte elements).
constexpr uint32_t kLevelTable = 0x001A4344, kPlaceBoxes = 0x00429B20, kLevelNumber = 0x001BB2A4;
constexpr int kLevelPlaces = 28;

// One-draw overrides, each put back by the post-draw of the same element.
uint32_t s_beaten_txt;          // not per player
uint32_t s_beaten_saved34;      // not per player
int s_beaten_on;                // not per player
uint32_t s_beaten_hid[3];       // not per player
int s_replay_hidden[4];         // not per player
uint64_t s_replay_logged_t;     // not per player
int s_replay_logged;            // not per player
uint32_t s_unav_saved;          // not per player
int s_unav_on;                  // not per player
uint32_t s_tint_saved, s_tint_at;    // not per player
int s_tint_on;                  // not per player
uint32_t s_tint2_saved, s_tint2_at;  // not per player
int s_tint2_on;                 // not per player
uint32_t s_press_saved;         // not per player
int s_press_on;                 // not per player
int s_go_hid[2];                // not per player
// The extra words' blocks (contiguous memory, made once).
uint32_t s_imp_el;              // not per player
uint32_t s_go_el;               // not per player
// The diagnostics: lines written, the last one's time, elements dumped.
int s_golog_n;                  // not per player
uint64_t s_golog_t;             // not per player
uint32_t s_dumped[64];          // not per player
int s_ndumped;                  // not per player
int s_map_count;                // not per player
int s_map_dumped;               // not per player
int s_maplog_place = -2;        // not per player
int s_zero_done;                // not per player

int index_of(const uint32_t* list, int n, uint32_t e) {
    for (int i = 0; i < n; i++)
        if (list[i] == e) return i;
    return -1;
}

uint32_t screen_id() { return rd32(kScreenId); }
bool impossible_on() { return mk_coop_setting(kImpossible) == 1; }
bool switch_on(const char* name) { return mk_getenv(name) != nullptr; }

// A program text translated into guest memory at `at`, with its zero;
// at most cap - 1 units.
void put_text(uint32_t at, const char* text, int cap) {
    uint16_t units[64];
    const int n = mk_tr16(text, units, cap < 64 ? cap : 64);
    for (int i = 0; i < n; i++) wr16(at + 2 * static_cast<uint32_t>(i), units[i]);
    wr16(at + 2 * static_cast<uint32_t>(n), 0);
}

// Draws an element through the game's element draw (the bridges' hooks run).
void draw_element(uint32_t e) { mk_gcall(kElementDraw, e, 0, nullptr); }

// An element copy in a block of ours: the game's element, with our text.
void copy_element(uint32_t to, uint32_t from) { guest_copy_words(to, from, MenuElement::kBytes / 4); }

// "Already Beaten" instead of the place's title, the panel's three other
// elements hidden: for a place whose level co-op counts as beaten.
void level_lock(uint32_t e, uint32_t caller) {
    if (caller != kMapCaller || screen_id() != kScreenMap) return;
    const int hidden = index_of(kMapHidden, 3, e);
    if (e != kMapTitle && hidden < 0) return;
    const uint32_t place = rd32(kMapPlace);
    if (place >= kMapPlaces || !mk_coop_level_locked(static_cast<int>(place))) return;
    if (e == kMapTitle) {
        if (!s_beaten_txt) {
            s_beaten_txt = xbox_ContiguousAlloc(128, 4096);
            if (!s_beaten_txt) return;  // tried again on the next draw
            put_text(s_beaten_txt, "Already Beaten", 48);
        }
        s_beaten_saved34 = rd32(e + MenuElement::kText);
        wr32(e + MenuElement::kText, s_beaten_txt);
        s_beaten_on = 1;
        return;
    }
    s_beaten_hid[hidden] = rd8(e + MenuElement::kOn) + 1u;
    wr8(e + MenuElement::kOn, 0);
}

// The game's three difficulty words spaced for a fourth, Impossible.
void difficulty_words(uint32_t e) {
    const int index = index_of(kDifficultyWords, 3, e);
    if (index < 0 || !diff_here()) return;
    wr32(e + MenuElement::kX, static_cast<uint32_t>(kCentres[index] - kWordWidth / 2));
    wr32(e + MenuElement::kW, kWordWidth);
    if (index == 2 && impossible_on()) wr32(e + MenuElement::kColour, kMmNormal);  // Impossible carries the highlight
}

// General Options: the highest difficulty's markers move beside the
// Impossible word while it is on; the row's value makes room for it.
void general_options(uint32_t e) {
    if (!go_here()) return;
    const int marker = index_of(kGoMarkers, 2, e);
    if (marker >= 0) {
        const bool shown = rd8(e + MenuElement::kOn) != 0;
        s_go_expert = shown || s_go_hid[marker];
        if (!s_go_expert && marker == 0 && impossible_on()) {
            mk_coop_setting_set(kImpossible, 0);
            mk_dbg("[MENU] General Options: Impossible off (another difficulty)\n");
        }
        if (impossible_on() && shown) {
            s_go_hid[marker] = 1;
            wr8(e + MenuElement::kOn, 0);
        }
    } else if (e == kGoValue) {
        wr32(e + MenuElement::kX, 427);
        s_go_seen = 1;
        s_go_row = rd32(kGoRowColour) == kRowSelected;
    }
}

void golog(uint32_t e, uint32_t caller) {
    if (!switch_on("MK_GOLOG") || !go_here() || s_golog_n >= 40) return;
    const int32_t x = static_cast<int32_t>(rd32(e + MenuElement::kX)), y = static_cast<int32_t>(rd32(e + MenuElement::kY));
    if (y < 290 || y > 360 || x < 420 || x > 560) return;
    const uint64_t now = mk_tick_ms();
    if (s_golog_n > 0 && now - s_golog_t < 51) return;
    s_golog_n++;
    s_golog_t = now;
    mk_dbg("[GOLOG] %08X x %d y %d w %d h %d on %u tex %08X col %08X from %08X\n", e, x, y,
           static_cast<int32_t>(rd32(e + MenuElement::kW)), static_cast<int32_t>(rd32(e + MenuElement::kH)),
           rd8(e + MenuElement::kOn), rd32(e + MenuElement::kPicture), rd32(e + MenuElement::kColour), caller);
}

// Player 2's turn of the post-level screens offers no Replay.
void replay_entries(uint32_t e) {
    const int index = index_of(kReplay, 4, e);
    if (index < 0 || !mk_coop_post_on()) return;
    const uint32_t screen = screen_id();
    const bool turn = index < 2 ? screen == kScreenShop : (screen == kScreenStats && mk_coop_post_ph == 1);
    if (!turn) return;
    if (rd8(e + MenuElement::kOn) == 0) return;
    s_replay_hidden[index] = 1;
    wr8(e + MenuElement::kOn, 0);
    if (index != 2) return;
    const uint64_t now = mk_tick_ms();
    if (!s_replay_logged || now - s_replay_logged_t >= 5001)
        mk_dbg("[COOPPOST] player 2's stats screen: Replay not drawn\n");
    s_replay_logged = 1;
    s_replay_logged_t = now;
}

// The character select's word over a place another player has taken.
void unavailable_word(uint32_t e) {
    if (e != mk_unav_word_el || !mk_unav_text) return;
    s_unav_saved = rd32(e + MenuElement::kText);
    wr32(e + MenuElement::kText, mk_unav_text);
    s_unav_on = 1;
}

// The title's label names the key bound to Start when the prompts are the
// keyboard's ("Press {k}", at most 30 units).
void press_label(uint32_t e) {
    if (e != kPressElement || screen_id() != kScreenMenu) return;
    const uint32_t prompts = xbox_GfxGet(13);
    if (!(prompts == 4 || (prompts == 0 && xbox_InputLastDevice() != 0))) return;
    uint16_t templ[65], key[33], label[kPressUnits + 1];
    const int nt = mk_tr16("Press {k}", templ, 65);
    const uint32_t code = xbox_BindKey(kStartAction, 0);
    const char* name = code ? xbox_BindKeyName(code) : nullptr;
    const int nk = mk_tr16(name && *name ? name : "Enter", key, 33);
    int n = 0;
    for (int i = 0; i < nt && n < kPressUnits; i++) {
        if (i + 2 < nt && templ[i] == '{' && templ[i + 1] == 'k' && templ[i + 2] == '}') {
            for (int k = 0; k < nk && n < kPressUnits; k++) label[n++] = key[k];
            i += 2;
        } else {
            label[n++] = templ[i];
        }
    }
    label[n] = 0;
    for (int i = 0; i <= n; i++) wr16(kPressLabel + 2 * static_cast<uint32_t>(i), label[i]);
    s_press_saved = rd32(e + MenuElement::kText);
    wr32(e + MenuElement::kText, kPressLabel);
    s_press_on = 1;
}

// The pointer's tints, for this draw only.
void tints(uint32_t e) {
    if (s_tint_el && e == s_tint_el) {
        s_tint_saved = rd32(e + MenuElement::kColour);
        s_tint_at = e;
        wr32(e + MenuElement::kColour, s_tint_col);
        s_tint_on = 1;
    }
    if (s_tint2_el && e == s_tint2_el && s_tint2_tex && rd32(e + MenuElement::kPicture) == s_tint2_dim) {
        s_tint2_saved = rd32(e + MenuElement::kPicture);
        s_tint2_at = e;
        wr32(e + MenuElement::kPicture, s_tint2_tex);
        s_tint2_on = 1;
    }
}

void capture(uint32_t e, uint32_t caller) {
    int& n = s_nel[s_cur];
    if (n >= kCapElements) return;
    s_el[s_cur][n] = e;
    s_ret[s_cur][n] = caller;
    n++;
}

// MK_ELDUMP=<screen id>: each element drawn there once (64 at most).
void element_dump(uint32_t e, uint32_t caller) {
    const char* value = mk_getenv("MK_ELDUMP");
    if (!value || s_ndumped >= 64) return;
    const uint32_t screen = screen_id();
    if (screen != static_cast<uint32_t>(std::atoi(value))) return;
    if (screen == kScreenMenu && rd32(kMmState) != kMmDifficultyRow) return;
    if (index_of(s_dumped, s_ndumped, e) >= 0) return;
    s_dumped[s_ndumped++] = e;
    char text[31] = {};
    const uint32_t p = rd32(e + MenuElement::kText);
    if (p >= 0x10000) {
        for (uint32_t i = 0; i < 30; i++) {
            const uint32_t at = p + 2 * i;
            if (!xbox_IsMappedWord(at & ~3u)) break;
            const uint16_t u = rd16(at);
            if (!u) break;
            text[i] = static_cast<char>(u & 0xFF);
        }
    }
    mk_dbg("[ELDUMP] %08X from %08X: x %d y %d w %d h %d col %08X on %u font %d text %u '%s' tex %08X\n", e, caller,
           static_cast<int32_t>(rd32(e + MenuElement::kX)), static_cast<int32_t>(rd32(e + MenuElement::kY)),
           static_cast<int32_t>(rd32(e + MenuElement::kW)), static_cast<int32_t>(rd32(e + MenuElement::kH)),
           rd32(e + MenuElement::kColour), rd8(e + MenuElement::kOn), static_cast<int32_t>(rd32(e + MenuElement::kFont)),
           rd32(e + kContentKind), text, rd32(e + MenuElement::kPicture));
}

// The Impossible word beside the main menu's third difficulty, and the
// swoosh the difficulty choice asked for.
void impossible_word(uint32_t third) {
    if (!s_imp_el) {
        s_imp_el = xbox_ContiguousAlloc(512, 4096);
        if (!s_imp_el) return;
    }
    const uint32_t e = s_imp_el;
    copy_element(e, third);
    put_text(e + 256, "Impossible", 25);
    wr32(e + MenuElement::kText, e + 256);
    wr32(e + MenuElement::kX, static_cast<uint32_t>(kCentres[3] - kWordWidth / 2));
    wr32(e + MenuElement::kW, kWordWidth);
    const bool chosen = impossible_on() && rd32(kMmDifficulty) == 2;
    wr32(e + MenuElement::kColour, chosen ? kMmHighlight : kMmNormal);
    wr8(e + MenuElement::kOn, 1);
    if (s_diff_swoosh >= 0) {
        const int d = s_diff_swoosh;
        s_diff_swoosh = -1;
        if (d <= 3 && !switch_on("MK_NODIFFSWOOSH")) {
            const uint32_t args[3] = {kSwoosh, static_cast<uint32_t>(kCentres[d]), static_cast<uint32_t>(kSwooshY)};
            mk_gcall(kEffectMove, kEffects, 3, args);
        }
    }
    draw_element(e);
}

// General Options after its elements: the markers back, and beside the
// difficulty row's value the Impossible word with its two markers.
void go_done(uint32_t e) {
    const int marker = index_of(kGoMarkers, 2, e);
    if (marker >= 0 && s_go_hid[marker]) {
        wr8(e + MenuElement::kOn, 1);
        s_go_hid[marker] = 0;
    }
    if (e != kGoValue || !go_here()) return;
    if (!s_go_el) {
        s_go_el = xbox_ContiguousAlloc(1024, 4096);
        if (!s_go_el) return;
    }
    const uint8_t imp = impossible_on() ? 1 : 0;
    for (int k = 0; k < 2; k++) {
        const uint32_t copy = s_go_el + 220 * static_cast<uint32_t>(k + 1);
        copy_element(copy, kGoMarkers[k]);
        wr32(copy + MenuElement::kX, 558);
        wr8(copy + MenuElement::kOn, imp);
        draw_element(copy);
    }
    copy_element(s_go_el, kGoValue);
    put_text(s_go_el + 768, "Impossible", 25);
    wr32(s_go_el + MenuElement::kText, s_go_el + 768);
    wr32(s_go_el + MenuElement::kX, 526);
    wr8(s_go_el + MenuElement::kOn, 1);
    draw_element(s_go_el);
}

// The place boxes and the map's pictures, once, after the map has been up
// for 120 draws.
void map_dump(int frame) {
    for (int place = 0; place < kLevelPlaces; place++) {
        const uint32_t entry = kLevelTable + 32 * static_cast<uint32_t>(place);
        const uint32_t boxes = rd32(entry + 4), first = rd32(entry + 8);
        if (boxes < 1 || boxes > 4 || first >= 81) continue;
        for (uint32_t b = first; b < first + boxes && b < 81; b++) {
            const uint32_t box = kPlaceBoxes + MenuElement::kBytes * b;
            mk_dbg("[MAPRECT] place %d box %d: %d %d %d %d\n", place, static_cast<int>(b),
                   static_cast<int32_t>(rd32(box + MenuElement::kX)), static_cast<int32_t>(rd32(box + MenuElement::kY)),
                   static_cast<int32_t>(rd32(box + MenuElement::kW)), static_cast<int32_t>(rd32(box + MenuElement::kH)));
        }
    }
    for (int i = 0; i < s_nel[frame]; i++) {
        const uint32_t e = s_el[frame][i];
        if (s_ret[frame][i] != kMapCaller || !element_valid(e) || rd8(e + MenuElement::kOn) == 0) continue;
        if (rd32(e + MenuElement::kText) != 0 || rd16(e + MenuElement::kTextBuf) != 0) continue;
        const int32_t w = static_cast<int32_t>(rd32(e + MenuElement::kW)), h = static_cast<int32_t>(rd32(e + MenuElement::kH));
        if (w > 200 || h > 200) continue;
        mk_dbg("[MAPRECT] picture %d %d %d %d\n", static_cast<int32_t>(rd32(e + MenuElement::kX)),
               static_cast<int32_t>(rd32(e + MenuElement::kY)), w, h);
    }
}

void map_log() {
    const uint32_t raw = rd32(kMapPlace);
    const int place = raw >= static_cast<uint32_t>(kLevelPlaces) ? -1 : static_cast<int>(raw);
    if (place == s_maplog_place) return;
    s_maplog_place = place;
    const uint32_t type = place >= 0 ? rd32(kLevelTable + 32 * static_cast<uint32_t>(place)) : 0;
    mk_dbg("[MAPLOG] place %d (type %u), level [1BB2A4] %d%c", place, type, static_cast<int32_t>(rd32(kLevelNumber)),
           '\n');
    for (uint32_t h = 0; h <= 4; h++) {
        char digits[16] = {};
        for (uint32_t i = 0; i < 15; i++) digits[i] = static_cast<char>('0' + (rd8(hero_row(h) + i) & 7));
        mk_dbg("[MAPLOG]   hero %d completed: %s%c", static_cast<int>(h), digits, '\n');
    }
}

}  // namespace

void front_end::fe_capture_flip() {
    s_cur ^= 1;
    s_nel[s_cur] = s_ntx[s_cur] = s_nls[s_cur] = 0;
}

int diff_here() {
    return screen_id() == kScreenMenu && rd32(kMmState) == kMmDifficultyRow && rd32(kMmNext) != kScreenPlay &&
           !mk_coop_menu_on && !mk_vs_menu_on && !switch_on("MK_NOIMPWORD");
}

int go_here() {
    const uint32_t screen = screen_id();
    return (screen == kScreenOptions || screen == kScreenPlayOther || screen == kScreenPlay) &&
           rd32(kGoValue + MenuElement::kY) == 333 && rd32(kGoValue + kContentKind) == 1 &&
           !switch_on("MK_NOIMPWORD");
}

int32_t mk_diff_swoosh_x(int32_t index, int32_t x) {
    if (index < 0 || index > 2 || !diff_here() || switch_on("MK_NODIFFSWOOSH")) return x;
    return kCentres[index];
}

void mk_menu_el(uint32_t element, uint32_t caller) {
    if (element == 0) return;
    level_lock(element, caller);
    difficulty_words(element);
    general_options(element);
    golog(element, caller);
    replay_entries(element);
    unavailable_word(element);
    if (!element_valid(element)) return;
    press_label(element);
    tints(element);
    capture(element, caller);
    element_dump(element, caller);
}

void mk_menu_el_done(uint32_t element) {
    if (element == kMapTitle && s_beaten_on) {
        wr32(element + MenuElement::kText, s_beaten_saved34);
        s_beaten_on = 0;
    } else if (const int hidden = index_of(kMapHidden, 3, element); hidden >= 0) {
        if (s_beaten_hid[hidden]) {
            wr8(element + MenuElement::kOn, static_cast<uint8_t>(s_beaten_hid[hidden] - 1));
            s_beaten_hid[hidden] = 0;
        }
    } else if (const int replay = index_of(kReplay, 4, element); replay >= 0 && s_replay_hidden[replay]) {
        wr8(element + MenuElement::kOn, 1);
        s_replay_hidden[replay] = 0;
    }
    if (s_unav_on && element == mk_unav_word_el) {
        wr32(element + MenuElement::kText, s_unav_saved);
        s_unav_on = 0;
    }
    if (screen_id() == kScreenMap) mk_map_research();
    if (element == kDifficultyWords[2] && diff_here()) {
        impossible_word(element);
    } else {
        if (element == kCoopSelectEl) mk_coop_select_draw();
        go_done(element);
    }
    if (s_tint_on && element == s_tint_at) {
        wr32(element + MenuElement::kColour, s_tint_saved);
        s_tint_on = 0;
    }
    if (s_press_on && element == kPressElement) {
        wr32(element + MenuElement::kText, s_press_saved);
        s_press_on = 0;
    }
    if (s_tint2_on && element == s_tint2_at) {
        wr32(element + MenuElement::kPicture, s_tint2_saved);
        s_tint2_on = 0;
    }
}

void mk_menu_box(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    s_box[0] = x, s_box[1] = y, s_box[2] = width, s_box[3] = height;
}

void mk_menu_text(uint32_t text, uint32_t caller) {
    if (caller >= kElementDraw && caller <= kElementDrawLast) return;  // the element draw's own texts
    int& n = s_ntx[s_cur];
    if (n >= kCapTexts) return;
    s_tx[s_cur][n++] = {s_box[0], s_box[1], s_box[2], s_box[3], rd32(kTextColour), text, caller};
}

void mk_menu_list(uint32_t list, uint32_t x, uint32_t y) {
    int& n = s_nls[s_cur];
    for (int i = 0; i < n; i++)
        if (s_ls[s_cur][i].list == list) {
            s_ls[s_cur][i].x = x, s_ls[s_cur][i].y = y;
            return;
        }
    if (n < kCapLists) s_ls[s_cur][n++] = {list, x, y};
}

int mk_coop_level_locked(int level) {
    if (level < 0 || level > 13 || !mk_coop_menu_on) return 0;
    if (switch_on("MK_COOP_NOLEVELLOCK") || switch_on("MK_COOP_TESTCLEARED")) return 0;
    if (!switch_on("MK_COOP_TESTNOTCLEARED"))
        for (uint32_t h = 1; h <= 4; h++)
            if (rd8(hero_row(h) + 11) == 1 || rd8(hero_row(h) + 13) == 1) return 0;  // the game is cleared
    const uint32_t rows = mk_heroes_h4_guest_rec() && !switch_on("MK_COOP_LOCKH4OLD") ? 3 : 4;
    if (const char* zero = mk_getenv("MK_COOP_TESTZEROLV"); zero && rows == 4 && !s_zero_done) {
        s_zero_done = 1;
        const int n = std::atoi(zero);
        if (n >= 0 && n < 15)
            for (uint32_t h = 1; h <= 4; h++) wr8(hero_row(h) + static_cast<uint32_t>(n), 0);
    }
    for (uint32_t h = 1; h <= rows; h++)
        if (rd8(hero_row(h) + static_cast<uint32_t>(level)) == 1) return 1;
    return 0;
}

void mk_map_research() {
    if (screen_id() != kScreenMap) return;
    const int last = s_cur ^ 1;
    bool map_up = false;
    for (int i = 0; i < s_nel[last] && !map_up; i++) map_up = s_ret[last][i] == kMapCaller;
    if (!map_up) return;
    if (!switch_on("MK_NOMAPLOG") && !s_map_dumped && ++s_map_count == 120) {
        s_map_dumped = 1;
        map_dump(last);
    }
    if (switch_on("MK_COOP_MAPLOG")) map_log();
}

uint32_t imp_el() { return s_imp_el; }
int mk_msg_up() { return s_msg_up; }

void menu_hooks_reset_for_tests() {
    s_cur = 0;
    for (int b = 0; b < 2; b++) s_nel[b] = s_ntx[b] = s_nls[b] = 0;
    for (uint32_t& w : s_box) w = 0;
    s_tint_el = s_tint_col = s_tint2_el = s_tint2_dim = s_tint2_tex = 0;
    s_msg_up = s_go_expert = s_go_seen = s_go_row = 0;
    s_diff_swoosh = -1;
    for (uint32_t* block : {&s_beaten_txt, &s_imp_el, &s_go_el}) {
        if (*block) xbox_ContiguousFree(*block);
        *block = 0;
    }
    s_beaten_saved34 = 0;
    s_beaten_on = 0;
    for (uint32_t& h : s_beaten_hid) h = 0;
    for (int& h : s_replay_hidden) h = 0;
    s_replay_logged_t = 0;
    s_replay_logged = 0;
    s_unav_saved = 0;
    s_unav_on = 0;
    s_tint_saved = s_tint_at = s_tint2_saved = s_tint2_at = 0;
    s_tint_on = s_tint2_on = 0;
    s_press_saved = 0;
    s_press_on = 0;
    s_go_hid[0] = s_go_hid[1] = 0;
    s_golog_n = 0;
    s_golog_t = 0;
    s_ndumped = 0;
    s_map_count = s_map_dumped = 0;
    s_maplog_place = -2;
    s_zero_done = 0;
}

// Each front-end file's reset joins here.
void front_end_reset_for_tests() {
    coop_settings_reset_for_tests();
    menu_hooks_reset_for_tests();
    main_menu_reset_for_tests();
    menus_tick_reset_for_tests();
    option_pages_reset_for_tests();
    option_input_reset_for_tests();
    online_menu_reset_for_tests();
    option_draw_reset_for_tests();
    pad_filter_reset_for_tests();
    achievements_reset_for_tests();
    achievement_triggers_reset_for_tests();
    pointer_reset_for_tests();
    coop_select_reset_for_tests();
    pointer_overlay_reset_for_tests();
    mouse_aim_reset_for_tests();
}
