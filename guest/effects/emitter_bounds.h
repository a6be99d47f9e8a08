// The empty box of an emitter: the largest float as the minimum, the most
// negative as the maximum, w words at 1.0.
#pragma once
#include <cstdint>

#include "guest/effects/effect_records.h"
#include "runtime/guest_memory.h"

namespace fx {

inline void reset_emitter_bounds(uint32_t emitter) {
    for (uint32_t c = 0; c < 3; c++) {
        wr32(emitter + EffectEmitter::kBoundsMin + 4 * c, kFltMaxBits);
        wr32(emitter + EffectEmitter::kBoundsMax + 4 * c, kNegFltMaxBits);
    }
    wr32(emitter + EffectEmitter::kBoundsMin + 12, kOneBits);
    wr32(emitter + EffectEmitter::kBoundsMax + 12, kOneBits);
}

}  // namespace fx
