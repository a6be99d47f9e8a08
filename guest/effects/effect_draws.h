// The game's random fraction and the runtime's truncating conversion as the
// effect code uses them: each draw advances the one generator once and its
// pushed value is taken off the x87 stack at once.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace fx {

inline double draw_random(uint32_t return_address) {
    vavodo_call(sub_000F8980, return_address);
    return vavodo_fpop();
}

// trunc(v) as the runtime's conversion gives it: the low word of its result.
inline uint32_t truncate_to_int(double v, uint32_t return_address) {
    vavodo_fpush(v);
    vavodo_call(sub_000FF7BC, return_address);
    return g_eax;
}

}  // namespace fx
