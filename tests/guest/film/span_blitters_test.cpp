// The table-driven span blitters of the plain 32-bit and the two 16-bit
// alpha formats, over the real conversion tables, against the reference of
// the tables' formulas: one table of the 44 members by format, kind, role
// and scale mode, each run over the bench's samples with every destination
// byte checked (guards intact), the pointers left and the scratch offsets;
// then the black, white, saturation and alpha edges and the count-0 calls.
#include <gtest/gtest.h>

#include <vector>

#include "picture_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

enum Format { Xrgb32, Alpha1, Alpha4 };
struct Member {
    uint32_t address;
    Format format;
    bool luma_only, edge;
    Doubling doubling;
};

constexpr bool L = true, C = false, E = true, R = false;
constexpr Member kMembers[] = {
    {0x0014B8C0, Xrgb32, L, R, Width},  {0x0014B910, Xrgb32, L, E, Width},  {0x0014B9A0, Xrgb32, L, R, Height},
    {0x0014BA00, Xrgb32, L, E, Height}, {0x0014BAA0, Xrgb32, L, R, Both},   {0x0014BB10, Xrgb32, L, E, Both},
    {0x0014BBE0, Xrgb32, C, R, Width},  {0x0014BCC0, Xrgb32, C, E, Width},  {0x0014BDF0, Xrgb32, C, R, Height},
    {0x0014BED0, Xrgb32, C, E, Height}, {0x0014C010, Xrgb32, C, R, Both},   {0x0014C110, Xrgb32, C, E, Both},
    {0x0014C280, Xrgb32, L, R, None},   {0x0014C2D0, Xrgb32, L, E, None},   {0x0014C360, Xrgb32, C, R, None},
    {0x0014C440, Xrgb32, C, E, None},

    {0x0014CF80, Alpha1, L, R, Height}, {0x0014CFF0, Alpha1, L, E, Height}, {0x0014D0D0, Alpha1, L, R, Width},
    {0x0014D140, Alpha1, L, R, Both},   {0x0014D1D0, Alpha1, L, E, Both},   {0x0014D2E0, Alpha1, C, R, Height},
    {0x0014D3F0, Alpha1, C, E, Height}, {0x0014D580, Alpha1, C, R, Width},  {0x0014D680, Alpha1, C, R, Both},
    {0x0014D7B0, Alpha1, C, E, Both},   {0x0014D970, Alpha1, L, R, None},   {0x0014D9D0, Alpha1, C, R, None},

    {0x0014E0C0, Alpha4, L, R, Height}, {0x0014E130, Alpha4, L, E, Height}, {0x0014E210, Alpha4, L, R, Width},
    {0x0014E280, Alpha4, L, E, Width},  {0x0014E350, Alpha4, L, R, Both},   {0x0014E3E0, Alpha4, L, E, Both},
    {0x0014E4F0, Alpha4, C, R, Height}, {0x0014E600, Alpha4, C, E, Height}, {0x0014E790, Alpha4, C, R, Width},
    {0x0014E890, Alpha4, C, E, Width},  {0x0014EA10, Alpha4, C, R, Both},   {0x0014EB30, Alpha4, C, E, Both},
    {0x0014ECF0, Alpha4, L, R, None},   {0x0014ED50, Alpha4, L, E, None},   {0x0014EE10, Alpha4, C, R, None},
    {0x0014EF10, Alpha4, C, E, None},
};

constexpr FilmLayout16 kLayout555{5, 5, 5, 10, 0x00142CDB};
constexpr uint8_t kGuard = 0xCD;
constexpr uint32_t kScratch = 0x008EE1E0;  // green, blue, red offsets

uint32_t alpha_field(Format f, uint32_t a) { return f == Alpha1 ? (a & 0x80) << 8 : f == Alpha4 ? (a >> 4) << 12 : 0; }

class SpanBlitters : public PictureBench {
protected:
    // The 16-bit tables of the format's layout: 5-5-5 under the 1-bit alpha,
    // 4-4-4 under the 4-bit alpha.
    const FilmLayout16& layout(Format f) const { return f == Alpha4 ? kLayout444 : kLayout555; }
    void tables_for(Format f) {
        if (f != Xrgb32) build_tables16(layout(f));
    }
    void guard_rows() {
        reset_rows();
        for (uint32_t k = 0; k < 4 * kPitch; k++) wr8(dest + k, kGuard);
        for (uint32_t k = 0; k < 3; k++) wr32(kScratch + 4 * k, 0x5C000000 + k);
    }
    void run(const Member& m, uint32_t x, uint32_t count) {
        if (m.edge)
            GuestCall(m.address).args({count, x}).pops(0).result(Result::None).run();
        else
            GuestCall(m.address).args({x, count}).pops(0).result(Result::None).run();
    }
    uint32_t pixel(const Member& m, uint32_t y, uint32_t u, uint32_t v, uint32_t a) const {
        if (m.format == Xrgb32) return film_reference32(y, u, v, 0, m.luma_only);
        return film_reference16(layout(m.format), y, u, v, m.luma_only) | alpha_field(m.format, a);
    }
    // The destination the member should leave after `count` pixels from x:
    // guards everywhere but its pixels.
    std::vector<uint8_t> expected(const Member& m, uint32_t x, uint32_t count) const {
        std::vector<uint8_t> image(4 * kPitch, kGuard);
        const bool wide = m.doubling == Width || m.doubling == Both, tall = m.doubling == Height || m.doubling == Both;
        const uint32_t bpp = m.format == Xrgb32 ? 4 : 2, step = wide ? 2 * bpp : bpp;
        for (uint32_t r = 0; r < (m.edge ? 2u : 1u); r++) {
            uint32_t chroma = 0;
            for (uint32_t j = 0; j < count; j++) {
                const uint32_t v = pixel(m, rd8((r ? luma1 : luma0) + j), rd8(cb + chroma), rd8(cr + chroma),
                                         rd8((r ? alpha1 : alpha0) + j));
                for (uint32_t line = 0; line < (tall ? 2u : 1u); line++)
                    for (uint32_t copy = 0; copy < (wide ? 2u : 1u); copy++) {
                        const uint32_t at = 2 * kPitch * r + kPitch * line + step * j + bpp * copy;
                        for (uint32_t b = 0; b < bpp; b++) image[at + b] = static_cast<uint8_t>(v >> (8 * b));
                    }
                if ((x + j) & 1) chroma++;
            }
        }
        return image;
    }
    void expect_image(const std::vector<uint8_t>& want) const {
        uint32_t wrong = 0;
        for (uint32_t k = 0; k < want.size(); k++)
            if (rd8(dest + k) != want[k] && wrong++ < 6)
                ADD_FAILURE() << "byte " << k << ": " << uint32_t{rd8(dest + k)} << " want " << uint32_t{want[k]};
        EXPECT_EQ(wrong, 0u);
    }
};

// Count 5 from x = 0 (chroma steps after 1 and 3) and x = 1 (after 1, 3, 5).
TEST_F(SpanBlitters, EveryMemberAgainstTheReference) {
    for (const Format f : {Xrgb32, Alpha1, Alpha4}) {
        tables_for(f);
        for (const Member& m : kMembers) {
            if (m.format != f) continue;
            for (const uint32_t x : {0u, 1u}) {
                SCOPED_TRACE(testing::Message() << std::hex << m.address << " x " << x);
                guard_rows();
                run(m, x, 5);
                expect_image(expected(m, x, 5));
                const bool wide = m.doubling == Width || m.doubling == Both;
                const uint32_t bpp = m.format == Xrgb32 ? 4 : 2, rows = m.edge ? 2 : 1;
                const uint32_t steps = m.luma_only ? 0 : x ? 3 : 2, alpha = m.format == Xrgb32 ? 0 : 5;
                for (uint32_t r = 0; r < 2; r++) {
                    const uint32_t n = r < rows ? 5 : 0;
                    EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), dest + 2 * kPitch * r + n * bpp * (wide ? 2 : 1));
                    EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), (r ? luma1 : luma0) + n);
                    EXPECT_EQ(rd32(conv_rows::kAlphaRow0 + 4 * r), (r ? alpha1 : alpha0) + (n ? alpha : 0));
                }
                EXPECT_EQ(rd32(conv_rows::kCbRow), cb + steps);
                EXPECT_EQ(rd32(conv_rows::kCrRow), cr + steps);
                // The last column's offsets stay in the scratch words (colour members only).
                const uint32_t last = steps - ((x + 4) & 1);
                const int32_t u = static_cast<int32_t>(rd8(cb + last)) - 128, v = static_cast<int32_t>(rd8(cr + last)) - 128;
                const uint32_t offsets[3] = {static_cast<uint32_t>(film_term(-v, 26639) + film_term(-u, 12837)),
                                             static_cast<uint32_t>(film_term(u, 66101)),
                                             static_cast<uint32_t>(film_term(v, 52299))};
                for (uint32_t k = 0; k < 3; k++)
                    EXPECT_EQ(rd32(kScratch + 4 * k), m.luma_only ? 0x5C000000 + k : offsets[k]) << k;
            }
        }
    }
}

// Single pixels of chosen samples, each member of each format: black,
// white, saturation at both ends (blue from luma 0 and first chroma 0
// reaches -258 and luma 17 -257, below both the clamp and the low-field
// tables, whose words below are planted; -256 is the first entry), and the
// alpha bits.
TEST_F(SpanBlitters, BlackWhiteSaturationAndAlpha) {
    ImagePlanter().u32(0x008E5908, 0xA5A5A5A5).u32(0x008E590C, 0x5A5A5A5A);
    ImagePlanter().u32(0x008E6D30 - 4 * 258, 0x00007777).u32(0x008E6D30 - 4 * 257, 0x00006666);
    const struct Sample {
        uint8_t y, u, v, a;
    } samples[] = {{16, 128, 128, 0x00}, {0, 128, 128, 0x7F}, {235, 128, 128, 0x80}, {255, 128, 128, 0xFF},
                   {235, 255, 128, 0x1F}, {0, 0, 128, 0xEF}, {1, 0, 0, 0x10}, {128, 30, 220, 0x0F},
                   {17, 0, 128, 0x01}, {16, 1, 128, 0x40}};  // blue sums -257 and -256
    for (const Format f : {Xrgb32, Alpha1, Alpha4}) {
        tables_for(f);
        for (const Member& m : kMembers) {
            if (m.format != f) continue;
            for (const Sample& s : samples) {
                SCOPED_TRACE(testing::Message() << std::hex << m.address << " y " << uint32_t{s.y});
                wr8(luma0, s.y);
                wr8(luma1, s.y);
                wr8(cb, s.u);
                wr8(cr, s.v);
                wr8(alpha0, s.a);
                wr8(alpha1, s.a);
                guard_rows();
                run(m, 0, 1);
                expect_image(expected(m, 0, 1));
            }
        }
        reset();
    }
    // The planted words below the tables are left alone.
    EXPECT_EQ(rd32(0x008E5908), 0xA5A5A5A5u);
    EXPECT_EQ(rd32(0x008E6D30 - 4 * 258), 0x00007777u);
}

// The named values of those edges, the reference aside.
TEST_F(SpanBlitters, NamedPixelValues) {
    const Member& colour1x = kMembers[15], &luma1x = kMembers[13];
    wr8(luma0, 235);
    wr8(cb, 128);
    wr8(cr, 128);
    guard_rows();
    run(colour1x, 0, 1);
    EXPECT_EQ(rd32(dest), 0x00FEFEFEu);
    guard_rows();
    run(luma1x, 0, 1);
    EXPECT_EQ(rd32(dest), 0x00FFFFFFu);
    wr8(cb, 255);
    guard_rows();
    run(colour1x, 0, 1);
    EXPECT_EQ(rd32(dest) & 0xFF, 0xFFu);
    wr8(luma0, 0);
    wr8(cb, 0);
    guard_rows();
    run(colour1x, 0, 1);
    EXPECT_EQ(rd32(dest) & 0xFF, 0u);
    EXPECT_EQ(rd32(kScratch + 4), static_cast<uint32_t>(-258));
    // Alpha: 127 clear and 128 set in the 1-bit format; 0x1F and 0xFF in the 4-bit field.
    const struct {
        Format f;
        uint8_t a;
        uint32_t field;
    } alphas[] = {{Alpha1, 127, 0}, {Alpha1, 128, 0x8000}, {Alpha4, 0x1F, 0x1000}, {Alpha4, 0xFF, 0xF000}};
    wr8(luma0, 16);
    wr8(cb, 128);
    for (const auto& c : alphas) {
        tables_for(c.f);
        wr8(alpha0, c.a);
        guard_rows();
        run(c.f == Alpha1 ? kMembers[27] : kMembers[42], 0, 1);  // colour, row, 1x
        EXPECT_EQ(rd16(dest), c.field) << uint32_t{c.a};
    }
}

// A 2x horizontal edge of 3 pixels from an odd x: six pixels a row, the
// chroma moved after the first and the third.
TEST_F(SpanBlitters, WideEdgeOfThreeFromAnOddColumn) {
    const Member& m = kMembers[7];
    guard_rows();
    run(m, 1, 3);
    expect_image(expected(m, 1, 3));
    EXPECT_EQ(rd32(conv_rows::kDestRow0), dest + 6 * 4);
    EXPECT_EQ(rd32(conv_rows::kDestRow1), dest + 2 * kPitch + 6 * 4);
    EXPECT_EQ(rd32(conv_rows::kCbRow), cb + 2);
    EXPECT_EQ(rd32(conv_rows::kCrRow), cr + 2);
}

// The second line of a 2x vertical member is at the state's pitch, not at
// the row step: with the pitch changed the writes follow it.
TEST_F(SpanBlitters, TallMembersWriteAtThePitch) {
    const Member& m = kMembers[9];
    guard_rows();
    wr32(conv_rows::kDestPitch, 12);
    run(m, 0, 2);
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t row = dest + 2 * kPitch * r;
        EXPECT_EQ(rd32(row + 12), rd32(row));
        EXPECT_EQ(rd32(row + 16), rd32(row + 4));
        EXPECT_EQ(rd8(row + kPitch), kGuard);
    }
}

// A row blitter of 0 pixels and an edge blitter of 0 pixels (whose loop
// would run about 2^32 times) write nothing and move nothing.
TEST_F(SpanBlitters, CountZeroConvertsNothing) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.address);
        guard_rows();
        run(m, 1, 0);
        expect_image(std::vector<uint8_t>(4 * kPitch, kGuard));
        EXPECT_EQ(rd32(conv_rows::kDestRow0), dest);
        EXPECT_EQ(rd32(conv_rows::kLumaRow0), luma0);
        EXPECT_EQ(rd32(conv_rows::kAlphaRow0), alpha0);
        EXPECT_EQ(rd32(conv_rows::kCbRow), cb);
    }
}

}  // namespace
