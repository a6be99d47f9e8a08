// The rarely taken arrangements of the spawning routines' branches: the
// pool that gives no camera record, the zone table that has no record for a
// spawner's zone, the spawner upkeep with its ready object behind one that
// is not ready, and with none ready.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "../weapons/counted_list_fakes.h"

#include "guest/spawning/spawner.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class SpawningRareBranches : public GuestCodeTest {};

// The level reset with the tuning already registered: a pool that gives no
// block leaves the camera view 0 and never runs the record's constructor on
// a null record.
TEST_F(SpawningRareBranches, NoPoolBlockConstructsNoCameraRecord) {
    for (const bool gives : {true, false}) {
        SCOPED_TRACE(gives);
        const uint32_t block = gives ? heap(800) : 0;
        FakeFn pool(0x000E6B50, 0), camera(0x00068700, 0);
        pool.args(1).returns_eax(block);
        camera.body([](const FakeCall& c) { g_eax = c.ecx; });
        wr32(0x0043B164, 0x5A5A5A5A);
        const uint32_t record = GuestCall(0x00097B10).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(record, block);
        EXPECT_EQ(rd32(0x0043B164), block);
        ASSERT_EQ(camera.count(), gives ? 1u : 0u);
        if (gives) { EXPECT_EQ(camera.calls[0].ecx, block); }
    }
}

// The spawner step with its zone refresh due: a zone index the table has no
// record for refreshes nothing, and the rest of the step still runs.
TEST_F(SpawningRareBranches, SpawnerStepWithoutAZoneRecordRefreshesNothing) {
    using namespace spawner;
    FakeFn placed(0x00161800, 0), place_at(0x00161810, 4), angles_at(0x00161820, 4), colour(0x00161830, 4),
        sample(0x00161840, 12);
    FakeVtable(kVtable)
        .slot(0x6C, placed)
        .slot(0x64, place_at)
        .slot(0x68, angles_at)
        .slot(0x44, colour)
        .slot(0x48, sample);
    const uint32_t s = heap(kBytes);
    wr32(s, kVtable);
    for (uint32_t r = 0; r < 4; r++) wrf(s + 0x60 + 20 * r, 1.0f);
    wr32(0x008D2484, heap(0x2100));
    FakeFn upkeep(0x00092FE0, 4), area(0x000434B0, 0), lookup(0x0005CC70, 4), refresh(0x0005C160, 4);
    FakeFn tracker(0x000C2640, 0), line(0x0004EC10, 12), locate(0x00042F40, 0);
    area.args(1).returns_eax(0x01);
    locate.args(3).returns_eax(0x00440000);
    wr32(s + kZoneIndex, 0x17);
    wr32(s + game_object::kFlags, 0x1000 | 0x4100);
    for (const uint32_t record : {0x00D00D00u, 0u}) {
        SCOPED_TRACE(record);
        lookup.returns_eax(record);
        const size_t refreshes = refresh.count(), ticks = tracker.count();
        GuestCall(0x00092390).ecx(s).args({0x55}).pops(4).run();
        EXPECT_EQ(lookup.calls.back().arg(0), 0x17u);
        EXPECT_EQ(refresh.count() - refreshes, record != 0 ? 1u : 0u);
        EXPECT_EQ(tracker.count() - ticks, 1u) << "the step goes on";
    }
}

class SpawnerUpkeepRareBranches : public GuestCodeTest {
protected:
    static constexpr uint32_t kObjectVtable = 0x00161600;
    void SetUp() override {
        GuestCodeTest::SetUp();
        lists_.emplace();
        base_.emplace(0x000DE660, 0);
        activate_.emplace(0x00161730, 4);
        activate_->body([](const FakeCall& c) {
            const uint32_t f = rd32(c.ecx + 0x110) & ~0x1000u;
            wr32(c.ecx + 0x110, f | (c.arg(0) ? 0x1000u : 0));
        });
        wake_.emplace(0x00161700, 4);
        place_.emplace(0x00161710, 12);
        turn_.emplace(0x00161720, 12);
        place_at_.emplace(0x00161740, 4);
        FakeVtable(kObjectVtable)
            .slot(0x04, *wake_)
            .slot(0x28, *place_)
            .slot(0x2C, *turn_)
            .slot(0x30, *activate_)
            .slot(0x64, *place_at_);
    }
    uint32_t object() {
        const uint32_t o = heap(0x400);
        wr32(o, kObjectVtable);
        wr32(o + game_object::kFlags, 0x1000);
        return o;
    }
    static std::vector<uint32_t> objects(uint32_t list) {
        std::vector<uint32_t> out;
        for (uint32_t e : CountedListFakes::nodes(list)) out.push_back(rd32(e + spawner::kEntryObject));
        return out;
    }
    std::optional<CountedListFakes> lists_;
    std::optional<FakeFn> base_, activate_, wake_, place_, turn_, place_at_;
};

// Only the first ready object of the sent-out list goes back, wherever it
// stands; with none ready the lists stay as they are.
TEST_F(SpawnerUpkeepRareBranches, TheReadyObjectBehindAnotherAndNoneReady) {
    using namespace spawner;
    const uint32_t s = heap(kBytes);
    GuestCall(0x00092EE0).ecx(s).pops(0).result(Result::Eax).run();
    GuestCall(0x00093390).ecx(s).pops(0).run();
    const uint32_t a = object(), b = object(), c = object();
    for (uint32_t o : {a, b, c})
        ASSERT_EQ(GuestCall(0x00093250).ecx(s).args({o}).pops(4).result(Result::Al).run().eax & 0xFF, 1u);
    FakeFn post(0x000C7030, 16), zone(0x0005CBD0, 4), area(0x000434B0, 0), locate(0x00042F40, 0);
    area.args(1).returns_eax(1);
    locate.args(3).returns_eax(0x00370005);
    for (uint32_t want : {a, b, c})
        ASSERT_EQ(GuestCall(0x000930F0).ecx(s).args({0}).pops(4).result(Result::Eax).run().eax, want);
    wr32(s + game_object::kFlags, rd32(s + game_object::kFlags) | 0x1000);
    auto upkeep = [&] { GuestCall(0x00092FE0).ecx(s).args({0x77}).pops(4).run(); };
    // Only the last of the three is ready.
    wr8(c + kReady, 1);
    upkeep();
    EXPECT_EQ(objects(s + kSpawned), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(objects(s + kPool), std::vector<uint32_t>{c});
    EXPECT_NE(rd32(c + game_object::kFlags) & game_object::flag::kNoAreaActivation, 0u);
    EXPECT_EQ(rd32(a + game_object::kFlags) & game_object::flag::kNoAreaActivation, 0u);
    // None of the two left is ready: nothing moves, the location is still refreshed.
    const size_t located = locate.count();
    upkeep();
    EXPECT_EQ(objects(s + kSpawned), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(objects(s + kPool), std::vector<uint32_t>{c});
    EXPECT_EQ(locate.count(), located + 1);
}

}  // namespace
