// The first converter family's table-driven members: 4:2:0 pixels with
// alpha into 32-bit pixels, in colour through the clamp table or in grey,
// with no doubling or doubled in width, height or both. Edge members convert
// both rows of the pair, single-row members row 0 alone.
#include "guest/film/conversion_state.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

constexpr uint32_t kLumaClampPointers = 0x008E5500, kClamp = 0x008E5910, kGrey32 = 0x008EDDC0;
constexpr uint32_t kCbBlue = 0x008EE210, kCrGreen = 0x008EE610, kCbGreen = 0x008EEA10, kCrRed = 0x008EEE10;
constexpr uint32_t kGreenTerm = 0x008EE1E0, kBlueTerm = 0x008EE1E4, kRedTerm = 0x008EE1E8;

enum class Doubling { None, Width, Height, Both };

// The clamp table's entry for luma entry p and chroma term t. Sums below
// -256 (blue -258 and -257) take the lowest entry, which gives 0: the two
// words below the table are not the converter's.
uint32_t clamped(uint32_t p, uint32_t term) {
    uint32_t at = p + 4 * term;
    if (static_cast<int32_t>(at - kClamp) < 0) at = kClamp;
    return rd32(at);
}

uint32_t colour_pixel(uint32_t y, uint32_t a) {
    const uint32_t cb = rd8(rd32(conv_rows::kCbRow)), cr = rd8(rd32(conv_rows::kCrRow));
    const uint32_t p = rd32(kLumaClampPointers + 4 * y);
    const uint32_t blue = rd32(kCbBlue + 4 * cb), green = rd32(kCbGreen + 4 * cb) + rd32(kCrGreen + 4 * cr),
                   red = rd32(kCrRed + 4 * cr);
    wr32(kGreenTerm, green);
    wr32(kBlueTerm, blue);
    wr32(kRedTerm, red);
    return a << 24 | clamped(p, red) << 16 | clamped(p, green) << 8 | clamped(p, blue);
}

// One pixel of row r (0 or 1): read, write per the doubling, advance the row's pointers.
void pixel(uint32_t r, bool grey, Doubling d) {
    const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, alpha_at = conv_rows::kAlphaRow0 + 4 * r,
                   dest_at = conv_rows::kDestRow0 + 4 * r;
    const uint32_t y = rd8(rd32(luma_at)), a = rd8(rd32(alpha_at));
    const uint32_t v = grey ? (rd32(kGrey32 + 4 * y) | a << 24) : colour_pixel(y, a);
    const uint32_t dest = rd32(dest_at), pitch = rd32(conv_rows::kDestPitch);
    const bool wide = d == Doubling::Width || d == Doubling::Both;
    const bool tall = d == Doubling::Height || d == Doubling::Both;
    wr32(dest, v);
    if (wide) wr32(dest + 4, v);
    if (tall) {
        wr32(dest + pitch, v);
        if (wide) wr32(dest + pitch + 4, v);
    }
    wr32(luma_at, rd32(luma_at) + 1);
    wr32(alpha_at, rd32(alpha_at) + 1);
    wr32(dest_at, dest + (wide ? 8 : 4));
}

void convert(uint32_t source_x, uint32_t count, uint32_t rows, bool grey, Doubling d) {
    for (uint32_t j = 0; j < count; j++) {
        for (uint32_t r = 0; r < rows; r++) pixel(r, grey, d);
        if (!grey && ((source_x + j) & 1)) {
            wr32(conv_rows::kCbRow, rd32(conv_rows::kCbRow) + 1);
            wr32(conv_rows::kCrRow, rd32(conv_rows::kCrRow) + 1);
        }
    }
}

// Edge: (count, source x), both rows; eax = source x + count.
void edge(bool grey, Doubling d) {
    const uint32_t count = vavodo_arg(0), source_x = vavodo_arg(1);
    convert(source_x, count, 2, grey, d);
    g_eax = source_x + count;
    vavodo_ret();
}

// Single row: (source x, count), row 0; a count of 0 converts nothing.
void single(bool grey, Doubling d) {
    convert(vavodo_arg(0), vavodo_arg(1), 1, grey, d);
    vavodo_ret();
}

}  // namespace

void sub_0013B840() { single(true, Doubling::None); }     // grey + alpha, single-row, no doubling
void sub_0013B8B0() { edge(true, Doubling::None); }       // grey + alpha, edge, no doubling
void sub_0013ACA0() { single(true, Doubling::Width); }    // grey + alpha, single-row, width
void sub_0013AD10() { edge(true, Doubling::Width); }      // grey + alpha, edge, width
void sub_0013ADD0() { single(true, Doubling::Height); }   // grey + alpha, single-row, height
void sub_0013AE40() { edge(true, Doubling::Height); }     // grey + alpha, edge, height
void sub_0013AF10() { single(true, Doubling::Both); }     // grey + alpha, single-row, both
void sub_0013AFA0() { edge(true, Doubling::Both); }       // grey + alpha, edge, both
void sub_0013B970() { single(false, Doubling::None); }    // colour + alpha, single-row, no doubling
void sub_0013BA60() { edge(false, Doubling::None); }      // colour + alpha, edge, no doubling
void sub_0013B0A0() { single(false, Doubling::Width); }   // colour + alpha, single-row, width
void sub_0013B1A0() { edge(false, Doubling::Width); }     // colour + alpha, edge, width
void sub_0013B310() { single(false, Doubling::Height); }  // colour + alpha, single-row, height
void sub_0013B410() { edge(false, Doubling::Height); }    // colour + alpha, edge, height
void sub_0013B580() { single(false, Doubling::Both); }    // colour + alpha, single-row, both
void sub_0013B6A0() { edge(false, Doubling::Both); }      // colour + alpha, edge, both
