// The candidates' pair records: the offer within the candidate's capacity,
// the room made for it with the evicted aimers placed elsewhere, and the
// best candidate turned into the aimer's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "guest/targeting/aim_table.h"
#include "guest/targeting/targeting_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace aim;

// Runs the guest's offer, make-room and best-candidate routines by address on a table in guest
// memory and compares the slots and recorded calls with hand-worked results. Two fixtures use the
// table at kTable: PairRecords works on candidate 2's eight slots with the capacity query and
// placement faked, and BestCandidate on aimer 4's context with the order and clear routines faked.
// An offer finds its place by score, has make room shift the slots and evict, then writes its own
// slot; evicted aimers go to placement, which may offer again. The planted zero constant is 0.125,
// so sums that start from it carry that extra.
constexpr uint32_t kTable = 0x00411510;
constexpr uint32_t kRefusedScore = 0x001705F0;

// One slot as it lies in guest memory: five 4-byte words in this order, which put and at rely on.
// Floats are compared with ==, so a slot holding NaN equals nothing, itself included.
struct Slot {
    float score;
    int32_t aimer;
    float distance;
    uint32_t aim_word;
    float weight;
    bool operator==(const Slot& o) const {
        return score == o.score && aimer == o.aimer && distance == o.distance && aim_word == o.aim_word &&
               weight == o.weight;
    }
};
std::ostream& operator<<(std::ostream& os, const Slot& s) {
    return os << "{" << s.score << ", " << s.aimer << ", " << s.distance << ", " << s.aim_word << ", " << s.weight
              << "}";
}

class PairRecords : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        // -0.5 lies above the -1 of an empty slot, so an offer just over the refused score still
        // finds a slot to beat.
        ImagePlanter().f64(kRefusedScore, -0.5);
        capacity_ = std::make_unique<FakeFn>(0x00053B40, 0);
        // The member is read at each call, so a test can change the capacity after SetUp.
        capacity_->body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(capacity); });
        place_ = std::make_unique<FakeFn>(0x00058E70, 4);
        // Placement does nothing by default, so an evicted aimer goes no further unless a test
        // installs another body.
        place_->body([](const FakeCall&) { g_eax = 0; });
        for (uint32_t k = 0; k < 4; k++)
            for (uint32_t n = 0; n < 8; n++) put(k, n, {-1.0f, -1, 0, 0, 0});
        candidate_ = actor();
        wr32(kTable + AimTable::kCandidates + 4 * 2, candidate_);
    }
    static void put(uint32_t k, uint32_t n, Slot s) {
        const uint32_t a = slot(kTable, k, n);
        wrf(a, s.score);
        wr32(a + 4, static_cast<uint32_t>(s.aimer));
        wrf(a + 8, s.distance);
        wr32(a + 12, s.aim_word);
        wrf(a + 16, s.weight);
    }
    static Slot at(uint32_t k, uint32_t n) {
        const uint32_t a = slot(kTable, k, n);
        return {rdf(a), static_cast<int32_t>(rd32(a + 4)), rdf(a + 8), rd32(a + 12), rdf(a + 16)};
    }
    // Offers aimer i to candidate 2 with a fixed distance and aim word. The answer is in al alone,
    // hence the mask; the callee pops the six argument words, 24 bytes.
    bool offer(uint32_t i, float score, float weight) {
        return (GuestCall(0x00056D30)
                    .ecx(kTable)
                    .args({2, i, vavodo_bits(score), vavodo_bits(7.5f), 0xA1A1, vavodo_bits(weight)})
                    .pops(24)
                    .result(Result::Al)
                    .run()
                    .eax &
                0xFF) != 0;
    }
    int32_t capacity = 8;
    uint32_t candidate_ = 0;
    std::unique_ptr<FakeFn> capacity_, place_;
};

TEST_F(PairRecords, OfferGoesInByScore) {
    put(2, 0, {9.0f, 5, 1, 1, 1.0f});
    put(2, 1, {4.0f, 6, 1, 1, 1.0f});
    // 6 falls between 9 and 4, so it takes slot 1 and the slot scoring 4 moves down to slot 2
    // unchanged.
    EXPECT_TRUE(offer(7, 6.0f, 0.5f));
    EXPECT_EQ(at(2, 0), (Slot{9.0f, 5, 1, 1, 1.0f}));
    EXPECT_EQ(at(2, 1), (Slot{6.0f, 7, 7.5f, 0xA1A1, 0.5f}));
    EXPECT_EQ(at(2, 2), (Slot{4.0f, 6, 1, 1, 1.0f}));
    EXPECT_TRUE(capacity_->calls.empty()) << "no brain: capacity 8";
}

TEST_F(PairRecords, OfferRefusals) {
    const struct {
        const char* what;
        float score;
        bool brain;
        int32_t capacity;
        float w0, w1;
        bool taken;
    } cases[] = {
        {"equal to the refused score", -0.5f, false, 8, 0, 0, false},
        {"just above it", std::nextafter(-0.5f, 0.0f), false, 8, 0, 0, true},
        {"NaN passes the check, beats no slot", std::numeric_limits<float>::quiet_NaN(), false, 8, 0, 0, false},
        {"capacity used in front", 5.0f, true, 2, 1.0f, 1.0f, false},
        {"capacity just left", 5.0f, true, 2, 1.0f, 0.75f, true},  // 0.125 (the zero) + 1.75
        {"capacity 0", 5.0f, true, 0, 0, 0, false},
    };
    // Where the score is 5, both planted slots (9 and 8) stay in front and their weights count:
    // 0.125 + 1 + 1 = 2.125 is past capacity 2, while 1.875 fits. The offer's own 0.25 is not
    // added, as 2.125 would be refused. With capacity 0 the 0.125 alone is too much.
    for (const auto& c : cases) {
        capacity = c.capacity;
        // Bit 0x200 decides whether the candidate's capacity is asked for; 0x1FF sets each bit
        // below it to show that those do not count.
        wr32(candidate_ + game_object::kClassFlags, c.brain ? 0x200 : 0x1FF);
        put(2, 0, {9.0f, 5, 1, 1, c.w0});
        put(2, 1, {8.0f, 6, 1, 1, c.w1});
        // Empties the tail again, since an offer taken in an earlier case has shifted the record.
        for (uint32_t n = 2; n < 8; n++) put(2, n, {-1.0f, -1, 0, 0, 0});
        EXPECT_EQ(offer(7, c.score, 0.25f), c.taken) << c.what;
        if (c.brain) {
            ASSERT_FALSE(capacity_->calls.empty());
            EXPECT_EQ(capacity_->calls.back().ecx, brain(candidate_));
        }
    }
}

TEST_F(PairRecords, MakeRoomPassesTheCapacityUsedInFront) {
    // With make room faked, the offer's arguments to it can be read and no slot is shifted.
    FakeFn room(0x00056C10, 16);
    room.args(4);
    put(2, 0, {9.0f, 5, 1, 1, 0.75f});
    put(2, 1, {4.0f, 6, 1, 1, 1.0f});
    capacity = 3;
    wr32(candidate_ + game_object::kClassFlags, 0x200);
    EXPECT_TRUE(offer(7, 6.0f, 0.5f));
    ASSERT_EQ(room.calls.size(), 1u);
    // Candidate 2, slot 1, capacity 3 and 0.875 used. The weight of slot 1 itself is left out,
    // because that slot is about to move behind the offer.
    EXPECT_EQ(room.calls[0].args, (std::vector<uint32_t>{2, 1, 3, vavodo_bits(0.125f + 0.75f)}));
    EXPECT_EQ(room.calls[0].ecx, kTable);
}

// Make room on its own: shift, the eviction at the first slot reached with
// the capacity used up, and the aimer pushed off the end.
TEST_F(PairRecords, MakeRoomEvictsAndPlacesElsewhere) {
    for (uint32_t n = 0; n < 8; n++) put(2, n, {10.0f - n, static_cast<int32_t>(20 + n), 1, 1, 1.0f});
    // Starting from 2 shows that an eviction adds to the count and does not just set it.
    wr32(kTable + AimTable::kEvictions + 4 * 27, 2);
    wr32(kTable + AimTable::kEvictions + 4 * 23, 0);
    // j 1, capacity 3, 1.0 used in front: slots 1 (the copy kept) and 2 add up to 3 at slot 3.
    GuestCall(0x00056C10).ecx(kTable).args({2, 1, 3, vavodo_bits(1.0f)}).pops(16).result(Result::None).run();
    EXPECT_EQ(at(2, 1).aimer, 21) << "slot 1 keeps what moved down";
    EXPECT_EQ(at(2, 2).aimer, 21);
    EXPECT_EQ(at(2, 3), (Slot{0.0f, -1, 0, 0, 0})) << "its aimer 22 evicted";
    // One eviction is made for capacity: slots 4 to 7 keep their aimers although the 3 are used up
    // there too.
    EXPECT_EQ(at(2, 4).aimer, 23);
    EXPECT_EQ(at(2, 7).aimer, 26);
    // The aimer evicted for capacity is placed before the one that fell off the end.
    ASSERT_EQ(place_->calls.size(), 2u);
    EXPECT_EQ(place_->calls[0].arg(0), 22u);
    EXPECT_EQ(place_->calls[1].arg(0), 27u) << "the aimer pushed off the end";
    EXPECT_EQ(place_->calls[1].ecx, kTable);
    EXPECT_EQ(rd32(kTable + AimTable::kEvictions + 4 * 22), 1u);
    EXPECT_EQ(rd32(kTable + AimTable::kEvictions + 4 * 27), 3u);
}

TEST_F(PairRecords, MakeRoomInAnEmptyTailEvictsNobody) {
    put(2, 0, {9.0f, 5, 1, 1, 1.0f});
    GuestCall(0x00056C10).ecx(kTable).args({2, 0, 8, vavodo_bits(0.0f)}).pops(16).result(Result::None).run();
    // The copy in slot 0 and the moved slot 1 weigh 2 against capacity 8, and what falls off the
    // end is an empty slot with aimer -1, so neither kind of eviction happens.
    EXPECT_TRUE(place_->calls.empty());
    EXPECT_EQ(at(2, 1).aimer, 5);
}

// Placement, offer and eviction recurse: a placement that offers an evicted
// aimer back at the top while its count is at most 4 ends once one reaches 5.
TEST_F(PairRecords, AnEvictionChainEndsAtCountFive) {
    // With 0.125 to start from and 1 per slot, slot 7 is reached at 7.125, under capacity 8. The
    // evictions here therefore come from the end of the record.
    for (uint32_t n = 0; n < 8; n++) put(2, n, {8.0f - n, static_cast<int32_t>(n), 1, 1, 1.0f});
    for (uint32_t a = 0; a < 9; a++) wr32(kTable + AimTable::kEvictions + 4 * a, 0);
    uint32_t placements = 0, refused = 0;
    float top = 10.0f;
    // This runs inside the make room that evicted the aimer, so its offer is nested in an outer
    // offer that has not yet written its slot.
    place_->body([&](const FakeCall& c) {
        placements++;
        const uint32_t a = c.arg(0);
        // The count is raised before placement is called, so an aimer's fifth eviction is seen
        // here as 5.
        if (rd32(kTable + AimTable::kEvictions + 4 * a) > 4) {
            refused++;
            return;
        }
        // A score above those before it puts the offer at slot 0 and shifts the whole record
        // again.
        top += 1.0f;
        ASSERT_TRUE(offer(a, top, 1.0f));
    });
    EXPECT_TRUE(offer(8, top, 1.0f));
    uint32_t most = 0;
    for (uint32_t a = 0; a < 9; a++) most = std::max(most, rd32(kTable + AimTable::kEvictions + 4 * a));
    EXPECT_EQ(most, 5u);
    EXPECT_EQ(refused, 1u) << "the chain stops at the first aimer past 4";
    // The slots are written as the recursion unwinds: each nested make room
    // shifts the record again, so aimers 7 to 1 are pushed off once each and
    // then the copies of aimer 0 the shifts leave, until its fifth.
    EXPECT_EQ(placements, 7u + 5u);
    EXPECT_EQ(rd32(kTable + AimTable::kEvictions), 5u);
    int32_t held = 0;
    for (uint32_t n = 0; n < 8; n++) held += at(2, n).aimer >= 0;
    EXPECT_EQ(held, 8);
}

// The best candidate.
class BestCandidate : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        ImagePlanter().roles();
        order_ = std::make_unique<FakeFn>(0x000539F0, 16);
        clear_ = std::make_unique<FakeFn>(0x00053AE0, 4);
        // The head is node 2 rather than node 0, so a cursor equal to it must have been taken from
        // the head pointer.
        wr32(context(kTable, 4) + AimContext::kHead, node(context(kTable, 4), 2));
        wr32(context(kTable, 4) + AimContext::kCursor, 0);
    }
    void head(int32_t m, float score) {
        const uint32_t h = node(context(kTable, 4), 2);
        wrf(h, score);
        wr32(h + 4, static_cast<uint32_t>(m));
        wrf(h + 8, 12.5f);
        wr32(h + 12, 0x4242);
    }
    // Makes the actor aimer 4 and runs the routine. The cursor must end on the head whether or not
    // an order comes of it.
    void give(uint32_t aimer) {
        wr32(kTable + 4 * 4, aimer);
        GuestCall(0x00056E40).ecx(kTable).args({4}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(context(kTable, 4) + AimContext::kCursor), node(context(kTable, 4), 2));
    }
    std::unique_ptr<FakeFn> order_, clear_;
};

TEST_F(BestCandidate, TheHeadBecomesTheOrder) {
    const uint32_t a = actor(), c = actor();
    wr32(kTable + AimTable::kCandidates + 4 * 9, c);
    wr32(kTable + AimTable::kCandidates + 4 * 10, player());
    const struct {
        const char* what;
        int32_t m;
        float score;
        bool ordered;
    } cases[] = {
        {"above zero", 9, 0.25f, true},
        {"at zero", 9, 0.125f, false},  // the zero constant planted at 0.125
        {"NaN", 9, std::numeric_limits<float>::quiet_NaN(), true},
        {"no candidate", -1, 5.0f, false},
    };
    // The order routine is called once in each case; a head that gives no order passes four zero
    // words. NaN is ordered, so the check cannot be a plain "score > zero", which NaN would fail.
    for (const auto& x : cases) {
        order_->calls.clear();
        head(x.m, x.score);
        give(a);
        ASSERT_EQ(order_->calls.size(), 1u) << x.what;
        EXPECT_EQ(order_->calls[0].ecx, brain(a));
        if (x.ordered) {
            EXPECT_EQ(order_->calls[0].arg(0), c) << x.what;
            EXPECT_EQ(order_->calls[0].arg(1), vavodo_bits(12.5f));
            EXPECT_EQ(order_->calls[0].arg(2), 0x4242u);
            EXPECT_EQ(order_->calls[0].arg(3), vavodo_bits(x.score));
        } else {
            EXPECT_EQ(order_->calls[0].args, (std::vector<uint32_t>{0, 0, 0, 0})) << x.what;
        }
    }
    EXPECT_TRUE(clear_->calls.empty());
    // The player as the candidate sets the brain's byte.
    wr8(brain(a) + BrainField::kTargetsPlayer, 0);
    head(10, 1.0f);
    give(a);
    EXPECT_EQ(rd8(brain(a) + BrainField::kTargetsPlayer), 1);
    head(9, 1.0f);
    // Candidate 9 is not the player, so the byte must be written back to 0 and not merely left
    // alone.
    give(a);
    EXPECT_EQ(rd8(brain(a) + BrainField::kTargetsPlayer), 0);
}

TEST_F(BestCandidate, ThePlayerTakesNoOrder) {
    wr32(kTable + AimTable::kCandidates + 4 * 9, actor());
    head(9, 1.0f);
    give(player());
    // With a candidate present, the player's brain gets the clear call in place of an order.
    ASSERT_EQ(clear_->calls.size(), 1u);
    EXPECT_EQ(clear_->calls[0].ecx, brain(player()));
    EXPECT_EQ(clear_->calls[0].args, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(order_->calls.empty());
    // Without a candidate his order is cleared as well.
    head(-1, 1.0f);
    give(player());
    EXPECT_EQ(order_->calls.size(), 1u);
}

}  // namespace
