/*
 * Runs the Online menu's lobby for the host and for a joiner. The menu reads and changes rows that
 * live as bytes in the settings block of net_live(), and hosting or joining sets the role that
 * decides which tick runs. The host's tick gathers heroes, presence and ready flags into those
 * bytes and sends welcomes; the joiner's tick repeats its hello or lobby packet and watches the
 * start number. A changed start number makes the joiner relaunch into the game, in co-op only
 * after the host's save has arrived. Leaving closes the socket and clears the meeting's state.
 */
#include "mods/net/lobby.h"

#include <cstdio>
#include <cstring>

#include "input/gfx_settings.h"
#include "input/pad_state.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/coop_settings.h"
#include "mods/net/net_connection.h"
#include "mods/net/net_packets.h"
#include "mods/net/net_plug_ins.h"
#include "platform/settings_files.h"
#include "platform/system.h"
#include "platform/udp.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"

// The settings carry an arena as its position in this table, so the order is part of what the
// machines agree on. kTrollArenaA and kTrollArenaB also point at positions 3 and 4.
const net_level_row s_levels[kNetLevels] = {
    {"00HALV1", "Prologue: Mount Cinder"}, {"01CROW1", "Crowhill"},
    {"02GATE2", "Gates of Durnhall"},      {"04HOLLI1", "Hollik's Tomb"},
    {"13VARN1", "Varn Hollow"},            {"14THIC2", "Thicketmere Forest"},
    {"16HARRO2", "Plains of Harrowmark"},  {"16HARRO1", "Broadvale"},
    {"16HARRO3", "Road to Cragsgate"},     {"17TOP1", "The Sunken Wall"},
    {"18HOLE1", "The Breached Wall"},      {"20YARD1", "Bellkeep Courtyard"},
    {"21OBSI1", "Obsidan"},                {"21OBSI2", "Obsidan Summit"},
};

// Heroes travel as positions too. host_tick accepts 0 to 12 from a joiner, which has to follow
// this table's length.
const net_hero_row s_heroes[kNetHeroes] = {
    {"caldrin", "Caldrin"}, {"ithvane", "Ithvane"}, {"borrik", "Borrik"},         {"halvard", "Halvard"},
    {"tavrin", "Tavrin"},   {"mervald", "Mervald"}, {"pellin", "Pellin"},         {"grosk", "Grosk"},
    {"seradel", "Seradel"}, {"vaxarath", "Vaxarath"}, {"grak", "Berserker"},      {"grakcap", "Grak Captain"},
    {"corvath", "Corvath"},
};

namespace {

int modulo(int value, int size) {
    // The remainder takes the sign of the value in C++: -1 % 14 is -1, which becomes 13. Stepping
    // back from the first row thus reaches the last one.
    const int m = value % size;
    return m < 0 ? m + size : m;
}

}  // namespace

const net_level_row& net_level_row_at(int index) { return s_levels[modulo(index, kNetLevels)]; }
const net_hero_row& net_hero_row_at(int index) { return s_heroes[modulo(index, kNetHeroes)]; }

// Finds the hero whose skin name fills the field exactly or is followed by a zero byte in it.
// Returns -1 for a null or empty name and for an unknown one.
int net_hero_by_skin(const char* skin, int length) {
    if (!skin || length <= 0 || !skin[0]) return -1;
    for (int i = 0; i < kNetHeroes; i++) {
        const size_t own = std::strlen(s_heroes[i].skin);
        // A full field holds no terminator: the name must fill it exactly.
        if (own > static_cast<size_t>(length)) continue;
        if (std::memcmp(skin, s_heroes[i].skin, own) != 0) continue;
        // Keeps a name from matching as the mere start of a longer one: "grakcap" agrees with
        // "grak" for four characters, but the next is 'c', so the search goes on to the row
        // "grakcap".
        if (own == static_cast<size_t>(length) || skin[own] == 0) return i;
    }
    return -1;
}

namespace {

// A reference into the live record, so writing through the settings_ functions changes the
// settings at once. The index isn't checked here; the functions that take a slot or an index wrap
// it first.
uint8_t& byte_at(int index) { return net_live().s_settings.b[index]; }

constexpr int kPlayers = 1, kHeroes = 4, kPresent = 8, kStart = 9, kCoop = 10, kReady = 21, kHostSave = 22;
constexpr int kDamageTaken = 23, kEnemyDamage = 24, kExtraHeroes = 25, kMatch = 26;
constexpr int kTrollMatch = 3, kTrollArenaA = 3, kTrollArenaB = 4;
constexpr int kDefaultPort = 27960, kAddressChars = 159;
constexpr uint32_t kLostMs = 8001, kHostWelcomeMs = 251, kJoinerHelloMs = 301, kIpCacheMs = 10001;
constexpr uint32_t kStartRepeatMs = 1200;
constexpr int kBackspace = 8;

}  // namespace

uint8_t& settings_mode() { return byte_at(0); }
uint8_t& settings_players() { return byte_at(kPlayers); }
uint8_t& settings_level() { return byte_at(2); }
uint8_t& settings_difficulty() { return byte_at(3); }
uint8_t& settings_hero(int slot) { return byte_at(kHeroes + modulo(slot, kNetPlayers)); }
uint8_t& settings_present() { return byte_at(kPresent); }
uint8_t& settings_start() { return byte_at(kStart); }
// The eleven co-op settings fill bytes 10 to 20. Without the wrap an index of 11 would reach the
// ready byte, 21; with it, 11 means the first setting again.
uint8_t& settings_coop(int index) { return byte_at(kCoop + modulo(index, 11)); }
uint8_t& settings_ready() { return byte_at(kReady); }
uint8_t& settings_host_save() { return byte_at(kHostSave); }
uint8_t& settings_damage_taken() { return byte_at(kDamageTaken); }
uint8_t& settings_enemy_damage() { return byte_at(kEnemyDamage); }
uint8_t& settings_extra_heroes() { return byte_at(kExtraHeroes); }
uint8_t& settings_match() { return byte_at(kMatch); }

// A byte outside 2 to kNetPlayers, such as the 0 of settings not filled yet, counts as two
// players.
int settings_player_count() {
    const int p = settings_players();
    return p >= 2 && p <= kNetPlayers ? p : 2;
}

// Steps through 1 to 255 and never gives 0: 0 becomes 1, 254 becomes 255, and 255 becomes 1. Each
// raise differs from the number before it, and that difference is what joiner_tick looks for.
void settings_raise_start() { settings_start() = static_cast<uint8_t>(settings_start() % 255 + 1); }

namespace {

// An overlay damage item as percent / 4: 25 (100 percent) when missing or out of range.
uint8_t damage_quarter(const char* key) {
    const int row = xbox_GfxFind(key);
    const float v = row >= 0 ? xbox_GfxGetF(row) : 100.0f;
    // The upper bound keeps the quarter at 249 or less, so it fits a byte. Fractions are cut off:
    // 150 percent becomes 37.
    if (v > 0.0f && v < 1000.0f) return static_cast<uint8_t>(static_cast<int>(v * 0.25f));
    return 25;
}

}  // namespace

void settings_put_damage_and_heroes() {
    settings_damage_taken() = damage_quarter("damage_taken");
    settings_enemy_damage() = damage_quarter("enemy_damage");
    settings_extra_heroes() = mk_heroes_on() ? 1 : 0;
}

namespace {

const char* const kDifficulty[4] = {"Easy", "Normal", "Expert", "Impossible"};
const char* const kPresets[4] = {"127.0.0.1", "192.168.1.", "192.168.0.", "10.0.0."};

bool four_players_on() { return mk_getenv("MK_NET_4P") != nullptr; }
bool versus(const net_state& n) { return n.s_settings.b[0] == 1; }
bool troll_battle(const net_state& n) { return versus(n) && n.s_settings.b[kMatch] == kTrollMatch; }
uint32_t now_ms() { return static_cast<uint32_t>(mk_tick_ms()); }

// The limits of games without MK_NET_4P, then the first use's defaults.
void prepare(net_state& n) {
    uint8_t* b = n.s_settings.b;
    if (!four_players_on()) {
        // A player count of 0 is left alone, because it marks settings that were never filled and
        // the defaults below depend on it.
        if (b[kPlayers] != 0 && b[kPlayers] != 2) b[kPlayers] = 2;
        if (b[kMatch] != 0 && b[kMatch] != kTrollMatch) b[kMatch] = 0;
    }
    if (n.s_lb_first_done) return;
    n.s_lb_first_done = 1;
    // Settings that already hold a player count are kept; the defaults go only into an empty
    // block.
    if (b[kPlayers] != 0) return;
    b[0] = 0;
    b[kPlayers] = 2;
    b[2] = 1;
    b[3] = static_cast<uint8_t>(mk_coop_setting(0));
    for (int slot = 0; slot < kNetPlayers; slot++) b[kHeroes + slot] = static_cast<uint8_t>(slot);
}

// online.ini as three lines, written beside and moved into place; skipped
// silently when it cannot be written.
void write_online_ini(const net_state& n) {
    char text[256];
    const int length = std::snprintf(text, sizeof(text), "# the Online menu's last address and port (2.1)\naddress=%s\nport=%d\n",
                                     n.s_host_addr, n.s_port);
    // A text that was cut off is not written, so a shortened address never replaces the good file.
    if (length > 0 && length < static_cast<int>(sizeof(text)))
        plat_file_write_replace("online.ini", text, static_cast<size_t>(length));
}

void send_lobby(net_state& n) {
    // Until the host has welcomed this machine the hello is repeated; afterwards the lobby packet
    // takes its place. Both are built with the ready flag and go to slot 0, the host.
    const net_packet p = n.s_welcomed ? net_build_lobby(n, n.s_my_ready) : net_build_hello(n, n.s_my_ready);
    net_send_to(0, p.bytes, p.length);
}

void welcome_all(net_state& n, bool present_only) {
    for (int slot = 1; slot < kNetPlayers; slot++) {
        if (present_only && !net_present(n, slot)) continue;
        const net_packet w = net_build_welcome(n, slot);
        net_send_to(slot, w.bytes, w.length);  // absent slots send nothing
    }
}

uint8_t presence_bits(const net_state& n) {
    // Bit 0 stands for the host, who is always there. With slots 1 and 3 present the result is 1 +
    // 2 + 8 = 11.
    uint8_t bits = 1;
    for (int slot = 1; slot < kNetPlayers; slot++)
        if (net_present(n, slot)) bits = static_cast<uint8_t>(bits | (1u << slot));
    return bits;
}

bool troll_arena(int index) { return index == kTrollArenaA || index == kTrollArenaB; }

// The arena stepped by `step` until it is a troll battle's (at most 14 steps).
void seek_troll_arena(uint8_t& arena, int step) {
    int at = modulo(arena, kNetLevels);
    // An arena that already fits stays as it is. From position 10 with step 1 the search runs over
    // the end of the table and stops at 3.
    for (int i = 0; i < kNetLevels && !troll_arena(at); i++) at = modulo(at + step, kNetLevels);
    arena = static_cast<uint8_t>(at);
}

// A joiner sees its own pick, which the host may not have taken over yet; otherwise slot 0's byte
// is shown.
int hero_shown(const net_state& n) { return n.s_role == 2 ? n.s_my_hero : n.s_settings.b[kHeroes]; }

// MK_NET_4P's four player-and-match states.
constexpr uint8_t kStatePlayers[4] = {2, 4, 4, 3}, kStateMatch[4] = {0, 1, 2, 2};
int match_state(const net_state& n) {
    switch (n.s_settings.b[kPlayers]) {
        case 3: return 3;
        case 4: return n.s_settings.b[kMatch] == 2 ? 2 : 1;
        default: return 0;
    }
}

// Returns 1 when the match changed and 0 when it was refused. Without MK_NET_4P it switches
// between deathmatch and troll battle whatever the delta is; with it, it walks a ring of four
// player-and-match states.
int change_match(net_state& n, int delta) {
    uint8_t* b = n.s_settings.b;
    if (!four_players_on()) {
        b[kMatch] = b[kMatch] == kTrollMatch ? 0 : kTrollMatch;
        b[kPlayers] = 2;
        if (n.s_role == 1) n.s_np = 2;
        // The arena chosen for a deathmatch may not be one for trolls, so it moves on to the next
        // that is.
        if (b[kMatch] == kTrollMatch && !troll_arena(modulo(b[2], kNetLevels))) seek_troll_arena(b[2], 1);
        return 1;
    }
    const int next = modulo(match_state(n) + (delta > 0 ? 1 : -1), 4);
    const int players = kStatePlayers[next];
    // Checked before anything is written, so a refusal leaves the settings whole. Going from three
    // players to two with slot 2 present, for example, returns 0.
    if (n.s_role == 1)
        for (int slot = players; slot < kNetPlayers; slot++)
            if (net_present(n, slot)) return 0;  // fewer players than a present slot
    b[kPlayers] = static_cast<uint8_t>(players);
    b[kMatch] = kStateMatch[next];
    if (n.s_role == 1) n.s_np = players;
    return 1;
}

void append(char* buffer, int size, const char* piece) {
    const size_t used = std::strlen(buffer);
    // A full buffer is left as it is; otherwise snprintf cuts the piece to the room left and keeps
    // the terminator. The buffer must already hold a terminated string.
    if (static_cast<int>(used) >= size - 1) return;
    std::snprintf(buffer + used, static_cast<size_t>(size) - used, "%s", piece);
}

// Appends to what the buffer holds, so the host's address written before it stays in front. The
// host reads its live peer state, a joiner the presence and ready bits in the settings.
void player_list(const net_state& n, char* buffer, int size) {
    const bool host = n.s_role == 1;
    for (int slot = 0; slot < settings_player_count(); slot++) {
        if (static_cast<int>(std::strlen(buffer)) >= size - 1) return;
        const bool present = slot == 0 || (host ? net_present(n, slot) != 0 : (n.s_settings.b[kPresent] >> slot) & 1);
        char piece[96];
        if (!present) {
            std::snprintf(piece, sizeof(piece), "P%d --   ", slot + 1);
        } else {
            const bool ready = host ? n.s_lb_ready[slot] != 0 : ((n.s_settings.b[kReady] >> slot) & 1) != 0;
            std::snprintf(piece, sizeof(piece), "P%d %s%s%s   ", slot + 1,
                          net_hero_row_at(n.s_settings.b[kHeroes + slot]).name, slot == n.s_me ? " (you)" : "",
                          slot == 0 ? "" : (ready ? " - ready" : " - not ready"));
        }
        append(buffer, size, piece);
    }
}

void close_socket(net_state& n) {
    const plat_udp socket = net_sock(n);
    // The record gives up the socket before it is closed, so it never names a closed handle.
    net_sock_set(n, kPlatUdpClosed);
    if (socket != kPlatUdpClosed) plat_udp_close(socket);
}

}  // namespace

// 0 is no meeting, 1 hosting, 2 a joiner still looking for the host, 3 a joiner the host has
// welcomed.
int mk_net_lobby_state() {
    const net_state& n = net_live();
    if (n.s_role == 1) return 1;
    if (n.s_role == 2) return n.s_welcomed ? 3 : 2;
    return 0;
}

int mk_net_lobby_ready() { return net_live().s_my_ready; }

// True for a welcomed joiner in co-op once the host has gone on to choose its save, until it
// leaves or the flag is cleared.
int mk_net_joiner_waiting() {
    const net_state& n = net_live();
    return n.s_role == 2 && n.s_welcomed && n.s_settings.b[0] == 0 && n.s_settings.b[kHostSave] ? 1 : 0;
}

int mk_net_coop_flow() {
    const net_state& n = net_live();
    return n.s_role == 1 && n.s_lobby && n.s_settings.b[kHostSave] ? 1 : 0;
}

// Asking takes the request back: a second call gets 0 until the page is wanted again.
int mk_net_lobby_page_wanted() {
    net_state& n = net_live();
    const int wanted = n.s_lobby_page;
    n.s_lobby_page = 0;
    return wanted;
}

const char* mk_net_lobby_label(int row) {
    const bool vs = versus(net_live());
    switch (row) {
        case 0: return "Mode:";
        case 1: return vs ? "Match:" : "Players:";
        case 2: return vs ? "Arena:" : "Mission:";
        case 3: return "Your Hero:";
        case 4: return "Difficulty:";
        case 5: return "Host Address:";
        case 6: return "Port:";
        default: return "";
    }
}

// The buffer is emptied first, so an unknown row, or a port of 0, shows as an empty value.
void mk_net_lobby_value(int row, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    net_state& n = net_live();
    prepare(n);
    const uint8_t* b = n.s_settings.b;
    const bool vs = versus(n);
    buffer[0] = 0;
    switch (row) {
        case 0: std::snprintf(buffer, static_cast<size_t>(size), "%s", vs ? "Versus" : "Co-op"); break;
        case 1:
            std::snprintf(buffer, static_cast<size_t>(size), "%s",
                          !vs ? "2" : (b[kMatch] == kTrollMatch ? "1 vs 1 Troll Battle" : "1 vs 1 Deathmatch"));
            break;
        case 2:
            std::snprintf(buffer, static_cast<size_t>(size), "%s",
                          vs ? net_level_row_at(b[2]).name : "The host's save and mission");
            break;
        case 3:
            std::snprintf(buffer, static_cast<size_t>(size), "%s",
                          !vs ? "Picked at the character select"
                              : (b[kMatch] == kTrollMatch ? "Cave Troll" : net_hero_row_at(hero_shown(n)).name));
            break;
        case 4: std::snprintf(buffer, static_cast<size_t>(size), "%s", kDifficulty[b[3] & 3]); break;
        case 5:
            std::snprintf(buffer, static_cast<size_t>(size), "%s", n.s_role == 1 ? "(you are the host)" : n.s_host_addr);
            break;
        case 6:
            if (n.s_port > 0) std::snprintf(buffer, static_cast<size_t>(size), "%d", n.s_port);
            break;
        default: break;
    }
}

int mk_net_lobby_change(int row, int delta) {
    net_state& n = net_live();
    prepare(n);
    uint8_t* b = n.s_settings.b;
    const bool joiner = n.s_role == 2, vs = versus(n);
    if (row < 0 || row > 6) return 0;
    // The three tests work together: a joiner may change only its hero, and only in versus,
    // because rows 5 and 6 are closed to everyone with a role.
    if (joiner && row != 3 && row != 5 && row != 6) return 0;
    if (!vs && (row == 1 || row == 2 || row == 3)) return 0;
    if (n.s_role != 0 && (row == 5 || row == 6)) return 0;
    switch (row) {
        // Changing the mode drops a troll battle or a larger game, so each mode starts from two
        // players and match 0.
        case 0:
            b[0] = vs ? 0 : 1;
            b[kPlayers] = 2;
            b[kMatch] = 0;
            if (n.s_role == 1) n.s_np = 2;
            return 1;
        case 1: return change_match(n, delta);
        case 2:
            if (troll_battle(n)) {
                int at = modulo(b[2], kNetLevels);
                // Steps on in the direction of delta until a troll arena comes up. From 4 going
                // forward it passes 5 to 13 and 0 to 2 before it stops at 3, which is 13 steps.
                for (int i = 0; i < kNetLevels; i++) {
                    at = modulo(at + delta, kNetLevels);
                    if (troll_arena(at)) break;
                }
                b[2] = static_cast<uint8_t>(at);
            } else {
                b[2] = static_cast<uint8_t>(modulo(b[2] + delta, kNetLevels));
            }
            return 1;
        case 3: {
            if (troll_battle(n)) return 0;
            const uint8_t h = static_cast<uint8_t>(modulo(hero_shown(n) + delta, kNetHeroes));
            n.s_my_hero = h;
            // A joiner sends its pick at once and leaves the settings alone, since the host's tick
            // puts the hero into them. The host's own pick goes straight into slot 0.
            if (joiner) {
                send_lobby(n);
            } else {
                b[kHeroes] = h;
            }
            return 1;
        }
        // The mask wraps both ways: 3 + 1 gives 0, and 0 - 1 gives 3.
        case 4: b[3] = static_cast<uint8_t>((b[3] + delta) & 3); return 1;
        case 5:
            // Forward takes the next preset and replaces the whole address; backward removes its
            // last character, and an empty address stays empty.
            if (delta >= 0) {
                n.s_lb_preset = (n.s_lb_preset + 1) % 4;
                std::snprintf(n.s_host_addr, sizeof(n.s_host_addr), "%s", kPresets[n.s_lb_preset]);
            } else if (const size_t length = std::strlen(n.s_host_addr)) {
                n.s_host_addr[length - 1] = 0;
            }
            write_online_ini(n);
            return 1;
        default: {
            // Added in 64 bits so a large delta can't overflow, then held between 1024 and 65535.
            int64_t port = static_cast<int64_t>(n.s_port) + delta;
            if (port < 1024) port = 1024;
            if (port > 65535) port = 65535;
            n.s_port = static_cast<int>(port);
            write_online_ini(n);
            return 1;
        }
    }
}

// Typing works on the number itself: Backspace turns 27960 into 2796, and a '0' turns it back. A
// digit that would pass 65535 is ignored. Unlike in mk_net_lobby_change, ports below 1024 are let
// through, because a longer number passes through them while it is typed.
void mk_net_lobby_type_port(int character) {
    net_state& n = net_live();
    if (n.s_role != 0) return;
    const int before = n.s_port;
    if (character == kBackspace) {
        n.s_port /= 10;
    } else if (character >= '0' && character <= '9') {
        const int64_t next = static_cast<int64_t>(n.s_port > 0 ? n.s_port : 0) * 10 + (character - '0');
        if (next <= 65535) n.s_port = static_cast<int>(next);
    } else {
        return;
    }
    if (mk_getenv("MK_NET_TYPELOG")) mk_dbg("[NETTYPE] port now %d\n", n.s_port);
    if (n.s_port != before) write_online_ini(n);
}

void mk_net_lobby_type(int character) {
    net_state& n = net_live();
    if (n.s_role != 0) return;
    const size_t length = std::strlen(n.s_host_addr);
    const bool allowed = (character >= 'a' && character <= 'z') || (character >= '0' && character <= '9') ||
                         character == '-' || character == '.';
    bool changed = false;
    if (character == kBackspace) {
        if (length > 0) {
            n.s_host_addr[length - 1] = 0;
            changed = true;
        }
    } else if (allowed) {
        // With 159 characters the terminator lies at index 159; further characters are dropped
        // without touching the file.
        if (length < static_cast<size_t>(kAddressChars)) {
            n.s_host_addr[length] = static_cast<char>(character);
            n.s_host_addr[length + 1] = 0;
            changed = true;
        }
    } else {
        return;
    }
    if (mk_getenv("MK_NET_TYPELOG")) mk_dbg("[NETTYPE] address now \"%s\"\n", n.s_host_addr);
    if (changed) write_online_ini(n);
}

namespace {

int lobby_port(net_state& n) {
    // A port that was never set or was erased becomes 27960 and is stored, so the menu shows the
    // port really used.
    if (n.s_port <= 0) n.s_port = kDefaultPort;
    return n.s_port;
}

}  // namespace

void mk_net_lobby_host() {
    net_state& n = net_live();
    prepare(n);
    n.s_lobby = 1;
    // Taken over before hosting starts, because host_tick copies s_my_hero back into slot 0's byte
    // on each tick and would otherwise undo the menu's choice.
    n.s_my_hero = n.s_settings.b[kHeroes];
    const int port = lobby_port(n);
    if (!net_start_host(port, settings_player_count())) return;
    char title[64];
    std::snprintf(title, sizeof(title), "ONLINE: hosting on port %d", port);
    note(title, "The others choose Join Game with this PC's address");
}

void mk_net_lobby_join() {
    net_state& n = net_live();
    prepare(n);
    n.s_lobby = 1;
    n.s_want_slot = 0;
    // Hero 0 is the default of slot 0, the host, so a joiner whose pick is 0 starts with hero 1.
    if (n.s_my_hero == 0) n.s_my_hero = 1;
    const int port = lobby_port(n);
    if (!net_start_join(n.s_host_addr, port)) return;
    char title[200];
    std::snprintf(title, sizeof(title), "ONLINE: joining %s ...", n.s_host_addr);
    note(title, "");
}

// Ends the meeting from either side. The wait after a game is cleared even without a role; the
// rest needs one.
void mk_net_lobby_leave() {
    net_state& n = net_live();
    n.s_post_wait = 0;
    mk_setenv("MK_NET_POSTWAIT", nullptr);
    if (n.s_role == 0) return;
    // The goodbye goes out while the socket and the role still exist; both are gone a few lines
    // further down.
    mk_net_bye();
    close_socket(n);
    n.s_role = 0;
    n.s_welcomed = 0;
    n.s_host_gone = 0;
    for (int slot = 0; slot < kNetPlayers; slot++) {
        net_present_set(n, slot, 0);
        n.s_lb_ready[slot] = 0;
        n.s_lb_saveok[slot] = 0;
    }
    vavodo_hook_set(xbox_pad_net, static_cast<decltype(xbox_pad_net)>(nullptr));
    n.s_my_ready = 0;
    // Forgotten so that, in the next meeting, the first start number is only recorded and not
    // taken as a start.
    n.s_lb_start_known = 0;
    n.s_settings.b[kHostSave] = 0;
    n.s_save_ok = 0;
    // Pieces of a save from this host must not count towards the save of another one.
    std::memset(n.s_save_have, 0, sizeof(n.s_save_have));
    mk_dbg("[NET] left the online game\n");
}

void mk_net_lobby_toggle_ready() {
    net_state& n = net_live();
    n.s_my_ready = n.s_my_ready ? 0 : 1;
    // Sent at once instead of waiting for the next repeat in joiner_tick. The host's own flag is
    // not sent from here.
    if (n.s_role == 2) send_lobby(n);
}

// Returns 0 when it may not start yet, 1 when a versus game was started, and 2 when co-op goes on
// to the host's choice of save and mission. Presence is checked for all slots before readiness, so
// a missing player is reported first.
int mk_net_lobby_start() {
    net_state& n = net_live();
    if (n.s_role != 1) return 0;
    uint8_t* b = n.s_settings.b;
    const int players = settings_player_count();
    for (int slot = 1; slot < players; slot++) {
        if (!net_present(n, slot)) {
            note("ONLINE: not everyone is here yet", "");
            return 0;
        }
    }
    for (int slot = 1; slot < players; slot++) {
        if (!n.s_lb_ready[slot]) {
            note("ONLINE: waiting for everyone to be Ready", "");
            return 0;
        }
    }
    if (!versus(n)) {
        b[kHostSave] = 1;
        b[kPresent] = presence_bits(n);
        welcome_all(n, false);
        mk_dbg("[NET] the host chooses the save and the mission (%d players)\n", players);
        return 2;
    }
    // The settings are completed before a welcome carries the new start number, because a joiner
    // acts on that number as soon as it sees it.
    for (int i = 0; i < 11; i++) b[kCoop + i] = static_cast<uint8_t>(mk_coop_setting(i));
    settings_put_damage_and_heroes();
    settings_raise_start();
    b[kPresent] = presence_bits(n);
    mk_dbg("[NET] the host starts the game: %s, %s, %d players\n", "Versus", net_level_row_at(b[2]).name, players);
    const uint32_t from = now_ms();
    // UDP may lose a packet, so the start is repeated: each round sends the welcomes and then
    // pumps twenty times with 5 ms sleeps, about 100 ms, which makes roughly twelve rounds in 1200
    // ms. The unsigned difference stays right when the millisecond count wraps.
    while (now_ms() - from < kStartRepeatMs) {
        welcome_all(n, false);
        for (int i = 0; i < 20; i++) {
            net_pump();
            n.game.sleep(5);
        }
    }
    net_relaunch(1);
    return 1;
}

void mk_net_heroes_check() {
    net_state& n = net_live();
    mk_heroes_online_set_ini();
    if (mk_heroes_online_ready() || mk_getenv("MK_NET_NOHEROESRESTART")) return;
    mk_dbg("[NET] the Online menu: the Extra heroes mod turned on -- the game starts again with it\n");
    // The role is cleared before the relaunch, so the process no longer counts as host or joiner
    // while it starts again.
    n.s_role = 0;
    net_relaunch(4);
}

const char* lb_my_ip() {
    net_state& n = net_live();
    const uint32_t now = now_ms();
    // Only a found address is kept for the 10 seconds; after a failure the text is empty and the
    // next call looks again.
    if (n.s_lb_ip[0] && now - n.s_lb_ip_t < kIpCacheMs) return n.s_lb_ip;
    n.s_lb_ip[0] = 0;
    n.s_lb_ip_t = now;
    const char* route = mk_getenv("MK_NET_ROUTE");
    plat_udp_addr local{};
    uint32_t ipv4 = 0;
    if (!plat_udp_route_address(route && route[0] ? route : "192.0.2.1", 53, &local)) return n.s_lb_ip;
    if (!plat_udp_addr_ipv4(local, &ipv4, nullptr) || ipv4 == 0) return n.s_lb_ip;
    std::snprintf(n.s_lb_ip, sizeof(n.s_lb_ip), "%u.%u.%u.%u", ipv4 >> 24, (ipv4 >> 16) & 255u, (ipv4 >> 8) & 255u,
                  ipv4 & 255u);
    return n.s_lb_ip;
}

void mk_net_lobby_status(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    net_state& n = net_live();
    buffer[0] = 0;
    const size_t room = static_cast<size_t>(size);
    if (n.s_role == 0) {
        std::snprintf(buffer, room, "%s", "Host Game, or set the host's address and Join Game");
        return;
    }
    if (n.s_role == 2 && !n.s_welcomed) {
        std::snprintf(buffer, room, "Looking for the host at %s port %d ...", n.s_host_addr, n.s_port);
        return;
    }
    // Comes before the player list, so a joiner whose host is choosing sees what it waits for and
    // not who is ready.
    if (n.s_role == 2 && (n.s_settings.b[kHostSave] || n.s_post_wait)) {
        std::snprintf(buffer, room, "%s",
                      n.s_save_ok ? "The host's save is here -- starting..."
                                  : "Waiting for player 1 to choose the level and your character...");
        return;
    }
    if (n.s_role == 1) {
        const char* ip = lb_my_ip();
        if (ip[0]) std::snprintf(buffer, room, "Your address %s:%d   ", ip, n.s_port);
    }
    player_list(n, buffer, size);
}

namespace {

void host_tick(net_state& n) {
    uint8_t* b = n.s_settings.b;
    const uint32_t now = now_ms();
    b[kHeroes] = n.s_my_hero;
    for (int slot = 1; slot < kNetPlayers; slot++) {
        if (!net_present(n, slot)) continue;
        // The bound keeps a number outside the hero table out of the settings. Once the host has
        // gone on to the save, the lobby picks no longer overwrite the hero bytes.
        if (!b[kHostSave] && n.s_lb_hero[slot] <= 12) b[kHeroes + slot] = n.s_lb_hero[slot];
        // A joiner repeats its packet every 301 ms, so about 26 in a row must be missing before
        // its slot is given up.
        if (now - n.s_peer_seen[slot] >= kLostMs) {
            net_present_set(n, slot, 0);
            char title[64];
            std::snprintf(title, sizeof(title), "ONLINE: player %d lost", slot + 1);
            note(title, "");
        }
    }
    // Worked out after the lost players were removed, so the welcome sent further down in the same
    // tick no longer lists them.
    b[kPresent] = presence_bits(n);
    n.s_np = settings_player_count();
    uint8_t ready = 1;
    for (int slot = 1; slot < kNetPlayers; slot++)
        if (net_present(n, slot) && n.s_lb_ready[slot]) ready = static_cast<uint8_t>(ready | (1u << slot));
    b[kReady] = ready;
    if (now - n.s_lb_welcome_t >= kHostWelcomeMs) {
        n.s_lb_welcome_t = now;
        welcome_all(n, true);
    }
    if (b[kHostSave] && n.game.screen() == 6) flow_go();
}

void joiner_tick(net_state& n) {
    const uint32_t now = now_ms();
    // Repeated for the whole meeting, not just until the welcome, because these packets also tell
    // the host that the joiner is still there.
    if (now - n.s_lb_hello_t >= kJoinerHelloMs) {
        n.s_lb_hello_t = now;
        send_lobby(n);
    }
    if (n.s_host_gone || (n.s_welcomed && now - n.s_peer_seen[0] >= kLostMs)) {
        // Leaving clears the role and the welcome, so nothing below may run afterwards in this
        // tick.
        mk_net_lobby_leave();
        note("ONLINE: the host left -- not connected", "");
        return;
    }
    if (!n.s_welcomed) return;
    const uint8_t start = n.s_settings.b[kStart];
    // The number found on arrival is only recorded. A host that has started games before already
    // has one above 0, and without this a new joiner would relaunch at once.
    if (!n.s_lb_start_known) {
        n.s_lb_start_known = 1;
        n.s_lb_start_seen = start;
        return;
    }
    if (start == n.s_lb_start_seen) return;
    const bool host_save = n.s_settings.b[kHostSave] != 0;
    // Returns without marking the number as seen, so the start is tried again on each tick until
    // the save is complete.
    if (host_save && !n.s_save_ok) return;  // the whole save first
    n.s_lb_start_seen = start;  // one attempt per start
    mk_dbg("[NET] the host started the game\n");
    // The save has to be on disk before the relaunch, which starts the game again and leaves no
    // later chance to write it.
    if (host_save) write_save_file();
    net_relaunch(1);
}

}  // namespace

void mk_net_lobby_tick_() {
    net_state& n = net_live();
    if (!n.s_lobby) return;
    if (n.s_role == 1) {
        host_tick(n);
    } else if (n.s_role == 2) {
        joiner_tick(n);
    }
}
