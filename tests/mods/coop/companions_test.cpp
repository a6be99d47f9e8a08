// Companions replaced by heroes: taken out of play and parked on the extra
// player who plays their hero, given back at a cutscene.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_test.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// Checks how coop_replace_allies() takes a companion out of play while an extra player's hero has
// the same type, and how it gives the companion back. The tests plant characters and weapons in
// guest memory, enter them in coop_chars and coop_wobjs, call the function, then read back the
// flag words, positions and coop_rep entries. SetUp leaves a state in which a replacement is due,
// so a test blocks it by changing a condition. The lists, take-over times, screen word and HUD
// stamp are shared globals, which is why the table tests rebuild the fixture for each row.
constexpr uint32_t kScreen = 0x004AD050;
constexpr uint32_t kFlags = 0x110, kOwner = 0x11C, kPathmap = 0x2EC, kType = 0x2F0, kHealth = 0x2FC;
constexpr uint32_t kCompanionType = 7;
// Flag words with bits beside the ones the replacement changes.
constexpr uint32_t kCompanionFlags = 0x00221000u | 0x40000008u, kWeaponFlags = 0x00021000u | 0x80000004u;

class CoopCompanions : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_switch("MK_COOP", "clone");
        set_switch("MK_COOP_PLAYERS", "3");
        p1 = plant_character(0.0f, 0.0f, 1);
        p2 = hero(10.0f, 2, 33);
        p3 = hero(20.0f, 3, 44);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        take_by_hand(0, p2);
        take_by_hand(1, p3);
        // coop_slot_set() selects whose coop_p2_t0 is meant, so the time is written once under
        // each slot. 5000 ms is well past the 1500 ms settle, and the selection must end on slot
        // 0, whose time a later test rewrites.
        coop_slot_set(1);
        coop_p2_t0 = static_cast<uint32_t>(now()) - 5000;
        coop_slot_set(0);
        coop_p2_t0 = static_cast<uint32_t>(now()) - 5000;
        // Screen 6 with a HUD stamp of this moment counts as play. A stamp more than 300 ms old
        // would read as a cutscene and nothing would stay replaced.
        wr32(kScreen, 6);
        mk_hud_drawn_ms = now();
    }
    // A player's hero of the companion's type with both position copies and
    // a path map index.
    uint32_t hero(float x, uint32_t z, uint32_t pathmap) {
        const uint32_t h = plant_character(x, 5.0f, 1);
        // The copy at +0x90 is a quarter off the one at +0xF0 in x and y, so code that fills both
        // of a companion's copies from one source fails expect_parked_on().
        wrf(h + 0x90, x + 0.25f);
        wrf(h + 0x94, 5.25f);
        wrf(h + 0x98, static_cast<float>(z));
        wrf(h + 0xF8, static_cast<float>(z));
        wr32(h + kPathmap, pathmap);
        wr32(h + kType, kCompanionType);
        return h;
    }
    // Starts at x 100, away from the heroes at 10 and 20, so equal positions later prove a move.
    // The defaults meet the conditions for a replacement; a test passes another health, role or
    // type to vary one of them.
    uint32_t companion(int32_t health = 50, uint32_t role = 2, uint32_t type = kCompanionType) {
        character_plan plan;
        plan.x = 100.0f;
        plan.health = health;
        plan.role = role;
        const uint32_t c = plant_character(plan);
        wr32(c + kType, type);
        wr32(c + kFlags, kCompanionFlags);
        coop_chars[coop_nchars++] = c;
        return c;
    }
    uint32_t weapon(uint32_t owner, uint32_t cls = kWeaponClass) {
        const uint32_t w = guest_ram(0x200);
        wr32(w, cls);
        wr32(w + kOwner, owner);
        wr32(w + kFlags, kWeaponFlags);
        coop_wobjs[coop_nwobjs++] = w;
        return w;
    }
    // Compares raw words, not floats, so each of the two position triples must be an exact copy of
    // the matching triple of the hero.
    void expect_parked_on(uint32_t c, uint32_t h) {
        for (uint32_t k = 0; k < 3; k++) {
            EXPECT_EQ(rd32(c + 0xF0 + 4 * k), rd32(h + 0xF0 + 4 * k)) << k;
            EXPECT_EQ(rd32(c + 0x90 + 4 * k), rd32(h + 0x90 + 4 * k)) << k;
        }
        EXPECT_EQ(rd32(c + kPathmap), rd32(h + kPathmap));
    }
    // Gives each table row its own fixture, so entries, switches and flags of one row don't decide
    // the next. Addresses held from before the call are stale afterwards, so plant characters
    // after it.
    void fresh() {
        TearDown();
        SetUp();
    }
    uint32_t p1 = 0, p2 = 0, p3 = 0;
};

TEST_F(CoopCompanions, OneEntryNamesTheFirstPlayerAndEachCallEndsOnTheLast) {
    const uint32_t c = companion();
    const uint32_t w = weapon(c);
    const uint32_t others = weapon(p1);
    LogLines log;
    coop_replace_allies();
    // Pushes the parked companion off its place. The second call has to park it again while
    // keeping the single entry and adding no second log line.
    wrf(c + 0xF0, -1.0f);
    coop_replace_allies();
    ASSERT_EQ(coop_nrep, 1);
    EXPECT_EQ(coop_rep[0].companion, c);
    // The index counts from 0, so 1 is the player the log calls player 2. Both extra heroes have
    // the type, and the first one is named even though the companion ends up on p3.
    EXPECT_EQ(coop_rep[0].player, 1);
    EXPECT_EQ(coop_rep[0].flags, kCompanionFlags);
    ASSERT_EQ(coop_rep[0].nweapons, 1);
    EXPECT_EQ(coop_rep[0].weapon[0], w);
    // 0x40221008 becomes 0x40200008: the three bits of 0x221000 are cleared, then 0x200000 is set
    // again. The weapon goes from 0x80021004 to 0x80000004. The bits beside them must survive.
    EXPECT_EQ(rd32(c + kFlags), (kCompanionFlags & ~0x221000u) | 0x200000u);
    EXPECT_EQ(rd32(w + kFlags), kWeaponFlags & ~0x21000u);
    EXPECT_EQ(rd32(others + kFlags), kWeaponFlags);
    expect_parked_on(c, p3);
    EXPECT_EQ(count_of(log.text(), "[COOPALLY] player 2's hero replaces the companion " + hex_word(c)), 1u);
}

TEST_F(CoopCompanions, AParkedCompanionHasAtLeastOneHealth) {
    const struct {
        int32_t health, after;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {60, 60}};
    for (const auto& k : cases) {
        fresh();
        const uint32_t c = companion(k.health);
        coop_replace_allies();
        EXPECT_EQ(static_cast<int32_t>(rd32(c + kHealth)), k.after) << k.health;
    }
}

TEST_F(CoopCompanions, WeaponsAreListedByOwnerUpToFour) {
    const uint32_t c = companion();
    uint32_t w[5];
    // Five weapons with one owner against room for four: w[3] is the last one changed, and w[4]
    // keeps its whole flag word.
    for (uint32_t& x : w) x = weapon(c);
    const uint32_t prop = weapon(c, kHeroClass);  // not of the weapon class
    coop_replace_allies();
    ASSERT_EQ(coop_rep[0].nweapons, 4);
    EXPECT_EQ(rd32(w[3] + kFlags), kWeaponFlags & ~0x21000u);
    EXPECT_EQ(rd32(w[4] + kFlags), kWeaponFlags);
    EXPECT_EQ(rd32(prop + kFlags), kWeaponFlags);
}

TEST_F(CoopCompanions, ANinthCompanionIsLeftInPlay) {
    uint32_t c[9];
    // c[7] takes the eighth and last entry. c[8] finds the list full and must keep its flags,
    // since without an entry there would be no saved word to restore.
    for (uint32_t& x : c) x = companion();
    coop_replace_allies();
    EXPECT_EQ(coop_nrep, 8);
    EXPECT_EQ(rd32(c[7] + kFlags) & 0x200000u, 0x200000u);
    EXPECT_EQ(rd32(c[8] + kFlags), kCompanionFlags);
}

TEST_F(CoopCompanions, OnlyAFriendlyHeroOfThePlayedTypeThatIsNobodysPlayerOrCopy) {
    const struct {
        const char* what;
        uint32_t role, type;
        bool copy, replaced;
    } cases[] = {
        {"a companion", 2, kCompanionType, false, true},
        {"an enemy", 3, kCompanionType, false, false},
        {"another hero type", 2, kCompanionType + 1, false, false},
        {"a copy", 2, kCompanionType, true, false},
    };
    for (const auto& k : cases) {
        fresh();
        const uint32_t c = companion(50, k.role, k.type);
        if (k.copy) coop_oc[coop_noc++].copy = c;
        coop_replace_allies();
        EXPECT_EQ(coop_nrep, k.replaced ? 1 : 0) << k.what;
    }
    // The players' own characters, friendly heroes of the type, are never listed.
    fresh();
    // Role 2 and the companion's type make all three players' characters match in every other
    // respect, so being a player is what keeps them off the list.
    wr32(p2 + 0x114, 2);
    wr32(p3 + 0x114, 2);
    wr32(p1 + 0x114, 2);
    wr32(p1 + kType, kCompanionType);
    coop_chars[coop_nchars++] = p1;
    coop_chars[coop_nchars++] = p2;
    coop_chars[coop_nchars++] = p3;
    coop_replace_allies();
    EXPECT_EQ(coop_nrep, 0);
}

TEST_F(CoopCompanions, NothingWithTheRuleOffOutsideCloneInVersusOrBeforeTheSettle) {
    const struct {
        const char* what;
        const char* name;
        const char* value;
        int versus;
        uint32_t since_take;
        bool replaced;
    } cases[] = {
        {"the rule on", nullptr, nullptr, 0, 1500, true},
        {"just before the settle", nullptr, nullptr, 0, 1499, false},
        {"companions kept", "MK_COOP_KEEPALLIES", "1", 0, 5000, false},
        {"the replace setting off", "MK_COOP_REPLACESET", "0", 0, 5000, false},
        {"ally co-op", "MK_COOP", "ally", 0, 5000, false},
        {"versus", nullptr, nullptr, 1, 5000, false},
    };
    for (const auto& k : cases) {
        fresh();
        if (k.name) set_switch(k.name, k.value);
        set_versus_on(k.versus);
        // Rewrites slot 0's time alone; slot 1 keeps the 5000 ms from SetUp. The 1499 ms row still
        // expects no entry, so player 3's older take-over doesn't open the rule early.
        coop_p2_t0 = static_cast<uint32_t>(now()) - k.since_take;
        const uint32_t c = companion();
        coop_replace_allies();
        EXPECT_EQ(coop_nrep, k.replaced ? 1 : 0) << k.what;
        EXPECT_EQ(rd32(c + kFlags), k.replaced ? (kCompanionFlags & ~0x221000u) | 0x200000u : kCompanionFlags)
            << k.what;
        set_versus_on(0);
    }
}

TEST_F(CoopCompanions, WithoutPlayerOnesCharacterNothingHappens) {
    coop_first_char = 0;
    companion();
    coop_replace_allies();
    EXPECT_EQ(coop_nrep, 0);
}

TEST_F(CoopCompanions, ACutscenePutsThemAllBack) {
    const struct {
        const char* what;
        uint32_t screen;
        uint64_t hud_age;
        uint8_t game_over;
        bool scene;
    } cases[] = {
        {"the HUD away for 301 ms in play", 6, 301, 0, true},
        {"the HUD away for 300 ms in play", 6, 300, 1, false},
        {"another screen, game over bit 0", 8, 0, 0xFF, true},
        {"another screen, the other bits", 8, 5000, 0xFE, false},
    };
    for (const auto& k : cases) {
        fresh();
        const uint32_t c = companion();
        const uint32_t w = weapon(c);
        coop_replace_allies();
        ASSERT_EQ(coop_nrep, 1) << k.what;
        wr32(kScreen, k.screen);
        mk_hud_drawn_ms = now() - k.hud_age;
        coop_gameover = k.game_over;
        LogLines log;
        coop_replace_allies();
        EXPECT_EQ(coop_nrep, k.scene ? 0 : 1) << k.what;
        EXPECT_EQ(rd32(c + kFlags), k.scene ? kCompanionFlags : (kCompanionFlags & ~0x221000u) | 0x200000u)
            << k.what;
        EXPECT_EQ(rd32(w + kFlags), k.scene ? kWeaponFlags : kWeaponFlags & ~0x21000u) << k.what;
        EXPECT_EQ(log.has("[COOPALLY] a cutscene: the companions back as they were\n"), k.scene) << k.what;
        coop_gameover = 0;
    }
}

TEST_F(CoopCompanions, ANewLevelEmptiesTheList) {
    const uint32_t c = companion();
    coop_replace_allies();
    ASSERT_EQ(coop_nrep, 1);
    // With another type the companion can't be listed afresh in the same call. Otherwise the count
    // could be 1 again and hide that the new level had emptied the list.
    wr32(c + kType, kCompanionType + 1);
    coop_level_n++;
    coop_replace_allies();
    EXPECT_EQ(coop_nrep, 0);
}

}  // namespace VAVODO_TEST_FILE
