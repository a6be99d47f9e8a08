// The hardware vertex-program road with fetched inputs: the program runs on
// the card, its inputs are fetched on the processor as four floats each,
// and vertex data and indices share the dynamic buffer g_vix. Also the
// growable upload buffers both submission roads use. Render thread only.
#pragma once
#include <cstdint>

struct hwvp_entry;
struct plat_d3d_buffer;

// Appends `bytes` of `src` to a growable dynamic buffer (made or remade
// with `bind` when missing or too small): the byte offset written, or
// 0xFFFFFFFF on failure.
uint32_t gpu_upload(plat_d3d_buffer** buffer, uint32_t* capacity, uint32_t* position, uint32_t bind, const void* src,
                    uint32_t bytes, uint32_t alignment);
// Packs the program inputs of `count` slotted vertices into g_xin, four
// floats per input ((0, 0, 0, 1) for an absent attribute).
void hwvp_pack_range(const hwvp_entry* e, uint32_t count);
// Draws the g_nidx list indices of the draw's primitive type (card_prims.h)
// over `count` slotted vertices (g_vidx) with the program `e` on the card.
void gpu_batch_hw(hwvp_entry* e, uint32_t count);

// Draws the g_nidx list indices of the draw's primitive type over `count`
// transformed 128-byte vertices (g_verts) with the built-in pass-through
// shader; stamps the write clocks of the surfaces the draw may write. With
// VAVODO_GPU_MARK (lo,hi,mode) draws whose batch number lies in lo..hi are
// drawn magenta.
void gpu_submit_transformed(uint32_t count);

extern float* g_xin;
extern uint32_t g_xin_cap;  // floats
extern plat_d3d_buffer *g_vb, *g_ib, *g_vbx;
extern uint32_t g_vb_cap, g_vb_pos, g_ib_cap, g_ib_pos, g_vbx_cap, g_vbx_pos;

// Tests: release the buffers, forget the switches.
void gpu_hw_submit_reset_for_tests();
