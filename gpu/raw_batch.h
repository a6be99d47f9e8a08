// The raw road: draws whose vertex program runs on the card take their
// vertex data to the card as the guest laid it out, joined with the draws
// before them into one indexed draw where they can be (raw_batch_buffers.h).
// Render thread only.
#pragma once
#include <cstdint>

struct hwvp_entry;
struct plat_d3d_input_layout;
struct plat_d3d_buffer;
struct plat_d3d_vertex_shader;
struct plat_d3d_pixel_shader;

// 0 = declined (the caller draws it another way), 1 = handled (drawn,
// joined into the open batch, or dropped).
int gpu_batch_raw(hwvp_entry* e);

// Whether the raw road is on: decided on the first call (the switch, the
// device's B8G8R8A8 vertex data into g_raw_bgra, g_vconst made) and logged.
bool gpu_raw_road_on();

// The vertex constants into g_cb_vpc when they changed since the last upload.
void gpu_vp_constants();
// Binds the texture stages unless nothing they depend on changed: 1 when
// the previous binding was kept.
int gpu_stages();
// Binds the pipeline (topology, layout, buffers, shaders) through the
// bound-state shadow; null vertex or index buffer leaves that binding alone.
void gpu_bind_pipe2(uint32_t topology, plat_d3d_input_layout* layout, plat_d3d_buffer* vb, uint32_t stride,
                    plat_d3d_vertex_shader* vs, plat_d3d_pixel_shader* ps, plat_d3d_buffer* ib);
// Block copy, and the copy into mapped (write-combined) memory: 4-byte
// steps to a 16-byte aligned destination, 64-byte blocks, the tail.
void rt_copy(void* dst, const void* src, uint32_t bytes);
void rt_copy_wc(void* dst, const void* src, uint32_t bytes);

extern plat_d3d_pixel_shader* g_ps_cur;
extern bool g_vpc_ok;
extern uint32_t g_cnt_vpc;
extern uint32_t g_cp_joined;
extern uint32_t g_hwvp_stat_hw;
// VAVODO_MB_DBG: closes while nothing changed, by reason (no batch, program,
// layout, stride, absent set, stencil, other).
extern uint32_t g_mb_dbg_reasons[7];

// Tests: forget the switches, memos and counters of this file.
void gpu_batch_raw_reset_for_tests();
