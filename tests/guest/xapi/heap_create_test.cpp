// Creating a process heap: the byte layout of a fresh heap, the sizes and
// parameters, the image's global flag word, the caller's lock and memory,
// the kernel's failures, and the guarded copy's filter and continuation.
#include <gtest/gtest.h>

#include <vector>

#include "heap_validator.h"
#include "runtime/vavodo.h"
#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kCreate = 0x000FC8AE;
const uint32_t kAllocateSlot = 0x0017001C, kFreeSlot = 0x00170020, kQuerySlot = 0x00170024;

class HeapCreation : public XapiTest {
protected:
    // The base fixture is set up first, then the image words are planted. FreshHeapLayout reads
    // the four sizes back from the header. The global flag word starts at zero so that no extra
    // flags reach a heap unless a test plants them, as GlobalFlagWord does.
    void SetUp() override {
        XapiTest::SetUp();
        // Odd defaults, so that a folded constant fails.
        ImagePlanter().u32(0x001D80D8, 0x00123000).u32(0x001D80DC, 0x00005000).u32(0x001D80E0, 0x00031230)
            .u32(0x001D80E4, 0x00002340).u32(0x008D91D4, 0);
    }
    // Runs the guest routine with its six arguments; the callee pops them, hence 24 bytes. The
    // result is the heap's address, or 0 on failure.
    static uint32_t create(uint32_t flags, uint32_t base, uint32_t reserve, uint32_t commit, uint32_t lock,
                           uint32_t parameters) {
        return GuestCall(kCreate)
            .args({flags, base, reserve, commit, lock, parameters})
            .pops(24)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // The record always has 48 bytes of memory, whatever length is written into its first word. A
    // length of 47 therefore tests the length check and not a short buffer.
    uint32_t parameters(uint32_t length) {
        const uint32_t p = heap(48);
        wr32(p, length);
        return p;
    }
};

TEST_F(HeapCreation, FreshHeapLayout) {
    const uint32_t h = create(0, 0, 0, 0, 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(h & 4095, 0u);
    // Sizes in block headers count 16-byte granules. The fixed part is 0x610 bytes and the lock
    // 28, so 0x62C rounds up to 0x630.
    EXPECT_EQ(rd16(h), 0x630u / 16) << "header area with the owned lock";
    EXPECT_EQ(rd8(h + 5), 1);
    EXPECT_EQ(rd32(h + 0x10), 0xEEFFEEFFu);
    EXPECT_EQ(rd32(h + 0x14), 0u);
    EXPECT_EQ(rd32(h + 0x18), 0u);
    EXPECT_EQ(rd32(h + 0x1C), 0xFF00u);
    EXPECT_EQ(rd32(h + 0x20), 0x00123000u);
    EXPECT_EQ(rd32(h + 0x24), 0x00005000u);
    // The last two planted words are stored in granules and in swapped order: 0x2340 becomes 0x234
    // here, and 0x31230 becomes 0x3123 in the next field.
    EXPECT_EQ(rd32(h + 0x28), 0x00002340u / 16);
    EXPECT_EQ(rd32(h + 0x2C), 0x00031230u / 16);
    EXPECT_EQ(rd32(h + 0x34), 0x7FFDEFFFu);
    EXPECT_EQ(rd16(h + 0x3A), 0x610u);
    EXPECT_EQ(rd32(h + 0x50), 31u);
    EXPECT_EQ(rd32(h + 0x54), 0xFFFFFFF0u);
    EXPECT_EQ(rd16(h + 0x170), 0xFFFFu);
    EXPECT_EQ(rd32(h + 0x580), h + 0x610) << "the owned lock behind the range records";
    EXPECT_EQ(rd32(h + 0x584), 0u);
    // Both links point back at the head itself, which is how an empty list looks.
    EXPECT_EQ(rd32(h + 0x58), h + 0x58);
    EXPECT_EQ(rd32(h + 0x5C), h + 0x58);
    // The 128 heads of 8 bytes fill 0x180 up to 0x580, where the lock pointer follows. A head that
    // does not point at itself must reach one block whose forward link leads straight back.
    for (uint32_t n = 0; n < 128; n++) {
        const uint32_t head = h + 0x180 + 8 * n;
        if (rd32(head) != head) {
            EXPECT_EQ(rd32(rd32(head)), head) << "list " << n << " holds one block";
        }
    }
    // The spare records must be chained in address order, 16 bytes apart, with a zero link at the
    // end. Seven of them from 0x5A0 end at 0x610, exactly where the owned lock begins.
    uint32_t spares = 0, at = h + 0x5A0;
    for (uint32_t r = rd32(h + 0x4C); r != 0; r = rd32(r), at += 16, spares++) EXPECT_EQ(r, at);
    EXPECT_EQ(spares, 7u) << "8 records, the first holding the uncommitted range";
    EXPECT_EQ(rd32(rd32(h + 0x60) + 0x38), h + 0x590);
    const uint32_t seg = rd32(h + 0x60);
    EXPECT_EQ(seg, h + 0x630);
    EXPECT_EQ(rd32(seg + 0x10), 0xFFEEFFEEu);
    EXPECT_EQ(rd16(seg + 2), 0x630u / 16);
    EXPECT_EQ(rd32(seg + 0x24), 0x40u) << "a 0x40000-byte reservation";
    EXPECT_EQ(rd32(seg + 0x30), 0x3Fu) << "4096 bytes committed";
    const uint32_t first = rd32(seg + 0x28);
    EXPECT_EQ(rd8(first + 5), 0x10);
    // The first free block runs to the end of the single committed page, so its size is the
    // distance from the block to h + 0x1000.
    EXPECT_EQ(rd16(first), (h + 0x1000 - first) / 16);
    EXPECT_EQ(validate_heap(h), "");
}

TEST_F(HeapCreation, SizesAndParameters) {
    // Worked sizes: a commit of 0x12345 rounds up to 0x13 pages, and with no reserve given the
    // reservation becomes 0x20 pages, the next 64 KB multiple. A given reserve of 0x12345 rounds
    // to whole pages only, 0x13. The threshold 0x1001 rounds up to 0x101 granules, while 0xFF001
    // exceeds the 0xFF00-granule limit and falls back to it.
    struct Case {
        const char* name;
        uint32_t reserve, commit, length, big;
        uint32_t pages, committed_pages, big_granules;
    } cases[] = {
        {"commit only", 0, 0x12345, 0, 0, 0x20, 0x13, 0xFF00},
        {"reserve only", 0x12345, 0, 0, 0, 0x13, 1, 0xFF00},
        {"both", 0x30000, 0x2001, 0, 0, 0x30, 3, 0xFF00},
        {"a record of 48", 0, 0, 48, 0x1001, 0x40, 1, 0x101},
        {"a record of 47", 0, 0, 47, 0x1001, 0x40, 1, 0xFF00},
        {"a threshold too large", 0, 0, 48, 0xFF001, 0x40, 1, 0xFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t p = 0;
        if (c.length) {
            p = parameters(c.length);
            wr32(p + 4, 0x7000);
            wr32(p + 0x18, c.big);
        }
        const uint32_t h = create(2, 0, c.reserve, c.commit, 0, p);
        ASSERT_NE(h, 0u);
        const uint32_t seg = rd32(h + 0x60);
        EXPECT_EQ(rd32(seg + 0x24), c.pages);
        // The segment stores total and uncommitted pages, so the committed count is their
        // difference.
        EXPECT_EQ(rd32(seg + 0x24) - rd32(seg + 0x30), c.committed_pages);
        EXPECT_EQ(rd32(h + 0x1C), c.big_granules);
        // A record of the wrong length is ignored as a whole: the planted default stays even
        // though 0x7000 was written.
        EXPECT_EQ(rd32(h + 0x20), c.length == 48 ? 0x7000u : 0x00123000u);
        EXPECT_EQ(rd32(h + 0x14), 2u);
        EXPECT_EQ(rd32(h + 0x18), 0u) << "0x2 is not forced";
        EXPECT_EQ(validate_heap(h), "");
    }
}

TEST_F(HeapCreation, GlobalFlagWord) {
    ImagePlanter().u32(0x008D91D4, 0x00200800);
    const uint32_t h = create(0x5, 0, 0, 0, 0, 0);
    ASSERT_NE(h, 0u);
    // The planted word adds 0x80 to the heap's flags but not to the forced flags in the next
    // field, which keep the caller's 0x5.
    EXPECT_EQ(rd32(h + 0x14), 0x85u);
    EXPECT_EQ(rd32(h + 0x18), 0x5u);
    EXPECT_EQ(rd32(h + 0x17C), h + 0x610) << "tag array behind the range records";
    // The tag array takes 1548 bytes, so the fixed part ends at 0x610 + 1548 = 3100. Rounded to
    // granules, the header area is 3104 bytes, or 3136 once the 28-byte lock is added behind the
    // array.
    EXPECT_EQ(rd16(h + 0x3A), 0x610u + 1548);
    EXPECT_EQ(rd32(h + 0x580), 0u) << "no lock for a heap without serialisation";
    EXPECT_EQ(rd16(h) * 16u, (0x610u + 1548 + 15) & ~15u);
    EXPECT_EQ(validate_heap(h), "");

    const uint32_t locked = create(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(rd32(locked + 0x580), locked + 0x610 + 1548);
    EXPECT_EQ(rd16(locked) * 16u, (0x610u + 1548 + 28 + 15) & ~15u);
}

TEST_F(HeapCreation, GivenLock) {
    const uint32_t lock = heap(28);
    const uint32_t h = create(0, 0, 0, 0, lock, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(rd32(h + 0x580), lock);
    EXPECT_EQ(rd32(h + 0x14), 0x80000000u);
    // The header area shrinks to 0x610 because no lock is placed inside the heap.
    EXPECT_EQ(rd16(h), 0x610u / 16);
    EXPECT_EQ(create(1, 0, 0, 0, lock, 0), 0u) << "a lock with no serialisation";
}

TEST_F(HeapCreation, CallerMemoryWithACommitRoutine) {
    struct Case {
        const char* name;
        uint32_t flags, initial_commit, initial_reserve;
        bool made;
    } cases[] = {{"good", 0, 0x2000, 0x8000, true},     {"no commit", 0, 0, 0x8000, false},
                 {"no reserve", 0, 0x2000, 0, false},   {"commit above reserve", 0, 0x9000, 0x8000, false},
                 {"growable", 2, 0x2000, 0x8000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t base = heap(0x8000, 4096), p = parameters(48);
        wr32(base + 0x100, 0x5A5A5A5A);
        wr32(p + 0x1C, c.initial_commit);
        wr32(p + 0x20, c.initial_reserve);
        wr32(p + 0x24, 0x00011F00);
        // The reserve and commit arguments stay 0, so the sizes must come from the record at 0x1C
        // and 0x20.
        const uint32_t h = create(c.flags, base, 0, 0, 0, p);
        EXPECT_EQ(h, c.made ? base : 0u);
        if (!c.made) continue;
        EXPECT_EQ(rd32(h + 0x584), 0x00011F00u);
        const uint32_t seg = rd32(h + 0x60);
        EXPECT_EQ(rd32(seg + 0x14), 1u);
        // Of the 0x8000 bytes, 8 pages, the initial commit of 0x2000 covers 2 and leaves 6.
        EXPECT_EQ(rd32(seg + 0x30), 6u);
        EXPECT_EQ(validate_heap(h), "");
    }
    EXPECT_EQ(create(0, 0, 0, 0, 0, [&] {
                  const uint32_t p = parameters(48);
                  wr32(p + 0x24, 0x00011F00);
                  return p;
              }()),
              0u)
        << "a commit routine needs the caller's memory";
}

TEST_F(HeapCreation, CallerMemoryQueried) {
    // When a reserved region follows the committed one, the two are joined: 0x3000 + 0x5000 gives
    // 8 pages, 5 of them uncommitted. A free region behind adds nothing, so the heap has just its
    // 3 committed pages.
    struct Case {
        const char* name;
        uint32_t status, base_delta, state, size;
        uint32_t behind_state, behind_size;
        bool made;
        uint32_t pages, uncommitted;
    } cases[] = {
        {"committed, reserved behind", 0, 0, 0x1000, 0x3000, 0x2000, 0x5000, true, 8, 5},
        {"committed, free behind", 0, 0, 0x1000, 0x3000, 0x10000, 0x5000, true, 3, 0},
        {"reserved", 0, 0, 0x2000, 0x3000, 0, 0, true, 0x40, 0x3F},
        {"failed query", 0xC0000005, 0, 0x1000, 0x3000, 0, 0, false, 0, 0},
        {"another base", 0, 0x1000, 0x1000, 0x3000, 0, 0, false, 0, 0},
        {"free", 0, 0, 0x10000, 0x3000, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t base = heap(0x8000, 4096);
        SlotFake query(kQuerySlot, 8);
        query.body([&](const FakeCall& call) {
            const uint32_t record = call.arg(1);
            // The query is told apart by address: one at base describes the caller's region, any
            // other the region behind it, and that one always succeeds. A nonzero base_delta
            // reports a region starting below base, which creation must refuse.
            const bool first = call.arg(0) == base;
            wr32(record + 0x00, first ? base - c.base_delta : call.arg(0));
            wr32(record + 0x0C, first ? c.size : c.behind_size);
            wr32(record + 0x10, first ? c.state : c.behind_state);
            g_eax = first ? c.status : 0;
        });
        const uint32_t h = create(0, base, 0, 0, 0, 0);
        EXPECT_EQ(h, c.made ? base : 0u);
        if (!c.made) continue;
        const uint32_t seg = rd32(h + 0x60);
        EXPECT_EQ(rd32(seg + 0x24), c.pages);
        EXPECT_EQ(rd32(seg + 0x30), c.uncommitted);
        EXPECT_EQ(validate_heap(h), "");
    }
}

TEST_F(HeapCreation, FailedFirstCommitReleasesTheReservation) {
    const uint32_t space = heap(0x40000, 4096);
    SlotFake allocate(kAllocateSlot, 20);
    allocate.body([&](const FakeCall& call) {
        // The fourth argument is the allocation type. Reserving (0x2000) succeeds and hands out
        // space; any other type fails with the no-memory status.
        if (call.arg(3) == 0x2000) {
            wr32(call.arg(0), space);
            g_eax = 0;
        } else {
            g_eax = 0xC0000017u;
        }
    });
    SlotFake release(kFreeSlot, 12);
    release.returns_eax(0).body([&](const FakeCall& call) {
        EXPECT_EQ(rd32(call.arg(0)), space);
        // The release must name the whole 0x40000-byte default reservation, not just the page
        // whose commit failed.
        EXPECT_EQ(rd32(call.arg(1)), 0x40000u);
        EXPECT_EQ(call.arg(2), 0x8000u);
    });
    EXPECT_EQ(create(0, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(release.calls.size(), 1u);

    // A refused reservation: nothing to release.
    allocate.body([](const FakeCall&) { g_eax = 0xC0000017u; });
    // The fake's call list keeps growing across both creations, so a count still at 1 shows that
    // this one released nothing.
    EXPECT_EQ(create(0, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(release.calls.size(), 1u);
}

// Builds the creation routine's stack frame by hand, then calls the exception filter and the
// continuation directly, without raising a real fault.
TEST_F(HeapCreation, GuardedCopyFilterAndContinuation) {
    reset_registers();
    wr32(g_fs_base, 0xFFFFFFFF);
    g_ebx = 0xB1;
    g_esi = 0x51;
    g_edi = 0xD1;
    g_ebp = g_seh_ebp = 0xEB0;
    for (uint32_t i = 0; i < 6; i++) vavodo_push32(0xA0 + i);
    vavodo_push32(0x00054321);
    // Here the stack pointer is at the return address, with the six arguments above it. The final
    // stack check is measured from this point.
    const uint32_t entry = g_esp;
    vavodo_push32(0x68);
    vavodo_push32(0x00184EF8);
    ASSERT_TRUE(vavodo_call_guest(0x00100F04, 0x000FC8AF));
    // Level 0 marks the frame as inside its first guarded block.
    wr32(g_ebp - 4, 0);
    // Spoils the registers, and the next line moves the stack pointer, so the final checks pass
    // only if the continuation restores them from the frame.
    g_ebx = g_esi = g_edi = 0x99;
    g_esp -= 0x40;
    // The exception pointers the dispatch leaves at ebp - 0x14.
    const uint32_t record = heap(80), pointers = heap(8);
    wr32(record, 0xC0000005);
    wr32(pointers, record);
    wr32(g_ebp - 0x14, pointers);
    vavodo_fn filter = vavodo_lookup(0x000FC8EF), continuation = vavodo_lookup(0x000FC8FD);
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(continuation, nullptr);
    // The filter is called as a plain function, so it needs a return address on the stack.
    vavodo_push32(0x00054000);
    filter();
    // A result of 1 tells structured exception handling to run the handler. The filter also saves
    // the exception code in the frame at ebp - 0x50.
    EXPECT_EQ(g_eax, 1u);
    EXPECT_EQ(rd32(g_ebp - 0x50), 0xC0000005u);
    SlotFake allocate(kAllocateSlot, 20);
    continuation();
    EXPECT_TRUE(allocate.calls.empty()) << "nothing is reserved after a failed copy";
    EXPECT_EQ(g_eax, 0u);
    // The continuation returns from the whole routine: 4 bytes of return address and 24 of
    // arguments are gone.
    EXPECT_EQ(g_esp, entry + 4 + 24);
    EXPECT_EQ(g_ebx, 0xB1u);
    EXPECT_EQ(g_esi, 0x51u);
    EXPECT_EQ(g_edi, 0xD1u);
    EXPECT_EQ(g_ebp, 0xEB0u);
    // The frame's handler registration is unlinked again, leaving the end-of-chain mark written at
    // the start.
    EXPECT_EQ(rd32(g_fs_base), 0xFFFFFFFFu);
}

}  // namespace
