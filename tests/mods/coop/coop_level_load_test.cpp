// The level load for several players through the game's own record loader
// and character factory: copies of the multiplied enemies, twins of player
// 1's character in their slots, the pickup list, the memory stops, the
// copies' own memory, the versus arena filter, the record keys and the
// versus hashes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "guest/core/controller_bench.h"
#include "guest/core/level_bench.h"
#include "input/pad_state.h"
#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_take.h"
#include "runtime/controller_overrides.h"
#include "mods/coop/coop_level_load.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/coop_pairs.h"
#include "runtime/contiguous_memory.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Written into the first word of each character built here. The game finds a character's methods
// through that word, so SetUp plants the recording fakes at offsets from this address.
constexpr uint32_t kHeroClass = 0x001741C0;
constexpr uint32_t kLevelNumber = 0x001BB2A4, kPoolLeft = 0x006B1CE4;
constexpr uint32_t kAltOn = 0x006B1CEC, kAltNext = 0x006B1D00, kAltBlock = 0x006B1D04;
// The kind table is indexed by kind with no offset, whereas the setup bytes are indexed by kind -
// 1; SetUp fills both, and mixing the two would shift every kind by one.
constexpr uint32_t kKindTable = 0xF5DC4, kCharacterKind = 0xF5BDB, kPickupKind = 0xF5C18, kPropKind = 0xF5C37;
constexpr uint32_t kSetupByKind = 0xF3A9C, kSetupTargets = 0xF3A8C, kSetupDone = 0xF3A80;
constexpr uint32_t kCheckpointId = 0x5C;

// Runs the game's real record loader on planted records, with the calls beneath it replaced by
// fakes. A test sets the mode, players and switches, plants records, loads them, and then reads
// the coop globals and the lists of what was built. The coop state is global, so SetUp and
// TearDown both reset it, and the fakes take their memory from the bench's heap, which is why the
// base is set up first.
class CoopLevelLoad : public HeroHookTestOn<LevelBench> {
protected:
    using Base = HeroHookTestOn<LevelBench>;
    void SetUp() override {
        Base::SetUp();
        coop_reset_for_tests();
        fakes_ = std::make_unique<PlacementFakes>([this](uint32_t n) { return heap(n); });
        // Every character built is of the hero class; the class's placement
        // slots are the recording fakes.
        fakes_->constructor(0x00082C10, 0, [this](const FakeCall& c) {
            wr32(c.ecx, kHeroClass);
            built.push_back(c.ecx);
            built_in_arena.push_back(rd8(kAltOn) == 1);
        });
        ImagePlanter().u32(kHeroClass + 0x28, PlacementFakes::kSlotCode[0])
            .u32(kHeroClass + 0x2C, PlacementFakes::kSlotCode[1])
            .u32(kHeroClass + 0x64, PlacementFakes::kSlotCode[2])
            .u32(kHeroClass + 0x68, PlacementFakes::kSlotCode[3]);
        // Each lookup gives the same block, whose first word is the id that character_record
        // writes as its last body word, so the two agree for each character.
        checkpoint_ = std::make_unique<FakeFn>(0x000D24E0, 0);
        const uint32_t checkpoint = heap(16);
        wr32(checkpoint, kCheckpointId);
        checkpoint_->returns_eax(checkpoint);
        // All four targets are the same address, so index 2, given to kinds 1 to 23, leads to
        // kSetupDone like the others would and no kind runs a setup of its own.
        ImagePlanter().words(kSetupTargets, {kSetupDone, kSetupDone, kSetupDone, kSetupDone});
        for (uint32_t kind = 1; kind <= 23; kind++) wr8(kSetupByKind + kind - 1, 2);
        // A kind missing from these lists has no handler planted. A test that loads a new kind
        // must add it here first.
        for (uint32_t kind : {1u, 3u, 23u}) wr32(kKindTable + 4 * kind, kCharacterKind);
        for (uint32_t kind : {2u, 5u, 11u, 14u, 16u, 19u, 29u}) wr32(kKindTable + 4 * kind, kPickupKind);
        wr32(kKindTable + 4 * 7, kPropKind);
        pickups_ = std::make_unique<FakeFn>(0x000F1470, 8);
        // A fresh block per call gives a nonzero result, which is how the tests tell a loaded
        // record from one that was left out.
        pickups_->body([this](const FakeCall&) { g_eax = heap(0x200); });
        props_ = std::make_unique<FakeFn>(0x000F1990, 8);
        props_->body([this](const FakeCall&) { g_eax = heap(0x200); });
        add_ = std::make_unique<FakeFn>(0x00019880, 8);
        // Hands back its first argument as the result, so what was built stays nonzero on its way
        // out of the loader.
        add_->body([](const FakeCall& c) { g_eax = c.arg(0); });
        // 16 MB, or 16384 KB, is far above the copy limit's needs; the memory tests lower this
        // word or raise the reserve against it. Level 2 is one where enemies are multiplied.
        wr32(kPoolLeft, 16u << 20);
        wr32(kLevelNumber, 2);
    }
    void TearDown() override {
        // The frees read these globals, so they come before the coop reset. Only tests that switch
        // on the copies' own memory leave anything here.
        if (s_oc_arena) xbox_ContiguousFree(s_oc_arena);
        if (s_oc_word) xbox_ContiguousFree(s_oc_word);
        coop_reset_for_tests();
        fakes_.reset();
        Base::TearDown();
    }

    // Words 1 to 6 of the body are the floats 1.0 to 6.0, each different so that a wrong offset
    // shows in a test. The body follows the padded name, so its address depends on the name's
    // length: it starts at +0x18 for a name of 14 characters.
    uint32_t character_record(uint32_t kind, const std::string& name) {
        return placement(kind, name, {0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000, 0x40C00000,
                                      0x200, 0x300, 0x10, 0, 0, 95, 0x52, kCheckpointId});
    }
    // Returns the built object, or 0 when the record was left out or the build failed. The member
    // is called through this because the parameter of the same name hides it.
    uint32_t load(uint32_t record, uint32_t key = 0x4411) {
        return GuestCall(0x000F5BC0).ecx(this->record()).args({record, key}).pops(8).result(Result::Eax).run().eax;
    }
    // The level of the acceptance cases: player 1, four melee orcs, two
    // archers, a pickup, a type 23 and a bomb.
    struct Level {
        uint32_t player, melee[4], archers[2], pickup, harrow, bomb;
    };
    Level plant_level() {
        Level l{};
        l.player = character_record(1, "hero_j1");
        for (uint32_t& m : l.melee) m = character_record(3, "lesserOrcMelee");
        for (uint32_t& a : l.archers) a = character_record(3, "archerOrc");
        l.pickup = placement(14, "potion", {1, 2, 3, 4});
        l.harrow = character_record(23, "harrowfolk");
        l.bomb = placement(7, "bombBarrel", {1, 2, 3, 4});
        return l;
    }
    // Player 1 goes first since his load is the one that builds the twins. The enemies follow in
    // the order of the arrays, which lets the tests match coop_oc[i] with melee[i].
    void load_level(const Level& l) {
        load(l.player);
        for (uint32_t m : l.melee) load(m);
        for (uint32_t a : l.archers) load(a);
        load(l.pickup);
        load(l.harrow);
        load(l.bomb);
    }
    // Difficulty 1 with two players gives a multiplier of 2, the original and one copy; difficulty
    // 0 gives 1, so no copies. HowManyEnemies holds the other combinations.
    void clone_game(int players, int difficulty) {
        set_coop_mode(3);
        set_players(players);
        set_switch("MK_COOP_DIFFICULTY", std::to_string(difficulty).c_str());
    }
    // coop_twin itself is the value of the current slot, so another slot's twin has to be read
    // from where that slot is kept, found by the global's address. The current slot does not
    // change.
    uint32_t twin_of(int slot) {
        uint32_t t = 0;
        coop_slot_peek(slot, &coop_twin, &t, sizeof t);
        return t;
    }

    std::vector<uint32_t> built;
    std::vector<bool> built_in_arena;
    std::unique_ptr<PlacementFakes> fakes_;
    std::unique_ptr<FakeFn> checkpoint_, pickups_, props_, add_;
};

TEST_F(CoopLevelLoad, TwoPlayerCloneOnLevelTwoCopiesEachMeleeOrcOnce) {
    clone_game(2, 1);
    const Level l = plant_level();
    // A resource-list word the skin pairs rewrote, to be put back after the twin's build.
    const uint32_t list_word = guest_ram(16);
    wr32(list_word, 0x5C5C5C5C);
    // One noted change: the word now holds 0x5C5C5C5C and held 0x11111111 before. Nothing else in
    // the test writes the old value, so finding it later proves the restore ran.
    s_cast = {};
    s_cast.n = 1;
    s_cast.va[0] = list_word;
    s_cast.old[0] = 0x11111111;
    s_cast.now[0] = 0x5C5C5C5C;
    load_level(l);
    ASSERT_EQ(coop_noc, 4);
    for (int i = 0; i < 4; i++) {
        // A character's +0x18 points at the name in its record, 8 bytes past the record's start,
        // so this ties each original to the record it came from.
        EXPECT_EQ(rd32(coop_oc[i].original + 0x18), l.melee[i] + 8) << "the original is the melee orc's";
        EXPECT_NE(coop_oc[i].copy, coop_oc[i].original);
        EXPECT_EQ(rd32(coop_oc[i].copy), kHeroClass);
        // The OR is zero only if all four fields are zero, so a new entry must start with no
        // weapon, nothing followed and both spare words clear.
        EXPECT_EQ(coop_oc[i].weapon | coop_oc[i].follows | coop_oc[i].zero[0] | coop_oc[i].zero[1], 0u);
    }
    EXPECT_NE(coop_first_char, 0u);
    EXPECT_EQ(coop_rec, l.player);
    EXPECT_EQ(coop_world, record());
    EXPECT_NE(coop_twin, 0u);
    EXPECT_NE(coop_twin, coop_first_char);
    EXPECT_EQ(rd32(coop_twin + 0x114), 2u) << "the twin is a friendly hero";
    // +0x114 holds the role: 1 for player 1's character, and 2 for the twin even though both come
    // from the same record of kind 1.
    EXPECT_EQ(rd32(coop_first_char + 0x114), 1u);
    EXPECT_EQ(rd32(list_word), 0x11111111u) << "the resource-list word put back after the twin's build";
    EXPECT_EQ(s_cast.n, 0);
    // One entry from ten records: neither the bomb nor the characters may enter the pickup list.
    ASSERT_EQ(vs_npk, 1);
    EXPECT_EQ(vs_pk_rec[0], l.pickup);
    EXPECT_NE(vs_pk[0], 0u);
    EXPECT_EQ(coop_slot_cur, 0);
    // player, twin, 4 + 4 melee, 2 archers, harrow.
    EXPECT_EQ(built.size(), 13u);
}

// The same game as on level 2, but the level holds the multiplier at 1. The twin does not depend
// on it and is still built.
TEST_F(CoopLevelLoad, NoCopiesOnLevelFive) {
    clone_game(2, 1);
    wr32(kLevelNumber, 5);
    load_level(plant_level());
    EXPECT_EQ(coop_noc, 0);
    EXPECT_NE(coop_twin, 0u);
}

// Each switch of the copies and the twin against the two-player clone game
// of difficulty 1 (one copy of each of the four melee orcs, a friendly twin).
TEST_F(CoopLevelLoad, TheCopySwitchesAndTheTwinsRole) {
    // Copies are counted over all four melee orcs. With MK_COOP_CLONES at 30 they ask for 120 and
    // stop at the limit of 80, or 70 for three players; with 50 they ask for 200 and stop at 160
    // although MK_COOP_CLONEMAX says 500. The reserve is in KB against the 16384 KB pool: 16384
    // leaves nothing for copies, 16000 leaves 384 KB, enough for four.
    struct Case {
        const char* what;
        int players;
        uint32_t level;
        std::vector<std::pair<const char*, const char*>> switches;
        int copies;
        uint32_t twin_role;
    } cases[] = {
        {"no switch", 2, 2, {}, 4, 2},
        {"MK_COOP_CLONES: three of each", 2, 2, {{"MK_COOP_CLONES", "3"}}, 12, 2},
        {"MK_COOP_CLONES 0: none", 2, 2, {{"MK_COOP_CLONES", "0"}}, 0, 2},
        {"MK_COOP_CLONES past the limit of 80", 2, 2, {{"MK_COOP_CLONES", "30"}}, 80, 2},
        {"three players: a limit of 70", 3, 2, {{"MK_COOP_CLONES", "30"}}, 70, 2},
        {"MK_COOP_CLONEMAX: the limit", 2, 2, {{"MK_COOP_CLONEMAX", "3"}}, 3, 2},
        {"MK_COOP_CLONEMAX over the table", 2, 2, {{"MK_COOP_CLONES", "50"}, {"MK_COOP_CLONEMAX", "500"}}, 160, 2},
        {"MK_COOP_NOCLONES", 2, 2, {{"MK_COOP_NOCLONES", "1"}}, 0, 2},
        {"level 8 is not a copy level", 2, 8, {}, 0, 2},
        {"MK_COOP_CLONELEVELS lists level 8", 2, 8, {{"MK_COOP_CLONELEVELS", "3,8"}}, 4, 2},
        {"MK_COOP_CLONELEVELS leaves level 2 out", 2, 2, {{"MK_COOP_CLONELEVELS", "3,8"}}, 0, 2},
        {"level 5 listed: one of each there", 2, 5, {{"MK_COOP_CLONELEVELS", "5"}}, 0, 2},
        {"MK_COOP_MULTTHICKETMERE", 2, 5, {{"MK_COOP_CLONELEVELS", "5"}, {"MK_COOP_MULTTHICKETMERE", "1"}}, 4, 2},
        {"level 12 listed: one of each there", 2, 12, {{"MK_COOP_CLONELEVELS", "12"}}, 0, 2},
        {"MK_COOP_MULTOBSIDAN", 2, 12, {{"MK_COOP_CLONELEVELS", "12"}, {"MK_COOP_MULTOBSIDAN", "1"}}, 4, 2},
        {"MK_COOP_ARENARESERVE above the pool", 2, 2, {{"MK_COOP_ARENARESERVE", "16384"}}, 0, 2},
        {"MK_COOP_ARENARESERVE below the pool", 2, 2, {{"MK_COOP_ARENARESERVE", "16000"}}, 4, 2},
        {"MK_COOP_TWIN_P1: the twin keeps role 1", 2, 2, {{"MK_COOP_TWIN_P1", "1"}}, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The copy table and the twin live in globals, so without the reset a row would count the
        // copies of the row before.
        coop_reset_for_tests();
        clone_game(c.players, 1);
        for (const auto& [name, value] : c.switches) set_switch(name, value);
        wr32(kLevelNumber, c.level);
        load_level(plant_level());
        EXPECT_EQ(coop_noc, c.copies);
        ASSERT_NE(coop_twin, 0u);
        EXPECT_EQ(rd32(coop_twin + 0x114), c.twin_role);
        // A null value takes the switch away; left set, it would change the rows that follow.
        for (const auto& [name, value] : c.switches) set_switch(name, nullptr);
    }
}

TEST_F(CoopLevelLoad, ThreeExtraPlayersGetATwinEachInTheirOwnSlot) {
    clone_game(4, 0);
    const Level l = plant_level();
    // The twins are built from inside the load of player 1's record, so a nested call that popped
    // too much or too little would show here as a moved guest stack pointer.
    const uint32_t esp = g_esp;
    load(l.player);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_slot_sp, 0);
    // Slot 0 is current again after the load, so coop_twin is the first extra player's twin and
    // the other two are read from slots 1 and 2.
    const uint32_t twins[3] = {coop_twin, twin_of(1), twin_of(2)};
    for (int i = 0; i < 3; i++) {
        EXPECT_NE(twins[i], 0u) << i;
        EXPECT_NE(twins[i], coop_first_char) << i;
        for (int j = 0; j < i; j++) EXPECT_NE(twins[i], twins[j]);
    }
    EXPECT_EQ(s_slot_at, 0) << "slot 0's pair list live again";
}

// The first record of kind 1 settles who player 1 is. A later one, even under the same name,
// builds its own character and must not replace the twin or the first character.
TEST_F(CoopLevelLoad, ASecondPlayerRecordBuildsNoMoreTwins) {
    clone_game(2, 0);
    const Level l = plant_level();
    load(l.player);
    const uint32_t twin = coop_twin, first = coop_first_char;
    const size_t made = built.size();
    load(character_record(1, "hero_j1"));
    EXPECT_EQ(built.size(), made + 1) << "the record's own character only";
    EXPECT_EQ(coop_twin, twin);
    EXPECT_EQ(coop_first_char, first);
}

TEST_F(CoopLevelLoad, LowMemoryAtTheFirstCopyStopsAfterOneAndSaysSoOnce) {
    clone_game(2, 1);
    // 3826 KB are planted, and the refusal reports 3774 KB, 52 KB less. Four orcs would get a copy
    // each; the first gets one and the other three are refused, yet the line may appear once only.
    wr32(kPoolLeft, (3800 + 26) * 1024);
    LogLines log;
    load_level(plant_level());
    EXPECT_EQ(coop_noc, 1);
    EXPECT_EQ(count_of(log.text(), "[COOPCLONE] the level's memory is low (3774 KB left): no more copies (1 made)\n"),
              1u);
}

TEST_F(CoopLevelLoad, CopiesAreBuiltInTheirOwnMemoryWithThePoolWordsBackAfterEach) {
    clone_game(2, 1);
    set_switch("MK_COOP_COPYARENA", "1");
    // Values the hook would not write by itself: 0x5A is neither on (1) nor off (0), so a hook
    // that merely cleared the flag, instead of saving and restoring it, would fail the checks
    // below.
    wr8(kAltOn, 0x5A);
    wr32(kAltNext, 0x01234560);
    wr32(kAltBlock, 0x01234570);
    const Level l = plant_level();
    load(l.player);
    for (uint32_t m : l.melee) {
        // Each orc adds two entries, the original first and then the copy, so before and before +
        // 1 name them.
        const size_t before = built.size();
        load(m);
        ASSERT_EQ(built.size(), before + 2);
        EXPECT_FALSE(built_in_arena[before]) << "the original from the level's pool";
        EXPECT_TRUE(built_in_arena[before + 1]) << "the copy in its own memory";
        EXPECT_EQ(rd8(kAltOn), 0x5A);
        EXPECT_EQ(rd32(kAltNext), 0x01234560u);
        EXPECT_EQ(rd32(kAltBlock), 0x01234570u);
    }
    EXPECT_EQ(coop_noc, 4);
    EXPECT_EQ(s_oc_on, 0);
    // Without MK_COOP_COPYMB the copies' memory is 2 MB, or 2097152 bytes.
    EXPECT_EQ(s_oc_size, 2u << 20);
}

// The copies' own memory by its switches: its size, or none and the copies
// built from the level's pool.
TEST_F(CoopLevelLoad, TheCopiesOwnMemoryBySwitch) {
    // The size is capped at 24 MB, so 25 gives 24, while 1 is below the least useful size and
    // gives no arena at all. Where there is none the copy is still made, from the level's pool.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> switches;
        uint32_t mb;  // 0: no arena
    } cases[] = {
        {"no switch", {}, 0},
        {"MK_COOP_COPYARENA", {{"MK_COOP_COPYARENA", "1"}}, 2},
        {"MK_COOP_COPYMB", {{"MK_COOP_COPYARENA", "1"}, {"MK_COOP_COPYMB", "5"}}, 5},
        {"MK_COOP_COPYMB above 24", {{"MK_COOP_COPYARENA", "1"}, {"MK_COOP_COPYMB", "25"}}, 24},
        {"MK_COOP_COPYMB below 2: none", {{"MK_COOP_COPYARENA", "1"}, {"MK_COOP_COPYMB", "1"}}, 0},
        {"MK_COOP_NOCOPYARENA", {{"MK_COOP_COPYARENA", "1"}, {"MK_COOP_NOCOPYARENA", "1"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coop_reset_for_tests();
        clone_game(2, 1);
        for (const auto& [name, value] : c.switches) set_switch(name, value);
        const Level l = plant_level();
        load(l.player);
        // Drops the entries of player 1 and his twin, so that index 0 is the orc and index 1 its
        // copy.
        built_in_arena.clear();
        load(l.melee[0]);
        ASSERT_EQ(built_in_arena.size(), 2u);
        EXPECT_FALSE(built_in_arena[0]);
        EXPECT_EQ(built_in_arena[1], c.mb != 0) << "the copy";
        EXPECT_EQ(s_oc_size, c.mb << 20);
        EXPECT_EQ(coop_noc, 1);
        for (const auto& [name, value] : c.switches) set_switch(name, nullptr);
        // Freed and zeroed for each row: the next row then allocates at its own size, a row
        // without an arena reads a size of 0, and TearDown does not free the same block again.
        if (s_oc_arena) xbox_ContiguousFree(s_oc_arena);
        if (s_oc_word) xbox_ContiguousFree(s_oc_word);
        s_oc_arena = s_oc_word = s_oc_size = 0;
    }
}

TEST_F(CoopLevelLoad, VersusOnLevelSevenLeavesTypeTwentyThreeOut) {
    set_versus_on(1);
    wr32(kLevelNumber, 7);
    const uint32_t harrow = character_record(23, "harrowfolk");
    // Left out means that the load gives 0 and no constructor runs, so the record costs no memory.
    // This load comes before the switches, as the list must still be empty.
    EXPECT_EQ(load(harrow), 0u);
    EXPECT_TRUE(built.empty());
    set_switch("MK_VS_KEEPHARROWFOLK", "1");
    EXPECT_NE(load(harrow), 0u);
    set_switch("MK_VS_KEEPHARROWFOLK", nullptr);
    set_switch("MK_VS_ALLBOMBS", "1");
    EXPECT_NE(load(harrow), 0u) << "no bomb rule at all";
}

TEST_F(CoopLevelLoad, TheArenaRulesFirstMatchWins) {
    set_versus_on(1);
    // The letters name the filter's rules in the order they are tried. Lists are compared by whole
    // items: "12,22" does not keep type 2 and "1,140" does not drop type 14. Names are compared
    // without regard to case. Setting MK_VS_OUT replaces the default list, so "14" lets type 29
    // back in. A share of 100 percent takes chance out of rule a.
    struct Case {
        const char* rule;
        uint32_t level, type;
        const char* name;
        std::vector<std::pair<const char*, const char*>> switches;
        bool kept;
    } cases[] = {
        {"a", 4, 3, "lesserOrcMelee", {{"MK_VS_ENEMYPCT", "100"}}, true},
        {"a excluded", 4, 3, "archerOrc", {{"MK_VS_ENEMYPCT", "100"}}, false},
        {"a off level", 8, 3, "lesserOrcMelee", {{"MK_VS_ENEMYPCT", "100"}}, false},
        {"a any level", 8, 3, "lesserOrcMelee", {{"MK_VS_ENEMYPCT", "100"}, {"MK_VS_ENEMYANY", "1"}}, true},
        {"b", 8, 2, "crate", {{"MK_VS_KEEPCAST", "1"}}, true},
        {"c", 8, 2, "crate", {{"MK_VS_KEEPTYPES", "5,2"}}, true},
        {"c unlisted", 8, 2, "crate", {{"MK_VS_KEEPTYPES", "12,22"}}, false},
        {"d", 8, 2, "CRATEbig", {{"MK_VS_KEEPNAME", ",box,crate"}}, true},
        {"e", 8, 16, "missionStart1", {{"MK_VS_KEEPSTART", "1"}}, true},
        {"e off", 8, 16, "missionStart1", {}, false},
        {"f", 8, 11, "battleManager2", {}, true},
        {"f off", 8, 11, "battleManager2", {{"MK_VS_NOBATTLEMGR", "1"}}, false},
        {"g", 8, 5, "CenterCamA", {}, true},
        {"g any cam", 8, 19, "lookAtcAmera", {}, true},
        {"g no cams", 8, 5, "CenterCamA", {{"MK_VS_NOCAMS", "1"}}, false},
        {"g dfx", 8, 5, "dfxChange1", {}, true},
        {"g no dfx", 8, 5, "dfxChange1", {{"MK_VS_NODFX", "1"}}, false},
        {"g no any cam", 8, 19, "lookAtcAmera", {{"MK_VS_NOANYCAM", "1"}}, false},
        {"g a name beginning cam with no any cam", 8, 19, "camLeft", {{"MK_VS_NOANYCAM", "1"}}, true},
        {"g sfx volume", 8, 11, "sfxVolume2", {}, true},
        {"g no sfx volume", 8, 11, "sfxVolume2", {{"MK_VS_NOSFXVOL", "1"}}, false},
        {"g other", 8, 5, "door", {}, false},
        {"h", 8, 29, "door", {}, false},
        {"unfiltered type", 8, 14, "door", {}, true},
        {"MK_VS_OUT", 8, 14, "door", {{"MK_VS_OUT", "1,14"}}, false},
        {"MK_VS_OUT item only begins", 8, 14, "door", {{"MK_VS_OUT", "1,140"}}, true},
        {"MK_VS_OUT leaves default types", 8, 29, "door", {{"MK_VS_OUT", "14"}}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> set;
        for (const auto& [name, value] : c.switches) set_switch(name, value);
        wr32(kLevelNumber, c.level);
        // Kind 3 is built by the character factory, which reads the long body; the others need
        // just a few words.
        const uint32_t r = c.type == 3 ? character_record(3, c.name) : placement(c.type, c.name, {1, 2, 3, 4});
        EXPECT_EQ(load(r) != 0, c.kept) << c.rule;
        for (const auto& [name, value] : c.switches) set_switch(name, nullptr);
        // What is remembered about kept enemies carries over from load to load, so it is cleared
        // to keep one row from using up the next one's share.
        vs_foe_keep = {};
    }
}

// The limit is shared by all enemy names: one lesserOrcMelee and one grakKinScout use up the two
// places, so a second lesserOrcMelee falls through to the later rules.
TEST_F(CoopLevelLoad, EnemyKeepsStopAtTheirCount) {
    set_versus_on(1);
    set_switch("MK_VS_ENEMYPCT", "100");
    set_switch("MK_VS_NENEMY", "2");
    wr32(kLevelNumber, 4);
    EXPECT_NE(load(character_record(3, "lesserOrcMelee")), 0u);
    EXPECT_NE(load(character_record(3, "grakKinScout")), 0u);
    EXPECT_EQ(load(character_record(3, "lesserOrcMelee")), 0u) << "the third is left out by rule h";
}

TEST_F(CoopLevelLoad, TheKeyTableDropsEarlierLevelsWhenFull) {
    // Records 16 bytes apart, so each entry can be told from its neighbours. The first 3000 are
    // marked as belonging to earlier levels and the other 5192 to this one.
    for (int i = 0; i < kCoopRecKeys; i++) coop_reckey[i] = {0x10000u + 16u * static_cast<uint32_t>(i), 1};
    coop_nreckey = kCoopRecKeys;
    coop_reckey_lv0 = 3000;
    LogLines log;
    coop_note_reckey(0x00900000, 0x77);
    // 8192 - 3000 + 1 = 5193: this level's entries slide to the front and the new one goes at the
    // end. The old entry 3000, record 0x1BB80, becomes entry 0, and the mark drops to 0 since no
    // earlier entries remain.
    EXPECT_EQ(coop_nreckey, kCoopRecKeys - 3000 + 1);
    EXPECT_EQ(coop_reckey_lv0, 0);
    EXPECT_EQ(coop_reckey[0].record, 0x10000u + 16u * 3000);
    EXPECT_EQ(coop_reckey[coop_nreckey - 1].record, 0x00900000u);
    EXPECT_EQ(coop_reckey[coop_nreckey - 1].key, 0x77u);
    // Full with nothing of earlier levels: refused, said once.
    coop_nreckey = kCoopRecKeys;
    // Neither address is in the table, so both need a new place. With the mark at 0 there is
    // nothing to drop, and the second refusal stays silent.
    coop_note_reckey(0x00900010, 1);
    coop_note_reckey(0x00900020, 1);
    EXPECT_EQ(coop_nreckey, kCoopRecKeys);
    EXPECT_EQ(log.text(),
              "[COOPWEAPON] the record key table was full: 3000 records of earlier levels dropped\n"
              "[COOPWEAPON] the record key table is full (8192)\n");
}

TEST_F(CoopLevelLoad, KeysOfThisLevelAreReplacedAndEarlierOnesMoved) {
    coop_note_reckey(0x00100000, 1);
    coop_note_reckey(0x00200000, 2);
    coop_reckey_lv0 = 2;  // a new level
    // The record is known, but its entry lies below the mark. That entry is blanked and a new one
    // appended, so this level's keys all stay at or above the mark, where a full table does not
    // drop them.
    coop_note_reckey(0x00100000, 3);
    EXPECT_EQ(coop_nreckey, 3);
    EXPECT_EQ(coop_reckey[0].record, 0u);
    EXPECT_EQ(coop_reckey[2].record, 0x00100000u);
    // Now the entry is this level's own, so the key is overwritten in place and the count stays at
    // 3.
    coop_note_reckey(0x00100000, 4);
    EXPECT_EQ(coop_nreckey, 3);
    EXPECT_EQ(coop_reckey[2].key, 4u);
}

TEST_F(CoopLevelLoad, FoldedNameHashesAsComputedByHand) {
    const uint32_t name = heap(64);
    struct Case {
        const char* name;
        uint32_t bomb, enemy;
    } cases[] = {{"BombBarrel", 0xA349017Cu, 0x9B2E41B5u}, {"lesserOrcMelee", 0x890E65AFu, 0xFE93F000u}};
    for (const Case& c : cases) {
        // The loop runs up to and including the size, which copies the terminating zero as well.
        // Without it the fold would read on into what the previous name left behind.
        for (size_t i = 0; i <= std::string(c.name).size(); i++) wr8(name + static_cast<uint32_t>(i), c.name[i]);
        char folded[48];
        coop_fold_name(name, folded);
        EXPECT_EQ(coop_hash_bomb(0x12345679, folded), c.bomb) << c.name;
        EXPECT_EQ(coop_hash_enemy(0x12345679, folded), c.enemy) << c.name;
    }
    // 47 characters at most.
    for (uint32_t i = 0; i < 60; i++) wr8(name + i, 'A');
    wr8(name + 60, 0);
    char folded[48];
    coop_fold_name(name, folded);
    EXPECT_EQ(std::string(folded), std::string(47, 'a'));
}

TEST_F(CoopLevelLoad, HowManyEnemies) {
    // On levels 2 and 14 these rows follow 1 + difficulty + (players - 2): difficulty 2 with four
    // players gives 1 + 2 + 2 = 5. Levels 5, 12 and 13 stay at 1 even at difficulty 2.
    struct Case {
        uint32_t level;
        int difficulty, players;
        int mult;
    } cases[] = {{2, 0, 2, 1}, {2, 1, 2, 2}, {2, 2, 2, 3}, {2, 2, 4, 5}, {2, 1, 4, 4}, {5, 2, 2, 1}, {12, 2, 2, 1},
                 {13, 2, 2, 1}, {14, 2, 2, 3}};
    set_coop_mode(3);
    for (const Case& c : cases) {
        set_players(c.players);
        set_switch("MK_COOP_DIFFICULTY", std::to_string(c.difficulty).c_str());
        wr32(kLevelNumber, c.level);
        EXPECT_EQ(coop_enemy_mult(), c.mult) << c.level << " " << c.difficulty << " " << c.players;
    }
    // The switch takes the place of the computed value, which was 3 for the last row, but is still
    // capped at 5.
    set_switch("MK_COOP_ENEMYMULT", "9");
    EXPECT_EQ(coop_enemy_mult(), 5);
}

TEST_F(CoopLevelLoad, TwinRecordOfHisOwnWithTheSkinKeysSwapped) {
    clone_game(2, 0);
    set_switch("MK_COOP_OWNREC", "1");
    // 14 characters: the 14th ('j', +0x15) becomes '2' in the twin's copy.
    const uint32_t player = character_record(1, "caldrinHeroP_j");
    const uint32_t x = player + 0x1C, y = player + 0x20;  // the body's position words
    // Gives the second position word the same value as the first pair's from key, so the test can
    // see that this key is passed over while the 1.0 beside it is swapped.
    wr32(y, 0x4586A62C);
    mk_coop_skin_n[0] = 3;
    mk_coop_skin_pairs[0] = {0x4586A62C, 0x11111111};  // a from key never swapped
    mk_coop_skin_pairs[1] = {0x3F800000, 0x41200000};
    mk_coop_skin_pairs[2] = {0xFFFFFFFF, 0x22222222};
    LogLines log;
    load(player, 0x00031234);
    // The pairs are global, so the count is cleared before the first assertion that could end the
    // test early.
    mk_coop_skin_n[0] = 0;
    ASSERT_NE(coop_twin, 0u);
    // The twin's +0x18 points at the name in his own record; the name starts 8 bytes in, so taking
    // 8 off gives the copy's start.
    const uint32_t copy = rd32(coop_twin + 0x18) - 8;
    EXPECT_NE(copy, player);
    EXPECT_EQ(fakes_->sizes[1], 256u) << "player 1's character, then the record copy";
    EXPECT_EQ(rd8(copy + 0x15), '2');
    EXPECT_EQ(rd8(player + 0x15), 'j');
    // 0x31234 XOR 0x20000 = 0x11234. The twin's key must differ from player 1's, and it is written
    // into the copied record too, at +0x28.
    EXPECT_EQ(rd32(coop_twin + 0x14), 0x00011234u) << "key XOR 0x20000";
    EXPECT_EQ(rd32(copy + 0x28), 0x00011234u);
    ASSERT_EQ(fakes_->position.calls.size(), 2u);
    // Call 0 is player 1's and call 1 the twin's. The swap lasts for the twin's build only: the
    // model key reaches the game here, yet the copy holds its 1.0 again afterwards.
    EXPECT_EQ(fakes_->position.calls[1].arg(0), 0x41200000u) << "built with the skin's key";
    EXPECT_EQ(fakes_->position.calls[1].arg(1), 0x4586A62Cu);
    EXPECT_EQ(rd32(copy + 0x1C), 0x3F800000u) << "the swap undone";
    EXPECT_EQ(rd32(x), 0x3F800000u);
    EXPECT_TRUE(log.has("[COOP2] twin's record +1C: 3F800000 -> 41200000 (his own model)\n"));
    EXPECT_EQ(count_of(log.text(), "(his own model)"), 1u);
}

TEST_F(CoopLevelLoad, SpawnersNoteTheCharacterAndLogInCoopOrWithTheProbe) {
    // (Switches are set before a capture starts: setting one reopens the log.)
    const uint32_t orc = character_record(3, "lesserOrcMelee");
    // The return address is set by hand because the log prints it as the caller, and the arguments
    // 1, 2 and 3 are printed too.
    auto spawn = [&] {
        return GuestCall(0x000F5310).ecx(record()).args({1, 2, 3}).ra(0x000F5A72).pops(12).result(Result::Eax).run().eax;
    };
    uint32_t c = 0;
    {
        LogLines log;
        c = load(orc, 0x99);
        EXPECT_EQ(coop_last_char, c);
        // Makes the faked building fail from the first call on; the largest size_t further down
        // turns the failing off again.
        fakes_->fail_from = 0;
        EXPECT_EQ(spawn(), 0u);
        EXPECT_EQ(count_of(log.text(), "[COOPSPAWN]"), 0u);
    }
    fakes_->fail_from = ~size_t{0};
    set_switch("MK_COOPPROBE", "1");
    {
        LogLines log;
        // The inner spawner is called directly here, not through the loader. With the probe on, a
        // successful spawn is logged as well, with the character's class word and its +0x114.
        GuestCall(0x000F3430).ecx(record()).args({orc, 0x99}).ra(0x000F5BC2).pops(8).result(Result::Eax).run();
        EXPECT_NE(coop_last_char, 0u);
        EXPECT_NE(coop_last_char, c);
        char line[160];
        std::snprintf(line, sizeof line,
                      "[COOPSPAWN] F3430(world %08X; %08X 00000099) from 000F5BC2 -> %08X vt 001741C0 +114 3\n",
                      record(), orc, coop_last_char);
        EXPECT_EQ(log.text(), line);
    }
    set_switch("MK_COOPPROBE", nullptr);
    // In co-op a failed spawn is logged without the probe. There is no character to read, so the
    // class word and +0x114 are printed as zeros.
    set_coop_mode(1);
    fakes_->fail_from = 0;
    LogLines log;
    EXPECT_EQ(spawn(), 0u);
    char line[160];
    std::snprintf(line, sizeof line,
                  "[COOPSPAWN] F5310(world %08X; 00000001 00000002 00000003) from 000F5A72 -> 00000000 vt 00000000 +114 0\n",
                  record());
    EXPECT_EQ(count_of(log.text(), line), 1u) << log.text();
}

TEST_F(CoopLevelLoad, VersusBombsKeptWhileFewAndTheirShareAllows) {
    set_versus_on(1);
    wr32(kLevelNumber, 7);
    // A share of 100 percent leaves the count of 2 as the one limit. A bomb is known by "bomb"
    // anywhere in its name in either case, so "barrel" is loaded without being counted or logged.
    set_switch("MK_VS_BOMBPCT", "100");
    set_switch("MK_VS_NBOMB", "2");
    LogLines log;
    EXPECT_NE(load(placement(7, "BombBarrel", {1, 2, 3, 4})), 0u);
    EXPECT_NE(load(placement(7, "bigBOMB", {1, 2, 3, 4})), 0u);
    EXPECT_EQ(load(placement(7, "bombBarrel", {1, 2, 3, 4})), 0u) << "the third bomb";
    EXPECT_NE(load(placement(7, "barrel", {1, 2, 3, 4})), 0u) << "not a bomb";
    EXPECT_EQ(log.text(), "[VSBOMB] BombBarrel kept (1)\n[VSBOMB] bigBOMB kept (2)\n");
}

TEST_F(CoopLevelLoad, TheMultipliedKindsAndGrosk) {
    // The name is matched by its beginning and without regard to case, so LESSERORCSHIELD2 counts
    // while "war" is too short for "warg". With MK_COOP_MULTORCS the grakKin drop out and the orcs
    // remain.
    struct Case {
        const char* label;
        bool orcs_only;
        int mult;
    } cases[] = {{"lesserOrcMelee", false, 1}, {"LESSERORCSHIELD2", false, 1}, {"orcShield", true, 1},
                 {"grakKinScout", false, 1}, {"grakKinScout", true, 0}, {"warg", false, 1},
                 {"war", false, 0},          {"archerOrc", false, 0}};
    const uint32_t c = heap(0x400), name = heap(64);
    wr32(c, kHeroClass);
    wr32(c + 0x18, name);
    for (const Case& k : cases) {
        set_switch("MK_COOP_MULTORCS", k.orcs_only ? "1" : nullptr);
        for (size_t i = 0; i <= std::strlen(k.label); i++) wr8(name + static_cast<uint32_t>(i), k.label[i]);
        EXPECT_EQ(coop_mult_kind(c), k.mult) << k.label << " " << k.orcs_only;
    }
    // A class word that is off by 4 is enough to refuse the character, whatever its name.
    // MK_COOP_MULTALL is stronger and accepts it even so.
    wr32(c, kHeroClass + 4);
    EXPECT_EQ(coop_mult_kind(c), 0) << "not of the hero class";
    set_switch("MK_COOP_MULTALL", "1");
    EXPECT_EQ(coop_mult_kind(c), 1);
    wr32(c, kHeroClass);
    // Nine letters and the terminating zero, hence i <= 9.
    for (size_t i = 0; i <= 9; i++) wr8(name + static_cast<uint32_t>(i), "GroskBoss"[i]);
    EXPECT_EQ(coop_is_grosk(c), 1);
    set_switch("MK_COOP_GROSKOWN", "1");
    EXPECT_EQ(coop_is_grosk(c), 0);
}

// --- end to end -------------------------------------------------------------------------

// Host port 1 holds A pressed; the others have no device.
uint32_t host_port_one(uint32_t port, xbox_pad_state* state) {
    // A nonzero result means that the port has no device, and the state is then left untouched.
    // The two values set below are what the test looks for in the game's own pad record.
    if (port != 1) return 1167;
    *state = {};
    state->buttons = 0x0010;
    state->analog[0] = 200;
    return 0;
}

// What the game's globals held while a wrapped method ran. They are switched back before the call
// returns, so they can only be seen from inside it.
struct SeenInside {
    uint32_t self, player, experience;
    int slot, depth;
};
std::vector<SeenInside>& inside() {
    // The probe captures nothing, so it needs a place outside the test to store what it sees; the
    // test clears it before use.
    static std::vector<SeenInside> v;
    return v;
}

TEST_F(CoopLevelLoad, ALoadedTwinTakenOverPlaysInHisContextWithHisPad) {
    clone_game(2, 1);
    controller_bench::ControllerBench pads;
    pads.plant();
    FakeFn changes(0x001698C1, 12), rumble(0x00169845, 8), devices(0x0016989F, 4);
    // Zero in both outputs reports no device plugged in or taken out, so what reaches the port
    // later comes from the host pad.
    changes.body([](const FakeCall& c) {
        wr32(c.arg(1), 0);
        wr32(c.arg(2), 0);
    });
    // Player 1 plays hero 2; the extra player's record is hero 3's.
    FakeFn hero_id(0x000D2310, 0);
    hero_id.returns_eax(2);
    // Each hero's record is 840 bytes. The two patterns differ so that the areas cannot be
    // confused: the word at +0x6C is 0x706F6E6D for hero 2 and 0x54514E4B for hero 3.
    for (uint32_t i = 0; i < 840; i++) {
        wr8(0x004AB598 + 840 * 2 + i, static_cast<uint8_t>(i + 1));
        wr8(0x004AB598 + 840 * 3 + i, static_cast<uint8_t>(3 * i + 7));
    }
    set_switch("MK_COOP_P2HERO", "3");

    const Level l = plant_level();
    load(l.player);
    ASSERT_NE(coop_twin, 0u);
    // The faked build does not set the game's player word, so player 1 is put there by hand.
    // Taking over the twin must leave it as it is.
    wr32(0x0043B15C, coop_first_char);
    coop_take(coop_twin);
    ASSERT_EQ(coop_p2, coop_twin);
    EXPECT_EQ(rd32(0x0043B15C), coop_first_char);
    const uint32_t p1_experience = rd32(0x004AB598 + 840 * 2 + 0x6C);

    // A wrapped method on the twin, through the dispatch table.
    inside().clear();
    // The probe runs before and after the method; only the earlier call is kept, which is why one
    // entry is expected.
    coop_hook_probe = [](int post, uint32_t self, uint32_t) {
        if (!post) inside().push_back({self, rd32(0x0043B15C), rd32(coop_rec_addr + 0x6C), coop_slot_cur, coop_depth});
    };
    const uint32_t twin = coop_twin;
    // The method returns the object's address plus 0xF0, so the wrapper must pass both the object
    // and the result through unchanged.
    EXPECT_EQ(GuestCall(0x000524E0).ecx(twin).pops(0).result(Result::Eax).run().eax, twin + 0xF0);
    coop_hook_probe = nullptr;
    ASSERT_EQ(inside().size(), 1u);
    EXPECT_EQ(inside()[0].player, twin);
    EXPECT_EQ(inside()[0].experience, rd32(0x004AB598 + 840 * 3 + 0x6C)) << "his record area in place";
    EXPECT_EQ(inside()[0].depth & 1, 1);
    // Back outside the call, the player word and hero 2's record are player 1's again; anything
    // left over would have him playing with the twin's data.
    EXPECT_EQ(rd32(0x0043B15C), coop_first_char);
    EXPECT_EQ(rd32(0x004AB598 + 840 * 2 + 0x6C), p1_experience);

    // Host port 1's pad reaches his port through the game's port update.
    g_pad_state_for_tests = host_port_one;
    GuestCall(0x000E7DB0).pops(0).result(Result::None).run();
    g_pad_state_for_tests = nullptr;
    EXPECT_EQ(rd32(pad::record(1) + pad::kHandle), 0xFEED0001u);
    EXPECT_EQ(rd16(pad::record(1) + pad::kButtons), 0x10);
    EXPECT_EQ(rd8(pad::record(1) + pad::kAnalog), 200);
    uint32_t port = 0;
    // Offset 599 is not a multiple of four, so the word is copied out bytewise instead of being
    // read through a pointer.
    std::memcpy(&port, coop_s2 + 599, 4);
    EXPECT_EQ(port, 1u) << "his primary port in his image";
    EXPECT_EQ(coop_slot_cur, 0);
}

}  // namespace
