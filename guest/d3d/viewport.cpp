// The viewport in the three forms the NV2A needs: a matrix folded into the
// projection for the fixed-function transform, offset and scale vectors for
// vertex programs, and the depth clip range; the control word that encodes
// the depth-buffer kind; and the screen-space program with its constants.
#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

constexpr uint32_t kC34 = 0x0018AC34, kC20 = 0x00170620, kC38 = 0x0018AC38, kC58 = 0x0018AC58;
constexpr uint32_t kTwoTo32 = 0x00170628;
constexpr uint32_t kOrthographic = 0x2, kNoReservedConstants = 0x200;

// Device fields of the viewport (floats unless noted).
enum : uint32_t {
    kWNear = 0x504,
    kWFar = 0x508,
    kWInverse = 0x50C,
    kDepthScale = 0x510,
    kSampleScaleX = 0x518,
    kSampleScaleY = 0x51C,
    kViewMatrix = 0x530,
    kProjection = 0x850,
    kViewportX = 0xA90,  // u32 X, Y, width, height
    kMinZ = 0xAA0,
    kMaxZ = 0xAA4,
    kScreenOffsetX = 0xAA8,
    kScreenOffsetY = 0xAAC,
    kFixedClip = 0x23A8,
    kProgramClip = 0x23B0,
    kKeepClip = 0x23B8,  // byte
};

double f(uint32_t d, uint32_t offset) { return static_cast<double>(rdf(d + offset)); }
double constant(uint32_t address) { return static_cast<double>(rdf(address)); }

// A u32 widened as the guest does: signed, plus 2^32 when negative.
double u(uint32_t w) {
    double x = static_cast<double>(static_cast<int32_t>(w));
    if (static_cast<int32_t>(w) < 0) x += constant(kTwoTo32);
    return x;
}

bool half_sample_offset(uint32_t d) { return (rd32(d + kStateFlags) & kMultisampled) != 0 && state(152) != 0; }
bool w_buffer() { return state(143) == 2; }
uint32_t shader_flags(uint32_t d) { return rd8(rd32(d + kVertexShader) + 4); }

// The screen offset of the viewport's corner (x87 values, not yet stored).
struct Offset {
    double x, y;
};
Offset corner(uint32_t d) {
    Offset o{f(d, kSampleScaleX) * u(rd32(d + kViewportX)) + f(d, kScreenOffsetX),
             f(d, kScreenOffsetY) + f(d, kSampleScaleY) * u(rd32(d + kViewportX + 4))};
    if (half_sample_offset(d)) {
        o.x -= constant(kC34);
        o.y -= constant(kC34);
    }
    return o;
}

// Half the viewport size and the depth range, as stored floats; hx also
// unrounded, for the W-buffer matrix.
struct Scales {
    double hx_exact;
    float hx, hy, zr, z0;
};
Scales scales(uint32_t d) {
    const float zs = rdf(d + kDepthScale);
    Scales s{};
    s.hx_exact = constant(kC34) * (f(d, kSampleScaleX) * u(rd32(d + kViewportX + 8)));
    s.hx = vavodo_f32(s.hx_exact);
    s.hy = vavodo_f32(constant(kC20) * (f(d, kSampleScaleY) * u(rd32(d + kViewportX + 12))));
    s.zr = vavodo_f32(static_cast<double>(zs) * (f(d, kMaxZ) - f(d, kMinZ)));
    s.z0 = rdf(d + kMinZ) * zs;
    return s;
}

// The clip pair's minimum when the W-buffer is on.
float w_clip_minimum(uint32_t d) { return vavodo_f32(f(d, kDepthScale) * (f(d, kWNear) * f(d, kWInverse))); }

}  // namespace

// (O, S): the viewport offset and scale vectors of vertex programs; pops 8.
void sub_00114B80() {
    const uint32_t out_offset = vavodo_arg(0), out_scale = vavodo_arg(1), d = device();
    const Offset o = corner(d);
    const Scales s = scales(d);
    PushWords(out_offset).f(vavodo_f32(o.x + s.hx)).f(vavodo_f32(o.y - s.hy)).f(s.z0).f(0.0f);
    PushWords(out_scale).f(s.hx).f(s.hy).f(s.zr).f(0.0f);
    vavodo_ret(8);
}

// The viewport matrix: device +0x530 = projection x V; pops nothing.
void sub_00114CB0() {
    const uint32_t d = device();
    const Scales s = scales(d);
    float hx = s.hx, hx_corner = s.hx, hy = s.hy, ny = -s.hy, zr = s.zr, z0 = s.z0, w = rdf(kC38);
    if (w_buffer()) {
        const double k = f(d, kDepthScale) * f(d, kWInverse);
        hx = vavodo_f32(s.hx_exact * k);
        hx_corner = vavodo_f32(static_cast<double>(s.hx) * k);
        zr = vavodo_f32(static_cast<double>(zr) * k);
        ny = vavodo_f32(static_cast<double>(ny) * k);
        z0 = vavodo_f32(static_cast<double>(z0) * k);
        hy = vavodo_f32(static_cast<double>(hy) * k);
        w = vavodo_f32(k);
    }
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(64, 4);
    const float rows[16] = {hx, 0, 0, 0, 0, hy, 0, 0, 0, 0, zr, 0, hx_corner, ny, z0, w};
    for (uint32_t k = 0; k < 16; k++) wrf(v + 4 * k, rows[k]);
    vavodo_call_args(sub_0011B240, 0x00114CB1, {d + kViewMatrix, d + kProjection, v});
    vavodo_locals_release(mark);
    raise_dirty(0x200);
    vavodo_ret();
}

// ecx = device, edx = write address: the viewport and the clip range;
// eax = the address after the words. No space check.
void sub_001156F0() {
    const uint32_t d = g_ecx;
    PushWords w(g_edx);
    const float zs = rdf(d + kDepthScale);
    uint32_t clip;
    if ((shader_flags(d) & 0x12) != 0) {
        const uint32_t mark = g_esp;
        const uint32_t vectors = vavodo_locals(32, 4);
        vavodo_call_args(sub_00114B80, 0x001156F1, {vectors, vectors + 16});
        if ((rd32(d + kStateFlags) & kNoReservedConstants) == 0) {
            w(0x00100A20);
            for (uint32_t k = 0; k < 4; k++) w(rd32(vectors + 4 * k));
            w(0x00100AF0);
            for (uint32_t k = 0; k < 4; k++) w(rd32(vectors + 16 + 4 * k));
        }
        vavodo_locals_release(mark);
        clip = kProgramClip;
        if ((rd8(d + kKeepClip) & 2) == 0) {
            wrf(d + clip + 4, zs);
            wrf(d + clip, w_buffer() ? w_clip_minimum(d) : 0.0f);
        }
    } else {
        const Offset o = corner(d);
        w(0x00100A20).f(vavodo_f32(o.x)).f(vavodo_f32(o.y))(0)(0);
        clip = kFixedClip;
        if ((rd8(d + kKeepClip) & 1) == 0) {
            if (w_buffer()) {
                wrf(d + clip + 4, zs);
                wrf(d + clip, w_clip_minimum(d));
            } else {
                wrf(d + clip, rdf(d + kMinZ) * zs);
                wrf(d + clip + 4, rdf(d + kMaxZ) * zs);
            }
        }
    }
    w(0x00080394)(rd32(d + clip))(rd32(d + clip + 4));
    g_eax = w.at();
    vavodo_ret();
}

// ecx = device, edx = write address: the control word; eax = edx + 8.
void sub_001158E0() {
    const uint32_t d = g_ecx;
    uint32_t c = 0x00100001;
    if (w_buffer()) c += 0x00010000;
    if (state(160) != 0) c += 0x10000000;
    const uint32_t depth = rd32(d + kDepthSurface);
    if (depth != 0) {
        const uint32_t format = rd8(depth + 13);
        if (format == 0x2B || format == 0x2D || format == 0x2F || format == 0x31) c |= 0x1000;
    }
    PushWords w(g_edx);
    w(0x00040290)(c);
    g_eax = w.at();
    vavodo_ret();
}

// ecx = device: the screen-space program and its constants, for a
// pre-transformed vertex format only; reserves its own room.
void sub_00116F20() {
    const uint32_t d = g_ecx;
    if ((shader_flags(d) & 0x2) == 0) {
        vavodo_ret();
        return;
    }
    uint32_t program = 0x00123050, n = 48;
    if (state(93) != 0) {
        const bool orthographic = (rd32(d + kStateFlags) & kOrthographic) != 0;
        program = orthographic ? 0x00122FA0 : 0x00122EE0;
        n = orthographic ? 44 : 48;
    }
    g_ecx = d;
    vavodo_call_args(sub_0011ABB0, 0x00116F21, {n + 30});
    const uint32_t p = g_eax;
    const float zs = rdf(d + kDepthScale);
    const float m = w_buffer() ? vavodo_f32(static_cast<double>(zs) * f(d, kWInverse)) : rdf(kC38);
    const double t = half_sample_offset(d) ? constant(kC34) : constant(kC58);
    PushWords w(p);
    w(0x00041EA4)(0)(0x00200B80);
    w.f(rdf(d + kSampleScaleX)).f(rdf(d + kSampleScaleY)).f(zs).f(m);
    w.f(vavodo_f32(f(d, kScreenOffsetX) - t)).f(vavodo_f32(f(d, kScreenOffsetY) - t))(0)(0);
    w(0x00041E9C)(0);
    vavodo_call_args(sub_001165F0, 0x00116F22, {p + 52, program, n});
    wr32(d + kPut, g_eax);
    vavodo_ret();
}
