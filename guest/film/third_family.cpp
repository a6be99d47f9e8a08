// The third converter family. Its MMX members turn 4:2:0 pixels into 16-bit
// pixels of the current format (colour, one member per chroma phase, and
// grey doubled in width) and into packed 4:2:2 words (Y0, Cb, Y1, Cr) at the
// same or double width. Its scalar members write packed 4:2:2 pairs from
// colour or from luma alone, with no doubling or doubled in width, height or
// both. None reads the alpha plane.
#include "guest/film/conversion_state.h"
#include "guest/film/converter_steps.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

uint32_t packed_word(uint32_t y0, uint32_t cb, uint32_t y1, uint32_t cr) {
    return y0 | cb << 8 | y1 << 16 | cr << 24;
}

// The steps of a row that convert two units each: ceil(units / 2), at least one.
uint32_t double_steps(uint32_t units) { return units ? units / 2 + (units & 1) : 1; }

// The scalar pairs: the pair's chroma (0x80 for grey), each row's two luma
// bytes written per the doubling; luma advances 2, the destination 4 or 8.
void convert_pairs(uint32_t pairs, uint32_t rows, bool grey, Doubling d) {
    const uint32_t pitch = rd32(conv_rows::kDestPitch);
    for (uint32_t p = 0; p < pairs; p++) {
        const uint32_t cb = grey ? 0x80 : rd8(rd32(conv_rows::kCbRow)), cr = grey ? 0x80 : rd8(rd32(conv_rows::kCrRow));
        for (uint32_t r = 0; r < rows; r++) {
            const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, dest_at = conv_rows::kDestRow0 + 4 * r;
            const uint32_t luma = rd32(luma_at), dest = rd32(dest_at);
            const uint32_t y0 = rd8(luma), y1 = rd8(luma + 1);
            uint32_t words[2] = {packed_word(y0, cb, y1, cr), 0};
            uint32_t n = 1;
            if (wide(d)) {
                words[0] = packed_word(y0, cb, y0, cr);
                words[1] = packed_word(y1, cb, y1, cr);
                n = 2;
            }
            for (uint32_t w = 0; w < n; w++) {
                wr32(dest + 4 * w, words[w]);
                if (tall(d)) wr32(dest + pitch + 4 * w, words[w]);
            }
            wr32(luma_at, luma + 2);
            wr32(dest_at, dest + 4 * n);
        }
        if (!grey) {
            wr32(conv_rows::kCbRow, rd32(conv_rows::kCbRow) + 1);
            wr32(conv_rows::kCrRow, rd32(conv_rows::kCrRow) + 1);
        }
    }
}

// Edge: (count, source x), both rows, ceil(count / 2) pairs and at least one;
// eax = source x + count.
void edge(bool grey, Doubling d) {
    const uint32_t count = vavodo_arg(0), source_x = vavodo_arg(1);
    const uint32_t pairs = count / 2 + (count & 1);
    convert_pairs(pairs ? pairs : 1, 2, grey, d);
    g_eax = source_x + count;
    vavodo_ret();
}

// Single row: (source x, count), row 0, floor(count / 2) pairs when count is
// at least 2 as a signed value: an odd last pixel stays unconverted.
void single(bool grey, Doubling d) {
    const int32_t count = static_cast<int32_t>(vavodo_arg(1));
    if (count >= 2) convert_pairs(static_cast<uint32_t>(count) / 2, 1, grey, d);
    vavodo_ret();
}

void advance_chroma(uint32_t samples) {
    wr32(conv_rows::kCbRow, rd32(conv_rows::kCbRow) + samples);
    wr32(conv_rows::kCrRow, rd32(conv_rows::kCrRow) + samples);
}

// MMX 16-bit colour: units x 4 pixels a row, packed by the format's shifts,
// one word each; row 1 with the same chroma samples.
void mmx_colour16(bool odd) {
    const uint32_t units = vavodo_arg(0);
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, dest_at = conv_rows::kDestRow0 + 4 * r;
        const uint32_t end = rd32(dest_at) + units * 8;
        for (uint32_t g = 0; rd32(dest_at) != end; g++) {
            const uint32_t luma = rd32(luma_at), dest = rd32(dest_at);
            const LaneChannels c = mmx_channels(rd32(luma), g, odd);
            for (uint8_t k = 0; k < 4; k++) wr16(dest + 2 * k, static_cast<uint16_t>(pack16_lane(c, k)));
            wr32(luma_at, luma + 4);
            wr32(dest_at, dest + 8);
        }
    }
    advance_chroma(2 * units);
    vavodo_ret(4);
}

// MMX 16-bit grey doubled in width: steps of eight pixels, the level from
// the format's gain and clamp, spread into every field by the format's bits.
void mmx_grey16_wide() {
    constexpr uint32_t kLumaOffset = 0x001D8648, kFormatBits = 0x001D8660, kLumaGain16 = 0x001D8668,
                       kClamp16 = 0x001D8670;
    const uint32_t steps = double_steps(vavodo_arg(0));
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, dest_at = conv_rows::kDestRow0 + 4 * r;
        for (uint32_t s = 0; s < steps; s++) {
            const uint32_t luma = rd32(luma_at), dest = rd32(dest_at);
            for (uint32_t half = 0; half < 2; half++) {
                const uint64_t y = vavodo_psubusw(vavodo_punpcklbw(rd32(luma + 4 * half), 0), rd64(kLumaOffset));
                const uint64_t clamp = rd64(kClamp16);
                const uint64_t level =
                    vavodo_psubusw(vavodo_paddsw(vavodo_pmulhw(y, rd64(kLumaGain16)), clamp), clamp);
                const uint64_t pixels = vavodo_pmullw(level, rd64(kFormatBits));
                for (uint8_t k = 0; k < 4; k++) {
                    const uint32_t v = vavodo_pextrw(pixels, k);
                    wr32(dest + 16 * half + 4 * k, v | v << 16);
                }
            }
            wr32(luma_at, luma + 8);
            wr32(dest_at, dest + 32);
        }
    }
    vavodo_ret(4);
}

// MMX packed 4:2:2 at the same width: steps of eight pixels, four words.
void mmx_packed() {
    const uint32_t steps = double_steps(vavodo_arg(0));
    const uint32_t cb = rd32(conv_rows::kCbRow), cr = rd32(conv_rows::kCrRow);
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, dest_at = conv_rows::kDestRow0 + 4 * r;
        for (uint32_t s = 0; s < steps; s++) {
            const uint32_t luma = rd32(luma_at), dest = rd32(dest_at);
            for (uint32_t p = 0; p < 4; p++)
                wr32(dest + 4 * p,
                     packed_word(rd8(luma + 2 * p), rd8(cb + 4 * s + p), rd8(luma + 2 * p + 1), rd8(cr + 4 * s + p)));
            wr32(luma_at, luma + 8);
            wr32(dest_at, dest + 16);
        }
    }
    advance_chroma(4 * steps);
    vavodo_ret(4);
}

// MMX packed 4:2:2 doubled in width: each unit four pixels into four words.
void mmx_packed_wide() {
    const uint32_t units = vavodo_arg(0);
    const uint32_t cb = rd32(conv_rows::kCbRow), cr = rd32(conv_rows::kCrRow);
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, dest_at = conv_rows::kDestRow0 + 4 * r;
        for (uint32_t u = 0; u < units; u++) {
            const uint32_t luma = rd32(luma_at), dest = rd32(dest_at);
            for (uint32_t i = 0; i < 4; i++) {
                const uint32_t y = rd8(luma + i);
                wr32(dest + 4 * i, packed_word(y, rd8(cb + 2 * u + i / 2), y, rd8(cr + 2 * u + i / 2)));
            }
            wr32(luma_at, luma + 4);
            wr32(dest_at, dest + 16);
        }
    }
    advance_chroma(2 * units);
    vavodo_ret(4);
}

}  // namespace

void sub_0013CFC0() { mmx_colour16(false); }  // MMX colour, even phase, 16-bit
void sub_0013D210() { mmx_colour16(true); }   // MMX colour, odd phase, 16-bit
void sub_0013D500() { mmx_grey16_wide(); }    // MMX grey, 16-bit, width
void sub_0013E200() { mmx_packed(); }         // MMX colour, packed 4:2:2
void sub_0013E2E0() { mmx_packed_wide(); }    // MMX colour, packed 4:2:2, width

void sub_0013E010() { single(false, Doubling::None); }    // colour, single-row, packed, no doubling
void sub_0013E080() { edge(false, Doubling::None); }      // colour, edge, packed, no doubling
void sub_0013DC30() { single(false, Doubling::Width); }   // colour, single-row, packed, width
void sub_0013DCD0() { edge(false, Doubling::Width); }     // colour, edge, packed, width
void sub_0013DDD0() { single(false, Doubling::Height); }  // colour, single-row, packed, height
void sub_0013DE50() { edge(false, Doubling::Height); }    // colour, edge, packed, height
void sub_0013DA40() { single(false, Doubling::Both); }    // colour, single-row, packed, both
void sub_0013DB00() { edge(false, Doubling::Both); }      // colour, edge, packed, both
void sub_0013DF30() { single(true, Doubling::None); }     // grey, single-row, packed, no doubling
void sub_0013DF80() { edge(true, Doubling::None); }       // grey, edge, packed, no doubling
void sub_0013D7F0() { single(true, Doubling::Width); }    // grey, single-row, packed, width
void sub_0013D860() { edge(true, Doubling::Width); }      // grey, edge, packed, width
void sub_0013D930() { single(true, Doubling::Height); }   // grey, single-row, packed, height
void sub_0013D990() { edge(true, Doubling::Height); }     // grey, edge, packed, height
void sub_0013D640() { single(true, Doubling::Both); }     // grey, single-row, packed, both
void sub_0013D6E0() { edge(true, Doubling::Both); }       // grey, edge, packed, both
