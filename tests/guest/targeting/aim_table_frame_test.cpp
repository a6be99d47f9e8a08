// The aim table's frame reset (who may aim, the brains' steering and target
// words, the candidates, the empty pair records, the table's capacity), the
// context reset and the tail-recycling insert.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "guest/targeting/aim_table.h"
#include "guest/targeting/log_capture.h"
#include "guest/targeting/targeting_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace aim;

// Runs the aim table's frame reset and the two list operations of a context on guest memory, and
// checks both what they write and what they leave. The frame reset steps the offered aimers'
// brains, decides who enters the table, copies the candidates and empties the pair records. A
// context is a list of five nodes linked by byte indices, whose number never changes: an insert
// reuses the last node. Memory is filled with 0x5A beforehand where an untouched field has to be
// told from a cleared one.
constexpr uint32_t kTable = 0x00411510;
// The weights of the old smoothed steering and of the new sum. They add up to 1, and both are
// exact in binary, so the expected values carry no error from the constants.
constexpr uint32_t kKeep = 0x001706A8, kTake = 0x001706A4;

class AimTableFrame : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        ImagePlanter().f32(kKeep, 0.8125f).f32(kTake, 0.1875f);
        no_order_ = std::make_unique<FakeFn>(0x00054410, 16);
    }
    uint32_t array(const std::vector<uint32_t>& actors) {
        // One word more than needed, so that an empty list still gets an address of its own.
        const uint32_t a = heap(4 * static_cast<uint32_t>(actors.size()) + 4);
        for (uint32_t i = 0; i < actors.size(); i++) wr32(a + 4 * i, actors[i]);
        return a;
    }
    // The counts are separate from the lists, so a test can offer an array and still claim it is
    // empty.
    void reset(const std::vector<uint32_t>& aimers, const std::vector<uint32_t>& candidates,
               uint32_t aimer_count, uint32_t candidate_count) {
        GuestCall(0x00057A70)
            .ecx(kTable)
            .args({array(aimers), array(candidates), aimer_count, candidate_count})
            .pops(16)
            .result(Result::None)
            .run();
    }
    std::unique_ptr<FakeFn> no_order_;  // made after the fixture clears the overrides
};

TEST_F(AimTableFrame, WhoIsAddedAndWhoseOrderIsCleared) {
    // The three results are independent. Stepped means the new target moved to the current one,
    // cleared means the brain's order was dropped, and added means the actor entered the table.
    // The brain flags 0x20000 and 0x40000 keep an actor out but still let its brain be stepped.
    const struct {
        const char* what;
        uint32_t owner_byte, flags49c, brain_flags;
        bool stepped, cleared, added;
    } cases[] = {
        {"plain", 0, 0, 0, true, false, true},
        {"owner stays out", 1, 0, 0, false, false, false},
        {"never aims", 0, 0x40000, 0, false, false, false},
        {"flags 0x20000 of 0x49C", 0, 0x20000, 0, true, false, true},
        {"brain 0x20000", 0, 0, 0x20000, true, true, false},
        {"brain 0x40000", 0, 0, 0x40000, true, true, false},
        {"brain 0x10000", 0, 0, 0x10000, true, false, true},
        {"brain 0x80000", 0, 0, 0x80000, true, false, true},
    };
    for (const auto& c : cases) {
        // The fake lives through all the cases, so its calls would otherwise pile up from one to
        // the next.
        no_order_->calls.clear();
        const uint32_t a = actor(), b = brain(a), target = actor();
        wr8(rd32(b + BrainField::kOwner) + 0x355, static_cast<uint8_t>(c.owner_byte));
        wr32(a + ActorField::kFlags49C, c.flags49c);
        wr32(b + BrainField::kFlags, c.brain_flags);
        wr32(b + BrainField::kNewTarget, target);
        // Preset to 9 so that the zeros expected of an added aimer must come from the reset.
        wr32(kTable + AimTable::kEvictions, 9);
        wr8(kTable + AimTable::kAimerBytes, 9);
        reset({a}, {}, 1, 0);
        // A skipped brain still reads 0 here because its actor is new in this case and never had a
        // current target.
        EXPECT_EQ(rd32(b + BrainField::kCurrentTarget), c.stepped ? target : 0u) << c.what;
        EXPECT_EQ(rd32(b + BrainField::kNewTarget), c.stepped ? 0u : target) << c.what;
        ASSERT_EQ(no_order_->calls.size(), c.cleared ? 1u : 0u) << c.what;
        if (c.cleared) {
            EXPECT_EQ(no_order_->calls[0].ecx, b);
            EXPECT_EQ(no_order_->calls[0].args, (std::vector<uint32_t>{0, 0, 0, 0}));
        }
        EXPECT_EQ(rd32(kTable + AimTable::kAimerCount), c.added ? 1u : 0u) << c.what;
        if (c.added) {
            EXPECT_EQ(rd32(kTable), a);
            EXPECT_EQ(rd32(kTable + AimTable::kEvictions), 0u);
            EXPECT_EQ(rd8(kTable + AimTable::kAimerBytes), 0);
        }
    }
}

TEST_F(AimTableFrame, SteeringIsSmoothedAndTheSumStartsAgain) {
    const uint32_t a = actor(), b = brain(a);
    const float sum[4] = {1.0f, -2.0f, 0.1f, 3.0f}, smooth[4] = {4.0f, 0.3f, -1.0f, 0.7f};
    for (uint32_t c = 0; c < 4; c++) {
        wrf(b + BrainField::kSteeringSum + 4 * c, sum[c]);
        wrf(b + BrainField::kSteering + 4 * c, smooth[c]);
    }
    reset({a}, {}, 1, 0);
    for (uint32_t c = 0; c < 4; c++) {
        // For the first component this is 0.1875 * 1 + 0.8125 * 4 = 3.4375. The sum is formed in
        // double and rounded to float once; rounding the products first could change the last bit.
        const float expected = static_cast<float>(0.1875 * sum[c] + 0.8125 * smooth[c]);
        EXPECT_EQ(rdf(b + BrainField::kSteering + 4 * c), expected) << c;
    }
    EXPECT_EQ(rd32(b + BrainField::kSteeringSum), 0u);
    EXPECT_EQ(rd32(b + BrainField::kSteeringSum + 8), 0u);
    // The fourth component starts again at 1, not at 0 like the others checked.
    EXPECT_EQ(rdf(b + BrainField::kSteeringSum + 12), 1.0f);
}

TEST_F(AimTableFrame, NoAimersStillCopiesCandidatesAndEmptiesAllSlots) {
    for (uint32_t k = 0; k < 128; k++)
        for (uint32_t n = 0; n < 8; n++)
            for (uint32_t b = 0; b < 20; b += 4) wr32(slot(kTable, k, n) + b, 0x5A5A5A5A);
    const uint32_t c1 = actor(), c2 = actor();
    // One actor is offered with a count of 0, and the count decides.
    reset({actor()}, {c1, c2}, 0, 2);
    EXPECT_EQ(rd32(kTable + AimTable::kAimerCount), 0u);
    EXPECT_EQ(rd32(kTable + AimTable::kCandidateCount), 2u);
    EXPECT_EQ(rd32(kTable + AimTable::kCandidates), c1);
    EXPECT_EQ(rd32(kTable + AimTable::kCandidates + 4), c2);
    for (uint32_t k = 0; k < 128; k++) {
        for (uint32_t n = 0; n < 8; n++) {
            const uint32_t s = slot(kTable, k, n);
            // An empty record has score -1.0f and candidate -1. Fatal checks stop at the first bad
            // record instead of reporting up to 1024 of them.
            ASSERT_EQ(rd32(s), 0xBF800000u);
            ASSERT_EQ(rd32(s + 4), 0xFFFFFFFFu);
            ASSERT_EQ(rd32(s + 8), 0x5A5A5A5Au) << "distance left";
            ASSERT_EQ(rd32(s + 12), 0x5A5A5A5Au) << "aim word left";
            ASSERT_EQ(rd32(s + 16), 0u);
        }
    }
    EXPECT_EQ(rd32(kTable + AimTable::kContexts), 0u) << "nothing past the records";
}

// More aimers or candidates than the table holds: the first ones are kept.
TEST_F(AimTableFrame, OffersBeyondTheTablesRoomAreDropped) {
    const struct {
        uint32_t aimers, candidates;
        bool logged;
    } cases[] = {{64, 128, false}, {65, 128, true}, {64, 129, true}, {100, 160, true}};
    for (const auto& c : cases) {
        // The message is logged once per run, so it has to be re-armed or only the first
        // overflowing case would show it.
        vavodo_log_once_reset_for_tests();
        std::vector<uint32_t> aimers, candidates;
        for (uint32_t i = 0; i < c.aimers; i++) aimers.push_back(actor());
        // Plain numbers will do, as the candidates are only copied and compared here; the aimers
        // must be real actors because their brains are stepped.
        for (uint32_t i = 0; i < c.candidates; i++) candidates.push_back(0xC000 + i);
        // The words right behind the per-aimer counters, which start at +0x348 and take 64 * 4
        // bytes: a counter for a 65th aimer would land on +0x448.
        for (uint32_t a = kTable + 0x448; a < kTable + 0x460; a += 4) wr32(a, 0x5A5A5A5A);
        capture();
        reset(aimers, candidates, c.aimers, c.candidates);
        const std::string log = captured();
        EXPECT_EQ(rd32(kTable + AimTable::kAimerCount), 64u);
        EXPECT_EQ(rd32(kTable + AimTable::kCandidateCount), 128u);
        EXPECT_EQ(rd32(kTable), aimers[0]) << "the first offered stays";
        EXPECT_EQ(rd32(kTable + 4 * 63), aimers[63]);
        EXPECT_EQ(rd32(kTable + AimTable::kCandidates), 0xC000u);
        EXPECT_EQ(rd32(kTable + AimTable::kCandidates + 4 * 127), 0xC000u + 127);
        for (uint32_t a = kTable + 0x448; a < kTable + 0x460; a += 4) EXPECT_EQ(rd32(a), 0x5A5A5A5Au);
        const std::string line = "[AIM] frame offers " + std::to_string(c.aimers) + " aimers and " +
                                 std::to_string(c.candidates) + " candidates; kept 64/128";
        // Works in both directions: a table filled exactly to 64 and 128 must stay silent, while
        // one extra on either side is enough for the line.
        EXPECT_EQ(log.find(line) != std::string::npos, c.logged) << log;
    }
}

// Contexts.

std::vector<int> order(uint32_t c) {
    // Follows the next index at +20 from the head and collects the nodes' own indices at +22. It
    // stops at 0xFF or after five nodes, so a list linked into a ring fails the comparison instead
    // of hanging the test.
    std::vector<int> v;
    uint32_t n = rd32(c);
    for (uint32_t steps = 0; steps < 5; steps++) {
        v.push_back(rd8(n + 22));
        if (rd8(n + 20) == 0xFF) break;
        n = node(c, rd8(n + 20));
    }
    return v;
}

class AimContexts : public TargetingBench {
protected:
    uint32_t context_ = aim::context(kTable, 3);
    void reset() { GuestCall(0x000579A0).ecx(context_).pops(0).result(Result::None).run(); }
    uint32_t insert(uint32_t before, uint32_t payload) {
        return GuestCall(0x00057910).ecx(context_).args({before, payload}).pops(8).result(Result::Eax).run().eax;
    }
    // Five words that count up from the tag in steps of 4, so the word at +16 is tag + 0x10 and a
    // copy that is cut short or shifted is noticed.
    uint32_t payload(uint32_t tag) {
        const uint32_t p = heap(20);
        for (uint32_t b = 0; b < 20; b += 4) wr32(p + b, tag + b);
        return p;
    }
};

TEST_F(AimContexts, ResetLinksFiveEmptyNodes) {
    // 136 bytes are one context: three pointers, five nodes of 24 bytes and a last word at 0x84.
    for (uint32_t b = 0; b < 136; b += 4) wr32(context_ + b, 0x5A5A5A5A);
    reset();
    EXPECT_EQ(order(context_), (std::vector<int>{0, 1, 2, 3, 4}));
    for (uint32_t k = 0; k < 5; k++) {
        const uint32_t n = node(context_, k);
        EXPECT_EQ(rd32(n), 0u);
        EXPECT_EQ(rd32(n + 4), 0xFFFFFFFFu);
        // In a context node the -1.0f is in the distance at +8 and the score is 0, whereas an
        // empty pair record has -1.0f as its score.
        EXPECT_EQ(rd32(n + 8), 0xBF800000u);
        EXPECT_EQ(rd32(n + 12), 0u);
        EXPECT_EQ(rd32(n + 16), 0u);
        // The previous index, with 0xFF marking the head just as it marks the tail in the next
        // index.
        EXPECT_EQ(rd8(n + 21), k == 0 ? 0xFF : k - 1);
        EXPECT_EQ(rd8(n + 23), 0x5A) << "padding left";
    }
    EXPECT_EQ(rd32(context_ + 4), node(context_, 4));
    EXPECT_EQ(rd32(context_ + 8), node(context_, 0));
    EXPECT_EQ(rd32(context_ + 0x84), 0u);
    EXPECT_EQ(rd32(context_ + 136), 0u) << "the next context untouched";
}

TEST_F(AimContexts, InsertRecyclesTheTail) {
    reset();
    // Before the head: the old tail leads.
    EXPECT_EQ(insert(node(context_, 0), payload(0x100)), node(context_, 4));
    EXPECT_EQ(order(context_), (std::vector<int>{4, 0, 1, 2, 3}));
    EXPECT_EQ(rd32(context_), node(context_, 4));
    // Node 3 was second to last and becomes the new tail, so it is the one the next insert takes.
    EXPECT_EQ(rd32(context_ + 4), node(context_, 3));
    EXPECT_EQ(rd32(node(context_, 4) + 16), 0x110u);
    // Before a middle node.
    EXPECT_EQ(insert(node(context_, 1), payload(0x200)), node(context_, 3));
    EXPECT_EQ(order(context_), (std::vector<int>{4, 0, 3, 1, 2}));
    EXPECT_EQ(rd8(node(context_, 2) + 20), 0xFF);
    // Before the tail itself: its payload only.
    EXPECT_EQ(insert(node(context_, 2), payload(0x300)), node(context_, 2));
    EXPECT_EQ(order(context_), (std::vector<int>{4, 0, 3, 1, 2}));
    EXPECT_EQ(rd32(node(context_, 2)), 0x300u);
    // The payload covers bytes 0 to 19 only; the next, previous and own indices from 20 on belong
    // to the list.
    EXPECT_EQ(rd8(node(context_, 2) + 22), 2) << "links never copied";
}

}  // namespace
