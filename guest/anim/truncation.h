// A double converted to an integer by truncation toward zero, as the
// guest's chop-mode store does (out of range: the integer indefinite).
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace anim {

inline int32_t chop(double x) {
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word = saved | 0x0C00;
    const int32_t v = vavodo_fist32(x);
    g_fp_control_word = saved;
    return v;
}

}  // namespace anim
