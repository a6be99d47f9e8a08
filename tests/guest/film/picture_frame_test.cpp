// A whole 64 × 48 colour picture through the frame routine and the real
// plane decoder: luma and both chroma planes and the block map, a second
// frame of copy and motion blocks from the first, and the frame's data
// bound on a frame cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_test.h"
#include "plane_writer.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

// Builds a small compressed picture in guest memory, runs the frame routine on it and compares
// each decoded pixel with the value its rule predicts. The fixture plants the block kind table,
// two frame buffers, the block map and the bundle buffers; rules of block row and column then
// become bit streams, joined into one data block for decode(). The first test's second decode
// takes the first one's output as its reference, so the order of the two calls matters. The other
// test sets the data bound itself before decoding and clears it afterwards.
enum Handler { kCopy, kFill = 5, kMotion = 7, kRaw = 8 };
const uint32_t kHandlerAt[10] = {0x00145786, 0x0014581D, 0x00145A08, 0x00145AAF, 0x00145BF0,
                                 0x00145D63, 0x00145DEC, 0x00146104, 0x001461CE, 0x00146267};
// Kind k goes to handler (k + 3) % 10: copy 7, fill 2, motion 4, raw 5.
uint32_t kind_of(uint32_t handler) { return (handler + 7) % 10; }

// The planes lie back to back: luma takes 64 × 48 = 3072 bytes, the first chroma plane starts at
// 3072, the second at 3840, and the frame ends at 4608.
constexpr uint32_t kStride = 64, kRows = 48, kChroma = kStride * kRows, kChroma2 = kChroma + 32 * 24;
constexpr uint32_t kFrameBytes = kChroma2 + 32 * 24;

class PictureFrame : public PictureTest {
protected:
    // The two frames take turns as target and reference; work is a table of nine pointers, one for
    // each bundle buffer.
    uint32_t frames[2] = {}, map = 0, work = 0;

    void SetUp() override {
        PictureTest::SetUp();
        // This rotation by three must stay the inverse of kind_of(), or the streams would name the
        // wrong handlers.
        for (uint32_t k = 0; k < 10; k++) ImagePlanter().u32(kFilmKindJumps + 4 * k, kHandlerAt[(k + 3) % 10]);
        for (uint32_t b = 0; b < 2; b++) {
            // The 64 extra bytes hold the same 0xEE filler, so a write just past the second chroma
            // plane shows.
            frames[b] = heap(kFrameBytes + 64);
            for (uint32_t k = 0; k < kFrameBytes + 64; k++) wr8(frames[b] + k, 0xEE);
        }
        // One byte for each 16 × 16 luma area: 4 × 3 = 12 are in use.
        map = heap(16);
        work = heap(36);
        const PlaneWriter pw(64);
        for (uint32_t n = 0; n < 9; n++) {
            // Bundles 6 and 7 hold two-byte values, so their buffers are twice as large for the
            // same count.
            const uint32_t unit = n == 6 || n == 7 ? 2 : 1;
            wr32(work + 4 * n, heap(((1u << pw.count_bits[n]) - 1) * unit));
        }
    }
    // Plane rows of blocks from a rule (block row, column) -> block.
    template <class Rule>
    static BitWriter plane(uint32_t width, uint32_t height, Rule rule) {
        std::vector<std::vector<PlaneBlock>> rows;
        for (uint32_t r = 0; r < height / 8; r++) {
            rows.emplace_back();
            for (uint32_t c = 0; c < width / 8; c++) rows.back().push_back(rule(r, c));
        }
        return PlaneWriter(width).build(rows);
    }
    // The frame's data: the luma length word, luma, chroma, chroma.
    uint32_t frame_data(const BitWriter& luma, const BitWriter& u, const BitWriter& v, uint32_t& bytes) {
        // The length word counts itself: a luma stream of 10 words gives 44, the byte offset at
        // which the first chroma stream starts.
        std::vector<uint32_t> words = {4 + 4 * static_cast<uint32_t>(luma.words().size())};
        for (const BitWriter* w : {&luma, &u, &v})
            for (uint32_t x : w->words()) words.push_back(x);
        // The size handed back leaves out the 64 guard bytes, so it can serve as the data bound.
        bytes = 4 * static_cast<uint32_t>(words.size());
        const uint32_t at = heap(bytes + 64);
        for (uint32_t k = 0; k < words.size(); k++) wr32(at + 4 * k, words[k]);
        for (uint32_t k = 0; k < 16; k++) wr32(at + bytes + 4 * k, 0xFFFFFFFF);  // never read
        return at;
    }
    // The eleven stack arguments make up the 44 bytes popped. No data size is among them, so only
    // the bound set beforehand can limit the reading.
    void decode(uint32_t current, uint32_t previous, uint32_t data) {
        GuestCall(0x00146FF0)
            .eax(kStride)
            .ecx(48)
            .edx(64)
            .args({current, previous, 0, 0, map, kRows, data, 0, work, 0, 0})
            .pops(44)
            .run();
    }
    static PlaneBlock fill(uint32_t colour) { return {kind_of(kFill), {{2, {static_cast<int32_t>(colour)}}}, nullptr}; }
    // Gives 1 to 102 over the 6 × 8 luma blocks with no value twice, so a block drawn in the wrong
    // place is noticed.
    static uint8_t luma_colour(uint32_t r, uint32_t c) { return static_cast<uint8_t>(16 * r + 3 * c + 1); }
};

TEST_F(PictureFrame, DecodesThreePlanesThenCopiesAndMovesFromThem) {
    std::vector<int32_t> raw;
    // Runs from 255 down to 192, above every fill colour of the luma plane.
    for (int32_t k = 0; k < 64; k++) raw.push_back(255 - k);
    const BitWriter luma = plane(64, 48, [&](uint32_t r, uint32_t c) {
        return r == 2 && c == 5 ? PlaneBlock{kind_of(kRaw), {{2, raw}}, nullptr} : fill(luma_colour(r, c));
    });
    const BitWriter u = plane(32, 24, [](uint32_t r, uint32_t c) { return fill(0x80 + 4 * r + c); });
    const BitWriter v = plane(32, 24, [](uint32_t r, uint32_t c) { return fill(0x20 + 4 * r + c); });
    uint32_t size = 0;
    const uint32_t data = frame_data(luma, u, v, size);
    decode(frames[0], frames[1], data);
    const uint32_t f = frames[0];
    for (uint32_t y = 0; y < 48; y++)
        for (uint32_t x = 0; x < 64; x++) {
            // Row 17, column 42 lies in the raw block at its row 1, column 2, so the value is 255
            // - 10 = 245.
            const uint8_t want = y / 8 == 2 && x / 8 == 5 ? static_cast<uint8_t>(255 - (8 * (y % 8) + x % 8))
                                                            : luma_colour(y / 8, x / 8);
            ASSERT_EQ(rd8(f + kStride * y + x), want) << y << " " << x;
        }
    for (uint32_t y = 0; y < 24; y++)
        for (uint32_t x = 0; x < 32; x++) {
            ASSERT_EQ(rd8(f + kChroma + 32 * y + x), 0x80 + 4 * (y / 8) + x / 8) << y << " " << x;
            ASSERT_EQ(rd8(f + kChroma2 + 32 * y + x), 0x20 + 4 * (y / 8) + x / 8) << y << " " << x;
        }
    EXPECT_EQ(rd8(f + kFrameBytes), 0xEEu);
    EXPECT_EQ(bytes(map, 12), std::vector<uint8_t>(12, 1));

    // The second frame into the other buffer: copies, and motion by
    // (+8, -8) from the first frame, in every plane.
    for (uint32_t k = 0; k < 12; k++) wr8(map + k, 0);
    // A checkerboard: blocks with an even sum of row and column copy, the others move, with bundle
    // 4 carrying the horizontal offset and bundle 5 the vertical one.
    auto second = [](uint32_t w, uint32_t h) {
        return plane(w, h, [](uint32_t r, uint32_t c) {
            return (r + c) % 2 == 0 ? PlaneBlock{kind_of(kCopy), {}, nullptr}
                                    : PlaneBlock{kind_of(kMotion), {{4, {8}}, {5, {-8}}}, nullptr};
        });
    };
    const uint32_t data2 = frame_data(second(64, 48), second(32, 24), second(32, 24), size);
    decode(frames[1], frames[0], data2);
    // Predicts a pixel of the second frame by finding its source in the first; a copy block keeps
    // its own position.
    auto moved = [](uint32_t plane_at, uint32_t w, uint32_t h, uint32_t pitch, uint32_t y, uint32_t x) {
        uint32_t sy = y, sx = x;
        if ((y / 8 + x / 8) % 2 == 1) {
            // Signed, because the top block row gives 0 - 8 = -8, which would wrap as unsigned and
            // miss the clamp to 0.
            int32_t top = static_cast<int32_t>(y / 8 * 8) - 8, left = static_cast<int32_t>(x / 8 * 8) + 8;
            top = top < 0 ? 0 : top;
            // In the last luma column 56 + 8 = 64 is held to 56, so block (0, 7) ends up reading
            // its own place. The bottom edge needs no clamp, since blocks only move up.
            left = left > static_cast<int32_t>(w) - 8 ? static_cast<int32_t>(w) - 8 : left;
            (void)h;
            sy = static_cast<uint32_t>(top) + y % 8;
            sx = static_cast<uint32_t>(left) + x % 8;
        }
        return rd8(plane_at + pitch * sy + sx);
    };
    for (uint32_t y = 0; y < 48; y++)
        for (uint32_t x = 0; x < 64; x++)
            ASSERT_EQ(rd8(frames[1] + kStride * y + x), moved(frames[0], 64, 48, kStride, y, x)) << y << " " << x;
    for (uint32_t y = 0; y < 24; y++)
        for (uint32_t x = 0; x < 32; x++) {
            ASSERT_EQ(rd8(frames[1] + kChroma + 32 * y + x), moved(frames[0] + kChroma, 32, 24, 32, y, x));
            ASSERT_EQ(rd8(frames[1] + kChroma2 + 32 * y + x), moved(frames[0] + kChroma2, 32, 24, 32, y, x));
        }
    // Copies leave their map bytes: each 16 × 16 area holds a motion block.
    EXPECT_EQ(bytes(map, 12), std::vector<uint8_t>(12, 1));
}

TEST_F(PictureFrame, AFrameCutShortReadsNothingPastItsData) {
    const BitWriter luma = plane(64, 48, [](uint32_t r, uint32_t c) { return fill(luma_colour(r, c)); });
    const BitWriter u = plane(32, 24, [](uint32_t, uint32_t) { return fill(0x81); });
    const BitWriter v = plane(32, 24, [](uint32_t, uint32_t) { return fill(0x21); });
    uint32_t size = 0;
    const uint32_t data = frame_data(luma, u, v, size);
    // The frame decode sets the bound to the frame's data; here 8 bytes short.
    set_picture_data_bound(data, data + size - 8);
    testing::internal::CaptureStderr();
    decode(frames[0], frames[1], data);
    const std::string log = testing::internal::GetCapturedStderr();
    set_picture_data_bound(0, 0);
    EXPECT_NE(log.find("[FILM] picture data read past the frame"), std::string::npos);
    // Luma comes first in the data, so the cut must leave every one of its pixels unchanged.
    for (uint32_t y = 0; y < 48; y++)
        for (uint32_t x = 0; x < 64; x++) ASSERT_EQ(rd8(frames[0] + kStride * y + x), luma_colour(y / 8, x / 8));
    // The second chroma plane lost its last words: its values read as zeros.
    EXPECT_EQ(rd8(frames[0] + kChroma), 0x81u);
}

}  // namespace
