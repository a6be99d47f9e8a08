// The helper library's texture formats: the compressed-format tests, bytes
// per texel, the format and size words with the byte size of an image, and
// the resource headers it fills for textures and surfaces whose memory the
// game manages itself. Its format table and bytes-per-texel switch are its
// own (not the Direct3D library's), read from the image at every call.
#include <algorithm>

#include "guest/d3d/d3d_device.h"

using namespace d3d;

namespace {

constexpr uint32_t kHelperFormatTable = 0x00128B08;
constexpr uint32_t kTexelBytesIndex = 0x00127D1C, kTexelBytesTable = 0x00127D0C;

bool compressed(uint32_t code) { return code == 12 || code == 14 || code == 15; }

uint32_t lowest_bit(uint32_t v) { return vavodo_bsf(v, 0); }

// Header fields.
enum : uint32_t { kCommon = 0, kData = 4, kLock = 8, kFormat = 12, kSize = 16, kParent = 20 };

}  // namespace

// (format code): eax = 1 for a compressed code, else the code with its low
// byte cleared; pops 4.
void sub_001275C0() {
    const uint32_t code = vavodo_arg(0);
    g_eax = compressed(code) ? 1 : (code & ~0xFFu);
    vavodo_ret(4);
}

// (format code): eax = log2 of the compressed block edge (2), or 0; pops 4.
void sub_001275E8() {
    g_eax = compressed(vavodo_arg(0)) ? 2 : 0;
    vavodo_ret(4);
}

// ecx value: eax = the index of its lowest set bit, unchanged for 0.
void sub_001275DC() {
    g_eax = vavodo_bsf(g_ecx, g_eax);
    vavodo_ret();
}

// (format code): eax = bytes per texel through the switch table; 0 for codes
// above 65 without reading it. Pops 4.
void sub_00127CE2() {
    const uint32_t code = vavodo_arg(0);
    if (code > 65) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t target = rd32(kTexelBytesTable + 4 * rd8(kTexelBytesIndex + code));
    switch (target) {
    case 0x00127CF9: g_eax = 4; break;
    case 0x00127CFD: g_eax = 2; break;
    case 0x00127D02: g_eax = 1; break;
    case 0x00127D07: g_eax = 0; break;
    default: jump_unlisted(target, 4); return;
    }
    vavodo_ret(4);
}

// (width, height, depth, levels, format code, pitch, cube byte, volume byte,
// pFormat, pSize): eax = total bytes, ecx = the row pitch used; pops 40.
void sub_001275FB() {
    const uint32_t width = vavodo_arg(0), height = vavodo_arg(1), depth = vavodo_arg(2);
    uint32_t levels = vavodo_arg(3);
    const uint32_t code = vavodo_arg(4), pitch_arg = vavodo_arg(5);
    const bool cube = (vavodo_arg(6) & 0xFF) != 0, volume = (vavodo_arg(7) & 0xFF) != 0;
    const uint32_t bpp = rd8(kHelperFormatTable + (code & 0xFF)) & 0x3C;
    uint32_t total = 0, size_word = 0, pitch = pitch_arg;
    uint32_t lw = 0, lh = 0, ld = 0;
    if ((rd8(kHelperFormatTable + (code & 0xFF)) & 1) || compressed(code)) {
        lw = lowest_bit(width);
        lh = lowest_bit(height);
        ld = lowest_bit(depth);
        const uint32_t k = compressed(code) ? 2 : 0;
        if (levels == 0) levels = std::max(std::max(lw, lh), ld) + 1;
        uint32_t w = lw, h = lh, d = ld;
        for (uint32_t i = 0; i < levels; i++) {
            total += (bpp << ((std::max(w, k) + std::max(h, k) + d) & 31)) >> 3;
            w = w > 0 ? w - 1 : 0;
            h = h > 0 ? h - 1 : 0;
            d = d > 0 ? d - 1 : 0;
        }
        if (cube) total = ((total + 127) & 0x7FFFFF80u) * 6;
    } else {
        if (levels == 0) levels = 1;
        if (pitch == 0) pitch = (((width * bpp) >> 3) + 63) & ~63u;
        total = pitch * height;
        size_word = (width - 1) | (height - 1) << 12 | ((pitch >> 6) - 1) << 24;
    }
    const uint32_t format = 0x29 | (cube ? 4u : 0u) | (volume ? 0x10u : 0u) | (code << 8) | (levels << 16) |
                            (lw << 20) | (lh << 24) | (ld << 28);
    wr32(vavodo_arg(8), format);
    wr32(vavodo_arg(9), size_word);
    g_eax = total;
    g_ecx = pitch;
    vavodo_ret(40);
}

// (width, height, depth, levels, usage, format code, pitch, cube, volume,
// data, header): a texture header; eax = total bytes; pops 44.
void sub_0012779A() {
    const uint32_t usage = vavodo_arg(4), data = vavodo_arg(9), header = vavodo_arg(10);
    wr32(header + kCommon, 0x00040001);
    wr32(header + kData, data);
    wr32(header + kLock, 0);
    vavodo_call_args(sub_001275FB, 0x0012779B,
                     {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(5), vavodo_arg(6),
                      vavodo_arg(7), vavodo_arg(8), header + kFormat, header + kSize});
    if (usage & 0x10000) wr32(header + kFormat, rd32(header + kFormat) & ~8u);
    vavodo_ret(44);
}

// (width, height, levels, usage, format code, pool, header, data, pitch): a
// 2D texture header; eax = total bytes; pops 36.
void sub_00127827() {
    vavodo_call_args(sub_0012779A, 0x00127828,
                     {vavodo_arg(0), vavodo_arg(1), 1, vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(8), 0,
                      0, vavodo_arg(7), vavodo_arg(6)});
    vavodo_ret(36);
}

// (width, height, depth, levels, usage, format code, pool, header, data,
// pitch): a volume texture header; eax = total bytes; pops 40.
void sub_00127851() {
    vavodo_call_args(sub_0012779A, 0x00127852,
                     {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(5),
                      vavodo_arg(9), 0, 1, vavodo_arg(8), vavodo_arg(7)});
    vavodo_ret(40);
}

// (width, height, format code, header, data, pitch): a surface header;
// eax = total bytes; pops 24.
void sub_001277E6() {
    const uint32_t header = vavodo_arg(3);
    wr32(header + kCommon, 0x00050001);
    wr32(header + kData, vavodo_arg(4));
    wr32(header + kLock, 0);
    wr32(header + kParent, 0);
    vavodo_call_args(sub_001275FB, 0x001277E7,
                     {vavodo_arg(0), vavodo_arg(1), 1, 1, vavodo_arg(2), vavodo_arg(5), 0, 0, header + kFormat,
                      header + kSize});
    vavodo_ret(24);
}

// ecx pointer: zeroes nine words there; eax = the pointer, ecx = 0.
void sub_0012787C() {
    const uint32_t p = g_ecx;
    vavodo_fill(p, 0, 36);
    g_eax = p;
    g_ecx = 0;
    vavodo_ret();
}
