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

// The tests enter at kTake, except the one for the back matrices. The body binds through kBind,
// whose recorded arguments show which weapon went into which slot once the override had made its
// choice.
constexpr uint32_t kTake = 0x00085FB0, kBind = 0x000277A0, kArea = 0x00097920, kDetach = 0x000860C0;
constexpr uint32_t kTagLookup = 0x000282E0;
constexpr uint32_t kTakeOwnerSlot = 0x40, kSetPositionSlot = 0x28;
constexpr uint32_t kBodyResult = 0x00005EC7;  // what the body's last call leaves in eax
// A weapon of player 1 with the model kEmptyBow is answered with player 2's noted bow. kBowModel
// counts as ranged, and so does the 0x834F2D4 used further down; kKnifeModel does not.
constexpr uint32_t kBowModel = 0x36AC3F58, kKnifeModel = 0x13F82514, kEmptyBow = 0x6E0B0E00;
constexpr uint32_t kArrowModel = 0x4586A62C, kArrowTexture = 0x3B6EEB8E;

using Taken = std::pair<uint32_t, uint32_t>;  // (weapon, slot) the body bound

// The globals the override reads are set by hand: coop_p2w lists player 2's weapons with their
// slots, while his bow, his arrow and the ranged pairs are each noted together with the level they
// belong to.
class WeaponToHand : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        p1 = plant_character(1.5f, 2.5f, 1);
        p2 = plant_character(4.5f, 2.5f, 1);
        wr32(p1 + 0x3F8, 0x00A10000);
        // The words at +0x3F8 decide whose moves player 2 uses: while both characters hold
        // 0x00A10000 he is on player 1's machine, and own_machine makes the difference that turns
        // on the own-moves rules.
        wr32(p2 + 0x3F8, 0x00A10000);  // player 1's machine until a test gives him his own
        coop_first_char = p1;
        coop_level_n = 5;
        take_by_hand(0, p2);
        coop_slot_set(0);
        bind_.emplace(kBind, 8);
        area_.emplace(kArea, 8);
        detach_.emplace(kDetach, 4);
        // These two are reached through the class's method table and not at a fixed address, so
        // they take 0 here and are entered in the table below.
        owner_.emplace(0, 4);
        place_.emplace(0, 12);
        // This is the body's last call, so its eax is what the whole take returns; a refused
        // weapon returns 0 instead.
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
        const uint32_t w = plant_weapon_object({model, texture, owner, name});
        wr32(w + 0x2F4, id);
        return w;
    }
    static void his(uint32_t w, int32_t slot) {
        // Weapon and slot share one index, so the count moves on with the second write and not
        // before.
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
        // Two arguments, 8 bytes, come off the stack even when the weapon is refused and no body
        // runs.
        return GuestCall(kTake).ecx(self).args({w, slot}).pops(8).result(Result::Eax).run().eax;
    }
    // The bodies' binds since the last call of this.
    std::vector<Taken> taken() {
        std::vector<Taken> out;
        const std::vector<FakeCall> calls = bind_->recorded();
        // seen_ marks how far earlier calls have read, so each check sees just the binds made
        // since; a test that has no interest in some binds still calls this to move past them.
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
    // Player 2's list is filled and his bow is noted, so the plain result shows that none of it
    // reaches a call of player 1.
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
    // Owned by player 1 and in no list, so there is nothing of player 2's to answer with. The
    // refusal binds nothing; MK_COOP_P2TAKEALL lets the weapon itself through.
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

TEST_F(WeaponToHand, ARangedWeaponOfPlayerOneGivesHisCopy) {
    struct Case {
        const char* name;
        bool all_bows;  // several bows: the copy comes from the not-his step
    };
    for (const Case& c : {Case{"one bow", false}, Case{"several bows", true}}) {
        SCOPED_TRACE(c.name);
        coop_np2w = coop_rng_n = 0;
        const uint32_t p1_bow = weapon("bow", kBowModel, p1), copy = weapon("bowb", kBowModel, p2);
        his(copy, 7);
        ranged_pair(p1_bow, copy);
        set_switch("MK_COOP_P2ALLBOWS", c.all_bows ? "1" : nullptr);
        EXPECT_EQ(take(p2, p1_bow, 7), kBodyResult);
        EXPECT_EQ(taken(), (std::vector<Taken>{{copy, 7}}));
    }
}

TEST_F(WeaponToHand, TheCopyOfARangedWeaponRunsTheBodyAtOnce) {
    const uint32_t p1_bow = weapon("bow", kBowModel, p1), copy = weapon("bowb", kBowModel, p2);
    his(copy, 7);
    ranged_pair(p1_bow, copy);
    set_switch("MK_COOP_P2ALLBOWS", "1");
    set_switch("MK_COOP_TAGLOG", "1");
    const uint32_t body = guest_ram(0x10), inst = guest_ram(0x10);
    // The lookup is reached in two steps, from +0x3D0 to the body and from +4 of that to the
    // object it is called on. Both are planted so that the count of 0 below means the step was
    // skipped, not that a pointer was unusable.
    wr32(p2 + 0x3D0, body);
    wr32(body + 4, inst);
    FakeFn tag(kTagLookup, 8);
    EXPECT_EQ(take(p2, p1_bow, 7), kBodyResult);
    EXPECT_EQ(taken(), (std::vector<Taken>{{copy, 7}}));
    EXPECT_EQ(tag.count(), 0u);
    // A weapon of his runs the tag step: the lookup on his body member's object.
    take(p2, copy, 7);
    ASSERT_EQ(tag.count(), 1u);
    EXPECT_EQ(tag.recorded()[0].ecx, inst);
    EXPECT_EQ(tag.recorded()[0].arg(1), 7u);
}

TEST_F(WeaponToHand, TwoRangedWeaponsInOneLevelAttachTheFirst) {
    // The two models differ and both are ranged. The first one attached is kept for the level, so
    // asking for b binds a; with coop_level_n one higher nothing is kept and b is bound.
    const uint32_t a = weapon("bowa", kBowModel, p2), b = weapon("bowc", 0x834F2D4, p2);
    his(a, 7);
    his(b, 7);
    LogLines log;
    take(p2, a, 7);
    take(p2, b, 7);
    EXPECT_EQ(taken(), (std::vector<Taken>{{a, 7}, {a, 7}}));
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's ranged " + hex_word(a) + " stands in for " + hex_word(b) +
                        " (one bow)\n"));
    coop_level_n++;
    take(p2, b, 7);
    EXPECT_EQ(taken(), (std::vector<Taken>{{b, 7}}));
}

TEST_F(WeaponToHand, PlayerOnesEmptyBowAndArrowBecomeHis) {
    const uint32_t bow = weapon("bowb", kBowModel, p2), arrow = weapon("arrowb", kArrowModel, p2, 9, kArrowTexture);
    his(bow, 7);
    his(arrow, 10);
    noted_bow(bow);
    his_arrow(arrow);
    struct Case {
        const char* name;
        uint32_t model, id, expect;
    };
    // An empty bow is known by its model and an arrow by id 9 at +0x2F4, here with an unrelated
    // model. Id 8 with that same model gives no match, so the weapon counts as player 1's and is
    // refused. The slot asked for, 3, is kept in both exchanges.
    for (const Case& c : {Case{"empty bow", kEmptyBow, 0, bow}, Case{"arrow", 0x11111111, 9, arrow},
                          Case{"id 8 is no arrow", 0x11111111, 8, 0}}) {
        SCOPED_TRACE(c.name);
        const uint32_t w = weapon("p1w", c.model, p1, c.id);
        take(p2, w, 3);
        const std::vector<Taken> expect = c.expect ? std::vector<Taken>{{c.expect, 3}} : std::vector<Taken>{};
        EXPECT_EQ(taken(), expect);
    }
    set_switch("MK_COOP_NOP2BOWSUB", "1");
    take(p2, weapon("p1w", kEmptyBow, p1), 3);
    EXPECT_TRUE(taken().empty());
}

TEST_F(WeaponToHand, TheAimOverPutsHisBowOnHisBackAndHisOtherWeaponInHand) {
    const uint32_t bow = weapon("bowb", kBowModel, p2), left = weapon("knifec", kKnifeModel, p2),
                   right = weapon("knifed", kKnifeModel, p2);
    his(bow, 7);
    his(left, 0);
    his(right, 1);
    noted_bow(bow);
    // Taking the empty bow is what brings his bow out; the binds expected of the next call depend
    // on that state.
    take(p2, weapon("p1bow", kEmptyBow, p1), 7);
    EXPECT_EQ(taken(), (std::vector<Taken>{{bow, 7}}));
    LogLines log;
    take(p2, left, 0);
    // One call runs the body three times: the bow goes to slot 10, then his slot 1 weapon to the
    // other hand, then the weapon asked for to slot 0.
    EXPECT_EQ(taken(), (std::vector<Taken>{{bow, 10}, {right, 1}, {left, 0}}));
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's aim over: his bow " + hex_word(bow) + " onto his back, " +
                        hex_word(right) + " into his other hand\n"));
    take(p2, left, 0);  // the bow is away: no second aim over
    EXPECT_EQ(taken(), (std::vector<Taken>{{left, 0}}));
    // Into slot 1 itself the other hand weapon is not added.
    take(p2, weapon("p1bow", kEmptyBow, p1), 7);
    taken();
    take(p2, right, 1);
    EXPECT_EQ(taken(), (std::vector<Taken>{{bow, 10}, {right, 1}}));
    // A new level forgets the bow taken out.
    take(p2, weapon("p1bow", kEmptyBow, p1), 7);
    taken();
    // Noting the bow again for the new level leaves one difference, the forgotten state of having
    // it out, so the missing extra binds come from that.
    coop_level_n++;
    noted_bow(bow);
    take(p2, left, 0);
    EXPECT_EQ(taken(), (std::vector<Taken>{{left, 0}}));
}

TEST_F(WeaponToHand, TheFirstRangedWeaponAttachedAtHisSetUpIsNotedAsHisBow) {
    const uint32_t a = weapon("bowa", kBowModel, p2), b = weapon("bowc", 0x834F2D4, p2),
                   knife = weapon("knifec", kKnifeModel, p2);
    his(a, 7);
    his(b, 7);
    his(knife, 0);
    take(p2, a, 7);  // outside the replay's attach: nothing noted
    EXPECT_EQ(coop_p2_bow(), 0u);
    coop_in_attach = 1;
    take(p2, knife, 0);  // not ranged
    EXPECT_EQ(coop_p2_bow(), 0u);
    // b comes before a, so the note must stay with b: the first ranged weapon attached wins and a
    // later one does not replace it.
    take(p2, b, 7);
    take(p2, a, 7);
    coop_in_attach = 0;
    EXPECT_EQ(coop_p2_bow(), b);
    EXPECT_EQ(coop_p2_bow_lv, static_cast<int32_t>(coop_level_n));
}

TEST_F(WeaponToHand, TheBowFlagsDumpListsHisRangedCopiesAfterAPick) {
    const uint32_t p1_bow = weapon("bow", kBowModel, p1), copy = weapon("bowb", kBowModel, p2),
                   other = weapon("bowe", 0xE7EEC090, p1);
    his(copy, 7);
    // Two pairs, hence two lines in the dump, and the copy that was handed over carries the picked
    // mark.
    ranged_pair(p1_bow, copy);
    ranged_pair(other, weapon("bowf", 0xE7EEC090, p2));
    noted_bow(copy);
    own_machine();
    mk_coop_p2_char_now = "borrik";
    wr32(copy + 0x110, 0x00011000);
    wr32(copy + 0x114, 3);
    set_switch("MK_COOP_BOWFLAGS", "1");
    LogLines log;
    take(p2, p1_bow, 7);
    EXPECT_EQ(taken(), (std::vector<Taken>{{copy, 7}}));
    EXPECT_EQ(count_of(log.text(), "[BOWFLAGS] copy "), 2u);
    EXPECT_TRUE(log.has("[BOWFLAGS] copy " + hex_word(copy) + " 'bowb': +110 00011000 +114 3 +11C " + hex_word(p2) +
                        " +124 00000000 +1C 00000000 +20 00000000 +24 00000000 <- picked\n"));
}

TEST_F(WeaponToHand, WithHisOwnMachineAHandSlotTakesHisWeaponOfThatSlot) {
    const uint32_t left = weapon("knifec", kKnifeModel, p2), right = weapon("knifed", kKnifeModel, p2);
    his(left, 0);
    his(right, 1);
    mk_coop_p2_char_now = "borrik";
    // With his own machine the slot decides and the weapon named is replaced: asking for right in
    // slot 0 gives left. Slot 2 has no weapon of his, so the named one stays, and so it does on
    // player 1's machine or with the pick switched off.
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
        // The line is expected exactly when the weapon was exchanged, so log.has is compared with
        // picked instead of being required.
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
    // The weapon named does not matter here: slot 10 is answered in turn with his slot 0 and his
    // slot 1 weapon, and each gets the away matrix of its own slot.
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

TEST_F(WeaponToHand, IthvaneTakesHisSlotOneWeaponThenTheBowOntoHisBack) {
    const uint32_t bow = weapon("bowb", kBowModel, p2), right = weapon("knifed", kKnifeModel, p2);
    his(bow, 7);
    his(right, 1);
    noted_bow(bow);
    own_machine();
    mk_coop_p2_char_now = "ithvane";
    LogLines log;
    // Putting the slot 1 weapon in hand sends the bow to his back, in that order. The bow gets its
    // away matrix and the weapon in hand gets coop_off_none.
    take(p2, right, 1);
    EXPECT_EQ(taken(), (std::vector<Taken>{{right, 1}, {bow, 10}}));
    EXPECT_EQ(matrix(right), table(coop_off_none));
    EXPECT_EQ(matrix(bow), table(coop_off_bow_away));
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2 Ithvane: slot 1 takes " + hex_word(right) + " for " + hex_word(right) +
                        " (then the bow into 0xA)\n"));
}

TEST_F(WeaponToHand, IthvaneDrawingAnArrowMovesHisBowIntoHisOtherHandFirst) {
    // The id is left at 0 on both arrows, so here model and texture have to tell the arrow. His
    // bow moves to slot 1 before the arrow takes slot 0.
    const uint32_t bow = weapon("bowb", kBowModel, p2), arrow = weapon("arrowb", kArrowModel, p2, 0, kArrowTexture),
                   p1_arrow = weapon("arrow", kArrowModel, p1, 0, kArrowTexture);
    his(bow, 7);
    his(arrow, 10);
    noted_bow(bow);
    his_arrow(arrow);
    own_machine();
    mk_coop_p2_char_now = "ithvane";
    LogLines log;
    take(p2, p1_arrow, 0);
    EXPECT_EQ(taken(), (std::vector<Taken>{{bow, 1}, {arrow, 0}}));
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2 Ithvane: slot 0 takes " + hex_word(arrow) + " for " +
                        hex_word(p1_arrow) + "\n"));
}

TEST_F(WeaponToHand, IthvaneSpelledInAnotherCaseGetsNoDrawRules) {
    const uint32_t bow = weapon("bowb", kBowModel, p2), left = weapon("knifec", kKnifeModel, p2),
                   right = weapon("knifed", kKnifeModel, p2), p1_knife = weapon("knife", kKnifeModel, p1);
    his(bow, 7);
    his(left, 0);
    his(right, 1);
    noted_bow(bow);
    own_machine();
    // The draw rules compare the name exactly, unlike coop_p2_wslot, which takes Ithvane and
    // ithvane alike. With the capital the own-moves rule answers instead, and the bow's matrix
    // stays unwritten.
    mk_coop_p2_char_now = "Ithvane";
    take(p2, p1_knife, 10);
    take(p2, p1_knife, 10);
    // The back takes his bow each time (the own-moves rule), nothing is detached.
    EXPECT_EQ(taken(), (std::vector<Taken>{{bow, 10}, {bow, 10}}));
    EXPECT_EQ(detach_->count(), 0u);
    EXPECT_EQ(matrix(bow), std::vector<float>(16, 0.0f));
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
    // Naming right for slot 10 gives left by the turn, with or without the detach. Without the
    // draw rules or the slot pick, right itself goes in and no matrix is written.
    for (const Case& c : {Case{"all on", nullptr, left, 1, coop_off_knife_away[0]},
                          Case{"no detach", "MK_COOP_NOP2DETACH", left, 0, coop_off_knife_away[0]},
                          Case{"no draw", "MK_COOP_NOP2DRAW", right, 0, nullptr},
                          Case{"no slot pick", "MK_COOP_NOP2SLOTPICK", right, 0, nullptr}}) {
        SCOPED_TRACE(c.name);
        // Zeros mark an untouched matrix, so both weapons must be cleared before each case.
        vavodo_fill(left + 0x20, 0, 64);
        vavodo_fill(right + 0x20, 0, 64);
        if (c.off) set_switch(c.off, "1");
        const size_t detached = detach_->count();
        take(p2, right, 10);
        take(p2, left, 0);  // the next stow starts with slot 0 again
        EXPECT_EQ(taken()[0], (Taken{c.expect, 10}));
        // Two calls per case, the stow and the draw that restarts the turn, so the detaches are
        // twice the number in the case.
        EXPECT_EQ(detach_->count() - detached, 2 * c.detached);
        // The matrix named in the case just tells whether one is written at all; its value is gone
        // by now, as the draw into slot 0 wrote coop_off_none over it.
        if (c.matrix) { EXPECT_EQ(matrix(c.expect), table(coop_off_none)); }  // the draw into slot 0 came after
        if (!c.matrix) { EXPECT_EQ(matrix(c.expect), std::vector<float>(16, 0.0f)); }
        if (c.off) set_switch(c.off, nullptr);
    }
}

// --- attach matrices ----------------------------------------------------------------

TEST_F(WeaponToHand, TheBackMatrixFollowsTheWeaponAndItsSlot) {
    const uint32_t bow = weapon("bowb", kBowModel, p2), left = weapon("knifec", kKnifeModel, p2),
                   twice = weapon("knifed", kKnifeModel, p2), other = weapon("axe", kKnifeModel, p2);
    his(bow, 7);
    his(left, 0);
    his(twice, 0);
    his(twice, 1);  // the last entry decides
    his(other, 3);
    noted_bow(bow);
    struct Case {
        const char* name;
        uint32_t w, slot;
        const float* expect;
    };
    for (const Case& c : {Case{"bow in hand", bow, 7, coop_off_none}, Case{"bow away", bow, 10, coop_off_bow_away},
                          Case{"slot 0 away", left, 10, coop_off_knife_away[0]},
                          Case{"listed twice", twice, 10, coop_off_knife_away[1]},
                          Case{"slot 3 away", other, 10, coop_off_none}}) {
        SCOPED_TRACE(c.name);
        // 0x7F in each byte makes large but finite floats, so a matrix left alone still compares
        // equal to its earlier self further down; a NaN would not equal itself.
        vavodo_fill(c.w + 0x20, 0x7F, 64);
        coop_p2_render_offset(c.w, c.slot);
        EXPECT_EQ(matrix(c.w), table(c.expect));
    }
    EXPECT_EQ(coop_off_bow_away[1], 0.0f);
    // -0 equals 0, so the check above cannot see the sign; the table's entry is a negative zero,
    // and signbit holds it to that.
    EXPECT_TRUE(std::signbit(coop_off_bow_away[1]));
    vavodo_fill(left + 0x20, 0x7F, 64);
    const std::vector<float> before = matrix(left);
    set_switch("MK_COOP_NOP2OFFSET", "1");
    coop_p2_render_offset(left, 10);
    EXPECT_EQ(matrix(left), before);
    set_switch("MK_COOP_NOP2OFFSET", nullptr);
    wr32(left, kWeaponClass + 4);  // no weapon object
    coop_p2_render_offset(left, 10);
    EXPECT_EQ(matrix(left), before);
}

// --- diagnostics ------------------------------------------------------------------

TEST_F(WeaponToHand, TheTakeLogKeepsItsBudgetPerPlayer) {
    set_players(3);
    const uint32_t p3 = plant_character(6.5f, 2.5f, 1), knife = weapon("knifec", kKnifeModel, p2);
    take_by_hand(1, p3);
    his(knife, 0);
    set_switch("MK_COOP_TAKELOG", "1");
    {
        LogLines log;
        // The default budget is 60 lines, so the 61st take is silent. Player 3 later still gets
        // lines, 3 for 5 takes under the new limit, because his count is separate from player 2's,
        // which already stands at 60.
        for (int i = 0; i < 61; i++) take(p2, knife, 0);
        EXPECT_EQ(count_of(log.text(), "[TAKE] P2 takes "), 60u);
    }
    set_switch("MK_COOP_TAKELOGN", "3");
    coop_slot_set(1);
    LogLines log;
    for (int i = 0; i < 5; i++) take(p3, knife, 0);
    EXPECT_EQ(count_of(log.text(), "[TAKE] P2 takes "), 3u);  // the live slot's player is "P2"
}

TEST_F(WeaponToHand, TheTagLogLooksUpEachSlotOnceForThePlayersAndTheMachineUsers) {
    const uint32_t knife = weapon("knifec", kKnifeModel, p2), friend_ = plant_character(8.5f, 2.5f, 2),
                   enemy = plant_character(9.5f, 2.5f, 3);
    his(knife, 0);
    std::vector<uint32_t> objects;
    // Each character gets an object of its own, so ecx tells whose lookup a call was: objects[0]
    // is player 2's, [1] player 1's, [2] the friend's and [3] the enemy's.
    for (const uint32_t c : {p2, p1, friend_, enemy}) {
        const uint32_t body = guest_ram(0x10), inst = guest_ram(0x10);
        wr32(c + 0x3D0, body);
        wr32(body + 4, inst);
        objects.push_back(inst);
    }
    wr32(friend_ + 0x2F0, 7);
    const uint32_t name = guest_ram(0x10);
    for (uint32_t i = 0; i < 6; i++) wr8(name + i, static_cast<uint8_t>("friend"[i]));
    wr32(friend_ + 0x18, name);
    coop_mev_lv = coop_level_n;
    // The enemy stands first and is still passed over, and player 1 is listed as a machine user as
    // well yet looked up once. That leaves 3 lookups for four characters.
    coop_mev[0][0] = {enemy, 0x00B10000, 0};
    coop_mev[0][1] = {friend_, 0x00B20000, 0};
    coop_mev[0][2] = {p1, 0x00B30000, 0};
    coop_mevn[0] = 3;
    const uint32_t result = guest_ram(0x80);
    // Twenty words with different values, so the log line shows that all of them are printed, and
    // in order.
    for (uint32_t i = 0; i < 20; i++) wr32(result + 4 * i, 0x100 + i);
    FakeFn tag(kTagLookup, 8);
    tag.returns_eax(result);
    set_switch("MK_COOP_TAGLOG", "1");
    LogLines log;
    take(p2, knife, 0);
    // The same slot again: no lookups are added, so the count stays at 3 and does not become 6.
    take(p2, knife, 0);
    const std::vector<FakeCall> calls = tag.recorded();
    ASSERT_EQ(calls.size(), 3u);  // his, player 1's and the friend's, the first call only
    EXPECT_EQ(calls[0].ecx, objects[0]);
    EXPECT_EQ(calls[1].ecx, objects[1]);
    EXPECT_EQ(calls[2].ecx, objects[2]);
    EXPECT_EQ(calls[2].ra, 0x000D19A2u);
    EXPECT_EQ(calls[2].arg(1), 0u);
    std::string words;
    for (uint32_t i = 0; i < 20; i++) words += " " + hex_word(0x100 + i);
    EXPECT_TRUE(log.has("[TAG] slot 0 friend (type 7) inst " + hex_word(objects[2]) + " res " +
                        hex_word(rd32(friend_ + 0x494)) + " -> tag " + hex_word(result) + " (out 00000000):" + words +
                        "\n"));
}

// --- pointers that point outside guest memory -----------------------------------------

TEST_F(WeaponToHand, PointersOutsideGuestMemoryAreNotFollowed) {
    const uint32_t stray = weapon("stray", kBowModel, p2);
    wr32(stray + 0x18, 0x87FFFFF8);  // its record would end past guest memory
    his(stray, 7);
    // Following this to +4 would read 0xFFFFFFF4. The lookup is skipped and the take itself goes
    // on, so the weapon is still bound and the body's result comes back.
    wr32(p2 + 0x3D0, 0xFFFFFFF0);  // the body member
    set_switch("MK_COOP_TAKELOG", "1");
    set_switch("MK_COOP_TAGLOG", "1");
    FakeFn tag(kTagLookup, 8);
    EXPECT_EQ(take(p2, stray, 7), kBodyResult);
    EXPECT_EQ(taken(), (std::vector<Taken>{{stray, 7}}));
    EXPECT_EQ(tag.count(), 0u);
}

}  // namespace VAVODO_TEST_FILE
