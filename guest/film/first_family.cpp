// The first converter family's table-driven members: 4:2:0 pixels with
// alpha into 32-bit pixels, in colour through the clamp table or in grey,
// with no doubling or doubled in width, height or both. Edge members convert
// both rows of the pair, single-row members row 0 alone. The MMX members
// convert units of four pixels on both rows, doubled in width.
#include "guest/film/conversion_state.h"
#include "runtime/guest_mmx.h"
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

constexpr uint32_t kLumaOffset = 0x001D8648, kLumaGain = 0x001D8650, kClampBias = 0x001D8658;
constexpr uint32_t kPixelShifts = 0x008F0210;

// Four 16-bit lanes of the paired chroma table at `table` for the samples
// of lanes 0..3 (each pair word's low half).
uint64_t chroma_lanes(uint32_t table, uint32_t row, const uint32_t (&sample)[4]) {
    uint64_t v = 0;
    for (uint8_t k = 0; k < 4; k++) v = vavodo_pinsrw(v, rd32(table + 4 * rd8(row + sample[k])), k);
    return v;
}

// The add-then-subtract clamp of one channel.
uint64_t channel(uint64_t luma, uint64_t term, uint64_t bias) {
    return vavodo_psubusw(vavodo_paddsw(vavodo_paddw(luma, term), bias), bias);
}

// One row's groups: units x 4 pixels from the row's luma into its
// destination, each pixel written twice; the chroma pointers are read, not moved.
void mmx_row(uint32_t r, uint32_t units, bool odd, bool sixteen) {
    const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, dest_at = conv_rows::kDestRow0 + 4 * r;
    const uint32_t cb = rd32(conv_rows::kCbRow), cr = rd32(conv_rows::kCrRow);
    const uint32_t start = rd32(dest_at), bytes = units * (sixteen ? 16 : 32);
    for (uint32_t g = 0; rd32(dest_at) != start + bytes; g++) {
        const uint32_t luma = rd32(luma_at), dest = rd32(dest_at);
        const uint64_t y = vavodo_punpcklbw(rd32(luma), 0);
        const uint64_t offset = rd64(kLumaOffset), gain = rd64(kLumaGain), bias = rd64(kClampBias);
        const uint64_t yv = vavodo_pmulhw(vavodo_psllw(vavodo_psubusw(y, offset), 2), gain);
        const uint32_t base = 2 * g;
        const uint32_t sample[4] = {base, base + (odd ? 1u : 0u), base + 1, base + (odd ? 2u : 1u)};
        const uint32_t pairs = kChromaTables + kChromaPairOffset;
        const uint64_t blue = channel(yv, chroma_lanes(pairs + kCbBlueAt, cb, sample), bias);
        const uint64_t green = channel(
            yv, vavodo_paddw(chroma_lanes(pairs + kCbGreenAt, cb, sample), chroma_lanes(pairs + kCrGreenAt, cr, sample)),
            bias);
        const uint64_t red = channel(yv, chroma_lanes(pairs + kCrRedAt, cr, sample), bias);
        // A bias below 0x7F00 lets a channel pass 255: the byte saturates.
        auto byte = [](uint32_t v) { return v > 255 ? 255u : v; };
        for (uint8_t k = 0; k < 4; k++) {
            const uint32_t b = vavodo_pextrw(blue, k), gr = vavodo_pextrw(green, k), rd = vavodo_pextrw(red, k);
            if (sixteen) {
                auto field = [](uint32_t v, uint32_t down, uint32_t up) {
                    const uint64_t d = rd64(kPixelShifts + 8 * down), u = rd64(kPixelShifts + 8 * up);
                    return static_cast<uint32_t>(vavodo_psllw(vavodo_psrlw(v, d), u)) & 0xFFFF;
                };
                const uint32_t v = field(b, 3, 0) | field(gr, 4, 1) | field(rd, 5, 2);
                wr32(dest + 4 * k, v | v << 16);
            } else {
                const uint32_t v = byte(rd) << 16 | byte(gr) << 8 | byte(b);
                wr32(dest + 8 * k, v);
                wr32(dest + 8 * k + 4, v);
            }
        }
        wr32(luma_at, luma + 4);
        wr32(dest_at, dest + (sixteen ? 16 : 32));
    }
}

// Main converter: (units), both rows, one shared chroma row.
void mmx_main(bool odd, bool sixteen) {
    const uint32_t units = vavodo_arg(0);
    mmx_row(0, units, odd, sixteen);
    mmx_row(1, units, odd, sixteen);
    wr32(conv_rows::kCbRow, rd32(conv_rows::kCbRow) + 2 * units);
    wr32(conv_rows::kCrRow, rd32(conv_rows::kCrRow) + 2 * units);
    g_eax = rd32(conv_rows::kDestRow1);
    vavodo_ret(4);
}

}  // namespace

void sub_0013A1A0() { mmx_main(false, false); }  // MMX colour, even phase, 32-bit, width
void sub_0013A420() { mmx_main(true, false); }   // MMX colour, odd phase, 32-bit, width
void sub_0013A740() { mmx_main(false, true); }   // MMX colour, even phase, 16-bit, width
void sub_0013A9A0() { mmx_main(true, true); }    // MMX colour, odd phase, 16-bit, width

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
