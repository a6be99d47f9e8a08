// A fixed-function state set made the way the game makes it, through the
// library's own entries: the vertex format by SetVertexShader with a format
// code, the render states by the generic setter, the stage states by the
// texture-stage setter, the material by SetMaterial. Stage 0 is lit and
// textured: its texture modulated by the lit diffuse colour, in colour and
// alpha; stage 1 ends the chain. For the tests of the flush, the draws and
// the front end. Needs a created device and plant_library_tables().
#pragma once
#include <cstdint>

#include "d3d_fixture.h"
#include "guest/d3d/push_words.h"

namespace vavodo_test {

namespace fixed_function {

// Position, normal, diffuse colour and one two-component coordinate set.
inline constexpr uint32_t kLitTexturedFormat = 0x152;

// Texture-stage indices and the argument and operation codes the planted
// combiner tables give.
enum : uint32_t {
    kAddressU = 0,
    kAddressV = 1,
    kMagFilter = 3,
    kMinFilter = 4,
    kMipFilter = 5,
    kColourOp = 12,
    kColourArg1 = 14,
    kColourArg2 = 15,
    kAlphaOp = 16,
    kAlphaArg1 = 18,
    kAlphaArg2 = 19,
    kCoordinateIndex = 28,
};
enum : uint32_t { kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2 };
enum : uint32_t { kOpDisable = 1, kOpModulate = 4 };
enum : uint32_t { kWrap = 1, kPointFilter = 1, kLinearFilter = 2 };

inline void set_render_state(uint32_t n, uint32_t v) {
    GuestCall(0x00114B20).args({n, v}).pops(8).run();
}
inline void set_stage_state(uint32_t stage, uint32_t index, uint32_t v) {
    GuestCall(0x001155B0).args({stage, index, v}).pops(12).run();
}
inline void set_vertex_format(uint32_t format) {
    GuestCall(0x00117020).args({format}).pops(4).run();
}
// Transform t (0 view, 6 world 0) from 16 row-major floats at `matrix`.
inline void set_transform(uint32_t t, uint32_t matrix) {
    GuestCall(0x00117230).args({t, matrix}).pops(8).run();
}
// The material from 17 floats at `material`.
inline void set_material(uint32_t material) {
    GuestCall(0x00117340).args({material}).pops(4).run();
}

// The words SetTexture leaves for `stage`: the bound texture and the
// stage's format word (the texture's format & 0xF4). SetTexture itself is
// not built yet; these are the two words the flush and the combiner
// set-up read.
inline void bind_texture(uint32_t stage, uint32_t texture, uint32_t format) {
    wr32(d3d::kDevice + 0xB38 + 4 * stage, texture);
    wr32(d3d::kDevice + 0x0C + 4 * stage, texture != 0 ? (format & 0xF4) : 0x80000000u);
}

// Stage 0 = texture x diffuse (colour and alpha) with wrapped addressing of
// set 0, magnified and minified by `filter`, mips point-sampled; stage 1
// disabled.
inline void set_modulate_stages(uint32_t filter) {
    set_stage_state(0, kColourOp, kOpModulate);
    set_stage_state(0, kColourArg1, kArgTexture);
    set_stage_state(0, kColourArg2, kArgDiffuse);
    set_stage_state(0, kAlphaOp, kOpModulate);
    set_stage_state(0, kAlphaArg1, kArgTexture);
    set_stage_state(0, kAlphaArg2, kArgDiffuse);
    set_stage_state(0, kAddressU, kWrap);
    set_stage_state(0, kAddressV, kWrap);
    set_stage_state(0, kMagFilter, filter);
    set_stage_state(0, kMinFilter, filter);
    set_stage_state(0, kMipFilter, kPointFilter);
    set_stage_state(0, kCoordinateIndex, 0);
    set_stage_state(1, kColourOp, kOpDisable);
    set_stage_state(1, kAlphaOp, kOpDisable);
}

// The lit, textured stage set: the vertex format, lighting with the
// diffuse colour from the material, the modulate stages bilinear, and the
// texture `texture` (format word `format`) bound to stage 0 and none to the
// others.
inline void set_lit_textured_stages(uint32_t texture, uint32_t format = 0x00000029) {
    set_vertex_format(kLitTexturedFormat);
    set_render_state(102, 1);    // lighting
    set_render_state(105, 0);    // material colours, not vertex colours
    set_render_state(115, 0xFF404040);  // scene ambient
    set_modulate_stages(kLinearFilter);
    bind_texture(0, texture, format);
    for (uint32_t s = 1; s < 4; s++) bind_texture(s, 0, 0);
}

}  // namespace fixed_function

}  // namespace vavodo_test
