// The hero pictures' DXT1 and DXT5 codecs: the widening, both colour modes,
// the index and block order, sizes that are not multiples of 4, the
// encoders' endpoints and nearest entries with ties to the lower index, and
// the texture cache's block decoder (how the game draws these textures)
// agreeing with them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "gpu/texel_formats.h"
#include "mods/heroes/block_codecs.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using Block = std::vector<uint8_t>;

// Both words and the index bits go low byte first, so block(0xF800, 0x001F, 0xE4E4E4E4) is 00 F8
// 1F 00 E4 E4 E4 E4. Pixel 0's index is the lowest two bits of byte 4, and each later byte holds
// the next row of four.
Block block(uint16_t c0, uint16_t c1, uint32_t indices) {
    return {static_cast<uint8_t>(c0),      static_cast<uint8_t>(c0 >> 8),       static_cast<uint8_t>(c1),
            static_cast<uint8_t>(c1 >> 8), static_cast<uint8_t>(indices),       static_cast<uint8_t>(indices >> 8),
            static_cast<uint8_t>(indices >> 16), static_cast<uint8_t>(indices >> 24)};
}
// Every pixel of the block taking the same index.
uint32_t all(uint32_t index) { return index * 0x55555555u; }
uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t channel(uint32_t pixel, int shift) { return pixel >> shift & 0xFF; }

// The 0xDEADBEEF filler makes a pixel that the decoder leaves unwritten stand out; a zero filler
// would pass for decoded black. The block data must cover the size rounded up to whole blocks, so
// 6 x 6 needs four blocks.
std::vector<uint32_t> decode(const Block& b, uint32_t w = 4, uint32_t h = 4) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0xDEADBEEF);
    dxt1_decode(b.data(), w, h, out.data());
    return out;
}
// The output is bytes in the order red, green, blue, alpha, unlike the packed words of decode. The
// filler 0xEE is neither 0 nor 255, the two alphas the tests expect here, so an alpha left
// unwritten fails.
std::vector<uint8_t> decode_a(const Block& b, uint32_t w = 4, uint32_t h = 4) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4, 0xEE);
    dxt1a_decode(b.data(), w, h, out.data());
    return out;
}
// Sizes round up to whole blocks of 8 bytes: 6 x 5 gives 2 x 2 blocks, 32 bytes. The pixels must
// hold w * h entries, row after row.
Block encode(const std::vector<uint32_t>& px, uint32_t w = 4, uint32_t h = 4) {
    Block out(static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * 8, 0xEE);
    dxt1_encode(px.data(), w, h, out.data());
    return out;
}
// The DXT5 encoder takes no width: its pictures are 128 wide, which makes 32 blocks of 16 bytes a
// band. The pixels must therefore hold 128 * h entries, and a height of 6 still gives two bands.
Block encode5(const std::vector<uint32_t>& px, uint32_t h) {
    Block out(static_cast<size_t>(32) * ((h + 3) / 4) * 16, 0xEE);
    dxt5_encode(px.data(), h, out.data());
    return out;
}
// The 3-bit alpha index of pixel i of a DXT5 block.
uint32_t alpha_index(const uint8_t* b, int i) {
    // Bytes 0 and 1 are the alpha endpoints, and the six after them form one 48-bit little-endian
    // number. It is gathered whole because an index can straddle bytes: pixel 2 takes bits 6 to 8,
    // two from the first byte and one from the second.
    uint64_t bits = 0;
    for (int k = 0; k < 6; k++) bits |= static_cast<uint64_t>(b[2 + k]) << (8 * k);
    return static_cast<uint32_t>(bits >> (3 * i) & 7);
}

TEST(BlockCodecs, EndpointChannelsWidenByTruncatingDivision) {
    struct Case {
        uint32_t bits5, want5, bits6, want6;
    } cases[] = {{0, 0, 0, 0}, {1, 8, 1, 4}, {15, 123, 31, 125}, {16, 131, 32, 129}, {30, 246, 62, 250}, {31, 255, 63, 255}};
    // The wanted values are v * 255 / 31 and v * 255 / 63 with the fraction dropped. The middle
    // and next-to-last cases tell this from rounding: 16 of 31 is 131.6 and gives 131, and 62 of
    // 63 is 250.95 and gives 250.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits5);
        EXPECT_EQ(dxt_widen5(c.bits5), c.want5);
        EXPECT_EQ(dxt_widen6(c.bits6), c.want6);
        // Through a block: red and blue five bits, green six.
        const uint16_t w = static_cast<uint16_t>(c.bits5 << 11 | c.bits6 << 5 | c.bits5);
        // With equal words the block is in three-colour mode, but index 0 is the first endpoint in
        // both modes, so the pixel shows the widening alone.
        EXPECT_EQ(decode(block(w, w, 0))[0], c.want5 << 16 | c.want6 << 8 | c.want5);
    }
}

TEST(BlockCodecs, BothColourModesDecodeTheirFourEntries) {
    struct Case {
        const char* name;
        uint16_t c0, c1;
        uint32_t entries[4];
        bool clear3;  // entry 3 transparent in the RGBA decoder
    } cases[] = {
        {"four colours: colour 0 above colour 1", 0xF800, 0x001F, {0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA}, false},
        {"three colours: colour 0 below", 0x001F, 0xF800, {0x0000FF, 0xFF0000, 0x7F007F, 0}, true},
        {"three colours: equal words", 0x8410, 0x8410, {0x838183, 0x838183, 0x838183, 0}, true},
        {"four colours by one", 0x0001, 0x0000, {0x000008, 0, 0x000005, 0x000002}, false},
    };
    // Four-colour mode places entries 2 and 3 at thirds, truncated: 2 * 255 / 3 is 0xAA and 255 /
    // 3 is 0x55. Three-colour mode has the midpoint, 255 / 2 giving 0x7F, and then the transparent
    // entry. The last case has the smallest gap that still selects four colours: blue 8 and 0 give
    // 16 / 3 = 5 and 8 / 3 = 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t e = 0; e < 4; e++) {
            SCOPED_TRACE(e);
            const std::vector<uint32_t> px = decode(block(c.c0, c.c1, all(e)));
            const std::vector<uint8_t> rgba = decode_a(block(c.c0, c.c1, all(e)));
            for (int i = 0; i < 16; i++) {
                EXPECT_EQ(px[i], c.entries[e]) << "alpha byte 0 in every mode";
                EXPECT_EQ(rgba[4 * i + 0], channel(c.entries[e], 16));
                EXPECT_EQ(rgba[4 * i + 1], channel(c.entries[e], 8));
                EXPECT_EQ(rgba[4 * i + 2], channel(c.entries[e], 0));
                // A transparent pixel and a black one have the same colour bytes, so only this
                // alpha tells them apart. The packed decoder returns 0 for both.
                EXPECT_EQ(rgba[4 * i + 3], e == 3 && c.clear3 ? 0 : 255);
            }
        }
    }
}

TEST(BlockCodecs, PixelXYTakesTheTwoBitsAt2Times4YPlusXAndBlocksGoByBands) {
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        // White is the larger word, so this is four-colour mode. A single index of 1 turns exactly
        // one pixel black: for i = 5 the set bit is bit 10, which must land at column 1 of row 1.
        const std::vector<uint32_t> px = decode(block(0xFFFF, 0x0000, 1u << (2 * i)));
        for (int k = 0; k < 16; k++) EXPECT_EQ(px[k], k == i ? 0u : 0xFFFFFFu) << k;
    }
    // An 8 x 8 picture: blocks 0 and 1 the top band, left to right.
    Block four;
    for (uint16_t c : {0xF800, 0x07E0, 0x001F, 0xFFFF}) {
        const Block b = block(c, c, 0);
        four.insert(four.end(), b.begin(), b.end());
    }
    // Each block is one solid colour, so one pixel from each is enough to show the order: red and
    // green above, blue and white below. Pixel 4 * 8 is the first of row 4, where the second band
    // starts.
    const std::vector<uint32_t> px = decode(four, 8, 8);
    EXPECT_EQ(px[0], 0xFF0000u);
    EXPECT_EQ(px[7], 0x00FF00u);
    EXPECT_EQ(px[4 * 8], 0x0000FFu);
    EXPECT_EQ(px[8 * 8 - 1], 0xFFFFFFu);
}

// Four different blocks, for the pictures cut at 6 x 6.
Block four_blocks() {
    Block out;
    // The parts cover both modes: the first has the larger word first, the second and fourth the
    // smaller, and the third has equal words with index 3 throughout, so it is wholly transparent.
    const Block parts[4] = {block(0xF800, 0x001F, 0x1B1B1B1B), block(0x001F, 0xF800, 0xE4E4E4E4),
                            block(0x07E0, 0x07E0, 0xFFFFFFFF), block(0x1234, 0x4321, 0x9C9C9C9C)};
    for (const Block& b : parts) out.insert(out.end(), b.begin(), b.end());
    return out;
}

TEST(BlockCodecs, ASixBySixPictureReadsFourBlocksAndWritesOnlyItsPixels) {
    // The outputs hold exactly the picture: the address sanitizer stops a
    // write past them.
    const Block blocks = four_blocks();
    const std::vector<uint32_t> whole = decode(blocks, 8, 8);
    std::vector<uint32_t> cut(36);
    dxt1_decode(blocks.data(), 6, 6, cut.data());
    std::vector<uint8_t> whole_a(8 * 8 * 4), cut_a(36 * 4);
    // The return value counts the bands of four rows, rounded up, so heights 8 and 6 both give 2.
    EXPECT_EQ(dxt1a_decode(blocks.data(), 8, 8, whole_a.data()), 2u);
    EXPECT_EQ(dxt1a_decode(blocks.data(), 6, 6, cut_a.data()), 2u) << "two bands";
    for (uint32_t y = 0; y < 6; y++) {
        for (uint32_t x = 0; x < 6; x++) {
            // The cut picture has its own row length of 6, so pixel (5, 4) is entry 29 there and
            // entry 37 in the whole one.
            EXPECT_EQ(cut[y * 6 + x], whole[y * 8 + x]) << x << "," << y;
            for (int c = 0; c < 4; c++) EXPECT_EQ(cut_a[4 * (y * 6 + x) + c], whole_a[4 * (y * 8 + x) + c]);
        }
    }
    EXPECT_EQ(whole_a[4 * (4 * 8 + 5) + 3], 0) << "block 3's pixel 1: index 3 of the three-colour mode";
    // One row, one column, nothing.
    std::vector<uint8_t> one(4 * 5);
    EXPECT_EQ(dxt1a_decode(blocks.data(), 5, 1, one.data()), 1u);
    // An empty width gives no bands, even though a height of 4 alone would make one.
    EXPECT_EQ(dxt1a_decode(blocks.data(), 0, 4, one.data()), 0u);
    EXPECT_EQ(dxt1a_decode(blocks.data(), 4, 0, one.data()), 0u);
    std::vector<uint32_t> untouched(4, 7);
    dxt1_decode(blocks.data(), 0, 1, untouched.data());
    dxt1_decode(blocks.data(), 1, 0, untouched.data());
    EXPECT_EQ(untouched, std::vector<uint32_t>(4, 7));
}

TEST(BlockCodecs, TheEncodersEndpointsAreTheBrightestAndDarkestPixelsRoundedIntoFourColourMode) {
    struct Case {
        const char* name;
        std::vector<uint32_t> px;
        uint16_t c0, c1;
    } cases[] = {
        {"uniform: the word and the word below it", std::vector<uint32_t>(16, 0x4080C0), 0x4417, 0x4416},
        {"uniform black", std::vector<uint32_t>(16, 0xFF000000u), 0x0001, 0x0000},
        // Five bits: (31 c + 127) / 255 is 0 at 4 and 1 at 5; six bits 0 at 2 and 1 at 3.
        {"rounding below", std::vector<uint32_t>(16, 0x040204), 0x0001, 0x0000},
        {"rounding up", std::vector<uint32_t>(16, 0x050305), 0x0821, 0x0820},
        {"the larger word first", {0x000000, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0xFFFF, 0x0000},
    };
    // The first word must stay above the second to keep four-colour mode, so a uniform block steps
    // its second word down by one. For 0x4080C0 the channels round to 8, 32 and 23, which pack to
    // 0x4417, with 0x4416 below it. Black has no word below 0, so there the first word is raised
    // to 1 instead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Block b = encode(c.px);
        EXPECT_EQ(word(&b[0]), c.c0);
        EXPECT_EQ(word(&b[2]), c.c1);
    }
    // Equal lumas (3 r + 6 g + b = 255): the first pixel in block order wins.
    std::vector<uint32_t> bright(16, 0);
    bright[0] = 0x0000FF;
    bright[5] = 0x550000;
    // 0x55 is 85, and 3 * 85 equals the 255 of full blue. Were pixel 5 chosen, the word would be
    // 0x5000, since 85 rounds to 10 in five bits. The temporary block lives until the whole
    // expression ends, so the pointer into it is valid inside word.
    EXPECT_EQ(word(&encode(bright)[0]), 0x001F) << "the brightest, pixel 0 before pixel 5";
    std::vector<uint32_t> dark(16, 0xFFFFFF);
    dark[3] = 0x550000;
    dark[9] = 0x0000FF;
    EXPECT_EQ(word(&encode(dark)[2]), 0x5000) << "the darkest, pixel 3 before pixel 9";
}

TEST(BlockCodecs, EachPixelTakesTheNearestEntryAndATieTheLowerIndex) {
    // Endpoints red 246 (five bits 30) and black: entries 246, 0, 164, 82.
    std::vector<uint32_t> px(16, 0);
    px[0] = 0xF60000;
    px[2] = 0x7B0000;  // 123: 41 from both 164 and 82
    px[4] = 0xA00000;  // 160: entry 2
    px[6] = 0x560000;  // 86: entry 3
    px[8] = 0xF00000;  // 240: entry 0
    const Block b = encode(px);
    // These are assertions that stop the test, because the indices below mean nothing unless the
    // entries are 246, 0, 164 and 82.
    ASSERT_EQ(word(&b[0]), 0xF000);
    ASSERT_EQ(word(&b[2]), 0x0000);
    // The top byte is widened before its shift, since shifting it by 24 as an int could reach the
    // sign bit.
    const uint32_t bits = static_cast<uint32_t>(b[4] | b[5] << 8 | b[6] << 16) | static_cast<uint32_t>(b[7]) << 24;
    const auto index = [&](int i) { return bits >> (2 * i) & 3; };
    EXPECT_EQ(index(0), 0u);
    EXPECT_EQ(index(1), 1u);
    EXPECT_EQ(index(2), 2u) << "the tie";
    EXPECT_EQ(index(4), 2u);
    EXPECT_EQ(index(6), 3u);
    EXPECT_EQ(index(8), 0u);
    const std::vector<uint32_t> back = decode(b);
    EXPECT_EQ(back[2], 0xA40000u);
}

TEST(BlockCodecs, TheDxt5AlphaBlockIsTheLargestAndSmallestAlphaAndTheirNearestSteps) {
    struct Case {
        const char* name;
        uint32_t first, rest;  // the alpha of pixel 0 and of the others
        uint8_t a0, a1;
    } cases[] = {{"opaque everywhere", 255, 255, 255, 255},
                 {"clear everywhere", 0, 0, 0, 0},
                 {"one clear pixel", 0, 255, 255, 0},
                 {"one opaque pixel", 255, 17, 255, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four rows make one band of 32 blocks. Pixel 0 belongs to the first block, the only one
        // examined, so the others just fill the width.
        std::vector<uint32_t> px(128 * 4, c.rest << 24 | 0x336699);
        px[0] = c.first << 24 | 0x336699;
        const Block b = encode5(px, 4);
        EXPECT_EQ(b[0], c.a0);
        EXPECT_EQ(b[1], c.a1);
        // Equal endpoints leave nothing to choose and every index is 0. Otherwise each pixel is
        // itself an endpoint: index 0 for the larger alpha and 1 for the smaller.
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(alpha_index(b.data(), i), c.a0 == c.a1 ? 0u : i == 0 ? (c.first == c.a0 ? 0u : 1u) : c.rest == c.a0 ? 0u : 1u);
    }
    // Steps of 255 and 0: 255, 0, 218, 182, 145, 109, 72, 36; 200 lies
    // 18 from 218 and 182 and takes index 2.
    std::vector<uint32_t> px(128 * 4, 0);
    const uint32_t alphas[8] = {255, 0, 200, 183, 150, 100, 60, 30};
    const uint32_t want[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The eight alphas fill the block's first two rows, so alpha 5 goes to column 1 of picture row
    // 1. The remaining pixels keep alpha 0, which supplies the smaller endpoint.
    for (int i = 0; i < 8; i++) px[(i / 4) * 128 + i % 4] = alphas[i] << 24;
    const Block b = encode5(px, 4);
    for (int i = 0; i < 8; i++) EXPECT_EQ(alpha_index(b.data(), i), want[i]) << alphas[i];
    EXPECT_EQ(alpha_index(b.data(), 15), 1u);
}

TEST(BlockCodecs, ADxt5BlockIsItsAlphaThenTheDxt1BlockOfTheSamePixels32ABand) {
    std::vector<uint32_t> px(128 * 8);
    for (uint32_t y = 0; y < 8; y++)
        for (uint32_t x = 0; x < 128; x++) px[y * 128 + x] = (x * 2) << 24 | (x * 2) << 16 | (y * 30) << 8 | 0x40;
    const Block b = encode5(px, 8);
    ASSERT_EQ(b.size(), 64u * 16);
    // The DXT1 encoder gets the same pixels, alpha byte included, so equal colour halves also show
    // that both encoders choose colours alike when alpha varies.
    const Block colour = encode(px, 128, 8);
    for (uint32_t i = 0; i < 64; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Block(b.begin() + 16 * i + 8, b.begin() + 16 * i + 16), Block(colour.begin() + 8 * i, colour.begin() + 8 * i + 8));
        const uint32_t column = i % 32;
        // Alpha is twice the column, so a block covers 8 * column to 8 * column + 6; the last one
        // spans 248 to 254.
        EXPECT_EQ(b[16 * i], column * 8 + 6) << "the largest alpha of the block's columns";
        EXPECT_EQ(b[16 * i + 1], column * 8);
    }
}

TEST(BlockCodecs, EncodersRepeatTheLastColumnAndRowPastThePicturesEdge) {
    // A 6 x 5 picture: its blocks hold the edge pixels, nothing read past it.
    std::vector<uint32_t> px(6 * 5);
    for (uint32_t i = 0; i < px.size(); i++) px[i] = i % 6 == 5 ? 0xFFFFFF : 0x000000;
    const Block b = encode(px, 6, 5);
    ASSERT_EQ(b.size(), 4u * 8);
    const std::vector<uint32_t> back = decode(b, 6, 5);
    // The round trip is exact because black and white survive the endpoint rounding. An all-black
    // block stores the words 1 and 0, and its pixels take index 1, which is pure black.
    EXPECT_EQ(back, px);
    std::vector<uint32_t> tall(128 * 6, 0x80FFFFFFu);
    tall[128 * 5 + 3] = 0x10FFFFFFu;
    const Block t = encode5(tall, 6);
    ASSERT_EQ(t.size(), 64u * 16);
    // Block 32 opens the second band, which has only rows 4 and 5. Filling the absent rows with
    // zeros would make this smallest alpha 0.
    EXPECT_EQ(t[32 * 16 + 1], 0x10) << "row 5 stands in for rows 6 and 7";
}

// --- the texture cache's block decoder on these blocks ------------------------

constexpr uint32_t kCacheDxt1 = 0x0C, kCacheDxt5 = 0x0F;

std::vector<uint32_t> cache_decode(uint32_t format, const uint8_t* b) {
    std::vector<uint32_t> out(16);
    texel_formats::dxt_block(format, b, out.data(), 4, 4, 4);
    return out;
}
// Only the three colour channels are compared. The top byte is left out because the cache decoder
// puts alpha there, while the hero decoder leaves it 0.
void expect_near(uint32_t got, uint32_t want, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8)
        EXPECT_LE(std::abs(static_cast<int>(channel(got, shift)) - static_cast<int>(channel(want, shift))), tolerance)
            << std::hex << got << " " << want;
}

TEST(BlockCodecs, TheTextureCacheDecodesTheseBlocksAsTheHeroDecodersDo) {
    std::mt19937 random(2026);
    // Random words are hardly ever equal, so the equal-word blocks are planted, along with black
    // and white in both orders to reach each mode.
    std::vector<Block> blocks = {block(0x8410, 0x8410, 0xFFFFFFFF), block(0, 0, 0xE4E4E4E4),
                                 block(0xFFFF, 0, 0x1B1B1B1B), block(0, 0xFFFF, 0x1B1B1B1B)};
    for (int i = 0; i < 400; i++) {
        const uint32_t a = random(), c = random();
        blocks.push_back(block(static_cast<uint16_t>(a), static_cast<uint16_t>(a >> 16), c));
    }
    for (const Block& b : blocks) {
        const std::vector<uint32_t> ours = decode(b), cache = cache_decode(kCacheDxt1, b.data());
        const std::vector<uint8_t> rgba = decode_a(b);
        for (int i = 0; i < 16; i++) {
            expect_near(cache[i], ours[i], 1);
            EXPECT_EQ(cache[i] >> 24, rgba[4 * i + 3]) << "the transparent pixel";
        }
    }
    // The encoders' blocks as the upgrade textures are drawn.
    std::vector<uint32_t> px(128 * 16);
    for (uint32_t i = 0; i < px.size(); i++) px[i] = (random() & 0xFF) << 24 | (random() & 0xFFFFFF);
    const Block five = encode5(px, 16), one = encode(px, 128, 16);
    // Sixteen rows are four bands of 32 blocks, hence 128. The same k addresses both encodings, at
    // 16 bytes a block in one and 8 in the other.
    for (uint32_t k = 0; k < 128; k++) {
        const std::vector<uint32_t> cache5 = cache_decode(kCacheDxt5, five.data() + 16 * k);
        const std::vector<uint32_t> cache1 = cache_decode(kCacheDxt1, one.data() + 8 * k);
        const std::vector<uint32_t> ours = decode(Block(one.begin() + 8 * k, one.begin() + 8 * k + 8));
        const uint8_t a0 = five[16 * k], a1 = five[16 * k + 1];
        for (int i = 0; i < 16; i++) {
            expect_near(cache5[i], ours[i], 1);
            expect_near(cache1[i], ours[i], 1);
            EXPECT_EQ(cache1[i] >> 24, 255u) << "the encoder's blocks are all four-colour";
            const uint32_t idx = alpha_index(five.data() + 16 * k, i);
            // The division by 7 holds for a larger first endpoint, which the encoder supplies by
            // storing the largest alpha first. With 255 and 0, index 2 gives 6 * 255 / 7 = 218.
            const uint32_t want = a0 == a1 ? a0 : idx == 0 ? a0 : idx == 1 ? a1 : ((8 - idx) * a0 + (idx - 1) * a1) / 7;
            EXPECT_EQ(cache5[i] >> 24, want);
        }
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
