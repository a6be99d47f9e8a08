// Texture decoding: every decoder against the software sampler, the block
// and swizzle rules, the format tables, byte sizes and the texture key.
#include <string>

#include "texture_test_util.h"

namespace VAVODO_TEST_FILE {

using texc_test::TexCache;

constexpr uint32_t kTex = 0x00100000u;

// texc_get's texels against sample_texture's, texel by texel.
void expect_same_as_sampler(const tex_record& t, const char* what) {
    // A failing ASSERT_NE leaves just this helper, before s_cur_tex is set, and the calling test
    // goes on.
    const uint32_t* got = texc_get(t);
    ASSERT_NE(got, nullptr) << what;
    // Points the sampler at the caller's record; sample_texture_use_stage0 below has to undo this
    // before that record goes out of scope.
    s_cur_tex = &t;
    uint32_t differ = 0, first = 0;
    for (uint32_t y = 0; y < t.height; y++)
        for (uint32_t x = 0; x < t.width; x++) {
            uint32_t want;
            // What the sampler cannot handle is expected as opaque magenta, the value the cache
            // gives for an unknown format.
            if (!sample_texture(x, y, &want)) want = 0xFFFF00FFu;
            // differ goes up at each mismatch but first is stored at the first one only, so a
            // wrong decoder gives one message and not one per texel.
            if (got[size_t(y) * t.width + x] != want && !differ++) first = y * t.width + x;
        }
    sample_texture_use_stage0();
    EXPECT_EQ(differ, 0u) << what << " fmt " << t.format << " " << t.width << "x" << t.height << ", first at "
                          << first;
}

struct format_case {
    uint32_t format, bytes_per_texel;  // 0: compressed
    bool pitched;
};
// A row here is all a format needs to be compared with the sampler: the test below derives pitch,
// byte count and random content from it. The texel size matters for pitched formats only.
const format_case kFormats[] = {
    {0x0C, 0, false}, {0x0E, 0, false}, {0x0F, 0, false},                                    // DXT1/3/5
    {0x00, 1, false}, {0x02, 2, false}, {0x03, 2, false}, {0x04, 2, false}, {0x05, 2, false},  // swizzled
    {0x06, 4, false}, {0x07, 4, false}, {0x19, 1, false},
    {0x10, 2, true},  {0x11, 2, true},  {0x1C, 2, true},  {0x1D, 2, true},  {0x12, 4, true},  // linear
    {0x1E, 4, true},  {0x3F, 4, true},  {0x40, 4, true},  {0x41, 4, true},  {0x13, 1, true},
    {0x1F, 1, true},
};

// The sizes cover a single texel, sides shorter than a 4 x 4 block, unequal sides where one
// coordinate runs out of bits first, and the 2048 limit.
TEST_F(TexCache, EveryDecoderEqualsTheSamplerAtEverySize) {
    // 3 x 5 and 6 x 3: sides that are not powers of two still address alike.
    const uint32_t sizes[][2] = {{1, 1}, {2, 8}, {64, 32}, {2048, 1}, {3, 5}, {6, 3}};
    uint32_t seed = 1;
    for (const format_case& f : kFormats) {
        for (const auto& s : sizes) {
            // A pitch longer than a row, so rows are really apart.
            const uint32_t pitch = f.pitched ? s[0] * f.bytes_per_texel + 12 : 0;
            // A 64 texel row of 2 bytes each gets a pitch of 140 instead of 128, so a decoder that
            // took rows as packed would be wrong from row 1 on.
            const tex_record t = tex(kTex, f.format, s[0], s[1], pitch);
            fill_random(kTex, static_cast<uint32_t>(texc_byte_size(f.format, s[0], s[1], pitch)) + 64, seed++);
            expect_same_as_sampler(t, "decoder");
        }
    }
}

// The colours are compared as 16-bit numbers. With c0 above c1, index 2 is (2 * 255 + 0) / 3 = 170
// = 0xAA in red; otherwise, equal colours included, it is the average, 255 / 2 = 127 = 0x7F, and
// index 3 is transparent.
TEST_F(TexCache, Dxt1WithC0NotAboveC1HasThreeColoursAndTransparentBlack) {
    struct row {
        uint16_t c0, c1;
        uint32_t want[4];
    } rows[] = {
        // Blue below red: the average and transparent black.
        {0x001F, 0xF800, {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000}},
        {0xF800, 0xF800, {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0x00000000}},
        // Red above blue: two interpolated colours.
        {0xF800, 0x001F, {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
    };
    for (const row& r : rows) {
        // The rows share one address and no run or frame passes between them, so without the reset
        // the first row's texels would be found again.
        texc_reset_for_tests();
        wr16(kTex, r.c0);
        wr16(kTex + 2, r.c1);
        // 0xE4 is 11 10 01 00 in binary, read from the low bits up, and each byte is one row.
        wr32(kTex + 4, 0xE4E4E4E4u);  // indices 0, 1, 2, 3 along every row
        const uint32_t* t = texc_get(tex(kTex, 0x0C, 4, 4));
        ASSERT_NE(t, nullptr);
        for (uint32_t y = 0; y < 4; y++)
            for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(t[y * 4 + x], r.want[x]) << std::hex << r.c0 << " " << x;
    }
}

// With a0 above a1 there are six steps between them, rounded down: (6 * 200 + 100) / 7 = 185.
// Otherwise there are four, (4 * 100 + 200) / 5 = 120, and codes 6 and 7 mean 0 and 255.
TEST_F(TexCache, Dxt5AlphaHasEightAndSixLevelModes) {
    struct row {
        uint8_t a0, a1;
        uint32_t want[8];
    } rows[] = {
        {200, 100, {200, 100, 185, 171, 157, 142, 128, 114}},  // sevenths
        {100, 200, {100, 200, 120, 140, 160, 180, 0, 255}},    // fifths, 0 and 255
    };
    for (const row& r : rows) {
        texc_reset_for_tests();
        wr8(kTex, r.a0);
        wr8(kTex + 1, r.a1);
        uint64_t bits = 0;
        // Sixteen 3-bit codes, 0 to 7 twice, fill 48 bits, which go low byte first into the six
        // bytes after a0 and a1.
        for (int i = 0; i < 16; i++) bits |= uint64_t(i & 7) << (3 * i);
        for (int i = 0; i < 6; i++) wr8(kTex + 2 + i, static_cast<uint8_t>(bits >> (8 * i)));
        // Both colours are white and the colour indices 0, so alpha is all that varies.
        wr16(kTex + 8, 0xFFFF);
        wr16(kTex + 10, 0xFFFF);
        wr32(kTex + 12, 0);
        const uint32_t* t = texc_get(tex(kTex, 0x0F, 4, 4));
        ASSERT_NE(t, nullptr);
        for (int i = 0; i < 16; i++) EXPECT_EQ(t[i], r.want[i & 7] << 24 | 0xFFFFFF) << int(r.a0) << " texel " << i;
    }
}

// The bits of x and y alternate from x0 up until the shorter side has none left. In 2 x 8, x 1 and
// y 5 give y2 y1 y0 x0 = 1011 = 11; in 8 x 2, x 5 and y 1 give x2 x1 y0 x0 = 1011 = 11.
TEST_F(TexCache, SwizzledTexelsSitAtInterleavedIndices) {
    struct row {
        uint32_t w, h, x, y, index;
    } rows[] = {
        {8, 8, 5, 3, 27},   // y2 x2 y1 x1 y0 x0 = 011011
        {2, 8, 1, 5, 11},   // x0, then y0 y1 y2 above it
        {8, 2, 5, 1, 11},   // x0 y0 x1 x2
        {1, 1, 0, 0, 0},
    };
    for (const row& r : rows) {
        texc_reset_for_tests();
        // Each texel holds its own index in memory, so a decoded value tells where it was read.
        for (uint32_t i = 0; i < r.w * r.h; i++) wr32(kTex + 4 * i, i);
        const uint32_t* t = texc_get(tex(kTex, 0x06, r.w, r.h));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[r.y * r.w + r.x], r.index) << r.w << "x" << r.h;
    }
}

// The second texture in format 0x01 adds no line although its size and address differ. The result
// is a filled picture and not null, so the pointer does not tell a caller that the format is
// unknown.
TEST_F(TexCache, UnknownFormatIsMagentaWithOneLinePerFormat) {
    testing::internal::CaptureStderr();
    const uint32_t* a = texc_get(tex(kTex, 0x01, 4, 4));
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 16; i++) EXPECT_EQ(a[i], 0xFFFF00FFu);
    EXPECT_NE(texc_get(tex(kTex + 0x1000, 0x01, 8, 8)), nullptr);
    EXPECT_NE(texc_get(tex(kTex + 0x2000, 0x08, 2, 2)), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "  [GPU3D] texture format 0x01 not sampled (4x4 at 00100000)\n"
              "  [GPU3D] texture format 0x08 not sampled (2x2 at 00102000)\n");
}

// 4096 x 1 is just 16 KB of mapped memory, so the side alone causes the refusal.
TEST_F(TexCache, SidesAbove2048AreRefusedAndFullSizeDecodes) {
    EXPECT_EQ(texc_get(tex(kTex, 0x06, 4096, 1)), nullptr);
    EXPECT_EQ(texc_get(tex(kTex, 0x06, 1, 4096)), nullptr);
    tex_record invalid = tex(kTex, 0x06, 4, 4);
    invalid.valid = 0;
    EXPECT_EQ(texc_get(invalid), nullptr);
    const uint32_t big = 0x01000000u;
    fill_random(big, 2048u * 2048u * 4u, 99);
    expect_same_as_sampler(tex(big, 0x06, 2048, 2048), "2048x2048");
}

TEST_F(TexCache, LinearWithPitchZeroGoesThroughTheSampler) {
    // All sixteen values differ: if rows were taken as packed, got[8] would hold value 8 and not
    // repeat texel 0.
    for (uint32_t i = 0; i < 16; i++) wr32(kTex + 4 * i, 0x01000000u * i + i);
    const tex_record t = tex(kTex, 0x12, 4, 3, 0);
    expect_same_as_sampler(t, "pitch 0");
    const uint32_t* got = texc_get(t);
    ASSERT_NE(got, nullptr);
    for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(got[8 + x], got[x]) << "every row reads row 0";
}

// Narrow channels are scaled by division and not by repeating bits: the 5-bit value 0x10 gives 16
// * 255 / 31 = 131 = 0x83.
TEST_F(TexCache, ConvertsEveryLinearFormat) {
    struct row {
        uint32_t format, source, want;
    } rows[] = {
        {0x10, 0xFC00, 0xFFFF0000}, {0x10, 0x7C00, 0x00FF0000}, {0x10, 0x0010, 0x00000083},
        {0x11, 0xF800, 0xFFFF0000}, {0x11, 0x07E0, 0xFF00FF00}, {0x11, 0x0020, 0xFF000400},
        {0x12, 0x11223344, 0x11223344}, {0x13, 0x7F, 0xFF7F7F7F}, {0x1C, 0x801F, 0xFF0000FF},
        {0x1D, 0x1234, 0x11223344}, {0x1E, 0x00ABCDEF, 0xFFABCDEF}, {0x1F, 0x80, 0x80FFFFFF},
        {0x3F, 0x11223344, 0x11443322}, {0x40, 0x11223344, 0x44332211}, {0x41, 0x11223344, 0x44112233},
    };
    for (const row& r : rows) {
        uint8_t src[4];
        memcpy(src, &r.source, 4);
        uint32_t out = 0;
        EXPECT_EQ(texc_conv(r.format, src, &out), 1) << std::hex << r.format;
        EXPECT_EQ(out, r.want) << std::hex << r.format << " " << r.source;
    }
    for (uint32_t unknown : {0x00u, 0x06u, 0x0Cu, 0x24u, 0x25u, 0x42u}) {
        uint8_t src[4] = {1, 2, 3, 4};
        // A marker: a refused format must return 0 and leave the output untouched. Swizzled and
        // compressed formats are refused here too.
        uint32_t out = 0x5A5A5A5A;
        EXPECT_EQ(texc_conv(unknown, src, &out), 0) << unknown;
        EXPECT_EQ(out, 0x5A5A5A5Au);
    }
}

// The two functions differ for the compressed formats 0x0C, 0x0E and 0x0F and agree in the other
// rows. Neighbours such as 0x53 and 0x54 or 0x7A and 0x7B hold the edges of the table.
TEST_F(TexCache, SwizzledFormatTableIsTheExecutorsToo) {
    struct row {
        uint32_t format;
        int swizzled;
        bool executor;  // compressed formats also take their size from the format word
    } rows[] = {
        {0x00, 1, true},  {0x0B, 1, true},  {0x0C, 0, true},  {0x0D, 1, true},  {0x0E, 0, true},
        {0x0F, 0, true},  {0x10, 0, false}, {0x12, 0, false}, {0x19, 1, true},  {0x1A, 1, true},
        {0x1B, 0, false}, {0x21, 1, true},  {0x24, 0, false}, {0x26, 1, true},  {0x2A, 0, false},
        {0x32, 1, true},  {0x35, 0, false}, {0x3C, 1, true},  {0x3F, 0, false}, {0x42, 1, true},
        {0x53, 1, true},  {0x54, 0, false}, {0x64, 1, true},  {0x65, 0, false}, {0x7A, 0, false},
        {0x7B, 1, true},  {0xFF, 1, true},
    };
    for (const row& r : rows) {
        EXPECT_EQ(d3d8_format_is_swizzled(r.format), r.swizzled) << std::hex << r.format;
        EXPECT_EQ(nv2a_tex_format_swizzled(r.format), r.executor) << std::hex << r.format;
    }
}

// Compressed sides round up to whole blocks: 5 x 5 is 2 x 2 blocks of 8 bytes, 32. A linear size
// is the larger of height * pitch and the end of the last row: 10 x 4 gives 4 * 64 = 256 at pitch
// 64, but 3 * 8 + 40 = 64 at pitch 8.
TEST_F(TexCache, ByteSizeComesFromTheFormat) {
    struct row {
        uint32_t format, w, h, pitch;
        uint64_t bytes;
    } rows[] = {
        {0x0C, 64, 64, 0, 2048},  {0x0C, 5, 5, 0, 32},      {0x0E, 64, 64, 0, 4096},  {0x0F, 1, 1, 0, 16},
        {0x0C, 64, 64, 256, 2048},  // compressed textures have no rows of pitch
        {0x06, 64, 32, 0, 8192},  {0x00, 64, 32, 0, 2048},  {0x05, 16, 16, 0, 512},   {0x19, 2048, 1, 0, 2048},
        {0x12, 10, 4, 64, 256},   {0x12, 10, 4, 0, 40},     {0x12, 10, 4, 8, 64},     {0x10, 3, 2, 6, 12},
        {0x24, 3, 2, 16, 32},     {0x01, 64, 64, 0, 0},     {0x12, 0, 4, 64, 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(texc_byte_size(r.format, r.w, r.h, r.pitch), r.bytes)
            << std::hex << r.format << std::dec << " " << r.w << "x" << r.h << " pitch " << r.pitch;
}

// Below 16 bytes the result is 0 whatever the content, so a change in so small a texture cannot
// show in its fingerprint.
TEST_F(TexCache, FingerprintKnownAnswers) {
    for (uint32_t i = 0; i < 0x10000; i++) wr8(kTex + i, static_cast<uint8_t>(i * 7 + 3));
    struct row {
        uint32_t size;
        bool dense;
        uint32_t want;
    } rows[] = {
        {15, true, 0},               // too small to sample
        {16, true, 0xF9EB358Cu},     // one round of the four lanes
        {20, true, 0x8D5788EDu},     // and one word left for lane 0
        {0x4000, true, 0xE0A3710Cu},  // every word
        {0x8000, true, 0x23C7810Cu},  // every eighth byte's word
        {0x8002, true, 0x23C7810Cu},
        {100, false, 0x0BFF6F2Au},   // pitched: 64-byte steps, too short for a round
        {300, false, 0xC2FC493Du},
        {303, false, 0xC2FC493Du},   // rounded down to whole words
    };
    for (const row& r : rows) EXPECT_EQ(texc_fingerprint(kTex, r.size, r.dense), r.want) << r.size << " " << r.dense;
}

// Dump file names and the pairing table use this key, so another hash would part existing pairings
// from their textures.
TEST_F(TexCache, TextureKeyKnownAnswers) {
    const uint32_t zero[1] = {0}, two[2] = {0xFF000000u, 0xFFFFFFFFu}, four[4] = {1, 2, 3, 4};
    EXPECT_EQ(texc_key(zero, 1, 1), 0x050D5D1Eu);
    EXPECT_EQ(texc_key(two, 2, 1), 0x288B66A1u);
    EXPECT_EQ(texc_key(four, 2, 2), 0x5736A87Fu);
    // The same key comes out of a decode.
    for (uint32_t i = 0; i < 4; i++) wr32(kTex + 4 * i, four[i]);
    // Format 0x12 at pitch 8 passes the four words through unchanged, so the decode hashes the
    // same texels as the direct call.
    ASSERT_NE(texc_get(tex(kTex, 0x12, 2, 2, 8)), nullptr);
    EXPECT_EQ(s_texc_last_hash, 0x5736A87Fu);
}

// Hues 60, 120 and 180 come out at about 37, 44 and 51 degrees, so their order is kept in a narrow
// orange to yellow range. The largest channel stays (0xC0 in the fifth row), while the pale
// green's saturation rises from 0.5 to 0.6.
TEST_F(TexCache, RecolourTurnsGreenToCyanHuesOnly) {
    struct row {
        uint32_t in, out;
    } rows[] = {
        {0xFF00FF00, 0xFFFFBB00},  // green (hue 120)
        {0x8000FFFF, 0x80FFDA00},  // cyan (180), alpha kept
        {0xFFFFFF00, 0xFFFF9C00},  // yellow (60, the lower end)
        {0xFF80FF80, 0xFFFFD667},  // pale green: saturation 0.6
        {0xFF40C000, 0xFFC08500},
        {0xFF0000FF, 0xFF0000FF},  // blue (240) stays
        {0xFFFF0000, 0xFFFF0000},  // red (0) stays
        {0xFF808080, 0xFF808080},  // grey stays
        {0x00000000, 0x00000000},  // black stays
        {0xFF0080FF, 0xFF0080FF},  // hue 210 stays
    };
    for (const row& r : rows) EXPECT_EQ(texc_recolor_texel(r.in), r.out) << std::hex << r.in;
}

}  // namespace
