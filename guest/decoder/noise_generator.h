// The codec's noise generator: a linear congruential seed in the codec
// state and the difference of successive values taken from it. Both
// spectrum routines draw from the one state, which runs on across blocks,
// channels and frames of a stream.
#pragma once
#include <cstdint>

#include "guest/decoder/codec_layout.h"
#include "runtime/vavodo.h"

namespace decoder {

inline int32_t draw_noise(uint32_t codec) {
    const uint32_t seed = rd32(codec + codec_state::kNoiseSeed) * 1664525u + 1013904223u;
    wr32(codec + codec_state::kNoiseSeed, seed);
    const int32_t s = static_cast<int32_t>(seed);
    const uint32_t r = static_cast<uint32_t>(s >> 2) + static_cast<uint32_t>(s >> 4);
    const uint32_t n = r - rd32(codec + codec_state::kNoisePrev);
    wr32(codec + codec_state::kNoisePrev, r);
    return static_cast<int32_t>(n);
}

}  // namespace decoder
