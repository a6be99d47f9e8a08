// The Online menu's buttons and typing; the lobby itself is netplay's.
#include "mods/menus/online_menu.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "input/keyboard.h"
#include "mods/menus/coop_settings.h"
#include "mods/menus/option_input.h"
#include "mods/menus/option_pages.h"
#include "mods/net/lobby.h"
#include "mods/net/net_state.h"
#include "runtime/clock.h"
#include "runtime/env.h"

uint64_t s_net_type_t;  // not per player

namespace {

enum lobby_state { kNoLobby = 0, kHosting = 1, kJoining = 2, kJoined = 3 };
constexpr int kAddressRow = 5, kPortRow = 6;
constexpr uint32_t kBackspace = 0x08, kDelete = 0x2E;
constexpr uint64_t kRepeatAfterMs = 400, kRepeatEveryMs = 60;
// The host's start asks for the save and the mission of a co-op game.
constexpr int kStartCoopFlow = 2;
// The co-op settings the hand-over to the Co-op menu sets.
constexpr int kTeleport = 3, kP2Bot = 4, kPlayers = 7, kP3Bot = 9, kP4Bot = 10;

struct typing {
    uint8_t was[256];   // down at the last look
    uint64_t rep_t;     // the last repeat of a deletion
    int lrow = -99;     // the row last logged
};
typing s_typing;  // not per player

// The character key `code` types on `row` (8 a deletion), 0 none.
char typed_char(uint32_t code, int row) {
    if (code == kBackspace || code == kDelete) return 8;
    if (code >= 0x30 && code <= 0x39) return static_cast<char>('0' + (code - 0x30));
    if (code >= 0x60 && code <= 0x69) return static_cast<char>('0' + (code - 0x60));  // the keypad
    if (row != kAddressRow) return 0;
    if (code >= 0x41 && code <= 0x5A) return static_cast<char>('a' + (code - 0x41));
    if (code == 0x6E || code == 0xBE) return '.';  // the keypad's point, the period key
    if (code == 0xBD) return '-';
    return 0;
}

void type(int row, uint32_t code, char c) {
    if (row == kAddressRow)
        mk_net_lobby_type(c);
    else
        mk_net_lobby_type_port(c);
    if (mk_getenv("MK_NET_TYPELOG"))
        mk_dbg("[NETTYPE] row %d key %02X -> '%c'\n", row, code, c == 8 ? '<' : c);
}

// The host goes on to choose the save and the mission: the Co-op menu with
// the online game's players, every player a person.
void to_coop_menu() {
    s_netmenu = s_vsmenu = 0;
    s_page = kPageMenu;
    s_sel = s_cm_rtop = 0;
    mk_coop_menu_on = 1;
    const int players = mk_net_players();
    mk_coop_setting_run(kPlayers, players - 2);
    for (int index : {kTeleport, kP2Bot, kP3Bot, kP4Bot}) mk_coop_setting_run(index, 0);
    mk_dbg("[NETMENU] the host goes on to the Co-op menu (%d players)\n", players);
}

}  // namespace

int net_nbuttons() { return mk_net_lobby_state() == kJoining ? 1 : 2; }

const char* net_top_label(int button) {
    if (button < 0 || button >= net_nbuttons()) return "";
    switch (mk_net_lobby_state()) {
    case kNoLobby: return button == 0 ? "Host Game" : "Join Game";
    case kHosting: return button == 0 ? "Start Game" : "Leave";
    case kJoined:
        if (button == 0) return mk_net_lobby_ready() ? "Not Ready" : "Ready";
        return "Leave";
    default: return "Leave";
    }
}

void net_top_action(int button) {
    mk_opt_select_sound();
    const int state = mk_net_lobby_state();
    if (state == kNoLobby) {
        if (button == 0)
            mk_net_lobby_host();
        else if (button == 1)
            mk_net_lobby_join();
    } else if (state == kHosting && button == 0) {
        if (mk_net_lobby_start() == kStartCoopFlow) {
            to_coop_menu();
            return;
        }
    } else if (state == kJoined && button == 0) {
        mk_net_lobby_toggle_ready();
    } else {
        mk_net_lobby_leave();
    }
    s_sel = 0;
}

void net_type_keys(int row) {
    typing& t = s_typing;
    if (row != t.lrow && mk_getenv("MK_NET_TYPELOG")) {
        mk_dbg("[NETTYPE] row %d\n", row);
        t.lrow = row;
    }
    if (row != kAddressRow && row != kPortRow) {
        // A key held while moving onto a typing row types only when pressed anew.
        std::memset(t.was, 1, sizeof t.was);
        return;
    }
    if (mk_net_lobby_state() != kNoLobby) return;
    const uint64_t now = mk_tick_ms();
    for (uint32_t code = 8; code < 256; code++) {
        const bool down = xbox_InputKeyDown(code) != 0;
        const bool was = t.was[code] != 0;
        t.was[code] = down ? 1 : 0;
        if (!down) continue;
        const char c = typed_char(code, row);
        if (!c) continue;
        if (!was) {
            type(row, code, c);
            s_net_type_t = t.rep_t = now;
        } else if (c == 8 && now - s_net_type_t >= kRepeatAfterMs &&
                   (t.rep_t == s_net_type_t || now - t.rep_t >= kRepeatEveryMs)) {
            // Deletions repeat while held.
            type(row, code, c);
            t.rep_t = now;
        }
    }
}

int mk_net_typing() {
    if (s_page != kPageMenu || !s_netmenu || mk_net_lobby_state() != kNoLobby) return -1;
    const int row = s_sel - net_nbuttons();
    return row == kAddressRow || row == kPortRow ? row : -1;
}

void online_menu_reset_for_tests() {
    s_typing = typing{};
    s_net_type_t = 0;
}
