// The free body's step: previous points, the move (B at twice its speed
// with the spin byte), the length correction, the turn about the axis from
// the stick's direction (nudged when perpendicular to x), gravity.
#include <bit>
#include <cmath>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

constexpr float kHalfC = 0.375f, kNudgeC = 0.25f;

class ProjectileFreeBody : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        ImagePlanter().f32(0x0018AC34, kHalfC).f32(0x001702FC, kNudgeC);
        // The turn is recorded, the matrix left at identity: B = A + (L0, 0, 0, 1).
        turn_ = std::make_unique<FakeFn>(0x0004E250, 8);
        turn_->body([this](const FakeCall& c) {
            for (uint32_t k = 0; k < 4; k++) axis_[k] = rdf(c.arg(0) + 4 * k);
            angle_ = std::bit_cast<float>(c.arg(1));
        });
    }
    void TearDown() override {
        turn_.reset();
        ProjectileTest::TearDown();
    }
    uint32_t body(float bx, float by, float vby, bool spin) {
        const uint32_t p = make_projectile(4);
        set_vec(p + kCurrent, 0, 0, 0, 1);
        set_vec(p + kDisplay, bx, by, 0, 1);
        set_vec(p + kVelocityCopy, 0, vby, 0, 0);
        wrf(p + kLength, 2.0f);
        wrf(p + kGravity, 8.0f);
        wr8(p + kSpent, spin ? 1 : 0);
        return p;
    }
    void step(uint32_t p, float dt) {
        GuestCall(0x000D50D0).ecx(p).args({std::bit_cast<uint32_t>(dt)}).pops(4).result(Result::None).run();
    }
    std::unique_ptr<FakeFn> turn_;
    float axis_[4] = {}, angle_ = 0;
};

TEST_F(ProjectileFreeBody, PerpendicularStickIsNudged) {
    ImagePlanter::natural().f32(0x0018AC58, 0.0f);  // the test compares d with exactly 0.0
    const uint32_t p = body(0, 2, 0, false);
    step(p, 0.5f);
    // u = (0, 1, 0) + the nudge on x, y, z; axis = u x (1, 0, 0) = (0, u.z, -u.y).
    EXPECT_EQ(axis_[0], 0.0f);
    EXPECT_EQ(axis_[1], kNudgeC);
    EXPECT_EQ(axis_[2], -(1.0f + kNudgeC));
    EXPECT_EQ(axis_[3], 0.0f);
    EXPECT_EQ(angle_, static_cast<float>(-std::acos(static_cast<double>(kNudgeC))));
    EXPECT_EQ(rdf(p + kDisplay), 2.0f);
    EXPECT_EQ(rdf(p + kDisplay + 12), 2.0f) << "the transform's w 1 plus A's";
    EXPECT_EQ(rdf(p + kPrevDisplay + 4), 2.0f);
}

TEST_F(ProjectileFreeBody, StepCorrectsTheLengthAndPullsDown) {
    ImagePlanter().f32(0x0018AC58, 0.125f);
    const struct {
        const char* name;
        float by, vby;
        bool spin;
        float ay;  // A's y after the correction: S x K x (l - L0) / l
    } cases[] = {
        {"stretched to 4", 4.0f, 0.0f, false, 4.0f * kHalfC * 0.5f},
        {"B's step doubled by the spin byte", 2.0f, 4.0f, true, 6.0f * kHalfC * (4.0f / 6.0f)},
        {"B's single step", 2.0f, 4.0f, false, 4.0f * kHalfC * 0.5f},
        {"at its length", 2.0f, 0.0f, false, 0.0f},
    };
    for (const auto& c : cases) {
        const uint32_t p = body(0, c.by, c.vby, c.spin);
        set_vec(p + kVelocity, 0, 0, 0, 0.25f);
        step(p, 0.5f);
        EXPECT_FLOAT_EQ(rdf(p + kCurrent + 4), c.ay) << c.name;
        EXPECT_EQ(rdf(p + kPrevious + 12), 1.0f) << c.name;
        // Gravity: (dt Z, dt Z, -dt g, dt) on both velocities.
        EXPECT_EQ(rdf(p + kVelocity), 0.0625f) << c.name;
        EXPECT_EQ(rdf(p + kVelocity + 8), -4.0f) << c.name;
        EXPECT_EQ(rdf(p + kVelocity + 12), 0.75f) << c.name;
        EXPECT_EQ(rdf(p + kVelocityCopy + 4), c.vby + 0.0625f) << c.name;
        // Not perpendicular to x after the nudge-free direction (0, 1, 0) · x = 0 != 0.125.
        EXPECT_EQ(axis_[1], 0.0f) << c.name;
        EXPECT_EQ(axis_[2], -1.0f) << c.name;
    }
}

TEST_F(ProjectileFreeBody, DeadBodyDoesNotMove) {
    const uint32_t p = body(0, 2, 1, false);
    wr8(p + kDead, 1);
    const uint32_t eax = GuestCall(0x000D50D0).ecx(p).args({std::bit_cast<uint32_t>(0.5f)}).pops(4).result(Result::None).run().eax;
    EXPECT_EQ(eax & 0xFF, 1u);
    EXPECT_EQ(rdf(p + kDisplay + 4), 2.0f);
    EXPECT_EQ(turn_->calls.size(), 0u);
}

}  // namespace
