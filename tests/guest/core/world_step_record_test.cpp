// The world-step record: construction, reset, teardown, the resource
// registry's walk and id insert, and the marker and camera helpers.
#include <gtest/gtest.h>

#include <vector>

#include "guest/core/level_bench.h"
#include "guest/render/trails.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The release routine. Tests fake it, so a block passed to it is only logged and its contents can
// still be read afterwards.
const uint32_t kFree = 0x00101725;

// Adds no set-up of its own; each test plants just the fakes it needs on top of the bench.
class WorldStepRecordTest : public LevelBench {};

TEST_F(WorldStepRecordTest, ConstructorClearsBothRegistriesAndPublishes) {
    // Dirty a second block, then construct over it.
    const uint32_t r = heap(WorldStep::kBytes);
    // A non-zero pattern everywhere, so a field that reads 0 later was really cleared and one that
    // still holds the pattern was left alone.
    for (uint32_t a = 0; a < WorldStep::kBytes; a += 4) wr32(r + a, 0xA5A5A5A5);
    const uint32_t chain = rd32(g_fs_base);
    FakeFn view(0x0004F330, 0);
    // The word at the fs base points to the newest exception record, whose try level is at +8.
    // Level 0 means that the constructor's guarded region is already open when the view is built.
    view.body([](const FakeCall&) { EXPECT_EQ(rd32(rd32(g_fs_base) + 8), 0u) << "try level 0 around the view"; });
    GuestCallResult res = GuestCall(0x000F2B60).ecx(r).pops(0).result(Result::Eax).run();
    EXPECT_EQ(res.eax, r);
    // The constructor must unlink its exception record again before it returns.
    EXPECT_EQ(rd32(g_fs_base), chain);
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].ecx, r + WorldStep::kRenderView);
    // The object table at offset 0 and the resource registry share one layout: 32 bucket heads, a
    // 16-bit count and 2048 id slots. One loop therefore checks both.
    for (uint32_t base : {0u, WorldStep::kRegistry}) {
        for (uint32_t b = 0; b < 32; b++) EXPECT_EQ(rd32(r + base + 4 * b), 0u);
        EXPECT_EQ(rd16(r + base + WorldStep::kCount), 0u);
        // Fatal inside the loop, so one uncleared table gives one failure and not 2048.
        for (uint32_t s = 0; s < 2048; s++) ASSERT_EQ(rd32(r + base + WorldStep::kSlots + 4 * s), 0u);
    }
    EXPECT_EQ(rd8(r + WorldStep::kCutsceneScene), 0u);
    // The constructor also stores the record's address in a fixed global.
    EXPECT_EQ(rd32(WorldStep::kLive), r);
    EXPECT_EQ(rd32(r + WorldStep::kRenderView), 0xA5A5A5A5u) << "the view is the view constructor's";
}

// Both tables get an entry and the view and end state get values first, so the test can tell what
// is cleared from what is kept.
TEST_F(WorldStepRecordTest, ResetKeepsTheViewAndClearsTheEndStateWithItsCallsInOrder) {
    const uint32_t r = record();
    object(3, 7);
    register_node(resource(9), 2);
    wr32(r + WorldStep::kRenderView, 0x1234);
    wr32(r + WorldStep::kEndState, 5);
    // Fake `e` is called twice in a row for two different objects, which is why its address
    // appears twice in the expected order and its two ecx values are checked apart.
    FakeFn a(0x0001FD10, 0), b(0x0009E4D0, 0), c(0x000C80D0, 0), d(0x000C6EB0, 0), e(0x00055B70, 0),
        f(0x0005CC20, 0), g(0x00089C60, 0);
    // The trail feed switch runs: it is set last, after the other resets.
    g.body([](const FakeCall&) { EXPECT_EQ(rd8(render::kTrailFeedEnabled), 0u); });
    // Starts switched off, so the 1 found afterwards must come from the reset.
    wr8(render::kTrailFeedEnabled, 0);
    GuestCall(0x000F2A60).ecx(r).pops(0).result(Result::None).run();
    // The fakes are separate objects, so their logs are merged into one sequence here.
    EXPECT_EQ(call_order({&a, &b, &c, &d, &e, &f, &g}),
              (std::vector<uint32_t>{0x0001FD10, 0x0009E4D0, 0x000C80D0, 0x000C6EB0, 0x00055B70, 0x00055B70,
                                     0x0005CC20, 0x00089C60}));
    EXPECT_EQ(rd8(render::kTrailFeedEnabled), 1u) << "trail feeding switched on";
    EXPECT_EQ(c.calls[0].ecx, 0x46C870u);
    EXPECT_EQ(d.calls[0].ecx, 0x43C628u);
    EXPECT_EQ(e.calls[0].ecx, 0x4105D0u);
    EXPECT_EQ(e.calls[1].ecx, 0x410A60u);
    EXPECT_EQ(f.calls[0].ecx, 0x41F428u);
    EXPECT_EQ(rd32(r + WorldStep::kRenderView), 0x1234u);
    EXPECT_EQ(rd32(r + WorldStep::kEndState), 0u);
    for (uint32_t base : {0u, WorldStep::kRegistry}) {
        for (uint32_t bk = 0; bk < 32; bk++) EXPECT_EQ(rd32(r + base + 4 * bk), 0u);
        EXPECT_EQ(rd16(r + base + WorldStep::kCount), 0u);
        for (uint32_t s = 0; s < 2048; s++) ASSERT_EQ(rd32(r + base + WorldStep::kSlots + 4 * s), 0u);
    }
}

// An object's link at +16 holds the address of the successor's own link word, so the walk
// subtracts 16 to get the object. Both a link of 0 and a link of 16, which gives successor 0, end
// a list.
TEST_F(WorldStepRecordTest, FreeAllReleasesObjectsHeadFirstAndALinkOf16EndsTheList) {
    const uint32_t table = heap(128);
    const uint32_t o1 = heap(32), o2 = heap(32), o3 = heap(32), o4 = heap(32);
    wr32(table + 4 * 5, o1);
    // The link of o1 is o2 + 16; taking 16 off gives o2, the next block to free.
    wr32(o1 + 16, o2 + 16);
    wr32(o2 + 16, o3 + 16);
    wr32(o3 + 16, 0);
    wr32(table + 4 * 31, o4);
    wr32(o4 + 16, 16);  // successor 0
    // Two entry points must behave the same on the same table.
    for (uint32_t fn : {0x000F26B0u, 0x000F2B00u}) {
        // The previous round zeroed the bucket heads, so they are planted again. The links inside
        // the objects survive, because the faked release leaves the blocks alone.
        wr32(table + 4 * 5, o1);
        wr32(table + 4 * 31, o4);
        FakeFn free_(kFree, 0);
        free_.args(1);
        GuestCall(fn).ecx(table).pops(0).result(Result::None).run();
        ASSERT_EQ(free_.calls.size(), 4u) << std::hex << fn;
        EXPECT_EQ(free_.calls[0].arg(0), o1);
        EXPECT_EQ(free_.calls[1].arg(0), o2);
        EXPECT_EQ(free_.calls[2].arg(0), o3);
        EXPECT_EQ(free_.calls[3].arg(0), o4);
        EXPECT_EQ(rd32(table + 4 * 5), 0u);
        EXPECT_EQ(rd32(table + 4 * 31), 0u);
    }
}

// Teardown empties the bucket lists but leaves the counts at 3 and the id slots filled. Code that
// runs afterwards cannot take a non-zero slot for a live entry.
TEST_F(WorldStepRecordTest, TeardownFreesEntriesThenObjectsAndKeepsCountsAndSlots) {
    const uint32_t r = record();
    const uint32_t e1 = resource(0x11), e2 = resource(0x22), n0 = resource_node_at_4(0x33);
    register_node(e1, 2);
    register_node(e2, 2);
    register_node(n0, 0);
    // Inserting puts the new object at the head, so bucket 1 reads o2, o1 and frees them in that
    // order.
    const uint32_t o1 = object(1, 0x101), o2 = object(1, 0x102), o3 = object(12, 0x103);
    const uint32_t chain = rd32(g_fs_base);
    FakeFn free_(kFree, 0);
    free_.args(1);
    // 7 is a value that no check expects, so it shows up if o2 is never released.
    uint32_t level_at_first_object = 7;
    free_.body([&](const FakeCall& c) {
        // o2 is the first object to be freed. The try level is sampled at that moment to show that
        // the guarded region is already closed when the object lists are released.
        if (c.arg(0) == o2) level_at_first_object = rd32(rd32(g_fs_base) + 8);
    });
    GuestCall(0x000F2C00).ecx(r).pops(0).result(Result::None).run();
    std::vector<uint32_t> freed;
    for (auto& c : free_.calls) freed.push_back(c.arg(0));
    // Entries by bucket (bucket 0's node as the runtime got it), heads first;
    // then the objects.
    EXPECT_EQ(freed, (std::vector<uint32_t>{n0, e2, e1, o2, o1, o3}));
    EXPECT_EQ(level_at_first_object, 0xFFFFFFFFu);
    EXPECT_EQ(rd32(g_fs_base), chain);
    EXPECT_EQ(rd32(r + 4 * 1), 0u);
    EXPECT_EQ(rd32(r + WorldStep::kRegistry + 4 * 2), 0u);
    EXPECT_EQ(rd16(r + WorldStep::kCount), 3u);
    EXPECT_EQ(rd16(registry() + WorldStep::kCount), 3u);
    EXPECT_EQ(rd32(registry() + WorldStep::kSlots + 4 * 0x11), e1);
}

// One stop of the registry walk: the entry and the bucket index reported with it.
struct WalkStep {
    uint32_t entry, index;
};

// The walk state is four words: registry, current entry, bucket index and bucket mask. Mask 0x0C
// selects buckets 2 and 3; bucket 2 is empty, so the start has to move on to bucket 3.
TEST_F(WorldStepRecordTest, WalkOverAnEmptyBucketThenOneEntry) {
    const uint32_t e = resource(0x40);
    register_node(e, 3);
    const uint32_t it = heap(16);
    wr32(it, registry());
    // The start routine returns 0 even though it found an entry. The result is in the state block,
    // not in eax.
    EXPECT_EQ(GuestCall(0x000F2B10).ecx(it).args({0x0C}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(it + 4), e);
    EXPECT_EQ(rd32(it + 8), 3u);
    EXPECT_EQ(rd32(it + 12), 0x0Cu);
    // Continuing takes the current entry, the mask and a pointer to the index. This entry has no
    // successor and no selected bucket follows, so the answer is 0 and the index becomes 32, one
    // past the last bucket.
    uint32_t next = GuestCall(0x000F2730)
                        .ecx(registry())
                        .args({rd32(it + 4), rd32(it + 12), it + 8})
                        .pops(12)
                        .result(Result::Eax)
                        .run()
                        .eax;
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(rd32(it + 8), 32u);
}

TEST_F(WorldStepRecordTest, WalkVisitsBucketsByRisingBitAndEntriesFromTheHead) {
    const uint32_t a = resource(1), b = resource(2), c = resource(3), d = resource(4);
    register_node(a, 1);
    register_node(b, 1);  // head of bucket 1
    register_node(c, 9);
    register_node(d, 31);
    const uint32_t it = heap(16);
    wr32(it, registry());
    // Bits 1, 9 and 31 are set, so the other 29 buckets are skipped. Bit 31 checks that the last
    // bucket is still reached.
    GuestCall(0x000F2B10).ecx(it).args({0x80000202u}).pops(4).result(Result::Eax).run();
    std::vector<WalkStep> seen;
    while (uint32_t cur = rd32(it + 4)) {
        seen.push_back({cur, rd32(it + 8)});
        // The routine updates only the index through its pointer. The caller must store the
        // returned entry itself, or the loop would see the same entry forever.
        wr32(it + 4, GuestCall(0x000F2730)
                         .ecx(registry())
                         .args({cur, rd32(it + 12), it + 8})
                         .pops(12)
                         .result(Result::Eax)
                         .run()
                         .eax);
    }
    ASSERT_EQ(seen.size(), 4u);
    const WalkStep want[] = {{b, 1}, {a, 1}, {c, 9}, {d, 31}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(seen[i].entry, want[i].entry) << i;
        EXPECT_EQ(seen[i].index, want[i].index) << i;
    }
    EXPECT_EQ(rd32(it + 8), 32u);
}

// While the current entry has a successor, the mask and the index play no part. The link is
// returned as it stands, with no 16 subtracted, unlike the object lists.
TEST_F(WorldStepRecordTest, ContinueReturnsANonZeroLinkAtOnce) {
    const uint32_t e = heap(16), index = heap(4);
    wr32(e, 0x02345670);
    wr32(index, 0x7777);
    EXPECT_EQ(GuestCall(0x000F2730).ecx(registry()).args({e, 0xFF, index}).pops(12).result(Result::Eax).run().eax,
              0x02345670u);
    EXPECT_EQ(rd32(index), 0x7777u);
}

// Bucket 0 does hold an entry, but an empty mask selects no bucket, so the walk must not report
// it.
TEST_F(WorldStepRecordTest, WalkStartWithMaskZeroEndsAtOnce) {
    register_node(resource(5), 0);
    const uint32_t it = heap(16);
    wr32(it, registry());
    // A stale value, so the 0 read back shows that the start routine writes the current entry even
    // when it finds none.
    wr32(it + 4, 0xDEAD);
    EXPECT_EQ(GuestCall(0x000F2B10).ecx(it).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(it + 4), 0u);
    EXPECT_EQ(rd32(it + 8), 32u);
}

// The first slot tried is the id's low 11 bits. 0x1805 and 0x0805 both give 0x005, so the second
// one moves to 0x006, while 0x7FF takes the last slot.
TEST_F(WorldStepRecordTest, InsertProbesPastCollisionsAndAFullTableChangesNothing) {
    const uint32_t e1 = resource(0x1805), e2 = resource(0x0805), e3 = resource(0x7FF);
    struct Case {
        uint32_t entry, slot;
    } cases[] = {{e1, 0x005}, {e2, 0x006}, {e3, 0x7FF}};
    for (const Case& c : cases) {
        GuestCallResult r = GuestCall(0x000F27D0).ecx(registry()).args({c.entry}).pops(4).result(Result::Regs).run();
        EXPECT_EQ(r.eax, c.slot);
        // Callers get the slot in eax and the entry in edx.
        EXPECT_EQ(r.edx, c.entry);
        EXPECT_EQ(rd32(registry() + WorldStep::kSlots + 4 * c.slot), c.entry);
    }
    // Wraps past 2047 to slot 0.
    const uint32_t e4 = resource(0xFFF);
    // 0xFFF also starts at slot 0x7FF, which is taken, so the probe wraps to slot 0.
    EXPECT_EQ(GuestCall(0x000F27D0).ecx(registry()).args({e4}).pops(4).result(Result::Regs).run().eax, 0u);

    // Any non-zero word counts as occupied, so these fillers leave no free slot.
    for (uint32_t s = 0; s < 2048; s++) wr32(registry() + WorldStep::kSlots + 4 * s, 0x100 + s);
    const uint32_t after = rd32(registry() + WorldStep::kSlots + 2048 * 4);  // the word past the table
    const uint32_t e5 = resource(0x123);
    GuestCallResult r = GuestCall(0x000F27D0).ecx(registry()).args({e5}).pops(4).result(Result::Regs).run();
    // After one full round the probe is back at the entry's first slot, 0x123, and returns it
    // without storing. The slot number alone does not tell a caller that the insert succeeded.
    EXPECT_EQ(r.eax, 0x123u);
    EXPECT_EQ(r.edx, e5);
    for (uint32_t s = 0; s < 2048; s++) ASSERT_EQ(rd32(registry() + WorldStep::kSlots + 4 * s), 0x100 + s);
    EXPECT_EQ(rd32(registry() + WorldStep::kSlots + 2048 * 4), after);
}

TEST_F(WorldStepRecordTest, FindByIdIsAJumpToTheDatabaseFind) {
    FakeFn find(0x00098F30, 4);
    // The callee removes the 4-byte argument, because the forwarder jumps to it and leaves the
    // caller's stack as it was.
    find.returns_eax(0x4444);
    GuestCallResult r = GuestCall(0x000F2A50).ecx(record()).args({0x77}).ra(0x00012345).pops(4).result(Result::None).run();
    ASSERT_EQ(find.calls.size(), 1u);
    EXPECT_EQ(find.calls[0].ecx, record());
    EXPECT_EQ(find.calls[0].arg(0), 0x77u);
    EXPECT_EQ(find.calls[0].ra, 0x00012345u) << "a jump: the caller's return address";
    EXPECT_EQ(r.eax, 0x4444u);
}

// With the global marker pointer at 0 both helpers return without calling on. With a marker set,
// the first jumps to its callee and the second passes six words from the image and returns the
// callee's eax.
TEST_F(WorldStepRecordTest, MarkerHelpersWithAndWithoutTheObject) {
    FakeFn tick(0x000894F0, 0), setup(0x00089330, 24);
    setup.returns_eax(0x5151);
    GuestCallResult r = GuestCall(0x000F2630).ra(0x00012345).pops(0).result(Result::None).run();
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(GuestCall(0x000F2640).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_TRUE(tick.calls.empty());
    EXPECT_TRUE(setup.calls.empty());

    const uint32_t marker = heap(64);
    wr32(WorldStep::kMarker, marker);
    // Six different words, so the check below catches a swapped or repeated argument.
    ImagePlanter().words(0x1D8000, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    GuestCall(0x000F2630).ra(0x00012345).pops(0).result(Result::None).run();
    ASSERT_EQ(tick.calls.size(), 1u);
    EXPECT_EQ(tick.calls[0].ecx, marker);
    EXPECT_EQ(tick.calls[0].ra, 0x00012345u);
    EXPECT_EQ(GuestCall(0x000F2640).pops(0).result(Result::Eax).run().eax, 0x5151u);
    ASSERT_EQ(setup.calls.size(), 1u);
    EXPECT_EQ(setup.calls[0].ecx, marker);
    EXPECT_EQ(setup.calls[0].args, (std::vector<uint32_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
}

// Without a camera nothing is called, not even the level query. The two setter calls are made only
// for level 0, while the final call is made for any level.
TEST_F(WorldStepRecordTest, CameraHelperByLevel) {
    const uint32_t camera = heap(64);
    struct Case {
        uint32_t camera, level;
        std::vector<uint32_t> calls;
    } cases[] = {
        {0, 0, {}},
        {camera, 1, {0x000D1BF0, 0x000611B0}},
        {camera, 0, {0x000D1BF0, 0x00061170, 0x00061040, 0x000611B0}},
    };
    for (const Case& c : cases) {
        wr32(WorldStep::kCamera, c.camera);
        FakeFn level(0x000D1BF0, 0), near_(0x00061170, 4), far_(0x00061040, 4), apply(0x000611B0, 0);
        level.returns_eax(c.level);
        GuestCallResult r = GuestCall(0x000F2670).ra(0x00012345).pops(0).result(Result::None).run();
        EXPECT_EQ(call_order({&level, &near_, &far_, &apply}), c.calls);
        if (!c.camera) {
            EXPECT_EQ(r.eax, 0u);
        }
        if (!near_.calls.empty()) {
            EXPECT_EQ(near_.calls[0].ecx, camera);
            // The bits of 0.5f; the other setter gets 0x40400000, which is 3.0f.
            EXPECT_EQ(near_.calls[0].arg(0), 0x3F000000u);
            EXPECT_EQ(far_.calls[0].ecx, camera);
            EXPECT_EQ(far_.calls[0].arg(0), 0x40400000u);
        }
        if (!apply.calls.empty()) {
            EXPECT_EQ(apply.calls[0].ecx, camera);
            // The last call is a jump, so it sees the helper's own return address.
            EXPECT_EQ(apply.calls[0].ra, 0x00012345u);
        }
    }
}

}  // namespace
