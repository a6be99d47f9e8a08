// Memory for the large lookup tables: zeroed and whole to its last byte, and
// in guarded builds a fault one byte past the end.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/lookup_tables.h"

namespace VAVODO_TEST_FILE {

// Sizes around the page and the flat dispatch table's own size.
uint64_t sizes[] = {1, 8, 4095, 4096, 4097, 65536 * 12, 74413200};

TEST(LookupTables, ZeroedAndUsableToTheLastByte) {
    for (uint64_t n : sizes) {
        auto* t = static_cast<volatile uint8_t*>(lookup_table_alloc(n));
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(t[0], 0) << n;
        EXPECT_EQ(t[n - 1], 0) << n;
        t[n - 1] = 0xA5;
        EXPECT_EQ(t[n - 1], 0xA5) << n;
        lookup_table_free(const_cast<uint8_t*>(t), n);
    }
}

TEST(LookupTablesDeathTest, AReadOnePastTheEndFaultsInGuardedBuilds) {
    if (!lookup_table_guarded()) GTEST_SKIP() << "built without VAVODO_GUARD_PAGES";
    for (uint64_t n : sizes) {
        auto* t = static_cast<volatile uint8_t*>(lookup_table_alloc(n));
        ASSERT_NE(t, nullptr) << n;
        EXPECT_DEATH((void)t[n], "") << n;
        lookup_table_free(const_cast<uint8_t*>(t), n);
    }
}

}  // namespace
