// The ripple map passes: the waiting drops stamped into the current height
// map with the brush (wrapped at the map's edges), then three full-map
// steps of the game's ripple programs. All cdecl, pops 0.
#include "guest/scene/water.h"
#include "guest/scene/water_draw.h"
#include "runtime/vavodo.h"

using namespace scene;
using namespace scene::water_draw;

namespace {

using C = WaterConstants;
using M = WaterMaps;

constexpr uint32_t kBrushVertexBytes = 24, kMapVertexBytes = 8;
constexpr uint32_t kTexelBits = 0x3C000000;  // 1/128
constexpr uint32_t kMapSideBits = 0x43000000; // 128.0

// One brush quad: (x0, y0), (x0, y1), (x1, y0), (x1, y1) with z 0 and rhw 1.
void quad(uint32_t at, double x0, double y0, double x1, double y1, double u0, double v0, double u1, double v1,
          uint32_t ra) {
    const double corners[4][4] = {{x0, y0, u0, v0}, {x0, y1, u0, v1}, {x1, y0, u1, v0}, {x1, y1, u1, v1}};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t v = at + kBrushVertexBytes * i;
        wrf(v, vavodo_f32(corners[i][0]));
        wrf(v + 4, vavodo_f32(corners[i][1]));
        wr32(v + 8, 0);
        wr32(v + 12, kOneBits);
        wrf(v + 16, vavodo_f32(corners[i][2]));
        wrf(v + 20, vavodo_f32(corners[i][3]));
    }
    vavodo_call_args(sub_001181A0, ra, {kStrip, 4, at, kBrushVertexBytes});
}

struct StageSetup {
    uint32_t texture;  // header bound
    uint32_t address;  // words 0 and 1
    uint32_t filter;   // words 3 and 4
};

// A full-map step: the target, the stages, the registers and programs, the
// quad, the stages unbound and the screen again.
// `registers(texel, ra)` loads the step's registers with two calls.
template <class Registers>
void full_map(uint32_t target_surface, const StageSetup* stages, uint32_t stage_count, uint32_t dirty,
              Registers registers, uint32_t vertex, uint32_t pixel, uint32_t s0) {
    const uint32_t mark = g_esp, block = vavodo_locals(48, 16), texel = block, vertices = block + 16;
    wr32(texel, kTexelBits);
    wr32(texel + 4, kTexelBits);
    wr32(texel + 8, 0);
    wr32(texel + 12, 0);
    const uint32_t corners[4][2] = {{0, 0}, {0, kMapSideBits}, {kMapSideBits, 0}, {kMapSideBits, kMapSideBits}};
    for (uint32_t i = 0; i < 4; i++) {
        wr32(vertices + kMapVertexBytes * i, corners[i][0]);
        wr32(vertices + kMapVertexBytes * i + 4, corners[i][1]);
    }
    target(target_surface, 0, s0 + 1);
    reset(s0 + 2);
    for (uint32_t s = 0; s < stage_count; s++) {
        stage_words(s, {0, 1}, stages[s].address);
        stage_words(s, {3, 4}, stages[s].filter);
    }
    mark_dirty(dirty);
    for (uint32_t s = 0; s < stage_count; s++) texture(s, stages[s].texture, s0 + 3 + s);
    no_culling(s0 + 7);
    depth_function(kDepthAlways, s0 + 8);
    depth_writes_off(s0 + 9);
    registers(texel, s0 + 10);
    vertex_program(vertex, s0 + 12);
    pixel_program(pixel, s0 + 13);
    vavodo_call_args(sub_001181A0, s0 + 14, {kStrip, 4, vertices, kMapVertexBytes});
    for (uint32_t s = 0; s < stage_count; s++) texture(s, 0, s0 + 15 + s);
    target(0, 0, s0 + 19);
    vavodo_locals_release(mark);
}

uint32_t current_texture() { return M::ripple_texture(rd32(M::kRippleCurrent) & 1); }

// The steps that write map 2: the current height map on all four stages,
// filtered as `filter` on stages 1-3, the 4 x 4 at `matrix` into 96-99 and
// the texel size into 100.
void map_two_step(uint32_t filter, uint32_t matrix, uint32_t vertex, uint32_t pixel, uint32_t s0) {
    const uint32_t cur = current_texture();
    const StageSetup stages[4] = {{cur, 1, 1}, {cur, 1, filter}, {cur, 1, filter}, {cur, 1, filter}};
    full_map(M::ripple_surface(2), stages, 4, 0xF,
             [matrix](uint32_t texel, uint32_t ra) {
                 upload_matrix(96, matrix, ra);
                 upload_at(100, texel, ra + 1);
             },
             vertex, pixel, s0);
}

}  // namespace

// Every waiting drop into the current height map, added; the list emptied.
void sub_0004A570() {
    constexpr uint32_t s0 = 0x0004A570;
    target(M::ripple_surface(rd32(M::kRippleCurrent) & 1), 0, s0 + 1);
    reset(s0 + 2);
    texture(0, M::kBrush, s0 + 3);
    no_culling(s0 + 4);
    depth_function(kDepthAlways, s0 + 5);
    depth_writes_off(s0 + 6);
    blend_on(s0 + 7);
    render::write_render_state(render::kMethodBlendSource, 1, render::kBlendSource, s0 + 8);
    render::write_render_state(render::kMethodBlendDestination, 1, render::kBlendDestination, s0 + 9);
    stage_words(0, {0, 1}, kClamp);
    stage_words(0, {12, 16}, kLinear);
    mark_dirty(0x801);
    vertex_program(37, s0 + 10);
    const uint32_t mark = g_esp, vertices = vavodo_locals(4 * kBrushVertexBytes, 16);
    for (uint32_t i = 0; i < rd32(M::kDropCount) && i < M::kDropCapacity; i++) {
        const uint32_t drop = M::kDrops + M::kDropBytes * i;
        const double u = rdf(drop), v = rdf(drop + 4), strength = rdf(drop + 8);
        const double w = rdf(C::kRippleSpan), zero = rdf(C::kZero);
        const double size = strength * rdf(C::kDropSize);
        const double t = (rdf(C::kPeriod) / strength) * rdf(C::kDropTexels);
        double left = u - rdf(C::kScale) * size, top = v - rdf(C::kScale) * size;
        if (left < zero) left = left + w;
        if (top < zero) top = top + w;
        const double right = left + size, bottom = top + size;
        const double rc = right < w ? right : w, bc = bottom < w ? bottom : w;
        quad(vertices, left, top, rc, bc, 0.0, 0.0, t * (rc - left), t * (bc - top), s0 + 11);
        const double xo = right - w, yo = bottom - w;
        if (right > w) quad(vertices, 0.0, top, xo, bc, t * (size - xo), t * zero, t * size, t * (bc - top), s0 + 12);
        if (bottom > w)
            quad(vertices, left, 0.0, rc, yo, t * zero, t * (size - yo), t * (rc - left), t * size, s0 + 13);
        if (right > w && bottom > w)
            quad(vertices, 0.0, 0.0, xo, yo, t * (size - xo), t * (size - yo), t * size, t * size, s0 + 14);
    }
    vavodo_locals_release(mark);
    target(0, 0, s0 + 15);
    wr32(M::kDropCount, 0);
    vavodo_ret();
}

// Map 2 from the current height map through the first filter.
void sub_0004AC00() {
    map_two_step(2, C::kFilterMatrix, 46, 10, 0x0004AC00);
    vavodo_ret();
}

// The other height map from the current one and map 2.
void sub_0004AE00() {
    const uint32_t cur = current_texture();
    const StageSetup stages[3] = {{cur, 1, 1}, {cur, 1, 2}, {M::ripple_texture(2), 1, 1}};
    full_map(M::ripple_surface(1 - (rd32(M::kRippleCurrent) & 1)), stages, 3, 7,
             [](uint32_t texel, uint32_t ra) {
                 upload_at(96, C::kFilterRow, ra);
                 upload_at(97, texel, ra + 1);
             },
             47, 11, 0x0004AE00);
    vavodo_ret();
}

// Map 2 again from the current height map through the result filter.
void sub_0004AFC0() {
    map_two_step(1, C::kResultMatrix, 48, 12, 0x0004AFC0);
    vavodo_ret();
}
