// Contiguous memory through the bridges, and fixed ranges reserved in the
// window so that nothing is handed out twice.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "kernel/bridge.h"
#include "kernel/kernel_binding.h"
#include "kernel/memory_services.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_heap.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

const uint32_t kEsp = 0x01190000;

using vavodo_test::call;

// (size, lowest, highest, alignment, protection)
uint32_t alloc_ex(uint32_t size, uint32_t lowest, uint32_t highest, uint32_t align = 0) {
    return call(bridge_MmAllocateContiguousMemoryEx, {size, lowest, highest, align, 4});
}

bool overlaps(uint32_t a, uint32_t a_len, uint32_t b, uint32_t b_len) {
    return uint64_t{a} < uint64_t{b} + b_len && uint64_t{b} < uint64_t{a} + a_len;
}

class Contiguous : public testing::Test {
protected:
    void SetUp() override {
        xbox_HeapReset();
        xbox_ContiguousReset();
        g_kernel_call_count = 1;
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        testing::internal::GetCapturedStderr();
    }
    // Standard error of the calls so far since the last look.
    std::string lines() {
        std::string out = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return out;
    }
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

TEST_F(Contiguous, BlocksComeFromTheWindowAligned) {
    const struct {
        uint32_t size, lowest, highest, align, want_align;
    } cases[] = {
        {0x1000, 0, 0xFFFFFFFF, 0, 4096},
        {0x1800, 0, 0x03FFFFFF, 0x100, 4096},  // alignment raised to a page
        {0x3000, 0, 0x03FFFFFF, 0x10000, 0x10000},
        {0x2000, 0x1000, 0x03FFFFFF, 0, 4096},  // a wide range is not a pin
    };
    for (const auto& c : cases) {
        uint32_t va = alloc_ex(c.size, c.lowest, c.highest, c.align);
        ASSERT_GE(va, 0x80000000u) << c.size;
        EXPECT_LT(va, 0x84000000u);
        EXPECT_EQ(va % c.want_align, 0u) << c.size;
    }
    uint32_t va = call(bridge_MmAllocateContiguousMemory, {0x2345});
    EXPECT_GE(va, 0x80000000u);
    EXPECT_EQ(va % 4096, 0u);
    EXPECT_EQ(call(bridge_MmFreeContiguousMemory, {va}), 0u);
    EXPECT_EQ(xbox_ContiguousFreeBytes(), 0x3000u);
}

TEST_F(Contiguous, FreeOfAHeapAddressGoesToTheHeap) {
    uint32_t heap = xbox_HeapAlloc(64, 16);
    EXPECT_EQ(call(bridge_MmFreeContiguousMemory, {heap}), 0u);
    EXPECT_EQ(xbox_HeapBlockSize(heap), 0u);
}

TEST_F(Contiguous, PinnedRangeSitsAtItsPhysicalAddressZeroed) {
    vavodo_fill(0x80300000, 0xAB, 0x3000);
    uint32_t va = alloc_ex(0x2800, 0x00300000, 0x00300000 + 0x2800);
    EXPECT_EQ(va, 0x80300000u);
    for (uint32_t i = 0; i < 0x2800; i++) ASSERT_EQ(rd8(va + i), 0) << i;
    EXPECT_EQ(rd8(va + 0x2800), 0xAB);  // only the size is zeroed
    EXPECT_NE(lines().find("  [KERNEL] MmAllocateContiguousMemoryEx: size=10240 pinned phys 0x00300000 -> Xbox VA "
                           "0x80300000 (zeroed)\n"),
              std::string::npos);
}

TEST_F(Contiguous, PinnedRangeIsNeverHandedOutAgain) {
    const uint32_t pin = 0x80004000, pin_len = 0x4000;
    ASSERT_EQ(alloc_ex(pin_len, pin - 0x80000000, pin - 0x80000000 + pin_len - 1), pin);
    // Allocations from the cursor step over it.
    for (int i = 0; i < 16; i++) {
        uint32_t va = call(bridge_MmAllocateContiguousMemory, {0x1000});
        ASSERT_NE(va, 0u);
        EXPECT_FALSE(overlaps(va, 0x1000, pin, pin_len)) << std::hex << va;
    }
    // Pinning it, or a part of it, a second time is refused.
    EXPECT_EQ(alloc_ex(pin_len, pin - 0x80000000, pin - 0x80000000 + pin_len), 0u);
    EXPECT_EQ(alloc_ex(0x1000, pin - 0x80000000 + 0x2000, pin - 0x80000000 + 0x2000), 0u);
    EXPECT_NE(lines().find("pinned phys 0x00006000 REFUSED"), std::string::npos);
    // Freed, it can be pinned again.
    EXPECT_EQ(call(bridge_MmFreeContiguousMemory, {pin}), 0u);
    EXPECT_EQ(alloc_ex(0x1000, pin - 0x80000000, pin - 0x80000000), pin);
}

TEST_F(Contiguous, PinnedRangeMustLieInTheWindow) {
    const struct {
        uint32_t size, lowest, highest;
    } cases[] = {
        {0x1000, 0x04000000, 0x04000FFF},  // just above the window
        {0x2000, 0x03FFF000, 0x03FFFFFF},  // runs off its end
        {0x1000, 0x7FFFF000, 0x7FFFFFFF},  // would wrap past 0xFFFFFFFF
        {0xFFFFFFFF, 0x00001000, 0x00001000},
        {0x1000, 0xFFFFF000, 0xFFFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(alloc_ex(c.size, c.lowest, c.highest), 0u) << std::hex << c.lowest;
    // Nothing was recorded or written on the way.
    EXPECT_EQ(xbox_ContiguousAllocatedBytes(), 0u);
    EXPECT_EQ(alloc_ex(0x1000, 0x03FFF000, 0x03FFFFFF), 0x83FFF000u);  // the last page is fine
}

TEST_F(Contiguous, PinOverMemoryAlreadyHandedOutIsRefused) {
    uint32_t va = call(bridge_MmAllocateContiguousMemory, {0x4000});
    ASSERT_EQ(va, 0x80000000u);
    EXPECT_EQ(alloc_ex(0x1000, 0x2000, 0x2000), 0u);
    // Freed memory below the cursor may be pinned; what is left stays free.
    call(bridge_MmFreeContiguousMemory, {va});
    EXPECT_EQ(alloc_ex(0x1000, 0x2000, 0x2000), 0x80002000u);
    EXPECT_EQ(xbox_ContiguousFreeBytes(), 0x3000u);
}

TEST_F(Contiguous, ReserveRangeCases) {
    // A free block 0x80000000..0x80008000 below the cursor, in use after it.
    uint32_t a = xbox_ContiguousAlloc(0x8000, 0);
    uint32_t b = xbox_ContiguousAlloc(0x2000, 0);
    ASSERT_EQ(a, 0x80000000u);
    xbox_ContiguousFree(a);
    const struct {
        uint32_t address, size;
        int ok;
    } cases[] = {
        {0x7FFFF000, 0x2000, 0},  // starts below the window
        {0x83FFF000, 0x2000, 0},  // ends above it
        {0x80007000, 0x2000, 0},  // reaches into the block in use
        {b, 0x1000, 0},
        {0x80001000, 0x1000, 1},  // inside the free block
        {0x80001800, 0x100, 0},   // now in use
        {0x80000000, 0x1000, 1},  // the lead left in front
        {0x80002000, 0x6000, 1},  // the tail left behind
        {0x80100000, 0, 1},       // above the cursor; size 0 is a page
        {0x80100FFF, 1, 0},
        {0x83FFF000, 0x1000, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xbox_ContiguousReserveRange(c.address, c.size), c.ok) << std::hex << c.address << "+" << c.size;
    EXPECT_EQ(xbox_ContiguousFreeBytes(), 0u);
    // The cursor steps over the range at 0x80100000.
    uint32_t big = xbox_ContiguousAlloc(0x100000, 0);
    EXPECT_FALSE(overlaps(big, 0x100000, 0x80100000, 0x1000)) << std::hex << big;
}

TEST_F(Contiguous, ClaimedInstanceMemoryIsBelowTheWindowTop) {
    const struct {
        uint32_t size, want;
    } cases[] = {{0xFFFFFFFF, 0x83FE0000}, {0x10000, 0x83FF0000}, {0x20000, 0x83FE0000}, {0, 0x84000000}};
    for (const auto& c : cases) {
        wr32(0x01180000, 0xFFFF);
        EXPECT_EQ(call(bridge_MmClaimGpuInstanceMemory, {c.size, 0x01180000}), c.want) << std::hex << c.size;
        EXPECT_EQ(rd32(0x01180000), 0u);
    }
    EXPECT_EQ(call(bridge_MmClaimGpuInstanceMemory, {0x10000, 0}), 0x83FF0000u);
    EXPECT_EQ(call(bridge_MmClaimGpuInstanceMemory, {0x10000, 0xFFFFFFF0}), 0x83FF0000u);  // wild pointer: no write
}

TEST_F(Contiguous, LinesUseHalfTheLogBudget) {
    uint64_t half = static_cast<uint64_t>(kernel_log_budget()) / 2;
    g_kernel_call_count = half;
    uint32_t va = call(bridge_MmAllocateContiguousMemory, {0x1000});
    char want[128];
    snprintf(want, sizeof want, "  [KERNEL] MmAllocateContiguousMemory: size=4096 \xE2\x86\x92 Xbox VA 0x%08X\n", va);
    EXPECT_NE(lines().find(want), std::string::npos);
    va = alloc_ex(0x1000, 0, 0xFFFFFFFF, 0x2000);
    snprintf(want, sizeof want, "  [KERNEL] MmAllocateContiguousMemoryEx: size=4096 align=8192 \xE2\x86\x92 Xbox VA 0x%08X\n",
             va);
    EXPECT_NE(lines().find(want), std::string::npos);

    g_kernel_call_count = half + 1;
    call(bridge_MmAllocateContiguousMemory, {0x1000});
    alloc_ex(0x1000, 0, 0xFFFFFFFF);
    alloc_ex(0x1000, 0x00800000, 0x00800000);
    EXPECT_EQ(lines().find("[KERNEL]"), std::string::npos);
}

TEST_F(Contiguous, ContigLogNamesTheCaller) {
    mk_setenv("VAVODO_CONTIGLOG", "1");
    mk_env_reset_for_tests();
    g_xbox_kernel_caller = 0x00123456;
    uint32_t va = call(bridge_MmAllocateContiguousMemory, {0x2000});
    uint32_t ex = alloc_ex(0x1000, 0x00500000, 0x00500000);
    call(bridge_MmFreeContiguousMemory, {va});
    uint32_t heap = xbox_HeapAlloc(32, 16);
    call(bridge_MmFreeContiguousMemory, {heap});
    std::string out = lines();
    char want[160];
    snprintf(want, sizeof want, "  [CONTIGLOG] alloc 8192 at %08X from 00123456 (used 8 KB)\n", va);
    EXPECT_NE(out.find(want), std::string::npos) << out;
    snprintf(want, sizeof want, "  [CONTIGLOG] allocEx 4096 at %08X from 00123456 (used 8 KB)\n", ex);
    EXPECT_NE(out.find(want), std::string::npos) << out;
    snprintf(want, sizeof want, "  [CONTIGLOG] free %08X from 00123456\n", va);
    EXPECT_NE(out.find(want), std::string::npos) << out;
    snprintf(want, sizeof want, "  [CONTIGLOG] free %08X from 00123456 (not the window's)\n", heap);
    EXPECT_NE(out.find(want), std::string::npos) << out;
    mk_setenv("VAVODO_CONTIGLOG", nullptr);
    mk_env_reset_for_tests();
}

}  // namespace
