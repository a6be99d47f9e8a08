// The shadow pass's stencil stages: the set-up that lets the volumes count
// in the stencil buffer (colour writes off, or blended into alpha by
// maximum in the render-flag mode), the restore of the ordinary states, and
// the full-screen quad that darkens every pixel with a non-zero stencil.
#include <cstdint>

#include "guest/anim/draw_library.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

// Runs the shadow pass around the volumes: sub_0002F7A0 prepares the counting, sub_0002F970 puts
// drawing states back, and sub_0002FFD0 turns the counts into darkness. The stages share nothing
// but the library's states and the two buffers, so the stencil and, in the render-flag mode, the
// target's alpha must survive until the quad is drawn. The render flag has to read the same in the
// set-up and the quad, since the quad blends with alpha the set-up arranged to have written.
constexpr uint32_t kRenderFlag = 0x4B817C;
constexpr uint32_t kDirty = 0x12418C, kWord500 = 0x124500, kWord52C = 0x12452C;
constexpr uint32_t kWord1C0 = 0x1241C0, kWord1C8 = 0x1241C8, kWord1D0 = 0x1241D0, kWord1DC = 0x1241DC;

// Simple states with their cached copies.
struct State {
    // method and cache must name the same state, because write_state is given both.
    uint32_t method, cache;
};
constexpr State kBlendEnable{0x304, 0x12447C}, kSource{0x344, 0x124488}, kDestination{0x348, 0x12448C};
constexpr State kBlendEquation{0x350, 0x1244B8}, kDepthFunction{0x354, 0x124474}, kColourMask{0x358, 0x12449C};
constexpr State kDepthWrite{0x35C, 0x124490}, kStencilWrite{0x360, 0x1244B4}, kStencilFunction{0x364, 0x1244A8};
constexpr State kStencilReference{0x368, 0x1244AC}, kStencilMask{0x36C, 0x1244B0};
constexpr State kStencilDepthFail{0x374, 0x1244A0}, kStencilDepthPass{0x378, 0x1244A4};

void set(const State& s, uint32_t value, uint32_t ra) { write_state(s.method, value, s.cache, ra); }

// Ordinary drawing is restored to greater-or-equal, so a larger depth is nearer. Under kLess a
// volume face passes where it lies behind the surface already drawn, which is why the counting
// hangs on the depth-pass operation and depth-fail is set to keep.
constexpr uint32_t kLess = 0x201, kNotEqual = 0x205, kGreaterEqual = 0x206, kAlways = 0x207;
constexpr uint32_t kKeep = 0x1E00, kAdd = 0x8006, kMax = 0x8008, kReverseSubtract = 0x800B;
constexpr uint32_t kSourceAlpha = 0x302, kDestinationAlpha = 0x305;
constexpr uint32_t kAlphaOnly = 0x01000000, kColourOnly = 0x00010101, kAllChannels = 0x01010101;
constexpr uint32_t kClearAlpha = 0x80;
constexpr uint32_t kVolumeShaders[3] = {61, 62, 63};
constexpr uint32_t kQuadShader = 36, kModeSlot = 100;
constexpr uint32_t kTriangleStrip = 6;

void quad(uint32_t vertices, uint32_t ra) { vavodo_call_args(sub_001181A0, ra, {kTriangleStrip, 4, vertices, 16}); }

}  // namespace

// The stencil counting set-up; pops 0.
void sub_0002F7A0() {
    const bool flagged = rd8(kRenderFlag) != 0;
    uint32_t shader = kVolumeShaders[0];
    if (flagged) {
        // The answer is read from g_eax straight away, and the shader is picked before any other
        // call can replace it.
        vavodo_call(sub_000E1C10, 0x0002F7A1);
        shader = g_eax == 0 ? kVolumeShaders[1] : kVolumeShaders[2];
    }
    vavodo_call_cdecl(sub_000E2000, 0x0002F7A2, {shader});
    if (flagged) {
        const uint32_t mark = g_esp;
        // One constant slot is four floats, hence the 16 bytes.
        const uint32_t v = vavodo_locals(16, 16);
        vavodo_call_cdecl(sub_000E1C20, 0x0002F7A3, {v});
        load_constant(kModeSlot, v, 0x0002F7A4);
        vavodo_locals_release(mark);
    }
    vavodo_call_cdecl(sub_000E1FC0, 0x0002F7A5, {0});
    set(kDepthWrite, 0, 0x0002F7A6);
    vavodo_call_args(sub_00115FF0, 0x0002F7A7, {1});
    if (flagged) {
        set(kColourMask, kAlphaOnly, 0x0002F7A8);
        // Alpha is cleared to 0 before blending by maximum begins, so old values cannot win.
        // Afterwards a pixel holds the largest alpha drawn on it, whatever the order: 0x20 and
        // 0x50 leave 0x50.
        vavodo_call_args(sub_00118A90, 0x0002F7A9, {0, 0, kClearAlpha, 0, 0, 0});
        set(kBlendEnable, 1, 0x0002F7AA);
        set(kBlendEquation, kMax, 0x0002F7AB);
        set(kSource, 1, 0x0002F7AC);
        set(kDestination, 1, 0x0002F7AD);
    } else {
        set(kColourMask, 0, 0x0002F7AE);
    }
    set(kStencilFunction, kAlways, 0x0002F7AF);
    set(kStencilDepthFail, kKeep, 0x0002F7B0);
    // Depth-pass is the one stencil operation not set in this set-up.
    vavodo_call_args(sub_00116080, 0x0002F7B1, {kKeep});
    set(kStencilReference, 1, 0x0002F7B2);
    set(kStencilMask, 0xFFFFFFFF, 0x0002F7B3);
    set(kStencilWrite, 0xFFFFFFFF, 0x0002F7B4);
    set(kDepthFunction, kLess, 0x0002F7B5);
    vavodo_ret();
}

// The ordinary states after the volumes; pops 0.
void sub_0002F970() {
    set(kBlendEnable, 0, 0x0002F971);
    set(kBlendEquation, kAdd, 0x0002F972);
    set(kDepthWrite, 1, 0x0002F973);
    vavodo_call_args(sub_00115FF0, 0x0002F974, {0});
    set(kColourMask, kAllChannels, 0x0002F975);
    vavodo_call_args(sub_00114F20, 0x0002F976, {0});
    set(kDepthFunction, kGreaterEqual, 0x0002F977);
    // Blend factors and the stencil function are not put back. With blending off the factors have
    // no effect, and the quad sets its own.
    vavodo_ret();
}

// (alpha): the darkening quad over every pixel whose stencil is non-zero;
// the caller removes the argument.
void sub_0002FFD0() {
    const uint32_t alpha = vavodo_arg(0);
    const bool flagged = rd8(kRenderFlag) != 0;
    const uint32_t mark = g_esp;
    const uint32_t frame = vavodo_locals(0x50, 16);
    const uint32_t vertices = frame, rgb = frame + 0x40;
    vavodo_call_cdecl(sub_000E19A0, 0x0002FFD1, {rgb, rgb + 1, rgb + 2});
    // Packed as alpha, then the three bytes in order: alpha 0x60 with 0x10, 0x20, 0x30 gives
    // 0x60102030. Only the low byte of alpha survives the shift.
    const uint32_t colour = alpha << 24 | uint32_t(rd8(rgb)) << 16 | uint32_t(rd8(rgb + 1)) << 8 | rd8(rgb + 2);
    // In strip order the corners make two triangles sharing one diagonal, so they cover 640 by 480
    // with each pixel drawn once.
    const float corners[4][2] = {{0, 0}, {0, 480.0f}, {640.0f, 0}, {640.0f, 480.0f}};
    for (uint32_t k = 0; k < 4; k++) put_vec4(vertices + 16 * k, corners[k][0], corners[k][1], 1.0f, 1.0f);
    vavodo_call(sub_000E1DE0, 0x0002FFD2);
    // Cached words changed directly need their bits or-ed into kDirty, which leaves other pending
    // bits in place.
    wr32(kDirty, rd32(kDirty) | 0x3000);
    wr32(kWord500, 0);
    wr32(kWord52C, 0);
    set(kBlendEnable, 1, 0x0002FFD3);
    set(kStencilDepthFail, kKeep, 0x0002FFD4);
    vavodo_call_args(sub_00116080, 0x0002FFD5, {kKeep});
    set(kStencilDepthPass, kKeep, 0x0002FFD6);
    wr32(kWord1C0, 2);
    wr32(kWord1C8, 3);
    wr32(kWord1D0, 3);
    wr32(kWord1DC, 3);
    wr32(kDirty, rd32(kDirty) | 0x800);
    vavodo_call_args(sub_00115FF0, 0x0002FFD7, {1});
    vavodo_call_args(sub_00115F60, 0x0002FFD8, {0});
    set(kDepthFunction, kAlways, 0x0002FFD9);
    set(kDepthWrite, 0, 0x0002FFDA);
    vavodo_call_args(sub_00114F20, 0x0002FFDB, {0});
    set(kStencilFunction, kNotEqual, 0x0002FFDC);
    set(kStencilReference, 0, 0x0002FFDD);
    // The test now passes where the stencil differs from 0. Its compare mask is not set here; it
    // is the full mask left by sub_0002F7A0.
    vavodo_call_cdecl(sub_000E2000, 0x0002FFDE, {kQuadShader});
    if (!flagged) {
        // With a source factor of 0 the quad's own colour drops out and the picture is multiplied
        // by the quad's alpha. At 0x80 a channel of 200 becomes about 100, so a smaller alpha
        // darkens more.
        vavodo_call_args(sub_00115010, 0x0002FFDF, {colour});
        set(kBlendEquation, kAdd, 0x0002FFE0);
        set(kSource, 0, 0x0002FFE1);
        set(kDestination, kSourceAlpha, 0x0002FFE2);
        quad(vertices, 0x0002FFE3);
    } else {
        set(kColourMask, kColourOnly, 0x0002FFE4);
        // Two quads are blended, both weighting the colour by a factor f taken from the target's
        // alpha; the colour-only mask keeps that alpha intact between them. The first subtracts f
        // x colour, the second scales what is left by the quad's alpha and adds f x colour back.
        // With f = 0.5, colour 40 and alpha 0.5, a channel of 100 goes to 80, then to 20 + 40 =
        // 60.
        vavodo_call_args(sub_00115010, 0x0002FFE5, {colour});
        set(kBlendEquation, kReverseSubtract, 0x0002FFE6);
        set(kSource, kDestinationAlpha, 0x0002FFE7);
        set(kDestination, 1, 0x0002FFE8);
        quad(vertices, 0x0002FFE9);
        set(kStencilDepthFail, 0, 0x0002FFEA);
        // The first quad had to keep the stencil so that this one could pass the same test. Now
        // the operations write zero, so the last quad clears the counts it covers.
        vavodo_call_args(sub_00116080, 0x0002FFEB, {0});
        set(kStencilDepthPass, 0, 0x0002FFEC);
        vavodo_call_args(sub_00115010, 0x0002FFED, {colour});
        set(kBlendEquation, kAdd, 0x0002FFEE);
        set(kSource, kDestinationAlpha, 0x0002FFEF);
        set(kDestination, kSourceAlpha, 0x0002FFF0);
        quad(vertices, 0x0002FFF1);
    }
    set(kBlendEnable, 0, 0x0002FFF2);
    vavodo_call_args(sub_00115FF0, 0x0002FFF3, {0});
    vavodo_call_args(sub_00115F60, 0x0002FFF4, {1});
    set(kDepthWrite, 1, 0x0002FFF5);
    // Only kWord500 is set back to 1, so only its bit is raised; kWord52C stays 0.
    wr32(kDirty, rd32(kDirty) | 0x2000);
    wr32(kWord500, 1);
    set(kColourMask, kAllChannels, 0x0002FFF6);
    vavodo_locals_release(mark);
    vavodo_ret();
}
