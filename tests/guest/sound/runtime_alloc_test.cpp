// The audio runtime's allocation by class word, its free and the lock holder.
#include <gtest/gtest.h>

#include "runtime_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks how a class word picks one of two allocators, and how the same word picks the matching
// free. One table drives both tests: the heap is chosen only when bit 30 is set and bit 31 clear,
// and the low byte decides whether zeroed memory is asked for. Fakes stand at both allocators, so
// each row can show that exactly one was called and with which arguments. The lock holder is
// tested apart, since it depends on the IRQL and not on a class word.
class RuntimeAllocation : public RuntimeTest {};

const uint32_t kHeapBlock = 0x00310000, kPhysicalBlock = 0x00320000;

struct ClassCase {
    uint32_t class_word;
    bool heap;
    // Compared for heap rows only. 0x40000106 has the low byte 6, below 15, so it expects 0x40 in
    // spite of the bit above that byte.
    uint32_t heap_flags;  // 0x40: zero-filled
};

// The heap test on the top two bits (each alone, both, neither), the kind's
// zeroing bound at 14 and 15, and the kind taken from the low byte only.
const ClassCase kClasses[] = {
    {0x40000006, true, 0x40},  {0x40000011, true, 0},     {0x4000000E, true, 0x40}, {0x4000000F, true, 0},
    {0x40000000, true, 0x40},  {0x40000106, true, 0x40},  {0x400000FF, true, 0},    {0x11, false, 0},
    {0xC0000011, false, 0},    {0x80000006, false, 0},    {0x00000006, false, 0},
};

TEST_F(RuntimeAllocation, AllocateByClass) {
    for (const ClassCase c : kClasses) {
        // New fakes in each round start the call counts at zero.
        FakeFn heap(0x000FDDE6, 8);
        heap.returns_eax(kHeapBlock);
        FakeFn physical(0x000F89F0, 16);
        physical.returns_eax(kPhysicalBlock);
        const GuestCallResult r = GuestCall(0x00137197).args({c.class_word, 0x1234}).pops(8).result(Result::Eax).run();
        SCOPED_TRACE(testing::Message() << std::hex << c.class_word);
        ASSERT_EQ(heap.calls.size(), c.heap ? 1u : 0u);
        ASSERT_EQ(physical.calls.size(), c.heap ? 0u : 1u);
        if (c.heap) {
            EXPECT_EQ(r.eax, kHeapBlock);
            EXPECT_EQ(heap.calls[0].arg(0), c.heap_flags);
            EXPECT_EQ(heap.calls[0].arg(1), 0x1234u);
        } else {
            EXPECT_EQ(r.eax, kPhysicalBlock);
            // The size comes first here, while the heap takes its flags first. The other three
            // values are the same for each physical row.
            EXPECT_EQ(physical.calls[0].args, (std::vector<uint32_t>{0x1234, 0xFFFFFFFF, 0x1000, 4}));
        }
    }
}

TEST_F(RuntimeAllocation, FailedAllocationAnswersZero) {
    FakeFn heap(0x000FDDE6, 8);
    heap.returns_eax(0);
    // 0x40000001 is a heap word, so the heap's zero is what the caller gets.
    EXPECT_EQ(GuestCall(0x00137197).args({0x40000001, 60}).pops(8).result(Result::Eax).run().eax, 0u);
}

TEST_F(RuntimeAllocation, FreeByClass) {
    for (const ClassCase c : kClasses) {
        FakeFn heap(0x000FDE03, 4);
        heap.returns_eax(0x77);
        FakeFn physical(0x000F8A43, 4);
        const uint32_t block = c.heap ? kHeapBlock : kPhysicalBlock;
        const GuestCallResult r = GuestCall(0x001371E1).args({c.class_word, block}).pops(8).result(Result::Eax).run();
        SCOPED_TRACE(testing::Message() << std::hex << c.class_word);
        ASSERT_EQ(heap.calls.size(), c.heap ? 1u : 0u);
        ASSERT_EQ(physical.calls.size(), c.heap ? 0u : 1u);
        EXPECT_EQ((c.heap ? heap : physical).calls[0].arg(0), block);
        // The heap's answer is passed on. The physical fake sets none, so there is nothing to
        // compare for it.
        if (c.heap) {
            EXPECT_EQ(r.eax, 0x77u);
        }
    }
}

// The lock holder enters only at IRQL 0; at any raised level it holds nothing.
TEST_F(RuntimeAllocation, LockHolderEntersOnlyAtIrqlZero) {
    const uint32_t holder = 0x00330000, section = 0x00330100;
    for (const uint8_t level : {0, 1, 2}) {
        SlotFake enter(0x0016FFA4, 4);
        // The nonzero start value shows that a raised level writes 0 into the holder and does not
        // just leave it alone.
        wr32(holder, 0xDEADBEEF);
        set_irql_byte(level);
        const GuestCallResult r = GuestCall(0x00136813).ecx(holder).args({section}).pops(4).result(Result::Eax).run();
        // Lowered before the assertions, since a failing ASSERT returns from the test and would
        // leave the level raised.
        set_irql_byte(0);
        SCOPED_TRACE(testing::Message() << "IRQL " << int(level));
        EXPECT_EQ(r.eax, holder);
        EXPECT_EQ(rd32(holder), level == 0 ? section : 0u);
        ASSERT_EQ(enter.calls.size(), level == 0 ? 1u : 0u);
        if (level == 0) {
            EXPECT_EQ(enter.calls[0].arg(0), section);
        }
    }
}

}  // namespace
