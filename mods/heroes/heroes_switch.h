// The extra heroes' switch and its modes, the program and settings paths,
// the skin lookups, the retail hero tables, the identity bone map and the
// one-time start-up. Game thread, but for mk_heroes_on, which the file-open
// redirect asks from whichever thread translates a path.
#pragma once
#include <cstdint>

#include "kernel/path_mapping.h"

// 1 when the extra heroes are on, else 0. The first call reads extra_heroes
// of [Mods] in the settings file (default 0), MK_HEROES over it; later calls
// answer the same.
int mk_heroes_on();
// -1 not read yet, then 1 on or 0 off; the switch value as read; 1 when
// every extra hero is unlocked for testing (value 2, or MK_HEROES_UNLOCK).
extern int s_on, s_heroes_mode, s_test_unlock;

// The program folder and its settings file "%s/marrowgate_vavodo.ini",
// computed once by whichever function needs them first.
void paths();
constexpr int kDirChars = 600;
extern char s_dir[kDirChars];
extern char s_ini[kDirChars + 32];

// Online play needs every peer on and unlocked for testing: 1 when so.
int mk_heroes_online_ready();
// Makes the settings file say 2 for extra_heroes (written and logged only
// when it says otherwise); the running program keeps the mode it read.
void mk_heroes_online_set_ini();
// 1 when on and unlocked for testing: nothing of the progress is saved.
int mk_heroes_save_blocked();

// The row whose key is `key` without regard to case (rows 0 to 20 in order);
// -1 for an unknown key or null.
int skin_by_name(const char* key);
// The key of an extra skin (0 to 15); the empty text for any other index.
const char* mk_heroes_guest_name(int index);
// The game's hero byte (1 to 4) of a key naming a playable hero (rows 16 to
// 19); 0 for any other key.
int mk_heroes_retail_byte(const char* key);

// The playable heroes: their hero bytes (of rows 16 to 19), keys and the
// titles character select shows for places 0 to 3.
constexpr int kRetailHeroes = 4;
constexpr int kFirstRetailRow = 16;
extern const uint8_t s_retail_hero[kRetailHeroes];
extern const char* const s_retail_key[kRetailHeroes];
extern const char* const s_retail_title[kRetailHeroes];

// Bytes 0 to 255: the bone map of a model that needs no remapping.
extern uint8_t s_idmap[256];

// The path-redirect chain's first member: the extra heroes' file-open
// redirect once the start-up has run (set and read as a hook word).
extern xbox_path_redirect_fn mk_heroes_redirect;

// The start-up, run by the hero hook dispatcher on its first call: the
// identity map, the table order check, the redirect, the language packs,
// the watch thread, and the test switches' set-ups.
void mk_heroes_init();
