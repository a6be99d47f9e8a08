// The vector-library calls the projectile routines share.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace projectile {

// |v| over x, y and z through the library's length, as the guest stores it.
inline float length_of(uint32_t v, uint32_t return_address) {
    g_ecx = v;
    vavodo_call(sub_0001CC10, return_address);
    return vavodo_f32(vavodo_fpop());
}

}  // namespace projectile
