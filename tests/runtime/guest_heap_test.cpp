// The guest heap: bump allocation, first-fit reuse, merging, exhaustion,
// thread stacks and thread blocks, and concurrent use.
#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/address_space.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/alloc_stress.h"
#include "support/guest_fixture.h"
#include "support/guest_suite.h"

namespace VAVODO_TEST_FILE {

// Where the first block starts after a reset. With 64 MB of RAM the heap ends at 0x04000000, which
// leaves 0x04000000 - 0x011A0000 = 48627712 bytes, the total seen in the log texts below.
const uint32_t kBase = 0x011A0000u;

// Gives each test a freshly reset heap. The tests compare exact addresses, log numbers and record
// indices, which hold only when nothing was allocated before them.
class GuestHeap : public vavodo_test::GuestMemorySuite {
protected:
    void SetUp() override {
        g_xbox_total_ram = 64u << 20;
        // Zero means no separate mapping limit, so the heap ends at the RAM size; tests that need
        // a small heap set their own value.
        g_xbox_map_size = 0;
        g_tls_total = 0;
        xbox_HeapReset();
    }
    // Tests change the map size and the TLS size, and these globals outlive the fixture, so they
    // are put back for whatever runs next.
    void TearDown() override {
        g_xbox_total_ram = 64u << 20;
        g_xbox_map_size = 0;
        g_tls_total = 0;
        xbox_HeapReset();
    }
};

bool all_zero(uint32_t address, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        if (rd8(address + i)) return false;
    return true;
}

TEST_F(GuestHeap, TinyRequestGetsSixteenBytesAlignedToFour) {
    // The heap logs to stderr. Only one capture can be active at a time, so each must be fetched
    // before the next starts.
    testing::internal::CaptureStderr();
    uint32_t a = xbox_HeapAlloc(1, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  [HEAP] #1: size=16 align=4 \xE2\x86\x92 0x011A0000..0x011A0010 (used 16/48627712)\n");
    EXPECT_EQ(a, kBase);
    EXPECT_EQ(xbox_HeapBlockSize(a), 16u);
    // The next block starts after the raised size of 16, not after the single byte requested.
    EXPECT_EQ(xbox_HeapAlloc(1, 0), kBase + 16);
}

TEST_F(GuestHeap, AlignmentAndMinimumSize) {
    struct Case {
        uint32_t length, align, want_size, want_align;
    } cases[] = {
        {1, 0, 16, 4},  {5, 1, 16, 4},      {3, 4, 16, 4},         {17, 2, 17, 4},
        {20, 16, 20, 16}, {100, 4096, 100, 4096}, {24, 24, 24, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " align " << c.align);
        xbox_HeapReset();
        testing::internal::CaptureStderr();
        xbox_HeapAlloc(17, 0);  // leaves the cursor at base + 17
        uint32_t a = xbox_HeapAlloc(c.length, c.align);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(a, 0u);
        // Alignments 0, 1 and 2 are raised to 4. The 24 row is not a power of two: from base + 17
        // the block must start at base + 24, which rounding with a bit mask would miss.
        EXPECT_EQ(a % c.want_align, 0u);
        // The gap stays below the alignment, so the block takes the first aligned address at or
        // after the cursor.
        EXPECT_LT(a - (kBase + 17), c.want_align);
        // Sizes below 16 are raised to 16, but 17 stays 17. The cursor can therefore stop at an
        // odd address, and each allocation has to align its own start.
        EXPECT_EQ(xbox_HeapBlockSize(a), c.want_size);
        EXPECT_EQ(g_heap_next, a + c.want_size);
    }
}

TEST_F(GuestHeap, ReusedBlockIsZeroed) {
    testing::internal::CaptureStderr();
    uint32_t a = xbox_HeapAlloc(64, 0);
    // Keeps the first block away from the cursor, so that freeing it leaves a hole to reuse.
    xbox_HeapAlloc(16, 0);
    // Without this the memory could be zero already and the check below would prove nothing.
    vavodo_fill(a, 0xAB, 64);
    xbox_HeapFree(a);
    uint32_t b = xbox_HeapAlloc(64, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(b, a);
    EXPECT_TRUE(all_zero(b, 64));
}

TEST_F(GuestHeap, FreedBlockReusedForAlignedRequestOnlyWhenAligned) {
    struct Case {
        uint32_t lead;  // bytes allocated before the 64-byte block
        bool reused;
    } cases[] = {{16, true}, {32, true}, {20, false}, {24, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lead " << c.lead);
        xbox_HeapReset();
        testing::internal::CaptureStderr();
        // The base is a multiple of 16, so a lead of 16 or 32 leaves the next block aligned to 16,
        // while 20 or 24 does not and the request must be served elsewhere.
        xbox_HeapAlloc(c.lead, 0);
        uint32_t block = xbox_HeapAlloc(64, 0);
        xbox_HeapFree(block);
        uint32_t a = xbox_HeapAlloc(20, 16);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(a == block, c.reused);
        EXPECT_EQ(a % 16, 0u);
        // A reused block keeps its recorded size; it is not split.
        EXPECT_EQ(xbox_HeapBlockSize(a), c.reused ? 64u : 20u);
    }
}

TEST_F(GuestHeap, SmallRequestInAFreedStackLeavesTheRestFree) {
    testing::internal::CaptureStderr();
    uint32_t stack = xbox_HeapAlloc(XBOX_THREAD_STACK_BYTES, 4096);
    uint32_t after = xbox_HeapAlloc(64, 0);
    xbox_HeapFree(stack);
    uint32_t block = xbox_HeapAlloc(180, 16);  // a thread block
    uint32_t second = xbox_HeapAlloc(1000, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(block, stack);
    // Here the free block is split, and the 180 bytes are rounded up to 192, a multiple of 16, so
    // the remainder starts aligned. A small block such as the 64 bytes in the test above is handed
    // out whole instead.
    EXPECT_EQ(xbox_HeapBlockSize(block), 192u);
    EXPECT_EQ(second, stack + 192);  // from the remainder, not past the bump pointer
    EXPECT_LT(second, after);
    // Freed again, the pieces merge back into the whole stack.
    testing::internal::CaptureStderr();
    xbox_HeapFree(second);
    xbox_HeapFree(block);
    // Succeeds at the old address only if both pieces and the remainder form one record again; the
    // live block behind the stack rules out growing upward.
    EXPECT_EQ(xbox_HeapAlloc(XBOX_THREAD_STACK_BYTES, 4096), stack);
    testing::internal::GetCapturedStderr();
}

TEST_F(GuestHeap, AdjacentFreedBlocksMergeInEitherOrder) {
    for (bool first_then_second : {true, false}) {
        SCOPED_TRACE(first_then_second ? "first freed first" : "second freed first");
        xbox_HeapReset();
        testing::internal::CaptureStderr();
        uint32_t a = xbox_HeapAlloc(64, 0);
        uint32_t b = xbox_HeapAlloc(64, 0);
        // Stays live behind the pair, so the merged block must end at exactly 128 bytes.
        xbox_HeapAlloc(64, 0);
        xbox_HeapFree(first_then_second ? a : b);
        xbox_HeapFree(first_then_second ? b : a);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_heap_blocks[0].address, a);
        EXPECT_EQ(g_heap_blocks[0].size, 128u);
        EXPECT_EQ(g_heap_blocks[0].free, 1);
        // The absorbed record is not removed from the table: it stays as a free record with
        // address and size 0, and the lower record covers both blocks whichever was freed first.
        EXPECT_EQ(g_heap_blocks[1].address, 0u);
        EXPECT_EQ(g_heap_blocks[1].size, 0u);
        EXPECT_EQ(g_heap_blocks[1].free, 1);
        // The merged block serves a request neither half could.
        testing::internal::CaptureStderr();
        EXPECT_EQ(xbox_HeapAlloc(128, 0), a);
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(GuestHeap, FreeIgnoresZeroUnknownAndRepeatedAddresses) {
    testing::internal::CaptureStderr();
    uint32_t a = xbox_HeapAlloc(32, 0);
    uint32_t b = xbox_HeapAlloc(32, 0);
    testing::internal::GetCapturedStderr();

    testing::internal::CaptureStderr();
    // Returns before logging, so the first logged free is the next one.
    xbox_HeapFree(0);
    // Inside a live block but not its start: logged, yet the block keeps its 32 bytes.
    xbox_HeapFree(a + 4);
    xbox_HeapFree(b);
    // Logged as a third free but changes nothing; the record count stays at 2.
    xbox_HeapFree(b);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  [HEAP] free #1 va=0x011A0004 blocks=2\n"
              "  [HEAP] free #2 va=0x011A0020 blocks=2\n"
              "  [HEAP] free #3 va=0x011A0020 blocks=2\n");
    EXPECT_EQ(xbox_HeapBlockSize(a), 32u);
    EXPECT_EQ(xbox_HeapBlockSize(b), 0u);
}

TEST_F(GuestHeap, BlockSizeCountsFromTheAddressToTheBlockEnd) {
    testing::internal::CaptureStderr();
    uint32_t a = xbox_HeapAlloc(100, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(xbox_HeapBlockSize(a), 100u);
    EXPECT_EQ(xbox_HeapBlockSize(a + 99), 1u);
    // The end is exclusive: 100 bytes at the start, 1 at offset 99, 0 at offset 100.
    EXPECT_EQ(xbox_HeapBlockSize(a + 100), 0u);
    EXPECT_EQ(xbox_HeapBlockSize(a - 1), 0u);
}

TEST_F(GuestHeap, OutOfMemoryLogsOnceWithHistogramAndReturnsZero) {
    g_xbox_map_size = kBase + 0x200000;  // the map size wins over the RAM size
    testing::internal::CaptureStderr();
    // Three blocks of 524288 bytes and one of 16 use 1572880 of 2097152 bytes. The 524272 left
    // cannot hold the 1048576 requested below.
    for (int i = 0; i < 3; i++) ASSERT_NE(xbox_HeapAlloc(0x80000, 0), 0u);
    ASSERT_NE(xbox_HeapAlloc(16, 0), 0u);
    testing::internal::GetCapturedStderr();

    testing::internal::CaptureStderr();
    EXPECT_EQ(xbox_HeapAlloc(0x100000, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "xbox_HeapAlloc: out of memory (requested 1048576, used 1572880/2097152)\n"
              "  [HEAP] 3 live blocks of 524288 bytes (1536 KB)\n");

    testing::internal::CaptureStderr();
    // A second failure repeats the first line but not the list of live blocks, which is printed
    // once.
    EXPECT_EQ(xbox_HeapAlloc(0x100000, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "xbox_HeapAlloc: out of memory (requested 1048576, used 1572880/2097152)\n");
    // Failed requests leave the cursor where it was, so smaller ones can still be served.
    EXPECT_EQ(g_heap_next, kBase + 1572880);
}

TEST_F(GuestHeap, HeapEndsAtRamEvenWhenTheMappingIsLarger) {
    // The mapping above RAM belongs to the virtual-memory reservations.
    g_xbox_map_size = 128u << 20;
    testing::internal::CaptureStderr();
    // Takes everything up to the end of RAM in one block, so that the next request fails although
    // the mapping goes on for another 64 MB.
    EXPECT_EQ(xbox_HeapAlloc(0x04000000u - kBase, 0), kBase);
    EXPECT_EQ(xbox_HeapAlloc(16, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  [HEAP] #1: size=48627712 align=4 \xE2\x86\x92 0x011A0000..0x04000000 (used 48627712/48627712)\n"
              "xbox_HeapAlloc: out of memory (requested 16, used 48627712/48627712)\n"
              "  [HEAP] 1 live blocks of 48627712 bytes (47488 KB)\n");
}

TEST_F(GuestHeap, AllocationFillsTheHeapExactly) {
    g_xbox_map_size = kBase + 64;
    testing::internal::CaptureStderr();
    // 48 + 16 fills the 64 bytes to the last one; a block ending exactly at the limit is allowed,
    // and after it even one byte fails.
    EXPECT_EQ(xbox_HeapAlloc(48, 0), kBase);
    EXPECT_EQ(xbox_HeapAlloc(16, 0), kBase + 48);
    EXPECT_EQ(xbox_HeapAlloc(1, 0), 0u);
    testing::internal::GetCapturedStderr();
}

TEST_F(GuestHeap, LogsFirstThirtyTwoAllocationsThenEvery512th) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1024; i++) xbox_HeapAlloc(16, 0);
    std::string out = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (char ch : out) lines += ch == '\n';
    // 32 lines for the first allocations, plus one each for number 512 and number 1024.
    EXPECT_EQ(lines, 34u);
    EXPECT_NE(out.find("  [HEAP] #32: "), std::string::npos);
    EXPECT_EQ(out.find("  [HEAP] #33: "), std::string::npos);
    EXPECT_NE(out.find("  [HEAP] #512: "), std::string::npos);
    EXPECT_NE(out.find("  [HEAP] #1024: "), std::string::npos);
}

TEST_F(GuestHeap, NinthThreadStackFailsUntilOneIsFreed) {
    testing::internal::CaptureStderr();
    std::vector<uint32_t> stacks;
    for (int i = 0; i < 8; i++) {
        uint32_t sp = xbox_AllocThreadStack();
        ASSERT_NE(sp, 0u);
        // The returned stack pointer is 16 bytes below the top of its 0x80000-byte block, so this
        // gives back the block's start.
        uint32_t block = sp - 0x7FFF0;
        EXPECT_EQ(block % 4096, 0u);
        EXPECT_EQ(xbox_HeapBlockSize(block), 0x80000u);
        stacks.push_back(sp);
    }
    EXPECT_EQ(xbox_AllocThreadStack(), 0u);
    // Freeing 0 must not lower the count, or the next allocation would get a ninth stack.
    xbox_FreeThreadStack(0);
    EXPECT_EQ(xbox_AllocThreadStack(), 0u);

    xbox_FreeThreadStack(stacks[3]);
    // A repeated free must not hand out a slot the stacks do not have.
    xbox_FreeThreadStack(stacks[3]);
    // Two frees of the same stack give back one slot, 8 to 7, so just one more allocation
    // succeeds.
    EXPECT_EQ(g_thread_stacks_used, 7);
    EXPECT_EQ(xbox_AllocThreadStack(), stacks[3]);
    EXPECT_EQ(xbox_AllocThreadStack(), 0u);
    testing::internal::GetCapturedStderr();
}

TEST_F(GuestHeap, ThreadStackFailsWhenTheHeapIsFull) {
    // Room for one stack and 0x1000 bytes more, so the second fails for lack of memory, far below
    // the limit of eight.
    g_xbox_map_size = kBase + 0x80000 + 0x1000;
    testing::internal::CaptureStderr();
    EXPECT_NE(xbox_AllocThreadStack(), 0u);
    EXPECT_EQ(xbox_AllocThreadStack(), 0u);
    testing::internal::GetCapturedStderr();
    // A failed attempt must not keep its slot, or repeated failures would use up all eight.
    EXPECT_EQ(g_thread_stacks_used, 1);
}

TEST_F(GuestHeap, ThreadBlockCopiesTibAndTemplate) {
    const uint32_t tls = 0x24;
    // Each word carries its own offset, so a word copied to the wrong place shows.
    for (uint32_t i = 0; i < 64; i += 4) wr32(0x4000 + i, 0x11110000u + i);
    for (uint32_t i = 0; i < tls; i += 4) wr32(0x00990000 + i, 0x22220000u + i);
    g_tls_total = tls;

    testing::internal::CaptureStderr();
    xbox_HeapAlloc(4, 0);  // so that alignment to 16 matters
    uint32_t block = xbox_AllocThreadTib();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(block % 16, 0u);
    // With a TLS size of 36 this is 508 bytes: the TIB at 0, the TLS copy at 64, 64 zero bytes at
    // 100, the thread record at 164 and its own TLS area of 40 bytes at 468.
    EXPECT_EQ(xbox_HeapBlockSize(block), tls + 128 + 0x130 + tls + 4);

    EXPECT_EQ(rd32(block + 0), 0xFFFFFFFFu);
    // Points past the TLS copy, to block + 100, where the zeroed bytes begin. The first TLS word
    // checked below holds the same address.
    EXPECT_EQ(rd32(block + 4), block + 64 + tls);
    for (uint32_t i = 8; i < 64; i += 4)
        if (i != 0x28) { EXPECT_EQ(rd32(block + i), 0x11110000u + i) << "TIB word " << i; }
    // A thread record of its own, with its own TLS area and a new id.
    const uint32_t record = block + 128 + tls;
    EXPECT_EQ(rd32(block + 0x28), record);
    EXPECT_EQ(rd32(record + 0x28), record + 0x130);
    EXPECT_GE(rd32(record + 0x12C), 2u);
    testing::internal::CaptureStderr();
    const uint32_t second = xbox_AllocThreadTib();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(second, 0u);
    EXPECT_NE(rd32(rd32(second + 0x28) + 0x12C), rd32(record + 0x12C));
    // The first word is replaced by a pointer, so the comparison with the template starts at the
    // second.
    EXPECT_EQ(rd32(block + 64), block + 64 + tls);
    for (uint32_t i = 4; i < tls; i += 4) EXPECT_EQ(rd32(block + 64 + i), 0x22220000u + i) << "TLS word " << i;
    EXPECT_TRUE(all_zero(block + 64 + tls, 64));
    // The main thread's blocks are left as they were.
    EXPECT_EQ(rd32(0x4000), 0x11110000u);
    EXPECT_EQ(rd32(0x00990000), 0x22220000u);
}

TEST_F(GuestHeap, ThreadBlockNeedsATemplate) {
    g_tls_total = 0;
    EXPECT_EQ(xbox_AllocThreadTib(), 0u);
    // The refusal comes before any allocation, so neither the cursor nor the record count moves.
    EXPECT_EQ(g_heap_next, kBase);
    EXPECT_EQ(g_heap_block_count, 0);
}

TEST_F(GuestHeap, ResetReturnsToTheStartState) {
    testing::internal::CaptureStderr();
    xbox_HeapAlloc(100, 0);
    xbox_AllocThreadStack();
    xbox_HeapReset();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_heap_next, kBase);
    EXPECT_EQ(g_heap_block_count, 0);
    EXPECT_EQ(g_heap_alloc_count, 0);
    EXPECT_EQ(g_thread_stacks_used, 0);
    testing::internal::CaptureStderr();
    xbox_HeapAlloc(1, 0);
    // Allocations and frees are numbered separately, and both start again at 1 after a reset.
    xbox_HeapFree(kBase);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  [HEAP] #1: size=16 align=4 \xE2\x86\x92 0x011A0000..0x011A0010 (used 16/48627712)\n"
              "  [HEAP] free #1 va=0x011A0000 blocks=1\n");
}

// Eight threads allocate and free at once. Each block carries a word unique
// to its owner and allocation, checked in full before the block is freed:
// two live blocks that overlap would overwrite each other's words.
TEST_F(GuestHeap, ConcurrentUseNeverHandsOutOverlappingBlocks) {
    vavodo_test::AllocStress stress;
    // Sizes run from 16 to 524 in steps of 4: never below the heap's minimum, and always whole
    // words for the tags.
    stress.alloc = [](std::mt19937& rng, uint32_t* tagged) {
        static const uint32_t aligns[] = {0, 4, 16, 64, 256};
        *tagged = 16 + 4 * (rng() % 128);
        return xbox_HeapAlloc(*tagged, aligns[rng() % 5]);
    };
    stress.free = [](uint32_t a) {
        xbox_HeapFree(a);
        return true;
    };
    stress.max_live = 24;
    stress.free_one_in = 3;
    // Thread stacks come from the same heap under the same lock.
    stress.on_round = [](int r, uint32_t tag, uint32_t& stack, const std::function<void(const std::string&)>& fail) {
        // Every 50th round a thread either takes a stack or checks and returns the one it holds,
        // so it never holds more than one. A negative round only returns it, which lets the count
        // end at 0.
        if (r < 0 || r % 50 == 0) {
            if (stack) {
                // The word was written 50 rounds earlier, so the tag must grow by one per round
                // for this to match. It is read before the free, after which another thread may
                // own the stack.
                if (r >= 0 && rd32(stack - 16) != tag - 50) fail("stack overwritten");
                xbox_FreeThreadStack(stack);
                stack = 0;
            } else if (r >= 0 && (stack = xbox_AllocThreadStack()) != 0) {
                wr32(stack - 16, tag);
            }
        }
    };
    testing::internal::CaptureStderr();
    std::vector<std::string> failures = vavodo_test::run_alloc_stress(stress, 8, 3000, 1234u);
    testing::internal::GetCapturedStderr();

    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_EQ(g_thread_stacks_used, 0);
    // Records absorbed by merging are marked free as well, so every record must pass, whatever
    // order the threads ran in.
    for (int i = 0; i < g_heap_block_count; i++) EXPECT_EQ(g_heap_blocks[i].free, 1) << "record " << i;
}

}  // namespace
