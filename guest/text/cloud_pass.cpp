// The cloud layer pass: each layer of the current set drawn as the shared
// dome grid, scaled by its size, centred on the camera and raised by its
// height, with texture offsets that scroll over time and fold back to stay
// small.
#include "guest/render/render_state.h"
#include "guest/text/model_draw.h"
#include "guest/text/sky.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

using K = SkyConstants;

constexpr uint32_t kAlphaFunction = render::state_word(58), kAlphaReference = render::state_word(61);
constexpr uint32_t kMethodAlphaFunction = 0x0004033C, kMethodAlphaReference = 0x00040340;
constexpr uint32_t kDirty = 0x0012418C;
constexpr uint32_t kStage0Words[3] = {0x0012419C, 0x001241A0, 0x001241A4};

// One scroll offset moved by the step and folded when its magnitude is above A.
void scroll(uint32_t offset, double step) {
    wrf(offset, vavodo_f32(static_cast<double>(rdf(offset)) - step));
    const double m = rdf(offset);
    const double t = m >= static_cast<double>(rdf(K::kB)) ? m : -m;
    if (t > static_cast<double>(rdf(K::kA))) {
        const uint32_t saved = g_fp_control_word;
        g_fp_control_word |= 0x0C00;  // chop for this one conversion
        const int32_t whole = vavodo_fist32(rdf(offset));
        g_fp_control_word = saved;
        wrf(offset, vavodo_f32(static_cast<double>(rdf(offset)) - whole));
    }
}

}  // namespace

// (view, M, layer, slot) cdecl: the slot's offsets scrolled, the layer drawn.
void sub_0003CB50() {
    const uint32_t view = vavodo_arg(0), matrix = vavodo_arg(1), layer = vavodo_arg(2), slot = vavodo_arg(3);
    const uint32_t mark = g_esp;
    const uint32_t t = vavodo_locals(128, 16), w = t + 64;  // W right after T: one upload of both
    g_ecx = view;
    vavodo_call(sub_0004EB20, 0x0003CB51);
    vavodo_call_args(sub_000FF246, 0x0003CB52, {w, matrix, g_eax});
    const double angle = static_cast<double>(rdf(K::kF)) * rdf(layer + CloudLayer::kDirection) * rdf(K::kG);
    const double run = static_cast<double>(rdf(kFrameTime)) * rdf(layer + CloudLayer::kSpeed);
    scroll(Sky::kUScroll + 4 * slot, run * rc_sin(angle));
    scroll(Sky::kVScroll + 4 * slot, run * rc_cos(angle));
    write_identity(t);
    wr32(t, rd32(Sky::kUScale + 4 * slot));
    wr32(t + 20, rd32(Sky::kVScale + 4 * slot));
    wr32(t + 32, rd32(Sky::kUScroll + 4 * slot));
    wr32(t + 36, rd32(Sky::kVScroll + 4 * slot));
    vavodo_call_args(sub_000FF344, 0x0003CB53, {w, w});
    g_ecx = 96;
    g_edx = w;
    vavodo_call(sub_00116AA0, 0x0003CB54);
    vavodo_call_args(sub_000FF344, 0x0003CB55, {t, t});
    g_ecx = 100;
    g_edx = t;
    vavodo_call_args(sub_00116C30, 0x0003CB56, {32});
    vavodo_call_args(sub_00116C70, 0x0003CB57, {0, rd32(Sky::kGridVertices), SkyGrid::kVertexBytes});
    vavodo_call_args(sub_00117C80, 0x0003CB58, {rd32(Sky::kGridIndices), 0});
    vavodo_call_args(sub_001184E0, 0x0003CB59, {kStripType, SkyGrid::kIndices, rd32(kIndexData)});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (view) cdecl: every layer of the current set, or nothing without one.
void sub_0003CDA0() {
    const uint32_t view = vavodo_arg(0);
    const uint32_t set = rd32(Sky::kLayerSet);
    if (set == 0) {
        vavodo_ret();
        return;
    }
    g_ecx = view;
    vavodo_call(sub_0004EB10, 0x0003CDA1);
    const uint32_t camera = g_eax;
    vavodo_call(sub_000E1DE0, 0x0003CDA2);
    vavodo_call_cdecl(sub_000E2000, 0x0003CDA3, {54});
    render::write_render_state(render::kMethodBlendEnable, 1, render::kBlendEnable, 0x0003CDA4);
    render::write_render_state(render::kMethodAlphaTestEnable, 1, render::kAlphaTestEnable, 0x0003CDA4);
    render::write_render_state(kMethodAlphaFunction, 0x204, kAlphaFunction, 0x0003CDA4);
    render::write_render_state(kMethodAlphaReference, 0, kAlphaReference, 0x0003CDA4);
    render::write_render_state(render::kMethodDepthWriteEnable, 0, render::kDepthWriteEnable, 0x0003CDA4);
    render::write_render_state(render::kMethodDepthFunction, 0x207, render::kDepthFunction, 0x0003CDA4);
    vavodo_call_args(sub_00114F20, 0x0003CDA5, {0});
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64, 16);
    // The slots are three: a set of more layers draws its first three.
    for (uint32_t i = 0; i < rd32(set + CloudLayerSet::kCount) && i < CloudLayerSet::kSlots; i++) {
        const uint32_t layer = CloudLayerSet::layer(set, i);
        const double a = rdf(K::kA);
        const double ratio = a / rdf(view + 4);
        const double size = rdf(layer + CloudLayer::kSize);
        write_identity(m);
        const float across = vavodo_f32(a + size * ratio);
        g_ecx = m;
        vavodo_call_args(sub_0002B770, 0x0003CDA6,
                         {vavodo_bits(across), vavodo_bits(across),
                          vavodo_bits(vavodo_f32((static_cast<double>(rdf(K::kE)) + size) * ratio))});
        g_ecx = m;
        vavodo_call_args(sub_0001FF40, 0x0003CDA7,
                         {rd32(camera + 0x30), rd32(camera + 0x34),
                          vavodo_bits(vavodo_f32(static_cast<double>(rdf(camera + 0x38)) + rdf(layer + CloudLayer::kHeight)))});
        vavodo_call_args(sub_00117AD0, 0x0003CDA8, {0, rd32(layer + CloudLayer::kImage) + 0x2C});
        wr32(kDirty, rd32(kDirty) | 1);
        wr32(kStage0Words[0], 2);
        wr32(kStage0Words[1], 2);
        wr32(kStage0Words[2], 0);
        vavodo_call_cdecl(sub_0003CB50, 0x0003CDA9, {view, m, layer, i});
    }
    vavodo_locals_release(mark);
    vavodo_call_args(sub_00117AD0, 0x0003CDAA, {0, 0});
    vavodo_ret();
}
