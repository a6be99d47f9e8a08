#include "support/unreached_entries.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "runtime/dispatch.h"

namespace vavodo_test {

void expect_unreached(std::initializer_list<uint32_t> entries) {
    for (uint32_t entry : entries) {
        char expected[64];
        snprintf(expected, sizeof expected, "\\[UNREACHED\\] guest entry 0x%08X was reached", entry);
        SCOPED_TRACE(expected);
        const vavodo_fn f = vavodo_lookup(entry);
        ASSERT_NE(f, nullptr);
        EXPECT_DEATH(vavodo_call(f, 0x00012345), expected);
    }
}

}  // namespace vavodo_test
