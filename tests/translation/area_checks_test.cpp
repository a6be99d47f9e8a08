// Translated code keeps the address sanitizer's checks on host memory. This
// file compiles as the guest and mods areas do (the build's level, the
// sanitizer, the areas' options: tests/CMakeLists.txt), and its two routines
// read a host table and a host heap block at an index taken from guest
// memory, as translated routines read their tables: the last row reads,
// one past it stops the program with the sanitizer's report. Without the
// address sanitizer (the thread-sanitizer and Windows builds) the checks are
// not there to test.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/guest_memory.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressChecks = true;
#else
constexpr bool kAddressChecks = false;
#endif

// A table of guest addresses, as a routine keeps one (no guard page: the
// sanitizer's red zone is the only check after it).
const uint32_t kRows[4] = {0x00184BAC, 0x00184BB0, 0x00184BB4, 0x00184BB8};

// Read through a pointer the compiler cannot trace to the table, so that the
// undefined-behaviour sanitizer's bound and object-size checks cannot be
// what stops it.
__attribute__((noinline)) uint32_t table_row(uint32_t index_at) {
    const uint32_t* rows = kRows;
    asm("" : "+r"(rows));
    return rows[rd32(index_at)];
}

__attribute__((noinline)) uint32_t heap_row(const std::vector<uint32_t>& block, uint32_t index_at) {
    return block.data()[rd32(index_at)];
}

class AreaChecks : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        if (!kAddressChecks) GTEST_SKIP() << "no address sanitizer in this build";
    }
    static constexpr uint32_t kIndex = 0x00300000;
};

using AreaChecksDeathTest = AreaChecks;

TEST_F(AreaChecks, LastRowsRead) {
    wr32(kIndex, 3);
    EXPECT_EQ(table_row(kIndex), 0x00184BB8u);
    std::vector<uint32_t> block{7, 8, 9, 10};
    EXPECT_EQ(heap_row(block, kIndex), 10u);
}

TEST_F(AreaChecksDeathTest, OnePastTheTableIsReported) {
    wr32(kIndex, 4);
    EXPECT_DEATH(table_row(kIndex), "AddressSanitizer: global-buffer-overflow");
}

TEST_F(AreaChecksDeathTest, OnePastTheHeapBlockIsReported) {
    wr32(kIndex, 4);
    std::vector<uint32_t> block{7, 8, 9, 10};
    EXPECT_DEATH(heap_row(block, kIndex), "AddressSanitizer: heap-buffer-overflow");
}

}  // namespace
