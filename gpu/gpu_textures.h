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
    uint32_t version;  // the decode version last uploaded
    plat_d3d_texture* tex;  // null while free
    plat_d3d_srv* srv;
    uint64_t used;     // g_clock at the last use
    uint32_t levels;   // 1, or more when mipmaps are generated
};
inline constexpr int GTEX_MAX = 2048;
extern gtex_entry g_tex[GTEX_MAX];

// Replacement bytes on the card, and their use clock.
extern uint64_t g_ultra_bytes;
extern uint64_t g_ultra_clock;
// Results the draw roads' memo reads: a texture revalidated per pushbuffer
// run was bound; a replacement was asked for and is not on the card yet; a
// stage got a replacement.
extern int g_stg_lin;
extern int s_ultra_pend, s_ultra_used;

// The view a texture stage samples (no render surface): the memo, else the
// decoded texture and its replacement or card copy. `replacement` when a
// high-resolution picture is bound, `cache_texture` when the card copy is.
struct gtex_view {
    plat_d3d_srv* view;
    int replacement;
    int cache_texture;
};
gtex_view gtex_stage_view(const sw_stage& stage);
// The card texture of replacement `index` for a stage, or null (requested,
// loading, refused, kept out).
plat_d3d_srv* ultra_gpu_get(int32_t index, const sw_stage& stage);

// Releases every card texture and empties the cache and its memo.
void gtex_free_all();

void gtex_reset_for_tests();
