// The bounded reader of the hero builders' images: reads inside the size,
// refusals outside it, and offsets near 2^32 and 2^64 that must not wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "mods/heroes/anim_images.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

const uint8_t kBytes[12] = {1, 2, 3, 4, 0x00, 0x00, 0x80, 0x3F, 0xFE, 0xFF, 9, 10};

TEST(AnimImages, ReadsInsideTheSizeLittleEndian) {
    const ImageView v{kBytes, sizeof kBytes};
    uint8_t b = 0;
    uint16_t h = 0;
    int16_t s = 0;
    uint32_t w = 0;
    float f = 0;
    EXPECT_TRUE(v.u8(11, b));
    EXPECT_EQ(b, 10);
    EXPECT_TRUE(v.u16(0, h));
    EXPECT_EQ(h, 0x0201);
    EXPECT_TRUE(v.i16(8, s));
    EXPECT_EQ(s, -2);
    EXPECT_TRUE(v.u32(0, w));
    EXPECT_EQ(w, 0x04030201u);
    EXPECT_TRUE(v.f32(4, f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(v.u32(8, w));  // the last whole word
    EXPECT_EQ(w, 0x0A09FFFEu);
}

TEST(AnimImages, RefusesEveryReadPastTheSizeAndLeavesTheOutput) {
    const ImageView v{kBytes, sizeof kBytes};
    uint8_t b = 7;
    uint16_t h = 7;
    uint32_t w = 7;
    float f = 7;
    EXPECT_FALSE(v.u8(12, b));
    EXPECT_FALSE(v.u16(11, h));
    EXPECT_FALSE(v.u32(9, w));
    EXPECT_FALSE(v.f32(10, f));
    EXPECT_EQ(b, 7);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(f, 7.0f);
    const ImageView none{nullptr, 64};
    EXPECT_FALSE(none.fits(0, 1));
    EXPECT_FALSE(none.u8(0, b));
}

TEST(AnimImages, FitsComputesWithoutWrapping) {
    const ImageView v{kBytes, sizeof kBytes};
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    struct Case {
        uint64_t offset, length;
        bool fits;
    };
    const Case cases[] = {
        {0, 12, true},                  // the whole image
        {12, 0, true},                  // nothing at the end
        {13, 0, false},                 // nothing past the end
        {0, 13, false},                 // one byte too many
        {11, 1, true},                  // the last byte
        {0xFFFFFFF0u, 0x20, false},     // a 32-bit sum that would wrap to 0x10
        {4, 0xFFFFFFFCu, false},        // a 32-bit sum that would wrap to 0
        {1, max, false},                // a 64-bit sum that would wrap to 0
        {max, 1, false},
        {max, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(v.fits(c.offset, c.length), c.fits) << c.offset << " + " << c.length;
    uint32_t w = 0;
    EXPECT_FALSE(v.u32(0xFFFFFFFEu + 0x10ull, w));
    EXPECT_FALSE(v.u32(max - 1, w));
}

TEST(AnimImages, SubViewsStayInsideTheirImage) {
    const ImageView v{kBytes, sizeof kBytes};
    const ImageView tail = v.from(8);
    ASSERT_EQ(tail.size, 4u);
    uint32_t w = 0;
    EXPECT_TRUE(tail.u32(0, w));
    EXPECT_EQ(w, 0x0A09FFFEu);
    EXPECT_FALSE(tail.u8(4, *reinterpret_cast<uint8_t*>(&w)));
    EXPECT_EQ(v.from(12).size, 0u);
    EXPECT_EQ(v.from(13).data, nullptr);
    EXPECT_EQ(v.sub(4, 9).data, nullptr);
    EXPECT_EQ(v.sub(4, 8).size, 8u);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
