// The arc step: the horizontal line at the launch speed, the closed-form
// height, the display point one length ahead, the velocity from the step,
// the pitch from the previous call's height and distance, spinning types.
#include <cmath>
#include <limits>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// These differ from one another and from the plain 0.5, 1 and 0, so a result tells which image
// word was used. They are exact in binary, which allows exact comparisons.
constexpr float kHalfC = 0.375f, kUnitC = 1.125f, kZeroC = 0.125f;

class ProjectileArc : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        ImagePlanter()
            .f32(0x0018AC34, kHalfC)
            .f32(0x0018AC38, kUnitC)
            .f32(0x0018AC58, kZeroC)
            .f32(0x0017BC78, 0.25f)
            .f32(0x004ACF84, 6.5f)
            .f32(0x00170620, 0.625f)
            .f32(0x0018AC50, 0.875f);
        // The callee pops nothing, so the two argument words to record are declared separately
        // below. The answer is left on the floating-point stack.
        angle_ = std::make_unique<FakeFn>(0x000189F0, 0);
        angle_->args(2).body([](const FakeCall&) { vavodo_fpush(0.1875); });
    }
    void TearDown() override {
        angle_.reset();
        ProjectileTest::TearDown();
    }
    // The flight line runs along +x: the aim is at 10, the current position at 1 and the previous
    // one at 0.5. The age is the parameter because both the height and the pitch call depend on
    // it.
    uint32_t flying(int32_t type, float age) {
        const uint32_t p = make_projectile(type);
        wrf(p + kStart + 12, 1.0f);
        wrf(p + kAim, 10.0f);
        wrf(p + kAim + 12, 1.0f);
        wrf(p + kCurrent, 1.0f);
        wrf(p + kCurrent + 12, 1.0f);
        wrf(p + kPrevious, 0.5f);
        wrf(p + kPrevious + 12, 1.0f);
        wrf(p + kHorizontalSpeed, 4.0f);
        wrf(p + kVerticalSpeed, 6.0f);
        wrf(p + kGravity, 8.0f);
        wrf(p + kAge, age);
        wrf(p + kLength, 2.0f);
        wrf(p + kPitch, 0.0625f);
        // These two words hold the height and the distance of the previous call. The step takes
        // its differences from them and then overwrites them.
        wrf(p + 0x4BC, 1.5f);
        wrf(p + 0x4C0, 0.25f);
        wrf(p + kLifeClock, 0.5f);
        return p;
    }
    void step(uint32_t p, float dt) {
        GuestCall(0x000D6530).ecx(p).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
    }
    std::unique_ptr<FakeFn> angle_;
};

TEST_F(ProjectileArc, StepFollowsTheLineAndTheClosedFormHeight) {
    const uint32_t p = flying(11, 1.0f);
    // x goes from 1 to 1 + 4 x 0.5 = 3, and the height is 6 - 0.375 x 8 = 3. The height comes from
    // the age and not from dt.
    step(p, 0.5f);
    // s = 4 x 0.5 along (1, 0, 0); z = 0 + 6 x 1 - K x (8 x 1 x 1).
    EXPECT_EQ(rdf(p + kCurrent), 3.0f);
    EXPECT_EQ(rdf(p + kCurrent + 4), 0.0f);
    EXPECT_EQ(rdf(p + kCurrent + 8), 6.0f - kHalfC * 8.0f);
    EXPECT_EQ(rdf(p + kCurrent + 12), 1.0f);
    EXPECT_EQ(rdf(p + 0x4BC), 6.0f - kHalfC * 8.0f);
    // The distance 4 is the horizontal speed times the age of 1.
    EXPECT_EQ(rdf(p + 0x4C0), 4.0f);
    ASSERT_EQ(angle_->calls.size(), 1u);
    // The angle is asked for the change since the last call: 3 - 1.5 = 1.5 in height and 4 - 0.25
    // = 3.75 in distance.
    EXPECT_EQ(angle_->calls[0].arg(0), vavodo_bits(6.0f - kHalfC * 8.0f - 1.5f));
    EXPECT_EQ(angle_->calls[0].arg(1), vavodo_bits(4.0f - 0.25f));
    // The display point lies one length from the position, w one above.
    const double bx = rdf(p + kDisplay) - 3.0, by = rdf(p + kDisplay + 4), bz = rdf(p + kDisplay + 8) - rdf(p + kCurrent + 8);
    EXPECT_NEAR(std::sqrt(bx * bx + by * by + bz * bz), 2.0, 1e-6);
    EXPECT_EQ(rdf(p + kDisplay + 12), 2.0f);
    // Velocity of A: (A - previous) x U / dt.
    EXPECT_FLOAT_EQ(rdf(p + kVelocity), (3.0f - 0.5f) * kUnitC / 0.5f);
    EXPECT_EQ(rdf(p + kVelocity + 12), 0.0f);
    EXPECT_EQ(rdf(p + kVelocityCopy), 0.0f) << "B's velocity untouched";
}

TEST_F(ProjectileArc, PitchFromTheCallOnlyAfterTheZeroAge) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The planted zero is 0.125. An age equal to it, one below it and a NaN all skip the call;
    // 0.1875 lies above it and makes the call.
    for (const float age : {kZeroC, 0.0f, nan, 0.1875f}) {
        // The fake keeps its calls over the rounds, so each round counts from here.
        const size_t before = angle_->calls.size();
        const uint32_t p = flying(11, age);
        step(p, 0.5f);
        EXPECT_EQ(angle_->calls.size(), before + (age == 0.1875f ? 1 : 0)) << age;
    }
}

TEST_F(ProjectileArc, SpinningTypesRebuildTheMatrixButKeepTheDisplayPoint) {
    const uint32_t reference = flying(11, 1.0f);
    step(reference, 0.5f);
    // The list mixes spinning types with neighbours such as 9, 11 and 19 and a negative type, so a
    // range test in place of the exact set would show.
    for (const int32_t type : {8, 10, 12, 16, 17, 18, 9, 11, 19, 24, -1}) {
        const uint32_t p = flying(type, 1.0f);
        step(p, 0.5f);
        const bool spinning = type == 8 || type == 10 || type == 12 || type == 16 || type == 17 || type == 18;
        for (uint32_t c = 0; c < 16; c += 4) EXPECT_EQ(rd32(p + kDisplay + c), rd32(reference + kDisplay + c)) << type;
        bool same = true;
        // All sixteen words are compared as raw bits, and one differing word is enough to count as
        // rebuilt.
        for (uint32_t i = 0; i < 16; i++) same = same && rd32(p + kFlightMatrix + 4 * i) == rd32(reference + kFlightMatrix + 4 * i);
        EXPECT_EQ(same, !spinning) << type;
    }
}

TEST_F(ProjectileArc, DeadProjectileAnswersItsDeadByte) {
    const uint32_t p = flying(11, 1.0f);
    // A value other than 1 shows that the byte itself is answered and not a mere yes.
    wr8(p + kDead, 0x5);
    const uint32_t eax = GuestCall(0x000D6530).ecx(p).args({vavodo_bits(0.5f)}).pops(4).result(Result::None).run().eax;
    // Just the low byte of eax carries the answer. The position and the angle fake show that the
    // step did nothing else.
    EXPECT_EQ(eax & 0xFF, 5u);
    EXPECT_EQ(rdf(p + kCurrent), 1.0f);
    EXPECT_EQ(angle_->calls.size(), 0u);
}

}  // namespace
