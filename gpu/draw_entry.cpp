// The draw entry: the end of a begin/end pair. Immediate and inline vertices
// are drawn by pointing the attributes at the inline words for one draw;
// every batch then goes to the per-draw path choice or, for screen-space
// batches without a device, to the simple surface rasteriser.
#include <cmath>
#include <cstring>

#include "gpu/dumps.h"
#include "gpu/sw3d.h"
#include "runtime/env.h"

void (*g_draw_entry_probe)(int kind);

namespace {

uint32_t s_tris_rasterised;

// A program longer than 3 instructions from program_start (at most 8 counted).
bool long_program() {
    uint32_t n = 0;
    for (uint32_t i = s_3d.program_start; i < NV2A_PROGRAM_SLOTS && n < 8; i++) {
        n++;
        if (s_3d.program[i][3] & 1) break;
    }
    return n > 3;
}

// A textured full-screen 2D copy as the guest library draws it.
bool looks_like_2d_copy() {
    if (s_3d.stencil_test || s_3d.blend_eq != 0x8006 || s_3d.color_mask != 0x01010101u) return false;
    const uint32_t offset = s_tex_reg[0], format = s_tex_reg[1], control0 = s_tex_reg[3], rect = s_tex_reg[7];
    if (!(control0 & (1u << 30)) || !offset || (s_3d.stage_program & 0x1F) != 1) return false;
    if (s_3d.combiners_set) {
        bool one_stage = (s_3d.combiner_control & 0xFF) == 1;
        bool input = s_3d.color_icw[0] == 0x08200000u || s_3d.color_icw[0] == 0x08040000u;
        bool final = s_3d.final_cw0 == 0x0C || (s_3d.final_cw0 == 0 && s_3d.final_cw1 == 0);
        if (!(one_stage && input && final)) return false;
    }
    if (s_gpu.blend_enable && !(s_gpu.blend_src == 0x0302 && s_gpu.blend_dst == 0x0303)) return false;
    const uint32_t f = (format >> 8) & 0xFF;
    uint64_t texels;
    if (texel_swizzled(f) || texel_compressed(f))
        texels = (uint64_t{1} << ((format >> 20) & 0xF)) << ((format >> 24) & 0xF);
    else
        texels = uint64_t{rect >> 16} * (rect & 0xFFFF);
    return texels >= 0x20000;
}

void simple_raster() {
    if (!batch_is_screen_space()) {
        s_gpu.batches_not_screen_space++;
        return;
    }
    bool coords = s_gpu.attr[9].offset && s_gpu.attr[9].stride;
    for (const nv2a_attr& a : s_gpu.attr)
        if (a.type == 2 && a.size == 2 && a.offset && a.stride) coords = true;
    if (coords) {
        if (s_gpu.tex0_valid) {
            s_gpu.batches_textured++;
            note_texture_use();
        } else {
            s_gpu.batches_no_stage++;
        }
    } else {
        s_gpu.batches_untextured++;
    }
    prim_triangles(s_gpu.prim, s_gpu.index_count, false, [](uint32_t a, uint32_t b, uint32_t c) {
        const uint32_t ia = s_gpu.index[a];
        raster_indexed(ia, s_gpu.index[b], s_gpu.index[c], vertex_color(ia));
        if (++s_tris_rasterised % 500 == 0) mk_dbg("  [GPU] %u triangles rasterised\n", s_tris_rasterised);
    });
}

}  // namespace

namespace {

uint32_t s_dumped_draws;

void route();

void primitive() {
    const uint32_t before = s_gpu.triangles + s_3d.triangles_out;
    route();
    // The first software draws that rasterised something leave a picture (with VAVODO_FB_DUMP).
    if (s_gpu.triangles + s_3d.triangles_out != before && s_dumped_draws < 8) {
        s_dumped_draws++;
        dump_surface_bmp();
    }
}

void route() {
    if (!s_gpu.prim || !s_gpu.index_count) return;
    if (++s_gpu.draws % 100000 == 0) mk_dbg("  [GPU] draw #%u\n", s_gpu.draws);
    s_gpu.draw_indices += s_gpu.index_count;
    float p[4];
    fetch_attr(s_gpu.attr[0], s_gpu.index[0], p);
    if (p[0] != 0.0f || p[1] != 0.0f || p[2] != 0.0f || std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
        if (s_gpu.draws_with_position++ == 0) {
            s_gpu.pos_min_x = s_gpu.pos_max_x = p[0];
            s_gpu.pos_min_y = s_gpu.pos_max_y = p[1];
        } else {
            s_gpu.pos_min_x = std::fmin(s_gpu.pos_min_x, p[0]);
            s_gpu.pos_max_x = std::fmax(s_gpu.pos_max_x, p[0]);
            s_gpu.pos_min_y = std::fmin(s_gpu.pos_min_y, p[1]);
            s_gpu.pos_max_y = std::fmax(s_gpu.pos_max_y, p[1]);
        }
    }
    if (s_gpu.index_count < 3) return;
    if (vavodo_cgetenv("VAVODO_NO_3D")) {
        simple_raster();
        return;
    }
    if (gpu_on()) {
        sw3d_batch();
        return;
    }
    if (s_3d.exec_mode == 2) {
        if (vavodo_cgetenv("VAVODO_ALL_3D") || long_program() || !looks_like_2d_copy()) {
            sw3d_batch();
            return;
        }
        if (batch_is_screen_space())
            simple_raster();
        else
            sw3d_batch();
        return;
    }
    if (batch_is_screen_space())
        simple_raster();
    else
        sw3d_batch();
}

}  // namespace

void draw_primitive() {
    if (g_draw_entry_probe) g_draw_entry_probe(2);
    primitive();
}

void draw_immediate() {
    if (g_draw_entry_probe) g_draw_entry_probe(0);
    const uint32_t n = s_gpu.imm_count;
    if (n < 3) return;
    nv2a_attr saved[16];
    memcpy(saved, s_gpu.attr, sizeof saved);
    memset(s_gpu.attr, 0, sizeof s_gpu.attr);
    s_gpu.attr[0] = {0, 2, 4, 28};
    s_gpu.attr[3] = {16, 0, 4, 28};
    s_gpu.attr[9] = {20, 2, 2, 28};
    for (uint32_t i = 0; i < n; i++) s_gpu.index[i] = i;
    s_gpu.index_count = n;
    s_gpu.inline_count = 7 * n;
    s_gpu.inline_source = 1;
    primitive();
    s_gpu.inline_source = 0;
    memcpy(s_gpu.attr, saved, sizeof saved);
    s_gpu.index_count = 0;
    s_gpu.inline_count = 0;
}

void draw_inline_array() {
    if (g_draw_entry_probe) g_draw_entry_probe(1);
    nv2a_attr saved[16];
    memcpy(saved, s_gpu.attr, sizeof saved);
    uint32_t size = 0;
    for (nv2a_attr& a : s_gpu.attr) {
        if (!a.size) continue;
        uint32_t bytes = a.type == 0 ? 4 : a.type == 4 ? a.size : 4 * a.size;
        a.offset = size;
        size += (bytes + 3) & ~3u;
    }
    if (size) {
        const uint64_t count = uint64_t{s_gpu.inline_count} * 4 / size;
        if (count >= 3 && count <= NV2A_BUF_MAX) {
            for (nv2a_attr& a : s_gpu.attr)
                if (a.size) a.stride = size;
            for (uint32_t i = 0; i < count; i++) s_gpu.index[i] = i;
            s_gpu.index_count = static_cast<uint32_t>(count);
            s_gpu.inline_source = 1;
            primitive();
            s_gpu.inline_source = 0;
        }
    }
    memcpy(s_gpu.attr, saved, sizeof saved);
    s_gpu.index_count = 0;
}
