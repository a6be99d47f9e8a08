// Checks that each entry is a trap of an `unreached` row: calling it logs
// "[UNREACHED] guest entry 0x%08X was reached" and aborts (a death test).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "runtime/vavodo.h"

namespace vavodo_test {

inline void expect_unreached_traps(std::initializer_list<uint32_t> entries) {
    for (uint32_t entry : entries) {
        SCOPED_TRACE(entry);
        vavodo_fn f = vavodo_lookup(entry);
        ASSERT_NE(f, nullptr);
        char expected[64];
        std::snprintf(expected, sizeof expected, "\\[UNREACHED\\] guest entry 0x%08X was reached", entry);
        EXPECT_DEATH(vavodo_call(f, 0x00012345), expected);
    }
}

}  // namespace vavodo_test
