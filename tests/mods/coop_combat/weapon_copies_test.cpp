// The extra players' weapon copies over a faked pool, loader, set-up and
// registration: the pair answered again, the name's suffix and the loader
// key, the lists and their bounds, the model rules, the failures with the
// registers restored, the own-weapon table and the record dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_level_load.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/weapon_copies.h"
#include "mods/coop_combat/weapon_record.h"
#include "mods/fixes/hero_state.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Handed to the loader in ecx, and also the sign that a level is loaded: with coop_world at 0 the
// builder returns 0 before it asks the pool for anything.
constexpr uint32_t kWorld = 0x00ABC000;
// The loader key noted for weapon_'s record. Copies derive theirs from it by xor: a paired copy
// gets 0x12345 ^ 0x20000 = 0x32345, an own weapon of slot 10 gets 0x12345 ^ 0x4A000 = 0x58345, so
// neither shares the original's key.
constexpr uint32_t kKey = 0x00012345;
constexpr uint32_t kModel = 0x13F82514, kTexture = 0x29636120;

// Each fake sits at a guest address the builder calls, so the real builder runs and its calls can
// be inspected. The loader answers through coop_last_obj instead of eax; built_ and pool_answer_,
// when not 0, replace the usual answers to imitate a failed step.
class WeaponCopies : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        coop_world = kWorld;
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        loader_ = std::make_unique<FakeFn>(0x000F5BC0, 8);
        setup_ = std::make_unique<FakeFn>(0x0008FFE0, 0);
        register_ = std::make_unique<FakeFn>(0x000C5E20, 4);
        stats_ = std::make_unique<FakeFn>(0x0008C850, 4);
        pool_->args(1).body([this](const FakeCall&) { g_eax = pool_answer_ ? pool_answer_ : guest_ram(256); });
        // Everything of interest is copied out during the call: name and words are read from the
        // record as the loader sees it, after the suffix and the model rules were applied.
        loader_->body([this](const FakeCall& c) {
            Loaded l;
            l.record = c.arg(0);
            l.key = c.arg(1);
            l.world = c.ecx;
            l.name = text_at(c.arg(0) + 8);
            for (uint32_t i = 0; i < 5; i++) l.words[i] = rd32(c.arg(0) + 0x40 + 4 * i);
            loaded_.push_back(l);
            // The builder finds the new object in coop_last_obj, so this is set on each call;
            // otherwise the object of the call before would still stand there.
            coop_last_obj = built_ ? built_ : new_weapon();
        });
        weapon_ = plant_weapon("sword", kModel, kTexture, kKey);
    }
    void TearDown() override {
        pool_.reset();
        loader_.reset();
        setup_.reset();
        register_.reset();
        stats_.reset();
        CoopCombatTest::TearDown();
    }
    struct Loaded {
        uint32_t record = 0, key = 0, world = 0;
        std::string name;
        uint32_t words[5] = {};  // +0x40 ... +0x50
    };
    static std::string text_at(uint32_t at) {
        std::string s;
        for (uint8_t ch; (ch = rd8(at)) != 0 && s.size() < 64; at++) s += static_cast<char>(ch);
        return s;
    }
    uint32_t new_weapon() {
        const uint32_t w = guest_ram(0x600);
        // The first word of an object tells its class. The builder accepts what the loader made
        // when this word is kWeaponClass, and refuses an object with kHeroClass there.
        wr32(w, kWeaponClass);
        return w;
    }
    // A weapon object of player 1 made from a record the load noted with `key`.
    uint32_t plant_weapon(const char* name, uint32_t model, uint32_t texture, uint32_t key) {
        const uint32_t record = guest_ram(256);
        // Each filler word holds its own offset, so a check can tell a copied word from a changed
        // one: +0x44 reads 0xA0000044. The name, model and texture go in afterwards, over the
        // filler.
        for (uint32_t i = 0; i < 256; i += 4) wr32(record + i, 0xA0000000u + i);
        ImagePlanter().cstr(record + 8, name);
        wr32(record + 0x40, model);
        wr32(record + 0x50, texture);
        coop_note_reckey(record, key);
        const uint32_t w = new_weapon();
        // A weapon points at the name inside its record, 8 bytes in, so the record's address is
        // this word minus 8.
        wr32(w + 0x18, record + 8);
        return w;
    }
    void skin_on(const char* hero) {
        // Both are needed: a hero's name with the skin off leaves player 1's model on the copy.
        mk_coop_p2_char_now = hero;
        p2_skin_on(true);
    }
    std::unique_ptr<FakeFn> pool_, loader_, setup_, register_, stats_;
    std::vector<Loaded> loaded_;
    uint32_t weapon_ = 0, built_ = 0, pool_answer_ = 0;
};

TEST_F(WeaponCopies, ACopyIsBuiltOnceListedAndRegisteredWithTheRegistersBack) {
    g_eax = 0x11111111;
    g_ecx = 0x22222222;
    g_edx = 0x33333333;
    const uint32_t esp = g_esp;
    LogLines log;
    // Slot 1 with a last argument of 0 asks for a copy that is paired with its original; a 1 there
    // asks for an own weapon, which stays out of the pair list.
    const uint32_t copy = coop_build_weapon_as(weapon_, 1, 0);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(g_eax, 0x11111111u);
    EXPECT_EQ(g_ecx, 0x22222222u);
    EXPECT_EQ(g_edx, 0x33333333u);
    EXPECT_EQ(g_esp, esp);
    ASSERT_EQ(loaded_.size(), 1u);
    EXPECT_EQ(loaded_[0].name, "swordb");
    EXPECT_EQ(loaded_[0].key, kKey ^ 0x20000u);
    EXPECT_EQ(loaded_[0].world, kWorld);
    EXPECT_EQ(rd32(loaded_[0].record + 0xFC), 0xA00000FCu) << "the whole record copied";
    EXPECT_EQ(loaded_[0].words[0], kModel) << "player 1's model kept";
    EXPECT_EQ(pool_->recorded()[0].arg(0), 256u);
    // Each routine is entered with its own address as the return address; the checks below hold
    // the loader, the set-up and the registration to the same rule.
    EXPECT_EQ(pool_->recorded()[0].ra, 0x000E6B50u);
    EXPECT_EQ(loader_->recorded()[0].ra, 0x000F5BC0u);
    ASSERT_EQ(setup_->count(), 1u);
    EXPECT_EQ(setup_->recorded()[0].ecx, copy);
    EXPECT_EQ(setup_->recorded()[0].ra, 0x0008FFE0u);
    ASSERT_EQ(register_->count(), 1u);
    EXPECT_EQ(register_->recorded()[0].ecx, 0x0043C5E8u);
    EXPECT_EQ(register_->recorded()[0].arg(0), copy);
    EXPECT_EQ(register_->recorded()[0].ra, 0x000C5E20u);
    EXPECT_EQ(stats_->count(), 0u) << "the stat step only with its switch";
    EXPECT_EQ(coop_nwpn, 1);
    EXPECT_EQ(coop_wpn_orig[0], weapon_);
    EXPECT_EQ(coop_wpn_copy[0], copy);
    EXPECT_EQ(coop_np2w, 1);
    EXPECT_EQ(coop_p2w[0], copy);
    EXPECT_EQ(coop_p2w_slot[0], 1);
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's copy of sword (" + hex_word(weapon_) + "): " + hex_word(copy) +
                        ", record " + hex_word(loaded_[0].record) + " key " + hex_word(kKey ^ 0x20000u) +
                        "; esp balanced\n"));
    // Asked again: the same copy, nothing built.
    EXPECT_EQ(coop_build_weapon_as(weapon_, 1, 0), copy);
    EXPECT_EQ(loader_->count(), 1u);
    EXPECT_EQ(coop_np2w, 1);
}

TEST_F(WeaponCopies, StatStepWithItsSwitch) {
    set_switch("MK_COOP_WEAPONSTATS", "1");
    const uint32_t copy = coop_build_weapon_as(weapon_, 0, 0);
    ASSERT_EQ(stats_->count(), 1u);
    EXPECT_EQ(stats_->recorded()[0].ecx, copy);
    // The slot asked for is 0 here as well, so this check alone cannot tell a fixed 0 from the
    // slot being passed on.
    EXPECT_EQ(stats_->recorded()[0].arg(0), 0u);
    EXPECT_EQ(stats_->recorded()[0].ra, 0x0008C850u);
}

TEST_F(WeaponCopies, SuffixGoesAtThirtyAtMost) {
    struct Case {
        const char* name;
        const char* copied;
    };
    // At most 30 characters of the name are kept and the letter follows them: 40 characters become
    // 30 + 1 = 31, and so do 30, while 29 become 30.
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz0123456789ABCD", "abcdefghijklmnopqrstuvwxyz0123b"},  // 40 characters
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz0123b"},            // 30
        {"abcdefghijklmnopqrstuvwxyz012", "abcdefghijklmnopqrstuvwxyz012b"},              // 29
    };
    for (const Case& c : cases) {
        loaded_.clear();
        coop_build_weapon_as(plant_weapon(c.name, kModel, kTexture, kKey), 0, 0);
        ASSERT_EQ(loaded_.size(), 1u) << c.name;
        EXPECT_EQ(loaded_[0].name, c.copied);
    }
}

TEST_F(WeaponCopies, OwnWeaponsTakeTheirSlotsLetterAndKeyAndNoPair) {
    // The letter is c plus the slot, as b belongs to the paired copies: slot 3 gives f and slot 10
    // gives m. The key takes 0x40000 plus 0x1000 for each slot, so slot 3 flips 0x43000 and
    // 0x12345 becomes 0x51345.
    const struct {
        uint32_t slot;
        const char* name;
    } cases[] = {{0, "swordc"}, {1, "swordd"}, {3, "swordf"}, {7, "swordj"}, {10, "swordm"}};
    int n = 0;
    for (const auto& c : cases) {
        loaded_.clear();
        const uint32_t copy = coop_build_weapon_as(weapon_, c.slot, 1);
        ASSERT_EQ(loaded_.size(), 1u) << c.slot;
        EXPECT_EQ(loaded_[0].name, c.name);
        EXPECT_EQ(loaded_[0].key, kKey ^ (0x40000u + c.slot * 0x1000u));
        EXPECT_EQ(coop_p2w[n], copy);
        EXPECT_EQ(coop_p2w_slot[n], static_cast<int32_t>(c.slot));
        n++;
    }
    EXPECT_EQ(coop_nwpn, 0) << "own weapons are no pairs";
    EXPECT_EQ(coop_np2w, n);
}

TEST_F(WeaponCopies, NoLevelBuildsAndLogsNothing) {
    coop_world = 0;
    LogLines log;
    EXPECT_EQ(coop_build_weapon_as(weapon_, 0, 0), 0u);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(pool_->count(), 0u);
}

TEST_F(WeaponCopies, FifthCopyIsReturnedButNotPaired) {
    std::vector<uint32_t> weapons;
    for (int i = 0; i < 5; i++) weapons.push_back(plant_weapon("axe", kModel, kTexture, kKey + i));
    for (uint32_t w : weapons) EXPECT_NE(coop_build_weapon_as(w, 0, 0), 0u);
    // The pair list holds four. The fifth copy is still built and listed among player 2's weapons,
    // but with no pair a second request loads again: 5 + 1 = 6 loads.
    EXPECT_EQ(coop_nwpn, 4);
    EXPECT_EQ(coop_wpn_orig[3], weapons[3]);
    EXPECT_EQ(coop_np2w, 5);
    const uint32_t again = coop_build_weapon_as(weapons[4], 0, 0);
    EXPECT_EQ(loader_->count(), 6u) << "the unpaired weapon is built again";
    EXPECT_NE(again, coop_p2w[4]);
}

TEST_F(WeaponCopies, FullWeaponListTakesNoSeventeenth) {
    // The list of weapons ends at 16 entries. The 17th build still runs and just its entry is
    // dropped, so the loader counts 17.
    for (int i = 0; i < 17; i++) coop_build_weapon_as(weapon_, 2, 1);
    EXPECT_EQ(coop_np2w, 16);
    EXPECT_EQ(loader_->count(), 17u);
}

TEST_F(WeaponCopies, FailuresLogReturnZeroAndLeaveListsAndRegisters) {
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string line;
    };
    const uint32_t record = rd32(weapon_ + 0x18) - 8;
    uint32_t other = 0;
    // The conditions are planted inside the loop, not here, so the address in other is still
    // unknown while the last expected line is put together; that line therefore ends right after
    // "gave".
    const std::vector<Case> cases = {
        {"nothing in slot", [this] { skin_on("borrik"); },
         "[COOPWEAPON] player 2 has nothing in slot 1: sword not copied\n"},
        {"no key", [] { coop_nreckey = 0; }, "[COOPWEAPON] no loader key for record " + hex_word(record) + "\n"},
        {"no memory", [this] { pool_answer_ = 0xFFFF; },
         "[COOPWEAPON] no memory for a weapon copy now (0xE6B50 gave 0000FFFF): not replayed\n"},
        {"nothing built", [this] { built_ = 0xFFFF; },
         "[COOPWEAPON] building a copy of " + hex_word(record) + " gave 0000FFFF (vt 00000000): not replayed\n"},
        {"another class",
         [this, &other] {
             other = new_weapon();
             wr32(other, kHeroClass);
             built_ = other;
         },
         "[COOPWEAPON] building a copy of " + hex_word(record) + " gave "},
    };
    for (const Case& c : cases) {
        // The "no key" case empties the key list by its count alone; the entries stay, so putting
        // the count back makes the record known again for the next case.
        const int nreckey = coop_nreckey;
        c.plant();
        g_eax = 0x1A;
        g_ecx = 0x2B;
        g_edx = 0x3C;
        const uint32_t esp = g_esp;
        LogLines log;
        EXPECT_EQ(coop_build_weapon_as(weapon_, 1, 0), 0u) << c.what;
        EXPECT_TRUE(log.has(c.line)) << c.what << ": " << log.text();
        EXPECT_EQ(g_eax, 0x1Au) << c.what;
        EXPECT_EQ(g_ecx, 0x2Bu) << c.what;
        EXPECT_EQ(g_edx, 0x3Cu) << c.what;
        EXPECT_EQ(g_esp, esp) << c.what;
        EXPECT_EQ(coop_nwpn | coop_np2w, 0) << c.what;
        EXPECT_EQ(setup_->count(), 0u) << c.what;
        coop_nreckey = nreckey;
        pool_answer_ = 0;
        built_ = 0;
        mk_coop_p2_char_now = nullptr;
        p2_skin_on(false);
    }
    EXPECT_NE(other, 0u);
}

TEST_F(WeaponCopies, ModelRulesInTheirOrder) {
    struct Case {
        const char* what;
        std::function<void()> plant;
        uint32_t model, word44, word48, word4c, texture;
    };
    const uint32_t kept44 = 0xA0000044, kept48 = 0xA0000048, kept4c = 0xA000004C;
    // The order of precedence: a forced model wins, then the level's choice of player 1's weapon,
    // then his own table, and with none of these the record stays as copied. A forced model also
    // rewrites +0x44 to +0x4C: 0x36AC3F58 gets values of its own at +0x48 and +0x4C, while
    // 0x36AC3F59, one higher, gets zeros.
    const std::vector<Case> cases = {
        {"forced bow", [] { coop_force_model = 0x36AC3F58, coop_force_tex = 0x77; }, 0x36AC3F58, 0, 0x044F7822,
         0xC51F591F, 0x77},
        {"forced other", [] { coop_force_model = 0x36AC3F59, coop_force_tex = 0x78; }, 0x36AC3F59, 0, 0, 0, 0x78},
        {"forced, words kept",
         [this] {
             coop_force_model = 0x36AC3F58, coop_force_tex = 0x79;
             set_switch("MK_COOP_KEEPREC48", "");
         },
         0x36AC3F58, kept44, kept48, kept4c, 0x79},
        {"forced over his own", [this] { skin_on("borrik"), coop_force_model = 5, coop_force_tex = 6; }, 5, 0, 0, 0,
         6},
        {"level gives player 1's", [this] { skin_on("borrik"), coop_p2_p1wpn = 1; }, kModel, kept44, kept48, kept4c,
         kTexture},
        {"his own", [this] { skin_on("borrik"); }, 0x2B9252D0, kept44, kept48, kept4c, 0xAB926BE7},
        {"his own, case aside", [this] { skin_on("BorRik"); }, 0x2B9252D0, kept44, kept48, kept4c, 0xAB926BE7},
        {"own skin off", [] { mk_coop_p2_char_now = "borrik"; }, kModel, kept44, kept48, kept4c, kTexture},
    };
    for (const Case& c : cases) {
        // Emptying the lists drops weapon_'s pair; otherwise the cases after the first would get
        // the first copy back and load nothing.
        coop_nwpn = coop_np2w = 0;
        loaded_.clear();
        c.plant();
        LogLines log;
        coop_build_weapon_as(weapon_, 0, 0);
        ASSERT_EQ(loaded_.size(), 1u) << c.what;
        EXPECT_EQ(loaded_[0].words[0], c.model) << c.what;
        EXPECT_EQ(loaded_[0].words[1], c.word44) << c.what;
        EXPECT_EQ(loaded_[0].words[2], c.word48) << c.what;
        EXPECT_EQ(loaded_[0].words[3], c.word4c) << c.what;
        EXPECT_EQ(loaded_[0].words[4], c.texture) << c.what;
        EXPECT_EQ(rd32(rd32(weapon_ + 0x18) - 8 + 0x40), kModel) << "player 1's record untouched";
        coop_force_model = coop_force_tex = 0;
        coop_p2_p1wpn = 0;
        mk_coop_p2_char_now = nullptr;
        p2_skin_on(false);
        set_switch("MK_COOP_KEEPREC48", nullptr);
    }
}

TEST_F(WeaponCopies, ModelLinesNameTheChange) {
    skin_on("borrik");
    {
        LogLines log;
        coop_build_weapon_as(weapon_, 0, 0);
        EXPECT_TRUE(log.has("[COOPWEAPON] slot 0: player 2's own, model 13F82514 -> 2B9252D0, texture 29636120 -> "
                            "AB926BE7\n"));
    }
    coop_force_model = 0x36AC3F58;
    coop_force_tex = 0x3B6EEB8E;
    LogLines log;
    // weapon_ is paired by the build above, so this one asks with 1 as its last argument, which
    // builds again and reaches the line for a forced model.
    coop_build_weapon_as(weapon_, 7, 1);
    EXPECT_TRUE(log.has("[COOPWEAPON] copy's model 13F82514 -> 36AC3F58, texture 29636120 -> 3B6EEB8E\n"));
}

TEST_F(WeaponCopies, OldRuleSwapsTheSwordForTheSkinsHandWeapon) {
    set_switch("MK_COOP_OLDWPN", "");
    skin_on("borrik");
    // The pairs are searched for the first value 0x4586A62C. Its second value becomes the model,
    // and the second value of the pair behind it the texture: index 1 gives 0x0BADF00D, index 2
    // gives 0x0FEEDBAC. A match therefore needs a following pair.
    mk_coop_skin_pairs[0] = {0x11, 0x12};
    mk_coop_skin_pairs[1] = {0x4586A62C, 0x0BADF00D};
    mk_coop_skin_pairs[2] = {0x21, 0x0FEEDBAC};
    mk_coop_skin_n[0] = 3;
    LogLines log;
    coop_build_weapon_as(weapon_, 1, 0);
    ASSERT_EQ(loaded_.size(), 1u) << "no own-slot refusal with the old rule";
    EXPECT_EQ(loaded_[0].words[0], 0x0BADF00Du);
    EXPECT_EQ(loaded_[0].words[4], 0x0FEEDBACu);
    EXPECT_TRUE(log.has("[COOPWEAPON] copy of sword: model 13F82514 texture 29636120\n"));
    EXPECT_TRUE(log.has("[COOPWEAPON] his own weapon: model 13F82514 -> 0BADF00D, texture 29636120 -> 0FEEDBAC\n"));
    // The replacing pair as the last one counts for nothing.
    mk_coop_skin_n[0] = 2;
    loaded_.clear();
    coop_build_weapon_as(plant_weapon("club", kModel, kTexture, 9), 1, 0);
    EXPECT_EQ(loaded_[0].words[0], kModel);
    mk_coop_skin_n[0] = 0;
}

TEST_F(WeaponCopies, OwnWeaponTableByHero) {
    struct Case {
        const char* hero;
        uint32_t slot, model, texture;
    };
    // Hero names match whatever their case, and a slot without a weapon, a slot past 3 and
    // 0xFFFFFFFF all give 0 for both values.
    const Case cases[] = {
        {"caldrin", 0, 0x13F82514, 0x29636120}, {"caldrin", 1, 0, 0},
        {"caldrin", 3, 0x69DAC4B8, 0xBD9E230B}, {"HALVARD", 0, 0x13F82514, 0x29636120},
        {"halvard", 2, 0, 0},                   {"halvard", 3, 0x69DAC4B8, 0xBD9E230B},
        {"ithvane", 0, 0xEF8EBCEC, 0x9126E92A}, {"Ithvane", 1, 0xEF8EBCEC, 0x9126E92A},
        {"ithvane", 2, 0x69DAC4B8, 0xBD9E230B}, {"ithvane", 3, 0, 0},
        {"borrik", 0, 0x2B9252D0, 0xAB926BE7},  {"borrik", 3, 0, 0},
        {"caldrin", 4, 0, 0},                   {"caldrin", 0xFFFFFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        mk_coop_p2_char_now = c.hero;
        // Starting at 1 shows that the zeros of a failing row are written by the call and not left
        // over.
        uint32_t model = 1, texture = 1;
        EXPECT_EQ(coop_p2_wslot(c.slot, &model, &texture), c.model ? 1 : 0) << c.hero << " " << c.slot;
        EXPECT_EQ(model, c.model) << c.hero << " " << c.slot;
        EXPECT_EQ(texture, c.texture) << c.hero << " " << c.slot;
    }
    mk_coop_p2_char_now = nullptr;
    uint32_t model = 0, texture = 0;
    EXPECT_EQ(coop_p2_wslot(0, &model, &texture), 0) << "no hero name";
}

TEST_F(WeaponCopies, ExtraHeroGetsRowZeroAndHisSkinsHandWeapon) {
    mk_coop_p2_char_now = "morwen";
    // One off the value looked for, so it must not match. Index 1 is the first match; taking index
    // 2 instead would give model 0x0FEEDBAC and texture 0x0C0FFEE0.
    mk_coop_skin_pairs[0] = {0x4586A62D, 0x12};
    mk_coop_skin_pairs[1] = {0x4586A62C, 0x0BADF00D};
    mk_coop_skin_pairs[2] = {0x4586A62C, 0x0FEEDBAC};
    mk_coop_skin_pairs[3] = {0x21, 0x0C0FFEE0};
    uint32_t model = 0, texture = 0;
    mk_coop_skin_n[0] = 4;
    EXPECT_EQ(coop_p2_wslot(0, &model, &texture), 1);
    EXPECT_EQ(model, 0x0BADF00Du) << "the first replacing pair";
    EXPECT_EQ(texture, 0x0FEEDBACu);
    EXPECT_EQ(coop_p2_wslot(3, &model, &texture), 1);
    EXPECT_EQ(model, 0x69DAC4B8u);
    mk_coop_skin_n[0] = 2;  // only pair 0 may replace: it does not
    EXPECT_EQ(coop_p2_wslot(0, &model, &texture), 1);
    // Back to the row's own values for slot 0, as index 1 is now the last pair and has none behind
    // it for the texture.
    EXPECT_EQ(model, 0x13F82514u);
    EXPECT_EQ(texture, 0x29636120u);
    mk_coop_skin_n[0] = 0;
}

TEST_F(WeaponCopies, UnusableNamePointersBuildNothing) {
    // The record starts 8 bytes before the name and is 256 bytes long. 0x87FFFFF8 gives
    // 0x87FFFFF0, whose end lies past 0x88000000; 0x00010007 gives 0xFFFF, just below 0x10000; and
    // 0xFFFFFFF0 gives 0xFFFFFFE8, whose end wraps round to 0xE8.
    const uint32_t at_top = 0x87FFFFF8, below = 0x00010007;
    for (uint32_t name : {at_top, below, 0xFFFFFFF0u}) {
        wr32(weapon_ + 0x18, name);
        EXPECT_EQ(coop_build_weapon_as(weapon_, 0, 0), 0u) << hex_word(name);
    }
    EXPECT_EQ(coop_build_weapon_as(0xFFFFFFF0u, 0, 0), 0u) << "the weapon itself outside";
    EXPECT_EQ(pool_->count(), 0u);
}

TEST_F(WeaponCopies, RecordDumpShowsMatchingRecords) {
    plant_weapon("shield", 1, 2, 3);
    LogLines log;
    mk_recdump("word");
    const std::string& text = log.text();
    // One line for every 16 bytes of the record: 256 / 16 = 16. The filter matches inside a name,
    // so "word" finds sword.
    EXPECT_EQ(count_of(text, "[REC] sword +"), 16u);
    EXPECT_EQ(count_of(text, "[REC] shield"), 0u);
    EXPECT_TRUE(log.has("[REC] sword +40 13F82514 A0000044 A0000048 A000004C | "));
    EXPECT_TRUE(log.has("[REC] sword +F0 "));
    EXPECT_TRUE(log.has("[REC] 2 records seen\n"));
}

TEST_F(WeaponCopies, RecordDumpNamesAreCutAtThirtyNineOrTheFirstUnprintable) {
    plant_weapon("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH", 1, 2, 3);  // 44 characters
    const uint32_t odd = plant_weapon("tab\tname", 1, 2, 4);
    // 1.25 is 0x3FA00000 as bits, so the same word must appear in both the hex part and the number
    // part of the line.
    wrf(rd32(odd + 0x18) - 8 + 0x60, 1.25f);
    LogLines log;
    mk_recdump("");
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[REC] abcdefghijklmnopqrstuvwxyz0123456789ABC +"), 16u);
    EXPECT_EQ(count_of(text, "[REC] tab +"), 16u);
    EXPECT_TRUE(log.has("[REC] tab +60 3FA00000 A0000064 A0000068 A000006C | 1.25 "));
    EXPECT_TRUE(log.has("[REC] 3 records seen\n"));
}

}  // namespace VAVODO_TEST_FILE
