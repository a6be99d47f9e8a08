/*
 * Appends draws to an open batch of vertex and index memory, so that compatible draws in a row
 * share one set of bindings. gpu_batch_raw plans the draw and picks a layout, then either joins
 * the batch in g_mb or closes it, binds targets, stages, shaders and states, and begins a new one;
 * both ways end in the same vertex and index writes. Ring batches also record constant sets and
 * the vertex ranges that use them, which lets a draw join after its constants changed. The binding
 * helpers compare against remembered state (s_stage, g_sh, g_vpc_ok) and skip work that is already
 * done, so code that changes those bindings elsewhere has to keep these records true.
 */
#include "gpu/raw_batch.h"

#include <cstdlib>
#include <cstring>

#include "gpu/card_prims.h"
#include "gpu/d3d_device.h"
#include "gpu/draw_timing.h"
#include "gpu/gpu_stages.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_textures.h"
#include "gpu/hwps.h"
#include "gpu/hwvp.h"
#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_state.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/raw_batch_plan.h"
#include "gpu/raw_format.h"
#include "gpu/raw_layout.h"
#include "gpu/shadow_repair.h"
#include "gpu/sw3d.h"
#include "gpu/ultra_link.h"
#include "input/gfx_settings.h"
#include "platform/d3d11_host.h"
#include "platform/stream_copy.h"
#include "runtime/env.h"

// Kept from the last hwps_lookup; a new batch reuses it when gpu_stages reports that nothing was
// rebound.
plat_d3d_pixel_shader* g_ps_cur;
bool g_vpc_ok;
uint32_t g_cnt_vpc;
uint32_t g_cp_joined;
uint32_t g_hwvp_stat_hw;
uint32_t g_mb_dbg_reasons[7];

namespace {

// Switches read once (-1 = not yet).
int s_no_merge = -1, s_mb_dbg = -1, s_stages_always = -1, s_no_pipecache = -1;
bool s_joined_logged;
int s_raw_road = -1;
uint32_t s_mb_closes;

// Only the presence of the variable counts: setting it to 0 still turns the switch on.
bool set(int* memo, const char* name) {
    if (*memo < 0) *memo = mk_getenv(name) != nullptr;
    return *memo != 0;
}

// What the stage binding was made with.
struct stage_memo {
    // False after a bind that left g_stg_dyn or s_ultra_pend non-zero, which forces the next
    // gpu_stages call to bind again.
    bool valid;
    uint32_t tex_rev, gfx_rev, depth_test, depth_write;
    int ultra;
};
stage_memo s_stage;

// Closes the open batch for a draw that cannot join it, counting why when
// asked to (only closes while nothing else changed say something).
void close_for(const hwvp_entry* e, plat_d3d_input_layout* layout, uint32_t stride, bool absent) {
    if (set(&s_mb_dbg, "VAVODO_MB_DBG") && s_last_chg == 0) {
        // The first mismatch found is the one counted. 6 is what remains, such as a different
        // topology or too little room.
        int why = 6;
        if (!g_mb.open) why = 0;
        else if (g_mb.entry != e) why = 1;
        else if (g_mb.layout != layout) why = 2;
        else if (g_mb.stride != stride) why = 3;
        else if ((g_mb.absent != 0) != absent) why = 4;
        else if (s_3d.stencil_test) why = 5;
        g_mb_dbg_reasons[why]++;
        if (++s_mb_closes % 200 == 0) {
            const uint32_t* r = g_mb_dbg_reasons;
            mk_dbg("  [MBDBG] joined %u off %u hv %u il %u stride %u absent %u stencil %u size %u\n", g_mb_joined,
                   r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
        }
    }
    gpu_mb_flush();
}

}  // namespace

void rt_copy(void* dst, const void* src, uint32_t bytes) {
    memcpy(dst, src, bytes);
}

// Copies in 64-byte streamed blocks once the destination is 16-byte aligned. For 150 bytes to an
// address ending in 4, three 4-byte steps reach alignment, two blocks take 128 of the remaining
// 138, and memcpy writes the last 10. A destination that is not a multiple of 4 never aligns, so
// the loop itself copies down to the last 0 to 3 bytes and no block is streamed.
void rt_copy_wc(void* dst, const void* src, uint32_t bytes) {
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    while (bytes >= 4 && (reinterpret_cast<uintptr_t>(d) & 15)) {
        memcpy(d, s, 4);
        d += 4, s += 4, bytes -= 4;
    }
    const uint32_t blocks = bytes / 64;
    plat_stream_copy64(d, s, blocks);
    d += size_t{blocks} * 64, s += size_t{blocks} * 64, bytes -= blocks * 64;
    memcpy(d, s, bytes);
    plat_stream_fence();  // the card reads what was written
}

// Decides once and keeps the answer, so the first call has to come after g_dev is set; an earlier
// one fixes the result at off. A value that strtoul reads as 0, including text that is not a
// number, turns it off, while an unset variable leaves it on.
bool gpu_raw_road_on() {
    if (s_raw_road >= 0) return s_raw_road != 0;
    const char* v = mk_getenv("VAVODO_RAW_VERTS");
    bool on = !(v && strtoul(v, nullptr, 0) == 0) && g_dev;
    if (on) {
        g_raw_bgra = (g_dev->format_support(PLAT_DXGI_FORMAT_B8G8R8A8_UNORM) &
                      PLAT_D3D_FORMAT_SUPPORT_IA_VERTEX_BUFFER) != 0;
        if (!g_vconst) {
            // One immutable 16-byte element holding 0, 0, 0, 1. It is created once and kept in
            // g_vconst; if creation fails, the whole path stays off.
            const float unit[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            const plat_d3d_buffer_desc d{16, PLAT_D3D_USAGE_IMMUTABLE, PLAT_D3D_BIND_VERTEX_BUFFER, 0, 0, 0};
            if (g_dev->create_buffer(d, unit, &g_vconst)) g_vconst = nullptr;
        }
        on = g_vconst != nullptr;
    }
    if (!on) g_raw_bgra = false;
    s_raw_road = on;
    mk_dbg("  [D3D11] vertex data straight to the graphics card: %s (D3DCOLOR inputs %s)\n", on ? "on" : "off",
           on && g_raw_bgra ? "too" : "on the old path");
    return on;
}

void gpu_vp_constants() {
    // Despite the name, a set bit 0 means the uploaded constants are current; the upload runs when
    // the bit is clear or g_vpc_ok is false.
    if (g_vpc_ok && (s_vpc_dirty & 1)) return;
    const pt_scope timed(PROF_PROGRAM_CONSTANTS);
    s_vpc_dirty |= 1;
    if (!g_cb_vpc) return;
    g_ctx->update_buffer(g_cb_vpc, s_3d.constants);
    g_cnt_vpc++;
    g_nv2a_d3d.vs_const_updates.fetch_add(1, std::memory_order_relaxed);
    g_vpc_ok = true;
}

// Returns 1 when the previous binding still holds and 0 after binding again. The caller uses this
// to decide whether the pixel shader must be looked up anew.
int gpu_stages() {
    // Any of the low three bits of s_grp forces a rebind, while bit 3 (value 8) does so only if
    // g_stg_lin is non-zero.
    const bool keep = !set(&s_stages_always, "VAVODO_STAGES_ALWAYS") && s_stage.valid && !(s_grp & 7) &&
                      !((s_grp & 8) && g_stg_lin) && g_sh.stages_valid && g_sh.pipe_cb &&
                      s_stage.tex_rev == xbox_tex_rev && s_stage.ultra == g_ultra_on &&
                      s_stage.gfx_rev == xbox_gfx_rev && s_stage.depth_test == s_3d.depth_test &&
                      s_stage.depth_write == s_3d.depth_write;
    if (keep) {
        pt_count(PROF_KEPT);
        return 1;
    }
    pt_count(PROF_BOUND);
    const pt_scope timed(PROF_TEXTURES);
    // Cleared before the bind because g_stg_dyn and s_ultra_pend are read right after it to decide
    // whether the result may be reused.
    s_grp = 0;
    g_stg_dyn = 0;
    g_stg_lin = 0;
    s_ultra_pend = 0;
    gpu_bind_stages();
    s_stage = {!g_stg_dyn && !s_ultra_pend, xbox_tex_rev, xbox_gfx_rev, s_3d.depth_test, s_3d.depth_write,
               g_ultra_on};
    g_nv2a_d3d.tex_rebinds.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Issues only the calls whose value differs from the copy in g_sh. A null vb or ib leaves that
// slot as it is.
void gpu_bind_pipe2(uint32_t topology, plat_d3d_input_layout* layout, plat_d3d_buffer* vb, uint32_t stride,
                    plat_d3d_vertex_shader* vs, plat_d3d_pixel_shader* ps, plat_d3d_buffer* ib) {
    // With pipe_cb at 0 the remembered state can't be relied on, so the constant buffers are set
    // again and the copies cleared, which makes the comparisons below fail for real objects.
    if (set(&s_no_pipecache, "VAVODO_GPU_NO_PIPECACHE") || !g_sh.pipe_cb) {
        g_ctx->set_vs_constants(0, g_cb_vs);
        g_ctx->set_vs_constants(1, nullptr);
        g_ctx->set_vs_constants(2, g_cb_vpc);
        g_ctx->set_ps_constants(1, g_cb_ps);
        g_sh.il = nullptr;
        g_sh.vb0 = g_sh.vb1 = g_sh.ib = nullptr;
        g_sh.vs = nullptr;
        g_sh.ps = nullptr;
        g_sh.topology = 0;
        g_sh.pipe_cb = 1;
    }
    if (g_sh.topology != topology) {
        g_ctx->set_topology(topology);
        g_sh.topology = topology;
    }
    if (ib && g_sh.ib != ib) {
        g_ctx->set_index_buffer(ib, PLAT_DXGI_FORMAT_R32_UINT, 0);
        g_sh.ib = ib;
    }
    if (g_sh.il != layout) {
        g_ctx->set_input_layout(layout);
        g_sh.il = layout;
        g_nv2a_d3d.layout_changes.fetch_add(1, std::memory_order_relaxed);
    }
    if (vb && (g_sh.vb0 != vb || g_sh.vb0_stride != stride || g_sh.vb0_offset != 0)) {
        const uint32_t zero = 0;
        g_ctx->set_vertex_buffers(0, 1, &vb, &stride, &zero);
        g_sh.vb0 = vb;
        g_sh.vb0_stride = stride;
        g_sh.vb0_offset = 0;
    }
    if (g_sh.vs != vs) {
        g_ctx->set_vertex_shader(vs);
        g_sh.vs = vs;
        g_nv2a_d3d.vs_changes.fetch_add(1, std::memory_order_relaxed);
    }
    if (g_sh.ps != ps) {
        g_ctx->set_pixel_shader(ps);
        g_sh.ps = ps;
        g_nv2a_d3d.ps_changes.fetch_add(1, std::memory_order_relaxed);
    }
}

// Returns 0 if the draw was not taken, before any batch field is written here. 1 means it is
// finished with, which includes an empty draw and one dropped because targets, raster state or
// batch memory could not be set up.
int gpu_batch_raw(hwvp_entry* e) {
    if (!g_dev || !e) return 0;
    raw_plan p;
    const raw_plan_result planned = raw_plan_draw(*e, &p);
    if (planned == RAW_DECLINE) return 0;

    // Layout: the ring variant when pooling is usable, else the plain one.
    plat_d3d_input_layout* layout = nullptr;
    bool ring = false;
    if (cpool_enabled() && e->ring_vs && !e->ring_bytecode.empty()) {
        layout = raw_layout_p(e, p.desc);
        ring = layout != nullptr;
    }
    if (!layout) layout = raw_layout(e, p.desc);
    if (!layout) return 0;
    if (planned == RAW_NOTHING) return 1;

    // Widened to 64 bits so a large span times stride cannot wrap before the room checks.
    const uint64_t span_bytes = uint64_t{p.span} * p.stride;
    // Constants per set, held between 1 and 192, so a program that reports none still gets one.
    const uint32_t set_size = e->n_consts ? (e->n_consts > 192 ? 192 : e->n_consts) : 1;
    bool join = false;
    if (!set(&s_no_merge, "VAVODO_NO_MERGE") && g_mb.open && g_mb.entry == e && g_mb.layout == layout &&
        g_mb.stride == p.stride && (g_mb.absent != 0) == p.absent && (g_mb.ring != 0) == ring &&
        g_mb.topology == p.topology) {
        const bool room = g_mb.iavail - g_mb.icount >= p.index_count;
        if (!ring && room) {
            // A plain batch has a single set of constants, so it accepts a draw only if nothing
            // changed. A ring batch also accepts a change value of 1, constants alone.
            join = s_last_chg == 0 && span_bytes <= g_mb.vavail - g_mb.vbytes;
        } else if (room && g_mb.ring && s_last_chg <= 1 && g_cp_nsets < GPU_CP_SETS && g_cp_nrng < GPU_CP_RANGES) {
            // The room test counts the constant sets and 4 bytes per vertex along with the
            // vertices, and assumes one more set even if none will be added. With a 2400-byte span
            // of 100 vertices, 4800 bytes used, 1 set of 10 constants and 200 vertices so far:
            // 2400 + 4800 + 320 + 1200 + 32 = 8752.
            const uint64_t need = span_bytes + g_mb.vbytes + (uint64_t{g_cp_nsets} + 1) * 16 * g_mb.set_size +
                                  (uint64_t{g_cp_verts} + p.span) * 4 + 32;
            join = need <= g_mb.vavail;
        }
        if (join && s_last_chg == 1) {
            g_cp_joined++;
            g_nv2a_d3d.joined_draws.fetch_add(1, std::memory_order_relaxed);
            if (!s_joined_logged) {
                s_joined_logged = true;
                mk_dbg("  [D3D11] first draw joined across a constant change\n");
            }
        }
    }

    if (join) {
        g_mb_joined++;
        pt_count(PROF_JOINED);
    } else {
        // The old batch must be closed before the bindings below replace the state its draws were
        // collected under.
        close_for(e, layout, p.stride, p.absent);
        if (g_mb_skip_targets) {
            g_mb_skip_targets = 0;
            if (!gpu_bind_targets(s_3d.depth_test || s_3d.stencil_test) || !gpu_set_raster()) return 1;
        }
        // Ring batches carry their own constant sets, written further down, so the shared buffer
        // is not updated for them.
        if (!ring) gpu_vp_constants();
        shadow_hook();
        const int kept = gpu_stages();
        gpu_set_blend(0);
        gpu_set_depth(g_cur_ds != nullptr);
        if (!(kept && g_ps_cur)) {
            const pt_scope timed(PROF_COMBINERS);
            g_ps_cur = hwps_lookup();
        }
        {
            const pt_scope timed(PROF_D3D_CALLS);
            gpu_bind_pipe2(p.topology, layout, nullptr, 0, ring ? e->ring_vs : e->vs, g_ps_cur, nullptr);
        }
        g_mb_stride_next = p.stride;
        const uint64_t extra = ring ? uint64_t{set_size} * 16 + uint64_t{p.span} * 4 + 32 : 0;
        // Checked in 64 bits first, since the size is cut to 32 bits for gpu_mb_begin.
        if (span_bytes + extra > 0xFFFFFFF0u || !gpu_mb_begin(static_cast<uint32_t>(span_bytes + extra), p.index_count))
            return 1;
        g_cp_verts = g_cp_nrng = g_cp_nsets = 0;
        g_mb.set_size = set_size;
        g_mb.entry = e;
        g_mb.layout = layout;
        g_mb.stride = p.stride;
        g_mb.absent = p.absent;
        g_mb.ring = ring;
        g_mb.topology = p.topology;
    }

    // Vertices: the span's bytes, the rest of its last vertex zeroed.
    const pt_scope timed(PROF_RAW);
    uint8_t* dst = g_mb.vptr + g_mb.vbytes;
    rt_copy_wc(dst, p.src, p.copy_bytes);
    memset(dst + p.copy_bytes, 0, static_cast<size_t>(span_bytes - p.copy_bytes));
    // Taken before vbytes advances: with 4800 bytes used at stride 24, this draw's vertices start
    // at 200. The division relies on joined draws having the same stride.
    const uint32_t base_vertex = g_mb.vbytes / g_mb.stride;
    g_mb.vbytes += static_cast<uint32_t>(span_bytes);

    raw_write_indices(p, base_vertex, g_mb.iptr + g_mb.icount);
    g_mb.icount += p.index_count;
    g_mb.draws++;

    if (ring) {
        // The first draw of a batch always stores a set; later ones do so only if the constants
        // changed. The join test has already made sure a slot is free in both tables.
        if (!g_cp_nsets || (s_last_chg & 1)) {
            memcpy(g_cp_sets[g_cp_nsets], s_3d.constants, size_t{g_mb.set_size} * 16);
            g_cp_nsets++;
        }
        const uint32_t newest = g_cp_nsets - 1;
        // Each range is first vertex, vertex count, set index. Draws of 100 and 50 vertices with
        // the same constants, then 30 with new ones, give {0, 150, 0} and {150, 30, 1}.
        if (g_cp_nrng && g_cp_rng[g_cp_nrng - 1][2] == newest) {
            g_cp_rng[g_cp_nrng - 1][1] += p.span;
        } else {
            g_cp_rng[g_cp_nrng][0] = g_cp_verts;
            g_cp_rng[g_cp_nrng][1] = p.span;
            g_cp_rng[g_cp_nrng][2] = newest;
            g_cp_nrng++;
        }
        g_cp_verts += p.span;
    }

    s_gpu.triangles += card_triangles(s_gpu.prim, p.index_count);
    s_3d.vertices_transformed += p.span;
    g_hwvp_stat_hw++;
    g_nv2a_hw.vp_gpu_batches.fetch_add(1, std::memory_order_relaxed);
    s_gpu.draw_surface_addr = s_gpu.color_offset;
    return 1;
}

// Puts the switches back to unread, so the environment is consulted again. g_vconst is left alone,
// and gpu_raw_road_on reuses it if it exists.
void gpu_batch_raw_reset_for_tests() {
    s_no_merge = s_mb_dbg = s_stages_always = s_no_pipecache = -1;
    s_joined_logged = false;
    s_raw_road = -1;
    g_raw_bgra = false;
    s_mb_closes = 0;
    s_stage = {};
    g_ps_cur = nullptr;
    g_vpc_ok = false;
    g_cnt_vpc = g_cp_joined = g_hwvp_stat_hw = 0;
    memset(g_mb_dbg_reasons, 0, sizeof g_mb_dbg_reasons);
}
