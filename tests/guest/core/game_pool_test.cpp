// The game memory pool: the edge cases of its allocators, reset and rewind,
// its creation's calls, and the runtime's replacements routing callers to the
// bodies.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Plants pool records straight into guest memory, runs the guest's allocators on them and checks
// the returned address and the changed fields. The main and the contiguous pool share one record
// layout: blocks are cut from the bottom upwards and from the top downwards, and the free count
// covers the gap between. A locked main pool sends bottom requests to a sub-arena, described by a
// next address and a pointer to a counter of bytes left. The last test runs the pool's creation
// against fakes instead of a planted main pool.
const uint32_t kMain = 0x6B1CE0, kNext = 0x6B1D00, kCounter = 0x6B1D04, kCont = 0x6B1D08;
const uint32_t kTop = 0x00, kFree = 0x04, kTopUsed = 0x08, kLocked = 0x0C, kBottom = 0x10, kSize = 0x14,
               kEnd = 0x18, kBase = 0x1C;
const uint32_t kBase0 = 0x02100000;  // pools planted at a known place

// A snapshot to show that a refused request changed nothing. Size, end and base are left out, so
// equal snapshots say nothing about them.
struct Pool {
    uint32_t top, free, top_used, locked, bottom;
};

Pool read(uint32_t pool) {
    return {rd32(pool + kTop), rd32(pool + kFree), rd32(pool + kTopUsed), rd8(pool + kLocked), rd32(pool + kBottom)};
}

bool operator==(const Pool& a, const Pool& b) {
    return a.top == b.top && a.free == b.free && a.top_used == b.top_used && a.locked == b.locked &&
           a.bottom == b.bottom;
}

// A pool of `size` bytes at kBase0 + offset, reset: bottom = base + 16.
void plant(uint32_t pool, uint32_t base, uint32_t size) {
    // The words follow the field offsets from kTop to kBase. For 0x10000 bytes, free is 0xFFF0,
    // which equals top less bottom; the first 16 bytes are not counted as free.
    ImagePlanter()
        .words(pool, {base + size, size - 16, 0, 0, base + 16, size, base + size, base});
}

class GamePool : public GuestCodeTest {
protected:
    // The runtime's replacements serve a spent pool from spill memory; these
    // tests look at the bodies' own answers.
    void SetUp() override {
        GuestCodeTest::SetUp();
        mk_setenv("MK_POOL_NOSPILL", "1");
        mk_env_reset_for_tests();
    }
    void TearDown() override {
        mk_setenv("MK_POOL_NOSPILL", nullptr);
        mk_env_reset_for_tests();
        GuestCodeTest::TearDown();
    }
    // These routines leave their arguments to the caller, hence pops(0). The whole result stays in
    // last for tests that also check ecx.
    uint32_t call(uint32_t address, std::initializer_list<uint32_t> args, Result result = Result::Eax) {
        last = GuestCall(address).args(args).pops(0).result(result).run();
        return last.eax;
    }
    GuestCallResult last;
};

TEST_F(GamePool, BottomAllocationEdges) {
    // A request fits when its size, rounded up to 16, leaves at least 16 bytes free. Size 0x41
    // becomes 0x50 and needs 0x60; size 0 needs 16 and gets the bottom address without moving it.
    struct Case {
        const char* name;
        uint32_t free, size;
        bool fits;
    } cases[] = {
        {"0 bytes with 16 free", 16, 0, true},
        {"n + 15 free", 0x40 + 15, 0x40, false},
        {"n + 16 free", 0x40 + 16, 0x40, true},
        {"size rounded up to 16", 0x50 + 16, 0x41, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant(kMain, kBase0, 0x10000);
        // Only the free count shrinks, while top and bottom stay far apart, so a refusal shows
        // that the count decides.
        wr32(kMain + kFree, c.free);
        Pool before = read(kMain);
        uint32_t got = call(0x000E6B50, {c.size}, Result::Regs);
        uint32_t n = (c.size + 15) & ~15u;
        EXPECT_EQ(last.ecx, n);  // the rounded size is left in ecx
        if (c.fits) {
            EXPECT_EQ(got, before.bottom);
            EXPECT_EQ(rd32(kMain + kBottom), before.bottom + n);
            EXPECT_EQ(rd32(kMain + kFree), c.free - n);
        } else {
            EXPECT_EQ(got, 0u);
            EXPECT_TRUE(read(kMain) == before);
        }
    }
}

TEST_F(GamePool, LockedPoolServesOnlyTheSubArena) {
    plant(kMain, kBase0, 0x10000);
    wr8(kMain + kLocked, 1);
    Pool before = read(kMain);
    EXPECT_EQ(call(0x000E6B50, {0x20}, Result::Regs), 0u);  // no sub-arena
    EXPECT_EQ(call(0x000E6BD0, {0x20, 64}), 0u);
    EXPECT_TRUE(read(kMain) == before);
    EXPECT_NE(call(0x000E6CE0, {0x20}), 0u);  // the top end ignores the lock

    uint32_t counter = heap(4), arena = 0x02300000;
    wr32(counter, 0x100);
    // Hands the arena to the pool. Each block then moves kNext up and lowers the caller's own
    // counter in place: 0x100 - 0x20 = 0xE0.
    GuestCall(0x000E6CC0).args({arena, counter}).pops(0).result(Result::Regs).run();
    EXPECT_EQ(call(0x000E6B50, {0x20}, Result::Regs), arena);
    EXPECT_EQ(rd32(kNext), arena + 0x20);
    EXPECT_EQ(rd32(counter), 0x100u - 0x20);
    // The arena keeps the same 16-byte margin: 0x2F bytes left are one too few for a block of
    // 0x20.
    wr32(counter, 0x20 + 15);
    EXPECT_EQ(call(0x000E6B50, {0x20}, Result::Regs), 0u);
}

TEST_F(GamePool, PageAlignmentSixteenBytesPastAPage) {
    // The bottom needs 0x1000 - 0x10 = 4080 bytes of padding to reach the page. Padding, block and
    // margin add up to 4080 + 4096 + 16 = 8192 bytes, and one less is refused.
    struct Case {
        uint32_t free;
        bool fits;
    } cases[] = {{4080 + 0x1000 + 16, true}, {4080 + 0x1000 + 15, false}};  // n: 0x100 rounded to 4096
    for (const Case& c : cases) {
        plant(kMain, kBase0, 0x10000);  // bottom = base + 16: 16 bytes past a page
        wr32(kMain + kFree, c.free);
        uint32_t got = call(0x000E6BD0, {0x100, 4096});
        EXPECT_EQ(got, c.fits ? kBase0 + 0x1000 : 0u);
        if (c.fits) { EXPECT_EQ(rd32(kMain + kFree), c.free - 4080 - 0x1000); }
    }
}

TEST_F(GamePool, AlignmentZeroIsOne) {
    plant(kMain, kBase0, 0x10000);
    plant(kCont, 0x02200000, 0x10000);
    EXPECT_EQ(call(0x000E6BD0, {0x21, 0}), kBase0 + 16);
    EXPECT_NE(call(0x000E6D30, {0x21, 0}), 0u);
    EXPECT_EQ(call(0x000E6F10, {0x21, 0}), 0x02200000u + 16);
    EXPECT_NE(call(0x000E6F90, {0x21, 0}), 0u);
    // Signed extremes of the contiguous pool's rounding do not trap.
    EXPECT_EQ(call(0x000E6F10, {0x80000000u, 0xFFFFFFFFu}), 0u);
}

TEST_F(GamePool, ContiguousTopEndRefusesWhatDoesNotFit) {
    plant(kCont, 0x02200000, 0x1000);
    Pool before = read(kCont);
    EXPECT_EQ(call(0x000E6F90, {0x2000, 16}), 0u);
    EXPECT_TRUE(read(kCont) == before);
    EXPECT_EQ(call(0x000E6F90, {0x100, 16}), 0x02200000u + 0x1000 - 0x100);
}

// With the bottom at base + 16, alignment 64 takes 48 bytes of padding, and size 0x30 is rounded
// to 0x40. The length word, 48 + 64 = 112, lies behind the block in 16 bytes of its own, so the
// next bottom is base + 0x90.
TEST_F(GamePool, ContiguousBottomBlocksCarryTheirLength) {
    plant(kCont, 0x02200000, 0x1000);
    uint32_t a = call(0x000E6F10, {0x30, 64});
    EXPECT_EQ(a, 0x02200000u + 64);
    EXPECT_EQ(rd32(a + 0x40), 48u + 0x40);  // pad + n
    EXPECT_EQ(rd32(kCont + kBottom), a + 0x40 + 16);
    wr8(kCont + kLocked, 1);
    EXPECT_EQ(call(0x000E6F10, {0x30, 64}), 0u);
}

TEST_F(GamePool, ResetKeepsTopEndBlocksAndRewindGivesBackWholeUnits) {
    FakeFn protect(0x000F8A33, 12);
    FakeFn print(0x000E3CA0, 0);
    plant(kMain, kBase0, 0x10000);
    plant(kCont, 0x02200000, 0x1000);
    uint32_t top_block = call(0x000E6CE0, {0x100});
    call(0x000E6B50, {0x200}, Result::Regs);
    EXPECT_EQ(call(0x000E6AE0, {}), 1u);
    EXPECT_EQ(rd32(kMain + kTop), top_block);
    // The reset takes back the 0x200 bytes from the bottom end, but free stops at the top block
    // that is still in use.
    EXPECT_EQ(rd32(kMain + kFree), top_block - kBase0 - 16);
    EXPECT_EQ(rd32(kMain + kBottom), kBase0 + 16);
    ASSERT_EQ(protect.calls.size(), 1u);
    EXPECT_EQ(protect.calls[0].arg(0), kBase0);
    EXPECT_EQ(protect.calls[0].arg(1), 0x10000u);
    EXPECT_EQ(protect.calls[0].arg(2), 4u);

    uint32_t bottom = rd32(kMain + kBottom);
    EXPECT_EQ(call(0x000E6C90, {bottom}), 0u);
    call(0x000E6B50, {0x40}, Result::Regs);
    // The bottom is now 0x40 above the saved one, so rewinding to 8 bytes past that spans 0x38
    // bytes, of which whole units of 16 are given back.
    EXPECT_EQ(call(0x000E6C90, {bottom + 8}), 0x30u);  // 0x38 rounded down
}

TEST_F(GamePool, ForwardersRouteCallersToTheBodies) {
    plant(kMain, kBase0, 0x10000);
    // The argument is pushed by hand because this call goes through the host function, not
    // GuestCall; the caller must also take it off again.
    vavodo_push32(0x40);
    vavodo_call(sub_000E6B50, 0x00012345);  // the replacement runs the body
    g_esp += 4;
    EXPECT_EQ(g_eax, kBase0 + 16);
    EXPECT_EQ(g_ecx, 0x40u);
}

TEST_F(GamePool, CreationCallsInOrderWithTheTextsByAddress) {
    std::vector<uint32_t> order;
    FakeFn status(0x000F959A, 4);
    status.body([&](const FakeCall& c) {
        order.push_back(0x000F959A);
        // 64 MB in one field and 48 MB in the next make the first printed figure their difference,
        // 16 MB in KB.
        wr32(c.arg(0) + 8, 64u << 20);
        wr32(c.arg(0) + 12, 48u << 20);
    });
    FakeFn print(0x000E3CA0, 0);
    print.args(2).body([&](const FakeCall&) { order.push_back(0x000E3CA0); });
    FakeFn alloc(0x000F89F0, 16);
    // An address 8 past a multiple of 16 makes the rounding visible: the end stays 0x04000008, the
    // top drops to 0x04000000, and the 8 bytes between count as used at the top.
    alloc.returns_eax(0x02000008).body([&](const FakeCall&) { order.push_back(0x000F89F0); });
    FakeFn protect(0x000F8A33, 12);
    wr32(kCont + kBase, heap(16));  // made before: the reset clears its first block too
    call(0x000E6E00, {}, Result::None);

    ASSERT_EQ(alloc.calls.size(), 1u);
    EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x2000000, 0xFFFFFFFF, 0, 4}));
    std::vector<uint32_t> texts;
    for (const FakeCall& c : print.calls) texts.push_back(c.arg(0));
    EXPECT_EQ(texts, (std::vector<uint32_t>{0x17C634, 0x17C624, 0x17C608, 0x17C59C, 0x17C59C, 0x17C5B4}));
    EXPECT_EQ(print.calls[0].arg(1), (16u << 20) / 1024);
    EXPECT_EQ(print.calls[1].arg(1), 32768u);
    EXPECT_EQ(print.calls[2].arg(1), 64u * 1024);
    EXPECT_EQ(order[0], 0x000F959Au);
    // Index 4 means that the three size reports are printed before the memory is requested.
    EXPECT_EQ(order[4], 0x000F89F0u);
    EXPECT_EQ(rd32(kMain + kBase), 0x02000008u);
    EXPECT_EQ(rd32(kMain + kTopUsed), 8u);
    EXPECT_EQ(rd32(kMain + kTop), (0x02000008u + 0x2000000) & ~15u);
    EXPECT_EQ(rd32(kMain + kEnd), 0x02000008u + 0x2000000);
    EXPECT_EQ(rd32(kMain + kSize), 0x2000000u);
    // Creation leaves the pool locked, and the zero counter pointer means no sub-arena is set.
    EXPECT_EQ(rd8(kMain + kLocked), 1u);
    EXPECT_EQ(print.calls.back().arg(1), rd32(kMain + kFree));
    EXPECT_EQ(rd32(kCounter), 0u);
}

}  // namespace
