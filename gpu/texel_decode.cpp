// The texel decoder: one texel of the current texture record from guest
// memory as 0xAARRGGBB, for linear, swizzled and block-compressed formats.
#include <cstddef>

#include "gpu/sw3d.h"
#include "gpu/texel_formats.h"
#include "gpu/written_ranges.h"
#include "runtime/guest_memory.h"

// Seven fields of four bytes separate the two, 28 bytes in all. A field added between them must
// stop the build, because stage 0 is read by casting the address of tex0_addr.
static_assert(offsetof(nv2a_gpu_state, tex0_valid) - offsetof(nv2a_gpu_state, tex0_addr) == 7 * 4,
              "the stage-0 texture fields are laid out as a texture record");

// Null stands for stage 0, which sample_texture then falls back to.
const tex_record* s_cur_tex;

void sample_texture_use_stage0() {
    s_cur_tex = reinterpret_cast<const tex_record*>(&s_gpu.tex0_addr);
}

namespace {

using namespace texel_formats;

inline uint32_t clamp255(int v) {
    return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v);
}

// Converts video-range YUV in fixed point with 8 fraction bits; adding 128 rounds. With u and v at
// 128, y = 235 gives (298 * 219 + 128) >> 8 = 255 and y = 16 gives 0. Strong colours leave the
// range, hence the clamps.
uint32_t yuv(int y, int u, int v) {
    const int c = y - 16, d = u - 128, e = v - 128;
    return argb(255, clamp255((298 * c + 409 * e + 128) >> 8), clamp255((298 * c - 100 * d - 208 * e + 128) >> 8),
                clamp255((298 * c + 516 * d + 128) >> 8));
}

// The texel of a DXT texture: its 4 x 4 block decoded, the one texel taken.
uint32_t dxt(const tex_record& t, uint32_t x, uint32_t y) {
    const uint32_t bs = t.format == 0x0C ? 8 : 16;
    // Blocks lie row by row, a partly filled one counting as whole. At width 10 a row has 3
    // blocks, so texel (9, 5) is in block 3 * 1 + 2 = 5, at entry 5 of its 16 texels.
    const uint32_t block = t.address + bs * (((t.width + 3) / 4) * (y / 4) + x / 4);
    if (!gpu_span_mapped(block, bs)) return 0;  // outside mapped memory: transparent black
    uint8_t bytes[16];
    for (uint32_t i = 0; i < bs; i++) bytes[i] = rd8(block + i);
    uint32_t texels[16];
    dxt_block(t.format, bytes, texels, 4, 4, 4);
    return texels[(y % 4) * 4 + x % 4];
}

// Address bits needed for a side: while 2^bits is below it.
inline uint32_t bits_for(uint32_t size) {
    uint32_t b = 0;
    while (b < 31 && (1u << b) < size) b++;
    return b;
}

}  // namespace

// Interleaves the bits of x and y, x first; once the shorter side has none left, the longer side's
// bits follow on. For 8 x 2 the order is x0, y0, x1, x2, so (5, 1) gives 1 + 2 + 8 = 11.
uint32_t swizzle_index(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const uint32_t xb = bits_for(width), yb = bits_for(height);
    uint32_t index = 0, out = 0;
    for (uint32_t level = 0; level < 32 && (level < xb || level < yb); level++) {
        if (level < xb) index |= ((x >> level) & 1) << out++;
        if (level < yb) index |= ((y >> level) & 1) << out++;
    }
    return index;
}

int sample_texture(uint32_t x, uint32_t y, uint32_t* texel) {
    const tex_record* tp = s_cur_tex ? s_cur_tex : reinterpret_cast<const tex_record*>(&s_gpu.tex0_addr);
    return sample_texture_at(*tp, x, y, texel);
}

// Returns 0 and leaves `*texel` alone when the record isn't valid or the format has no decoder.
int sample_texture_at(const tex_record& t, uint32_t x, uint32_t y, uint32_t* texel) {
    if (!t.valid) return 0;
    // Wrap mode 1 repeats, any other clamps to the edge: at width 64, x = 70 becomes 6 or 63. A
    // zero side is caught first, as it would divide by zero.
    x = !t.width ? 0 : t.wrap_u == 1 ? x % t.width : (x < t.width - 1 ? x : t.width - 1);
    y = !t.height ? 0 : t.wrap_v == 1 ? y % t.height : (y < t.height - 1 ? y : t.height - 1);
    uint32_t f = t.format;
    if (texel_compressed(f)) {
        if (!t.width) return 0;
        *texel = dxt(t, x, y);
        return 1;
    }
    // A swizzled format is decoded as its linear twin; only the address calculation differs.
    const uint32_t twin = swizzled_twin(f);
    if (twin) f = twin;
    const bool swizzled = twin != 0, yuv422 = f == 0x24 || f == 0x25;
    const uint32_t bpp = yuv422 ? 2 : conv_bpp(f);
    if (!bpp) return 0;
    uint32_t at;
    if (swizzled)
        at = t.address + swizzle_index(x, y, t.width, t.height) * bpp;
    else if (f == 0x24 || f == 0x25)
        at = t.address + y * t.pitch + (x / 2) * 4;
    else
        at = t.address + y * t.pitch + x * bpp;
    // Texels outside mapped guest memory read as transparent black.
    if (!gpu_span_mapped(at, yuv422 ? 4 : bpp)) {
        *texel = 0;
        return 1;
    }
    if (yuv422) {
        // Two neighbouring texels share one word with a single u and v, and the lowest bit of x
        // picks the brightness. From the low byte up, 0x24 holds y, u, y, v and 0x25 holds u, y,
        // v, y.
        const uint32_t w = rd32(at);
        if (f == 0x24) {
            const int yy = static_cast<int>((x & 1) ? (w >> 16) & 0xFF : w & 0xFF);
            *texel = yuv(yy, static_cast<int>((w >> 8) & 0xFF), static_cast<int>(w >> 24));
        } else {
            const int yy = static_cast<int>((x & 1) ? w >> 24 : (w >> 8) & 0xFF);
            *texel = yuv(yy, static_cast<int>(w & 0xFF), static_cast<int>((w >> 16) & 0xFF));
        }
        return 1;
    }
    uint8_t bytes[4];
    for (uint32_t i = 0; i < bpp; i++) bytes[i] = rd8(at + i);
    with_format(f, [&](auto fc) { *texel = conv<decltype(fc)::value>(bytes); });
    return 1;
}
