// The second family over the real conversion tables, against the reference
// of the tables' formulas: the 16-bit colour and grey members in both
// layouts, their doubling writes, pointer advances and chroma steps, the
// blue sums below the zero table coming out 0, and the MMX members' 32-bit
// pixels with the film's alpha.
#include <gtest/gtest.h>

#include "picture_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

using Member = FilmMember;

constexpr Member kMembers[] = {
    {0x0013CD50, false, false, None},   {0x0013CE30, false, true, None},   {0x0013C7A0, false, false, Width},
    {0x0013C890, false, true, Width},   {0x0013C550, false, false, Height}, {0x0013C640, false, true, Height},
    {0x0013C9E0, false, false, Both},   {0x0013CAF0, false, true, Both},   {0x0013CC80, true, false, None},
    {0x0013CCD0, true, true, None},     {0x0013C320, true, false, Width},  {0x0013C370, true, true, Width},
    {0x0013C220, true, false, Height},  {0x0013C280, true, true, Height},  {0x0013C400, true, false, Both},
    {0x0013C470, true, true, Both},
};

class SecondFamily : public PictureBench {};

// Count 5 from x = 1: the chroma steps after x = 1, 3 and 5; from 0, after 1 and 3.
TEST_F(SecondFamily, EveryMemberAgainstTheReference) {
    for (const FilmLayout16& layout : {kLayout565, kLayout444}) {
        build_tables16(layout);
        for (const Member& m : kMembers) {
            for (const uint32_t source_x : {0u, 1u}) {
                SCOPED_TRACE(testing::Message() << std::hex << m.address << " x " << source_x << " layout "
                                                << layout.label);
                reset();
                run_member(m.address, m.edge, source_x, 5);
                const bool wide = m.doubling == Width || m.doubling == Both;
                const bool tall = m.doubling == Height || m.doubling == Both;
                const uint32_t step = wide ? 4 : 2, rows = m.edge ? 2 : 1;
                for (uint32_t r = 0; r < rows; r++) {
                    const uint32_t row = dest + 2 * kPitch * r, luma_at = r ? luma1 : luma0;
                    uint32_t chroma = 0;
                    for (uint32_t j = 0; j < 5; j++) {
                        const uint32_t want =
                            film_reference16(layout, rd8(luma_at + j), rd8(cb + chroma), rd8(cr + chroma), m.grey);
                        EXPECT_EQ(rd16(row + step * j), want) << r << " " << j;
                        if (wide) {
                            EXPECT_EQ(rd16(row + step * j + 2), want);
                        }
                        EXPECT_EQ(rd16(row + kPitch + step * j), tall ? want : 0u);
                        if (wide) {
                            EXPECT_EQ(rd16(row + kPitch + step * j + 2), tall ? want : 0u);
                        }
                        if ((source_x + j) & 1) chroma++;
                    }
                    EXPECT_EQ(rd16(row + step * 5), 0u);  // nothing past the run
                    EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), row + 5 * step);
                    EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), luma_at + 5);
                }
                if (!m.edge) {
                    EXPECT_EQ(rd32(dest + 2 * kPitch), 0u);  // row 1 untouched
                    EXPECT_EQ(rd32(conv_rows::kLumaRow1), luma1);
                }
                // No alpha in 16-bit pixels; grey reads no chroma.
                EXPECT_EQ(rd32(conv_rows::kAlphaRow0), alpha0);
                EXPECT_EQ(rd32(conv_rows::kAlphaRow1), alpha1);
                const uint32_t steps = m.grey ? 0 : source_x ? 3 : 2;
                EXPECT_EQ(rd32(conv_rows::kCbRow), cb + steps);
                EXPECT_EQ(rd32(conv_rows::kCrRow), cr + steps);
            }
        }
    }
}

TEST_F(SecondFamily, ASingleRowOfNoPixelsConvertsNothing) {
    build_tables16(kLayout565);
    for (const Member& m : kMembers) {
        if (m.edge) continue;
        run_member(m.address, false, 1, 0);
        EXPECT_EQ(rd32(dest), 0u);
        EXPECT_EQ(rd32(conv_rows::kDestRow0), dest);
        EXPECT_EQ(rd32(conv_rows::kLumaRow0), luma0);
        EXPECT_EQ(rd32(conv_rows::kCbRow), cb);
    }
}

// In 5-6-5, grey luma 235 and more is white, 16 and less black.
TEST_F(SecondFamily, GreyEndsInFiveSixFive) {
    build_tables16(kLayout565);
    const uint8_t ys[4] = {235, 255, 16, 0};
    for (uint32_t k = 0; k < 4; k++) wr8(luma0 + k, ys[k]);
    run_member(0x0013CCD0, true, 0, 4);
    EXPECT_EQ(rd16(dest), 0xFFFFu);
    EXPECT_EQ(rd16(dest + 2), 0xFFFFu);
    EXPECT_EQ(rd16(dest + 4), 0u);
    EXPECT_EQ(rd16(dest + 6), 0u);
}

// Luma 16 and 17 with Cb = 0: blue sums of -258 and -257 read the zero
// table's first entry, not the image words below it; the chroma terms of the
// last pixel stay in the scratch words.
TEST_F(SecondFamily, BlueBelowTheZeroTableIsZero) {
    build_tables16(kLayout565);
    ImagePlanter().u32(0x008E6928, 0xFFFFFFFF).u32(0x008E692C, 0xFFFFFFFF);
    wr8(cr, 128);
    run_member(0x0013CE30, true, 0, 2);
    EXPECT_EQ(rd16(dest) & 0x1F, 0u);
    EXPECT_EQ(rd16(dest + 2) & 0x1F, 0u);
    EXPECT_EQ(rd16(dest), film_reference16(kLayout565, 16, 0, 128, false));
    EXPECT_EQ(rd16(dest + 2), film_reference16(kLayout565, 17, 0, 128, false));
    EXPECT_EQ(rd32(0x008E6928), 0xFFFFFFFFu);  // the image's words left alone
    EXPECT_EQ(rd32(0x008E692C), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(0x008EE1E4), static_cast<uint32_t>(-258));
    EXPECT_EQ(rd32(0x008EE1E0), static_cast<uint32_t>(film_term(128, 12837)));
    EXPECT_EQ(rd32(0x008EE1E8), 0u);
}

// With red and blue exchanged the Cb-to-blue values feed the red term: Cr = 0
// at luma 16 and 17 gives red indexes -258 and -257, which read the red zero
// table's first entry, not the image words below it.
TEST_F(SecondFamily, RedBelowItsZeroTableWhileExchanged) {
    build_tables16(kLayout565);
    for (uint32_t i = 0; i < 256; i++) wr32(kChromaTables + kCrRedAt + 4 * i, rd32(kChromaTables + kCbBlueAt + 4 * i));
    ImagePlanter().u32(0x008E8148, 0xFFFFFFFF).u32(0x008E814C, 0xFFFFFFFF);
    wr8(cb, 128);
    wr8(cr, 0);
    run_member(0x0013CE30, true, 0, 2);
    EXPECT_EQ(rd16(dest) >> 11, 0u);
    EXPECT_EQ(rd16(dest + 2) >> 11, 0u);
    EXPECT_EQ(rd32(0x008EE1E8), static_cast<uint32_t>(-258));
    EXPECT_EQ(rd32(0x008E8148), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(0x008E814C), 0xFFFFFFFFu);
}

class SecondFamilyMmx : public PictureBenchMmx {};

// 32-bit pixels with the alpha plane's byte, one pixel per source pixel.
TEST_F(SecondFamilyMmx, PhasesWithAlpha) {
    for (const bool odd : {false, true}) {
        SCOPED_TRACE(odd);
        reset();
        const uint32_t units = odd ? 1 : 2;
        GuestCall(odd ? 0x0013BEF0 : 0x0013BC50).args({units}).pops(4).result(Result::None).run();
        for (uint32_t r = 0; r < 2; r++) {
            const uint32_t row = dest + 2 * kPitch * r, luma_at = r ? luma1 : luma0, alpha_at = r ? alpha1 : alpha0;
            for (uint32_t gr = 0; gr < units; gr++)
                for (uint32_t k = 0; k < 4; k++) {
                    uint32_t c[3];
                    expected(luma_at, gr, k, odd, c);
                    const uint32_t a = rd8(alpha_at + 4 * gr + k);
                    EXPECT_EQ(rd32(row + 16 * gr + 4 * k), a << 24 | c[2] << 16 | c[1] << 8 | c[0]) << r << gr << k;
                }
            EXPECT_EQ(rd32(row + 16 * units), 0u);
            EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), row + 16 * units);
            EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), luma_at + 4 * units);
            EXPECT_EQ(rd32(conv_rows::kAlphaRow0 + 4 * r), alpha_at + 4 * units);
        }
        // The odd phase of one unit reads samples 0 to 2 and moves on by 2.
        EXPECT_EQ(rd32(conv_rows::kCbRow), cb + 2 * units);
        EXPECT_EQ(rd32(conv_rows::kCrRow), cr + 2 * units);
    }
}

// Alpha 0x80 over luma at or below the offset and neutral chroma: 0x80000000.
TEST_F(SecondFamilyMmx, AlphaAloneOverBlack) {
    for (uint32_t k = 0; k < 4; k++) {
        wr8(luma0 + k, 15);
        wr8(luma1 + k, static_cast<uint8_t>(offset[k]));
        wr8(alpha0 + k, 0x80);
        wr8(alpha1 + k, 0x80);
    }
    for (uint32_t k = 0; k < 3; k++) {
        wr8(cb + k, 128);
        wr8(cr + k, 128);
    }
    for (const uint32_t address : {0x0013BC50u, 0x0013BEF0u}) {
        reset_rows();
        GuestCall(address).args({1}).pops(4).result(Result::None).run();
        for (uint32_t k = 0; k < 4; k++) {
            EXPECT_EQ(rd32(dest + 4 * k), 0x80000000u) << k;
            EXPECT_EQ(rd32(dest + 2 * kPitch + 4 * k), 0x80000000u) << k;
        }
    }
}

}  // namespace
