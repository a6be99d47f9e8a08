// The debug displays' render-state write: one state through the Direct3D
// library's writer (ecx method, edx value), then the copy the library keeps
// of it, which later draws read.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

inline void render_state(uint32_t method, uint32_t value, uint32_t copy, uint32_t return_address) {
    g_ecx = method;
    g_edx = value;
    vavodo_call(sub_00114AF0, return_address);
    wr32(copy, value);
}
