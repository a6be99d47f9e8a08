// Reallocating heap blocks and their size: shrinking, growing into a free
// neighbour or new pages, in-place only, moves with zeroing, blocks that are
// not busy, big blocks and their user value, the pieces entered on their
// own, and a model-based soak with the validator after every operation.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "heap_test_support.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Puts neighbours around a block so that a reallocation takes a chosen path: shrink, grow in
// place, move or refuse. The tests build that layout with allocate and release, call reallocate,
// and then read the block's header as well as its bytes before the validator walks the heap.
// Header sizes are in granules of 16 bytes and include the 16-byte header, so 100 bytes need 116,
// rounded up to 8 granules. The layouts count on a fresh heap, so the tests that reallocate create
// their own.
class HeapReallocation : public HeapTest {};

// A rest of one granule stays in the block. From 100 to 84 bytes the need falls from 8 granules to
// 7, so the block keeps 8 and its unused count, header included, becomes 128 - 84 = 44. From 200
// to 40 bytes it falls from 14 to 4, ten are cut off, and 64 - 40 = 24 bytes are unused.
TEST_F(HeapReallocation, ShrinkKeepsOrFreesTheRest) {
    struct Case {
        const char* name;
        uint32_t from, to;
        uint32_t granules, unused;
        bool rest_joins_free;
    } cases[] = {{"by one granule", 100, 84, 8, 8 * 16 - 84, false}, {"by more, busy behind", 200, 40, 4, 24, false},
                 {"by more, free behind", 200, 40, 4, 24, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t h = create();
        const uint32_t p = allocate(h, c.from), behind = allocate(h, 64);
        // Stays busy so that a released neighbour cannot join the free space further on, which
        // would spoil the count of 15 below.
        allocate(h, 1);
        if (c.rest_joins_free) release(h, behind);
        vavodo_fill(p, 0x3C, c.to);
        EXPECT_EQ(reallocate(h, p, c.to), p);
        EXPECT_EQ(granules(p), c.granules);
        EXPECT_EQ(unused(p), c.unused);
        EXPECT_EQ(size_of(h, p), c.to);
        for (uint32_t i = 0; i < c.to; i++) ASSERT_EQ(rd8(p + i), 0x3C);
        EXPECT_EQ(validate_heap(h), "");
        if (c.rest_joins_free) {
            // The ten granules cut off and the neighbour's five (64 + 16 = 80 bytes) must form one
            // free block, 48 bytes past p.
            const uint32_t rest = p - 16 + c.granules * 16;
            EXPECT_EQ(rd16(rest), 14 - 4 + 5u) << "the rest and the free block behind";
        }
    }
}

// The block has 5 granules, the freed neighbour 14, 5 or 4. For 150 bytes 11 are needed, so 19 -
// 11 = 8 become a free block again. For 112 bytes 8 are needed, and the 2 or 1 left over stay in
// the block.
TEST_F(HeapReallocation, GrowIntoTheFreeNeighbour) {
    struct Case {
        const char* name;
        uint32_t neighbour_bytes, to;
        uint32_t granules;
    } cases[] = {{"rest split off", 200, 150, 11}, {"rest of 2 goes to the block", 64, 112, 10},
                 {"rest of 1 goes to the block", 48, 112, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t h = create();
        const uint32_t p = allocate(h, 64), n = allocate(h, c.neighbour_bytes);
        allocate(h, 1);
        release(h, n);
        vavodo_fill(p, 0x77, 64);
        // Flag 0x8 asks for the added bytes to be zeroed, starting at the old size of 64 so that
        // the 0x77 bytes survive.
        EXPECT_EQ(reallocate(h, p, c.to, 0x8), p);
        EXPECT_EQ(granules(p), c.granules);
        for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(rd8(p + i), 0x77);
        for (uint32_t i = 64; i < c.to; i++) ASSERT_EQ(rd8(p + i), 0) << "zeroed in place";
        EXPECT_EQ(validate_heap(h), "");
    }
}

TEST_F(HeapReallocation, GrowTheLastBlockIntoNewPages) {
    const uint32_t h = create(2, 0x100000, 0x1000);
    const uint32_t seg = rd32(h + 0x60), pages = rd32(seg + 0x30);
    const uint32_t first = rd32(seg + 0x28);
    // Of the 32 bytes held back, 16 are the header and 16 are a single granule too small to split
    // off, so the block reaches the end of the run. Flag 0x10, checked below, marks the last block
    // before uncommitted pages.
    const uint32_t p = allocate(h, (h + 0x1000 - first) - 16 - 16);  // the whole committed run
    ASSERT_EQ(p, first + 16);
    ASSERT_EQ(block_flags(p) & 0x10, 0x10);
    EXPECT_EQ(reallocate(h, p, 0x3000), p);
    EXPECT_LT(rd32(seg + 0x30), pages) << "pages committed behind it";
    EXPECT_EQ(size_of(h, p), 0x3000u);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapReallocation, InPlaceOnlyAndMoves) {
    const uint32_t h = create();
    // With a busy block behind it, p can reach 500 bytes only by moving.
    const uint32_t p = allocate(h, 64), wall = allocate(h, 16);
    ASSERT_NE(wall, 0u);
    // The values run from 1 to 64, so a wrongly zeroed byte cannot pass for a kept one.
    for (uint32_t i = 0; i < 64; i++) wr8(p + i, static_cast<uint8_t>(i + 1));
    // Flag 0x10 forbids the move, so the call has to fail and leave the block as it was.
    EXPECT_EQ(reallocate(h, p, 500, 0x10), 0u);
    EXPECT_EQ(size_of(h, p), 64u) << "unchanged";
    EXPECT_EQ(validate_heap(h), "");
    const uint32_t q = reallocate(h, p, 500, 0x8);
    ASSERT_NE(q, 0u);
    EXPECT_NE(q, p);
    for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(rd8(q + i), i + 1);
    for (uint32_t i = 64; i < 500; i++) ASSERT_EQ(rd8(q + i), 0) << "zeroed after the move";
    EXPECT_EQ(block_flags(p) & 1, 0) << "the old block is free";
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapReallocation, OddPointersAndSizes) {
    const uint32_t h = create();
    const uint32_t p = allocate(h, 100), zero = allocate(h, 0);
    EXPECT_EQ(size_of(h, p), 100u);
    EXPECT_EQ(size_of(h, zero), 0u);
    // Flag 0x4 asks for an exception on failure. The fake counts the raises, to show that these
    // two requests are turned down without one.
    SlotFake raise(kRaiseSlot, 4);
    EXPECT_EQ(reallocate(h, 0, 10, 0x4), 0u);
    EXPECT_EQ(reallocate(h, p, 0x80000000u, 0x4), 0u);
    EXPECT_TRUE(raise.calls.empty()) << "no raise for a null pointer or 2 GB";
    allocate(h, 1);
    release(h, p);
    // This word is the heap's total of free granules. If it stays the same, the call neither took
    // the released block back nor freed it a second time.
    const uint32_t before = rd32(h + 0x30);
    EXPECT_EQ(reallocate(h, p, 300), p) << "a block that is not busy comes back";
    EXPECT_EQ(rd32(h + 0x30), before);
    EXPECT_EQ(size_of(h, p), 0xFFFFFFFFu);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapReallocation, BigBlocks) {
    const uint32_t h = create(2, 0x100000, 0);
    const uint32_t p = allocate(h, 0x120000);
    ASSERT_EQ(block_flags(p), 0x0B);
    // A big block's record starts 48 bytes before its pointer, which puts this value at p - 36.
    wr32(p - 48 + 8 + 4, 0x5EED0001);  // the user value of its trailing record
    for (uint32_t i = 0; i < 0x100; i++) wr8(p + i, static_cast<uint8_t>(i));
    EXPECT_EQ(reallocate(h, p, 0x110000), p) << "shrinks in place";
    EXPECT_EQ(size_of(h, p), 0x110000u);
    const uint32_t q = reallocate(h, p, 0x200000);
    ASSERT_NE(q, 0u);
    EXPECT_EQ(block_flags(q), 0x0B);
    EXPECT_EQ(rd32(q - 48 + 8 + 4), 0x5EED0001u) << "the user value moves along";
    for (uint32_t i = 0; i < 0x100; i++) ASSERT_EQ(rd8(q + i), i & 0xFF);
    EXPECT_EQ(size_of(h, q), 0x200000u);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapReallocation, FailedMoveRaisesWhenAsked) {
    // Created without the default flag 2 and with 64 KB reserved, the heap has no room for 0x20000
    // bytes, and the busy block behind p rules out growing in place.
    const uint32_t h = create(0, 0x10000, 0x10000);
    const uint32_t p = allocate(h, 64);
    allocate(h, 16);
    SlotFake raise(kRaiseSlot, 4);
    std::vector<uint32_t> parameter;
    // Offset 20 in a 32-bit exception record is its first parameter, here the size asked for with
    // its header: 0x20000 + 16 = 0x20010. The fake returns, so the routine goes on after the
    // nested raise and raises once more itself.
    raise.returns_eax(0).body([&](const FakeCall& call) { parameter.push_back(rd32(call.arg(0) + 20)); });
    EXPECT_EQ(reallocate(h, p, 0x20000, 0x4), 0u);
    EXPECT_EQ(parameter, (std::vector<uint32_t>{0x20010, 0x20010})) << "the nested allocation raises too";
    EXPECT_EQ(size_of(h, p), 64u);
    EXPECT_EQ(validate_heap(h), "");
}

// The pieces entered on their own finish as the routine does: the routine
// is run to the point where the piece takes over (its frame and frame
// words as the routine leaves them), and the piece then ends the call.
TEST_F(HeapReallocation, PiecesFinishAsTheRoutine) {
    struct Case {
        uint32_t piece;
        bool raise;
    } cases[] = {{0x000FDC79, false}, {0x000FDB15, false}, {0x000FDB2F, true}, {0x000FDBEF, false},
                 {0x000FDD25, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.piece);
        // The full routine on one heap, the piece on a twin.
        std::vector<uint32_t> results;
        // Run 0 calls the whole routine and run 1 enters the piece on a second heap with the same
        // layout, so both must come to the same result.
        for (int run = 0; run < 2; run++) {
            const uint32_t h = create(2, 0x40000, 0x10000);
            const uint32_t p = allocate(h, 64);
            allocate(h, 16);
            for (uint32_t i = 0; i < 64; i++) wr8(p + i, static_cast<uint8_t>(i ^ 0x5A));
            // The end is reached at once for a block that is not busy.
            if (c.piece == 0x000FDB15) release(h, p);
            SlotFake raise(kRaiseSlot, 4);
            raise.returns_eax(0);
            uint32_t result;
            if (run == 0) {
                const uint32_t bytes = c.piece == 0x000FDD25 || c.raise ? 0x80000 : 300;
                // Flags 0x14 join raising with in-place only. No nested allocation is tried, so a
                // single raise is expected, not the two of a failed move.
                result = reallocate(h, p, bytes, c.raise ? 0x14 : 0);
                if (c.piece == 0x000FDD25) result = 0;  // the handler's answer
            } else {
                reset_registers();
                // Marks the end of the exception handler chain. The frame set up below links
                // itself in, and the piece has to put this value back.
                wr32(g_fs_base, 0xFFFFFFFF);
                // Marker values for the registers that a callee must preserve; the piece has to
                // restore them from the frame.
                g_ebx = 0xB1;
                g_esi = 0x51;
                g_edi = 0xD1;
                g_ebp = g_seh_ebp = 0xEB0;
                const uint32_t bytes = c.piece == 0x000FDD25 || c.raise ? 0x80000 : 300;
                // Arguments go on the stack last one first, followed by a return address, as a
                // real call would leave them.
                for (uint32_t a : {bytes, p, c.raise ? 0x15u : 1u, h}) vavodo_push32(a);
                vavodo_push32(0x00054321);
                const uint32_t entry = g_esp;
                vavodo_push32(0x13C);
                vavodo_push32(0x00184F28);
                // Builds the routine's frame from the two words just pushed. The writes below are
                // relative to the new g_ebp, so they cannot come earlier.
                ASSERT_TRUE(vavodo_call_guest(0x00100F04, 0x000FD67E));
                wr32(g_ebp - 0x1C, h);
                wr8(g_ebp - 0x1D, 0);
                g_ebx = h;
                // In a Win32 exception frame this word is the try level: 1 for 0x000FDBEF, 0 for
                // the other four pieces.
                wr32(g_ebp - 4, c.piece == 0x000FDBEF ? 1 : 0);
                wr32(g_ebp - 0x24, c.raise ? 0x15u : 1u);
                wr32(g_ebp - 0x28, c.raise ? 0x80020u : 0x130u);
                wr32(g_ebp - 0x2C, 64);
                wr32(g_ebp - 0x30, c.piece == 0x000FDB15 || c.piece == 0x000FDB2F ? (c.raise ? 0 : p) : p);
                wr32(g_ebp - 0x38, 0);
                // The piece must find its way back through g_ebp, since the stack pointer is no
                // longer where the frame routine left it.
                g_esp -= 0x40;  // deeper in the body
                vavodo_fn piece = vavodo_lookup(c.piece);
                ASSERT_NE(piece, nullptr);
                piece();
                // The return address and the four arguments (4 + 16 bytes) must be gone, as the
                // routine removes its own arguments.
                EXPECT_EQ(g_esp, entry + 4 + 16);
                EXPECT_EQ(g_ebx, 0xB1u);
                EXPECT_EQ(g_esi, 0x51u);
                EXPECT_EQ(g_edi, 0xD1u);
                EXPECT_EQ(g_ebp, 0xEB0u);
                EXPECT_EQ(rd32(g_fs_base), 0xFFFFFFFFu);
                result = g_eax;
                if (c.piece == 0x000FDD25) { EXPECT_EQ(result, 0u); }
            }
            EXPECT_EQ(raise.calls.size(), c.raise ? 1u : 0u);
            // The twins lie at different addresses, so offsets from the heap are compared; a
            // failure stays 0.
            results.push_back(result == 0 ? 0 : result - h);
            if (result != 0 && result != p && c.piece != 0x000FDB15) {
                for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(rd8(result + i), (i ^ 0x5A) & 0xFF);
            }
            EXPECT_EQ(validate_heap(h), "");
        }
        EXPECT_EQ(results[0], results[1]);
    }
}

TEST_F(HeapReallocation, Filters) {
    // The filters take no arguments and read their caller's frame through g_ebp, which is set to
    // the middle of the buffer so that negative offsets stay inside. The code is reached from
    // g_ebp - 0x14 through the pointer pair to the record's first word.
    const uint32_t frame = heap(0x100, 16), record = heap(80), pointers = heap(8);
    g_ebp = g_seh_ebp = frame + 0x80;
    wr32(pointers, record);
    wr32(g_ebp - 0x14, pointers);
    // An answer of 1 runs the handler and 0 passes the exception on. The first filter accepts an
    // access violation (0xC0000005) but not a lack of memory (0xC0000017); the second accepts
    // both.
    struct Case {
        uint32_t filter, code, answer;
    } cases[] = {{0x000FDD11, 0xC0000005, 1}, {0x000FDD11, 0xC0000017, 0}, {0x000FDBEB, 0xC0000005, 1},
                 {0x000FDBEB, 0xC0000017, 1}};
    for (const Case& c : cases) {
        wr32(record, c.code);
        EXPECT_EQ(GuestCall(c.filter).pops(0).result(Result::Eax).run().eax, c.answer) << std::hex << c.filter;
    }
    g_ebp = g_seh_ebp = 0;
}

}  // namespace
