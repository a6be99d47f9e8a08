// The online lobby behind the Online page: the settings block the host owns
// (read and written by name), the mission and hero tables, the page's rows,
// typing into the address and the port (kept in online.ini), hosting,
// joining, leaving, Ready, the host's Start, the status text and the lobby's
// heartbeat. Game thread only.
#pragma once
#include <cstdint>

#include "mods/net/net_state.h"

struct net_level_row {
    const char* code;
    const char* name;
};
struct net_hero_row {
    const char* skin;
    const char* name;
};
constexpr int kNetLevels = 14, kNetHeroes = 13;
extern const net_level_row s_levels[kNetLevels];
extern const net_hero_row s_heroes[kNetHeroes];
// Rows by any index (taken modulo the table's size).
const net_level_row& net_level_row_at(int index);
const net_hero_row& net_hero_row_at(int index);
// The index of skin name `skin` (at most `length` bytes compared), or -1.
int net_hero_by_skin(const char* skin, int length);

// The settings block of the bound record, byte by byte.
uint8_t& settings_mode();        // 0 co-op, 1 versus
uint8_t& settings_players();     // 2 to 4; 0 not set yet (carried as it came)
uint8_t& settings_level();       // index into s_levels
uint8_t& settings_difficulty();  // low two bits
uint8_t& settings_hero(int slot);  // slots 0 to 3
uint8_t& settings_present();     // bit k: slot k present
uint8_t& settings_start();       // the start counter, 1 to 255 once raised
uint8_t& settings_coop(int index);  // the 11 co-op settings
uint8_t& settings_ready();       // bit k: slot k ready
uint8_t& settings_host_save();   // the host's-save flow
uint8_t& settings_damage_taken();
uint8_t& settings_enemy_damage();
uint8_t& settings_extra_heroes();
uint8_t& settings_match();       // 0 deathmatch, 1 team, 2 free-for-all, 3 troll battle
// Byte 1 as a count of players: outside 2 to 4 it counts as 2.
int settings_player_count();
// The start counter raised: 1 to 255, then 1 again.
void settings_raise_start();
// Bytes 23 and 24 from the overlay's damage items, 25 from the extra heroes.
void settings_put_damage_and_heroes();

int mk_net_lobby_state();     // 0 not connected, 1 host, 2 joiner not welcomed, 3 joiner welcomed
int mk_net_lobby_ready();     // this joiner's Ready flag
int mk_net_joiner_waiting();  // a welcomed co-op joiner waits for the host's save
int mk_net_coop_flow();       // the host in the lobby chooses the save and the mission
int mk_net_lobby_page_wanted();  // the one-shot request to open the Online page
void mk_net_lobby_host();
void mk_net_lobby_join();
void mk_net_lobby_leave();
void mk_net_lobby_toggle_ready();
int mk_net_lobby_start();  // 2 co-op hand-over, 1 the relaunch failed, 0 refused
const char* mk_net_lobby_label(int row);
void mk_net_lobby_value(int row, char* buffer, int size);
int mk_net_lobby_change(int row, int delta);  // 1 changed, 0 refused
void mk_net_lobby_status(char* buffer, int size);
void mk_net_lobby_type(int character);  // code 8 deletes one
void mk_net_lobby_type_port(int character);
void mk_net_heroes_check();

// This machine's IPv4 address as the default route sees it ("" when unknown),
// looked up again when empty or 10001 ms old.
const char* lb_my_ip();
