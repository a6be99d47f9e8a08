// The graphics library's calls the drawing code makes in one form each: a
// vertex-shader constant slot (fastcall slot, address), a simple render
// state written with its cached copy stored after it, and the guest
// vectors the routines build in their frames.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace anim {

// One constant slot of four floats at `address`.
inline void load_constant(uint32_t slot, uint32_t address, uint32_t ra) {
    g_ecx = slot;
    g_edx = address;
    vavodo_call(sub_00116A40, ra);
}

// NV2A method `method` (a simple state) = value, then the library's cached
// copy of the state.
inline void write_state(uint32_t method, uint32_t value, uint32_t cache, uint32_t ra) {
    g_ecx = (1u << 18) | method;
    g_edx = value;
    vavodo_call(sub_00114AF0, ra);
    wr32(cache, value);
}

inline void put_vec4(uint32_t p, float x, float y, float z, float w) {
    wrf(p, x);
    wrf(p + 4, y);
    wrf(p + 8, z);
    wrf(p + 12, w);
}

}  // namespace anim
