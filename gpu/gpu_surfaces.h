// Guest surfaces: the Direct3D 11 textures that mirror the colour and depth
// buffers the game renders into, at the internal resolution and, with
// multisampling on, with several samples. Guest memory stays the place of
// record for processor writes: a sampled fingerprint of a buffer is checked
// before it is drawn into or shown, and a changed buffer is uploaded again.
// Render thread only (and the replay, which runs without one).
#pragma once
#include <cstdint>
#include <vector>

struct plat_d3d_texture;
struct plat_d3d_rtv;
struct plat_d3d_dsv;
struct plat_d3d_srv;

struct gsurf {
    uint32_t addr;  // colour: its address; depth: the zeta address, or colour address | 1
    uint32_t gw, gh;
    uint32_t depth;
    uint32_t tw, th;  // the scaled size allocated
    plat_d3d_texture* tex;  // single-sampled; null while the entry is free
    plat_d3d_rtv* rtv;      // drawn into (the multisampled one when multisampled)
    plat_d3d_dsv* dsv;      // drawn into (the multisampled one when multisampled)
    plat_d3d_srv* srv;      // of the single-sampled texture
    uint32_t fp;            // fingerprint of guest memory last uploaded or written back
    uint32_t up_pitch;      // bytes per guest row; 0 for depth surfaces
    uint64_t used;          // g_clock at the last lookup
    uint32_t mark_run, mark_present;
    uint64_t drawn;    // write clock when last bound as a target
    uint64_t content;  // write clock when its content last changed
    plat_d3d_texture* ms_tex;
    plat_d3d_rtv* ss_rtv;  // single-sampled target view (== rtv when not multisampled)
    plat_d3d_dsv* ss_dsv;  // single-sampled depth view (multisampled depth only)
    plat_d3d_srv* ms_srv;  // multisampled depth's sampling view
    uint8_t resolve_needed;
    uint8_t single_newer;
    uint32_t samples;  // of ms_tex; 0 while single-sampled
};

inline constexpr int GSURF_MAX = 48;
extern gsurf g_surf[GSURF_MAX];
extern uint64_t g_clock, g_wr_clock;
// The present number (the presenter raises it) for the once-per-frame memory check.
extern uint32_t g_present_n;
// Slow-frame counters: re-uploads after memory changes and their time (ms), readbacks.
extern uint32_t g_slow_sync_n, g_slow_rb_n;
extern double g_slow_sync_t;

gsurf* gsurf_get(uint32_t addr, uint32_t width, uint32_t height, int depth);
void gsurf_free(gsurf* s);
void gsurf_free_all();
// Guest pixels (B8G8R8A8 words, rows `pitch` bytes apart) into the surface.
void gsurf_upload(gsurf* s, const uint8_t* src, uint32_t pitch);
void gsurf_sync_from_mem(gsurf* s);
void gsurf_resolve(gsurf* s);
// Turns a multisampled surface back into a single-sampled one (after a resolve).
void gsurf_drop_samples(gsurf* s);
// Writes the colour surface at `addr` back to guest memory; false when it
// wrote nothing (no surface, a span outside guest memory or over the
// loaded image, or the device refused).
bool gpu_readback(uint32_t addr, uint32_t pitch);
int gpu_one(uint32_t width, uint32_t height);
// The transfer texture itself (null until gpu_one made it).
plat_d3d_texture* gpu_one_texture();
void gpu_copy_scaled(plat_d3d_srv* src, uint32_t used_w, uint32_t used_h, uint32_t src_w, uint32_t src_h,
                     plat_d3d_rtv* dst, uint32_t dst_w, uint32_t dst_h);
// The fingerprint of `pitch` × `height` bytes of guest memory at `addr`; false
// (and nothing read) when that span is not all mapped guest memory.
bool gsurf_fingerprint(uint32_t addr, uint32_t pitch, uint32_t height, uint32_t* out);
// The replay's depth picture: the first depth surface 640 wide, one byte a
// pixel (the top 8 bits of the 24-bit depth); false when there is none.
bool gpu_depth_bytes(std::vector<uint8_t>* out, uint32_t* width, uint32_t* height, uint32_t* base);

void gsurf_reset_for_tests();
