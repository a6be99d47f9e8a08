// Per-player level packs: when the game opens a level pack of its worlds
// folder, the skin the pack must be rebuilt for, the resources of other
// packs every hero on the field needs (the skin's model, texture,
// animations and weapons, player 2's and players 3 and 4's, the troll's
// rock), the hero-cache folder named by everything that shapes the build,
// the build itself and the hero's size plan. Game thread only.
#pragma once
#include <cstdint>

#include "mods/heroes/pack_builder.h"

// The redirect's answer for a worlds path (`basename` its last component):
// the rebuilt pack's host path, or null for the game's own file. Resets the
// co-op level state and settles the co-op picks first.
const char* level_pack_redirect(const char* path, const char* basename);

// The most sources one level pack receives.
constexpr int kLevelSources = 48;
// The hero cache's generation, part of every level-pack folder name.
constexpr unsigned kCacheGeneration = 152;
constexpr int kLevelDirChars = 160;
constexpr int kLevelFileChars = 600;

// What a level path needs built: the skin and its flags (player 2's own
// pack, player 2 riding in the guest's pack, either of them, the hero's own
// skeleton, his alternate variant), the sources, the game file the build
// starts from, the cache folder and file names.
struct LevelPack {
    int skin;
    bool own, rider, coop, native, alternate;
    build_src sources[kLevelSources];
    int n;
    char source[kLevelFileChars], file[kLevelFileChars], dir[kLevelDirChars];
};
// The pack the level path needs with the picks as they stand (no reset, no
// picks, no build): 1 with `out` filled, 0 when the game's own file serves.
int level_pack_plan(const char* path, const char* basename, LevelPack* out);

// The key a skin's model, texture or animation set is stored under in a
// rebuilt pack (the key itself with MK_SAMEKEYS).
uint32_t level_pack_key(uint32_t key);

// The path of the level pack last opened.
constexpr int kLevelPathChars = 300;
extern char s_level_xp[kLevelPathChars];  // not per player
// 1 while the pack being built takes the hero from his alternate variant.
extern int s_remap_noshadow;  // not per player
// (The skin being built, s_build_skin, is the builder's: pack_builder.h.)
// The forest troll's bones onto the cave troll's skeleton.
constexpr int kBrambleBones = 56;
extern const uint8_t s_map_bramble2cave[kBrambleBones];
