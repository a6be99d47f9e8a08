// The fixes' one way to start a particle effect from host code: the game's
// effect creation (through its override, which grows the pool first) with
// the point and an identity matrix built in the scratch area below the live
// guest stack, as the game's own callers pass them.
#pragma once
#include <cstdint>

#include "mods/fixes/hook_calls.h"
#include "runtime/vavodo.h"

namespace fixes {

constexpr uint32_t kEffectCreation = 0x0008E470;

// Writes the 4x4 identity into the scratch matrix.
inline void scratch_identity() {
    const uint32_t m = vavodo_host_scratch().matrix;
    for (uint32_t k = 0; k < 16; k++) wrf(m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
}

// Creates effect `id` at (x, y, z) with the scratch matrix as it stands
// and the life `life` (-1.0 the effect's own); answers the effect object.
inline uint32_t create_effect(uint32_t id, float x, float y, float z, float life) {
    const vavodo_host_scratch_area s = vavodo_host_scratch();
    wrf(s.point, x);
    wrf(s.point + 4, y);
    wrf(s.point + 8, z);
    wrf(s.point + 12, 1.0f);
    return hook_call_guest(kEffectCreation, kHostCallReturn, 0, {id, s.point, s.matrix, vavodo_bits(life)});
}

}  // namespace fixes
