// BMP pictures beside the program, the bilinear sampler, the swizzled order
// and the versus backgrounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "heroes_test.h"
#include "mods/heroes/pictures.h"
#include "pack_fixture.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using Pictures = HeroesTest;

// What one call of the loader gave. The width and height are kept apart from ok because the loader
// can store them and still refuse the picture.
struct Loaded {
    std::vector<uint32_t> pixels;
    bool ok;
    int width, height;
};

class BmpFiles : public HeroesTest {
protected:
    // Writes the bytes to the same p.bmp each time, so a call replaces the last file, then copies
    // the returned pixels and frees the loader's buffer. After a refusal pixels stays empty.
    Loaded load(const Bytes& file) {
        const std::filesystem::path path = program / "p.bmp";
        write_bytes(path, file);
        // The sizes start at -1, which no stored size in these tests equals, so a -1 left over
        // shows that the loader did not touch them.
        Loaded out{{}, false, -1, -1};
        uint32_t* p = bmp_load_argb(path.string().c_str(), &out.width, &out.height);
        out.ok = p != nullptr;
        if (p) out.pixels.assign(p, p + static_cast<size_t>(out.width) * out.height);
        std::free(p);
        return out;
    }
};

// A 3 x 2 picture, top row first. The alphas differ and one is 0, so a lost or invented alpha
// shows up in the comparison.
const std::vector<uint32_t> kSix = {0x80102030u, 0xFF405060u, 0x00708090u, 0x11A0B0C0u, 0x22D0E0F0u, 0x33010203u};

TEST_F(BmpFiles, BottomUpAndTopDownFilesGiveTheSameRowsTopFirst) {
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        const Loaded up = load(bmp_file(3, 2, kSix, bits, false));
        const Loaded down = load(bmp_file(3, 2, kSix, bits, true));
        ASSERT_TRUE(up.ok && down.ok);
        EXPECT_EQ(up.width, 3);
        EXPECT_EQ(down.height, 2) << "the height's magnitude";
        EXPECT_EQ(up.pixels, down.pixels);
        for (size_t i = 0; i < kSix.size(); i++) {
            // A 24-bit file has no alpha and comes back opaque: 0x80102030 gives 0xFF102030. A
            // 32-bit file keeps its own alpha, even the 0 of the third pixel.
            const uint32_t want = bits == 24 ? (kSix[i] | 0xFF000000u) : kSix[i];
            EXPECT_EQ(up.pixels[i], want) << i;
        }
    }
}

TEST_F(BmpFiles, RowsArePaddedToFourBytes) {
    // Width 3 at 24 bits: 9 bytes of pixels in rows of 12.
    Bytes file = bmp_file(3, 2, kSix, 24, true);
    ASSERT_EQ(file.size(), 54u + 24);
    const Loaded whole = load(file);
    ASSERT_TRUE(whole.ok);
    // Pixel 3 starts the second row at byte 54 + 12. A reader stepping by the 9 pixel bytes would
    // start it inside the padding.
    EXPECT_EQ(whole.pixels[3], 0xFFA0B0C0u) << "the second row after 12 bytes";
    // The last pixel ends at byte 75 of 78, so the 77 bytes left still hold all the pixels, and
    // yet the load is refused.
    file.resize(file.size() - 1);
    EXPECT_FALSE(load(file).ok) << "the last row's padding is read too";
}

TEST_F(BmpFiles, RefusesWhatItCannotRead) {
    struct Case {
        const char* name;
        // Byte offset in the header that is overwritten with value: 0 the signature, 10 the data
        // offset, 18 the width, 22 the height, 28 the bit count. The width and height below are
        // what the loader must report despite refusing.
        size_t at;
        uint32_t value;
        int width, height;
    } cases[] = {
        {"width 2049", 18, 2049, 2049, 2},
        {"width 0", 18, 0, 0, 2},
        {"height 0", 22, 0, 3, 0},
        {"height 2049", 22, 2049, 3, 2049},
        {"height -2049", 22, static_cast<uint32_t>(-2049), 3, 2049},
        {"height -2147483648", 22, 0x80000000u, 3, 2147483647},
        {"16 bits", 28, 16, 3, 2},
        {"not BM", 0, 0x4D41, 3, 2},
        // A seek past 4 GiB in 64 bits: a short read, not a wrapped one.
        {"data offset 0xFFFFFFF0", 10, 0xFFFFFFF0u, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = bmp_file(3, 2, kSix, 24, true);
        if (c.at == 0)
            put16(file, 0, static_cast<uint16_t>(c.value));
        else
            put32(file, c.at, c.value);
        const Loaded l = load(file);
        EXPECT_FALSE(l.ok);
        // This holds for a wrong signature too, so a caller has to judge success by the returned
        // pointer and not by the sizes.
        EXPECT_EQ(l.width, c.width) << "the sizes stored once the header is read";
        EXPECT_EQ(l.height, c.height);
    }
    // The largest sides still read.
    EXPECT_TRUE(load(bmp_file(2048, 1, std::vector<uint32_t>(2048, 1), 32)).ok);
    EXPECT_TRUE(load(bmp_file(1, 2048, std::vector<uint32_t>(2048, 1), 32, true)).ok);
    // A short header and a missing file.
    Loaded shortl = load(Bytes(53, 'B'));
    // 53 bytes is one short of the 54-byte header.
    EXPECT_FALSE(shortl.ok);
    EXPECT_EQ(shortl.width, -1) << "nothing stored before the header is whole";
    int w = -1, h = -1;
    EXPECT_EQ(bmp_load_argb((program / "missing.bmp").string().c_str(), &w, &h), nullptr);
    EXPECT_EQ(bmp_load_argb(nullptr, &w, &h), nullptr);
}

// Channels are truncated, not rounded: halfway between black and red is 127.5, giving 0x7F, and
// the middle of all four is 63.75, giving 0x3F. At (1.5, 0.5) x is clamped to 1, which leaves half
// red and half blue.
TEST_F(Pictures, BilerpBlendsTheFourNeighboursClampedAndDropsAlpha) {
    const uint32_t p[4] = {0xFF000000u, 0x80FF0000u, 0x0000FF00u, 0x120000FFu};  // 2 x 2
    struct Case {
        float x, y;
        uint32_t want;
    } cases[] = {
        {0, 0, 0x000000u},       {1, 0, 0xFF0000u},      {0, 1, 0x00FF00u},     {1, 1, 0x0000FFu},
        {0.5f, 0, 0x7F0000u},    {0.5f, 0.5f, 0x3F3F3Fu}, {-3, -3, 0x000000u},  {5, 5, 0x0000FFu},
        {0.25f, 1, 0x00BF3Fu},  {1.5f, 0.5f, 0x7F007Fu},
    };
    for (const Case& c : cases) EXPECT_EQ(bilerp(p, 2, 2, c.x, c.y), c.want) << c.x << "," << c.y;
}

// Fills the 512 x 256 output with 0xDEADBEEF before the call, so a texture that was never written
// can be recognised; ok receives the function's result.
std::vector<uint32_t> vs_image(const char* name, float brightness, int* ok) {
    std::vector<uint32_t> out(512 * 256, 0xDEADBEEFu);
    *ok = mk_vs_image_pixels(name, out.data(), brightness);
    return out;
}

TEST_F(Pictures, AOnePixelPictureFillsTheVersusTextureScaledByTheBrightness) {
    write_bytes(program / "versus" / "one.bmp", bmp_file(1, 1, {0x00C86432u}, 24));
    LogLines log;
    int ok = 0;
    const std::vector<uint32_t> full = vs_image("one.bmp", 1, &ok);
    ASSERT_EQ(ok, 1);
    for (uint32_t px : full) ASSERT_EQ(px, 0xFFC86432u);
    const std::vector<uint32_t> dim = vs_image("one.bmp", 0.55f, &ok);
    for (uint32_t px : dim) ASSERT_EQ(px, 0xFF6E371Bu);  // 200, 100, 50 x 0.55 truncated
    const std::vector<uint32_t> bright = vs_image("one.bmp", 1.5f, &ok);
    // Red would be 200 x 1.5 = 300 and is held at 255; green and blue become 150 and 75.
    EXPECT_EQ(bright[0], 0xFFFF964Bu) << "a brightness above 1 stays within each channel";
    EXPECT_TRUE(log.has("[VS] picture " + program.string() + "/versus/one.bmp: 1 x 1\n"));
}

TEST_F(Pictures, APictureOfTheTexturesSizeLandsPixelForPixelInTheSwizzledOrder) {
    // Red the row, green and blue the column's low and high bits.
    std::vector<uint32_t> px(512 * 256);
    // Nine bits of x and eight of y make each pixel's colour unique, so any misplaced pixel fails
    // the comparison.
    for (uint32_t y = 0; y < 256; y++)
        for (uint32_t x = 0; x < 512; x++) px[y * 512 + x] = 0xFF000000u | y << 16 | (x & 0xFF) << 8 | x >> 8;
    write_bytes(program / "versus" / "same.bmp", bmp_file(512, 256, px, 24));
    int ok = 0;
    const std::vector<uint32_t> out = vs_image("same.bmp", 1, &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(out[1], px[1]) << "(1, 0) at 1";
    EXPECT_EQ(out[2], px[512]) << "(0, 1) at 2";
    // The lower eight bits of x and y fill bits 0 to 15 in turn, which leaves bit 8 of x for bit
    // 16.
    EXPECT_EQ(out[65536], px[256]) << "(256, 0) at 65536: the ninth x bit on top";
    for (uint32_t y = 0; y < 256; y++)
        for (uint32_t x = 0; x < 512; x++) ASSERT_EQ(out[swizzled(x, y, 512, 256)], px[y * 512 + x]) << x << "," << y;
}

TEST_F(Pictures, TheVersusTextureIsResampledIntoTheSwizzledOrder) {
    // 512 x 2: the top row red, the bottom blue; each column its x in green.
    std::vector<uint32_t> px(1024);
    for (uint32_t x = 0; x < 512; x++) {
        px[x] = 0xFFFF0000u | (x & 0xFF) << 8;
        px[512 + x] = 0xFF0000FFu | (x & 0xFF) << 8;
    }
    write_bytes(program / "versus" / "wide.bmp", bmp_file(512, 2, px, 32));
    int ok = 0;
    const std::vector<uint32_t> out = vs_image("wide.bmp", 1, &ok);
    ASSERT_EQ(ok, 1);
    // Source y = (y + 0.5) / 128 - 0.5: the rows above 63.5 are pure red,
    // below 191.5 pure blue; the x positions map one to one.
    EXPECT_EQ(out[swizzled(0, 0, 512, 256)], 0xFFFF0000u);
    EXPECT_EQ(out[swizzled(300, 0, 512, 256)], 0xFFFF0000u | (300 & 0xFF) << 8);
    // Row 255 samples at 255.5 / 128 - 0.5 = 1.496, past the last source row, and is clamped to
    // it; row 0 falls at -0.496 and is clamped to the top one.
    EXPECT_EQ(out[swizzled(7, 255, 512, 256)], 0xFF0000FFu | 7 << 8);
    // Row 127 samples at 127.5 / 128 - 0.5 = 0.49609375: 128.4 red, 126.5 blue.
    EXPECT_EQ(out[swizzled(0, 127, 512, 256)], 0xFF80007Eu);
}

TEST_F(Pictures, AMissingOrUnusablePictureWritesNothingAndSaysSo) {
    // For 16 bits the maker writes the header alone, without pixels.
    write_bytes(program / "versus" / "bad.bmp", bmp_file(4, 4, std::vector<uint32_t>(16), 16));
    for (const char* name : {"missing.bmp", "bad.bmp"}) {
        SCOPED_TRACE(name);
        LogLines log;
        // Starts at 1 so that the 0 expected below has to come from the call.
        int ok = 1;
        const std::vector<uint32_t> out = vs_image(name, 1, &ok);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(out[0], 0xDEADBEEFu);
        EXPECT_TRUE(log.has("[VS] picture " + program.string() + "/versus/" + name +
                            ": not found or not a 24/32-bit BMP\n"));
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
