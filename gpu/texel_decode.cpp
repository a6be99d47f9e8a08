// The texel decoder: one texel of the current texture record from guest
// memory as 0xAARRGGBB, for linear, swizzled and block-compressed formats.
#include <cstddef>

#include "gpu/sw3d.h"
#include "runtime/guest_memory.h"

static_assert(offsetof(nv2a_gpu_state, tex0_valid) - offsetof(nv2a_gpu_state, tex0_addr) == 7 * 4,
              "the stage-0 texture fields are laid out as a texture record");

const tex_record* s_cur_tex;

void sample_texture_use_stage0() {
    s_cur_tex = reinterpret_cast<const tex_record*>(&s_gpu.tex0_addr);
}

namespace {

inline uint32_t c5(uint32_t v) { return v * 255 / 31; }
inline uint32_t c6(uint32_t v) { return v * 255 / 63; }

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

inline uint32_t clamp255(int v) {
    return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v);
}

uint32_t yuv(int y, int u, int v) {
    const int c = y - 16, d = u - 128, e = v - 128;
    return argb(255, clamp255((298 * c + 409 * e + 128) >> 8), clamp255((298 * c - 100 * d - 208 * e + 128) >> 8),
                clamp255((298 * c + 516 * d + 128) >> 8));
}

uint32_t dxt(const tex_record& t, uint32_t x, uint32_t y) {
    const uint32_t f = t.format, bs = f == 0x0C ? 8 : 16;
    const uint32_t block = t.address + bs * (((t.width + 3) / 4) * (y / 4) + x / 4);
    const uint32_t idx = (y % 4) * 4 + (x % 4);
    const uint32_t colour_at = f == 0x0C ? block : block + 8;
    const uint16_t c0 = rd16(colour_at), c1 = rd16(colour_at + 2);
    const uint32_t ci = (rd32(colour_at + 4) >> (2 * idx)) & 3;
    uint32_t p[4][3];
    const uint16_t cc[2] = {c0, c1};
    for (int k = 0; k < 2; k++) {
        p[k][0] = c5((cc[k] >> 11) & 31);
        p[k][1] = c6((cc[k] >> 5) & 63);
        p[k][2] = c5(cc[k] & 31);
    }
    const bool three = f == 0x0C && c1 >= c0;
    for (int ch = 0; ch < 3; ch++) {
        if (three) {
            p[2][ch] = (p[0][ch] + p[1][ch]) / 2;
            p[3][ch] = 0;
        } else {
            p[2][ch] = (2 * p[0][ch] + p[1][ch]) / 3;
            p[3][ch] = (p[0][ch] + 2 * p[1][ch]) / 3;
        }
    }
    uint32_t alpha = 255;
    if (f == 0x0C) {
        if (three && ci == 3) return 0;
    } else if (f == 0x0E) {
        alpha = static_cast<uint32_t>((rd64(block) >> (4 * idx)) & 0xF) * 17;
    } else {
        const uint32_t a0 = rd8(block), a1 = rd8(block + 1);
        uint64_t bits = 0;
        for (int i = 0; i < 6; i++) bits |= uint64_t{rd8(block + 2 + i)} << (8 * i);
        const uint32_t ai = static_cast<uint32_t>(bits >> (3 * idx)) & 7;
        if (ai == 0)
            alpha = a0;
        else if (ai == 1)
            alpha = a1;
        else if (a0 > a1)
            alpha = ((8 - ai) * a0 + (ai - 1) * a1) / 7;
        else if (ai == 6)
            alpha = 0;
        else if (ai == 7)
            alpha = 255;
        else
            alpha = ((6 - ai) * a0 + (ai - 1) * a1) / 5;
    }
    return argb(alpha, p[ci][0], p[ci][1], p[ci][2]);
}

// Bit count of a power-of-two size (the largest power of two within it otherwise).
inline uint32_t bits_of(uint32_t size) {
    uint32_t b = 0;
    while (b < 31 && (2u << b) <= size) b++;
    return size ? b : 0;
}

}  // namespace

uint32_t swizzle_index(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const uint32_t xb = bits_of(width), yb = bits_of(height);
    uint32_t index = 0, out = 0;
    for (uint32_t level = 0; level < 32 && (level < xb || level < yb); level++) {
        if (level < xb) index |= ((x >> level) & 1) << out++;
        if (level < yb) index |= ((y >> level) & 1) << out++;
    }
    return index;
}

int sample_texture(uint32_t x, uint32_t y, uint32_t* texel) {
    const tex_record* tp = s_cur_tex ? s_cur_tex : reinterpret_cast<const tex_record*>(&s_gpu.tex0_addr);
    const tex_record t = *tp;
    if (!t.valid) return 0;
    x = !t.width ? 0 : t.wrap_u == 1 ? x % t.width : (x < t.width - 1 ? x : t.width - 1);
    y = !t.height ? 0 : t.wrap_v == 1 ? y % t.height : (y < t.height - 1 ? y : t.height - 1);
    uint32_t f = t.format;
    if (texel_compressed(f)) {
        if (!t.width) return 0;
        *texel = dxt(t, x, y);
        return 1;
    }
    static const uint8_t twin_from[8] = {0x00, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x19};
    static const uint8_t twin_to[8] = {0x13, 0x10, 0x1C, 0x1D, 0x11, 0x12, 0x1E, 0x1F};
    bool swizzled = false;
    for (int i = 0; i < 8; i++)
        if (f == twin_from[i]) {
            f = twin_to[i];
            swizzled = true;
            break;
        }
    uint32_t bpp;
    switch (f) {
        case 0x13: case 0x1F: bpp = 1; break;
        case 0x10: case 0x11: case 0x1C: case 0x1D: bpp = 2; break;
        case 0x12: case 0x1E: case 0x3F: case 0x40: case 0x41: bpp = 4; break;
        case 0x24: case 0x25: bpp = 2; break;
        default: return 0;
    }
    uint32_t at;
    if (swizzled)
        at = t.address + swizzle_index(x, y, t.width, t.height) * bpp;
    else if (f == 0x24 || f == 0x25)
        at = t.address + y * t.pitch + (x / 2) * 4;
    else
        at = t.address + y * t.pitch + x * bpp;
    uint32_t v;
    switch (f) {
        case 0x10: v = rd16(at); *texel = argb(v & 0x8000 ? 255 : 0, c5((v >> 10) & 31), c5((v >> 5) & 31), c5(v & 31)); break;
        case 0x11: v = rd16(at); *texel = argb(255, c5((v >> 11) & 31), c6((v >> 5) & 63), c5(v & 31)); break;
        case 0x12: *texel = rd32(at); break;
        case 0x13: v = rd8(at); *texel = argb(255, v, v, v); break;
        case 0x1C: v = rd16(at); *texel = argb(255, c5((v >> 10) & 31), c5((v >> 5) & 31), c5(v & 31)); break;
        case 0x1D:
            v = rd16(at);
            *texel = argb(((v >> 12) & 15) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
            break;
        case 0x1E: *texel = rd32(at) | 0xFF000000u; break;
        case 0x1F: v = rd8(at); *texel = argb(v, 255, 255, 255); break;
        case 0x24: {
            uint32_t w = rd32(at);
            int yy = static_cast<int>((x & 1) ? (w >> 16) & 0xFF : w & 0xFF);
            *texel = yuv(yy, static_cast<int>((w >> 8) & 0xFF), static_cast<int>(w >> 24));
            break;
        }
        case 0x25: {
            uint32_t w = rd32(at);
            int yy = static_cast<int>((x & 1) ? w >> 24 : (w >> 8) & 0xFF);
            *texel = yuv(yy, static_cast<int>(w & 0xFF), static_cast<int>((w >> 16) & 0xFF));
            break;
        }
        case 0x3F: v = rd32(at); *texel = (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16); break;
        case 0x40: v = rd32(at); *texel = __builtin_bswap32(v); break;
        case 0x41: v = rd32(at); *texel = (v >> 8) | (v << 24); break;
        default: return 0;
    }
    return 1;
}
