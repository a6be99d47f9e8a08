// The render-state reset every draw batch starts with, the vertex- and
// pixel-shader caches that skip a bind of the shader already bound, and the
// creation of the game's vertex shaders.
#include "guest/render/render_state.h"

#include "runtime/vavodo.h"

using namespace render;

namespace {

constexpr uint32_t kMaterialFloats = 17;
constexpr uint32_t kMaterialWhite = 8;  // diffuse and ambient colours
constexpr uint32_t kOne = 0x3F800000;   // 1.0f, an immediate of the code

constexpr uint32_t kCullClockwise = 0x900;
constexpr uint32_t kDepthGreaterEqual = 0x206;
constexpr uint32_t kAllChannels = 0x01010101;
constexpr uint32_t kSourceAlpha = 0x302, kInverseSourceAlpha = 0x303;
constexpr uint32_t kBlendAdd = 0x8006;

}  // namespace

// Render-state reset; no arguments, pops 0.
void sub_000E1DE0() {
    // A white material: the record lives on the stack while the library
    // copies it.
    const uint32_t mark = g_esp;
    const uint32_t material = vavodo_locals(4 * kMaterialFloats, 4);
    for (uint32_t i = 0; i < kMaterialFloats; i++) wr32(material + 4 * i, i < kMaterialWhite ? kOne : 0);
    vavodo_call_args(sub_00117340, 0x000E1DE1, {material});
    vavodo_locals_release(mark);

    vavodo_call_args(sub_00114F20, 0x000E1DE2, {kCullClockwise});
    write_render_state(kMethodColourWriteMask, kAllChannels, kColourWriteMask, 0x000E1DE3);
    write_render_state(kMethodDepthFunction, kDepthGreaterEqual, kDepthFunction, 0x000E1DE4);
    write_render_state(kMethodDepthWriteEnable, 1, kDepthWriteEnable, 0x000E1DE5);
    vavodo_call_args(sub_00115F60, 0x000E1DE6, {1});
    write_render_state(kMethodBlendEnable, 0, kBlendEnable, 0x000E1DE7);
    write_render_state(kMethodAlphaTestEnable, 0, kAlphaTestEnable, 0x000E1DE8);
    write_render_state(kMethodBlendSource, kSourceAlpha, kBlendSource, 0x000E1DE9);
    write_render_state(kMethodBlendDestination, kInverseSourceAlpha, kBlendDestination, 0x000E1DEA);
    // The equation's shadow is stored with the words below.
    write_render_state(kMethodBlendEquation, kBlendAdd, 0, 0x000E1DEB);

    // Words the library emits on its next flush.
    for (uint32_t w : {3u, 4u, 5u}) wr32(stage_word(0, w), 2);
    wr32(stage_word(0, 14), 2);
    wr32(stage_word(0, 18), 2);
    wr32(kBlendEquation, kBlendAdd);
    for (uint32_t word : kClearedStates) wr32(word, 0);
    wr32(stage_word(0, 0), 1);
    wr32(stage_word(0, 1), 1);
    wr32(stage_word(0, 15), 0);
    wr32(stage_word(0, 12), 4);
    wr32(stage_word(0, 19), 0);
    wr32(stage_word(0, 16), 4);
    for (uint32_t s = 1; s <= 3; s++) {
        wr32(stage_word(s, 12), 1);
        wr32(stage_word(s, 16), 1);
    }
    d3d::raise_dirty(kResetDirtyBits);

    vavodo_call_args(sub_00115360, 0x000E1DEC, {0});
    vavodo_call_cdecl(sub_000E1FC0, 0x000E1DED, {kPsNone});
    vavodo_ret();
}

// Pixel-shader bind through the cache; (id, -1 = none), pops 0.
void sub_000E1FC0() {
    const uint32_t id = vavodo_arg(0);
    if (id == rd32(kPsCurrent)) {
        vavodo_ret();
        return;
    }
    if (id == kPsNone)
        vavodo_call_args(sub_00119260, 0x000E1FC1, {0});
    else
        vavodo_call_args(sub_00119220, 0x000E1FC2, {rd32(kPsHandles + 4 * id)});
    wr32(kPsCurrent, id);
    vavodo_ret();
}

// Vertex-shader bind through the cache; (id), pops 0. The id is the
// caller's constant and is not range-checked.
void sub_000E2000() {
    const uint32_t id = vavodo_arg(0);
    if (id == rd32(kVsCurrent)) {
        vavodo_ret();
        return;
    }
    vavodo_call_args(sub_00117020, 0x000E2001, {rd32(kVsHandles + 4 * id)});
    wr32(kVsCurrent, id);
    vavodo_ret();
}

// Creates the 67 vertex shaders into the handle table; results unchecked.
void sub_000E2030() {
    for (uint32_t i = 0; i < kVertexShaderCount; i++) {
        const uint32_t declaration = kVsDeclarations + kVsDeclarationBytes * i;
        vavodo_call_args(sub_00116900, 0x000E2031, {declaration, rd32(kVsFunctions + 4 * i), kVsHandles + 4 * i, 0});
    }
    vavodo_ret();
}
