// The console format codes: their DXGI formats, sizes and kinds, the pixel
// conversions and the swizzle walks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "movie/d3d8_formats.h"
#include "movie/d3d8_palettes.h"
#include "platform/d3d11_host.h"
#include "platform/d3d11_movie.h"

namespace VAVODO_TEST_FILE {

// Checks the format functions against tables written out here, so a deliberate change to a format
// has to be made in both places. Codes 0 to 122 are covered one by one, and larger codes stand for
// the fallback. Small helpers capture the log of a lookup, convert pixels into a buffer of exact
// size, and compute swizzled positions independently of the walks under test. Palettes are state
// shared by the tests, so those that set one put the grey ramp back with a null pointer.
struct dxgi_group {
    uint32_t dxgi;
    std::vector<uint32_t> codes;
};

// Holds 120 codes: 0 to 122 without 20, 77 and 100, which have no format of their own. A code may
// stand in one group only, and the first test counts this.
const std::vector<dxgi_group> k_dxgi_groups = {
    {PLAT_DXGI_FORMAT_R8_UNORM, {0, 19}},
    {PLAT_DXGI_FORMAT_R8G8_UNORM, {1, 22, 23, 26, 27, 32, 40, 41}},
    {PLAT_DXGI_FORMAT_B5G5R5A1_UNORM, {2, 3, 16, 28, 56, 61}},
    {PLAT_DXGI_FORMAT_B4G4R4A4_UNORM, {4, 29, 57, 62}},
    {PLAT_DXGI_FORMAT_B5G6R5_UNORM, {5, 17, 39, 55}},
    {PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, {6, 11, 18, 36, 37, 59, 64}},
    {PLAT_DXGI_FORMAT_B8G8R8X8_UNORM, {7, 30}},
    {PLAT_DXGI_FORMAT_R8G8B8A8_SNORM, {8, 13}},
    {PLAT_DXGI_FORMAT_R8G8_SNORM, {9, 10, 21, 24}},
    {PLAT_DXGI_FORMAT_BC1_UNORM, {12, 88, 120}},
    {PLAT_DXGI_FORMAT_BC2_UNORM, {14, 89, 118}},
    {PLAT_DXGI_FORMAT_BC3_UNORM, {15, 90, 119}},
    {PLAT_DXGI_FORMAT_A8_UNORM, {25, 31}},
    {PLAT_DXGI_FORMAT_R16_FLOAT, {33, 45, 49, 91}},
    {PLAT_DXGI_FORMAT_R32_FLOAT, {34, 71, 92, 103}},
    {PLAT_DXGI_FORMAT_R16G16_FLOAT, {35, 93}},
    {PLAT_DXGI_FORMAT_R32G32_FLOAT, {38, 70, 72, 73, 94, 104, 105, 122}},
    {PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, {42, 43, 46, 47, 84, 85, 114, 115}},
    {PLAT_DXGI_FORMAT_D16_UNORM, {44, 48}},
    {PLAT_DXGI_FORMAT_R16_UNORM, {50, 53}},
    {PLAT_DXGI_FORMAT_R16G16_SNORM, {51, 54}},
    {PLAT_DXGI_FORMAT_R16G16B16A16_FLOAT, {52, 95}},
    {PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, {58, 60, 63, 65}},
    {PLAT_DXGI_FORMAT_R16G16_UNORM, {66, 67, 97, 98}},
    {PLAT_DXGI_FORMAT_R16G16B16A16_UNORM, {68, 99}},
    {PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, {69, 75, 96, 121}},
    {PLAT_DXGI_FORMAT_R16G16B16A16_SNORM, {74, 106}},
    {PLAT_DXGI_FORMAT_R10G10B10A2_UNORM, {76, 78, 79, 80, 108, 109, 110, 111}},
    {PLAT_DXGI_FORMAT_R32G32B32A32_SINT, {81, 107}},
    {PLAT_DXGI_FORMAT_R11G11B10_FLOAT, {82, 83, 112, 113}},
    {PLAT_DXGI_FORMAT_D32_FLOAT, {86, 116}},
    {PLAT_DXGI_FORMAT_BC5_UNORM, {87, 117}},
    {PLAT_DXGI_FORMAT_R16_UINT, {101}},
    {PLAT_DXGI_FORMAT_R32_UINT, {102}},
};

// Returns what the lookup wrote to stderr and passes the format back through dxgi. gtest allows
// one stderr capture at a time, so it has to end before the next lookup starts.
std::string lookup_log(uint32_t code, uint32_t* dxgi) {
    testing::internal::CaptureStderr();
    *dxgi = d3d8_to_dxgi_format(code);
    return testing::internal::GetCapturedStderr();
}

bool in(const std::vector<uint32_t>& list, uint32_t code) {
    for (uint32_t c : list)
        if (c == code) return true;
    return false;
}

TEST(MovieFormats, EveryCodeMapsAsTabledAndSilently) {
    // Indexed by code, so the table above must not list a code over 122.
    std::vector<int> seen(123, 0);
    for (const auto& group : k_dxgi_groups)
        for (uint32_t code : group.codes) {
            uint32_t dxgi = 0;
            EXPECT_EQ(lookup_log(code, &dxgi), "") << code;
            EXPECT_EQ(dxgi, group.dxgi) << "code " << code;
            ++seen[code];
        }
    // A count of 0 shows a code missing from the table, and 2 shows one listed twice. The three
    // codes without an entry must stay at 0.
    for (uint32_t code = 0; code < 123; ++code)
        EXPECT_EQ(seen[code], in({20, 77, 100}, code) ? 0 : 1) << code;
}

TEST(MovieFormats, CodesWithoutATwinFallBackWithOneLinePerLookup) {
    // The first three are gaps inside the code range, and 300 lies beyond it.
    for (uint32_t code : {20u, 77u, 100u, 300u}) {
        char line[80];
        // The code is printed in upper-case hexadecimal without padding: 77 gives 0x4D and 300
        // gives 0x12C.
        std::snprintf(line, sizeof line, "D3D8: Unknown format 0x%X, using R8G8B8A8\n", code);
        // The second round shows that the line is written again and not just on the first lookup
        // of a code.
        for (int round = 0; round < 2; ++round) {
            uint32_t dxgi = 0;
            EXPECT_EQ(lookup_log(code, &dxgi), line);
            EXPECT_EQ(dxgi, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM);
        }
    }
}

TEST(MovieFormats, StoredAndUploadBitsPerPixel) {
    struct range {
        uint32_t first, last, bpp;
    };
    // Both ends are inclusive, and the ranges cover 0 to 123 without a gap, plus 300. For block
    // formats the value is an average: code 12 packs 16 texels into 8 bytes, so 64 / 16 = 4 bits.
    // Codes without a format of their own count as 32 bits, like the format they fall back to.
    const range ranges[] = {
        {0, 1, 8},     {2, 5, 16},    {6, 8, 32},    {9, 10, 16},   {11, 11, 8},   {12, 12, 4},   {13, 13, 32},
        {14, 15, 8},   {16, 17, 16},  {18, 18, 32},  {19, 19, 8},   {20, 20, 32},  {21, 24, 16},  {25, 25, 8},
        {26, 26, 16},  {27, 27, 8},   {28, 29, 16},  {30, 30, 32},  {31, 31, 8},   {32, 33, 16},  {34, 35, 32},
        {36, 37, 16},  {38, 38, 64},  {39, 41, 16},  {42, 43, 32},  {44, 45, 16},  {46, 47, 32},  {48, 50, 16},
        {51, 51, 32},  {52, 52, 64},  {53, 53, 16},  {54, 54, 32},  {55, 57, 16},  {58, 60, 32},  {61, 62, 16},
        {63, 67, 32},  {68, 68, 64},  {69, 69, 128}, {70, 70, 64},  {71, 71, 32},  {72, 74, 64},  {75, 75, 128},
        {76, 80, 32},  {81, 81, 128}, {82, 86, 32},  {87, 87, 8},   {88, 88, 4},   {89, 90, 8},   {91, 91, 16},
        {92, 93, 32},  {94, 95, 64},  {96, 96, 128}, {97, 98, 32},  {99, 99, 64},  {100, 100, 32}, {101, 101, 16},
        {102, 103, 32}, {104, 106, 64}, {107, 107, 128}, {108, 116, 32}, {117, 119, 8}, {120, 120, 4},
        {121, 121, 128}, {122, 122, 64}, {123, 123, 32}, {300, 300, 32},
    };
    for (const range& r : ranges)
        for (uint32_t code = r.first; code <= r.last; ++code) {
            EXPECT_EQ(d3d8_format_bpp(code), r.bpp) << code;
            // Upload size differs from stored size where conversion widens a pixel: 8 to 16 bits
            // for codes 1 and 27, 8 to 32 for the palette indices of code 11, and 16 to 32 for the
            // 4:2:2 codes 36 and 37. Destination buffers must be sized by the upload value.
            const uint32_t upload = in({1, 27}, code) ? 16 : in({11, 36, 37}, code) ? 32 : r.bpp;
            EXPECT_EQ(d3d8_upload_bpp(code), upload) << code;
        }
}

TEST(MovieFormats, KindsFollowTheirLists) {
    const std::vector<uint32_t> compressed = {12, 14, 15, 87, 88, 89, 90, 117, 118, 119, 120};
    const std::vector<uint32_t> depth = {42, 43, 44, 45, 46, 47, 48, 49, 84, 85, 86, 114, 115, 116};
    const std::vector<uint32_t> swizzled = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 25, 26, 33, 34,
                                            35, 38, 39, 40, 41, 50, 51, 52, 56, 57, 58, 59, 60, 66, 67, 68, 69,
                                            70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 100};
    const std::vector<uint32_t> converted = {1,  9,  11, 24, 27, 36, 37, 52, 56, 57, 61, 62,
                                             68, 69, 75, 76, 78, 95, 96, 99, 108, 109, 121};
    // Running past 122 pins the answers for unknown codes: they count as swizzled, but not as
    // compressed, depth, palettized or converted.
    for (uint32_t code = 0; code < 400; ++code) {
        const bool outside = code > 122;
        EXPECT_EQ(d3d8_format_is_compressed(code), in(compressed, code)) << code;
        EXPECT_EQ(d3d8_format_is_depth(code), in(depth, code)) << code;
        EXPECT_EQ(d3d8_format_is_palettized(code), code == 11) << code;
        EXPECT_EQ(d3d8_format_is_swizzled(code), outside || in(swizzled, code)) << code;
        EXPECT_EQ(d3d8_format_has_conversion(code), in(converted, code)) << code;
        // Blocks of 8 bytes go with the 4-bit codes and blocks of 16 with the 8-bit ones. Zero
        // means that the code has no blocks.
        const uint32_t block = in({12, 88, 120}, code) ? 8 : in(compressed, code) ? 16 : 0;
        EXPECT_EQ(d3d8_format_block_bytes(code), block) << code;
    }
}

TEST(MovieFormats, RowPitchAndRows) {
    struct pitch_case {
        uint32_t code, width, pitch, height, rows;
    };
    // Compressed codes round up to whole 4x4 blocks: code 15 at width 5 needs 2 blocks of 16
    // bytes, a pitch of 32, and height 5 needs 2 rows. Other codes use the stored size: code 5 at
    // width 3 gives 3 * 2 = 6, and code 11 at width 10 gives 10 although its pixels upload at 4
    // bytes.
    const pitch_case cases[] = {
        {12, 1, 8, 1, 1}, {15, 5, 32, 5, 2}, {5, 3, 6, 3, 3}, {6, 16, 64, 7, 7}, {11, 10, 10, 2, 2}, {120, 8, 16, 8, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d3d8_row_pitch(c.code, c.width), c.pitch) << c.code;
        EXPECT_EQ(d3d8_row_count(c.code, c.height), c.rows) << c.code;
    }
}

// Converts one row. The output is sized by upload bits, so code 27 at width 2 gets 2 * 16 / 8 = 4
// bytes, and the 0xEE fill makes bytes that the conversion leaves unwritten show up in the
// comparison.
std::vector<uint8_t> convert(uint32_t code, uint32_t width, std::vector<uint8_t> source, uint32_t palette = 0) {
    // Exactly the source bytes on the heap, so a read outside them is caught.
    std::vector<uint8_t> out(width * d3d8_upload_bpp(code) / 8, 0xEE);
    d3d8_convert_linear_pixels(code, width, 1, source.data(), out.data(), palette);
    return out;
}

// Codes 1 and 27 split a byte into two nibbles, low one first, and repeat each to fill a byte:
// 0x3C gives 0xCC, then 0x33.
TEST(MovieFormats, ConversionsRewriteEachPixel) {
    struct conversion_case {
        uint32_t code, width;
        std::vector<uint8_t> in, out;
    };
    // Read the bytes as little-endian words. Code 56 moves bit 0 to bit 15, so 0x0001 becomes
    // 0x8000, and code 57 moves the lowest nibble to the top, so 0x1234 becomes 0x4123. Codes 76
    // and 109 exchange bits 0-9 with bits 20-29: 0x3FF00000 becomes 0x000003FF, and the reverse.
    // The cases for 78 and 108 show that the middle ten bits and the top two stay in place.
    const conversion_case cases[] = {
        {1, 1, {0x3C}, {0xCC, 0x33}},
        {27, 2, {0xF0, 0x01}, {0x00, 0xFF, 0x11, 0x00}},
        // 5-bit fields at bits 0-4 and 11-15, times 8; bits 5-10 dropped.
        {9, 1, {0xFF, 0x07}, {0xF8, 0x00}},
        {24, 1, {0x01, 0xF8}, {0x08, 0xF8}},
        {56, 1, {0x01, 0x00}, {0x00, 0x80}},
        {61, 1, {0x02, 0x00}, {0x01, 0x00}},
        {57, 1, {0x34, 0x12}, {0x23, 0x41}},
        {62, 1, {0x34, 0x12}, {0x23, 0x41}},
        {76, 1, {0x00, 0x00, 0xF0, 0x3F}, {0xFF, 0x03, 0x00, 0x00}},
        {78, 1, {0x00, 0xFC, 0x0F, 0x00}, {0x00, 0xFC, 0x0F, 0x00}},
        {108, 1, {0x00, 0x00, 0x00, 0xC0}, {0x00, 0x00, 0x00, 0xC0}},
        {109, 1, {0xFF, 0x03, 0x00, 0x00}, {0x00, 0x00, 0xF0, 0x3F}},
        // No conversion: the row as it is.
        {6, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(convert(c.code, c.width, c.in), c.out) << "code " << c.code;
}

TEST(MovieFormats, ChannelReversals) {
    std::vector<uint8_t> in16(8), out16(8), in32(16), out32(16);
    for (int i = 0; i < 4; ++i) {
        in16[2 * i] = static_cast<uint8_t>(0x10 + i), in16[2 * i + 1] = static_cast<uint8_t>(0x20 + i);
        // Channel i goes to place 3 - i with its own byte order kept: the pair 0x10, 0x20 moves
        // from bytes 0 and 1 to bytes 6 and 7. Reversing the whole texel byte by byte would fail
        // here.
        out16[2 * (3 - i)] = in16[2 * i], out16[2 * (3 - i) + 1] = in16[2 * i + 1];
        for (int b = 0; b < 4; ++b) {
            in32[4 * i + b] = static_cast<uint8_t>(0x40 + 4 * i + b);
            out32[4 * (3 - i) + b] = in32[4 * i + b];
        }
    }
    for (uint32_t code : {52u, 68u, 95u, 99u}) EXPECT_EQ(convert(code, 1, in16), out16) << code;
    for (uint32_t code : {69u, 75u, 96u, 121u}) EXPECT_EQ(convert(code, 1, in32), out32) << code;
}

TEST(MovieFormats, FourTwoTwoPairs) {
    const std::vector<uint8_t> black = {0, 0, 0, 255}, white = {255, 255, 255, 255};
    auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Code 36 has luma at the even bytes and chroma at the odd ones; code 37 has them the other
    // way round. Luma runs from 16 for black to 235 for white, and chroma of 128 adds no colour.
    EXPECT_EQ(convert(36, 2, {16, 128, 235, 128}), cat(black, white));
    EXPECT_EQ(convert(37, 2, {128, 235, 128, 16}), cat(white, black));
    // A saturated red pair: Y 82, U 90, V 240.
    const auto red = convert(36, 2, {82, 90, 82, 240});
    // Output bytes run blue, green, red, alpha, so index 2 is red. The other two channels may be
    // off by one from rounding.
    EXPECT_EQ(red[2], 255);
    EXPECT_LE(red[0], 1);
    EXPECT_LE(red[1], 1);
    // An odd width repeats the pixel to the left; its half pair is not read.
    EXPECT_EQ(convert(36, 3, {235, 128, 16, 128, 0x55, 0x66}), cat(cat(white, black), black));
}

TEST(MovieFormats, LonePixelOfFourTwoTwoReadsOnlyItsHalfPair) {
    const std::vector<uint8_t> white = {255, 255, 255, 255};
    // With width 1 there is no left neighbour to repeat, so the pixel has to come from its own two
    // bytes, which are all that the buffer holds.
    EXPECT_EQ(convert(36, 1, {235, 128}), white);
    EXPECT_EQ(convert(37, 1, {128, 235}), white);
    // Rows of one pixel follow each other at two bytes.
    std::vector<uint8_t> two_rows = {16, 128, 235, 128}, out(8);
    // Row 1 starts at byte 2. Stepping by a full pair of four bytes would start it at the end of
    // this four-byte buffer.
    d3d8_convert_linear_pixels(36, 1, 2, two_rows.data(), out.data(), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(MovieFormats, PaletteIndicesTakeTheDevicePalette) {
    std::vector<uint32_t> entries(256, 0);
    // Stored little-endian, this entry reads 0x33, 0x22, 0x11, 0x80, which is already the byte
    // order of the converted pixel.
    entries[7] = 0x80112233;  // A8R8G8B8
    d3d8_SetPalette(2, entries.data());
    EXPECT_EQ(convert(11, 1, {7}, 2), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x80}));
    // Above 3 selects palette 0, the grey ramp.
    EXPECT_EQ(convert(11, 1, {7}, 9), (std::vector<uint8_t>{7, 7, 7, 255}));
    // Null brings the grey ramp back, which the next line checks and which keeps this palette from
    // reaching other tests.
    d3d8_SetPalette(2, nullptr);
    EXPECT_EQ(convert(11, 1, {7}, 2), (std::vector<uint8_t>{7, 7, 7, 255}));
}

TEST(MovieFormats, PalettesStartAsTheGreyRamp) {
    EXPECT_EQ(d3d8_GetPalette(0)[255], 0xFFFFFFFFu);
    // Ramp entry i is opaque and repeats i in all three colour channels, so entry 1 is 0xFF010101.
    EXPECT_EQ(d3d8_GetPalette(0)[1], 0xFF010101u);
    std::vector<uint32_t> entries(256, 0x12345678);
    d3d8_SetPalette(1, entries.data());
    EXPECT_EQ(d3d8_GetPalette(1)[1], 0x12345678u);
    d3d8_SetPalette(1, nullptr);
    EXPECT_EQ(d3d8_GetPalette(1)[1], 0xFF010101u);
    d3d8_SetPalette(4, entries.data());  // ignored
    // Reading palette 4 falls back to palette 0, but writing to it does not. The next line
    // confirms that palette 0 was not overwritten.
    EXPECT_EQ(d3d8_GetPalette(4), d3d8_GetPalette(0));
    EXPECT_EQ(d3d8_GetPalette(0)[1], 0xFF010101u);
}

// Texel index of (x, y, z) by interleaving the coordinates' bits, computed
// bit by bit.
uint32_t interleaved(uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t h, uint32_t d) {
    uint32_t index = 0, bit = 0;
    // Goes on until the longest side has no bits left. A side that runs out earlier adds nothing
    // more, and because bit advances only when a side contributes, the remaining sides close up
    // without gaps. Sides must be powers of two.
    for (uint32_t k = 0; (1u << k) < w || (1u << k) < h || (1u << k) < d; ++k) {
        if ((1u << k) < w) index |= ((x >> k) & 1) << bit++;
        if ((1u << k) < h) index |= ((y >> k) & 1) << bit++;
        if ((1u << k) < d) index |= ((z >> k) & 1) << bit++;
    }
    return index;
}

TEST(MovieFormats, SwizzledPositions) {
    std::vector<uint8_t> linear(64), swizzled(64), out(64);
    // Each source texel holds its own index, so a value in the output tells which source texel
    // landed there.
    for (uint32_t i = 0; i < 64; ++i) swizzled[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(d3d8_unswizzle_level(out.data(), swizzled.data(), 8, 8, 1));
    EXPECT_EQ(out[0 * 8 + 1], 1);  // (1, 0)
    EXPECT_EQ(out[1 * 8 + 0], 2);  // (0, 1)
    EXPECT_EQ(out[0 * 8 + 2], 4);  // (2, 0)
    EXPECT_EQ(out[7 * 8 + 7], 63);
    std::vector<uint8_t> box(8), box_out(8);
    for (uint32_t i = 0; i < 8; ++i) box[i] = static_cast<uint8_t>(i);
    xbox_unswizzle_box(box_out.data(), box.data(), 4, 1, 2, 1);
    // box_out[4] is the first texel of slice 1, as a slice has 4 * 1 texels. Height 1 contributes
    // no bits, so the order is x0, z0, x1, and z = 1 sets index bit 1, which is 2.
    EXPECT_EQ(box_out[4], 2);  // (0, 0, 1)
}

TEST(MovieFormats, BothWalksAgreeWithTheInterleaveOnPowerOfTwoSizes) {
    for (uint32_t bpt : {1u, 2u, 4u, 8u, 16u})
        for (uint32_t w = 1; w <= 256; w *= 2)
            for (uint32_t h = 1; h <= 256; h *= 2) {
                const size_t bytes = size_t{w} * h * bpt;
                std::vector<uint8_t> source(bytes), by_masks(bytes), by_box(bytes);
                // i * 7 alone repeats every 256 bytes, so data moved by that distance would look
                // right. Adding i / 251 breaks the repetition.
                for (size_t i = 0; i < bytes; ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 251);
                ASSERT_TRUE(d3d8_unswizzle_level(by_masks.data(), source.data(), w, h, bpt));
                xbox_unswizzle_box(by_box.data(), source.data(), w, h, 1, bpt);
                // Agreement alone could hide an error common to both walks, so the loops below
                // compare samples with the independent interleave.
                ASSERT_EQ(by_masks, by_box) << w << "x" << h << " texel " << bpt;
                // The step keeps this to at most four positions per side: 0, 65, 130 and 195 for
                // 256.
                for (uint32_t y = 0; y < h; y += h / 4 + 1)
                    for (uint32_t x = 0; x < w; x += w / 4 + 1)
                        ASSERT_EQ(0, std::memcmp(&by_box[(size_t{y} * w + x) * bpt],
                                                 &source[size_t{interleaved(x, y, 0, w, h, 1)} * bpt], bpt))
                            << w << "x" << h << " (" << x << ", " << y << ")";
            }
}

TEST(MovieFormats, BoxWalkInterleavesDepth) {
    // Three different sides make a mix-up of axes visible. The index bits, lowest first, are x0,
    // y0, z0, x1, y1, y2.
    const uint32_t w = 4, h = 8, d = 2;
    std::vector<uint8_t> source(w * h * d * 2), out(source.size());
    // The volume has 4 * 8 * 2 * 2 = 128 bytes, so no value occurs twice.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i);
    xbox_unswizzle_box(out.data(), source.data(), w, h, d, 2);
    for (uint32_t z = 0; z < d; ++z)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(0, std::memcmp(&out[((z * h + y) * w + x) * 2], &source[interleaved(x, y, z, w, h, d) * 2], 2));
}

TEST(MovieFormats, SidesThatAreNotPowersOfTwoStayAsTheyLie) {
    // Exactly the level on the heap: no walk may read past it.
    const uint32_t w = 48, h = 16;
    std::vector<uint8_t> source(w * h * 4), out(source.size(), 0);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i);
    // This walk refuses a side of 48 and leaves the output alone, so a caller has to check the
    // result and copy the level itself.
    EXPECT_FALSE(d3d8_unswizzle_level(out.data(), source.data(), w, h, 4));
    EXPECT_EQ(out, std::vector<uint8_t>(source.size(), 0));
    // The box walk has no result to check: for the same sides it copies the texels in linear
    // order.
    xbox_unswizzle_box(out.data(), source.data(), w, h, 1, 4);
    EXPECT_EQ(out, source);
    std::vector<uint8_t> untouched(4, 9);
    // A width of zero writes nothing, so the fill of 9 survives.
    xbox_unswizzle_box(untouched.data(), source.data(), 0, 4, 1, 1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(4, 9));
}

}  // namespace
