// The co-op and versus settings that the option pages edit and the co-op,
// versus and netplay code reads: eleven persistent co-op settings in [Coop]
// of the settings file (each with an environment twin that wins), the input
// device each player uses, and the versus match choices, which live in
// memory only. Game thread.
#pragma once
#include <cstdint>

// --- co-op settings --------------------------------------------------------------

constexpr int kCoopSettings = 11;
// The option pages address setting i by the row id kCoopSettingRow + i.
constexpr int kCoopSettingRow = 1000;
// Per setting: the key in [Coop], its environment twin, its default and its
// number of values (valid values are 0 to count - 1).
extern const char* const s_coop_key[kCoopSettings];
extern const char* const s_coop_env[kCoopSettings];
extern const int s_coop_def[kCoopSettings];
extern const int s_coop_cnt[kCoopSettings];

// Setting `index` (0 for an index outside 0 to 10). The first call reads the
// twin from the process environment, else the key of the settings file;
// p2_bot reads any positive value as 1, a value out of range as the default.
// Cached for the life of the process.
int mk_coop_setting(int index);
// The name of setting `index`'s twin; "MK_UNUSED" outside 0 to 10.
const char* mk_coop_setting_env(int index);
// Takes `value` for setting `index` at once (an index or value out of range
// is ignored) and writes it to the settings file unless the twin is set.
void mk_coop_setting_set(int index, int value);
// The same, for the running game only: the settings file is not written (the
// online game's hand-over to the Co-op menu). 1 when the value was taken.
int mk_coop_setting_run(int index, int value);
// replace_companions (setting 8).
int mk_coop_setting_replace();

// --- the players' input devices -------------------------------------------------

// Once per process: p1_device to p4_device of [Coop] (default -1, Automatic)
// into xbox_input_dev_choice; players 1 and 2 never both on the keyboard.
void coop_devices_load();
// Writes the four device choices to the settings file.
void coop_devices_save();
// Steps player `player`'s device choice by `step` through Automatic, the
// keyboard and the controllers, skipping what another player holds, then
// saves.
void dev_change(int player, int step);
// At every pad poll: the input layer's player count and split, and the
// keyboard guard of MK_COOP_P1GUARD.
void mk_coop_input_sync();

// --- versus choices ---------------------------------------------------------------

constexpr int kVsModes = 4, kVsArenas = 14, kVsHeroes = 19, kVsGoals = 3;
enum vs_mode_id { kVsDeathmatch = 0, kVsTrollBattle = 1, kVsTeamDeathmatch = 2, kVsFreeForAll = 3 };
// Hero 11, the troll: the only hero of a troll battle.
constexpr int kVsTroll = 11;
struct vs_arena_row {
    int level;
    const char* name;
};
struct vs_hero_row {
    const char* key;
    const char* name;
};
extern const char* const s_vs_modes[kVsModes];
extern const vs_arena_row s_vs_arenas[kVsArenas];
extern const vs_hero_row s_vs_heroes[kVsHeroes];
// The menu's choices (defaults every run): the mode, the arena row, each
// player's hero row, the goal (3, 5 or 7 rounds), whether player 4 plays a
// free-for-all, and whether players 3 and 4 play a troll battle.
extern int s_vs_mode;     // not per player
extern int s_vs_arena;    // not per player
extern int s_vs_hero[4];  // not per player
extern int s_vs_goal_i;   // not per player
extern int s_vs_p4on;     // not per player
extern int s_vs_tp3;      // not per player
extern int s_vs_tp4;      // not per player

// The accessors the versus code reads. MK_VS_MODE, MK_VS_TROLL,
// MK_VS_TROLLPLAYERS and MK_VS_ARENA are read from the process environment
// at each call.
int mk_vs_mode();
int mk_vs_troll_mode();
int mk_vs_team_mode();
int mk_vs_ffa_mode();
int mk_vs_ffa_players();
int mk_vs_goal_pick();
const char* mk_vs_hero_name(int player);
int mk_vs_arena_level();
// The row of the hero with key `key` (case kept), -1 when none.
int vs_hero_row_of(const char* key);

// Makes the choices consistent: the arena suits the mode, every hero exists,
// is allowed and suits the mode.
void vs_fix();
// Steps one choice by its row id: 0, 1, 5, 6 the heroes of players 1 to 4,
// 2 the arena, 3 the goal, 4 the mode, 7 player 4 plays a free-for-all,
// 8 and 9 players 3 and 4 play a troll battle.
void vs_hero_change(int id, int step);
// At a match's start from the Versus menu: players 3 and 4's heroes handed
// to co-op (mk_coop_px_selected).
void vs_px_picks();

// Tests: the cached settings forgotten (the next call reads again).
void coop_settings_forget_for_tests();
// Tests: every static of this file back to its start (the device choices
// unread, the versus choices at their defaults).
void coop_settings_reset_for_tests();
