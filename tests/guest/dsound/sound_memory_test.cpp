// The library allocator and free, the counted pool and contiguous memory,
// and the range allocator's set-up and teardown.
#include "dsound_fixture.h"
#include "runtime/guest_heap.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Each test runs guest routines by address and judges them by the calls the fakes recorded and by
// the counters and blocks in guest memory. Writing an object to kSoundHeap selects the heap path.
// Tests that leave that word alone expect the pool path.
class SoundMemory : public DSoundTest {
protected:
    // Kernel pool and contiguous services as recording fakes.
    void SetUp() override {
        DSoundTest::SetUp();
        kernel = std::make_unique<KernelFakes>();
        // The reported size differs on purpose from what the tests ask for. A request of 100 bytes
        // plus the 4-byte tag word is 104, so a counter that moves by 112 shows that the size
        // query was used and not the request.
        kernel->pool_size.returns_eax(112);
        kernel->contig_size.returns_eax(4096);
    }
    void TearDown() override {
        // The fakes go before the base fixture is torn down, the reverse of the order in SetUp.
        kernel.reset();
        DSoundTest::TearDown();
    }
    // The second number of each fake is the bytes of arguments the service takes: 8 for the size
    // and tag of pool_alloc, 20 for the five words of contig_alloc.
    struct KernelFakes {
        SlotFake pool_alloc{kSlotPoolAlloc, 8}, pool_size{kSlotPoolSize, 4}, pool_free{kSlotPoolFree, 4};
        SlotFake contig_alloc{kSlotContigAlloc, 20}, contig_size{kSlotContigSize, 4}, contig_free{kSlotContigFree, 4};
    };
    std::unique_ptr<KernelFakes> kernel;

    // Runs the guest allocator, which removes its own three argument words (12 bytes), and returns
    // the address it leaves in eax, or 0 on failure.
    static uint32_t allocate(uint32_t tag, uint32_t bytes, uint32_t zero) {
        return GuestCall(0x0012BB42).args({tag, bytes, zero}).pops(12).result(Result::Eax).run().eax;
    }
    // Counts up to the first byte that is not zero and has no other limit, so the caller must have
    // filled the memory beyond the expected run with a nonzero pattern such as 0xCC.
    static uint32_t zero_bytes_from(uint32_t at) {
        uint32_t n = 0;
        while (rd8(at + n) == 0) n++;
        return n;
    }
};

// The pool is asked for 100 + 4 = 104 bytes, its tag word is written at the start of the block,
// and the caller gets the address just after it. Of the 112 reported bytes, 112 - 4 = 108 are
// therefore zeroed.
TEST_F(SoundMemory, WithoutAHeapTheBlockComesFromThePoolWithItsTag) {
    const uint32_t block = 0x02100000;
    vavodo_fill(block, 0xCC, 256);
    kernel->pool_alloc.returns_eax(block);
    wr32(kPoolCounter, 1000);
    EXPECT_EQ(allocate(kTagData, 100, 1), block + 4);
    // This has to be an ASSERT because the next lines index the first recorded call.
    ASSERT_EQ(kernel->pool_alloc.calls.size(), 1u);
    EXPECT_EQ(kernel->pool_alloc.calls[0].arg(0), 104u);
    EXPECT_EQ(kernel->pool_alloc.calls[0].arg(1), kTagData);
    EXPECT_EQ(kernel->pool_size.calls[0].arg(0), block);
    // 1000 + 112: the counter moves by the reported size, not by the 104 bytes requested.
    EXPECT_EQ(rd32(kPoolCounter), 1112u);
    EXPECT_EQ(rd32(block), kTagPool);
    EXPECT_EQ(zero_bytes_from(block + 4), 108u);  // the whole reported block
}

TEST_F(SoundMemory, AnExhaustedHeapFallsBackToThePool) {
    const uint32_t heap_object = heap(28);
    wr32(kSoundHeap, heap_object);
    FakeFn heap_allocate(0x00130AFF, 4);  // returns 0: no room
    heap_allocate.returns_eax(0);
    kernel->pool_alloc.returns_eax(0x02100000);
    EXPECT_EQ(allocate(kTagObject, 40, 0), 0x02100004u);
    ASSERT_EQ(heap_allocate.calls.size(), 1u);
    EXPECT_EQ(heap_allocate.calls[0].ecx, heap_object);
    // The heap is asked for the bare 40 bytes. The extra tag word is added only for the pool,
    // which is why the returned address lies 4 past the pool's block.
    EXPECT_EQ(heap_allocate.calls[0].arg(0), 40u);
    EXPECT_EQ(kernel->pool_alloc.calls.size(), 1u);
}

// A heap block is returned at the address the heap gave, without the 4-byte step of a pool block,
// and exactly the 100 requested bytes are cleared when the zero argument is set.
TEST_F(SoundMemory, HeapBlocksAreZeroedOverTheRequestOnly) {
    wr32(kSoundHeap, heap(28));
    FakeFn heap_allocate(0x00130AFF, 4);
    const uint32_t block = 0x02200010;
    heap_allocate.returns_eax(block);
    for (uint32_t zero : {0u, 1u}) {
        // Refilled on each pass so that the count reflects this call alone. With zero = 0 the
        // first byte is still 0xCC and the count is 0.
        vavodo_fill(block, 0xCC, 256);
        EXPECT_EQ(allocate(kTagData, 100, zero), block);
        EXPECT_EQ(zero_bytes_from(block), zero ? 100u : 0u);
    }
    EXPECT_TRUE(kernel->pool_alloc.calls.empty());
}

TEST_F(SoundMemory, FailuresGiveZeroAndCountNothing) {
    wr32(kPoolCounter, 1000);
    kernel->pool_alloc.returns_eax(0);
    EXPECT_EQ(allocate(kTagData, 100, 1), 0u);
    // The failed allocation returns before the size query, so no size is added to the counter.
    EXPECT_TRUE(kernel->pool_size.calls.empty());
    // A request that would wrap when its tag word is added is refused.
    EXPECT_EQ(allocate(kTagData, 0xFFFFFFFE, 1), 0u);
    // Still the one call from the first request: 0xFFFFFFFE + 4 would wrap to 2, and the refusal
    // comes before the pool is asked.
    EXPECT_EQ(kernel->pool_alloc.calls.size(), 1u);
    EXPECT_EQ(rd32(kPoolCounter), 1000u);
}

// The word at block - 4 decides where a block goes. A heap tag needs a live heap object, a pool
// tag goes to the pool free even when a heap exists, and another tag frees nothing.
TEST_F(SoundMemory, FreeFollowsTheTagInFrontOfTheBlock) {
    const struct {
        const char* name;
        uint32_t tag;
        bool with_heap;
        size_t heap_frees, pool_frees;
    } cases[] = {
        {"heap block", kTagSlop, true, 1, 0},
        {"heap block without a heap", kTagSlop, false, 0, 0},
        {"pool block", kTagPool, true, 0, 1},
        {"unknown tag", kTagObject, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so the recorded calls start empty.
        FakeFn heap_free(0x00130D1C, 4), pool_block_free(0x0012BAC3, 4);
        const uint32_t heap_object = heap(28);
        wr32(kSoundHeap, c.with_heap ? heap_object : 0);
        // The step of 16 keeps the tag word at block - 4 inside the allocation.
        const uint32_t block = heap(64) + 16;
        wr32(block - 4, c.tag);
        GuestCall(0x0012BBAA).args({block}).pops(4).run();
        ASSERT_EQ(heap_free.calls.size(), c.heap_frees);
        ASSERT_EQ(pool_block_free.calls.size(), c.pool_frees);
        if (c.heap_frees) {
            EXPECT_EQ(heap_free.calls[0].ecx, heap_object);
            EXPECT_EQ(heap_free.calls[0].arg(0), block);
        }
        if (c.pool_frees) {
            // The pool knows the block by its start, which is the tag word, while the heap above
            // is given the caller's own address.
            EXPECT_EQ(pool_block_free.calls[0].arg(0), block - 4);
        }
    }
}

// The routine asks the kernel for the block's size, takes it off the counter (1112 - 112 = 1000)
// and then hands the same address on to the kernel's free.
TEST_F(SoundMemory, PoolFreeUncountsAndLeavesTheFreeToTheKernel) {
    wr32(kPoolCounter, 1112);
    GuestCall(0x0012BAC3).args({0x02100000}).ra(0x00054321).pops(4).run();
    EXPECT_EQ(rd32(kPoolCounter), 1000u);
    ASSERT_EQ(kernel->pool_free.calls.size(), 1u);
    EXPECT_EQ(kernel->pool_free.calls[0].arg(0), 0x02100000u);
    // The fake sees the return address of the original caller. A normal call would have shown an
    // address inside the routine instead.
    EXPECT_EQ(kernel->pool_free.calls[0].ra, 0x00054321u);  // a tail jump
}

TEST_F(SoundMemory, ContiguousMemoryIsCountedByItsAllocationSize) {
    const uint32_t block = 0x02300000;
    // Twice the reported 4096 bytes, so that zeroing past the allocation would show in the count.
    vavodo_fill(block, 0xCC, 8192);
    kernel->contig_alloc.returns_eax(block);
    wr32(kContigCounter, 50);
    const GuestCallResult r =
        GuestCall(0x0012BADB).args({64, 16, 4, 1}).pops(16).result(Result::Eax).run();
    EXPECT_EQ(r.eax, block);
    ASSERT_EQ(kernel->contig_alloc.calls.size(), 1u);
    const FakeCall& c = kernel->contig_alloc.calls[0];
    // The four arguments {64, 16, 4, 1} become five: the size, the fixed bounds 0 and 0xFFFFFFFF,
    // then 16 and 4. The last argument is not passed on.
    EXPECT_EQ(c.arg(0), 64u);
    EXPECT_EQ(c.arg(1), 0u);
    EXPECT_EQ(c.arg(2), 0xFFFFFFFFu);
    EXPECT_EQ(c.arg(3), 16u);
    EXPECT_EQ(c.arg(4), 4u);
    // 50 + 4096. The free further down asks for the size again and brings the counter back to 50.
    EXPECT_EQ(rd32(kContigCounter), 4146u);
    EXPECT_EQ(zero_bytes_from(block), 4096u);

    GuestCall(0x0012BB2A).args({block}).pops(4).run();
    EXPECT_EQ(rd32(kContigCounter), 50u);
    ASSERT_EQ(kernel->contig_free.calls.size(), 1u);
    EXPECT_EQ(kernel->contig_free.calls[0].arg(0), block);

    kernel->contig_alloc.returns_eax(0);
    EXPECT_EQ(GuestCall(0x0012BADB).args({64, 16, 4, 1}).pops(16).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kContigCounter), 50u);
}

// No guest routine is called here: the pointer words must already hold the addresses of their
// counters when the test body starts.
TEST_F(SoundMemory, StaticInitialisersPointTheCounters) {
    EXPECT_EQ(rd32(kPoolCounterPtr), kPoolCounter);
    EXPECT_EQ(rd32(kContigCounterPtr), kContigCounter);
    EXPECT_EQ(rd32(kHeapTotalPtr), kHeapTotal);
    EXPECT_EQ(rd32(kHeapInUsePtr), kHeapInUse);
}

// The same paths on the kernel's own pool services.
class SoundMemoryOnTheKernel : public DSoundTest {};

TEST_F(SoundMemoryOnTheKernel, FreeingAPoolBlockRestoresTheCounter) {
    xbox_HeapReset();
    wr32(kPoolCounter, 5000);
    const uint32_t address = GuestCall(0x0012BB42).args({kTagData, 100, 1}).pops(12).result(Result::Eax).run().eax;
    ASSERT_NE(address, 0u);
    EXPECT_EQ(rd32(address - 4), kTagPool);
    // The real block size is not fixed here, so the expected count is worked out from the pool
    // itself, while the block is still allocated.
    EXPECT_EQ(rd32(kPoolCounter), 5000 + xbox_HeapBlockSize(address - 4));
    GuestCall(0x0012BBAA).args({address}).pops(4).run();
    EXPECT_EQ(rd32(kPoolCounter), 5000u);
    xbox_HeapReset();
}

class RangeAllocator : public DSoundTest {};

TEST_F(RangeAllocator, SetUpMakesOneRangeAndTheSpareNodes) {
    // Only the low 16 bits of the argument count: 0xABCD0003 gives 3 and 0x10000 gives 0.
    const struct {
        uint32_t argument, n;
    } cases[] = {{2047, 2047}, {0, 0}, {0xABCD0003, 3}, {0x8000, 0x8000}, {0x10000, 0}};  // bits 15 and 16 alone
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        FakeFn allocate(0x0012BB42, 12);
        // Nodes are 20 bytes each, one for the initial range and n spares, so 2047 needs 20 * 2048
        // = 40960 bytes.
        const uint32_t nodes = heap(20 * (c.n + 1));
        vavodo_fill(nodes, 0xCC, 20 * (c.n + 1));
        allocate.returns_eax(nodes);
        const uint32_t allocator = heap(32);
        GuestCall(0x001307B2).ecx(allocator).result(Result::Eax).run();
        EXPECT_EQ(rd32(allocator), 0x00185220u);
        EXPECT_EQ(rd32(allocator + 0x1C), kRangeCount);
        const GuestCallResult r =
            GuestCall(0x001307F4).ecx(allocator).args({c.argument}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0u);
        ASSERT_EQ(allocate.calls.size(), 1u);
        EXPECT_EQ(allocate.calls[0].arg(0), kTagData);
        EXPECT_EQ(allocate.calls[0].arg(1), 20 * (c.n + 1));
        EXPECT_EQ(allocate.calls[0].arg(2), 1u);
        EXPECT_EQ(rd32(kRangeCount), c.n);
        EXPECT_EQ(rd32(allocator + 0x14), nodes);
        EXPECT_EQ(rd32(allocator + 0x18), nodes);
        // One range {0, n}.
        EXPECT_EQ(rd32(allocator + 4), nodes);
        EXPECT_EQ(rd32(nodes), allocator + 4);
        EXPECT_EQ(rd32(nodes + 4), allocator + 4);
        EXPECT_EQ(rd16(nodes + 8), 0u);
        EXPECT_EQ(rd16(nodes + 10), c.n);
        // The faked allocator does not clear the block, which was filled with 0xCC, so these zeros
        // are written by the set-up itself.
        EXPECT_EQ(rd32(nodes + 12), 0u);
        EXPECT_EQ(rd32(nodes + 16), 0u);
        // The spares in order, forward and backward.
        uint32_t spares = 0, previous = allocator + 0x0C;
        // The list is circular and ends back at its head. The bound on spares stops the walk if a
        // wrong link never gets there.
        for (uint32_t node = rd32(allocator + 0x0C); node != allocator + 0x0C && spares <= c.n; node = rd32(node)) {
            spares++;
            ASSERT_EQ(node, nodes + 20 * spares);
            ASSERT_EQ(rd32(node + 4), previous);
            previous = node;
        }
        EXPECT_EQ(spares, c.n);
        // The head's back link names the last spare, or the head itself when n is 0 and the loop
        // did not run.
        EXPECT_EQ(rd32(allocator + 0x10), previous);
    }
}

TEST_F(RangeAllocator, SetUpFailureAndTeardown) {
    const uint32_t allocator = heap(32);
    GuestCall(0x001307B2).ecx(allocator).result(Result::Eax).run();
    {
        FakeFn allocate(0x0012BB42, 12);
        allocate.returns_eax(0);
        const GuestCallResult r =
            GuestCall(0x001307F4).ecx(allocator).args({16}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, kStatusNoMemory);
        EXPECT_EQ(rd32(allocator + 0x14), 0u);
    }
    FakeFn free_block(0x0012BBAA, 4);
    // The set-up above failed and left no nodes, so a node pointer and a count are planted for the
    // teardown to find.
    wr32(allocator + 0x14, 0x02400000);
    wr32(kRangeCount, 2047);
    GuestCallResult r = GuestCall(0x001307D2).ecx(allocator).result(Result::Eax).run();
    // The routine leaves the address of the count in eax, not its value.
    EXPECT_EQ(r.eax, kRangeCount);
    EXPECT_EQ(rd32(kRangeCount), 0u);
    EXPECT_EQ(rd32(allocator + 0x14), 0u);
    ASSERT_EQ(free_block.calls.size(), 1u);
    EXPECT_EQ(free_block.calls[0].arg(0), 0x02400000u);
    // Without nodes nothing is freed.
    r = GuestCall(0x001307D2).ecx(allocator).result(Result::Eax).run();
    // The first teardown cleared the node pointer, so a repeated one makes no second call.
    EXPECT_EQ(free_block.calls.size(), 1u);
}

}  // namespace
