/*
 * Checks the 1024-byte signature, a 16 x 16 grid of mean RGBA colours, for the three ways it is
 * made. img_sig works on a picture as it stands, src_sig first shrinks a source picture through a
 * chain of levels, and dds_sig picks a stored mip level from a BC7 file. The last two should
 * settle on the same level size, so that a source and the DDS made from it can be compared.
 * Pictures come from solid, noise and make_dds, all of which give the same data on each run.
 */
#include "ultra_build/signatures.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ultra_build/picture_ops.h"

namespace ub = ultra_build;

namespace VAVODO_TEST_FILE {

using Sig = std::array<uint8_t, 1024>;
using Px = std::array<uint8_t, 4>;

// The product is taken in 64 bits so it cannot wrap. A zero side leaves the pixel list empty but
// keeps the sizes, which the empty-picture test relies on.
ub::Img solid(uint32_t w, uint32_t h, Px p) {
    ub::Img img;
    img.width = w;
    img.height = h;
    for (uint64_t i = 0; i < uint64_t(w) * h; ++i) img.rgba.insert(img.rgba.end(), p.begin(), p.end());
    return img;
}

ub::Img noise(uint32_t w, uint32_t h, uint32_t seed) {
    ub::Img img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t(w) * h * 4);
    for (uint8_t& b : img.rgba) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same picture on any
        // platform. The top byte is used because the low bits of such a generator repeat after
        // short periods.
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return img;
}

// Row i, column j; one row of 16 cells takes 64 bytes.
Px cell(const Sig& s, int i, int j) {
    const uint8_t* p = s.data() + 64 * i + 4 * j;
    return {p[0], p[1], p[2], p[3]};
}

std::array<uint8_t, 16> solid_block(Px c) {
    return vavodo_test::bc7_solid_block(c);
}

void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}

// A BC7 DX10 DDS file whose level k is filled with colour(k).
std::vector<uint8_t> make_dds(uint32_t w, uint32_t h, uint32_t levels, uint32_t format, Px (*colour)(uint32_t)) {
    std::vector<uint8_t> f(148, 0);
    std::memcpy(f.data(), "DDS ", 4);
    put32(f, 4, 124);
    put32(f, 8, 0x000A1007);
    put32(f, 12, h);
    put32(f, 16, w);
    put32(f, 28, levels);
    put32(f, 76, 32);
    put32(f, 80, 4);
    std::memcpy(f.data() + 84, "DX10", 4);
    put32(f, 108, 0x00401008);
    put32(f, 128, format);
    put32(f, 132, 3);
    put32(f, 140, 1);
    // The caller sets the number of levels, so a file can hold a shorter chain than its size
    // allows. Sides are clamped to 1 for levels past the point where one side runs out.
    for (uint32_t k = 0, lw = w, lh = h; k < levels; ++k) {
        const auto blk = solid_block(colour(k));
        const uint64_t blocks = uint64_t((lw + 3) / 4) * ((lh + 3) / 4);
        for (uint64_t i = 0; i < blocks; ++i) f.insert(f.end(), blk.begin(), blk.end());
        lw = std::max(1u, lw / 2);
        lh = std::max(1u, lh / 2);
    }
    return f;
}

// Each level gets its own colour, so a signature reveals which level was read. Red is the first
// channel to run out of room: it reaches 250 at level 12 and would wrap at 13.
Px level_colour(uint32_t k) { return {uint8_t(20 * k + 10), uint8_t(200 - 10 * k), uint8_t(2 * k), 254}; }

TEST(ImgSig, EightByEightFillsTwoByTwoCellBlocks) {
    const ub::Img img = noise(8, 8, 42);
    Sig s;
    // Filled with a marker so that a cell left unwritten shows up.
    s.fill(0xAA);
    ub::img_sig(img, s.data());
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            // Eight pixels spread over sixteen cells, so each pixel serves two cells per
            // direction: cell (5, 9) reads row 2, column 4, at byte (2 * 8 + 4) * 4 = 80.
            const size_t p = (size_t(i / 2) * 8 + j / 2) * 4;
            EXPECT_EQ(cell(s, i, j), (Px{img.rgba[p], img.rgba[p + 1], img.rgba[p + 2], img.rgba[p + 3]})) << i << "," << j;
        }
}

TEST(ImgSig, MeansRoundTiesToEven) {
    // 32 x 16: every cell averages two horizontally neighbouring pixels.
    struct Case {
        // Ties go to the even neighbour: 2 and 3 average 2.5 and give 2, while 3 and 4 average 3.5
        // and give 4.
        uint8_t a, b, want;
    } cases[] = {{2, 3, 2}, {3, 4, 4}, {0, 1, 0}, {1, 2, 2}, {254, 255, 254}, {10, 10, 10}, {0, 3, 2}};
    for (const Case& c : cases) {
        ub::Img img = solid(32, 16, {0, 0, 0, 0});
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                std::fill_n(img.rgba.begin() + (size_t(y) * 32 + x) * 4, 4, x % 2 ? c.b : c.a);
        Sig s{};
        ub::img_sig(img, s.data());
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) ASSERT_EQ(cell(s, i, j), (Px{c.want, c.want, c.want, c.want})) << int(c.a);
    }
}

TEST(ImgSig, OnePixelFillsEveryCellAndEmptyGivesZeros) {
    Sig s;
    s.fill(0xAA);
    ub::img_sig(solid(1, 1, {1, 2, 3, 4}), s.data());
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) EXPECT_EQ(cell(s, i, j), (Px{1, 2, 3, 4}));

    s.fill(0xAA);
    // An empty picture must overwrite the buffer with zeros rather than leave the old bytes in it.
    ub::img_sig(solid(0, 5, {1, 2, 3, 4}), s.data());
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](uint8_t b) { return b == 0; }));
}

TEST(ImgSig, UnevenSizesClampToThePicture) {
    // 20 x 3: column spans 0-1,1-2,2-3,3-5,... and rows repeat; no cell reads past the edge.
    const ub::Img img = noise(20, 3, 7);
    Sig s{};
    ub::img_sig(img, s.data());
    // Cell (15, 15) covers columns 18..19 of row 2.
    const size_t p0 = (2 * 20 + 18) * 4, p1 = (2 * 20 + 19) * 4;
    for (int c = 0; c < 4; ++c) {
        const double mean = (img.rgba[p0 + c] + img.rgba[p1 + c]) / 2.0;
        // Half a step of tolerance accepts either way of rounding a tie, so this test is only
        // about which pixels are covered.
        EXPECT_NEAR(cell(s, 15, 15)[c], mean, 0.5);
    }
}

TEST(SrcSig, FollowsTheWritersLevelChain) {
    // Sides are first rounded up to a multiple of 4, then halved as long as both stay at 64 or
    // more: 127 x 200 becomes 128 x 200, then 64 x 100. An empty chain means the picture is used
    // directly, as with 64 x 4096, whose next level would be 32 wide.
    struct Case {
        uint32_t w, h;
        std::vector<std::pair<uint32_t, uint32_t>> chain;
    } cases[] = {
        {1000, 500, {{500, 250}, {250, 125}}},
        {5, 3, {{8, 4}}},
        {128, 128, {{64, 64}}},
        {127, 200, {{128, 200}, {64, 100}}},
        {64, 4096, {}},
        {1, 1, {{4, 4}}},
    };
    for (const Case& c : cases) {
        const ub::Img src = noise(c.w, c.h, c.w * 31 + c.h);
        ub::Img want = src;
        // Every step is resized from the previous one. Jumping straight to the last size would
        // round once instead of several times and could give other bytes.
        for (auto [w, h] : c.chain) want = ub::box_resize(want, w, h);
        Sig expected{}, got{};
        ub::img_sig(want, expected.data());
        ub::src_sig(src, got.data());
        EXPECT_EQ(got, expected) << c.w << "x" << c.h;
    }
}

TEST(DdsSig, ChoosesTheDeepestLevelOfAtLeast64) {
    struct Case {
        // Both sides of the chosen level must be at least 64: 1024 x 512 stops at level 3 because
        // level 4 would be 64 x 32. A picture already smaller than that, such as 32 x 32, uses
        // level 0.
        uint32_t w, h, levels, want_level;
    } cases[] = {
        {1024, 512, 11, 3},  // 128 x 64
        {32, 32, 6, 0},
        {64, 64, 7, 0},
        {256, 256, 1, 0},    // only level 0 in the file
        {256, 256, 0, 0},    // a mip count of 0 means one level
        {512, 128, 10, 1},   // 256 x 64
    };
    for (const Case& c : cases) {
        // A count of 0 still needs one level of data in the file, so the file is built with at
        // least one and the header is patched afterwards.
        const std::vector<uint8_t> file = make_dds(c.w, c.h, std::max(1u, c.levels), 98, level_colour);
        std::vector<uint8_t> patched = file;
        put32(patched, 28, c.levels);
        ub::Dds d;
        d.offset = 148;
        Sig s;
        s.fill(0xAA);
        ASSERT_TRUE(ub::dds_sig(patched, d, s.data())) << c.w << "x" << c.h;
        EXPECT_EQ(d.width, c.w);
        EXPECT_EQ(d.height, c.h);
        EXPECT_EQ(d.levels, std::max(1u, c.levels));
        const Px want = level_colour(c.want_level);
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) ASSERT_EQ(cell(s, i, j), want) << c.w << "x" << c.h << " cell " << i << "," << j;
    }
}

TEST(DdsSig, SrgbIsAcceptedAndMatchesSrcSigSize) {
    // 1000 x 500 -> the level src_sig stops at (250 x 125) is level 2.
    const std::vector<uint8_t> file = make_dds(1000, 500, 10, 99, level_colour);
    ub::Dds d;
    Sig s{};
    ASSERT_TRUE(ub::dds_sig(file, d, s.data()));
    // Level 2 holds {50, 180, 4, 254}, and those bytes must come back unchanged, so the sRGB
    // format causes no colour conversion.
    EXPECT_EQ(cell(s, 7, 7), level_colour(2));
}

TEST(DdsSig, RejectsBadFilesAndLeavesOutputsAlone) {
    const std::vector<uint8_t> good = make_dds(16, 16, 1, 98, level_colour);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"format 71 (BC1)", good},
        {"width 16385", good},
        {"height 0", good},
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 147)},
        {"no DX10", good},
        {"wrong magic", good},
        {"cut inside level 0", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"empty", {}},
    };
    // The patches go by position in cases, so inserting or reordering a row means updating these
    // indexes.
    put32(cases[0].file, 128, 71);
    put32(cases[1].file, 16, 16385);
    put32(cases[2].file, 12, 0);
    std::memcpy(cases[4].file.data() + 84, "DXT5", 4);
    cases[5].file[3] = 'X';
    for (Case& c : cases) {
        ub::Dds d;
        // Recognisable starting values, here and in s, so that any write by a rejected call is
        // noticed.
        d.width = 7;
        d.height = 9;
        d.levels = 3;
        Sig s;
        s.fill(0xAA);
        EXPECT_FALSE(ub::dds_sig(c.file, d, s.data())) << c.what;
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](uint8_t b) { return b == 0xAA; })) << c.what;
        // The file cut inside level 0 has a complete and valid header, so its sizes may already be
        // in d when the missing data is found. Its signature buffer must still be untouched.
        if (c.file.size() < 148 || std::string(c.what) != "cut inside level 0") {
            EXPECT_EQ(d.width, 7u) << c.what;
            EXPECT_EQ(d.height, 9u) << c.what;
            EXPECT_EQ(d.levels, 3u) << c.what;
        }
    }
    // Width 16384 itself is fine as far as the header goes (the data is missing here).
    std::vector<uint8_t> big = good;
    put32(big, 16, 16384);
    ub::Dds d;
    Sig s{};
    EXPECT_FALSE(ub::dds_sig(big, d, s.data()));
    // The call fails for lack of data, yet the width is already filled in. Callers must therefore
    // go by the return value and not by the fields of d.
    EXPECT_EQ(d.width, 16384u);
}

}  // namespace
