#include "mods/net/online_flow.h"

#include <cstdio>
#include <cstring>

#include "mods/coop/coop_state.h"
#include "mods/menus/coop_settings.h"
#include "mods/net/lobby.h"
#include "mods/net/lockstep.h"
#include "mods/net/net_connection.h"
#include "mods/net/net_packets.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/relaunch.h"
#include "mods/net/save_handoff.h"
#include "runtime/clock.h"
#include "runtime/env.h"

namespace {

constexpr int kPresent = 8, kHostSave = 22;
constexpr uint32_t kScreenMap = 1, kScreenMenu = 4, kScreenPlay = 6;
constexpr uint32_t kWelcomeEveryMs = 251, kStartRepeatMs = 1200;
constexpr int kPumpsPerPass = 20;
constexpr uint32_t kPumpSleepMs = 5;

uint32_t now_ms() { return static_cast<uint32_t>(mk_tick_ms()); }

void welcome_joiners(net_state& n) {
    for (int slot = 1; slot < kNetPlayers; slot++) {
        const net_packet w = net_build_welcome(n, slot);
        net_send_to(slot, w.bytes, w.length);  // absent slots send nothing
    }
}

void pump_a_pass(net_state& n) {
    for (int i = 0; i < kPumpsPerPass; i++) {
        net_pump();
        n.game.sleep(kPumpSleepMs);
    }
}

uint8_t presence_bits(const net_state& n) {
    uint8_t bits = 1;
    for (int slot = 1; slot < kNetPlayers; slot++)
        if (net_present(n, slot)) bits = static_cast<uint8_t>(bits | (1u << slot));
    return bits;
}

// The co-op host at the map: the others wait in the lobby for the mission.
void begin_map_flow(net_state& n) {
    n.s_map_flow = 1;
    n.s_settings.b[kHostSave] = 1;
    for (int slot = 0; slot < kNetPlayers; slot++) n.s_lb_saveok[slot] = 0;
    n.s_save_ok = 0;
    std::memset(n.s_save_have, 0, sizeof(n.s_save_have));
    mk_dbg("[NET] at the map: the host chooses the next mission\n");
    note("ONLINE: choose the next mission -- the others are waiting", "");
}

// Player 2's to 4's picks of the co-op character select, by skin name.
void take_picks() {
    const char* picks[3] = {mk_coop_p2_selected, mk_coop_px_selected[0], mk_coop_px_selected[1]};
    for (int i = 0; i < 3; i++) {
        const int hero = net_hero_by_skin(picks[i], 32);
        if (hero < 0) continue;
        settings_hero(i + 1) = static_cast<uint8_t>(hero);
        mk_dbg("[NET] player %d: %s (the host's pick)\n", i + 2, s_heroes[hero].name);
    }
}

// Back to the Online menu, connected. The host goes only once the last
// steps' records had their time, whatever its screen by then: a relaunch
// would stop them, and a joiner that lost one of them would wait in its
// last step and then take the host for gone, not come back with it.
void back_to_the_online_menu(net_state& n) {
    if (net_host_sends_last_steps(n)) {
        n.s_menu_due = 1;
        return;
    }
    n.s_menu_due = 0;
    net_relaunch(kNetRelaunchMenu);
}

}  // namespace

void mk_net_game_over_tick_() {
    net_state& n = net_live();
    if (n.s_lobby || n.s_role == 0 || n.s_entry == 0) return;
    const uint32_t now = now_ms();
    if (n.s_role == 1 && now - n.s_oop_welcome_t >= kWelcomeEveryMs) {
        n.s_oop_welcome_t = now;
        welcome_joiners(n);
    }
    if (n.s_menu_due) {
        back_to_the_online_menu(n);
        return;
    }
    // Steps played only off the play screen (the start screen, before its
    // hand-over to the main menu) played no level: the game's own screens
    // go on to one, and the online game with them.
    if (!n.s_played) return;
    const uint32_t screen = n.game.screen();
    const bool coop = n.s_settings.b[0] == 0;
    if (n.s_role == 1 && coop && (screen == kScreenMap || n.s_map_flow)) {
        if (!n.s_map_flow) begin_map_flow(n);
        if (screen == kScreenMenu) {
            back_to_the_online_menu(n);
        } else if (screen == kScreenPlay) {
            n.s_map_flow = 0;
            mk_dbg("[NET] the host's mission chosen: to every player\n");
            flow_go();
        }
        return;
    }
    if (n.s_role == 2 && coop && screen == kScreenMap) {
        n.s_settings.b[kHostSave] = 1;  // it waits in the lobby for the host's save and mission
        net_relaunch(kNetRelaunchMenu);
        return;
    }
    if (screen == kScreenMenu || screen == kScreenMap) back_to_the_online_menu(n);
}

void flow_go() {
    net_state& n = net_live();
    const uint32_t level = n.game.level_now();
    settings_level() = static_cast<uint8_t>(level < kNetLevels ? level : 1);
    const char* key = n.game.p1_key();
    std::snprintf(n.s_p1key, sizeof(n.s_p1key), "%s", key ? key : "");
    net_save_take_from_game();
    take_picks();
    // Player 1's hero goes to the joiners with the block: their relaunch
    // names the same hero as the host's.
    const int own = net_hero_by_skin(n.s_p1key, static_cast<int>(sizeof(n.s_p1key)));
    if (own >= 0) settings_hero(0) = static_cast<uint8_t>(own);
    for (int i = 0; i < kCoopSettings; i++) settings_coop(i) = static_cast<uint8_t>(mk_coop_setting(i));
    settings_put_damage_and_heroes();
    mk_dbg("[NET] the host's mission: %s, his hero %s -- the save to every player\n",
           net_level_row_at(settings_level()).name, n.s_p1key);
    n.game.banner("ONLINE: sending the save to the other players...", "");
    n.s_ban_until = 0;  // shown until the relaunch

    net_save_send_until_held(nullptr);  // after 120 s the game starts without them
    settings_raise_start();
    n.s_settings.b[kPresent] = presence_bits(n);
    const uint32_t start = now_ms();
    while (now_ms() - start < kStartRepeatMs) {
        welcome_joiners(n);
        pump_a_pass(n);
    }
    write_save_file();
    net_relaunch(kNetRelaunchGame);
}
