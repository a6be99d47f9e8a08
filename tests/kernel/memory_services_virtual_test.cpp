// Virtual memory through the bridges: reservations from the guest heap or the
// area above RAM, releases, and the fixed region description.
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

const uint32_t kEsp = 0x01190000;
const uint32_t kBase = 0x01180000;  // the game's base word
const uint32_t kSize = 0x01180004;  // and its size word

using vavodo_test::call;

uint32_t allocate(uint32_t base, uint32_t size, uint32_t type) {
    wr32(kBase, base);
    wr32(kSize, size);
    return call(bridge_NtAllocateVirtualMemory, {kBase, 0, kSize, type, 4});
}

class Virtual : public testing::Test {
protected:
    explicit Virtual(vavodo_test::LayoutOptions options = {}) : layout_(vavodo_test::XbeBuilder::typical(), options) {}
    void SetUp() override {
        xbox_HeapReset();
        xbox_ContiguousReset();
        g_kernel_call_count = 1;
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        testing::internal::GetCapturedStderr();
    }
    std::string lines() {
        std::string out = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return out;
    }
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

// RAM of 64 MB in a 96 MB mapping: the part above RAM takes reservations.
class VirtualAboveRam : public Virtual {
protected:
    VirtualAboveRam() : Virtual({64u << 20, 96u << 20}) {}
};

TEST_F(Virtual, ReserveAndCommitStatuses) {
    const struct {
        uint32_t base, size, type, status;
        bool allocates;
    } cases[] = {
        {0, 0, 0x3000, 0xC0000045, false},           // size 0
        {0, 0x10000, 0x3000, 0, true},               // reserve and commit
        {0, 0x3000, 0x1000, 0, true},                // a commit without a base
        {0x02000000, 0x5000, 0x2000, 0, true},       // a reserve at a base: the base is not honoured
        {0x02000000, 0x5000, 0x1000, 0, false},      // commit of a held region: no-op
        {0, 0x7FFFFFFF, 0x3000, 0xC0000017, false},  // more than the heap, not a pure reserve
    };
    for (const auto& c : cases) {
        uint32_t before = g_heap_next;
        EXPECT_EQ(allocate(c.base, c.size, c.type), c.status) << std::hex << c.base << " " << c.size;
        if (c.allocates) {
            uint32_t va = rd32(kBase);
            EXPECT_NE(va, c.base);
            EXPECT_EQ(va % 4096, 0u);
            EXPECT_GE(xbox_HeapBlockSize(va), c.size);
            EXPECT_EQ(rd32(kSize), c.size);
        } else {
            EXPECT_EQ(g_heap_next, before);
            EXPECT_EQ(rd32(kBase), c.base);
        }
    }
    std::string out = lines();
    EXPECT_NE(out.find("  [KERNEL] NtAllocateVirtualMemory: base=0x02000000 size=20480 type=0x1000 prot=0x4\n"),
              std::string::npos);
    EXPECT_NE(out.find("  [KERNEL] \xE2\x86\x92 MEM_COMMIT on existing region 0x02000000, no-op\n"), std::string::npos);
}

TEST_F(Virtual, ZeroPointersAndWildPointers) {
    // Zero pointers read as 0: size 0.
    EXPECT_EQ(call(bridge_NtAllocateVirtualMemory, {0, 0, 0, 0x3000, 4}), 0xC0000045u);
    EXPECT_EQ(call(bridge_NtAllocateVirtualMemory, {0xFFFFFFFE, 0, kSize, 0x3000, 4}), 0xC0000005u);
    EXPECT_EQ(call(bridge_NtAllocateVirtualMemory, {kBase, 0, 0x90000000, 0x3000, 4}), 0xC0000005u);
    EXPECT_EQ(call(bridge_NtFreeVirtualMemory, {0, kSize, 0x8000}), 0xC000000Du);
    wr32(kBase, 0);
    EXPECT_EQ(call(bridge_NtFreeVirtualMemory, {kBase, kSize, 0x8000}), 0xC000000Du);
    EXPECT_EQ(call(bridge_NtFreeVirtualMemory, {0xFFFFFFFF, kSize, 0x8000}), 0xC0000005u);
    EXPECT_EQ(call(bridge_NtQueryVirtualMemory, {0x20000, 0}), 0xC000000Du);
    EXPECT_EQ(call(bridge_NtQueryVirtualMemory, {0x20000, 0xFFFFFFF0}), 0xC0000005u);
}

TEST_F(Virtual, FreeReleasesOnlyWithTheReleaseBit) {
    ASSERT_EQ(allocate(0, 0x4000, 0x3000), 0u);
    uint32_t va = rd32(kBase);
    EXPECT_EQ(call(bridge_NtFreeVirtualMemory, {kBase, kSize, 0x4000}), 0u);  // decommit
    EXPECT_EQ(xbox_HeapBlockSize(va), 0x4000u);
    EXPECT_EQ(rd32(kBase), va);
    EXPECT_EQ(call(bridge_NtFreeVirtualMemory, {kBase, kSize, 0x8000}), 0u);
    EXPECT_EQ(xbox_HeapBlockSize(va), 0u);
    EXPECT_EQ(rd32(kBase), 0u);
    EXPECT_EQ(rd32(kSize), 0u);
}

TEST_F(VirtualAboveRam, ReserveBeyondTheHeapUsesTheAreaAboveRam) {
    ASSERT_NE(xbox_HeapAlloc(40u << 20, 4096), 0u);  // the heap has 6 MB left
    ASSERT_EQ(allocate(0, 0x01000000, 0x2000), 0u);
    EXPECT_EQ(rd32(kBase), 0x04000000u);
    EXPECT_EQ(rd32(kSize), 0x01000000u);
    EXPECT_NE(lines().find("  [KERNEL] NtAllocateVirtualMemory: reserve of 16777216 granted at 0x04000000 above RAM\n"),
              std::string::npos);
    // An address at or above the mapped size is only an alias of one below it.
    ASSERT_EQ(allocate(0x06100000, 0x1000, 0x1000), 0u);
    EXPECT_NE(lines().find("  [KERNEL] WARNING: allocation at 0x06100000 is above 96 MB mapped; it aliases 0x00100000\n"),
              std::string::npos);
}

TEST_F(Virtual, ReserveThatNothingBacksIsClamped) {
    // 46 MB of heap: a 64 MB reservation halves to 32 MB.
    ASSERT_EQ(allocate(0, 0x04000000, 0x2000), 0u);
    EXPECT_EQ(rd32(kSize), 0x02000000u);
    EXPECT_EQ(xbox_HeapBlockSize(rd32(kBase)), 0x02000000u);
    EXPECT_NE(lines().find("  [KERNEL] NtAllocateVirtualMemory: reserve of 67108864 clamped to 33554432 (heap cannot "
                           "back the full range)\n"),
              std::string::npos);
    // With the heap nearly full even the smallest halving fails.
    while (xbox_HeapAlloc(0x100000, 4096)) {
    }
    while (xbox_HeapAlloc(0x1000, 4096)) {
    }
    EXPECT_EQ(allocate(0, 0x00030000, 0x2000), 0xC0000017u);
}

TEST_F(Virtual, QueryDescribesRegions) {
    const uint32_t rec = 0x01170000;
    ASSERT_NE(g_xbox_code_lo, 0u);
    const struct {
        uint32_t address;
        uint32_t words[7];
    } cases[] = {
        {g_xbox_code_lo + 0x123, {g_xbox_code_lo, g_xbox_code_lo, 4, 0x4000000 - g_xbox_code_lo, 0x1000, 4, 0x20000}},
        {0x02345678, {0x02345000, 0x02345000, 4, 0x4000000 - 0x02345000, 0x1000, 4, 0x20000}},
        {0x04000000, {0x04000000, 0x04000000, 0, 4096, 0x10000, 4, 0}},
        {0x00001000, {0x00001000, 0x00001000, 0, 4096, 0x10000, 4, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(bridge_NtQueryVirtualMemory, {c.address, rec}), 0u);
        for (int i = 0; i < 7; i++) EXPECT_EQ(rd32(rec + 4 * i), c.words[i]) << std::hex << c.address << " word " << i;
    }
    EXPECT_NE(lines().find("  [KERNEL] NtQueryVirtualMemory: base=0x02345000 -> state=0x1000 size=30126080\n"),
              std::string::npos);
}

}  // namespace
