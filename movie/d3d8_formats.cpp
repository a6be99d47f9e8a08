/*
 * Tells what a console texture format code means to Direct3D 11 and turns stored pixels into the
 * layout the upload needs. One constant table indexed by the code drives the format queries, the
 * pitch and row calculations and the choice of pixel conversion; a code past the table gets a
 * fallback row. The conversion takes linear pixels, so swizzled data has to go through an
 * unswizzle routine first; those routines reorder texels and never change their bytes. No mutable
 * state is kept here, and palette entries are fetched by number for each conversion.
 */
#include "movie/d3d8_formats.h"

#include <cstddef>
#include <cstring>

#include "movie/d3d8_palettes.h"
#include "platform/d3d11_host.h"
#include "platform/d3d11_movie.h"
#include "runtime/env.h"

namespace {

// How a stored texel has to be rewritten to match its row's DXGI format; none means a plain copy.
// The two YUV kinds work on whole rows because neighbouring pixels share chroma, while the others
// treat each pixel by itself.
enum class conversion : uint8_t {
    none,
    nibbles,             // two 4-bit values -> two bytes x 17
    snorm_5_5,           // 5-bit fields at bits 0-4 and 11-15, x 8
    palette,             // index -> palette entry
    yuv_y0_u_y1_v,       // 4:2:2 pairs, Y0 U Y1 V
    yuv_u_y0_v_y1,       // 4:2:2 pairs, U Y0 V Y1
    reverse_16,          // four 16-bit channels reversed
    rotate_right_1,      // 16-bit value rotated right by 1
    rotate_right_4,      // 16-bit value rotated right by 4
    reverse_32,          // four 32-bit channels reversed
    swap_10_bit_fields,  // 10-bit fields at bits 0-9 and 20-29 exchanged
};

// Which codes are stored swizzled is the graphics back end's list
// (d3d8_format_is_swizzled): the console library stores textures the same
// way for both.
constexpr uint8_t k_compressed = 1, k_depth = 2, k_palettized = 4;

// One format code. The two sizes differ only for conversions that widen a pixel: nibbles 8 to 16,
// palette 8 to 32 and the YUV pairs 16 to 32. Equal sizes are what lets pixels without a
// conversion be copied as they stand.
struct format_row {
    uint32_t dxgi;       // UNKNOWN: no DXGI twin (falls back with a line)
    uint8_t bpp;         // stored bits per pixel
    uint8_t upload_bpp;  // bits per pixel after conversion
    uint8_t block_bytes; // bytes of a 4 x 4 block; 0 when not compressed
    uint8_t kind;        // k_* bits
    conversion conv;
};

// Indexed by code 0-122.
constexpr format_row k_formats[] = {
    {PLAT_DXGI_FORMAT_R8_UNORM, 8, 8, 0, 0, conversion::none},  // 0
    {PLAT_DXGI_FORMAT_R8G8_UNORM, 8, 16, 0, 0, conversion::nibbles},  // 1
    {PLAT_DXGI_FORMAT_B5G5R5A1_UNORM, 16, 16, 0, 0, conversion::none},  // 2
    {PLAT_DXGI_FORMAT_B5G5R5A1_UNORM, 16, 16, 0, 0, conversion::none},  // 3
    {PLAT_DXGI_FORMAT_B4G4R4A4_UNORM, 16, 16, 0, 0, conversion::none},  // 4
    {PLAT_DXGI_FORMAT_B5G6R5_UNORM, 16, 16, 0, 0, conversion::none},  // 5
    {PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 32, 32, 0, 0, conversion::none},  // 6
    {PLAT_DXGI_FORMAT_B8G8R8X8_UNORM, 32, 32, 0, 0, conversion::none},  // 7
    {PLAT_DXGI_FORMAT_R8G8B8A8_SNORM, 32, 32, 0, 0, conversion::none},  // 8
    {PLAT_DXGI_FORMAT_R8G8_SNORM, 16, 16, 0, 0, conversion::snorm_5_5},  // 9
    {PLAT_DXGI_FORMAT_R8G8_SNORM, 16, 16, 0, 0, conversion::none},  // 10
    {PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 8, 32, 0, k_palettized, conversion::palette},  // 11
    {PLAT_DXGI_FORMAT_BC1_UNORM, 4, 4, 8, k_compressed, conversion::none},  // 12
    {PLAT_DXGI_FORMAT_R8G8B8A8_SNORM, 32, 32, 0, 0, conversion::none},  // 13
    {PLAT_DXGI_FORMAT_BC2_UNORM, 8, 8, 16, k_compressed, conversion::none},  // 14
    {PLAT_DXGI_FORMAT_BC3_UNORM, 8, 8, 16, k_compressed, conversion::none},  // 15
    {PLAT_DXGI_FORMAT_B5G5R5A1_UNORM, 16, 16, 0, 0, conversion::none},  // 16
    {PLAT_DXGI_FORMAT_B5G6R5_UNORM, 16, 16, 0, 0, conversion::none},  // 17
    {PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 32, 32, 0, 0, conversion::none},  // 18
    {PLAT_DXGI_FORMAT_R8_UNORM, 8, 8, 0, 0, conversion::none},  // 19
    {PLAT_DXGI_FORMAT_UNKNOWN, 32, 32, 0, 0, conversion::none},  // 20
    {PLAT_DXGI_FORMAT_R8G8_SNORM, 16, 16, 0, 0, conversion::none},  // 21
    {PLAT_DXGI_FORMAT_R8G8_UNORM, 16, 16, 0, 0, conversion::none},  // 22
    {PLAT_DXGI_FORMAT_R8G8_UNORM, 16, 16, 0, 0, conversion::none},  // 23
    {PLAT_DXGI_FORMAT_R8G8_SNORM, 16, 16, 0, 0, conversion::snorm_5_5},  // 24
    {PLAT_DXGI_FORMAT_A8_UNORM, 8, 8, 0, 0, conversion::none},  // 25
    {PLAT_DXGI_FORMAT_R8G8_UNORM, 16, 16, 0, 0, conversion::none},  // 26
    {PLAT_DXGI_FORMAT_R8G8_UNORM, 8, 16, 0, 0, conversion::nibbles},  // 27
    {PLAT_DXGI_FORMAT_B5G5R5A1_UNORM, 16, 16, 0, 0, conversion::none},  // 28
    {PLAT_DXGI_FORMAT_B4G4R4A4_UNORM, 16, 16, 0, 0, conversion::none},  // 29
    {PLAT_DXGI_FORMAT_B8G8R8X8_UNORM, 32, 32, 0, 0, conversion::none},  // 30
    {PLAT_DXGI_FORMAT_A8_UNORM, 8, 8, 0, 0, conversion::none},  // 31
    {PLAT_DXGI_FORMAT_R8G8_UNORM, 16, 16, 0, 0, conversion::none},  // 32
    {PLAT_DXGI_FORMAT_R16_FLOAT, 16, 16, 0, 0, conversion::none},  // 33
    {PLAT_DXGI_FORMAT_R32_FLOAT, 32, 32, 0, 0, conversion::none},  // 34
    {PLAT_DXGI_FORMAT_R16G16_FLOAT, 32, 32, 0, 0, conversion::none},  // 35
    {PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 16, 32, 0, 0, conversion::yuv_y0_u_y1_v},  // 36
    {PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 16, 32, 0, 0, conversion::yuv_u_y0_v_y1},  // 37
    {PLAT_DXGI_FORMAT_R32G32_FLOAT, 64, 64, 0, 0, conversion::none},  // 38
    {PLAT_DXGI_FORMAT_B5G6R5_UNORM, 16, 16, 0, 0, conversion::none},  // 39
    {PLAT_DXGI_FORMAT_R8G8_UNORM, 16, 16, 0, 0, conversion::none},  // 40
    {PLAT_DXGI_FORMAT_R8G8_UNORM, 16, 16, 0, 0, conversion::none},  // 41
    {PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, 32, 32, 0, k_depth, conversion::none},  // 42
    {PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, 32, 32, 0, k_depth, conversion::none},  // 43
    {PLAT_DXGI_FORMAT_D16_UNORM, 16, 16, 0, k_depth, conversion::none},  // 44
    {PLAT_DXGI_FORMAT_R16_FLOAT, 16, 16, 0, k_depth, conversion::none},  // 45
    {PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, 32, 32, 0, k_depth, conversion::none},  // 46
    {PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, 32, 32, 0, k_depth, conversion::none},  // 47
    {PLAT_DXGI_FORMAT_D16_UNORM, 16, 16, 0, k_depth, conversion::none},  // 48
    {PLAT_DXGI_FORMAT_R16_FLOAT, 16, 16, 0, k_depth, conversion::none},  // 49
    {PLAT_DXGI_FORMAT_R16_UNORM, 16, 16, 0, 0, conversion::none},  // 50
    {PLAT_DXGI_FORMAT_R16G16_SNORM, 32, 32, 0, 0, conversion::none},  // 51
    {PLAT_DXGI_FORMAT_R16G16B16A16_FLOAT, 64, 64, 0, 0, conversion::reverse_16},  // 52
    {PLAT_DXGI_FORMAT_R16_UNORM, 16, 16, 0, 0, conversion::none},  // 53
    {PLAT_DXGI_FORMAT_R16G16_SNORM, 32, 32, 0, 0, conversion::none},  // 54
    {PLAT_DXGI_FORMAT_B5G6R5_UNORM, 16, 16, 0, 0, conversion::none},  // 55
    {PLAT_DXGI_FORMAT_B5G5R5A1_UNORM, 16, 16, 0, 0, conversion::rotate_right_1},  // 56
    {PLAT_DXGI_FORMAT_B4G4R4A4_UNORM, 16, 16, 0, 0, conversion::rotate_right_4},  // 57
    {PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 32, 32, 0, 0, conversion::none},  // 58
    {PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 32, 32, 0, 0, conversion::none},  // 59
    {PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 32, 32, 0, 0, conversion::none},  // 60
    {PLAT_DXGI_FORMAT_B5G5R5A1_UNORM, 16, 16, 0, 0, conversion::rotate_right_1},  // 61
    {PLAT_DXGI_FORMAT_B4G4R4A4_UNORM, 16, 16, 0, 0, conversion::rotate_right_4},  // 62
    {PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 32, 32, 0, 0, conversion::none},  // 63
    {PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 32, 32, 0, 0, conversion::none},  // 64
    {PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 32, 32, 0, 0, conversion::none},  // 65
    {PLAT_DXGI_FORMAT_R16G16_UNORM, 32, 32, 0, 0, conversion::none},  // 66
    {PLAT_DXGI_FORMAT_R16G16_UNORM, 32, 32, 0, 0, conversion::none},  // 67
    {PLAT_DXGI_FORMAT_R16G16B16A16_UNORM, 64, 64, 0, 0, conversion::reverse_16},  // 68
    {PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 128, 128, 0, 0, conversion::reverse_32},  // 69
    {PLAT_DXGI_FORMAT_R32G32_FLOAT, 64, 64, 0, 0, conversion::none},  // 70
    {PLAT_DXGI_FORMAT_R32_FLOAT, 32, 32, 0, 0, conversion::none},  // 71
    {PLAT_DXGI_FORMAT_R32G32_FLOAT, 64, 64, 0, 0, conversion::none},  // 72
    {PLAT_DXGI_FORMAT_R32G32_FLOAT, 64, 64, 0, 0, conversion::none},  // 73
    {PLAT_DXGI_FORMAT_R16G16B16A16_SNORM, 64, 64, 0, 0, conversion::none},  // 74
    {PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 128, 128, 0, 0, conversion::reverse_32},  // 75
    {PLAT_DXGI_FORMAT_R10G10B10A2_UNORM, 32, 32, 0, 0, conversion::swap_10_bit_fields},  // 76
    {PLAT_DXGI_FORMAT_UNKNOWN, 32, 32, 0, 0, conversion::none},  // 77
    {PLAT_DXGI_FORMAT_R10G10B10A2_UNORM, 32, 32, 0, 0, conversion::swap_10_bit_fields},  // 78
    {PLAT_DXGI_FORMAT_R10G10B10A2_UNORM, 32, 32, 0, 0, conversion::none},  // 79
    {PLAT_DXGI_FORMAT_R10G10B10A2_UNORM, 32, 32, 0, 0, conversion::none},  // 80
    {PLAT_DXGI_FORMAT_R32G32B32A32_SINT, 128, 128, 0, 0, conversion::none},  // 81
    {PLAT_DXGI_FORMAT_R11G11B10_FLOAT, 32, 32, 0, 0, conversion::none},  // 82
    {PLAT_DXGI_FORMAT_R11G11B10_FLOAT, 32, 32, 0, 0, conversion::none},  // 83
    {PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, 32, 32, 0, k_depth, conversion::none},  // 84
    {PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, 32, 32, 0, k_depth, conversion::none},  // 85
    {PLAT_DXGI_FORMAT_D32_FLOAT, 32, 32, 0, k_depth, conversion::none},  // 86
    {PLAT_DXGI_FORMAT_BC5_UNORM, 8, 8, 16, k_compressed, conversion::none},  // 87
    {PLAT_DXGI_FORMAT_BC1_UNORM, 4, 4, 8, k_compressed, conversion::none},  // 88
    {PLAT_DXGI_FORMAT_BC2_UNORM, 8, 8, 16, k_compressed, conversion::none},  // 89
    {PLAT_DXGI_FORMAT_BC3_UNORM, 8, 8, 16, k_compressed, conversion::none},  // 90
    {PLAT_DXGI_FORMAT_R16_FLOAT, 16, 16, 0, 0, conversion::none},  // 91
    {PLAT_DXGI_FORMAT_R32_FLOAT, 32, 32, 0, 0, conversion::none},  // 92
    {PLAT_DXGI_FORMAT_R16G16_FLOAT, 32, 32, 0, 0, conversion::none},  // 93
    {PLAT_DXGI_FORMAT_R32G32_FLOAT, 64, 64, 0, 0, conversion::none},  // 94
    {PLAT_DXGI_FORMAT_R16G16B16A16_FLOAT, 64, 64, 0, 0, conversion::reverse_16},  // 95
    {PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 128, 128, 0, 0, conversion::reverse_32},  // 96
    {PLAT_DXGI_FORMAT_R16G16_UNORM, 32, 32, 0, 0, conversion::none},  // 97
    {PLAT_DXGI_FORMAT_R16G16_UNORM, 32, 32, 0, 0, conversion::none},  // 98
    {PLAT_DXGI_FORMAT_R16G16B16A16_UNORM, 64, 64, 0, 0, conversion::reverse_16},  // 99
    {PLAT_DXGI_FORMAT_UNKNOWN, 32, 32, 0, 0, conversion::none},  // 100
    {PLAT_DXGI_FORMAT_R16_UINT, 16, 16, 0, 0, conversion::none},  // 101
    {PLAT_DXGI_FORMAT_R32_UINT, 32, 32, 0, 0, conversion::none},  // 102
    {PLAT_DXGI_FORMAT_R32_FLOAT, 32, 32, 0, 0, conversion::none},  // 103
    {PLAT_DXGI_FORMAT_R32G32_FLOAT, 64, 64, 0, 0, conversion::none},  // 104
    {PLAT_DXGI_FORMAT_R32G32_FLOAT, 64, 64, 0, 0, conversion::none},  // 105
    {PLAT_DXGI_FORMAT_R16G16B16A16_SNORM, 64, 64, 0, 0, conversion::none},  // 106
    {PLAT_DXGI_FORMAT_R32G32B32A32_SINT, 128, 128, 0, 0, conversion::none},  // 107
    {PLAT_DXGI_FORMAT_R10G10B10A2_UNORM, 32, 32, 0, 0, conversion::swap_10_bit_fields},  // 108
    {PLAT_DXGI_FORMAT_R10G10B10A2_UNORM, 32, 32, 0, 0, conversion::swap_10_bit_fields},  // 109
    {PLAT_DXGI_FORMAT_R10G10B10A2_UNORM, 32, 32, 0, 0, conversion::none},  // 110
    {PLAT_DXGI_FORMAT_R10G10B10A2_UNORM, 32, 32, 0, 0, conversion::none},  // 111
    {PLAT_DXGI_FORMAT_R11G11B10_FLOAT, 32, 32, 0, 0, conversion::none},  // 112
    {PLAT_DXGI_FORMAT_R11G11B10_FLOAT, 32, 32, 0, 0, conversion::none},  // 113
    {PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, 32, 32, 0, k_depth, conversion::none},  // 114
    {PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, 32, 32, 0, k_depth, conversion::none},  // 115
    {PLAT_DXGI_FORMAT_D32_FLOAT, 32, 32, 0, k_depth, conversion::none},  // 116
    {PLAT_DXGI_FORMAT_BC5_UNORM, 8, 8, 16, k_compressed, conversion::none},  // 117
    {PLAT_DXGI_FORMAT_BC2_UNORM, 8, 8, 16, k_compressed, conversion::none},  // 118
    {PLAT_DXGI_FORMAT_BC3_UNORM, 8, 8, 16, k_compressed, conversion::none},  // 119
    {PLAT_DXGI_FORMAT_BC1_UNORM, 4, 4, 8, k_compressed, conversion::none},  // 120
    {PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 128, 128, 0, 0, conversion::reverse_32},  // 121
    {PLAT_DXGI_FORMAT_R32G32_FLOAT, 64, 64, 0, 0, conversion::none},  // 122
};
constexpr uint32_t k_format_count = sizeof k_formats / sizeof k_formats[0];
// A row's position is its code, so a dropped or doubled row would shift every code after it. This
// check catches a changed count, but not two rows exchanged.
static_assert(k_format_count == 123);

// Codes past the table: 32 bits, nothing else.
constexpr format_row k_outside = {PLAT_DXGI_FORMAT_UNKNOWN, 32, 32, 0, 0, conversion::none};

// Bounds the lookup, so the queries below accept any 32-bit code; 123 and above read as 32 bits
// per pixel without flags, blocks or conversion.
const format_row& row_of(uint32_t code) { return code < k_format_count ? k_formats[code] : k_outside; }

uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint8_t clamp_byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Studio-range BT.601 in integers.
void yuv_to_bgra(int y, int u, int v, uint8_t* out) {
    // Fixed point with 8 fraction bits. Each constant folds in the offsets of 16 for luma and 128
    // for chroma, and 128 for rounding: for blue 298 * 16 + 516 * 128 - 128 = 70688. Luma 235 with
    // neutral chroma gives (70030 + 66048 - 70688) >> 8 = 255, and luma 16 gives 0. The bytes go
    // out as B, G, R, A.
    out[0] = clamp_byte((298 * y + 516 * u - 70688) >> 8);
    out[1] = clamp_byte((298 * y - 100 * u - 208 * v + 34784) >> 8);
    out[2] = clamp_byte((298 * y + 409 * v - 56992) >> 8);
    out[3] = 255;
}

void convert_yuv_row(bool y_first, uint32_t width, const uint8_t* src, uint8_t* dst) {
    if (width == 1) {
        // A lone pixel has only its own half pair: its luma and one chroma
        // byte; the missing chroma is taken as neutral.
        const int y = y_first ? src[0] : src[1];
        const int u = y_first ? src[1] : src[0];
        yuv_to_bgra(y, u, 128, dst);
        return;
    }
    for (uint32_t x = 0; x + 1 < width; x += 2, src += 4, dst += 8) {
        const int y0 = y_first ? src[0] : src[1], u = y_first ? src[1] : src[0];
        const int y1 = y_first ? src[2] : src[3], v = y_first ? src[3] : src[2];
        yuv_to_bgra(y0, u, v, dst);
        yuv_to_bgra(y1, u, v, dst + 4);
    }
    // An odd width leaves one pixel over: with width 5 the loop writes pixels 0 to 3, and pixel 4
    // repeats pixel 3. Width 1 has no earlier pixel to repeat, hence its own case above.
    if (width & 1) std::memcpy(dst, dst - 4, 4);  // the last source half pair is not read
}

// Rewrites one pixel. s and d must not overlap, since some cases write to d before they have read
// all of s. The palette pointer is read in the palette case alone, so the other conversions may
// pass null. The YUV kinds are not handled here and leave d untouched.
void convert_pixel(conversion conv, const uint8_t* s, uint8_t* d, const uint32_t* palette) {
    switch (conv) {
    case conversion::nibbles:
        // Times 17 spreads 0-15 over the full byte, as 15 * 17 = 255. The low nibble comes first:
        // 0xA3 becomes 51, 170.
        d[0] = static_cast<uint8_t>((s[0] & 0xF) * 17);
        d[1] = static_cast<uint8_t>((s[0] >> 4) * 17);
        break;
    case conversion::snorm_5_5: {
        const uint16_t v = load16(s);
        // Shifting each 5-bit field to the top of its byte puts its sign bit in bit 7, where SNORM
        // expects it: 0x10, which is -16 in 5 bits, becomes 0x80. Bits 5-10 are dropped.
        d[0] = static_cast<uint8_t>((v & 0x1F) << 3);
        d[1] = static_cast<uint8_t>((v >> 8) & 0xF8);
        break;
    }
    case conversion::palette: {
        // Entries are A8R8G8B8; the texture is B8G8R8A8, which is the
        // entry's own little-endian byte order.
        const uint32_t e = palette[s[0]];
        d[0] = static_cast<uint8_t>(e);
        d[1] = static_cast<uint8_t>(e >> 8);
        d[2] = static_cast<uint8_t>(e >> 16);
        d[3] = static_cast<uint8_t>(e >> 24);
        break;
    }
    case conversion::reverse_16:
        for (int i = 0; i < 4; ++i) std::memcpy(d + 2 * i, s + 2 * (3 - i), 2);
        break;
    case conversion::rotate_right_1: {
        const uint16_t v = load16(s);
        // Moves the lowest bit to the top, where B5G5R5A1 keeps its alpha, and the colours down by
        // one: 0x0001 becomes 0x8000 and 0xFFFE becomes 0x7FFF.
        store16(d, static_cast<uint16_t>((v >> 1) | (v << 15)));
        break;
    }
    case conversion::rotate_right_4: {
        const uint16_t v = load16(s);
        // The lowest four bits become the top four, the place of alpha in B4G4R4A4: 0x123F becomes
        // 0xF123.
        store16(d, static_cast<uint16_t>((v >> 4) | (v << 12)));
        break;
    }
    case conversion::reverse_32:
        for (int i = 0; i < 4; ++i) std::memcpy(d + 4 * i, s + 4 * (3 - i), 4);
        break;
    case conversion::swap_10_bit_fields: {
        const uint32_t v = load32(s);
        // The mask keeps the top 2-bit field and the middle 10-bit field in place; the outer two
        // 10-bit fields change places, so 0x000003FF becomes 0x3FF00000.
        store32(d, (v & 0xC00FFC00u) | ((v & 0x3FFu) << 20) | ((v >> 20) & 0x3FFu));
        break;
    }
    default:
        break;
    }
}

// Interleave masks from bit 0 upward: one bit of x, of y, of z in turn while
// each coordinate still has bits (`bits` of each).
void interleave_masks(const uint32_t bits[3], uint32_t masks[3]) {
    // For a 4 x 2 x 1 box the counts are 2, 1, 0: x gets bit 0, y bit 1 and x bit 2, so the masks
    // are 5, 2, 0. No bit is given out twice, which is why the callers can combine the coordinates
    // with an OR.
    uint32_t left[3] = {bits[0], bits[1], bits[2]};
    masks[0] = masks[1] = masks[2] = 0;
    uint32_t bit = 1;
    while (left[0] | left[1] | left[2]) {
        for (int c = 0; c < 3; ++c) {
            if (!left[c]) continue;
            masks[c] |= bit;
            bit <<= 1;
            --left[c];
        }
    }
}

// Exact for the powers of two its caller passes: 8 gives 3, 1 gives 0. An input of 0 also gives 0.
uint32_t floor_log2(uint32_t s) {
    uint32_t bits = 0;
    while (s > 1) {
        s >>= 1;
        ++bits;
    }
    return bits;
}

// The next value of a coordinate spread over `mask`.
inline uint32_t next_in(uint32_t offset, uint32_t mask) { return (offset - mask) & mask; }

// Texels of N bytes moved as single values (fixed-size copies).
template <size_t N>
void walk_level(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height, uint32_t mx, uint32_t my) {
    // next_in steps a coordinate by subtracting its mask, which carries straight across the bits
    // of the other coordinates: mask 5 runs 0, 1, 4, 5 and wraps to 0. In a 4 x 2 level with masks
    // 5 and 2, texel (1, 1) reads source texel 1 | 2 = 3 and is written at position 5. The
    // destination is filled row after row without padding.
    uint32_t oy = 0;
    for (uint32_t y = 0; y < height; ++y, oy = next_in(oy, my)) {
        uint32_t ox = 0;
        for (uint32_t x = 0; x < width; ++x, ox = next_in(ox, mx), dst += N)
            std::memcpy(dst, src + static_cast<size_t>(ox | oy) * N, N);
    }
}

// The same walk for texel sizes known only at run time, such as 8 or 16 bytes.
void walk_level_bytes(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height, uint32_t mx, uint32_t my,
                      uint32_t bpt) {
    uint32_t oy = 0;
    for (uint32_t y = 0; y < height; ++y, oy = next_in(oy, my)) {
        uint32_t ox = 0;
        for (uint32_t x = 0; x < width; ++x, ox = next_in(ox, mx), dst += bpt)
            std::memcpy(dst, src + static_cast<size_t>(ox | oy) * bpt, bpt);
    }
}

}  // namespace

// Does not fail: a code without a DXGI twin, that is 20, 77, 100 or anything past 122, logs a line
// and is treated as R8G8B8A8. That format has the 32 bits per pixel those rows carry, so the
// pitches still agree.
uint32_t d3d8_to_dxgi_format(uint32_t code) {
    const uint32_t dxgi = row_of(code).dxgi;
    if (dxgi != PLAT_DXGI_FORMAT_UNKNOWN) return dxgi;
    mk_dbg("D3D8: Unknown format 0x%X, using R8G8B8A8\n", code);
    return PLAT_DXGI_FORMAT_R8G8B8A8_UNORM;
}

uint32_t d3d8_format_bpp(uint32_t code) { return row_of(code).bpp; }
int d3d8_format_is_compressed(uint32_t code) { return (row_of(code).kind & k_compressed) != 0; }
int d3d8_format_is_depth(uint32_t code) { return (row_of(code).kind & k_depth) != 0; }
int d3d8_format_is_palettized(uint32_t code) { return (row_of(code).kind & k_palettized) != 0; }
int d3d8_format_has_conversion(uint32_t code) {
    return code >= 1 && code <= 121 && row_of(code).conv != conversion::none;
}
uint32_t d3d8_format_block_bytes(uint32_t code) { return row_of(code).block_bytes; }
uint32_t d3d8_upload_bpp(uint32_t code) { return row_of(code).upload_bpp; }

// Direct3D 11 needs a typeless texture when depth is both written and sampled, with one format for
// the depth view and another for the shader view. Given the depth format, this yields the other
// two. For other formats it returns false and leaves both outputs as they were, so the caller must
// check the result before reading them.
bool d3d8_depth_storage(uint32_t dxgi, uint32_t* typeless, uint32_t* readable) {
    switch (dxgi) {
    case PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT:
        *typeless = PLAT_DXGI_FORMAT_R24G8_TYPELESS, *readable = PLAT_DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
        return true;
    case PLAT_DXGI_FORMAT_D16_UNORM:
        *typeless = PLAT_DXGI_FORMAT_R16_TYPELESS, *readable = PLAT_DXGI_FORMAT_R16_UNORM;
        return true;
    case PLAT_DXGI_FORMAT_D32_FLOAT:
        *typeless = PLAT_DXGI_FORMAT_R32_TYPELESS, *readable = PLAT_DXGI_FORMAT_R32_FLOAT;
        return true;
    default: return false;
    }
}

// The tight pitch of the stored data, before conversion and without alignment. For a compressed
// format it spans one row of 4 x 4 blocks, and a partial block counts as whole: 8-byte blocks at
// width 5 take (5 + 3) / 4 * 8 = 16 bytes, and at width 1 still 8. A 16-bit format at width 5
// takes 10.
uint32_t d3d8_row_pitch(uint32_t code, uint32_t width) {
    const format_row& row = row_of(code);
    if (row.block_bytes) return (width + 3) / 4 * row.block_bytes;
    return width * row.bpp / 8;
}

// Counts the rows that d3d8_row_pitch measures, so pitch times count is the stored size of a
// level. A compressed height of 5 gives 2 block rows, and a height of 1 gives 1.
uint32_t d3d8_row_count(uint32_t code, uint32_t height) {
    return row_of(code).block_bytes ? (height + 3) / 4 : height;
}

// Source and destination rows are both tightly packed, and the destination must have room for
// width * height pixels at the upload size, which can be up to four times the source. The palette
// number matters to the palettized format alone.
void d3d8_convert_linear_pixels(uint32_t code, uint32_t width, uint32_t height, const uint8_t* source,
                                uint8_t* destination, uint32_t palette) {
    const format_row& row = row_of(code);
    const conversion conv = d3d8_format_has_conversion(code) ? row.conv : conversion::none;
    const size_t in_row = static_cast<size_t>(width) * row.bpp / 8;
    const size_t out_row = static_cast<size_t>(width) * row.upload_bpp / 8;
    if (conv == conversion::none) {
        std::memcpy(destination, source, in_row * height);
        return;
    }
    if (conv == conversion::yuv_y0_u_y1_v || conv == conversion::yuv_u_y0_v_y1) {
        // Each row is converted by itself, as an odd width must not pair its last pixel with the
        // first of the next row.
        for (uint32_t y = 0; y < height; ++y)
            convert_yuv_row(conv == conversion::yuv_y0_u_y1_v, width, source + y * in_row,
                            destination + y * out_row);
        return;
    }
    const uint32_t* entries = conv == conversion::palette ? d3d8_GetPalette(palette) : nullptr;
    const uint32_t in_px = row.bpp / 8, out_px = row.upload_bpp / 8;
    const size_t pixels = static_cast<size_t>(width) * height;
    if (conv == conversion::palette) {
        // The hot path of palette refreshes: one entry per byte.
        for (size_t i = 0; i < pixels; ++i) std::memcpy(destination + 4 * i, &entries[source[i]], 4);
        return;
    }
    for (size_t i = 0; i < pixels; ++i) convert_pixel(conv, source + i * in_px, destination + i * out_px, entries);
}

void xbox_unswizzle_box(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height,
                        uint32_t depth, uint32_t bytes_per_texel) {
    if (!width || !height || !depth) return;
    const size_t texels = static_cast<size_t>(width) * height * depth;
    // The interleaved addressing needs power-of-two sides, so a box of any other size is taken as
    // linear already and copied unchanged. d3d8_unswizzle_level reports such a size instead.
    if (!d3d8_is_power_of_two(width) || !d3d8_is_power_of_two(height) || !d3d8_is_power_of_two(depth)) {
        std::memcpy(destination, source, texels * bytes_per_texel);
        return;
    }
    const uint32_t bits[3] = {floor_log2(width), floor_log2(height), floor_log2(depth)};
    uint32_t masks[3];
    interleave_masks(bits, masks);
    // A 2 x 2 x 2 box has the masks 1, 2 and 4, so texel (1, 0, 1) reads source texel 1 | 4 = 5.
    // With depth 1 the z mask is 0 and the walk is that of a flat texture.
    uint32_t oz = 0;
    for (uint32_t z = 0; z < depth; ++z, oz = next_in(oz, masks[2])) {
        uint32_t oy = 0;
        for (uint32_t y = 0; y < height; ++y, oy = next_in(oy, masks[1])) {
            uint32_t ox = 0;
            for (uint32_t x = 0; x < width; ++x, ox = next_in(ox, masks[0]), destination += bytes_per_texel)
                std::memcpy(destination, source + static_cast<size_t>(ox | oy | oz) * bytes_per_texel,
                            bytes_per_texel);
        }
    }
}

// Handles one flat level. When a side is no power of two it returns false without touching the
// destination, so the caller has to deal with such levels itself.
bool d3d8_unswizzle_level(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height,
                          uint32_t bytes_per_texel) {
    if (!d3d8_is_power_of_two(width) || !d3d8_is_power_of_two(height)) return false;
    // Step k gives the next bit to x while 2^(k-1) < width, then to y while
    // 2^(k-1) < height.
    uint32_t mx = 0, my = 0, bit = 1;
    // For 8 x 2 the first step gives bit 0 to x and bit 1 to y; then y is used up and x takes bits
    // 2 and 3, so mx is 13 and my is 2. These are the masks that interleave_masks gives for the
    // same sides with depth 1.
    for (uint32_t size = 1; size < width || size < height; size <<= 1) {
        if (size < width) mx |= bit, bit <<= 1;
        if (size < height) my |= bit, bit <<= 1;
    }
    switch (bytes_per_texel) {
    case 1: walk_level<1>(destination, source, width, height, mx, my); break;
    case 2: walk_level<2>(destination, source, width, height, mx, my); break;
    case 4: walk_level<4>(destination, source, width, height, mx, my); break;
    default: walk_level_bytes(destination, source, width, height, mx, my, bytes_per_texel); break;
    }
    return true;
}
