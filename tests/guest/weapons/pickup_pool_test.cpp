// Pickups on the bench: the constructor, the per-kind tables and their
// bounds, the level reset, registering, drops with the per-kind and live
// caps and an empty free pool, kinds without table entries, the pool step,
// giving nodes back, lifetimes by the image's table, show and finish with
// the glow on the real effect list, and the set-up with its models.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pickup_bench.h"
#include "guest/weapons/pickup.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace pickup;

// Drives the pickup pool through its guest entry points and checks the result in guest memory: the
// per-kind tables, the free and live lists with their counts, the flags, and the bucket in the
// database. A typical test fills a kind's table entries, registers pickups on the free pool, drops
// some and then finishes, steps or gives them back. That order matters, because a drop needs a
// free node and reads the kind's resources. The counts per kind, their sum and the live list have
// to change together.
uint32_t bits(float f) { return EffectBench::bits(f); }
// Reads the effect list's running count, so a glow can be seen to go on running after a pickup has
// forgotten its handle.
uint32_t glows() { return rd32(effect_object::kRunning); }

class Pickups : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_.emplace([this](uint32_t n) { return heap(n); });
        bench().reset();
    }
    PickupBench& bench() { return *bench_; }
    // A kind with every resource: A's word +0xC is the static model.
    uint32_t full_kind(uint32_t kind) {
        const uint32_t a = heap(16), b = heap(16), c = heap(16), d = heap(16);
        // Set-up copies this word of resource A into the pickup's static model, so the value needs
        // only to be recognisable and nonzero.
        wr32(a + kResourceModel, 0x0A0A0A0B);
        bench().table(kind, a, b, c, d, PickupBench::kGlow);
        return a;
    }
    std::optional<PickupBench> bench_;
};

// The fields are filled with junk beforehand, because fresh memory could already hold the expected
// zeros and hide a store that was not made.
TEST_F(Pickups, ConstructorStampsThePickupOverTheEntity) {
    const uint32_t p = heap(kBytes);
    wr32(p + kFlags, 0xFFFFFFFF);
    for (uint32_t f : {kStaticModel, kAnimatedModel, kAge, kGlowHandle, kGlowId}) wr32(p + f, 0x5A5A5A5A);
    const GuestCallResult r = GuestCall(0x0008F3A0).ecx(p).args({11}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, p);
    EXPECT_EQ(rd32(p), kVtable);
    EXPECT_EQ(
        rd32(p + game_object::kClassFlags) & (game_object::class_flag::kPickup | game_object::class_flag::kEntity),
        game_object::class_flag::kPickup | game_object::class_flag::kEntity);
    EXPECT_EQ(rd32(p + kKind), 11u);
    EXPECT_EQ(rd32(p + kBaseWord), 1u);
    for (uint32_t f : {kStaticModel, kAnimatedModel, kAge, kGlowHandle}) EXPECT_EQ(rd32(p + f), 0u) << f;
    EXPECT_EQ(rd32(p + kFlags), 0xFFFFFFF8u) << "only the taken, shown and finished bits are cleared";
    // The glow id starts at -1 and not 0, the same value that marks a kind without a glow in the
    // glow table.
    EXPECT_EQ(static_cast<int32_t>(rd32(p + kGlowId)), -1);
}

// Indexes 13 and 14 sit on either side of the bound, and 0xFFFFFFFF covers a negative kind. Out of
// range, a setter must leave memory alone and a getter must answer 0.
TEST_F(Pickups, TablesTakeAndAnswerKindsZeroToThirteenOnly) {
    struct Pair {
        uint32_t setter, getter, table;
    };
    const Pair pairs[] = {{0x0008EF10, 0x0008EFB0, kTableA}, {0x0008EF30, 0x0008EFD0, kTableB},
                          {0x0008EF50, 0x0008EFF0, kTableC}, {0x0008EF70, 0x0008F010, kTableD},
                          {0x0008EF90, 0x0008F030, kTableGlow}};
    // The watched range runs from table C to the end of the live counts, so a store that lands in
    // a neighbouring table is noticed too.
    const uint32_t first = kTableC, end = kLivePerKind + 4 * kKinds;
    for (const Pair& t : pairs) {
        for (uint32_t index : {0u, 13u, 14u, 0xFFFFFFFFu}) {
            std::vector<uint32_t> before;
            for (uint32_t a = first; a < end; a += 4) before.push_back(rd32(a));
            // The value depends on both the index and the table, so a getter that read the wrong
            // entry or the wrong table would not return it by chance.
            const uint32_t value = 0x7000 + index * 3 + t.table;
            // The setter leaves the index in eax even when it refuses it, so the return value does
            // not tell whether anything was stored.
            EXPECT_EQ(GuestCall(t.setter).args({index, value}).pops(0).result(Result::Eax).run().eax, index);
            const uint32_t answer = GuestCall(t.getter).args({index}).pops(0).result(Result::Eax).run().eax;
            for (uint32_t a = first, i = 0; a < end; a += 4, i++) {
                const bool target = index < 14 && a == t.table + 4 * index;
                EXPECT_EQ(rd32(a), target ? value : before[i]) << std::hex << t.setter << " " << index << " " << a;
            }
            EXPECT_EQ(answer, index < 14 ? value : 0u) << std::hex << t.getter << " " << index;
        }
    }
}

TEST_F(Pickups, LevelResetEmptiesTablesAndListsWithNoGlowForAnyKind) {
    // The fill goes past the last table and over the three words of each list, so a zero found
    // afterwards was written by the reset.
    for (uint32_t a = kDropWord; a < kLive + 12; a += 4) wr32(a, 0x5A5A5A5A);
    const GuestCallResult r = GuestCall(0x0008EDD0).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ecx, 0u);
    for (uint32_t k = 0; k < kKinds; k++) {
        for (uint32_t t : {kTableA, kTableB, kTableC, kTableD, kTableUnused, kLivePerKind}) {
            EXPECT_EQ(rd32(t + 4 * k), 0u) << std::hex << t << " " << k;
        }
        // No glow is -1, so this table cannot be cleared with zeros like the others.
        EXPECT_EQ(static_cast<int32_t>(rd32(kTableGlow + 4 * k)), -1) << k;
    }
    for (uint32_t a : {kDropWord, kLiveSum, kFree, kFree + 4, kFree + 8, kLive, kLive + 4, kLive + 8}) {
        EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    }
    EXPECT_EQ(rd32(kLivePerKind + 4 * kKinds), 0x5A5A5A5Au) << "the word after the last table stays";
}

TEST_F(Pickups, TheLevelStartReachesTheResetThroughItsJump) {
    // The last entry of the glow table and the live count are enough to show that the full reset
    // ran, since it changes both.
    wr32(kTableGlow + 4 * 13, 7);
    wr32(kLive, 5);
    const GuestCallResult r = GuestCall(0x0008F050).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(static_cast<int32_t>(rd32(kTableGlow + 4 * 13)), -1);
    EXPECT_EQ(rd32(kLive), 0u);
}

TEST_F(Pickups, RegisteringPutsANodePerPickupOnTheFreePool) {
    GuestCall(0x0008F060).args({0}).pops(0).run();
    EXPECT_EQ(rd32(kFree), 0u) << "no pickup, no node";
    const std::vector<uint32_t> made = bench().pool(3);
    EXPECT_EQ(PickupBench::pickups(kFree), made);
    EXPECT_EQ(rd32(kFree), 3u);
    EXPECT_EQ(rd32(kLive), 0u);
    // The count so far plus one names the next allocation, which is the one registering makes for
    // its node.
    bench().effects().fail_allocation(bench().effects().alloc().count() + 1);
    const uint32_t p = bench().make(0);
    GuestCall(0x0008F060).args({p}).pops(0).run();
    EXPECT_EQ(rd32(kFree), 3u) << "a refused allocation registers nothing";
}

TEST_F(Pickups, ADropSetsUpPlacesShowsAndLinksAPooledPickup) {
    // The drop copies this global word into the node it returns, so it has to be set before the
    // drop.
    wrf(kDropWord, PickupBench::kDropWordValue);
    const uint32_t a = full_kind(5);
    const uint32_t p = bench().pool(1)[0];
    const uint32_t n = bench().drop(5);
    ASSERT_NE(n, 0u);
    EXPECT_EQ(rdf(n + node::kDropWord), PickupBench::kDropWordValue);
    EXPECT_EQ(PickupBench::pickups(kLive), std::vector<uint32_t>{p});
    EXPECT_EQ(rd32(kFree), 0u);
    EXPECT_EQ(PickupBench::live_of(5), 1);
    EXPECT_EQ(rd32(kLiveSum), 1u);
    // Set up at point B, then placed at point A.
    EXPECT_EQ(rd32(p + kKind), 5u);
    EXPECT_EQ(rd32(p + kResourceA), a);
    EXPECT_EQ(rd32(p + kStaticModel), 0x0A0A0A0Bu);
    // The home position keeps point B's y of 2.25, although the pickup itself is moved on to point
    // A afterwards.
    EXPECT_EQ(rdf(p + kHome + 4), 2.25f);
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(rd32(p + kGains + 4 * i), 0x100 + i) << i;
    EXPECT_EQ(rdf(p + kReachRadius), 4.0f);
    EXPECT_EQ(rdf(p + kReachHeight), 6.0f);
    // Two position calls are expected in this order: set-up uses point B with x 1.25, then the
    // drop moves the pickup to point A with x 10.5. Reversed, the pickup would end up at B.
    ASSERT_EQ(bench().set_position().count(), 2u);
    EXPECT_EQ(bench().set_position().calls[0].arg(0), bits(1.25f));
    EXPECT_EQ(bench().set_position().calls[1].arg(0), bits(10.5f));
    EXPECT_EQ(bench().set_position().calls[1].arg(2), bits(30.5f));
    ASSERT_EQ(bench().set_rotation().count(), 1u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(bench().set_rotation().calls[0].arg(i), 0u);
    EXPECT_EQ(bench().placed().count(), 2u);
    EXPECT_EQ(rdf(p + kLifetime), PickupBench::kShortLifetimeValue);
    // Shown with its glow.
    EXPECT_EQ(rd32(p + kFlags) & 7, flag::kShown);
    EXPECT_EQ(rd32(p + kGlowHandle), 1u);
    EXPECT_EQ(rd32(p + kAge), 0u);
    EXPECT_NE(rd32(p + game_object::kFlags) & game_object::flag::kDrawn, 0u);
    // In bucket 14, the id table and the world.
    EXPECT_EQ(bench().bucket(), std::vector<uint32_t>{p});
    // The glow's effect object went in first, then the pickup.
    EXPECT_EQ(rd16(bench().database() + kDatabaseCount), 2u);
    // Showing starts the glow before the pickup itself is entered, so the pickup is the second
    // insertion, at index 1.
    ASSERT_EQ(bench().insert().count(), 2u);
    EXPECT_EQ(bench().insert().calls[1].arg(0), p);
    EXPECT_EQ(bench().insert().calls[1].ecx, bench().database());
    ASSERT_EQ(bench().effects().world_take().count(), 2u) << "the glow's object and the pickup";
    EXPECT_EQ(bench().effects().world_take().calls[1].arg(0), p);
}

TEST_F(Pickups, TheGlowStartsAboveThePickupWithoutTimeLimit) {
    full_kind(3);
    FakeFn start(0x0008E470, 0);
    start.args(4).body([](const FakeCall& c) {
        const uint32_t place = c.arg(1), angles = c.arg(2);
        EXPECT_EQ(rdf(place), 10.5f);
        EXPECT_EQ(rdf(place + 4), 20.5f);
        EXPECT_EQ(rdf(place + 8), 30.5f + PickupBench::kGlowHeightValue);
        EXPECT_EQ(rdf(place + 12), 1.0f);
        EXPECT_EQ(rdf(angles + 12), 1.0f);
        // Joining the three words with OR gives 0 only if each one is exactly zero, so a single
        // check covers all the angles.
        EXPECT_EQ(rd32(angles) | rd32(angles + 4) | rd32(angles + 8), 0u);
        g_eax = 0x77;
    });
    const uint32_t p = bench().pool(1)[0];
    // The bench's position setter has to store the point here, because the glow's place is worked
    // out from the pickup's own position. The drop ends at point A, so the glow is expected at
    // 10.5, 20.5 and 30.5 plus the glow height.
    bench().set_position().body([](const FakeCall& c) {
        wr32(c.ecx + 0xF0, c.arg(0));
        wr32(c.ecx + 0xF4, c.arg(1));
        wr32(c.ecx + 0xF8, c.arg(2));
        wr32(c.ecx + 0xFC, bits(1.0f));
    });
    ASSERT_NE(bench().drop(3), 0u);
    ASSERT_EQ(start.count(), 1u);
    EXPECT_EQ(start.calls[0].arg(0), PickupBench::kGlow);
    // A limit of -1.0 is how the start call is told to let the glow run without an end.
    EXPECT_EQ(start.calls[0].arg(3), bits(-1.0f));
    EXPECT_EQ(rd32(p + kGlowHandle), 0x77u);
}

TEST_F(Pickups, TheSeventhOfAKindThrowsOutTheOldestOfThatKind) {
    full_kind(2);
    full_kind(4);
    const std::vector<uint32_t> made = bench().pool(8);
    // Drops take pickups from the front of the free pool, so made[0] becomes kind 4 and made[1] to
    // made[6] become the six of kind 2. Putting the other kind first shows that the oldest of the
    // same kind goes, not the oldest of all.
    ASSERT_NE(bench().drop(4), 0u);
    for (int i = 0; i < 6; i++) ASSERT_NE(bench().drop(2), 0u) << i;
    EXPECT_EQ(PickupBench::live_of(2), 6);
    const uint32_t oldest = made[1];
    EXPECT_EQ(rd32(oldest + kKind), 2u);
    const uint32_t n = bench().drop(2);
    ASSERT_NE(n, 0u);
    EXPECT_EQ(PickupBench::live_of(2), 6);
    EXPECT_EQ(PickupBench::live_of(4), 1);
    EXPECT_EQ(rd32(kLiveSum), 7u);
    EXPECT_EQ(rd32(kLive), 7u);
    // The new drop takes the last free pickup, made[7], and not the one just thrown out, which is
    // then the only one left on the free pool.
    EXPECT_EQ(rd32(n + node::kPickup), made[7]);
    const std::vector<uint32_t> live = PickupBench::pickups(kLive);
    EXPECT_EQ(live.front(), made[0]) << "the other kind stays first";
    for (uint32_t p : live) EXPECT_NE(p, oldest);
    EXPECT_EQ(PickupBench::pickups(kFree), std::vector<uint32_t>{oldest});
    // Throwing out goes through the normal finish: the shown bit is cleared, and the checks below
    // see the pickup leave the database and the world once.
    EXPECT_EQ(rd32(oldest + kFlags) & 7, flag::kFinished);
    ASSERT_EQ(bench().unlink().count(), 1u);
    EXPECT_EQ(bench().unlink().calls[0].arg(0), oldest);
    EXPECT_EQ(bench().unlink().calls[0].arg(1), kKindCode);
    ASSERT_EQ(bench().effects().world_give().count(), 1u);
    EXPECT_EQ(bench().effects().world_give().calls[0].arg(0), oldest);
    EXPECT_EQ(bench().bucket().size(), 7u);
}

TEST_F(Pickups, DropsRefusedAtSixtyFourLiveAnEmptyFreePoolOrAKindPastThirteen) {
    full_kind(1);
    full_kind(13);
    bench().pool(2);
    // The cap looks at the count word alone, so writing 64 is enough to refuse a drop without 64
    // real nodes. At 63 the drop goes through.
    wr32(kLive, 64);
    EXPECT_EQ(bench().drop(1), 0u) << "64 live";
    EXPECT_EQ(rd32(kFree), 2u);
    wr32(kLive, 63);
    EXPECT_NE(bench().drop(1), 0u) << "63 live";
    // One real node is on the live list now, so the count is set back to 1 to agree with it before
    // the next drops.
    wr32(kLive, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(bench().drop(14), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[PICKUP] kind 14"), std::string::npos) << log;
    // The refused kind must not use up a node: one is still free, and the drop of kind 13 needs
    // it.
    EXPECT_EQ(rd32(kFree), 1u);
    EXPECT_EQ(rd32(kLivePerKind + 4 * kKinds), 0u) << "nothing counted past the table";
    EXPECT_NE(bench().drop(13), 0u);
    EXPECT_EQ(PickupBench::live_of(13), 1);
    EXPECT_EQ(bench().drop(1), 0u) << "no free node";
    EXPECT_EQ(rd32(kLive), 2u);
    EXPECT_EQ(PickupBench::live_of(1), 1);
}

TEST_F(Pickups, ThePoolStepGivesBackFinishedPickupsOnly) {
    full_kind(0);
    const std::vector<uint32_t> made = bench().pool(3);
    for (int i = 0; i < 3; i++) ASSERT_NE(bench().drop(0), 0u);
    bench().finish(made[0]);
    // Here the finished bit is set by hand while the pickup is still shown, unlike made[0], which
    // went through the finish call. The step has to finish this one itself before giving it back.
    wr32(made[2] + kFlags, rd32(made[2] + kFlags) | flag::kFinished);  // still shown
    bench().step();
    EXPECT_EQ(PickupBench::pickups(kLive), std::vector<uint32_t>{made[1]});
    EXPECT_EQ(PickupBench::pickups(kFree), (std::vector<uint32_t>{made[0], made[2]}));
    EXPECT_EQ(PickupBench::live_of(0), 1);
    EXPECT_EQ(rd32(kLiveSum), 1u);
    EXPECT_EQ(rd32(made[2] + kFlags) & 7, flag::kFinished) << "finished on the way out";
    // Two unlinkings for two pickups: made[0] was finished before the step and is not taken out of
    // the bucket a second time.
    EXPECT_EQ(bench().unlink().count(), 2u);
    EXPECT_EQ(bench().bucket(), std::vector<uint32_t>{made[1]});
    bench().step();
    EXPECT_EQ(rd32(kLive), 1u);
}

TEST_F(Pickups, GivingBackANodeOutsideTheLiveListChangesNothing) {
    full_kind(0);
    const std::vector<uint32_t> made = bench().pool(2);
    const uint32_t n = bench().drop(0);
    const uint32_t spare = CountedListFakes::nodes(kFree)[0];
    // The node is already free, so giving it back must not add it again or lower the counts of the
    // pickup that is still live.
    GuestCall(0x0008EEB0).args({spare}).pops(0).run();
    GuestCall(0x0008EEB0).args({0}).pops(0).run();
    EXPECT_EQ(rd32(kLive), 1u);
    EXPECT_EQ(rd32(kFree), 1u);
    EXPECT_EQ(PickupBench::live_of(0), 1);
    GuestCall(0x0008EEB0).args({n}).pops(0).run();
    EXPECT_EQ(rd32(kLive), 0u);
    EXPECT_EQ(rd32(kFree), 2u);
    EXPECT_EQ(PickupBench::live_of(0), 0);
    EXPECT_EQ(rd32(kLiveSum), 0u);
}

// The node still moves from the live list to the free pool and the sum still drops, but the count
// of kind 3 stays at 1, because the pickup now says 14 and that has no entry to lower.
TEST_F(Pickups, ALivePickupWhoseKindLeftTheTablesGoesBackUncounted) {
    full_kind(3);
    bench().pool(1);
    const uint32_t n = bench().drop(3);
    const uint32_t p = rd32(n + node::kPickup);
    wr32(p + kKind, 14);  // set up again for a kind past the tables
    wr32(kLivePerKind + 4 * kKinds, 0x77);
    testing::internal::CaptureStderr();
    GuestCall(0x0008EEB0).args({n}).pops(0).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[PICKUP] kind 14"), std::string::npos) << log;
    EXPECT_EQ(rd32(kLive), 0u);
    EXPECT_EQ(rd32(kFree), 1u);
    EXPECT_EQ(rd32(kLiveSum), 0u);
    EXPECT_EQ(PickupBench::live_of(3), 1) << "the kind it was counted under is not known here";
    EXPECT_EQ(rd32(kLivePerKind + 4 * kKinds), 0x77u) << "nothing written past the table";
}

TEST_F(Pickups, LifetimesFollowTheImageTable) {
    struct Case {
        uint32_t kind;
        float value;
    };
    const float longer = EffectBench::kNoLimitValue;  // the bound at 0x18AC58
    const Case cases[] = {{0, PickupBench::kShortLifetimeValue}, {1, longer}, {2, PickupBench::kShortLifetimeValue},
                          {7, PickupBench::kShortLifetimeValue}, {8, longer}, {9, longer}, {0xFFFFFFFF, longer}};
    // Kinds past the table, 9 and 0xFFFFFFFF here, get the long lifetime. The result comes back on
    // the x87 stack, and widening a float to double is exact, so plain equality works.
    for (const Case& c : cases) {
        const GuestCallResult r = GuestCall(0x0008EE60).args({c.kind}).pops(0).result(Result::X87).run();
        EXPECT_EQ(r.st0, static_cast<double>(c.value)) << c.kind;
    }
    // Kind 8 had the long lifetime in the loop above; changing its entry makes it short, so the
    // table is read at the time of the call.
    wr32(kLifetimeTable + 4 * 8, PickupBench::kShortCase);
    EXPECT_EQ(GuestCall(0x0008EE60).args({8}).pops(0).result(Result::X87).run().st0,
              static_cast<double>(PickupBench::kShortLifetimeValue));
}

TEST_F(Pickups, ShowAndFinishActOnlyOnce) {
    full_kind(6);
    const uint32_t p = bench().pool(1)[0];
    ASSERT_NE(bench().drop(6), 0u);
    EXPECT_EQ(glows(), 1u);
    // A second show that did its work again would set the age back to 0, so a nonzero age gives it
    // away.
    wrf(p + kAge, 3.0f);
    bench().show(p);
    EXPECT_EQ(glows(), 1u) << "the glow is not started twice";
    EXPECT_EQ(rdf(p + kAge), 3.0f);
    bench().finish(p);
    EXPECT_EQ(rd32(p + kFlags) & 7, flag::kFinished);
    EXPECT_EQ(rd32(p + kGlowHandle), 0u);
    EXPECT_EQ(bench().effects().fade().count(), 1u) << "the glow fades out";
    // With the finished bit removed by hand the pickup is neither shown nor finished. Finish then
    // has to do nothing, so it depends on the shown bit and not merely on the finished one.
    wr32(p + kFlags, rd32(p + kFlags) & ~flag::kFinished);
    bench().finish(p);
    EXPECT_EQ(rd32(p + kFlags) & 7, 0u) << "not shown: nothing changes";
    EXPECT_EQ(bench().effects().fade().count(), 1u);
}

TEST_F(Pickups, AKindWithoutGlowIsShownWithoutAnEffect) {
    const uint32_t a = heap(16);
    // Resource A is present but its model word was not filled in, and B, C and D are 0. The glow
    // entry 0xFFFFFFFF is the -1 that means no glow.
    bench().table(8, a, 0, 0, 0, 0xFFFFFFFF);
    const uint32_t p = bench().pool(1)[0];
    ASSERT_NE(bench().drop(8), 0u);
    EXPECT_EQ(rd32(p + kFlags) & 7, flag::kShown);
    EXPECT_EQ(rd32(p + kGlowHandle), 0u);
    EXPECT_EQ(glows(), 0u);
    EXPECT_EQ(rd32(p + kAnimatedModel), 0u) << "no B or C, no animated model";
    EXPECT_EQ(bench().model().count(), 0u);
}

TEST_F(Pickups, SetUpLeavesARunningGlowAndTheShownBit) {
    full_kind(2);
    const uint32_t p = bench().pool(1)[0];
    ASSERT_NE(bench().drop(2), 0u);
    wr32(p + kFlags, rd32(p + kFlags) | flag::kTaken | flag::kFinished);
    const uint32_t point = heap(16);
    EffectBench::put(point, {4.0f, 5.0f, 6.0f, 1.0f});
    // Set-up clears taken and finished, keeps shown, and zeroes the glow handle without stopping
    // the glow. The show that follows therefore starts no second glow and does not bring the
    // handle back.
    GuestCall(0x0008F410).ecx(p).args({0, point, 2}).pops(12).run();
    EXPECT_EQ(rd32(p + kFlags) & 7, flag::kShown);
    EXPECT_EQ(rd32(p + kGlowHandle), 0u);
    EXPECT_EQ(glows(), 1u) << "the glow keeps running";
    EXPECT_EQ(bench().effects().fade().count(), 0u);
    bench().show(p);
    EXPECT_EQ(glows(), 1u) << "still shown: nothing starts";
    EXPECT_EQ(rd32(p + kGlowHandle), 0u);
}

TEST_F(Pickups, SetUpMakesTheAnimatedModelFromTheKindResources) {
    const uint32_t b = heap(16), c = heap(16), d = heap(16);
    bench().table(9, 0, b, c, d, 0xFFFFFFFF);
    const uint32_t p = bench().make(0);
    wrf(p + game_object::kAngles + 8, 1.5f);
    // The position setter does not store the point in this test, so these values stay in place.
    // The model is expected at y 8.0, the pickup's own position, and not at the 5.0 of the point
    // passed in.
    for (uint32_t i = 0; i < 3; i++) wrf(p + game_object::kPosition + 4 * i, 7.0f + i);
    const uint32_t point = heap(16);
    EffectBench::put(point, {4.0f, 5.0f, 6.0f, 1.0f});
    GuestCall(0x0008F410).ecx(p).args({0x5A5A5A5A, point, 9}).pops(12).run();
    EXPECT_EQ(rd32(p + kStaticModel), 0u) << "no resource A";
    const uint32_t model = rd32(p + kAnimatedModel);
    ASSERT_NE(model, 0u);
    EXPECT_EQ(rd32(model), p) << "the pickup owns the node";
    ASSERT_EQ(bench().model().count(), 1u);
    const FakeCall& m = bench().model().calls[0];
    EXPECT_EQ(m.ecx, model);
    // Resource C comes before B in the model call, and D is passed as the address 4 bytes into it.
    EXPECT_EQ(m.args, (std::vector<uint32_t>{c, b, d + 4, 0, 0}));
    ASSERT_EQ(bench().model_place().count(), 1u);
    EXPECT_EQ(bench().model_place().calls[0].arg(1), bits(8.0f));
    ASSERT_EQ(bench().model_angle().count(), 1u);
    EXPECT_EQ(bench().model_angle().calls[0].arg(0), bits(1.5f + PickupBench::kModelAngleValue));
    EXPECT_EQ(rdf(p + kLifetime), EffectBench::kNoLimitValue) << "kind 9: the long lifetime";
    EXPECT_NE(rd32(p + game_object::kFlags) & game_object::flag::kDrawn, 0u);
}

TEST_F(Pickups, AFailedModelAllocationSkipsTheLastSetUpStep) {
    const uint32_t b = heap(16), c = heap(16);
    bench().table(0, 0, b, c, 0, 0xFFFFFFFF);
    const uint32_t p = bench().make(0);
    // The old values planted here tell how far set-up got. When the model cannot be allocated, the
    // animated model becomes 0, while the handle, flags and lifetime stay as they were because the
    // step that writes them is skipped.
    wr32(p + kGlowHandle, 0x44);
    wr32(p + kFlags, flag::kFinished);
    wrf(p + kLifetime, 99.0f);
    wr32(p + kAnimatedModel, 0x1234);
    const uint32_t point = heap(16);
    bench().effects().fail_allocation(bench().effects().alloc().count() + 1);
    GuestCall(0x0008F410).ecx(p).args({0, point, 0}).pops(12).run();
    EXPECT_EQ(rd32(p + kAnimatedModel), 0u);
    EXPECT_EQ(rd32(p + kGlowHandle), 0x44u);
    EXPECT_EQ(rd32(p + kFlags), flag::kFinished);
    EXPECT_EQ(rdf(p + kLifetime), 99.0f);
    EXPECT_EQ(bench().node_reset().count(), 0u);
}

TEST_F(Pickups, SetUpWithoutTheGainRecordKeepsTheGainWords) {
    bench().drop_gain_record();
    const uint32_t p = bench().make(0);
    // Without a gain record there is nothing to copy, so the seven words must keep their old
    // values instead of being cleared; the only other sign is the log line.
    for (uint32_t i = 0; i < 7; i++) wr32(p + kGains + 4 * i, 0x900 + i);
    const uint32_t point = heap(16);
    testing::internal::CaptureStderr();
    GuestCall(0x0008F410).ecx(p).args({0, point, 0}).pops(12).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[PICKUP] no gain record"), std::string::npos) << log;
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(rd32(p + kGains + 4 * i), 0x900 + i) << i;
}

TEST_F(Pickups, TheSetUpEntryIsUnreached) { expect_unreached({0x0008F594}); }

}  // namespace
