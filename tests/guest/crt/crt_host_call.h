// Calls a guest-convention host routine as a cdecl caller would: arguments
// and a return address pushed, the stack checked for the caller to clean.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "runtime/guest_context.h"
#include "runtime/vavodo.h"

namespace vavodo_test {

inline uint32_t host_call(void (*fn)(), std::initializer_list<uint32_t> args) {
    const uint32_t esp = g_esp;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) vavodo_push32(*it);
    vavodo_push32(0x00012345);
    fn();
    EXPECT_EQ(g_esp, esp - 4 * static_cast<uint32_t>(args.size())) << "cdecl: the caller removes";
    g_esp = esp;
    return g_eax;
}

}  // namespace vavodo_test
