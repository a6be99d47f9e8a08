// The move-to starters (kind 8): toward a goal object (its point through its
// slot +0x24) and toward a point, straight or with a new path leg through
// the real kind-7 starter, the run bit among the byte's other bits, the
// flags, a null goal and a full pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/path_leg.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Starts moves through the two guest starters and reads back the message record they fill. The
// real kind-7 handler is planted too, so a move that asks for a leg also creates a real leg
// record, linked from the brain.
class MoveTo : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        c_ = character();
        // The position is 1, 2, 3, 4 and the goal's point 10, 11, 12, 13, so a swapped or
        // misplaced component shows up.
        for (uint32_t i = 0; i < 4; i++) wrf(c_.actor + game_object::kPosition + 4 * i, 1.0f + i);
        h8_ = kind_handler(0x000B5E40);
        h7_ = kind_handler(0x000B5ED0);
        // The starter gets the kind-7 handler from this address when it needs a leg.
        wr32(move_to::kLegHandler, h7_);
        goal_ = heap(0x200);
        const uint32_t vt = heap(0x40);
        wr32(goal_, vt);
        point_ = heap(16);
        for (uint32_t i = 0; i < 4; i++) wrf(point_ + 4 * i, 10.0f + i);
        slot_ = std::make_unique<FakeFn>(0, 0);
        // The goal's method returns the address of the point; the fake also counts how often it is
        // read.
        slot_->returns_eax(point_);
        FakeVtable(vt).slot(move_to::kGoalPointSlot, *slot_);
    }
    // Nine arguments, hence 36 bytes popped. 0x77 is the notify value; of the last two, 5 is
    // stored as a side-step byte of 1, while 9 is stored whole.
    uint32_t to_object(uint32_t goal, uint32_t run, uint32_t leg, uint32_t rule) {
        return GuestCall(0x000B71B0)
            .ecx(h8_)
            .args({c_.brain, goal, run, vavodo_bits(1.5f), leg, rule, 0x77, 5, 0x9})
            .pops(36)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // The point is passed by value as four floats, which brings the call to twelve arguments and
    // 48 bytes. Returns the new record, or 0 when the pool is full.
    uint32_t to_point(uint32_t leg) {
        return GuestCall(0x000B72F0)
            .ecx(h8_)
            .args({c_.brain, vavodo_bits(20.0f), vavodo_bits(21.0f), vavodo_bits(22.0f), vavodo_bits(1.0f), 1,
                   vavodo_bits(2.5f), leg, 0, 0x88, 0, 1})
            .pops(48)
            .result(Result::Eax)
            .run()
            .eax;
    }
    Character c_{};
    uint32_t h8_ = 0, h7_ = 0, goal_ = 0, point_ = 0;
    std::unique_ptr<FakeFn> slot_;
};

TEST_F(MoveTo, TowardAnObject) {
    EXPECT_EQ(to_object(0, 1, 0, 0), 0u);  // no goal: nothing allocated
    EXPECT_EQ(rd16(h8_ + handler::kCount), 0u);
    const uint32_t slot = kPool + pool::kRecordBytes * 3;
    wr32(kPool + pool::kHint, 3);
    // Old contents that show which bits survive. The bits from 12 up and bit 8 stay, rule 0xC is
    // cut to three bits and gives 4 in bits 9 to 11, and the low byte becomes 0x88.
    wr32(slot + record::kFlags, 0x12345F7F);
    // Bit 1 is clear in 0xF5. Run word 3 is odd and sets it, giving 0xF7 with the other bits kept.
    wr8(slot + move_to::kRunByte, 0xF5);
    // Any nonzero value will do: a move without a leg must clear this link.
    wr32(c_.brain + brain::kLegMessage, 0x5555);
    const uint32_t m = to_object(goal_, 3, 0, 0xC);
    ASSERT_EQ(m, slot);
    EXPECT_EQ(rd32(m + record::kFlags), 0x12345100u + (4u << 9) + 0x88u);
    EXPECT_EQ(rd8(m + move_to::kRunByte), 0xF7u);
    EXPECT_EQ(rdf(m + move_to::kArrival), 1.5f);
    EXPECT_EQ(rd32(m + move_to::kGoal), goal_);
    EXPECT_EQ(rd32(m + kind_message::kBrain), c_.brain);
    EXPECT_EQ(rd32(m + record::kSender), c_.actor);
    EXPECT_EQ(rd32(m + record::kNotify), 0x77u);
    EXPECT_EQ(rd8(m + move_to::kSideSteps), 1u);
    EXPECT_EQ(rd8(m + move_to::kCloseSteps), 9u);
    EXPECT_EQ(rd8(m + move_to::kFollowsLegs), 0u);
    // For an object goal the stored goal point stays 0, 0, 0, 1; the point read from the object
    // goes to the steering point instead.
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rd32(m + move_to::kGoalPoint + 4 * i), 0u);
    EXPECT_EQ(rdf(m + move_to::kGoalPoint + 12), 1.0f);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(m + move_to::kSteer + 4 * i), 10.0f + i);
    EXPECT_EQ(rd32(c_.brain + brain::kLegMessage), 0u);
    wr8(m + move_to::kRunByte, 0xFF);  // an even run word clears the bit
    // Hint back to 3 and flags zeroed, so that the next start takes the same record.
    wr32(kPool + pool::kHint, 3);
    wr32(m + record::kFlags, 0);
    EXPECT_EQ(to_object(goal_, 2, 0, 0), m);
    EXPECT_EQ(rd8(m + move_to::kRunByte), 0xFDu);
}

TEST_F(MoveTo, TowardAnObjectAlongANewLeg) {
    // A live kind-7 record stands in for the leg of an earlier move. The object starter must mark
    // it ended before linking the new one.
    const uint32_t old = heap(pool::kRecordBytes);
    wr32(old + record::kFlags, record::kLive | 7);
    wr32(c_.brain + brain::kLegMessage, old);
    const uint32_t m = to_object(goal_, 0, 1, 0);
    EXPECT_EQ(rd8(m + move_to::kFollowsLegs), 1u);
    EXPECT_TRUE(rd32(old + record::kFlags) & record::kEnded);
    const uint32_t leg_record = rd32(c_.brain + brain::kLegMessage);
    ASSERT_NE(leg_record, 0u);
    EXPECT_EQ(rd32(h7_ + handler::kHead), leg_record);
    EXPECT_EQ(rd32(leg_record + record::kSender), c_.actor);
    EXPECT_EQ(rd32(leg_record + leg::kGoal), goal_);
    for (uint32_t i = 0; i < 4; i++) {
        // The leg runs from the actor's position to the goal's point.
        EXPECT_EQ(rdf(leg_record + leg::kStart + 4 * i), 1.0f + i);
        EXPECT_EQ(rdf(leg_record + leg::kEnd + 4 * i), 10.0f + i);
    }
    EXPECT_EQ(slot_->calls.size(), 2u);  // the point read again for the leg
}

// Differs from the object starter in its treatment of an old leg: the brain's link is overwritten,
// but the old record is not marked ended.
TEST_F(MoveTo, TowardAPoint) {
    const uint32_t old = heap(pool::kRecordBytes);
    wr32(old + record::kFlags, record::kLive | 7);
    wr32(c_.brain + brain::kLegMessage, old);
    const uint32_t m = to_point(1);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(rd32(m + move_to::kGoal), 0u);
    EXPECT_EQ(rdf(m + move_to::kGoalPoint + 4), 21.0f);
    EXPECT_EQ(rdf(m + move_to::kSteer + 8), 22.0f);
    EXPECT_EQ(rdf(m + move_to::kArrival), 2.5f);
    EXPECT_EQ(rd8(m + move_to::kSideSteps), 0u);
    EXPECT_EQ(rd32(m + record::kNotify), 0x88u);
    EXPECT_FALSE(rd32(old + record::kFlags) & record::kEnded);  // replaced, not ended
    const uint32_t leg_record = rd32(c_.brain + brain::kLegMessage);
    EXPECT_NE(leg_record, old);
    EXPECT_EQ(rd32(leg_record + leg::kGoal), 0u);
    EXPECT_EQ(rdf(leg_record + leg::kEnd), 20.0f);
    // A second move without a leg drops the link to the leg just made.
    EXPECT_EQ(to_point(0) != 0, true);
    EXPECT_EQ(rd32(c_.brain + brain::kLegMessage), 0u);
}

TEST_F(MoveTo, AFullPoolStartsNothing) {
    fill_pool();
    captured_log([&] {
        EXPECT_EQ(to_object(goal_, 0, 1, 0), 0u);
        EXPECT_EQ(to_point(1), 0u);
    });
    // The goal's point was never read, so the starter gives up on the failed allocation before it
    // asks the goal anything.
    EXPECT_TRUE(slot_->calls.empty());
}

}  // namespace
