// Aim assignment: the hand-over of a context's nodes to the pair records,
// the copy into the brain's four target slots, the aim-target pick's strict
// comparison, and the assignment's order over aimers and candidates.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "guest/targeting/aim_table.h"
#include "guest/targeting/targeting_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Builds small aim tables by hand in guest memory and runs the assignment steps on them one at a
// time, then the whole assignment with its steps faked. A context is a linked list of scored
// candidates for one aimer, with a cursor at +8 that the hand-over and the copy move along. The
// hand-over offers nodes from the cursor onwards, the copy turns candidate indices into actor
// pointers in the brain, and the pick asks about one actor against the aimers in the table. Tests
// that walk a context twice must put the cursor back themselves.
constexpr uint32_t kTable = 0x00411510;
// Planted as 0.0625, so a score of 0.03125 counts as negative although it is above true zero.
constexpr uint32_t kZero = 0x0018AC58;

class AimAssignment : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        ImagePlanter().f32(kZero, 0.0625f).f32(0x00411508, 6.5f);
        wr32(0x0043B164, heap(0x80));
        // Created after the base set-up, which clears the overrides. Its 0.75 goes back on the x87
        // stack and turns up as the sixth argument of an offer.
        size_ = std::make_unique<FakeFn>(0x00053BB0, 0);
        size_->body([](const FakeCall&) { vavodo_fpush(0.75); });
    }
    // A fresh context i with nodes {score, candidate, distance, word} in order.
    uint32_t context(uint32_t i, std::vector<std::vector<float>> nodes) {
        // The guest's own reset links five empty nodes first, and the loop then fills them along
        // the next index at +20. Pass at most five; nodes not filled keep candidate -1, which ends
        // a walk.
        const uint32_t ctx = aim::context(kTable, i);
        GuestCall(0x000579A0).ecx(ctx).pops(0).result(Result::None).run();
        uint32_t n = rd32(ctx);
        for (const auto& v : nodes) {
            wrf(n, v[0]);
            // Goes through int32_t because converting a negative float straight to an unsigned
            // type is undefined.
            wr32(n + 4, static_cast<uint32_t>(static_cast<int32_t>(v[1])));
            wrf(n + 8, v[2]);
            wr32(n + 12, static_cast<uint32_t>(v[3]));
            n = aim::node(ctx, rd8(n + 20));
        }
        return ctx;
    }
    uint32_t aimer(uint32_t i) {
        const uint32_t a = actor();
        wr32(kTable + 4 * i, a);
        // The count only grows, so aimer(1) alone leaves a count of 2 with slot 0 not set by this
        // helper.
        if (rd32(kTable + 0x340) <= i) wr32(kTable + 0x340, i + 1);
        return a;
    }
    std::unique_ptr<FakeFn> size_;
};

TEST_F(AimAssignment, HandOver) {
    const uint32_t a = aimer(1);
    FakeFn offer(0x00056D30, 24);
    uint32_t takes_at = 99, raise_at = 99;
    offer.body([&](const FakeCall&) {
        const size_t n = offer.calls.size();
        // The counters at +0x348 are one word per aimer, and this is the one for aimer 1. The call
        // being handled is already in the list, so n is 1 on the first offer.
        if (n == raise_at) wr32(kTable + 0x348 + 4, 5);
        // The upper 24 bits are set in both answers, so a caller that tested all of eax instead of
        // al would take a refusal for a yes.
        g_eax = n == takes_at ? 0xFFFFFF01u : 0xFFFFFF00u;
    });
    auto hand_over = [&] {
        return GuestCall(0x00058E70).ecx(kTable).args({1}).pops(4).result(Result::Al).run().eax & 0xFF;
    };
    const uint32_t ctx = context(1, {{3, 7, 10, 3}, {2, 4, 12, 2}, {1, 9, 14, 1}});
    // The second node taken: al 1, the cursor stays on it.
    takes_at = 2;
    EXPECT_EQ(hand_over(), 1u);
    ASSERT_EQ(offer.calls.size(), 2u);
    EXPECT_EQ(offer.calls[0].args, (std::vector<uint32_t>{7, 1, vavodo_bits(3.0f), vavodo_bits(10.0f), 3,
                                                          vavodo_bits(0.75f)}));
    EXPECT_EQ(offer.calls[1].arg(0), 4u);
    EXPECT_EQ(rd32(ctx + 8), aim::node(ctx, 1));
    EXPECT_EQ(size_->calls[0].ecx, brain(a));
    // None taken: the walk ends at the first empty node (candidate -1).
    offer.calls.clear();
    takes_at = 99;
    // The hand-over resumes at the cursor, which the last run left on the second node; without
    // going back to the head, the node with candidate 7 would be skipped.
    wr32(ctx + 8, rd32(ctx));
    EXPECT_EQ(hand_over(), 0u);
    EXPECT_EQ(offer.calls.size(), 3u);
    // The used-node count: 5 refuses at once, 4 walks until it passes 4.
    offer.calls.clear();
    wr32(ctx + 8, rd32(ctx));
    wr32(kTable + 0x348 + 4, 5);
    EXPECT_EQ(hand_over(), 0u);
    EXPECT_TRUE(offer.calls.empty());
    wr32(kTable + 0x348 + 4, 4);
    raise_at = 1;
    // The count starts at 4, which still lets the walk begin. The first offer raises it to 5, so
    // the second node is not offered.
    EXPECT_EQ(hand_over(), 0u);
    EXPECT_EQ(offer.calls.size(), 1u);
}

TEST_F(AimAssignment, HandOverStopsAtANegativeScoreAndWeighsThePlayerZero) {
    FakeFn offer(0x00056D30, 24);
    wr32(kTable + 4 * 0, player());
    wr32(kTable + 0x340, 1);
    const uint32_t ctx = context(0, {{3, 7, 10, 3}, {0.03125f, 4, 12, 2}});
    GuestCall(0x00058E70).ecx(kTable).args({0}).pops(4).result(Result::Al).run();
    ASSERT_EQ(offer.calls.size(), 1u) << "0.03125 is below the zero constant";
    EXPECT_EQ(offer.calls[0].arg(5), vavodo_bits(0.0f));
    // A free brain weighs 0 too.
    const uint32_t a = aimer(0);
    wr8(brain(a) + 0x23B, 1);
    offer.calls.clear();
    wr32(ctx + 8, rd32(ctx));
    GuestCall(0x00058E70).ecx(kTable).args({0}).pops(4).result(Result::Al).run();
    ASSERT_EQ(offer.calls.size(), 1u);
    EXPECT_EQ(offer.calls[0].arg(5), vavodo_bits(0.0f));
}

TEST_F(AimAssignment, CopyIntoTheBrain) {
    const uint32_t a = aimer(2), c4 = actor(), c9 = actor();
    wr32(kTable + 0x100 + 4 * 4, c4);
    wr32(kTable + 0x100 + 4 * 9, c9);
    const uint32_t b = brain(a);
    // Three different fill values, so that a slot the copy cleared can be told from one it left
    // alone.
    for (uint32_t k = 0; k < 4; k++) {
        wr32(b + 0x68 + 4 * k, 0x1111);
        wr32(b + 0x78 + 4 * k, 0x2222);
        wr32(b + 0x88 + 4 * k, 0x3333);
    }
    const uint32_t ctx = context(2, {{3, 9, 10, 3}, {2, 4, 12, 2}});
    wr32(ctx + 8, 0);  // the copy rewinds first
    GuestCall(0x00058F80).ecx(kTable).args({2}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(b + 0x68), c9);
    EXPECT_EQ(rd32(b + 0x6C), c4);
    // An empty node clears the target pointer only. The distance and the word of that slot keep
    // their old values, so they mean nothing while the target is 0.
    EXPECT_EQ(rd32(b + 0x70), 0u);
    EXPECT_EQ(rd32(b + 0x74), 0u);
    EXPECT_EQ(rdf(b + 0x78), 10.0f);
    EXPECT_EQ(rdf(b + 0x7C), 12.0f);
    EXPECT_EQ(rd32(b + 0x88), 3u);
    EXPECT_EQ(rd32(b + 0x8C), 2u);
    for (uint32_t k = 2; k < 4; k++) {
        EXPECT_EQ(rd32(b + 0x78 + 4 * k), 0x2222u) << k;
        EXPECT_EQ(rd32(b + 0x88 + 4 * k), 0x3333u) << k;
    }
    EXPECT_EQ(rd32(ctx + 8), aim::node(ctx, 4)) << "the cursor on the fifth node";
}

TEST_F(AimAssignment, PickNeedsAStrictlyHigherScore) {
    const uint32_t d = actor(), b = brain(d);
    const uint32_t a0 = aimer(0), a1 = aimer(1), a2 = aimer(2), a3 = aimer(3);
    wrf(b + 0xB0, 2.0f);
    struct Answer {
        double score;
        uint32_t word;
    };
    // Against a starting best of 2.0, the first answer ties, the second scores higher but has word
    // 0, the third wins with 3.0, and the fourth ties with that new best.
    const std::vector<Answer> answers = {{2.0, 1}, {9.0, 0}, {3.0, 2}, {3.0, 3}};
    FakeFn mask(0x000599C0, 24);
    mask.body([&](const FakeCall& c) {
        const Answer& a = answers.at(mask.calls.size() - 1);
        wrf(c.arg(2), 5.0f);
        wr32(c.arg(3), a.word);
        vavodo_fpush(a.score);
    });
    FakeFn order(0x000539F0, 16);
    // The fake has to store the new score as the best one, because the pick compares against +0xB0
    // again for the next aimer; otherwise the fourth answer would beat 2.0 and cause a second
    // order.
    order.body([&](const FakeCall& c) { wrf(b + 0xB0, std::bit_cast<float>(c.arg(3))); });
    GuestCall(0x0005A150).ecx(kTable).args({d}).pops(4).result(Result::None).run();
    ASSERT_EQ(mask.calls.size(), 4u);
    EXPECT_EQ(mask.calls[1].arg(1), a1);
    ASSERT_EQ(order.calls.size(), 1u) << "2.0 ties, 9.0 has aim word 0, the second 3.0 ties";
    EXPECT_EQ(order.calls[0].ecx, b);
    EXPECT_EQ(order.calls[0].args, (std::vector<uint32_t>{a2, vavodo_bits(5.0f), 2, vavodo_bits(3.0f)}));
    (void)a0, (void)a3;
    // The filler forwards to the pick.
    mask.calls.clear();
    GuestCall(0x0005A145).ecx(kTable).args({d}).pops(4).result(Result::None).run();
    EXPECT_EQ(mask.calls.size(), 4u);
}

TEST_F(AimAssignment, AssignmentOrder) {
    const uint32_t a0 = aimer(0), a1 = aimer(1), a2 = aimer(2);
    // This flag keeps aimer 1 out of the whole assignment, so only indices 0 and 2 appear in the
    // calls below.
    wr32(a1 + 0x49C, 0x40000);
    wr32(a2 + ActorField::kType, 77);
    wr8(kTable + 0x300 + 2, 1);
    wr32(kTable + 0x344, 2);
    wr32(brain(a0) + 0x98, player());
    wr8(brain(a2) + 0x23A, 1);
    const uint32_t type_record = heap(0x200);
    wr8(type_record + 0x11F, 1);
    FakeFn clear(0x000561D0, 0), hand(0x00058E70, 4), commit(0x00057350, 8), best(0x00056E40, 4),
        copy(0x00058F80, 4), pick(0x0005A150, 4), update(0x00053A30, 0);
    FakeFn types(0x0006CAB0, 0);
    types.args(1).body([&](const FakeCall& c) { g_eax = c.arg(0) == 77 ? type_record : 0; });
    for (uint32_t i : {0u, 2u}) wr32(aim::context(kTable, i) + 8, 0);
    GuestCall(0x0005A330).ecx(kTable).args({1}).pops(4).result(Result::None).run();
    // Phases run over the whole table in turn: hand-over for both aimers, a commit for the two
    // candidates, then the best step for aimer 0 alone because the byte at +0x300 is set for aimer
    // 2. Copy, type lookup, optional pick and update then run together per aimer. Only type 77 has
    // the byte at 0x11F set, so only a2 gets a pick.
    EXPECT_EQ(call_order({&clear, &hand, &commit, &best, &copy, &types, &pick, &update}),
              (std::vector<uint32_t>{0x000561D0, 0x00058E70, 0x00058E70, 0x00057350, 0x00057350, 0x00056E40,
                                     0x00058F80, 0x0006CAB0, 0x00053A30, 0x00058F80, 0x0006CAB0, 0x0005A150,
                                     0x00053A30}));
    EXPECT_EQ(hand.calls[1].args, (std::vector<uint32_t>{2}));
    EXPECT_EQ(commit.calls[1].args, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(best.calls[0].args, (std::vector<uint32_t>{0}));
    EXPECT_EQ(pick.calls[0].args, (std::vector<uint32_t>{a2}));
    EXPECT_EQ(update.calls[0].ecx, brain(a0));
    EXPECT_EQ(update.calls[0].eax, a0);
    EXPECT_EQ(update.calls[1].eax, a2);
    for (uint32_t i : {0u, 2u})
        EXPECT_EQ(rd32(aim::context(kTable, i) + 8), rd32(aim::context(kTable, i))) << "cursor rewound";
    // The byte follows whether the brain's +0x98 holds the player: it is raised for a0 and taken
    // back for a2, which started with 1.
    EXPECT_EQ(rd8(brain(a0) + 0x23A), 1u);
    EXPECT_EQ(rd8(brain(a2) + 0x23A), 0u);
    EXPECT_EQ(rd8(brain(a1) + 0x23A), 0u);
}

TEST_F(AimAssignment, PickEntryUnreached) {
    expect_unreached({0x0005A220});
}

}  // namespace
