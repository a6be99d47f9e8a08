// A debug tweak asked for by its name's guest address: the value's address
// when it exists (asked twice, as the game does), or 0.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace screens {

inline uint32_t tweak(uint32_t name, uint32_t ra) {
    vavodo_call_cdecl(sub_000E3AF0, ra, {name});
    if (g_eax == 0) return 0;
    vavodo_call_cdecl(sub_000E3AF0, ra + 1, {name});
    return g_eax;
}

}  // namespace screens
