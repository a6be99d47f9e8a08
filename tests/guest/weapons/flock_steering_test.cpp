// The steering handlers on the bench, with their tuning values planted odd:
// the walls at their margins, the separation radius, a lone particle's wall
// force, wander and flight from the player, the steering limit at exactly
// its value, the vertical velocity's animation mode and timer, and the z
// hold of kind 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "flock_bench.h"
#include "guest/weapons/particle_system.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace particle_system;

constexpr uint32_t kActive1 = 0x00089E40, kResting1 = 0x0008A7F0, kActive2 = 0x0008AF30, kResting2 = 0x0008BA80;
constexpr uint32_t kPlayerWord = 0x0043B15C;

// Box 0..100 on every axis.
const float kLo[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const float kHi[4] = {100.0f, 100.0f, 100.0f, 1.0f};

class FlockSteering : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_.emplace([this](uint32_t n) { return heap(n); }, false);
        // dt = 16 * 0.0625 = 1; g = 0.75 + 0.5 r.
        FlockBench::plant_steering();
        player_ = heap(0x200);
        for (uint32_t i = 0; i < 3; i++) wrf(player_ + 0xF0 + 4 * i, 1000.0f);
        wr32(kPlayerWord, player_);
        GuestCall(0x00089BF0).pops(0).run();
    }
    FlockBench& bench() { return *bench_; }

    // A particle of a new system of the kind at the place, at rest, its
    // timer far from running out.
    uint32_t particle(uint32_t kind, float x, float y, float z) {
        if (handle_ == 0) handle_ = bench().make_system(kind - 1, kLo, kHi);
        const uint32_t p = bench().add(handle_);
        place(p, x, y, z);
        wr16(p + particle::kTimer, 1000);
        return p;
    }
    static void place(uint32_t p, float x, float y, float z) {
        wrf(p + particle::kPosition, x);
        wrf(p + particle::kPosition + 4, y);
        wrf(p + particle::kPosition + 8, z);
        wrf(p + particle::kPosition + 12, 1.0f);
    }
    uint32_t system() const { return system_at(handle_ - 1); }
    void steer(uint32_t handler, uint32_t p) {
        GuestCall(handler).args({FlockBench::bits(16.0f), p, system()}).pops(0).run();
    }
    static float v(uint32_t p, uint32_t axis) { return rdf(p + particle::kVelocity + 4 * axis); }
    static float at(uint32_t p, uint32_t axis) { return rdf(p + particle::kPosition + 4 * axis); }

    std::optional<FlockBench> bench_;
    uint32_t handle_ = 0, player_ = 0;
};

TEST_F(FlockSteering, WallsPushFromTheirMarginOnly) {
    // Kind 1 resting, alone: V = F * g with g = 1 (r = 0.5). Margin 5,
    // strength 0.5; signs 1.5 at the minimum, -0.75 at the maximum.
    struct Case {
        float x;
        float hi;  // the box's maximum x
        float vx;
    };
    const Case cases[] = {
        {5.0f, 100.0f, 0.0f},            // exactly at min + margin
        {4.0f, 100.0f, 1.5f * 0.5f},     // one inside the margin
        {5.0f, 8.0f, -0.75f * 0.5f * 2.0f},  // at min + margin, then the maximum wall
        {95.0f, 100.0f, 0.0f},           // exactly at max - margin
        {96.0f, 100.0f, -0.75f * 0.5f},
    };
    for (const Case& c : cases) {
        handle_ = 0;
        GuestCall(0x00089BF0).pops(0).run();
        const uint32_t p = particle(1, c.x, 50.0f, 50.0f);
        wrf(system() + kBoxMax, c.hi);
        steer(kResting1, p);
        EXPECT_EQ(v(p, 0), c.vx) << c.x << " " << c.hi;
        EXPECT_EQ(v(p, 1), 0.0f);
        EXPECT_EQ(v(p, 2), 0.0f);
        EXPECT_EQ(at(p, 0), c.x + c.vx) << "dt 1";
    }
}

TEST_F(FlockSteering, ANeighbourAtTheSeparationRadiusExertsNoForce) {
    // Separation radius 6 (outside the cohesion radius 5): factor
    // -1.5 * (0.375 * (6 - d)) along the offset.
    struct Case {
        float d;
        float vy;
    };
    const Case cases[] = {{6.0f, 0.0f}, {5.5f, -1.5f * (0.375f * 0.5f)}};
    for (const Case& c : cases) {
        handle_ = 0;
        GuestCall(0x00089BF0).pops(0).run();
        const uint32_t p = particle(1, 50.0f, 50.0f, 50.0f);
        const uint32_t q = particle(1, 50.0f, 50.0f + c.d, 50.0f);
        bench().fractions({0.5});
        steer(kResting1, p);
        EXPECT_EQ(v(p, 1), c.vy) << c.d;
        EXPECT_EQ(v(p, 0), 0.0f);
        EXPECT_EQ(at(q, 1), 50.0f + c.d) << "the neighbour stays";
    }
}

TEST_F(FlockSteering, ALoneParticleFeelsTheWallThenWanders) {
    // Wall force x: 1.5 * 0.5 * (5 - 1) = 3; the three wander draws 0 add
    // -2.5 to z, y, x in that order; F.w 1 + 1.25.
    const uint32_t p = particle(1, 1.0f, 50.0f, 50.0f);
    bench().fractions({0.0, 0.0, 0.0, 0.5});
    steer(kActive1, p);
    EXPECT_EQ(bench().draws(), 4u + 4u) << "four at the start, three wander, one speed";
    EXPECT_EQ(v(p, 0), 0.5f);
    EXPECT_EQ(v(p, 1), -2.5f);
    EXPECT_EQ(v(p, 2), -2.5f);
    EXPECT_EQ(v(p, 3), 1.0f + 2.25f);
}

TEST_F(FlockSteering, KindTwoFleesThePlayer) {
    // The player 2 below on y: -6.5 * (0.3 * (6.5 - 2)) = -8.775 along -y,
    // over the limit 5: scaled to 5 and straight to the velocity.
    const uint32_t p = particle(2, 50.0f, 50.0f, 50.0f);
    for (uint32_t i = 0; i < 3; i++) wrf(player_ + 0xF0 + 4 * i, 50.0f);
    wrf(player_ + 0xF4, 48.0f);
    const size_t before = bench().draws();
    steer(kActive2, p);
    EXPECT_EQ(bench().draws(), before + 1) << "only the speed draw";
    EXPECT_EQ(v(p, 0), 0.0f);
    EXPECT_EQ(v(p, 1), 5.0f);
    EXPECT_EQ(v(p, 2), 0.0f);
}

TEST_F(FlockSteering, SteeringOfExactlyTheLimitGoesOnToCohesion) {
    // Minimum-wall sign 2: F = (5 - u) per axis, (3, 4, 0) for u = 2, 1.
    ImagePlanter().f32(0x00174694, 2.0f);
    struct Case {
        float x;
        bool scaled;
    };
    const Case cases[] = {{2.0f, false}, {1.9990234375f, true}};
    for (const Case& c : cases) {
        handle_ = 0;
        GuestCall(0x00089BF0).pops(0).run();
        const uint32_t p = particle(1, c.x, 1.0f, 50.0f);
        const size_t before = bench().draws();
        if (c.scaled) {
            bench().fractions({0.5});
        } else {
            bench().fractions({10.0, 10.0, 10.0, 0.5});  // wander adds 0.25 * 10 - 2.5 = 0
        }
        steer(kActive1, p);
        EXPECT_EQ(bench().draws(), before + (c.scaled ? 1 : 4)) << c.x;
        if (!c.scaled) {
            EXPECT_EQ(v(p, 0), 3.0f);
            EXPECT_EQ(v(p, 1), 4.0f);
        } else {
            EXPECT_NEAR(std::sqrt(v(p, 0) * v(p, 0) + v(p, 1) * v(p, 1)), 5.0f, 1e-5f);
        }
    }
}

TEST_F(FlockSteering, AFallingParticleSwitchesToModeZeroAtOnce) {
    // Near the maximum z wall: F.z = -0.75 * 0.5 * (5 - 1) = -1.5.
    struct Case {
        float vz0;
        float z;
        bool switched;
    };
    const Case cases[] = {{1.0f, 99.0f, true}, {2.0f, 50.0f, false}};
    for (const Case& c : cases) {
        handle_ = 0;
        GuestCall(0x00089BF0).pops(0).run();
        const uint32_t p = particle(1, 50.0f, 50.0f, c.z);
        wrf(p + particle::kVelocity + 8, c.vz0);
        wr32(p + particle::kMode, 2);
        const size_t starts = bench().start().count();
        bench().fractions({0.5, 0.25, 0.5});  // speed, animation speed, timer
        steer(kResting1, p);
        const int16_t timer = static_cast<int16_t>(rd16(p + particle::kTimer));
        if (c.switched) {
            EXPECT_EQ(v(p, 2), -0.5f);
            EXPECT_EQ(rd32(p + particle::kMode), 0u);
            ASSERT_EQ(bench().start().count(), starts + 1);
            EXPECT_EQ(bench().start().calls.back().arg(0), 33u);
            EXPECT_EQ(timer, 168) << "96 * (1.25 + 0.5)";
        } else {
            EXPECT_EQ(v(p, 2), 2.0f);
            EXPECT_EQ(rd32(p + particle::kMode), 2u);
            EXPECT_EQ(bench().start().count(), starts);
            EXPECT_EQ(timer, 1000 - 16);
        }
    }
}

TEST_F(FlockSteering, AnExpiredTimerRestartsAndDrawsTheMode) {
    // Level flight: the timer runs down by e = 16; below Z (1/64) it restarts
    // (96 * (1.25 + r)) and a draw picks mode 0 below 0.125, 1 below 0.5,
    // 2 below 0.875, else the mode stays.
    struct Case {
        int16_t timer;
        double pick;
        uint32_t mode;  // 7: kept
        int16_t after;
    };
    const Case cases[] = {
        {17, 0.0, 7, 1},      // 1 is not below Z: no draw
        {16, 0.1, 0, 168},    // 0 is
        {16, 0.125, 1, 168},
        {16, 0.5, 2, 168},
        {16, 0.875, 7, 168},
        {-5, 0.0, 0, 168},
    };
    for (const Case& c : cases) {
        handle_ = 0;
        GuestCall(0x00089BF0).pops(0).run();
        const uint32_t p = particle(1, 50.0f, 50.0f, 50.0f);
        wr16(p + particle::kTimer, static_cast<uint16_t>(c.timer));
        wr32(p + particle::kMode, 7);
        const size_t starts = bench().start().count();
        bench().fractions({0.5, 0.5, c.pick, 0.25});  // speed, timer, mode, animation speed
        steer(kResting1, p);
        EXPECT_EQ(static_cast<int16_t>(rd16(p + particle::kTimer)), c.after) << c.timer << " " << c.pick;
        EXPECT_EQ(rd32(p + particle::kMode), c.mode) << c.timer << " " << c.pick;
        EXPECT_EQ(bench().start().count(), starts + (c.mode != 7 ? 1 : 0));
    }
}

TEST_F(FlockSteering, KindTwoWandersAndMeetsItsZWallsWithUnitSigns) {
    // Active and alone in the middle: wander z = 0.375 r - 0.5, then y and
    // x = 0.4375 r - 0.1 each.
    const uint32_t p = particle(2, 50.0f, 50.0f, 50.0f);
    bench().fractions({0.0, 1.0, 0.0, 0.5});
    steer(kActive2, p);
    EXPECT_FLOAT_EQ(v(p, 0), -0.1f);
    EXPECT_FLOAT_EQ(v(p, 1), 0.3375f);
    EXPECT_EQ(v(p, 2), -0.5f);
    // Resting near a z wall: +-1 * 0.4375 * (2.5 - 1), then F.z * 0.125.
    struct Case {
        float z, vz;
    };
    const Case cases[] = {{1.0f, 0.08203125f}, {99.0f, -0.08203125f}, {2.5f, 0.0f}};
    for (const Case& c : cases) {
        handle_ = 0;
        GuestCall(0x00089BF0).pops(0).run();
        const uint32_t q = particle(2, 50.0f, 50.0f, c.z);
        steer(kResting2, q);
        EXPECT_EQ(v(q, 2), c.vz) << c.z;
        EXPECT_EQ(v(q, 0), 0.0f);
    }
}

TEST_F(FlockSteering, OnlyKindTwoIsHeldInTheBoxAlongZ) {
    struct Case {
        uint32_t kind, handler;
        bool held;
    };
    const Case cases[] = {{2, kResting2, true}, {2, kActive2, true}, {1, kResting1, false}};
    for (const Case& c : cases) {
        handle_ = 0;
        GuestCall(0x00089BF0).pops(0).run();
        const uint32_t p = particle(c.kind, 50.0f, 50.0f, 99.875f);
        wrf(p + particle::kVelocity + 8, 3.0f);
        steer(c.handler, p);
        if (c.held) {
            EXPECT_EQ(at(p, 2), 100.0f) << c.handler;
        } else {
            EXPECT_GT(at(p, 2), 100.0f) << "only the wall pushes back";
        }
    }
}

TEST_F(FlockSteering, ANeighbourSeparatesPullsAndLinesUp) {
    // q 4 above p on y: separation -1.5 * (0.375 * (6 - 4)) = -1.125 on y;
    // cohesion ((Z + q) * 1.25 / 1 - p) * 0.125; alignment with w floored
    // at 6: (q.v * 6 + (0, 0, 0, 1)) * 1.25 - p.v, normalised, adds 1 to z.
    const uint32_t p = particle(1, 50.0f, 50.0f, 50.0f);
    const uint32_t q = particle(1, 50.0f, 54.0f, 50.0f);
    wrf(q + particle::kVelocity + 8, 0.5f);
    // Wander 0, speed 1, climbing: mode 1 (0.25 < 0.4375), its animation, timer.
    bench().fractions({10.0, 10.0, 10.0, 0.5, 0.25, 0.25, 0.5});
    steer(kActive1, p);
    EXPECT_EQ(v(p, 0), 1.56494140625f);
    EXPECT_EQ(v(p, 1), 1.06494140625f);
    EXPECT_EQ(v(p, 2), 2.56494140625f);
    EXPECT_EQ(rd32(p + particle::kMode), 1u);
    EXPECT_EQ(static_cast<int16_t>(rd16(p + particle::kTimer)), 168);
}

TEST_F(FlockSteering, TheNeighbourWalkStopsAtThePoolSize) {
    const uint32_t p = particle(1, 50.0f, 50.0f, 50.0f);
    for (uint32_t n = 1; n < 40; n++) particle(1, 10.0f + n, 80.0f, 50.0f);
    testing::internal::CaptureStderr();
    steer(kResting1, p);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("[FLOCK]"), std::string::npos) << log;
    wr32(particle_at(39) + 4, particle_at(0));  // a ring: the list runs on
    testing::internal::CaptureStderr();
    steer(kActive1, p);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[FLOCK] particle list longer than 40"), std::string::npos) << log;
}

TEST_F(FlockSteering, TheHeadingIsTheAngleFromPlusY) {
    // Velocity (3, 0, 0) after the walls: N = +x, acos(0) and x > Z: turn - h.
    const uint32_t p = particle(1, 50.0f, 50.0f, 50.0f);
    wrf(p + particle::kVelocity, 3.0f);
    steer(kResting1, p);
    EXPECT_FLOAT_EQ(rdf(p + particle::kHeading), 6.0f - static_cast<float>(M_PI / 2));
    wrf(p + particle::kVelocity, -3.0f);
    steer(kResting1, p);
    EXPECT_FLOAT_EQ(rdf(p + particle::kHeading), static_cast<float>(M_PI / 2));
}

// The steering's two inner entries: nothing reaches them.
TEST_F(FlockSteering, TheInnerEntriesAreUnreached) { expect_unreached({0x0008AFF0, 0x0008C27F}); }

}  // namespace
