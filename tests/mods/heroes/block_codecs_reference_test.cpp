// The hero codecs against a reference DXT library (libsquish, on the Linux
// tier only: compiled where the build finds it). The reference widens five
// and six bits by repeating the top bits, one above this system's
// truncating division for some values, so colours agree within 1 while the
// mode, the transparent pixels, the index of every pixel and the alpha agree
// exactly.
#ifdef VAVODO_HAVE_SQUISH
#include <gtest/gtest.h>
#include <squish.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "mods/heroes/block_codecs.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using Block = std::vector<uint8_t>;

Block block(uint16_t c0, uint16_t c1, uint32_t indices) {
    Block b(8);
    for (int i = 0; i < 2; i++) {
        b[i] = static_cast<uint8_t>(c0 >> (8 * i));
        b[2 + i] = static_cast<uint8_t>(c1 >> (8 * i));
    }
    for (int i = 0; i < 4; i++) b[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
    return b;
}
uint32_t channel(uint32_t pixel, int shift) { return pixel >> shift & 0xFF; }
// The reference's 16 RGBA pixels of one block.
std::vector<uint8_t> reference(const uint8_t* b, int flags) {
    std::vector<uint8_t> out(64);
    squish::Decompress(out.data(), b, flags);
    return out;
}
bool near(uint32_t ours, const uint8_t* rgba, int tolerance = 1) {
    return std::abs(static_cast<int>(channel(ours, 16)) - rgba[0]) <= tolerance &&
           std::abs(static_cast<int>(channel(ours, 8)) - rgba[1]) <= tolerance &&
           std::abs(static_cast<int>(channel(ours, 0)) - rgba[2]) <= tolerance;
}

int distance(uint32_t ours, const uint8_t* rgba) {
    int d = 0;
    for (int c = 0; c < 3; c++) {
        const int diff = static_cast<int>(channel(ours, 16 - 8 * c)) - rgba[c];
        d += diff * diff;
    }
    return d;
}
std::vector<uint8_t> bytes_of(uint32_t pixel) {
    return {static_cast<uint8_t>(channel(pixel, 16)), static_cast<uint8_t>(channel(pixel, 8)),
            static_cast<uint8_t>(channel(pixel, 0)), 255};
}

// Our four entries of a block, from four blocks of one index each.
std::vector<uint32_t> entries(uint16_t c0, uint16_t c1) {
    std::vector<uint32_t> e(4);
    for (uint32_t k = 0; k < 4; k++) {
        uint32_t px[16];
        dxt1_decode(block(c0, c1, k * 0x55555555u).data(), 4, 4, px);
        e[k] = px[0];
    }
    return e;
}

TEST(BlockCodecsReference, Dxt1BlocksDecodeAsTheReferenceInModeTransparencyAndIndex) {
    std::mt19937 random(117);
    std::vector<Block> blocks = {block(0x8410, 0x8410, 0xE4E4E4E4), block(0xF800, 0x001F, 0xE4E4E4E4),
                                 block(0x001F, 0xF800, 0xE4E4E4E4), block(0, 0, 0xFFFFFFFF),
                                 block(0xFFFF, 0xFFFF, 0x1B1B1B1B), block(0x7BEF, 0x8410, 0x1B1B1B1B)};
    // Every five- and six-bit value at both endpoints.
    for (uint32_t v = 0; v < 64; v++)
        blocks.push_back(block(static_cast<uint16_t>((v & 31) << 11 | v << 5 | (v & 31)), 0, 0xE4E4E4E4));
    for (int i = 0; i < 2000; i++) {
        const uint32_t a = random();
        blocks.push_back(block(static_cast<uint16_t>(a), static_cast<uint16_t>(a >> 16), random()));
    }
    for (const Block& b : blocks) {
        const uint16_t c0 = static_cast<uint16_t>(b[0] | b[1] << 8), c1 = static_cast<uint16_t>(b[2] | b[3] << 8);
        SCOPED_TRACE(testing::Message() << std::hex << c0 << " " << c1);
        const std::vector<uint8_t> ref = reference(b.data(), squish::kDxt1);
        const std::vector<uint32_t> e = entries(c0, c1);
        uint32_t ours[16];
        uint8_t rgba[64];
        dxt1_decode(b.data(), 4, 4, ours);
        dxt1a_decode(b.data(), 4, 4, rgba);
        const uint32_t bits = static_cast<uint32_t>(b[4] | b[5] << 8 | b[6] << 16) | static_cast<uint32_t>(b[7]) << 24;
        for (int i = 0; i < 16; i++) {
            const uint32_t index = bits >> (2 * i) & 3;
            const uint8_t* r = &ref[4 * i];
            EXPECT_EQ(rgba[4 * i + 3], r[3]) << "the mode and the transparent pixel, " << i;
            // Each pixel is its own index's entry, and the reference's pixel
            // lies within 1 of that entry.
            EXPECT_EQ(ours[i], e[index]) << i;
            EXPECT_TRUE(near(ours[i], r)) << i;
            for (int c = 0; c < 3; c++) EXPECT_LE(std::abs(rgba[4 * i + c] - r[c]), 1);
            // The reference's colour lies nearest the pixel's own entry (or
            // one within the widening of it).
            uint32_t nearest = index;
            for (uint32_t k = 0; k < 4; k++)
                if (distance(e[k], r) < distance(e[nearest], r)) nearest = k;
            EXPECT_TRUE(nearest == index || distance(e[nearest], bytes_of(e[index]).data()) <= 3 * 4) << i;
        }
    }
}

// Pictures 128 wide: gradients, a checkerboard, flat regions and an edge
// of alpha, as the upgrade screens' pictures look.
std::vector<uint32_t> planted(int kind, uint32_t height) {
    std::vector<uint32_t> px(128 * height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < 128; x++) {
            uint32_t& p = px[y * 128 + x];
            switch (kind) {
            case 0: p = 0xFF000000u | (x * 2) << 16 | (y * 255 / (height - 1)) << 8 | (255 - x * 2); break;
            case 1: p = ((x / 4 + y / 4) % 2 ? 0xFFE0C080u : 0xFF102040u); break;
            case 2: p = x < 64 ? 0xFF7F3F1Fu : 0xFF1F7F3Fu; break;
            default: {
                const uint32_t a = x < 40 ? 0 : x < 48 ? (x - 40) * 32 : 255;
                p = (a > 255 ? 255 : a) << 24 | 0x80A0C0u;
            }
            }
        }
    }
    return px;
}

TEST(BlockCodecsReference, EncodedPicturesDecodeAsTheReferenceDecodesThem) {
    const uint32_t height = 32;
    for (int kind = 0; kind < 4; kind++) {
        SCOPED_TRACE(kind);
        const std::vector<uint32_t> px = planted(kind, height);
        std::vector<uint8_t> one(32 * (height / 4) * 8), five(32 * (height / 4) * 16);
        dxt1_encode(px.data(), 128, height, one.data());
        dxt5_encode(px.data(), height, five.data());
        std::vector<uint32_t> ours(px.size());
        dxt1_decode(one.data(), 128, height, ours.data());
        for (uint32_t k = 0; k < 32 * height / 4; k++) {
            const uint32_t bx = k % 32, by = k / 32;
            const std::vector<uint8_t> ref1 = reference(&one[8 * k], squish::kDxt1);
            const std::vector<uint8_t> ref5 = reference(&five[16 * k], squish::kDxt5);
            for (uint32_t i = 0; i < 16; i++) {
                const size_t at = (by * 4 + i / 4) * 128 + bx * 4 + i % 4;
                EXPECT_TRUE(near(ours[at], &ref1[4 * i])) << k << " " << i;
                EXPECT_EQ(ref1[4 * i + 3], 255) << "four-colour blocks only";
                EXPECT_TRUE(near(ours[at], &ref5[4 * i])) << "the same colour block in DXT5";
                // The alpha of the DXT5 block: its step as the format defines it.
                const uint32_t a0 = five[16 * k], a1 = five[16 * k + 1];
                uint64_t bits = 0;
                for (int b = 0; b < 6; b++) bits |= static_cast<uint64_t>(five[16 * k + 2 + b]) << (8 * b);
                const uint32_t idx = static_cast<uint32_t>(bits >> (3 * i) & 7);
                const uint32_t want = a0 == a1 || idx == 0 ? a0 : idx == 1 ? a1 : ((8 - idx) * a0 + (idx - 1) * a1) / 7;
                EXPECT_EQ(ref5[4 * i + 3], want) << k << " " << i;
                EXPECT_LE(std::abs(static_cast<int>(ref5[4 * i + 3]) - static_cast<int>(px[at] >> 24)), 18)
                    << "within half a step of 255 / 7";
            }
        }
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
#endif
