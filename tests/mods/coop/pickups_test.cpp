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
#include "runtime/placeholders.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kPickupClass = 0x001748B0;
constexpr uint32_t kKind = 0x3D0, kFlags = 0x3F8, kPos = 0xF0, kFade = 0x430;
constexpr uint32_t kHealth = 0x2FC, kHealthMax = 0x300, kAmmo = 0x304;
constexpr uint32_t kShown = 2, kFinished = 4;
constexpr uint32_t kLevelNumber = 0x001BB2A4;

float as_float(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

class CoopPickups : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        p2_ = plant_character(10.0f, 20.0f, 1);
        take_by_hand(0, p2_);
        coop_slot_set(0);
        sound_ = std::make_unique<FakeFn>(0x000C3640, 0);
        sound_->args(6);
        // An odd clock: the level's first call stamps exactly it.
        now() |= 1;
    }
    // A pickup of `kind` lying ready (with other flag bits set) at an offset
    // from player 2.
    uint32_t plant_pickup(uint32_t kind, float dx = 0.5f, float dy = 0.5f, float dz = 0.0f,
                          uint32_t flags = kShown | 0x100) {
        const uint32_t p = guest_ram(0x500);
        wr32(p, kPickupClass);
        wr32(p + kKind, kind);
        wr32(p + kFlags, flags);
        wrf(p + kPos, 10.0f + dx);
        wrf(p + kPos + 4, 20.0f + dy);
        wrf(p + kPos + 8, dz);
        return p;
    }
    // The first call of the level, then one 3000 ms later (the search).
    void walk() {
        coop_p2_placed_pickups();
        now() += 3000;
        coop_p2_placed_pickups();
    }
    std::unique_ptr<FakeFn> sound_;
    uint32_t p2_ = 0;
};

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
        coop_reset_for_tests();
        take_by_hand(0, p2_);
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
        ASSERT_EQ(sound_->calls.size(), k.taken ? 1u : 0u);
        if (k.taken) {
            const FakeCall& c = sound_->calls[0];
            EXPECT_EQ(c.arg(0), k.sound);
            EXPECT_EQ(as_float(c.arg(1)), 1.0f);
            EXPECT_EQ(as_float(c.arg(2)), 0.0f);
            EXPECT_EQ(as_float(c.arg(3)), 0.0f);
            EXPECT_EQ(as_float(c.arg(4)), 1.0f);
            EXPECT_EQ(c.arg(5), 0u);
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
        EXPECT_EQ(rd32(p2_ + kHealth), k.taken ? 200u : 100u);
        wr32(pickup, 0);
    }
}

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
    now() += 5000;
    coop_p2_placed_pickups();
    EXPECT_EQ(rd32(p2_ + kHealth), 200u);
    wr32(first, 0);
}

TEST_F(CoopPickups, NothingWhileDownInVersusOrSwitchedOff) {
    for (int which = 0; which < 3; which++) {
        SCOPED_TRACE(which);
        coop_reset_for_tests();
        take_by_hand(0, p2_);
        wr32(p2_ + kHealth, 100);
        wr32(p2_ + kHealthMax, 300);
        const uint32_t pickup = plant_pickup(0);
        if (which == 0) coop_down[1] = 1;
        if (which == 1) g_hero_neighbours.answer[HERO_CALL_VS_ON] = 1;
        if (which == 2) set_switch("MK_COOP_NOP2PLACED", "1");
        walk();
        EXPECT_EQ(rd32(p2_ + kHealth), 100u);
        g_hero_neighbours.answer[HERO_CALL_VS_ON] = 0;
        set_switch("MK_COOP_NOP2PLACED", nullptr);
        wr32(pickup, 0);
    }
}

TEST_F(CoopPickups, ExperienceIsTakenInHisContext) {
    FakeFn take(0x0008F960, 0);
    int in_context = -1;
    take.body([&](const FakeCall&) { in_context = coop_depth & 1; });
    const uint32_t pickup = plant_pickup(8);
    walk();
    ASSERT_EQ(take.calls.size(), 1u);
    EXPECT_EQ(take.calls[0].ecx, pickup);
    EXPECT_EQ(take.calls[0].ra, 0x000D19A2u);
    EXPECT_EQ(in_context, 1);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(coop_slot_sp, 0);
    wr32(pickup, 0);
}

// --- the health drops ---

class CoopDrops : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_switch("MK_COOP_DIFFICULTY", "2");
        pool_ = std::make_unique<FakeFn>(0x0008F180, 0);
        pool_->returns_eax(0);
    }
    // One drop through the override: 1 when the game's body ran.
    bool drop(uint32_t kind) {
        const size_t before = pool_->calls.size();
        const uint32_t eax =
            GuestCall(0x0008F2E0).args({0x100, 0x200, kind}).pops(0).result(Result::Eax).run().eax;
        const bool ran = pool_->calls.size() > before;
        if (!ran) {
            EXPECT_EQ(eax, 0u);
        }
        return ran;
    }
    // The pool has no node: the body returns at once.
    std::unique_ptr<FakeFn> pool_;
};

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
        coop_reset_for_tests();
        wr32(kLevelNumber, k.level);
        for (size_t i = 0; i < k.kept.size(); i++) EXPECT_EQ(drop(0), k.kept[i]) << i;
    }
}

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
        for (int i = 0; i < 4; i++) EXPECT_TRUE(drop(0));
        set_coop_mode(3);
        set_switch("MK_COOP_DIFFICULTY", "2");
        set_switch("MK_COOP_KEEPDROPS", nullptr);
    }
    g_hero_neighbours.answer[HERO_CALL_VS_ON] = 1;
    for (int i = 0; i < 4; i++) EXPECT_TRUE(drop(0));
}

}  // namespace VAVODO_TEST_FILE
