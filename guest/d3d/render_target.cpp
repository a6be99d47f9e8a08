// What the GPU draws into and reads vertices from: the render-target set-up
// with the drawing size and multisample scale it derives, the stream
// binder, the read-back of the device's surfaces, and the row pitch and
// byte size of a surface.
#include <algorithm>

#include "guest/d3d/vertex_arrays.h"

using namespace d3d;

namespace {

constexpr uint32_t kC34 = 0x0018AC34, kLodBiasWords = 0x00122DC8, kDefaultViewport = 0x00122DB8;
constexpr uint32_t kInternalStep = 0x00080000, kLiveCounts = 0x0078FFFF;
constexpr uint32_t kNoMultisample = 0x200;

enum : uint32_t {
    kDepthScale = 0x0510,
    kSampleScaleX = 0x0518,
    kSampleScaleY = 0x051C,
    kLodBias = 0x0524,
    kFrameScaleX = 0x0528,
    kFrameScaleY = 0x052C,
    kNextFrameBuffer = 0x21C4,
    kThirdFrameBuffer = 0x21C8,
    kFlipStallOwed = 0x100,
};

uint32_t code_of(uint32_t s) { return rd8(s + 13); }
uint32_t log2_width(uint32_t s) { return (rd32(s + 12) >> 20) & 0xF; }
uint32_t log2_height(uint32_t s) { return (rd32(s + 12) >> 24) & 0xF; }
uint32_t bits_per_pixel(uint32_t code) { return rd8(kFormatFlags + code) & 0x3C; }
bool block_format(uint32_t c) { return c == 12 || c == 14 || c == 15; }

uint32_t width(uint32_t s) {
    const uint32_t size = rd32(s + 16);
    return size != 0 ? (size & 0xFFF) + 1 : 1u << log2_width(s);
}
uint32_t height(uint32_t s) {
    const uint32_t size = rd32(s + 16);
    return size != 0 ? ((size >> 12) & 0xFFF) + 1 : 1u << log2_height(s);
}

uint32_t pitch(uint32_t s) {
    const uint32_t size = rd32(s + 16);
    if (size != 0) return (rd8(s + 19) + 1) * 64;
    const uint32_t u = log2_width(s), c = code_of(s);
    if (c == 12) return 2u << u;
    if (c == 14 || c == 15) return 4u << u;
    return (bits_per_pixel(c) << u) >> 3;
}

// x truncated toward zero, as the guest's chop-mode store does.
int32_t chop(float x) {
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word |= 0x0C00;
    const int32_t t = vavodo_fist32(x);
    g_fp_control_word = saved;
    return t;
}

// The bound surface in `field` replaced: its last use stamped (on the
// parent texture when it has one) and the device's hold dropped.
void replace_bound(uint32_t d, uint32_t field, uint32_t surface, uint32_t return_address) {
    const uint32_t old = rd32(d + field);
    if (old != 0) {
        const uint32_t parent = rd32(old + 20);
        wr32((parent != 0 ? parent : old) + 8, rd32(d + kNextTime));
        vavodo_call_args(sub_00119140, return_address, {old});
    }
    wr32(d + field, surface);
}

}  // namespace

// (surface): eax = its row pitch in bytes; pops 4.
void sub_00114DF0() {
    g_eax = pitch(vavodo_arg(0));
    vavodo_ret(4);
}

// (surface): eax = its size in bytes; pops 4.
void sub_00117520() {
    const uint32_t s = vavodo_arg(0), size = rd32(s + 16);
    if (size != 0) {
        g_eax = ((size >> 24) * 64 + 64) * (((size >> 12) & 0xFFF) + 1);
    } else {
        const uint32_t c = code_of(s), m = block_format(c) ? 2 : 0;
        const uint32_t e = std::max(log2_width(s), m) + std::max(log2_height(s), m);
        g_eax = (bits_per_pixel(c) << e) >> 3;
    }
    vavodo_ret(4);
}

// (target or 0 to keep it, depth surface or 0, viewport record): binds both
// surfaces by internal reference, derives the drawing size and sample
// scale, sends the surface methods and re-runs the state that depends on
// them. Pops 12.
void sub_00115A10() {
    const uint32_t d = device();
    const uint32_t target = vavodo_arg(0) != 0 ? vavodo_arg(0) : rd32(d + kRenderTarget);
    const uint32_t depth = vavodo_arg(1), viewport = vavodo_arg(2);
    const uint32_t target_pitch = pitch(target);
    const uint32_t depth_pitch = depth != 0 ? pitch(depth) : target_pitch;

    uint32_t mode, w, h;
    float sx, sy;
    if (target == rd32(d + kFrameBuffer)) {
        mode = state(154);
        sx = rdf(d + kFrameScaleX);
        sy = rdf(d + kFrameScaleY);
        const uint32_t next = rd32(d + kNextFrameBuffer);
        const double c = rdf(kC34);
        w = static_cast<uint32_t>(chop(vavodo_f32(c + static_cast<double>(sx) * width(next))));
        h = static_cast<uint32_t>(chop(vavodo_f32(c + static_cast<double>(sy) * height(next))));
        w = std::min(w, width(target));
        h = std::min(h, height(target));
    } else {
        mode = state(155);
        sx = sy = 1.0f;
        w = width(target);
        h = height(target);
    }
    vavodo_call_args(sub_0011BC20, 0x00115A11, {target, depth});
    uint32_t format = g_eax;
    uint32_t flags = rd32(d + kStateFlags) & ~kMultisampled;
    if (mode != 0 && (format & kNoMultisample) == 0) {
        sx = sx * rdf(kC34);
        flags |= kMultisampled;
        w = (w + 1) >> 1;
        if (mode == 2) {
            sy = sy * rdf(kC34);
            h = (h + 1) >> 1;
            format |= 0x2000;
        } else {
            format |= 0x1000;
        }
    }
    wr32(d + kStateFlags, flags);

    // The new reference first: rebinding the bound target never destroys it.
    vavodo_call_args(sub_00118FB0, 0x00115A12, {target});
    replace_bound(d, kRenderTarget, target, 0x00115A13);
    replace_bound(d, kDepthSurface, depth, 0x00115A14);
    if (depth != 0) {
        vavodo_call_args(sub_00118FB0, 0x00115A15, {depth});
        vavodo_call_args(sub_0011BD40, 0x00115A16, {depth, d + kDepthScale});
    }

    PushWords p = PushWords::checked(0x00115A17);
    for (int k = 0; k < 2; k++) {
        p(0x00040100)(0)(0x0004020C)((depth_pitch << 16) | (target_pitch & 0xFFFF));
        p(0x00040100)(0)(0x00040110)(0)(0x00040100)(0)(0x00040210)(rd32(target + 4));
        p(0x00040100)(0)(0x00040110)(0)(0x00040100)(0)(0x00040214)(depth != 0 ? rd32(depth + 4) : 0);
        p(0x00040100)(0)(0x00040110)(0);
    }
    p(0x00080200)(w << 16)(h << 16);
    g_ecx = d;
    g_edx = p.at();
    vavodo_call(sub_001158E0, 0x00115A18);
    p.at(g_eax);
    p(0x0004030C)(state(143) != 0 && depth != 0 ? 1 : 0);
    p(0x0004032C)(state(144) != 0 && depth != 0 ? 1 : 0);
    if ((rd32(d + kStateFlags) & kFlipStallOwed) && target == rd32(d + kFrameBuffer)) {
        wr32(d + kStateFlags, rd32(d + kStateFlags) & ~kFlipStallOwed);
        p(0x00040130)(0);
    }
    p(0x00040208)(format).store();

    wrf(d + kSampleScaleY, sy);
    wrf(d + kSampleScaleX, sx);
    const float smaller = sx < sy ? sx : sy;
    if (!(smaller == rdf(d + kSizeScale))) {
        wrf(d + kSizeScale, smaller);
        const int32_t i = chop(vavodo_f32(static_cast<double>(rdf(kC34)) + 2.0 * smaller));
        wr32(d + kLodBias, rd32(kLodBiasWords + 4 * static_cast<uint32_t>(i)));
        raise_dirty(0x100);
        // State 157's value is scaled by the size scale when it is sent.
        vavodo_call_args(sub_00114B20, 0x00115A19, {157, state(157)});
    }
    g_ecx = d;
    vavodo_call(sub_00116F20, 0x00115A1A);
    vavodo_call_args(sub_00117970, 0x00115A1B, {viewport});
    vavodo_call_args(sub_001150E0, 0x00115A1C, {state(159)});
    vavodo_ret(12);
}

// (target, depth surface): the render-target set-up with the full-surface
// viewport. Pops 8.
void sub_00117180() {
    vavodo_call_args(sub_00115A10, 0x00117181, {vavodo_arg(0), vavodo_arg(1), kDefaultViewport});
    vavodo_ret(8);
}

// (stream, vertex buffer or 0, stride): the stream's buffer by internal
// reference; the addresses, and with a new stride the formats, dirty.
// Pops 12.
void sub_00116C70() {
    const uint32_t stream = vavodo_arg(0), buffer = vavodo_arg(1), stride = vavodo_arg(2), d = device();
    if (buffer != 0) wr32(buffer, rd32(buffer) + kInternalStep);
    const uint32_t entry = stream_entry(stream);
    const uint32_t old = rd32(entry + kStreamBuffer);
    if (old != 0) {
        wr32(old + 8, rd32(d + kNextTime));
        wr32(old, rd32(old) - kInternalStep);
        if ((rd32(old) & kLiveCounts) == 0) vavodo_call_args(sub_00118ED0, 0x00116C71, {old});
    }
    const uint32_t old_stride = rd32(entry + kStreamStride);
    wr32(entry + kStreamStride, stride);
    wr32(entry + kStreamBuffer, buffer);
    raise_dirty(old_stride == stride ? 0x40 : 0x70);
    vavodo_ret(12);
}

// (which: -1 the next frame buffer, 0 the first, else the third): eax = the
// surface with one more game reference. Pops 4.
void sub_001175A0() {
    const uint32_t which = vavodo_arg(0), d = device();
    const uint32_t field = which == 0xFFFFFFFFu ? uint32_t{kNextFrameBuffer}
                           : which == 0         ? uint32_t{kFrameBuffer}
                                                : uint32_t{kThirdFrameBuffer};
    const uint32_t surface = rd32(d + field);
    vavodo_call_args(sub_00118FF0, 0x001175A1, {surface});
    g_eax = surface;
    vavodo_ret(4);
}
