// The attack-box and target-sense posters: the target mask over kind codes,
// the debug switch and the attacker's slot-8 answers (an unresolved slot as
// 0), the stores over a recycled record, an exhausted pool, and the cancel
// that ends a drawn attacker's boxes with the bound on those one holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>


#include "combat_bench.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

constexpr uint32_t kFill = 0xEEEEEEEEu;
constexpr uint32_t kDebugSwitch = 0x0043BAC0;
constexpr uint32_t kAll = 0x0080008E, kSideA = 0x01000088, kSideB = 0x00800086;

class AttackBoxes : public combat_test::CombatBench {
protected:
    uint32_t prepared() {
        const uint32_t r = recycle(0xFFFFFF7Fu);
        for (uint32_t o = message::kNext; o < actors::pool::kRecordBytes; o += 4) wr32(r + o, kFill);
        return r;
    }
    // An attacker of kind code `code` whose slot 8 reaches `answer` (or nothing).
    uint32_t attacker(uint32_t code, FakeFn* answer) {
        const uint32_t o = sender(), vtable = heap(0x40);
        wr32(o + game_object::kVtable, vtable);
        wr32(o + game_object::kKindCode, code);
        if (answer)
            FakeVtable(vtable).slot(0x20, *answer);
        else
            wr32(vtable + 0x20, 0x00012340);  // no routine there
        return o;
    }
    GuestCallResult box(uint32_t a, uint32_t sub_kind = 0) {
        return GuestCall(0x000BA020)
            .ecx(handler(25))
            .args({a, 0x7000, 0xA1, 0xB2, vavodo_bits(1.5f), 2, 0x3A, 0x4B, sub_kind})
            .pops(36)
            .result(Result::Eax)
            .run();
    }
};

TEST_F(AttackBoxes, TargetMaskByKindCodeSwitchAndSlotAnswer) {
    enum Answer { kZeroAnswer, kNonzero, kUnresolved };
    const struct {
        uint32_t code, debug;
        Answer answer;
        uint32_t mask, calls;
    } cases[] = {
        {1, 0, kZeroAnswer, kSideA, 1},  {1, 0, kNonzero, kAll, 1},  {1, 0, kUnresolved, kSideA, 1},
        {2, 0, kZeroAnswer, kSideA, 1},  {2, 0, kNonzero, kAll, 1},  {23, 0, kZeroAnswer, kSideA, 1},
        {23, 0, kNonzero, kAll, 1},      {3, 0, kZeroAnswer, kSideB, 1}, {3, 0, kNonzero, kAll, 1},
        {3, 0, kUnresolved, kSideB, 1},  {7, 0, kZeroAnswer, kAll, 0},  {17, 0, kZeroAnswer, kAll, 0},
        {24, 0, kZeroAnswer, kAll, 0},   {0, 0, kZeroAnswer, kAll, 0},  {1, 1, kZeroAnswer, kAll, 0},
        {2, 0x100, kZeroAnswer, kAll, 0}, {3, 1, kZeroAnswer, kAll, 0}, {23, 0x80000000u, kZeroAnswer, kAll, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " switch " << c.debug << " answer " << c.answer);
        wr32(kDebugSwitch, c.debug);
        FakeFn slot(0, 0);  // reached only through the planted table
        slot.returns_eax(c.answer == kNonzero ? 5 : 0);
        const uint32_t a = attacker(c.code, c.answer == kUnresolved ? nullptr : &slot);
        const uint32_t r = prepared();
        std::unique_ptr<ExpectedReport> lost;
        if (c.answer == kUnresolved && c.calls) lost = std::make_unique<ExpectedReport>("[ICALL]");
        ASSERT_EQ(box(a).eax, r);
        lost.reset();
        EXPECT_EQ(rd32(r + attack_box::kTargetMask), c.mask);
        if (c.answer != kUnresolved) {
            EXPECT_EQ(slot.count(), c.calls);
            for (const FakeCall& call : slot.calls) EXPECT_EQ(call.ecx, a);
        }
    }
}

// The kind code is read again after a nonzero answer: an attacker that became
// kind 3 meanwhile is asked a second time.
TEST_F(AttackBoxes, KindCodeReadAgainAfterANonzeroAnswer) {
    FakeFn slot(0, 0);
    int calls = 0;
    uint32_t a = 0;
    slot.body([&](const FakeCall&) {
        g_eax = calls++ == 0 ? 1 : 0;
        wr32(a + game_object::kKindCode, 3);
    });
    a = attacker(1, &slot);
    const uint32_t r = prepared();
    ASSERT_EQ(box(a).eax, r);
    EXPECT_EQ(slot.count(), 2u);
    EXPECT_EQ(rd32(r + attack_box::kTargetMask), kSideB);
}

TEST_F(AttackBoxes, BoxStoresOverARecycledRecord) {
    const uint32_t a = attacker(7, nullptr), h = handler(25);
    const uint32_t r = prepared(), head = rd32(h + actors::handler::kHead);
    ASSERT_EQ(box(a, 9).eax, r);
    EXPECT_EQ(rd32(r + message::kFlags), 0xFFFFF100u | 1u << 9 | 0x80u | 25u);
    EXPECT_EQ(rd32(r + message::kNext), head);
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {0x08, a}, {0x0C, 0}, {0x10, 0}, {0x14, 0x7000}, {0x18, 0xA1}, {0x1C, 0xB2}, {0x20, vavodo_bits(1.5f)},
        {0x24, 2}, {0x28, 0}, {0x4C, kAll}, {0x50, 0}, {0x54, 0x3A}, {0x58, 0x4B},
    };
    for (uint32_t o = message::kSender; o < actors::pool::kRecordBytes; o += 4) {
        uint32_t expected = kFill;
        for (const auto& [at, v] : want)
            if (at == o) expected = v;
        EXPECT_EQ(rd32(r + o), expected) << "word +0x" << std::hex << o;
    }
    exhaust();
    EXPECT_EQ(box(a).eax, 0u);
}

// A drawn attacker's box is stepped frame after frame and stays until the
// weapon collision is switched off (the cancel of the attacker's boxes),
// after which the frame's pass unlinks it. One attacker holds at most 16
// boxes that have not ended: with 15 the 16th is made and none ends; with
// 16 the 17th is made and the attacker's oldest ends (one line, the
// handler's count as after a cancel), another attacker's boxes untouched;
// a box that has ended counts no more.
TEST_F(AttackBoxes, ADrawnAttackersBoxesLastUntilCancelledAndAreBounded) {
    const uint32_t h = handler(25), vtable = heap(0x10);
    wr32(h + actors::handler::kVtable, vtable);
    FakeFn step(0, 4);  // a drawn attacker's step: nothing ends the box
    step.args(1);
    FakeVtable(vtable).slot(actors::handler::kUpdateSlot, step);
    const uint32_t a = attacker(7, nullptr), other = attacker(7, nullptr);
    for (uint32_t o : {a, other}) wr32(o + game_object::kFlags, game_object::flag::kAwake);
    auto pass = [&] { GuestCall(0x000C79B0).ecx(h).pops(0).run(); };
    auto listed = [&](uint32_t box) {
        for (uint32_t m = rd32(h + actors::handler::kHead); m != 0; m = rd32(m + message::kNext))
            if (m == box) return true;
        return false;
    };
    auto ended = [](uint32_t box) { return (rd32(box + message::kFlags) & message::kCancelled) != 0; };
    auto cancel = [&](uint32_t sender) { GuestCall(0x000C6790).args({sender}).pops(4).run(); };
    auto count = [&] { return rd16(h + actors::handler::kCount); };

    const uint32_t first = box(a).eax;
    ASSERT_NE(first, 0u);
    for (int frame = 0; frame < 3; frame++) pass();
    EXPECT_EQ(step.count(), 3u);
    EXPECT_TRUE(listed(first) && !ended(first)) << "stepped, not ended";
    cancel(a);
    EXPECT_TRUE(ended(first));
    pass();
    EXPECT_FALSE(listed(first)) << "unlinked by the pass after the cancel";
    EXPECT_EQ(step.count(), 3u);

    const uint32_t others = box(other).eax;
    std::vector<uint32_t> made;
    for (uint32_t n = 1; n <= 15; n++) {
        made.push_back(box(a).eax);
        ASSERT_NE(made.back(), 0u) << "box " << n;
    }
    uint16_t before = count();
    made.push_back(box(a).eax);
    ASSERT_NE(made.back(), 0u);
    for (uint32_t m : made) EXPECT_FALSE(ended(m)) << "the 16th ends none";
    EXPECT_EQ(count(), static_cast<uint16_t>(before + 1));
    before = count();
    testing::internal::CaptureStderr();
    const uint32_t seventeenth = box(a).eax;
    EXPECT_EQ(count(), before) << "one made, one ended as the cancel ends it";
    const uint32_t eighteenth = box(a).eax;
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(seventeenth, 0u);
    ASSERT_NE(eighteenth, 0u);
    EXPECT_TRUE(ended(made[0])) << "the 17th ends the oldest";
    EXPECT_TRUE(ended(made[1])) << "the 18th the next";
    for (size_t n = 2; n < made.size(); n++) EXPECT_FALSE(ended(made[n])) << n;
    EXPECT_FALSE(ended(seventeenth) || ended(eighteenth));
    EXPECT_FALSE(ended(others)) << "the bound is the attacker's own";
    char line[128];
    std::snprintf(line, sizeof line,
                  "[COMBAT] attacker %08X holds 16 attack boxes that have not ended: its oldest ended for a new one\n", a);
    EXPECT_EQ(log, line);
    // A box ended by other means no longer counts: the next post ends none.
    wr32(made[5] + message::kFlags, rd32(made[5] + message::kFlags) | message::kCancelled);
    EXPECT_NE(box(a).eax, 0u);
    EXPECT_FALSE(ended(made[2]));
    pass();
    EXPECT_FALSE(listed(made[0]) || listed(made[1]) || listed(made[5]));
    EXPECT_TRUE(listed(made[2]));
}

// A damaged list that loops back on itself (a box its own next): the walk
// for the bound stops after as many records as the pool holds, where it has
// met the attacker's box at every step, so that box ends and the post is
// made. In a child that a watch ends after 20 s, so that a walk that never stops fails
// here rather than at the test runner's limit.
TEST_F(AttackBoxes, AListThatLoopsBackOnItselfIsWalkedAPoolsWorthOnly) {
    const uint32_t a = attacker(7, nullptr);
    const uint32_t looped = box(a).eax;
    ASSERT_NE(looped, 0u);
    wr32(looped + message::kNext, looped);
    EXPECT_EXIT(
        {
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(20));
                std::_Exit(2);
            }).detach();
            const uint32_t made = box(a).eax;
            const bool ended = (rd32(looped + message::kFlags) & message::kCancelled) != 0;
            std::fflush(nullptr);
            std::_Exit(made != 0 && made != looped && ended ? 0 : 1);
        },
        testing::ExitedWithCode(0), "holds 16 attack boxes that have not ended: its oldest ended for a new one");
}

TEST_F(AttackBoxes, TargetSenseRequest) {
    const uint32_t requester = sender(), h = handler(26);
    const uint32_t r = prepared();
    const GuestCallResult res = GuestCall(0x000BACC0)
                                    .ecx(h)
                                    .args({requester, 1, 2, 3, 4, 0xC5, 0x6000})
                                    .pops(28)
                                    .result(Result::Eax)
                                    .run();
    ASSERT_EQ(res.eax, r);
    EXPECT_EQ(rd32(r + message::kFlags), 0xFFFFF100u | 0x69Au);
    EXPECT_EQ(rd32(h + actors::handler::kHead), r);
    const uint32_t want[] = {requester, kFill, kFill, 1, 2, 3, 4, 0xC5, 0x6000, kFill};
    for (uint32_t k = 0; k < 10; k++) EXPECT_EQ(rd32(r + 0x08 + 4 * k), want[k]) << k;
    exhaust();
    EXPECT_EQ(GuestCall(0x000BACC0).ecx(h).args({requester, 1, 2, 3, 4, 5, 6}).pops(28).result(Result::Eax).run().eax,
              0u);
}

}  // namespace
