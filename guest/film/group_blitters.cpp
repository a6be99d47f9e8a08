// The MMX group blitters of the plain 32-bit and the 16-bit alpha formats:
// whole units of four source pixels on both rows of the pair. Colour members
// (one per chroma phase) give 32-bit xRGB, ARGB 1-5-5-5 and ARGB 4-4-4-4;
// luma-only members give 32-bit grey at 1x and 2x horizontal, 16-bit grey
// in the current layout, and luma bytes interleaved with constant bytes at
// 1x and 2x horizontal. Each takes (units) and removes it.
#include "guest/film/conversion_state.h"
#include "guest/film/converter_steps.h"
#include "runtime/guest_mmx.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

constexpr uint32_t kGrey16Multiplier = 0x001D8660, kGrey16Gain = 0x001D8668, kGrey16Clamp = 0x001D8670,
                   kPairBytes = 0x001D8678, kGrey32Multiplier = 0x001D8690, kGrey32WideMultiplier = 0x001D86A0;

// A row's steps: the destination moves `step` bytes a step towards its
// end, row + `bytes_per_unit` x units, and is left past the last step run.
// The guest's loop ran at least once and ended only on meeting that end
// exactly; here a step runs only while it fits, so 0 units, or an odd count
// for a member of eight pixels a step, stop at the end instead of writing
// past it. The pointer is stored once, after the steps. Answers the steps run.
template <typename Step>
uint32_t row_steps(uint32_t r, uint32_t units, uint32_t bytes_per_unit, uint32_t step, Step&& convert) {
    const uint32_t dest_at = conv_rows::kDestRow0 + 4 * r;
    const uint32_t steps = bytes_per_unit * units / step;
    const uint32_t start = rd32(dest_at);
    for (uint32_t s = 0; s < steps; s++) convert(s, start + s * step);
    if (steps) wr32(dest_at, start + steps * step);
    return steps;
}

void report_units(uint32_t units, uint32_t pixels_a_step) {
    if (units == 0) VAVODO_LOG_ONCE("[FILM] group blitter called for no units: nothing converted\n");
    if (pixels_a_step == 8 && (units & 1))
        VAVODO_LOG_ONCE("[FILM] group blitter of eight pixels a step given %u units: the last one left\n", units);
}

void advance(uint32_t at, uint32_t by) { wr32(at, rd32(at) + by); }

enum class Pack { Xrgb32, Argb1555, Argb4444 };

// The pixels of one group from its channels (lane k = pixel k) and its four
// alpha bytes, packed lane-wise: 32-bit xRGB in `words[0]` (pixels 0, 1) and
// `words[1]` (2, 3), a 16-bit format in `words[0]` alone.
void pack(Pack p, const LaneChannels& c, uint32_t a4, uint64_t (&words)[2]) {
    const uint64_t b = channel_bytes(c.blue), g = channel_bytes(c.green), r = channel_bytes(c.red);
    auto fields = [](uint64_t lanes, unsigned drop, uint64_t mask, unsigned at) { return ((lanes >> drop) & mask) << at; };
    constexpr uint64_t kFive = 0x001F001F001F001Full, kFour = 0x000F000F000F000Full;
    switch (p) {
    case Pack::Xrgb32: {
        const uint64_t green_blue = g << 8 | b;
        words[0] = vavodo_punpcklwd(green_blue, r);
        words[1] = vavodo_punpckhwd(green_blue, r);
        return;
    }
    case Pack::Argb1555:
        words[0] = (vavodo_spread_bytes(a4) & 0x0080008000800080ull) << 8 | fields(r, 3, kFive, 10) |
                   fields(g, 3, kFive, 5) | fields(b, 3, kFive, 0);
        return;
    case Pack::Argb4444:
        words[0] = fields(vavodo_spread_bytes(a4), 4, kFour, 12) | fields(r, 4, kFour, 8) | fields(g, 4, kFour, 4) |
                   fields(b, 4, kFour, 0);
        return;
    }
}

// Colour: four pixels of each row a step, chroma shared by the two rows;
// the chroma pointers move by two samples a step once both rows are done.
// A row's pointers are held in locals and stored once after its groups;
// row 1 takes row 0's chroma terms for as many groups as are kept.
void colour(bool odd, Pack p) {
    constexpr uint32_t kKeptGroups = 512;
    const uint32_t units = vavodo_arg(0);
    const bool alpha = p != Pack::Xrgb32;
    const uint32_t step = alpha ? 8 : 16;
    report_units(units, 4);
    const MmxRowSource source = mmx_row_source();
    LaneChannels kept[kKeptGroups];
    uint32_t steps = 0;
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, alpha_at = conv_rows::kAlphaRow0 + 4 * r;
        const uint32_t luma = rd32(luma_at);
        uint32_t alpha_row = alpha ? rd32(alpha_at) : 0;
        steps = row_steps(r, units, step, step, [&](uint32_t s, uint32_t dest) {
            LaneChannels chroma;
            if (s >= kKeptGroups) {
                chroma = mmx_chroma(source, s, odd);
            } else if (r == 0) {
                chroma = kept[s] = mmx_chroma(source, s, odd);
            } else {
                chroma = kept[s];
            }
            const LaneChannels c = mmx_channels(source, rd32(luma + 4 * s), chroma);
            uint64_t words[2] = {0, 0};
            pack(p, c, alpha ? rd32(alpha_row) : 0, words);
            wr64(dest, words[0]);
            if (!alpha) wr64(dest + 8, words[1]);
            alpha_row += 4;
        });
        if (alpha) wr32(alpha_at, alpha_row);
        wr32(luma_at, luma + 4 * steps);
    }
    advance(conv_rows::kCbRow, 2 * steps);
    advance(conv_rows::kCrRow, 2 * steps);
    vavodo_ret(4);
}

// The clamped luma lanes of four luma bytes for the grey members.
uint64_t grey_lanes(uint32_t luma4) {
    const uint64_t c = rd64(kMmxClampBias);
    return vavodo_psubusw(vavodo_paddsw(mmx_luma(luma4), c), c);
}

// 32-bit grey: eight pixels a step; each pixel's word times the multiplier
// words gives its low and high halves; `wide` writes every pixel twice.
void grey32(bool wide) {
    const uint32_t units = vavodo_arg(0);
    const uint32_t multiplier_at = wide ? kGrey32WideMultiplier : kGrey32Multiplier;
    report_units(units, 8);
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r;
        row_steps(r, units, wide ? 32 : 16, wide ? 64 : 32, [&](uint32_t, uint32_t dest) {
            const uint32_t luma = rd32(luma_at);
            uint32_t at = dest;
            for (uint32_t half = 0; half < 2; half++) {
                const uint64_t g = grey_lanes(rd32(luma + 4 * half));
                const uint64_t m = rd64(multiplier_at);
                if (wide) {
                    for (uint8_t k = 0; k < 4; k++, at += 8) {
                        const uint64_t w = vavodo_pshufw(g, static_cast<uint8_t>(k * 0x55));
                        wr64(at, vavodo_pmullw(w, m));
                    }
                } else {
                    wr64(at, vavodo_pmullw(vavodo_punpcklwd(g, g), m));
                    wr64(at + 8, vavodo_pmullw(vavodo_punpckhwd(g, g), m));
                    at += 16;
                }
            }
            advance(luma_at, 8);
        });
    }
    vavodo_ret(4);
}

// 16-bit grey in the current layout: the clamped value holds the high
// field's bits and the multiplier copies it into all three fields.
void grey16() {
    const uint32_t units = vavodo_arg(0);
    report_units(units, 8);
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r;
        row_steps(r, units, 8, 16, [&](uint32_t, uint32_t dest) {
            const uint32_t luma = rd32(luma_at);
            for (uint32_t half = 0; half < 2; half++) {
                const uint64_t y = vavodo_punpcklbw(rd32(luma + 4 * half), 0);
                const uint64_t v = vavodo_pmulhw(vavodo_psubusw(y, rd64(kMmxLumaOffset)), rd64(kGrey16Gain));
                const uint64_t c = rd64(kGrey16Clamp);
                const uint64_t clamped = vavodo_psubusw(vavodo_paddsw(v, c), c);
                wr64(dest + 8 * half, vavodo_pmullw(clamped, rd64(kGrey16Multiplier)));
            }
            advance(luma_at, 8);
        });
    }
    vavodo_ret(4);
}

// Luma bytes interleaved with the constant bytes; `wide` doubles each luma byte.
void pairs(bool wide) {
    const uint32_t units = vavodo_arg(0);
    report_units(units, 4);
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r;
        row_steps(r, units, wide ? 16 : 8, wide ? 16 : 8, [&](uint32_t, uint32_t dest) {
            const uint64_t y = rd32(rd32(luma_at)), k = rd64(kPairBytes);
            if (wide) {
                const uint64_t twice = vavodo_punpcklbw(y, y);
                wr64(dest, vavodo_punpcklbw(twice, k));
                wr64(dest + 8, vavodo_punpckhbw(twice, k));
            } else {
                wr64(dest, vavodo_punpcklbw(y, k));
            }
            advance(luma_at, 4);
        });
    }
    vavodo_ret(4);
}

}  // namespace

void sub_0014C5B0() { colour(false, Pack::Xrgb32); }    // colour, even phase, 32-bit xRGB, 1x
void sub_0014C800() { colour(true, Pack::Xrgb32); }     // colour, odd phase, 32-bit xRGB, 1x
void sub_0014DB70() { colour(false, Pack::Argb1555); }  // colour, even phase, alpha, ARGB 1-5-5-5, 1x
void sub_0014DDD0() { colour(true, Pack::Argb1555); }   // colour, odd phase, alpha, ARGB 1-5-5-5, 1x
void sub_0014F120() { colour(false, Pack::Argb4444); }  // colour, even phase, alpha, ARGB 4-4-4-4, 1x
void sub_0014F380() { colour(true, Pack::Argb4444); }   // colour, odd phase, alpha, ARGB 4-4-4-4, 1x
void sub_0014CD80() { grey32(false); }                  // luma-only, 32-bit grey, 1x
void sub_0014F660() { grey32(true); }                   // luma-only, 32-bit grey, 2x horizontal
void sub_0014CB80() { grey16(); }                       // luma-only, 16-bit grey in the current layout, 1x
void sub_0014CAE0() { pairs(false); }                   // luma-only, luma and constant bytes, 1x
void sub_0014CEE0() { pairs(true); }                    // luma-only, luma and constant bytes, 2x horizontal
