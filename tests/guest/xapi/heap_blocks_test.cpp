// The process heap's free blocks and segments: inserting runs longer than a
// block, joining free neighbours, the uncommitted-range records and their
// stores, committing pages out of a range, growing the heap and giving whole
// pages of a freed block back. Heaps are laid out here as creation lays
// them out, and every case ends with the heap validator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heap_validator.h"
#include "runtime/vavodo.h"
#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the free-block and segment routines directly by address and reads their effects from the
// block headers, free lists, bitmap and segment records in guest memory. make_heap writes a header
// and lets the segment routine set up the rest; carve then replaces the free block with a chosen
// row of busy ones. Freeing takes two steps that share a size word: joining updates it, and
// inserting uses the result. Fakes in the kernel's memory slots refuse requests where a test needs
// to see that a failure leaves the heap unchanged.
const uint32_t kInsert = 0x000FBE1C, kCoalesce = 0x000FBB77, kFindCommit = 0x000FB9EC, kRecordRange = 0x000FB959,
               kTakeRange = 0x000FB818, kGiveRange = 0x000FB938, kInitSegment = 0x000FC35F, kExtend = 0x000FC47D,
               kDecommit = 0x000FC604;
const uint32_t kAllocateSlot = 0x0017001C, kFreeSlot = 0x00170020;
// The header fills 0x61 granules: fixed fields up to 0x590, then eight spare range records of 16
// bytes. Segment 0 starts right behind it.
const uint32_t kHeaderBytes = 0x610;

// Blocks are handled by their headers: size in granules at +0, size of the block in front at +2,
// segment index at +4, flags at +5, and list links at +8 and +12 while free. Flag 0x01 means busy
// and 0x10 marks the last block of a committed run.
class HeapBlocks : public XapiTest {
protected:
    // A heap as creation leaves it: `commit` bytes committed of `reserve`,
    // segment 0 behind the header area.
    uint32_t make_heap(uint32_t reserve, uint32_t commit, uint32_t flags = 2) {
        const uint32_t base = heap(reserve, 4096);
        lay_header(base, flags);
        wr16(base, kHeaderBytes / 16);
        // The header counts as a busy block of 0x61 granules in front of the segment, so nothing
        // can join backwards into it.
        wr8(base + 5, 1);
        // The arguments are heap, segment, segment index, flags word 0, start of memory, end of
        // the committed part and end of the reserve.
        const uint32_t ok = GuestCall(kInitSegment)
                                .args({base, base + kHeaderBytes, 0, 0, base, base + commit, base + reserve})
                                .pops(28)
                                .result(Result::Al)
                                .run()
                                .eax;
        // The routine answers in al, so the upper bits of the result are masked off.
        EXPECT_EQ(ok & 0xFF, 1u);
        return base;
    }
    static void lay_header(uint32_t base, uint32_t flags) {
        wr32(base + 0x10, 0xEEFFEEFFu);
        wr32(base + 0x14, flags);
        wr32(base + 0x1C, 0xFF00);
        // The rounding pair: a request plus 31, masked with 0xFFFFFFF0, gives the block's bytes
        // with its header. 100 + 31 = 131 becomes 128, or 8 granules.
        wr32(base + 0x50, 31);
        wr32(base + 0x54, 0xFFFFFFF0u);
        wr32(base + 0x58, base + 0x58);
        wr32(base + 0x5C, base + 0x58);
        // The 128 list heads take 8 bytes each, a forward and a backward link. Both point at the
        // head itself while the list is empty.
        for (uint32_t n = 0; n < 128; n++) {
            wr32(base + 0x180 + 8 * n, base + 0x180 + 8 * n);
            wr32(base + 0x184 + 8 * n, base + 0x180 + 8 * n);
        }
        // Chains the eight spare records through their first word; the last holds 0 to end the
        // chain.
        for (uint32_t i = 0; i < 8; i++) wr32(base + 0x590 + 16 * i, i < 7 ? base + 0x5A0 + 16 * i : 0);
        wr32(base + 0x4C, base + 0x590);
    }
    static uint32_t segment0(uint32_t heap) { return rd32(heap + 0x60); }
    static uint32_t first_block(uint32_t heap) { return rd32(segment0(heap) + 0x28); }

    // Lays busy blocks of the given sizes from the segment's first block;
    // the rest of the committed run stays one free block (listed).
    uint32_t carve(uint32_t heap, const std::vector<uint32_t>& sizes) {
        // The committed run ends where the first uncommitted range starts, or at the segment's end
        // when there is none.
        const uint32_t seg = segment0(heap), ranges = rd32(seg + 0x38);
        const uint32_t end = ranges != 0 ? rd32(ranges + 4) : rd32(seg + 0x2C);
        // The segment's first free block is still listed at this point. Lists, bitmap and free
        // total must be cleared together, or they would go on describing the block about to be
        // overwritten.
        for (uint32_t n = 0; n < 128; n++) {
            wr32(heap + 0x180 + 8 * n, heap + 0x180 + 8 * n);
            wr32(heap + 0x184 + 8 * n, heap + 0x180 + 8 * n);
        }
        for (uint32_t i = 0; i < 16; i++) wr8(heap + 0x160 + i, 0);
        wr32(heap + 0x30, 0);
        // Starts from the size already recorded in front of the first block and carries each size
        // into the next header, as the routines rely on these to step backwards.
        uint32_t block = first_block(heap), previous = rd16(block + 2);
        for (uint32_t size : sizes) {
            wr16(block, size);
            wr16(block + 2, previous);
            wr8(block + 5, 1);
            previous = size;
            block += size * 16;
        }
        wr16(block + 2, previous);
        wr8(block + 5, 0x10);
        // The sizes must leave room before end, because the subtraction is unsigned and is not
        // checked.
        insert_free(heap, block, (end - block) / 16);
        return first_block(heap);
    }
    static void unlink_free(uint32_t heap, uint32_t block) {
        const uint32_t flink = rd32(block + 8), blink = rd32(block + 12), n = rd16(block);
        wr32(blink, flink);
        wr32(flink + 4, blink);
        if (flink == blink && n < 128) wr8(heap + 0x160 + n / 8, rd8(heap + 0x160 + n / 8) & ~(1 << (n % 8)));
        wr32(heap + 0x30, rd32(heap + 0x30) - n);
    }
    static void insert_free(uint32_t heap, uint32_t block, uint32_t n) {
        GuestCall(kInsert).args({heap, block, n}).pops(12).run();
    }
    // A busy block freed as the free routine does: joined, then inserted.
    static uint32_t free_block(uint32_t heap, uint32_t block) {
        // The size goes through guest memory because the join routine takes its address and writes
        // the joined size back there.
        const uint32_t count = vavodo_test_word(rd16(block));
        // Clears the busy bit and keeps 0x10, so a block that ended the run still ends it.
        wr8(block + 5, rd8(block + 5) & 0x10);
        const uint32_t joined =
            GuestCall(kCoalesce).args({heap, block, count, 0}).pops(16).result(Result::Eax).run().eax;
        // The word is read after the join: it now holds the size of the joined block, not of the
        // one that was freed.
        insert_free(heap, joined, rd32(count));
        return joined;
    }
    // Hands out words from one 4 KB page in turn. After 1024 calls it starts again at the front,
    // so a word must not be relied on for longer than that.
    static uint32_t vavodo_test_word(uint32_t value) {
        static uint32_t next = 0x03E00000;
        const uint32_t at = next;
        next = next + 4 < 0x03E01000 ? next + 4 : 0x03E00000;
        wr32(at, value);
        return at;
    }
    static bool listed(uint32_t heap, uint32_t list, uint32_t block) {
        const uint32_t head = heap + 0x180 + 8 * list;
        // Links lead from link field to link field, so a block is recognised by its address plus
        // 8. The walk ends when it returns to the head.
        for (uint32_t link = rd32(head); link != head; link = rd32(link))
            if (link == block + 8) return true;
        return false;
    }
};

TEST_F(HeapBlocks, FreshSegmentLayout) {
    const uint32_t h = make_heap(0x40000, 0x1000);
    const uint32_t seg = segment0(h), first = first_block(h);
    EXPECT_EQ(seg, h + kHeaderBytes);
    EXPECT_EQ(rd32(seg + 0x10), 0xFFEEFFEEu);
    EXPECT_EQ(rd16(seg + 2), kHeaderBytes / 16) << "segment 0 starts the heap's memory";
    // The 72-byte segment header starts at 0x610 and ends at 0x658; rounding up to 16 puts the
    // first block at h + 0x660.
    EXPECT_EQ(first, (seg + 72 + 15) & ~15u);
    EXPECT_EQ(rd8(first + 5), 0x10);
    EXPECT_EQ(rd16(first), (h + 0x1000 - first) / 16);
    // 0x40000 bytes are 64 pages and one is committed, which leaves 63 uncommitted pages in a
    // single range of 0x3F000 bytes.
    EXPECT_EQ(rd32(seg + 0x30), 0x3Fu);
    EXPECT_EQ(rd32(seg + 0x1C), 0x3F000u);
    EXPECT_EQ(rd32(h + 0x30), rd16(first));
    // Blocks below 128 granules go to the list of their size and larger ones to list 0. Here
    // (0x1000 - 0x660) / 16 = 154, so list 0 is checked.
    EXPECT_TRUE(listed(h, rd16(first) < 128 ? rd16(first) : 0, first));
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapBlocks, InsertSplitsLongRuns) {
    // A block holds at most 0xFF00 granules. Cutting 0xFF01 there would leave a single granule,
    // less than a block may have, so the first piece is 0x10 shorter and 0x11 remain. 0x1FE00
    // divides evenly into two full pieces, and 0 inserts nothing.
    struct Case {
        uint32_t granules;
        std::vector<uint32_t> pieces;
    } cases[] = {{0xFF01, {0xFEF0, 0x11}}, {0x1FE00, {0xFF00, 0xFF00}}, {0x30, {0x30}}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.granules);
        const uint32_t h = heap(0x590, 16);
        lay_header(h, 2);
        const uint32_t seg = heap(72, 16), block = heap(0x200000, 16);
        // The segment is put in slot 3 to match the index 3 in the block's header, and its end is
        // set to the end of the run, so no block follows.
        wr32(h + 0x60 + 4 * 3, seg);
        wr32(seg + 0x2C, block + c.granules * 16);
        wr16(block + 2, 7);
        wr8(block + 4, 3);
        // Starts with busy set as well, so that the expected 0x30 on the last piece shows the busy
        // bit being dropped.
        wr8(block + 5, 0x10 | 0x20 | 0x01);
        GuestCall(kInsert).args({h, block, c.granules}).pops(12).run();
        EXPECT_EQ(rd32(h + 0x30), c.granules);
        // The first piece keeps the size 7 recorded in front of the run; a later one must name the
        // piece before it.
        uint32_t at = block, previous = 7;
        for (size_t i = 0; i < c.pieces.size(); i++) {
            EXPECT_EQ(rd16(at), c.pieces[i]);
            EXPECT_EQ(rd16(at + 2), previous);
            EXPECT_EQ(rd8(at + 4), 3);
            EXPECT_EQ(rd8(at + 5), i + 1 == c.pieces.size() ? 0x30 : 0) << "later pieces keep the block's flags";
            EXPECT_TRUE(listed(h, c.pieces[i] < 128 ? c.pieces[i] : 0, at));
            previous = c.pieces[i];
            at += c.pieces[i] * 16;
        }
    }
}

TEST_F(HeapBlocks, InsertTellsTheNextBlockItsSize) {
    const uint32_t h = make_heap(0x40000, 0x10000);
    const uint32_t a = carve(h, {4, 6, 5});
    const uint32_t b = a + 4 * 16, c = b + 6 * 16;
    // Makes b free by hand and inserts it without a join, so the effect on c comes from the insert
    // alone.
    wr8(b + 5, 0);
    wr16(b, 6);
    insert_free(h, b, 6);
    EXPECT_EQ(rd16(c + 2), 6u);
    EXPECT_TRUE(listed(h, 6, b));
    // The bitmap has one bit per list. The byte must equal bit 6 exactly, so list 0, which holds
    // the long rest of the run, sets no bit.
    EXPECT_EQ(rd8(h + 0x160), 1 << 6);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapBlocks, CoalesceJoinsFreeNeighbours) {
    // The order of freeing sets up the neighbours. In the first case blocks 0 and 2 are free
    // before 1, so the last free joins 4 + 6 + 5 = 15 granules. A sum of 0xFF01 is refused because
    // it no longer fits in one block.
    struct Case {
        std::vector<uint32_t> sizes;
        std::vector<int> freed;  // block indices freed in order
        int joined_start;        // block index where the last free ends joined
        uint32_t joined_size;
    } cases[] = {
        {{4, 6, 5, 9}, {0, 2, 1}, 0, 15},      // both sides
        {{4, 6, 5, 9}, {1, 2}, 1, 11},         // backward
        {{4, 6, 5, 9}, {2, 1}, 1, 11},         // forward
        {{4, 6, 5, 9}, {1}, 1, 6},             // busy neighbours
        {{0x8000, 0x7F01, 4}, {0, 1}, 1, 0x7F01},  // the sum would pass 0xFF00
        {{0x8000, 0x7F00, 4}, {0, 1}, 0, 0xFF00},  // exactly 0xFF00 joins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes[1]);
        const uint32_t h = make_heap(0x200000, 0x200000);
        std::vector<uint32_t> at;
        uint32_t block = carve(h, c.sizes);
        // Stores the start of a block before stepping over it, so at[i] is the address of
        // sizes[i].
        for (uint32_t size : c.sizes) at.push_back(block), block += size * 16;
        uint32_t joined = 0;
        for (int i : c.freed) joined = free_block(h, at[i]);
        EXPECT_EQ(joined, at[c.joined_start]);
        EXPECT_EQ(rd16(joined), c.joined_size);
        EXPECT_EQ(validate_heap(h), "");
    }
}

TEST_F(HeapBlocks, CoalesceRemovesAListedBlockFirst) {
    const uint32_t h = make_heap(0x40000, 0x10000);
    const uint32_t a = carve(h, {4, 6, 5, 9});
    const uint32_t b = a + 64;
    free_block(h, b);
    free_block(h, a);  // a joins b: 10 granules listed
    ASSERT_TRUE(listed(h, 10, a));
    // The joined block, still listed, joins its neighbour once that is freed.
    const uint32_t c = a + 160;
    // Inserting c without a join leaves two free blocks side by side, a state the usual free does
    // not produce, and gives the next call something to join.
    wr8(c + 5, 0);
    insert_free(h, c, 5);
    const uint32_t count = vavodo_test_word(5);
    // The last argument 1 says that c itself is listed. Both c and the 10 granules in front must
    // leave their lists before they become one block of 15.
    const uint32_t joined = GuestCall(kCoalesce).args({h, c, count, 1}).pops(16).result(Result::Eax).run().eax;
    EXPECT_EQ(joined, a);
    EXPECT_EQ(rd32(count), 15u);
    EXPECT_FALSE(listed(h, 10, a));
    EXPECT_FALSE(listed(h, 5, c));
    // The join leaves its result unlisted. It has to be inserted before the validator runs, or 15
    // free granules would be missing from the lists.
    insert_free(h, joined, 15);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapBlocks, BitScanAndTrailingRecord) {
    // The scan answers the index of the lowest set bit of ecx: 0x00F0F000 gives 12. With no bit
    // set it leaves eax as it was, hence 0x1234.
    struct Scan {
        uint32_t value, eax, index;
    } scans[] = {{0, 0x1234, 0x1234}, {1, 0, 0}, {0x80000000u, 0, 31}, {0x00F0F000, 5, 12}};
    for (const Scan& s : scans) {
        SCOPED_TRACE(s.value);
        EXPECT_EQ(GuestCall(0x000FEF70).ecx(s.value).eax(s.eax).pops(0).result(Result::Eax).run().eax, s.index);
    }
    const uint32_t block = heap(0x100, 16);
    wr16(block, 5);
    wr8(block + 5, 0x03);
    // For an ordinary block the record is the last granule: 5 * 16 - 16 = 64 bytes from its start.
    EXPECT_EQ(GuestCall(0x000FBF16).args({block}).pops(4).result(Result::Eax).run().eax, block + 5 * 16 - 16);
    wr8(block + 5, 0x0B);
    // With bit 0x08 the block is a big one, and its record lies in front of it, 24 bytes before
    // the block header.
    EXPECT_EQ(GuestCall(0x000FBF16).args({block}).pops(4).result(Result::Eax).run().eax, block - 24);
}

TEST_F(HeapBlocks, RangeRecordsStaySortedAndMerged) {
    struct Range {
        uint32_t at, size;
    };
    // Ranges merge where one ends exactly at the start of another. In the bridging case 0x2000 to
    // 0x4000 closes the gap between two ranges and leaves one from 0x1000 to 0x5000.
    struct Case {
        const char* name;
        std::vector<Range> before;
        Range added;
        std::vector<Range> after;
        uint32_t largest;
    } cases[] = {
        {"into none", {}, {0x3000, 0x1000}, {{0x3000, 0x1000}}, 0x1000},
        {"behind one", {{0x1000, 0x1000}}, {0x2000, 0x2000}, {{0x1000, 0x3000}}, 0x3000},
        {"in front of one", {{0x4000, 0x1000}}, {0x2000, 0x2000}, {{0x2000, 0x3000}}, 0x3000},
        {"bridging two", {{0x1000, 0x1000}, {0x4000, 0x1000}}, {0x2000, 0x2000}, {{0x1000, 0x4000}}, 0x4000},
        {"apart", {{0x1000, 0x1000}, {0x8000, 0x1000}}, {0x4000, 0x2000},
         {{0x1000, 0x1000}, {0x4000, 0x2000}, {0x8000, 0x1000}}, 0x2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t h = heap(0x590 + 128, 16);
        lay_header(h, 2);
        const uint32_t seg = heap(72, 16);
        // The routines get just the segment, so its word at +0x18 must lead back to the heap that
        // owns the spare records.
        wr32(seg + 0x18, h);
        for (const Range& r : c.before)
            GuestCall(kRecordRange).args({seg, 0x01000000 + r.at, r.size}).pops(12).run();
        GuestCall(kRecordRange).args({seg, 0x01000000 + c.added.at, c.added.size}).pops(12).run();
        std::vector<Range> got;
        for (uint32_t r = rd32(seg + 0x38); r != 0; r = rd32(r)) got.push_back({rd32(r + 4) - 0x01000000, rd32(r + 8)});
        ASSERT_EQ(got.size(), c.after.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].at, c.after[i].at);
            EXPECT_EQ(got[i].size, c.after[i].size);
        }
        EXPECT_EQ(rd32(seg + 0x34), c.after.size());
        EXPECT_EQ(rd32(seg + 0x1C), c.largest);
        uint32_t spares = 0;
        for (uint32_t r = rd32(h + 0x4C); r != 0; r = rd32(r)) spares++;
        // The heap began with eight records, so spare and used ones must still add up to 8. After
        // bridging, one is in use and seven are spare.
        EXPECT_EQ(spares + c.after.size(), 8u) << "merged records go back to the spare list";
    }
}

TEST_F(HeapBlocks, SpareRecordsComeFromStores) {
    const uint32_t h = heap(0x590 + 128, 16);
    lay_header(h, 2);
    const uint32_t seg = heap(72, 16);
    wr32(seg + 0x18, h);
    // Uses up the eight built-in records so that the next request has to create a store.
    for (int i = 0; i < 8; i++) GuestCall(kTakeRange).args({seg}).pops(4).result(Result::Eax).run();
    ASSERT_EQ(rd32(h + 0x4C), 0u);
    const uint32_t record = GuestCall(kTakeRange).args({seg}).pops(4).result(Result::Eax).run().eax;
    const uint32_t store = rd32(h + 0x48);
    ASSERT_NE(store, 0u);
    // A store begins with its own 16-byte header, and the first record behind it is handed out.
    EXPECT_EQ(record, store + 16);
    EXPECT_EQ(rd32(store + 4), 0x10000u);
    EXPECT_EQ(rd32(store + 8), 4096u);
    uint32_t spares = 0;
    for (uint32_t r = rd32(h + 0x4C); r != 0; r = rd32(r)) spares++;
    // A page has room for 256 units of 16 bytes. The store's header takes one and the record just
    // taken another, which leaves 254.
    EXPECT_EQ(spares, 254u) << "the first page gives 255 records";
    EXPECT_EQ(GuestCall(kGiveRange).args({seg, record}).pops(8).result(Result::Eax).run().eax, record);
    EXPECT_EQ(rd32(h + 0x4C), record);
    // A refused reservation gives none and changes nothing.
    wr32(h + 0x4C, 0);
    // Marks the store as fully committed. With no spare records either, the next request must
    // reserve a new store, which the fake then refuses.
    wr32(store + 8, 0x10000);
    SlotFake reserve(kAllocateSlot, 20);
    reserve.returns_eax(0xC0000017u);
    EXPECT_EQ(GuestCall(kTakeRange).args({seg}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(h + 0x48), store);
}

TEST_F(HeapBlocks, FindAndCommitTakesPagesOfARange) {
    const uint32_t h = make_heap(0x40000, 0x1000);
    const uint32_t seg = segment0(h), first = first_block(h);
    // The size word is in bytes here, and the routine can write to it; 0x2000 asks for two pages.
    const uint32_t count = vavodo_test_word(0x2000);
    EXPECT_EQ(GuestCall(kFindCommit).args({h, seg, count, h + 0x5000}).pops(16).result(Result::Eax).run().eax, 0u)
        << "no range starts at the wanted address";
    const uint32_t block = GuestCall(kFindCommit).args({h, seg, count, 0}).pops(16).result(Result::Eax).run().eax;
    EXPECT_EQ(block, h + 0x1000);
    EXPECT_EQ(rd16(block), 0x200u);
    EXPECT_EQ(rd16(block + 2), rd16(first));
    EXPECT_EQ(rd8(block + 5), 0x10);
    // The end mark 0x10 moves to the new block. Left on the old one, it would hide the block now
    // lying behind it.
    EXPECT_EQ(rd8(first + 5), 0) << "the block in front no longer ends the run";
    EXPECT_EQ(rd32(seg + 0x40), block);
    EXPECT_EQ(rd32(seg + 0x30), 0x3Du);
    EXPECT_EQ(rd32(seg + 0x1C), 0x3D000u);
    const uint32_t joined = free_block(h, block);
    EXPECT_EQ(joined, first);
    EXPECT_EQ(validate_heap(h), "");
    // The rest of the range, taken whole: the record goes back, the new
    // block ends the segment.
    wr32(count, 0x3D000);
    const uint32_t rest = GuestCall(kFindCommit).args({h, seg, count, h + 0x3000}).pops(16).result(Result::Eax).run().eax;
    EXPECT_EQ(rest, h + 0x3000);
    EXPECT_EQ(rd32(seg + 0x38), 0u);
    EXPECT_EQ(rd32(seg + 0x34), 0u);
    EXPECT_EQ(rd8(rest + 5), 0x10);
    wr8(rest + 5, 0x11);
    free_block(h, rest);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapBlocks, FindAndCommitChangesNothingWhenRefused) {
    const uint32_t h = make_heap(0x40000, 0x1000);
    const uint32_t seg = segment0(h);
    // Installed after make_heap, so the refusal applies just to the commit under test.
    SlotFake commit(kAllocateSlot, 20);
    commit.returns_eax(0xC0000017u);
    const uint32_t count = vavodo_test_word(0x1000);
    EXPECT_EQ(GuestCall(kFindCommit).args({h, seg, count, 0}).pops(16).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(seg + 0x30), 0x3Fu);
    EXPECT_EQ(validate_heap(h), "");
}

// The heap's own commit routine: one that refuses, and one with no
// translation (whose call would answer 0, a success), both leave the range
// uncommitted and give no block; so does growing the heap through them.
TEST_F(HeapBlocks, FindAndCommitFailsWhenTheCommitRoutineRefusesOrIsMissing) {
    FakeFn refusing(0x0016FF10, 12);
    refusing.returns_eax(0xC0000017u);
    const struct {
        const char* name;
        uint32_t routine;
        // How many refusals one call brings: the fake counts 1, while the address without a
        // translation cannot be called.
        size_t refusals;
    } cases[] = {{"refused", refusing.address(), 1}, {"no translation", 0x0016FF70, 0}};
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refusing.calls.clear();
        const uint32_t h = make_heap(0x40000, 0x1000, 0);  // not growable: no new segment either
        const uint32_t seg = segment0(h), range = rd32(seg + 0x38);
        // The heap word at +0x584 holds the address of its own commit routine.
        wr32(h + 0x584, c.routine);
        SlotFake kernel(kAllocateSlot, 20);
        const uint32_t count = vavodo_test_word(0x1000);
        EXPECT_EQ(GuestCall(kFindCommit).args({h, seg, count, 0}).pops(16).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(GuestCall(kExtend).args({h, 0x1000}).pops(8).result(Result::Eax).run().eax, 0u);
        // Finding a range and extending the heap try the routine once each, so the refusing case
        // counts 2 calls and the other 0.
        EXPECT_EQ(refusing.calls.size(), 2 * c.refusals);
        EXPECT_TRUE(kernel.calls.empty()) << "the routine stands in for the kernel";
        EXPECT_EQ(rd32(seg + 0x30), 0x3Fu);
        EXPECT_EQ(rd32(seg + 0x38), range);
        EXPECT_EQ(rd32(range + 4), h + 0x1000);
        EXPECT_EQ(rd32(range + 8), 0x3F000u);
        EXPECT_EQ(rd8(first_block(h) + 5), 0x10) << "the first block still ends the run";
        EXPECT_EQ(validate_heap(h), "");
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[HEAP] commit routine 0016FF70 has no translation"),
              std::string::npos);
}

TEST_F(HeapBlocks, ExtendCommitsARangeOrAddsASegment) {
    const uint32_t h = make_heap(0x20000, 0x1000);
    const uint32_t block = GuestCall(kExtend).args({h, 0x1800}).pops(8).result(Result::Eax).run().eax;
    EXPECT_EQ(block, first_block(h)) << "the committed pages join the free block in front";
    // 0x1800 bytes round up to two pages, so the 0x1F uncommitted pages drop to 0x1D.
    EXPECT_EQ(rd32(segment0(h) + 0x30), 0x1Du);
    EXPECT_EQ(validate_heap(h), "");

    // Too large for segment 0: a new segment of the heap's reserve.
    wr32(h + 0x20, 0x30000);
    wr32(h + 0x24, 0x2000);
    const uint32_t grown = GuestCall(kExtend).args({h, 0x28000}).pops(8).result(Result::Eax).run().eax;
    const uint32_t seg1 = rd32(h + 0x64);
    ASSERT_NE(seg1, 0u);
    EXPECT_EQ(grown, rd32(seg1 + 0x28));
    EXPECT_EQ(rd32(h + 0x20), 0x30000u + 0x30000u) << "segment_reserve grows by the reservation";
    EXPECT_EQ(rd32(seg1 + 0x20), seg1);
    // Segment 1 has no block in front of it, unlike segment 0, which follows the heap header.
    EXPECT_EQ(rd16(seg1 + 2), 0u);
    // One page is committed on top of the request to hold the segment's header: 0x29000 of 0x30000
    // leaves 7 pages.
    EXPECT_EQ(rd32(seg1 + 0x30), (0x30000u - (0x28000 + 4096)) / 4096);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapBlocks, ExtendFailsWithoutGrowthOrIndex) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool all_segments;
    } cases[] = {{"not growable", 0, false}, {"64 segments", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t h = make_heap(0x10000, 0x10000, c.flags);
        // Fills the remaining 63 segment slots so that no index is free. The address stored there
        // does not matter for this check, which expects failure before the kernel is asked.
        if (c.all_segments)
            for (uint32_t i = 1; i < 64; i++) wr32(h + 0x60 + 4 * i, segment0(h));
        SlotFake allocate(kAllocateSlot, 20);
        EXPECT_EQ(GuestCall(kExtend).args({h, 0x1000}).pops(8).result(Result::Eax).run().eax, 0u);
        EXPECT_TRUE(allocate.calls.empty());
    }
}

TEST_F(HeapBlocks, ExtendHalvesARefusedReservation) {
    // The reservation is halved until it is granted or would be too small. For 0x8000 bytes the
    // smallest useful one is 0x9000, with a page for the header, so after 0x10000 the last attempt
    // is 0x9000 and not 0x8000.
    struct Case {
        uint32_t limit;
        std::vector<uint32_t> asked;
        bool grows;
    } cases[] = {{0x40000, {0x100000, 0x80000, 0x40000}, true}, {0x3000, {0x100000, 0x80000, 0x40000, 0x20000, 0x10000, 0x9000}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const uint32_t h = make_heap(0x10000, 0x10000);
        std::vector<uint32_t> asked;
        SlotFake allocate(kAllocateSlot, 20);
        const uint32_t space = heap(0x40000, 4096);
        allocate.body([&](const FakeCall& call) {
            const uint32_t size = rd32(call.arg(2));
            // 0x2000 is the reserve request. Other calls are commits, which simply succeed because
            // the space handed out is already usable memory.
            if (call.arg(3) == 0x2000) {
                asked.push_back(size);
                if (size > c.limit) {
                    g_eax = 0xC0000017u;
                    return;
                }
                wr32(call.arg(0), space);
            }
            g_eax = 0;
        });
        wr32(h + 0x20, 0x100000);
        const uint32_t got = GuestCall(kExtend).args({h, 0x8000}).pops(8).result(Result::Eax).run().eax;
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(got != 0, c.grows);
        if (got) {
            // The heap's reserve grows by the 0x40000 that was granted, not by the 0x100000 first
            // asked for.
            EXPECT_EQ(rd32(h + 0x20), 0x100000u + 0x40000u);
        }
        EXPECT_EQ(validate_heap(h), "");
    }
}

TEST_F(HeapBlocks, DecommitKeepsNoOneGranulePiece) {
    // Pieces left around the whole pages need at least 2 granules. With 0x10 bytes on a side just
    // 1 would remain, so a page is kept there too: 1 + 256 = 257. That leaves one of three pages
    // to give back, and none of two.
    struct Case {
        uint32_t lead_bytes, pages, trail_bytes;
        uint32_t lead, trail;
    } cases[] = {{0x100, 3, 0x200, 0x10, 0x20}, {0x10, 3, 0x10, 257, 257}, {0x10, 2, 0x10, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lead_bytes);
        const uint32_t h = make_heap(0x40000, 0x40000);
        // A busy block up to lead_bytes before the page at +0x4000, the freed
        // block, and a busy block behind.
        const uint32_t first = first_block(h);
        // For the first case k lies 0x100 bytes before the page boundary and n is 0x3300 / 16 =
        // 0x330 granules.
        const uint32_t k = h + 0x4000 - c.lead_bytes, n = (c.lead_bytes + c.pages * 4096 + c.trail_bytes) / 16;
        carve(h, {(k - first) / 16, n, 4});
        std::vector<uint32_t> calls;
        // The decommit routine expects a block that is already marked free but is not in a list
        // yet.
        wr8(k + 5, 0);
        GuestCall(kDecommit).args({h, k, n}).pops(12).run();
        const uint32_t seg = segment0(h);
        if (c.lead == 0) {
            EXPECT_EQ(rd32(seg + 0x38), 0u) << "nothing whole to give back";
            EXPECT_TRUE(listed(h, 0, k));
        } else {
            const uint32_t r = rd32(seg + 0x38);
            ASSERT_NE(r, 0u);
            // In the second case 257 granules from h + 0x3FF0 reach h + 0x5000, and the same
            // distance back from the end gives h + 0x6000: one whole page.
            const uint32_t start = k + c.lead * 16, stop = k + n * 16 - c.trail * 16;
            EXPECT_EQ(rd32(r + 4), start);
            EXPECT_EQ(rd32(r + 8), stop - start);
            EXPECT_EQ(rd16(k), c.lead);
            // The front piece now ends a committed run, because uncommitted pages follow it.
            EXPECT_EQ(rd8(k + 5), 0x10);
            EXPECT_EQ(rd16(stop), c.trail);
            // Nothing lies directly in front of the rear piece any more, so its previous size is 0
            // and a later free cannot join back across the hole.
            EXPECT_EQ(rd16(stop + 2), 0u);
            EXPECT_EQ(rd32(seg + 0x30), (stop - start) / 4096);
        }
        EXPECT_EQ(validate_heap(h), "");
    }
}

TEST_F(HeapBlocks, ARefusedDecommitKeepsTheBlockWhole) {
    const uint32_t h = make_heap(0x40000, 0x40000);
    const uint32_t first = first_block(h), k = h + 0x4000 - 0x100, n = (0x100 + 3 * 4096 + 0x200) / 16;
    carve(h, {(k - first) / 16, n, 4});
    wr8(k + 5, 0);
    // Spare records are taken from and returned to the front of the list, so an unchanged head
    // shows that the record is back in place.
    const uint32_t spare = rd32(h + 0x4C);
    SlotFake decommit(kFreeSlot, 12);
    uint32_t offered = 0;
    decommit.body([&](const FakeCall& c) {
        // The size is passed by address and is read during the call, while the word still holds
        // what was offered.
        offered = rd32(c.arg(1));
        g_eax = 0xC0000045u;
    });
    GuestCall(kDecommit).args({h, k, n}).pops(12).run();
    ASSERT_EQ(decommit.calls.size(), 1u);
    EXPECT_EQ(offered, 3u * 4096) << "the whole pages were offered";
    const uint32_t seg = segment0(h);
    EXPECT_EQ(rd32(seg + 0x38), 0u) << "no uncommitted range recorded";
    EXPECT_EQ(rd32(seg + 0x30), 0u);
    EXPECT_EQ(rd32(h + 0x4C), spare) << "the range record went back";
    EXPECT_EQ(rd16(k), n);
    // The block has 0x330 granules, far above 127, so it belongs in list 0.
    EXPECT_TRUE(listed(h, 0, k)) << "the block is free and listed whole";
    EXPECT_EQ(validate_heap(h), "");
}

}  // namespace
