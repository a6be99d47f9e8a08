// A planted film picture copied through the real copy, the whole-picture
// driver or the plain 32-bit changed-area entry with both drivers, and the
// span blitters of the plain 32-bit descriptor: every pixel within 1 a
// channel of the tables' formulas (the group blitters scale luma by lanes),
// top byte 0, guards intact.
#include <gtest/gtest.h>

#include "picture_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

constexpr uint32_t kPlainBlockLabel = 0x0013FF20, kLastArea = 11;

class BlitPicture : public FilmPictureBench {
protected:
    uint32_t width = kWidth;
    void SetUp() override {
        FilmPictureBench::SetUp();
        plant_plain_blitters(ImagePlanter());
        for (uint32_t k = 0; k < 11; k++) {
            ImagePlanter::natural().u32(kPartial + 4 * k, kPlainBlockLabel);
            ImagePlanter::natural().u32(kFull + 4 * k, kPlainRowLabel);
        }
        // Every area changed but the last: the partial table's case.
        const uint32_t map = heap(16);
        for (uint32_t k = 0; k < kLastArea; k++) wr8(map + k, 1);
        wr32(f + film_obj::kBlockMap, map);
        wr32(f + film_obj::kBlocksAcross, 4);
        wr32(f + film_obj::kBlockMapSize, 12);
    }
    // A picture narrower and lower than the blocks: the drivers' strips
    // take the edge and row blitters.
    void shrink(uint32_t w, uint32_t h) {
        width = w;
        height = h;
        for (const uint32_t at : {film_obj::kWidth, film_obj::kFileWidth}) wr32(f + at, w);
        for (const uint32_t at : {film_obj::kHeight, film_obj::kFileHeight}) wr32(f + at, h);
    }
    void expect_copied(uint32_t x0, uint32_t y0, bool last_area = true) const {
        const uint32_t cr_plane = planes + rows * kStride, cb_plane = cr_plane + (kStride / 2) * (rows / 2);
        uint32_t wrong = 0;
        for (uint32_t row = 0; row < buffer_rows + 2 * kGuardRows; row++)
            for (uint32_t b = 0; b < kDestPitch; b += 4) {
                const int32_t y = static_cast<int32_t>(row) - static_cast<int32_t>(kGuardRows + y0);
                const int32_t x = static_cast<int32_t>(b / 4) - static_cast<int32_t>(x0);
                const uint32_t got = rd32(buffer + row * kDestPitch + b);
                const bool in_last = y / 16 == 2 && x / 16 == 3;
                if (y < 0 || y >= static_cast<int32_t>(height) || x < 0 || x >= static_cast<int32_t>(width) ||
                    (in_last && !last_area)) {
                    if (got != kGuard && wrong++ < 8) ADD_FAILURE() << "guard row " << row << " byte " << b;
                    continue;
                }
                const uint32_t c = (y / 2) * (kStride / 2) + x / 2;
                const uint32_t want = film_reference32(rd8(planes + y * kStride + x), rd8(cb_plane + c),
                                                       rd8(cr_plane + c), 0, false);
                if (!film_pixel_near(got, want) && wrong++ < 8)
                    ADD_FAILURE() << "row " << row << " byte " << b << std::hex << ": " << got << " want " << want;
            }
        EXPECT_EQ(wrong, 0u);
    }
};

// The whole picture through the row driver, from destination (1, 1): an
// odd first row, the alignment run of 3, groups of both phases and tails.
TEST_F(BlitPicture, TheWholePicture) {
    EXPECT_EQ(copy(kHeight, 1, 1, 0x8000000D), 0u);
    height = kHeight - 1;  // the destination's rows hold 47 of them
    expect_copied(1, 1);
}

// The changed areas through the entry and the block driver's groups; the
// unchanged last area keeps the guard.
TEST_F(BlitPicture, ChangedAreasThroughTheEntry) {
    EXPECT_EQ(copy(kHeight, 0, 0, 0x0000000D), 0u);
    expect_copied(0, 0, false);
}

// 58 x 45: the block driver's right strip of 10 columns and bottom strip
// of 13 rows (ending on a lone even row) go through the row driver.
TEST_F(BlitPicture, StripsThroughTheEdgeAndRowBlitters) {
    shrink(58, 45);
    EXPECT_EQ(copy(kHeight, 0, 0, 0x0000000D), 0u);
    expect_copied(0, 0);
}

}  // namespace
