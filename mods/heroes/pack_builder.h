// The hero resource builder: a rebuilt copy of one game level pack (or
// front-end file) with resources of other packs appended, the hero's
// animations composed for the pack's skeleton, his cutscene clips
// retargeted, his records toughened, some skin records changed and the HUD
// ammo counter redrawn, written into the hero cache. Game thread; not
// reentrant.
#pragma once
#include <cstdint>

// One resource to add to the built pack.
struct build_src {
    const char* file;        // console path of the pack that holds it
    uint32_t key;            // its key there (looked up by key alone)
    int32_t type;            // its type in the built pack; negative: whatever the game file has under
                             // the destination key (the source's own when it has none)
    uint32_t dest_key;       // its key in the built pack
    const uint8_t* bone_map; // optional bone remapping applied to the copy
    int32_t bone_map_len;    // entries of the bone map
    int32_t compose;         // 0 copy; s + 1 compose skin s's animations from it
    int32_t marker;          // nonzero: clear a "prxb" weapon's marker block
    int32_t tint;            // nonzero: recolour a DXT1 texture's light greys
};

// At most this many sources per build.
constexpr int kBuildMaxSources = 88;

// Builds the game file at `host_path` (its own host file) with `count`
// sources into `cache_path` (written beside it and moved into place, so a
// build cut short never leaves a file under that name): 1 with the file in
// place, 0 with no file left.
int build_file(const char* host_path, const build_src* sources, int count, const char* cache_path);

// The skin being built (0 to 15 extra skins, 16 to 19 the playable heroes,
// 20 the test skin), set around the level-pack builds; -1 for other builds.
extern int s_build_skin;  // not per player

// Set around their builds by the menu file and the upgrade pictures: the
// build composes front-end animations (type 1100 under 8 x s_compose_hkey + 1).
extern int s_compose_menu;  // not per player
extern int s_compose_hkey;  // not per player

void pack_builder_reset_for_tests();
