// Allocating and freeing heap blocks: sizes and the rest of a split block,
// big blocks, reuse order, keeping and decommitting freed runs, the
// no-memory raise, requests too large to round, a second free, the lock,
// the notification hook, the closing steps, and the library's entries.
#include <gtest/gtest.h>

#include <vector>

#include "heap_test_support.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Exercises a heap through allocate and release, then reads block headers, list heads and counters
// straight from guest memory. validate_heap looks for damage that a returned pointer would not
// reveal. Tests that depend on a freed block staying separate put a busy guard behind it, since it
// would otherwise join the free space there. Entries that take no heap argument find the process
// heap through the word at 0x008D91D0, so that word is set before they are called.
class HeapAllocation : public HeapTest {};

TEST_F(HeapAllocation, RequestSizes) {
    // A block is a 16-byte header plus the data rounded up to 16, with a minimum of 2 granules.
    // For 17 bytes that is 1 + 2 = 3 granules, leaving 48 - 17 = 31 unused, header included. 0
    // bytes would need 1 granule and gets 2.
    struct Case {
        uint32_t bytes, granules, unused;
    } cases[] = {{0, 2, 32}, {1, 2, 31}, {16, 2, 16}, {17, 3, 31}, {100, 8, 28}, {2016, 127, 16}, {2017, 128, 31}};
    const uint32_t h = create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const uint32_t p = allocate(h, c.bytes);
        ASSERT_NE(p, 0u);
        EXPECT_EQ(p & 15, 0u);
        EXPECT_EQ(granules(p), c.granules);
        EXPECT_EQ(unused(p), c.unused);
        // The mask drops bit 0x10, which the last block of a committed run may carry.
        EXPECT_EQ(block_flags(p) & 0x0F, 0x01);
        EXPECT_EQ(validate_heap(h), "");
    }
}

TEST_F(HeapAllocation, OneGranuleRestIsHandedOutWhole) {
    const uint32_t h = create();
    const uint32_t a = allocate(h, 100), guard = allocate(h, 1);
    ASSERT_TRUE(release(h, a));  // a free block of 8 granules between busy ones
    const uint32_t b = allocate(h, 96);  // 7 granules wanted
    EXPECT_EQ(b, a);
    // Splitting 8 granules for a request of 7 would leave a piece of 1, below the minimum of 2, so
    // the block keeps the extra granule.
    EXPECT_EQ(granules(b), 8u);
    EXPECT_EQ(unused(b), 7 * 16 - 96 + 16u);
    EXPECT_NE(guard, 0u);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapAllocation, ZeroingCoversExactlyTheRequest) {
    const uint32_t h = create();
    const uint32_t a = allocate(h, 64);
    allocate(h, 1);
    vavodo_fill(a, 0xAA, 64);
    ASSERT_TRUE(release(h, a));
    // Flag 0x8 asks for zeroed memory. The old block has 5 granules and 40 bytes need 4, so it is
    // reused whole and the bytes from 40 on still belong to it.
    const uint32_t b = allocate(h, 40, 0x8);
    ASSERT_EQ(b, a);
    for (uint32_t i = 0; i < 40; i++) ASSERT_EQ(rd8(b + i), 0) << i;
    EXPECT_EQ(rd8(b + 40), 0xAA) << "the unused bytes are not zeroed";
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapAllocation, LargestSegmentBlockAndBigBlocks) {
    const uint32_t h = create(2, 0x200000, 0);
    // 0xFEFF0 plus the 16-byte header is 0xFF000 bytes, or 0xFF00 granules, the largest block a
    // segment serves. One byte more moves the request to a big block of its own.
    const uint32_t inside = allocate(h, 0xFEFF0);
    ASSERT_NE(inside, 0u);
    EXPECT_EQ(granules(inside), 0xFF00u);
    EXPECT_EQ(block_flags(inside) & 0x08, 0);
    const uint32_t big = allocate(h, 0xFEFF1);
    ASSERT_NE(big, 0u);
    EXPECT_EQ(block_flags(big), 0x0B);
    const uint32_t header = big - 48;
    EXPECT_EQ(rd32(h + 0x58), header) << "linked into the big-block list";
    EXPECT_EQ(rd32(header + 0x18), rd32(header + 0x1C));
    EXPECT_GE(rd32(header + 0x18), 0xFEFF1u + 48);
    // The 16-bit size field of a big block holds the unused bytes instead of granules: with
    // 0x100000 bytes committed it would be 0x100F.
    EXPECT_EQ(rd16(big - 16), static_cast<uint16_t>(rd32(header + 0x18) - 0xFEFF1));
    EXPECT_EQ(validate_heap(h), "");
    EXPECT_TRUE(release(h, big));
    // A list head that points to itself means the list is empty again.
    EXPECT_EQ(rd32(h + 0x58), h + 0x58);
    EXPECT_TRUE(release(h, inside));
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapAllocation, BigBlockNeedsAGrowableHeap) {
    // Flags 0 leave out bit 2, which lets a heap grow. The request fails although the reserve of
    // 0x200000 is larger than it.
    const uint32_t h = create(0, 0x200000, 0x200000);
    EXPECT_EQ(allocate(h, 0xFEFF1), 0u);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapAllocation, SmallBlocksComeBackLastFreedFirst) {
    const uint32_t h = create();
    std::vector<uint32_t> p;
    for (int i = 0; i < 5; i++) p.push_back(allocate(h, 40));
    // Blocks 1 and 3 have busy neighbours on both sides, so they stay separate 4-granule blocks in
    // the same list.
    ASSERT_TRUE(release(h, p[1]));
    ASSERT_TRUE(release(h, p[3]));
    EXPECT_EQ(allocate(h, 40), p[3]);
    EXPECT_EQ(allocate(h, 40), p[1]);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapAllocation, SmallRequestTakesTheNextLargerList) {
    const uint32_t h = create(2, 0, 0x10000);  // the rest stays in list 0
    std::vector<uint32_t> p;
    for (int i = 0; i < 3; i++) p.push_back(allocate(h, 40 * 16));  // 41 granules each
    ASSERT_TRUE(release(h, p[1]));
    // 5 granules: no list of 5, the bitmap finds list 41 (another word).
    const uint32_t q = allocate(h, 64);
    EXPECT_EQ(q, p[1]);
    // The block of 41 is split: 5 granules are handed out and 36 go back as a free block.
    EXPECT_EQ(granules(q), 5u);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapAllocation, FreeOfNothing) {
    const uint32_t h = create();
    wr32(0x008D91D0, h);
    EXPECT_TRUE(release(h, 0));
    EXPECT_EQ(GuestCall(0x000FDE03).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
}

TEST_F(HeapAllocation, FreedLargeRunsStayOrGoBack) {
    // Both cases free the same run, and just the total threshold differs, so it alone decides
    // whether the pages are kept.
    struct Case {
        const char* name;
        uint32_t total_threshold;
        bool kept;
    } cases[] = {{"free total below the threshold", 0x00100000, true}, {"free total reached", 0x100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePlanter().u32(0x001D80E0, c.total_threshold).u32(0x001D80E4, 0x1000);
        // Little committed space behind the guard: the freed run is the
        // only room for the next request.
        const uint32_t h = create(2, 0x100000, 0xA000);
        const uint32_t a = allocate(h, 0x9000), guard = allocate(h, 16);
        ASSERT_NE(guard, 0u);
        // The segment word at +0x30 counts uncommitted pages, so it grows when pages are given
        // back.
        const uint32_t seg = rd32(h + 0x60), pages = rd32(seg + 0x30);
        ASSERT_TRUE(release(h, a));
        EXPECT_EQ(validate_heap(h), "");
        if (c.kept) {
            EXPECT_EQ(rd32(seg + 0x30), pages);
            bool listed = false;
            // List links point at the link field 8 bytes into a block. The block starts at a - 16,
            // so its link is a - 8.
            for (uint32_t link = rd32(h + 0x180); link != h + 0x180; link = rd32(link)) listed |= link == a - 8;
            EXPECT_TRUE(listed) << "in list 0";
        } else {
            EXPECT_GT(rd32(seg + 0x30), pages) << "whole pages decommitted";
            // The next fitting request commits the range again.
            const uint32_t again = allocate(h, 0x6000);
            EXPECT_NE(again, 0u);
            EXPECT_LT(again, guard);
            EXPECT_EQ(validate_heap(h), "");
        }
    }
}

TEST_F(HeapAllocation, NoMemoryRaisesWhenAsked) {
    // The parameter is the size after rounding: 0x10000 + 16 = 0x10010, and a big block adds 32
    // more for its longer header. Requests too large to round are reported as they came, since
    // 0xFFFFFFF0 + 16 would wrap to 0.
    struct Case {
        const char* name;
        uint32_t heap_flags, bytes, parameter;
    } cases[] = {{"segment full", 0, 0x10000, 0x10010},
                 {"big block refused", 2, 0x100000, 0x100010 + 32},
                 {"request that would wrap", 2, 0xFFFFFFF0u, 0xFFFFFFF0u},
                 {"request of 2 GB", 2, 0x80000000u, 0x80000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t h = create(c.heap_flags, 0x10000, 0x10000);
        SlotFake raise(kRaiseSlot, 4);
        std::vector<uint32_t> record;
        // The record is copied while the call runs, because the memory it points to may be reused
        // afterwards. Its six words are code, flags, nested record, address, parameter count and
        // first parameter; the address is not compared.
        raise.returns_eax(0).body([&](const FakeCall& call) {
            for (uint32_t i = 0; i < 6; i++) record.push_back(rd32(call.arg(0) + 4 * i));
        });
        // The refusal is installed after create, which needs the kernel's memory itself, and the
        // pointer keeps it in force to the end of the case.
        std::unique_ptr<SlotFake> refuse;
        if (c.heap_flags & 2) {
            refuse = std::make_unique<SlotFake>(kAllocateSlot, 20);
            refuse->returns_eax(0xC0000017u);
        }
        EXPECT_EQ(allocate(h, c.bytes, 0x4), 0u);
        ASSERT_EQ(record.size(), 6u);
        EXPECT_EQ(record[0], 0xC0000017u);
        EXPECT_EQ(record[1], 0u);
        EXPECT_EQ(record[2], 0u);
        EXPECT_EQ(record[4], 1u);
        EXPECT_EQ(record[5], c.parameter);
        EXPECT_EQ(allocate(h, c.bytes), 0u);
        EXPECT_EQ(raise.calls.size(), 1u) << "no raise without flag 0x4";
        EXPECT_EQ(validate_heap(h), "");
        EXPECT_NE(allocate(h, 100), 0u) << "the heap still serves";
    }
}

TEST_F(HeapAllocation, SecondFreeChangesNothing) {
    const uint32_t h = create();
    wr32(0x008D91D0, h);
    const uint32_t a = allocate(h, 48);
    allocate(h, 1);
    ASSERT_TRUE(release(h, a));
    // The heap word at +0x30 is the free total in granules; a second free that went through would
    // count the block twice.
    const uint32_t total = rd32(h + 0x30);
    EXPECT_FALSE(release(h, a));
    EXPECT_EQ(rd32(h + 0x30), total);
    EXPECT_EQ(validate_heap(h), "");
    EXPECT_EQ(GuestCall(0x000FDE03).args({a}).pops(4).result(Result::Eax).run().eax, a)
        << "the LocalFree-style entry answers the pointer";
    EXPECT_EQ(GuestCall(0x000FDDC9).args({h, 0, a}).pops(12).result(Result::Eax).run().eax, 0u);
    // If the block had been listed twice, both requests would get the same address.
    const uint32_t first = allocate(h, 48), second = allocate(h, 48);
    EXPECT_NE(first, second);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapAllocation, LockUnlessNoSerialisation) {
    // Bit 1 in either the call's flags or the heap's turns locking off. Otherwise the allocation
    // and the free lock once each, which makes 2.
    struct Case {
        uint32_t call_flags, heap_flags;
        size_t locks;
    } cases[] = {{0, 2, 2}, {1, 2, 0}, {0, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call_flags * 16 + c.heap_flags);
        const uint32_t h = create(c.heap_flags);
        // The fakes come after create so that calls made during creation are not counted.
        SlotFake enter(kEnterSlot, 4), leave(kLeaveSlot, 4);
        const uint32_t p = allocate(h, 24, c.call_flags);
        ASSERT_TRUE(release(h, p, c.call_flags));
        EXPECT_EQ(enter.calls.size(), c.locks);
        EXPECT_EQ(leave.calls.size(), c.locks);
        for (const FakeCall& call : enter.calls) EXPECT_EQ(call.arg(0), rd32(h + 0x580));
    }
}

TEST_F(HeapAllocation, NotificationHook) {
    const uint32_t h = create();
    const uint32_t area = rd32(g_fs_base + 0x20);
    ASSERT_NE(area, 0u);
    EXPECT_EQ(rd32(area + 0x250), 0u) << "no hook in this runtime";
    const uint32_t hook = heap(32), routine = 0x00011C00;
    FakeFn notify(routine, 8);
    std::vector<std::vector<uint32_t>> seen;
    notify.body([&](const FakeCall& call) {
        const uint32_t r = call.arg(1);
        seen.push_back({call.arg(0), rd32(r), rd32(r + 4), rd32(r + 8)});
    });
    wr32(hook + 0x14, routine);
    wr32(area + 0x250, hook);
    const uint32_t p = allocate(h, 77);
    release(h, p);
    // Freeing null must not notify, so two events are expected from three calls.
    release(h, 0);
    wr32(area + 0x250, 0);
    ASSERT_EQ(seen.size(), 2u);
    // Event 10 reports the 77 bytes asked for, not the rounded size; event 11 reports a free with
    // size 0.
    EXPECT_EQ(seen[0], (std::vector<uint32_t>{10, p, 77, 0}));
    EXPECT_EQ(seen[1], (std::vector<uint32_t>{11, p, 0, 0}));
}

TEST_F(HeapAllocation, LocalFormsOnTheProcessHeap) {
    const uint32_t h = create();
    wr32(0x008D91D0, h);
    EXPECT_EQ(GuestCall(0x000FDDE0).pops(0).result(Result::Eax).run().eax, h);
    // 0x40 is the bit that asks for zeroing. 0xFFFFFFBF sets the other 31 bits and must leave the
    // old contents alone.
    struct Case {
        uint32_t flags;
        bool zeroed;
    } cases[] = {{0x40, true}, {0x02, false}, {0xFFFFFFBF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const uint32_t a = allocate(h, 32);
        allocate(h, 1);
        vavodo_fill(a, 0x55, 32);
        release(h, a);
        // Filled again after the free, so the bytes are known whatever the free wrote. The list
        // links lie in the header below a and are not touched.
        vavodo_fill(a, 0x55, 32);
        const uint32_t p = GuestCall(0x000FDDE6).args({c.flags, 32}).pops(8).result(Result::Eax).run().eax;
        ASSERT_EQ(p, a);
        EXPECT_EQ(rd8(p + 31), c.zeroed ? 0 : 0x55);
        EXPECT_EQ(GuestCall(0x000FDE03).args({p}).pops(4).result(Result::Eax).run().eax, 0u);
    }
    EXPECT_EQ(validate_heap(h), "");
}

// The closing steps and their unwind entries, entered with the frame the
// routines leave: the same kernel leave on the heap's lock, the registers
// the unwind entries reload.
TEST_F(HeapAllocation, ClosingStepsAndUnwindEntries) {
    struct Case {
        uint32_t entry;
        bool reloads_ebx, reloads_esi;
    } cases[] = {{0x000FD476, false, false}, {0x000FD46D, true, true}, {0x000FD66A, false, false},
                 {0x000FD667, true, false}};
    const uint32_t h = create();
    for (const Case& c : cases) {
        // Runs the step with the lock held and not held; the byte at -0x1D of the frame says
        // which.
        for (int held = 0; held < 2; held++) {
            SCOPED_TRACE(testing::Message() << std::hex << c.entry << " held " << held);
            const uint32_t frame = heap(0x200, 16);
            // The frame pointer sits 0x180 into the block so that the slots down to -0x128 fall
            // inside it.
            g_ebp = g_seh_ebp = frame + 0x180;
            wr32(g_ebp - 0x1C, h);
            wr8(g_ebp - 0x1D, static_cast<uint8_t>(held));
            wr32(g_ebp - 0x128, 0x5E5E5E5E);
            // Unwind entries begin with a wrong ebx and must reload the heap from the frame slot
            // at -0x1C. The plain closing steps rely on ebx holding it already.
            g_ebx = c.reloads_ebx ? 0x0B0B0B0B : h;
            SlotFake leave(kLeaveSlot, 4);
            unsigned changes = (c.reloads_ebx ? unsigned{kEbx} : 0u) | (c.reloads_esi ? unsigned{kEsi} : 0u);
            GuestCall(c.entry).pops(0).changes(changes).run();
            ASSERT_EQ(leave.calls.size(), static_cast<size_t>(held));
            if (held) {
                EXPECT_EQ(leave.calls[0].arg(0), rd32(h + 0x580));
            }
            // The flag is cleared along with the leave, so running the step again would not
            // release the lock twice.
            EXPECT_EQ(rd8(g_ebp - 0x1D), 0);
            EXPECT_EQ(g_ebx, h);
            if (c.reloads_esi) {
                EXPECT_EQ(g_esi, 0x5E5E5E5Eu);
            }
            g_ebp = g_seh_ebp = 0;
        }
    }
}

}  // namespace
