// The small co-op services: scene test, leash radius, health percent, enemy
// revival, god-mode tick and player 1's move dump.
#include <gtest/gtest.h>

#include <cstdint>

#include "kernel/handles.h"
#include "mods/coop/coop_test.h"
#include "mods/coop/coop_ticks.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using vavodo_test::CoopTest;
using vavodo_test::FakeFn;
using vavodo_test::LogLines;

// Each test plants characters in guest RAM, sets switches or the test clock, calls one co-op
// service directly and then checks the guest words, the log or a faked guest call. Character
// offsets recur throughout: +0x2FC is health, +0x300 the maximum and +0x114 the role, with 3 for
// an enemy. The live slot, the character list and the switches are shared state, so each test
// relies on the base fixture to start it clean. This class only adds the film handle to what is
// cleared afterwards.
class CoopTicks : public CoopTest {
protected:
    void TearDown() override {
        g_movie_handle = 0;
        CoopTest::TearDown();
    }
};

// Values below 2 are raised to 2, so "1.99" gives 2 while "2.5" stays 2.5; with the switch unset
// the radius is 28.
TEST_F(CoopTicks, LeashRadiusIsReadOnceAndAtLeastTwo) {
    const struct {
        const char* value;
        float radius;
    } cases[] = {{nullptr, 28.0f}, {"0.5", 2.0f}, {"1.99", 2.0f}, {"2", 2.0f}, {"2.5", 2.5f}, {"40", 40.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        set_switch("MK_COOP_LEASH", c.value);
        EXPECT_EQ(coop_leash_radius(), c.radius);
    }
    // Set directly rather than through set_switch, so the radius already held is not dropped: the
    // 40 of the last row must survive even a reset of the environment.
    mk_setenv("MK_COOP_LEASH", "9");
    mk_env_reset_for_tests();
    EXPECT_EQ(coop_leash_radius(), 40.0f) << "read once";
}

TEST_F(CoopTicks, ASceneIsThePlayScreenWithoutTheHudFor301Ms) {
    const struct {
        const char* what;
        uint32_t screen, age;
        bool film;
        int scene;
    } cases[] = {{"300 ms", 6, 300, false, 0},
                 {"301 ms", 6, 301, false, 1},
                 {"a film", 6, 5000, true, 0},
                 {"another screen", 8, 5000, false, 0},
                 {"drawn later than now", 6, 0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(0x004AD050, c.screen);
        g_movie_handle = c.film ? 0x1234 : 0;
        mk_hud_drawn_ms = now() - c.age;
        // Age is unsigned and cannot express a draw in the future, so 0 stands for one millisecond
        // ahead. A plain unsigned difference would wrap to 4294967295 ms and wrongly count as a
        // scene.
        if (c.age == 0) mk_hud_drawn_ms = now() + 1;
        EXPECT_EQ(mk_in_scene(), c.scene);
    }
}

TEST_F(CoopTicks, HealthPercent) {
    EXPECT_EQ(mk_hp_pct(), 125);
    set_switch("MK_HPPCT", "90");
    EXPECT_EQ(mk_hp_pct(), 90);
}

// Dead means health 0 or bit 0x40 of +0x49C, whichever holds. A given health of 0 or less means
// the maximum: 40 health with the flag set and -3 given ends at 100. The new state is 1 unless
// MK_FOEUPSTATE names another.
TEST_F(CoopTicks, RevivalRefillsAndOnlyTheDeadGetANewState) {
    const struct {
        const char* what;
        int32_t health, given;
        uint32_t flags2;
        const char* state;
        int32_t health_after;
        uint32_t state_after;
    } cases[] = {
        {"alive keeps its state", 40, 70, 0xFFFFFFBFu, nullptr, 70, 9},
        {"dead by health", 0, 70, 0, nullptr, 70, 1},
        {"dead by the flag alone", 40, 0, 0x40u, "5", 100, 5},
        {"dead by the flag among others", 40, -3, 0xFFFFFFFFu, nullptr, 100, 1},
        {"last health alive", 1, 70, 0, nullptr, 70, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_switch("MK_FOEUPSTATE", c.state);
        set_switch("MK_FOEDEATHLOG", "1");
        const uint32_t e = plant_character({.health = c.health, .maximum = 100});
        wr32(e + 0x408, 9);
        wr32(e + 0x49C, c.flags2);
        wr32(e + 0x110, 0x1000);
        // A non-zero marker in five words shows whether they were cleared; only a dead enemy's may
        // be.
        for (uint32_t w : {0x428u, 0x42Cu, 0x3E0u, 0x3E4u, 0x420u}) wr32(e + w, 0x77);
        LogLines log;
        mk_foe_revive(e, c.given);
        EXPECT_EQ(static_cast<int32_t>(rd32(e + 0x2FC)), c.health_after);
        EXPECT_EQ(rd32(e + 0x408), c.state_after);
        // The death bit goes and its neighbours stay, and bit 0x20 of +0x110 is set, for the
        // living as well as the dead.
        EXPECT_EQ(rd32(e + 0x49C), c.flags2 & ~0x40u);
        EXPECT_EQ(rd32(e + 0x110), 0x1020u);
        // No dead row expects state 9, so an unchanged state identifies the living.
        const bool dead = c.state_after != 9;
        for (uint32_t w : {0x428u, 0x42Cu, 0x3E0u, 0x3E4u, 0x420u}) EXPECT_EQ(rd32(e + w), dead ? 0u : 0x77u) << w;
        char line[96];
        snprintf(line, sizeof line, "[FOEDEATH] %08X revived: state 9 -> %u, hp %d\n", e, c.state_after,
                 c.health_after);
        EXPECT_TRUE(log.has(line));
    }
}

TEST_F(CoopTicks, GodTickFillsEveryExtraPlayerAndPutsTheLiveSlotBack) {
    set_coop_mode(3);
    // Three players means player 1 plus extra slots 0 and 1, so slot 2 must be left alone although
    // it has a character.
    set_players(3);
    const uint32_t p2 = plant_character({.health = 3, .maximum = 80});
    const uint32_t p3 = plant_character({.health = 4, .maximum = 90});
    const uint32_t p4 = plant_character({.health = 5, .maximum = 95});
    take_by_hand(0, p2);
    take_by_hand(1, p3);
    take_by_hand(2, p4);  // not in a game of three
    const uint32_t foe = plant_character({.health = 50, .maximum = 50});
    const uint32_t friend_ = plant_character({.health = 50, .maximum = 50, .role = 2});
    const uint32_t last = plant_character({.health = 1, .maximum = 50});
    coop_chars[0] = foe, coop_chars[1] = friend_, coop_chars[2] = last;
    coop_nchars = 3;
    set_switch("MK_ENEMYHP1", "1");
    // A slot other than 0, so that a tick falling back to slot 0 would be noticed.
    coop_slot_set(1);
    mk_coop_god_tick();
    EXPECT_EQ(coop_slot_cur, 1);
    EXPECT_EQ(rd32(p2 + 0x2FC), 80u);
    EXPECT_EQ(rd32(p3 + 0x2FC), 90u);
    EXPECT_EQ(rd32(p4 + 0x2FC), 5u);
    EXPECT_EQ(rd32(foe + 0x2FC), 1u);
    EXPECT_EQ(rd32(friend_ + 0x2FC), 50u);
    EXPECT_EQ(rd32(last + 0x2FC), 1u);

    // The switch and the character list are still in place, so only the mode can stop the tick
    // here.
    set_coop_mode(0);
    wr32(p2 + 0x2FC, 3);
    wr32(foe + 0x2FC, 50);
    mk_coop_god_tick();
    EXPECT_EQ(rd32(p2 + 0x2FC), 3u) << "co-op off";
    EXPECT_EQ(rd32(foe + 0x2FC), 50u);
}

TEST_F(CoopTicks, RevivalRaisesTheEventOnlyForTheDead) {
    set_switch("MK_FOEUPEV", "7");
    // Stands in for the guest function and pops 4 bytes, one argument, which must be the value of
    // MK_FOEUPEV.
    FakeFn input(0x00053090, 4);
    const uint32_t alive = plant_character({.health = 40, .maximum = 100});
    const uint32_t dead = plant_character({.health = 0, .maximum = 100});
    mk_foe_revive(alive, 50);
    EXPECT_TRUE(input.calls.empty());
    mk_foe_revive(dead, 50);
    ASSERT_EQ(input.calls.size(), 1u);
    EXPECT_EQ(input.calls[0].ecx, dead + 0x3D8);
    EXPECT_EQ(input.calls[0].arg(0), 7u);
    EXPECT_EQ(input.calls[0].ra, 0x00053090u);
}

// The first tick kills at once, and the next kill needs strictly more than the interval: nothing
// at 1000 ms, the second enemy at 1001.
TEST_F(CoopTicks, OneEnemyKilledPerInterval) {
    set_coop_mode(1);
    set_switch("MK_ENEMYKILL", "1000");
    FakeFn input(0x00053090, 4);
    const uint32_t down = plant_character({.health = 0, .maximum = 50});
    const uint32_t friend_ = plant_character({.health = 50, .maximum = 50, .role = 2});
    const uint32_t prop = plant_character({.health = 50, .maximum = 50});
    // Its role is still the default 3, so only the class word keeps it from being killed as an
    // enemy.
    wr32(prop, kWeaponClass);
    const uint32_t first = plant_character({.health = 50, .maximum = 50});
    const uint32_t second = plant_character({.health = 1, .maximum = 50});
    const uint32_t chars[] = {down, friend_, prop, first, second};
    // List order matters: the first three are passed over as dead, friendly and not of the hero
    // class, which leaves the fourth as the first victim.
    for (uint32_t c : chars) coop_chars[coop_nchars++] = c;
    LogLines log;
    mk_coop_god_tick();
    EXPECT_EQ(rd32(first + 0x2FC), 0u);
    EXPECT_EQ(rd32(second + 0x2FC), 1u);
    ASSERT_EQ(input.calls.size(), 1u);
    EXPECT_EQ(input.calls[0].ecx, first + 0x3D8);
    EXPECT_EQ(input.calls[0].arg(0), 1u);
    now() += 1000;
    mk_coop_god_tick();
    EXPECT_EQ(rd32(second + 0x2FC), 1u) << "not more than the interval";
    now() += 1;
    mk_coop_god_tick();
    EXPECT_EQ(rd32(second + 0x2FC), 0u);
    EXPECT_EQ(rd32(friend_ + 0x2FC), 50u);
    EXPECT_EQ(rd32(prop + 0x2FC), 50u);
    char line[64];
    snprintf(line, sizeof line, "[TEST] enemy %08X killed\n", first);
    EXPECT_TRUE(log.has(line));
}

// Entries print in list order, with the sum to four decimals, and the count returns to 0 so that
// the next dump starts afresh.
TEST_F(CoopTicks, PlayerOneMoveDumpPrintsAndEmpties) {
    coop_p1mv[0] = {0x000843F0, 3, 1.5f};
    coop_p1mv[1] = {0x000865D0, 1, 0.25f};
    coop_p1mvn = 2;
    LogLines log;
    mk_coop_p1_dump();
    EXPECT_EQ(log.text(),
              "[COOP2]          P1 moved by 000843F0: 3 calls, sum of squared steps 1.5000\n"
              "[COOP2]          P1 moved by 000865D0: 1 calls, sum of squared steps 0.2500\n");
    EXPECT_EQ(coop_p1mvn, 0);
}

}  // namespace VAVODO_TEST_FILE
