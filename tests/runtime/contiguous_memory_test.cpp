// The contiguous window: bump allocation, the rest rules for reuse, splits
// and merges, fit policies, switches, exhaustion, the memory above the
// window, and concurrent use. Every age rule runs on the injected clock.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/alloc_stress.h"
#include "support/guest_fixture.h"
#include "support/guest_suite.h"

namespace VAVODO_TEST_FILE {

const uint32_t kBase = 0x80000000u;
// Bump allocation stops here, 128 KB short of the window's end at 0x84000000. The offset from
// kBase is 66977792, the "used" figure in the exhaustion messages.
const uint32_t kBumpTop = 0x83FE0000u;

// A switch a test sets must be listed here, since this list is what SetUp and TearDown clear. One
// left out would leak into later tests.
const char* const kSwitches[] = {
    "VAVODO_CONTIG_NOREUSE", "VAVODO_CONTIG_FIRSTFIT", "VAVODO_CONTIG_ROUND",
    "VAVODO_CONTIG_TESTFILL", "VAVODO_CONTIG_LOG",     "VAVODO_CONTIG_STRICTREST",
};

// Milliseconds. Atomic because the concurrent test moves it forward from several threads at once.
std::atomic<uint64_t> s_now;
uint64_t test_clock() {
    return s_now.load();
}

class Contiguous : public vavodo_test::GuestMemorySuite {
protected:
    // Installs the fake clock before the allocator is restarted, so no timestamp from the real
    // clock can mix with the test's times.
    void SetUp() override {
        s_now = 1000000;
        mk_clock_override_for_tests(test_clock);
        clear_switches();
    }
    void TearDown() override {
        clear_switches();
        mk_clock_override_for_tests(nullptr);
    }
    static void clear_switches() {
        for (const char* name : kSwitches) mk_setenv(name, nullptr);
        // One restart after the loop is enough, and it also empties the allocator. Tests that call
        // this in a loop rely on that to begin each round with a fresh window.
        restart();
    }
    // The allocator reads its switches once; a test changes them, then restarts.
    static void set_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        restart();
    }
    static void restart() {
        // The environment goes first, so that the reset allocator can't pick up values from before
        // the change.
        mk_env_reset_for_tests();
        xbox_ContiguousReset();
    }
    // Puts the bump cursor `room` bytes below the top of the bump range.
    static void leave_room(uint32_t room) { xbox_ContiguousSetAllocatedBytes(kBumpTop - kBase - room); }
    // Hides the allocator's log lines. gtest supports only one stderr capture at a time, so this
    // can't be called while a test has its own capture open.
    static uint32_t alloc_quiet(uint32_t size, uint32_t align = 0) {
        testing::internal::CaptureStderr();
        uint32_t a = xbox_ContiguousAlloc(size, align);
        testing::internal::GetCapturedStderr();
        return a;
    }

};

int find_record(uint32_t address) {
    // Matches only the start of a record; an address inside a block is not found.
    for (int i = 0; i < g_cblk_n; i++)
        if (g_cblk[i].address == address) return i;
    return -1;
}

uint32_t record_size(uint32_t address) {
    int i = find_record(address);
    // 0 stands for "no record". It can't be confused with a real size, because even a request for
    // 0 bytes takes a whole page.
    return i < 0 ? 0 : g_cblk[i].size;
}

TEST_F(Contiguous, SizesAndAlignment) {
    struct Case {
        uint32_t size, align, want_len, want_align;
    } cases[] = {
        {0, 0, 0x1000, 0x1000},      {1, 16, 0x1000, 0x1000},        {0x1000, 0x1000, 0x1000, 0x1000},
        {0x1001, 0, 0x2000, 0x1000}, {0x3000, 0x10000, 0x3000, 0x10000}, {0x5000, 0, 0x5000, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " align " << c.align);
        restart();
        // The window's base satisfies any alignment, so a first page is taken to push the cursor
        // to 0x80001000. From there an alignment of 0x10000 has to skip ahead to 0x80010000.
        ASSERT_EQ(xbox_ContiguousAlloc(0, 0), kBase);
        uint32_t a = xbox_ContiguousAlloc(c.size, c.align);
        ASSERT_NE(a, 0u);
        EXPECT_EQ(a % c.want_align, 0u);
        // The result must be the first suitable address and not just any aligned one: the gap from
        // the cursor has to be smaller than the alignment. For 0x10000 it is 0xF000.
        EXPECT_LT(a - (kBase + 0x1000), c.want_align);
        EXPECT_EQ(record_size(a), c.want_len);
        // The cursor counts the gap skipped for alignment as used, not only the bytes handed out.
        EXPECT_EQ(xbox_ContiguousAllocatedBytes(), a + c.want_len - kBase);
    }
}

TEST_F(Contiguous, HandsOutZeroedMemory) {
    uint32_t a = xbox_ContiguousAlloc(0x2000, 0);
    xbox_ContiguousAlloc(0x1000, 0);
    vavodo_fill(a, 0xCD, 0x2000);
    ASSERT_EQ(xbox_ContiguousFree(a), 1u);
    s_now += 3000;
    ASSERT_EQ(xbox_ContiguousAlloc(0x2000, 0), a);
    for (uint32_t i = 0; i < 0x2000; i += 4) ASSERT_EQ(rd32(a + i), 0u) << "offset " << i;
}

// Checks the limit from both sides: 2999 ms is too young, 3000 ms is enough. A block that isn't
// reused stays in the free total, and the request is served from new space.
TEST_F(Contiguous, FreedBlockRestsThreeSecondsWhileThereIsRoom) {
    struct Case {
        uint64_t age;
        bool reused;
    } cases[] = {{0, false}, {2999, false}, {3000, true}, {100000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "age " << c.age);
        restart();
        uint32_t a = xbox_ContiguousAlloc(0x2000, 0);
        xbox_ContiguousAlloc(0x1000, 0);
        xbox_ContiguousFree(a);
        s_now += c.age;
        uint32_t b = xbox_ContiguousAlloc(0x2000, 0);
        EXPECT_EQ(b == a, c.reused);
        EXPECT_EQ(xbox_ContiguousFreeBytes(), c.reused ? 0u : 0x2000u);
    }
}

TEST_F(Contiguous, FullWindowReusesAfter250msThenAtAnyAge) {
    // 0x2000 + 0x1000 + 0x2000 uses up the room exactly, so no further request can come from the
    // cursor.
    leave_room(0x5000);
    uint32_t a = xbox_ContiguousAlloc(0x2000, 0);
    xbox_ContiguousAlloc(0x1000, 0);  // keeps a and b apart
    uint32_t b = xbox_ContiguousAlloc(0x2000, 0);
    ASSERT_EQ(xbox_ContiguousAllocatedBytes(), kBumpTop - kBase);

    xbox_ContiguousFree(b);
    s_now += 200;
    xbox_ContiguousFree(a);
    s_now += 100;  // b rested 300 ms, a 100 ms

    testing::internal::CaptureStderr();
    // a and b are equal in size and only their age differs. b has passed 250 ms and goes first; a,
    // at 100 ms, is taken only when nothing older is left.
    EXPECT_EQ(xbox_ContiguousAlloc(0x2000, 0), b);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "  [CONTIG] window full: 8192 bytes from a block freed lately\n");
    EXPECT_EQ(alloc_quiet(0x2000), a);

    testing::internal::CaptureStderr();
    EXPECT_EQ(xbox_ContiguousAlloc(0x2000, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  [CONTIG] arena exhausted (8192 requested, 66977792 of 67108864 used, 0 free in pieces)\n");
}

// The switch removes both shorter limits, so a full window fails the request even though 8192
// bytes are free. One millisecond later the block reaches 3000 ms and is handed out.
TEST_F(Contiguous, StrictRestKeepsFreshBlocksWhenTheWindowIsFull) {
    set_switch("VAVODO_CONTIG_STRICTREST", "1");
    leave_room(0x2000);
    uint32_t a = xbox_ContiguousAlloc(0x2000, 0);
    xbox_ContiguousFree(a);
    s_now += 2999;
    testing::internal::CaptureStderr();
    EXPECT_EQ(xbox_ContiguousAlloc(0x1000, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  [CONTIG] arena exhausted (4096 requested, 66977792 of 67108864 used, 8192 free in pieces)\n");
    s_now += 1;
    EXPECT_EQ(xbox_ContiguousAlloc(0x1000, 0), a);
}

TEST_F(Contiguous, WindowFullLineIsLoggedTwentyTimes) {
    leave_room(0x1000);
    uint32_t a = xbox_ContiguousAlloc(0x1000, 0);
    testing::internal::CaptureStderr();
    // The clock stands still, so the block has age 0 in each round and is always taken by the
    // full-window rule, which logs. After 20 lines the allocations go on silently.
    for (int i = 0; i < 25; i++) {
        xbox_ContiguousFree(a);
        ASSERT_EQ(xbox_ContiguousAlloc(0x1000, 0), a);
    }
    std::string out = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (char ch : out) lines += ch == '\n';
    EXPECT_EQ(lines, 20u);
}

TEST_F(Contiguous, FreeAnswersOnlyForTheStartOfALiveBlock) {
    uint32_t a = xbox_ContiguousAlloc(0x3000, 0);
    // The order matters at the end: a is freed once with success, and the second attempt finds a
    // record that is already free. The rest are addresses inside the block, below the window,
    // above it, or not yet allocated.
    struct Case {
        uint32_t address, want;
    } cases[] = {
        {a + 0x1000, 0}, {a + 4, 0}, {0, 0}, {0x1000, 0}, {0x84000000u, 0}, {kBase + 0x100000, 0}, {a, 1}, {a, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(xbox_ContiguousFree(c.address), c.want) << std::hex << c.address;
}

TEST_F(Contiguous, SplitLeavesLeadAndTailFreeAndFreeMergesThemBack) {
    uint32_t p = xbox_ContiguousAlloc(0x1000, 0);
    uint32_t f = xbox_ContiguousAlloc(0x10000, 0);
    uint32_t g = xbox_ContiguousAlloc(0x1000, 0);
    ASSERT_EQ(f, kBase + 0x1000);
    // Records keep the time in 32 bits, so the expected value is cut the same way.
    const uint32_t freed_at = static_cast<uint32_t>(s_now.load());
    xbox_ContiguousFree(f);
    s_now += 3000;

    // The free block spans 0x80001000 to 0x80011000. Aligning to 0x4000 gives 0x80004000, which
    // leaves a lead of 0x3000 and, after the 0x2000 taken, a tail of 0x11000 - 0x6000 = 0xB000.
    uint32_t a = xbox_ContiguousAlloc(0x2000, 0x4000);
    ASSERT_EQ(a, kBase + 0x4000);
    struct Want {
        uint32_t address, size, tick;
        uint8_t free;
    } want[] = {
        {p, 0x1000, 0, 0},
        {f, 0x3000, freed_at, 1},
        {a, 0x2000, 0, 0},
        {a + 0x2000, 0xB000, freed_at, 1},  // the pieces were freed when the whole was
        {g, 0x1000, 0, 0},
    };
    ASSERT_EQ(g_cblk_n, 5);
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(testing::Message() << "record " << i);
        EXPECT_EQ(g_cblk[i].address, want[i].address);
        EXPECT_EQ(g_cblk[i].size, want[i].size);
        EXPECT_EQ(g_cblk[i].free, want[i].free);
        if (want[i].free) {
            EXPECT_EQ(g_cblk[i].tick, want[i].tick);
        }
    }
    EXPECT_EQ(xbox_ContiguousFreeBytes(), 0xE000u);

    // Freeing the middle joins all three, stamped with the new time.
    s_now += 5;
    // Both neighbours are free, so the three records become one of 0x3000 + 0x2000 + 0xB000 =
    // 0x10000. With the new time the whole block must rest again, including parts that had already
    // rested.
    EXPECT_EQ(xbox_ContiguousFree(a), 1u);
    ASSERT_EQ(g_cblk_n, 3);
    EXPECT_EQ(g_cblk[1].address, f);
    EXPECT_EQ(g_cblk[1].size, 0x10000u);
    EXPECT_EQ(g_cblk[1].free, 1);
    EXPECT_EQ(g_cblk[1].tick, static_cast<uint32_t>(s_now.load()));
}

TEST_F(Contiguous, TakingFromFreeRecordsDirectly) {
    uint32_t a = xbox_ContiguousAlloc(0x4000, 0);
    xbox_ContiguousAlloc(0x1000, 0);
    vavodo_fill(a, 0xEE, 0x4000);
    xbox_ContiguousFree(a);
    s_now += 100;
    // The third argument is the least rest in milliseconds. The limit is inclusive: at age 100 a
    // request for 101 fails and one for 100 succeeds.
    EXPECT_EQ(contig_from_free(0x1000, 0, 101), 0u) << "not rested long enough";
    EXPECT_EQ(contig_from_free(0, 0, 0), 0u);
    EXPECT_EQ(contig_from_free(1, 0, 100), a) << "rounded to a page, any alignment below one";
    EXPECT_EQ(record_size(a), 0x1000u);
    EXPECT_EQ(rd32(a), 0u);
    EXPECT_EQ(rd32(a + 0x1000), 0xEEEEEEEEu) << "only the piece handed out is zeroed";
    EXPECT_EQ(xbox_ContiguousFreeBytes(), 0x3000u);
}

// The live pages between the three blocks keep them from merging when freed. First fit takes the
// lowest address that is large enough, the 0x4000 block. Best fit takes the 0x2000 block, then the
// 0x3000 one, which wastes less than the 0x4000 one.
TEST_F(Contiguous, FirstFitAndBestFitPickDifferentBlocks) {
    for (bool first_fit : {false, true}) {
        SCOPED_TRACE(first_fit ? "first fit" : "best fit");
        clear_switches();
        if (first_fit) set_switch("VAVODO_CONTIG_FIRSTFIT", "1");
        uint32_t big = xbox_ContiguousAlloc(0x4000, 0);
        xbox_ContiguousAlloc(0x1000, 0);
        uint32_t mid = xbox_ContiguousAlloc(0x3000, 0);
        xbox_ContiguousAlloc(0x1000, 0);
        uint32_t exact = xbox_ContiguousAlloc(0x2000, 0);
        xbox_ContiguousAlloc(0x1000, 0);
        xbox_ContiguousFree(big);
        xbox_ContiguousFree(mid);
        xbox_ContiguousFree(exact);
        s_now += 3000;
        EXPECT_EQ(xbox_ContiguousAlloc(0x2000, 0), first_fit ? big : exact);
        // Best fit without an exact size takes the smallest that fits.
        if (!first_fit) {
            EXPECT_EQ(xbox_ContiguousAlloc(0x2000, 0), mid);
        }
    }
}

TEST_F(Contiguous, AlignmentLeadDecidesWhetherABlockFits) {
    // A free 0x3000 block at 0x80001000 holds no 0x2000 bytes at 0x4000
    // alignment: the lead alone takes all of it.
    xbox_ContiguousAlloc(0x1000, 0);
    uint32_t a = xbox_ContiguousAlloc(0x3000, 0);  // 0x80001000..0x80004000
    xbox_ContiguousAlloc(0x1000, 0);
    xbox_ContiguousFree(a);
    s_now += 3000;
    uint32_t b = xbox_ContiguousAlloc(0x2000, 0x4000);
    EXPECT_NE(b, kBase + 0x4000);
    EXPECT_EQ(b % 0x4000, 0u);
    // The hole must be untouched: a block that fails the alignment test may not be split or marked
    // as used.
    EXPECT_EQ(xbox_ContiguousFreeBytes(), 0x3000u);
}

// With reuse off, freeing confirms the address but changes no record. That is why the same block
// can be freed twice with success, and why the window stays full however much time passes.
TEST_F(Contiguous, WithoutReuseFreeingMakesNoRoom) {
    set_switch("VAVODO_CONTIG_NOREUSE", "1");
    leave_room(0x3000);
    uint32_t a = xbox_ContiguousAlloc(0x2000, 0);
    uint32_t b = xbox_ContiguousAlloc(0x1000, 0);
    EXPECT_EQ(xbox_ContiguousFree(a), 1u);
    EXPECT_EQ(xbox_ContiguousFree(b), 1u);
    EXPECT_EQ(xbox_ContiguousFree(a), 1u);  // still recorded in use
    EXPECT_EQ(xbox_ContiguousFreeBytes(), 0u);
    s_now += 100000;
    testing::internal::CaptureStderr();
    EXPECT_EQ(xbox_ContiguousAlloc(0x1000, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  [CONTIG] arena exhausted (4096 requested, 66977792 of 67108864 used, 0 free in pieces)\n");
}

// Sizes above 0x4000 and up to 0x9000 become 0x9000 bytes. The lower limit applies to the exact
// size, so 0x4001 is raised while 0x4000 is not. Above the range, normal page rounding applies:
// 0x9001 gives 0xA000.
TEST_F(Contiguous, RoundSwitchRaisesMidSizesToNinePages) {
    struct Case {
        uint32_t size;
        bool round;
        uint32_t want_len;
    } cases[] = {
        {0x4000, true, 0x4000}, {0x4001, true, 0x9000}, {0x5000, true, 0x9000}, {0x8000, true, 0x9000},
        {0x8001, true, 0x9000}, {0x9001, true, 0xA000}, {0x5000, false, 0x5000}, {0x8000, false, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << (c.round ? " rounded" : ""));
        clear_switches();
        if (c.round) set_switch("VAVODO_CONTIG_ROUND", "1");
        uint32_t a = xbox_ContiguousAlloc(c.size, 0);
        EXPECT_EQ(record_size(a), c.want_len);
        EXPECT_EQ(xbox_ContiguousAllocatedBytes(), c.want_len);
    }
}

TEST_F(Contiguous, OversizedRequestsFailWithoutWrapping) {
    // 0x04000000 is the whole window and more than the bump range. For the other two, rounding up
    // to a page in 32 bits would give 0, and a huge request would pass as a tiny one.
    for (uint32_t size : {0x04000000u, 0xFFFFF001u, 0xFFFFFFFFu}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(xbox_ContiguousAlloc(size, 0), 0u) << std::hex << size;
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(xbox_ContiguousAllocatedBytes(), 0u);
    EXPECT_EQ(xbox_ContiguousAlloc(0, 0x40000000u), kBase) << "the base satisfies any alignment";
    testing::internal::CaptureStderr();
    // The cursor is now at 0x80001000, and the next multiple of 0x40000000 is 0xC0000000, far
    // outside the window.
    EXPECT_EQ(xbox_ContiguousAlloc(0, 0x40000000u), 0u);
    testing::internal::GetCapturedStderr();
}

TEST_F(Contiguous, SetAllocatedBytesForgetsEveryRecord) {
    uint32_t a = xbox_ContiguousAlloc(0x2000, 0);
    uint32_t b = xbox_ContiguousAlloc(0x2000, 0);
    xbox_ContiguousFree(a);
    xbox_ContiguousSetAllocatedBytes(0x100000);
    EXPECT_EQ(xbox_ContiguousAllocatedBytes(), 0x100000u);
    EXPECT_EQ(g_cblk_n, 0);
    EXPECT_EQ(xbox_ContiguousFreeBytes(), 0u);
    EXPECT_EQ(xbox_ContiguousFree(b), 0u);
    s_now += 10000;
    EXPECT_EQ(xbox_ContiguousAlloc(0x1000, 0), kBase + 0x100000);

    // A cursor past the window would wrap into guest RAM.
    xbox_ContiguousSetAllocatedBytes(0x90000000u);
    // The value is cut to the window's size of 64 MB. Unclamped, 0x80000000 + 0x90000000 would
    // come out as 0x10000000 in 32 bits.
    EXPECT_EQ(xbox_ContiguousAllocatedBytes(), 0x04000000u);
    EXPECT_EQ(alloc_quiet(0x1000), 0u);
}

TEST_F(Contiguous, MemoryAboveTheWindow) {
    uint8_t* saved = g_contig_high;
    // Only whether the pointer is null decides the answer, since the guest address and size are
    // fixed. One byte is therefore enough to stand for the area.
    uint8_t stand_in = 0;
    uint32_t size = 123;

    g_contig_high = nullptr;
    EXPECT_EQ(xbox_ContiguousHigh(&size), 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(xbox_ContiguousHigh(nullptr), 0u);

    g_contig_high = &stand_in;
    EXPECT_EQ(xbox_ContiguousHigh(&size), 0x84000000u);
    EXPECT_EQ(size, 0x04000000u);
    EXPECT_EQ(xbox_ContiguousHigh(nullptr), 0x84000000u);
    g_contig_high = saved;

    EXPECT_EQ(xbox_ContiguousHighInUse(), 0u);
    xbox_ContiguousHighSetInUse(0x1000);
    // The mark only rises: the smaller value is ignored, so later callers can't lower what earlier
    // ones claimed. Only a reset brings it back to 0.
    xbox_ContiguousHighSetInUse(0x800);
    EXPECT_EQ(xbox_ContiguousHighInUse(), 0x1000u);
    xbox_ContiguousHighSetInUse(0x3000);
    EXPECT_EQ(xbox_ContiguousHighInUse(), 0x3000u);
    xbox_ContiguousReset();
    EXPECT_EQ(xbox_ContiguousHighInUse(), 0u);
}

TEST_F(Contiguous, LogSwitchNamesEveryBumpAllocation) {
    set_switch("VAVODO_CONTIG_LOG", "1");
    xbox_ContiguousAlloc(0x1000, 0);
    testing::internal::CaptureStderr();
    xbox_ContiguousAlloc(0x2000, 0);
    std::string out = testing::internal::GetCapturedStderr();
    const std::string head = "  [CONTIGLOG] +8192 at 80001000 (top 12 KB, 2 blocks) from rel ";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    std::string rel = out.substr(head.size());
    ASSERT_FALSE(rel.empty());
    EXPECT_EQ(rel.back(), '\n');
    // The number's value is left open. The test checks only that it is decimal digits, with a
    // minus sign allowed.
    rel.pop_back();
    EXPECT_EQ(rel.find_first_not_of("-0123456789"), std::string::npos) << rel;
}

TEST_F(Contiguous, TestFillHappensOnceWhenAskedFor) {
    set_switch("VAVODO_CONTIG_TESTFILL", "10");
    EXPECT_EQ(xbox_ContiguousAlloc(0x1000, 0), kBase);  // not asked for yet
    // The fill needs both the switch and this request. 10 KB is rounded up to three pages, which
    // on top of the first page makes 16 KB, so the next block starts at offset 0x4000. The
    // allocation after that follows directly, with no second fill.
    xbox_contig_testfill_now = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(xbox_ContiguousAlloc(0x1000, 0), kBase + 0x4000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "  [CONTIG] test: 10 KB taken (16 KB used)\n");
    EXPECT_EQ(xbox_ContiguousAlloc(0x1000, 0), kBase + 0x5000);
}

TEST_F(Contiguous, FullRecordTableStopsSplittingButStillServes) {
    // Fill the table with one-page blocks and free three of them, at an odd
    // page, as one three-page hole.
    for (uint32_t i = 0; i < XBOX_CONTIG_MAX_BLOCKS; i++) ASSERT_NE(xbox_ContiguousAlloc(0x1000, 0), 0u);
    ASSERT_EQ(g_cblk_n, static_cast<int>(XBOX_CONTIG_MAX_BLOCKS));
    uint32_t hole = kBase + 0x11000;
    xbox_ContiguousFree(hole);
    xbox_ContiguousFree(hole + 0x1000);
    xbox_ContiguousFree(hole + 0x2000);
    // Three records merged into one, so two places became available.
    ASSERT_EQ(g_cblk_n, static_cast<int>(XBOX_CONTIG_MAX_BLOCKS) - 2);
    // The hole is too fresh to reuse; two bump blocks fill the table again.
    ASSERT_NE(xbox_ContiguousAlloc(0x1000, 0), 0u);
    ASSERT_NE(xbox_ContiguousAlloc(0x1000, 0), 0u);
    ASSERT_EQ(g_cblk_n, static_cast<int>(XBOX_CONTIG_MAX_BLOCKS));
    uint32_t beyond = xbox_ContiguousAlloc(0x1000, 0);
    ASSERT_NE(beyond, 0u);
    EXPECT_EQ(xbox_ContiguousFree(beyond), 0u) << "a block past the table is not recorded";

    s_now += 3000;
    // A lead would need a record: refused. Without one, the whole hole goes out.
    EXPECT_NE(xbox_ContiguousAlloc(0x1000, 0x2000), hole + 0x1000);
    EXPECT_EQ(xbox_ContiguousAlloc(0x1000, 0), hole);
    // The two pages behind the one requested can't be recorded as free either, so they stay with
    // the block and are not lost: the record keeps all 0x3000 bytes.
    EXPECT_EQ(record_size(hole), 0x3000u);
    EXPECT_EQ(xbox_ContiguousFreeBytes(), 0u);
}

// Eight threads allocate and free at once on a clock that keeps moving, so
// blocks are both bump-allocated and reused. Each block carries a word unique
// to its owner and allocation, checked in full before the block is freed.
TEST_F(Contiguous, ConcurrentUseNeverHandsOutOverlappingBlocks) {
    struct Ticker {
        // Each reading moves time on by 3 ms, so about a thousand readings carry a freed block
        // past the three-second rest. Both ways of allocating come into play without real waiting.
        static uint64_t tick() { return s_now.fetch_add(3); }
    };
    mk_clock_override_for_tests(Ticker::tick);
    vavodo_test::AllocStress stress;
    stress.alloc = [](std::mt19937& rng, uint32_t* tagged) {
        // Sizes run from 1 to 0x6000 bytes. The tagged length is rounded to whole pages because
        // the allocator hands out whole pages, so an overlap in the unused end of a block is
        // noticed too.
        uint32_t size = 1 + rng() % 0x6000;
        *tagged = (size + 0xFFF) & ~0xFFFu;
        return xbox_ContiguousAlloc(size, rng() % 4 == 0 ? 0x4000 : 0);
    };
    stress.free = [](uint32_t a) { return xbox_ContiguousFree(a) == 1; };
    stress.tag_stride = 64;
    testing::internal::CaptureStderr();
    std::vector<std::string> failures = vavodo_test::run_alloc_stress(stress, 8, 1500, 99u);
    testing::internal::GetCapturedStderr();

    for (const std::string& f : failures) ADD_FAILURE() << f;
    // Once the threads are done, no record may still be in use. Strictly rising addresses also
    // rule out two records for the same start.
    for (int i = 0; i < g_cblk_n; i++) {
        EXPECT_EQ(g_cblk[i].free, 1) << "record " << i;
        if (i > 0) {
            EXPECT_LT(g_cblk[i - 1].address, g_cblk[i].address) << "records out of order at " << i;
        }
    }
}

}  // namespace
