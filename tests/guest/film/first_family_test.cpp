// The first family's table-driven members over the real conversion tables,
// against a reference written from the table formulas: pixels, doubling
// writes, pointer advances, the chroma steps after odd pixels, and the blue
// sums below the clamp table coming out 0.
#include <gtest/gtest.h>

#include "picture_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

using Member = FilmMember;

constexpr Member kMembers[] = {
    {0x0013B840, true, false, None},    {0x0013B8B0, true, true, None},    {0x0013ACA0, true, false, Width},
    {0x0013AD10, true, true, Width},    {0x0013ADD0, true, false, Height}, {0x0013AE40, true, true, Height},
    {0x0013AF10, true, false, Both},    {0x0013AFA0, true, true, Both},    {0x0013B970, false, false, None},
    {0x0013BA60, false, true, None},    {0x0013B0A0, false, false, Width}, {0x0013B1A0, false, true, Width},
    {0x0013B310, false, false, Height}, {0x0013B410, false, true, Height}, {0x0013B580, false, false, Both},
    {0x0013B6A0, false, true, Both},
};

uint32_t reference(uint32_t y, uint32_t cb, uint32_t cr, uint32_t a, bool grey) {
    return film_reference32(y, cb, cr, a, grey);
}

class FirstFamily : public PictureBench {
protected:
    void run(const Member& m, uint32_t source_x, uint32_t count) { run_member(m.address, m.edge, source_x, count); }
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
                    if (wide) {
                        EXPECT_EQ(rd32(row + step * j + 4), want);
                    }
                    EXPECT_EQ(rd32(row + kPitch + step * j), tall ? want : 0u);
                    if (wide) {
                        EXPECT_EQ(rd32(row + kPitch + step * j + 4), tall ? want : 0u);
                    }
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

namespace VAVODO_TEST_FILE {

// The MMX members: lanes against a reference of the lane steps, with odd
// constants (a lane's own offset and gain), the odd phase's samples and the
// 16-bit packing of the 5-6-5 layout.
class FirstFamilyMmx : public PictureBenchMmx {};

TEST_F(FirstFamilyMmx, ThirtyTwoBitPhases) {
    for (const bool odd : {false, true}) {
        SCOPED_TRACE(odd);
        reset();
        const uint32_t units = odd ? 1 : 2;
        GuestCall(odd ? 0x0013A420 : 0x0013A1A0).args({units}).pops(4).result(Result::None).run();
        for (uint32_t r = 0; r < 2; r++) {
            const uint32_t row = dest + 2 * kPitch * r, luma_at = r ? luma1 : luma0;
            for (uint32_t gr = 0; gr < units; gr++)
                for (uint32_t k = 0; k < 4; k++) {
                    uint32_t c[3];
                    expected(luma_at, gr, k, odd, c);
                    const uint32_t want = c[2] << 16 | c[1] << 8 | c[0];
                    EXPECT_EQ(rd32(row + 32 * gr + 8 * k), want) << r << gr << k;
                    EXPECT_EQ(rd32(row + 32 * gr + 8 * k + 4), want);
                }
            EXPECT_EQ(rd32(row + 32 * units), 0u);
            EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), row + 32 * units);
            EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), luma_at + 4 * units);
        }
        // The odd phase of one unit reads samples 0 to 2 and moves on by 2.
        EXPECT_EQ(rd32(conv_rows::kCbRow), cb + 2 * units);
        EXPECT_EQ(rd32(conv_rows::kCrRow), cr + 2 * units);
    }
}

// 5-6-5 (the layout label planted for format 8): white is 0xFFFF, stored twice.
TEST_F(FirstFamilyMmx, SixteenBitWhite) {
    ImagePlanter::natural().u32(0x001430F0 + 4, 0x00142C96);
    GuestCall(0x001427B0).args({8}).pops(4).result(Result::None).run();
    for (uint32_t k = 0; k < 8; k++) {
        wr8(luma0 + k, 235);
        wr8(luma1 + k, 16);
    }
    for (uint32_t k = 0; k < 8; k++) {  // the odd phase's second group reads sample 4
        wr8(cb + k, 128);
        wr8(cr + k, 128);
    }
    for (const uint32_t address : {0x0013A740u, 0x0013A9A0u}) {
        reset_rows();
        GuestCall(address).args({2}).pops(4).result(Result::None).run();
        for (uint32_t k = 0; k < 8; k++) {
            EXPECT_EQ(rd32(dest + 4 * k), 0xFFFFFFFFu) << k;
            EXPECT_EQ(rd32(dest + 2 * kPitch + 4 * k), 0u);  // luma 16: black
        }
        EXPECT_EQ(rd32(conv_rows::kDestRow0), dest + 32);
    }
}

}  // namespace
