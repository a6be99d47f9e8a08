// The guest C runtime's fmod called from translated code: both doubles as
// two words each, the caller removing them, the result on the x87 stack.
#pragma once
#include <bit>
#include <cstdint>

#include "runtime/vavodo.h"

namespace crt {

inline double fmod_call(double v, double c, uint32_t ra) {
    const uint64_t vb = std::bit_cast<uint64_t>(v), cb = std::bit_cast<uint64_t>(c);
    vavodo_call_cdecl(sub_0010000A, ra,
                      {static_cast<uint32_t>(vb), static_cast<uint32_t>(vb >> 32), static_cast<uint32_t>(cb),
                       static_cast<uint32_t>(cb >> 32)});
    return vavodo_fpop();
}

}  // namespace crt
