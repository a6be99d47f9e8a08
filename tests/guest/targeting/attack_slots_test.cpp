// Attack slots and the aim-list upkeep, frame by frame: slots by key with
// ties in list order, the unslotted attackers' bits, ageing and replacement,
// the promotion and budget, the bearing bits, and the slot count bounded to
// the 16 slots there are.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <utility>
#include <vector>

#include "guest/targeting/log_capture.h"
#include "guest/targeting/targeting_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kAges = 0x00418B90;
using Bits = std::vector<std::pair<uint32_t, uint32_t>>;  // (actor, bit) in order

class AttackSlots : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        ImagePlanter()
            .f32(targeting::kHalf, 0.625f)
            .f32(0x0018AC58, 0.0625f)
            .f32(0x0018AC54, 1.5f)
            .f32(0x001B0C60, 10.0f)
            .f32(0x004B8BA4, 1200.0f)
            .f32(targeting::kAngle, 0.5f)
            .f32(targeting::kFullTurn, 3.0f);
        wr32(targeting::kSlotSetting, 3);
        bits_ = std::make_unique<FakeFn>(0x00055C70, 4);
        bits_->body([this](const FakeCall& c) { set.push_back({owner_of(c.ecx - 0x20), c.arg(0)}); });
        bearing_ = std::make_unique<FakeFn>(0x000189F0, 0);
        bearing_->args(2).body([](const FakeCall& c) { vavodo_fpush(std::bit_cast<float>(c.arg(0))); });
        recent_ = std::make_unique<FakeFn>(0x000576D0, 0);
    }
    uint32_t owner_of(uint32_t brain) { return rd32(brain + 4); }
    // An actor of list 2 with its key, targeting the player unless told.
    uint32_t attacker(float key, bool targets = true) {
        const uint32_t a = actor();
        wrf(brain(a) + 0xA8, key);
        wr32(brain(a) + 0x98, targets ? player() : 0);
        const uint32_t own = heap(0x400);
        wr32(brain(a) + 4, a);
        wrf(a + 0x36C, 2.0f);
        (void)own;
        return a;
    }
    void list2(const std::vector<uint32_t>& actors) {
        for (uint32_t i = 0; i < actors.size(); i++) wr32(0x00411140 + 4 * i, actors[i]);
        wr32(0x004114AC, static_cast<uint32_t>(actors.size()));
    }
    void slots(int32_t n) { wr32(0x004114A8, static_cast<uint32_t>(n)); }
    void step() {
        set.clear();
        GuestCall(0x00059140).ra(0x0005AAC5).pops(0).result(Result::None).run();
    }
    std::vector<uint32_t> holders() {
        std::vector<uint32_t> h;
        for (uint32_t i = 0; i < rd32(0x00411240); i++) h.push_back(rd32(0x00411350 + 4 * i));
        return h;
    }
    std::vector<uint32_t> aims() {
        std::vector<uint32_t> h;
        for (uint32_t i = 0; i < rd32(0x00411498); i++) h.push_back(rd32(0x004114C0 + 4 * i));
        return h;
    }
    Bits set;
    std::unique_ptr<FakeFn> bits_, bearing_, recent_;
};

TEST_F(AttackSlots, SlotsBySmallestKeyTiesInListOrder) {
    const uint32_t a = attacker(5), b = attacker(2), c = attacker(1000), d = attacker(2), e = attacker(7),
                   f = attacker(0.5f, false);
    list2({a, b, c, d, e, f});
    slots(3);
    step();
    EXPECT_EQ(holders(), (std::vector<uint32_t>{b, d, a}));
    // The unslotted attackers get 50 then 51; the one targeting another nothing.
    const Bits unslotted = {{c, 50}, {c, 51}, {e, 50}, {e, 51}};
    ASSERT_GE(set.size(), 4u);
    EXPECT_EQ(Bits(set.begin(), set.begin() + 4), unslotted);
    EXPECT_EQ(recent_->calls.size(), 1u) << "ends in the recent-target update";
    EXPECT_EQ(recent_->calls[0].ra, 0x0005AAC5u) << "its return is the step's caller's";
}

TEST_F(AttackSlots, NoSlotsEmptyTheAimList) {
    const uint32_t a = attacker(1), b = attacker(2);
    list2({a, b});
    aim_list({a, b});
    slots(0);
    step();
    EXPECT_TRUE(holders().empty());
    EXPECT_TRUE(aims().empty());
    EXPECT_EQ(set, (Bits{{a, 50}, {a, 51}, {b, 50}, {b, 51}}));
}

TEST_F(AttackSlots, MoreThanSixteenSlotsAsked) {
    std::vector<uint32_t> many;
    for (int i = 0; i < 20; i++) many.push_back(attacker(static_cast<float>(i)));
    list2(many);
    wr32(0x00411390, 0xC0FFEE);
    for (int32_t n : {16, 20}) {
        slots(n);
        capture();
        step();
        const std::string log = captured();
        EXPECT_EQ(holders().size(), 16u) << n;
        EXPECT_EQ(rd32(0x00411390), 0xC0FFEEu) << n << ": the word after the slots untouched";
        EXPECT_EQ(log.find("[AIM] 20 attack slots asked; 16 used") != std::string::npos, n == 20) << log;
    }
    slots(-3);
    step();
    EXPECT_TRUE(holders().empty());
}

TEST_F(AttackSlots, AgeingAndReplacement) {
    const uint32_t member = attacker(2), other = attacker(3);
    list2({member, other});
    slots(1);
    aim_list({member});
    step();
    EXPECT_EQ(aims(), (std::vector<uint32_t>{member}));
    EXPECT_EQ(rd32(kAges), 2u) << "by 2 while below 61";
    wr32(kAges, 59);
    step();
    EXPECT_EQ(rd32(kAges), 61u);
    wr32(kAges, 60);
    step();
    EXPECT_EQ(rd32(kAges), 61u) << "60 + 1, no further raise";
    // Two slots: the other holder joins within the budget.
    slots(2);
    step();
    EXPECT_EQ(aims(), (std::vector<uint32_t>{member, other}));
    // Holder 0 not in the list overtakes an old member when its key is below
    // 0.625 times the member's (2.0: 1.25).
    ImagePlanter().f32(0x0018AC54, 0.75f);  // no promotion
    aim_list({member});
    const struct {
        float key;
        bool replaced;
    } cases[] = {{1.0f, true}, {1.25f, false}};
    for (const auto& c : cases) {
        aim_list({member});
        wr32(kAges, 70);
        wrf(brain(other) + 0xA8, c.key);
        step();
        const std::vector<uint32_t> kept = {member, other}, replaced = {other};
        EXPECT_EQ(aims(), c.replaced ? replaced : kept) << c.key;
    }
}

// Promotion of a close holder 0 into entry 0, then the marked entry 0
// closed up when no holder is left to fill it: the list ends empty.
TEST_F(AttackSlots, PromotionThenClosingUp) {
    const uint32_t member = attacker(2), other = attacker(1);
    list2({member, other});
    slots(2);
    aim_list({member});
    wr32(kAges, 70);
    step();
    EXPECT_TRUE(aims().empty());
}

TEST_F(AttackSlots, LeavingMemberAndFullAimList) {
    const uint32_t member = attacker(2);
    list2({member});
    slots(1);
    aim_list({member});
    wr32(member + 0x49C, 0x80);
    step();
    EXPECT_TRUE(aims().empty());
    EXPECT_EQ(rd32(member + 0x49C), 0u) << "0x80 cleared";
}

// Holders join within the budget (0.0625 + 2.0 each): at 8.0625 four, at
// 8.0 three; with room for all, the list stops at 16.
TEST_F(AttackSlots, BudgetAndCapacity) {
    std::vector<uint32_t> many;
    for (int i = 0; i < 16; i++) many.push_back(attacker(static_cast<float>(2 + i)));
    list2(many);
    slots(16);
    const struct {
        float budget;
        size_t joined;
    } cases[] = {{8.0625f, 4}, {8.0f, 3}, {1000.0f, 16}};
    for (const auto& c : cases) {
        aim_list({});
        ImagePlanter().f32(0x001B0C60, c.budget);
        step();
        EXPECT_EQ(aims(), std::vector<uint32_t>(many.begin(), many.begin() + c.joined)) << c.budget;
    }
    // Left-out holders get bit 51.
    aim_list({});
    ImagePlanter().f32(0x001B0C60, 8.0f);
    step();
    size_t signalled = 0;
    for (const auto& s : set) signalled += s.second == 51;
    EXPECT_EQ(signalled, 13u);
}

TEST_F(AttackSlots, BearingBits) {
    // The fake bearing is its first argument, -(x - px) with the player at 0:
    // a and b at 1.0, c at -2.1. (a, b): d = 0, below 0.5: a 52, b 53.
    // (a, c) and (b, c): d = 3.1, not above pi (3.25), above 3.0: the larger
    // bearing gets 53.
    const uint32_t a = attacker(1), b = attacker(2), c = attacker(3);
    wrf(a + 0xF0, -1.0f), wrf(b + 0xF0, -1.0f), wrf(c + 0xF0, 2.1f);
    list2({a, b, c});
    aim_list({a, b, c});
    slots(3);
    step();
    Bits bearing_bits;
    for (const auto& s : set)
        if (s.second >= 52) bearing_bits.push_back(s);
    EXPECT_EQ(bearing_bits, (Bits{{a, 52}, {b, 53}, {a, 53}, {c, 52}, {b, 53}, {c, 52}}));
    // c at -4.5: d = -3.5 wraps to 3.0, not above 3.0: nothing.
    wrf(c + 0xF0, -4.5f);
    step();
    bearing_bits.clear();
    for (const auto& s : set)
        if (s.second >= 52) bearing_bits.push_back(s);
    EXPECT_EQ(bearing_bits, (Bits{{a, 52}, {b, 53}}));
    // One holder: no pairs.
    slots(1);
    step();
    for (const auto& s : set) EXPECT_LT(s.second, 52u);
}

// Aim-list members of type 30 get bit 51 while the clock, as an integer,
// lies above 500 in its 5000 period (the sign of the clock kept).
TEST_F(AttackSlots, PeriodicSignalOfTypeThirty) {
    const uint32_t member = attacker(2);
    wr32(member + 0x2F0, 30);
    list2({member});
    slots(1);
    const struct {
        float clock;
        bool signalled;
    } cases[] = {{1200.0f, true}, {500.9f, false}, {501.0f, true}, {5400.0f, false}, {5600.0f, true}, {-600.0f, false}};
    for (const auto& c : cases) {
        aim_list({member});
        wr32(kAges, 0);
        ImagePlanter().f32(0x004B8BA4, c.clock);
        step();
        const Bits signalled = {{member, 51}};
        EXPECT_EQ(set, c.signalled ? signalled : Bits()) << c.clock;
    }
    wr32(member + 0x2F0, 31);
    aim_list({member});
    step();
    EXPECT_TRUE(set.empty());
}

TEST_F(AttackSlots, InnerEntriesUnreached) {
    expect_unreached({0x0005957B, 0x00059641, 0x00059650});
}

}  // namespace
