// The player's heal and ammunition gains at their caps, and the drop
// choice's four rules (planted out of order over kinds 10 to 13) at the
// chance and fraction bounds, with the draws counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's healing, ammunition gain and drop choice on a player laid out by hand in guest
// memory. The virtual calls for health, maximum and setting health lead to fakes that share one
// health field with the guest code, so the outcome shows in one place and the call counts tell
// which path was taken. state() and draw_ supply the inputs, and the rule table planted in SetUp
// decides which rule a drop kind runs.
const uint32_t kPlayer = 0x0043B15C;
const uint32_t kVtable = 0x00161400;
const uint32_t kRuleTable = 0x0009D63C;
// The kind minus 10 picks a table word, and the word names the rule. Since the words are planted
// out of order, a choice made from the kind alone would fail.
const uint32_t kRuleA = 0x0009D554, kRuleB = 0x0009D576, kRuleC = 0x0009D5DA, kRuleD = 0x0009D62C;
// Odd constants: chances A, B, C; health fractions 1, 2, 3 (3 is also the
// ammunition fraction).
const float kChanceA = 0.375f, kChanceB = 0.625f, kChanceC = 0.125f;
const float kH1 = 0.3125f, kH2 = 0.1875f, kH3 = 0.5625f;

class PlayerHealth : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        player_ = heap(0x400);
        wr32(player_, kVtable);
        wr32(kPlayer, player_);
        health_.emplace(0x00161500, 0);
        max_.emplace(0x00161510, 0);
        set_.emplace(0x00161520, 4);
        // Reads the field afresh at each call, so a gain the guest code wrote straight into memory
        // is seen by a later health read.
        health_->body([this](const FakeCall&) { g_eax = rd32(player_ + 0x2FC); });
        max_->body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(max_value_); });
        set_->body([this](const FakeCall& c) { wr32(player_ + 0x2FC, c.arg(0)); });
        FakeVtable(kVtable).slot(0x98, *health_).slot(0xA4, *max_).slot(0x9C, *set_);
        ImagePlanter()
            .f32(0x001752B0, kChanceA)
            .f32(0x001752B4, kChanceB)
            .f32(0x001752B8, kChanceC)
            .f32(0x00172484, kH1)
            .f32(0x001706C4, kH2)
            .f32(0x001706A8, kH3);
        // Kinds 10..13 get rules D, B, A, C.
        wr32(kRuleTable, kRuleD);
        wr32(kRuleTable + 4, kRuleB);
        wr32(kRuleTable + 8, kRuleA);
        wr32(kRuleTable + 12, kRuleC);
        random_.emplace(0x000F8980, 0);
        random_->body([this](const FakeCall&) { vavodo_fpush(draw_); });
    }
    void state(int32_t health, int32_t max, int16_t ammo, int16_t max_ammo) {
        wr32(player_ + 0x2FC, static_cast<uint32_t>(health));
        max_value_ = max;
        wr16(player_ + 0x304, static_cast<uint16_t>(ammo));
        wr16(player_ + 0x306, static_cast<uint16_t>(max_ammo));
    }
    uint32_t choose(uint32_t kind) {
        return GuestCall(0x0009D4C0).ecx(0x4AB598).args({kind}).pops(4).result(Result::Eax).run().eax;
    }
    std::optional<FakeFn> health_, max_, set_, random_;
    uint32_t player_ = 0;
    int32_t max_value_ = 100;
    double draw_ = 0.0;
};

// A sum above the maximum goes through the setter: 50 + 51 is 101, so the maximum is asked for
// again and 100 is set. A sum equal to it, 50 + 50, needs no setter, and there is no floor: 50 -
// 70 stays -20.
TEST_F(PlayerHealth, HealsCapAtTheMaximum) {
    struct Case {
        int32_t health, amount, after;
        bool capped;
    };
    const Case cases[] = {{50, 30, 80, false}, {50, 50, 100, false}, {50, 51, 100, true}, {90, 1000, 100, true},
                          {50, -70, -20, false}};
    for (const Case& c : cases) {
        state(c.health, 100, 0, 0);
        const size_t maxes = max_->count(), sets = set_->count();
        GuestCall(0x0009D400).args({static_cast<uint32_t>(c.amount)}).pops(4).run();
        EXPECT_EQ(static_cast<int32_t>(rd32(player_ + 0x2FC)), c.after) << c.amount;
        EXPECT_EQ(set_->count() - sets, c.capped ? 1u : 0u) << c.amount;
        EXPECT_EQ(max_->count() - maxes, c.capped ? 2u : 1u) << "a second maximum for the cap";
    }
}

TEST_F(PlayerHealth, AmmunitionCapsAtTheMaximum) {
    struct Case {
        int16_t ammo, max;
        uint32_t amount;
        int16_t after;
    };
    // The amount counts by its low 16 bits: 0xFFFFFFF6 acts as -10 and gives 20, 0xABCD0002 acts
    // as 2 and gives 32.
    const Case cases[] = {{40, 40, 5, 40}, {30, 40, 10, 40}, {30, 40, 11, 40}, {30, 40, 9, 39},
                          {30, 40, 0xFFFFFFF6, 20}, {30, 40, 0xABCD0002, 32}};
    for (const Case& c : cases) {
        state(10, 100, c.ammo, c.max);
        const GuestCallResult r = GuestCall(0x0009D460).args({c.amount}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(static_cast<int16_t>(rd16(player_ + 0x304)), c.after) << c.amount;
        EXPECT_EQ(r.eax, player_ + 0x2FC);
        EXPECT_EQ(rd16(player_ + 0x306), static_cast<uint16_t>(c.max));
    }
}

TEST_F(PlayerHealth, OnlyRandomDropKindsAreChosen) {
    for (uint32_t kind : {9u, 14u, 0u, 0xFFFFFFFFu}) {
        EXPECT_EQ(choose(kind), 0u) << kind;
    }
    EXPECT_EQ(random_->count(), 0u) << "no draw";
    EXPECT_EQ(health_->count(), 0u);
    draw_ = 0.99;
    EXPECT_EQ(choose(10), 8u) << "rule D: always 8";
    EXPECT_EQ(random_->count(), 0u) << "rule D draws nothing";
}

// A draw must be below the rule's chance, and a fraction below its limit, to count; equality falls
// through. For kind 11, 29/160 is under 0.1875 and gives 1, 30/160 is not but is under 0.5625 and
// gives 0, and 90/160 passes on to the ammunition, where 8/16 is under 0.5625 and gives 6. With no
// match the answer is 9.
TEST_F(PlayerHealth, TheRulesFollowTheDrawAndTheFractions) {
    struct Case {
        uint32_t kind;
        double draw;
        int32_t health;
        int16_t ammo;
        uint32_t answer;
    };
    // Maximum health 160, maximum ammunition 16: 0.3125 = 50/160 = 5/16,
    // 0.1875 = 30/160 = 3/16, 0.5625 = 90/160 = 9/16.
    const Case cases[] = {
        // Rule A (kind 12).
        {12, kChanceA, 10, 0, 9},  {12, 0.37, 49, 16, 0}, {12, 0.37, 50, 8, 6}, {12, 0.37, 50, 9, 9},
        // Rule B (kind 11).
        {11, kChanceB, 10, 0, 9},  {11, 0.6, 29, 16, 1}, {11, 0.6, 30, 16, 0}, {11, 0.6, 89, 16, 0},
        {11, 0.6, 90, 8, 6},       {11, 0.6, 160, 16, 9}, {11, 0.0, 160, 16, 9},
        // Rule C (kind 13).
        {13, kChanceC, 10, 0, 9},  {13, 0.12, 29, 16, 1}, {13, 0.12, 30, 8, 7}, {13, 0.12, 30, 9, 9},
    };
    for (const Case& c : cases) {
        state(c.health, 160, c.ammo, 16);
        draw_ = c.draw;
        const size_t draws = random_->count();
        EXPECT_EQ(choose(c.kind), c.answer) << c.kind << " " << c.draw << " " << c.health << " " << c.ammo;
        EXPECT_EQ(random_->count() - draws, 1u) << "one draw a call";
    }
}

// The limits are tested with less-than, which is false for NaN and for infinity, so a zero maximum
// ends in the same 9 as a full player.
TEST_F(PlayerHealth, NoMaximumGivesFractionsThatAreNotLess) {
    state(0, 0, 0, 0);
    draw_ = 0.0;
    EXPECT_EQ(choose(11), 9u) << "0/0 is NaN: not less than any fraction";
    state(5, 0, 3, 0);
    EXPECT_EQ(choose(13), 9u) << "5/0 is infinite";
}

}  // namespace
