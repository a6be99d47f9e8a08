// The first converter family's table-driven members: 4:2:0 pixels with
// alpha into 32-bit pixels, in colour through the clamp table or in grey,
// with no doubling or doubled in width, height or both. Edge members convert
// both rows of the pair, single-row members row 0 alone. The MMX members
// convert units of four pixels on both rows, doubled in width.
#include "guest/film/conversion_state.h"
#include "guest/film/converter_steps.h"
#include "runtime/guest_mmx.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

uint32_t colour_pixel(uint32_t y, uint32_t a) {
    const uint32_t p = rd32(yuv::kClampPointers + 4 * y);
    const ChromaTerms t = chroma_terms();
    return a << 24 | clamp_entry(p, t.red) << 16 | clamp_entry(p, t.green) << 8 | clamp_entry(p, t.blue);
}

// One pixel of row r (0 or 1): read, write per the doubling, advance the row's pointers.
void pixel(uint32_t r, bool grey, Doubling d) {
    const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, alpha_at = conv_rows::kAlphaRow0 + 4 * r,
                   dest_at = conv_rows::kDestRow0 + 4 * r;
    const uint32_t y = rd8(rd32(luma_at)), a = rd8(rd32(alpha_at));
    const uint32_t v = grey ? (rd32(yuv::kGrey32 + 4 * y) | a << 24) : colour_pixel(y, a);
    const uint32_t dest = rd32(dest_at), pitch = rd32(conv_rows::kDestPitch);
    wr32(dest, v);
    if (wide(d)) wr32(dest + 4, v);
    if (tall(d)) {
        wr32(dest + pitch, v);
        if (wide(d)) wr32(dest + pitch + 4, v);
    }
    wr32(luma_at, rd32(luma_at) + 1);
    wr32(alpha_at, rd32(alpha_at) + 1);
    wr32(dest_at, dest + (wide(d) ? 8 : 4));
}

void convert(uint32_t source_x, uint32_t count, uint32_t rows, bool grey, Doubling d) {
    for (uint32_t j = 0; j < count; j++) {
        for (uint32_t r = 0; r < rows; r++) pixel(r, grey, d);
        if (!grey) step_chroma_after(source_x + j);
    }
}

void edge(bool grey, Doubling d) { edge_member(convert, grey, d); }
void single(bool grey, Doubling d) { single_member(convert, grey, d); }

// One row's groups: units x 4 pixels from the row's luma into its
// destination, each pixel written twice; the chroma pointers are read, not moved.
void mmx_row(uint32_t r, uint32_t units, bool odd, bool sixteen) {
    const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, dest_at = conv_rows::kDestRow0 + 4 * r;
    const uint32_t start = rd32(dest_at), bytes = units * (sixteen ? 16 : 32);
    for (uint32_t g = 0; rd32(dest_at) != start + bytes; g++) {
        const uint32_t luma = rd32(luma_at), dest = rd32(dest_at);
        const LaneChannels c = mmx_channels(rd32(luma), g, odd);
        for (uint8_t k = 0; k < 4; k++) {
            if (sixteen) {
                const uint32_t v = pack16_lane(c, k);
                wr32(dest + 4 * k, v | v << 16);
            } else {
                const uint32_t v = channel_byte(c.red, k) << 16 | channel_byte(c.green, k) << 8 | channel_byte(c.blue, k);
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
