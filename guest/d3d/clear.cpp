// Clear: the colour and depth converted to the bound surfaces' formats
// (through the image's switch tables, matched by case address), each
// rectangle cut to the viewport and scaled to the antialiased surface, one
// NV2A clear per rectangle. A swizzled target is cleared in pitch layout
// and gets its own surface format back afterwards.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

constexpr uint32_t kColourCaseIndex = 0x00118E38, kColourCases = 0x00118E2C, kDepthCases = 0x00118DAC;
constexpr uint32_t kFixed16Scale = 0x00170A64, kFixed24Scale = 0x00170A9C;
constexpr uint32_t kFloat16Scale = 0x001850E0, kFloat24Scale = 0x001850D8;
constexpr uint32_t kZeroDepth = 0x0018AC58, kEdgeBias = 0x0018AC34;
constexpr uint32_t kScaleX = 0x518, kScaleY = 0x51C;

// A value truncated toward zero and held to 0 .. `most` (NaN gives 0).
uint32_t truncate_clamped(double v, uint32_t most) {
    if (!(v > 0)) return 0;
    const double t = std::trunc(v);
    return t >= static_cast<double>(most) ? most : static_cast<uint32_t>(t);
}

// Upper 32 bits of a double.
uint32_t high_word(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return static_cast<uint32_t>(bits >> 32);
}

// One scaled edge: the product and the sum in double, rounded to single,
// then truncated toward zero.
uint32_t scaled_edge(int32_t e, float scale) {
    const float v = static_cast<float>(static_cast<double>(rdf(kEdgeBias)) + static_cast<double>(scale) * e);
    if (!(std::fabs(v) < 2147483648.0f)) return 0x80000000u;  // the conversion's out-of-range value
    return static_cast<uint32_t>(static_cast<int32_t>(std::trunc(v)));
}

// The depth word for Z on the depth surface; false when the switch names
// none of its cases (the caller has then jumped away).
bool depth_word(uint32_t depth_surface, float z, uint32_t* out) {
    const uint32_t code = rd8(depth_surface + 13);
    *out = 0;
    if (code < 0x2A || code > 0x31) {
        VAVODO_LOG_ONCE("[D3D] clear of a depth surface of format 0x%02X: depth cleared to 0\n", code);
        return true;
    }
    const uint32_t target = rd32(kDepthCases + 4 * code);
    switch (target) {
    case 0x00118B8D:
        *out = truncate_clamped(static_cast<double>(z * rdf(kFixed16Scale)), 0xFFFF);
        break;
    case 0x00118BBF:
        *out = truncate_clamped(static_cast<double>(z * rdf(kFixed24Scale)), 0xFFFFFF) << 8;
        break;
    case 0x00118BF1:
        if (z != rdf(kZeroDepth)) *out = ((high_word(static_cast<double>(z) * rdd(kFloat16Scale)) >> 8) & 0xFFFF) ^ 0x8000;
        break;
    case 0x00118C27:
        if (z != rdf(kZeroDepth))
            *out = ((high_word(static_cast<double>(z) * rdd(kFloat24Scale)) & 0xFFFFFFF0u) << 4) + 0x80000000u;
        break;
    default: jump_unlisted(target, 24); return false;
    }
    return true;
}

void write_surface_format(uint32_t value, uint32_t return_address) {
    PushWords w = PushWords::checked(return_address);
    w(0x00040208)(value);
    w.store();
}

}  // namespace

// (count, pRects or 0, flags, colour, Z, stencil): pops 24.
void sub_00118A90() {
    const uint32_t count = vavodo_arg(0), rects = vavodo_arg(1);
    uint32_t flags = vavodo_arg(2), colour = vavodo_arg(3);
    const float z = vavodo_argf(4);
    const uint32_t stencil = vavodo_arg(5);
    const uint32_t d = device();
    const uint32_t target = rd32(d + kRenderTarget), depth = rd32(d + kDepthSurface);
    const uint32_t code = rd8(target + 13);
    bool saved = false;
    uint32_t saved_format = 0;
    if (rd8(kFormatFlags + code) & 1) {
        vavodo_call_args(sub_0011BC20, 0x00118A91, {target, depth});
        saved_format = g_eax;
        saved = true;
        write_surface_format((saved_format & ~0x300u) | 0x100, 0x00118A92);
    }
    if ((flags & 0xF0) && code >= 3 && code <= 28) {
        const uint32_t conversion = rd32(kColourCases + 4 * rd8(kColourCaseIndex + code - 3));
        const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
        switch (conversion) {
        case 0x00118B1E: colour = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; break;
        case 0x00118B3B: colour = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; break;
        case 0x00118B65: break;
        default: jump_unlisted(conversion, 24); return;
        }
    }
    if (depth == 0) flags &= ~3u;
    if (flags != 0) {
        uint32_t depth_stencil = 0;
        if ((flags & 1) && !depth_word(depth, z, &depth_stencil)) return;
        const int32_t vx1 = static_cast<int32_t>(rd32(d + kViewport)), vy1 = static_cast<int32_t>(rd32(d + kViewport + 4));
        const int32_t vx2 = vx1 + static_cast<int32_t>(rd32(d + kViewport + 8));
        const int32_t vy2 = vy1 + static_cast<int32_t>(rd32(d + kViewport + 12));
        const uint32_t n = count == 0 ? 1 : count;
        for (uint32_t i = 0; i < n; i++) {
            int32_t x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
            if (count != 0) {
                const uint32_t rect = rects + 16 * i;
                x1 = std::max(static_cast<int32_t>(rd32(rect)), vx1);
                y1 = std::max(static_cast<int32_t>(rd32(rect + 4)), vy1);
                x2 = std::min(static_cast<int32_t>(rd32(rect + 8)), vx2);
                y2 = std::min(static_cast<int32_t>(rd32(rect + 12)), vy2);
            }
            if (!(x1 < x2 && y1 < y2)) continue;
            const float sx = rdf(d + kScaleX), sy = rdf(d + kScaleY);
            const uint32_t ex1 = scaled_edge(x1, sx), ex2 = scaled_edge(x2, sx);
            const uint32_t ey1 = scaled_edge(y1, sy), ey2 = scaled_edge(y2, sy);
            PushWords w = PushWords::checked(0x00118A93);
            w(0x00081D98)((ex1 & 0xFFFF) | ((ex2 - 1) & 0xFFFF) << 16)((ey1 & 0xFFFF) | ((ey2 - 1) & 0xFFFF) << 16);
            w(0x000C1D8C)(depth_stencil | stencil)(colour)(flags);
            w.store();
        }
    }
    if (saved) write_surface_format(saved_format, 0x00118A94);
    vavodo_ret(24);
}
