// Player 2's weapon to hand: the override of the game's weapon-to-hand method
// runs the translated body with his own weapon in place of the one the game
// names, refuses weapons that are not his, keeps one bow per level, puts his
// bow away after the aim, draws and stows as "ithvane" does, and writes the
// attach matrices of the weapons on his back. The translated body runs for
// real; its callees are fakes, the bind (0x277A0) recording what went where.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "mods/coop_combat/extra_weapons.h"
#include "mods/coop_combat/weapon_to_hand.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

constexpr uint32_t kTake = 0x00085FB0, kBind = 0x000277A0, kArea = 0x00097920, kDetach = 0x000860C0;
constexpr uint32_t kTagLookup = 0x000282E0;
constexpr uint32_t kTakeOwnerSlot = 0x40, kSetPositionSlot = 0x28;
constexpr uint32_t kBodyResult = 0x00005EC7;  // what the body's last call leaves in eax
constexpr uint32_t kBowModel = 0x36AC3F58, kKnifeModel = 0x13F82514, kEmptyBow = 0x6E0B0E00;
constexpr uint32_t kArrowModel = 0x4586A62C, kArrowTexture = 0x3B6EEB8E;

using Taken = std::pair<uint32_t, uint32_t>;  // (weapon, slot) the body bound

class WeaponToHand : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        p1 = plant_character(1.5f, 2.5f, 1);
        p2 = plant_character(4.5f, 2.5f, 1);
        wr32(p1 + 0x3F8, 0x00A10000);
        wr32(p2 + 0x3F8, 0x00A10000);  // player 1's machine until a test gives him his own
        coop_first_char = p1;
        coop_level_n = 5;
        take_by_hand(0, p2);
        coop_slot_set(0);
        bind_.emplace(kBind, 8);
        area_.emplace(kArea, 8);
        detach_.emplace(kDetach, 4);
        owner_.emplace(0, 4);
        place_.emplace(0, 12);
        place_->returns_eax(kBodyResult);
        FakeVtable(kWeaponClass).slot(kTakeOwnerSlot, *owner_).slot(kSetPositionSlot, *place_);
    }
    void TearDown() override {
        place_.reset();
        owner_.reset();
        detach_.reset();
        area_.reset();
        bind_.reset();
        CoopCombatTest::TearDown();
    }

    uint32_t weapon(const char* name, uint32_t model, uint32_t owner = 0, uint32_t id = 0, uint32_t texture = 0) {
        const uint32_t w = guest_ram(0x500), record = guest_ram(0x100);
        wr32(w, kWeaponClass);
        for (uint32_t i = 0; name[i] != 0; i++) wr8(record + 8 + i, static_cast<uint8_t>(name[i]));
        wr32(w + 0x18, record + 8);
        wr32(record + 0x40, model);
        wr32(record + 0x50, texture);
        wr32(w + 0x11C, owner);
        wr32(w + 0x2F4, id);
        return w;
    }
    static void his(uint32_t w, int32_t slot) {
        coop_p2w[coop_np2w] = w;
        coop_p2w_slot[coop_np2w++] = slot;
    }
    static void noted_bow(uint32_t bow) {
        coop_p2_bow_lv = static_cast<int32_t>(coop_level_n);
        coop_p2_bow_att = bow;
    }
    static void his_arrow(uint32_t arrow) {
        coop_p2_arrow_lv = static_cast<int32_t>(coop_level_n);
        coop_p2_arrow_c = arrow;
    }
    static void ranged_pair(uint32_t original, uint32_t copy) {
        coop_rng_lv = static_cast<int32_t>(coop_level_n);
        coop_rng_orig[coop_rng_n] = original;
        coop_rng_copy[coop_rng_n++] = copy;
    }
    void own_machine() { wr32(p2 + 0x3F8, 0x00A20000); }

    static uint32_t take(uint32_t self, uint32_t w, uint32_t slot) {
        return GuestCall(kTake).ecx(self).args({w, slot}).pops(8).result(Result::Eax).run().eax;
    }
    // The bodies' binds since the last call of this.
    std::vector<Taken> taken() {
        std::vector<Taken> out;
        const std::vector<FakeCall> calls = bind_->recorded();
        for (size_t i = seen_; i < calls.size(); i++) out.push_back({calls[i].arg(0), calls[i].arg(1)});
        seen_ = calls.size();
        return out;
    }
    static std::vector<float> matrix(uint32_t w) {
        std::vector<float> m;
        for (uint32_t i = 0; i < 16; i++) m.push_back(rdf(w + 0x20 + 4 * i));
        return m;
    }
    static std::vector<float> table(const float* t) { return std::vector<float>(t, t + 16); }

    uint32_t p1 = 0, p2 = 0;
    std::optional<FakeFn> bind_, area_, detach_, owner_, place_;
    size_t seen_ = 0;
};

// --- who gets which weapon ---------------------------------------------------------

TEST_F(WeaponToHand, PlayerOnesCallRunsTheBodyUnchanged) {
    const uint32_t sword = weapon("sword", kKnifeModel, p1), bow = weapon("bow", kBowModel, p2);
    his(bow, 7);
    noted_bow(bow);
    set_switch("MK_COOP_TAKELOG", "1");
    LogLines log;
    EXPECT_EQ(take(p1, sword, 0), kBodyResult);
    EXPECT_EQ(taken(), (std::vector<Taken>{{sword, 0}}));
    EXPECT_EQ(detach_->count(), 0u);
    EXPECT_TRUE(log.has("[TAKE] P1 takes " + hex_word(sword) + " 'sword' arg2 00000000 | model res 00000000 key "
                        "00000000 | record model 13F82514 texture 00000000 | id +2F4 0\n"));
}

TEST_F(WeaponToHand, AWeaponOfPlayerOneWithoutCopyIsRefusedUnlessHeTakesAll) {
    const uint32_t sword = weapon("sword", kKnifeModel, p1);
    {
        LogLines log;
        EXPECT_EQ(take(p2, sword, 0), 0u);  // esp + 12 is checked by the call
        EXPECT_TRUE(taken().empty());
        EXPECT_TRUE(log.has("[COOPWEAPON] player 2 doesn't take " + hex_word(sword) + " 'sword' (not his)\n"));
    }
    set_switch("MK_COOP_P2TAKEALL", "1");
    EXPECT_EQ(take(p2, sword, 0), kBodyResult);
    EXPECT_EQ(taken(), (std::vector<Taken>{{sword, 0}}));
}

TEST_F(WeaponToHand, WithHisOwnMachineAHandSlotTakesHisWeaponOfThatSlot) {
    const uint32_t left = weapon("knifec", kKnifeModel, p2), right = weapon("knifed", kKnifeModel, p2);
    his(left, 0);
    his(right, 1);
    mk_coop_p2_char_now = "borrik";
    struct Case {
        const char* name;
        bool own;
        const char* off;
        uint32_t w, slot;
        Taken expect;
    };
    for (const Case& c : {Case{"slot 0", true, nullptr, right, 0, {left, 0}},
                          Case{"slot 1", true, nullptr, left, 1, {right, 1}},
                          Case{"no weapon of the slot", true, nullptr, left, 2, {left, 2}},
                          Case{"player 1's machine", false, nullptr, right, 0, {right, 0}},
                          Case{"no slot pick", true, "MK_COOP_NOP2SLOTPICK", right, 0, {right, 0}}}) {
        SCOPED_TRACE(c.name);
        wr32(p2 + 0x3F8, c.own ? 0x00A20000 : rd32(p1 + 0x3F8));
        if (c.off) set_switch(c.off, "1");
        LogLines log;
        take(p2, c.w, c.slot);
        EXPECT_EQ(taken(), std::vector<Taken>{c.expect});
        const bool picked = c.expect.first != c.w;
        EXPECT_EQ(log.has("[COOPWEAPON] player 2 (own moves): slot " + std::to_string(c.slot) + " takes his " +
                          hex_word(c.expect.first) + " for " + hex_word(c.w) + " (the sink 00000000)\n"),
                  picked);
        if (c.off) set_switch(c.off, nullptr);
    }
    EXPECT_EQ(detach_->count(), 0u);  // no draw mode but for ithvane
}

// --- "ithvane" --------------------------------------------------------------------

TEST_F(WeaponToHand, IthvaneStowsHisSlotZeroAndSlotOneWeaponsInTurn) {
    const uint32_t bow = weapon("bowb", kBowModel, p2), left = weapon("knifec", kKnifeModel, p2),
                   right = weapon("knifed", kKnifeModel, p2), p1_knife = weapon("knife", kKnifeModel, p1);
    his(bow, 7);
    his(left, 0);
    his(right, 1);
    noted_bow(bow);
    own_machine();
    mk_coop_p2_char_now = "ithvane";
    take(p2, p1_knife, 10);
    take(p2, p1_knife, 10);
    take(p2, p1_knife, 10);
    EXPECT_EQ(taken(), (std::vector<Taken>{{left, 10}, {right, 10}, {left, 10}}));
    EXPECT_EQ(matrix(left), table(coop_off_knife_away[0]));
    EXPECT_EQ(matrix(right), table(coop_off_knife_away[1]));
    take(p2, left, 0);  // another slot restarts the turn
    take(p2, p1_knife, 10);
    EXPECT_EQ(taken(), (std::vector<Taken>{{left, 0}, {left, 10}}));
    EXPECT_EQ(matrix(left), table(coop_off_knife_away[0]));
    // Each draw-mode call detached its weapon first.
    EXPECT_EQ(detach_->count(), 5u);
    EXPECT_EQ(detach_->recorded()[3].arg(0), left);
    EXPECT_EQ(detach_->recorded()[3].ecx, p2);
}

TEST_F(WeaponToHand, TheDrawSwitchesTurnIthvanesRulesOff) {
    const uint32_t left = weapon("knifec", kKnifeModel, p2), right = weapon("knifed", kKnifeModel, p2);
    his(left, 0);
    his(right, 1);
    own_machine();
    mk_coop_p2_char_now = "ithvane";
    struct Case {
        const char* name;
        const char* off;
        uint32_t expect;
        size_t detached;
        const float* matrix;  // of the weapon stowed (null: left as it was)
    };
    for (const Case& c : {Case{"all on", nullptr, left, 1, coop_off_knife_away[0]},
                          Case{"no detach", "MK_COOP_NOP2DETACH", left, 0, coop_off_knife_away[0]},
                          Case{"no draw", "MK_COOP_NOP2DRAW", right, 0, nullptr},
                          Case{"no slot pick", "MK_COOP_NOP2SLOTPICK", right, 0, nullptr}}) {
        SCOPED_TRACE(c.name);
        vavodo_fill(left + 0x20, 0, 64);
        vavodo_fill(right + 0x20, 0, 64);
        if (c.off) set_switch(c.off, "1");
        const size_t detached = detach_->count();
        take(p2, right, 10);
        take(p2, left, 0);  // the next stow starts with slot 0 again
        EXPECT_EQ(taken()[0], (Taken{c.expect, 10}));
        EXPECT_EQ(detach_->count() - detached, 2 * c.detached);
        if (c.matrix) EXPECT_EQ(matrix(c.expect), table(coop_off_none));  // the draw into slot 0 came after
        if (!c.matrix) EXPECT_EQ(matrix(c.expect), std::vector<float>(16, 0.0f));
        if (c.off) set_switch(c.off, nullptr);
    }
}

// --- pointers that point outside guest memory -----------------------------------------

TEST_F(WeaponToHand, PointersOutsideGuestMemoryAreNotFollowed) {
    const uint32_t stray = weapon("stray", kBowModel, p2);
    wr32(stray + 0x18, 0x87FFFFF8);  // its record would end past guest memory
    his(stray, 7);
    wr32(p2 + 0x3D0, 0xFFFFFFF0);  // the body member
    set_switch("MK_COOP_TAKELOG", "1");
    set_switch("MK_COOP_TAGLOG", "1");
    FakeFn tag(kTagLookup, 8);
    EXPECT_EQ(take(p2, stray, 7), kBodyResult);
    EXPECT_EQ(taken(), (std::vector<Taken>{{stray, 7}}));
    EXPECT_EQ(tag.count(), 0u);
}

}  // namespace VAVODO_TEST_FILE
