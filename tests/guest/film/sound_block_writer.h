// Film sound blocks written by the tests: the float codes and coefficient
// runs of the block decoder's layout, over BitWriter, and the image tables
// the decoder and its set-up read, planted with odd values through any
// planter with ImagePlanter's u8, u32, f32 and f64 (the tests' ImagePlanter,
// a benchmark's own), without a test framework.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "bit_writer.h"
#include "guest/spectral/spectral_areas.h"

namespace vavodo_test {

// A coefficient run of 8 (or a long run of code r) with its width and values.
inline void put_run(BitWriter& w, uint32_t width, const std::vector<int32_t>& values, int32_t long_code = -1) {
    w.put(long_code >= 0 ? 1 : 0, 1);
    if (long_code >= 0) w.put(static_cast<uint32_t>(long_code), 4);
    w.put(width, 4);
    if (width)
        for (int32_t v : values) w.signed_value(v, width);
}

// A 29-bit float code: exponent, 23-bit mantissa, sign.
inline void put_float(BitWriter& w, uint32_t exponent, uint32_t mantissa, bool negative) {
    w.put(exponent, 5);
    w.put(mantissa, 23);
    w.put(negative ? 1 : 0, 1);
}

// Exponent scales 1.5 x 2^(e - 20), run lengths r + 2, the first quantiser
// 0.75, band scales 2^(byte / 8).
template <class Planter>
inline void plant_sound_block_tables(const Planter& odd) {
    for (uint32_t e = 0; e < 32; e++) odd.f64(0x008E4BC8 + 8 * e, std::ldexp(1.5, int(e) - 20));
    for (uint32_t r = 0; r < 16; r++) odd.u8(0x008E4B50 + r, static_cast<uint8_t>(r + 2));
    odd.f32(0x0018AC58, 0.75f).f64(0x0018AC70, 2.0).f32(0x0018ACA0, 0.125f);
}

// The set-up's band edge table (22 bands at 22050 Hz) and a gain of 64 (a
// pcm scale of 2 for 1024 values), and the transforms' own constants at their
// roles (through `natural`), for blocks compared with the mathematical sums.
template <class Planter>
inline void plant_sound_setup_and_transforms(const Planter& odd, const Planter& natural) {
    const uint32_t edges[25] = {100,  200,  300,  400,  510,  630,  770,  920,   1080,  1270,  1480,  1720, 2000,
                                2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 22050};
    for (uint32_t k = 0; k < 25; k++) odd.u32(0x008E4B60 + 4 * k, edges[k]);
    odd.f32(0x0018AC9C, 64.0f);
    natural
        .f32(spectral::SpecHalfF, 0.5f)
        .f32(spectral::SpecOneF, 1.0f)
        .f64(spectral::SpecHalfD, 0.5)
        .f64(spectral::SpecAtanArg, 1.0)
        .f32(spectral::SpecTripleF, 3.0f)
        .f32(spectral::SpecSixF, 6.0f);
}

}  // namespace vavodo_test
