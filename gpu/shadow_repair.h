// Shadow-volume repair on the Direct3D 11 back end. The game marks its
// shadows with stencil volumes that write only destination alpha, then
// shades where the stencil differs from its reference; at raised internal
// resolutions the volumes leave cracks and pinholes. Right before the
// shading pass the stencil-marked area becomes a mask, is closed (dilate,
// then erode) on the card, and is written back into alpha and stencil so
// the game's own pass covers it. Render thread only.
#pragma once
#include <cstdint>

struct plat_d3d_texture;
struct plat_d3d_rtv;
struct plat_d3d_srv;

// Watches every draw of the card roads (after the targets and rasteriser
// state are bound, before blend and depth state); repairs before a shading
// pass that follows a volume pass. Always 0: the game's draw goes on.
int shadow_hook();
// Releases the mask set.
void shm_free();

// A volume pass was seen since the last shading pass.
extern uint8_t g_sh_pending;

// The mask set: A at the target's texture size, B and C reduced by g_shm_d;
// the multisampled full-size mask when the target has g_shm_n samples.
extern plat_d3d_texture* g_shm_tex[3];
extern plat_d3d_rtv* g_shm_rtv[3];
extern plat_d3d_srv* g_shm_srv[3];
extern plat_d3d_texture* g_shm_mtex;
extern plat_d3d_rtv* g_shm_mrtv;
extern uint32_t g_shm_w, g_shm_h, g_shm_n, g_shm_d;

// Slow-frame counters: repairs and their time in milliseconds (the
// presenter reports and resets them).
extern uint32_t g_slow_sh_n;
extern double g_slow_sh_t;

// Downsampling factor and radius in mask pixels for a radius base and the
// internal resolution factors.
struct shadow_sizes {
    uint32_t d;
    int r;
};
shadow_sizes shadow_repair_sizes(int base, float rsx, float rsy);
// The stencil value the fill writes: one that differs from the reference in
// a bit the shading pass tests.
uint8_t shadow_fill_ref(uint32_t stencil_func_mask, uint32_t stencil_ref);

// Tests: release everything and forget the switches and the pending flag.
void shadow_repair_reset_for_tests();
