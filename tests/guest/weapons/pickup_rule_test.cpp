// The pickup rule over the image's kind bytes and case table (cases by
// their rank in the rule's code, planted out of order), the message handler
// and the show with the glow's effect object.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "pickup_bench.h"
#include "guest/weapons/effect_object.h"
#include "guest/weapons/pickup.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace pickup;

// Calls the guest's rule, handler and show by address and compares what they return, write and
// call with the expected results. The fixture writes the case table and a player into guest
// memory; its helper then points one kind at a case, makes a pickup of that kind and runs the
// rule. Faked guest functions supply the experience record and the random choice, and log their
// calls so that arguments and order can be checked.
const uint32_t kRuleBytes = 0x0008FC4C, kRuleTable = 0x0008FC30;
// Case addresses in rank order: health, experience, health or experience,
// ammunition, random drop, always, never.
const uint32_t kCases[] = {0x0008FB75, 0x0008FB90, 0x0008FBA8, 0x0008FBC4, 0x0008FBE0, 0x0008FC10, 0x0008FC20};
// The table holds them permuted; the kind bytes name table entries.
const uint32_t kTableOrder[] = {4, 0, 6, 2, 5, 1, 3};  // entry i holds case kTableOrder[i]

// Inverts kTableOrder: rank 0 sits in entry 1, so a kind byte of 1 leads to the health case. A
// rank above 6 is not found and falls back to entry 0.
uint8_t entry_of(uint32_t rule_case) {
    for (uint8_t i = 0; i < 7; i++) {
        if (kTableOrder[i] == rule_case) return i;
    }
    return 0;
}

class PickupRule : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_.emplace([this](uint32_t n) { return heap(n); });
        for (uint32_t i = 0; i < 7; i++) wr32(kRuleTable + 4 * i, kCases[kTableOrder[i]]);
        player_.emplace(heap(0x400));
        record_ = heap(840);
        hero_.emplace(0x00098EE0, 0);
        hero_->returns_eax(record_);
    }
    uint32_t player() const { return player_->address(); }
    // The rule's answer for a pickup of `kind` whose byte names `rule_case`.
    uint32_t wanted(uint32_t rule_case, uint32_t kind = 3) {
        // Kinds 0 to 13 have a byte. For a larger kind nothing is written, so rule_case has no
        // effect and memory past the fourteenth byte stays as it is.
        if (kind < 14) wr8(kRuleBytes + kind, entry_of(rule_case));
        const uint32_t p = bench_->make(kind);
        return GuestCall(0x0008FB60).ecx(p).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    std::optional<PickupBench> bench_;
    std::optional<PickupPlayer> player_;
    std::optional<FakeFn> hero_;
    uint32_t record_ = 0;
};

TEST_F(PickupRule, HealthAndAmmunitionCasesCompareThePlayersValues) {
    EXPECT_EQ(wanted(0), 0u);
    player_->health = 99;
    EXPECT_EQ(wanted(0), 1u);
    EXPECT_EQ(wanted(2), 1u) << "health not full decides";
    wr16(player() + 0x304, 12);
    wr16(player() + 0x306, 12);
    EXPECT_EQ(wanted(3), 0u);
    wr16(player() + 0x304, 11);
    EXPECT_EQ(wanted(3), 1u);
    EXPECT_EQ(wanted(5), 1u);
    EXPECT_EQ(wanted(6), 0u);
    EXPECT_EQ(wanted(5, 13), 1u) << "kind 13 is the last with a byte";
    // With health at 0 the refusals below can't come from a full player. Kind 0xFFFFFFFF would
    // also slip under a signed compare with 13.
    player_->health = 0;
    EXPECT_EQ(wanted(5, 14), 0u) << "kind 14: not wanted whatever the bytes";
    EXPECT_EQ(wanted(5, 0xFFFFFFFF), 0u);
}

TEST_F(PickupRule, ExperienceIsFullAtOneHundredThousand) {
    struct Case {
        float whole;
        int32_t part;
        uint32_t wanted;
    };
    // The float is cut toward zero, the integer added and the sum compared for equality with
    // 100000. 99990.75 with 10 gives 100000, full; with 9 it gives 99999, where rounding would
    // reach 100000. -0.75 becomes 0, not -1. A sum of 100001 is wanted again.
    const Case cases[] = {{99990.75f, 10, 0}, {99990.75f, 9, 1}, {-0.75f, 100000, 0}, {0.0f, 100001, 1}};
    for (const Case& c : cases) {
        wrf(record_ + 0x90, c.whole);
        wr32(record_ + 0x64, static_cast<uint32_t>(c.part));
        EXPECT_EQ(wanted(1), c.wanted) << c.whole << " " << c.part;
        EXPECT_EQ(wanted(2), c.wanted) << "full health: experience decides";
    }
}

TEST_F(PickupRule, ARandomDropIsWantedUnlessItChoosesNothing) {
    FakeFn choice(0x0009D4C0, 4);
    // 8 and 10 lie on either side of 9 to show that 9 is singled out and is not a limit.
    for (int32_t r : {-1, 9, 0, 8, 10, 13}) {
        choice.returns_eax(static_cast<uint32_t>(r));
        EXPECT_EQ(wanted(4, 11), (r == -1 || r == 9) ? 0u : 1u) << r;
        EXPECT_EQ(choice.calls.back().ecx, record_);
        EXPECT_EQ(choice.calls.back().arg(0), 11u);
    }
}

TEST_F(PickupRule, TheHandlerCollectsAShownPickupOnATouch) {
    FakeFn collect(0x0008F960, 0), entity(0x0008C4A0, 8);
    entity.returns_eax(0x4242);
    const uint32_t p = bench_->make(0);
    struct Case {
        uint32_t flags, type;
        bool collected;
    };
    // 0x1000D holds 13 in its low 16 bits, so the whole type word is not what is compared.
    const Case cases[] = {{flag::kShown, 13, true}, {flag::kShown, 0x1000D, true}, {0, 13, false},
                          {flag::kShown, 14, false}, {flag::kShown | flag::kTaken, 12, false}};
    for (const Case& c : cases) {
        wr32(p + kFlags, c.flags);
        const size_t before = collect.count();
        const GuestCallResult r = GuestCall(0x0008FC60).ecx(p).args({c.type, 0x777}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0x4242u);
        EXPECT_EQ(collect.count() - before, c.collected ? 1u : 0u) << c.type;
        EXPECT_EQ(entity.calls.back().args, (std::vector<uint32_t>{c.type, 0x777}));
        EXPECT_EQ(entity.calls.back().ecx, p);
        if (c.collected) { EXPECT_LT(collect.calls.back().seq, entity.calls.back().seq); }
    }
}

TEST_F(PickupRule, ShowSetsTheDrawnBitAndAsksTheGlowsObject) {
    FakeFn show(0x00161300, 4);
    show.returns_eax(0x99);
    const uint32_t object = heap(0x310), vtable = heap(0x100);
    wr32(object, vtable);
    FakeVtable(vtable).slot(0x3C, show);
    const uint32_t first = heap(28), second = heap(28), empty = heap(28);
    wr32(first + 24, 5);
    wr32(first + 4, second);
    wr32(second + 24, 6);
    wr32(second + 12, object);
    wr32(second + 4, empty);
    wr32(empty + 24, 7);
    wr32(effect_object::kRunning + 4, first);
    const uint32_t p = bench_->make(0);
    struct Case {
        uint32_t handle, show, eax;
        bool drawn;
    };
    // Bit 0 of the argument decides the drawn bit, while the object gets the whole word. Handle 8
    // is on no node and 7 and 5 name nodes given no object: these return 0, yet the drawn bit
    // still follows the argument.
    const Case cases[] = {{6, 0xFFFFFFFE, 0x99, false}, {6, 1, 0x99, true}, {8, 0, 0, false}, {7, 3, 0, true},
                          {5, 1, 0, true}};
    for (const Case& c : cases) {
        wr32(p + kGlowHandle, c.handle);
        // The flags start as the opposite of the result, so the compare also shows that no other
        // bit moved.
        wr32(p + game_object::kFlags, c.drawn ? 0 : 0xFFFFFFFF);
        const size_t before = show.count();
        const GuestCallResult r = GuestCall(0x0008FC90).ecx(p).args({c.show}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.eax) << c.handle;
        EXPECT_EQ(rd32(p + game_object::kFlags), c.drawn ? game_object::flag::kDrawn : ~game_object::flag::kDrawn)
            << c.handle;
        EXPECT_EQ(show.count() - before, c.handle == 6 ? 1u : 0u) << c.handle;
        if (c.handle == 6) {
            EXPECT_EQ(show.calls.back().ecx, object);
            EXPECT_EQ(show.calls.back().arg(0), c.show);
        }
    }
}

}  // namespace
