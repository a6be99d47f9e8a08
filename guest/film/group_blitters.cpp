// The MMX group blitters of the plain 32-bit and the 16-bit alpha formats:
// whole units of four source pixels on both rows of the pair. Colour members
// (one per chroma phase) give 32-bit xRGB, ARGB 1-5-5-5 and ARGB 4-4-4-4;
// luma-only members give 32-bit grey at 1x and 2x horizontal, 16-bit grey
// in the current layout, and luma bytes interleaved with constant bytes at
// 1x and 2x horizontal. Each takes (units) and removes it.
#include <cstring>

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

// Two groups side by side in eight 16-bit lanes (lanes 0-3 the first group,
// 4-7 the second): the colour members' lane steps, each the same per lane as
// the MMX instruction it stands for, done on two groups at once.
typedef int16_t Words __attribute__((vector_size(16)));
typedef uint16_t UWords __attribute__((vector_size(16)));
typedef int32_t Dwords __attribute__((vector_size(32)));
typedef uint8_t Bytes __attribute__((vector_size(8)));

typedef uint64_t Halves __attribute__((vector_size(16)));

Words words_of(uint64_t first, uint64_t second) { return (Words)Halves{first, second}; }
UWords bytes_as_words(uint32_t first, uint32_t second) {
    const Halves both{first | uint64_t{second} << 32, 0};
    Bytes b;
    std::memcpy(&b, &both, 8);
    return __builtin_convertvector(b, UWords);
}
Words add_signed(Words a, Words b) {  // paddsw
    const Words s = (Words)((UWords)a + (UWords)b);
    const Words over = ((a ^ s) & (b ^ s)) >> 15;
    return (s & ~over) | (((a >> 15) ^ 0x7FFF) & over);
}
UWords sub_unsigned(UWords a, UWords b) { return (a - b) & (UWords)(a > b); }  // psubusw
Words high_product(Words a, Words b) {                                           // pmulhw
    return __builtin_convertvector((__builtin_convertvector(a, Dwords) * __builtin_convertvector(b, Dwords)) >> 16, Words);
}

struct WordConstants {
    UWords offset;
    Words gain, bias;
};
WordConstants word_constants(const MmxRowSource& s) {
    return {(UWords)words_of(s.offset, s.offset), words_of(s.gain, s.gain), words_of(s.bias.bias, s.bias.bias)};
}
// mmx_luma, then clamp_channel and channel_bytes of each channel: each
// channel's lanes as bytes (0 to 255) in its words.
struct ChannelWords {
    UWords blue, green, red;
};
ChannelWords channel_words(const WordConstants& k, UWords luma, const LaneChannels& c0, const LaneChannels& c1) {
    const Words yv = high_product((Words)(sub_unsigned(luma, k.offset) << 2), k.gain);
    auto channel = [&](uint64_t t0, uint64_t t1) {
        const Words x = (Words)((UWords)yv + (UWords)words_of(t0, t1));
        const UWords v = sub_unsigned((UWords)add_signed(x, k.bias), (UWords)k.bias);
        const UWords over = (UWords)(v > 255);
        return (v & ~over) | (over & 255);
    };
    return {channel(c0.blue, c1.blue), channel(c0.green, c1.green), channel(c0.red, c1.red)};
}

// Colour: four pixels of each row a step, chroma shared by the two rows;
// the chroma pointers move by two samples a step once both rows are done.
// A row's pointers are held in locals and stored once after its groups;
// row 1 takes row 0's chroma terms for as many groups as are kept. Steps
// are converted two at a time (a last odd one alone), their destinations
// being one run.
void colour(bool odd, Pack p) {
    constexpr uint32_t kKeptGroups = 512;
    const uint32_t units = vavodo_arg(0);
    const bool alpha = p != Pack::Xrgb32;
    const uint32_t step = alpha ? 8 : 16;
    report_units(units, 4);
    const MmxRowSource source = mmx_row_source();
    const WordConstants k = word_constants(source);
    uint64_t kept_blue[kKeptGroups], kept_green[kKeptGroups], kept_red[kKeptGroups];
    const uint32_t steps = step * units / step;
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t luma_at = conv_rows::kLumaRow0 + 4 * r, alpha_at = conv_rows::kAlphaRow0 + 4 * r;
        const uint32_t dest_at = conv_rows::kDestRow0 + 4 * r;
        const uint32_t luma = rd32(luma_at), start = rd32(dest_at);
        const uint32_t alpha_row = alpha ? rd32(alpha_at) : 0;
        auto chroma = [&](uint32_t s) {
            if (s >= kKeptGroups) return mmx_chroma(source, s, odd);
            if (r != 0) return LaneChannels{kept_blue[s], kept_green[s], kept_red[s]};
            const LaneChannels c = mmx_chroma(source, s, odd);
            kept_blue[s] = c.blue;
            kept_green[s] = c.green;
            kept_red[s] = c.red;
            return c;
        };
        for (uint32_t s = 0; s < steps; s += 2) {
            const bool two = s + 1 < steps;
            const uint32_t s1 = two ? s + 1 : s;
            const LaneChannels c0 = chroma(s), c1 = two ? chroma(s1) : c0;
            const ChannelWords c = channel_words(k, bytes_as_words(rd32(luma + 4 * s), rd32(luma + 4 * s1)), c0, c1);
            const uint32_t dest = start + s * step;
            if (!alpha) {
                const Dwords pixels = __builtin_convertvector(c.blue | c.green << 8, Dwords) |
                                      __builtin_convertvector(c.red, Dwords) << 16;
                if (two) {
                    vavodo_copy_in(dest, &pixels, 32);
                } else {
                    vavodo_copy_in(dest, &pixels, 16);
                }
                continue;
            }
            const UWords a = bytes_as_words(rd32(alpha_row + 4 * s), rd32(alpha_row + 4 * s1));
            const UWords pixels = p == Pack::Argb1555
                                      ? (a & 0x80) << 8 | (c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3
                                      : (a >> 4) << 12 | (c.red >> 4) << 8 | (c.green >> 4) << 4 | c.blue >> 4;
            if (two) {
                vavodo_copy_in(dest, &pixels, 16);
            } else {
                vavodo_copy_in(dest, &pixels, 8);
            }
        }
        if (steps) wr32(dest_at, start + steps * step);
        if (alpha) wr32(alpha_at, alpha_row + 4 * steps);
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
