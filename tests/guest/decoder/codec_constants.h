// The image constants the codec's configuration reads, planted through any
// planter with ImagePlanter's f32, f64 and roles() (the tests' ImagePlanter,
// the benchmark's plain one): the mask table at its natural values (2^n - 1:
// the readers' masks are its definition) and the constants at odd values.
#pragma once

#include <cstdint>

#include "guest/decoder/codec_layout.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

template <class Planter>
void plant_codec_constants(const Planter& planter) {
    for (uint32_t n = 0; n <= 32; n++)
        wr32(decoder::kMaskTable + 4 * n, n == 32 ? 0xFFFFFFFFu : (1u << n) - 1);
    planter.roles()
        .f32(0x001711FC, 8.5f)    // bits per sample scale
        .f32(0x0017B620, 0.75f)   // two-channel scale
        .f32(0x00185DA8, 0.25f)   // class 1 below
        .f32(0x00185DA4, 0.5f)    // class 2 below
        .f32(0x00170450, 0.875f)  // packet bits scale
        .f64(0x00174680, 3.0)     // level root numerator
        .f32(0x00170580, 0.3125f)
        .f32(0x0018AC9C, 0.375f);
    for (uint32_t j = 0; j < 25; j++) wr16(0x0016364C + 2 * j, static_cast<uint16_t>(100 + 900 * j));
}

}  // namespace vavodo_test
