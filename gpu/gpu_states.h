// Direct3D 11 pipeline state of the back end: the state-object caches and
// their search, the shadow of what is bound, and the binders that turn the
// NV2A state into render targets, blend, depth-stencil and rasteriser state.
// Render thread only.
#pragma once
#include <cstdint>

struct plat_d3d_object;
struct plat_d3d_rtv;
struct plat_d3d_dsv;
struct plat_d3d_srv;
struct plat_d3d_sampler;
struct plat_d3d_blend_state;
struct plat_d3d_depth_state;
struct plat_d3d_raster_state;
struct plat_d3d_input_layout;
struct plat_d3d_buffer;
struct plat_d3d_vertex_shader;
struct plat_d3d_pixel_shader;
struct gsurf;

// One cached state object under its 24-byte key.
struct gstate_entry {
    uint64_t key[3];
    plat_d3d_object* obj;
};
inline constexpr int GSTATE_SLOTS = 128;
struct gstate_cache {
    gstate_entry e[GSTATE_SLOTS];
};
extern gstate_cache g_smp_c, g_ds_c, g_rs_c, g_blend_c;

// The cached object for the key, or null.
plat_d3d_object* gstate_find(gstate_cache* cache, const uint64_t key[3]);
// Stores a new object in the first free entry; false when the cache is full
// (the caller still uses the object, and owns it).
bool gstate_store(gstate_cache* cache, const uint64_t key[3], plat_d3d_object* obj);
// Releases every object of a cache and empties it (its memo forgets it too).
void gstate_clear(gstate_cache* cache);

// What is bound. Zeroing it (gpu_forget_bound) makes the next binder calls
// set everything again; code that sets pipeline state outside the binders
// does that afterwards.
struct gpu_bound {
    // Targets.
    plat_d3d_rtv* rtv;
    plat_d3d_dsv* dsv;
    int targets_valid;
    float vp_w, vp_h;
    int32_t scissor[4];
    int scissor_valid;
    // States.
    plat_d3d_blend_state* blend;
    float blend_factor[4];
    int blend_valid;
    plat_d3d_depth_state* depth;
    uint32_t stencil_ref;
    int depth_valid;
    plat_d3d_raster_state* raster;
    int raster_valid;
    float vp[4];
    int vp_valid;
    // Texture stages: cleared whenever the render targets change.
    int stages_valid;
    plat_d3d_srv* views[4];
    plat_d3d_sampler* samplers[4];
    uint8_t psc[1152];
    int psc_valid;
    // The draw roads' pipeline: constant buffers bound, input layout, vertex
    // buffers of slots 0 and 1, shaders, index buffer, topology.
    int pipe_cb;
    plat_d3d_input_layout* il;
    plat_d3d_buffer* vb0;
    uint32_t vb0_stride, vb0_offset;
    plat_d3d_buffer* vb1;
    plat_d3d_vertex_shader* vs;
    plat_d3d_pixel_shader* ps;
    plat_d3d_buffer* ib;
    uint32_t topology;
};
extern gpu_bound g_sh;
void gpu_forget_bound();

// The guest surfaces bound for colour and depth (g_cur_ds null when none).
extern gsurf* g_cur_rt;
extern gsurf* g_cur_ds;

// 1 when a colour target is bound; 0 when the NV2A state names no drawable
// colour surface (nothing is bound then).
int gpu_bind_targets(int use_depth);
void gpu_set_blend(int no_blend);
void gpu_set_depth(int use_depth);
// 0 when both faces of a triangle draw are culled or no state could be made
// (skip the draw).
int gpu_set_raster();

// The keys the binders build from the NV2A state (benchmarks and tests).
void gpu_blend_key(int no_blend, uint64_t key[3]);
void gpu_depth_key(int use_depth, uint64_t key[3]);
void gpu_raster_key(uint64_t key[3]);

// Tests: release every cached object, forget the memo and the shadow.
void gpu_states_reset_for_tests();
