/*
 * Feeds draws to Direct3D 11 along two roads: gpu_batch_hw packs raw inputs for a vertex program
 * on the card, gpu_submit_transformed sends the finished vertices in g_verts. Both append to
 * dynamic buffers that fill from front to back and start over with a discarding map when the next
 * piece does not fit. With the data in place, both run the shadow hook, set up the pixel side and
 * then bind the pipe, which needs the g_ps_cur found just before. A failed upload drops the draw.
 */
#include "gpu/hw_submit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/card_prims.h"
#include "gpu/d3d_device.h"
#include "gpu/draw_timing.h"
#include "gpu/gpu_stages.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/hwps.h"
#include "gpu/hwvp.h"
#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_state.h"
#include "gpu/raw_batch.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/shadow_repair.h"
#include "gpu/sw3d.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"

// Scratch memory for packed inputs; the split path of gpu_batch_hw reuses it for rebased indices.
float* g_xin;
uint32_t g_xin_cap;
plat_d3d_buffer *g_vb, *g_ib, *g_vbx;
uint32_t g_vb_cap, g_vb_pos, g_ib_cap, g_ib_pos, g_vbx_cap, g_vbx_pos;

namespace {

// Switch memos: -1 not read yet, otherwise 0 or 1.
int s_null = -1, s_split = -1, s_discard = -1;
int s_mark = -1;  // VAVODO_GPU_MARK read
int s_mark_lo, s_mark_hi, s_mark_mode;

// The variable's presence counts, whatever its value; the environment is read once per memo.
bool set(int* memo, const char* name) {
    if (*memo < 0) *memo = mk_getenv(name) != nullptr;
    return *memo != 0;
}

// g_xin with room for `floats`, grown to twice the need; false when it cannot be.
bool xin_room(uint64_t floats) {
    if (floats <= g_xin_cap) return true;
    // The limit applies after doubling: room for 1000 floats allocates 2000, while a need above
    // 0x20000000 floats is refused.
    const uint64_t want = floats * 2;
    if (want > 0x40000000u) return false;
    // g_xin is replaced only on success, because a failed realloc leaves the old block valid and
    // still owned here.
    auto* p = static_cast<float*>(realloc(g_xin, static_cast<size_t>(want) * sizeof(float)));
    if (!p) return false;
    g_xin = p;
    g_xin_cap = static_cast<uint32_t>(want);
    return true;
}

// Writes 4 * n_inputs floats at `out`. The slot is a position in the draw's vertex list; g_vidx
// turns it into the guest's vertex index.
void pack_vertex(const hwvp_entry* e, uint32_t slot, float* out) {
    for (uint32_t k = 0; k < e->n_inputs; k++) {
        float* v = out + 4 * k;
        const nv2a_attr& a = s_gpu.attr[e->inputs[k] & 15];
        v[0] = v[1] = v[2] = 0.0f;
        v[3] = 1.0f;
        if (a.size && a.stride) fetch_attr(a, g_vidx[slot], v);
    }
}

// The shared buffer g_vix with room for `need` bytes (remade when too small).
bool vix_room(uint32_t need) {
    if (g_vix && uint64_t{g_vix_cap} >= uint64_t{need} + 64) return true;
    if (g_vix) g_vix->release();
    g_vix = nullptr;
    g_vix_cap = 0;
    cpool_enabled();
    // Small needs get 16 MiB; when need + 64 reaches 0x1000000 the size is twice that sum. A need
    // of 0xFFFFC0 gives 0x2000000.
    uint64_t size = uint64_t{need} + 64 > 0xFFFFFF ? (uint64_t{need} + 64) * 2 : 0x1000000;
    size = (size + 15) & ~uint64_t{15};
    if (size > 0xFFFFFFF0u) return false;
    const plat_d3d_buffer_desc d{static_cast<uint32_t>(size), PLAT_D3D_USAGE_DYNAMIC,
                                 PLAT_D3D_BIND_VERTEX_BUFFER | PLAT_D3D_BIND_INDEX_BUFFER |
                                     (g_cpool_ok ? PLAT_D3D_BIND_SHADER_RESOURCE : 0u),
                                 PLAT_D3D_CPU_ACCESS_WRITE, 0, 0};
    if (g_dev->create_buffer(d, nullptr, &g_vix) || !g_vix) {
        g_vix = nullptr;
        return false;
    }
    // The position starts at the end, so the first batch cannot fit behind it and takes the
    // discarding map at offset 0.
    g_vix_cap = g_vix_pos = static_cast<uint32_t>(size);
    // The remembered bindings may name the buffer just released, so they are dropped with it.
    g_sh.vb0 = g_sh.ib = nullptr;
    return true;
}

// The pixel side of a draw: stages, blend, depth and the combiner shader.
void bind_pixel_side() {
    {
        const pt_scope timed(PROF_TEXTURES);
        gpu_bind_stages();
    }
    gpu_set_blend(0);
    gpu_set_depth(g_cur_ds != nullptr);
    const pt_scope timed(PROF_COMBINERS);
    g_ps_cur = hwps_lookup();
}

}  // namespace

uint32_t gpu_upload(plat_d3d_buffer** buffer, uint32_t* capacity, uint32_t* position, uint32_t bind, const void* src,
                    uint32_t bytes, uint32_t alignment) {
    if (!g_dev || !bytes) return 0xFFFFFFFFu;
    if (!*buffer || *capacity < bytes) {
        if (*buffer) (*buffer)->release();
        *buffer = nullptr;
        *capacity = 0;
        // At least 8 MiB, else twice the request: 0x500000 bytes make a buffer of 0xA00000. The
        // spare half lets further uploads append before a restart.
        const uint64_t size = uint64_t{bytes} * 2 > 0x800000 ? uint64_t{bytes} * 2 : 0x800000;
        if (size > 0xFFFFFFF0u) return 0xFFFFFFFFu;
        const plat_d3d_buffer_desc d{static_cast<uint32_t>(size), PLAT_D3D_USAGE_DYNAMIC, bind,
                                     PLAT_D3D_CPU_ACCESS_WRITE, 0, 0};
        if (g_dev->create_buffer(d, nullptr, buffer) || !*buffer) {
            *buffer = nullptr;
            return 0xFFFFFFFFu;
        }
        *capacity = *position = static_cast<uint32_t>(size);
        g_sh.vb0 = g_sh.ib = nullptr;
        g_sh.il = nullptr;
    }
    const uint32_t align = alignment ? alignment : 1;
    // Rounds up by division, so the alignment need not be a power of two: position 100 with
    // alignment 48 gives 147 / 48 * 48 = 144.
    uint64_t at = (uint64_t{*position} + align - 1) / align * align;
    uint32_t mode = PLAT_D3D_MAP_WRITE_NO_OVERWRITE;
    // A no-overwrite map promises Direct3D that bytes the card may still read stay untouched,
    // which holds while writing moves forward. Going back to offset 0 breaks that promise, so it
    // needs a discarding map, which supplies fresh memory.
    if (at + bytes > *capacity || set(&s_discard, "VAVODO_GPU_DISCARD")) {
        at = 0;
        mode = PLAT_D3D_MAP_WRITE_DISCARD;
    }
    auto* p = static_cast<uint8_t*>(g_ctx->map_buffer(*buffer, mode));
    if (!p) return 0xFFFFFFFFu;
    rt_copy_wc(p + at, src, bytes);
    g_ctx->unmap_buffer(*buffer);
    *position = static_cast<uint32_t>(at) + bytes;
    return static_cast<uint32_t>(at);
}

// The caller must have made room for count * n_inputs * 4 floats with xin_room.
void hwvp_pack_range(const hwvp_entry* e, uint32_t count) {
    const pt_scope timed(PROF_FETCH);
    for (uint32_t i = 0; i < count; i++) pack_vertex(e, i, g_xin + size_t{i} * e->n_inputs * 4);
}

void gpu_batch_hw(hwvp_entry* e, uint32_t count) {
    if (!g_dev || !e) return;
    const uint32_t inputs = e->n_inputs;
    // With this switch the inputs are still packed, but nothing is uploaded or drawn.
    if (set(&s_null, "VAVODO_GPU_NULL")) {
        if (inputs && xin_room(uint64_t{count} * inputs * 4)) hwvp_pack_range(e, count);
        return;
    }
    const uint32_t stride = 16 * inputs;
    const uint64_t vbytes = uint64_t{count} * stride, ibytes = uint64_t{g_nidx} * 4;
    // The limit keeps the later casts of sizes to 32 bits exact.
    if (!g_nidx || vbytes + ibytes > 0x7FFFFFFFu) return;
    plat_d3d_buffer* vb = nullptr;
    plat_d3d_buffer* ib = nullptr;
    uint32_t first_index = 0;

    if (!set(&s_split, "VAVODO_GPU_SPLIT_VI")) {
        const uint32_t need = static_cast<uint32_t>(vbytes + ibytes);
        if (!vix_room(need)) return;
        // A program without inputs has no vertex data: nothing to align to
        // and nothing to rebase its indices by.
        const uint32_t align = stride ? stride : 4;
        // The start must be a multiple of the stride, since the indices are rebased by whole
        // vertices. With three inputs (stride 48) and position 100, `at` is 144 and the shift is
        // 3, so list index 0 becomes 3. Four vertices take 192 bytes, the indices begin at byte
        // 336 and first_index is 84.
        uint64_t at = (uint64_t{g_vix_pos} + align - 1) / align * align;
        uint32_t mode = PLAT_D3D_MAP_WRITE_NO_OVERWRITE;
        if (at + need > g_vix_cap) {
            at = 0;
            mode = PLAT_D3D_MAP_WRITE_DISCARD;
        }
        auto* p = static_cast<uint8_t*>(g_ctx->map_buffer(g_vix, mode));
        if (!p) return;
        // Packs straight into the mapped buffer, without the detour through g_xin.
        for (uint32_t i = 0; i < count && inputs; i++) pack_vertex(e, i, reinterpret_cast<float*>(p + at + size_t{i} * stride));
        const uint32_t shift = stride ? static_cast<uint32_t>(at / stride) : 0;
        auto* ix = reinterpret_cast<uint32_t*>(p + at + vbytes);
        for (uint32_t i = 0; i < g_nidx; i++) ix[i] = g_idx[i] + shift;
        g_ctx->unmap_buffer(g_vix);
        g_vix_pos = static_cast<uint32_t>(at + vbytes + ibytes);
        vb = inputs ? g_vix : nullptr;
        ib = g_vix;
        first_index = static_cast<uint32_t>((at + vbytes) / 4);
    } else {
        uint32_t shift = 0;
        if (inputs) {
            if (!xin_room(uint64_t{count} * inputs * 4)) return;
            hwvp_pack_range(e, count);
            const uint32_t off = gpu_upload(&g_vbx, &g_vbx_cap, &g_vbx_pos, PLAT_D3D_BIND_VERTEX_BUFFER, g_xin,
                                            static_cast<uint32_t>(vbytes), stride);
            if (off == 0xFFFFFFFFu) return;
            shift = off / stride;
            vb = g_vbx;
        }
        // The vertices have been uploaded by now, so g_xin may be overwritten or moved. An index
        // is as large as a float, hence room for g_nidx floats is enough.
        if (!xin_room(g_nidx)) return;
        auto* ix = reinterpret_cast<uint32_t*>(g_xin);
        for (uint32_t i = 0; i < g_nidx; i++) ix[i] = g_idx[i] + shift;
        const uint32_t off = gpu_upload(&g_ib, &g_ib_cap, &g_ib_pos, PLAT_D3D_BIND_INDEX_BUFFER, ix,
                                        static_cast<uint32_t>(ibytes), 4);
        if (off == 0xFFFFFFFFu || !g_ib) return;
        ib = g_ib;
        first_index = off / 4;
    }

    gpu_vp_constants();
    shadow_hook();
    bind_pixel_side();
    const pt_scope timed(PROF_D3D_CALLS);
    gpu_bind_pipe2(card_topology(s_gpu.prim), e->il, vb, stride, e->vs, g_ps_cur, ib);
    // Base vertex 0, because the shift is already added to the indices.
    g_ctx->draw_indexed(g_nidx, first_index, 0);

    s_gpu.triangles += card_triangles(s_gpu.prim, g_nidx);
    s_gpu.draw_surface_addr = s_gpu.color_offset;
    s_3d.vertices_transformed += count;
    g_hwvp_stat_hw++;
    g_nv2a_hw.vp_gpu_batches.fetch_add(1, std::memory_order_relaxed);
}

void gpu_submit_transformed(uint32_t count) {
    if (!g_dev || !g_nidx || !count || set(&s_null, "VAVODO_GPU_NULL")) return;
    if (uint64_t{count} * 128 > 0x7FFFFFFFu || uint64_t{g_nidx} * 4 > 0x7FFFFFFFu) return;
    // Alignment to the vertex size makes voff / 128 a whole base vertex: offset 256 gives 2, and
    // the indices go up unchanged.
    const uint32_t voff = gpu_upload(&g_vb, &g_vb_cap, &g_vb_pos, PLAT_D3D_BIND_VERTEX_BUFFER, g_verts, count * 128, 128);
    if (voff == 0xFFFFFFFFu) return;
    const uint32_t ioff = gpu_upload(&g_ib, &g_ib_cap, &g_ib_pos, PLAT_D3D_BIND_INDEX_BUFFER, g_idx, g_nidx * 4, 4);
    if (ioff == 0xFFFFFFFFu || !g_vb || !g_ib) return;
    shadow_hook();
    bind_pixel_side();
    const pt_scope timed(PROF_D3D_CALLS);
    gpu_bind_pipe2(card_topology(s_gpu.prim), g_il, g_vb, 128, g_vs, g_ps_cur, g_ib);

    if (s_mark < 0) {
        s_mark = 0;
        // Marking turns on only when all three numbers parse; an unset or incomplete value leaves
        // it off.
        if (const char* v = mk_getenv("VAVODO_GPU_MARK"))
            s_mark = sscanf(v, "%d,%d,%d", &s_mark_lo, &s_mark_hi, &s_mark_mode) == 3;
    }
    const int64_t batch = s_3d.batch_number;
    if (s_mark && batch >= s_mark_lo && batch <= s_mark_hi) {
        // Magenta, no blending; mode bit 0 drops depth as well.
        const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
        g_ctx->update_buffer(g_cb_cl, magenta);
        g_ctx->set_ps_constants(2, g_cb_cl);
        g_ctx->set_pixel_shader(g_ps_clear);
        g_ctx->set_blend_state(nullptr, nullptr, 0xFFFFFFFFu);
        if (s_mark_mode & 1) {
            g_ctx->set_depth_state(nullptr, 0);
            // Binds the colour target alone, so the marked draw has no depth surface to test
            // against.
            g_ctx->set_targets(g_cur_rt ? g_cur_rt->rtv : nullptr, nullptr);
        }
        g_ctx->draw_indexed(g_nidx, ioff / 4, static_cast<int32_t>(voff / 128));
        // The calls above went to the context directly, so the record of what is bound no longer
        // holds and the next draw must bind afresh.
        gpu_forget_bound();
        return;
    }
    g_ctx->draw_indexed(g_nidx, ioff / 4, static_cast<int32_t>(voff / 128));
    s_gpu.triangles += card_triangles(s_gpu.prim, g_nidx);
    s_gpu.draw_surface_addr = s_gpu.color_offset;
    // A new clock value marks the surface's content as changed; with a zero colour mask the draw
    // cannot change it.
    if (s_3d.color_mask && g_cur_rt) g_cur_rt->content = ++g_wr_clock;
    // Direct3D writes depth only while the depth test is on, so both flags are needed; stencil
    // likewise needs its test and a non-zero write mask.
    if (g_cur_ds && ((s_3d.depth_test && s_3d.depth_write) || (s_3d.stencil_test && s_3d.stencil_write_mask)))
        g_cur_ds->content = ++g_wr_clock;
}

// Memos go back to -1, so the environment is read again on next use. The shared buffer g_vix is
// not released here.
void gpu_hw_submit_reset_for_tests() {
    s_mark = -1;
    s_mark_lo = s_mark_hi = s_mark_mode = 0;
    for (plat_d3d_buffer** b : {&g_vb, &g_ib, &g_vbx}) {
        if (*b) (*b)->release();
        *b = nullptr;
    }
    g_vb_cap = g_vb_pos = g_ib_cap = g_ib_pos = g_vbx_cap = g_vbx_pos = 0;
    free(g_xin);
    g_xin = nullptr;
    g_xin_cap = 0;
    s_null = s_split = s_discard = -1;
}
