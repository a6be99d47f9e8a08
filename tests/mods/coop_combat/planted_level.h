// A level planted for player 2's weapons, over the script commands' bench
// in clone mode with two players: player 1's weapon objects (a sword, a
// crossbow and an arrow) made by the game's own placement-record handler
// through the co-op load, which notes their loader keys, and registered;
// player 1 and slot 0's twin before his take-over, "borrik" picked, whose
// hero shoots a bow. The level's AttachToBone for player 1 then makes the
// twin's own weapons and copies through the co-op builder. The weapon
// factory, the object database's insert, the pool, the weapon's set-up and
// its own methods, the area and the body's attach are faked, and so is the
// argument lookup, as the co-op lookups give it (a test that runs the real
// lookup drops `lookup_`).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/script_commands/command_bench.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {

namespace planted_level {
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
}  // namespace planted_level

class PlantedLevel : public CoopCloneBenchOn<CommandBench> {
protected:
    void SetUp() override {
        CoopCloneBenchOn<CommandBench>::SetUp();
        // The characters: player 1, and slot 0's twin before his take-over.
        p1_ = character();
        twin_ = character();
        coop_first_char = p1_;
        wr32(planted_level::kPlayer, p1_);
        coop_slot_set(0);
        coop_twin = twin_;
        coop_p2 = 0;
        mk_coop_p2_char_now = "borrik";
        p2_skin_on(true);
        p2_ranged(planted_level::kBow, planted_level::kHisBowTexture);  // his hero shoots a bow
        wr8(planted_level::kHeroByte, 0);
        // A character's AttachToBone is the game's weapon-to-hand method.
        ImagePlanter().u32(planted_level::kHeroClass + planted_level::kAttachSlot, planted_level::kTake);
        world_ = heap(0x5000, 16);
        for (uint32_t k = 0; k < 0x5000; k += 4) wr32(world_ + k, 0);
        coop_world = world_;
        wr32(planted_level::kKindTable + 4 * planted_level::kWeaponKind, planted_level::kWeaponFactoryLabel);
        fakes();
        sword_ = load_weapon("p1sword", 0x00003301, planted_level::kSword, planted_level::kSwordTexture);
        crossbow_ = load_weapon("p1crossbow", 0x00003302, planted_level::kCrossbow, 0x0C0C0C0C);
        arrow_ = load_weapon("arrow", 0x00003303, planted_level::kArrow, planted_level::kArrowTexture);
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
        wr32(c, planted_level::kHeroClass);
        wr32(c + 0x114, 1);
        wr32(c + planted_level::kBody, body);
        return c;
    }
    void fakes() {
        // The weapon factory of the placement handler: a weapon object named by its record.
        factory_ = std::make_unique<FakeFn>(0x000F3430, 8);
        factory_->body([this](const FakeCall& c) {
            const uint32_t w = heap(0x600, 16);
            for (uint32_t k = 0; k < 0x600; k += 4) wr32(w + k, 0);
            wr32(w, planted_level::kWeaponClass);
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
        // The weapon's own methods: activation, its owner taken, its placement.
        owner_.args(1).body([](const FakeCall& c) { wr32(c.ecx + planted_level::kOwner, c.arg(0)); });
        weapon_table_.slot(0x30, activate_).slot(0x40, owner_).slot(0x28, place_);
        area_ = std::make_unique<FakeFn>(0x00097920, 8);
        // The body's attach: the object and its bone into the body's list.
        bind_ = std::make_unique<FakeFn>(0x000277A0, 8);
        bind_->body([](const FakeCall& c) {
            const uint32_t body = c.ecx, n = rd32(body + planted_level::kAttachCount);
            wr32(body + planted_level::kAttachFirst + 8 * n, c.arg(0));
            wr16(body + planted_level::kAttachFirst + 8 * n + 4, static_cast<uint16_t>(c.arg(1)));
            wr32(body + planted_level::kAttachCount, n + 1);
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
        wr32(record, planted_level::kWeaponKind);
        ImagePlanter().cstr(record + 8, name);
        wr32(record + 0x40, model);
        wr32(record + 0x50, texture);
        GuestCall(0x000F5BC0).ecx(world_).args({record, key}).pops(8).result(Result::Eax).run();
        EXPECT_FALSE(made_.empty());
        if (made_.empty()) return 0;
        const uint32_t w = made_.back();
        wr32(w + planted_level::kOwner, p1_);
        GuestCall(0x000C5E20).ecx(0x0043C5E8).args({w}).pops(4).run();
        return w;
    }
    static std::vector<uint32_t> attached(uint32_t character) {
        const uint32_t body = rd32(character + planted_level::kBody);
        std::vector<uint32_t> out;
        const uint32_t n = rd32(body + planted_level::kAttachCount);
        for (uint32_t i = 0; i < n && i < 32; i++) out.push_back(rd32(body + planted_level::kAttachFirst + 8 * i));
        return out;
    }
    static bool listed(uint32_t w) {
        for (int i = 0; i < coop_nwobjs; i++)
            if (coop_wobjs[i] == w) return true;
        return false;
    }

    std::unique_ptr<FakeFn> factory_, register_db_, pool_, setup_, lookup_, bind_, area_;
    FakeFn activate_{0, 4}, owner_{0, 4}, place_{0, 12};
    FakeVtable weapon_table_{planted_level::kWeaponClass};
    std::vector<uint32_t> made_;
    uint32_t p1_ = 0, twin_ = 0, world_ = 0, sword_ = 0, crossbow_ = 0, arrow_ = 0;
};

}  // namespace vavodo_test
