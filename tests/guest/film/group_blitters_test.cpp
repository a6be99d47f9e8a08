// The MMX group blitters of the plain 32-bit and the 16-bit alpha formats,
// under the stand-in constants (bias 16, scale 19077, clamp 0x7FFF - 255,
// multipliers 0x0101/0x0001, constant bytes 128) and a second set of odd
// values per lane: every destination byte against a reference of the lane
// steps written here (guards past the end), the pointers left, the phases,
// the clamps and alpha bits, the colour members within 1 of the table-driven
// members, and the runaway unit counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "picture_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

struct Constants {
    uint16_t bias[4], scale[4], clamp[4], grey32[4], grey32_wide[4], grey16_mult[4], grey16_scale[4], grey16_clamp[4];
    uint8_t bytes[8];
};
constexpr Constants kStandIn{{16, 16, 16, 16},
                             {19077, 19077, 19077, 19077},
                             {0x7F00, 0x7F00, 0x7F00, 0x7F00},
                             {0x0101, 0x0001, 0x0101, 0x0001},
                             {0x0101, 0x0001, 0x0101, 0x0001},
                             {0x0421, 0x0421, 0x0421, 0x0421},
                             {0x2542, 0x2542, 0x2542, 0x2542},
                             {0x7FE0, 0x7FE0, 0x7FE0, 0x7FE0},
                             {128, 128, 128, 128, 128, 128, 128, 128}};
constexpr Constants kOdd{{16, 15, 17, 16},
                         {19077, 19000, 19077, 19100},
                         {0x7F00, 0x7F03, 0x7F01, 0x7EFF},
                         {0x0103, 0x0002, 0x0105, 0x0003},
                         {0x0107, 0x0004, 0x0109, 0x0005},
                         {0x0421, 0x0842, 0x0111, 0x0423},
                         {0x2542, 0x2543, 0x12A1, 0x2540},
                         {0x7FE0, 0x7FF0, 0x7FE0, 0x7FE1},
                         {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88}};

enum Pack { Xrgb32, Argb1555, Argb4444 };
struct ColourMember {
    uint32_t address;
    bool odd;
    Pack pack;
    uint32_t table_member;  // the table-driven 1x colour member of the format
};
constexpr ColourMember kColour[] = {
    {0x0014C5B0, false, Xrgb32, 0x0014C440},   {0x0014C800, true, Xrgb32, 0x0014C440},
    {0x0014DB70, false, Argb1555, 0x0014D9D0}, {0x0014DDD0, true, Argb1555, 0x0014D9D0},
    {0x0014F120, false, Argb4444, 0x0014EF10}, {0x0014F380, true, Argb4444, 0x0014EF10},
};
constexpr uint8_t kGuard = 0xCD;

uint16_t sat_sub(uint32_t a, uint32_t b) { return static_cast<uint16_t>(a > b ? a - b : 0); }
// The add-then-subtract clamp of a 16-bit lane v with clamp word c.
uint32_t clamp_lane(uint16_t v, uint16_t c) {
    const int32_t s = std::min(static_cast<int32_t>(static_cast<int16_t>(v)) + c, 0x7FFF);
    return sat_sub(static_cast<uint16_t>(s), c);
}
int16_t high_product(uint32_t a, uint16_t b) {
    return static_cast<int16_t>((static_cast<int32_t>(static_cast<int16_t>(a)) * static_cast<int16_t>(b)) >> 16);
}

class GroupBlitters : public PictureBench {
protected:
    const Constants* k = &kStandIn;
    void SetUp() override {
        PictureBench::SetUp();
        plant(kStandIn);
    }
    void plant(const Constants& c) {
        k = &c;
        const ImagePlanter p;
        for (uint32_t i = 0; i < 4; i++) {
            p.u16(0x001D8648 + 2 * i, c.bias[i]).u16(0x001D8650 + 2 * i, c.scale[i]).u16(0x001D8658 + 2 * i, c.clamp[i]);
            p.u16(0x001D8660 + 2 * i, c.grey16_mult[i]).u16(0x001D8668 + 2 * i, c.grey16_scale[i]);
            p.u16(0x001D8670 + 2 * i, c.grey16_clamp[i]);
            p.u16(0x001D8690 + 2 * i, c.grey32[i]).u16(0x001D86A0 + 2 * i, c.grey32_wide[i]);
        }
        for (uint32_t i = 0; i < 8; i++) p.u8(0x001D8678 + i, c.bytes[i]);
    }
    // Sixteen luma bytes a row and eight chroma samples, guards in the destination.
    void picture() {
        const uint8_t ys[2][16] = {{16, 17, 235, 128, 40, 200, 90, 18, 0, 255, 60, 180, 15, 100, 234, 236},
                                   {0, 255, 60, 180, 16, 100, 17, 234, 128, 128, 64, 32, 250, 5, 77, 199}};
        const uint8_t us[8] = {0, 255, 128, 30, 200, 90, 128, 10}, vs[8] = {255, 0, 128, 220, 60, 128, 1, 254};
        for (uint32_t i = 0; i < 16; i++) {
            wr8(luma0 + i, ys[0][i]);
            wr8(luma1 + i, ys[1][i]);
            wr8(alpha0 + i, static_cast<uint8_t>(0x7A + 3 * i));
            wr8(alpha1 + i, static_cast<uint8_t>(0xE5 + 5 * i));
        }
        for (uint32_t i = 0; i < 8; i++) {
            wr8(cb + i, us[i]);
            wr8(cr + i, vs[i]);
        }
        guard();
    }
    void guard() {
        reset_rows();
        for (uint32_t i = 0; i < 4 * kPitch; i++) wr8(dest + i, kGuard);
    }
    void run(uint32_t address, uint32_t units) { GuestCall(address).args({units}).pops(4).result(Result::None).run(); }

    uint32_t luma_lane(uint32_t y, uint32_t lane) const {
        return static_cast<uint16_t>(high_product(sat_sub(y, k->bias[lane]) << 2, k->scale[lane]));
    }
    // A colour channel of luma y with chroma term t in lane `lane`, as the byte packed.
    uint32_t channel(uint32_t y, int32_t t, uint32_t lane) const {
        const uint32_t v = clamp_lane(static_cast<uint16_t>(luma_lane(y, lane) + static_cast<uint32_t>(t)), k->clamp[lane]);
        return std::min(v, 255u);
    }
    // Channels (b, g, r) of source pixel i (0..7) of row r in a phase.
    void channels(uint32_t r, uint32_t i, bool odd, uint32_t (&c)[3]) const {
        const uint32_t lane = i & 3, s = 2 * (i / 4) + (odd ? (lane == 0 ? 0 : lane == 3 ? 2 : 1) : lane / 2);
        const int32_t u = static_cast<int32_t>(rd8(cb + s)) - 128, v = static_cast<int32_t>(rd8(cr + s)) - 128;
        const uint32_t y = rd8((r ? luma1 : luma0) + i);
        c[0] = channel(y, static_cast<int16_t>(film_term(u, 66101)), lane);
        c[1] = channel(y, static_cast<int16_t>(film_term(-v, 26639) + film_term(-u, 12837)), lane);
        c[2] = channel(y, static_cast<int16_t>(film_term(v, 52299)), lane);
    }
    uint32_t colour_pixel(const ColourMember& m, uint32_t r, uint32_t i) const {
        uint32_t c[3];
        channels(r, i, m.odd, c);
        const uint32_t a = rd8((r ? alpha1 : alpha0) + i);
        switch (m.pack) {
        case Xrgb32: return c[2] << 16 | c[1] << 8 | c[0];
        case Argb1555: return (a & 0x80) << 8 | (c[2] >> 3) << 10 | (c[1] >> 3) << 5 | c[0] >> 3;
        case Argb4444: return (a >> 4) << 12 | (c[2] >> 4) << 8 | (c[1] >> 4) << 4 | c[0] >> 4;
        }
        return 0;
    }
    // The destination image: guards, with each row's expected bytes at its start.
    void expect_rows(const std::vector<uint8_t> (&rows)[2]) const {
        std::vector<uint8_t> want(4 * kPitch, kGuard);
        for (uint32_t r = 0; r < 2; r++) std::copy(rows[r].begin(), rows[r].end(), want.begin() + 2 * kPitch * r);
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < want.size(); i++)
            if (rd8(dest + i) != want[i] && wrong++ < 6)
                ADD_FAILURE() << "byte " << i << ": " << uint32_t{rd8(dest + i)} << " want " << uint32_t{want[i]};
        EXPECT_EQ(wrong, 0u);
    }
    static void put(std::vector<uint8_t>& row, uint32_t v, uint32_t bytes) {
        for (uint32_t b = 0; b < bytes; b++) row.push_back(static_cast<uint8_t>(v >> (8 * b)));
    }
};

// n = 1 and 2 under both sets: pixels, and luma 4, chroma 2, alpha 4 a unit.
TEST_F(GroupBlitters, ColourMembersAgainstTheLaneReference) {
    for (const Constants* set : {&kStandIn, &kOdd}) {
        plant(*set);
        for (const ColourMember& m : kColour) {
            for (const uint32_t n : {1u, 2u}) {
                SCOPED_TRACE(testing::Message() << std::hex << m.address << " n " << n << " odd set " << (set == &kOdd));
                picture();
                run(m.address, n);
                const uint32_t bpp = m.pack == Xrgb32 ? 4 : 2, alpha = m.pack == Xrgb32 ? 0 : 4;
                std::vector<uint8_t> rows[2];
                for (uint32_t r = 0; r < 2; r++)
                    for (uint32_t i = 0; i < 4 * n; i++) put(rows[r], colour_pixel(m, r, i), bpp);
                expect_rows(rows);
                for (uint32_t r = 0; r < 2; r++) {
                    EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), dest + 2 * kPitch * r + 4 * bpp * n);
                    EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), (r ? luma1 : luma0) + 4 * n);
                    EXPECT_EQ(rd32(conv_rows::kAlphaRow0 + 4 * r), (r ? alpha1 : alpha0) + alpha * n);
                }
                EXPECT_EQ(rd32(conv_rows::kCbRow), cb + 2 * n);
                EXPECT_EQ(rd32(conv_rows::kCrRow), cr + 2 * n);
            }
        }
    }
}

// Rows of more groups than row 0's chroma terms are kept for: the groups
// past them work the terms out again for row 1, to the same pixels.
TEST_F(GroupBlitters, RowsLongerThanTheKeptChromaTerms) {
    for (const uint32_t n : {512u, 514u}) {
        luma0 = heap(4 * n);
        luma1 = heap(4 * n);
        alpha0 = heap(4 * n);
        alpha1 = heap(4 * n);
        cb = heap(2 * n + 4);  // the odd phase reads one sample past its two
        cr = heap(2 * n + 4);
        for (uint32_t i = 0; i < 4 * n; i++) {
            wr8(luma0 + i, static_cast<uint8_t>(37 * i + 11));
            wr8(luma1 + i, static_cast<uint8_t>(53 * i + 7));
            wr8(alpha0 + i, static_cast<uint8_t>(13 * i + 1));
            wr8(alpha1 + i, static_cast<uint8_t>(19 * i + 2));
        }
        for (uint32_t i = 0; i < 2 * n + 4; i++) {
            wr8(cb + i, static_cast<uint8_t>(29 * i + 3));
            wr8(cr + i, static_cast<uint8_t>(71 * i + 5));
        }
        for (const ColourMember& m : kColour) {
            SCOPED_TRACE(testing::Message() << std::hex << m.address << " n " << std::dec << n);
            const uint32_t bpp = m.pack == Xrgb32 ? 4 : 2;
            const uint32_t rows[2] = {heap(4 * n * bpp), heap(4 * n * bpp)};
            reset_rows();
            wr32(conv_rows::kDestRow0, rows[0]);
            wr32(conv_rows::kDestRow1, rows[1]);
            run(m.address, n);
            uint32_t wrong = 0;
            for (uint32_t r = 0; r < 2; r++) {
                for (uint32_t i = 0; i < 4 * n; i++) {
                    const uint32_t got = bpp == 4 ? rd32(rows[r] + 4 * i) : rd16(rows[r] + 2 * i);
                    if (got != colour_pixel(m, r, i) && wrong++ < 6)
                        ADD_FAILURE() << "row " << r << " pixel " << i << ": " << got << " want " << colour_pixel(m, r, i);
                }
            }
            EXPECT_EQ(wrong, 0u);
            EXPECT_EQ(rd32(conv_rows::kCbRow), cb + 2 * n);
        }
    }
}

// Luma 128 everywhere and four different samples: the even phase gives
// pixels 1 and 2 different samples, the odd phase the same one.
TEST_F(GroupBlitters, PhasesOnPixelsOneAndTwo) {
    picture();
    for (uint32_t i = 0; i < 4; i++) wr8(luma0 + i, 128);
    for (const ColourMember& m : kColour) {
        guard();
        run(m.address, 1);
        const uint32_t bpp = m.pack == Xrgb32 ? 4 : 2;
        const uint32_t p1 = bpp == 4 ? rd32(dest + 4) : rd16(dest + 2), p2 = bpp == 4 ? rd32(dest + 8) : rd16(dest + 4);
        const uint32_t colour_bits = m.pack == Xrgb32 ? 0xFFFFFF : m.pack == Argb1555 ? 0x7FFF : 0x0FFF;
        if (m.odd) EXPECT_EQ(p1 & colour_bits, p2 & colour_bits) << std::hex << m.address;
        else EXPECT_NE(p1 & colour_bits, p2 & colour_bits) << std::hex << m.address;
    }
}

// Named ends: luma 255 with first chroma 255 saturates blue at 255, luma 0
// with first chroma 0 gives blue 0, the green and red bytes beside them as
// their own sums; alpha 0x7F/0x80 in the 1-5-5-5 members, 0xEF in the 4-4-4-4.
TEST_F(GroupBlitters, ClampsAndAlphaBits) {
    picture();
    const uint8_t ys[4] = {255, 0, 128, 128}, as[4] = {0x7F, 0x80, 0xEF, 0x00};
    for (uint32_t i = 0; i < 4; i++) {
        wr8(luma0 + i, ys[i]);
        wr8(alpha0 + i, as[i]);
    }
    wr8(cb, 255);
    wr8(cr, 128);
    wr8(cb + 1, 0);
    wr8(cr + 1, 128);
    guard();
    run(0x0014C5B0, 1);
    // Scaled luma 278: blue 278 + 256 and red 278 + 0 held to 255, green 278 - 49 its own sum.
    EXPECT_EQ(rd32(dest), 0x00FFE5FFu);
    guard();
    wr8(cb, 0);
    run(0x0014C5B0, 1);
    EXPECT_EQ(rd32(dest + 4) & 0xFF, 0u);  // luma 0, first chroma 0
    EXPECT_EQ(rd32(dest + 4) >> 24, 0u);
    guard();
    run(0x0014DB70, 1);
    EXPECT_EQ(rd16(dest) & 0x8000u, 0u);
    EXPECT_EQ(rd16(dest + 2) & 0x8000u, 0x8000u);
    guard();
    run(0x0014F120, 1);
    EXPECT_EQ(rd16(dest + 4) & 0xF000u, 0xE000u);
}

// Each colour member against the table-driven 1x member of its format over
// the same eight pixels (from an even or odd column), within 1 a channel.
TEST_F(GroupBlitters, ColourMembersMatchTheTableDrivenMembers) {
    for (const ColourMember& m : kColour) {
        SCOPED_TRACE(m.address);
        if (m.pack == Argb1555) build_tables16(FilmLayout16{5, 5, 5, 10, 0x00142CDB});
        if (m.pack == Argb4444) build_tables16(kLayout444);
        picture();
        run(m.address, 2);
        const uint32_t bpp = m.pack == Xrgb32 ? 4 : 2;
        std::vector<uint32_t> mmx;
        for (uint32_t i = 0; i < 8; i++) mmx.push_back(bpp == 4 ? rd32(dest + 4 * i) : rd16(dest + 2 * i));
        guard();
        if (m.table_member == 0x0014D9D0)  // the 1-bit alpha format has a row member only
            GuestCall(m.table_member).args({m.odd ? 1u : 0u, 8}).pops(0).result(Result::None).run();
        else
            GuestCall(m.table_member).args({8, m.odd ? 1u : 0u}).pops(0).result(Result::None).run();
        const uint32_t bits = m.pack == Xrgb32 ? 8 : m.pack == Argb1555 ? 5 : 4;
        for (uint32_t i = 0; i < 8; i++) {
            const uint32_t t = bpp == 4 ? rd32(dest + 4 * i) : rd16(dest + 2 * i);
            for (uint32_t f = 0; f < 3; f++) {
                const int32_t a = static_cast<int32_t>((mmx[i] >> (bits * f)) & ((1u << bits) - 1));
                const int32_t b = static_cast<int32_t>((t >> (bits * f)) & ((1u << bits) - 1));
                EXPECT_LE(std::abs(a - b), 1) << i << " field " << f;
            }
            EXPECT_EQ(mmx[i] >> (3 * bits), t >> (3 * bits)) << i;  // the alpha bits alike
        }
        build_tables(13);
    }
}

// The luma-only members under both sets: 32-bit grey at 1x (n = 2: 32
// bytes a row) and doubled (64 bytes), 16-bit grey, the interleaved bytes.
TEST_F(GroupBlitters, LumaOnlyMembers) {
    for (const Constants* set : {&kStandIn, &kOdd}) {
        plant(*set);
        SCOPED_TRACE(set == &kOdd);
        auto grey = [this](uint32_t y, uint32_t lane) { return clamp_lane(static_cast<uint16_t>(luma_lane(y, lane)), k->clamp[lane]); };
        auto luma = [this](uint32_t r, uint32_t i) { return uint32_t{rd8((r ? luma1 : luma0) + i)}; };
        for (const bool wide : {false, true}) {
            picture();
            run(wide ? 0x0014F660 : 0x0014CD80, 2);
            const uint16_t* m = wide ? k->grey32_wide : k->grey32;
            std::vector<uint8_t> rows[2];
            for (uint32_t r = 0; r < 2; r++)
                for (uint32_t i = 0; i < 8; i++) {
                    const uint32_t g = grey(luma(r, i), i & 3);
                    for (uint32_t copy = 0; copy < (wide ? 2u : 1u); copy++) {
                        const uint32_t j = wide ? copy : i & 1;
                        put(rows[r], ((g * m[2 * j]) & 0xFFFF) | ((g * m[2 * j + 1]) & 0xFFFF) << 16, 4);
                    }
                }
            expect_rows(rows);
            EXPECT_EQ(rd32(conv_rows::kDestRow1), dest + 2 * kPitch + (wide ? 64 : 32));
            EXPECT_EQ(rd32(conv_rows::kLumaRow1), luma1 + 8);
            EXPECT_EQ(rd32(conv_rows::kCbRow), cb);
        }
        {
            picture();
            run(0x0014CB80, 2);
            std::vector<uint8_t> rows[2];
            for (uint32_t r = 0; r < 2; r++)
                for (uint32_t i = 0; i < 8; i++) {
                    const uint32_t lane = i & 3;
                    const uint32_t v = static_cast<uint16_t>(high_product(sat_sub(luma(r, i), k->bias[lane]), k->grey16_scale[lane]));
                    put(rows[r], clamp_lane(static_cast<uint16_t>(v), k->grey16_clamp[lane]) * k->grey16_mult[lane], 2);
                }
            expect_rows(rows);
            EXPECT_EQ(rd32(conv_rows::kDestRow0), dest + 16);
            EXPECT_EQ(rd32(conv_rows::kLumaRow0), luma0 + 8);
        }
        for (const bool wide : {false, true}) {
            picture();
            run(wide ? 0x0014CEE0 : 0x0014CAE0, 2);
            std::vector<uint8_t> rows[2];
            for (uint32_t r = 0; r < 2; r++)
                for (uint32_t i = 0; i < 8; i++)
                    for (uint32_t copy = 0; copy < (wide ? 2u : 1u); copy++) {
                        rows[r].push_back(static_cast<uint8_t>(luma(r, i)));
                        rows[r].push_back(k->bytes[wide ? 2 * (i & 3) + copy : i & 3]);
                    }
            expect_rows(rows);
            EXPECT_EQ(rd32(conv_rows::kDestRow0), dest + (wide ? 32 : 16));
            EXPECT_EQ(rd32(conv_rows::kLumaRow0), luma0 + 8);
        }
    }
}

// 0 units write nothing and move nothing; 3 units for a member of eight
// pixels a step convert one step and stop before the end.
TEST_F(GroupBlitters, RunawayUnitCountsStopAtTheEnd) {
    const uint32_t all[] = {0x0014C5B0, 0x0014C800, 0x0014DB70, 0x0014DDD0, 0x0014F120, 0x0014F380,
                            0x0014CD80, 0x0014F660, 0x0014CB80, 0x0014CAE0, 0x0014CEE0};
    picture();
    for (const uint32_t address : all) {
        SCOPED_TRACE(address);
        guard();
        run(address, 0);
        expect_rows({{}, {}});
        EXPECT_EQ(rd32(conv_rows::kDestRow0), dest);
        EXPECT_EQ(rd32(conv_rows::kLumaRow1), luma1);
        EXPECT_EQ(rd32(conv_rows::kCbRow), cb);
        EXPECT_EQ(rd32(conv_rows::kAlphaRow0), alpha0);
    }
    const struct {
        uint32_t address, step;
    } eights[] = {{0x0014CD80, 32}, {0x0014F660, 64}, {0x0014CB80, 16}};
    for (const auto& e : eights) {
        SCOPED_TRACE(e.address);
        guard();
        run(e.address, 3);
        for (uint32_t r = 0; r < 2; r++) {
            const uint32_t row = dest + 2 * kPitch * r;
            EXPECT_NE(rd8(row + e.step - 1), kGuard);
            for (uint32_t i = e.step; i < kPitch; i++) ASSERT_EQ(rd8(row + i), kGuard) << r << " " << i;
            EXPECT_EQ(rd32(conv_rows::kDestRow0 + 4 * r), row + e.step);
            EXPECT_EQ(rd32(conv_rows::kLumaRow0 + 4 * r), (r ? luma1 : luma0) + 8);
        }
    }
}

}  // namespace
