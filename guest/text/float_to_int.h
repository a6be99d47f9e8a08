// A value handed to an integer receiver through the guest runtime's
// float-to-integer routine (truncation toward zero).
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace text {

inline int32_t guest_to_int(double v, uint32_t ra) {
    vavodo_fpush(v);
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int32_t>(g_eax);
}

}  // namespace text
