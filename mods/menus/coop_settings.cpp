// Co-op and versus settings: the [Coop] settings with their environment
// twins, the players' input devices, and the versus match choices.
#include "mods/menus/coop_settings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/pad_state.h"
#include "input/controllers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_state.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/front_end.h"
#include "mods/net/net_state.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/settings.h"

// Keeps the co-op settings, the four players' device choices and the versus menu's picks, and
// answers questions about them. A setting is read once, from its environment twin or else the
// settings file, and then served from a cache that later changes update. Device choices live in
// the input layer's shared array; the sync loads them from the file, publishes the player count
// and split flag, and can hand the keyboard back to player 1. Versus picks are plain variables
// that the menu steps through, with a repair pass keeping mode, arena and heroes compatible, while
// some environment variables override them when read.
const char* const s_coop_key[kCoopSettings] = {
    "difficulty", "player_icons", "camera_zoom", "p2_teleport",        "p2_bot", "double_pickups",
    "impossible", "players",      "replace_companions", "p3_bot", "p4_bot",
};
// Parallel to the key table: one index picks a setting's file key, environment twin, default and
// count, so a new setting needs an entry at the same position in each table.
const char* const s_coop_env[kCoopSettings] = {
    "MK_COOP_DIFFICULTY", "MK_COOP_ICONS",      "MK_COOP_ZOOMSET",    "MK_COOP_TELEPORT",
    "MK_COOP_P2BOT",      "MK_COOP_PICKUPS",    "MK_IMPOSSIBLE",      "MK_COOP_PLAYERSSET",
    "MK_COOP_REPLACESET", "MK_COOP_P3BOTSET",   "MK_COOP_P4BOTSET",
};
const int s_coop_def[kCoopSettings] = {1, 1, 1, 1, 0, 1, 0, 0, 1, 2, 2};
// How many values each setting has: valid ones run from 0 to the count less one. Difficulty has 4,
// so 0 to 3.
const int s_coop_cnt[kCoopSettings] = {4, 2, 3, 2, 2, 2, 2, 3, 2, 3, 3};

const char* const s_vs_modes[kVsModes] = {"Deathmatch", "Troll Battle", "Team Deathmatch", "Free-for-all"};
// The menu keeps a row index, not the level number beside the name. Row 1 is level 3 and row 13 is
// level 0. The arena rules below test row indexes too, so reordering rows changes which arenas
// they mean.
const vs_arena_row s_vs_arenas[kVsArenas] = {
    {1, "Crowhill"},         {3, "Hollik's Tomb"},       {4, "Varn Hollow"},  {5, "Thicketmere Forest"},
    {2, "Gates of Durnhall"}, {6, "Plains of Harrowmark"}, {7, "Broadvale"},    {8, "Road to Cragsgate"},
    {9, "The Sunken Wall"},  {10, "The Breached Wall"},   {11, "Bellkeep Courtyard"}, {12, "Obsidan"},
    {13, "Obsidan Summit"},  {0, "Mount Cinder"},
};
// Rows 0 to 3 are the heroes offered without the extra heroes, so they must stay first. The menu's
// picks are indexes into this table.
const vs_hero_row s_vs_heroes[kVsHeroes] = {
    {"caldrin", "Caldrin"},          {"ithvane", "Ithvane"},         {"borrik", "Borrik"},
    {"halvard", "Halvard"},          {"tavrin", "Tavrin"},           {"mervald", "Mervald"},
    {"pellin", "Pellin"},            {"grosk", "Grosk"},             {"seradel", "Seradel"},
    {"vaxarath", "Vaxarath"},        {"grak", "Berserker"},          {"troll", "Cave Troll"},
    {"grakcap", "Grak Captain"},     {"corvath", "Corvath"},         {"elvenwarrior", "Elven Warrior"},
    {"nightwarden", "Nightwarden"},  {"orc", "Shield Orc"},          {"brannoc", "Brannoc"},
    {"sylvar", "Sylvar"},
};

int s_vs_mode = kVsDeathmatch;     // not per player
int s_vs_arena = 0;                // not per player
// Row indexes into the hero table, one for each player. The defaults 0 to 3 are also what a player
// falls back to when Troll Battle is left.
int s_vs_hero[4] = {0, 1, 2, 3};   // not per player
int s_vs_goal_i = 1;               // not per player
int s_vs_p4on = 1;                 // not per player
// Players 3 and 4 of a troll battle. Player 4 counts only while player 3 is on, and switching
// player 3 off clears both.
int s_vs_tp3 = 0;                  // not per player
int s_vs_tp4 = 0;                  // not per player

namespace {

// Positions in the setting tables above, to be changed together with them.
constexpr int kP2Bot = 4, kReplaceCompanions = 8;
constexpr int kAutomatic = -1, kKeyboard = 0, kMostControllers = 8;
constexpr uint64_t kGuardMs = 1000;
constexpr const char* kSection = "Coop";
constexpr const char* kDeviceKeys[4] = {"p1_device", "p2_device", "p3_device", "p4_device"};

// The cached settings, -1 until read. The first readers store the same
// value (relaxed atomics: a second thread may ask during a level load).
int s_coop_v[kCoopSettings] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // not per player
bool s_devices_loaded;       // not per player
// The keyboard guard's last look (once one was made).
uint64_t s_guard_t;          // not per player
// Tells "never looked" from a look at time 0. Without it, a first look while the clock is still
// below 1000 ms would be skipped.
bool s_guard_looked;         // not per player

// Repeats the initial values of the variables above; change both together, or a reset differs from
// a fresh start.
void vs_defaults() {
    s_vs_mode = kVsDeathmatch;
    s_vs_arena = 0;
    for (int p = 0; p < 4; p++) s_vs_hero[p] = p;
    s_vs_goal_i = 1;
    s_vs_p4on = 1;
    s_vs_tp3 = s_vs_tp4 = 0;
}

// The second addition and modulo are for negative values, since C++ keeps the sign of the
// remainder. wrap(-1, 14) goes -1, 13, 13, and wrap(14, 14) gives 0. The count must be above 0.
int wrap(int value, int count) { return ((value % count) + count) % count; }

// The settings file beside the program (the extra heroes' paths).
const char* ini_path() {
    paths();
    return s_ini;
}

// A variable of the process environment (not mk_getenv's cache): whether it
// is set, and its value as a decimal integer.
bool env_int(const char* name, int* value) {
    // The returned text belongs to this function, which frees it after parsing. Text with no
    // leading number parses as 0 but still counts as set.
    char* text = plat_env_get(name);
    if (!text) return false;
    if (value) *value = static_cast<int>(std::strtol(text, nullptr, 10));
    std::free(text);
    return true;
}
bool env_set(const char* name) { return env_int(name, nullptr); }

// The environment twin comes first, and the file is asked only when the twin is unset. Whichever
// gave the value, one outside the setting's range becomes the default: a difficulty of 9 ends as
// 1.
int read_setting(int index) {
    int value = 0;
    if (!env_int(s_coop_env[index], &value)) {
        // p2_bot takes any positive value as on.
        const int most = index == kP2Bot ? INT_MAX : s_coop_cnt[index] - 1;
        value = mk_settings_int(ini_path(), kSection, s_coop_key[index], s_coop_def[index], 0, most);
    }
    // Has to come before the range check. A p2_bot of 5 becomes 1 here; left at 5 it would fail
    // the check and turn into the default, 0.
    if (index == kP2Bot && value > 0) value = 1;
    return value >= 0 && value < s_coop_cnt[index] ? value : s_coop_def[index];
}

int32_t choice(int player) { return __atomic_load_n(&xbox_input_dev_choice[player], __ATOMIC_RELAXED); }
void set_choice(int player, int32_t value) {
    __atomic_store_n(&xbox_input_dev_choice[player], value, __ATOMIC_RELAXED);
}

// Whether giving `player` the device `candidate` is refused by the
// MK_COOP_P1GUARD rules: player 1 would be left without a device.
bool leaves_player1_bare(int player, int32_t candidate) {
    if (player == 0 || !mk_getenv("MK_COOP_P1GUARD")) return false;
    // Player 1 has claimed the keyboard himself, so another player may have anything but that.
    if (choice(0) == kKeyboard) return candidate == kKeyboard;
    const int players = static_cast<int>(__atomic_load_n(&xbox_input_players, __ATOMIC_RELAXED));
    if (choice(0) != kAutomatic || players < 2) return false;
    // The choices as they would stand after the change, so the test below judges the result and
    // not the present state.
    int32_t after[4];
    for (int p = 0; p < 4; p++) after[p] = p == player ? candidate : choice(p);
    const int last = players < 4 ? players : 4;
    int keyboard = -1;
    for (int p = 1; p < last && keyboard < 0; p++)
        if (after[p] == kKeyboard) keyboard = p;
    if (keyboard < 0) return false;
    // With player 1 on automatic and someone else on the keyboard, he needs a connected controller
    // that no other player in the game has named. One free controller is enough to allow the
    // change. With three players, one controller held by player 3 and player 2 asking for the
    // keyboard, none is free and the change is refused.
    const int32_t connected = static_cast<int32_t>(xbox_InputDeviceCount());
    for (int32_t c = 1; c <= connected; c++) {
        bool held = false;
        for (int p = 1; p < last && !held; p++) held = p != keyboard && after[p] == c;
        if (!held) return false;
    }
    return true;
}

bool held_by_another(int player, int32_t candidate) {
    for (int p = 0; p < 4; p++)
        if (p != player && choice(p) == candidate) return true;
    return false;
}

// Troll Battle chosen in the menu.
bool menu_troll() { return s_vs_mode == kVsTrollBattle; }
// The arena suits the menu's mode: a troll battle only on arenas 1 and 2.
bool arena_suits_mode(int arena) { return !menu_troll() || arena == 1 || arena == 2; }
// The arena-0 rule: without the extra heroes, player 1 plays none of heroes
// 1 to 3 on arena 0.
bool arena0_bars_player1(int arena) {
    // Heroes 1 to 3 are rows of the hero table and arena 0 is its first row, Crowhill, not level
    // 0.
    return arena == 0 && !mk_heroes_on() && s_vs_hero[0] >= 1 && s_vs_hero[0] <= 3;
}
bool hero_allowed(int hero) { return hero >= 0 && hero < kVsHeroes && (hero < 4 || mk_heroes_on()); }
// The troll is tied to Troll Battle both ways: that mode takes no other hero, and the other modes
// do not take him.
bool hero_suits_mode(int hero) { return menu_troll() ? hero == kVsTroll : hero != kVsTroll; }
// With MK_VS_HEROBYARENA player 1's hero gives way on arena 0, not the arena.
bool hero_by_arena_bars(int player, int hero) {
    return player == 0 && s_vs_arena == 0 && hero >= 1 && hero <= 3 && env_set("MK_VS_HEROBYARENA");
}

void step_arena(int step) {
    const bool by_hero = env_set("MK_VS_HEROBYARENA");
    int arena = s_vs_arena;
    // Tries each arena at most once, so the search ends even if none suits. In a troll battle a
    // step of +1 from arena 2 passes 3 to 13 and 0 and stops at 1.
    for (int k = 1; k <= kVsArenas; k++) {
        arena = wrap(arena + step, kVsArenas);
        if (arena_suits_mode(arena) && (by_hero || !arena0_bars_player1(arena))) break;
    }
    s_vs_arena = arena;
}

void step_mode(int step) {
    static constexpr int kCycle[] = {kVsDeathmatch, kVsTeamDeathmatch, kVsFreeForAll, kVsTrollBattle};
    // Troll Battle is last in the cycle so that a length of 3 leaves it out when the extra heroes
    // are off.
    const int n = mk_heroes_on() ? 4 : 3;
    int at = 0;
    for (int i = 0; i < n; i++)
        if (kCycle[i] == s_vs_mode) at = i;
    s_vs_mode = kCycle[wrap(at + step, n)];
    // The troll is not allowed in the mode just entered, so each player holding him gets back the
    // default hero of his own place.
    if (s_vs_mode != kVsTrollBattle)
        for (int p = 0; p < 4; p++)
            if (s_vs_hero[p] == kVsTroll) s_vs_hero[p] = p;
}

void step_hero(int player, int step) {
    int hero = s_vs_hero[player];
    if (hero < 0 || hero >= kVsHeroes) hero = 0;
    // Skips heroes the current rules bar and leaves the pick alone if none passes. Without the
    // extra heroes, +1 from row 3 passes over the rows from 4 up and lands on 0.
    for (int k = 1; k <= kVsHeroes; k++) {
        hero = wrap(hero + step, kVsHeroes);
        if (hero_allowed(hero) && hero_suits_mode(hero) && !hero_by_arena_bars(player, hero)) {
            s_vs_hero[player] = hero;
            return;
        }
    }
}

// The menu's troll battle, or MK_VS_TROLL.
bool troll_battle() { return menu_troll() || env_set("MK_VS_TROLL"); }
// A troll battle of 3 or 4: MK_VS_TROLLPLAYERS above 2 when set, else the
// menu's player 3.
bool troll_of_three() {
    int players = 0;
    return env_int("MK_VS_TROLLPLAYERS", &players) ? players > 2 : s_vs_tp3 != 0;
}

}  // namespace

// --- co-op settings --------------------------------------------------------------

int mk_coop_setting(int index) {
    // An index outside the tables answers 0. Otherwise a negative cache entry means not yet read,
    // and the first call fills it, so later edits to the file or environment do not show until the
    // cache is forgotten.
    if (index < 0 || index >= kCoopSettings) return 0;
    int value = __atomic_load_n(&s_coop_v[index], __ATOMIC_RELAXED);
    if (value < 0) {
        value = read_setting(index);
        __atomic_store_n(&s_coop_v[index], value, __ATOMIC_RELAXED);
    }
    return value;
}

const char* mk_coop_setting_env(int index) {
    return index >= 0 && index < kCoopSettings ? s_coop_env[index] : "MK_UNUSED";
}

// Changes the cached value only, so it lasts for this run and the file is untouched. Returns 0,
// changing nothing, for an unknown index or a value outside the setting's range.
int mk_coop_setting_run(int index, int value) {
    if (index < 0 || index >= kCoopSettings || value < 0 || value >= s_coop_cnt[index]) return 0;
    __atomic_store_n(&s_coop_v[index], value, __ATOMIC_RELAXED);
    return 1;
}

// Applies the value to the running game first and then saves it. If the write fails, the new value
// still holds for this run and only the log tells of it.
void mk_coop_setting_set(int index, int value) {
    if (!mk_coop_setting_run(index, value)) return;
    // The twin wins again at the next start: the file keeps its value.
    if (env_set(s_coop_env[index])) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    if (!plat_profile_write(kSection, s_coop_key[index], text, ini_path())) {
        mk_dbg("[OPTIONS] could not save %s in the settings file\n", s_coop_key[index]);
        return;
    }
    mk_dbg("[OPTIONS] co-op %s = %d\n", s_coop_key[index], value);
}

int mk_coop_setting_replace() { return mk_coop_setting(kReplaceCompanions); }

// --- the players' input devices -------------------------------------------------

void coop_devices_load() {
    // The sync calls this each time, so without the flag the file's values would overwrite choices
    // made since.
    if (s_devices_loaded) return;
    s_devices_loaded = true;
    for (int p = 0; p < 4; p++) {
        const int value = mk_settings_int(ini_path(), kSection, kDeviceKeys[p], kAutomatic, kAutomatic, INT_MAX,
                                          "-1 automatic, 0 the keyboard and mouse, or a controller's number");
        set_choice(p, value);
    }
    // The keyboard has one owner; when the file gives it to both players 1 and 2, player 1 keeps
    // it.
    if (choice(0) == kKeyboard && choice(1) == kKeyboard) set_choice(1, kAutomatic);
}

void coop_devices_save() {
    bool saved = true;
    for (int p = 0; p < 4; p++) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(choice(p)));
        // The write stands before "&& saved" so that one failed key does not stop the remaining
        // ones from being written.
        saved = plat_profile_write(kSection, kDeviceKeys[p], text, ini_path()) && saved;
    }
    if (!saved) {
        mk_dbg("[OPTIONS] could not save %s in the settings file\n", "p1_device..p4_device");
        return;
    }
    mk_dbg("[OPTIONS] co-op devices: player 1 %d, player 2 %d\n", static_cast<int>(choice(0)),
           static_cast<int>(choice(1)));
}

// Steps a player's choice through a list of devices, passing over refused ones, then saves all
// four choices. With two controllers the list is -1, 0, 1, 2, so +1 from controller 2 comes round
// to automatic.
void dev_change(int player, int step) {
    if (player < 0 || player > 3) return;
    // Automatic, the keyboard, the controllers, and a current choice above
    // them (its controller away for now).
    int32_t list[2 + kMostControllers + 1];
    int n = 0;
    list[n++] = kAutomatic;
    list[n++] = kKeyboard;
    uint32_t count = xbox_InputDeviceCount();
    // Controller 1 is offered even when none is connected. The upper limit keeps the entries
    // within the fixed array.
    if (count < 1) count = 1;
    if (count > kMostControllers) count = kMostControllers;
    for (uint32_t c = 1; c <= count; c++) list[n++] = static_cast<int32_t>(c);
    const int32_t current = choice(player);
    if (current > static_cast<int32_t>(count)) list[n++] = current;
    int at = 0;
    for (int i = 0; i < n; i++)
        if (list[i] == current) at = i;
    const int32_t first = list[wrap(at + step, n)];
    int32_t chosen = first;
    for (int k = 1; k <= n; k++) {
        const int32_t candidate = list[wrap(at + step * k, n)];
        // A numbered controller belongs to one player at a time. Automatic and the keyboard are
        // not tested here: several players may be automatic, and the keyboard is taken over below.
        if (candidate > 0 && held_by_another(player, candidate)) continue;
        if (leaves_player1_bare(player, candidate)) continue;
        chosen = candidate;
        break;
    }
    // Choosing the keyboard takes it from whoever had it, and that player goes back to automatic.
    if (chosen == kKeyboard)
        for (int p = 0; p < 4; p++)
            if (p != player && choice(p) == kKeyboard) set_choice(p, kAutomatic);
    set_choice(player, chosen);
    coop_devices_save();
}

// Loads the device choices if needed, then publishes to the input layer how many players there are
// and whether input is split between them. The guard at the end runs only while input is split.
void mk_coop_input_sync() {
    coop_devices_load();
    const bool coop = mk_coop_active() != 0;
    uint32_t players = coop ? static_cast<uint32_t>(mk_coop_nplayers()) : 2;
    // Input is split when player 2 is a person or when there are at least three players. Two
    // players with the p2_bot setting on stay as one player's input.
    bool two = coop && (mk_coop_setting(kP2Bot) == 0 || players >= 3) && !mk_getenv("MK_COOP_PAD2SCRIPT");
    // A network game overrides the local counts: one player on this machine and no split.
    if (mk_net_on()) {
        players = 1;
        two = false;
    }
    __atomic_store_n(&xbox_input_players, players, __ATOMIC_RELAXED);
    const uint32_t split = two ? 1 : 0;
    if (__atomic_load_n(&xbox_input_two_players, __ATOMIC_RELAXED) != split) {
        __atomic_store_n(&xbox_input_two_players, split, __ATOMIC_RELAXED);
        mk_dbg("[COOPDEV] input as %s (devices: player 1 %d, player 2 %d)\n", two ? "two players" : "one player",
               static_cast<int>(choice(0)), static_cast<int>(choice(1)));
    }
    if (!two || !mk_getenv("MK_COOP_P1GUARD")) return;
    const uint64_t now = mk_tick_ms();
    // At most one look a second: after a look at 5000 ms, a call at 5600 returns and one at 6000
    // looks again.
    if (s_guard_looked && now - s_guard_t < kGuardMs) return;
    s_guard_looked = true;
    s_guard_t = now;
    // The guard acts only when player 1 is on automatic and has no device. Then the first other
    // player who chose the keyboard goes back to automatic, and the choices are saved.
    if (choice(0) != kAutomatic || xbox_InputPlayerHasDevice(0)) return;
    for (int p = 1; p < 4; p++) {
        if (choice(p) != kKeyboard) continue;
        set_choice(p, kAutomatic);
        coop_devices_save();
        mk_dbg("[COOPDEV] player 1 had no device: the keyboard back to him (player %d's choice now Auto)\n", p + 1);
        return;
    }
}

// --- versus choices ---------------------------------------------------------------

int mk_vs_mode() {
    // Comes from the environment alone, 0 when unset; the menu's mode is not consulted here.
    int mode = 0;
    return env_int("MK_VS_MODE", &mode) ? mode : 0;
}

int mk_vs_troll_mode() { return troll_battle() ? 1 : 0; }

int mk_vs_team_mode() { return s_vs_mode == kVsTeamDeathmatch ? 1 : 0; }

int mk_vs_ffa_mode() {
    // Outside a troll battle the menu's mode decides alone. A troll battle also answers 1 once it
    // has three or more players, so the menu's Troll Battle gives 1 with player 3 on and 0 without
    // him.
    if (!troll_battle() || s_vs_mode == kVsFreeForAll) return s_vs_mode == kVsFreeForAll ? 1 : 0;
    return troll_of_three() ? 1 : 0;
}

int mk_vs_ffa_players() {
    if (!troll_battle()) return s_vs_p4on ? 4 : 3;
    int players = 0;
    // Forces the variable into 2 to 4: 1 gives 2, 3 gives 3 and 7 gives 4.
    if (env_int("MK_VS_TROLLPLAYERS", &players)) return players == 3 ? 3 : players >= 4 ? 4 : 2;
    if (!s_vs_tp3) return 2;
    return s_vs_tp4 ? 4 : 3;
}

// Goals are odd numbers from 3 up: index 0 gives 3, and the default index 1 gives 5.
int mk_vs_goal_pick() { return wrap(s_vs_goal_i, kVsGoals) * 2 + 3; }

const char* mk_vs_hero_name(int player) {
    // Wraps the player into 0 to 3 and reads a bad pick as row 0, so the result is a key from the
    // static table, which the caller must not free.
    const int hero = s_vs_hero[wrap(player, 4)];
    return s_vs_heroes[hero >= 0 && hero < kVsHeroes ? hero : 0].key;
}

int mk_vs_arena_level() {
    int level = 0;
    // The variable holds a level number and is returned as it is, while the menu's pick is a row
    // index that needs the table.
    if (env_int("MK_VS_ARENA", &level)) return level;
    return s_vs_arenas[wrap(s_vs_arena, kVsArenas)].level;
}

int vs_hero_row_of(const char* key) {
    if (!key) return -1;
    for (int h = 0; h < kVsHeroes; h++)
        if (std::strcmp(s_vs_heroes[h].key, key) == 0) return h;
    return -1;
}

// Brings the picks back within the rules after a change. The arena is settled first because the
// hero test depends on it. With player 1 on hero 2, arena 0 and no extra heroes, the arena moves
// to 1; with MK_VS_HEROBYARENA set, arena 0 stays and player 1 becomes hero 0.
void vs_fix() {
    s_vs_arena = wrap(s_vs_arena, kVsArenas);
    const bool by_hero = env_set("MK_VS_HEROBYARENA");
    for (int k = 0; k < kVsArenas; k++) {
        if (arena_suits_mode(s_vs_arena) && (by_hero || !arena0_bars_player1(s_vs_arena))) break;
        s_vs_arena = wrap(s_vs_arena + 1, kVsArenas);
    }
    for (int p = 0; p < 4; p++) {
        const int hero = s_vs_hero[p];
        if (hero_allowed(hero) && hero_suits_mode(hero) && !hero_by_arena_bars(p, hero)) continue;
        if (!menu_troll())
            s_vs_hero[p] = 0;
        else if (mk_heroes_on())
            s_vs_hero[p] = kVsTroll;
    }
}

// The id is a menu row: 0, 1, 5 and 6 are the heroes of players 1 to 4. Cases that break go on to
// the repair pass; the goal and the player switches return at once, as no arena or hero rule
// depends on them.
void vs_hero_change(int id, int step) {
    switch (id) {
        case 0: step_hero(0, step); break;
        case 1: step_hero(1, step); break;
        case 5: step_hero(2, step); break;
        case 6: step_hero(3, step); break;
        case 2: step_arena(step); break;
        case 3: s_vs_goal_i = wrap(s_vs_goal_i + step, kVsGoals); return;
        case 4: step_mode(step); break;
        case 7: s_vs_p4on = !s_vs_p4on; return;
        case 8:
            s_vs_tp3 = !s_vs_tp3;
            if (!s_vs_tp3) s_vs_tp4 = 0;
            return;
        case 9:
            if (s_vs_tp3) s_vs_tp4 = !s_vs_tp4;
            return;
        default: return;
    }
    vs_fix();
}

// Writes the versus picks of players 3 and 4 into slots 0 and 1 of the shared selection. Modes
// with only two players leave the slots as they were.
void vs_px_picks() {
    if (!mk_vs_menu_on) return;
    if (troll_battle()) {
        if (!troll_of_three()) return;
        std::snprintf(mk_coop_px_selected[0], sizeof mk_coop_px_selected[0], "%s", "troll");
        std::snprintf(mk_coop_px_selected[1], sizeof mk_coop_px_selected[1], "%s", "troll2");
        mk_dbg("[VSMENU] Troll Battle: %d players\n", mk_vs_ffa_players());
        return;
    }
    if (s_vs_mode != kVsTeamDeathmatch && s_vs_mode != kVsFreeForAll) return;
    const char* third = mk_vs_hero_name(2);
    const char* fourth = mk_vs_hero_name(3);
    std::snprintf(mk_coop_px_selected[0], sizeof mk_coop_px_selected[0], "%s", third);
    std::snprintf(mk_coop_px_selected[1], sizeof mk_coop_px_selected[1], "%s", fourth);
    mk_dbg("[VSMENU] %s: player 3 %s, player 4 %s\n", s_vs_modes[s_vs_mode], third, fourth);
}

// --- tests -------------------------------------------------------------------------

void coop_settings_forget_for_tests() {
    // Clears only the cache, so the next question reads the environment and the file again.
    for (int& v : s_coop_v) __atomic_store_n(&v, -1, __ATOMIC_RELAXED);
}

void coop_settings_reset_for_tests() {
    coop_settings_forget_for_tests();
    // The next sync will load the device choices from the file again, over the automatic ones set
    // below.
    s_devices_loaded = false;
    s_guard_t = 0;
    s_guard_looked = false;
    for (int p = 0; p < 4; p++) set_choice(p, kAutomatic);
    vs_defaults();
}
