// The walk controller: the follow step's headings along the four axes with
// the real arc cosine and its arrival, the turn's wrap, shorter way and
// normalisation, the turn step's approach and snap, the immediate heading's
// facing, and the model-node and slot calls with their arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "cutscene_builder.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

// The planted values and the expected ones come from this one struct, through plant, facing_of and
// expected_heading, so a test that changes a field here changes both sides together.
struct WalkConstants {
    float zero = 0.0f, one = 1.0f, low = -1.0f, turn = 360.0f, half = 180.0f, floor = 0.0f, time = 0.001f;
    float facing0 = 3.14159265f, two_pi = 6.2831853f, to_heading = 57.2957795f, to_radians = 0.0174532925f;
};

// The fakes replace two vtable slots of the walking object and two animation routines, so the
// tests see what the guest code would have called, with which ecx and which argument words. The
// controller's state lives in guest memory behind wc_.
class WalkController : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        object_ = heap(0x400);
        vtable_ = heap(0x100);
        node_ = heap(0x40);
        wr32(object_, vtable_);
        // The animation calls must arrive with this node in ecx, not the object, so the two have
        // separate heap blocks.
        wr32(object_ + 0x3D0, node_);
        // The number after the address is the size of the arguments in bytes: 12 here for the
        // three coordinates, 24 below for the six words of an animation call.
        place_ = std::make_unique<FakeFn>(0x00160000, 12);
        facing_ = std::make_unique<FakeFn>(0x00160010, 4);
        FakeVtable(vtable_).slot(0x28, *place_).slot(0xD4, *facing_);
        anim_ = std::make_unique<FakeFn>(0x00027720, 24);
        anim2_ = std::make_unique<FakeFn>(0x00025A50, 16);
        wc_ = player(0) + kCastTable + kCastWalk;
        wr32(wc_ + kWalkObject, object_);
        // With the time constant of 0.001 this rate turns the heading by 0.001 x 16 x 270 = 4.32
        // degrees for a dt of 16.
        wrf(wc_ + kWalkRate, 270.0f);
        plant(c_);
    }
    void plant(const WalkConstants& c) {
        // Kept so that facing_of works with the values now in the image. SetUp passes c_ itself,
        // which makes this a harmless self-assignment.
        c_ = c;
        // The default set holds the image's zero and unit; the odd set has its own case.
        const bool image_values = c.zero == WalkConstants{}.zero && c.one == WalkConstants{}.one;
        (image_values ? ImagePlanter::natural() : ImagePlanter())
            .f32(0x0018AC58, c.zero)
            .f32(0x0018AC38, c.one)
            .f32(0x00170334, c.low)
            .f32(0x001705C0, c.turn)
            .f32(0x00170570, c.half)
            .f32(0x001705BC, c.floor)
            .f32(0x001702F8, c.time)
            .f32(0x001705B4, c.facing0)
            .f32(0x001E5DCC, c.two_pi)
            .f32(0x001E5DC4, c.to_heading)
            .f32(0x001E5DD4, c.to_radians);
    }
    // Sets the three turn fields together, so no case inherits a heading from the one before. The
    // walking flag and the destination stay as they were.
    void heading(float target, float current, uint8_t turning = 0) {
        wrf(wc_ + kWalkTarget, target);
        wrf(wc_ + kWalkCurrent, current);
        wr8(wc_ + kWalkTurning, turning);
    }
    float target() const { return rdf(wc_ + kWalkTarget); }
    float current() const { return rdf(wc_ + kWalkCurrent); }
    uint8_t turning() const { return rd8(wc_ + kWalkTurning); }
    // The heading travels as the bit pattern of the float in one argument word.
    void turn_to(float t) { GuestCall(0x0001C600).ecx(wc_).args({vavodo_bits(t)}).pops(4).run(); }
    void turn_step(int32_t dt) { GuestCall(0x0001C770).ecx(wc_).args({static_cast<uint32_t>(dt)}).pops(4).run(); }
    void follow(int32_t dt) { GuestCall(0x0001C840).ecx(wc_).args({static_cast<uint32_t>(dt)}).pops(4).run(); }
    // Product and sum stay in double and are rounded to float once at the end, because the tests
    // compare the result bit for bit. A heading of 40 gives about 3.1416 + 0.6981 = 3.8397.
    float facing_of(float h) const {
        const double product = static_cast<double>(h) * static_cast<double>(c_.to_radians);
        return static_cast<float>(static_cast<double>(c_.facing0) + product);
    }

    WalkConstants c_;
    uint32_t object_ = 0, vtable_ = 0, node_ = 0, wc_ = 0;
    std::unique_ptr<FakeFn> place_, facing_, anim_, anim2_;
};

// The heading the follow step aims at for a unit direction (dx, dy).
float expected_heading(const WalkConstants& c, float dx, float dy) {
    // The direction must not be the zero vector, since the next line divides by this length. The
    // shortest one used here is the diagonal, about 7.07.
    const float d = std::sqrt(dx * dx + dy * dy);
    const double k = static_cast<double>(c.one) / d;
    // The components go back to float before the comparisons below, which therefore see the
    // rounded values.
    const float vx = static_cast<float>(dx * k), vy = static_cast<float>(dy * k);
    const float cosine = vy;
    // Rounding can push a unit component just past 1 or -1, where the arc cosine has no value, so
    // the cosine is clamped first.
    const double m = cosine < c.low ? -1.0 : cosine > c.one ? c.one : cosine;
    double a = rc_acos(m);
    // The arc cosine covers only 0 to pi and cannot tell left from right. For +x the cosine is 0
    // and the angle pi/2, which is mirrored to 3 pi/2, or 270 degrees; -x keeps its 90.
    if (vx > c.zero) a = static_cast<double>(c.two_pi) - a;
    return static_cast<float>(static_cast<double>(c.to_heading) * a);
}

TEST_F(WalkController, FollowStepAimsAlongTheAxes) {
    const struct {
        const char* name;
        float dx, dy, nominal;
    } cases[] = {{"+y", 0, 12, 0}, {"-y", 0, -12, 180}, {"+x", 12, 0, 270}, {"-x", -12, 0, 90}, {"diagonal", -5, 5, 45}};
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // Target and current both start at 0, so +y asks for the heading already held while the
        // other directions start a turn.
        heading(0.0f, 0.0f);
        // A position away from the origin shows that the step works with the difference to the
        // destination and not with the destination itself.
        wrf(object_ + 0xF0, 100.0f);
        wrf(object_ + 0xF4, -20.0f);
        wrf(object_ + 0xF8, 7.0f);
        wrf(wc_ + kWalkDestination, 100.0f + c.dx);
        wrf(wc_ + kWalkDestination + 4, -20.0f + c.dy);
        // The heights differ by 57, yet neither the heading nor the arrival may depend on that.
        wrf(wc_ + kWalkDestination + 8, -50.0f);
        wr8(wc_ + kWalkWalking, 1);
        facing_->calls.clear();
        // A dt of 0 lets the step aim while the turn itself advances by nothing, so the current
        // heading can still be checked afterwards.
        follow(0);
        // The sums are rounded to float before the subtraction, as they were when the destination
        // was written to guest memory.
        const float want = expected_heading(c_, static_cast<float>(100.0f + c.dx) - 100.0f,
                                            static_cast<float>(-20.0f + c.dy) - -20.0f);
        // Checks the helper itself against the plain angle, so that an error in it can't silently
        // become the expected value.
        EXPECT_NEAR(want, c.nominal, 1e-3);
        if (c.nominal == 0) {
            EXPECT_EQ(turning(), 0u);  // already aimed
            EXPECT_EQ(target(), 0.0f);
        } else {
            EXPECT_EQ(turning(), 1u);
            // Moved by a whole turn when more than half a turn from the current 360.
            const float moved = 360.0f - want > 180.0f ? static_cast<float>(static_cast<double>(want) + 360.0) : want;
            // For the diagonal 360 - 45 = 315 is more than 180, so the target becomes 405 and the
            // turn covers 45 degrees. For +x 360 - 270 = 90 leaves 270 alone.
            EXPECT_EQ(target(), moved);
            EXPECT_EQ(current(), 360.0f);  // a current of 0 is raised by a turn
        }
        // At these distances, 12 and about 7.07, the walk goes on and no animation is started.
        EXPECT_EQ(rd8(wc_ + kWalkWalking), 1u);
        EXPECT_TRUE(anim_->calls.empty());
        ASSERT_EQ(facing_->calls.size(), 1u);
        // The facing follows the current heading, not the target, so the object turns gradually.
        EXPECT_EQ(facing_->calls[0].arg(0), vavodo_bits(facing_of(current())));
        EXPECT_EQ(facing_->calls[0].ecx, object_);
    }
}

TEST_F(WalkController, ArrivalStopsWithAnimation33WhateverZ) {
    // Target equals current and no turn is running, so the unchanged 40 below shows that an
    // arriving step doesn't aim anew.
    heading(40.0f, 40.0f);
    wrf(object_ + 0xF0, 1.0f);
    wrf(object_ + 0xF4, 1.0f);
    // The offset of (0.6, 0.7) is a distance of about 0.92 and counts as arrived, although the
    // destination lies far away in height.
    wrf(wc_ + kWalkDestination, 1.6f);
    wrf(wc_ + kWalkDestination + 4, 1.7f);
    wrf(wc_ + kWalkDestination + 8, 500.0f);
    wr8(wc_ + kWalkWalking, 1);
    follow(16);
    EXPECT_EQ(rd8(wc_ + kWalkWalking), 0u);
    ASSERT_EQ(anim_->calls.size(), 1u);
    const FakeCall& a = anim_->calls[0];
    EXPECT_EQ(a.ecx, node_);
    EXPECT_EQ(a.args, (std::vector<uint32_t>{33, 3, 300, 0, vavodo_bits(1.0f), 0}));
    EXPECT_EQ(target(), 40.0f);
    // The facing is still set on the step that ends the walk.
    ASSERT_EQ(facing_->calls.size(), 1u);
    EXPECT_EQ(facing_->calls[0].arg(0), vavodo_bits(facing_of(40.0f)));
}

TEST_F(WalkController, TurnTowards) {
    // Target, current and turning come first as the state before the call, and t is the heading
    // asked for. In the first row 10 lies 340 below the current 350, so a turn is added and the
    // target is 370. In the backwards row 350 becomes -10, which is 20 degrees away instead of
    // 340.
    const struct {
        const char* name;
        float target, current, t;
        uint8_t turning;
        float want_target, want_current;
        uint8_t want_turning;
    } cases[] = {
        {"forward through the full turn", 350, 350, 10, 0, 370, 350, 1},
        {"whole turns above: nothing", 30, 12, 750, 0, 30, 12, 0},
        {"whole turns below: nothing", 30, 12, -330, 1, 30, 12, 1},
        {"current 0 raised by a turn", 100, 0, 50, 0, 410, 360, 1},
        {"current a full turn reduced to 0", 100, 360, 50, 0, 50, 0, 1},
        {"backwards the shorter way", 10, 10, 350, 0, -10, 10, 1},
        {"plain", 10, 10, 90, 0, 90, 10, 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // The headings that differ by whole turns, such as 750 = 30 + 2 x 360, must leave the
        // turning flag as it was, so one of those rows starts with it at 0 and the other at 1.
        heading(c.target, c.current, c.turning);
        turn_to(c.t);
        EXPECT_EQ(target(), c.want_target);
        EXPECT_EQ(current(), c.want_current);
        EXPECT_EQ(turning(), c.want_turning);
    }
}

TEST_F(WalkController, TurnStepApproachesAndSnaps) {
    // Evaluated in double from the widened float constant and in this order, because the results
    // below are compared exactly.
    const double step = (static_cast<double>(0.001f) * 16.0) * 270.0;
    heading(10.0f, 0.0f, 1);
    turn_step(16);
    EXPECT_EQ(current(), static_cast<float>(0.0 + step));
    turn_step(16);
    // The second step starts from the stored float, not from the exact first step, and arrives at
    // about 8.64.
    EXPECT_EQ(current(), static_cast<float>(static_cast<double>(static_cast<float>(step)) + step));
    EXPECT_EQ(turning(), 1u);
    // A third full step would reach 12.96 and overshoot 10, so the heading lands on the target and
    // the turn ends.
    turn_step(16);
    EXPECT_EQ(current(), 10.0f);
    EXPECT_EQ(turning(), 0u);
    // Downwards.
    heading(-50.0f, 0.0f, 1);
    // The sign of the way to the target sets the direction: from 0 towards -50 the step goes to
    // -4.32.
    turn_step(16);
    EXPECT_EQ(current(), static_cast<float>(0.0 - step));
    // Not turning: nothing.
    heading(-50.0f, 0.0f, 0);
    turn_step(16);
    EXPECT_EQ(current(), 0.0f);
    // Through the follow step: the turn step runs with its dt.
    heading(100.0f, 0.0f, 1);
    // The target is far enough away that one step of 4.32 can't snap to it.
    follow(16);
    EXPECT_EQ(current(), static_cast<float>(step));
}

// TURN, HALF, FACING0 and the conversion globals planted odd.
TEST_F(WalkController, FormulaWithOddConstants) {
    // The fields not changed here keep their defaults, so plant still starts from the natural
    // image values.
    WalkConstants odd;
    odd.turn = 400.0f;
    odd.half = 200.0f;
    odd.facing0 = 1.25f;
    odd.to_radians = 0.02f;
    odd.time = 0.002f;
    plant(odd);
    heading(390.0f, 390.0f);
    // From 390 to 10 is -380, more than the planted half of 200, so the planted turn of 400 is
    // added and gives 410. A fixed 360 would give 370.
    turn_to(10.0f);
    EXPECT_EQ(target(), 410.0f);
    EXPECT_EQ(current(), 390.0f);
    // The immediate heading writes target and current together, clears the turn and sets the
    // facing at once, here 1.25 + 90 x 0.02 = 3.05.
    GuestCall(0x0001C4B0).ecx(wc_).args({vavodo_bits(90.0f)}).pops(4).run();
    EXPECT_EQ(target(), 90.0f);
    EXPECT_EQ(current(), 90.0f);
    EXPECT_EQ(turning(), 0u);
    ASSERT_EQ(facing_->calls.size(), 1u);
    EXPECT_EQ(facing_->calls[0].arg(0), vavodo_bits(static_cast<float>(1.25 + 90.0 * static_cast<double>(0.02f))));
    heading(100.0f, 0.0f, 1);
    turn_step(10);
    // 0.002 x 10 x 270 is about 5.4 degrees.
    EXPECT_EQ(current(), static_cast<float>((static_cast<double>(0.002f) * 10.0) * 270.0));
}

TEST_F(WalkController, PlaceWalkAndPlayCalls) {
    wr8(wc_ + kWalkWalking, 1);
    // Four words are popped, but the slot receives just the three coordinates; the 77 is not
    // passed on. Placing also ends a running walk.
    GuestCall(0x0001C580).ecx(wc_).args({vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f), 77}).pops(16).run();
    EXPECT_EQ(rd8(wc_ + kWalkWalking), 0u);
    ASSERT_EQ(place_->calls.size(), 1u);
    EXPECT_EQ(place_->calls[0].ecx, object_);
    EXPECT_EQ(place_->calls[0].args, (std::vector<uint32_t>{vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f)}));

    // The last word works as a condition, not as an animation number: 5 selects animation 2 and 0
    // selects animation 0.
    for (uint32_t run : {5u, 0u}) {
        anim_->calls.clear();
        GuestCall(0x0001C5A0).ecx(wc_).args({11, 12, 13, 14, run}).pops(20).run();
        EXPECT_EQ(rd8(wc_ + kWalkWalking), 1u);
        // Small integers stand in for the four destination words, which shows that they are copied
        // bit for bit.
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(wc_ + kWalkDestination + 4 * i), 11 + i);
        ASSERT_EQ(anim_->calls.size(), 1u);
        EXPECT_EQ(anim_->calls[0].ecx, node_);
        EXPECT_EQ(anim_->calls[0].args,
                  (std::vector<uint32_t>{run ? 2u : 0u, 3, 300, 0, vavodo_bits(1.0f), 0}));
    }

    anim_->calls.clear();
    // The arguments are reordered on the way: the fourth lands in third place, and the second and
    // third move to the end. The walking flag left by the loop above is cleared.
    GuestCall(0x0001C7E0).ecx(wc_).args({21, 22, 23, 24}).pops(16).run();
    EXPECT_EQ(rd8(wc_ + kWalkWalking), 0u);
    ASSERT_EQ(anim_->calls.size(), 1u);
    EXPECT_EQ(anim_->calls[0].args, (std::vector<uint32_t>{21, 3, 24, 0, 22, 23}));

    wr8(wc_ + kWalkWalking, 1);
    // Unlike the play call before it, this one leaves the walking flag set and goes through the
    // other animation routine.
    GuestCall(0x0001C810).ecx(wc_).args({31}).pops(4).run();
    EXPECT_EQ(rd8(wc_ + kWalkWalking), 1u);
    ASSERT_EQ(anim2_->calls.size(), 1u);
    EXPECT_EQ(anim2_->calls[0].ecx, node_);
    EXPECT_EQ(anim2_->calls[0].args, (std::vector<uint32_t>{31, 250, vavodo_bits(1.0f), 0}));
}

}  // namespace
