// Pool, system memory, kernel stacks and I/O space: guest heap blocks handed
// out and taken back through the bridges.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "kernel/bridge.h"
#include "kernel/kernel_binding.h"
#include "kernel/memory_services.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_heap.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

const uint32_t kEsp = 0x01190000;  // well inside the main stack, clear of the heap

using vavodo_test::call;

class Pool : public testing::Test {
protected:
    void SetUp() override {
        xbox_HeapReset();
        xbox_ContiguousReset();
        g_kernel_call_count = 1;
        testing::internal::CaptureStderr();  // the heap's own lines
    }
    void TearDown() override {
        testing::internal::GetCapturedStderr();
    }
    std::string captured(void (*bridge)(), std::initializer_list<uint32_t> args, uint32_t* eax) {
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        *eax = call(bridge, args);
        std::string out = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return out;
    }
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

TEST_F(Pool, AllocationsAreAlignedZeroedAndSized) {
    const struct {
        void (*bridge)();
        uint32_t size;
        uint32_t align;
    } cases[] = {
        {bridge_ExAllocatePool, 100, 16},         {bridge_ExAllocatePoolWithTag, 40, 16},
        {bridge_MmAllocateSystemMemory, 5000, 4096}, {bridge_MmDbgAllocateMemory, 24, 16},
        {bridge_MmMapIoSpace, 0x2000, 4096},
    };
    for (const auto& c : cases) {
        // Leave garbage where the next block will go: it must come back zeroed.
        vavodo_fill(g_heap_next, 0xCC, 0x3000);
        uint32_t va = c.bridge == bridge_MmMapIoSpace ? call(c.bridge, {0xFD000000, c.size, 4})
                                                      : call(c.bridge, {c.size, 0x6C6F6F50});
        ASSERT_NE(va, 0u);
        EXPECT_EQ(va % c.align, 0u) << c.size;
        EXPECT_GE(call(bridge_ExQueryPoolBlockSize, {va}), c.size);
        EXPECT_EQ(call(bridge_MmQueryAllocationSize, {va}), xbox_HeapBlockSize(va));
        for (uint32_t i = 0; i < c.size; i++) ASSERT_EQ(rd8(va + i), 0) << c.size << " at " << i;
    }
}

TEST_F(Pool, FreesReturnBlocksToTheHeap) {
    const struct {
        void (*alloc)();
        void (*free)();
        int address_arg;  // which argument of the free names the block
    } cases[] = {
        {bridge_ExAllocatePool, bridge_ExFreePool, 0},
        {bridge_MmAllocateSystemMemory, bridge_MmFreeSystemMemory, 0},
        {bridge_MmDbgAllocateMemory, bridge_MmDbgFreeMemory, 0},
        {bridge_MmMapIoSpace, bridge_MmUnmapIoSpace, 0},
    };
    for (const auto& c : cases) {
        uint32_t va = call(c.alloc, {0x1000, 0x1000, 4});
        ASSERT_NE(va, 0u);
        EXPECT_EQ(call(c.free, {va, 0x1000}), 0u);
        EXPECT_EQ(xbox_HeapBlockSize(va), 0u);
    }
}

TEST_F(Pool, ZeroSizesGiveNothing) {
    EXPECT_EQ(call(bridge_MmAllocateSystemMemory, {0, 4}), 0u);
    EXPECT_EQ(call(bridge_MmDbgAllocateMemory, {0, 4}), 0u);
}

TEST_F(Pool, KernelStackIsTheEndOfItsBlock) {
    uint32_t top = call(bridge_MmCreateKernelStack, {0x4000, 0});
    ASSERT_NE(top, 0u);
    uint32_t block = top - 0x4000;
    EXPECT_EQ(block % 16, 0u);
    EXPECT_EQ(xbox_HeapBlockSize(block), 0x4000u);
    // Deleting names the block by its limit, the second argument.
    EXPECT_EQ(call(bridge_MmDeleteKernelStack, {top, block}), 0u);
    EXPECT_EQ(xbox_HeapBlockSize(block), 0u);
}

TEST_F(Pool, RefusalsAnswerZero) {
    EXPECT_EQ(call(bridge_ExAllocatePool, {0xF0000000}), 0u);
    EXPECT_EQ(call(bridge_MmCreateKernelStack, {0xF0000000, 0}), 0u);
    uint32_t eax;
    std::string out = captured(bridge_MmAllocateSystemMemory, {0xF0000000, 4}, &eax);
    EXPECT_EQ(eax, 0u);
    EXPECT_NE(out.find("  [KERNEL] MmAllocateSystemMemory: 4026531840 bytes REFUSED\n"), std::string::npos) << out;
}

TEST_F(Pool, LinesWithinTheLogBudget) {
    uint32_t eax;
    std::string out = captured(bridge_ExAllocatePoolWithTag, {32, 0x6C6F6F50}, &eax);
    char want[128];
    snprintf(want, sizeof want, "  [KERNEL] ExAllocatePoolWithTag: size=32 tag='Pool' \xE2\x86\x92 Xbox VA 0x%08X\n", eax);
    EXPECT_NE(out.find(want), std::string::npos) << out;

    out = captured(bridge_ExAllocatePool, {48}, &eax);
    snprintf(want, sizeof want, "  [KERNEL] ExAllocatePool: size=48 \xE2\x86\x92 Xbox VA 0x%08X\n", eax);
    EXPECT_NE(out.find(want), std::string::npos) << out;

    g_kernel_call_count = static_cast<uint64_t>(kernel_log_budget()) + 1;
    out = captured(bridge_ExAllocatePool, {48}, &eax);
    EXPECT_EQ(out.find("ExAllocatePool"), std::string::npos) << out;
    // The I/O-space line is written on every call.
    out = captured(bridge_MmMapIoSpace, {0xFEF00000, 0x1000, 4}, &eax);
    snprintf(want, sizeof want, "  [KERNEL] MmMapIoSpace: phys=0xFEF00000 size=4096 \xE2\x86\x92 Xbox VA 0x%08X\n", eax);
    EXPECT_NE(out.find(want), std::string::npos) << out;
}

TEST_F(Pool, DebugQueriesAnswerFixedValues) {
    EXPECT_EQ(call(bridge_MmDbgQueryAvailablePages, {}), 0x10000u);
    EXPECT_EQ(call(bridge_MmDbgReleaseAddress, {0x1234000, 0}), 0u);
    EXPECT_EQ(call(bridge_MmDbgWriteCheck, {0x1234000, 7}), 0x1234000u);
    EXPECT_EQ(call(bridge_MmIsAddressValid, {0}), 1u);
    EXPECT_EQ(call(bridge_MmIsAddressValid, {0xDEADBEEF}), 1u);
    EXPECT_EQ(call(bridge_MmLockUnlockBufferPages, {0x2000000, 0x1000, 0}), 0u);
    EXPECT_EQ(call(bridge_MmLockUnlockPhysicalPage, {0x2000, 1}), 0u);
    EXPECT_EQ(call(bridge_MmPersistContiguousMemory, {0x80000000, 0x1000, 1}), 0u);
}

}  // namespace
