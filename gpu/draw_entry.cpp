// The draw entry: the end of a begin/end pair. Immediate and inline vertices
// are drawn by pointing the attributes at the inline words for one draw;
// every batch then goes to the per-draw path choice or, for screen-space
// batches without a device, to the simple surface rasteriser.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gpu/dumps.h"
#include "gpu/nv2a_exec.h"
#include "gpu/pixel_reports.h"
#include "gpu/sw3d.h"
#include "gpu/written_ranges.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

// The three draw entries call this first, with 0 from draw_immediate, 1 from draw_inline_array and
// 2 from draw_primitive, before a check can drop the batch. Null leaves it out.
void (*g_draw_entry_probe)(int kind);

namespace {

uint32_t s_tris_rasterised;

// VAVODO_NO_3D, read on the first draw rather than looked up on every one
// (-1: not read yet).
int s_no_3d = -1;

// A program longer than 3 instructions from program_start (at most 8 counted).
bool long_program() {
    // The instruction with the final flag, bit 0 of its fourth word, is counted before the loop
    // ends. A flag on the third instruction gives n = 3 and false, one on the fourth gives 4 and
    // true. The slot limit stops a program that starts near the end of the store.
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
    // Combiner words are judged only once they have been set. Then a single stage, one of two
    // input words and one of two final settings are all required.
    if (s_3d.combiners_set) {
        bool one_stage = (s_3d.combiner_control & 0xFF) == 1;
        bool input = s_3d.color_icw[0] == 0x08200000u || s_3d.color_icw[0] == 0x08040000u;
        bool final = s_3d.final_cw0 == 0x0C || (s_3d.final_cw0 == 0 && s_3d.final_cw1 == 0);
        if (!(one_stage && input && final)) return false;
    }
    if (s_gpu.blend_enable && !(s_gpu.blend_src == 0x0302 && s_gpu.blend_dst == 0x0303)) return false;
    const uint32_t f = (format >> 8) & 0xFF;
    uint64_t texels;
    // These formats carry their size as powers of two in the format word: 9 and 8 in the two
    // fields give 512 * 256 = 131072 texels, which just meets the limit of 0x20000. Other formats
    // take both sides from the rectangle register, so 640x480 gives 307200 and passes.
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
    // The search for coordinates feeds only the counters and the texture note. The triangles below
    // are rasterised whatever it finds.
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
        // a, b and c are positions in the index list, not vertex numbers, so each is looked up
        // first. Only the first vertex's colour is passed on for the triangle.
        const uint32_t ia = s_gpu.index[a];
        raster_indexed(ia, s_gpu.index[b], s_gpu.index[c], vertex_color(ia));
        if (++s_tris_rasterised % 500 == 0) mk_dbg("  [GPU] %u triangles rasterised\n", s_tris_rasterised);
    });
}

}  // namespace

namespace {

uint32_t s_dumped_draws;

// Bytes of a vertex attribute's data: inline batches read the inline words
// (the offset counts bytes into them), others guest memory. False when the
// byte is outside both.
bool attr_byte(uint64_t at, uint8_t* out) {
    // The words are read low byte first: byte 5 is bits 8 to 15 of word 1. Callers add in 64 bits,
    // so an offset near the top of the address space fails the range check instead of wrapping to
    // zero.
    if (s_gpu.inline_source) {
        if (at >= uint64_t{4} * s_gpu.inline_count) return false;
        *out = static_cast<uint8_t>(s_gpu.inline_words[at / 4] >> (8 * (at % 4)));
        return true;
    }
    if (at > 0xFFFFFFFFu || !gpu_span_mapped(static_cast<uint32_t>(at), 1)) return false;
    *out = rd8(static_cast<uint32_t>(at));
    return true;
}

// The first draws described with VAVODO_PB_EXEC_VERBOSE.
void describe_draw() {
    const nv2a_attr& pos = s_gpu.attr[0];
    mk_dbg("  [GPU] prim %u, %u indices, pos attr: off 0x%08X type %u size %u stride %u\n", s_gpu.prim,
           s_gpu.index_count, pos.offset, pos.type, pos.size, pos.stride);
    mk_dbg("  [GPU]   tex: off 0x%08X %ux%u pitch %u colour 0x%02X swizzled %d valid %d\n", s_gpu.tex0_addr,
           s_gpu.tex0_width, s_gpu.tex0_height, s_gpu.tex0_pitch, s_gpu.tex0_format,
           nv2a_tex_format_swizzled(s_gpu.tex0_format) ? 1 : 0, s_gpu.tex0_valid ? 1 : 0);
    const uint32_t shown = s_gpu.index_count < 3 ? s_gpu.index_count : 3;
    for (uint32_t i = 0; i < shown; i++) {
        float uv[2];
        if (fetch_texcoord(s_gpu.index[i], uv)) mk_dbg("  [GPU]   uv[%u] = %.3f %.3f\n", i, uv[0], uv[1]);
    }
    // Each snprintf result is added to n, so the text has to stay below 256 characters or the
    // remaining size would wrap. The item limits see to that: the inline line needs at most 35
    // characters plus 16 words of 9, which is 179.
    char line[256];
    if (s_gpu.inline_source) {
        int n = snprintf(line, sizeof line, "  [GPU]   inline %u dwords:", s_gpu.inline_count);
        for (uint32_t i = 0; i < s_gpu.inline_count && i < 16; i++)
            n += snprintf(line + n, sizeof line - n, " %08X", s_gpu.inline_words[i]);
        mk_dbg("%s\n", line);
    }
    for (uint32_t k = 0; k < 16; k++) {
        const nv2a_attr& a = s_gpu.attr[k];
        if (!a.size) continue;
        uint32_t set = 0;
        for (uint32_t b = 0; b < 64; b++) {
            uint8_t v;
            if (attr_byte(uint64_t{a.offset} + b, &v) && v) set++;
        }
        mk_dbg("  [GPU]   attr%-2u off 0x%08X type %u size %u stride %-3u  %u/64 bytes set\n", k, a.offset, a.type,
               a.size, a.stride, set);
    }
    int n = snprintf(line, sizeof line, "  [GPU]   bytes @0x%08X:", pos.offset);
    for (uint32_t b = 0; b < 32; b++) {
        uint8_t v;
        if (!attr_byte(uint64_t{pos.offset} + b, &v)) break;
        n += snprintf(line + n, sizeof line - n, " %02X", v);
    }
    mk_dbg("%s\n", line);
    n = snprintf(line, sizeof line, "  [GPU]   indices:");
    for (uint32_t i = 0; i < s_gpu.index_count && i < 8; i++) n += snprintf(line + n, sizeof line - n, " %u", s_gpu.index[i]);
    mk_dbg("%s\n", line);
    for (uint32_t i = 0; i < shown; i++) {
        float p[4];
        if (fetch_attr(pos, s_gpu.index[i], p)) mk_dbg("  [GPU]   v[%u] = %.3f %.3f %.3f %.3f\n", i, p[0], p[1], p[2], p[3]);
    }
}

void route();

void primitive() {
    const uint32_t before = s_gpu.triangles + s_3d.triangles_out;
    const uint32_t draws = s_gpu.draws;
    route();
    // The first software draws that rasterised something leave a picture (with VAVODO_FB_DUMP).
    if (s_gpu.triangles + s_3d.triangles_out != before && s_dumped_draws < 8) {
        s_dumped_draws++;
        dump_surface_bmp();
    }
    // route() raises the draw counter only for a batch with a primitive and indices, so an
    // unchanged count means there is nothing to describe. The description has to happen here,
    // while the attributes of an inline batch still point at its words.
    if (s_gpu.draws != draws && s_gpu.draws <= 6 && vavodo_cgetenv("VAVODO_PB_EXEC_VERBOSE")) describe_draw();
}

void route() {
    // The position statistics below read index[0], which needs at least one index.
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
            // fmin and fmax return the other operand when one is NaN. A NaN position therefore
            // leaves the bounds alone, and a NaN taken as the first bound gives way to the next
            // number.
            s_gpu.pos_min_x = std::fmin(s_gpu.pos_min_x, p[0]);
            s_gpu.pos_max_x = std::fmax(s_gpu.pos_max_x, p[0]);
            s_gpu.pos_min_y = std::fmin(s_gpu.pos_min_y, p[1]);
            s_gpu.pos_max_y = std::fmax(s_gpu.pos_max_y, p[1]);
        }
    }
    // A batch too short for one primitive ends here, after it has entered the draw count and the
    // statistics.
    if (s_gpu.index_count < prim_min_indices(s_gpu.prim)) return;
    if (s_no_3d < 0) s_no_3d = vavodo_cgetenv("VAVODO_NO_3D") != nullptr;
    if (s_no_3d) {
        simple_raster();
        return;
    }
    // The simple rasteriser draws triangles only.
    if (gpu_on() || prim_is_points_or_lines(s_gpu.prim)) {
        sw3d_batch();
        return;
    }
    if (s_3d.exec_mode == 2) {
        // In this mode the simple rasteriser gets only a draw that passes every copy test with a
        // program of at most 3 instructions. A doubtful draw goes to sw3d_batch, which costs more
        // but runs the full path.
        if (vavodo_cgetenv("VAVODO_ALL_3D") || long_program() || !looks_like_2d_copy()) {
            sw3d_batch();
            return;
        }
        if (batch_is_screen_space() && !pixel_reports_counting())
            simple_raster();
        else
            sw3d_batch();
        return;
    }
    // A counted draw needs the depth test, which the simple rasteriser lacks.
    if (batch_is_screen_space() && !pixel_reports_counting())
        simple_raster();
    else
        sw3d_batch();
}

}  // namespace

void draw_entry_reset_for_tests() {
    s_no_3d = -1;
}

void draw_primitive() {
    if (g_draw_entry_probe) g_draw_entry_probe(2);
    primitive();
}

void draw_immediate() {
    if (g_draw_entry_probe) g_draw_entry_probe(0);
    const uint32_t n = s_gpu.imm_count;
    if (n < prim_min_indices(s_gpu.prim)) return;
    nv2a_attr saved[16];
    memcpy(saved, s_gpu.attr, sizeof saved);
    // With the inline source on, every offset counts into the inline words. Clearing the table
    // keeps the guest's other attributes from being read there with their memory offsets.
    memset(s_gpu.attr, 0, sizeof s_gpu.attr);
    // One vertex is 7 words, 28 bytes: four position words at 0, one packed word for attribute 3
    // at 16 and two coordinate words at 20. Attribute 3 of vertex 2 is thus at 2 * 28 + 16 = 72,
    // which is word 18.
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
        // Attributes are packed in slot order, each rounded up to whole words. Type 2 with 3
        // components, type 0, and type 2 with 2 components take 12, 4 and 8 bytes, so their
        // offsets are 0, 12 and 16 and a vertex has 24 bytes. 18 inline words then make 72 / 24 =
        // 3 vertices.
        uint32_t bytes = a.type == 0 ? 4 : a.type == 4 ? a.size : 4 * a.size;
        a.offset = size;
        size += (bytes + 3) & ~3u;
    }
    if (size) {
        const uint64_t count = uint64_t{s_gpu.inline_count} * 4 / size;
        // The division drops an incomplete last vertex. The upper limit keeps the loop below from
        // writing past the index list.
        if (count >= prim_min_indices(s_gpu.prim) && count <= NV2A_BUF_MAX) {
            // The stride is the size of the whole vertex, known only after the first pass over all
            // attributes.
            for (nv2a_attr& a : s_gpu.attr)
                if (a.size) a.stride = size;
            for (uint32_t i = 0; i < count; i++) s_gpu.index[i] = i;
            s_gpu.index_count = static_cast<uint32_t>(count);
            s_gpu.inline_source = 1;
            primitive();
            s_gpu.inline_source = 0;
        }
    }
    // The offsets were rewritten even if nothing was drawn, so the guest's table is put back on
    // every path.
    memcpy(s_gpu.attr, saved, sizeof saved);
    s_gpu.index_count = 0;
}
