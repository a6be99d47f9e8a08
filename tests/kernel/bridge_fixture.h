// Calling a stack-argument bridge the way the thunk dispatcher does: the
// arguments are the words at g_esp, the result is g_eax. A bridge leaves its
// arguments for the caller to remove, so g_esp must come back unchanged.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "kernel/bridge.h"

namespace vavodo_test {

inline uint32_t call(void (*bridge)(), std::initializer_list<uint32_t> args) {
    const uint32_t esp = g_esp;
    uint32_t k = 0;
    for (uint32_t a : args) wr32(esp + 4 * k++, a);
    g_eax = 0xCCCCCCCC;  // results must be written, not left over
    g_edx = 0xCCCCCCCC;
    bridge();
    EXPECT_EQ(g_esp, esp) << "the caller removes the arguments";
    return g_eax;
}

// The same with the argument words placed at `esp`.
inline uint32_t call_at(uint32_t esp, void (*bridge)(), std::initializer_list<uint32_t> args) {
    g_esp = esp;
    return call(bridge, args);
}

}  // namespace vavodo_test
