// The picture bench of the film's converters: the conversion tables built by
// the real builder, small luma, alpha and chroma planes, a destination of two
// row pairs and the row state at their starts; a reference written from the
// tables' formulas (not from the converters) for 32-bit and 16-bit pixels;
// the MMX constants at odd values per lane with the lane steps' reference.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <memory>

#include "film_fixture.h"
#include "guest/film/conversion_state.h"
#include "plain_converter_set.h"
#include "runtime/guest_call.h"

namespace vavodo_test {

// The tables' formulas.
inline int32_t film_luma(uint32_t y) {
    return y <= 16 ? 0 : y >= 235 ? 254 : static_cast<int32_t>(((y - 16) * 38154) >> 15);
}
inline int32_t film_term(int32_t d, int32_t k) { return d * k / 32768; }
inline uint32_t film_clamp(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }
// The grey table's level: 255 / 219 of luma above 16.
inline uint32_t film_grey(uint32_t y) {
    const int32_t d = 255 * static_cast<int32_t>(y) - 4080;
    return d <= 0 ? 0 : d >= 55845 ? 255 : static_cast<uint32_t>(d / 219);
}
// Channels (b, g, r), each clamped to 0..255.
inline void film_channels(uint32_t y, uint32_t cb, uint32_t cr, uint32_t (&c)[3]) {
    const int32_t l = film_luma(y), b = static_cast<int32_t>(cb) - 128, r = static_cast<int32_t>(cr) - 128;
    c[0] = film_clamp(l + film_term(b, 66101));
    c[1] = film_clamp(l + film_term(-r, 26639) + film_term(-b, 12837));
    c[2] = film_clamp(l + film_term(r, 52299));
}
inline uint32_t film_reference32(uint32_t y, uint32_t cb, uint32_t cr, uint32_t a, bool grey) {
    if (grey) {
        const uint32_t g = film_grey(y);
        return a << 24 | g << 16 | g << 8 | g;
    }
    uint32_t c[3];
    film_channels(y, cb, cr, c);
    return a << 24 | c[2] << 16 | c[1] << 8 | c[0];
}

// A 16-bit layout: blue, green and red widths, red's position, and the
// layout table's label that names it.
struct FilmLayout16 {
    uint32_t blue, green, red, red_at, label;
    uint32_t pack(uint32_t b, uint32_t g, uint32_t r) const {
        return (r >> (8 - red)) << red_at | (g >> (8 - green)) << blue | b >> (8 - blue);
    }
};
constexpr FilmLayout16 kLayout565{5, 6, 5, 11, 0x00142C96}, kLayout444{4, 4, 4, 8, 0x00142D1D};

inline uint32_t film_reference16(const FilmLayout16& l, uint32_t y, uint32_t cb, uint32_t cr, bool grey) {
    if (grey) {
        const uint32_t p = film_grey(y);
        return p ? l.pack(p, p, p) : 0;
    }
    uint32_t c[3];
    film_channels(y, cb, cr, c);
    return l.pack(c[0], c[1], c[2]);
}

// A table-driven converter of a family's table: its kind and doubling.
enum Doubling { None, Width, Height, Both };
struct FilmMember {
    uint32_t address;
    bool grey, edge;
    Doubling doubling;
};

// A 32-bit pixel within 1 a channel of the reference, its top byte 0.
inline bool film_pixel_near(uint32_t got, uint32_t want) {
    bool near = (got >> 24) == 0;
    for (uint32_t s = 0; s < 24; s += 8)
        near = near && std::abs(static_cast<int32_t>((got >> s) & 0xFF) - static_cast<int32_t>((want >> s) & 0xFF)) <= 1;
    return near;
}

class PictureBench : public FilmTest {
protected:
    static constexpr uint32_t kPitch = 256;
    uint32_t luma0 = 0, luma1 = 0, alpha0 = 0, alpha1 = 0, cb = 0, cr = 0, dest = 0;
    void SetUp() override {
        FilmTest::SetUp();
        wr32(film::kFilmTscState, 1);
        build_tables(13);
        luma0 = heap(16);
        luma1 = heap(16);
        alpha0 = heap(16);
        alpha1 = heap(16);
        cb = heap(16);
        cr = heap(16);
        dest = heap(4 * kPitch);
        reset();
    }
    void build_tables(uint32_t format) {
        GuestCall(0x001427B0).args({format}).pops(4).result(Result::None).run();
    }
    // The 16-bit tables of a layout: format 8 with the layout table's word
    // for it (the image's own label, which the builder compares with its
    // cases), after another format so that the tables are built again.
    void build_tables16(const FilmLayout16& l) {
        build_tables(13);
        ImagePlanter::natural().u32(0x001430F0 + 4, l.label);
        build_tables(8);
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
        wr32(film::conv_rows::kLumaRow0, luma0);
        wr32(film::conv_rows::kLumaRow1, luma1);
        wr32(film::conv_rows::kAlphaRow0, alpha0);
        wr32(film::conv_rows::kAlphaRow1, alpha1);
        wr32(film::conv_rows::kCbRow, cb);
        wr32(film::conv_rows::kCrRow, cr);
        wr32(film::conv_rows::kDestRow0, dest);
        wr32(film::conv_rows::kDestRow1, dest + 2 * kPitch);
        wr32(film::conv_rows::kDestPitch, kPitch);
    }
    // An edge member (count, source x) answers source x + count; a
    // single-row member takes (source x, count).
    void run_member(uint32_t address, bool edge, uint32_t source_x, uint32_t count) {
        if (edge)
            EXPECT_EQ(GuestCall(address).args({count, source_x}).pops(0).result(Result::Eax).run().eax,
                      source_x + count);
        else
            GuestCall(address).args({source_x, count}).pops(0).result(Result::None).run();
    }
};

// The MMX members' lanes: odd constants, a lane's own offset, gain and bias.
class PictureBenchMmx : public PictureBench {
protected:
    uint16_t offset[4] = {16, 15, 17, 16}, gain[4] = {19077, 19000, 19077, 19100},
             bias[4] = {0x7F00, 0x7F00, 0x7F01, 0x7F00};
    void SetUp() override {
        PictureBench::SetUp();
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
    // Channels (b, g, r) of pixel k of group gr of the luma row at luma_at.
    void expected(uint32_t luma_at, uint32_t gr, uint32_t k, bool odd, uint32_t (&c)[3]) const {
        const uint32_t sample = 2 * gr + (odd ? (k == 0 ? 0 : k == 3 ? 2 : 1) : k / 2);
        const int32_t b = static_cast<int32_t>(rd8(cb + sample)) - 128, r = static_cast<int32_t>(rd8(cr + sample)) - 128;
        const uint32_t y = rd8(luma_at + 4 * gr + k);
        c[0] = lane(y, film_term(b, 66101), k);
        c[1] = lane(y, static_cast<int16_t>(film_term(-r, 26639) + film_term(-b, 12837)), k);
        c[2] = lane(y, film_term(r, 52299), k);
    }
};

// A 64 x 48 film picture (colour bars, a luma ramp and an alpha ramp) in a
// memory film's record, in the open's plane layout; the converter sets and
// the full table planted with this system's members and labels; a guarded
// destination (guard rows above and below, guard bytes past the rows).
class FilmPictureBench : public PictureBench {
protected:
    static constexpr uint32_t kWidth = 64, kHeight = 48, kStride = 80, kRows = 64;
    static constexpr uint32_t kFull = 0x00140138, kSetWithAlpha = 0x008F0320, kAlphaRowLabel = 0x0013FCC0;
    static constexpr uint32_t kSetPlain = 0x008F0260, kPlainRowLabel = 0x0013FD21;
    static constexpr uint32_t kPartial = 0x00140164, kAlphaBlockLabel = 0x0013FEAE;
    static constexpr uint32_t kSetPairs = 0x008F0620, kPairsBlockLabel = 0x001400C8;
    static constexpr uint32_t kDestPitch = kWidth * 4 + 32, kGuardRows = 2, kGuard = 0xCDCDCDCD;
    uint32_t f = 0, planes = 0, alpha = 0, buffer = 0, dest = 0;
    uint32_t height = kHeight, rows = kRows, buffer_rows = kHeight;
    std::unique_ptr<FakeFn> timer;
    void SetUp() override {
        PictureBench::SetUp();
        f = heap(film::film_obj::kBytes);
        wr32(f + film::film_obj::kWidth, kWidth);
        wr32(f + film::film_obj::kFileWidth, kWidth);
        wr32(f + film::film_obj::kLumaStride, kStride);
        wr32(f + film::film_obj::kBufferIndex, 1);
        wr32(f + film::film_obj::kMemoryFrames, 1);
        wr32(f + film::film_obj::kClockStart, 1000);
        timer = std::make_unique<FakeFn>(0x001482B0, 0);
        timer->body([](const FakeCall&) { g_eax = 0; });
        plant_film(kHeight, kRows);
        make_buffer(kHeight);
        plant_converters();
    }
    // The picture's planes (picture_height rows of luma_rows in the planes).
    void plant_film(uint32_t picture_height, uint32_t luma_rows) {
        height = picture_height;
        rows = luma_rows;
        planes = heap(kStride * rows * 3 / 2);
        alpha = heap(kStride * rows);
        wr32(f + film::film_obj::kHeight, height);
        wr32(f + film::film_obj::kFileHeight, height);
        wr32(f + film::film_obj::kLumaRows, rows);
        wr32(f + film::film_obj::kFrameBuffers + 4, planes);
        wr32(f + film::film_obj::kAlphaBuffers, alpha);  // both buffers have their alpha plane
        wr32(f + film::film_obj::kAlphaBuffers + 4, alpha);
        plant_picture();
    }
    // A destination of `count` rows between guard rows, all guard words.
    void make_buffer(uint32_t count) {
        buffer_rows = count;
        buffer = heap(kDestPitch * (count + 2 * kGuardRows));
        dest = buffer + kGuardRows * kDestPitch;
        fill_guard();
    }
    void fill_guard() {
        for (uint32_t k = 0; k < kDestPitch * (buffer_rows + 2 * kGuardRows); k += 4) wr32(buffer + k, kGuard);
    }
    // Luma 16..234 (a ramp), eight colour bars in the chroma, an alpha ramp.
    void plant_picture() {
        const uint8_t bars[8][2] = {{128, 128}, {16, 146}, {166, 16}, {54, 34}, {202, 222}, {90, 240}, {240, 110}, {0, 255}};
        const uint32_t cr_plane = planes + rows * kStride, cb_plane = cr_plane + (kStride / 2) * (rows / 2);
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < kWidth; x++) {
                wr8(planes + y * kStride + x, static_cast<uint8_t>(16 + (3 * x + 5 * y) % 219));
                wr8(alpha + y * kStride + x, static_cast<uint8_t>(4 * x + y));
            }
        for (uint32_t y = 0; y < height / 2; y++)
            for (uint32_t x = 0; x < kWidth / 2; x++) {
                const uint32_t bar = (x / 4 + y / 6) % 8;
                wr8(cb_plane + y * (kStride / 2) + x, bars[bar][0]);
                wr8(cr_plane + y * (kStride / 2) + x, static_cast<uint8_t>(bars[bar][1] ^ (y & 3)));
            }
    }
    // The set of 32-bit pixels with alpha: the second family's MMX members
    // for the blocks of eight, the first family's colour members for the
    // edges; every format's full-table word the row label with alpha.
    void plant_converters() {
        ImagePlanter planter;
        planter.u32(kSetWithAlpha, 4).u32(kSetWithAlpha + 0x04, 2).u32(kSetWithAlpha + 0x0C, 3);
        planter.u32(kSetWithAlpha + 0x08, 0x0013BC50).u32(kSetWithAlpha + 0x10, 0x0013BEF0);
        planter.u32(kSetWithAlpha + 0x74, 0x0013B970).u32(kSetWithAlpha + 0x78, 0x0013BA60);
        for (uint32_t k = 0; k < 11; k++) ImagePlanter::natural().u32(kFull + 4 * k, kAlphaRowLabel);
        // The plain set in 16-bit pixels: the third family's MMX members for
        // the blocks, the second family's colour members for the edges.
        planter.u32(kSetPlain, 2).u32(kSetPlain + 0x04, 3).u32(kSetPlain + 0x0C, 2);
        planter.u32(kSetPlain + 0x08, 0x0013CFC0).u32(kSetPlain + 0x10, 0x0013D210);
        planter.u32(kSetPlain + 0x74, 0x0013CD50).u32(kSetPlain + 0x78, 0x0013CE30);
        plant_studio_lanes(planter);
    }
    // The reference pixel: 32-bit with alpha, or 16-bit in a layout.
    uint32_t reference(uint32_t x, uint32_t y) const {
        const uint32_t cr_plane = planes + rows * kStride, cb_plane = cr_plane + (kStride / 2) * (rows / 2);
        const uint32_t c = (y / 2) * (kStride / 2) + x / 2, luma = rd8(planes + y * kStride + x);
        if (layout16) return film_reference16(*layout16, luma, rd8(cb_plane + c), rd8(cr_plane + c), false);
        return film_reference32(luma, rd8(cb_plane + c), rd8(cr_plane + c), rd8(alpha + y * kStride + x), false);
    }
    const FilmLayout16* layout16 = nullptr;
    uint32_t copy(uint32_t height, uint32_t x, uint32_t y, uint32_t flags) {
        return GuestCall(0x0013F950)
            .args({f, dest, kDestPitch, height, x, y, flags})
            .pops(28)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // Every pixel of the buffer: the reference inside the copied rectangle
    // (destination x0, y0, the picture's rows from 0), the guard elsewhere.
    void expect_picture(uint32_t x0, uint32_t y0, uint32_t width, uint32_t rows, uint32_t tall = 1) {
        uint32_t wrong = 0;
        const uint32_t bpp = layout16 ? 2 : 4;
        for (uint32_t row = 0; row < buffer_rows + 2 * kGuardRows; row++)
            for (uint32_t b = 0; b < kDestPitch; b += bpp) {
                const int32_t y = static_cast<int32_t>(row) - static_cast<int32_t>(kGuardRows + y0);
                const int32_t x = static_cast<int32_t>(b / bpp) - static_cast<int32_t>(x0);
                const bool inside = y >= 0 && y < static_cast<int32_t>(rows) && x >= 0 && x < static_cast<int32_t>(width);
                const uint32_t guard = bpp == 4 ? kGuard : kGuard & 0xFFFF;
                const uint32_t want =
                    inside ? reference(static_cast<uint32_t>(x), static_cast<uint32_t>(y) / tall) : guard;
                const uint32_t got = bpp == 4 ? rd32(buffer + row * kDestPitch + b) : rd16(buffer + row * kDestPitch + b);
                if (got != want && wrong++ < 8) ADD_FAILURE() << "row " << row << " byte " << b << std::hex << ": " << got << " want " << want;
            }
        EXPECT_EQ(wrong, 0u);
    }
};

}  // namespace vavodo_test
