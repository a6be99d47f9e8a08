// The effect surface laid over the whole screen: a texture header on the
// stack over the surface's own memory, one 640 x 480 strip of pre-transformed
// vertices, added to the screen weighted by the texture's alpha. The states
// it sets stay behind for the next draw; stage 0 is left without a texture.
#include "guest/d3d/push_words.h"
#include "guest/render/render_state.h"
#include "runtime/vavodo.h"

namespace {

using render::write_render_state;

constexpr uint32_t kAlphaFunction = render::state_word(58);   // 0x124478
constexpr uint32_t kAlphaReference = render::state_word(61);  // 0x124484
constexpr uint32_t kMethodAlphaFunction = 0x0004033C;
constexpr uint32_t kMethodAlphaReference = 0x00040340;
constexpr uint32_t kStageDirtyBits = 0x801;
constexpr uint32_t kScreenShader = 37;

// Locals: the surface description, the texture header, four vertices of
// (x, y, z, rhw, u, v).
constexpr uint32_t kLocalBytes = 0x94;
constexpr uint32_t kDescription = 0x00, kHeader = 0x1C, kVertices = 0x30, kVertexBytes = 24;

void vertex(uint32_t at, float x, float y, float u, float v) {
    const float words[6] = {x, y, 0.0f, 1.0f, u, v};
    for (int i = 0; i < 6; i++) wrf(at + 4 * i, words[i]);
}

}  // namespace

// eax = the surface header; no stack arguments, no result.
void sub_000362B0() {
    const uint32_t surface = g_eax;
    const uint32_t mark = g_esp;
    const uint32_t locals = vavodo_locals(kLocalBytes, 4);
    const uint32_t description = locals + kDescription, header = locals + kHeader, vertices = locals + kVertices;

    vavodo_call_args(sub_00118A50, 0x000362B1, {surface, description});
    const uint32_t format = rd32(description), width = rd32(description + 0x14), height = rd32(description + 0x18);
    vavodo_call_args(sub_00127CE2, 0x000362B2, {format});
    const uint32_t pitch = width * g_eax;
    vavodo_call_args(sub_00127827, 0x000362B3, {width, height, 1, 0, format, 0, header, rd32(surface + 4), pitch});

    const float w = vavodo_f32(static_cast<double>(width)), h = vavodo_f32(static_cast<double>(height));
    vertex(vertices + 0 * kVertexBytes, 0.0f, 0.0f, 0.0f, 0.0f);
    vertex(vertices + 1 * kVertexBytes, 0.0f, 480.0f, 0.0f, h);
    vertex(vertices + 2 * kVertexBytes, 640.0f, 0.0f, w, 0.0f);
    vertex(vertices + 3 * kVertexBytes, 640.0f, 480.0f, w, h);

    vavodo_call(sub_000E1DE0, 0x000362B4);
    vavodo_call_args(sub_00117AD0, 0x000362B5, {0, header});
    // Texture colour plus the screen weighted by texture alpha; every texel
    // passes the alpha test.
    write_render_state(render::kMethodBlendEnable, 1, render::kBlendEnable, 0x000362B6);
    write_render_state(render::kMethodBlendSource, 1, render::kBlendSource, 0x000362B7);
    write_render_state(render::kMethodBlendDestination, 0x302, render::kBlendDestination, 0x000362B8);
    write_render_state(render::kMethodAlphaTestEnable, 1, render::kAlphaTestEnable, 0x000362B9);
    write_render_state(kMethodAlphaFunction, 0x206, kAlphaFunction, 0x000362BA);
    write_render_state(kMethodAlphaReference, 0, kAlphaReference, 0x000362BB);
    vavodo_call_args(sub_00114F20, 0x000362BC, {0});
    // Every pixel passes the depth test and none writes depth.
    write_render_state(render::kMethodDepthFunction, 0x207, render::kDepthFunction, 0x000362BD);
    write_render_state(render::kMethodDepthWriteEnable, 0, 0, 0x000362BE);

    // Stage 0 written behind the library's back, its shadow stored among them.
    wr32(render::stage_word(0, 0), 3);
    wr32(render::stage_word(0, 1), 3);
    wr32(render::stage_word(0, 12), 2);
    wr32(render::stage_word(0, 16), 2);
    wr32(render::kDepthWriteEnable, 0);
    d3d::raise_dirty(kStageDirtyBits);

    vavodo_call_cdecl(sub_000E2000, 0x000362BF, {kScreenShader});
    vavodo_call_args(sub_001181A0, 0x000362C0, {6, 4, vertices, kVertexBytes});
    vavodo_call_args(sub_00117AD0, 0x000362C1, {0, 0});
    vavodo_locals_release(mark);
    vavodo_ret();
}
