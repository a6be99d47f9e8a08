// Surface format helpers: the surface-format word of a colour and depth
// pair, the largest depth value, mip level dimensions, tiled pitches, bits
// per pixel, display format codes and a bit index. Three of them choose
// their case through switch tables of the image, read at every call and
// matched by case address.
#include "guest/d3d/d3d_device.h"

using namespace d3d;

namespace {

constexpr uint32_t kFormatFlags = 0x00122D70;
constexpr uint32_t kTiledPitches = 0x00123138;

uint32_t format_code(uint32_t resource) { return rd8(resource + 13); }

uint32_t bits_per_pixel(uint32_t code) {
    if (code == 3 || code == 28) return 15;
    return rd8(kFormatFlags + code) & 0x3C;
}

}  // namespace

// (colour surface, depth surface or 0): eax = the surface-format word; pops 8.
void sub_0011BC20() {
    const uint32_t colour = vavodo_arg(0), depth = vavodo_arg(1);
    const uint32_t c = format_code(colour);
    const uint32_t target = rd32(0x0011BCDC + 4 * rd8(0x0011BD05 + c));
    uint32_t base = 0;
    bool swizzled = true;
    switch (target) {
    case 0x0011BC36: base = 0x208; break;
    case 0x0011BC5D: base = 0x108; swizzled = false; break;
    case 0x0011BC89: base = 0x204; break;
    case 0x0011BC90: base = 0x104; swizzled = false; break;
    case 0x0011BC97: base = 0x203; break;
    case 0x0011BC9E: base = 0x103; swizzled = false; break;
    case 0x0011BCA5: base = 0x201; break;
    case 0x0011BCAC: base = 0x101; swizzled = false; break;
    case 0x0011BCB3: base = 0x109; swizzled = false; break;
    case 0x0011BCBA: base = 0x10A; swizzled = false; break;
    default: jump_unlisted(target, 8); return;
    }
    uint32_t v = base;
    if (swizzled) {
        const uint32_t format = rd32(colour + 12);
        v = (format & 0x0F000000) | base | ((format >> 4) & 0x000F0000);
    }
    const uint32_t by_colour = bits_per_pixel(c) == 32 ? 0x20 : 0x10;
    if (depth == 0) {
        g_eax = v | by_colour;
    } else {
        const uint32_t z = format_code(depth);
        g_eax = v;
        if (z >= 42 && z <= 49) {
            const uint32_t depth_target = rd32(0x0011BD24 + 4 * rd8(0x0011BD02 + z));
            switch (depth_target) {
            case 0x0011BCC1: g_eax = v | 0x20; break;
            case 0x0011BCD5: g_eax = v | 0x10; break;
            case 0x0011BCC7: g_eax = v | by_colour; break;
            case 0x0011BCC4: g_eax = v; break;
            default: jump_unlisted(depth_target, 8); return;
            }
        }
    }
    vavodo_ret(8);
}

// (depth surface, address of a float): the largest depth value of its
// format; pops 8.
void sub_0011BD40() {
    const uint32_t depth = vavodo_arg(0), out = vavodo_arg(1);
    const uint32_t target = rd32(0x0011BCE0 + 4 * format_code(depth));
    switch (target) {
    case 0x0011BD52: wr32(out, 0x477FFF00); break;  // 65535.0
    case 0x0011BD5F: wr32(out, 0x4B7FFFFF); break;  // 16777215.0
    case 0x0011BD6C: wr32(out, 0x43FFF800); break;  // 511.9375
    case 0x0011BD79: wr32(out, 0x7149F2CA); break;  // 1.0e30
    default: jump_unlisted(target, 8); return;
    }
    vavodo_ret(8);
}

// (resource, level, out width, out height, out depth, out pitch, out size):
// eax = the pitch of a linear format, the size of a swizzled one; pops 28.
void sub_0011BDB0() {
    const uint32_t resource = vavodo_arg(0), level = vavodo_arg(1);
    const uint32_t size_word = rd32(resource + 16), format = rd32(resource + 12);
    uint32_t width, height, depth, pitch, size;
    if (size_word != 0) {
        width = (size_word & 0xFFF) + 1;
        height = ((size_word >> 12) & 0xFFF) + 1;
        depth = 1;
        pitch = (size_word >> 24) * 64 + 64;
        size = height * pitch;
        g_eax = pitch;
    } else {
        const uint32_t f = format_code(resource), b = bits_per_pixel(f);
        const int32_t lw = static_cast<int32_t>((format >> 20) & 0xF) - static_cast<int32_t>(level);
        const int32_t lh = static_cast<int32_t>((format >> 24) & 0xF) - static_cast<int32_t>(level);
        const int32_t ld = static_cast<int32_t>(format >> 28) - static_cast<int32_t>(level);
        width = 1u << (lw > 0 ? lw : 0);
        height = 1u << (lh > 0 ? lh : 0);
        depth = 1u << (ld > 0 ? ld : 0);
        const bool block = f == 12 || f == 14 || f == 15;
        const int32_t least = block ? 2 : 0;  // at least one 4x4 block
        const int32_t sw = lw > least ? lw : least, sh = lh > least ? lh : least;
        if (f == 12)
            pitch = 2u << sw;
        else if (f == 14 || f == 15)
            pitch = 4u << sw;
        else
            pitch = (b << sw) >> 3;
        size = (((1u << sh) << sw) * b) >> 3;
        g_eax = size;
    }
    wr32(vavodo_arg(2), width);
    wr32(vavodo_arg(3), height);
    wr32(vavodo_arg(4), depth);
    wr32(vavodo_arg(5), pitch);
    wr32(vavodo_arg(6), size);
    vavodo_ret(28);
}

// (width, format code): the first tiled pitch not below the row's bytes;
// eax = the pitch, ecx = its index (26 and the rounded row when none). Pops 8.
void sub_0011BBE0() {
    const uint32_t width = vavodo_arg(0), f = vavodo_arg(1);
    const uint32_t p = (((bits_per_pixel(f) * width) >> 3) + 63) & ~63u;
    uint32_t index = 0;
    while (index < 26 && rd32(kTiledPitches + 4 * index) < p) index++;
    g_eax = index < 26 ? rd32(kTiledPitches + 4 * index) : p;
    g_ecx = index;
    vavodo_ret(8);
}

// (format code): bits per pixel; pops 4.
void sub_0011BBB0() {
    g_eax = bits_per_pixel(vavodo_arg(0));
    vavodo_ret(4);
}

// (format code): al = 1 for the block-compressed codes 12, 14 and 15; the
// rest of eax is kept; ecx = the code. Pops 4.
void sub_0011BB90() {
    const uint32_t f = vavodo_arg(0);
    vavodo_set_al(f == 12 || f == 14 || f == 15 ? 1 : 0);
    g_ecx = f;
    vavodo_ret(4);
}

// (format code): the display format code; pops 4.
void sub_0011BAD0() {
    const uint32_t f = vavodo_arg(0);
    if (f < 2 || f > 45) {
        g_eax = f;
        vavodo_ret(4);
        return;
    }
    const uint32_t target = rd32(0x0011BB34 + 4 * rd8(0x0011BB5A + f));
    switch (target) {
    case 0x0011BAEA: g_eax = 18; break;
    case 0x0011BAF2: g_eax = 30; break;
    case 0x0011BAFA: g_eax = 17; break;
    case 0x0011BB02: g_eax = 28; break;
    case 0x0011BB0A: g_eax = 16; break;
    case 0x0011BB12: g_eax = 48; break;
    case 0x0011BB1A: g_eax = 46; break;
    case 0x0011BB22: g_eax = 49; break;
    case 0x0011BB2A: g_eax = 47; break;
    case 0x0011BB2F: g_eax = f; break;
    default: jump_unlisted(target, 4); return;
    }
    vavodo_ret(4);
}

// ecx value: eax = the index of its lowest set bit, unchanged for 0.
void sub_0011BAC0() {
    g_eax = vavodo_bsf(g_ecx, g_eax);
    vavodo_ret();
}
