// The third family: the packed 4:2:2 members' pairs, doubling writes and
// pointer advances against words built here, and the MMX members' 16-bit
// colour and grey pixels and packed words against the lane steps' reference
// in the 5-6-5 layout.
#include <gtest/gtest.h>

#include "picture_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

using Member = FilmMember;

// The larger tests here run one converter on the bench's planes, then compare three things: the
// pixels it wrote, the word just past them, which must still be zero, and the row pointers it left
// in memory. The pointers move on with each run, so a loop over cases resets them first. This
// table drives the packed members and holds each combination of edge or single row, colour or
// grey, and the four doublings once: 2 x 2 x 4 = 16 entries.
constexpr Member kMembers[] = {
    {0x0013E010, false, false, None},   {0x0013E080, false, true, None},   {0x0013DC30, false, false, Width},
    {0x0013DCD0, false, true, Width},   {0x0013DDD0, false, false, Height}, {0x0013DE50, false, true, Height},
    {0x0013DA40, false, false, Both},   {0x0013DB00, false, true, Both},   {0x0013DF30, true, false, None},
    {0x0013DF80, true, true, None},     {0x0013D7F0, true, false, Width},  {0x0013D860, true, true, Width},
    {0x0013D930, true, false, Height},  {0x0013D990, true, true, Height},  {0x0013D640, true, false, Both},
    {0x0013D6E0, true, true, Both},
};

// The lowest byte comes first in guest memory, so the bytes lie as Y0, Cb, Y1, Cr. Nothing is
// masked: each argument must already fit in a byte, or it would spill into its neighbour.
uint32_t word(uint32_t y0, uint32_t cb, uint32_t y1, uint32_t cr) { return y0 | cb << 8 | y1 << 16 | cr << 24; }

class ThirdFamily : public PictureBench {};

// Pairs: an edge member converts ceil(count / 2), at least one; a single-row
// member floor(count / 2) when count is 2 or more.
TEST_F(ThirdFamily, EveryMemberConvertsItsPairs) {
    struct Case {
        uint32_t count, edge_pairs, single_pairs;
    };
    // Count 5 separates the roundings: 3 pairs against 2. Count 0 still costs an edge member one
    // pair. 0x80000000 is negative as a signed number, so a single-row member must do nothing; an
    // unsigned comparison would ask for 0x40000000 pairs.
    const Case cases[] = {{5, 3, 2}, {1, 1, 0}, {2, 1, 1}, {0, 1, 0}, {0x80000000u, 0, 0}};
    for (const Member& m : kMembers) {
        for (const Case& c : cases) {
            if (c.count == 0x80000000u && m.edge) continue;  // the drivers never pass it to an edge member
            SCOPED_TRACE(testing::Message() << std::hex << m.address << " count " << c.count);
            reset();
            run_member(m.address, m.edge, 1, c.count);
            const uint32_t pairs = m.edge ? c.edge_pairs : c.single_pairs;
            const bool wide = m.doubling == Width || m.doubling == Both;
            const bool tall = m.doubling == Height || m.doubling == Both;
            // A pair fills one 4-byte word, or two when doubled in width. An edge member converts
            // both luma rows in one call.
            const uint32_t step = wide ? 8 : 4, rows = m.edge ? 2 : 1;
            for (uint32_t r = 0; r < rows; r++) {
                // Luma rows start two destination lines apart, which leaves the line between them
                // for the copy made by doubling in height.
                const uint32_t row = dest + 2 * kPitch * r, luma_at = r ? luma1 : luma0;
                for (uint32_t p = 0; p < pairs; p++) {
                    const uint32_t y0 = rd8(luma_at + 2 * p), y1 = rd8(luma_at + 2 * p + 1);
                    // Grey members put the neutral 0x80 in both chroma bytes instead of reading
                    // the chroma planes.
                    const uint32_t u = m.grey ? 0x80 : rd8(cb + p), v = m.grey ? 0x80 : rd8(cr + p);
                    // Doubling in width repeats each luma sample within its own word, and both
                    // words share the pair's chroma. Without it only the first entry is compared,
                    // with y0 and y1 side by side.
                    const uint32_t want[2] = {wide ? word(y0, u, y0, v) : word(y0, u, y1, v), word(y1, u, y1, v)};
                    for (uint32_t w = 0; w < (wide ? 2u : 1u); w++) {
                        EXPECT_EQ(rd32(row + step * p + 4 * w), want[w]) << r << " " << p;
                        // Without doubling in height the line below must stay zero.
                        EXPECT_EQ(rd32(row + kPitch + step * p + 4 * w), tall ? want[w] : 0u);
                    }
                }
                EXPECT_EQ(rd32(row + step * pairs), 0u);  // nothing past the pairs
                // The destination pointer moves along its own line only, even when the line below
                // was written too. For count 5, an edge member doubled in width moves it by 3 x 8
                // = 24 bytes and the luma pointer by 6.
                EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), row + step * pairs);
                EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), luma_at + 2 * pairs);
            }
            if (!m.edge) {
                EXPECT_EQ(rd32(dest + 2 * kPitch), 0u);  // row 1 untouched
                EXPECT_EQ(rd32(conv_rows::kLumaRow1), luma1);
            }
            // Both luma rows share one chroma row, so an edge member moves these pointers by the
            // pairs once, not once per row. Grey members leave them alone.
            EXPECT_EQ(rd32(conv_rows::kCbRow), cb + (m.grey ? 0 : pairs));
            EXPECT_EQ(rd32(conv_rows::kCrRow), cr + (m.grey ? 0 : pairs));
            EXPECT_EQ(rd32(conv_rows::kAlphaRow0), alpha0);
        }
    }
}

TEST_F(ThirdFamily, GreyPair) {
    wr8(luma0, 0x10);
    wr8(luma0 + 1, 0xEB);
    run_member(0x0013DF80, true, 0, 2);
    // The expected word is written out by hand, so a wrong byte order in word() cannot hide here.
    EXPECT_EQ(rd32(dest), 0x80EB8010u);
}

class ThirdFamilyMmx : public PictureBenchMmx {
protected:
    void SetUp() override {
        PictureBenchMmx::SetUp();
        build_tables16(kLayout565);
        // The ramps differ in slope and direction, so a sample taken from the wrong plane or index
        // tends to show. None wraps in its 16 steps: luma ends at 247 and 25, Cb at 255, Cr at 60.
        for (uint32_t k = 0; k < 16; k++) {
            wr8(luma0 + k, static_cast<uint8_t>(7 + 16 * k));
            wr8(luma1 + k, static_cast<uint8_t>(250 - 15 * k));
            wr8(cb + k, static_cast<uint8_t>(17 * k));
            wr8(cr + k, static_cast<uint8_t>(255 - 13 * k));
        }
    }
};

TEST_F(ThirdFamilyMmx, SixteenBitColourPhases) {
    for (const bool odd : {false, true}) {
        SCOPED_TRACE(odd);
        reset_rows();
        // A unit is four 16-bit pixels: 8 destination bytes, 4 luma samples and 2 of each chroma.
        const uint32_t units = odd ? 1 : 2;
        GuestCall(odd ? 0x0013D210 : 0x0013CFC0).args({units}).pops(4).result(Result::None).run();
        for (uint32_t r = 0; r < 2; r++) {
            const uint32_t row = dest + 2 * kPitch * r, luma_at = r ? luma1 : luma0;
            for (uint32_t gr = 0; gr < units; gr++)
                for (uint32_t k = 0; k < 4; k++) {
                    uint32_t c[3];
                    expected(luma_at, gr, k, odd, c);
                    EXPECT_EQ(rd16(row + 8 * gr + 2 * k), kLayout565.pack(c[0], c[1], c[2])) << r << gr << k;
                }
            EXPECT_EQ(rd32(row + 8 * units), 0u);
            EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), row + 8 * units);
            EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), luma_at + 4 * units);
        }
        // The odd phase of one unit reads samples 0 to 2 and moves on by 2.
        EXPECT_EQ(rd32(conv_rows::kCbRow), cb + 2 * units);
        EXPECT_EQ(rd32(conv_rows::kCrRow), cr + 2 * units);
    }
}

TEST_F(ThirdFamilyMmx, SixteenBitWhite) {
    // One unit reads four luma samples, and only row 0 is checked, so luma1 keeps its ramp.
    for (uint32_t k = 0; k < 4; k++) {
        wr8(luma0 + k, 255);
        wr8(cb + k, 128);
        wr8(cr + k, 128);
    }
    ImagePlanter().u32(0x001D8658, 0x7F007F00).u32(0x001D865C, 0x7F007F00);
    GuestCall(0x0013CFC0).args({1}).pops(4).result(Result::None).run();
    // All bits set means 31, 63 and 31 in the three fields.
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd16(dest + 2 * k), 0xFFFFu) << k;
}

// The level from the format's gain and clamp times its bits, each pixel twice;
// units 3 converts two steps of eight pixels.
TEST_F(ThirdFamilyMmx, GreyDoubledInWidth) {
    const uint8_t ys[16] = {235, 255, 16, 0, 17, 100, 128, 200, 15, 18, 234, 60, 90, 180, 16, 240};
    for (uint32_t k = 0; k < 16; k++) wr8(luma0 + k, ys[k]);
    for (const uint32_t units : {3u, 1u, 2u}) {
        SCOPED_TRACE(units);
        reset_rows();
        GuestCall(0x0013D500).args({units}).pops(4).result(Result::None).run();
        // Units are rounded up to whole steps of two, so 1 and 2 both convert one step and 3
        // converts two.
        const uint32_t steps = (units + 1) / 2;
        for (uint32_t r = 0; r < 2; r++) {
            const uint32_t row = dest + 2 * kPitch * r, luma_at = r ? luma1 : luma0;
            for (uint32_t i = 0; i < 8 * steps; i++) {
                const uint32_t y = rd8(luma_at + i), off = offset[i % 4];
                // Luma below the offset counts as zero instead of wrapping. With an offset of 16,
                // luma 235 gives 219 x 0x2542 >> 16 = 31, while 255 gives 34 and is clamped to 31.
                const int32_t level = std::clamp(static_cast<int32_t>(((y > off ? y - off : 0) * 0x2542) >> 16), 0, 31);
                // The factor has bits 0, 6 and 11 set, which copies the level into each field.
                // Green has six bits and gets twice the level, so level 31 becomes 0xFFDF.
                const uint32_t v = (static_cast<uint32_t>(level) * 0x0841) & 0xFFFF;
                EXPECT_EQ(rd32(row + 4 * i), v | v << 16) << r << " " << i;
            }
            EXPECT_EQ(rd32(row + 32 * steps), 0u);
            EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), row + 32 * steps);
            EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), luma_at + 8 * steps);
        }
        EXPECT_EQ(rd32(conv_rows::kCbRow), cb);
    }
    EXPECT_EQ(rd32(dest), 0xFFDFFFDFu);  // luma 235 with the offset 16: green 62 of 63
}

TEST_F(ThirdFamilyMmx, PackedWords) {
    for (const uint32_t units : {2u, 3u}) {  // one step, then two
        SCOPED_TRACE(units);
        reset_rows();
        GuestCall(0x0013E200).args({units}).pops(4).result(Result::None).run();
        // A step takes 8 luma samples and 4 of each chroma per row and writes four words. Three
        // units therefore use all 16 luma samples that the set-up filled.
        const uint32_t steps = (units + 1) / 2;
        for (uint32_t r = 0; r < 2; r++) {
            const uint32_t row = dest + 2 * kPitch * r, luma_at = r ? luma1 : luma0;
            for (uint32_t p = 0; p < 4 * steps; p++)
                EXPECT_EQ(rd32(row + 4 * p), word(rd8(luma_at + 2 * p), rd8(cb + p), rd8(luma_at + 2 * p + 1), rd8(cr + p)));
            EXPECT_EQ(rd32(row + 16 * steps), 0u);
            EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), row + 16 * steps);
            EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), luma_at + 8 * steps);
        }
        EXPECT_EQ(rd32(conv_rows::kCbRow), cb + 4 * steps);
        EXPECT_EQ(rd32(conv_rows::kCrRow), cr + 4 * steps);
    }
}

TEST_F(ThirdFamilyMmx, PackedWordsDoubledInWidth) {
    // Unlike the undoubled routine, this one does not round an odd count up: 3 units are exactly
    // 12 luma samples, 48 bytes and 6 of each chroma.
    const uint32_t units = 3;
    GuestCall(0x0013E2E0).args({units}).pops(4).result(Result::None).run();
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t row = dest + 2 * kPitch * r, luma_at = r ? luma1 : luma0;
        for (uint32_t i = 0; i < 4 * units; i++) {
            const uint32_t y = rd8(luma_at + i);
            // Each luma sample gets a word of its own, and two neighbours share chroma: samples 4
            // and 5 both use entry 2.
            EXPECT_EQ(rd32(row + 4 * i), word(y, rd8(cb + i / 2), y, rd8(cr + i / 2))) << r << " " << i;
        }
        EXPECT_EQ(rd32(row + 16 * units), 0u);
        EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), row + 16 * units);
        EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), luma_at + 4 * units);
    }
    EXPECT_EQ(rd32(conv_rows::kCbRow), cb + 2 * units);
    EXPECT_EQ(rd32(conv_rows::kCrRow), cr + 2 * units);
}

}  // namespace
