// The table-driven span blitters of the plain 32-bit xRGB format and the two
// 16-bit formats with alpha (a 1-bit alpha in bit 15, a 4-bit alpha in bits
// 12-15): one pixel at a time through the conversion tables, in colour or
// luma-only, at 1x or doubled in width, height or both. Edge blitters take
// (count, x) and convert both rows of the pair, row blitters (x, count) and
// row 0 alone.
#include "guest/film/conversion_state.h"
#include "guest/film/converter_steps.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

enum class Format { Xrgb32, Alpha1, Alpha4 };

constexpr uint32_t kGreenOffset = 0x008EE1E0, kBlueOffset = 0x008EE1E4, kRedOffset = 0x008EE1E8;

uint32_t alpha_field(Format f, uint32_t a) { return f == Format::Alpha1 ? (a & 0x80) << 8 : rd32(yuv::kAlpha4 + 4 * a); }

// The colour of luma y with the column's offsets: through the clamp table
// for 32-bit pixels, through the 16-bit channel tables otherwise.
uint32_t colour(Format f, uint32_t y, const ChromaTerms& t) {
    if (f == Format::Xrgb32) {
        const uint32_t p = rd32(yuv::kClampPointers + 4 * y);
        return clamp_entry(p, t.red) << 16 | clamp_entry(p, t.green) << 8 | clamp_entry(p, t.blue);
    }
    const uint32_t l = rd32(yuv::kLuma + 4 * y);
    return channel16_field(yuv::kRed16, l + t.red) | channel16_field(yuv::kGreen16, l + t.green) |
           channel16_field(yuv::kBlue16, l + t.blue);
}

uint32_t grey(Format f, uint32_t y) {
    return f == Format::Xrgb32 ? rd32(yuv::kGrey32 + 4 * y) : rd32(yuv::kGrey16 + 4 * y) & 0xFFFF;
}

void put(uint32_t at, uint32_t v, uint32_t bpp) {
    if (bpp == 4) wr32(at, v);
    else wr16(at, static_cast<uint16_t>(v));
}

// One source pixel of row r: read, write per the scale mode (the second
// line at the pitch), advance the row's pointers. Row 0 computes the
// column's offsets into the scratch words; row 1 takes them back.
template <Format F>
void pixel(uint32_t r, bool luma_only, Doubling d) {
    constexpr uint32_t bpp = F == Format::Xrgb32 ? 4 : 2;
    const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, alpha_at = conv_rows::kAlphaRow0 + 4 * r,
                   dest_at = conv_rows::kDestRow0 + 4 * r;
    const uint32_t y = rd8(rd32(luma_at));
    uint32_t v;
    if (luma_only) {
        v = grey(F, y);
    } else {
        const ChromaTerms t = r == 0 ? chroma_terms()
                                     : ChromaTerms{rd32(kBlueOffset), rd32(kGreenOffset), rd32(kRedOffset)};
        v = colour(F, y, t);
    }
    if (F != Format::Xrgb32) {
        v |= alpha_field(F, rd8(rd32(alpha_at)));
        wr32(alpha_at, rd32(alpha_at) + 1);
    }
    const uint32_t dest = rd32(dest_at), pitch = rd32(conv_rows::kDestPitch);
    put(dest, v, bpp);
    if (wide(d)) put(dest + bpp, v, bpp);
    if (tall(d)) {
        put(dest + pitch, v, bpp);
        if (wide(d)) put(dest + pitch + bpp, v, bpp);
    }
    wr32(luma_at, rd32(luma_at) + 1);
    wr32(dest_at, dest + (wide(d) ? 2 * bpp : bpp));
}

template <Format F>
void convert(uint32_t x, uint32_t count, uint32_t rows, bool luma_only, Doubling d) {
    for (uint32_t j = 0; j < count; j++) {
        for (uint32_t r = 0; r < rows; r++) pixel<F>(r, luma_only, d);
        if (!luma_only) step_chroma_after(x + j);
    }
}

// An edge blitter's loop would run about 2^32 times for a count of 0: it
// converts nothing instead.
template <Format F>
void edge(bool luma_only, Doubling d) {
    if (vavodo_arg(0) == 0) VAVODO_LOG_ONCE("[FILM] edge blitter called for no pixels: nothing converted\n");
    edge_member(convert<F>, luma_only, d);
}
template <Format F>
void row(bool luma_only, Doubling d) {
    single_member(convert<F>, luma_only, d);
}

constexpr Format kX = Format::Xrgb32, kA1 = Format::Alpha1, kA4 = Format::Alpha4;
constexpr bool kLumaOnly = true, kColour = false;

}  // namespace

// 32-bit xRGB.
void sub_0014B8C0() { row<kX>(kLumaOnly, Doubling::Width); }    // luma-only, row, 2x horizontal
void sub_0014B910() { edge<kX>(kLumaOnly, Doubling::Width); }   // luma-only, edge, 2x horizontal
void sub_0014B9A0() { row<kX>(kLumaOnly, Doubling::Height); }   // luma-only, row, 2x vertical
void sub_0014BA00() { edge<kX>(kLumaOnly, Doubling::Height); }  // luma-only, edge, 2x vertical
void sub_0014BAA0() { row<kX>(kLumaOnly, Doubling::Both); }     // luma-only, row, 2x both ways
void sub_0014BB10() { edge<kX>(kLumaOnly, Doubling::Both); }    // luma-only, edge, 2x both ways
void sub_0014BBE0() { row<kX>(kColour, Doubling::Width); }      // colour, row, 2x horizontal
void sub_0014BCC0() { edge<kX>(kColour, Doubling::Width); }     // colour, edge, 2x horizontal
void sub_0014BDF0() { row<kX>(kColour, Doubling::Height); }     // colour, row, 2x vertical
void sub_0014BED0() { edge<kX>(kColour, Doubling::Height); }    // colour, edge, 2x vertical
void sub_0014C010() { row<kX>(kColour, Doubling::Both); }       // colour, row, 2x both ways
void sub_0014C110() { edge<kX>(kColour, Doubling::Both); }      // colour, edge, 2x both ways
void sub_0014C280() { row<kX>(kLumaOnly, Doubling::None); }     // luma-only, row, 1x
void sub_0014C2D0() { edge<kX>(kLumaOnly, Doubling::None); }    // luma-only, edge, 1x
void sub_0014C360() { row<kX>(kColour, Doubling::None); }       // colour, row, 1x
void sub_0014C440() { edge<kX>(kColour, Doubling::None); }      // colour, edge, 1x

// 16-bit with a 1-bit alpha.
void sub_0014CF80() { row<kA1>(kLumaOnly, Doubling::Height); }   // luma-only, row, 2x vertical
void sub_0014CFF0() { edge<kA1>(kLumaOnly, Doubling::Height); }  // luma-only, edge, 2x vertical
void sub_0014D0D0() { row<kA1>(kLumaOnly, Doubling::Width); }    // luma-only, row, 2x horizontal
void sub_0014D140() { row<kA1>(kLumaOnly, Doubling::Both); }     // luma-only, row, 2x both ways
void sub_0014D1D0() { edge<kA1>(kLumaOnly, Doubling::Both); }    // luma-only, edge, 2x both ways
void sub_0014D2E0() { row<kA1>(kColour, Doubling::Height); }     // colour, row, 2x vertical
void sub_0014D3F0() { edge<kA1>(kColour, Doubling::Height); }    // colour, edge, 2x vertical
void sub_0014D580() { row<kA1>(kColour, Doubling::Width); }      // colour, row, 2x horizontal
void sub_0014D680() { row<kA1>(kColour, Doubling::Both); }       // colour, row, 2x both ways
void sub_0014D7B0() { edge<kA1>(kColour, Doubling::Both); }      // colour, edge, 2x both ways
void sub_0014D970() { row<kA1>(kLumaOnly, Doubling::None); }     // luma-only, row, 1x
void sub_0014D9D0() { row<kA1>(kColour, Doubling::None); }       // colour, row, 1x

// 16-bit with a 4-bit alpha.
void sub_0014E0C0() { row<kA4>(kLumaOnly, Doubling::Height); }   // luma-only, row, 2x vertical
void sub_0014E130() { edge<kA4>(kLumaOnly, Doubling::Height); }  // luma-only, edge, 2x vertical
void sub_0014E210() { row<kA4>(kLumaOnly, Doubling::Width); }    // luma-only, row, 2x horizontal
void sub_0014E280() { edge<kA4>(kLumaOnly, Doubling::Width); }   // luma-only, edge, 2x horizontal
void sub_0014E350() { row<kA4>(kLumaOnly, Doubling::Both); }     // luma-only, row, 2x both ways
void sub_0014E3E0() { edge<kA4>(kLumaOnly, Doubling::Both); }    // luma-only, edge, 2x both ways
void sub_0014E4F0() { row<kA4>(kColour, Doubling::Height); }     // colour, row, 2x vertical
void sub_0014E600() { edge<kA4>(kColour, Doubling::Height); }    // colour, edge, 2x vertical
void sub_0014E790() { row<kA4>(kColour, Doubling::Width); }      // colour, row, 2x horizontal
void sub_0014E890() { edge<kA4>(kColour, Doubling::Width); }     // colour, edge, 2x horizontal
void sub_0014EA10() { row<kA4>(kColour, Doubling::Both); }       // colour, row, 2x both ways
void sub_0014EB30() { edge<kA4>(kColour, Doubling::Both); }      // colour, edge, 2x both ways
void sub_0014ECF0() { row<kA4>(kLumaOnly, Doubling::None); }     // luma-only, row, 1x
void sub_0014ED50() { edge<kA4>(kLumaOnly, Doubling::None); }    // luma-only, edge, 1x
void sub_0014EE10() { row<kA4>(kColour, Doubling::None); }       // colour, row, 1x
void sub_0014EF10() { edge<kA4>(kColour, Doubling::None); }      // colour, edge, 1x
