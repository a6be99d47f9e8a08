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
        reset_rows();
    }
    // A clear destination and the row state at the planes' starts.
    void reset_rows() {
        for (uint32_t k = 0; k < 4 * kPitch; k += 4) wr32(dest + k, 0);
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

namespace {

// The MMX members: lanes against a reference of the lane steps, with odd
// constants (a lane's own offset and gain), the odd phase's samples and the
// 16-bit packing of the 5-6-5 layout.
class FirstFamilyMmx : public FirstFamily {
protected:
    uint16_t offset[4] = {16, 15, 17, 16}, gain[4] = {19077, 19000, 19077, 19100}, bias[4] = {0x7F00, 0x7F00, 0x7F01, 0x7F00};
    void SetUp() override {
        FirstFamily::SetUp();
        uint64_t o = 0, g = 0, b = 0;
        for (int k = 3; k >= 0; k--) {
            o = o << 16 | offset[k];
            g = g << 16 | gain[k];
            b = b << 16 | bias[k];
        }
        ImagePlanter()
            .u32(0x001D8648, static_cast<uint32_t>(o)).u32(0x001D864C, static_cast<uint32_t>(o >> 32))
            .u32(0x001D8650, static_cast<uint32_t>(g)).u32(0x001D8654, static_cast<uint32_t>(g >> 32))
            .u32(0x001D8658, static_cast<uint32_t>(b)).u32(0x001D865C, static_cast<uint32_t>(b >> 32));
    }
    uint32_t lane(uint32_t y, int32_t t, uint32_t k) const {
        const int32_t yp = y > offset[k] ? static_cast<int32_t>(y - offset[k]) : 0;
        const int32_t yv = (yp * 4 * gain[k]) >> 16;
        const int32_t s = static_cast<int16_t>(yv + t);
        const int32_t v = std::min(s + bias[k], 0x7FFF);
        return v > bias[k] ? static_cast<uint32_t>(v - bias[k]) : 0u;
    }
    // Channels (b, g, r) of pixel k of group gr on row r.
    void expected(uint32_t luma_at, uint32_t gr, uint32_t k, bool odd, uint32_t (&c)[3]) const {
        const uint32_t sample = 2 * gr + (odd ? (k == 0 ? 0 : k == 3 ? 2 : 1) : k / 2);
        const int32_t b = static_cast<int32_t>(rd8(cb + sample)) - 128, r = static_cast<int32_t>(rd8(cr + sample)) - 128;
        const uint32_t y = rd8(luma_at + 4 * gr + k);
        c[0] = lane(y, term(b, 66101), k);
        c[1] = lane(y, static_cast<int16_t>(term(-r, 26639) + term(-b, 12837)), k);
        c[2] = lane(y, term(r, 52299), k);
    }
};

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
