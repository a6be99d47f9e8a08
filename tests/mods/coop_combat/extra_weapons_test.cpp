// The extra player's own, ranged and arrow weapons: the queries over his
// ranged pairs, arrow and set-up bow (the sink never given while another copy
// exists, stale lists empty, the pointer rule on level data) and the gates
// and level stamps of making them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/extra_weapons.h"
#include "runtime/guest_memory.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kHeroByte = 0x004AB69D;
constexpr uint32_t kBow = 0x36AC3F58, kCrossbow = 0x0834F2D4, kThrown = 0xE7EEC090, kSword = 0x13F82514;
constexpr uint32_t kArrowModel = 0x4586A62C, kArrowTexture = 0x3B6EEB8E;

class ExtraWeaponQueries : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        coop_first_char = plant_character(0, 0, 1);
        twin_ = plant_character(0, 0, 1);
        take_by_hand(0, twin_);
        coop_slot_set(0);
        coop_level_n = 5;
        wr8(kHeroByte, 0);
    }
    // A weapon object of the level with its 256-byte placement record.
    uint32_t weapon(uint32_t model, uint32_t owner = 0, uint32_t texture = 0x1234, const char* name = "bow") {
        const uint32_t record = guest_ram(256), w = guest_ram(0x600);
        ImagePlanter().cstr(record + 8, name);
        wr32(record + 0x40, model);
        wr32(record + 0x50, texture);
        wr32(w, kWeaponClass);
        wr32(w + 0x18, record + 8);
        wr32(w + 0x11C, owner);
        return w;
    }
    // Fresh ranged pairs (source, copy).
    static void pairs(std::initializer_list<std::pair<uint32_t, uint32_t>> list) {
        coop_rng_lv = static_cast<int32_t>(coop_level_n);
        coop_rng_n = 0;
        for (const auto& p : list) {
            coop_rng_orig[coop_rng_n] = p.first;
            coop_rng_copy[coop_rng_n] = p.second;
            coop_rng_n++;
        }
    }
    uint32_t twin_ = 0;
};

TEST_F(ExtraWeaponQueries, RangedModelByTheCurrentHeroByte) {
    const struct {
        uint8_t byte;
        uint32_t model;
    } cases[] = {{0, 0}, {1, kBow}, {2, kCrossbow}, {3, kThrown}, {4, 0}, {5, 0}, {0xFF, 0}};
    for (const auto& c : cases) {
        wr8(kHeroByte, c.byte);
        EXPECT_EQ(coop_hero_ranged_model(), c.model) << int(c.byte);
    }
    for (const uint32_t m : {kBow, kCrossbow, kThrown}) EXPECT_TRUE(coop_ranged_model(m)) << std::hex << m;
    for (const uint32_t m : {0u, kSword, kArrowModel, kBow ^ 1u}) EXPECT_FALSE(coop_ranged_model(m)) << std::hex << m;
}

TEST_F(ExtraWeaponQueries, TheSinkIsTheLastPairWhoseSourceIsNotPlayerOnes) {
    const uint32_t mine = weapon(kBow, coop_first_char), other = weapon(kBow, 0x80001234);
    pairs({{other, 0x80000A00}, {mine, 0x80000B00}});
    EXPECT_EQ(coop_p2_weapon_sink(), 0x80000A00u);
    pairs({{other, 0x80000A00}, {weapon(kThrown, 0), 0x80000C00}, {mine, 0x80000B00}});
    EXPECT_EQ(coop_p2_weapon_sink(), 0x80000C00u);
    // Sources outside guest memory are no objects.
    pairs({{other, 0x80000A00}, {0x88000000u, 0x80000D00}, {0xFFFFu, 0x80000E00}});
    EXPECT_EQ(coop_p2_weapon_sink(), 0x80000A00u);
    pairs({{mine, 0x80000B00}});
    EXPECT_EQ(coop_p2_weapon_sink(), 0u);
    pairs({{other, 0x80000A00}});
    coop_rng_lv = static_cast<int32_t>(coop_level_n) - 1;
    EXPECT_EQ(coop_p2_weapon_sink(), 0u);
}

TEST_F(ExtraWeaponQueries, BowPrefersTheSetUpBowAndNeverTheSinkWhileAnotherCopyExists) {
    const uint32_t p1 = coop_first_char, other = 0x80001234;
    struct Case {
        const char* what;
        uint8_t byte;
        std::vector<std::pair<uint32_t, uint32_t>> plan;  // (model, owner) per pair, copies 0x80000A00 + 0x100 i
        uint32_t bow;
    };
    const Case cases[] = {
        // The sink (the last pair not player 1's) holds the only bow model.
        {"a bow sink beside a thrown copy", 0, {{kBow, other}, {kThrown, p1}}, 0x80000B00},
        {"bow of player 1 before the sink", 0, {{kCrossbow, p1}, {kBow, other}}, 0x80000A00},
        {"the hero's own model first", 3, {{kBow, p1}, {kThrown, p1}, {kThrown, other}}, 0x80000B00},
        {"the hero's model only in the sink", 3, {{kBow, p1}, {kThrown, other}}, 0x80000A00},
        {"no bow model: the first copy not the sink", 0, {{kThrown, p1}, {kThrown, other}}, 0x80000A00},
        {"the sink alone", 1, {{kBow, other}}, 0x80000A00},
        {"a hero byte above 4 counts as none", 7, {{kThrown, p1}, {kBow, p1}}, 0x80000B00},
    };
    for (const Case& c : cases) {
        wr8(kHeroByte, c.byte);
        coop_rng_lv = static_cast<int32_t>(coop_level_n);
        coop_rng_n = 0;
        for (const auto& m : c.plan) {
            coop_rng_orig[coop_rng_n] = weapon(m.first, m.second);
            coop_rng_copy[coop_rng_n] = 0x80000A00u + 0x100u * static_cast<uint32_t>(coop_rng_n);
            coop_rng_n++;
        }
        EXPECT_EQ(coop_p2_bow(), c.bow) << c.what;
    }
    // The bow noted at his set-up comes before every pair, for its level only.
    coop_p2_bow_attached(0x80000F00);
    EXPECT_EQ(coop_p2_bow(), 0x80000F00u);
    coop_level_n++;
    EXPECT_EQ(coop_p2_bow(), 0u);  // the pairs are of the level before too
}

TEST_F(ExtraWeaponQueries, TheSetUpBowIsNotedOncePerLevel) {
    LogLines log;
    coop_p2_bow_attached(0x80000F00);
    coop_p2_bow_attached(0x80000E00);
    EXPECT_EQ(coop_p2_bow_att, 0x80000F00u);
    coop_level_n++;
    coop_p2_bow_attached(0x80000E00);
    EXPECT_EQ(coop_p2_bow_att, 0x80000E00u);
    EXPECT_EQ(count_of(log.text(), "[COOPWEAPON] player 2's bow: "), 2u);
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's bow: 80000F00 (attached at his set-up)\n"));
}

TEST_F(ExtraWeaponQueries, ArrowForAnotherArrowObjectOnly) {
    const uint32_t arrow = weapon(kArrowModel, 0, kArrowTexture, "arrow");
    const uint32_t copy = weapon(kArrowModel, twin_, kArrowTexture, "arrowc");
    coop_p2_arrow_lv = static_cast<int32_t>(coop_level_n);
    coop_p2_arrow_c = copy;
    EXPECT_EQ(coop_p2_arrow(), copy);
    EXPECT_EQ(coop_p2_arrow_for(arrow), copy);
    EXPECT_EQ(coop_p2_arrow_for(copy), 0u);
    EXPECT_EQ(coop_p2_arrow_for(weapon(kArrowModel, 0, kArrowTexture ^ 1u)), 0u);
    EXPECT_EQ(coop_p2_arrow_for(weapon(kArrowModel ^ 1u, 0, kArrowTexture)), 0u);
    wr32(arrow, kWeaponClass + 4);
    EXPECT_EQ(coop_p2_arrow_for(arrow), 0u);
    wr32(arrow, kWeaponClass);
    const uint32_t name = rd32(arrow + 0x18);
    wr32(arrow + 0x18, 0x87FFFFF8);  // a record that would run past guest memory
    EXPECT_EQ(coop_p2_arrow_for(arrow), 0u);
    wr32(arrow + 0x18, name);
    EXPECT_EQ(coop_p2_arrow_for(0xFFFFFFF0u), 0u);
    coop_p2_arrow_lv--;
    EXPECT_EQ(coop_p2_arrow(), 0u);
    EXPECT_EQ(coop_p2_arrow_for(arrow), 0u);
}

TEST_F(ExtraWeaponQueries, RangedCopyOfAPairedRangedObject) {
    const uint32_t bow = weapon(kBow), thrown = weapon(kThrown), unpaired = weapon(kCrossbow);
    pairs({{bow, 0x80000A00}, {thrown, 0x80000B00}});
    EXPECT_EQ(coop_p2_ranged_copy(bow), 0x80000A00u);
    EXPECT_EQ(coop_p2_ranged_copy(thrown), 0x80000B00u);
    EXPECT_EQ(coop_p2_ranged_copy(unpaired), 0u);
    wr32(rd32(bow + 0x18) - 8 + 0x40, kSword);  // no longer of the ranged set
    EXPECT_EQ(coop_p2_ranged_copy(bow), 0u);
    wr32(rd32(bow + 0x18) - 8 + 0x40, kBow);
    wr32(bow + 0x18, 0x10007);  // the last name pointer that gives no record
    EXPECT_EQ(coop_p2_ranged_copy(bow), 0u);
    EXPECT_EQ(coop_p2_ranged_copy(0xFFFF), 0u);
    set_switch("MK_COOP_NOP2RANGED", "1");
    EXPECT_EQ(coop_p2_ranged_copy(thrown), 0u);
    set_switch("MK_COOP_NOP2RANGED", nullptr);
    EXPECT_EQ(coop_p2_ranged_copy(thrown), 0x80000B00u);
    coop_rng_lv--;
    EXPECT_EQ(coop_p2_ranged_copy(thrown), 0u);
}

TEST_F(ExtraWeaponQueries, StaleOrEmptyListsGiveNoBow) {
    pairs({});
    EXPECT_EQ(coop_p2_bow(), 0u);
    pairs({{weapon(kBow), 0x80000A00}});
    coop_rng_lv = static_cast<int32_t>(coop_level_n) + 1;
    EXPECT_EQ(coop_p2_bow(), 0u);
    coop_p2_bow_lv = static_cast<int32_t>(coop_level_n);
    coop_p2_bow_att = 0;  // noted as none: the pairs decide
    coop_rng_lv = static_cast<int32_t>(coop_level_n);
    EXPECT_EQ(coop_p2_bow(), 0x80000A00u);
}

class ExtraWeaponGates : public ExtraWeaponQueries {
protected:
    void SetUp() override {
        ExtraWeaponQueries::SetUp();
        g_hero_neighbours.answer[HERO_CALL_COOP_SKIN_ON] = 1;
        mk_coop_p2_char_now = "borrik";
    }
};

TEST_F(ExtraWeaponGates, EachGateLeavesTheLevelUndone) {
    struct Case {
        const char* what;
        std::function<void()> set;
        bool made;
    };
    const Case cases[] = {
        {"made already", [] { coop_extra_done = 1; }, false},
        {"his hero's own skin", [] { g_hero_neighbours.answer[HERO_CALL_COOP_SKIN_ON] = 0; }, false},
        {"no twin", [] { coop_twin = 0xFFFF; }, false},
        {"the first twin address", [] { coop_twin = 0x10000; }, true},
        {"switched off", [this] { set_switch("MK_COOP_NOEXTRAWPN", ""); }, false},
        {"player 1's weapons this level", [] { coop_p2_p1wpn = 1; }, false},
        {"every gate open", [] {}, true},
    };
    for (const Case& c : cases) {
        coop_extra_done = 0;
        coop_p2_p1wpn = 0;
        coop_twin = twin_;
        g_hero_neighbours.answer[HERO_CALL_COOP_SKIN_ON] = 1;
        set_switch("MK_COOP_NOEXTRAWPN", nullptr);
        g_heroes_p2_ranged = {};
        c.set();
        const int32_t done = coop_extra_done;
        coop_p2_extra_weapons_ext(weapon(kSword, coop_first_char));
        EXPECT_EQ(g_heroes_p2_ranged.calls, c.made ? 1 : 0) << c.what;
        EXPECT_EQ(coop_extra_done, c.made ? 1 : done) << c.what;
    }
}

TEST_F(ExtraWeaponGates, StaleListsAreEmptiedByTheirStamp) {
    pairs({{weapon(kBow), 0x80000A00}, {weapon(kThrown), 0x80000B00}});
    coop_p2_rng_pm = kBow;
    coop_rng_lv = static_cast<int32_t>(coop_level_n) - 1;
    coop_p2_arrow_lv = static_cast<int32_t>(coop_level_n) - 1;
    coop_p2_arrow_c = 0x80000C00;
    coop_p2_extra_weapons_ext(weapon(kSword, coop_first_char));
    EXPECT_EQ(coop_rng_n, 0);
    EXPECT_EQ(coop_p2_rng_pm, 0u);
    EXPECT_EQ(coop_rng_lv, static_cast<int32_t>(coop_level_n));
    EXPECT_EQ(coop_p2_arrow_c, 0u);
    EXPECT_EQ(coop_p2_arrow_lv, static_cast<int32_t>(coop_level_n));
}

TEST_F(ExtraWeaponGates, NoRangedAskWhenSwitchedOff) {
    set_switch("MK_COOP_NOP2RANGED", "1");
    g_heroes_p2_ranged.answer = 1;
    g_heroes_p2_ranged.model = kBow;
    coop_p2_extra_weapons_ext(weapon(kSword, coop_first_char));
    EXPECT_EQ(g_heroes_p2_ranged.calls, 0);
    EXPECT_EQ(coop_p2_rng_pm, 0u);
    EXPECT_EQ(coop_extra_done, 1);
}

}  // namespace VAVODO_TEST_FILE
