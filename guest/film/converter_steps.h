// The steps the converter families share: the chroma terms of the plain
// tables, the chroma step after an odd pixel, and the MMX lane steps (luma
// widening and gain, paired chroma terms, the add-then-subtract clamp).
#pragma once
#include <cstdint>

#include "guest/film/conversion_state.h"
#include "runtime/guest_mmx.h"
#include "runtime/vavodo.h"

namespace film {

enum class Doubling { None, Width, Height, Both };
inline bool wide(Doubling d) { return d == Doubling::Width || d == Doubling::Both; }
inline bool tall(Doubling d) { return d == Doubling::Height || d == Doubling::Both; }

// The conversion tables the table-driven members read.
namespace yuv {
constexpr uint32_t kLuma = 0x008E4CE0, kClampPointers = 0x008E5500, kClamp = 0x008E5910, kAlpha4 = 0x008E6520,
                   kBlue16 = 0x008E6D30, kGreen16 = 0x008E7940, kRed16 = 0x008E8550, kGrey16 = 0x008ED5C0,
                   kGrey32 = 0x008EDDC0;
}  // namespace yuv

// The clamp table's entry for luma clamp pointer p and chroma term t. Sums
// below -256 (blue -258 and -257) take the lowest entry, which gives 0: the
// two words below the table are not the converters'.
inline uint32_t clamp_entry(uint32_t p, uint32_t term) {
    uint32_t at = p + 4 * term;
    if (static_cast<int32_t>(at - yuv::kClamp) < 0) at = yuv::kClamp;
    return rd32(at);
}

// The field of a 16-bit channel table for index i (luma entry plus chroma
// term); an index below -256 reads the zero region's first entry, as above.
inline uint32_t channel16_field(uint32_t table, uint32_t index) {
    int32_t i = static_cast<int32_t>(index);
    if (i < -256) i = -256;
    return rd32(table + 4 * static_cast<uint32_t>(i)) & 0xFFFF;
}

// The three chroma terms of the samples at CbRow/CrRow, left in the scratch
// words as the converters leave them.
struct ChromaTerms {
    uint32_t blue, green, red;
};
inline ChromaTerms chroma_terms() {
    const uint32_t cb = rd8(rd32(conv_rows::kCbRow)), cr = rd8(rd32(conv_rows::kCrRow));
    const uint32_t tables = kChromaTables;
    const ChromaTerms t{rd32(tables + kCbBlueAt + 4 * cb),
                        rd32(tables + kCbGreenAt + 4 * cb) + rd32(tables + kCrGreenAt + 4 * cr),
                        rd32(tables + kCrRedAt + 4 * cr)};
    wr32(0x008EE1E0, t.green);
    wr32(0x008EE1E4, t.blue);
    wr32(0x008EE1E8, t.red);
    return t;
}

// After an odd source pixel the pair's chroma sample is spent.
inline void step_chroma_after(uint32_t x) {
    if (!(x & 1)) return;
    wr32(conv_rows::kCbRow, rd32(conv_rows::kCbRow) + 1);
    wr32(conv_rows::kCrRow, rd32(conv_rows::kCrRow) + 1);
}

// The calling forms of the table-driven members over a family's run of
// `count` pixels of `rows` rows from source x.
using ConvertRun = void (*)(uint32_t source_x, uint32_t count, uint32_t rows, bool grey, Doubling d);
// Edge: (count, source x), both rows; eax = source x + count.
inline void edge_member(ConvertRun run, bool grey, Doubling d) {
    const uint32_t count = vavodo_arg(0), source_x = vavodo_arg(1);
    run(source_x, count, 2, grey, d);
    g_eax = source_x + count;
    vavodo_ret();
}
// Single row: (source x, count), row 0; a count of 0 converts nothing.
inline void single_member(ConvertRun run, bool grey, Doubling d) {
    run(vavodo_arg(0), vavodo_arg(1), 1, grey, d);
    vavodo_ret();
}

// MMX: the three channels of one group of four pixels (lane k = pixel k) of
// the luma word `luma4`, group g of the chroma row; odd phase reads samples
// 0, 1, 1, 2 of the group, even phase 0, 0, 1, 1.
struct LaneChannels {
    uint64_t blue, green, red;
};
constexpr uint32_t kMmxLumaOffset = 0x001D8648, kMmxLumaGain = 0x001D8650, kMmxClampBias = 0x001D8658;
// The clamp's bias and the parts of its saturating steps that depend on
// the bias alone: its low 15 bits of each lane and the signed limit a lane
// overflowing towards its sign takes.
struct ClampBias {
    uint64_t bias, low, limit;
};
inline ClampBias clamp_bias(uint64_t bias) {
    return {bias, bias & ~VavodoWords::top, VavodoWords::limit(bias)};
}
// What a run of groups reads once: the chroma rows and the lanes' constants.
// Nothing a converter stores between its groups changes them.
struct MmxRowSource {
    uint32_t cb, cr;
    uint64_t offset, gain;
    ClampBias bias;
};
inline MmxRowSource mmx_row_source() {
    return {rd32(conv_rows::kCbRow), rd32(conv_rows::kCrRow), rd64(kMmxLumaOffset), rd64(kMmxLumaGain),
            clamp_bias(rd64(kMmxClampBias))};
}
// One chroma table's low words for the group's samples, built straight into
// the lanes: a sample read once fills both lanes it serves.
inline uint64_t chroma_lanes(uint32_t table, uint32_t row, uint32_t base, bool odd) {
    auto term = [&](uint32_t i) { return uint64_t{rd16(table + 4 * rd8(row + base + i))}; };
    const uint64_t first = term(0), second = term(1);
    if (!odd) return (first | second << 32) * 0x00010001u;  // lanes 0, 0, 1, 1
    return first | second << 16 | second << 32 | term(2) << 48;
}
// vavodo_psubusw(vavodo_paddsw(vavodo_paddw(luma, term), bias), bias) with
// the bias's parts worked out once: a lane overflows only towards the sign
// it shares with the bias, so it takes the bias's limit; a lane's mask is
// spread from its top bit by a shift and a subtract.
inline uint64_t spread_words(uint64_t c) {
    const uint64_t m = c & VavodoWords::top;
    return (m << 1) - (m >> 15);  // the top lane's carry leaves the word
}
inline uint64_t clamp_channel(uint64_t luma, uint64_t term, const ClampBias& c) {
    constexpr uint64_t top = VavodoWords::top;
    const uint64_t x = vavodo_paddw(luma, term);
    const uint64_t s = ((x & ~top) + c.low) ^ ((x ^ c.bias) & top);
    const uint64_t over = spread_words(~(x ^ c.bias) & (x ^ s));
    const uint64_t t = (s & ~over) | (c.limit & over);
    const uint64_t d = ((t | top) - c.low) ^ (~(t ^ c.bias) & top);
    return d & ~spread_words((~t & c.bias) | (~(t ^ c.bias) & d));
}
// The scaled luma lanes of four luma bytes: widened, the offset taken off
// with unsigned saturation, shifted left by 2, times the gain (high halves).
// The offset is taken off as vavodo_psubusw does, its mask spread as above.
inline uint64_t mmx_luma(uint32_t luma4, uint64_t offset, uint64_t gain) {
    const uint64_t y = vavodo_punpcklbw(luma4, 0), d = VavodoWords::sub(y, offset);
    const uint64_t above_offset = d & ~spread_words(VavodoWords::borrow(y, offset, d));
    return vavodo_pmulhw(vavodo_psllw(above_offset, 2), gain);
}
inline uint64_t mmx_luma(uint32_t luma4) { return mmx_luma(luma4, rd64(kMmxLumaOffset), rd64(kMmxLumaGain)); }
// A group's chroma terms as lanes, in the channels they go to (green the
// sum of the two green terms); both rows of the pair take the same ones.
inline LaneChannels mmx_chroma(const MmxRowSource& src, uint32_t group, bool odd) {
    const uint32_t base = 2 * group, pairs = kChromaTables + kChromaPairOffset;
    return {chroma_lanes(pairs + kCbBlueAt, src.cb, base, odd),
            vavodo_paddw(chroma_lanes(pairs + kCbGreenAt, src.cb, base, odd),
                         chroma_lanes(pairs + kCrGreenAt, src.cr, base, odd)),
            chroma_lanes(pairs + kCrRedAt, src.cr, base, odd)};
}
inline LaneChannels mmx_channels(const MmxRowSource& src, uint32_t luma4, const LaneChannels& chroma) {
    const uint64_t yv = mmx_luma(luma4, src.offset, src.gain);
    return {clamp_channel(yv, chroma.blue, src.bias), clamp_channel(yv, chroma.green, src.bias),
            clamp_channel(yv, chroma.red, src.bias)};
}
inline LaneChannels mmx_channels(const MmxRowSource& src, uint32_t luma4, uint32_t group, bool odd) {
    return mmx_channels(src, luma4, mmx_chroma(src, group, odd));
}
inline LaneChannels mmx_channels(uint32_t luma4, uint32_t group, bool odd) {
    return mmx_channels(mmx_row_source(), luma4, group, odd);
}

// A channel lane as a byte: a bias below 0x7F00 lets a channel pass 255,
// and the byte saturates.
inline uint32_t channel_byte(uint64_t lanes, uint8_t k) {
    const uint32_t v = vavodo_pextrw(lanes, k);
    return v > 255 ? 255u : v;
}
// channel_byte of all four lanes at once, each in its lane's low byte: a
// lane whose high byte is not zero gets its low byte filled with ones.
inline uint64_t channel_bytes(uint64_t lanes) {
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull, kNinthBits = 0x0100010001000100ull;
    const uint64_t over = (((lanes >> 8) & kLowBytes) + kLowBytes) & kNinthBits;
    return (lanes | (over - (over >> 8))) & kLowBytes;
}

// A channel lane packed into the current 16-bit layout: each field shifted
// right then left by the format's shift counts (a count of 16 or more gives 0).
inline uint32_t pack16_lane(const LaneChannels& c, uint8_t k) {
    constexpr uint32_t kPixelShifts = 0x008F0210;
    auto field = [](uint64_t lanes, uint8_t lane, uint32_t down, uint32_t up) {
        const uint64_t d = rd64(kPixelShifts + 8 * down), u = rd64(kPixelShifts + 8 * up);
        return static_cast<uint32_t>(vavodo_psllw(vavodo_psrlw(vavodo_pextrw(lanes, lane), d), u)) & 0xFFFF;
    };
    return field(c.blue, k, 3, 0) | field(c.green, k, 4, 1) | field(c.red, k, 5, 2);
}

}  // namespace film
