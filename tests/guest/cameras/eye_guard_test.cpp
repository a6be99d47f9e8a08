// The eye's collision guards (motion sweep, pull-in) and the distance
// handlers (swing, minimum, maximum).
#include <gtest/gtest.h>

#include "handler_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

constexpr Vec4 kHead{0.5f, -0.25f, 1.5f, 0.125f};
constexpr Vec4 kEye{10, 20, 7, 1}, kTarget{3, 4, 5, 1};

// Each handler address the tests below pass to run is in the constructor's list. The fixture gives
// every test the same scene: player at (1, 2, 3) with heading 0.5, eye radius 0.75, pull-in rate 2
// and previous eye (8, 16, 6). A test then changes only the fields its handler needs.
class EyeGuards : public HandlerBench {
protected:
    EyeGuards() : HandlerBench({0x00063360, 0x00063860, 0x000660F0, 0x000661F0, 0x000662B0}) {}
    void SetUp() override {
        // The base SetUp has to come first: it allocates view and camera, which are 0 until then,
        // so the writes below would otherwise go to bare field offsets.
        HandlerBench::SetUp();
        put_vec(0x0019D1F4, kHead);
        place_player({1, 2, 3, 1}, 0.5f);
        wrf(camera + Camera::kEyeRadius, 0.75f);
        wrf(camera + Camera::kPullInRate, 2.0f);
        put_vec(view + CameraView::kPrevEye, {8, 16, 6, 1});
    }
};

// The handler sweeps from the previous eye to the proposed one and, on a hit, returns prev + t *
// (eye - prev). With delta (2, 4, 1), a hit at t = 0.5 gives (9, 18, 6.5, 1). These inputs are
// exact in binary, so the vectors are compared without a tolerance.
TEST_F(EyeGuards, MotionSweepStopsTheEyeAtFirstContact) {
    struct Case {
        const char* name;
        uint32_t mode;
        Vec4 eye;
        bool hit;
        float t;
        uint8_t al;
        size_t sweeps;
    };
    const Vec4 prev{8, 16, 6, 1};
    const Case cases[] = {
        {"orbit mode: no sweep", 7, kEye, true, 0.5f, 0, 0},
        {"no hit", 0, kEye, false, 0.5f, 0, 1},
        {"hit half-way", 6, kEye, true, 0.5f, 1, 1},
        {"hit at t = 0: back on the previous eye", 0, kEye, true, 0.0f, 1, 1},
        {"unmoved eye, hit", 0, prev, true, 0.75f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake sweep appends to this vector on each call, so it is emptied per case to keep
        // the count and sweeps[0] about this run alone.
        sweeps.clear();
        wr32(view + CameraView::kViewMode, c.mode);
        sweep_hit = c.hit;
        sweep_fraction = c.t;
        const Out out = run(0x00063360, c.eye, kTarget, 0.5f);
        EXPECT_EQ(out.al, c.al);
        ASSERT_EQ(sweeps.size(), c.sweeps);
        if (c.sweeps) {
            const Sweep& s = sweeps[0];
            EXPECT_TRUE(s.start == prev);
            EXPECT_TRUE(s.end == c.eye);
            EXPECT_TRUE(s.delta == (Vec4{c.eye.x - prev.x, c.eye.y - prev.y, c.eye.z - prev.z, c.eye.w - prev.w}));
            EXPECT_EQ(s.radius, 0.75f);
            // The squared radius travels in the query beside the radius itself: 0.75 * 0.75 =
            // 0.5625.
            EXPECT_EQ(s.radius2, 0.5625f);
            EXPECT_EQ(s.classes, 0xFFFFFFFFu);
            EXPECT_EQ(s.objects, 0xFFFFFFFFu);
            // The OR is zero only if all three words are zero.
            EXPECT_EQ(s.w38 | s.w3c | s.w44, 0u);
        }
        // Returning 0 goes with leaving the output alone, so the eye slot still holds the planted
        // -777 values. This covers both the skipped sweep and the sweep that finds nothing.
        if (c.al == 0) {
            EXPECT_TRUE(out.eye == kUntouched);
            continue;
        }
        const Vec4 want{prev.x + c.t * (c.eye.x - prev.x), prev.y + c.t * (c.eye.y - prev.y), prev.z + c.t * (c.eye.z - prev.z), 1};
        EXPECT_TRUE(out.eye == want);
        if (c.t == 0.0f) {
            EXPECT_TRUE(out.eye == prev);
        }
        EXPECT_TRUE(out.target == kTarget);
    }
}

// The sweep runs from the head to the eye. On a hit the goal lies at the contact fraction plus one
// eye radius further along the same line, and x and y ease toward it by min(rate * dt, 1). At dt
// 0.25 the goal is about (6.06, 11.55), so the eye moves half-way from (10, 20) to about (8.03,
// 15.78), while z stays 7.
TEST_F(EyeGuards, PullInEasesTheEyeInFrontOfAnObstacleKeepingItsHeight) {
    // Player position plus kHead, component by component: (1 + 0.5, 2 - 0.25, 3 + 1.5, 1 + 0.125).
    const Vec4 head{1.5f, 1.75f, 4.5f, 1.125f};
    for (float dt : {0.0f, 0.25f, 0.5f, 1.0f}) {
        for (bool hit : {false, true}) {
            SCOPED_TRACE(testing::Message() << dt << " " << hit);
            sweeps.clear();
            sweep_hit = hit;
            sweep_fraction = 0.5f;
            const Out out = run(0x00063860, kEye, kTarget, dt);
            ASSERT_EQ(sweeps.size(), 1u);
            EXPECT_TRUE(sweeps[0].start == head);
            EXPECT_TRUE(sweeps[0].end == kEye);
            EXPECT_EQ(sweeps[0].classes, 0u);
            EXPECT_EQ(sweeps[0].objects, 0xFFFFFFFFu);
            // The return value depends on the hit alone: with dt 0 the eye does not move, yet the
            // handler still returns 1 and writes both outputs.
            EXPECT_EQ(out.al, hit ? 1 : 0);
            if (!hit) {
                EXPECT_TRUE(out.eye == kUntouched);
                continue;
            }
            const double dx = kEye.x - head.x, dy = kEye.y - head.y, dz = kEye.z - head.z;
            const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
            // 0.5 is the scripted sweep_fraction and 0.75 the radius from SetUp; change either
            // there and this line must follow.
            const Vec4 goal{float(head.x + 0.5 * dx + 0.75 * dx / n), float(head.y + 0.5 * dy + 0.75 * dy / n), kEye.z, 1};
            const double raw = 2.0 * dt, t = raw > 1.0 ? 1.0 : raw;
            const Vec4 want{float(kEye.x + (goal.x - kEye.x) * t), float(kEye.y + (goal.y - kEye.y) * t), kEye.z, 1};
            EXPECT_TRUE(close_to(out.eye, want)) << out.eye.x << " " << out.eye.y;
            EXPECT_EQ(out.eye.z, kEye.z);
            EXPECT_TRUE(out.target == kTarget);
        }
    }
}

// Both handlers compare strictly, so an eye exactly at the limit is left alone. Otherwise the eye
// is blended by rate * dt toward a point at the limit distance from the target: 2 * 0.25 = 0.5 for
// the minimum, 3 * 0.25 = 0.75 for the maximum.
TEST_F(EyeGuards, DistanceHandlersHoldTheEyeBetweenMinimumAndMaximum) {
    wrf(camera + 0x2C, 4.0f);  // minimum
    wrf(camera + 0x38, 2.0f);  // its rate
    wrf(camera + 0x30, 8.0f);  // maximum
    wrf(camera + 0x34, 3.0f);  // its rate
    ImagePlanter().f32(0x00172464, 0.25f);
    const Vec4 target{0, 0, 2, 1};
    struct Case {
        const char* name;
        uint32_t handler;
        float distance;
        uint8_t al;
    };
    const Case cases[] = {
        {"minimum: nearer", 0x000661F0, 3.0f, 1},   {"minimum: exactly", 0x000661F0, 4.0f, 0},
        {"minimum: farther", 0x000661F0, 6.0f, 0},  {"maximum: farther", 0x000662B0, 9.0f, 1},
        {"maximum: exactly", 0x000662B0, 8.0f, 0},  {"maximum: nearer", 0x000662B0, 6.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec4 eye{0, -c.distance, 2, 1};  // straight behind the target, level with it
        const Out out = run(c.handler, eye, target, 0.25f);
        EXPECT_EQ(out.al, c.al);
        if (c.al == 0) {
            EXPECT_TRUE(out.eye == kUntouched);
            EXPECT_TRUE(out.target == kUntouched);
            continue;
        }
        const bool minimum = c.handler == 0x000661F0;
        const double limit = minimum ? 4.0 : 8.0, t = (minimum ? 2.0 : 3.0) * 0.25;
        const double h = std::atan2(0.0, double(c.distance)) + 0.25;  // heading of the eye-to-target direction, turned
        // The target's x and y are 0, so they drop out here. The planted turn of 0.25 puts the
        // point on the far side of the target: for distance 3 it is about (-0.99, 3.88), and the
        // half blend takes the eye's y from -3 to about 0.44.
        const Vec4 p{float(-limit * std::sin(h)), float(limit * std::cos(h)), 2, 1};
        EXPECT_TRUE(close_to(out.eye, {float(eye.x + (p.x - eye.x) * t), float(eye.y + (p.y - eye.y) * t), 2, 1}));
        EXPECT_TRUE(out.target == target);
    }
    // A nan distance is neither less nor greater.
    for (uint32_t handler : {0x000661F0u, 0x000662B0u}) {
        const Out out = run(handler, {std::nanf(""), 0, 0, 1}, target, 0.25f);
        EXPECT_EQ(out.al, 0);
    }
    // The correction also pulls the eye toward the target's height.
    const Out out = run(0x000661F0, {0, -2, 0, 1}, target, 0.25f);
    EXPECT_NEAR(out.eye.z, 0 + (2 - 0) * 0.5, 1e-5);
}

// Outside mode 7 the handler asks the faked step function for an angle, adds the planted 0.125 and
// aims at a point that far round the player. The eye then goes half-way there, from rate 2 * dt
// 0.25.
TEST_F(EyeGuards, SwingTurnsTheEyeBehindTheHeroKeepingItsHeight) {
    ImagePlanter().f32(0x00172468, 0.125f);
    wrf(camera + 0x1C, 2.0f);
    FakeFn step(0x00063120, 0);
    step.args(4).body([](const FakeCall&) { vavodo_fpush(1.5); });
    for (uint32_t mode : {7u, 0u, 6u}) {
        SCOPED_TRACE(mode);
        wr32(view + CameraView::kViewMode, mode);
        // The fake keeps its calls across the loop, so each mode is judged by the increase in the
        // count.
        const size_t before = step.count();
        const Out out = run(0x000660F0, kEye, kTarget, 0.25f);
        if (mode == 7) {
            EXPECT_EQ(out.al, 0);
            EXPECT_EQ(step.count(), before);
            EXPECT_TRUE(out.eye == kUntouched);
            continue;
        }
        EXPECT_EQ(out.al, 1);
        ASSERT_EQ(step.count(), before + 1);
        const FakeCall& call = step.calls.back();
        EXPECT_FLOAT_EQ(as_float(call.arg(0)), float(std::atan2(kEye.x - kTarget.x, kTarget.y - kEye.y)));
        EXPECT_EQ(as_float(call.arg(1)), 0.5f);
        EXPECT_EQ(as_float(call.arg(2)), 0.25f);
        EXPECT_EQ(as_float(call.arg(3)), 1.0f);
        // The radius is the full 3D distance from player to eye, offsets (9, 18, 4), even though
        // the height is not changed; the angle is the faked 1.5 plus 0.125.
        const double r = std::sqrt(9.0 * 9 + 18.0 * 18 + 4.0 * 4), a = 1.5 + 0.125;
        const Vec4 p{float(1 - r * std::sin(a)), float(2 + r * std::cos(a)), kEye.z, 1};
        EXPECT_TRUE(close_to(out.eye, {kEye.x + (p.x - kEye.x) * 0.5f, kEye.y + (p.y - kEye.y) * 0.5f, kEye.z, 1}));
        EXPECT_EQ(out.eye.z, kEye.z);
        EXPECT_TRUE(out.target == kTarget);
    }
}

}  // namespace
