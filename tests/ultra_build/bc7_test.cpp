// BC7 block codec: decoding of hand-assembled blocks of every mode, exact
// one-colour blocks, and the encoder's quality on a fixed synthetic corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ultra_build/bc7.h"

using ultra_build::bc7_decode_block;
using ultra_build::bc7_encode_block;

namespace VAVODO_TEST_FILE {

// Interpolation weights of 2-, 3- and 4-bit indices.
constexpr int kW2[4] = {0, 21, 43, 64};
constexpr int kW3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
// The weights are out of 64, and each table is symmetric: a weight and its mirror add up to 64,
// such as 30 and 34 here. Swapping the endpoints and mirroring the index therefore keeps the
// colour.
constexpr int kW4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Moves the value to the top of the byte and fills the gap with its own high bits, so that the
// full range is reached: with 5 bits, 31 becomes 248 | 7 = 255 and 20 becomes 160 | 5 = 165. One
// copy fills the gap only from 4 bits up; 8 bits come back unchanged.
int ex(int v, int bits) {  // n-bit value to 8 bits
    v <<= 8 - bits;
    return v | (v >> bits);
}
// The 32 rounds to nearest before the division by 64. Weight 0 gives exactly a and weight 64
// exactly b.
int lerp(int a, int b, int w) { return ((64 - w) * a + w * b + 32) >> 6; }

// Least significant bit first, as the format stores fields.
struct Bits {
    // Has to start as zeros, since put() only ever sets bits.
    uint8_t b[16] = {};
    int pos = 0;
    // Appends the low n bits of v at pos, so the calls must follow the order of the fields in the
    // block, and together they may not exceed the 128 bits of b. For example, put(8, 4) appends 0,
    // 0, 0, 1.
    void put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i, ++pos)
            if (v >> i & 1) b[pos / 8] |= uint8_t(1u << (pos % 8));
    }
};

struct Px {
    int r, g, b, a;
};

void expect_pixels(const Bits& w, const Px (&want)[16]) {
    // The fields of a mode fill the block exactly, so a wrong width or a forgotten field in a test
    // stops here, before the decoder is judged.
    ASSERT_EQ(w.pos, 128);
    uint8_t out[64];
    bc7_decode_block(w.b, out);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i * 4 + 0], want[i].r) << "pixel " << i;
        EXPECT_EQ(out[i * 4 + 1], want[i].g) << "pixel " << i;
        EXPECT_EQ(out[i * 4 + 2], want[i].b) << "pixel " << i;
        EXPECT_EQ(out[i * 4 + 3], want[i].a) << "pixel " << i;
    }
}

// Indices the tests store: anchors get the largest value without the top bit,
// the others a spread that includes top-bit values.
int pick_index(int i, int bits, bool anchor) {
    // An anchor's top bit is implied to be 0 and is not stored, so its index must stay below half
    // the range: 3 for 3-bit indices. The other pixels step by 5, which is odd and thus runs
    // through every value.
    const int top = 1 << bits;
    return anchor ? top / 2 - 1 : (i * 5 + 3) % top;
}

// The fields add up as 1 mode bit, 4 partition bits, 18 endpoint values of 4 bits, 6 p-bits and 45
// index bits, which makes 128.
TEST(Bc7Decode, Mode0ThreeSubsetsUniquePBits) {
    // Partition 8: rows 0-1 subset 0, row 2 subset 1, row 3 subset 2; anchors 0, 8, 15.
    const int sub[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2};
    const bool anchor[16] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    int ep[3][2][3];
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 3; ++c) ep[s][k][c] = (s * 5 + k * 9 + c * 3 + 1) & 15;
    const int p[3][2] = {{1, 0}, {0, 1}, {1, 1}};
    Bits w;
    w.put(1, 1);  // mode 0
    w.put(8, 4);
    // Endpoints are stored channel by channel: all reds of all subsets first, then the greens,
    // then the blues. The p-bits follow after the last channel.
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < 2; ++k) w.put(ep[s][k][c], 4);
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 2; ++k) w.put(p[s][k], 1);
    Px want[16];
    for (int i = 0; i < 16; ++i) {
        const int idx = pick_index(i, 3, anchor[i]);
        w.put(idx, anchor[i] ? 2 : 3);
        const int s = sub[i];
        int v[3];
        // The p-bit becomes the lowest bit of a 5-bit endpoint. For red in pixel 0, 1 with p-bit 1
        // is 3, which expands to 24, and 10 with p-bit 0 is 20, which expands to 165. Index 3 has
        // weight 27, so the result is (37 * 24 + 27 * 165 + 32) >> 6 = 83.
        for (int c = 0; c < 3; ++c)
            v[c] = lerp(ex(ep[s][0][c] << 1 | p[s][0], 5), ex(ep[s][1][c] << 1 | p[s][1], 5), kW3[idx]);
        want[i] = {v[0], v[1], v[2], 255};
    }
    expect_pixels(w, want);
}

// Here both endpoints of a subset share one p-bit, so there are two and not four: 2 + 6 + 72 + 2 +
// 46 = 128 bits.
TEST(Bc7Decode, Mode1TwoSubsetsSharedPBits) {
    // Partition 13: rows 2-3 are subset 1, its anchor is pixel 15.
    const int ep[2][2][3] = {{{0, 10, 63}, {63, 20, 5}}, {{31, 32, 33}, {1, 2, 60}}};
    const int p[2] = {1, 0};
    Bits w;
    // A mode is written as zeros followed by a one, lowest bit first: mode 1 is a 0 and then a 1.
    w.put(0b10, 2);
    w.put(13, 6);
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 2; ++k) w.put(ep[s][k][c], 6);
    w.put(p[0], 1);
    w.put(p[1], 1);
    Px want[16];
    for (int i = 0; i < 16; ++i) {
        const int s = i >= 8 ? 1 : 0;
        const bool anchor = i == 0 || i == 15;
        const int idx = pick_index(i, 3, anchor);
        w.put(idx, anchor ? 2 : 3);
        int v[3];
        // Six bits and the p-bit make seven. In subset 0, whose p-bit is 1, a stored 63 expands to
        // 255 but a stored 0 only to 2.
        for (int c = 0; c < 3; ++c)
            v[c] = lerp(ex(ep[s][0][c] << 1 | p[s], 7), ex(ep[s][1][c] << 1 | p[s], 7), kW3[idx]);
        want[i] = {v[0], v[1], v[2], 255};
    }
    expect_pixels(w, want);
}

// Three subsets leave room for 2-bit indices only: 3 + 6 + 90 + 29 = 128 bits. Each of the three
// anchors saves one index bit.
TEST(Bc7Decode, Mode2ThreeSubsetsNoPBits) {
    // Three-subset partition 17; anchors 0, 3 (subset 1) and 8 (subset 2).
    const int sub[16] = {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0};
    int ep[3][2][3];
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 3; ++c) ep[s][k][c] = (s * 11 + k * 17 + c * 7 + 3) & 31;
    Bits w;
    w.put(0b100, 3);
    w.put(17, 6);
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < 2; ++k) w.put(ep[s][k][c], 5);
    Px want[16];
    for (int i = 0; i < 16; ++i) {
        const bool anchor = i == 0 || i == 3 || i == 8;
        const int idx = pick_index(i, 2, anchor);
        w.put(idx, anchor ? 1 : 2);
        const int s = sub[i];
        int v[3];
        // Without p-bits the five stored bits are expanded as they are.
        for (int c = 0; c < 3; ++c) v[c] = lerp(ex(ep[s][0][c], 5), ex(ep[s][1][c], 5), kW2[idx]);
        want[i] = {v[0], v[1], v[2], 255};
    }
    expect_pixels(w, want);
}

// Every endpoint has a p-bit of its own, four in all: 4 + 6 + 84 + 4 + 30 = 128 bits.
TEST(Bc7Decode, Mode3TwoSubsetsUniquePBits) {
    // Two-subset partition 17 (pixels 1, 2, 3, 7 in subset 1); anchor 2.
    const int sub[16] = {0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    const int ep[2][2][3] = {{{0, 127, 64}, {127, 0, 1}}, {{5, 6, 7}, {100, 90, 80}}};
    const int p[2][2] = {{0, 1}, {1, 0}};
    Bits w;
    w.put(0b1000, 4);
    w.put(17, 6);
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 2; ++k) w.put(ep[s][k][c], 7);
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k) w.put(p[s][k], 1);
    Px want[16];
    for (int i = 0; i < 16; ++i) {
        const bool anchor = i == 0 || i == 2;
        const int idx = pick_index(i, 2, anchor);
        w.put(idx, anchor ? 1 : 2);
        const int s = sub[i];
        int v[3];
        // Seven bits and the p-bit already make a full byte, so the expansion changes nothing
        // here.
        for (int c = 0; c < 3; ++c)
            v[c] = lerp(ex(ep[s][0][c] << 1 | p[s][0], 8), ex(ep[s][1][c] << 1 | p[s][1], 8), kW2[idx]);
        want[i] = {v[0], v[1], v[2], 255};
    }
    expect_pixels(w, want);
}

TEST(Bc7Decode, Mode4RotationAndIndexSelector) {
    // Rotation 1 swaps red and alpha; selector 1 gives colour the 3-bit indices.
    const int col[2][3] = {{3, 30, 17}, {28, 1, 9}};
    const int alp[2] = {5, 60};
    Bits w;
    w.put(0b10000, 5);
    w.put(1, 2);  // rotation
    w.put(1, 1);  // index selector
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 2; ++k) w.put(col[k][c], 5);
    for (int k = 0; k < 2; ++k) w.put(alp[k], 6);
    // The block holds two index sets, the 2-bit one first. There is a single subset, so pixel 0 is
    // the anchor of both sets.
    int i2[16], i3[16];
    for (int i = 0; i < 16; ++i) {
        i2[i] = pick_index(i, 2, i == 0);
        w.put(i2[i], i == 0 ? 1 : 2);
    }
    for (int i = 0; i < 16; ++i) {
        // Stepping i by 3 makes this set differ from the other, so a decoder that mixes the two up
        // does not pass by chance.
        i3[i] = pick_index(i * 3, 3, i == 0);
        w.put(i3[i], i == 0 ? 2 : 3);
    }
    Px want[16];
    for (int i = 0; i < 16; ++i) {
        int v[4];
        for (int c = 0; c < 3; ++c) v[c] = lerp(ex(col[0][c], 5), ex(col[1][c], 5), kW3[i3[i]]);
        v[3] = lerp(ex(alp[0], 6), ex(alp[1], 6), kW2[i2[i]]);
        // Rotation is undone after interpolation: the separately coded channel lands in red, and
        // the first colour channel becomes alpha.
        want[i] = {v[3], v[1], v[2], v[0]};
    }
    expect_pixels(w, want);
}

// The same layout with the selector off: colour takes the 2-bit set and alpha the 3-bit set, while
// the order in which they are stored stays the same.
TEST(Bc7Decode, Mode4WithoutSelectorUsesThreeBitAlpha) {
    const int col[2][3] = {{31, 0, 12}, {0, 31, 20}};
    const int alp[2] = {63, 0};
    Bits w;
    w.put(0b10000, 5);
    w.put(0, 2);
    w.put(0, 1);
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 2; ++k) w.put(col[k][c], 5);
    for (int k = 0; k < 2; ++k) w.put(alp[k], 6);
    int i2[16], i3[16];
    for (int i = 0; i < 16; ++i) w.put(i2[i] = pick_index(i, 2, i == 0), i == 0 ? 1 : 2);
    for (int i = 0; i < 16; ++i) w.put(i3[i] = pick_index(i + 1, 3, i == 0), i == 0 ? 2 : 3);
    Px want[16];
    for (int i = 0; i < 16; ++i) {
        int v[3];
        for (int c = 0; c < 3; ++c) v[c] = lerp(ex(col[0][c], 5), ex(col[1][c], 5), kW2[i2[i]]);
        want[i] = {v[0], v[1], v[2], lerp(ex(alp[0], 6), ex(alp[1], 6), kW3[i3[i]])};
    }
    expect_pixels(w, want);
}

// Both index sets have 2 bits, and the partition is absent: 6 + 2 + 42 + 16 + 31 + 31 = 128 bits.
TEST(Bc7Decode, Mode5RotationAndFullAlpha) {
    // Rotation 2 swaps green and alpha; alpha endpoints are 8 bits.
    const int col[2][3] = {{1, 127, 64}, {126, 0, 65}};
    const int alp[2] = {17, 240};
    Bits w;
    w.put(0b100000, 6);
    w.put(2, 2);
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 2; ++k) w.put(col[k][c], 7);
    for (int k = 0; k < 2; ++k) w.put(alp[k], 8);
    int ci[16], ai[16];
    for (int i = 0; i < 16; ++i) w.put(ci[i] = pick_index(i, 2, i == 0), i == 0 ? 1 : 2);
    // The shift by 2 gives alpha indices that differ from the colour ones in the same pixel.
    for (int i = 0; i < 16; ++i) w.put(ai[i] = pick_index(i + 2, 2, i == 0), i == 0 ? 1 : 2);
    Px want[16];
    for (int i = 0; i < 16; ++i) {
        int v[4];
        for (int c = 0; c < 3; ++c) v[c] = lerp(ex(col[0][c], 7), ex(col[1][c], 7), kW2[ci[i]]);
        // Eight stored bits need no expansion, unlike the 7-bit colours above.
        v[3] = lerp(alp[0], alp[1], kW2[ai[i]]);
        want[i] = {v[0], v[3], v[2], v[1]};
    }
    expect_pixels(w, want);
}

// One subset with alpha treated like the colours: 7 + 56 + 2 + 63 = 128 bits. Each endpoint has
// one p-bit, shared by its four channels.
TEST(Bc7Decode, Mode6FourBitIndicesAndPBits) {
    const int ep[2][4] = {{10, 127, 64, 127}, {100, 0, 65, 3}};
    const int p[2] = {1, 0};
    Bits w;
    w.put(0b1000000, 7);
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 2; ++k) w.put(ep[k][c], 7);
    w.put(p[0], 1);
    w.put(p[1], 1);
    Px want[16];
    for (int i = 0; i < 16; ++i) {
        const int idx = pick_index(i, 4, i == 0);
        w.put(idx, i == 0 ? 3 : 4);
        int v[4];
        // Seven bits and the p-bit fill the byte, so the endpoints are used without expansion.
        for (int c = 0; c < 4; ++c) v[c] = lerp(ep[0][c] << 1 | p[0], ep[1][c] << 1 | p[1], kW4[idx]);
        want[i] = {v[0], v[1], v[2], v[3]};
    }
    // Endpoint 0 red is (10 << 1 | 1) = 21; pixel 0 takes it (index 7 of 16
    // is weight 30): (34 * 21 + 30 * 200 + 32) >> 6 = 105.
    EXPECT_EQ(want[0].r, 105);
    expect_pixels(w, want);
}

// Two subsets that carry alpha too: 8 + 6 + 80 + 4 + 30 = 128 bits.
TEST(Bc7Decode, Mode7TwoSubsetsWithAlpha) {
    // Two-subset partition 0: columns 2-3 are subset 1, anchor 15.
    int ep[2][2][4];
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 4; ++c) ep[s][k][c] = (s * 13 + k * 7 + c * 5 + 2) & 31;
    const int p[2][2] = {{1, 1}, {0, 1}};
    Bits w;
    w.put(0b10000000, 8);
    w.put(0, 6);
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 2; ++k) w.put(ep[s][k][c], 5);
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k) w.put(p[s][k], 1);
    Px want[16];
    for (int i = 0; i < 16; ++i) {
        // The low two bits of i are the column, because pixels are numbered row by row.
        const int s = (i & 3) >= 2 ? 1 : 0;
        const bool anchor = i == 0 || i == 15;
        const int idx = pick_index(i, 2, anchor);
        w.put(idx, anchor ? 1 : 2);
        int v[4];
        // Five bits and the endpoint's own p-bit make six, expanded the same way for alpha as for
        // the colours.
        for (int c = 0; c < 4; ++c)
            v[c] = lerp(ex(ep[s][0][c] << 1 | p[s][0], 6), ex(ep[s][1][c] << 1 | p[s][1], 6), kW2[idx]);
        want[i] = {v[0], v[1], v[2], v[3]};
    }
    expect_pixels(w, want);
}

TEST(Bc7Decode, ReservedModeGivesTransparentBlack) {
    uint8_t block[16];
    std::memset(block, 0xFF, sizeof block);
    block[0] = 0;  // no mode bit among the first eight
    uint8_t out[64];
    // Filled with a value other than 0, so the zeros checked below must have been written by the
    // decoder.
    std::memset(out, 0x55, sizeof out);
    bc7_decode_block(block, out);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], 0) << i;
}

// --- Encoder -----------------------------------------------------------------

std::vector<uint8_t> round_trip(const uint8_t* in) {
    uint8_t block[16];
    // The input is 64 bytes, RGBA for each of the 16 pixels. The encoder is judged through the
    // decoder, which the tests above check against blocks built by hand.
    bc7_encode_block(in, block);
    std::vector<uint8_t> out(64);
    bc7_decode_block(block, out.data());
    return out;
}

TEST(Bc7Encode, OneColourBlocksComeBackExactly) {
    const uint8_t colours[][4] = {
        {0, 0, 0, 0},     {255, 255, 255, 255}, {1, 2, 3, 4},     {254, 1, 128, 1},   {127, 128, 129, 254},
        {0, 0, 0, 255},   {255, 0, 255, 0},     {3, 252, 77, 1},  {128, 127, 126, 255}, {200, 100, 50, 128},
    };
    for (const auto& c : colours) {
        uint8_t in[64];
        for (int i = 0; i < 16; ++i) std::memcpy(in + 4 * i, c, 4);
        const auto out = round_trip(in);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(out[i], in[i]) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << "," << int(c[3]);
    }
    // Every value in every channel.
    for (int v = 0; v < 256; ++v) {
        uint8_t in[64];
        // The casts wrap modulo 256. As 7 and 13 are odd, blue and alpha also take each value
        // once: v = 100 gives 100, 155, 188, 21.
        for (int i = 0; i < 16; ++i) {
            in[4 * i + 0] = uint8_t(v);
            in[4 * i + 1] = uint8_t(255 - v);
            in[4 * i + 2] = uint8_t(v * 7);
            in[4 * i + 3] = uint8_t(v * 13 + 1);
        }
        const auto out = round_trip(in);
        ASSERT_EQ(0, std::memcmp(out.data(), in, 64)) << v;
    }
}

// Seeded generator (xorshift) so the corpus is the same everywhere.
struct Rng {
    // Must not start as 0, because xorshift would then return 0 for good.
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

// Smooth noise: bilinear interpolation of a coarse random grid.
struct Noise {
    int cells;
    std::vector<float> grid;
    // A grid of n + 2 points a side, since at() also reads the point after the cell: a coordinate
    // of 1 lands on point n and looks at n + 1.
    Noise(uint32_t seed, int n) : cells(n), grid(size_t(n + 2) * (n + 2)) {
        Rng r{seed};
        for (auto& g : grid) g = float(r.next() % 256);
    }
    // Splits the scaled position into a grid cell and the fraction within it: 10/64 over 8 cells
    // is 1.25, so point 1 counts for 0.75 and point 2 for 0.25. The result stays within the 0 to
    // 255 of the grid.
    float at(float x, float y) const {  // x, y in 0..1
        const float gx = x * float(cells), gy = y * float(cells);
        const int ix = int(gx), iy = int(gy);
        const float fx = gx - float(ix), fy = gy - float(iy);
        auto g = [&](int a, int b) { return grid[size_t(b) * (cells + 2) + a]; };
        return (g(ix, iy) * (1 - fx) + g(ix + 1, iy) * fx) * (1 - fy) +
               (g(ix, iy + 1) * (1 - fx) + g(ix + 1, iy + 1) * fx) * fy;
    }
};

// Must be a multiple of 4, because the pictures are cut into whole blocks: 16 by 16 of them.
constexpr int kSide = 64;

// Builds one RGBA picture from its kind alone, so each run sees the same pixels. The kinds 0 to 4
// are the row numbers of the quality table; 3 has no label of its own and falls to the default.
std::vector<uint8_t> corpus_picture(int kind) {
    std::vector<uint8_t> p(size_t(kSide) * kSide * 4);
    // The kind is part of every seed, so pictures that use noise do not share their grids.
    const Noise n1(11 + kind, 8), n2(23 + kind, 5), n3(37 + kind, 12), n4(51 + kind, 6);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float u = float(x) / kSide, v = float(y) / kSide;
            uint8_t* q = p.data() + (size_t(y) * kSide + x) * 4;
            float c[4];
            switch (kind) {
                case 0:  // gradients
                    c[0] = 255 * u, c[1] = 255 * v, c[2] = 127 * (u + v), c[3] = 255;
                    break;
                case 1:  // hard alpha edges over smooth colour
                    c[0] = n1.at(u, v), c[1] = n2.at(u, v), c[2] = n3.at(u, v);
                    // The threshold turns smooth noise into a mask, so a block on the border holds
                    // alpha 0 and 255 with nothing in between.
                    c[3] = n4.at(u, v) > 128 ? 255 : 0;
                    break;
                case 2:  // smooth noise in all four channels
                    c[0] = n1.at(u, v), c[1] = n2.at(u, v), c[2] = n3.at(u, v), c[3] = n4.at(u, v);
                    break;
                case 4:  // gentle gradients: a few steps per block
                    // Red gains 255 / 8 over the picture's 16 blocks, about 2 levels per block, so
                    // rounding errors weigh heavily.
                    c[0] = 255 * u / 8 + 40, c[1] = 255 * v / 8 + 90, c[2] = 255 * (u + v) / 16 + 7, c[3] = 255;
                    break;
                default:  // opaque noise with sharp tile edges
                    // The tiles are 8 pixels wide, so their edges fall on block borders and green
                    // is constant within a block; only red and blue vary there.
                    c[0] = n3.at(u, v), c[1] = ((x / 8 + y / 8) & 1) ? 230 : 40, c[2] = n1.at(u, v) * 0.5f, c[3] = 255;
                    break;
            }
            // Clamped first, because converting a float outside the byte's range is undefined. The
            // fraction is cut off, not rounded.
            for (int k = 0; k < 4; ++k) q[k] = uint8_t(std::clamp(c[k], 0.0f, 255.0f));
        }
    return p;
}

struct Quality {
    double psnr_rgb;
    int max_alpha_err;
};

// Cuts the picture into blocks, sends each through round_trip() and gathers two figures: the mean
// squared error over the three colours, and the single worst alpha error, which an average would
// hide.
Quality measure(const std::vector<uint8_t>& pic) {
    double se = 0;
    int max_a = 0;
    for (int by = 0; by < kSide / 4; ++by)
        for (int bx = 0; bx < kSide / 4; ++bx) {
            uint8_t in[64];
            // Copies row l of the block, four pixels of 4 bytes. For by = 2, bx = 1, l = 3 it
            // starts at pixel 11 * 64 + 4 = 708, byte 2832.
            for (int l = 0; l < 4; ++l) std::memcpy(in + l * 16, pic.data() + ((size_t(by) * 4 + l) * kSide + bx * 4) * 4, 16);
            const auto out = round_trip(in);
            for (int i = 0; i < 16; ++i) {
                for (int c = 0; c < 3; ++c) {
                    const int d = int(in[i * 4 + c]) - out[i * 4 + c];
                    se += d * d;
                }
                max_a = std::max(max_a, std::abs(int(in[i * 4 + 3]) - out[i * 4 + 3]));
            }
        }
    const double mse = se / (double(kSide) * kSide * 3);
    // A perfect copy has no error and the ratio would be infinite, so 99 stands for it. A mean
    // squared error of 1 comes out as 48.13 dB.
    return {mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0, max_a};
}

TEST(Bc7Encode, QualityFloorOnSyntheticCorpus) {
    struct Case {
        const char* name;
        double min_psnr;
        int max_alpha;
    };
    // First measurement minus a small margin.
    const Case cases[] = {
        {"gradients", 44.5, 0},         // measured 45.57, 0
        {"hard alpha edges", 34.0, 8},  // measured 34.65, 4
        {"smooth noise", 33.8, 28},     // measured 34.47, 20
        {"opaque tiles", 40.3, 0},      // measured 41.28, 0
        {"gentle gradients", 53.0, 0},  // measured 53.31, 0 (52.47 without the mode 6 polish)
    };
    // k picks both the picture and its limits, so the rows above must stay in the order of the
    // kinds.
    for (int k = 0; k < 5; ++k) {
        const Quality q = measure(corpus_picture(k));
        printf("%s: PSNR %.2f, max alpha error %d\n", cases[k].name, q.psnr_rgb, q.max_alpha_err);
        EXPECT_GE(q.psnr_rgb, cases[k].min_psnr) << cases[k].name;
        EXPECT_LE(q.max_alpha_err, cases[k].max_alpha) << cases[k].name;
    }
}

TEST(Bc7Encode, OpaqueBlocksStayOpaque) {
    // The three kinds whose alpha is 255 in every pixel. Unlike the quality test, this one names
    // the block that fails.
    for (const int k : {0, 3, 4}) {
        const auto pic = corpus_picture(k);
        for (int b = 0; b < kSide * kSide / 16; ++b) {
            const int bx = b % (kSide / 4), by = b / (kSide / 4);
            uint8_t in[64];
            for (int l = 0; l < 4; ++l) std::memcpy(in + l * 16, pic.data() + ((size_t(by) * 4 + l) * kSide + bx * 4) * 4, 16);
            const auto out = round_trip(in);
            for (int i = 0; i < 16; ++i) ASSERT_EQ(out[i * 4 + 3], 255) << "block " << b;
        }
    }
}

TEST(Bc7Encode, TwoColourBlocksStayClose) {
    // Two flat colours split along a partition-friendly line: any reasonable
    // mode choice reproduces them nearly exactly.
    const uint8_t a[4] = {200, 30, 90, 255}, b[4] = {10, 220, 140, 255};
    for (int split = 1; split < 4; ++split) {
        uint8_t in[64];
        // i % 4 is the column, so split is the number of columns on the left that take colour a.
        for (int i = 0; i < 16; ++i) std::memcpy(in + 4 * i, (i % 4) < split ? a : b, 4);
        const auto out = round_trip(in);
        for (int i = 0; i < 64; ++i) EXPECT_NEAR(out[i], in[i], 2) << "split " << split << " byte " << i;
    }
}

// Subset numbers of the pixels of a few partitions (pixel 0 first).
struct PartitionCase {
    const char* name;
    int subsets[16];
};

// Builds a block whose subsets each hold two colours of their own, in turn:
// every subset is a line, but no two subsets share one, so only the right
// partition reproduces it.
void partition_block(const PartitionCase& c, const uint8_t (*colours)[2][4], uint8_t* in) {
    // Counts the pixels met so far in each subset; its parity picks the colour, so a subset starts
    // with its first colour and alternates from there, wherever its pixels lie.
    int seen[3] = {};
    for (int i = 0; i < 16; ++i) {
        const int s = c.subsets[i];
        std::memcpy(in + 4 * i, colours[s][seen[s]++ % 2], 4);
    }
}

// Looks at all 64 bytes, alpha included, so one bad channel in one pixel is enough to exceed a
// limit.
int max_error(const uint8_t* in, const std::vector<uint8_t>& out) {
    int worst = 0;
    for (int i = 0; i < 64; ++i) worst = std::max(worst, std::abs(int(in[i]) - out[i]));
    return worst;
}

TEST(Bc7Encode, ThreeSubsetBlocksFindTheirPartition) {
    // Opaque: two three-subset modes with five-bit endpoints are what fits.
    const uint8_t colours[3][2][4] = {
        {{200, 30, 90, 255}, {160, 70, 40, 255}},
        {{10, 220, 140, 255}, {60, 250, 100, 255}},
        {{120, 20, 240, 255}, {90, 140, 200, 255}},
    };
    const PartitionCase cases[] = {
        {"rows 0-1, row 2, row 3", {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}},
        {"columns 0-1, 2, 3", {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2}},
        {"stripes", {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0}},
        {"last partition", {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0}},
    };
    for (const auto& c : cases) {
        uint8_t in[64];
        partition_block(c, colours, in);
        // Neighbouring 5-bit endpoint values are about 8 levels apart, so rounding alone can miss
        // by 4. The limit of 5 leaves little room beyond that.
        EXPECT_LE(max_error(in, round_trip(in)), 5) << c.name;
    }
}

// Alpha varies inside each subset here. In BC7 only mode 7 combines several subsets with stored
// alpha, so these blocks need its partition search.
TEST(Bc7Encode, TwoSubsetBlocksWithAlphaFindTheirPartition) {
    const uint8_t colours[2][2][4] = {
        {{200, 30, 90, 40}, {150, 80, 60, 200}},
        {{10, 220, 140, 250}, {60, 180, 230, 90}},
    };
    const PartitionCase cases[] = {
        {"left half", {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}},
        {"top half", {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"checks", {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0}},
        {"corner", {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        uint8_t in[64];
        partition_block(c, colours, in);
        EXPECT_LE(max_error(in, round_trip(in)), 5) << c.name;
    }
}

TEST(Bc7Encode, SameInputSameBytes) {
    const auto pic = corpus_picture(2);
    uint8_t b1[16], b2[16];
    // Takes the first 64 bytes of the picture, which are sixteen pixels of its top row and not a 4
    // by 4 square. That is enough here, as only the equality of the two results matters.
    bc7_encode_block(pic.data(), b1);
    bc7_encode_block(pic.data(), b2);
    EXPECT_EQ(0, std::memcmp(b1, b2, 16));
}

}  // namespace
