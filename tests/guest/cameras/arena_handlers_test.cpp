// The arena cameras (corner push, type 14, the ring) and the subject
// cameras (types 7, 12 and the type-15 chase), with the missing-subject
// guard of types 14 and 15.
#include <gtest/gtest.h>

#include "handler_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

// Runs camera handlers on a planted player, subject and constants, and compares the eye and target
// they return with values worked out in the test. ArenaHandlers supplies the scene and a fake
// subject lookup; ArenaCamera adds fakes for two inner routines, so the goal a handler computes
// can be read from their arguments. The head used throughout is the player position plus kHead,
// component by component: (1, 2, 3, 1) gives (1.5, 1.75, 4.5, 1.125). Setting subject to 0 before
// a run selects the path without a subject.
constexpr Vec4 kHead{0.5f, -0.25f, 1.5f, 0.125f};
constexpr Vec4 kEye{10, 20, 7, 1}, kTarget{3, 4, 5, 1};
constexpr double kHalf = 0.375, kZero = 0.125, kAngle = 1.5;

class ArenaHandlers : public HandlerBench {
protected:
    // The handlers under test keep their own code. They are named in the constructor because the
    // bench decides in SetUp which handlers to fake.
    ArenaHandlers()
        : HandlerBench({0x00065920, 0x000657E0, 0x00066370, 0x00066580, 0x00067340}) {}
    void SetUp() override {
        HandlerBench::SetUp();
        put_vec(0x0019D1F4, kHead);
        ImagePlanter()
            .f32(0x001712F8, 4.0f)
            .f32(0x00170448, 0.5f)
            .f32(0x001705A4, 2.0f)
            .f32(0x001711FC, 3.0f)
            .f32(0x00171080, 20.0f)
            .f32(0x0017245C, float(kAngle))
            .f32(0x0018AC34, float(kHalf))
            .f32(0x0018AC50, 0.25f)
            .f32(0x0018AC58, float(kZero))
            .f32(0x00172464, 0.75f);
        place_player({1, 2, 3, 1}, 0.5f);
        subject_of = std::make_unique<FakeFn>(0x000609C0, 0);
        // The body reads subject when the guest calls it, not when the fake is set up, so a test
        // can change or zero it between runs.
        subject_of->body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, camera);
            g_eax = subject;
        });
        subject = heap(0x200, 16);
        put_vec(subject + 0xF0, {-5, 8, 3, 1});
    }
    void TearDown() override {
        // The fake is removed while the base fixture is still up; left to the destructor, it would
        // outlive the base TearDown.
        subject_of.reset();
        HandlerBench::TearDown();
    }
    uint32_t subject = 0;
    std::unique_ptr<FakeFn> subject_of;
};

TEST_F(ArenaHandlers, CornerPush) {
    const Vec4 p{0, 0, 0, 1}, q{-2, -2, 0, 2};
    struct Case {
        const char* name;
        Vec4 z, head;
        Vec4 want;
    };
    // Worked through, w is about 0.349, k about 0.430 and ks about 1.290, so the eased point is
    // near (0.912, 0.912, 0.484, -0.290). k runs from kZero at w = 0 to 1 at w = 1, and the 3.0 is
    // the routine's last argument.
    const double w = kHalf * (1.0 - std::cos(kAngle * 1.0 * 1.0)), k = kZero * (1.0 - w) + w, ks = k * 3.0;
    const double t = 1 / std::sqrt(2.0);
    // With r = 2 and Q at (-2, -2), the first point is about 1.41 away and stays. The second is 7
    // away along x and comes back to x = -2 + 2 = 0.
    const Case cases[] = {
        {"within r of Q, head away: unchanged", {-1, -1, 0, 1}, {10, 10, 0, 1}, {-1, -1, 0, 1}},
        {"beyond r of Q: onto the circle", {5, -2, 0, 1}, {10, 10, 0, 1}, {0, -2, 0, 0}},
        {"head near P: eased out from P", {-1, -1, 0, 1}, {0.5f, 0, 0, 1},
         {float(t * ks), float(t * ks), float(kHalf * ks), float(1 - ks)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t v = heap(16 * 6, 16);
        put_vec(v + 16, p);
        put_vec(v + 32, q);
        put_vec(v + 48, c.head);
        put_vec(v + 80, c.z);
        const uint32_t out = GuestCall(0x00062EC0)
                                 .args({v, v + 16, v + 32, v + 48, v + 64, v + 80, bits(2.0f), bits(3.0f)})
                                 .pops(0)
                                 .result(Result::Eax)
                                 .run()
                                 .eax;
        EXPECT_EQ(out, v);
        EXPECT_TRUE(close_to(get_vec(v + 80), c.want)) << get_vec(v + 80).x << " " << get_vec(v + 80).w;
        // The result has to appear both in the output vector and in place of the input point.
        EXPECT_TRUE(get_vec(v) == get_vec(v + 80));
    }
}

// Here the corner push is a fake, while CornerPush runs the real routine. The quad fake passes its
// input point on unchanged, and the push fake returns a point at 99 that no goal in these tests
// comes near.
class ArenaCamera : public ArenaHandlers {
protected:
    void SetUp() override {
        ArenaHandlers::SetUp();
        quad = std::make_unique<FakeFn>(0x00062030, 0);
        quad->args(6).body([](const FakeCall& c) { put_vec(c.arg(5), get_vec(c.arg(0))); });
        push = std::make_unique<FakeFn>(0x00062EC0, 0);
        push->args(8).body([](const FakeCall& c) {
            put_vec(c.arg(5), {99, 99, 99, 1});
            g_eax = c.arg(0);
        });
    }
    void TearDown() override {
        quad.reset();
        push.reset();
        ArenaHandlers::TearDown();
    }
    void corners(Vec4 c0, Vec4 c1, Vec4 c2, Vec4 c3) {
        put_vec(camera + Camera::kRail, c0);
        put_vec(camera + Camera::kRail + 16, c1);
        put_vec(camera + Camera::kRail + 32, c2);
        put_vec(camera + Camera::kRail + 48, c3);
    }
    std::unique_ptr<FakeFn> quad, push;
};

TEST_F(ArenaCamera, BehindTheHeadAwayFromTheSubjectInsideTheArena) {
    // Head H = (1.5, 1.75, 4.5, 1.125); dt 2 lands the eased eye (rate 0.5).
    const Vec4 h{1.5f, 1.75f, 4.5f, 1.125f};
    corners({-100, -100, 0, 1}, {-100, 100, 0, 1}, {100, 100, 0, 1}, {100, -100, 0, 1});
    Out out = run(0x00065920, kEye, kTarget, 2.0f);
    EXPECT_EQ(out.al, 1);
    EXPECT_EQ(push->count(), 0u) << "far from every corner";
    EXPECT_TRUE(out.target == (Vec4{h.x, h.y, h.z + 1, h.w + 1}));
    ASSERT_EQ(quad->count(), 1u);
    // The recorded argument is an address, so this reads the goal from guest memory after the
    // handler has returned.
    const Vec4 z = get_vec(quad->calls[0].arg(0));
    // The goal lies at most 4 from the head (the direction is a unit vector
    // in 3D before its z is dropped), level with it plus 4 x the zero.
    EXPECT_LE(std::hypot(z.x - h.x, z.y - h.y), 4.0 + 1e-5);
    EXPECT_GT(std::hypot(z.x - h.x, z.y - h.y), 3.5);
    // That is 4.5 + 4 * 0.125 = 5.
    EXPECT_NEAR(z.z, h.z + 4 * kZero, 1e-5);
    // Away from the subject: the goal's side of the head faces off it.
    const Vec4 s{-5 + kHead.x, 8 + kHead.y, 0, 0};
    EXPECT_GT((z.x - h.x) * (h.x - s.x) + (z.y - h.y) * (h.y - s.y), 0.0);
    EXPECT_TRUE(close_to(out.eye, {z.x, z.y, z.z, 1}));
    // Z near C0 and C2 at once: C0 alone is pushed.
    quad->calls.clear();
    corners({z.x + 1, z.y, z.z, 1}, {-100, 100, 0, 1}, {z.x - 1, z.y, z.z, 1}, {100, -100, 0, 1});
    out = run(0x00065920, kEye, kTarget, 2.0f);
    ASSERT_EQ(push->count(), 1u);
    const FakeCall& c = push->calls[0];
    EXPECT_EQ(c.arg(1), camera + Camera::kRail);
    // The second point is the corner moved by -2 in x and y with 1 added to w, the same relation Q
    // has to P in CornerPush.
    EXPECT_TRUE(get_vec(c.arg(2)) == (Vec4{z.x + 1 - 2, z.y - 2, z.z, 2}));
    EXPECT_TRUE(get_vec(c.arg(3)) == h);
    EXPECT_EQ(as_float(c.arg(6)), 2.0f);
    EXPECT_EQ(as_float(c.arg(7)), 3.0f);
    // With dt 2 the eye lands fully, so 99 shows that it eases toward the pushed point and not the
    // original goal.
    EXPECT_TRUE(out.eye == (Vec4{99, 99, 99, 1}));
}

TEST_F(ArenaCamera, WithoutASubjectThePairPassesThrough) {
    subject = 0;
    for (uint32_t handler : {0x00065920u, 0x00067340u}) {
        SCOPED_TRACE(handler);
        testing::internal::CaptureStderr();
        const Out out = run(handler, kEye, kTarget, 0.5f);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.al, 1);
        EXPECT_TRUE(out.eye == kEye);
        EXPECT_TRUE(out.target == kTarget);
        EXPECT_NE(log.find(handler == 0x00065920 ? "[CAM] arena camera without subject" : "[CAM] subject chase without subject"),
                  std::string::npos);
    }
    EXPECT_EQ(quad->count(), 0u);
}

TEST_F(ArenaCamera, ChaseRunsTwicePerWalkOfTypeFifteen) {
    corners({-100, -100, 0, 1}, {-100, 100, 0, 1}, {100, 100, 0, 1}, {100, -100, 0, 1});
    const uint32_t fifteen = heap(Camera::kBytes, 16);
    // The case table is permuted, so the type to set is the one whose planted case builds list 15:
    // type 20, as (5 * 20 + 3) % 22 = 15. That list holds the chase handler twice.
    make_camera(fifteen, type_with_list(15));
    // The subject fake expects ecx to equal camera, so the member has to follow the camera being
    // walked.
    camera = fifteen;
    walk(fifteen, kEye, kTarget, 0.5f);
    EXPECT_EQ(quad->count(), 2u);
    EXPECT_EQ(subject_of->count(), 2u);
}

TEST_F(ArenaCamera, ChaseSwingsOnlyWhenTheHeadingIsFarOff) {
    ImagePlanter().f32(0x004206E0, 6.2831853f).f32(0x00172468, 3.14159265f).f32(0x004206EC, 2.0f).f32(0x001707A8, 2.0f);
    corners({-100, -100, 0, 1}, {-100, 100, 0, 1}, {100, 100, 0, 1}, {100, -100, 0, 1});
    const Vec4 h{1.5f, 1.75f, 4.5f, 1.125f};
    // The subject behind (-y) the head: the chase point ahead of it. An eye
    // ahead sits on the chase side; one near the subject's side swings.
    put_vec(subject + 0xF0, {1, -8, 3, 1});
    // Angles are measured from +y, and the chase side is at 0. The first eye is at 0 as well and
    // stays; the second is at about 3.04, nearly opposite, and must swing, though by no more than
    // a quarter turn.
    for (const auto& [eye, swings] : {std::pair<Vec4, bool>{{1.5f, 11.75f, 4.5f, 1}, false}, {{2.5f, -8, 4.5f, 1}, true}}) {
        SCOPED_TRACE(swings);
        quad->calls.clear();
        const Out out = run(0x00067340, eye, kTarget, 0.5f);
        EXPECT_EQ(out.al, 1);
        EXPECT_TRUE(out.target == h);
        ASSERT_EQ(quad->count(), 1u);
        const Vec4 z = get_vec(quad->calls[0].arg(0));
        const double side = std::atan2(z.x - h.x, z.y - h.y);
        if (!swings) {
            EXPECT_NEAR(side, std::atan2(eye.x - h.x, eye.y - h.y), 1e-4) << "no swing: the eye's own side";
        } else {
            EXPECT_LT(std::fabs(side - std::atan2(eye.x - h.x, eye.y - h.y)), 1e-3 + 1.5707963267948966);
            EXPECT_GT(std::fabs(side - std::atan2(eye.x - h.x, eye.y - h.y)), 1e-3) << "swung toward the back";
        }
    }
}

TEST_F(ArenaHandlers, RingKeepsTheEyeOnItsCircleAtTwelve) {
    // The first eye gives V near (4.59, 7.64, 5.46) and a result near (8.79, 14.62, 12). The
    // second is straight above the target, where the horizontal offset is zero; V is then (3, 4,
    // 9), and the direction comes from the target's own position.
    const struct { Vec4 eye; } cases[] = {{{10, 20, 7, 1}}, {{3, 4, 50, 1}}};
    for (const auto& c : cases) {
        const Out out = run(0x000657E0, c.eye, kTarget, 0.5f);
        EXPECT_EQ(out.al, 1);
        const double dx = c.eye.x - kTarget.x, dy = c.eye.y - kTarget.y, dz = c.eye.z - kTarget.z;
        const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
        // V is a point 4 from the target toward the eye. Its length includes z, so scaling to 20
        // leaves x and y short of a radius of 20 before z is replaced by 12.
        const double vx = kTarget.x + 4 * dx / n, vy = kTarget.y + 4 * dy / n, vz = kTarget.z + 4 * dz / n;
        const double vn = std::sqrt(vx * vx + vy * vy + vz * vz);
        EXPECT_NEAR(out.eye.x, 20 * vx / vn, 1e-4);
        EXPECT_NEAR(out.eye.y, 20 * vy / vn, 1e-4);
        EXPECT_EQ(out.eye.z, 12.0f);
        EXPECT_TRUE(out.target == kTarget);
    }
}

TEST_F(ArenaHandlers, SubjectCamerasFrameTheHeroWithTheSubject) {
    wrf(camera + 0x0C, 2.0f);
    wrf(camera + 0x30, 6.0f);
    const Vec4 h{1.5f, 1.75f, 4.5f, 1.125f};
    // Angle 0 points along +y and positive angles turn toward -x.
    const auto at = [](Vec4 from, double d, double a) {
        return Vec4{float(from.x - d * std::sin(a)), float(from.y + d * std::cos(a)), from.z, 1};
    };
    // With the subject.
    Out out = run(0x00066370, kEye, kTarget, 0.5f);
    EXPECT_EQ(out.al, 1);
    EXPECT_TRUE(out.target == h);
    // Type 7 starts at the subject and heads for the hero, turned by 0.75: atan2(-6, -6) + 0.75 is
    // about -1.61, which puts the eye near (1.0, 7.8). Type 12 below swaps the two, starting at
    // the hero and heading for the subject.
    Vec4 p = at({-5, 8, 3, 1}, 6, std::atan2(-5.0 - 1, 2.0 - 8) + 0.75);
    EXPECT_TRUE(close_to(out.eye, {p.x, p.y, p.z + 2, 2}));
    out = run(0x00066580, kEye, kTarget, 0.5f);
    EXPECT_EQ(out.al, 1);
    EXPECT_TRUE(out.target == h);
    p = at({1, 2, 3, 1}, 6, std::atan2(1.0 + 5, 8.0 - 2) + 0.75);
    EXPECT_TRUE(close_to(out.eye, {p.x, p.y, p.z + 2, 2}));
    // Without: both the same, ahead of the head along the hero's heading.
    subject = 0;
    const Out seven = run(0x00066370, kEye, kTarget, 0.5f), twelve = run(0x00066580, kEye, kTarget, 0.5f);
    EXPECT_EQ(seven.al, 1);
    EXPECT_TRUE(seven.eye == twelve.eye);
    EXPECT_TRUE(seven.target == twelve.target);
    // This path starts from the head rather than the feet position, and the height of 2 from the
    // camera is not added.
    EXPECT_TRUE(close_to(seven.eye, at(h, 6, 0.5 + 0.75)));
    EXPECT_TRUE(seven.target == h);
}

}  // namespace
