// The runtime's replacements around the game pool: the larger pool at its
// creation and initialisation, spill memory when the pool is spent or a
// crowded co-op game nears its floor, per-level reuse, release on screen
// changes, and disjoint blocks for two threads asking at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mods/coop/coop_state.h"
#include "mods/menus/front_end.h"
#include "runtime/clock.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/pool_overrides.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Tests here write a pool record straight into guest memory, call a guest allocator by its address
// or a runtime spill function directly, then compare the returned address, the record's words and
// the log captured from stderr. Settings, the spill block and the co-op state are globals, so the
// fixture clears them around a test to keep one case from reaching the next. A setting must be
// made before the call it should affect. Planting a pool with 0 bytes left is the usual way to
// push a request into spill memory.
const uint32_t kMain = 0x6B1CE0, kScreen = 0x4AD050;
const uint32_t kContiguousBase = 0x6B1D24;  // the contiguous pool's base word
const uint32_t kBase0 = 0x02100000;
const char* const kSettings[] = {"MK_POOL_MB",      "MK_POOL_NOSPILL", "MK_POOL_SPILLLOW", "MK_POOL_SPILLMB",
                                 "MK_POOL_SPILLKEEP", "MK_POOL_NOFLOOR", "MK_POOL_FLOORKB", "MK_POOLTRACE",
                                 "MK_POOL_TESTDRAIN", "MK_COOP",          "MK_COOP_PLAYERS"};

// The search resumes one character after a match, not after its end, so overlapping matches would
// count separately.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The physical allocation's body: records the size it was asked for.
uint32_t s_asked;
// Stands in for a guest routine that removes its own arguments: the stack pointer moves past the
// return address (4) and four arguments (16), which must agree with the pops(16) of the calls
// below.
void physical_alloc_body() {
    s_asked = vavodo_arg(0);
    g_eax = 0x02000008;
    g_esp += 4 + 16;
}

class PoolOverrides : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        clear_settings();
        pool_overrides_reset_for_tests();
        g_contig_high_used.store(0);
    }
    // A spill block inside the window came from the contiguous allocator and is freed while
    // pool_spill_base and pool_spill_high still describe it, before the reset. A block above the
    // window is not handed to that free.
    void TearDown() override {
        if (pool_spill_base && !pool_spill_high) xbox_ContiguousFree(pool_spill_base);
        pool_overrides_reset_for_tests();
        g_contig_high_used.store(0);
        clear_settings();
        mk_coop_menu_on = 0;
        coop_reset_for_tests();
        GuestCodeTest::TearDown();
    }
    static void clear_settings() {
        for (const char* name : kSettings) mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        coop_caches_reset_for_tests();
    }
    // Parsed settings are cached in two places, so both caches are dropped after the change;
    // without that a value read earlier could stay in force. A null value leaves the name unset.
    static void setting(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        coop_caches_reset_for_tests();
    }
    // The main pool at kBase0 with `left` bytes left.
    static void plant_pool(uint32_t size, uint32_t left) {
        // The record is laid out as if the used bytes had been taken from the bottom: free bytes
        // at +4, lock at +0x0C, next bottom address at +0x10, size at +0x14, end at +0x18. With
        // size 0x100000 and 300 KB (0x4B000) left, the next address is 0x02200000 - 0x4B000 =
        // 0x021B5000.
        ImagePlanter().words(kMain, {kBase0 + size, left, 0, 0, kBase0 + size - left, size, kBase0 + size, kBase0});
    }
    // Only 0x000E6B50 is run with Result::Regs; the other allocators use Result::Eax. No return
    // address is given, so log lines name GuestCall's own, 012345.
    static uint32_t alloc(uint32_t address, std::initializer_list<uint32_t> args) {
        return GuestCall(address).args(args).pops(0).result(address == 0x000E6B50 ? Result::Regs : Result::Eax).run().eax;
    }
    static bool in_spill(uint32_t a) { return a >= pool_spill_base && a < pool_spill_base + pool_spill_size; }
};

// The setting is held between 32 and 48 MB: 40 gives 0x2800000, 100 is cut to 0x3000000 and 20 is
// raised to 0x2000000. The allocation grows only for the return address 0x000E6E59, while the
// later initialisation takes its size from the setting, whoever made the allocation.
TEST_F(PoolOverrides, TheSizeSettingGrowsOnlyThePoolsCreation) {
    struct Case {
        const char* mb;
        uint32_t ra, asked, size_word;
    } cases[] = {
        {"40", 0x000E6E59, 0x2800000, 0x2800000},
        {"100", 0x000E6E59, 0x3000000, 0x3000000},
        {"20", 0x000E6E59, 0x2000000, 0x2000000},
        {"40", 0x000E6E5E, 0x2000000, 0x2800000},  // another caller keeps its size
    };
    g_physical_alloc_body_for_tests = physical_alloc_body;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mb) + " MB");
        pool_overrides_reset_for_tests();
        g_physical_alloc_body_for_tests = physical_alloc_body;
        setting("MK_POOL_MB", c.mb);
        testing::internal::CaptureStderr();
        const uint32_t got =
            GuestCall(0x000F89F0).args({0x2000000, 0xFFFFFFFF, 0, 4}).ra(c.ra).pops(16).result(Result::Eax).run().eax;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, 0x02000008u);
        EXPECT_EQ(s_asked, c.asked);
        // The log line belongs to a grown request, so it is absent both when the size comes out at
        // the usual 32 MB and when another caller asks.
        EXPECT_EQ(count_of(log, "[POOL] got 02000008"), c.asked == 0x2000000 ? 0u : 1u);

        FakeFn protect(0x000F8A33, 12);
        FakeFn print(0x000E3CA0, 0);
        // The record starts with the old 32 MB size, so a larger size word afterwards can only
        // come from the initialisation.
        plant_pool(0x2000000, 0x2000000 - 16);
        wr32(kContiguousBase, heap(16));  // the reset clears its first block too
        GuestCall(0x000E6AE0).pops(0).result(Result::Eax).run();
        EXPECT_EQ(rd32(kMain + 0x14), c.size_word);
        EXPECT_EQ(rd32(kMain + 0x18), kBase0 + c.size_word);
        EXPECT_EQ(rd32(kMain + 0x08), (kBase0 + c.size_word) & 0xF);
    }
}

// The limit is inclusive: 0x100000 bytes are served and 0x100001 refused, through the guest
// allocator and directly. A request for 0 bytes is refused too.
TEST_F(PoolOverrides, SpillMemoryServesASpentPoolUpToOneMegabyte) {
    plant_pool(0x10000, 0);
    EXPECT_EQ(alloc(0x000E6B50, {0x100001}), 0u);
    EXPECT_EQ(pool_spill(0x100001, 16, 0), 0u);
    EXPECT_EQ(pool_spill(0, 16, 0), 0u);
    const uint32_t a = alloc(0x000E6B50, {0x100000});
    ASSERT_NE(a, 0u);
    EXPECT_TRUE(in_spill(a));
    // Spill memory is already held at this point, yet the setting still stops the next request
    // from using it.
    setting("MK_POOL_NOSPILL", "1");
    EXPECT_EQ(alloc(0x000E6B50, {0x40}), 0u);
}

TEST_F(PoolOverrides, SizesAndAlignmentsOfSpillBlocks) {
    plant_pool(0x10000, 0);
    const uint32_t a = alloc(0x000E6B50, {33});
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_EQ(pool_spill_used.load(), a - pool_spill_base + 48);  // whole 16-byte units
    // The marker is read back after the second allocation to show that taking a new block does not
    // write over the first.
    wr32(a, 0xDEADBEEF);
    const uint32_t b = alloc(0x000E6BD0, {33, 64, 0});
    EXPECT_EQ(b % 64, 0u);
    EXPECT_GE(b, a + 48);
    // The aligned entry counts the exact 33 bytes as used, unlike the plain one above, which
    // turned 33 into 48. The next block's own alignment makes up the difference.
    EXPECT_EQ(pool_spill_used.load(), b - pool_spill_base + 33);
    EXPECT_EQ(rd32(a), 0xDEADBEEFu);
    const uint32_t c = alloc(0x000E6CE0, {8, 256, 0});  // the top end always aligns to 16
    // b is a multiple of 64, so b + 33 rounds up to b + 48. The 256 asked for plays no part.
    EXPECT_EQ(c, (b + 33 + 15) & ~15u);
}

// With 300 KB left, taking 200 KB would leave 100 KB, under the 192 KB floor. That sends the
// request to spill only in a clone game with at least three players on screen 6; the other rows
// each break one of these conditions and are served by the pool.
TEST_F(PoolOverrides, ACrowdedCloneGameTakesSpillBeforeThePool) {
    struct Case {
        const char* coop;
        int players, menu;
        uint32_t screen;
        bool spill;
    } cases[] = {
        {"clone", 3, 0, 6, true},
        {"clone", 2, 0, 6, false},
        {"ally", 4, 0, 6, false},
        {nullptr, 3, 1, 6, true},  // co-op chosen in the menu counts as clone
        {"clone", 3, 0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.coop ? c.coop : "menu") << " " << c.players << " screen " << c.screen);
        pool_overrides_reset_for_tests();
        setting("MK_COOP", c.coop);
        setting("MK_POOL_FLOORKB", "192");
        setting("MK_COOP_PLAYERS", std::to_string(c.players).c_str());
        mk_coop_menu_on = c.menu;
        wr32(kScreen, c.screen);
        plant_pool(0x100000, 300 * 1024);
        const uint32_t a = alloc(0x000E6B50, {200 * 1024});
        ASSERT_NE(a, 0u);
        EXPECT_EQ(in_spill(a), c.spill);
        // The free count proves which source paid: it stays at 300 KB when spill served the block
        // and drops to 100 KB when the pool did.
        EXPECT_EQ(rd32(kMain + 4), c.spill ? 300u * 1024 : 100u * 1024);
    }
}

// A changed coop_level_n rewinds the spill memory at the next request, so the new level gets the
// address the old level's first block had. Blocks from the earlier level are thus handed out
// again.
TEST_F(PoolOverrides, EachLevelHandsOutFromTheStartAgain) {
    plant_pool(0x10000, 0);
    coop_level_n = 7;
    const uint32_t first = alloc(0x000E6B50, {0x100});
    EXPECT_EQ(alloc(0x000E6B50, {0x100}), first + 0x100);
    coop_level_n = 8;
    EXPECT_EQ(alloc(0x000E6B50, {0x100}), first);
}

TEST_F(PoolOverrides, WindowSpillMemorySpentLogsFiveLinesAndIsGivenBack) {
    // This keeps the block inside the window, where it can be freed; the next setting makes it 1
    // MB, so a single request of 0x100000 uses it up.
    setting("MK_POOL_SPILLLOW", "1");
    setting("MK_POOL_SPILLMB", "1");
    testing::internal::CaptureStderr();
    const uint32_t a = pool_spill(0x100000, 16, 0x12345);
    // Eight refusals follow but only five are logged, which keeps a spent spill from flooding the
    // log. The third argument is the caller's address shown in the line.
    for (int i = 0; i < 8; i++) EXPECT_EQ(pool_spill(16, 16, 0x12345), 0u);
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(a, 0u);
    EXPECT_EQ(pool_spill_high, 0u);
    EXPECT_EQ(pool_spill_size, 0x100000u);
    EXPECT_EQ(count_of(log, "[POOL] spill memory spent too (16 bytes asked from 012345)"), 5u);

    wr32(kScreen, 6);
    mk_pool_spill_release();  // play: kept
    EXPECT_EQ(pool_spill_base, a);
    wr32(kScreen, 4);
    testing::internal::CaptureStderr();
    mk_pool_spill_release();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "[POOL] spill memory given back (1 MB, 1024 KB of it used last)"), 1u);
    EXPECT_EQ(pool_spill_base, 0u);
    EXPECT_EQ(pool_spill_lv, -1);
    // A result of 0 shows that the release really returned the block to the allocator and did not
    // just forget its base.
    EXPECT_EQ(xbox_ContiguousFree(a), 0u) << "already given back";
}

TEST_F(PoolOverrides, SpillMemoryAboveTheWindowStaysReserved) {
    // The destructor unmaps the memory even when an ASSERT leaves the test early.
    struct HighMemory {
        HighMemory() { EXPECT_TRUE(xbox_HighMemoryForTests(1)); }
        ~HighMemory() { xbox_HighMemoryForTests(0); }
    } mapped;
    uint32_t high_size = 0;
    const uint32_t high = xbox_ContiguousHigh(&high_size);
    ASSERT_NE(high, 0u);
    // Spill memory starts behind the first 0x800000 bytes of the high memory, and the in-use
    // figure below includes that front part as well as the 0x1000 bytes taken.
    mk_high_front = 0x800000;
    const uint32_t a = pool_spill(0x1000, 16, 0);
    EXPECT_EQ(a, high + 0x800000);
    EXPECT_EQ(pool_spill_high, 1u);
    EXPECT_EQ(xbox_ContiguousHighInUse(), 0x800000u + 0x1000);
    for (uint32_t screen : {1u, 4u}) {
        wr32(kScreen, screen);
        mk_pool_spill_release();
        EXPECT_EQ(pool_spill_base, a);
        EXPECT_EQ(pool_spill_used.load(), 0u);
        EXPECT_EQ(pool_spill_lv, -1);
        // Getting the same address again shows the rewind. It also leaves 0x20 bytes in use, so
        // the next pass, and the ready call after the loop, have something to clear.
        EXPECT_EQ(pool_spill(0x20, 16, 0), a);
    }
    mk_pool_spill_ready();
    EXPECT_EQ(pool_spill_used.load(), 0u);
}

TEST_F(PoolOverrides, TheFloorIsOneMegabyteWhenSpillMayUseTheMemoryAboveTheWindow) {
    uint8_t* saved = g_contig_high;
    uint8_t stand_in = 0;
    g_contig_high = &stand_in;  // present; the floor decision touches none of it
    setting("MK_COOP", "clone");
    setting("MK_COOP_PLAYERS", "3");
    wr32(kScreen, 6);
    plant_pool(0x200000, 0x100000 + 0x1000);
    // Taking 0x1000 leaves exactly 0x100000, which is still allowed; one byte more leaves 0xFFFFF
    // and goes below the floor.
    EXPECT_EQ(pool_floor_take(0x1000), 0);
    EXPECT_EQ(pool_floor_take(0x1001), 1);
    // The pointer must be restored before stand_in goes out of scope. The checks above are
    // EXPECTs, so a failure still reaches this line.
    g_contig_high = saved;
}

TEST_F(PoolOverrides, TwoThreadsTakingSpillMemoryAtOnceGetDisjointBlocks) {
    // The memory is set up before the threads start, so they compete over taking blocks and not
    // over creating the spill.
    mk_pool_spill_ready();
    ASSERT_NE(pool_spill_base, 0u);
    const int kEach = 3000;
    std::vector<std::pair<uint32_t, uint32_t>> blocks[2];
    auto take = [&](int t) {
        for (int i = 0; i < kEach; i++) {
            // Sizes run from 16 to 80 bytes and average 48, so both threads together take 288000
            // bytes. A thread appends only to its own vector, which therefore needs no lock.
            const uint32_t size = 16 + 16 * static_cast<uint32_t>((i * 7 + t) % 5);
            const uint32_t a = pool_spill(size, 16, 0x1000 + t);
            if (a) blocks[t].push_back({a, size});
        }
    };
    testing::internal::CaptureStderr();
    std::thread other(take, 1);
    take(0);
    other.join();
    testing::internal::GetCapturedStderr();
    std::vector<std::pair<uint32_t, uint32_t>> all = blocks[0];
    all.insert(all.end(), blocks[1].begin(), blocks[1].end());
    // A refused request is not recorded, so the full count shows that none was refused.
    ASSERT_EQ(all.size(), 2u * kEach);
    std::sort(all.begin(), all.end());
    // Once sorted by address, comparing neighbours is enough to find an overlap.
    for (size_t i = 1; i < all.size(); i++)
        ASSERT_GE(all[i].first, all[i - 1].first + all[i - 1].second) << "blocks " << i - 1 << " and " << i << " overlap";
}

TEST_F(PoolOverrides, ATakerTraceCountsCallsAndBytes) {
    setting("MK_POOLTRACE", "1");
    plant_pool(0x100000, 0x100000);
    testing::internal::CaptureStderr();
    // Three calls of 40000 bytes make 120000, which is 117 whole KB. The chosen return address is
    // the one the trace groups them under.
    for (int i = 0; i < 3; i++) GuestCall(0x000E6B50).args({40000}).ra(0x000ABCDE).pops(0).result(Result::Regs).run();
    mk_pool_dump();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[POOLTRACE]   0ABCDE: 3 calls, pool 117 KB, arena 0 KB"), std::string::npos) << log;
}

TEST_F(PoolOverrides, ARefusalLogsTwentyLinesPerEntryPoint) {
    setting("MK_POOL_NOSPILL", "1");
    plant_pool(0x10000, 0);
    testing::internal::CaptureStderr();
    // The two entry points alternate, so a shared limit of twenty would show about ten lines for
    // each; twenty of both proves separate counts.
    for (int i = 0; i < 25; i++) {
        EXPECT_EQ(alloc(0x000E6B50, {64}), 0u);
        EXPECT_EQ(alloc(0x000E6BD0, {64, 32, 0}), 0u);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "[POOL] sub_000E6B50 from 012345: none (64 bytes asked; 0 KB left, arena 0)\n"), 20u);
    EXPECT_EQ(count_of(log, "[POOL] sub_000E6BD0 from 012345: none (64 bytes asked; 0 KB left, arena 0)\n"), 20u);
}

uint64_t s_now;
uint64_t test_clock() { return s_now; }

TEST_F(PoolOverrides, TheTestDrainCutsThePoolTwentySecondsIntoPlayerTwo) {
    setting("MK_POOL_TESTDRAIN", "1");
    mk_clock_override_for_tests(test_clock);
    coop_p2_t0 = 50000;
    plant_pool(0x100000, 0x80000);
    testing::internal::CaptureStderr();
    // One tick short of 20000 after player two's start the pool behaves normally. At 20000 it is
    // cut to 0x10000 before the 16 bytes are taken, and the third request shows that the cut
    // happens once.
    s_now = 50000 + 19999;
    alloc(0x000E6B50, {16});
    EXPECT_EQ(rd32(kMain + 4), 0x80000u - 16);
    s_now = 50000 + 20000;
    alloc(0x000E6B50, {16});
    EXPECT_EQ(rd32(kMain + 4), 0x10000u - 16);
    alloc(0x000E6B50, {16});
    const std::string log = testing::internal::GetCapturedStderr();
    mk_clock_override_for_tests(nullptr);
    EXPECT_EQ(count_of(log, "[POOL] test: the pool drained to 64 KB\n"), 1u);
    EXPECT_EQ(rd32(kMain + 4), 0x10000u - 32);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// The free bytes the next bottom allocation takes are zeroed when it fits:
// from the pool's bottom, or from the selected arena's front while the pool
// is locked; the size rounded up to 16, the 16 bytes of headroom required.
TEST_F(PoolOverrides, TheNextBlockIsZeroedOnlyWhereTheAllocationWouldTakeIt) {
    struct Case {
        const char* what;
        bool locked;
        uint32_t left, arena_next, size, cleared;
    } cases[] = {
        {"pool, fits with its headroom", false, 0x30, 0, 0x20, 0x20},
        {"pool, one byte short", false, 0x2F, 0, 0x20, 0},
        {"pool, size rounded up", false, 0x40, 0, 0x11, 0x20},
        {"arena, fits", true, 0x30, kBase0 + 0x800, 0x20, 0x20},
        {"arena, one byte short", true, 0x2F, kBase0 + 0x800, 0x20, 0},
        {"locked, no arena", true, 0x30, 0, 0x20, 0},
        {"pool, a size that would wrap when rounded", false, 0xFFFFFFF0u, 0, 0xFFFFFFF1u, 0},
        {"pool, a size whose headroom would wrap", false, 0xFFFFFFF0u, 0, 0xFFFFFFF0u, 0},
        {"arena, a size that would wrap when rounded", true, 0xFFFFFFF0u, kBase0 + 0x800, 0xFFFFFFF1u, 0},
    };
    const uint32_t record = heap(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant_pool(0x1000, c.locked ? 0x1000 - 16 : c.left);
        wr8(kMain + 0x0C, c.locked ? 1 : 0);
        wr32(0x6B1D00, c.locked ? c.arena_next : 0);
        // The record is set even in the row without an arena, so a next address of 0 is alone
        // enough to mean there is none. The record's first word holds the arena's free bytes.
        wr32(0x6B1D04, c.locked ? record : 0);
        wr32(record, c.left);
        // This picks the bytes to watch: the arena's front while locked, else the pool's next
        // address. A size of 0x11 rounds to 0x20 and needs 0x30 with its headroom, while
        // 0xFFFFFFF1 would round to 0 and seem to fit.
        const uint32_t front = c.locked ? (c.arena_next ? c.arena_next : kBase0 + 0x800) : rd32(kMain + 0x10);
        vavodo_fill(front, 0xAA, 0x40);
        pool_clear_next(c.size);
        // All 0x40 bytes are checked, so clearing too much fails just as clearing too little does.
        for (uint32_t k = 0; k < 0x40; k++) ASSERT_EQ(rd8(front + k), k < c.cleared ? 0 : 0xAA) << k;
    }
}

}  // namespace
