// The move-to update (kind 8) with the cone test, the model values and the
// combat calls faked: walking or running on in the forward cone, arriving
// there (strictly inside the distance) or in a side cone (at it), the side
// and back steps, the look point alone without side steps, the path leg's
// failure post, a move without its leg, the stop request and the brain's
// hold and skip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/flag_mask.h"
#include "guest/actors/heading.h"
#include "guest/actors/input_bits.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/path_leg.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Planted in place of the game's angles. These values and the heading 0.25 are exact in binary, so
// their sums can be compared with == in the cone fake.
constexpr float kSide = 1.5f, kHalf = 3.0f;

// Starts a real move with move(), runs one frame of the kind-8 update with update(), and reads the
// result from the raised inputs, the brain's look point and the record's flags. cone_at_ selects
// the one heading for which the faked cone test answers yes.
class MoveUpdate : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter()
            .f32(0x001B12CC, 10.0f)  // close range
            .f32(0x001712F8, 2.0f)   // look factor
            .f32(0x0017AF98, kSide)
            .f32(kHalfTurn, kHalf)
            .f32(0x001702F8, 0.5f)
            .f64(0x00170638, 0.001);
        c_ = character();
        // The arrival distance is measured from this point at the origin, while the look point is
        // built from the position (1, 1) below. A goal at y = 2.5 is therefore exactly 2.5 away.
        put(c_.actor + 0x140, 0, 0);
        put(c_.actor + game_object::kPosition, 1, 1);
        h8_ = kind_handler(0x000B5E40);
        h7_ = kind_handler(0x000B5ED0);
        wr32(move_to::kLegHandler, h7_);
        cone_ = std::make_unique<FakeFn>(0x000B7120, 0);
        cone_->args(2).body([this](const FakeCall& c) {
            // The first argument is the heading of the cone being asked about. The update tries
            // its cones in turn, and just the one equal to cone_at_ succeeds.
            const float h = vavodo_bits_float(c.arg(0));
            g_eax = h == cone_at_ ? 1 : 0;
        });
        raise_ = std::make_unique<FakeFn>(0x00053090, 4);
        a1_ = std::make_unique<FakeFn>(0x000860E0, 0);
        // The guest function returns a float on the x87 stack, so the fake has to push one for its
        // caller to pop.
        a1_->body([](const FakeCall&) { vavodo_fpush(1.0); });
        a2_ = std::make_unique<FakeFn>(0x00086100, 0);
        a2_->body([](const FakeCall&) { vavodo_fpush(1.0); });
        release_ = std::make_unique<FakeFn>(0x000BF8F0, 0);
        wrf(c_.actor + game_object::kHeading, 0.25f);
        cone_at_ = 0.25f;  // the forward cone
    }
    // Copies the bits, since a cast would convert the integer's value instead.
    static float vavodo_bits_float(uint32_t bits) {
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    // Writes a whole four-float point with z 0 and w 1.
    static void put(uint32_t at, float x, float y) {
        wrf(at, x);
        wrf(at + 4, y);
        wrf(at + 8, 0.0f);
        wrf(at + 12, 1.0f);
    }
    // Starts a move to (x, y) with arrival distance 2.5 and notify value 0x42. The queue is reset
    // first, so a post found later belongs to this move.
    uint32_t move(float x, float y, uint32_t run, uint32_t side, uint32_t leg = 0) {
        GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
        const uint32_t m = GuestCall(0x000B72F0)
                               .ecx(h8_)
                               .args({c_.brain, vavodo_bits(x), vavodo_bits(y), vavodo_bits(0.0f), vavodo_bits(1.0f),
                                      run, vavodo_bits(2.5f), leg, 0, 0x42, side, 0})
                               .pops(48)
                               .result(Result::Eax)
                               .run()
                               .eax;
        // Linked here by the test; arrival and a stop are expected to clear this link.
        wr32(c_.brain + brain::kMoveMessage, m);
        raise_->calls.clear();
        return m;
    }
    void update(uint32_t m) {
        // The step is written before each update because the lead on a moving goal divides by it.
        wrf(kPool + pool::kTimeStep, 0.25f);
        GuestCall(0x000B7420).ecx(h8_).args({m}).pops(4).result(Result::None).run();
    }
    std::vector<uint32_t> inputs() const {
        std::vector<uint32_t> ids;
        for (const FakeCall& c : raise_->calls) ids.push_back(c.arg(0));
        return ids;
    }
    void set_look(float x, float y) {
        wrf(c_.brain + brain::kLookPoint, x);
        wrf(c_.brain + brain::kLookPoint + 4, y);
    }
    bool ended(uint32_t m) const {
        return rd32(m + record::kFlags) & record::kEnded;
    }
    float look(uint32_t i) const {
        return rdf(c_.brain + brain::kLookPoint + 4 * i);
    }
    Character c_{};
    uint32_t h8_ = 0, h7_ = 0;
    float cone_at_ = 0;
    std::unique_ptr<FakeFn> cone_, raise_, a1_, a2_, release_;
};

TEST_F(MoveUpdate, ForwardCone) {
    // With a close range of 10, y = 50 is far and the look point is the goal itself; y = 5 is near
    // and the look point lies ahead of the actor. Arrival needs a distance strictly under 2.5: at
    // 2.5 the actor still walks, at 2 it raises no input.
    const struct {
        const char* what;
        float y;
        uint32_t run;
        std::vector<uint32_t> inputs;
        bool arrives;
        float look_y;
    } cases[] = {
        {"far: walk and look at the point", 50, 0, {25}, false, 50},
        {"far: run", 50, 1, {31}, false, 50},
        {"near: walk, look ahead", 5, 0, {25}, false, 3},  // position 1 + 2 x (0, 1)
        {"at the arrival distance: not yet", 2.5f, 0, {25}, false, 3},
        {"inside it: arrived", 2, 0, {}, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t m = move(0, c.y, c.run, 0);
        update(m);
        EXPECT_EQ(inputs(), c.inputs);
        EXPECT_EQ(ended(m), c.arrives);
        EXPECT_EQ(look(1), c.look_y);
        // Arriving also unlinks the move from the brain; otherwise the link stays.
        EXPECT_EQ(rd32(c_.brain + brain::kMoveMessage), c.arrives ? 0u : m);
        if (c.arrives) {
            EXPECT_TRUE(rd_bits(c_.flags + flag_mask::kEvents) & uint64_t{1} << 22);
            // The notify message goes on the next-frame list, so an ordinary delivery in this
            // frame would not reach it.
            const uint32_t next = rd32(kQueue + queue::kNextHead);
            ASSERT_NE(next, 0u);  // the notify value, next frame
            EXPECT_EQ(rd32(next + message::kParameter), 0x42u);
            EXPECT_EQ(rd32(next + message::kRecipient), c_.actor);
        }
    }
}

TEST_F(MoveUpdate, SideAndBackSteps) {
    // The look point is the position (1, 1) plus the direction (0, 2) turned to the side of the
    // step: left adds (-2, 0) and gives (-1, 1). In a side cone a distance of exactly 2.5 already
    // counts as arrived, unlike in the forward cone.
    const struct {
        const char* what;
        float cone, y;
        std::vector<uint32_t> inputs;
        bool arrives;
        float look_x, look_y;
    } cases[] = {
        {"left", 0.25f - kSide, 5, {36, 22}, false, 1 - 2, 1},
        {"right", 0.25f + kSide, 5, {36, 21}, false, 1 + 2, 1},
        {"behind", 0.25f + kHalf, 5, {31, 23}, false, 1, 1 - 2},
        {"left at the arrival distance: arrived", 0.25f - kSide, 2.5f, {}, true, 0, 0},
        {"in no cone: the look point alone", 99.0f, 5, {}, false, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The steering point lies along +y; dir = (0, 2).
        const uint32_t m = move(0, c.y, 0, 1);
        // Clears what the previous case left, so the look point checked below was written by this
        // update.
        set_look(0, 0);
        cone_at_ = c.cone;
        update(m);
        EXPECT_EQ(inputs(), c.inputs);
        EXPECT_EQ(ended(m), c.arrives);
        if (!c.arrives) {
            EXPECT_EQ(look(0), c.look_x);
            EXPECT_EQ(look(1), c.look_y);
        }
    }
    const uint32_t m = move(0, 5, 0, 0);  // no side steps: the look point alone
    // The left cone would match, but this move was started without side steps, so no input is
    // raised.
    cone_at_ = 0.25f - kSide;
    update(m);
    EXPECT_TRUE(inputs().empty());
    EXPECT_EQ(look(1), 5.0f);
    EXPECT_FALSE(ended(m));
}

// A move along legs takes its steering point from the leg record, so the test writes that record
// by hand to play a failed leg, a working one and a missing one.
TEST_F(MoveUpdate, PathLegs) {
    FakeFn zone(0x0005CC70, 4);  // the leg's own update is not run here
    const uint32_t m = move(0, 50, 0, 0, 1);
    const uint32_t leg_record = rd32(c_.brain + brain::kLegMessage);
    ASSERT_NE(leg_record, 0u);
    wr8(leg_record + leg::kSuccess, 0);
    // The failure is posted again on each update, not once per leg: two frames leave two messages
    // of type 38.
    for (int frame = 0; frame < 2; frame++) update(m);
    EXPECT_EQ(queued(38).size(), 2u);  // every frame the leg fails
    EXPECT_TRUE(inputs().empty());
    wr8(leg_record + leg::kSuccess, 1);
    // The leg steers to a corner at y = 30 while its end stays at the move's goal, y = 50. The
    // move must copy the first and leave the second.
    put(leg_record + leg::kSteer, 0, 30);
    update(m);
    EXPECT_EQ(rdf(m + move_to::kSteer + 4), 30.0f);
    EXPECT_EQ(rdf(leg_record + leg::kEnd + 4), 50.0f);
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{25}));
    wr32(c_.brain + brain::kLegMessage, 0);  // a move along legs without its leg does nothing
    // A marker the update must leave alone; the input count must also stay at the one raised
    // before.
    set_look(7, 7);
    update(m);
    EXPECT_EQ(look(0), 7.0f);
    EXPECT_EQ(inputs().size(), 1u);
}

// A stop request ends the move together with its leg, clears itself and unlinks both from the
// brain.
TEST_F(MoveUpdate, StopHoldAndSkip) {
    uint32_t m = move(0, 50, 0, 0, 1);
    const uint32_t leg_record = rd32(c_.brain + brain::kLegMessage);
    wr32(m + record::kFlags, rd32(m + record::kFlags) | record::kStopRequest);
    update(m);
    EXPECT_TRUE(ended(m));
    EXPECT_TRUE(ended(leg_record));
    EXPECT_EQ(rd32(m + record::kFlags) & record::kStopRequest, 0u);
    EXPECT_EQ(rd32(c_.brain + brain::kLegMessage), 0u);
    EXPECT_EQ(rd32(c_.brain + brain::kMoveMessage), 0u);
    m = move(0, 50, 0, 0);
    // While suspended, a character raises no input, unless it is the player's.
    wr32(c_.brain + brain::kFlags, brain::kSuspended);
    update(m);
    EXPECT_TRUE(inputs().empty());
    wr32(kPlayerCharacter, c_.actor);  // the player moves while held
    update(m);
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{25}));
    // Replaces the suspended flag. The skip holds back one update, even for the player, and the
    // update clears it.
    wr32(c_.brain + brain::kFlags, brain::kSkipFrame);
    update(m);
    EXPECT_EQ(inputs().size(), 1u);
    EXPECT_EQ(rd32(c_.brain + brain::kFlags), 0u);
}

TEST_F(MoveUpdate, GoalPointsOfACharacterGoal) {
    // These two scale the formation angle and the lead: 0.625 * 3.0 turns slots 0 and 1 by 1.875
    // from the goal's heading, and 0.5 is the time by which a moving goal is led.
    ImagePlanter().f32(0x0018AC34, 0.625f).f32(0x0017AF5C, 0.5f);
    const uint32_t goal = actor(), point = heap(16), behind = heap(16), further = heap(16);
    wr32(goal + game_object::kClassFlags, rd32(goal + game_object::kClassFlags) | game_object::class_flag::kCharacter);
    put(point, 10, 20);
    // Makes V1 two units long against three for V2, so the two candidates give different leads.
    put(goal + game_object::kPosition, 12, 20);
    put(behind, 10, 20);   // V1 = position - slot +0x58 = (2, 0)
    put(further, 10, 17);  // V2 = slot +0x58 - slot +0x5C = (0, 3): the longer
    FakeFn goal_point(0, 0), slot58(0, 0), slot5c(0, 0);
    goal_point.returns_eax(point);
    slot58.returns_eax(behind);
    slot5c.returns_eax(further);
    FakeVtable(kActorVtable).slot(0x24, goal_point).slot(0x58, slot58).slot(0x5C, slot5c);
    wrf(goal + game_object::kHeading, 0.5f);
    const double side = 0.625 * kHalf;
    // Slot 0 uses heading 0.5 + 1.875 = 2.375 and distance 6, which puts the steering point near
    // (5.84, 15.68). Led by V2, the point moves 3 / 0.25 * 0.5 = 6 along y, from 20 to 26.
    const struct {
        const char* what;
        bool ordered;
        uint32_t slot, zone;
        double heading, distance;  // distance 0: no formation point
        float x, y;
    } cases[] = {
        {"slot 0", true, 0, 0, 0.5 + side, 6.0, 0, 0},
        {"slot 1", true, 1, 0, 0.5 - side, 6.0, 0, 0},
        {"slot 2: behind", true, 2, 0, 0.5 + kHalf, 4.0, 0, 0},
        {"slot 3 keeps the point", true, 3, 0, 0, 0, 10, 20},
        {"same zone: led by V2", false, 0, 0, 0, 0, 10, 20 + 3 / 0.25f * 0.5f},
        {"another zone", false, 0, 1, 0, 0, 10, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
        const uint32_t m = GuestCall(0x000B71B0)
                               .ecx(h8_)
                               .args({c_.brain, goal, 0, vavodo_bits(0.5f), 0, 0, 0, 0, 0})
                               .pops(36)
                               .result(Result::Eax)
                               .run()
                               .eax;
        // With the goal as order target the slot number picks the formation point. Without one the
        // zones decide: the goal is led only if both actors are in the same zone.
        wr32(c_.brain + brain::kOrderTarget, c.ordered ? goal : 0);
        wr32(c_.brain + brain::kOrderSlot, c.slot);
        wr32(goal + kActorZone, c.zone);
        wr32(c_.actor + kActorZone, 0);
        update(m);
        const float sx = rdf(m + move_to::kSteer), sy = rdf(m + move_to::kSteer + 4);
        if (c.distance != 0) {
            const float h = static_cast<float>(c.heading);
            // The formation point goes through sine and cosine, hence the tolerance; the other
            // cases are compared exactly.
            EXPECT_NEAR(sx, 10.0 - c.distance * std::sin(h), 1e-4);
            EXPECT_NEAR(sy, 20.0 + c.distance * std::cos(h), 1e-4);
        } else {
            EXPECT_EQ(sx, c.x);
            EXPECT_EQ(sy, c.y);
        }
    }
}

}  // namespace
