// The texture cache's card level: decoded textures on the graphics card
// (g_tex, with a memo in front of it) and the high-resolution replacements
// on the card under a memory budget. Used by the stage binding.
#pragma once
#include <cstdint>

struct plat_d3d_texture;
struct plat_d3d_srv;
struct sw_stage;

struct gtex_entry {
    uint32_t addr, format, width, height, pitch;
    uint32_t version;
    plat_d3d_texture* tex;  // null while free
    plat_d3d_srv* srv;
    uint64_t used;
};
inline constexpr int GTEX_MAX = 2048;
extern gtex_entry g_tex[GTEX_MAX];

// Releases every card texture and empties the cache and its memo.
void gtex_free_all();

void gtex_reset_for_tests();
