// The low-resolution sprite buffer's preparation: the fill quad drawn into
// the 256 x 256 colour surface, then the screen's 640 x 480 depth buffer,
// read as a 32-bit colour texture, drawn into the depth surface's memory so
// that the sprites drawn into the buffer are tested against the scene's
// depth at the buffer's resolution. For that copy the two surface headers
// trade format codes while it draws.
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"

using namespace fx;

namespace {

constexpr uint32_t kRa = 0x000365B1;  // placeholders of sub_000365B0
constexpr uint32_t kFillQuad = 0x0018D5C8, kDepthQuad = 0x0018D568;  // game data
constexpr uint32_t kColourFormat = 0x12, kDepthFormat = 0x2E;
constexpr uint32_t kShaderFill = 36, kShaderCopy = 37;
constexpr uint32_t kScreenWidth = 640, kScreenHeight = 480;
// Locals: the default depth surface's header copy, then the texture header
// that views its memory.
constexpr uint32_t kDepthCopy = 0x00, kDepthTexture = 0x18, kLocals = 0x2C;

// The format code of a surface header: bits 8-15 of its format word.
void set_format(uint32_t header, uint32_t code) {
    const uint32_t word = header + 0x0C;
    wr8(word + 1, 0);
    wr32(word, rd32(word) | code << 8);
}

void strip(uint32_t vertices, uint32_t stride, uint32_t ra) {
    vavodo_call_args(sub_001181A0, ra, {6, 4, vertices, stride});
}

}  // namespace

// No arguments.
void sub_000365B0() {
    g_esp -= kLocals;
    const uint32_t locals = g_esp;
    vavodo_call(sub_000E1DE0, kRa);
    vavodo_call_cdecl(sub_000E0490, kRa + 1, {g_fx_target_surface, 0});
    vavodo_call_args(sub_00114F20, kRa + 2, {0});
    write_render_state(render::kMethodDepthFunction, 0x207, kDepthFunction, kRa + 3);
    write_render_state(render::kMethodDepthWriteEnable, 0, kDepthWriteEnable, kRa + 4);

    // The fill.
    vavodo_call_cdecl(sub_000E2000, kRa + 5, {kShaderFill});
    vavodo_call_cdecl(sub_000E1FC0, kRa + 6, {0});
    strip(kFillQuad, 20, kRa + 7);

    // The depth copy: the depth surface's memory the target, the colour
    // surface's the depth buffer, the screen's depth buffer the texture.
    set_format(g_fx_target_surface, kDepthFormat);
    set_format(g_fx_depth_surface, kColourFormat);
    vavodo_call_cdecl(sub_000E0490, kRa + 8, {g_fx_depth_surface, g_fx_target_surface});
    const uint32_t depth = locals + kDepthCopy, texture = locals + kDepthTexture;
    vavodo_call_cdecl(sub_000E05D0, kRa + 9, {depth});
    vavodo_call_args(sub_00127CE2, kRa + 10, {kColourFormat});
    const uint32_t pitch = kScreenWidth * g_eax;
    vavodo_call_args(sub_00127827, kRa + 11,
                     {kScreenWidth, kScreenHeight, 1, 0, kColourFormat, 0, texture, rd32(depth + 4), pitch});
    vavodo_call_args(sub_00117AD0, kRa + 12, {0, texture});
    wr32(stage0_word(0), 3);
    wr32(stage0_word(1), 3);
    wr32(kStageDirty, rd32(kStageDirty) | 1);
    vavodo_call_cdecl(sub_000E2000, kRa + 13, {kShaderCopy});
    vavodo_call_cdecl(sub_000E1FC0, kRa + 14, {0xFFFFFFFFu});
    wr32(stage0_word(14), 2);
    wr32(stage0_word(12), 2);
    wr32(kStageDirty, rd32(kStageDirty) | 0x800);
    strip(kDepthQuad, 24, kRa + 15);
    vavodo_call_args(sub_00117AD0, kRa + 16, {0, 0});

    set_format(g_fx_target_surface, kColourFormat);
    set_format(g_fx_depth_surface, kDepthFormat);
    vavodo_call_cdecl(sub_000E0490, kRa + 17, {0, 0});
    g_esp = locals + kLocals;
    vavodo_ret();
}
