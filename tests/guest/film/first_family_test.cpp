// The first family's table-driven members over the real conversion tables,
// against a reference written from the table formulas: pixels, doubling
// writes, pointer advances, the chroma steps after odd pixels, and the blue
// sums below the clamp table coming out 0.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "guest/film/conversion_state.h"
#include "runtime/guest_call.h"

#include <algorithm>
#include <vector>

using namespace vavodo_test;
using namespace film;

namespace {

constexpr uint32_t kPitch = 256;

enum Doubling { None, Width, Height, Both };

struct Member {
    uint32_t address;
    bool grey, edge;
    Doubling doubling;
};

constexpr Member kMembers[] = {
    {0x0013B840, true, false, None},    {0x0013B8B0, true, true, None},    {0x0013ACA0, true, false, Width},
    {0x0013AD10, true, true, Width},    {0x0013ADD0, true, false, Height}, {0x0013AE40, true, true, Height},
    {0x0013AF10, true, false, Both},    {0x0013AFA0, true, true, Both},    {0x0013B970, false, false, None},
    {0x0013BA60, false, true, None},    {0x0013B0A0, false, false, Width}, {0x0013B1A0, false, true, Width},
    {0x0013B310, false, false, Height}, {0x0013B410, false, true, Height}, {0x0013B580, false, false, Both},
    {0x0013B6A0, false, true, Both},
};

// The tables' formulas.
int32_t luma(uint32_t y) { return y <= 16 ? 0 : y >= 235 ? 254 : static_cast<int32_t>(((y - 16) * 38154) >> 15); }
int32_t term(int32_t d, int32_t k) { return d * k / 32768; }
uint32_t clamp(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }
uint32_t reference(uint32_t y, uint32_t cb, uint32_t cr, uint32_t a, bool grey) {
    const int32_t l = luma(y), b = static_cast<int32_t>(cb) - 128, r = static_cast<int32_t>(cr) - 128;
    if (grey) {  // the grey table's level: 255 / 219 of luma above 16
        const int32_t d = 255 * static_cast<int32_t>(y) - 4080;
        const uint32_t g = d <= 0 ? 0 : d >= 55845 ? 255 : static_cast<uint32_t>(d / 219);
        return a << 24 | g << 16 | g << 8 | g;
    }
    return a << 24 | clamp(l + term(r, 52299)) << 16 | clamp(l + term(-r, 26639) + term(-b, 12837)) << 8 |
           clamp(l + term(b, 66101));
}

class FirstFamily : public FilmTest {
protected:
    uint32_t luma0 = 0, luma1 = 0, alpha0 = 0, alpha1 = 0, cb = 0, cr = 0, dest = 0;
    void SetUp() override {
        FilmTest::SetUp();
        wr32(kFilmTscState, 1);
        GuestCall(0x001427B0).args({13}).pops(4).result(Result::None).run();
        luma0 = heap(16);
        luma1 = heap(16);
        alpha0 = heap(16);
        alpha1 = heap(16);
        cb = heap(16);
        cr = heap(16);
        dest = heap(4 * kPitch);
        reset();
    }
    // The planes' samples, a clear destination and the row state at their starts.
    void reset() {
        for (uint32_t k = 0; k < 4 * kPitch; k += 4) wr32(dest + k, 0);
        const uint8_t ys[2][8] = {{16, 17, 235, 128, 40, 200, 90, 18}, {0, 255, 60, 180, 16, 100, 17, 234}};
        const uint8_t cbs[4] = {0, 255, 128, 30}, crs[4] = {255, 0, 128, 220};
        for (uint32_t k = 0; k < 8; k++) {
            wr8(luma0 + k, ys[0][k]);
            wr8(luma1 + k, ys[1][k]);
            wr8(alpha0 + k, static_cast<uint8_t>(0x80 + k));
            wr8(alpha1 + k, static_cast<uint8_t>(k));
        }
        for (uint32_t k = 0; k < 4; k++) {
            wr8(cb + k, cbs[k]);
            wr8(cr + k, crs[k]);
        }
        wr32(conv_rows::kLumaRow0, luma0);
        wr32(conv_rows::kLumaRow1, luma1);
        wr32(conv_rows::kAlphaRow0, alpha0);
        wr32(conv_rows::kAlphaRow1, alpha1);
        wr32(conv_rows::kCbRow, cb);
        wr32(conv_rows::kCrRow, cr);
        wr32(conv_rows::kDestRow0, dest);
        wr32(conv_rows::kDestRow1, dest + 2 * kPitch);
        wr32(conv_rows::kDestPitch, kPitch);
    }
    void run(const Member& m, uint32_t source_x, uint32_t count) {
        if (m.edge)
            EXPECT_EQ(GuestCall(m.address).args({count, source_x}).pops(0).result(Result::Eax).run().eax,
                      source_x + count);
        else
            GuestCall(m.address).args({source_x, count}).pops(0).result(Result::None).run();
    }
};

// Count 5 from x = 1: the chroma steps after x = 1, 3 and 5; from 0, after 1 and 3.
TEST_F(FirstFamily, EveryMemberAgainstTheReference) {
    for (const Member& m : kMembers) {
        for (const uint32_t source_x : {0u, 1u}) {
            SCOPED_TRACE(m.address * 2 + source_x);
            reset();
            run(m, source_x, 5);
            const bool wide = m.doubling == Width || m.doubling == Both;
            const bool tall = m.doubling == Height || m.doubling == Both;
            const uint32_t step = wide ? 8 : 4, rows = m.edge ? 2 : 1;
            const uint32_t steps = source_x ? 3 : 2;
            for (uint32_t r = 0; r < rows; r++) {
                const uint32_t row = dest + 2 * kPitch * r, luma_at = r ? luma1 : luma0, alpha_at = r ? alpha1 : alpha0;
                uint32_t chroma = 0;
                for (uint32_t j = 0; j < 5; j++) {
                    const uint32_t want = reference(rd8(luma_at + j), rd8(cb + chroma), rd8(cr + chroma),
                                                    rd8(alpha_at + j), m.grey);
                    EXPECT_EQ(rd32(row + step * j), want) << r << " " << j;
                    if (wide) EXPECT_EQ(rd32(row + step * j + 4), want);
                    EXPECT_EQ(rd32(row + kPitch + step * j), tall ? want : 0u);
                    if (wide) EXPECT_EQ(rd32(row + kPitch + step * j + 4), tall ? want : 0u);
                    if ((source_x + j) & 1) chroma++;
                }
                EXPECT_EQ(rd32(row + step * 5), 0u);  // nothing past the run
                EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), row + 5 * step);
                EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), luma_at + 5);
                EXPECT_EQ(rd32(conv_rows::kAlphaRow0 + 4 * r), alpha_at + 5);
            }
            if (!m.edge) {
                EXPECT_EQ(rd32(dest + 2 * kPitch), 0u);  // row 1 untouched
                EXPECT_EQ(rd32(conv_rows::kLumaRow1), luma1);
            }
            EXPECT_EQ(rd32(conv_rows::kCbRow), cb + (m.grey ? 0 : steps));
            EXPECT_EQ(rd32(conv_rows::kCrRow), cr + (m.grey ? 0 : steps));
        }
    }
}

TEST_F(FirstFamily, ASingleRowOfNoPixelsConvertsNothing) {
    for (const Member& m : kMembers) {
        if (m.edge) continue;
        run(m, 1, 0);
        EXPECT_EQ(rd32(dest), 0u);
        EXPECT_EQ(rd32(conv_rows::kDestRow0), dest);
        EXPECT_EQ(rd32(conv_rows::kLumaRow0), luma0);
        EXPECT_EQ(rd32(conv_rows::kCbRow), cb);
    }
}

// Luma 16 and 17 with Cb = 0: blue sums of -258 and -257 read the lowest
// clamp entry, not the image words below the table.
TEST_F(FirstFamily, BlueBelowTheClampTableIsZero) {
    ImagePlanter().u32(0x008E5908, 0xA5A5A5A5).u32(0x008E590C, 0x5A5A5A5A);
    wr8(cr, 128);
    run(kMembers[9], 0, 2);
    EXPECT_EQ(rd32(dest) & 0xFF, 0u);
    EXPECT_EQ(rd32(dest + 4) & 0xFF, 0u);
    EXPECT_EQ(rd32(dest), reference(16, 0, 128, 0x80, false));
    EXPECT_EQ(rd32(dest + 4), reference(17, 0, 128, 0x81, false));
    EXPECT_EQ(rd32(0x008E5908), 0xA5A5A5A5u);  // the image's words left alone
    EXPECT_EQ(rd32(0x008E590C), 0x5A5A5A5Au);
    // The chroma terms of the last pixel stay in the scratch words.
    EXPECT_EQ(rd32(0x008EE1E4), static_cast<uint32_t>(-258));
    EXPECT_EQ(rd32(0x008EE1E8), 0u);
}

}  // namespace
