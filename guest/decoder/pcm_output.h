// What the PCM output paths share: the three integer conversions of a
// sample, and the overlap tail as the paths read it back. Tail value k of a
// channel is a 17-bit integer: its low 16 bits at tail_start + 2 k S (the
// channels interleaved like the PCM), its sign as bit 15 - k mod 16 of the
// sign word at sign_base + 2 (k div 16).
#pragma once
#include <cstdint>

#include "guest/decoder/codec_calls.h"

namespace decoder {

// int(x): the x87 integer store under the guest control word.
inline int32_t pcm_int(float x) { return vavodo_fist32(static_cast<double>(x)); }

// cvt(x): the packed conversion: to nearest with ties to even; NaN and values
// outside the 32-bit range give 0x80000000.
inline int32_t pcm_cvt(float x) {
    const double v = static_cast<double>(x);
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
    const double r = vavodo_round_nearest_even(v);
    return r < 2147483648.0 ? static_cast<int32_t>(r) : INT32_MIN;
}

// sat(i): a 16-bit sample.
inline uint16_t pcm_sat(int32_t i) {
    return static_cast<uint16_t>(i < -32768 ? -32768 : i > 32767 ? 32767 : i);
}

// A tail value from its low part and the sign bit.
inline int32_t tail_value(uint32_t low, bool sign) {
    return static_cast<int32_t>(low & 0xFFFF) - (sign ? 65536 : 0);
}

// Where a channel's sign words stand after `tail_ptr`: the word of the next
// value in the register, the pointer just past it. A word already partly
// consumed is the one before the pointer.
struct SignWords {
    uint32_t pointer, bits;
    uint32_t bits_left;
    void write_back() const { wr16(pointer - 2, static_cast<uint16_t>(bits)); }
    void load_next() {
        bits = rd16(pointer);
        pointer += 2;
    }
};
inline SignWords sign_words(uint32_t tail_ptr, uint32_t tail_start, uint32_t sign_base, uint32_t channels) {
    const int32_t used = (static_cast<int32_t>(tail_ptr - tail_start) >> 1) >> ((channels - 1) & 31);
    SignWords w{sign_base + (static_cast<uint32_t>((used + 15) >> 3) & ~1u), 0, 16 - static_cast<uint32_t>(used & 15)};
    if (w.bits_left == 16)
        w.load_next();
    else
        w.bits = rd16(w.pointer - 2);
    return w;
}

}  // namespace decoder
