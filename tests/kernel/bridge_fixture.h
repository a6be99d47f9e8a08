// Calling a stack-argument bridge the way the thunk dispatcher does: the
// arguments are the words at g_esp, the result is g_eax.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "kernel/bridge.h"

namespace vavodo_test {

inline uint32_t call(void (*bridge)(), std::initializer_list<uint32_t> args) {
    uint32_t k = 0;
    for (uint32_t a : args) wr32(g_esp + 4 * k++, a);
    bridge();
    return g_eax;
}

}  // namespace vavodo_test
