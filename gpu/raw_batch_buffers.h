// The open draw batch of the raw road: one dynamic vertex buffer (g_vix)
// and one dynamic index buffer (g_ixr), mapped while a batch is open, and
// drawn as one indexed draw when it closes (gpu_mb_flush). Ring batches
// also carry copies of the vertex constants and an array giving each vertex
// its constant set. Render thread only.
#pragma once
#include <cstdint>

struct hwvp_entry;
struct plat_d3d_buffer;
struct plat_d3d_input_layout;
struct plat_d3d_srv;

struct gpu_mb_batch {
    int open;
    hwvp_entry* entry;
    plat_d3d_input_layout* layout;
    uint32_t stride;
    int absent;            // some input reads the default-attribute buffer
    uint8_t* vptr;         // mapped vertex memory at the batch start
    uint32_t vbytes;       // vertex bytes written
    uint32_t vavail;       // vertex bytes available
    uint32_t vstart;       // batch start in g_vix (bytes)
    uint32_t* iptr;        // mapped index memory at the batch start
    uint32_t icount;       // indices written
    uint32_t iavail;       // indices available
    uint32_t istart;       // batch start in g_ixr (indices)
    uint32_t draws;        // draws joined into the batch
    int ring;              // constant-pooled batch
    uint32_t ring_pos;     // ring-index array position in g_vix (4-byte units)
    uint32_t set_size;     // constant-set size in four-float vectors
    uint32_t topology;     // the card's list the batch draws (card_prims.h)
};
extern gpu_mb_batch g_mb;
extern uint32_t g_mb_stride_next;
extern int g_mb_skip_targets;
extern uint32_t g_mb_joined;

extern plat_d3d_buffer* g_vix;
extern uint32_t g_vix_cap, g_vix_pos;
extern plat_d3d_buffer* g_ixr;
extern uint32_t g_ixr_cap, g_ixr_pos;
// The default-attribute buffer: four floats (0, 0, 0, 1) read with stride 0.
extern plat_d3d_buffer* g_vconst;

// The constant pool of a ring batch.
inline constexpr uint32_t GPU_CP_SETS = 256;
inline constexpr uint32_t GPU_CP_RANGES = 1024;
extern float g_cp_sets[GPU_CP_SETS][192][4];
extern uint32_t g_cp_nsets;
extern uint32_t g_cp_rng[GPU_CP_RANGES][3];  // first vertex, vertex count, set
extern uint32_t g_cp_nrng;
extern uint32_t g_cp_verts;
extern plat_d3d_srv *g_vix_srv4, *g_vix_srv1;
extern plat_d3d_buffer* g_cp_views_for;
extern plat_d3d_buffer* g_iota;
extern uint32_t g_iota_n;
extern bool g_cpool_on, g_cpool_ok;

// Whether draws differing only in vertex constants may share a batch
// (read once; off for the rest of the run after a failed view).
bool cpool_enabled();
// Opens a batch with room for `bytes` vertex bytes and `indices` indices:
// 1, or 0 when a buffer cannot be made or mapped.
int gpu_mb_begin(uint32_t bytes, uint32_t indices);
// Closes and draws the open batch; nothing when none is open.
void gpu_mb_flush();

// Tests: release the buffers and views, forget the batch and the switches.
void gpu_mb_reset_for_tests();
// Tests only: when set, sees every gpu_mb_flush call.
extern void (*g_mb_flush_probe)();
