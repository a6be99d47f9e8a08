// The processor road of the NV2A renderer: the draw entry, attribute fetch,
// the vertex-program interpreter and fixed-function transform, the vertex
// and raster workers, the software triangle, line and point rasterisers,
// the surface writers, the texel decoder and the software clears and
// depth/stencil buffers.
// Everything here runs on the thread that executes methods, except what the
// workers do between a dispatch and its completion.
#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gpu/nv2a_state.h"

// --- transformed vertex -----------------------------------------------------------
// Homogeneous position (x, y, z already multiplied by w), diffuse, specular,
// fog, four texture coordinates of four floats.
inline constexpr int SW_VERT_FLOATS = 29;
struct sw_vert {
    float f[SW_VERT_FLOATS];
};
// Interpolated pixel input: everything after the position.
inline constexpr int SW_PIX_FLOATS = 25;

// --- attribute fetch (vertex_fetch.cpp) ---------------------------------------------
int fetch_attr(const nv2a_attr& a, uint32_t index, float out[4]);

// Bytes one vertex of an attribute of `type` with `n` components (at most 4) reads.
inline uint32_t attr_bytes(uint32_t type, uint32_t n) {
    return type == 0 || type == 6 ? 4 : type == 4 ? n : type == 2 ? 4 * n : 2 * n;
}
inline float attr_s11(uint32_t v) {
    return static_cast<float>(static_cast<int32_t>(v << 21) >> 21);
}
// b / 255.0f for every byte b: the value the byte formats read, without a
// division per component.
extern const float g_unorm8[256];
// One vertex's attribute bytes (attr_bytes of them) to floats; `out` holds
// the defaults for the components the type does not write.
[[gnu::always_inline]] inline void attr_decode(uint32_t type, uint32_t n, const uint8_t* src, float out[4]) {
    switch (type) {
        case 0:
            out[0] = g_unorm8[src[2]];
            out[1] = g_unorm8[src[1]];
            out[2] = g_unorm8[src[0]];
            out[3] = g_unorm8[src[3]];
            break;
        case 1:
        case 5:
            for (uint32_t i = 0; i < n; i++) {
                int16_t v;
                memcpy(&v, src + 2 * i, 2);
                // Normalised: -32768 reads as -1 like -32767, as the card reads it.
                out[i] = type == 1 ? std::fmax(v / 32767.0f, -1.0f) : static_cast<float>(v);
            }
            break;
        case 2:
            // Copies of a known size: a copy of 4 * n bytes would be a call.
            if (n == 4)
                memcpy(out, src, 16);
            else if (n == 3)
                memcpy(out, src, 12);
            else if (n == 2)
                memcpy(out, src, 8);
            else
                memcpy(out, src, 4);
            break;
        case 4:
            for (uint32_t i = 0; i < n; i++) out[i] = g_unorm8[src[i]];
            break;
        case 6: {
            uint32_t v;
            memcpy(&v, src, 4);
            out[0] = attr_s11(v & 0x7FF) / 1023.0f;
            out[1] = attr_s11((v >> 11) & 0x7FF) / 1023.0f;
            const int32_t z = static_cast<int32_t>((v >> 22) << 22) >> 22;
            out[2] = static_cast<float>(z) / 511.0f;
            break;
        }
        default: break;
    }
}

// How one draw fetches its 16 attributes, decided once before its vertices
// are transformed (and before any worker starts on them): the formats
// decoded, and an array whose whole span over the draw's indices lies in
// mapped guest memory read in place without a check per vertex. The values
// are fetch_attr's for every index of the draw.
struct fetch_plan {
    enum : uint8_t { DEFAULTS, CHECKED_EACH, IN_PLACE };
    uint8_t how[16];
    // What fetch_into does for each attribute: nothing, fetch_attr, or (in
    // place) copy one to four floats, convert a D3D-order colour, or decode
    // another type.
    enum : uint8_t { OP_NONE, OP_CHECKED, OP_FLOAT1, OP_FLOAT2, OP_FLOAT3, OP_FLOAT4, OP_COLOUR, OP_OTHER };
    uint8_t op[16];
    uint8_t type[16], n[16];
    uint32_t stride[16];
    uintptr_t base[16];  // host address of index 0's data (IN_PLACE)
    // The fixed function: the inputs it reads that fetch something, and the
    // output floats after the position as they stand before those fetches
    // (the defaults of absent inputs, the colours' stand-ins).
    uint8_t ff_position, ff_fetch[7], ff_fetch_n;
    // Whether a colour can leave [0, 1]: the byte formats and the stand-ins
    // cannot, and clamping them changes nothing.
    uint8_t ff_clamp;
    // What alone decides ff_rest: bit 0 a diffuse colour is set, bit 1 a
    // specular one.
    uint8_t ff_rest_kind;
    float ff_rest[SW_VERT_FLOATS - 4];
    // The composite matrix by columns: column i holds the coefficient of
    // input component i for each output component.
    float ff_columns[4][4];
    // The least and greatest index of the draw (lo > hi when it has none).
    uint32_t lo, hi;
};
// The least and greatest of `count` indices (0xFFFFFFFF and 0 when there
// are none).
void index_bounds(const uint32_t* indices, uint32_t count, uint32_t* least, uint32_t* greatest);
// The plan for the draw's `count` indices `indices` (any order, repeats
// allowed; no index outside them may be fetched with it).
void fetch_plan_build(fetch_plan* plan, const uint32_t* indices, uint32_t count);
// The plan that checks every vertex: fetch_attr for every attribute.
void fetch_plan_each(fetch_plan* plan);
// The fixed-function part of a plan whose `how` is set.
void fetch_plan_fixed_function(fetch_plan* plan);
// Attribute `k` of vertex `index` over `v`, which holds (0, 0, 0, 1): the
// components fetch_attr reads (all of `v` when it checks the vertex).
[[gnu::always_inline]] inline void fetch_into(const fetch_plan& plan, uint32_t k, uint32_t index, float v[4]) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(plan.base[k] + uint64_t{index} * plan.stride[k]);
    switch (plan.op[k]) {
        case fetch_plan::OP_FLOAT1: memcpy(v, src, 4); break;
        case fetch_plan::OP_FLOAT2: memcpy(v, src, 8); break;
        case fetch_plan::OP_FLOAT3: memcpy(v, src, 12); break;
        case fetch_plan::OP_FLOAT4: memcpy(v, src, 16); break;
        case fetch_plan::OP_COLOUR: attr_decode(0, 4, src, v); break;
        case fetch_plan::OP_OTHER: attr_decode(plan.type[k], plan.n[k], src, v); break;
        case fetch_plan::OP_CHECKED: {
            const nv2a_attr& a = s_gpu.attr[k];
            if (a.size && a.stride) fetch_attr(a, index, v);
            break;
        }
        default: break;
    }
}
// Attribute `k` of vertex `index`, as fetch_attr reads it ((0, 0, 0, 1) when absent).
inline void fetch_planned(const fetch_plan& plan, uint32_t k, uint32_t index, float v[4]) {
    v[0] = v[1] = v[2] = 0.0f;
    v[3] = 1.0f;
    fetch_into(plan, k, index, v);
}
uint32_t vertex_color(uint32_t index);
int fetch_texcoord(uint32_t index, float out[2]);

// --- vertex programs (vp_interp.cpp) ---------------------------------------------------
struct vpd_operand {
    uint8_t kind;  // 0 none, 1 temporary, 2 input, 3 constant
    uint8_t reg;
    uint8_t neg;
    uint8_t rel;
    uint8_t swz[4];
    int16_t cidx;
};
struct vpd_instr {
    uint8_t mac, ilu, mac_mask, out_reg, ilu_mask, out_mask, out_bank, out_addr, out_ilu, final_flag;
    vpd_operand op[3];
};
static_assert(sizeof(vpd_instr) == 40, "decoded instruction record is 40 bytes");

void vpd_decode(const uint32_t words[4], vpd_instr* out);
extern vpd_instr s_vpd[NV2A_PROGRAM_SLOTS];
extern uint32_t s_vpd_src[NV2A_PROGRAM_SLOTS][4];
extern uint32_t s_vpd_len, s_vpd_start, s_vpd_rev, s_vpd_cwrite;
// Decodes the window from program_start again when it changed.
void vpd_refresh();

struct vp_regs {
    float v[16][4];
    float o[13][4];
};
// Runs the raw microcode from program_start for one vertex; `io.v` in, `io.o` out.
void vp_run(vp_regs* io);
// The same machine on the decoded record s_vpd.
void vp_run_decoded(vp_regs* io);
void vp_settings_reset_for_tests();
// Reads the interpreter's switch (before workers run the transform).
void vp_settings_prime();
// One guest vertex to a transformed vertex; 0 when the position is not finite.
int sw3d_transform(uint32_t index, sw_vert* out);
// The same with the draw's fetch plan.
int sw3d_transform_planned(const fetch_plan& plan, uint32_t index, sw_vert* out);
// Whether sw3d_transform_many can transform with `plan`: the fixed function,
// with every input it reads fetched in place or absent.
bool sw3d_transform_many_ready(const fetch_plan& plan);
// Where sw3d_transform_many puts each vertex `index`, at entry e = index &
// 0xFFFF: the vertex in cache[e], whether it passed in ok[e]; with `proj`,
// x / w and y / w (single precision) in proj[e]. With `rest_id`, an entry
// whose rest_id[e] is already `rest` holds the outputs after the position
// that the list's inputs leave to their stand-ins, and they are not written
// again; each entry written gets `rest`. The caller gives one `rest` to one
// set of stand-ins, fetched inputs with their formats, and clamping.
struct vertex_out {
    sw_vert* cache;
    uint8_t* ok;
    float (*proj)[2] = nullptr;
    uint32_t* rest_id = nullptr;
    uint32_t rest = 0;
};
// sw3d_transform_many's answer: every vertex passed; every w is in front of
// the near plane (w > SW_NEAR_W).
enum : uint32_t { MANY_ALL_PASS = 1, MANY_ALL_IN_FRONT = 2 };
inline constexpr float SW_NEAR_W = 1e-5f;
// sw3d_transform_planned for each of the `n` vertices `indices` at once (no
// two with the same low 16 bits) into `out`: each input's operation is
// chosen once for the whole list instead of once a vertex.
uint32_t sw3d_transform_many(const fetch_plan& plan, const uint32_t* indices, uint32_t n, const vertex_out& out);

// --- processor transform road and vertex workers (vertex_workers.cpp) ---------------
extern uint32_t g_gen;
extern uint32_t* g_vidx;
extern uint8_t* g_vok;
extern uint32_t* g_idx;
extern uint32_t g_nidx;
extern float* g_verts;  // 32 floats (128 bytes) per output slot
extern uint32_t g_verts_cap;
uint32_t gpu_vertex_slot(uint32_t index, uint32_t* count);
// Appends one primitive of `n` (1 to 3) guest indices to the list g_idx as
// their slots; nothing when a slot cannot be had.
void gpu_prim(const uint32_t* indices, uint32_t n, uint32_t* count);
void gpu_tri(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t* count);
void gpu_transform_all(uint32_t count);
// Starts the new draw of the slot table (advances g_gen, empties the list).
void gpu_slots_begin_draw();
// Keeps only the primitives of `per` vertices (1, 2 or 3) whose every
// vertex transformed; counts the others.
void gpu_drop_failed_primitives(uint32_t per);
// Tests only: number of vertex workers (threads are started as needed).
void gpu_vx_set_workers_for_tests(int n);
// Vertices the last gpu_transform_all handed to workers (0: done on this thread).
extern uint32_t g_vx_last_shared;

// --- primitive decomposition (draw_entry.cpp) --------------------------------------
// Triangles of primitive `prim` over `count` indices, as index-list positions.
// `strip_alternate` flips odd strip triangles (the 3D roads); the simple
// rasteriser keeps the order. Returns the number of triangles.
template <class F>
uint32_t prim_triangles(uint32_t prim, uint32_t count, bool strip_alternate, F&& tri) {
    uint32_t n = 0;
    switch (prim) {
        case 5:
            for (uint32_t i = 0; i + 2 < count; i += 3, n++) tri(i, i + 1, i + 2);
            break;
        case 6:
            for (uint32_t k = 0; k + 2 < count; k++, n++) {
                if (strip_alternate && (k & 1))
                    tri(k + 1, k, k + 2);
                else
                    tri(k, k + 1, k + 2);
            }
            break;
        case 7:
        case 10:
            for (uint32_t k = 0; k + 2 < count; k++, n++) tri(0, k + 1, k + 2);
            break;
        case 8:
            for (uint32_t i = 0; i + 3 < count; i += 4, n += 2) {
                tri(i, i + 1, i + 2);
                tri(i, i + 2, i + 3);
            }
            break;
        case 9:
            for (uint32_t i = 0; i + 3 < count; i += 2, n += 2) {
                tri(i, i + 1, i + 3);
                tri(i, i + 3, i + 2);
            }
            break;
        default: break;
    }
    return n;
}
// How many triangles prim_triangles gives.
inline uint32_t prim_triangle_count(uint32_t prim, uint32_t count) {
    switch (prim) {
        case 5: return count / 3;
        case 6:
        case 7:
        case 10: return count >= 3 ? count - 2 : 0;
        case 8: return count / 4 * 2;
        case 9: return count >= 4 ? ((count - 4) / 2 + 1) * 2 : 0;
        default: return 0;
    }
}
// Whether prim_triangles names every one of the `count` indices in a triangle.
inline bool prim_uses_every_index(uint32_t prim, uint32_t count) {
    switch (prim) {
        case 5: return count % 3 == 0;
        case 6:
        case 7:
        case 10: return count >= 3 || count == 0;
        case 8: return count % 4 == 0;
        case 9: return count % 2 == 0 && count != 2;
        default: return count == 0;
    }
}
// Whether `prim` is a point list (1) or a line primitive: 2 list, 3 loop, 4 strip.
inline bool prim_is_points_or_lines(uint32_t prim) {
    return prim >= 1 && prim <= 4;
}
// The fewest indices a draw of `prim` needs to draw anything: a point, a
// line's two ends, a triangle's three corners.
inline uint32_t prim_min_indices(uint32_t prim) {
    return prim == 1 ? 1 : prim_is_points_or_lines(prim) ? 2 : 3;
}
// Segments of line primitive `prim` over `count` indices, as index-list
// positions from each segment's start to its end: a list pairs (0, 1),
// (2, 3), ...; a strip joins each index to the next; a loop is the strip
// closed by (count - 1, 0). Returns the number of segments.
template <class F>
uint32_t prim_segments(uint32_t prim, uint32_t count, F&& segment) {
    uint32_t n = 0;
    if (prim == 2)
        for (uint32_t i = 0; i + 1 < count; i += 2, n++) segment(i, i + 1);
    if (prim == 3 || prim == 4)
        for (uint32_t k = 0; k + 1 < count; k++, n++) segment(k, k + 1);
    if (prim == 3 && count >= 2) {
        segment(count - 1, 0);
        n++;
    }
    return n;
}
void draw_immediate();
void draw_inline_array();
void draw_primitive();
// Tests only: when set, sees each draw entry before it runs (0 immediate,
// 1 inline, 2 primitive, 3 the depth write-back check at a begin).
extern void (*g_draw_entry_probe)(int kind);

// --- per-draw path choice (sw3d_batch.cpp) -------------------------------------------
void sw3d_batch();
extern uint8_t s_tex_used[4];
// The pixel inputs a batch interpolates (s_attr_need), from the combiner
// program, the textures it reads and the fog and texture-stage states: the
// colours only when the program reads them.
extern uint8_t s_attr_need[SW_PIX_FLOATS];
void sw3d_interpolation_needs();
extern uint32_t s_vgen;
extern uint32_t s_surface_ok;
extern uint32_t s_chg_n[3], s_last_chg;
extern uint32_t g_frame_3d;

// --- software triangles (raster_tri.cpp) -------------------------------------------
const sw_vert* sw3d_vertex(uint32_t index);
// The fetch plan sw3d_vertex transforms with (nullptr: every vertex checked).
void sw3d_vertex_plan(const fetch_plan* plan);
// With the batch's plan set: transforms every vertex of the `count` indices
// the plan was built for up front when the plan allows it
// (sw3d_transform_many) and no two of them share a cache entry. sw3d_vertex then only tags and counts them,
// in the triangles' order as before. Ends with sw3d_vertex_plan.
void sw3d_vertex_pretransform(const uint32_t* indices, uint32_t count);
void sw3d_emit(uint32_t i0, uint32_t i1, uint32_t i2);
// sw3d_emit for every triangle of primitive `prim` over the draw's `count`
// indices (odd strip triangles flipped), quicker after sw3d_vertex_pretransform.
void sw3d_emit_draw(uint32_t prim, const uint32_t* indices, uint32_t count);
void sw3d_tri(const sw_vert& a, const sw_vert& b, const sw_vert& c);

// --- software lines and points (raster_line.cpp) ------------------------------------
// The points (prim 1) or line segments (2 to 4) of the draw's `count`
// indices, drawn on this thread through sw3d_vertex.
void sw3d_emit_points_lines(uint32_t prim, const uint32_t* indices, uint32_t count);
// One segment from `a` to `b`, cut at the near plane: one pixel wide, each
// pixel whose centre along the major axis (x when |dx| >= |dy|) lies from
// the start (included) to the end (excluded), across it the pixel whose
// span [k, k + 1) holds the line there. Depth and 1 / w interpolate in
// screen space, the pixel inputs perspective-correct.
void sw3d_line(const sw_vert& a, const sw_vert& b);
// One point: the pixel whose square holds it, when it lies in front of the
// near plane, with the vertex's own inputs.
void sw3d_point(const sw_vert& v);
void sw3d_tri_raster(const sw_vert& a, const sw_vert& b, const sw_vert& c, int bands, int band);
// Collect jobs / dispatch them (the render thread's part of a batch).
void sw3d_jobs_begin();
void sw3d_jobs_dispatch();
uint32_t sw3d_jobs_count();
// Raster workers, started on first use.
void sw3d_rt_start();
extern int s_rt_n;
extern double s_rt_min_area;
// Tests only: use `n` raster workers (threads are started as needed) and the
// given minimum area.
void sw3d_rt_set_workers_for_tests(int n, double min_area);
// Tests only: whether a triangle whose pixel inputs are the same everywhere
// is coloured once (on) or per pixel like any other.
void sw3d_flat_shading_for_tests(bool on);
// Render-thread statistics: pixels of the rows' spans, pixels covered, samples
// coloured, triangles coloured once (their inputs the same everywhere), of
// their pixels those written as a row's whole covered run, and samples
// dropped eight at once on their stencil bytes. The last three say which
// road drew a triangle, where every road gives the same pixels.
extern uint64_t s_st_bbox, s_st_inside, s_st_shaded, s_st_flat, s_st_span, s_st_skipped;

// The top-left inclusion rule shared by every software triangle: the edge
// function of (a, b) at p, in double precision.
inline double sw_edge(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}
// Whether an edge of a triangle with positive area owns the pixel centres
// lying exactly on it (top edges and left edges do).
inline bool sw_edge_owns(double ax, double ay, double bx, double by) {
    double dy = by - ay, dx = bx - ax;
    return dy < 0 || (dy == 0 && dx > 0);
}
// A box of pixels [x0, x1) x [y0, y1).
struct sw_box {
    double x0, y0, x1, y1;
};
// The box [bx0, bx1) x [by0, by1) cut to the clip rectangle and the columns
// one row of `bytes_per_pixel` pixels holds (so no row runs into the next).
// False when nothing is left.
inline bool sw_clip_box(double bx0, double by0, double bx1, double by1, uint32_t bytes_per_pixel, sw_box* box) {
    bx0 = std::fmax(bx0, s_gpu.clip_x);
    by0 = std::fmax(by0, s_gpu.clip_y);
    bx1 = std::fmin(bx1, double(s_gpu.clip_x) + s_gpu.clip_w);
    bx1 = std::fmin(bx1, double(s_gpu.color_pitch / bytes_per_pixel));
    by1 = std::fmin(by1, double(s_gpu.clip_y) + s_gpu.clip_h);
    *box = {bx0, by0, bx1, by1};
    return bx0 < bx1 && by0 < by1;
}
// The pixel box a triangle can touch on the current surface: its bounds, cut
// as sw_clip_box cuts them.
inline bool sw_surface_box(const double x[3], const double y[3], uint32_t bytes_per_pixel, sw_box* box) {
    const double x0 = std::floor(std::fmin(x[0], std::fmin(x[1], x[2])));
    const double y0 = std::floor(std::fmin(y[0], std::fmin(y[1], y[2])));
    const double x1 = std::ceil(std::fmax(x[0], std::fmax(x[1], x[2])));
    const double y1 = std::ceil(std::fmax(y[0], std::fmax(y[1], y[2])));
    return sw_clip_box(x0, y0, x1, y1, bytes_per_pixel, box);
}

// --- pixel colour (draw_combine.cpp) -------------------------------------------------
// The pixel pipeline's colour for one interpolated pixel input: texture
// stages, fog and the register combiners (stages and program in pixel_pipeline.h).
void sw3d_combine(const float in[SW_PIX_FLOATS], float out[4]);

// --- surfaces (surface_*.cpp) ---------------------------------------------------------
extern uint8_t* s_surface;
int surface_begin_batch(uintptr_t base);
void put_pixel(uint32_t size, int x, int y, uint32_t colour);
void put_pixel3d(uint32_t size, int x, int y, const float colour[4], bool single_band);
// One colour for many pixels (a triangle whose pixel inputs are the same
// everywhere): put_pixel3d's writes, with the value last stored over each
// old value kept. One per triangle and thread.
struct sw_flat_colour {
    float colour[4];
    bool known;
    uint32_t old, value;
};
void put_pixel3d_flat(uint32_t size, int x, int y, sw_flat_colour& flat, bool single_band);
// put_pixel3d_flat for pixels x0 to x1 - 1 of row y, in that order.
void put_span3d_flat(uint32_t size, int x0, int x1, int y, sw_flat_colour& flat, bool single_band);
// One blend factor for component i (0 red .. 3 alpha) of the source,
// destination and constant colours.
float blend_factor(uint32_t factor, int i, const float* src, const float* dst, const float* constant);
// Pixels the batch wrote on the single-band road and the sums of their
// source R, G, B, A (the batch log reads and resets them).
extern uint32_t s_bl_px;
extern double s_bl_sum[4];
// Bytes per pixel of the colour surface: pitch / clip width, 0 when none.
uint32_t surface_pixel_size();
// True (and the refusal logged once per process) when [start, start + length)
// overlaps the loaded image. `what` names the refused operation.
bool gpu_refuse_image_overlap(const char* what, uint32_t start, uint64_t length);
// Records a software write of guest memory (the written-range table).
void sw3d_note_write(uint32_t start, uint32_t length);
void surface_reset_for_tests();
void surface_clears_reset_for_tests();

void clear_surface(uint32_t flags);
void sw3d_zbuf_clear();
void sw3d_sbuf_clear();
void sw3d_zeta_sync();
void sw3d_zeta_write();
extern float* s_zbuf;
extern uint8_t* s_sbuf;
extern uint32_t s_zbuf_w, s_zbuf_h, s_zbuf_zeta, s_zbuf_zpitch, s_zbuf_dirty;
// The linked depth surface's rows and format (16-bit when set), taken at link time.
extern uint32_t s_zbuf_zrows, s_zbuf_z16;
// Links the buffers to the current depth surface (a draw that may write them).
void sw3d_zbuf_link();

// --- texels and the screen-space rasteriser (texel_decode.cpp, raster_screen.cpp) ------
// Formats the texel decoder reads swizzled, and the compressed ones.
inline bool texel_swizzled(uint32_t f) { return f == 0x00 || (f >= 0x02 && f <= 0x07) || f == 0x19; }
inline bool texel_compressed(uint32_t f) { return f == 0x0C || f == 0x0E || f == 0x0F; }
struct tex_record {
    uint32_t address, width, height, pitch, format, wrap_u, wrap_v, valid;
};
extern const tex_record* s_cur_tex;
int sample_texture(uint32_t x, uint32_t y, uint32_t* texel);
// The same for a given record (safe on any thread: no shared pointer).
int sample_texture_at(const tex_record& t, uint32_t x, uint32_t y, uint32_t* texel);
// Texel index of (x, y) in a swizzled texture: x and y bits interleaved from
// the lowest up, an x bit first at each level, while each axis has bits left.
uint32_t swizzle_index(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
// The current texture record made from the stage-0 fields of s_gpu.
void sample_texture_use_stage0();
void raster_triangle(const float p0[2], const float p1[2], const float p2[2], uint32_t colour, const float (*uv)[2]);
void raster_indexed(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t colour);
int batch_is_screen_space();
void note_texture_use();

// --- device mode (gpu_device.cpp) --------------------------------------------------------
int gpu_on();
int d3dcompiler_load();
// Tests only: forget the decision (the next gpu_on decides again), with
// everything made on the device, and close the device bring-up opened on the
// system's library (a test's own device stays the test's).
void gpu_device_reset_for_tests();
// Tests only, at a test program's end: when bring-up opened a device of the
// system's library, the same; otherwise nothing.
void gpu_device_end_for_tests();

// Everything of this road back to its start state (tests).
void sw3d_reset_for_tests();
