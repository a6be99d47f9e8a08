// FilmHeap's blocks and hooks, the request registry with its growth and its
// saturation, the commits and the MMX probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "film_fixture.h"
#include "runtime/guest_call.h"
#include "runtime/log_once.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

class FilmMemory : public FilmTest {};
class FilmMemoryDeathTest : public FilmTest {};

constexpr uint32_t kNoHook = 0, kHookZero = 1, kHookRefuses = 2, kHookBlock = 3;

// A block of n bytes: 32-aligned, its gap 33..64 behind the raw start, its
// origin and (for the hook's blocks) the release hook in force.
TEST_F(FilmMemory, AllocateCarvesAlignedBlocks) {
    struct Case {
        const char* what;
        uint32_t hook, n, raw_offset;
        bool runtime_refuses;
        bool obtained;
        uint32_t gap;
        uint8_t origin;
    };
    const Case cases[] = {
        {"1 byte, raw 32-aligned", kNoHook, 1, 0, false, true, 64, 0},
        {"raw ending in 31", kNoHook, 1, 31, false, true, 33, 0},
        {"raw ending in 1", kNoHook, 100, 1, false, true, 63, 0},
        {"hook answering 0 sends on to the runtime", kHookZero, 40, 0, false, true, 64, 0},
        {"hook refusing", kHookRefuses, 40, 0, false, false, 0, 0},
        {"hook's own block", kHookBlock, 40, 0, false, true, 59, 3},
        {"size 0", kNoHook, 0, 0, false, false, 0, 0},
        {"size 0xFFFFFFFF", kNoHook, 0xFFFFFFFFu, 0, false, false, 0, 0},
        {"first size whose raw size wraps", kNoHook, 0xFFFFFFC0u, 0, false, false, 0, 0},
        {"runtime heap full", kNoHook, 8, 0, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFn hook(0, 4), other_free(0, 4);
        const uint32_t hook_raw = heap(256, 32) + 5;
        hook.body([&](const FakeCall&) {
            g_eax = c.hook == kHookZero ? 0 : c.hook == kHookRefuses ? 0xFFFFFFFFu : hook_raw;
        });
        if (c.hook != kNoHook) FakeVtable(kFilmAllocHook).slot(0, hook);
        else wr32(kFilmAllocHook, 0);
        FakeVtable(kFilmFreeHook).slot(0, other_free);
        raw_offset = c.raw_offset;
        runtime_refuses = c.runtime_refuses;
        const size_t runtime_calls = runtime->allocate.count();
        const uint32_t p = allocate(c.n);
        const bool sized = c.n != 0 && c.n < 0xFFFFFFC0u;
        EXPECT_EQ(hook.count(), sized && c.hook != kNoHook ? 1u : 0u);
        if (hook.count()) {
            EXPECT_EQ(hook.calls[0].arg(0), c.n + 64);
        }
        const bool runtime_asked = sized && c.hook != kHookRefuses && c.hook != kHookBlock;
        EXPECT_EQ(runtime->allocate.count(), runtime_calls + (runtime_asked ? 1 : 0));
        if (runtime_asked) {
            EXPECT_EQ(runtime->allocate.calls.back().arg(0), c.n + 64);
        }
        if (!c.obtained) {
            EXPECT_EQ(p, 0u);
            continue;
        }
        ASSERT_NE(p, 0u);
        EXPECT_EQ(p % 32, 0u);
        EXPECT_EQ(rd8(p - 1), c.gap);
        EXPECT_EQ(rd8(p - 2), c.origin);
        if (c.origin == 3) {
            EXPECT_EQ(p - c.gap, hook_raw);
            EXPECT_EQ(rd32(p - 8), rd32(kFilmFreeHook));
        } else {
            EXPECT_EQ(live.count(p - c.gap), 1u);
        }
    }
}

// The last size whose raw size fits reaches the runtime heap.
TEST_F(FilmMemory, AllocateAsksForTheLastSizeThatFits) {
    runtime_refuses = true;
    EXPECT_EQ(allocate(0xFFFFFFBFu), 0u);
    ASSERT_EQ(runtime->allocate.count(), 1u);
    EXPECT_EQ(runtime->allocate.calls[0].arg(0), 0xFFFFFFFFu);
}

// Each block goes back the way it came: the hook stored in it, though the
// free hook changed since, or the runtime heap; 0 does nothing.
TEST_F(FilmMemory, ReleaseUsesTheBlocksOwnWay) {
    FakeFn hook(0, 4), first_free(0, 4), later_free(0, 4);
    const uint32_t hook_raw = heap(256, 32) + 9;
    hook.returns_eax(hook_raw);
    FakeVtable(kFilmAllocHook).slot(0, hook);
    FakeVtable(kFilmFreeHook).slot(0, first_free);
    const uint32_t from_hook = allocate(100);
    FakeVtable(kFilmFreeHook).slot(0, later_free);
    release(from_hook);
    ASSERT_EQ(first_free.count(), 1u);
    EXPECT_EQ(first_free.calls[0].arg(0), hook_raw);
    EXPECT_EQ(later_free.count(), 0u);
    EXPECT_EQ(runtime->release.count(), 0u);

    wr32(kFilmAllocHook, 0);
    const uint32_t from_runtime = allocate(100);
    release(from_runtime);
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(first_free.count() + later_free.count(), 1u);

    release(0);
    EXPECT_EQ(runtime->release.count(), 1u);
}

// Pieces padded so that their starts step through the 1 KB window; the
// commit writes each target behind the rounded leading area.
TEST_F(FilmMemory, RegistrationsPadAndTheCommitHandsOutPieces) {
    struct Case {
        std::vector<uint32_t> sizes, pieces;
    };
    const Case cases[] = {
        {{100, 100, 100}, {1056, 1088, 128}},
        {{4096, 4096}, {4128, 4160}},
    };
    for (const Case& c : cases) {
        const uint32_t targets = heap(4 * 8);
        for (size_t k = 0; k < c.sizes.size(); k++) register_request(targets + 4 * k, c.sizes[k]);
        uint32_t total = 0;
        for (size_t k = 0; k < c.pieces.size(); k++) {
            EXPECT_EQ(rd32(first_sizes + 4 * k), c.pieces[k]);
            EXPECT_EQ(rd32(first_targets + 4 * k), targets + 4 * k);
            total += c.pieces[k];
        }
        EXPECT_EQ(rd32(kFilmRequestTotal), total);
        EXPECT_EQ(rd32(kFilmRequestCount), c.pieces.size());
        const uint32_t block = commit(901);  // rounded to 928
        ASSERT_NE(block, 0u);
        EXPECT_EQ(runtime->allocate.calls.back().arg(0), total + 928 + 64);
        uint32_t at = block + 928;
        for (size_t k = 0; k < c.pieces.size(); k++) {
            EXPECT_EQ(rd32(targets + 4 * k), at);
            at += c.pieces[k];
        }
        EXPECT_EQ(rd32(kFilmRequestTotal), 0u);
        EXPECT_EQ(rd32(kFilmRequestCount), 0u);
    }
}

TEST_F(FilmMemory, CommitWithoutRegistrationsAllocatesTheLeadingArea) {
    const uint32_t block = commit(1);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(runtime->allocate.calls.back().arg(0), 32u + 64);
}

// The 33rd registration grows to 64 entries keeping the image's arrays; the
// 65th to 128, giving the 64-entry block back.
TEST_F(FilmMemory, RegistryGrowth) {
    const uint32_t targets = heap(4 * 65);
    for (uint32_t k = 0; k < 33; k++) register_request(targets + 4 * k, 32 * (k + 1));
    EXPECT_EQ(rd32(kFilmRequestCapacity), 64u);
    EXPECT_EQ(runtime->release.count(), 0u);
    const uint32_t grown = rd32(kFilmRequestTargets);
    EXPECT_NE(grown, first_targets);
    EXPECT_EQ(rd32(kFilmRequestSizes), grown + 8 * 32);
    for (uint32_t k = 0; k < 33; k++) EXPECT_EQ(rd32(grown + 4 * k), targets + 4 * k) << k;
    EXPECT_EQ(rd32(grown + 8 * 32), rd32(first_sizes));
    for (uint32_t k = 33; k < 65; k++) register_request(targets + 4 * k, 32);
    EXPECT_EQ(rd32(kFilmRequestCapacity), 128u);
    ASSERT_EQ(runtime->release.count(), 1u);
    EXPECT_EQ(runtime->release.calls[0].arg(0), grown - rd8(grown - 1));
    const uint32_t sizes = rd32(kFilmRequestSizes);
    uint32_t offset = 0;
    for (uint32_t k = 0; k < 64; k++) offset += rd32(sizes + 4 * k);
    const uint32_t block = commit(0);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(rd32(targets), block);
    EXPECT_EQ(rd32(targets + 4 * 64), block + offset);
}

// A commit that cannot be had writes no target and empties the registry.
TEST_F(FilmMemory, FailedCommitWritesNoTarget) {
    const uint32_t targets = heap(8);
    wr32(targets, 0xC0FFEE01);
    register_request(targets, 100);
    runtime_refuses = true;
    EXPECT_EQ(commit(64), 0u);
    EXPECT_EQ(rd32(targets), 0xC0FFEE01u);
    EXPECT_EQ(rd32(kFilmRequestTotal), 0u);
    EXPECT_EQ(rd32(kFilmRequestCount), 0u);
}

// A request the arrays cannot take, or a total past 32 bits, saturates the
// registry: the next commit fails without an allocation and writes nothing.
TEST_F(FilmMemory, RegistryOverflowFailsTheNextCommit) {
    struct Case {
        const char* what;
        std::vector<uint32_t> sizes;
        bool growth_refused;
    };
    const Case cases[] = {
        {"growth refused", std::vector<uint32_t>(33, 64), true},
        {"total past 32 bits", {0x80000000u, 0x80000000u}, false},
        {"one piece past 32 bits", {0xFFFFFF00u}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t targets = heap(4 * 40);
        for (uint32_t k = 0; k < 40; k++) wr32(targets + 4 * k, 0xA5A5A5A5);
        runtime_refuses = c.growth_refused;
        vavodo_log_once_reset_for_tests();
        testing::internal::CaptureStderr();
        for (size_t k = 0; k < c.sizes.size(); k++) register_request(targets + 4 * k, c.sizes[k]);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[FILM] request registry overflow"),
                  std::string::npos);
        EXPECT_EQ(rd32(kFilmRequestTotal), 0xFFFFFFFFu);
        EXPECT_EQ(rd32(kFilmRequestTargets), first_targets);  // the arrays in use kept
        runtime_refuses = false;
        const size_t asked = runtime->allocate.count();
        EXPECT_EQ(commit(0), 0u);
        EXPECT_EQ(runtime->allocate.count(), asked);
        for (uint32_t k = 0; k < 40; k++) EXPECT_EQ(rd32(targets + 4 * k), 0xA5A5A5A5u);
        EXPECT_EQ(rd32(kFilmRequestTotal), 0u);
        EXPECT_EQ(rd32(kFilmRequestCount), 0u);
        EXPECT_NE(commit(32), 0u);  // emptied: the next one works again
    }
}

// Total plus leading area: the last sum that fits is allocated (and refused
// by FilmHeap's own bound), the first past 32 bits is not asked for.
TEST_F(FilmMemory, CommitBoundsTheWholeSize) {
    for (const uint32_t lead : {0xFC0u, 0xFC1u}) {
        SCOPED_TRACE(lead);
        FakeFn heap_allocate(0x00140FC0, 0);
        heap_allocate.returns_eax(0);
        register_request(heap(4), 0xFFFFF000u);  // piece 0xFFFFF020
        EXPECT_EQ(rd32(kFilmRequestTotal), 0xFFFFF020u);
        EXPECT_EQ(commit(lead), 0u);
        if (lead == 0xFC0u) {
            ASSERT_EQ(heap_allocate.count(), 1u);
            EXPECT_EQ(heap_allocate.calls[0].eax, 0xFFFFFFE0u);
        } else {
            EXPECT_EQ(heap_allocate.count(), 0u);
        }
        EXPECT_EQ(rd32(kFilmRequestCount), 0u);
    }
}

// The film's commit counts the size as given and the registered total.
TEST_F(FilmMemory, FilmCommitCountsItsBytes) {
    const uint32_t f = heap(film_obj::kBytes);
    wr32(f + film_obj::kBytesAllocated, 5);
    const uint32_t target = heap(4);
    register_request(target, 100);
    const uint32_t block =
        GuestCall(0x0013E3A0).eax(901).ecx(f).pops(0).result(Result::Eax).run().eax;
    ASSERT_NE(block, 0u);
    EXPECT_EQ(rd32(f + film_obj::kBytesAllocated), 5u + 901 + 1056);
    EXPECT_EQ(rd32(target), block + 928);
}

// The probe runs once (a planted answer is kept); bit 18 of the flags alone
// keeps the converters off MMX; the flags register comes back as it was.
TEST_F(FilmMemory, MmxProbe) {
    struct Case {
        int32_t planted;
        uint32_t flags, answer, use_mmx;
    };
    const Case cases[] = {
        {-7, 0, 1, 1},       {-7, 0x40000, 1, 0}, {-7, 0x20000, 1, 1}, {-7, 0x80000, 1, 1},
        {-7, 0xFFFBFFFF, 1, 1}, {0, 0, 0, 0},     {1, 0, 1, 1},         {1, 0x40000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.planted << " " << c.flags);
        ImagePlanter().u32(kFilmMmxProbe, static_cast<uint32_t>(c.planted));
        wr32(kFilmUseMmx, 0x55);
        vavodo_eflags_write(0x00000A93);
        EXPECT_EQ(GuestCall(0x00012160).args({c.flags}).pops(0).result(Result::Eax).run().eax, c.answer);
        EXPECT_EQ(vavodo_eflags_read() & ~0x400u, 0x00000A93u & ~0x400u);
        EXPECT_EQ(rd32(kFilmMmxProbe), c.answer);
        EXPECT_EQ(rd32(kFilmUseMmx), c.use_mmx);
    }
}

TEST_F(FilmMemoryDeathTest, ProbeResultEntryIsUnreached) {
    expect_unreached({0x000121A0});
}

}  // namespace
