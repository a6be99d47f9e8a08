// Steps the full-screen passes (pulse, flash, frame blend) share: the
// library calls they make with their guest return addresses, the stage-0
// words they write behind the library's back, their pre-transformed
// vertices and the game's random rule they step on seeds of their own.
#pragma once
#include <cstdint>

#include "guest/feedback/distortion_steps.h"
#include "guest/render/render_state.h"
#include "guest/render/screen_2d.h"
#include "runtime/vavodo.h"

namespace render::screen_pass {

using feedback::kOneBits;  // z and rhw
constexpr uint32_t kTriangleStrip = 6, kQuadList = 8;
constexpr uint32_t kDepthAlways = 0x207;
constexpr uint32_t kAlphaFunction = state_word(58), kAlphaReference = state_word(61);  // 0x124478, 0x124484
constexpr uint32_t kMethodAlphaFunction = 0x0004033C, kMethodAlphaReference = 0x00040340;

// The game's linear congruential rule, one step.
constexpr uint32_t random_next(uint32_t seed) { return seed * 435898247u + 938284287u; }

inline void reset_state(uint32_t ra) { vavodo_call(sub_000E1DE0, ra); }
inline void vertex_shader(uint32_t id, uint32_t ra) { vavodo_call_cdecl(sub_000E2000, ra, {id}); }
inline void no_culling(uint32_t ra) { vavodo_call_args(sub_00114F20, ra, {0}); }
inline void bind_stage0(uint32_t texture, uint32_t ra) { vavodo_call_args(sub_00117AD0, ra, {0, texture}); }
inline void draw(uint32_t primitive, uint32_t count, uint32_t vertices, uint32_t stride, uint32_t ra) {
    vavodo_call_args(sub_001181A0, ra, {primitive, count, vertices, stride});
}
// Depth writes off, then the depth test passing always.
inline void depth_off(uint32_t ra) {
    write_render_state(kMethodDepthWriteEnable, 0, kDepthWriteEnable, ra);
    write_render_state(kMethodDepthFunction, kDepthAlways, kDepthFunction, ra + 1);
}

// Stage 0 clamped in u, v and w with the given magnification and
// minification filter and no mip filter.
inline void clamped_stage0(uint32_t filter) {
    for (uint32_t w : {0u, 1u, 2u}) wr32(stage_word(0, w), 3);
    wr32(stage_word(0, 3), filter);
    wr32(stage_word(0, 4), filter);
    wr32(stage_word(0, 5), 0);
}

// Pre-transformed vertices: z = rhw = 1.0.
inline void screen_vertex(uint32_t at, float x, float y, uint32_t colour) {
    wrf(at + ScreenVertex::kX, x);
    wrf(at + ScreenVertex::kY, y);
    wr32(at + ScreenVertex::kZ, kOneBits);
    wr32(at + ScreenVertex::kW, kOneBits);
    wr32(at + ScreenVertex::kColour, colour);
}
inline void textured_vertex(uint32_t at, float x, float y, uint32_t colour, float u, float v) {
    screen_vertex(at, x, y, colour);
    wrf(at + ScreenVertex::kU, u);
    wrf(at + ScreenVertex::kV, v);
}

}  // namespace render::screen_pass
