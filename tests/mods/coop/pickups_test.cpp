// An extra player's pickups, the full potions made small and the thinned
// health drops.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_pickups.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_pickups.h"
#include "runtime/x87.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Plants players, pickups and records in guest memory, runs the co-op code over them, and reads
// the outcome from that memory, the log and the calls its fakes recorded. The pickup tests call
// the per-frame function twice, since the first call of a level stamps the clock and a later one
// searches. The drop tests enter the game's drop function and tell a kept drop by a call reaching
// the faked pool. The potion tests enter the set-up directly or let the frame pass walk the
// level's list. Switches, versus mode and the level number are shared state, so the loops put back
// what they change.
constexpr uint32_t kPickupClass = 0x001748B0;
constexpr uint32_t kKind = 0x3D0, kFlags = 0x3F8, kPos = 0xF0, kFade = 0x430;
// The ammunition word holds two halves, the count low and the maximum high: 38 of 40 is (40 << 16)
// | 38.
constexpr uint32_t kHealth = 0x2FC, kHealthMax = 0x300, kAmmo = 0x304;
// A pickup can be taken while bit 2 is set. Taking it clears that bit, sets bit 4 and leaves the
// others, so 0x102 becomes 0x104.
constexpr uint32_t kShown = 2, kFinished = 4;
constexpr uint32_t kLevelNumber = 0x001BB2A4;

// The fake records arguments as plain words. Copying the bytes gives back the float that was
// passed, where a cast would convert the number instead.
float as_float(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

class CoopPickups : public CoopTest {
protected:
    // Player 2 stands at (10, 20) in slot 0, the place that the pickup offsets are measured from.
    void SetUp() override {
        CoopTest::SetUp();
        p2_ = plant_character(10.0f, 20.0f, 1);
        take_by_hand(0, p2_);
        coop_slot_set(0);
        sound_ = std::make_unique<FakeFn>(0x000C3640, 0);
        // Six arguments are recorded because the checks read numbers 0 to 5.
        sound_->args(6);
        // An odd clock: the level's first call stamps exactly it.
        now() |= 1;
    }
    // A pickup of `kind` lying ready (with other flag bits set) at an offset
    // from player 2.
    uint32_t plant_pickup(uint32_t kind, float dx = 0.5f, float dy = 0.5f, float dz = 0.0f,
                          uint32_t flags = kShown | 0x100) {
        // The block must reach past the last field used here, the second fade float at 0x434.
        const uint32_t p = guest_ram(0x500);
        wr32(p, kPickupClass);
        wr32(p + kKind, kind);
        wr32(p + kFlags, flags);
        // With the default offset of 0.5 on both axes the pickup lies about 0.71 from player 2,
        // well within his reach.
        wrf(p + kPos, 10.0f + dx);
        wrf(p + kPos + 4, 20.0f + dy);
        wrf(p + kPos + 8, dz);
        return p;
    }
    // The first call of the level, then one 3000 ms later (the search).
    void walk() {
        coop_p2_placed_pickups();
        // The full 3000 ms are needed: at 2999 the second call would still find nothing.
        now() += 3000;
        coop_p2_placed_pickups();
    }
    std::unique_ptr<FakeFn> sound_;
    uint32_t p2_ = 0;
};

// Health rises by a third of the maximum and stops there: 100 of 300 becomes 200, 10 of 30 becomes
// 20, and 250 stops at 300. Arrows rise by 40 under the same cap, so 10 of 90 becomes 50 and 38 of
// 40 becomes 40, while a maximum of zero means no cap and 38 becomes 78. Kind 9 adds the number in
// its switch, 10 + 7 = 17. A pickup that could add nothing stays where it is, without a sound.
TEST_F(CoopPickups, HealthAndAmmunitionAreTakenUpToTheirMaximum) {
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t health, maximum, ammo;  // ammo: the whole word, maximum in the high half
        const char* quiver;
        uint32_t health_after, ammo_after;
        bool taken;
        uint32_t sound;
    } cases[] = {
        {"a third of 300", 0, 100, 300, 0, nullptr, 200, 0, true, 2501},
        {"a full potion, capped", 1, 250, 300, 0, nullptr, 300, 0, true, 2501},
        {"kind 4", 4, 10, 30, 0, nullptr, 20, 0, true, 2501},
        {"kind 5", 5, 10, 30, 0, nullptr, 20, 0, true, 2501},
        {"at the maximum", 0, 300, 300, 0, nullptr, 300, 0, false, 0},
        {"38 of 40 arrows", 6, 50, 100, (40u << 16) | 38, nullptr, 50, (40u << 16) | 40, true, 2513},
        {"kind 7", 7, 50, 100, (90u << 16) | 10, nullptr, 50, (90u << 16) | 50, true, 2513},
        {"kind 9", 9, 50, 100, (90u << 16) | 10, "7", 50, (90u << 16) | 17, true, 2513},
        {"no maximum", 6, 50, 100, 38, nullptr, 50, 78, true, 2513},
        {"arrows full", 6, 50, 100, (40u << 16) | 40, nullptr, 50, (40u << 16) | 40, false, 0},
        {"kind 2 left", 2, 10, 300, 0, nullptr, 10, 0, false, 0},
        {"kind 3 left", 3, 10, 300, 0, nullptr, 10, 0, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The search runs once per level, so without the reset the second case would find nothing.
        // Player 2 is put back into his slot after it.
        coop_reset_for_tests();
        take_by_hand(0, p2_);
        // The fake lives for the whole test, and the count below must be this case's alone.
        sound_->calls.clear();
        if (k.quiver) set_switch("MK_COOP_P2QUIVER", k.quiver);
        wr32(p2_ + kHealth, k.health);
        wr32(p2_ + kHealthMax, k.maximum);
        wr32(p2_ + kAmmo, k.ammo);
        const uint32_t pickup = plant_pickup(k.kind);
        LogLines log;
        walk();
        EXPECT_EQ(rd32(p2_ + kHealth), k.health_after);
        EXPECT_EQ(rd32(p2_ + kAmmo), k.ammo_after);
        // The real removal hides it and marks it finished.
        EXPECT_EQ(rd32(pickup + kFlags), k.taken ? (0x100u | kFinished) : (0x100u | kShown));
        // This has to stop the test on a wrong count, because the first call is read by index
        // next.
        ASSERT_EQ(sound_->calls.size(), k.taken ? 1u : 0u);
        if (k.taken) {
            const FakeCall& c = sound_->calls[0];
            EXPECT_EQ(c.arg(0), k.sound);
            EXPECT_EQ(as_float(c.arg(1)), 1.0f);
            EXPECT_EQ(as_float(c.arg(2)), 0.0f);
            EXPECT_EQ(as_float(c.arg(3)), 0.0f);
            EXPECT_EQ(as_float(c.arg(4)), 1.0f);
            EXPECT_EQ(c.arg(5), 0u);
            // The line names his health for ammunition too: the arrow cases log the unchanged 50.
            EXPECT_TRUE(log.has("[COOPPICK] player 2 takes the pickup " + hex_word(pickup) + " (kind " +
                                std::to_string(k.kind) + "): health " + std::to_string(k.health_after)))
                << log.text();
        }
        if (k.quiver) set_switch("MK_COOP_P2QUIVER", nullptr);
        wr32(pickup, 0);  // not found by the next case's search
    }
}

TEST_F(CoopPickups, ReachAndReadiness) {
    struct Case {
        const char* what;
        float dx, dy, dz;
        uint32_t flags;
        bool taken;
    } cases[] = {
        {"1.96 across", 1.4f, 0.0f, 0.0f, kShown | 0x100, true},
        {"just beyond", 1.41f, 0.0f, 0.0f, kShown | 0x100, false},
        {"3.0 above", 0.0f, 0.0f, 3.0f, kShown | 0x100, true},
        {"3.0 below", 0.0f, 0.0f, -3.0f, kShown | 0x100, true},
        {"3.01 above", 0.0f, 0.0f, 3.01f, kShown | 0x100, false},
        {"not ready", 0.0f, 0.0f, 0.0f, 0xFFFFFFFDu, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_reset_for_tests();
        take_by_hand(0, p2_);
        wr32(p2_ + kHealth, 100);
        wr32(p2_ + kHealthMax, 300);
        const uint32_t pickup = plant_pickup(0, k.dx, k.dy, k.dz, k.flags);
        walk();
        // A third of 300 on top of 100 gives 200; an untouched pickup leaves 100.
        EXPECT_EQ(rd32(p2_ + kHealth), k.taken ? 200u : 100u);
        wr32(pickup, 0);
    }
}

// The limit is exact: nothing happens at 2999 ms and the search runs at 3000.
TEST_F(CoopPickups, TheSearchWaitsThreeSecondsAndRunsOncePerLevel) {
    wr32(p2_ + kHealth, 100);
    wr32(p2_ + kHealthMax, 300);
    const uint32_t first = plant_pickup(0);
    coop_p2_placed_pickups();
    now() += 2999;
    coop_p2_placed_pickups();
    EXPECT_EQ(rd32(p2_ + kHealth), 100u);
    LogLines log;
    now() += 1;
    coop_p2_placed_pickups();
    EXPECT_EQ(rd32(p2_ + kHealth), 200u);
    EXPECT_TRUE(log.has("[COOPPICK] 1 pickups in the level (player 2 takes them himself)\n")) << log.text();
    // A pickup put out after the search is not seen until the next level.
    plant_pickup(0);
    // Far more than three seconds pass, and at 200 of 300 he has room for another 100. So the
    // unchanged health shows that no second search ran.
    now() += 5000;
    coop_p2_placed_pickups();
    EXPECT_EQ(rd32(p2_ + kHealth), 200u);
    wr32(first, 0);
}

// Round 0 has player 2 down, round 1 turns versus on and round 2 sets the switch. He has 100 of
// 300 and the pickup is in reach, so taking it would show as 200.
TEST_F(CoopPickups, NothingWhileDownInVersusOrSwitchedOff) {
    for (int which = 0; which < 3; which++) {
        SCOPED_TRACE(which);
        coop_reset_for_tests();
        take_by_hand(0, p2_);
        wr32(p2_ + kHealth, 100);
        wr32(p2_ + kHealthMax, 300);
        const uint32_t pickup = plant_pickup(0);
        if (which == 0) coop_down[1] = 1;
        if (which == 1) set_versus_on(1);
        if (which == 2) set_switch("MK_COOP_NOP2PLACED", "1");
        walk();
        EXPECT_EQ(rd32(p2_ + kHealth), 100u);
        // Both are put back whichever round it was, so neither carries over into the next.
        set_versus_on(0);
        set_switch("MK_COOP_NOP2PLACED", nullptr);
        wr32(pickup, 0);
    }
}

TEST_F(CoopPickups, ExperienceIsTakenInHisContext) {
    FakeFn take(0x0008F960, 0);
    // Stays -1 if the fake never runs, which keeps a missed call apart from one made outside his
    // context.
    int in_context = -1;
    // The depth bit has to be read during the call; by the time walk() returns it is clear again.
    take.body([&](const FakeCall&) { in_context = coop_depth & 1; });
    const uint32_t pickup = plant_pickup(8);
    walk();
    ASSERT_EQ(take.calls.size(), 1u);
    EXPECT_EQ(take.calls[0].ecx, pickup);
    // The game's function gets the pickup in ecx and this fixed return address on its stack.
    EXPECT_EQ(take.calls[0].ra, 0x000D19A2u);
    EXPECT_EQ(in_context, 1);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(coop_slot_sp, 0);
    wr32(pickup, 0);
}

TEST_F(CoopPickups, TheAmmunitionTestPutsOnePickupOutOncePerLevel) {
    set_switch("MK_COOP_SPAWNAMMO", "6");
    // Versus lays it: its notes belong to another level instance, so the
    // one call it makes empties them for this one and lays nothing.
    vs_pk_mem = guest_ram(64);
    // A count of 3 under another level's number works as a tell-tale: it stays 3 until versus is
    // asked to lay something, and then drops to 0.
    const auto stale_notes = [] {
        vs_npk = 3;
        vs_pk_level = coop_level_n + 1;
    };
    stale_notes();
    wr32(p2_ + kAmmo, (40u << 16) | 30);
    coop_p2_placed_pickups();
    // One millisecond short of the 15 seconds this test pickup waits, so the notes must still be
    // stale.
    now() += 14999;
    coop_p2_placed_pickups();
    EXPECT_EQ(vs_npk, 3);
    LogLines log;
    now() += 1;
    coop_p2_placed_pickups();
    EXPECT_EQ(vs_npk, 0);
    EXPECT_EQ(vs_pk_level, coop_level_n);
    // The count goes from 30 to 3 while the maximum of 40 in the upper half stays.
    EXPECT_EQ(rd32(p2_ + kAmmo), (40u << 16) | 3);
    EXPECT_TRUE(log.has("[COOPPICK] test: pickup 00000000 of kind 6 put out at player 2's feet, his ammo 3\n"))
        << log.text();
    stale_notes();
    // The notes are stale again and the wait has passed once more, so a second laying in the same
    // level would empty them.
    now() += 20000;
    coop_p2_placed_pickups();
    EXPECT_EQ(vs_npk, 3);
    vs_pk_mem = 0;
}

// --- the health drops ---

class CoopDrops : public CoopTest {
protected:
    // Clone mode at difficulty 2 is the setting where drops are thinned; the tests below move away
    // from it one switch at a time.
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_switch("MK_COOP_DIFFICULTY", "2");
        pool_ = std::make_unique<FakeFn>(0x0008F180, 0);
        pool_->returns_eax(0);
    }
    // One drop through the override: 1 when the game's body ran.
    bool drop(uint32_t kind) {
        // The pool's calls add up over a test, so it is the growth across this one drop that shows
        // whether the body ran.
        const size_t before = pool_->calls.size();
        const uint32_t eax =
            GuestCall(0x0008F2E0).args({0x100, 0x200, kind}).pops(0).result(Result::Eax).run().eax;
        const bool ran = pool_->calls.size() > before;
        if (!ran) {
            // A drop that is left out must hand its caller 0 instead of a pickup.
            EXPECT_EQ(eax, 0u);
        }
        return ran;
    }
    // The pool has no node: the body returns at once.
    std::unique_ptr<FakeFn> pool_;
};

// The first health drop of a level is kept and then every fourth one on levels 3, 9 and 11, or
// every second one on the others listed. On level 3 that keeps numbers 0, 4 and 8.
TEST_F(CoopDrops, OneInCKeptAtDifficultyTwo) {
    struct Case {
        uint32_t level;
        std::vector<bool> kept;
    } cases[] = {
        {3, {true, false, false, false, true, false, false, false, true}},
        {4, {true, false, true, false}},
        {8, {true, false, true}},
        {9, {true, false, false, false, true}},
        {11, {true, false, false, false, true}},
        {2, {true, false, true}},
        {12, {true, false, true}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.level);
        // Starts the count again. Level 3 leaves it at 9, and number 9 would be left out at one in
        // two, though the next case expects its first drop kept.
        coop_reset_for_tests();
        wr32(kLevelNumber, k.level);
        for (size_t i = 0; i < k.kept.size(); i++) EXPECT_EQ(drop(0), k.kept[i]) << i;
    }
}

// Kinds 1, 4 and 5 share one count with one in two kept: kind 1 is number 0 and stays, kind 4 is
// number 1 and goes, kind 5 is number 2 and stays. The log counts from 0 as well.
TEST_F(CoopDrops, WhatTheThinningLeavesAlone) {
    wr32(kLevelNumber, 4);
    LogLines log;
    EXPECT_TRUE(drop(1));
    EXPECT_FALSE(drop(4));
    EXPECT_TRUE(log.has("[COOPDROP] level 4 health drop 1 (kind 4, one in 2): left out\n")) << log.text();
    EXPECT_TRUE(drop(5));
    // Not health: every drop.
    EXPECT_TRUE(drop(6));
    EXPECT_TRUE(drop(6));
    struct Off {
        const char* name;
        const char* value;
    } offs[] = {{"MK_COOP_DIFFICULTY", "1"}, {"MK_COOP_DIFFICULTY", "3"}, {"MK_COOP_KEEPDROPS", "1"},
                {"MK_COOP", "1"}};
    for (const Off& o : offs) {
        SCOPED_TRACE(std::string(o.name) + "=" + o.value);
        set_switch(o.name, o.value);
        // Four in a row are enough, since one in two would leave out two of them.
        for (int i = 0; i < 4; i++) EXPECT_TRUE(drop(0));
        // Undoes whichever switch this round changed, so the next one departs from the thinning
        // settings in a single point.
        set_coop_mode(3);
        set_switch("MK_COOP_DIFFICULTY", "2");
        set_switch("MK_COOP_KEEPDROPS", nullptr);
    }
    set_versus_on(1);
    for (int i = 0; i < 4; i++) EXPECT_TRUE(drop(0));
}

// --- the full potions ---

// The game's set-up runs for real; what it asks of the pickup's class, the
// kind's resources and lifetime is faked, and the first resource query
// shows the kind it was given.
class CoopPotions : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_switch("MK_COOP_DIFFICULTY", "2");
        place_ = std::make_unique<FakeFn>(0, 12);
        placed_ = std::make_unique<FakeFn>(0, 0);
        // These two have no address of their own in the game; the set-up reaches them through the
        // class's table, at offsets 0x28 and 0x6C.
        FakeVtable(kPickupClass).slot(0x28, *place_).slot(0x6C, *placed_);
        // Five resource queries lie 0x20 bytes apart, from 0x0008EFB0 to 0x0008F030. Each takes
        // the kind as its argument, which is how the tests learn what kind arrived.
        for (uint32_t i = 0; i < 5; i++) {
            getters_[i] = std::make_unique<FakeFn>(0x0008EFB0 + 0x20 * i, 0);
            getters_[i]->args(1).returns_eax(0);
        }
        gains_ = std::make_unique<FakeFn>(0x0006D420, 0);
        gains_->returns_eax(0);
        lifetime_ = std::make_unique<FakeFn>(0x0008EE60, 0);
        // A float result is returned on the x87 stack, so the fake has to push one or the caller
        // would pop an empty register.
        lifetime_->body([](const FakeCall&) { vavodo_fpush(5.0); });
        finish_ = std::make_unique<FakeFn>(0x0008F640, 0);
        block_ = guest_ram(64);
        vs_pk_mem = block_;
    }
    void TearDown() override {
        // The block belongs to this test's guest memory, so its address must not stay behind in
        // the global.
        vs_pk_mem = 0;
        CoopTest::TearDown();
    }
    // The kind the set-up was run with last, or -1.
    int64_t set_up_kind() const {
        // Earlier set-ups stay in the list, hence the last entry. The wide type keeps -1 apart
        // from every 32-bit kind.
        const auto& c = getters_[0]->calls;
        return c.empty() ? -1 : static_cast<int64_t>(c.back().arg(0));
    }
    void set_up(uint32_t pickup, uint32_t kind) {
        // The pickup goes in ecx and the function itself removes its three words of arguments, 12
        // bytes.
        GuestCall(0x0008F410).ecx(pickup).args({block_, block_, kind}).pops(12).run();
    }
    std::unique_ptr<FakeFn> place_, placed_, getters_[5], gains_, lifetime_, finish_;
    uint32_t block_ = 0;
};

// Kinds 1 and 5 both become kind 0 at difficulties 2 and 3, while 0, 4 and 6 pass unchanged. Below
// 2, with the keep switch or in versus, the kind arrives as it was asked for.
TEST_F(CoopPotions, TheSetUpMakesFullPotionsSmallAtTheHarderDifficulties) {
    struct Case {
        const char* difficulty;
        uint32_t kind;
        int64_t given;
    } cases[] = {
        {"2", 1, 0}, {"2", 5, 0}, {"3", 1, 0}, {"2", 0, 0}, {"2", 4, 4}, {"2", 6, 6}, {"1", 1, 1}, {"0", 5, 5},
    };
    const uint32_t pickup = guest_ram(0x500);
    wr32(pickup, kPickupClass);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.difficulty) + " kind " + std::to_string(k.kind));
        set_switch("MK_COOP_DIFFICULTY", k.difficulty);
        set_up(pickup, k.kind);
        EXPECT_EQ(set_up_kind(), k.given);
    }
    set_switch("MK_COOP_DIFFICULTY", "2");
    set_switch("MK_COOP_KEEPPOTIONS", "1");
    set_up(pickup, 1);
    EXPECT_EQ(set_up_kind(), 1);
    // Cleared first, so that versus alone accounts for the next result.
    set_switch("MK_COOP_KEEPPOTIONS", nullptr);
    set_versus_on(1);
    set_up(pickup, 1);
    EXPECT_EQ(set_up_kind(), 1);
}

TEST_F(CoopPotions, TheLevelsFullPotionsAreSetUpAgainOncePerLevel) {
    const uint32_t p2 = plant_character(0, 0, 1);
    take_by_hand(0, p2);
    coop_slot_set(0);
    struct Plan {
        uint32_t kind, flags;
        const char* name;
        bool small;
    } plans[] = {
        {1, 0x100, "potionA", true},           // shown bits other than 2: removed first
        {5, 0, "potionB", true},
        {1, kShown | 0x100, "potionC", false},  // lying ready: left
        {0, 0, "smallOne", false},
        {1, 0, "dynamicPickupObj07", false},
    };
    uint32_t pickups[5];
    vs_npk = 5;
    // The list counts for this level only if its number matches; with another number the pass
    // leaves it alone.
    vs_pk_level = coop_level_n;
    for (int i = 0; i < 5; i++) {
        pickups[i] = guest_ram(0x500);
        wr32(pickups[i], kPickupClass);
        wr32(pickups[i] + kKind, plans[i].kind);
        wr32(pickups[i] + kFlags, plans[i].flags);
        // Each pickup gets its own x, from 1.5 to 5.5, so the block's contents below can be traced
        // to one of them.
        wrf(pickups[i] + kPos, 1.5f + i);
        wrf(pickups[i] + kPos + 4, 2.5f);
        wrf(pickups[i] + kPos + 8, 3.5f);
        const uint32_t record = guest_ram(0x40);
        // The pass reads the name at offset 8 of the record; the extra byte copies the terminating
        // zero.
        vavodo_copy_in(record + 8, plans[i].name, static_cast<uint32_t>(std::strlen(plans[i].name) + 1));
        vs_pk[i] = pickups[i];
        vs_pk_rec[i] = record;
    }
    LogLines log;
    coop_potions_frame();
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(plans[i].name);
        if (plans[i].small) {
            EXPECT_EQ(rd32(pickups[i] + kKind), 0u);
            EXPECT_EQ(rdf(pickups[i] + kPos), 1.5f + i);
            EXPECT_EQ(rdf(pickups[i] + kFade), 10000000.0f);
            EXPECT_EQ(rdf(pickups[i] + kFade + 4), 10000000.0f);
        } else {
            EXPECT_EQ(rd32(pickups[i] + kKind), plans[i].kind);
            // The fade was never planted, so a zero here means that the pass did not touch this
            // pickup.
            EXPECT_EQ(rdf(pickups[i] + kFade), 0.0f);
        }
    }
    // Must stop on a wrong count, since both entries are read by index.
    ASSERT_EQ(finish_->calls.size(), 2u);
    EXPECT_EQ(finish_->calls[0].ecx, pickups[0]);
    EXPECT_EQ(finish_->calls[1].ecx, pickups[1]);
    // The block handed the second one's position and no rotation.
    EXPECT_EQ(rdf(block_), 2.5f);
    // The position fills the first 12 bytes. These two ones lie 16 bytes apart, the spacing of the
    // diagonal in a 3 x 3 matrix of floats.
    EXPECT_EQ(rdf(block_ + 12), 1.0f);
    EXPECT_EQ(rdf(block_ + 28), 1.0f);
    // Four of the five are counted, as the one with the dynamic name is passed over; potionC is
    // counted but lies ready and so is not made small.
    EXPECT_TRUE(log.has("[COOPPOTION] start of play: 4 pickups of the level, 2 full ones made small\n"))
        << log.text();
    coop_potions_frame();
    EXPECT_EQ(finish_->calls.size(), 2u);
}

TEST_F(CoopPotions, NoPassBelowDifficultyTwoOrForAnotherLevelsList) {
    const uint32_t p2 = plant_character(0, 0, 1);
    take_by_hand(0, p2);
    coop_slot_set(0);
    const uint32_t pickup = guest_ram(0x500);
    wr32(pickup, kPickupClass);
    wr32(pickup + kKind, 1);
    vs_pk[0] = pickup;
    vs_npk = 1;
    vs_pk_level = coop_level_n + 1;
    coop_potions_frame();
    EXPECT_EQ(rd32(pickup + kKind), 1u);
    vs_pk_level = coop_level_n;
    set_switch("MK_COOP_DIFFICULTY", "1");
    coop_potions_frame();
    EXPECT_EQ(rd32(pickup + kKind), 1u);
    // The same potion is now made small, so neither refused call used up the level's one pass.
    set_switch("MK_COOP_DIFFICULTY", "3");
    coop_potions_frame();
    EXPECT_EQ(rd32(pickup + kKind), 0u);
}

}  // namespace VAVODO_TEST_FILE
