// BC7 DDS writer and level reader: header bytes, mip chains, thread-count
// independence, progress, file handling and reading levels back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "ultra_build/bc7.h"
#include "ultra_build/dds_writer.h"

namespace fs = std::filesystem;
using ultra_build::bc7_write;
using ultra_build::Dds;
using ultra_build::dds_level;
using ultra_build::EncodePool;
using ultra_build::Img;

namespace VAVODO_TEST_FILE {

// Joins four bytes, lowest first. The indexing is unchecked, so the caller needs at least at + 4
// bytes in the vector.
uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

// A file that cannot be opened gives an empty vector, so a missing output shows up in the size
// checks that follow a call.
std::vector<uint8_t> slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A scratch folder per test, of its own (another run may test at once).
class DdsWriter : public ::testing::Test {
protected:
    vavodo_test::TempDir scratch{"ub_dds"};
    // Members are initialised in declaration order, so scratch must stay declared above dir.
    fs::path dir = scratch.path();
};

Img solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Img img;
    img.width = w;
    img.height = h;
    // The product is taken in size_t, so large sides do not wrap in 32 bits before the buffer is
    // sized.
    img.rgba.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < img.rgba.size(); i += 4) img.rgba[i] = r, img.rgba[i + 1] = g, img.rgba[i + 2] = b, img.rgba[i + 3] = a;
    return img;
}

// 64 x 64 tiles of one colour each, so every box-filtered level down to 8 x 8
// tiles is flat inside each block and comes back exactly.
uint8_t tile_value(uint32_t tx, uint32_t ty, int c) { return uint8_t(tx * 37 + ty * 91 + c * 53); }

// tiles(1024, 512) holds 16 x 8 tiles. At level 3 a tile has shrunk from 64 to 8 pixels a side,
// which is still two whole blocks each way.
Img tiles(uint32_t w, uint32_t h) {
    Img img = solid(w, h, 0, 0, 0, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) img.rgba[(size_t(y) * w + x) * 4 + c] = tile_value(x / 64, y / 64, c);
    return img;
}

// The same size and seed give the same picture, so a test can encode it repeatedly and compare
// files byte for byte.
Img noise(uint32_t w, uint32_t h, uint32_t seed) {
    Img img = solid(w, h, 0, 0, 0, 0);
    for (size_t i = 0; i < img.rgba.size(); ++i) {
        // Unsigned overflow wraps by definition. The pixel byte comes from the top bits, because
        // the low bits of such a sequence repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        img.rgba[i] = uint8_t(seed >> 24);
    }
    return img;
}

TEST_F(DdsWriter, HeaderOf1024By512) {
    const fs::path out = dir / "big.dds";
    ASSERT_TRUE(bc7_write(out, tiles(1024, 512), 8, nullptr));
    const auto f = slurp(out);
    // The 11 levels take 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 2 + 1 + 1 + 1 blocks. From 8 x
    // 4 down a level cannot shrink below one block row. Blocks begin at 148, after 4 magic bytes,
    // 124 header bytes and 20 extension bytes.
    ASSERT_EQ(f.size(), 699236u);  // 148 + 16 x 43693 blocks
    EXPECT_EQ(0, std::memcmp(f.data(), "DDS ", 4));
    EXPECT_EQ(le32(f, 4), 124u);
    EXPECT_EQ(le32(f, 8), 0x000A1007u);
    // Height is stored before width, and the unequal sides would expose a swap.
    EXPECT_EQ(le32(f, 12), 512u);
    EXPECT_EQ(le32(f, 16), 1024u);
    // Counts the bytes of level 0 alone: 256 x 128 blocks of 16 bytes.
    EXPECT_EQ(le32(f, 20), 524288u);
    EXPECT_EQ(le32(f, 24), 0u);
    EXPECT_EQ(le32(f, 28), 11u);
    for (size_t at = 32; at < 76; at += 4) EXPECT_EQ(le32(f, at), 0u) << at;
    EXPECT_EQ(le32(f, 76), 32u);
    EXPECT_EQ(le32(f, 80), 4u);
    EXPECT_EQ(0, std::memcmp(f.data() + 84, "DX10", 4));
    for (size_t at = 88; at < 108; at += 4) EXPECT_EQ(le32(f, at), 0u) << at;
    EXPECT_EQ(le32(f, 108), 0x00401008u);
    for (size_t at = 112; at < 128; at += 4) EXPECT_EQ(le32(f, at), 0u) << at;
    EXPECT_EQ(le32(f, 128), 98u);
    EXPECT_EQ(le32(f, 132), 3u);
    EXPECT_EQ(le32(f, 136), 0u);
    EXPECT_EQ(le32(f, 140), 1u);
    EXPECT_EQ(le32(f, 144), 0u);

    // Level 3 is 128 x 64 and starts after 16 x (32768 + 8192 + 2048) bytes.
    Dds d;
    // Only size and level count are filled in here. The offset keeps its default.
    d.width = 1024;
    d.height = 512;
    d.levels = 11;
    Img lv;
    ASSERT_TRUE(dds_level(f, d, 3, lv));
    ASSERT_EQ(lv.width, 128u);
    ASSERT_EQ(lv.height, 64u);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 128; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(lv.rgba[(size_t(y) * 128 + x) * 4 + c], tile_value(x / 8, y / 8, c)) << x << "," << y;
    // The same blocks straight from the file.
    uint8_t px[64];
    // Level 3 starts 43008 blocks in, at byte 148 + 688128 = 688276. Decoding that block without
    // dds_level checks the level's position independently of the reader. px holds 16 RGBA pixels,
    // so px[3] is the first pixel's alpha, 3 x 53 = 159.
    ultra_build::bc7_decode_block(f.data() + 148 + 16 * (32768 + 8192 + 2048), px);
    EXPECT_EQ(px[0], tile_value(0, 0, 0));
    EXPECT_EQ(px[3], tile_value(0, 0, 3));
}

// The header carries the picture size rounded up to a multiple of 4, and the chain is halved from
// that rounded size, not from the picture's own. So 5 x 3 is stored as 8 x 4 and has four levels,
// where 5 x 3 itself would give three.
TEST_F(DdsWriter, LevelChains) {
    struct Case {
        uint32_t w, h;
        uint32_t hw, hh;  // header size
        uint32_t levels;
        uint64_t blocks;
        uint32_t linear;
    };
    // A level uses whole blocks: 6 x 2 needs two, 3 x 1 needs one. The last column is level 0 in
    // bytes, such as 3 blocks x 16 = 48 for 12 x 4.
    const Case cases[] = {
        {1, 1, 4, 4, 3, 3, 16},         // 4x4, 2x2, 1x1
        {4, 4, 4, 4, 3, 3, 16},
        {5, 3, 8, 4, 4, 2 + 1 + 1 + 1, 32},  // 8x4, 4x2, 2x1, 1x1
        {8, 8, 8, 8, 4, 4 + 1 + 1 + 1, 64},
        {12, 4, 12, 4, 4, 3 + 2 + 1 + 1, 48},  // 12x4, 6x2, 3x1, 1x1
    };
    for (const auto& c : cases) {
        // The cases share one file name, so from the second case on the writer also has to replace
        // an earlier file.
        const fs::path out = dir / "chain.dds";
        ASSERT_TRUE(bc7_write(out, noise(c.w, c.h, c.w * 100 + c.h), 2, nullptr)) << c.w << "x" << c.h;
        const auto f = slurp(out);
        EXPECT_EQ(f.size(), 148 + 16 * c.blocks) << c.w << "x" << c.h;
        EXPECT_EQ(le32(f, 12), c.hh);
        EXPECT_EQ(le32(f, 16), c.hw);
        EXPECT_EQ(le32(f, 20), c.linear);
        EXPECT_EQ(le32(f, 28), c.levels);
    }
}

TEST_F(DdsWriter, OnePixelFillsItsLevels) {
    const fs::path out = dir / "one.dds";
    // A thread count of 0 is accepted and still encodes the picture.
    ASSERT_TRUE(bc7_write(out, solid(1, 1, 9, 200, 77, 130), 0, nullptr));
    const auto f = slurp(out);
    // The lone pixel is stored as 4 x 4, 2 x 2 and 1 x 1, one 16-byte block per level.
    ASSERT_EQ(f.size(), 148u + 48u);
    Dds d;
    d.width = 4;
    d.height = 4;
    for (uint32_t level = 0; level < 3; ++level) {
        Img lv;
        ASSERT_TRUE(dds_level(f, d, level, lv));
        // A level reads back at its own size, 4, 2, then 1, although its block always holds 4 x 4
        // pixels. A flat colour is expected exactly, without tolerance.
        EXPECT_EQ(lv.width, 4u >> level);
        for (size_t i = 0; i < lv.rgba.size(); i += 4) {
            EXPECT_EQ(lv.rgba[i], 9);
            EXPECT_EQ(lv.rgba[i + 1], 200);
            EXPECT_EQ(lv.rgba[i + 2], 77);
            EXPECT_EQ(lv.rgba[i + 3], 130);
        }
    }
}

TEST_F(DdsWriter, SmallLevelsRepeatTheLastRowAndColumn) {
    // 4 x 4 picture of four flat 2 x 2 quadrants: level 1 is those four
    // colours, encoded in one block whose outer pixels repeat column 1 and row 1.
    const uint8_t q[4][4] = {{250, 0, 0, 255}, {0, 250, 0, 255}, {0, 0, 250, 255}, {250, 250, 250, 255}};
    Img img = solid(4, 4, 0, 0, 0, 0);
    // Halving both coordinates picks the quadrant: x = 0, y = 3 gives q[2], the blue one.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) std::memcpy(&img.rgba[(y * 4 + x) * 4], q[(y / 2) * 2 + x / 2], 4);
    const fs::path out = dir / "quad.dds";
    ASSERT_TRUE(bc7_write(out, img, 1, nullptr));
    const auto f = slurp(out);
    ASSERT_EQ(f.size(), 148u + 48u);
    uint8_t px[64];
    // Skips the single block of level 0. Decoding the raw block shows all 16 stored pixels, where
    // dds_level would return just the 2 x 2 level.
    ultra_build::bc7_decode_block(f.data() + 148 + 16, px);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Clamping to 1 models the repeated edge: x = 3, y = 0 reads q[1], the same as x = 1.
            const uint8_t* want = q[std::min(y, 1) * 2 + std::min(x, 1)];
            // Four different colours share one block, which the coding cannot hold exactly, hence
            // the tolerance of 6.
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(px[(y * 4 + x) * 4 + c], want[c], 6) << x << "," << y << " ch " << c;
        }
}

// Noise leaves few flat blocks, so a result that depended on how work is split would change the
// bytes. The file made with 0 threads is the reference.
TEST_F(DdsWriter, SameBytesForAnyThreadCount) {
    const Img img = noise(72, 40, 5);
    std::vector<uint8_t> first;
    for (const int threads : {0, 1, 2, 8}) {
        const fs::path out = dir / ("t" + std::to_string(threads) + ".dds");
        ASSERT_TRUE(bc7_write(out, img, threads, nullptr));
        const auto f = slurp(out);
        if (first.empty())
            first = f;
        else
            EXPECT_EQ(f, first) << threads << " threads";
    }
}

// One pool kept across pictures, as a pack build keeps it.
TEST_F(DdsWriter, OnePoolForManyPicturesGivesTheSameBytes) {
    // The sizes go from large to tiny to a strip one block wide and 31 block rows high, so state
    // left in the pool by one picture would spoil the next.
    const Img pictures[] = {noise(72, 40, 5), noise(8, 8, 6), noise(4, 124, 7)};
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        EncodePool pool(threads);
        for (size_t i = 0; i < 3; ++i) {
            const fs::path own = dir / ("own" + std::to_string(i) + ".dds");
            const fs::path pooled = dir / ("pooled" + std::to_string(i) + ".dds");
            ASSERT_TRUE(bc7_write(own, pictures[i], 1, nullptr));
            ASSERT_TRUE(bc7_write(pooled, pictures[i], pool, nullptr));
            EXPECT_EQ(slurp(pooled), slurp(own)) << i;
        }
    }
}

TEST(EncodePoolRounds, EveryItemOnceInEveryRound) {
    for (const int threads : {0, 1, 2, 5}) {
        SCOPED_TRACE(threads);
        EncodePool pool(threads);
        // A request for 0 threads is reported as 1.
        EXPECT_EQ(pool.threads(), std::max(threads, 1));
        for (int round = 0; round < 20; ++round) {
            // The counters are new in each round and the workers reach them by reference. run must
            // therefore return only after all workers have finished, or a late one would touch
            // destroyed objects. 97 does not divide evenly among 2 or 5 threads.
            std::vector<std::atomic<int>> seen(97);
            std::atomic<uint32_t> next{0};
            pool.run([&] {
                // fetch_add hands out each index once. A worker stops when its index reaches 97,
                // so next ends above 97 by design.
                for (uint32_t i; (i = next.fetch_add(1)) < seen.size();) seen[i].fetch_add(1);
            });
            for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << "round " << round << " item " << i;
        }
    }
}

TEST_F(DdsWriter, ProgressCountsBlockRows) {
    // Levels 32x16, 16x8, 8x4, 4x2, 2x1, 1x1: 4 x width per block row.
    std::atomic<uint64_t> progress{7};
    ASSERT_TRUE(bc7_write(dir / "p.dds", noise(32, 16, 1), 3, &progress));
    // A block row counts as four full pixel rows even when the level is lower than that, so 2 x 1
    // adds 8. The sum is 4 x 175 = 700, and the counter ends at 707.
    const uint64_t want = 4 * (32 * 4 + 16 * 2 + 8 * 1 + 4 + 2 + 1);
    EXPECT_EQ(progress.load(), 7 + want);
}

// The writer reports failure and does not create the missing parent folder itself.
TEST_F(DdsWriter, MissingFolderFailsWithoutPartFile) {
    const fs::path out = dir / "no_such_folder" / "x.dds";
    EXPECT_FALSE(bc7_write(out, solid(8, 8, 1, 2, 3, 4), 1, nullptr));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir / "no_such_folder" / "x.dds.part"));
    EXPECT_FALSE(fs::exists(dir / "no_such_folder"));
}

TEST_F(DdsWriter, DirectoryInTheWayFails) {
    const fs::path out = dir / "taken.dds";
    fs::create_directory(out);
    EXPECT_FALSE(bc7_write(out, solid(8, 8, 1, 2, 3, 4), 1, nullptr));
    // The failed write must leave the directory in place as well as remove its temporary file.
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_FALSE(fs::exists(dir / "taken.dds.part"));
}

TEST_F(DdsWriter, SuccessLeavesNoPartAndReplacesOldFile) {
    const fs::path out = dir / "old.dds";
    {
        std::ofstream f(out, std::ios::binary);
        // The old file is longer than the new one, 5000 bytes against 260, so bytes left over from
        // it would break the size check.
        f << std::string(5000, 'x');
    }
    ASSERT_TRUE(bc7_write(out, solid(8, 8, 1, 2, 3, 4), 1, nullptr));
    EXPECT_FALSE(fs::exists(dir / "old.dds.part"));
    const auto f = slurp(out);
    ASSERT_EQ(f.size(), 148u + 16u * (4 + 1 + 1 + 1));
    EXPECT_EQ(0, std::memcmp(f.data(), "DDS ", 4));
}

TEST_F(DdsWriter, OversizedOrEmptyPicturesAreRefused) {
    const fs::path out = dir / "huge.dds";
    // One pixel over the limit of 16384 is refused on either side.
    EXPECT_FALSE(bc7_write(out, solid(16385, 1, 0, 0, 0, 0), 1, nullptr));
    EXPECT_FALSE(bc7_write(out, solid(1, 16385, 0, 0, 0, 0), 1, nullptr));
    EXPECT_FALSE(bc7_write(out, Img{}, 1, nullptr));
    Img short_pixels = solid(4, 4, 0, 0, 0, 0);
    // A 4 x 4 picture needs 64 bytes of pixels. With 10, the writer has to refuse it before
    // reading past the buffer.
    short_pixels.rgba.resize(10);
    EXPECT_FALSE(bc7_write(out, short_pixels, 1, nullptr));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir / "huge.dds.part"));
    // The largest side is accepted (a thin strip keeps the test fast).
    EXPECT_TRUE(bc7_write(out, solid(16384, 4, 5, 6, 7, 8), 4, nullptr));
}

TEST_F(DdsWriter, TruncatedLevelIsRejectedAndOutputKept) {
    const fs::path out = dir / "cut.dds";
    ASSERT_TRUE(bc7_write(out, noise(16, 16, 3), 1, nullptr));
    auto f = slurp(out);
    // Levels: 16x16 (16 blocks), 8x8 (4), 4x4 (1), 2x2 (1), 1x1 (1).
    ASSERT_EQ(f.size(), 148u + 16u * 23);
    Dds d;
    d.width = 16;
    d.height = 16;
    d.levels = 5;
    f.resize(148 + 16 * (16 + 4) + 15);  // one byte short of level 2
    // A 3 x 2 picture matches no level of this file, so a partial write into the output would be
    // noticed.
    Img keep = solid(3, 2, 1, 1, 1, 1);
    const Img before = keep;
    EXPECT_FALSE(dds_level(f, d, 2, keep));
    EXPECT_EQ(keep.width, before.width);
    EXPECT_EQ(keep.rgba, before.rgba);
    EXPECT_FALSE(dds_level(f, d, 4, keep));
    // A level number far beyond the chain has to be refused before it is used as a shift count or
    // in an offset.
    EXPECT_FALSE(dds_level(f, d, 4000000000u, keep));
    EXPECT_EQ(keep.rgba, before.rgba);
    // Levels that are whole still read.
    Img lv;
    EXPECT_TRUE(dds_level(f, d, 1, lv));
    EXPECT_EQ(lv.width, 8u);
    // Level 2 ends at byte 484. It reads again once that byte is there, though levels 3 and 4 are
    // still cut off.
    f.resize(148 + 16 * (16 + 4) + 16);
    EXPECT_TRUE(dds_level(f, d, 2, lv));
    EXPECT_EQ(lv.width, 4u);
}

TEST_F(DdsWriter, OddLevelsCropTheirBlocks) {
    // A 20 x 12 picture: level 2 is 5 x 3, held in 2 x 1 blocks.
    const fs::path out = dir / "odd.dds";
    Img img = solid(20, 12, 40, 80, 120, 255);
    ASSERT_TRUE(bc7_write(out, img, 2, nullptr));
    const auto f = slurp(out);
    Dds d;
    d.width = 20;
    d.height = 12;
    Img lv;
    // Two blocks decode to 8 x 4 pixels, and the reader must drop three columns and one row of
    // them.
    ASSERT_TRUE(dds_level(f, d, 2, lv));
    ASSERT_EQ(lv.width, 5u);
    ASSERT_EQ(lv.height, 3u);
    ASSERT_EQ(lv.rgba.size(), 5u * 3 * 4);
    for (size_t i = 0; i < lv.rgba.size(); i += 4) {
        EXPECT_EQ(lv.rgba[i], 40);
        EXPECT_EQ(lv.rgba[i + 3], 255);
    }
}

}  // namespace
