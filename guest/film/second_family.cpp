// The second converter family. Its MMX members turn 4:2:0 pixels with the
// film's alpha plane into 32-bit pixels, four at a time on both rows, one
// member per chroma phase. Its table-driven members turn 4:2:0 pixels, in
// colour through the saturating pack tables or in grey, into 16-bit pixels
// of the current format, with no doubling or doubled in width, height or
// both. Edge members convert both rows, single-row members row 0 alone.
#include "guest/film/conversion_state.h"
#include "guest/film/converter_steps.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

// One 16-bit pixel of row r: read, write per the doubling, advance the row's
// luma and destination.
void pixel16(uint32_t r, const ChromaTerms* t, Doubling d) {
    const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, dest_at = conv_rows::kDestRow0 + 4 * r;
    const uint32_t y = rd8(rd32(luma_at));
    uint32_t v;
    if (t) {
        const uint32_t l = rd32(yuv::kLuma + 4 * y);
        v = channel16_field(yuv::kRed16, l + t->red) | channel16_field(yuv::kGreen16, l + t->green) |
            channel16_field(yuv::kBlue16, l + t->blue);
    } else {
        v = rd32(yuv::kGrey16 + 4 * y) & 0xFFFF;
    }
    const uint32_t dest = rd32(dest_at), pitch = rd32(conv_rows::kDestPitch);
    const uint16_t word = static_cast<uint16_t>(v);
    wr16(dest, word);
    if (wide(d)) wr16(dest + 2, word);
    if (tall(d)) {
        wr16(dest + pitch, word);
        if (wide(d)) wr16(dest + pitch + 2, word);
    }
    wr32(luma_at, rd32(luma_at) + 1);
    wr32(dest_at, dest + (wide(d) ? 4 : 2));
}

// The chroma terms are computed once a source pixel and serve both rows.
void convert16(uint32_t source_x, uint32_t count, uint32_t rows, bool grey, Doubling d) {
    for (uint32_t j = 0; j < count; j++) {
        ChromaTerms t{};
        if (!grey) t = chroma_terms();
        for (uint32_t r = 0; r < rows; r++) pixel16(r, grey ? nullptr : &t, d);
        if (!grey) step_chroma_after(source_x + j);
    }
}

void edge(bool grey, Doubling d) { edge_member(convert16, grey, d); }
void single(bool grey, Doubling d) { single_member(convert16, grey, d); }

// One row's groups: units x 4 pixels of the row's luma and alpha into its
// destination, one 32-bit pixel each; the chroma pointers are read, not moved.
void mmx_row_with_alpha(uint32_t r, uint32_t units, bool odd) {
    const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, alpha_at = conv_rows::kAlphaRow0 + 4 * r,
                   dest_at = conv_rows::kDestRow0 + 4 * r;
    const uint32_t end = rd32(dest_at) + units * 16;
    for (uint32_t g = 0; rd32(dest_at) != end; g++) {
        const uint32_t luma = rd32(luma_at), alpha = rd32(alpha_at), dest = rd32(dest_at);
        const LaneChannels c = mmx_channels(rd32(luma), g, odd);
        for (uint8_t k = 0; k < 4; k++)
            wr32(dest + 4 * k, uint32_t{rd8(alpha + k)} << 24 | channel_byte(c.red, k) << 16 |
                                   channel_byte(c.green, k) << 8 | channel_byte(c.blue, k));
        wr32(luma_at, luma + 4);
        wr32(alpha_at, alpha + 4);
        wr32(dest_at, dest + 16);
    }
}

// Main converter: (units), both rows, one shared chroma row.
void mmx_main_with_alpha(bool odd) {
    const uint32_t units = vavodo_arg(0);
    mmx_row_with_alpha(0, units, odd);
    mmx_row_with_alpha(1, units, odd);
    wr32(conv_rows::kCbRow, rd32(conv_rows::kCbRow) + 2 * units);
    wr32(conv_rows::kCrRow, rd32(conv_rows::kCrRow) + 2 * units);
    g_eax = rd32(conv_rows::kDestRow1);
    vavodo_ret(4);
}

}  // namespace

void sub_0013BC50() { mmx_main_with_alpha(false); }  // MMX colour + alpha, even phase, 32-bit
void sub_0013BEF0() { mmx_main_with_alpha(true); }   // MMX colour + alpha, odd phase, 32-bit

void sub_0013CD50() { single(false, Doubling::None); }    // colour, single-row, 16-bit, no doubling
void sub_0013CE30() { edge(false, Doubling::None); }      // colour, edge, 16-bit, no doubling
void sub_0013C7A0() { single(false, Doubling::Width); }   // colour, single-row, 16-bit, width
void sub_0013C890() { edge(false, Doubling::Width); }     // colour, edge, 16-bit, width
void sub_0013C550() { single(false, Doubling::Height); }  // colour, single-row, 16-bit, height
void sub_0013C640() { edge(false, Doubling::Height); }    // colour, edge, 16-bit, height
void sub_0013C9E0() { single(false, Doubling::Both); }    // colour, single-row, 16-bit, both
void sub_0013CAF0() { edge(false, Doubling::Both); }      // colour, edge, 16-bit, both
void sub_0013CC80() { single(true, Doubling::None); }     // grey, single-row, 16-bit, no doubling
void sub_0013CCD0() { edge(true, Doubling::None); }       // grey, edge, 16-bit, no doubling
void sub_0013C320() { single(true, Doubling::Width); }    // grey, single-row, 16-bit, width
void sub_0013C370() { edge(true, Doubling::Width); }      // grey, edge, 16-bit, width
void sub_0013C220() { single(true, Doubling::Height); }   // grey, single-row, 16-bit, height
void sub_0013C280() { edge(true, Doubling::Height); }     // grey, edge, 16-bit, height
void sub_0013C400() { single(true, Doubling::Both); }     // grey, single-row, 16-bit, both
void sub_0013C470() { edge(true, Doubling::Both); }       // grey, edge, 16-bit, both
