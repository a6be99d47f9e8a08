// The extra player's own, ranged and arrow weapons: the queries over his
// ranged pairs, arrow and set-up bow (the sink never given while another copy
// exists, stale lists empty, the pointer rule on level data) and the gates
// and level stamps of making them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_level_load.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/extra_weapons.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Guest address of the byte that selects the current hero's ranged model: 1, 2 and 3 give the
// three ranged models below, other values none.
constexpr uint32_t kHeroByte = 0x004AB69D;
// Model words as they stand at +0x40 of a placement record; kSword stands for a weapon outside the
// ranged set.
constexpr uint32_t kBow = 0x36AC3F58, kCrossbow = 0x0834F2D4, kThrown = 0xE7EEC090, kSword = 0x13F82514;
// An arrow object is known by both words together, the model at +0x40 and the texture at +0x50 of
// its record.
constexpr uint32_t kArrowModel = 0x4586A62C, kArrowTexture = 0x3B6EEB8E;

// Base fixture for the queries. It plants the clone pair and a level number, and lets a test fill
// the pair lists directly, so the lookups can be checked without building any weapon.
class ExtraWeaponQueries : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        twin_ = plant_clone_pair();
        // Any level above zero will do: tests stamp a list with 4 or 6 to make it stale against 5.
        coop_level_n = 5;
        wr8(kHeroByte, 0);
    }
    // A weapon object of the level with its 256-byte placement record.
    uint32_t weapon(uint32_t model, uint32_t owner = 0, uint32_t texture = 0x1234, const char* name = "bow") {
        return plant_weapon_object({model, texture, owner, name});
    }
    // Fresh ranged pairs (source, copy).
    static void pairs(std::initializer_list<std::pair<uint32_t, uint32_t>> list) {
        // The stamp has to equal the current level, or the queries treat the list as empty
        // whatever coop_rng_n says.
        coop_rng_lv = static_cast<int32_t>(coop_level_n);
        coop_rng_n = 0;
        for (const auto& p : list) {
            coop_rng_orig[coop_rng_n] = p.first;
            coop_rng_copy[coop_rng_n] = p.second;
            coop_rng_n++;
        }
    }
    // The planted twin's address, kept so that a test can put coop_twin back after changing it and
    // can name the twin as an owner.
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
    // The last value differs from the bow in one bit, so the whole word has to match.
    for (const uint32_t m : {0u, kSword, kArrowModel, kBow ^ 1u}) EXPECT_FALSE(coop_ranged_model(m)) << std::hex << m;
}

// The sink is found by the source's owner, not by its model: pairs are taken in order, those whose
// source belongs to coop_first_char are skipped, and the last one left wins.
TEST_F(ExtraWeaponQueries, TheSinkIsTheLastPairWhoseSourceIsNotPlayerOnes) {
    const uint32_t mine = weapon(kBow, coop_first_char), other = weapon(kBow, 0x80001234);
    pairs({{other, 0x80000A00}, {mine, 0x80000B00}});
    EXPECT_EQ(coop_p2_weapon_sink(), 0x80000A00u);
    // Two sources are not player 1's here; the later one wins although its owner word is 0, and
    // player 1's pair after it changes nothing.
    pairs({{other, 0x80000A00}, {weapon(kThrown, 0), 0x80000C00}, {mine, 0x80000B00}});
    EXPECT_EQ(coop_p2_weapon_sink(), 0x80000C00u);
    // Sources outside guest memory are no objects.
    pairs({{other, 0x80000A00}, {0x88000000u, 0x80000D00}, {0xFFFFu, 0x80000E00}});
    // 0x88000000 lies just past the last guest address 0x87FFFFFF, and 0xFFFF just below the first
    // accepted one, 0x10000. Both pairs come later in the list but must not replace the valid one.
    EXPECT_EQ(coop_p2_weapon_sink(), 0x80000A00u);
    pairs({{mine, 0x80000B00}});
    EXPECT_EQ(coop_p2_weapon_sink(), 0u);
    pairs({{other, 0x80000A00}});
    // The same pair that would be the sink is ignored once its stamp says level 4 while the level
    // is 5.
    coop_rng_lv = static_cast<int32_t>(coop_level_n) - 1;
    EXPECT_EQ(coop_p2_weapon_sink(), 0u);
}

// The order these cases fix is: a copy from a source with the hero's own ranged model, then one
// from a kBow source, then the first copy, all leaving out the sink; the sink itself is given when
// it is the sole pair. With hero byte 3 and the pairs bow, thrown, thrown (sink), the second copy
// 0x80000B00 wins.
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
            // Pair i gets a recognisable address, 0x80000A00 for the first and 0x80000B00 for the
            // second, so the expected value tells which pair was chosen.
            coop_rng_copy[coop_rng_n] = 0x80000A00u + 0x100u * static_cast<uint32_t>(coop_rng_n);
            coop_rng_n++;
        }
        EXPECT_EQ(coop_p2_bow(), c.bow) << c.what;
    }
    // The bow noted at his set-up comes before every pair, for its level only.
    coop_p2_bow_attached(0x80000F00);
    // The last case's pairs are still current and would give 0x80000B00, so this answer can come
    // from the noted bow alone.
    EXPECT_EQ(coop_p2_bow(), 0x80000F00u);
    coop_level_n++;
    EXPECT_EQ(coop_p2_bow(), 0u);  // the pairs are of the level before too
}

TEST_F(ExtraWeaponQueries, TheSetUpBowIsNotedOncePerLevel) {
    LogLines log;
    coop_p2_bow_attached(0x80000F00);
    coop_p2_bow_attached(0x80000E00);
    // The first bow of a level stays; a second call in the same level neither replaces it nor
    // logs.
    EXPECT_EQ(coop_p2_bow_att, 0x80000F00u);
    coop_level_n++;
    coop_p2_bow_attached(0x80000E00);
    EXPECT_EQ(coop_p2_bow_att, 0x80000E00u);
    EXPECT_EQ(count_of(log.text(), "[COOPWEAPON] player 2's bow: "), 2u);
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's bow: 80000F00 (attached at his set-up)\n"));
}

// The answer depends on the object asked about as well as on the level stamp. The test breaks one
// condition at a time: identity, texture, model, class word, record address, object address and
// stamp.
TEST_F(ExtraWeaponQueries, ArrowForAnotherArrowObjectOnly) {
    const uint32_t arrow = weapon(kArrowModel, 0, kArrowTexture, "arrow");
    const uint32_t copy = weapon(kArrowModel, twin_, kArrowTexture, "arrowc");
    coop_p2_arrow_lv = static_cast<int32_t>(coop_level_n);
    coop_p2_arrow_c = copy;
    EXPECT_EQ(coop_p2_arrow(), copy);
    EXPECT_EQ(coop_p2_arrow_for(arrow), copy);
    // The copy looks like an arrow object too, so it has to be ruled out by address or it would be
    // answered with itself.
    EXPECT_EQ(coop_p2_arrow_for(copy), 0u);
    EXPECT_EQ(coop_p2_arrow_for(weapon(kArrowModel, 0, kArrowTexture ^ 1u)), 0u);
    EXPECT_EQ(coop_p2_arrow_for(weapon(kArrowModel ^ 1u, 0, kArrowTexture)), 0u);
    // The first word of an object is its class; any other value means that its fields may not be
    // read as a weapon's.
    wr32(arrow, kWeaponClass + 4);
    EXPECT_EQ(coop_p2_arrow_for(arrow), 0u);
    wr32(arrow, kWeaponClass);
    const uint32_t name = rd32(arrow + 0x18);
    // The record starts 8 bytes before the name, here at 0x87FFFFF0, and its 256 bytes would reach
    // beyond 0x87FFFFFF.
    wr32(arrow + 0x18, 0x87FFFFF8);  // a record that would run past guest memory
    EXPECT_EQ(coop_p2_arrow_for(arrow), 0u);
    wr32(arrow + 0x18, name);
    EXPECT_EQ(coop_p2_arrow_for(0xFFFFFFF0u), 0u);
    coop_p2_arrow_lv--;
    EXPECT_EQ(coop_p2_arrow(), 0u);
    EXPECT_EQ(coop_p2_arrow_for(arrow), 0u);
}

// Being in the pair list is not enough: the source's record is read again at the time of the
// question and must still hold a ranged model.
TEST_F(ExtraWeaponQueries, RangedCopyOfAPairedRangedObject) {
    const uint32_t bow = weapon(kBow), thrown = weapon(kThrown), unpaired = weapon(kCrossbow);
    pairs({{bow, 0x80000A00}, {thrown, 0x80000B00}});
    EXPECT_EQ(coop_p2_ranged_copy(bow), 0x80000A00u);
    EXPECT_EQ(coop_p2_ranged_copy(thrown), 0x80000B00u);
    EXPECT_EQ(coop_p2_ranged_copy(unpaired), 0u);
    // The name pointer at +0x18 points 8 bytes into the record, so subtracting 8 and adding 0x40
    // reaches the model word.
    wr32(rd32(bow + 0x18) - 8 + 0x40, kSword);  // no longer of the ranged set
    EXPECT_EQ(coop_p2_ranged_copy(bow), 0u);
    wr32(rd32(bow + 0x18) - 8 + 0x40, kBow);
    // 0x10007 less 8 is 0xFFFF, one below the lowest accepted address; 0x10008 would give 0x10000
    // and pass the lower bound.
    wr32(bow + 0x18, 0x10007);  // the last name pointer that gives no record
    EXPECT_EQ(coop_p2_ranged_copy(bow), 0u);
    EXPECT_EQ(coop_p2_ranged_copy(0xFFFF), 0u);
    // The switch takes effect at the next question, without the pairs being rebuilt, and the
    // answer returns once it is unset.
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
    // A stamp from a later level is as stale as one from an earlier level: the comparison is for
    // equality.
    coop_rng_lv = static_cast<int32_t>(coop_level_n) + 1;
    EXPECT_EQ(coop_p2_bow(), 0u);
    coop_p2_bow_lv = static_cast<int32_t>(coop_level_n);
    // A current stamp with a zero address must not be returned as the answer.
    coop_p2_bow_att = 0;  // noted as none: the pairs decide
    coop_rng_lv = static_cast<int32_t>(coop_level_n);
    EXPECT_EQ(coop_p2_bow(), 0x80000A00u);
}

// Opens every gate before making extra weapons, so that a test can close the one it is about.
class ExtraWeaponGates : public ExtraWeaponQueries {
protected:
    void SetUp() override {
        ExtraWeaponQueries::SetUp();
        p2_skin_on(true);
        mk_coop_p2_char_now = "borrik";
    }
};

TEST_F(ExtraWeaponGates, EachGateLeavesTheLevelUndone) {
    struct Case {
        const char* what;
        std::function<void()> set;
        bool made;
    };
    // The flag coop_extra_done shows whether a call got through. The two twin cases mark the lower
    // edge of the pointer rule: 0xFFFF is refused and 0x10000 accepted.
    const Case cases[] = {
        {"made already", [] { coop_extra_done = 1; }, false},
        {"his hero's own skin", [] { p2_skin_on(false); }, false},
        {"no twin", [] { coop_twin = 0xFFFF; }, false},
        {"the first twin address", [] { coop_twin = 0x10000; }, true},
        {"switched off", [this] { set_switch("MK_COOP_NOEXTRAWPN", ""); }, false},
        {"player 1's weapons this level", [] { coop_p2_p1wpn = 1; }, false},
        {"every gate open", [] {}, true},
    };
    for (const Case& c : cases) {
        // Everything a case may change is put back first, so that a gate closed by one case cannot
        // hide the result of the next.
        coop_extra_done = 0;
        coop_p2_p1wpn = 0;
        coop_twin = twin_;
        p2_skin_on(true);
        set_switch("MK_COOP_NOEXTRAWPN", nullptr);
        c.set();
        // Read after the case has made its change: a closed gate must leave the flag as it was, 1
        // for the level already made and 0 otherwise, while an open one raises it to 1.
        const int32_t done = coop_extra_done;
        coop_p2_extra_weapons_ext(weapon(kSword, coop_first_char));
        EXPECT_EQ(coop_extra_done, c.made ? 1 : done) << c.what;
    }
}

TEST_F(ExtraWeaponGates, StaleListsAreEmptiedByTheirStamp) {
    pairs({{weapon(kBow), 0x80000A00}, {weapon(kThrown), 0x80000B00}});
    coop_p2_rng_pm = kBow;
    // Both stamps are set to level 4 with data still behind them. The call must drop the pairs,
    // the noted ranged model and the arrow copy, and then restamp for level 5, or the old copies
    // would count as the new level's.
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

// The switch removes the ranged part alone: no model is noted for the hero, yet the level is still
// marked as done.
TEST_F(ExtraWeaponGates, NoRangedAskWhenSwitchedOff) {
    set_switch("MK_COOP_NOP2RANGED", "1");
    p2_ranged(kBow, 0);
    coop_p2_extra_weapons_ext(weapon(kSword, coop_first_char));
    EXPECT_EQ(coop_p2_rng_pm, 0u);
    EXPECT_EQ(coop_extra_done, 1);
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

// A planted level: records with their loader keys, and the builder's guest
// callees faked so each build makes a weapon object of its record, which the
// registration enters in the level's weapon objects; the twin's attach method
// faked in his virtual table.
class ExtraWeaponMaking : public ExtraWeaponGates {
protected:
    void SetUp() override {
        ExtraWeaponGates::SetUp();
        coop_world = 0x00ABC000;
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        loader_ = std::make_unique<FakeFn>(0x000F5BC0, 8);
        setup_ = std::make_unique<FakeFn>(0x0008FFE0, 0);
        register_ = std::make_unique<FakeFn>(0x000C5E20, 4);
        attach_ = std::make_unique<FakeFn>(0, 8);
        twin_table_ = std::make_unique<FakeVtable>(kTwinTable);
        // Gives the builder a fresh 256-byte block for its copied record, answered in eax as the
        // guest function would.
        pool_->args(1).body([this](const FakeCall&) { g_eax = guest_ram(256); });
        // Builds the smallest object the queries accept: the class word, and at +0x18 the name
        // pointer 8 bytes into the record passed as first argument. The result is handed over
        // through coop_last_obj.
        loader_->body([this](const FakeCall& c) {
            const uint32_t w = guest_ram(0x600);
            wr32(w, kWeaponClass);
            wr32(w + 0x18, c.arg(0) + 8);
            coop_last_obj = w;
        });
        // Built copies join the same array as the level's own weapons. The bound keeps this fake
        // from writing past its end.
        register_->body([](const FakeCall& c) {
            if (coop_nwobjs < kCoopWeaponObjects) coop_wobjs[coop_nwobjs++] = c.arg(0);
        });
        // The attach method is reached through the twin's virtual table at offset 0xC4, so the
        // twin's first word has to point at the faked table.
        twin_table_->slot(0xC4, *attach_);
        wr32(twin_, kTwinTable);
        // Neither this texture nor the crossbow model belongs to a ranged source planted in these
        // tests, so finding them in a copy proves that they were put there.
        p2_ranged(kCrossbow, 0x0BADF00D);
    }
    // A weapon object of the level, noted with its loader key.
    uint32_t level_weapon(uint32_t model, uint32_t owner = 0, uint32_t texture = 0x1234, const char* name = "bow") {
        const uint32_t w = weapon(model, owner, texture, name);
        coop_note_reckey(rd32(w + 0x18) - 8, 0x00012345);
        coop_wobjs[coop_nwobjs++] = w;
        return w;
    }
    static uint32_t model_of(uint32_t object) { return rd32(rd32(object + 0x18) - 8 + 0x40); }
    static uint32_t texture_of(uint32_t object) { return rd32(rd32(object + 0x18) - 8 + 0x50); }
    static std::string name_of(uint32_t object) {
        std::string s;
        // Stops at the terminating zero or after 64 characters, so a bad name pointer cannot make
        // the test run on.
        for (uint32_t at = rd32(object + 0x18); rd8(at) && s.size() < 64; at++) s += static_cast<char>(rd8(at));
        return s;
    }
    // The (copy, slot) pairs the twin's attach method was called with.
    std::vector<std::pair<uint32_t, uint32_t>> attached() const {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (const FakeCall& c : attach_->recorded()) v.push_back({c.arg(0), c.arg(1)});
        return v;
    }
    void TearDown() override {
        // The fakes are released before the base fixture takes down the guest state they are
        // hooked into.
        for (auto* fake : {&pool_, &loader_, &setup_, &register_, &attach_}) fake->reset();
        ExtraWeaponGates::TearDown();
    }
    static constexpr uint32_t kTwinTable = 0x00171000;
    std::unique_ptr<FakeFn> pool_, loader_, setup_, register_, attach_;
    std::unique_ptr<FakeVtable> twin_table_;
};

TEST_F(ExtraWeaponMaking, TwoRangedObjectsGiveTwoPairsOnceALevel) {
    const uint32_t sword = level_weapon(kSword, coop_first_char, 0x1234, "sword");
    const uint32_t bow = level_weapon(kBow), thrown = level_weapon(kThrown, 0, 0x1234, "axes");
    // A weapon outside the ranged set, which must not give a pair.
    level_weapon(kSword ^ 1u, 0, 0x1234, "club");
    // Level data outside guest memory is passed over.
    coop_wobjs[coop_nwobjs++] = 0xFFFFFFF0u;
    wr32(level_weapon(kBow, 0, 0x1234, "far"), kWeaponClass);
    // level_weapon has just appended the object, so it is the last entry. Its record would start
    // at 0x87FFFFF0 and run past guest memory, which must exclude it although its planted model
    // was a bow.
    wr32(coop_wobjs[coop_nwobjs - 1] + 0x18, 0x87FFFFF8u);
    LogLines log;
    coop_p2_extra_weapons_ext(sword);
    ASSERT_EQ(coop_rng_n, 2);
    EXPECT_EQ(coop_rng_orig[0], bow);
    EXPECT_EQ(coop_rng_orig[1], thrown);
    // Each copy keeps its source as partner but takes the hero's own model and texture, so a
    // thrown source also yields a crossbow.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(model_of(coop_rng_copy[i]), kCrossbow) << i;
        EXPECT_EQ(texture_of(coop_rng_copy[i]), 0x0BADF00Du) << i;
    }
    EXPECT_EQ(name_of(coop_rng_copy[0]), "bowj");  // his own, for the ranged slot
    EXPECT_EQ(coop_p2_rng_pm, kCrossbow);
    // The forced model and texture must both be back at zero, or a later load would take them over
    // as well.
    EXPECT_EQ(coop_force_model | coop_force_tex, 0u);
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's ranged weapon: a copy of " + hex_word(bow) + " 'bow' (model " +
                        hex_word(kBow) + ") with borrik's " + hex_word(kCrossbow) + ": " +
                        hex_word(coop_rng_copy[0]) + "\n"));
    const size_t built = loader_->count();
    coop_p2_extra_weapons_ext(sword);
    coop_p2_extra_weapons_ext(sword);
    // Further calls in the same level stop at the done flag, so the loader runs no more and no
    // pair is added twice.
    EXPECT_EQ(loader_->count(), built);
    EXPECT_EQ(coop_rng_n, 2);
}

// With nothing ranged and nothing of player 1's to copy, the earliest entry of the level's weapon
// array serves as source, here the club and not the mace.
TEST_F(ExtraWeaponMaking, NoRangedObjectAndNoWeaponOfPlayerOneCopiesTheFirstWeaponObject) {
    const uint32_t club = level_weapon(kSword, 0x80001234, 0x1234, "club");
    level_weapon(kSword, 0x80005678, 0x1234, "mace");
    LogLines log;
    coop_p2_extra_weapons_ext(club);
    ASSERT_EQ(coop_rng_n, 1);
    EXPECT_EQ(coop_rng_orig[0], club);
    EXPECT_EQ(model_of(coop_rng_copy[0]), kCrossbow);
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's ranged weapon: none in the level; a copy of " + hex_word(club) +
                        " 'club' with borrik's " + hex_word(kCrossbow) + ": " + hex_word(coop_rng_copy[0]) + "\n"));
}

TEST_F(ExtraWeaponMaking, TheSubstituteIsPlayerOnesFirstWeaponAndCanBeSwitchedOff) {
    level_weapon(kSword, 0x80001234, 0x1234, "club");
    const uint32_t sword = level_weapon(kSword, coop_first_char, 0x1234, "sword");
    // This switch stops the arrow's substitute too: player 1's sword could serve as source for
    // both, yet neither a pair nor an arrow is made.
    set_switch("MK_COOP_NOP2RNGFALLBACK", "1");
    coop_p2_extra_weapons_ext(sword);
    EXPECT_EQ(coop_rng_n, 0);
    EXPECT_EQ(coop_p2_arrow_c, 0u);
    set_switch("MK_COOP_NOP2RNGFALLBACK", nullptr);
    // The first call has marked the level as done, so the flag must be cleared for a second
    // attempt.
    coop_extra_done = 0;
    coop_p2_extra_weapons_ext(sword);
    ASSERT_EQ(coop_rng_n, 1);
    // The club comes earlier in the array, but a weapon owned by coop_first_char takes precedence.
    EXPECT_EQ(coop_rng_orig[0], sword);
}

TEST_F(ExtraWeaponMaking, ArrowFromTheLevelsArrowElsePlayerOnesWeapon) {
    const uint32_t sword = level_weapon(kSword, coop_first_char, 0x1234, "sword");
    const uint32_t arrow = level_weapon(kArrowModel, 0, kArrowTexture, "arrow");
    LogLines log;
    coop_p2_extra_weapons_ext(sword);
    ASSERT_NE(coop_p2_arrow_c, 0u);
    EXPECT_EQ(coop_p2_arrow(), coop_p2_arrow_c);
    EXPECT_EQ(coop_p2_arrow_for(arrow), coop_p2_arrow_c);
    // The copy has the arrow's model and texture as well, so it must be told apart from the
    // level's arrow by address.
    EXPECT_EQ(coop_p2_arrow_for(coop_p2_arrow_c), 0u);
    EXPECT_EQ(name_of(coop_p2_arrow_c), "arrowm");  // his own, for the back
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's arrow: a copy of " + hex_word(arrow) + " 'arrow': " +
                        hex_word(coop_p2_arrow_c) + "\n"));
    // Without arrow objects: player 1's first weapon made to look like one.
    wr32(rd32(arrow + 0x18) - 8 + 0x50, kArrowTexture ^ 1u);
    coop_extra_done = 0;
    // Moving to another level makes the arrow stamp stale, so the arrow found below has to come
    // from the second call.
    coop_level_n++;
    coop_p2_extra_weapons_ext(sword);
    ASSERT_NE(coop_p2_arrow_c, 0u);
    // These are the two words by which coop_p2_arrow_for knows an arrow object, so a copy of a
    // sword must carry them as well.
    EXPECT_EQ(model_of(coop_p2_arrow_c), kArrowModel);
    EXPECT_EQ(texture_of(coop_p2_arrow_c), kArrowTexture);
}

// The two substitutes have different conditions: the arrow needs a weapon of player 1's, while the
// ranged copy accepts any owner's.
TEST_F(ExtraWeaponMaking, NoArrowWithoutArrowObjectsOrAWeaponOfPlayerOne) {
    const uint32_t club = level_weapon(kSword, 0x80001234, 0x1234, "club");
    coop_p2_extra_weapons_ext(club);
    EXPECT_EQ(coop_p2_arrow_c, 0u);
    EXPECT_EQ(coop_rng_n, 1);  // the ranged substitute still made
}

TEST_F(ExtraWeaponMaking, NoArrowForAHeroWithoutBowOrWithTheSwitch) {
    const uint32_t sword = level_weapon(kSword, coop_first_char, 0x1234, "sword");
    level_weapon(kArrowModel, 0, kArrowTexture, "arrow");
    // The thrown model takes no arrow, whereas the fixture's crossbow does in the arrow test
    // above.
    p2_ranged(kThrown, 0x0BADF00D);
    coop_p2_extra_weapons_ext(sword);
    EXPECT_EQ(coop_p2_arrow_c, 0u);
    p2_ranged(kBow, 0x0BADF00D);
    set_switch("MK_COOP_NOP2ARROW", "1");
    // Without this the call would stop at the done flag, and the missing arrow would say nothing
    // about the switch.
    coop_extra_done = 0;
    coop_p2_extra_weapons_ext(sword);
    EXPECT_EQ(coop_p2_arrow_c, 0u);
    set_switch("MK_COOP_NOP2ARROW", nullptr);
    coop_extra_done = 0;
    coop_p2_extra_weapons_ext(sword);
    EXPECT_NE(coop_p2_arrow_c, 0u);
}

// Hero bytes 0, 5 and 0xFF fill all the slots of the hero's table: 0, 1, 2 for ithvane and 0, 3
// for caldrin. The values 1 to 4 leave out slot 0 and sometimes more: byte 2 leaves ithvane
// nothing and caldrin slot 3, byte 1 leaves ithvane 1 and 2 and caldrin nothing.
TEST_F(ExtraWeaponMaking, HandSlotsByTheCurrentHeroByteWhereHisTableFillsThem) {
    const struct {
        const char* hero;
        uint8_t byte;
        std::vector<uint32_t> slots;
    } cases[] = {
        {"ithvane", 0, {0, 1, 2}}, {"caldrin", 0, {0, 3}}, {"ithvane", 5, {0, 1, 2}}, {"caldrin", 0xFF, {0, 3}},
        {"ithvane", 1, {1, 2}},    {"caldrin", 1, {}},     {"ithvane", 4, {1, 2}},    {"caldrin", 2, {3}},
        {"ithvane", 2, {}},        {"ithvane", 3, {1, 2}}, {"caldrin", 3, {3}},
    };
    // Without a ranged model no ranged copy is made, so the recorded attach calls belong to the
    // hero's own slots.
    p2_ranged(0, 0);
    const uint32_t sword = level_weapon(kSword, coop_first_char, 0x1234, "sword");
    for (const auto& c : cases) {
        mk_coop_p2_char_now = c.hero;
        wr8(kHeroByte, c.byte);
        coop_extra_done = 0;
        // Calls pile up over the cases, so they are cleared to compare this case's slots alone, in
        // call order.
        attach_->calls.clear();
        coop_p2_extra_weapons_ext(sword);
        std::vector<uint32_t> slots;
        for (const FakeCall& call : attach_->recorded()) {
            slots.push_back(call.arg(1));
            // The method gets the twin in ecx as its object and a fixed return address, and its
            // first argument must be a finished weapon object, not a record.
            EXPECT_EQ(call.ecx, twin_) << c.hero;
            EXPECT_EQ(call.ra, 0x000D19A2u) << c.hero;
            EXPECT_EQ(rd32(call.arg(0)), kWeaponClass) << c.hero;
        }
        EXPECT_EQ(slots, c.slots) << c.hero << " " << int(c.byte);
    }
}

TEST_F(ExtraWeaponMaking, AnOwnSlotIsLoggedWhenTheTwinCannotTakeIt) {
    mk_coop_p2_char_now = "borrik";
    p2_ranged(0, 0);
    const uint32_t sword = level_weapon(kSword, coop_first_char, 0x1234, "sword");
    wr32(twin_, 0x00171800);  // a table whose attach entry names nothing
    ExpectedReport lost("[ICALL] Failed to resolve VA 0x00000000");
    // Both registers are noted before the call; the odd ecx value would show if the twin's address
    // were left behind.
    const uint32_t esp = g_esp, ecx = g_ecx = 0x1357;
    LogLines log;
    coop_p2_extra_weapons_ext(sword);
    EXPECT_EQ(attach_->count(), 0u);
    // The copy is counted and logged even though the attach call reached no function.
    ASSERT_EQ(coop_np2w, 1);
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's own slot 0: " + hex_word(coop_p2w[0]) + " attached (model " +
                        hex_word(0x2B9252D0) + ")\n"));
    // No callee ran to take its arguments off the stack, so the stack pointer has to be brought
    // back by the caller.
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(g_ecx, ecx);
}

TEST_F(ExtraWeaponMaking, RecordAndObjectDumpsOfEachRangedCopy) {
    const uint32_t sword = level_weapon(kSword, coop_first_char, 0x1234, "sword");
    level_weapon(kBow, 0, 0x1234, "bow");
    set_switch("MK_COOP_RECDUMP", "1");
    LogLines log;
    coop_p2_extra_weapons_ext(sword);
    // Sixteen bytes a line: 16 lines cover the 256-byte record, and 80 lines cover 0x500 bytes of
    // the object, the last starting at +4F0. The fake loader's 0x600 bytes leave room for that.
    EXPECT_EQ(count_of(log.text(), "[RECDUMP] bow +"), 16u);
    EXPECT_EQ(count_of(log.text(), "[OBJDUMP] bow +"), 80u);
    EXPECT_TRUE(log.has("[RECDUMP] bow +40 " + hex_word(kBow) + " "));
    EXPECT_TRUE(log.has("[OBJDUMP] bow +4F0 "));
}

}  // namespace VAVODO_TEST_FILE
