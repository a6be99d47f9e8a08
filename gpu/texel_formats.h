// The texel formats shared by the texture cache's whole-texture decoder and
// the software sampler's texel decoder: the linear conversions to
// 0xAARRGGBB, the swizzled formats' linear twins, and DXT1/3/5 blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace texel_formats {

// Truncating division maps 0..31 onto 0..255: 31 gives 255 and 16 gives 131, where repeating the
// high bits would give 132. Texture keys hash the decoded texels, so another rounding would change
// the keys.
inline uint32_t c5(uint32_t v) { return v * 255 / 31; }
inline uint32_t c6(uint32_t v) { return v * 255 / 63; }
// Nothing is masked here: an argument above 255 would spill into the channel above it.
inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// The memcpy allows an unaligned pointer. The value comes in host byte order, and the shifts in
// conv count on a little-endian host.
inline uint16_t ld16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t ld32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The format is a template argument, so a decode loop has no format branch per texel. A code
// without a branch stops at the static_assert during compilation.
template <uint32_t F>
inline uint32_t conv(const uint8_t* p) {
    if constexpr (F == 0x10) {
        const uint32_t v = ld16(p);
        return argb(v & 0x8000 ? 255 : 0, c5((v >> 10) & 31), c5((v >> 5) & 31), c5(v & 31));
    } else if constexpr (F == 0x11) {
        const uint32_t v = ld16(p);
        return argb(255, c5((v >> 11) & 31), c6((v >> 5) & 63), c5(v & 31));
    } else if constexpr (F == 0x12) {
        return ld32(p);
    } else if constexpr (F == 0x13) {
        return argb(255, p[0], p[0], p[0]);
    } else if constexpr (F == 0x1C) {
        const uint32_t v = ld16(p);
        return argb(255, c5((v >> 10) & 31), c5((v >> 5) & 31), c5(v & 31));
    } else if constexpr (F == 0x1D) {
        const uint32_t v = ld16(p);
        // Multiplying by 17 repeats the four bits, so 15 becomes 255 and 8 becomes 0x88.
        return argb(((v >> 12) & 15) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
    } else if constexpr (F == 0x1E) {
        return ld32(p) | 0xFF000000u;
    } else if constexpr (F == 0x1F) {
        return argb(p[0], 255, 255, 255);
    } else if constexpr (F == 0x3F) {
        const uint32_t v = ld32(p);
        // Swaps the lowest and third bytes and keeps the other two: 0x11223344 becomes 0x11443322.
        return (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16);
    } else if constexpr (F == 0x40) {
        return __builtin_bswap32(ld32(p));
    } else {
        static_assert(F == 0x41);
        const uint32_t v = ld32(p);
        // Rotates right by one byte, bringing the lowest byte up to alpha: 0x11223344 becomes
        // 0x44112233.
        return (v >> 8) | (v << 24);
    }
}

// Calls fn(integral_constant<F>) for a linear format texc_conv knows.
template <class Fn>
bool with_format(uint32_t f, Fn&& fn) {
    // Turns a run-time code into a type whose value the callback can use as a template argument.
    // On false the callback was not called. Every case is instantiated by callbacks that use conv,
    // so a new case needs a conv branch and a size in conv_bpp.
    switch (f) {
        case 0x10: fn(std::integral_constant<uint32_t, 0x10>{}); return true;
        case 0x11: fn(std::integral_constant<uint32_t, 0x11>{}); return true;
        case 0x12: fn(std::integral_constant<uint32_t, 0x12>{}); return true;
        case 0x13: fn(std::integral_constant<uint32_t, 0x13>{}); return true;
        case 0x1C: fn(std::integral_constant<uint32_t, 0x1C>{}); return true;
        case 0x1D: fn(std::integral_constant<uint32_t, 0x1D>{}); return true;
        case 0x1E: fn(std::integral_constant<uint32_t, 0x1E>{}); return true;
        case 0x1F: fn(std::integral_constant<uint32_t, 0x1F>{}); return true;
        case 0x3F: fn(std::integral_constant<uint32_t, 0x3F>{}); return true;
        case 0x40: fn(std::integral_constant<uint32_t, 0x40>{}); return true;
        case 0x41: fn(std::integral_constant<uint32_t, 0x41>{}); return true;
        default: return false;
    }
}

// Bytes per texel of the formats texc_conv knows; 0 otherwise.
inline uint32_t conv_bpp(uint32_t f) {
    // texc_byte_size takes the mapped range from these sizes, while the decode loops work out
    // their own; the two must agree or a decode reads outside the checked range.
    switch (f) {
        case 0x13: case 0x1F: return 1;
        case 0x10: case 0x11: case 0x1C: case 0x1D: return 2;
        case 0x12: case 0x1E: case 0x3F: case 0x40: case 0x41: return 4;
        default: return 0;
    }
}

// The linear twin of a swizzled format the decoder reads, or 0 when none.
inline uint32_t swizzled_twin(uint32_t f) {
    // Zero can mean none because no linear format here has that code.
    switch (f) {
        case 0x00: return 0x13;
        case 0x02: return 0x10;
        case 0x03: return 0x1C;
        case 0x04: return 0x1D;
        case 0x05: return 0x11;
        case 0x06: return 0x12;
        case 0x07: return 0x1E;
        case 0x19: return 0x1F;
        default: return 0;
    }
}

// One 4 x 4 block into `dst` (rows `stride` texels apart), nx by ny texels of it.
inline void dxt_block(uint32_t f, const uint8_t* b, uint32_t* dst, size_t stride, uint32_t nx, uint32_t ny) {
    // For 0x0C the block is 8 bytes of colour; otherwise 8 bytes of alpha come first.
    const uint8_t* cb = f == 0x0C ? b : b + 8;
    const uint32_t c0 = ld16(cb), c1 = ld16(cb + 2), bits = ld32(cb + 4);
    const uint32_t r0 = c5((c0 >> 11) & 31), g0 = c6((c0 >> 5) & 63), b0 = c5(c0 & 31);
    const uint32_t r1 = c5((c1 >> 11) & 31), g1 = c6((c1 >> 5) & 63), b1 = c5(c1 & 31);
    uint32_t pal[4];
    pal[0] = r0 << 16 | g0 << 8 | b0;
    pal[1] = r1 << 16 | g1 << 8 | b1;
    // The raw 16-bit endpoints are compared, not the widened colours, and equal endpoints also
    // select three colours.
    const bool three = f == 0x0C && c0 <= c1;
    if (three) {
        pal[2] = (r0 + r1) / 2 << 16 | (g0 + g1) / 2 << 8 | (b0 + b1) / 2;
        pal[3] = 0;
    } else {
        // Each channel is blended before it is shifted, so no carry crosses over. Endpoints of 255
        // and 0 give 170 and 85.
        pal[2] = (2 * r0 + r1) / 3 << 16 | (2 * g0 + g1) / 3 << 8 | (2 * b0 + b1) / 3;
        pal[3] = (r0 + 2 * r1) / 3 << 16 | (g0 + 2 * g1) / 3 << 8 | (b0 + 2 * b1) / 3;
    }
    uint32_t alpha[16];
    if (f == 0x0C) {
        pal[0] |= 0xFF000000u, pal[1] |= 0xFF000000u, pal[2] |= 0xFF000000u;
        if (!three) pal[3] |= 0xFF000000u;  // three colours: index 3 is transparent black
        // Each row takes one byte of indices, two bits per texel from the low end: x 1, y 2 sits
        // at bit 18. Texels beyond nx or ny are skipped, which keeps edge blocks inside the
        // output.
        for (uint32_t y = 0; y < ny; y++, dst += stride)
            for (uint32_t x = 0; x < nx; x++) dst[x] = pal[(bits >> (8 * y + 2 * x)) & 3];
        return;
    }
    if (f == 0x0E) {
        uint64_t a;
        std::memcpy(&a, b, 8);
        for (int i = 0; i < 16; i++) alpha[i] = static_cast<uint32_t>((a >> (4 * i)) & 15) * 17 << 24;
    } else {
        const uint32_t a0 = b[0], a1 = b[1];
        uint32_t apal[8] = {a0, a1};
        // The order of the endpoints picks the ramp. 255 then 0 gives six steps between them, from
        // 218 down to 36; 0 then 255 gives four, 51 to 204, plus fixed 0 and 255.
        if (a0 > a1) {
            for (uint32_t i = 2; i < 8; i++) apal[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
        } else {
            for (uint32_t i = 2; i < 6; i++) apal[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
            apal[6] = 0;
            apal[7] = 255;
        }
        uint64_t ab = 0;
        // Gathers exactly the six index bytes; an 8-byte load from b + 2 would take in two bytes
        // of the colour half.
        for (int i = 0; i < 6; i++) ab |= uint64_t{b[2 + i]} << (8 * i);
        for (int i = 0; i < 16; i++) alpha[i] = apal[(ab >> (3 * i)) & 7] << 24;
    }
    for (uint32_t y = 0; y < ny; y++, dst += stride)
        for (uint32_t x = 0; x < nx; x++) dst[x] = alpha[4 * y + x] | pal[(bits >> (8 * y + 2 * x)) & 3];
}

}  // namespace texel_formats
