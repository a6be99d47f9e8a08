// A wave source's opening: the header in one or two reads, its checks, the
// prefetch walk, the step and the drain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Runs a wave source's open, step and drain on a source block laid out by hand in guest memory,
// with fakes for the allocator, the reader and other routines they call. The first open takes a
// description and starts a read; later opens take 0 and parse the header found at source + 24,
// asking a longer read when the header needs one. The calls share the source's words: + 96 holds
// the state bits (4 header in, 1 prefetch in), + 100 the size of a second read, + 104 the header's
// overlapped record. Prefetch nodes wait on the list at + 72 and move to the one at + 64 when
// read. A test that skips the step has to set bit 4 itself before it opens with 0.
const uint32_t kRuntime = 0x00350000, kInstance = 0x00139F74;
const uint32_t kSource = 0x00352000, kDescription = 0x00353000;
const uint32_t kFirst = 0x00360000, kWhole = 0x00368000, kPool = 0x00380000;

// The defaults form a header that passes the checks: the table ends at 0x100 + 48 = 304, inside
// the first 2048 bytes, and its 48 bytes hold exactly two entries of 24. A test changes one value
// to reach one edge.
struct Header {
    uint32_t format_offset = 0x40, table = 0x100, table_bytes = 48, data = 0x800, data_bytes = 0x1000;
    uint32_t flags = 1, count = 2, stride = 24, block = 512;
};

class WaveSourceOpen : public RuntimeTest {
protected:
    // The 124 bytes of the source are cleared before the list heads are set, since an empty list
    // is a head that points at itself, not a zero. The description gets four different words, 0xD0
    // to 0xDC, so a copy in the wrong order shows.
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kInstance, kRuntime);
        for (uint32_t i = 0; i < 124; i += 4) wr32(kSource + i, 0);
        empty_lists({kSource + 64, kSource + 72, kSource + 80, kSource + 88});
        for (uint32_t i = 0; i < 16; i += 4) wr32(kDescription + i, 0xD0 + i);
    }
    // Writes a header at a guest address. The format block's place is counted from the header's
    // start, and so are the table and data offsets stored in it, which is why the same header can
    // be planted at kFirst and at kWhole.
    static void plant(uint32_t at, const Header& h) {
        wr32(at + 8, h.format_offset);
        wr32(at + 16, h.table);
        wr32(at + 20, h.table_bytes);
        wr32(at + 32, h.data);
        wr32(at + 36, h.data_bytes);
        const uint32_t f = at + h.format_offset;
        wr32(f, h.flags);
        wr32(f + 4, h.count);
        const char name[] = "ambience";
        // The name's own terminator is copied with it, and the rest of the 16-byte field is
        // cleared.
        for (uint32_t i = 0; i < 16; i++) wr8(f + 8 + i, i < sizeof name ? name[i] : 0);
        wr32(f + 24, h.stride);
        wr32(f + 32, h.block);
    }
    // A description address begins the opening; 0 goes on with the header whose read has
    // completed.
    static uint32_t open(uint32_t description) {
        return GuestCall(0x00137586).ecx(kSource).args({description}).pops(4).result(Result::Eax).run().eax;
    }
    // Does what the step does when the header's read completes, without its query: bit 4 is added
    // and the other state bits are kept.
    static void header_done() { wr32(kSource + 96, rd32(kSource + 96) | 4); }
};

TEST_F(WaveSourceOpen, AHeaderWithinTheFirstReadCompletesAtTheStep) {
    plant(kFirst, Header{});
    FakeFn alloc(0x00137197, 8), reader(0x001372E4, 16), size(0x0013752B, 8);
    alloc.returns_eax(kFirst);
    reader.returns_eax(0);
    EXPECT_EQ(open(kDescription), 0u);
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(rd32(kSource + 4 + i), 0xD0 + i);
    ASSERT_EQ(alloc.calls.size(), 1u);
    // The first read is a fixed 2048 bytes, because the block size is known only once the header
    // is in.
    EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x40000006, 2048}));
    ASSERT_EQ(reader.calls.size(), 1u);
    EXPECT_EQ(reader.calls[0].ecx, kSource);
    EXPECT_EQ(reader.calls[0].args, (std::vector<uint32_t>{kFirst, 2048, 0, kSource + 104}));
    EXPECT_EQ(rd32(kSource + 24), kFirst);
    header_done();
    EXPECT_EQ(open(0), 0u);
    EXPECT_EQ(reader.calls.size(), 1u);
    // The offsets in the header have become addresses inside the buffer, 0x40 and 0x100 past its
    // start.
    EXPECT_EQ(rd32(kSource + 28), kFirst + 0x40);
    EXPECT_EQ(rd32(kSource + 32), kFirst + 0x100);
    EXPECT_EQ(size.calls.size(), 2u);  // each entry's preload size; no entry prefetches
    EXPECT_EQ(rd32(kSource + 72), kSource + 72);
}

TEST_F(WaveSourceOpen, NoMemoryForTheFirstHeader) {
    FakeFn alloc(0x00137197, 8), reader(0x001372E4, 16);
    alloc.returns_eax(0);
    // 0x8007000E is the system's out-of-memory result. It comes back before the reader is asked
    // for anything.
    EXPECT_EQ(open(kDescription), 0x8007000Eu);
    EXPECT_EQ(reader.calls.size(), 0u);
    // The step finds nothing in flight: the source is finished, never parsed.
    FakeFn query(0x000FA03E, 16);
    GuestCall(0x00137813).ecx(kSource).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(kSource + 96) & 4, 4u);
    EXPECT_EQ(query.calls.size(), 0u);
}

// Table offset + size 5000 with 2048-byte blocks: a second read of 6144 bytes
// into a new buffer from the file's start.
TEST_F(WaveSourceOpen, ALongerHeaderIsReadAgainWhole) {
    Header h;
    // The table ends at 5000, which rounds up to three blocks of 2048: 6144 bytes.
    h.table = 5000 - 48;
    h.block = 2048;
    plant(kFirst, h);
    plant(kWhole, h);
    wr32(kSource + 24, kFirst);
    // A stale offset in the overlapped record (104 + 8 = 112). The second read starts at the
    // file's start again, so the word must be 0 after the open.
    wr32(kSource + 112, 0x1234);
    header_done();
    FakeFn alloc(0x00137197, 8), free_block(0x001371E1, 8), reader(0x001372E4, 16), size(0x0013752B, 8);
    alloc.returns_eax(kWhole);
    reader.returns_eax(0);
    EXPECT_EQ(open(0), 0u);
    ASSERT_EQ(free_block.calls.size(), 1u);
    EXPECT_EQ(free_block.calls[0].args, (std::vector<uint32_t>{0x40000006, kFirst}));
    EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x40000006, 6144}));
    ASSERT_EQ(reader.calls.size(), 1u);
    EXPECT_EQ(reader.calls[0].args, (std::vector<uint32_t>{kWhole, 6144, 0, kSource + 104}));
    EXPECT_EQ(rd32(kSource + 112), 0u);
    // The state goes back to header not in, so the source waits for the second read as it did for
    // the first. The size kept at + 100 tells the next open how many bytes it may trust.
    EXPECT_EQ(rd32(kSource + 96) & 4, 0u);
    EXPECT_EQ(rd32(kSource + 100), 6144u);
    EXPECT_EQ(rd32(kSource + 24), kWhole);
    header_done();
    EXPECT_EQ(open(0), 0u);
    EXPECT_EQ(reader.calls.size(), 1u);
    EXPECT_EQ(rd32(kSource + 32), kWhole + 5000 - 48);
    // The table ending exactly at 2048 needs no second read.
    h.table = 2048 - 48;
    plant(kFirst, h);
    wr32(kSource + 24, kFirst);
    // With no second read on record, the limit is the first 2048 bytes again. The end is
    // inclusive: 2000 + 48 = 2048 still fits.
    wr32(kSource + 100, 0);
    EXPECT_EQ(open(0), 0u);
    EXPECT_EQ(reader.calls.size(), 1u);
    EXPECT_EQ(rd32(kSource + 32), kFirst + 2048 - 48);
}

TEST_F(WaveSourceOpen, BadHeadersAreRefused) {
    // A nonzero second is the size of a second read already done; the header then lies in kWhole
    // and is checked against that size instead of 2048.
    struct Row {
        const char* what;
        Header h;
        uint32_t second;
    };
    // Changes a sound header by one edit, so a refusal can come only from that edit.
    auto with = [](auto change) {
        Header h;
        change(h);
        return h;
    };
    // Each bad value is just past its limit or wraps. 0x1C71C71D * 9 exceeds 32 bits; a 36-byte
    // format block at 2048 - 35 ends at 2049; a 48-byte table at 6144 - 47 ends at 6145;
    // 0xFFFFFF00 + 0x200 wraps to 0x100; three entries of 24 need 72 bytes and two of 25 need 50,
    // where the table has 48.
    const Row rows[] = {
        {"block size 0", with([](Header& h) { h.block = 0; }), 0},
        {"block size past a ninth", with([](Header& h) { h.block = 0x1C71C71D; }), 0},
        {"format block past the read", with([](Header& h) { h.format_offset = 2048 - 35; }), 0},
        {"table past the whole read", with([](Header& h) { h.table = 6144 - 47; }), 6144},
        {"table wraps", with([](Header& h) { h.table = 0xFFFFFF00u; h.table_bytes = 0x200; h.block = 16; }), 0},
        {"more entries than the table holds", with([](Header& h) { h.count = 3; }), 0},
        {"a stride past the table", with([](Header& h) { h.stride = 25; }), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t buffer = r.second != 0 ? kWhole : kFirst;
        plant(buffer, r.h);
        wr32(kSource + 24, buffer);
        wr32(kSource + 100, r.second);
        wr32(kSource + 96, 4);
        FakeFn alloc(0x00137197, 8), free_block(0x001371E1, 8), reader(0x001372E4, 16), size(0x0013752B, 8);
        alloc.returns_eax(kWhole);
        // The message is checked on the first row only. It carries the name from the format block,
        // which that row leaves readable.
        if (&r == rows) testing::internal::CaptureStderr();
        EXPECT_EQ(open(0), 0x80004005u);
        if (&r == rows) {
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "[AUDIO] wave file ambience: bad header\n");
        }
        ASSERT_EQ(free_block.calls.size(), 1u);
        EXPECT_EQ(free_block.calls[0].args, (std::vector<uint32_t>{0x40000006, buffer}));
        // Both pointers are cleared along with the free, so nothing in the source leads back into
        // the freed block.
        EXPECT_EQ(rd32(kSource + 24), 0u);
        EXPECT_EQ(rd32(kSource + 28), 0u);
        EXPECT_EQ(reader.calls.size() + size.calls.size(), 0u);
    }
    // The last sound values: a format block ending at the read's end, a table
    // filled by its entries; the largest block size asks a read of one block.
    Header h;
    // 2048 - 36 + 36 ends exactly at the limit, one byte less than the refused row.
    h.format_offset = 2048 - 36;
    h.table_bytes = 48;
    h.count = 2;
    plant(kFirst, h);
    wr32(kSource + 24, kFirst);
    wr32(kSource + 100, 0);
    FakeFn alloc(0x00137197, 8), free_block(0x001371E1, 8), reader(0x001372E4, 16), size(0x0013752B, 8);
    alloc.returns_eax(kWhole);
    reader.returns_eax(0);
    EXPECT_EQ(open(0), 0u);
    EXPECT_EQ(size.calls.size(), 2u);
    // Nine times this size is 0xFFFFFFFC, the last that fits in 32 bits. The table ends at 304,
    // but rounded up to one block it passes 2048, so a second read is asked.
    h.block = 0x1C71C71C;
    plant(kFirst, h);
    EXPECT_EQ(open(0), 0u);
    ASSERT_EQ(reader.calls.size(), 1u);
    EXPECT_EQ(reader.calls[0].arg(1), 0x1C71C71Cu);
}

// Entries: flags 3 without a loop start, flags 3 with one (kind 1: physical
// memory), flags 1 with four channels (physical), a kind-2 entry with flags 0
// after it, flags 0, flags 2 with a loop start.
TEST_F(WaveSourceOpen, PrefetchWalk) {
    Header h;
    h.table_bytes = 6 * 24;
    h.count = 6;
    h.block = 512;
    plant(kFirst, h);
    // In the flags, bit 0 asks for the entry's start and bit 1 for the block at its loop start.
    // The format's low two bits are the kind, with the channel count above them.
    struct Entry {
        uint32_t flags, format, offset, loop_start;
    };
    const Entry entries[] = {{3, 2u << 2, 0x100, 0},       {3, 1 | (2u << 2), 0x2000, 5000}, {1, 4u << 2, 0x3000, 0},
                             {0, 2 | (2u << 2), 0x4000, 0}, {0, 2u << 2, 0x5000, 0},         {2, 2u << 2, 0x6000, 100}};
    for (uint32_t i = 0; i < 6; i++) {
        const uint32_t e = kFirst + 0x100 + 24 * i;
        wr32(e, entries[i].flags);
        wr32(e + 4, entries[i].format);
        wr32(e + 8, entries[i].offset);
        wr32(e + 16, entries[i].loop_start);
    }
    for (uint32_t fail : {0u, 1u}) {  // 1: the second entry's first read fails
        SCOPED_TRACE(fail);
        // Both passes use the same guest memory, so nodes, pending list, header pointer and state
        // are put back first.
        for (uint32_t i = 0; i < 0x1000; i += 4) wr32(kPool + i, 0);
        empty_lists({kSource + 72});
        wr32(kSource + 24, kFirst);
        wr32(kSource + 100, 0);
        wr32(kSource + 96, 4);
        uint32_t next = kPool;
        FakeFn alloc(0x00137197, 8), reader(0x001372E4, 16), size(0x0013752B, 8);
        // A bump allocator: 0x40 bytes for a node, which asks for 56, and 0x100 for a buffer, of
        // which the largest asks for 202. The fixed steps make the addresses below predictable.
        alloc.body([&](const FakeCall& c) {
            g_eax = next;
            next += c.arg(0) == 0x4000000B ? 0x40 : 0x100;
        });
        // The size differs by entry, 100 for the first and 105 for the last, so an allocation
        // shows which entry it serves.
        size.body([](const FakeCall& c) { g_eax = 100 + c.arg(0); });
        struct Read {
            uint32_t buffer, bytes, record, offset;
        };
        std::vector<Read> reads;
        // The offset is copied out of the overlapped record during the call, as the source had set
        // it for that read.
        reader.body([&](const FakeCall& c) {
            reads.push_back({c.arg(0), c.arg(1), c.arg(3), rd32(c.arg(3) + 8)});
            g_eax = fail == 1 && reads.size() == 2 ? 0x80070026u : 0u;
        });
        EXPECT_EQ(open(0), fail == 1 ? 0x80070026u : 0u);
        for (uint32_t i = 0; i < size.calls.size(); i++) {
            EXPECT_EQ(size.calls[i].args, (std::vector<uint32_t>{i, 1}));
        }
        // Node, buffer: classes and sizes.
        std::vector<std::vector<uint32_t>> allocations;
        for (const FakeCall& c : alloc.calls) allocations.push_back(c.args);
        // One packet is enough for entry 0, whose loop start is 0. Entry 1 loops from elsewhere
        // and needs two, 2 * 101 bytes. Class 0x11 is used for kind 1 or more than two channels,
        // 0x40000011 for the others.
        std::vector<std::vector<uint32_t>> expected = {{0x4000000B, 56}, {0x40000011, 100}, {0x4000000B, 56},
                                                       {0x11, 2 * 101}};
        if (fail == 0) {
            for (const std::vector<uint32_t>& more : std::vector<std::vector<uint32_t>>{
                     {0x4000000B, 56}, {0x11, 102}, {0x4000000B, 56}, {0x40000011, 103}, {0x4000000B, 56},
                     {0x40000011, 105}})
                expected.push_back(more);
        }
        EXPECT_EQ(allocations, expected);
        const uint32_t n0 = kPool, b0 = kPool + 0x40, n1 = kPool + 0x140, b1 = kPool + 0x180;
        ASSERT_GE(reads.size(), 2u);
        EXPECT_EQ(reads[0].buffer, b0);
        EXPECT_EQ(reads[0].bytes, 100u);
        EXPECT_EQ(reads[0].record, n0 + 16);
        // The data area's offset plus the entry's. The source's base offset is left out here,
        // because the real reader adds it.
        EXPECT_EQ(reads[0].offset, 0x800u + 0x100);
        // The loop-start block first, aligned down, into the buffer's start.
        EXPECT_EQ(reads[1].buffer, b1);
        // A node has two overlapped records of 20 bytes, at 16 and 36. When both parts are read,
        // the loop part uses the second.
        EXPECT_EQ(reads[1].record, n1 + 36);
        // 2048 + 8192 + 5000 = 15240, brought down to 29 * 512 = 14848.
        EXPECT_EQ(reads[1].offset, (0x800u + 0x2000 + 5000) / 512 * 512);
        std::vector<uint32_t> linked;
        for (uint32_t l = rd32(kSource + 72); l != kSource + 72; l = rd32(l)) linked.push_back(rd32(l + 12));
        // The node whose read failed is already on the list, where the drain can find and free it;
        // later entries are not visited.
        if (fail == 1) {
            EXPECT_EQ(reads.size(), 2u);
            EXPECT_EQ(linked, (std::vector<uint32_t>{0, 1}));
            continue;
        }
        ASSERT_EQ(reads.size(), 6u);
        EXPECT_EQ(reads[2].buffer, b1 + 101);  // then the start into the last packet
        EXPECT_EQ(reads[2].record, n1 + 16);
        EXPECT_EQ(reads[2].offset, 0x800u + 0x2000);
        EXPECT_EQ(reads[3].offset, 0x800u + 0x3000);
        EXPECT_EQ(reads[4].offset, 0x800u + 0x4000);  // kind 2 keeps the start flag of the entry before
        EXPECT_EQ(reads[5].record, kPool + 0x500 + 16);  // loop only: the first record
        // 2048 + 24576 + 100 = 26724, brought down to 52 * 512 = 26624.
        EXPECT_EQ(reads[5].offset, (0x800u + 0x6000 + 100) / 512 * 512);
        // Entry 4 is missing: its flags are 0 and its kind is not 2, so it gets neither node nor
        // read.
        EXPECT_EQ(linked, (std::vector<uint32_t>{0, 1, 2, 3, 5}));
    }
}

TEST_F(WaveSourceOpen, PrefetchNodeWithoutMemoryEndsTheWalk) {
    Header h;
    plant(kFirst, h);
    // Entry 0 asks for its start. Its node cannot be had, so the walk returns out of memory
    // without asking the size of entry 1.
    wr32(kFirst + 0x100, 1);
    wr32(kSource + 24, kFirst);
    wr32(kSource + 96, 4);
    FakeFn alloc(0x00137197, 8), reader(0x001372E4, 16), size(0x0013752B, 8);
    alloc.returns_eax(0);
    EXPECT_EQ(open(0), 0x8007000Eu);
    EXPECT_EQ(alloc.calls.size(), 1u);
    EXPECT_EQ(size.calls.size(), 1u);
}

TEST_F(WaveSourceOpen, StepCompletesTheHeaderRead) {
    wr32(kSource + 4, 0x0ABC);
    wr32(kSource + 24, kFirst);
    // The open routine itself is faked, so what is tested is only when the step calls it and that
    // its result is passed on.
    FakeFn query(0x000FA03E, 16), proceed(0x00137586, 4);
    proceed.returns_eax(0x1234);
    // The query does not wait (fourth argument 0). While it answers 0 the step returns 0 and
    // leaves the state alone.
    query.returns_eax(0);
    EXPECT_EQ(GuestCall(0x00137813).ecx(kSource).pops(0).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(query.calls.size(), 1u);
    EXPECT_EQ(query.calls[0].arg(0), 0x0ABCu);
    EXPECT_EQ(query.calls[0].arg(1), kSource + 104);
    EXPECT_EQ(query.calls[0].arg(3), 0u);
    EXPECT_EQ(proceed.calls.size(), 0u);
    query.returns_eax(1);
    EXPECT_EQ(GuestCall(0x00137813).ecx(kSource).pops(0).result(Result::Eax).run().eax, 0x1234u);
    EXPECT_EQ(rd32(kSource + 96), 4u);
    ASSERT_EQ(proceed.calls.size(), 1u);
    EXPECT_EQ(proceed.calls[0].ecx, kSource);
    EXPECT_EQ(proceed.calls[0].arg(0), 0u);
}

// Node A still reading, B done: B moves; then A, and the loaded notification
// goes out once when its kind is registered.
TEST_F(WaveSourceOpen, StepMovesCompletedPrefetchesAndNotifiesOnce) {
    const uint32_t format = 0x00361000, a = 0x00362000, b = 0x00362100;
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered);
        empty_lists({kSource + 64, kSource + 72});
        wr32(kSource + 28, format);
        wr32(format, 1);
        wr32(kSource + 96, 4);
        // Kind 3 is bit 3. The unregistered pass sets every other bit, so a test of the wrong bit
        // would post.
        wr32(kSource + 36, registered ? 0x8 : 0xFFFFFFF7);
        for (uint32_t i = 0; i < 24; i += 4) wr32(kSource + 40 + i, 0x300 + i);
        // 259 is the system's pending status, in the first word of the node's overlapped record.
        wr32(a + 16, 259);
        wr32(b + 16, 0);
        wr32(b + 36, 259);  // the second record is not looked at
        list_append(kSource + 72, a);
        list_append(kSource + 72, b);
        FakeFn post(0x001354F1, 8);
        // The notification starts with the 24 bytes registered at source + 40, followed by a zero
        // word.
        post.body([](const FakeCall& c) {
            const uint32_t n = c.arg(0);
            for (uint32_t i = 0; i < 24; i += 4) EXPECT_EQ(rd32(n + i), 0x300 + i);
            EXPECT_EQ(rd32(n + 24), 0u);
        });
        auto step = [] { GuestCall(0x00137813).ecx(kSource).pops(0).result(Result::Eax).run(); };
        step();
        // B moves although A, ahead of it on the list, is still reading. Bit 1 stays clear until
        // the pending list is empty.
        EXPECT_EQ(rd32(kSource + 64), b);
        EXPECT_EQ(rd32(kSource + 72), a);
        EXPECT_EQ(rd32(kSource + 96), 4u);
        // Any status other than 259 ends the wait, an error code too.
        wr32(a + 16, 0x80000000);
        step();
        EXPECT_EQ(rd32(kSource + 72), kSource + 72);
        EXPECT_EQ(rd32(rd32(kSource + 64)), a);
        EXPECT_EQ(rd32(kSource + 96), 5u);
        // Once bit 1 is set, a further step posts nothing more.
        step();
        ASSERT_EQ(post.calls.size(), registered ? 1u : 0u);
        if (registered) {
            EXPECT_EQ(post.calls[0].ecx, kRuntime);
            EXPECT_EQ(post.calls[0].arg(1), 0x8u);
        }
    }
    // An in-memory source moves nothing.
    empty_lists({kSource + 64, kSource + 72});
    // Bit 0 of the format flags is clear, which marks the source as in memory. Its completed node
    // stays where it is and bit 1 is not set.
    wr32(format, 0xFFFFFFFE);
    wr32(kSource + 96, 4);
    wr32(a + 16, 0);
    list_append(kSource + 72, a);
    GuestCall(0x00137813).ecx(kSource).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(kSource + 72), a);
    EXPECT_EQ(rd32(kSource + 96), 4u);
}

TEST_F(WaveSourceOpen, DrainFreesEveryPrefetchByItsEntrysClass) {
    const uint32_t a = 0x00362000, b = 0x00362100, c = 0x00362200, entries = 0x00363000;
    wr32(a + 12, 0);
    wr32(b + 12, 1);
    wr32(c + 12, 2);
    // The buffer's address is the node's word at 8, and the index at 12 leads to the entry whose
    // format decides the buffer's class.
    for (uint32_t n : {a, b, c}) wr32(n + 8, n + 0x1000);
    wr32(entries + 4, 2u << 2);            // heap
    wr32(entries + 24 + 4, 1 | (2u << 2)); // the hardware's format
    wr32(entries + 48 + 4, 3u << 2);       // three channels
    list_append(kSource + 64, a);
    list_append(kSource + 72, b);
    list_append(kSource + 72, c);
    FakeFn entry(0x0013740F, 8), free_block(0x001371E1, 8);
    entry.body([&](const FakeCall& call) { g_eax = entries + 24 * call.arg(0); });
    GuestCall(0x0013747F).ecx(kSource).pops(0).result(Result::None).run();
    std::vector<std::vector<uint32_t>> freed;
    for (const FakeCall& f : free_block.calls) freed.push_back(f.args);
    // The finished list goes first, then the pending one. A buffer is freed before its node, since
    // the node holds its address. The classes match those the prefetch walk allocates with.
    const std::vector<std::vector<uint32_t>> expected = {
        {0x40000011, a + 0x1000}, {0x4000000B, a}, {0x11, b + 0x1000}, {0x4000000B, b},
        {0x11, c + 0x1000},       {0x4000000B, c}};
    EXPECT_EQ(freed, expected);
    EXPECT_EQ(rd32(kSource + 72), kSource + 72);
    for (const FakeCall& e : entry.calls) EXPECT_EQ(e.arg(1), 0u);
}

}  // namespace
