// Player 2's weapons end to end on a level: player 1's weapon objects are
// made by the game's own placement-record handler (through the co-op load,
// which notes their loader keys) and registered; the level's AttachToBone
// for player 1 runs the game's command, whose replay for the twin first
// makes his own weapons (ranged, arrow and hand slots, another hero's models)
// and then the copy of the attached weapon, each registered through the
// co-op registration and put into the twin's hand through the weapon-to-hand
// override and the game's weapon-to-hand body.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/script_commands/command_bench.h"
#include "mods/coop/coop_replay.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "mods/coop_combat/extra_weapons.h"
#include "mods/coop_combat/weapon_copies.h"
#include "mods/coop_combat/weapon_record.h"
#include "mods/fixes/hero_hook_test.h"
#include "runtime/guest_memory.h"
#include "runtime/placeholders.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kHeroClass = 0x001741C0, kWeaponClass = 0x00174980;
constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kKindTable = 0x000F5DC4, kWeaponKind = 5, kWeaponFactoryLabel = 0x000F5BDB;
constexpr uint32_t kAttachSlot = 0xC4, kTake = 0x00085FB0;
constexpr uint32_t kBody = 0x3D0, kAttachFirst = 0x74, kAttachCount = 0x174;
constexpr uint32_t kSword = 0x13F82514, kSwordTexture = 0x29636120;
constexpr uint32_t kAxe = 0x2B9252D0, kAxeTexture = 0xAB926BE7;  // "borrik"'s own hand weapon
constexpr uint32_t kBow = 0x36AC3F58, kCrossbow = 0x0834F2D4, kHisBowTexture = 0x0B0E7E11;
constexpr uint32_t kArrow = 0x4586A62C, kArrowTexture = 0x3B6EEB8E;
constexpr uint32_t kOwner = 0x11C, kHeroByte = 0x004AB69D;

class Combat4EndToEnd : public CoopCloneBenchOn<CommandBench> {
protected:
    void SetUp() override {
        CoopCloneBenchOn<CommandBench>::SetUp();
        // The characters: player 1, and slot 0's twin before his take-over.
        p1_ = character();
        twin_ = character();
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        coop_slot_set(0);
        coop_twin = twin_;
        coop_p2 = 0;
        mk_coop_p2_char_now = "borrik";
        g_hero_neighbours.answer[HERO_CALL_COOP_SKIN_ON] = 1;
        g_heroes_p2_ranged = {0, 1, kBow, kHisBowTexture};  // his hero shoots a bow
        wr8(kHeroByte, 0);
        // A character's AttachToBone is the game's weapon-to-hand method.
        ImagePlanter().u32(kHeroClass + kAttachSlot, kTake);
        world_ = heap(0x5000, 16);
        for (uint32_t k = 0; k < 0x5000; k += 4) wr32(world_ + k, 0);
        coop_world = world_;
        wr32(kKindTable + 4 * kWeaponKind, kWeaponFactoryLabel);
        fakes();
        sword_ = load_weapon("p1sword", 0x00003301, kSword, kSwordTexture);
        crossbow_ = load_weapon("p1crossbow", 0x00003302, kCrossbow, 0x0C0C0C0C);
        arrow_ = load_weapon("arrow", 0x00003303, kArrow, kArrowTexture);
    }
    void TearDown() override {
        factory_.reset();
        register_db_.reset();
        pool_.reset();
        setup_.reset();
        lookup_.reset();
        bind_.reset();
        area_.reset();
        CoopCloneBenchOn<CommandBench>::TearDown();
    }

    uint32_t character() {
        const uint32_t c = heap(0x800, 16), body = heap(0x200, 16);
        for (uint32_t k = 0; k < 0x800; k += 4) wr32(c + k, 0);
        for (uint32_t k = 0; k < 0x200; k += 4) wr32(body + k, 0);
        wr32(c, kHeroClass);
        wr32(c + 0x114, 1);
        wr32(c + kBody, body);
        return c;
    }
    void fakes() {
        // The weapon factory of the placement handler: a weapon object named by its record.
        factory_ = std::make_unique<FakeFn>(0x000F3430, 8);
        factory_->body([this](const FakeCall& c) {
            const uint32_t w = heap(0x600, 16);
            for (uint32_t k = 0; k < 0x600; k += 4) wr32(w + k, 0);
            wr32(w, kWeaponClass);
            wr32(w + 0x18, c.arg(0) + 8);
            made_.push_back(w);
            g_eax = w;
        });
        // The object database's insert, as its co-op override notes the object.
        register_db_ = std::make_unique<FakeFn>(0x00019880, 8);
        register_db_->body([](const FakeCall& c) {
            coop_last_obj = c.arg(0);
            g_eax = 0;
        });
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        pool_->args(1).body([this](const FakeCall&) { g_eax = heap(256, 16); });
        setup_ = std::make_unique<FakeFn>(0x0008FFE0, 0);
        weapon_table_.slot(0x30, activate_).slot(0x40, owner_).slot(0x28, place_);
        area_ = std::make_unique<FakeFn>(0x00097920, 8);
        // The body's attach: the object and its bone into the body's list.
        bind_ = std::make_unique<FakeFn>(0x000277A0, 8);
        bind_->body([](const FakeCall& c) {
            const uint32_t body = c.ecx, n = rd32(body + kAttachCount);
            wr32(body + kAttachFirst + 8 * n, c.arg(0));
            wr16(body + kAttachFirst + 8 * n + 4, static_cast<uint16_t>(c.arg(1)));
            wr32(body + kAttachCount, n + 1);
        });
        // The argument lookup as the co-op lookups give it: player 1 is the
        // twin during the replay, the attached child his new weapon; player
        // 1's own run notes the child and its bone.
        lookup_ = std::make_unique<FakeFn>(0x000B4690, 0);
        lookup_->args(1).body([this](const FakeCall& c) {
            const std::string name = guest_text(c.arg(0));
            uint32_t o = 0;
            if (name == "hero") {
                o = coop_replaying ? coop_twin : p1_;
                if (!coop_replaying) coop_resolved = coop_resolved_p1 = 1;
            } else if (name == "p1sword") {
                o = coop_replaying && coop_new_weapon_now ? static_cast<uint32_t>(coop_new_weapon_now) : sword_;
                if (!coop_replaying) {
                    coop_attach_child_seen = static_cast<int>(sword_);
                    coop_attach_bone_seen = static_cast<uint8_t>(g_ebx);
                }
            }
            coop_lk[coop_lkn % 64] = {c.ra, o, 0};
            coop_lkn++;
            g_eax = o;
        });
    }
    // A weapon of player 1 placed by the level load from a 256-byte record.
    uint32_t load_weapon(const char* name, uint32_t key, uint32_t model, uint32_t texture) {
        const uint32_t record = heap(256, 16);
        for (uint32_t k = 0; k < 256; k += 4) wr32(record + k, 0);
        wr32(record, kWeaponKind);
        ImagePlanter().cstr(record + 8, name);
        wr32(record + 0x40, model);
        wr32(record + 0x50, texture);
        GuestCall(0x000F5BC0).ecx(world_).args({record, key}).pops(8).result(Result::Eax).run();
        EXPECT_FALSE(made_.empty());
        if (made_.empty()) return 0;
        const uint32_t w = made_.back();
        wr32(w + kOwner, p1_);
        GuestCall(0x000C5E20).ecx(0x0043C5E8).args({w}).pops(4).run();
        return w;
    }
    static std::vector<uint32_t> attached(uint32_t character) {
        const uint32_t body = rd32(character + kBody);
        std::vector<uint32_t> out;
        const uint32_t n = rd32(body + kAttachCount);
        for (uint32_t i = 0; i < n && i < 32; i++) out.push_back(rd32(body + kAttachFirst + 8 * i));
        return out;
    }
    static bool listed(uint32_t w) {
        for (int i = 0; i < coop_nwobjs; i++)
            if (coop_wobjs[i] == w) return true;
        return false;
    }

    std::unique_ptr<FakeFn> factory_, register_db_, pool_, setup_, lookup_, bind_, area_;
    FakeFn activate_{0, 4}, owner_{0, 4}, place_{0, 12};
    FakeVtable weapon_table_{kWeaponClass};
    std::vector<uint32_t> made_;
    uint32_t p1_ = 0, twin_ = 0, world_ = 0, sword_ = 0, crossbow_ = 0, arrow_ = 0;
};

TEST_F(Combat4EndToEnd, AttachToBoneGivesTheTwinHisOwnWeaponsInHand) {
    ASSERT_NE(sword_ && crossbow_ && arrow_, 0u);
    EXPECT_EQ(coop_nreckey, 3) << "the load noted every record's key";
    EXPECT_EQ(coop_nwobjs, 3);
    LogLines log;
    call(0x000A0DB0, {str("hero"), num(0), str("p1sword")});
    const std::string& text = log.text();

    // His weapons in the order made: the ranged copy, the arrow, his own
    // slot-0 weapon, then the copy of the weapon the command attached.
    ASSERT_EQ(coop_np2w, 4) << text;
    struct Want {
        const char* name;
        uint32_t model, texture;
        int32_t slot;
    };
    const Want want[4] = {{"p1crossbowj", kBow, kHisBowTexture, 7},
                          {"arrowm", kArrow, kArrowTexture, 10},
                          {"p1swordc", kAxe, kAxeTexture, 0},
                          {"p1swordb", kAxe, kAxeTexture, 0}};
    for (int i = 0; i < 4; i++) {
        const uint32_t copy = coop_p2w[i];
        const uint32_t record = coop_weapon_record(copy);
        ASSERT_NE(record, 0u) << want[i].name;
        EXPECT_EQ(rd32(copy), kWeaponClass) << want[i].name;
        EXPECT_EQ(guest_text(record + 8), want[i].name);
        EXPECT_EQ(rd32(record + 0x40), want[i].model) << want[i].name;
        EXPECT_EQ(rd32(record + 0x50), want[i].texture) << want[i].name;
        EXPECT_EQ(coop_p2w_slot[i], want[i].slot) << want[i].name;
        EXPECT_TRUE(listed(copy)) << want[i].name << ": registered through the co-op registration";
    }
    EXPECT_EQ(coop_p2_ranged_copy(crossbow_), coop_p2w[0]);
    EXPECT_EQ(coop_p2_bow(), coop_p2w[0]);
    EXPECT_EQ(coop_p2_arrow(), coop_p2w[1]);
    EXPECT_EQ(coop_weapon_model(sword_), kSword) << "player 1's record kept";
    EXPECT_EQ(coop_nwpn, 1);
    EXPECT_EQ(coop_wpn_orig[0], sword_);
    EXPECT_EQ(coop_wpn_copy[0], coop_p2w[3]);

    // In hand: player 1 holds his sword; the twin his own weapon and the
    // copy, none of player 1's.
    EXPECT_EQ(attached(p1_), (std::vector<uint32_t>{sword_}));
    EXPECT_EQ(attached(twin_), (std::vector<uint32_t>{coop_p2w[2], coop_p2w[3]}));
    EXPECT_EQ(coop_in_attach | coop_new_weapon_now | coop_attach_child_seen, 0);
    EXPECT_NE(text.find("[COOPWEAPON] player 2's copy of p1sword (" + hex_word(sword_) + "): " +
                        hex_word(coop_p2w[3])),
              std::string::npos)
        << text;
}

TEST_F(Combat4EndToEnd, WithoutHisOwnWeaponInTheSlotTheCommandIsNotReplayed) {
    LogLines log;
    call(0x000A0DB0, {str("hero"), num(1), str("p1sword")});  // borrik has nothing in slot 1
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2 has nothing in slot 1: p1sword not copied\n"));
    EXPECT_EQ(coop_nwpn, 0);
    ASSERT_EQ(coop_np2w, 3) << "his own weapons are made all the same";
    EXPECT_EQ(attached(p1_), (std::vector<uint32_t>{sword_}));
    EXPECT_EQ(attached(twin_), (std::vector<uint32_t>{coop_p2w[2]})) << "only his own slot-0 weapon";
}

}  // namespace VAVODO_TEST_FILE
