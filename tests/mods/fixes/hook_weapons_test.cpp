// The weapon steps' hooks: resource lookups through the real lookup (its
// registry walk faked over a small planted registry) inside and outside a
// scene weapon step, the hand rules, the texture swaps, the resources and
// objects kept, the second-hand run through the wrapper, the scan bounds and
// the logs.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "hero_hook_test.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hook_wrapper.h"
#include "mods/fixes/level_keys.h"
#include "mods/heroes/heroes_switch.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kSecondSword = 0x13F82514, kFirstHand = 0x36AC3F58, kArrow = 0x4586A62C;
constexpr uint32_t kTwoTextureMesh = 0x69DAC4B8, kSecondTexture = 0xDB3B3452;
constexpr uint32_t kHandZero = 0x0B000000, kHandOne = 0x0B000001;  // the skin's weapons' model keys
constexpr uint32_t kExtraZero = 0x0E000000, kExtraOne = 0x0E000001;  // and their extra (texture) words
constexpr uint32_t kSecondModel = 0x0C000128, kSecondTex = 0x0C000132;
constexpr uint32_t kActorKey = 0xAC7012, kTexture = 1, kModel = 2;
constexpr int kSkin = 3;

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

class WeaponHooks : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        s_on = 1;
        // The skin's weapon per hand: his first in hand 0, another in hand 1;
        // the bow flag leaves hand 0 his own weapon (MK_BOW).
        wr8(fixes::kHeroByte, 4);
        s_guest = kSkin;
        s_skins[kSkin].key = "brannoc";
        s_skins[kSkin].bow = 0;
        s_skins[kSkin].weapon_key = kHandZero;
        s_skins[kSkin].weapon_extra = kExtraZero;
        s_skins[kSkin].weapon_hand = 0;
        s_skins[kSkin].weapon2_key = kHandOne;
        s_skins[kSkin].weapon2_extra = kExtraOne;
        set_switch("MK_BOW", "1");
        record_ = guest_ram(0x3000);
        // The registry walk: the start puts the first link into the
        // iterator's word +4, each step answers the link's successor.
        start_ = std::make_unique<FakeFn>(0x000F2B10, 4);
        start_->body([this](const FakeCall&) { wr32(g_ecx + 4, first_); });
        next_ = std::make_unique<FakeFn>(0x000F2730, 12);
        next_->body([](const FakeCall& c) { g_eax = rd32(c.arg(0)); });
        links_ = guest_ram(0x1000);
        for (uint32_t key : {kSecondSword, kFirstHand, kArrow, kHandZero, kHandOne, kExtraZero, kExtraOne,
                             kSecondModel, kSecondTex, kTwoTextureMesh, kSecondTexture, 0x7777u, 0x1234u})
            link(key);
        ctx_ = guest_ram(0x1000);
        ins_ = guest_ram(0x100);
        wr32(ctx_ + 48, ins_);
        wr32(ins_ + 4, kActorKey);
        wr32(ins_ + 24, 1);
        records(3);
        wr32(ctx_ + 396 + 228 * 2, kActorKey);  // record 2 is the step's actor
        wr32(ctx_ + 396 + 228 * 2 + 4, 0xAC70);
        wr32(ctx_ + 396 + 228 * 2 + 184, 0x0B0B);
        wr32(ctx_ + 396 + 228 * 2 + 188, 0x5D5D);
        his_record(1);
    }
    // Record 2 names the guest's model under the key his built files give it
    // (1), holds a pointer to data that does not (0), or neither (-1).
    void his_record(int him) {
        const uint32_t rec = ctx_ + 392 + 228 * 2;
        wr32(rec + 12, him == 1 ? private_key(s_skins[kSkin].model_key) : 0);
        if (him == 0 && !others_) others_ = guest_ram(2048);
        wr32(rec + 8, him == 0 ? others_ : 0xAC70);
    }
    void link(uint32_t key) {
        const uint32_t at = links_ + 8 * static_cast<uint32_t>(by_key_.size());
        wr32(at, first_);
        wr32(at + 4, key);
        first_ = at;
        by_key_[at] = key;
    }
    void records(uint32_t n) { wr32(ctx_ + 376, n); }
    // The key the lookup found (the hook may have changed the one asked for).
    uint32_t lookup(uint32_t type, uint32_t key) {
        const uint32_t found =
            GuestCall(0x000F5530).ecx(record_).args({type, key}).pops(8).result(Result::Eax).run().eax;
        return found ? by_key_.at(found) : 0;
    }
    void step(int phase) {
        HookRegs regs{0, ctx_, 0, g_esp};
        mk_hk(kHookSceneWeaponStep, phase, &regs);
    }

    uint32_t record_ = 0, links_ = 0, first_ = 0, ctx_ = 0, ins_ = 0, others_ = 0;
    std::map<uint32_t, uint32_t> by_key_;
    std::unique_ptr<FakeFn> start_, next_;
};

TEST_F(WeaponHooks, LookupsOutsideAStepAreLeftAlone) {
    EXPECT_EQ(lookup(kModel, kFirstHand), kFirstHand);
    EXPECT_EQ(s_lk_key, kFirstHand);
    EXPECT_EQ(s_lk_ty, kModel);
    step(0);
    step(1);
    EXPECT_EQ(lookup(kModel, kSecondSword), kSecondSword);
}

// Which weapon a model lookup inside a step asks for, and the hand noted.
TEST_F(WeaponHooks, TheHandRules) {
    struct Case {
        const char* name;
        uint32_t key;
        const char* on;         // a switch set, or null
        int arrows, him, bow, scene;
        const char* skin_key;
        uint32_t looked_up;
        int32_t player;
    };
    const Case cases[] = {
        {"hand 0", kFirstHand, nullptr, 0, 1, 0, 0, "brannoc", kHandZero, 1},
        {"second sword", kSecondSword, nullptr, 0, 1, 0, 0, "brannoc", kHandOne, 2},
        {"no second sword", kSecondSword, "MK_NOSWORD2", 0, 1, 0, 0, "brannoc", kSecondSword, 0},
        {"arrow of a skin without arrows", kArrow, nullptr, 0, 1, 0, 0, "brannoc", kArrow, 0},
        {"arrow: hand 1", kArrow, nullptr, 1, 1, 0, 0, "brannoc", kHandOne, 2},
        {"arrow: bow outside a scene", kArrow, nullptr, 1, 1, 1, 0, "brannoc", kHandOne, 2},
        {"arrow: bow in a scene", kArrow, nullptr, 1, 1, 1, 1, "brannoc", kHandZero, 1},
        {"arrow: bow in a scene, switch", kArrow, "MK_NOSCENEARROW", 1, 1, 1, 1, "brannoc", kHandOne, 2},
        {"arrow: pellin", kArrow, nullptr, 1, 1, 0, 0, "pellin", kHandZero, 1},
        {"another's", kFirstHand, nullptr, 0, 0, 0, 0, "brannoc", kFirstHand, 0},
        {"another's, every one swapped", kFirstHand, "MK_SWORD2ALL", 0, 0, 0, 0, "brannoc", kHandZero, 1},
        {"cannot tell: his", kFirstHand, nullptr, 0, -1, 0, 0, "brannoc", kHandZero, 1},
        {"his own key", kHandOne, nullptr, 0, 1, 0, 0, "brannoc", kHandOne, 2},
        {"another key", 0x7777, nullptr, 0, 1, 0, 0, "brannoc", 0x7777, 0},
        {"no weapon", kFirstHand, "MK_NOWEAPON", 0, 1, 0, 0, "brannoc", kFirstHand, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.on) set_switch(c.on, "1");
        // Arrows without the bow flag: the test switch that gives every skin them.
        if (c.arrows && !c.bow) set_switch("MK_ARROWSWORD", "1");
        his_record(c.him);
        set_in_scene(c.scene != 0);
        s_skins[kSkin].bow = c.bow;
        s_skins[kSkin].key = c.skin_key;
        step(0);
        EXPECT_EQ(lookup(kModel, c.key), c.looked_up);
        EXPECT_EQ(s_wop_player, c.player);
        EXPECT_EQ(s_wop_swap, c.looked_up != c.key || c.key == kHandOne ? 1 : 0);
        step(1);
        if (c.on) set_switch(c.on, nullptr);
        set_switch("MK_ARROWSWORD", nullptr);
    }
}

TEST_F(WeaponHooks, NothingChangesWithoutTheExtraHeroOrWithAnotherHero) {
    for (int variant = 0; variant < 3; variant++) {
        SCOPED_TRACE(variant);
        s_on = variant != 0;
        wr8(fixes::kHeroByte, variant == 1 ? 3 : 4);
        s_guest = variant == 2 ? -1 : kSkin;
        step(0);
        EXPECT_EQ(lookup(kModel, kFirstHand), kFirstHand);
        step(1);
    }
    // Versus: player 1's skin serves when no extra hero plays as hero 4.
    set_versus_on(1);
    s_vsp1 = kSkin;
    step(0);
    EXPECT_EQ(lookup(kModel, kFirstHand), kHandZero);
}

// After a swap: the first texture lookup is the weapon's own, the second the
// second texture of the two-texture mesh (unless switched off), the third
// the game's; any other mesh keeps its second texture.
TEST_F(WeaponHooks, TexturesAfterASwap) {
    struct Case {
        uint32_t mesh;
        const char* notex2;
        uint32_t second;
    } cases[] = {{kHandZero, nullptr, 0x1234}, {kTwoTextureMesh, nullptr, kSecondTexture},
                 {kTwoTextureMesh, "MK_NOTEX2", 0x1234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mesh);
        if (c.notex2) set_switch(c.notex2, "1");
        s_skins[kSkin].weapon_key = c.mesh;
        step(0);
        EXPECT_EQ(lookup(kTexture, 0x1234), 0x1234u) << "no swap yet";
        EXPECT_EQ(lookup(kModel, kFirstHand), c.mesh);
        EXPECT_EQ(lookup(kTexture, 0x1234), kExtraZero);
        EXPECT_EQ(lookup(kTexture, 0x1234), c.second);
        EXPECT_EQ(lookup(kTexture, 0x1234), 0x1234u);
        EXPECT_EQ(s_wop_tex, 3u);
        // A model lookup ends the swap.
        EXPECT_EQ(lookup(kModel, 0x7777), 0x7777u);
        EXPECT_EQ(lookup(kTexture, 0x1234), 0x1234u);
        step(1);
    }
}

TEST_F(WeaponHooks, TheHandsResourcesAndTheActorsObjectsAreKept) {
    step(0);
    const uint32_t bow = GuestCall(0x000F5530).ecx(record_).args({kModel, kFirstHand}).pops(8).result(Result::Eax).run().eax;
    EXPECT_EQ(s_bow_res, bow) << "the lookup of the game's hand-0 key";
    const uint32_t sword = GuestCall(0x000F5530).ecx(record_).args({kModel, kHandOne}).pops(8).result(Result::Eax).run().eax;
    EXPECT_EQ(s_sword_res, sword) << "the skin's own hand-1 key";
    step(1);
    EXPECT_EQ(s_wobj[0], 0x0B0Bu);
    EXPECT_EQ(s_wobj[1], 0x5D5Du);
    EXPECT_EQ(s_wobj[2], 0xAC70u);
    EXPECT_EQ(s_wop_rec, 201) << "record 2, slot 1";
    // Outside a step nothing is kept.
    s_bow_res = 0;
    lookup(kModel, kFirstHand);
    EXPECT_EQ(s_bow_res, 0u);
}

// A second-hand weapon runs the step once more through the wrapper, its
// lookups asking for the row's second-hand model; the run starts no third.
TEST_F(WeaponHooks, TheSecondHandRunsTheStepOnceMore) {
    s_skins[kSkin].second_model_key = kSecondModel;
    s_skins[kSkin].second_texture_key = kSecondTex;
    s_skins[kSkin].second_slot = 5;
    using Self = std::remove_pointer_t<decltype(this)>;
    static Self* self;
    self = this;
    static std::vector<uint32_t> seen;  // slot word and model found, per run of the step
    seen.clear();
    FakeFn steps(0x0001AE00, 4);
    steps.body([](const FakeCall&) {
        hook_wrap(kHookSceneWeaponStep, [] {
            seen.push_back(rd32(self->ins_ + 24));
            seen.push_back(self->lookup(kModel, kSecondSword));
        });  // the fake pops what the step pops
    });
    step(0);
    EXPECT_EQ(lookup(kModel, kSecondSword), kHandOne);
    LogLines log;
    step(1);
    EXPECT_EQ(steps.calls.size(), 1u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{5, kSecondModel}));
    EXPECT_EQ(rd32(ctx_ + 48), ins_);
    EXPECT_EQ(rd32(ins_ + 24), 1u) << "the slot word restored";
    EXPECT_EQ(s_wop_extra, 0);
    EXPECT_TRUE(log.has("[HEROES] brannoc: second hand (slot 5)\n")) << log.text();
    EXPECT_TRUE(log.has("[HEROES] extra op: ctx ")) << log.text();
    // MK_XSLOT names the slot; a first-hand weapon runs no second step.
    set_switch("MK_XSLOT", "9");
    seen.clear();
    step(0);
    lookup(kModel, kSecondSword);
    step(1);
    EXPECT_EQ(seen[0], 9u);
    step(0);
    lookup(kModel, kFirstHand);
    step(1);
    EXPECT_EQ(steps.calls.size(), 2u);
}

// The record scans read no more records than the context holds, and at
// most 256.
TEST_F(WeaponHooks, TheRecordScansAreBounded) {
    records(2);
    step(0);
    EXPECT_EQ(s_wop_rec, -100 + 1) << "record 2 lies past the count";
    step(1);
    records(3);
    step(0);
    EXPECT_EQ(s_wop_rec, 201);
    step(1);
    const uint32_t big = guest_ram(396 + 228 * 300);
    wr32(big + 48, ins_);
    wr32(big + 376, 300);
    for (const auto& [index, found] : std::vector<std::pair<uint32_t, int32_t>>{{255, 255}, {256, -1}}) {
        SCOPED_TRACE(index);
        wr32(big + 396 + 228 * index, kActorKey);
        HookRegs regs{0, big, 0, g_esp};
        mk_hk(kHookSceneWeaponStep, 0, &regs);
        EXPECT_EQ(s_wop_rec, 100 * found + 1);
        mk_hk(kHookSceneWeaponStep, 1, &regs);
        wr32(big + 396 + 228 * index, 0);
    }
}

TEST_F(WeaponHooks, TheTableDumpsRunOnce) {
    const uint32_t table = guest_ram(76 * 70), header = guest_ram(16), db = guest_ram(16), tab = guest_ram(64 * 3);
    wr32(header + 12, 70);
    wr32(db + 12, 3);
    wr32(table + 76 * 63 + 72, 0xABC);
    wr32(0x00424A0C, table);
    wr32(0x00424A10, header);
    wr32(0x00424A4C, db);
    wr32(0x00424A50, tab);
    set_switch("MK_TABDUMP", "1");
    set_switch("MK_PROJDUMP", "1");
    std::string first;
    {
        LogLines log;
        step(0);
        first = log.text();
    }
    EXPECT_NE(first.find("[TAB] 63: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ABC\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("[TAB] 64:"), std::string::npos) << "64 rows at most";
    EXPECT_NE(first.find("[PROJ] db "), std::string::npos);
    EXPECT_NE(first.find("[PROJ]  2: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"), std::string::npos) << first;
    step(1);
    LogLines again;
    step(0);
    EXPECT_EQ(again.text().find("[TAB]"), std::string::npos);
    EXPECT_EQ(again.text().find("[PROJ]"), std::string::npos);
}

TEST_F(WeaponHooks, TheGameLog) {
    set_switch("MK_GAMELOG", "1");
    wr32(ctx_ + 396, kActorKey);  // record 0 is the step's actor
    wr16(ins_, 0x0031);
    for (uint32_t k = 1; k <= 23; k++) wr32(ins_ + 4 * k, k == 1 ? kActorKey : k);
    const uint32_t object = guest_ram(1440);
    wr32(object + 1412, 0xAAAA);
    wr32(object + 1432, 0xBBBB);
    wr32(ctx_ + 588, object);
    LogLines log;
    step(0);
    lookup(kModel, kFirstHand);
    step(1);
    HookRegs regs{0, ctx_, 0, g_esp};
    mk_hk(kHookSceneObjectStep, 0, &regs);
    EXPECT_TRUE(log.has("[WEAPON] ctx " + hex(ctx_) + " rec 0 op 0031: 00AC7012 00000002 00000003 00000004 00000005 "
                        "00000006 00000007 00000008 00000009 0000000A 0000000B\n"))
        << log.text();
    EXPECT_TRUE(log.has("[WEAPON]   lookup type 2 key 0B000000\n[WEAPON]   -> ")) << log.text();
    EXPECT_TRUE(log.has("[WEAPON]   player slot 2: obj " + hex(object) + " mesh 0000AAAA tex 0000BBBB\n")) << log.text();
    EXPECT_TRUE(log.has("[CREATE] ctx " + hex(ctx_) + " slot 3 op 0031: 00AC7012 00000002")) << log.text();
    EXPECT_TRUE(log.has(" 00000017\n")) << "op words up to +92";
}

}  // namespace
