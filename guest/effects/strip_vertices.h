// What the two strip routines share: the strip's packed colour, the side
// vector that faces the viewer, the vertex pairs in g_fx_trail_vertices and
// the strip's draw.
#pragma once
#include <cstdint>

#include "guest/effects/effect_draws.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"

namespace fx {

constexpr uint32_t kColourScale = 0x00170458, kStripOne = 0x0018AC38, kStripReflectionAlpha = 0x001709C0;
constexpr uint32_t kStripPairBytes = 2 * kTrailVertexBytes;
constexpr uint32_t kStripSecondPair = g_fx_trail_vertices + kStripPairBytes;  // 0x2A96F0
constexpr uint32_t kStripBody = g_fx_trail_vertices + 2 * kStripPairBytes;    // 0x2A9720

// The head's colour as A << 24 | R << 16 | G << 8 | B, each channel the low
// byte of K x value truncated, converted in the order R, G, B, A; the alpha
// factor is the reflection's under the reflection flag.
inline uint32_t strip_colour(uint32_t head, uint32_t flag, uint32_t ra) {
    const double k = rdf(kColourScale);
    const double f = rdf(flag != 0 ? kStripReflectionAlpha : kStripOne);
    const uint32_t c = head + EffectParticle::kColour;
    const uint32_t r = truncate_to_int(k * rdf(c), ra);
    const uint32_t g = truncate_to_int(k * rdf(c + 4), ra + 1);
    const uint32_t b = truncate_to_int(k * rdf(c + 8), ra + 2);
    const uint32_t a = truncate_to_int(k * (rdf(c + 12) * f), ra + 3);
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// s = V x d (fourth word 0), normalised in place by the library, times the
// half-width.
inline void side_vector(uint32_t s, const float v[3], const double d[3], float half_width, uint32_t ra) {
    wrf(s, vavodo_f32(v[1] * d[2] - v[2] * d[1]));
    wrf(s + 4, vavodo_f32(v[2] * d[0] - v[0] * d[2]));
    wrf(s + 8, vavodo_f32(v[0] * d[1] - v[1] * d[0]));
    wr32(s + 12, 0);
    vavodo_call_args(sub_000FF0C2, ra, {s, s});
    for (uint32_t i = 0; i < 16; i += 4) wrf(s + i, vavodo_f32(static_cast<double>(rdf(s + i)) * half_width));
}

// The pair at `at`: (point + s, v 1.0) then (point - s, v 0.0).
inline void write_pair(uint32_t at, const float point[3], uint32_t s, uint32_t colour, float u) {
    for (uint32_t i = 0; i < 3; i++) {
        const float side = rdf(s + 4 * i);
        wrf(at + 4 * i, point[i] + side);
        wrf(at + kTrailVertexBytes + 4 * i, point[i] - side);
    }
    for (uint32_t v = 0; v < 2; v++) {
        const uint32_t vertex = at + kTrailVertexBytes * v;
        wr32(vertex + 12, colour);
        wrf(vertex + 16, u);
        wr32(vertex + 20, v == 0 ? kOneBits : 0);
    }
}

// The head pair and its copy.
inline void write_head_pairs(const float head[3], uint32_t s, uint32_t colour) {
    write_pair(g_fx_trail_vertices, head, s, colour, 0.0f);
    for (uint32_t i = 0; i < kStripPairBytes; i += 4) wr32(kStripSecondPair + i, rd32(g_fx_trail_vertices + i));
}

// One triangle strip of `count` trail vertices.
inline void draw_strip(uint32_t count, uint32_t ra) {
    vavodo_call_args(sub_001181A0, ra, {6, count, g_fx_trail_vertices, kTrailVertexBytes});
}

// The view axis the strips face.
inline void view_axis(float v[3]) {
    const uint32_t view = rd32(g_fx_view);
    v[0] = rdf(view + 0x434);
    v[1] = rdf(view + 0x444);
    v[2] = rdf(view + 0x454);
}

// The strips' texture: the emitter's first particle's word, entry 0 when
// the bank lacks it.
inline void bind_strip_texture(uint32_t first, uint32_t ra) {
    const uint32_t block = texture_block();
    const uint32_t i = rd32(first + EffectParticle::kChainTexture);
    bind_texture(block, static_cast<int32_t>(i) >= 0 && has_texture(block, i) ? i : 0, ra);
}

// What both strip routines do before their heads: the blend states, the
// view axis, the draw matrix at `matrix`; then, with a first particle, the
// texture and the local-space byte at `local_byte`. Returns the first
// particle, 0 when there is nothing to draw.
inline uint32_t begin_strips(uint32_t emitter, uint32_t flag, uint32_t matrix, uint32_t local_byte, float v[3],
                             bool& local, uint32_t ra) {
    const uint32_t params = rd32(emitter + EffectEmitter::kParams);
    const uint32_t flags = rd32(params + EmitterParams::kFlags);
    blend_mode_states(flag != 0 ? 0 : EmitterParams::blend_mode(flags), ra);
    view_axis(v);
    draw_matrix(matrix, emitter, flags);
    const uint32_t first = rd32(emitter + EffectEmitter::kFirstParticle);
    if (first == 0) return 0;
    bind_strip_texture(first, ra + 2);
    local = (flags & EmitterParams::kLocalSpace) != 0;
    wr8(local_byte, local);
    return first;
}

}  // namespace fx
