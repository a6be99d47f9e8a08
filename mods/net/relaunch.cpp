#include "mods/net/relaunch.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "mods/menus/coop_settings.h"
#include "mods/net/lobby.h"
#include "mods/net/net_connection.h"
#include "platform/hostsync.h"
#include "platform/process.h"
#include "platform/system.h"

namespace {

constexpr int kHeroes = 4, kCoop = 10, kHostSave = 22, kDamageTaken = 23, kEnemyDamage = 24, kMatch = 26;
constexpr int kTrollMatch = 3, kFreeForAll = 2, kHalvard = 3, kFirstGuestHero = 4;
constexpr unsigned long kNotArmed = 1;  // the error number of an unarmed start

// The list being written. A value that does not fit is not passed on
// half: the variable is removed instead.
struct env_writer {
    net_env_list* out;

    net_env_change* next(const char* name) {
        if (out->count >= kNetEnvChanges || std::strlen(name) >= static_cast<size_t>(kNetEnvNameBytes)) return nullptr;
        net_env_change& c = out->items[out->count++];
        std::snprintf(c.name, sizeof(c.name), "%s", name);
        c.value[0] = 0;
        c.remove = 0;
        return &c;
    }
    void remove(const char* name) {
        if (net_env_change* c = next(name)) c->remove = 1;
    }
    void set(const char* name, const char* value) {
        if (std::strlen(value) >= static_cast<size_t>(kNetEnvValueBytes)) {
            mk_dbg("[NET] %s is too long to pass on -- removed\n", name);
            remove(name);
            return;
        }
        if (net_env_change* c = next(name)) std::snprintf(c->value, sizeof(c->value), "%s", value);
    }
    void setf(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char value[kNetEnvValueBytes];
        va_list args;
        va_start(args, format);
        std::vsnprintf(value, sizeof(value), format, args);
        va_end(args);
        set(name, value);
    }
    // A value when `source` holds one, else a removal.
    void set_or_remove(const char* name, const char* source) {
        if (source && source[0]) {
            set(name, source);
        } else {
            remove(name);
        }
    }
};

const char* skin(int hero) { return net_hero_row_at(hero).skin; }

// The game: the level, the heroes, the co-op and versus switches.
void game_variables(const net_state& n, env_writer& w, int players) {
    const uint8_t* b = n.s_settings.b;
    const int h = b[kHeroes] % kNetHeroes;
    const bool versus_byte = b[0] == 1, troll = versus_byte && b[kMatch] == kTrollMatch;
    const bool versus = versus_byte && b[kHostSave] == 0;
    const char* level = net_level_row_at(b[2]).code;
    const char* hero = skin(h % 3);
    if (versus) {
        hero = b[kMatch] == kTrollMatch || h >= kHalvard ? skin(kHalvard) : skin(h);
    } else if (b[kHostSave]) {
        // Player 1's hero from the hand-off: the host chose it; a joiner
        // has it in byte 4 of the hand-off's WELCOMEs.
        hero = n.s_role == 1 ? n.s_p1key : skin(h);
    }
    w.remove("MK_NET_POSTWAIT");
    w.setf("MK_TWEAKS", "SKIPMAINMENU=1;HERO=%s;LEVEL=%s", hero, level);
    if (versus && b[kMatch] == kTrollMatch) {
        w.set("MK_GUEST", "troll");
    } else if (versus && h >= kFirstGuestHero) {
        w.set("MK_GUEST", skin(h));
    } else {
        w.remove("MK_GUEST");
    }
    w.set_or_remove("MK_VS_TROLL", versus && b[kMatch] == kTrollMatch ? "1" : nullptr);
    w.set_or_remove("MK_NET_SAVE", b[kHostSave] && n.s_save_ok ? "online_save.bin" : nullptr);
    w.set("MK_COOP", "clone");
    w.set_or_remove("MK_VERSUS", versus_byte ? "1" : nullptr);
    w.set_or_remove("MK_VS_TDM", versus_byte && players == 4 && b[kMatch] != kFreeForAll ? "1" : nullptr);
    w.set_or_remove("MK_VS_FFA", versus_byte && players >= 3 && b[kMatch] == kFreeForAll ? "1" : nullptr);
    w.set_or_remove("MK_VS_FFAPLAYERS", versus_byte && players == 3 ? "3" : nullptr);
    w.set("MK_COOP_P2CHAR", troll ? "troll" : skin(b[kHeroes + 1]));
    w.set_or_remove("MK_COOP_P3CHAR", players >= 3 ? skin(b[kHeroes + 2]) : nullptr);
    w.set_or_remove("MK_COOP_P4CHAR", players == 4 ? skin(b[kHeroes + 3]) : nullptr);
    w.setf("MK_COOP_PLAYERS", "%d", players);
    if (b[kDamageTaken] != 0) {
        w.setf("MK_NET_DMGT", "%d", b[kDamageTaken] * 4);
        w.setf("MK_NET_DMGE", "%d", b[kEnemyDamage] * 4);
    }
    w.set("MK_HEROES", "2");
    w.remove("MK_FPS");
    for (int i = 0; i < kCoopSettings; i++) w.setf(mk_coop_setting_env(i), "%d", b[kCoop + i]);
    w.setf(mk_coop_setting_env(0), "%d", b[3] & 3);
    // Every player of an online game is a person, and nobody is teleported.
    for (const int i : {3, 4, 9, 10}) w.set(mk_coop_setting_env(i), "0");
}

// Back to the Online menu: nothing of a game is left.
void menu_variables(env_writer& w) {
    for (const char* name : {"MK_TWEAKS", "MK_COOP", "MK_VERSUS", "MK_COOP_P2CHAR", "MK_COOP_P3CHAR", "MK_COOP_P4CHAR",
                             "MK_COOP_PLAYERS", "MK_VS_TDM", "MK_NET_DMGT", "MK_NET_DMGE", "MK_HEROES", "MK_FPS",
                             "MK_VS_FFA", "MK_VS_FFAPLAYERS", "MK_GUEST", "MK_VS_TROLL"})
        w.remove(name);
    w.set("MK_HEROES", "2");
    w.remove("MK_NET_SAVE");
    for (int i = 0; i < kCoopSettings; i++) w.remove(mk_coop_setting_env(i));
}

}  // namespace

const char kNetLevelRunningNote[] = "ONLINE: the host's level cannot be rejoined -- come back once it is over";

const char* net_relaunch_mode_text(int mode) {
    return mode == kNetRelaunchGame ? "into the online game" : "back to the Online menu";
}

void net_relaunch_env(const net_state& n, int mode, net_env_list* out, const char* (*get)(const char*)) {
    out->count = 0;
    env_writer w{out};
    auto env = [get](const char* name) -> const char* { return get ? get(name) : nullptr; };
    const uint8_t* b = n.s_settings.b;
    // A player count outside 2 to 4 counts as 2 (the block is carried as it is).
    const int players = b[1] >= 2 && b[1] <= kNetPlayers ? b[1] : 2;
    const bool game = mode == kNetRelaunchGame;

    char hex[2 * sizeof(n.s_settings.b) + 1];
    for (size_t i = 0; i < sizeof(n.s_settings.b); i++) std::snprintf(hex + 2 * i, 3, "%02X", b[i]);
    w.set("MK_NET_SETTINGS", hex);
    // A joiner never welcomed has no slot yet: it passes on the one it asks for.
    w.setf("MK_NET_ME", "%d", n.s_role == 2 && !n.s_welcomed ? n.s_want_slot : n.s_me);
    w.setf("MK_NET_PLAYERS", "%d", players);
    w.setf("MK_NET_SEED", "%u", n.s_seed);
    w.setf("MK_NET_HERO", "%d", n.s_my_hero);
    w.set("MK_SKIPMOVIES", "1");
    // A chain of scripted pads for automatic tests moves one place.
    w.set_or_remove("VAVODO_PAD_SCRIPT", env("MK_NET_NEXTSCRIPT"));
    w.set_or_remove("MK_NET_NEXTSCRIPT", env("MK_NET_NEXTSCRIPT2"));

    char connection[200];
    if (n.s_role == 1) {
        std::snprintf(connection, sizeof(connection), "host:%d", n.s_port);
    } else {
        std::snprintf(connection, sizeof(connection), "join:%s:%d", n.s_host_addr, n.s_port);
    }
    if (game) {
        w.set("MK_NET", connection);
        w.remove("MK_NET_LOBBY");
    } else {
        w.set("MK_NET_LOBBY", connection);
        w.remove("MK_NET");
    }
    if (mode == kNetRelaunchHostLeft) {
        w.set("MK_NET_LOBBY", "off");
        w.set("MK_NET_NOTE", "ONLINE: the host left the game");
    } else if (mode == kNetRelaunchHeroesOn) {
        w.set("MK_NET_LOBBY", "off");
        w.set("MK_NET_NOTE", "ONLINE: the Extra heroes mod is on (unlocked for testing)");
    } else if (mode == kNetRelaunchLevelRunning) {
        w.set("MK_NET_NOTE", kNetLevelRunningNote);
    } else {
        w.remove("MK_NET_NOTE");
    }
    if (game) {
        game_variables(n, w, players);
    } else {
        menu_variables(w);
    }
}

const char* net_env_value(const net_env_list& list, const char* name, bool* removed) {
    for (int i = list.count - 1; i >= 0; i--) {
        const net_env_change& c = list.items[i];
        if (std::strcmp(c.name, name) != 0) continue;
        if (removed) *removed = c.remove != 0;
        return c.value;
    }
    if (removed) *removed = false;
    return nullptr;
}

namespace {

std::atomic<bool> s_armed{false};  // not per player: one program

}  // namespace

void net_relaunch_arm() { s_armed.store(true); }
void net_relaunch_disarm_for_tests() { s_armed.store(false); }

void net_game_relaunch(int) {
    net_state& n = net_live();
    if (!s_armed.load()) {
        mk_dbg("[NET] this program does not start itself again\n");
        n.s_relaunch_error = kNotArmed;
        return;
    }
    const net_env_list& list = n.s_relaunch_env;
    for (int i = 0; i < list.count; i++)
        plat_env_set(list.items[i].name, list.items[i].remove ? nullptr : list.items[i].value);
    unsigned long error = 0;
    if (plat_process_restart_self(&error)) plat_exit_now(0);
    n.s_relaunch_error = error;
}

namespace {

void close_socket(net_state& n) {
    const plat_udp socket = net_sock(n);
    net_sock_set(n, kPlatUdpClosed);
    if (socket != kPlatUdpClosed) plat_udp_close(socket);
}

// The socket is closed: the online game is over in this process. Without a
// role the step stops, the pad source and the overlay are the local ones.
void leave_after_failure(net_state& n) {
    n.s_role = 0;
    n.s_welcomed = 0;
    n.s_active = 0;
    n.s_cur_ok = 0;
    n.s_map_flow = 0;
    for (int slot = 0; slot < kNetPlayers; slot++) net_present_set(n, slot, 0);
    n.game.offline();
    note("ONLINE: could not start the game again", "");
}

}  // namespace

void net_relaunch(int mode) {
    net_state& n = net_live();
    net_relaunch_env(n, mode, &n.s_relaunch_env);
    // Only this process forgets the host's-save flow: the block exported
    // keeps it.
    if (mode != kNetRelaunchGame) n.s_settings.b[kHostSave] = 0;
    mk_dbg("[NET] starting the game again: %s\n", net_relaunch_mode_text(mode));
    close_socket(n);  // no BYE leaves this process
    hs_yield();
    n.s_relaunch_error = 0;
    n.game.relaunch(mode);
    mk_dbg("[NET] could not start the game again (%lu)\n", n.s_relaunch_error);
    leave_after_failure(n);
}

void mk_net_relaunch_vote(int result) { net_relaunch(result == 1 ? kNetRelaunchGame : kNetRelaunchMenu); }
