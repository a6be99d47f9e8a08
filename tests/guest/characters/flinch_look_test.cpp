// The flinch and look step: the flinch weight over the rise and fall times,
// the reset without weight or holder, the axes the model's two codes name
// (a code past 5 ends the step), the two rotations combined into the
// record, and the head turn to the target within the look limits and the
// turning speed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player_bench.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Steps a flinch record embedded in its owner at 0x504 and checks the rotation left at offset
// 0x10. The rotation helpers are replaced by fakes that keep only an angle in the first float, so
// combining two rotations becomes a sum and blending becomes a linear mix, both readable as plain
// numbers. A step finds the model's two axis codes through the scratch and axes fakes, turns about
// each axis, combines the results and may then add a head turn about their cross product. The
// tests vary time, flags, codes and target, then read both the rotation and the calls the fakes
// noted.
class FlinchLook : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        ImagePlanter()
            .f32(0x00174134, 0.1f)      // rise T1
            .f32(0x00174138, 0.3f)      // fall T2
            .f32(0x001741B8, 0.375f)    // look bounds, of L
            .f32(0x001741BC, -0.25f)
            .f32(0x001705A4, 0.8125f);  // turning speed
        wrf(0x00438300, 2.0f);          // L
        owner_ = heap(character::kBytes);
        rec_ = owner_ + 0x504;
        wr32(rec_ + 0x0C, owner_);
        wrf(rec_ + 0x04, 1.0f);
        wrf(rec_ + 0x08, 2.0f);
        // Starts from the identity rotation, whose first float, the one rotation() reads, is 0.
        put(rec_ + 0x10, 0.0f, 0.0f, 0.0f, 1.0f);
        wr32(owner_ + game_object::kFlags, 0x8000);
        body_ = heap(0x180);
        wr32(owner_ + character::kBody, body_);
        holder_ = heap(16);
        chunk_ = heap(16);
        // Codes 0 and 2 name +x and +y, a valid perpendicular pair for the tests that don't care
        // about axes.
        wr8(chunk_, 0);
        wr8(chunk_ + 1, 2);
        reset_.emplace(0x000F8380, 0);
        scratch_.emplace(0x00026640, 0);
        scratch_->returns_eax(holder_);
        axes_.emplace(0x000256B0, 0);
        // Reads chunk_ at the time of the call, so a test can change or zero it after SetUp and
        // the next step sees the new value.
        axes_->body([this](const FakeCall&) { g_eax = chunk_; });
        cross_.emplace(0x0001FDA0, 0);
        // Computes a real cross product from the six floats passed by value, since the third axis
        // is handed on to the head turn. Argument 0 is the output pointer and is also returned.
        cross_->args(7).body([](const FakeCall& k) {
            const float a[3] = {as_f32(k.arg(1)), as_f32(k.arg(2)), as_f32(k.arg(3))};
            const float b[3] = {as_f32(k.arg(4)), as_f32(k.arg(5)), as_f32(k.arg(6))};
            put(k.arg(0), a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f);
            g_eax = k.arg(0);
        });
        about_.emplace(0x000F8340, 8);
        about_->body([this](const FakeCall& k) {  // (angle, 0, 0, 1), the axis noted
            put(k.ecx, as_f32(k.arg(0)), 0.0f, 0.0f, 1.0f);
            std::vector<float> axis;
            // Copies the four floats during the call, so later checks don't depend on what the
            // guest memory behind the pointer holds once the step is over.
            for (uint32_t c = 0; c < 16; c += 4) axis.push_back(rdf(k.arg(1) + c));
            axes_seen_.push_back(axis);
            g_eax = k.arg(1);
        });
        combine_.emplace(0x000F87B0, 0);
        combine_->args(3).body([](const FakeCall& k) {  // the sum of the two angles
            put(k.arg(0), rdf(k.arg(1)) + rdf(k.arg(2)), 0.0f, 0.0f, 1.0f);
            g_eax = k.arg(0);
        });
        on_top_.emplace(0x000F8420, 4);
        on_top_->body([](const FakeCall& k) {
            wrf(k.ecx, rdf(k.ecx) + rdf(k.arg(0)));
            g_eax = k.arg(0);
        });
        blend_.emplace(0x000F8680, 0);
        // Mixes the first floats of arguments 0 and 1 by the weight in argument 2 and writes to
        // argument 3; weight 0 gives the first, weight 1 the second.
        blend_->args(4).body([](const FakeCall& k) {
            const float t = as_f32(k.arg(2));
            put(k.arg(3), rdf(k.arg(0)) * (1 - t) + rdf(k.arg(1)) * t, 0.0f, 0.0f, 1.0f);
            g_eax = k.arg(3);
        });
    }
    // Stores time - dt first, because the step adds dt itself and so works at exactly the time
    // asked for. With dt 0 the record's time stays put and only the weight is examined.
    void step(float time, float dt) {
        wrf(rec_, time - dt);
        GuestCall(0x00082790).ecx(rec_).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
    }
    float rotation() const { return rdf(rec_ + 0x10); }
    uint32_t owner_ = 0, rec_ = 0, body_ = 0, holder_ = 0, chunk_ = 0;
    std::vector<std::vector<float>> axes_seen_;
    std::optional<FakeFn> reset_, scratch_, axes_, cross_, about_, combine_, on_top_, blend_;
};

TEST_F(FlinchLook, TheFlinchWeightRisesAndFalls) {
    // The weights fit a squared ramp. At 0.05 half of the 0.1 rise has passed, 0.5 x 0.5 = 0.25;
    // at 0.25 there is 0.15 of the 0.3 fall left, again a half, so 0.25. Time 0.1 is the peak of
    // 1. One float above 0.4 there is no weight at all, which resets the rotation, whereas a
    // weight of about 0 still runs both turns.
    struct Case {
        float time;
        float weight;  // -1: none
    } cases[] = {
        {0.05f, 0.25f}, {0.1f, 1.0f}, {0.25f, 0.25f},
        {0.4f, 0.0f},  // the float 0.4 lies just below T1 + T2 as the two floats add up: a weight of about 0
        {std::nextafter(0.4f, 1.0f), -1.0f}, {0.5f, -1.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.time);
        about_->calls.clear();
        reset_->calls.clear();
        step(k.time, 0.0f);
        EXPECT_FLOAT_EQ(rdf(rec_), k.time);
        if (k.weight < 0) {
            ASSERT_EQ(reset_->calls.size(), 1u) << "no weight, no holder: the rotation is reset";
            EXPECT_EQ(reset_->calls[0].ecx, rec_ + 0x10);
            EXPECT_EQ(about_->calls.size(), 0u);
        } else {
            EXPECT_EQ(reset_->calls.size(), 0u);
            ASSERT_EQ(about_->calls.size(), 2u);
            EXPECT_NEAR(as_f32(about_->calls[0].arg(0)), 1.0f * k.weight, 1e-6) << "side x w";
            EXPECT_NEAR(as_f32(about_->calls[1].arg(0)), 2.0f * k.weight, 2e-6) << "forward x w";
            // The combine fake adds the angles, so side 1 and forward 2 give 3 x weight; at 0.25
            // that is 0.75.
            EXPECT_NEAR(rotation(), 3.0f * k.weight, 3e-6);
        }
    }
}

TEST_F(FlinchLook, WithoutTheFlinchBitOnlyAHolderKeepsTheStepGoing) {
    // The second value sets all the other bits, so no other flag may stand in for 0x8000.
    for (const uint32_t flags : {0u, ~0x8000u}) {
        SCOPED_TRACE(flags);
        reset_->calls.clear();
        about_->calls.clear();
        wr32(owner_ + game_object::kFlags, flags);
        wr32(owner_ + game_object::kHolder, 0);
        step(0.05f, 0.0f);
        EXPECT_EQ(reset_->calls.size(), 1u);
        wr32(owner_ + game_object::kHolder, heap(16));
        step(0.05f, 0.0f);
        // The count isn't cleared between the two steps: still 1 means that the step with a holder
        // did not reset. Time 0.05 would weigh 0.25 with the bit set, yet the angle must be 0.
        EXPECT_EQ(reset_->calls.size(), 1u);
        ASSERT_EQ(about_->calls.size(), 2u);
        EXPECT_EQ(as_f32(about_->calls[0].arg(0)), 0.0f) << "weight 0";
    }
}

TEST_F(FlinchLook, TheModelsAxisCodes) {
    const std::vector<float> axes[6] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0},
                                        {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}};
    for (uint32_t a = 0; a < 6; a++) {
        // Pairing a with 5 - a takes both codes through all six values in one loop, and the two
        // always differ: 0 with 5 is +x with -z.
        const uint32_t b = 5 - a;
        SCOPED_TRACE(a);
        axes_seen_.clear();
        wr8(chunk_, static_cast<uint8_t>(a));
        wr8(chunk_ + 1, static_cast<uint8_t>(b));
        step(0.1f, 0.0f);
        ASSERT_EQ(axes_seen_.size(), 2u);
        EXPECT_EQ(axes_seen_[0], axes[a]);
        EXPECT_EQ(axes_seen_[1], axes[b]);
        const FakeCall& c = cross_->calls.back();
        EXPECT_EQ(as_f32(c.arg(1)), axes[a][0]);
        EXPECT_EQ(as_f32(c.arg(5)), axes[b][1]);
        EXPECT_EQ(combine_->calls.back().arg(0), rec_ + 0x10);
        // The calls pile up over the loop, so the first of this step's two turns is the last but
        // one. Its output has to be the first operand, which fixes the order of the combination.
        EXPECT_EQ(combine_->calls.back().arg(1), about_->calls[about_->calls.size() - 2].ecx);
    }
    // Either code past 5 is enough to end the step. 255 must count as a large unsigned value; read
    // as -1 it would pass a signed upper check.
    for (const auto& codes : {std::pair<int, int>{6, 0}, {0, 6}, {255, 1}}) {
        SCOPED_TRACE(codes.first);
        // Four halves differ from both the identity and a computed result, so a reset or a write
        // to the first float would show.
        put(rec_ + 0x10, 0.5f, 0.5f, 0.5f, 0.5f);
        const size_t before = about_->calls.size();
        wr8(chunk_, static_cast<uint8_t>(codes.first));
        wr8(chunk_ + 1, static_cast<uint8_t>(codes.second));
        step(0.1f, 0.0f);
        EXPECT_EQ(about_->calls.size(), before);
        EXPECT_EQ(rotation(), 0.5f) << "the rotation unchanged";
    }
}

TEST_F(FlinchLook, NoBodyOrChunkEndsTheStep) {
    chunk_ = 0;
    step(0.1f, 0.0f);
    EXPECT_EQ(about_->calls.size(), 0u);
    wr32(owner_ + character::kBody, 0);
    step(0.1f, 0.0f);
    // Still 1 from the step before: a missing body ends the step ahead of the scratch call, while
    // a missing chunk ends it after.
    EXPECT_EQ(scratch_->calls.size(), 1u);
    EXPECT_EQ(about_->calls.size(), 0u);
}

TEST_F(FlinchLook, TheHeadTurnsToTheTarget) {
    const uint32_t brain = heap(0x120), target = heap(character::kBytes);
    wr32(owner_ + character::kBrain, brain);
    wr32(brain + 0x98, target);
    put(owner_ + game_object::kPosition, 1.0f, 2.0f, 0.0f, 1.0f);
    put(target + game_object::kPosition, 4.0f, 7.0f, 0.0f, 1.0f);
    wr32(owner_ + game_object::kFlags, 0);
    wr32(owner_ + game_object::kHolder, heap(16));  // no flinch: the rotation from angle 0
    // The bounds are fractions of L = 2: 0.375 x 2 = 0.75 above and -0.25 x 2 = -0.5 below. The
    // speed allows 0.8125 x 0.5 s = 0.40625 per step. Heading 0.5 is within the bounds but is cut
    // to 0.40625; heading -1 is first clamped to -0.5 and then cut to -0.40625.
    struct Case {
        const char* name;
        uint32_t flags;
        bool target;
        double heading;
        float rotation;
    } cases[] = {
        {"no look flag", ~0x20000u, true, 0.25, 0.0f},
        {"no target", 0x20000, false, 0.25, 0.0f},
        {"within the limits and the speed", 0x20000, true, 0.25, 0.25f},
        {"at the speed", 0x20000, true, 0.40625, 0.40625f},
        {"faster than the speed", 0x20000, true, 0.5, 0.40625f},
        {"beyond the upper bound", 0x20000, true, 1.0, 0.40625f},
        {"beyond the lower bound", 0x20000, true, -1.0, -0.40625f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        heading_->calls.clear();
        blend_->calls.clear();
        // Each case starts from angle 0 again; otherwise the turn left by the previous case would
        // count towards the speed limit.
        put(rec_ + 0x10, 0.0f, 0.0f, 0.0f, 1.0f);
        wr32(owner_ + character::kCharFlags, k.flags);
        wr32(brain + 0x98, k.target ? target : 0);
        heading_answer_ = k.heading;
        step(1.0f, 0.5f);
        EXPECT_FLOAT_EQ(rotation(), k.rotation);
        if (!k.target || !(k.flags & 0x20000)) {
            EXPECT_EQ(heading_->calls.size(), 0u);
            continue;
        }
        ASSERT_EQ(heading_->calls.size(), 1u);
        EXPECT_EQ(as_f32(heading_->calls[0].arg(0)), -3.0f) << "owner x - target x";
        EXPECT_EQ(as_f32(heading_->calls[0].arg(1)), 5.0f) << "target y - owner y";
        const double clamped = k.heading > 0.75 ? 0.75 : k.heading < -0.5 ? -0.5 : k.heading;
        // The turn is asked for with the heading clamped to the look bounds but not yet slowed. It
        // is the last turn of the step, after the two flinch turns with angle 0.
        EXPECT_EQ(as_f32(about_->calls.back().arg(0)), static_cast<float>(clamped));
        EXPECT_EQ(about_->calls.back().arg(1), cross_->calls.back().arg(0)) << "about the third axis";
        // Doubling the angle divides it by the 0.5 s step and gives the rate. Blending happens
        // only above the speed: at exactly 0.40625 the rate equals 0.8125 and the turn is taken
        // whole.
        EXPECT_EQ(blend_->calls.size(), 2 * clamped > 0.8125 || 2 * clamped < -0.8125 ? 1u : 0u);
    }
}

}  // namespace
