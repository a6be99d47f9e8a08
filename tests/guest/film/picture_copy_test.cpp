// A planted film picture (colour bars, a luma ramp and an alpha ramp) copied
// through the real copy, row driver, set-up and converters into a guarded
// 32-bit buffer, against the reference of the tables' formulas.
#include <gtest/gtest.h>

#include "picture_bench.h"

#include <vector>

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

class PictureCopy : public FilmPictureBench {};

// The game's flags: format 13, the full table only.
TEST_F(PictureCopy, TheWholePictureEqualsTheReference) {
    EXPECT_EQ(copy(kHeight, 0, 0, 0x8000000D), 0u);
    expect_picture(0, 0, kWidth, kHeight);
    EXPECT_EQ(rd32(f + film_obj::kBusy), 0u);
}

// From destination (1, 1): the edge converter first, then blocks at the odd
// phase, and the first row alone; the picture's last row is past the buffer.
TEST_F(PictureCopy, FromAnOddColumnAndRow) {
    EXPECT_EQ(copy(kHeight, 1, 1, 0x8000000D), 0u);
    expect_picture(1, 1, kWidth, kHeight - 1);
}

// A buffer shorter than the picture takes the picture's first rows and
// nothing below: 20 rows of 48, and a 64 x 600 film into the game's 480 rows.
TEST_F(PictureCopy, ABufferShorterThanThePictureStopsAtItsLastRow) {
    make_buffer(20);
    EXPECT_EQ(copy(20, 0, 0, 0x8000000D), 0u);
    expect_picture(0, 0, kWidth, 20);
    plant_film(600, 608);
    make_buffer(480);
    EXPECT_EQ(copy(480, 0, 0, 0x8000000D), 0u);
    expect_picture(0, 0, kWidth, 480);
}

// Without an alpha plane, format 8 in 5-6-5 (its layout word planted): the
// plain row label's 16-bit pixels, from an odd column and row.
TEST_F(PictureCopy, SixteenBitPixelsInFiveSixFive) {
    wr32(f + film_obj::kAlphaBuffers, 0);
    wr32(f + film_obj::kAlphaBuffers + 4, 0);
    ImagePlanter::natural().u32(0x001430F0 + 4, kLayout565.label);
    for (uint32_t k = 0; k < 11; k++) ImagePlanter::natural().u32(kFull + 4 * k, kPlainRowLabel);
    layout16 = &kLayout565;
    fill_guard();
    EXPECT_EQ(copy(kHeight, 0, 0, 0x80000008), 0u);
    expect_picture(0, 0, kWidth, kHeight);
    fill_guard();
    EXPECT_EQ(copy(kHeight, 3, 1, 0x80000008), 0u);
    expect_picture(3, 1, kWidth, kHeight - 1);
}

// Mode 1 (each row twice) by the copy method, without the counter, and by
// the repeat method, its doubling word decided: identical buffers, each
// source row on two destination rows.
TEST_F(PictureCopy, RowsDoubledByBothMethods) {
    ImagePlanter planter;
    planter.u32(kSetWithAlpha + 0x94, 0x0013B310).u32(kSetWithAlpha + 0x98, 0x0013B410);
    std::vector<uint32_t> buffers[2];
    for (const uint32_t method : {0u, 1u}) {
        SCOPED_TRACE(method);
        fill_guard();
        wr32(kFilmTscState, method ? 1 : 0xFFFFFFFFu);
        wr32(kSetWithAlpha + 0x38, 1);  // decided: repeat
        EXPECT_EQ(copy(kHeight, 0, 0, 0x9000000D), 0u);
        expect_picture(0, 0, kWidth, kHeight, 2);
        EXPECT_EQ(rd32(blit::kMainEven), method ? doubling::kRepeatEven : doubling::kCopyEven);
        for (uint32_t k = 0; k < kDestPitch * (kHeight + 2 * kGuardRows); k += 4) buffers[method].push_back(rd32(buffer + k));
    }
    EXPECT_EQ(buffers[0], buffers[1]);
}

// A partial copy over a copied picture: after the luma changes, only the two
// blocks the map marks (16 x 16 each; the first map byte 0) take the new picture.
TEST_F(PictureCopy, APartialCopyChangesOnlyTheMarkedBlocks) {
    EXPECT_EQ(copy(kHeight, 0, 0, 0x8000000D), 0u);
    std::vector<uint32_t> before;
    for (uint32_t k = 0; k < kDestPitch * (kHeight + 2 * kGuardRows); k += 4) before.push_back(rd32(buffer + k));
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++) wr8(planes + y * kStride + x, static_cast<uint8_t>(16 + (7 * x + 11 * y) % 219));
    const uint32_t map = heap(16);
    wr8(map + 1 * 4 + 2, 1);  // band 1, cell 2
    wr8(map + 2 * 4 + 0, 1);  // band 2, cell 0
    wr32(f + film_obj::kBlockMap, map);
    wr32(f + film_obj::kBlocksAcross, 4);
    wr32(f + film_obj::kBlockMapSize, 12);
    for (uint32_t k = 0; k < 11; k++) ImagePlanter::natural().u32(kPartial + 4 * k, kAlphaBlockLabel);
    EXPECT_EQ(copy(kHeight, 0, 0, 0x0000000D), 0u);
    uint32_t wrong = 0, changed = 0;
    for (uint32_t row = 0; row < kHeight + 2 * kGuardRows; row++)
        for (uint32_t b = 0; b < kDestPitch; b += 4) {
            const uint32_t at = row * kDestPitch + b, x = b / 4;
            const int32_t y = static_cast<int32_t>(row) - static_cast<int32_t>(kGuardRows);
            const bool block = y >= 0 && y < static_cast<int32_t>(kHeight) && x < kWidth &&
                               ((y / 16 == 1 && x / 16 == 2) || (y / 16 == 2 && x / 16 == 0));
            const uint32_t want = block ? reference(x, static_cast<uint32_t>(y)) : before[at / 4];
            if (rd32(buffer + at) != want && wrong++ < 8) ADD_FAILURE() << "row " << row << " byte " << b;
            if (want != before[at / 4]) changed++;
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(changed, 400u);  // the new luma shows in the blocks
}

// Packed 4:2:2 through the pairs' block label, every block marked: one word
// Y0 | Cb << 8 | Y1 << 16 | Cr << 24 per pixel pair, the guards kept.
TEST_F(PictureCopy, PackedPairs) {
    wr32(f + film_obj::kAlphaBuffers, 0);
    wr32(f + film_obj::kAlphaBuffers + 4, 0);
    ImagePlanter planter;
    planter.u32(kSetPairs, 2).u32(kSetPairs + 0x04, 2).u32(kSetPairs + 0x0C, 3);
    planter.u32(kSetPairs + 0x08, 0x0013E200).u32(kSetPairs + 0x10, 0x0013E200);
    planter.u32(kSetPairs + 0x74, 0x0013E010).u32(kSetPairs + 0x78, 0x0013E080);
    for (uint32_t k = 0; k < 11; k++) ImagePlanter::natural().u32(kFull + 4 * k, kPairsBlockLabel);
    const uint32_t map = heap(16);
    for (uint32_t k = 0; k < 12; k++) wr8(map + k, 1);
    wr32(f + film_obj::kBlockMap, map);
    wr32(f + film_obj::kBlocksAcross, 4);
    wr32(f + film_obj::kBlockMapSize, 12);
    EXPECT_EQ(copy(kHeight, 0, 0, 0x8000000D), 0u);
    const uint32_t cr_plane = planes + kRows * kStride, cb_plane = cr_plane + (kStride / 2) * (kRows / 2);
    uint32_t wrong = 0;
    for (uint32_t row = 0; row < kHeight + 2 * kGuardRows; row++)
        for (uint32_t b = 0; b < kDestPitch; b += 4) {
            const int32_t y = static_cast<int32_t>(row) - static_cast<int32_t>(kGuardRows);
            const uint32_t x = b / 2;  // the pair's first pixel
            uint32_t want = kGuard;
            if (y >= 0 && y < static_cast<int32_t>(kHeight) && x < kWidth) {
                const uint32_t luma = planes + static_cast<uint32_t>(y) * kStride + x;
                const uint32_t c = static_cast<uint32_t>(y / 2) * (kStride / 2) + x / 2;
                want = rd8(luma) | uint32_t{rd8(cb_plane + c)} << 8 | uint32_t{rd8(luma + 1)} << 16 |
                       uint32_t{rd8(cr_plane + c)} << 24;
            }
            if (rd32(buffer + row * kDestPitch + b) != want && wrong++ < 8) ADD_FAILURE() << "row " << row << " byte " << b;
        }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
