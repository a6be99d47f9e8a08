// The codec's noise generator as a test steps it, from the state words of a
// codec state: what the spectrum routines must leave there after their draws.
#pragma once
#include <cstdint>

#include "guest/decoder/codec_layout.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

struct NoiseSteps {
    uint32_t seed, prev;
    static NoiseSteps of(uint32_t codec) {
        return {rd32(codec + decoder::codec_state::kNoiseSeed), rd32(codec + decoder::codec_state::kNoisePrev)};
    }
    int32_t next() {
        seed = seed * 1664525u + 1013904223u;
        const int32_t s = static_cast<int32_t>(seed);
        const uint32_t r = static_cast<uint32_t>(s >> 2) + static_cast<uint32_t>(s >> 4);
        const int32_t n = static_cast<int32_t>(r - prev);
        prev = r;
        return n;
    }
};

}  // namespace vavodo_test
