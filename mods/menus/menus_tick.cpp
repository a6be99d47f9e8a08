// The menus' frame: the pause banners, the capture buffers, the option
// pages' tick, the carry of a Co-op page choice back through the game's own
// main menu (the game starts a New Game or Load Game only from there), the
// undo of a choice whose page never opened, and the test and log switches.
#include "mods/menus/menus_tick.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/pad_state.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_ticks.h"
#include "mods/fixes/cutscene_skip.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hook_select.h"
#include "mods/menus/coop_select.h"
#include "mods/menus/front_end.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/option_input.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer.h"
#include "mods/net/net_state.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_walkto.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "window/notices.h"
#include "window/present_request.h"

using app::MenuElement;
using app::MenuList;
// Holds -1 while no teleport note is up, otherwise the setting value (0 or 1) the note last
// showed, so banners() rewrites the text only when the setting changes.
int front_end::s_coop_tele_shown = -1;

using namespace front_end;

// Raised by carry() when a Co-op page choice arrives and lowered once the load or play screen is
// reached or 15001 ms have passed. open_retry() undoes nothing while it is up.
std::atomic<int> mk_coop_cover;  // not per player

namespace {

constexpr uint32_t kPauseByte = 0x4DDC;
// As carry() reads them: a leave value of 2 means the main menu can take a press, 3 that it is
// already leaving on one. The timer and its end are guest floats.
constexpr uint32_t kMmLeave = 0x004B0AB8, kMmTimer = 0x004B0AB0, kMmTimerEnd = 0x0018AC58;
constexpr uint32_t kLevel = 0x001BB2A4, kDifficultyByte = 0x004AB69C;
constexpr uint32_t kLevelNames = 0x0017B7A4, kAreaList = 0x004204B0, kSetPosition = 0x000865D0;
constexpr uint32_t kPosX = 0xF0, kArea = 0x2EC;
constexpr int kTeleport = 3, kDifficulty = 0;  // co-op setting indices
// The main menu item is always this value minus 1: New Game is item 0, Load Game item 1. Zero
// means no choice.
constexpr int kGoNew = 1, kGoLoad = 2;
constexpr uint16_t kStart = 0x10, kBack = 0x20;

// Banners shown (the teleport note's value is front_end's).
int s_online_note, s_restart_note;  // not per player
// The carry of a Co-op page choice.
uint64_t s_cover_t, s_seen, s_t_diff, s_go_t;  // not per player
// s_go_retry is not a flag: it keeps the pressed choice (kGoNew or kGoLoad), because
// mk_coop_menu_go is cleared at the first press and a repeat still needs the item.
int s_diff_on, s_go_retry, s_go_tries;         // not per player
int s_prologue_logged;                         // not per player
// pad_filter_all: its first call, the scene lines' times.
uint64_t s_first_pad, s_back_log_t, s_start_log_t;  // not per player
// The test and log switches' state.
uint64_t s_first_tick, s_play_t, s_pos_t, s_menulog_t;  // not per player
uint64_t s_tp_seen, s_tp_dump_t;                     // not per player
int s_tp_done, s_tp_dumps;                           // not per player
// All ones means nothing seen yet, so the first real value counts as a change.
uint32_t s_scr_sig = 0xFFFFFFFFu, s_mmsel = 0xFFFFFFFFu, s_level_seen = 0xFFFFFFFFu;  // not per player
int s_levels_listed;                                 // not per player
constexpr int kShots = 16;
// One MK_SHOTS entry: `at` counts milliseconds from the first menu tick, and `done` keeps the
// picture from being asked for twice.
struct shot {
    uint64_t at;
    char name[251];
    bool done;
};
shot s_shots[kShots];  // not per player
// -1 until MK_SHOTS has been parsed, 0 when it gave no usable entry.
int s_nshots = -1;     // not per player
uint32_t s_sel_obj;    // not per player
// The select object's bytes as last seen; only meaningful while s_sel_obj names the object they
// came from.
uint8_t s_sel_copy[1152];  // not per player

// Only the variable's presence counts, not its value: a switch set to 0 is still on.
bool on(const char* name) { return mk_getenv(name) != nullptr; }
uint32_t screen_id() { return rd32(kScreenId); }
bool in_play(uint32_t screen) { return screen == kScreenPlay || screen == kScreenPlayOther; }
// A time mark: 0 means never, so a tick of 0 is taken as 1.
uint64_t stamp(uint64_t now) { return now ? now : 1; }
// False for a mark of 0, so an unset timer has not run out. The bound is inclusive: with ms 401, a
// mark of 1000 is due from 1401.
bool since(uint64_t mark, uint64_t now, uint64_t ms) { return mark && now >= mark + ms; }

// Three notes share one banner. Their conditions exclude each other: the first needs a net game,
// the other two need none, and of those one needs versus on and the other versus off. Each is set
// on a change only, not every frame.
void banners(uint64_t) {
    const uint32_t screen = screen_id();
    const bool paused = mk_game_paused_now() != 0;
    const bool menu_open = mk_net_menu_is_open() != 0;
    const bool online_note = mk_net_on() && mk_net_me() == 0 && in_play(screen) && paused && !menu_open;
    if (online_note && !s_online_note) {
        xbox_BannerSet("ONLINE: the online menu (votes, bring the players)", "Y (the I key) opens it");
        s_online_note = 1;
    } else if (!online_note && s_online_note) {
        s_online_note = 0;
        // With the online menu open only the mark is dropped and the banner is left alone; closing
        // the menu while still paused puts the note up again.
        if (!menu_open) xbox_BannerSet("", "");
    }
    const bool restart = !mk_net_on() && mk_vs_on() && screen == kScreenPlay && paused && !on("MK_VS_NORESTART");
    if (restart && !s_restart_note) {
        xbox_BannerSet("Restart Match: BACK (Backspace / Tab) or click",
                       "Restart Round: Y (the I key) or click this line");
        s_restart_note = 1;
    } else if (!restart && s_restart_note) {
        s_restart_note = 0;
        xbox_BannerSet("", "");
    }
    if (coop_paused_now()) {
        const int teleport = mk_coop_setting(kTeleport);
        // Toggling the setting while paused lands here too, as the shown value then differs from
        // the current one.
        if (teleport != s_coop_tele_shown) {
            if (teleport)
                xbox_BannerSet("P2, P3, P4 Teleport: ON", "Turn it off: Y (the I key) or click this note");
            else
                xbox_BannerSet("P2, P3, P4 Teleport: OFF", "Turn it on: Y (the I key) or click this note");
            s_coop_tele_shown = teleport;
        }
    } else if (s_coop_tele_shown != -1) {
        xbox_BannerSet("", "");
        s_coop_tele_shown = -1;
    }
}

// MK_TPANY: player 1 put at a place once, its area found, frames dumped.
void teleport_test(uint64_t now, uint32_t character) {
    const char* value = mk_getenv("MK_TPANY");
    // The check reaches kArea + 4 = 0x2F0 bytes because the area word is the furthest field
    // written below.
    if (!value || !fixes::there(character, kArea + 4)) return;
    float x = 0, y = 0, z = 0;
    int delay = 0;
    char folder[200] = {};
    // The three coordinates and the delay are required, the folder is optional: "10,20,0,3000"
    // moves the player after 3000 ms and dumps nothing. The width 199 leaves room for the
    // terminator in folder[200].
    if (std::sscanf(value, "%f,%f,%f,%d,%199s", &x, &y, &z, &delay, folder) < 4) return;
    if (!s_tp_seen) s_tp_seen = stamp(now);
    if (!s_tp_done && since(s_tp_seen, now, static_cast<uint64_t>(delay < 0 ? 0 : delay))) {
        s_tp_done = 1;
        // The guest function takes its floats as raw 32-bit words, so the bits are passed, not
        // converted integers.
        const uint32_t args[3] = {vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)};
        mk_gcall(kSetPosition, character, 3, args);
        if (!on("MK_TPNOPM")) {
            // The first area whose box holds x and y wins, edges included; z is not compared. If
            // none matches, the character keeps its former area index.
            for (uint32_t i = 0; i < 256; i++) {
                const uint32_t area = rd32(kAreaList + 4 * i);
                if (!fixes::there(area, 0x60)) continue;
                if (x >= rdf(area + 0x48) && x <= rdf(area + 0x58) && y >= rdf(area + 0x4C) && y <= rdf(area + 0x5C)) {
                    // The area is stored as its index in the list, not as its address.
                    wr32(character + kArea, i);
                    break;
                }
            }
        }
        mk_dbg("[TPANY] player 1 put at %.1f %.1f %.1f\n", static_cast<double>(x), static_cast<double>(y),
               static_cast<double>(z));
    }
    // At most twelve frames, tp_00 to tp_11, at least 1001 ms apart, the first in the same tick as
    // the move.
    if (s_tp_done && folder[0] && s_tp_dumps < 12 && (!s_tp_dump_t || now >= s_tp_dump_t + 1001)) {
        char name[256];
        std::snprintf(name, sizeof name, "%s/tp_%02d.bmp", folder, s_tp_dumps);
        xbox_PresentDumpRequest(name);
        s_tp_dumps++;
        s_tp_dump_t = stamp(now);
    }
}

void test_switches(uint64_t now) {
    const uint32_t screen = screen_id();
    const uint32_t character = rd32(fixes::kPlayer);
    // Set at the first play frame and kept when play is left, so the MK_WALKCAMPAIGN delay counts
    // from the first entry into play, not from each level.
    if (in_play(screen) && !s_play_t) s_play_t = stamp(now);
    if (const char* walk = mk_getenv("MK_WALKCAMPAIGN"); walk && in_play(screen) &&
        since(s_play_t, now, std::strtoul(walk, nullptr, 10)))
        mk_walkto_tick(character, static_cast<uint32_t>(now));
    if (on("MK_P1POSLOG") && fixes::there(character, kArea + 4) && (!s_pos_t || now >= s_pos_t + 2001)) {
        s_pos_t = stamp(now);
        mk_dbg("[P1POS] %.1f %.1f %.1f pm %d\n", static_cast<double>(rdf(character + kPosX)),
               static_cast<double>(rdf(character + kPosX + 4)), static_cast<double>(rdf(character + kPosX + 8)),
               static_cast<int32_t>(rd32(character + kArea)));
    }
    if (in_play(screen)) teleport_test(now, character);
    const uint32_t state = rd32(kMmState);
    // Packs three values into one word so a single compare finds a change: screen 2, state 3,
    // message 1 give 0x10302. It is kept up to date even when logging is off.
    const uint32_t sig = screen ^ (state << 8) ^ (static_cast<uint32_t>(s_msg_up) << 16);
    if (sig != s_scr_sig) {
        s_scr_sig = sig;
        if (on("MK_SCRLOG"))
            mk_dbg("[SCR] screen %u, menu state %u, message %d at %lu\n", screen, state, s_msg_up,
                   static_cast<unsigned long>(now));
    }
    if (screen == kScreenMenu) {
        const uint32_t item = rd32(kMmItem);
        if (item != s_mmsel) {
            s_mmsel = item;
            if (on("MK_MMSEL")) mk_dbg("[MMSEL] %u at %lu\n", item, static_cast<unsigned long>(now));
        }
    }
}

// Runs every menu tick but acts only while the level word is 0. Its own write of 1 stops it until
// the game sets 0 again, and the log flag limits the line to one per stay on the menu.
void prologue_skip(uint32_t screen) {
    if (screen != kScreenMenu) {
        s_prologue_logged = 0;
        return;
    }
    if (!on("MK_SKIPPROLOGUE") || rd32(kLevel) != 0) return;
    wr32(kLevel, 1);
    for (uint32_t h = 1; h <= 4; h++) {
        // These bytes are only raised, never lowered: a row starting 0, 0 becomes 2, 1, while 5, 3
        // stays as it is.
        if (rd8(hero_row(h)) < 2) wr8(hero_row(h), 2);
        if (rd8(hero_row(h) + 1) == 0) wr8(hero_row(h) + 1, 1);
    }
    if (!s_prologue_logged) mk_dbg("[MENU] New Game: the prologue skipped, Crowhill next\n");
    s_prologue_logged = 1;
}

// A guest text of at most `cap` units as printable characters.
void guest_text(uint32_t at, char* out, int cap, bool wide) {
    // `out` needs cap + 1 bytes, since the terminator is written after up to `cap` characters. An
    // address below 0x10000 gives an empty string.
    const uint32_t size = wide ? 2 : 1;
    int n = 0;
    if (at >= 0x10000)
        for (; n < cap; n++) {
            // Each unit whole in mapped memory before it is read: a text
            // without its end stops where the memory does.
            const uint32_t p = at + size * static_cast<uint32_t>(n);
            // p < at catches an address that wrapped past the top of 32 bits. Both ends of a wide
            // unit are tested because its two bytes may lie on different pages.
            if (p < at || !fixes::readable(p) || !fixes::readable(p + size - 1)) break;
            const uint32_t unit = wide ? rd16(p) : rd8(p);
            if (!unit) break;
            out[n] = unit >= 32 && unit <= 127 ? static_cast<char>(unit) : '?';
        }
    out[n] = 0;
}

void level_names(uint32_t screen) {
    if (!on("MK_LEVELNAMES")) return;
    if (!s_levels_listed) {
        s_levels_listed = 1;
        // The table has 8 bytes per level: a pointer to the name, then a word that is logged as it
        // stands.
        for (uint32_t i = 0; i < 16; i++) {
            char name[24];
            guest_text(rd32(kLevelNames + 8 * i), name, 23, false);
            mk_dbg("[LEVELS] %2d: '%s' (%08X)\n", static_cast<int>(i), name, rd32(kLevelNames + 8 * i + 4));
        }
    }
    const uint32_t level = rd32(kLevel);
    if (level != s_level_seen) {
        // The first level read only seeds s_level_seen; lines appear from the next change on.
        if (s_level_seen != 0xFFFFFFFFu) mk_dbg("[LEVELS] current level now %u (screen %u)\n", level, screen);
        s_level_seen = level;
    }
}

void shots(uint64_t now, uint32_t screen) {
    // Parsed once, at the first call; later changes of the variable are not seen until the tests'
    // reset.
    if (s_nshots < 0) {
        s_nshots = 0;
        const char* value = mk_getenv("MK_SHOTS");
        // "ms:file,ms:file,...": an entry without its time and colon, or
        // without a name, is left out.
        while (value && *value && s_nshots < kShots) {
            const char* comma = std::strchr(value, ',');
            char* end = nullptr;
            const unsigned long at = std::strtoul(value, &end, 10);
            // For "5000:a.bmp,9000:b.bmp" strtoul stops at the first colon, giving 5000, and the
            // name runs from there to the comma. The last test rejects "5000:,", where the name
            // would be empty.
            if (end != value && *end == ':' && end[1] && end[1] != ',') {
                const char* name = end + 1;
                const size_t len = comma ? static_cast<size_t>(comma - name) : std::strlen(name);
                shot& s = s_shots[s_nshots++];
                s.at = at;
                // The length is cut to 250 so the name and its terminator fit in 251 bytes.
                std::snprintf(s.name, sizeof s.name, "%.*s", static_cast<int>(len < 250 ? len : 250), name);
                s.done = false;
            }
            value = comma ? comma + 1 : nullptr;
        }
    }
    for (int i = 0; i < s_nshots; i++) {
        shot& s = s_shots[i];
        // Needs s_first_tick, which mk_menus_tick sets before calling here. An entry already
        // overdue is taken at the next tick rather than dropped.
        if (s.done || now < s_first_tick + s.at) continue;
        s.done = true;
        xbox_PresentDumpRequest(s.name);
        mk_dbg("[SHOTS] %s at %lu ms (front-end screen %u, main menu state %u item %u, co-op %d)\n", s.name,
               static_cast<unsigned long>(now - s_first_tick), screen, rd32(kMmState), rd32(kMmItem), mk_coop_active());
    }
}

void menu_log(uint64_t now, uint32_t screen) {
    if (!on("MK_MENULOG") || (s_menulog_t && now < s_menulog_t + 1500)) return;
    s_menulog_t = stamp(now);
    const int b = s_cur;  // the frame just drawn, before the buffers switch
    mk_dbg("[MENU] screen %u: %d elements drawn\n", screen, s_nel[b]);
    for (int i = 0; i < s_nel[b]; i++) {
        const uint32_t e = s_el[b][i];
        char text[41];
        const uint32_t t = rd32(e + MenuElement::kText);
        // An element with no text pointer carries its text in its own buffer, so that is read
        // instead.
        guest_text(t ? t : e + MenuElement::kTextBuf, text, 40, true);
        mk_dbg("[MENU]  %08X r%06X xy %d,%d wh %d,%d col %08X on %u f %u t %u 18 %X 1C %X %s\n", e, s_ret[b][i],
               static_cast<int32_t>(rd32(e + MenuElement::kX)), static_cast<int32_t>(rd32(e + MenuElement::kY)),
               static_cast<int32_t>(rd32(e + MenuElement::kW)), static_cast<int32_t>(rd32(e + MenuElement::kH)),
               rd32(e + MenuElement::kColour), rd8(e + MenuElement::kOn), rd32(e + MenuElement::kFont),
               rd32(e + MenuElement::kKind), rd32(e + MenuElement::kTexU), rd32(e + MenuElement::kTexV), text);
        if (on("MK_MENULOG_B8") && rd32(e + MenuElement::kKind) == 0)
            mk_dbg("[MENU]   tex %08X +4 %u +B8 %08X +BC %08X +28 %08X\n", rd32(e + MenuElement::kPicture),
                   rd32(e + MenuElement::kKind), rd32(e + MenuElement::kPicture), rd32(e + MenuElement::kPicOption),
                   rd32(e + MenuElement::kAlign));
        if (rd32(e + MenuElement::kW) == 96 && rd32(e + MenuElement::kH) == 75) {
            // Two digits per byte plus the terminator; each snprintf's own terminator is
            // overwritten by the next pair.
            char hex[2 * MenuElement::kBytes + 1];
            for (uint32_t k = 0; k < MenuElement::kBytes; k++) std::snprintf(hex + 2 * k, 3, "%02X", rd8(e + k));
            mk_dbg("[MENU]   leaf %08X: %s\n", e, hex);
        }
    }
    for (int i = 0; i < s_nls[b]; i++) {
        const fe_list& l = s_ls[b][i];
        mk_dbg("[MENU]  list %08X at %d,%d: chosen %u, first %u, %u items, %u shown, font %u, flags %02X %02X\n",
               l.list, static_cast<int32_t>(l.x), static_cast<int32_t>(l.y), rd32(l.list + MenuList::kSelected),
               rd32(l.list + MenuList::kFirstVisible), rd32(l.list + MenuList::kCount),
               rd32(l.list + MenuList::kVisibleRows), rd32(l.list + MenuList::kFont),
               rd8(l.list + MenuList::kCursorShown), rd8(l.list + MenuList::kHighlight));
    }
    for (int i = 0; i < s_ntx[b]; i++) {
        const fe_text& t = s_tx[b][i];
        char text[41];
        guest_text(t.text, text, 40, true);
        mk_dbg("[MENU]  text r%06X xy %d,%d wh %d,%d col %08X %s\n", t.caller, static_cast<int32_t>(t.x),
               static_cast<int32_t>(t.y), static_cast<int32_t>(t.w), static_cast<int32_t>(t.h), t.colour, text);
    }
}

void pressed_through(uint32_t screen) {
    if (!s_net_item || screen != kScreenOptions) return;
    const int item = s_net_item;
    // Cleared before the checks below, so an item pressed while another page is already requested
    // or opening is dropped, not kept for later.
    s_net_item = 0;
    if (mk_coop_screen_req || mk_vs_screen_req || s_coop_opening) return;
    // Versus raises this flag as well; mk_vs_menu_on is what tells the two apart.
    mk_coop_menu_on = 1;
    mk_vs_menu_on = item == 5 ? 1 : 0;
    (item == 5 ? mk_vs_screen_req : mk_coop_screen_req) = 1;
    mk_dbg("[MENU] %s pressed through to the game: opened as its menu (Options)\n", item == 5 ? "Versus" : "Co-op");
}

const char* go_name(int go) { return go == kGoLoad ? "Load Game" : "New Game"; }

// Carries mk_coop_menu_go through the game's menu over many ticks: raise the cover, steer a leave
// in progress or press Start on the list, repeat a press that had no effect, confirm the
// difficulty for New Game, then lower the cover. Each step waits for s_phase to be 0 before it
// presses.
void carry(uint64_t now, uint32_t screen) {
    const int go = mk_coop_menu_go;
    const uint32_t state = rd32(kMmState);
    const uint32_t leave = rd32(kMmLeave);
    const bool no_fade = on("MK_MM_NOFADEGO");
    const bool on_list = screen == kScreenMenu && state == kMmList;
    if (go && !mk_coop_cover) {
        mk_coop_cover = 1;
        s_cover_t = stamp(now);
        // Only New Game gets its difficulty row confirmed below; Load Game must not have one
        // pressed for it.
        s_diff_on = go == kGoNew ? 1 : 0;
    }
    // The menu is already leaving on a press and its timer has run past the end, so rewriting the
    // item redirects that departure and no new press is made. Load Game also needs the next screen
    // written.
    if (go && on_list && leave == 3 && rdf(kMmTimer) > rdf(kMmTimerEnd) && !s_phase && !no_fade) {
        wr32(kMmItem, static_cast<uint32_t>(go - 1));
        if (go == kGoLoad) wr32(kMmNext, kScreenLoad);
        mk_coop_menu_on = 1;
        s_coop_keep = s_go_retry = 0;
        mk_dbg("[MENU] the Co-op menu's %s: the main menu already leaving on a press, steered to it\n", go_name(go));
        mk_coop_menu_go = 0;
        s_seen = s_t_diff = 0;
    } else if (go && on_list && !mk_opt_up() && (leave == 2 || no_fade)) {
        if (!s_seen) s_seen = stamp(now);
        // The list must have been ready for 401 ms without a break: any tick that fails the
        // conditions goes to the else below and restarts the count.
        if (since(s_seen, now, 401) && !s_phase) {
            wr32(kMmItem, static_cast<uint32_t>(go - 1));
            s_coop_keep = 1;
            press(kStart);
            mk_dbg("[MENU] the Co-op menu's %s: pressed on the main menu\n", go_name(go));
            // Handing the choice over here and clearing mk_coop_menu_go keeps the branch above
            // from pressing again on the next tick; repeats are then paced by s_go_t.
            s_go_retry = go;
            s_go_t = stamp(now);
            s_go_tries = 0;
            mk_coop_menu_go = 0;
            s_seen = s_t_diff = 0;
        }
    } else {
        s_seen = 0;
    }
    if (s_go_retry) {
        // Leaving the list means the press took effect. The 12001 ms run from the latest press,
        // because each repeat renews s_go_t.
        if (!on_list || since(s_go_t, now, 12001)) {
            // Until this is 0, open_retry() keeps its hands off the menu.
            s_go_retry = 0;
        } else if (leave == 2 && !s_phase && s_go_tries < 6 && since(s_go_t, now, 1501)) {
            // Leave still at 2 after 1501 ms means the press did nothing. The item is written
            // again because the selection may have moved meanwhile. At most six repeats are made.
            wr32(kMmItem, static_cast<uint32_t>(s_go_retry - 1));
            s_coop_keep = 1;
            press(kStart);
            s_go_tries++;
            s_go_t = stamp(now);
            mk_dbg("[MENU] the Co-op menu's %s: pressed again (%d)\n", go_name(s_go_retry), s_go_tries);
        }
    }
    // Waits until the choice has been pressed and the row is up, and stops once the next screen is
    // play, so a confirmed difficulty is not pressed twice.
    if (s_diff_on && screen == kScreenMenu && !mk_coop_menu_go && state == kMmDifficultyRow &&
        rd32(kMmNext) != kScreenPlay && !s_phase) {
        if (!s_t_diff) {
            // The first tick on the row only starts the wait; the press comes 701 ms later and
            // repeats at that pace while the row stays.
            s_t_diff = stamp(now);
        } else if (since(s_t_diff, now, 701)) {
            const uint8_t difficulty = rd8(kDifficultyByte);
            // The row is given 0 to 2 only, so a stored byte of 3 or more is entered as 2.
            wr32(kMmDifficulty, difficulty > 2 ? 2u : difficulty);
            press(kStart);
            s_t_diff = stamp(now);
            mk_dbg("[MENU] the Co-op menu's New Game: difficulty %d confirmed\n", mk_coop_setting(kDifficulty));
        }
    }
    // The time limit keeps the cover from staying up for good when the game reaches neither
    // screen.
    if (mk_coop_cover && (screen == kScreenLoad || screen == kScreenPlay || since(s_cover_t, now, 15001))) {
        mk_coop_cover = 0;
        s_diff_on = 0;
        mk_dbg("[COOPMENU] cover off (screen %u)\n", screen);
    }
}

// s_coop_opening marks a Co-op or Versus item pressed whose page is still to open. It is dropped,
// with nothing undone, once the menu is left or a choice or versus start is under way.
void open_retry(uint64_t now, uint32_t screen) {
    if (screen != kScreenMenu || mk_coop_menu_go || mk_coop_cover || s_go_retry || mk_vs_start_pending) {
        s_coop_opening = 0;
        return;
    }
    // The undo needs the menu still on its list 1201 ms after the press; sooner, the page may yet
    // open.
    if (!s_coop_opening || rd32(kMmState) != kMmList || s_phase || on("MK_NO_OPENRETRY") ||
        now < s_open_t + 1201)
        return;
    s_coop_opening = 0;
    mk_coop_screen_req = mk_vs_screen_req = 0;
    mk_coop_menu_on = 0;
    mk_vs_menu_on = 0;
    // The selection is put back on the item the player chose only if it still stands on 2; if it
    // has moved elsewhere it is left there.
    if (rd32(kMmItem) == 2) wr32(kMmItem, static_cast<uint32_t>(s_open_item));
    mk_dbg("[MENU] %s: the menu stayed, the choice undone\n", s_open_item == 5 ? "Versus" : "Co-op");
}

// MK_SELDIFF: the character select's object watched word by word.
void select_diff(uint64_t now) {
    if (!on("MK_SELDIFF")) return;
    const uint32_t obj = mk_select_obj;
    constexpr uint32_t kBytes = sizeof s_sel_copy;
    // The object counts only if noted within the last 299 ms, so a stale pointer is not followed.
    // Its first and last bytes must both be readable before the 1152 bytes are walked.
    if (obj < 0x10000 || !mk_select_obj_t || now > mk_select_obj_t + 299 || !fixes::readable(obj) ||
        !fixes::readable(obj + kBytes - 1))
        return;
    // A new object only fills the copy; comparing it with another object's bytes would log
    // meaningless changes.
    if (obj != s_sel_obj) {
        s_sel_obj = obj;
        vavodo_copy_out(s_sel_copy, obj, kBytes);
        mk_dbg("[SELDIFF] object %08X\n", obj);
        return;
    }
    for (uint32_t at = 0; at < kBytes; at += 4) {
        uint32_t was;
        std::memcpy(&was, s_sel_copy + at, 4);
        const uint32_t word = rd32(obj + at);
        if (word == was) continue;
        std::memcpy(s_sel_copy + at, &word, 4);
        // These two words are kept current in the copy but left out of the log.
        if (at == 0x228 || at == 0x22C) continue;
        mk_dbg("[SELDIFF] t %lu +%03X %08X -> %08X\n", static_cast<unsigned long>(now), at, was, word);
    }
}

bool paused_in_play(uint32_t screen) {
    if (screen != kScreenPlay && screen != kScreenPlayOther) return false;
    const uint32_t obj = rd32(kScreenObject);
    // The object pointer is bounded to the 64 MB of guest memory and its pause byte tested before
    // it is read, as the word may not hold a usable object yet.
    return obj >= 0x10000 && obj <= 0x3FFFFFF && fixes::readable(obj + kPauseByte) && rd8(obj + kPauseByte) != 0;
}

}  // namespace

int mk_game_paused_now() { return paused_in_play(screen_id()) ? 1 : 0; }

// Narrower than mk_game_paused_now: only kScreenPlay counts, not the other play screen.
int vs_paused_now() {
    return !mk_net_on() && mk_vs_on() && screen_id() == kScreenPlay && mk_game_paused_now() ? 1 : 0;
}

// Leaves versus out although co-op may be active with it, so the teleport note and the restart
// note cannot both be wanted.
int coop_paused_now() {
    return !mk_net_on() && mk_coop_active() && !mk_vs_on() && screen_id() == kScreenPlay && mk_game_paused_now() &&
                   !on("MK_COOP_NOTELEKEY")
               ? 1
               : 0;
}

// The order matters: the first tick is stamped before shots() measures from it, menu_log() reads
// the capture before fe_capture_flip() switches buffers, and carry() runs before open_retry(),
// which must see the cover and retry state of this tick.
void mk_menus_tick() {
    const uint64_t now = mk_tick_ms();
    if (!s_first_tick) s_first_tick = stamp(now);
    const uint32_t screen = screen_id();
    banners(now);
    test_switches(now);
    // Installed only when no filter is set, so one already in place is kept.
    if (!xbox_pad_filter) xbox_pad_filter = pad_filter_all;
    prologue_skip(screen);
    level_names(screen);
    shots(now, screen);
    menu_log(now, screen);
    fe_capture_flip();
    pointer_frame();
    mk_opt_tick();
    coop_select_tick();
    pressed_through(screen);
    carry(now, screen);
    open_retry(now, screen);
    select_diff(now);
}

// pad_filter runs first and for every port; what follows applies to ports 0 to 3. The test press
// is added before the hold-back checks, so it is filtered like a real one.
void pad_filter_all(uint32_t port, xbox_pad_state* state) {
    pad_filter(port, state);
    if (port > 3) return;
    const uint64_t now = mk_tick_ms();
    if (!s_first_pad) s_first_pad = stamp(now);
    if (const char* at = mk_getenv("MK_TESTBACKAT"); at && port == 0) {
        const uint64_t t = std::strtoull(at, nullptr, 10);
        const uint64_t e = now - s_first_pad;
        // Three presses 3000 ms apart, each just under 300 ms: a value of 10000 holds Back from
        // 10001 to 10299, 13001 to 13299 and 16001 to 16299 ms after the first pad read.
        for (uint64_t k = 0; k < 3; k++)
            if (e > t + 3000 * k && e < t + 3000 * k + 300) state->buttons |= kBack;
    }
    if ((state->buttons & kBack) && !on("MK_SCENEBACKSKIP") && mk_cine_active()) {
        state->buttons &= static_cast<uint16_t>(~kBack);
        if (!s_back_log_t || now >= s_back_log_t + 2001) {
            s_back_log_t = stamp(now);
            mk_dbg("[SCENE] Back in a cutscene: held back (port %lu)\n", static_cast<unsigned long>(port));
        }
    }
    // Start and Back are both held back in a co-op scene; with MK_SCENEBACK set, Back gets past
    // this step.
    const uint16_t held = on("MK_SCENEBACK") ? kStart : static_cast<uint16_t>(kStart | kBack);
    // A paused game is exempt, so Start still reaches the pause menu.
    if ((state->buttons & held) && mk_coop_active() && !mk_vs_on() && mk_in_scene() && !mk_game_paused_now() &&
        !on("MK_SCENESTART")) {
        state->buttons &= static_cast<uint16_t>(~held);
        if (!s_start_log_t || now >= s_start_log_t + 2001) {
            s_start_log_t = stamp(now);
            mk_dbg("[COOP] Start in a scene: held back (port %lu)\n", static_cast<unsigned long>(port));
        }
    }
}

// The shot list and the select copy need no clearing: s_nshots at -1 forces a new parse, and
// s_sel_obj at 0 makes the next object refill the copy.
void menus_tick_reset_for_tests() {
    mk_coop_cover = 0;
    s_online_note = s_restart_note = 0;
    s_coop_tele_shown = -1;
    s_cover_t = s_seen = s_t_diff = s_go_t = 0;
    s_diff_on = s_go_retry = s_go_tries = s_prologue_logged = 0;
    s_first_pad = s_back_log_t = s_start_log_t = 0;
    s_first_tick = s_play_t = s_pos_t = s_menulog_t = 0;
    s_tp_seen = s_tp_dump_t = 0;
    s_tp_done = s_tp_dumps = 0;
    s_scr_sig = s_mmsel = s_level_seen = 0xFFFFFFFFu;
    s_levels_listed = 0;
    s_nshots = -1;
    s_sel_obj = 0;
    // Only this file's own filter is taken out; one set by others stays.
    if (xbox_pad_filter == pad_filter_all) xbox_pad_filter = nullptr;
}
