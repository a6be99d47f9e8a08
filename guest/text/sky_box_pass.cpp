// The sky box pass: six textured quads around the camera. The normal pass
// writes 0 into the stencil under the sky; the mirrored pass reflects the
// box about the camera's height and blends with the destination alpha.
#include "guest/render/render_state.h"
#include "guest/text/model_draw.h"
#include "guest/text/sky.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

using K = SkyConstants;

constexpr uint32_t kDirty = 0x0012418C;
constexpr uint32_t kFogOn = 0x004B817C;       // byte
constexpr uint32_t kFogShadow = 0x00124500;
constexpr uint32_t kCamera = 0x6B0, kProjection = 0x5B0, kViewProjection = 0x570;
constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;
constexpr uint32_t kQuadStride = 20;

// The field order is the argument order of write_render_state, with the state's shadow word last.
struct State {
    uint32_t method, value, shadow;
};
// The stencil set for clearing: the test always passes and the zero
// operations leave 0 under the sky.
constexpr State kStencilFunction = {0x00040364, 0x207, 0x001244A8};
constexpr State kStencilDepthFail = {0x00040374, 0, 0x001244A0};
constexpr State kStencilRest[4] = {{0x00040378, 0, 0x001244A4},
                                   {0x00040368, 1, 0x001244AC},
                                   {0x0004036C, 0xFFFFFFFF, 0x001244B0},
                                   {0x00040360, 0xFFFFFFFF, 0x001244B4}};
// Used by the mirrored pass only; its last entry turns depth writes off, so the reflected sky
// leaves the depth buffer as it was.
constexpr State kMirrorBlend[5] = {{render::kMethodBlendEnable, 1, render::kBlendEnable},
                                   {render::kMethodBlendSource, 0x305, render::kBlendSource},
                                   {render::kMethodBlendDestination, 0x304, render::kBlendDestination},
                                   {render::kMethodBlendEquation, 0x8006, render::kBlendEquation},
                                   {render::kMethodDepthWriteEnable, 0, render::kDepthWriteEnable}};
constexpr uint32_t kStageShadows2[4] = {0x001241C0, 0x001241C8, 0x001241D0, 0x001241D8};
constexpr uint32_t kStageShadows3[2] = {0x00124190, 0x00124194};

// States written in one group may share a return tag, as the stencil ones do.
void put(const State& s, uint32_t ra) { render::write_render_state(s.method, s.value, s.shadow, ra); }

// Locals.
constexpr uint32_t kMirror = 0, kM = 0x40, kProduct = 0x80, kScratch = 0xC0, kFog = 0x100, kIn = 0x110, kOut = 0x120,
                   kDepth = 0x130, kLocalBytes = 0x140;

}  // namespace

// (mirrored: low byte) cdecl: the six faces.
void sub_0003D020() {
    // Only the low byte decides: 0x100 counts as not mirrored.
    const bool mirrored = (vavodo_arg(0) & 0xFF) != 0;
    const uint32_t mark = g_esp;
    const uint32_t f = vavodo_locals(kLocalBytes, 16);
    vavodo_call(sub_000E1DE0, 0x0003D021);
    if (!mirrored) {
        vavodo_call_args(sub_00115FF0, 0x0003D022, {1});
        put(kStencilFunction, 0x0003D023);
        put(kStencilDepthFail, 0x0003D023);
        vavodo_call_args(sub_00116080, 0x0003D024, {0});
        for (const State& s : kStencilRest) put(s, 0x0003D023);
    }
    // These values go straight into the shadow words, without a write_render_state call.
    for (uint32_t a : kStageShadows2) wr32(a, 2);
    for (uint32_t a : kStageShadows3) wr32(a, 3);
    // The bits are ORed in so that changes already marked by other code are kept.
    wr32(kDirty, rd32(kDirty) | 0x801);
    // The same 0x207 as in the stencil function, so the depth test passes everywhere too.
    render::write_render_state(render::kMethodDepthFunction, 0x207, render::kDepthFunction, 0x0003D025);

    const uint32_t view = rd32(Sky::kView);
    const uint32_t camera = view + kCamera, projection = view + kProjection;
    write_identity(f + kMirror);
    if (mirrored) {
        // Byte 40 is the third diagonal element and byte 56 the third element of the translation
        // row. Together they give z' = 2h - z: with the camera at height 10, a point at 25 goes to
        // -5 and one at 10 stays.
        wr32(f + kMirror + 40, kMinusOneBits);
        wrf(f + kMirror + 56, vavodo_f32(2.0 * rdf(camera + 0x38)));
        for (const State& s : kMirrorBlend) put(s, 0x0003D026);
        vavodo_call_args(sub_00114F20, 0x0003D027, {0});
    }

    // The fog vector's first word goes into register 100; without fog it is 0.
    for (uint32_t w = 0; w < 16; w += 4) wr32(f + kFog + w, 0);
    // Shader 9 is the choice without fog; with fog it becomes 10 or 11 below.
    uint32_t shader = 9;
    bool fog = false;
    if (rd8(kFogOn) != 0) {
        vavodo_call(sub_000E1C80, 0x0003D028);
        // Fog needs both the byte set and a zero low byte in this answer.
        fog = (g_eax & 0xFF) == 0;
    }
    if (fog) {
        wr32(kDirty, rd32(kDirty) | 0x2000);
        wr32(kFogShadow, 1);
        vavodo_call_cdecl(sub_000E1C20, 0x0003D029, {f + kFog});
        // Register 101 is loaded only with fog; register 100 below is loaded in either case.
        set_vs_register(101, f + kFog, 0x0003D02A);
        vavodo_call(sub_000E1C10, 0x0003D02B);
        shader = g_eax == 0 ? 10 : 11;
    }
    vavodo_call_cdecl(sub_000E2000, 0x0003D02C, {shader});

    // The point (0, 0, distance, 1) goes through the projection once, before the loop, because the
    // result is the same for all six faces.
    wr32(f + kIn, 0);
    wr32(f + kIn + 4, 0);
    wr32(f + kIn + 8, rd32(Sky::kDistance));
    wr32(f + kIn + 12, kOneBits);
    vavodo_call_args(sub_000FF200, 0x0003D02D, {f + kOut, f + kIn, projection});
    wr32(f + kDepth, rd32(f + kFog));
    wr32(f + kDepth + 4, rd32(f + kOut));
    wrf(f + kDepth + 8,
        vavodo_f32(static_cast<double>(rdf(K::kH)) * rdf(f + kOut + 4) / static_cast<double>(rdf(f + kOut + 12))));
    wr32(f + kDepth + 12, rd32(f + kOut + 12));
    set_vs_register(100, f + kDepth, 0x0003D02E);

    const uint32_t table = rd32(Sky::kFaceTable);
    for (uint32_t face = 0; face < Sky::kFaces; face++) {
        const uint32_t image = rd32(table + 4 * face);
        // A zero word skips only the texture call; the quad is still drawn.
        if (image != 0) vavodo_call_args(sub_00117AD0, 0x0003D02F, {0, image + 0x2C});
        const uint32_t m = f + kM;
        write_identity(m);
        // Each table holds three floats per face, so face 2 starts 24 bytes in.
        const uint32_t scale = Sky::kFaceScales + 12 * face, offset = Sky::kFaceOffsets + 12 * face,
                       angles = Sky::kFaceAngles + 12 * face;
        // ecx is set again before each call since a call may change it. The order of scale,
        // offset, angles and camera position matters: matrix steps do not commute.
        g_ecx = m;
        vavodo_call_args(sub_0002B770, 0x0003D030, {rd32(scale), rd32(scale + 4), rd32(scale + 8)});
        g_ecx = m;
        vavodo_call_args(sub_0001FF40, 0x0003D031, {rd32(offset), rd32(offset + 4), rd32(offset + 8)});
        g_ecx = m;
        vavodo_call_args(sub_00025800, 0x0003D032, {rd32(angles), rd32(angles + 4), rd32(angles + 8)});
        g_ecx = m;
        // The camera's position moves the box along with the camera, so the viewer never gets
        // nearer to a face.
        vavodo_call_args(sub_0001FF40, 0x0003D033, {rd32(camera + 0x30), rd32(camera + 0x34), rd32(camera + 0x38)});
        uint32_t current = m;
        if (mirrored) {
            // The reflection follows the camera step because it mirrors about the camera's height
            // in world space.
            vavodo_call_args(sub_000FF246, 0x0003D034, {f + kProduct, m, f + kMirror});
            current = f + kProduct;
        }
        // The product goes to the buffer that does not hold its input. Normally current is m and
        // the result goes to kProduct; mirrored, current is kProduct and m, no longer needed, is
        // reused.
        const uint32_t combined = current == m ? f + kProduct : m;
        vavodo_call_args(sub_000FF246, 0x0003D035, {combined, current, view + kViewProjection});
        // The matrix fills registers 96 to 99, so register 100, set before the loop, survives all
        // faces.
        load_matrix_transposed(96, combined, f + kScratch, 0x0003D036);
        // All faces draw the same four vertices; only the matrix and the texture differ.
        vavodo_call_args(sub_001181A0, 0x0003D038, {kStripType, 4, Sky::kFaceQuad, kQuadStride});
    }
    if (!mirrored) vavodo_call_args(sub_00115FF0, 0x0003D039, {1});
    // Gives the whole local block back, so no pointer into it may be used after this.
    vavodo_locals_release(mark);
    vavodo_ret();
}

// The empty routine after the pass: one argument removed, nothing else.
void sub_0003D555() { vavodo_ret(4); }
