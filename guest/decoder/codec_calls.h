// What the codec's routines share: its allocation and release through the
// runtime library, the guest calls of the bit reader and reads of the codec
// state's integer fields.
#pragma once
#include <cstdint>

#include "guest/decoder/codec_layout.h"
#include "runtime/vavodo.h"

namespace decoder {

// A block of `bytes` through the codec's allocation routine, or 0.
inline uint32_t codec_alloc(uint32_t bytes, uint32_t return_address) {
    vavodo_call_args(sub_001531DB, return_address, {bytes});
    return g_eax;
}
inline void codec_free(uint32_t block, uint32_t return_address) {
    vavodo_call_args(sub_001531E8, return_address, {block});
}

inline int32_t rds32(uint32_t at) { return static_cast<int32_t>(rd32(at)); }

// The guest's chop conversion: the control word set to truncation around it.
inline int32_t truncate_toward_zero(float x) {
    const uint16_t control = g_fp_control_word;
    g_fp_control_word = static_cast<uint16_t>(control | 0x0C00);
    const int32_t v = vavodo_fist32(static_cast<double>(x));
    g_fp_control_word = control;
    return v;
}
inline bool negative(uint32_t status) { return static_cast<int32_t>(status) < 0; }

// A guest call of a bit reader routine that writes a count: the count word a
// local on the guest stack, dropped after the call. eax the status.
template <typename Call>
uint32_t with_scratch_word(Call call) {
    const uint32_t mark = g_esp, scratch = vavodo_locals(4, 4);
    wr32(scratch, 0);
    call(scratch);
    vavodo_locals_release(mark);
    return g_eax;
}

}  // namespace decoder

namespace decoder {

// n bits from the reader into `value`: the read's status.
inline uint32_t read_bits(uint32_t reader, uint32_t n, uint32_t& value, uint32_t return_address) {
    return with_scratch_word([&](uint32_t out) {
        vavodo_call_args(sub_0015533D, return_address, {reader, n, out});
        value = rd32(out);
    });
}

// One code word of a tree-coded table, not consumed: the lookup's status,
// its length, symbol and, when asked for, the bits after it (left-aligned).
struct CodeWord {
    uint32_t status, length, symbol, rest;
};
inline CodeWord look_up_code(uint32_t table, uint32_t reader, uint32_t return_address, bool with_rest = false) {
    const uint32_t mark = g_esp, out = vavodo_locals(12, 4);
    wr32(out + 8, 0);
    vavodo_call_args(sub_0015A41B, return_address, {table, reader, out, out + 4, with_rest ? out + 8 : 0});
    const CodeWord w{g_eax, rd32(out), rd32(out + 4), rd32(out + 8)};
    vavodo_locals_release(mark);
    return w;
}

// Version-1 streams realign the reader to a byte after each channel: the
// dropped bits are counted in the tally.
inline void align_to_byte(uint32_t frame_decoder, uint32_t tally) {
    const uint32_t bits = frame_decoder + frame_decoder::kReader + bit_reader::kWindowBits;
    wr32(tally, rd32(tally) + (rd32(bits) & 7));
    wr32(bits, rd32(bits) & ~7u);
}

// The band stride: the most bands any block size level has. The per-band
// stores are sized and divided among the channels by it, so a level with
// more bands than level 0 stays inside its channel's share.
inline uint32_t band_stride(uint32_t codec) {
    const uint32_t counts = rd32(codec + codec_state::kBandCounts);
    const int32_t levels = static_cast<int32_t>(rd32(codec + codec_state::kSizeLevels));
    int32_t most = static_cast<int32_t>(rd32(codec + codec_state::kLevelCount));
    for (int32_t g = 0; counts != 0 && g < levels; g++) {
        const int32_t n = static_cast<int32_t>(rd32(counts + 4 * static_cast<uint32_t>(g)));
        if (n > most) most = n;
    }
    return static_cast<uint32_t>(most);
}

}  // namespace decoder
