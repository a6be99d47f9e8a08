// The view-direction limits (cone, down limit), the framing fits and the
// cutscene camera.
#include <gtest/gtest.h>

#include "handler_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

// Checks the handlers that bend the view direction, fit the field of view or the distance to a
// frame, or take the view from a cutscene. The limit tests measure angles and lengths of the
// returned view instead of comparing raw points, whereas the framing tests recompute the fit from
// the planted constants. Framing builds on the ViewLimits fixture and shares its camera, so each
// case has to restore the fields that an earlier run may have written.
constexpr Vec4 kEye{1, 2, 3, 1};

class ViewLimits : public HandlerBench {
protected:
    ViewLimits() : HandlerBench({0x000641A0, 0x000648B0, 0x00064EF0, 0x00065020, 0x00065170, 0x000640D0}) {}
    // The second vector must have unit length, since the dot product is divided by the length of
    // the first alone. Both axes used here, {0, 0.6, 0.8} and {0, 0, -1}, do. A zero first vector
    // would give NaN.
    static double angle_between(Vec4 a, double bx, double by, double bz) {
        const double d = a.x * bx + a.y * by + a.z * bz;
        return std::acos(d / std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z));
    }
    static double length(Vec4 a, Vec4 b) { return std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) + double(a.z - b.z) * (a.z - b.z)); }
};

TEST_F(ViewLimits, ConeAboutTheHomeForwardAxis) {
    ImagePlanter().f32(0x0018AC34, 0.375f);
    // Half angle here means 1.6 times the planted 0.375.
    wrf(camera + Camera::kConeAngle, 1.6f);  // half angle 0.6
    put_vec(camera + Camera::kHomeRotation, {0.25f, 0.5f, 0.75f, 0});
    // The rotation of the home angles: its second row is the cone's axis.
    FakeFn rotate(0x00025800, 12);
    rotate.body([](const FakeCall& c) {
        EXPECT_EQ(as_float(c.arg(0)), 0.25f);
        EXPECT_EQ(as_float(c.arg(1)), 0.5f);
        EXPECT_EQ(as_float(c.arg(2)), 0.75f);
        // Only the second row is written, as a unit vector, because the cone test needs nothing
        // else of the matrix.
        put_vec(c.ecx + 16, {0, 0.6f, 0.8f, 0});
    });
    const double ax = 0, ay = 0.6, az = 0.8;
    struct Case {
        const char* name;
        Vec4 target;
        bool turned;
    };
    // Measured from the axis, the inside view {3, 6, 8} is at about 0.29, the outside one at a
    // right angle and the one behind at a half turn, against the limit of 0.6.
    const Case cases[] = {
        {"along the axis", {1, 2 + 6, 3 + 8, 1}, false},
        {"inside", {1 + 3, 2 + 6, 3 + 8, 1}, false},
        {"outside", {1 + 10, 2, 3, 1}, true},
        {"behind", {1, 2 - 6, 3 - 8, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Out out = run(0x000641A0, kEye, c.target, 0.5f);
        EXPECT_EQ(out.al, 1);
        EXPECT_TRUE(out.eye == kEye);
        if (!c.turned) {
            EXPECT_TRUE(out.target == c.target);
            continue;
        }
        const Vec4 d{out.target.x - kEye.x, out.target.y - kEye.y, out.target.z - kEye.z, 0};
        if (std::string(c.name) == "behind") {
            EXPECT_FALSE(std::isnan(out.target.x));  // turned about a vanishing axis: no number lost
            continue;
        }
        EXPECT_NEAR(angle_between(d, ax, ay, az), 0.6, 1e-4) << "on the cone's surface";
        EXPECT_NEAR(length(out.target, kEye), length(c.target, kEye), 1e-4) << "the distance kept";
        // The turned target's w is the eye's w plus the distance: 1 + 10 = 11 for the outside
        // case.
        EXPECT_NEAR(out.target.w, kEye.w + length(c.target, kEye), 1e-4);
    }
}

TEST_F(ViewLimits, DownLimitIsWorkedOutOnceAndKeepsTheViewOffStraightDown) {
    ImagePlanter().f32(0x00172464, 0.5f).f32(0x00170580, 0.75f);
    // Bit 0 is the done flag and starts clear. The other bits are set so that the check for
    // 0xFFFFFFF1 shows they survive when it is raised.
    wr32(0x004206DC, 0xFFFFFFF0u);
    // The product of the two planted constants, 0.5 * 0.75.
    const double limit = 0.375;
    struct Case {
        const char* name;
        Vec4 target;
        bool turned;
    };
    // Measured from straight down, the steep view {1, 0, -2} is at about 0.464 and stays, while
    // {0.1, 0, -2} is at about 0.05 and is turned out to 0.375. A view of zero length has no
    // direction and passes unchanged.
    const Case cases[] = {
        {"level", {5, 2, 3, 1}, false},
        {"steep but outside the limit", {1 + 1, 2, 3 - 2, 1}, false},
        {"inside the limit", {1 + 0.1f, 2, 3 - 2, 1}, true},
        {"straight below", {1, 2, 3 - 4, 1}, true},
        {"zero length view", kEye, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Out out = run(0x000648B0, kEye, c.target, 0.5f);
        EXPECT_EQ(out.al, 1);
        EXPECT_TRUE(out.eye == kEye);
        EXPECT_EQ(rd32(0x004206DC), 0xFFFFFFF1u);
        EXPECT_EQ(rdf(0x004206D8), float(limit));
        if (!c.turned) {
            EXPECT_TRUE(out.target == c.target);
            continue;
        }
        const Vec4 d{out.target.x - kEye.x, out.target.y - kEye.y, out.target.z - kEye.z, 0};
        if (std::string(c.name) == "straight below") {
            // The axis vanishes: the matrix holds cos(delta) alone.
            EXPECT_NEAR(out.target.x, 1, 1e-5);
            // The view is shortened instead of turned: 4 * cos(0.375) is about 3.722, so z ends
            // near -0.722, although w still carries the full distance of 4.
            EXPECT_NEAR(out.target.z, 3 - 4 * std::cos(limit), 1e-4);
            EXPECT_NEAR(out.target.w, 1 + 4, 1e-4);
            continue;
        }
        EXPECT_NEAR(angle_between(d, 0, 0, -1), limit, 1e-4);
        EXPECT_NEAR(length(out.target, kEye), length(c.target, kEye), 1e-4);
    }
    // Worked out once: later constants do not matter.
    ImagePlanter().f32(0x00172464, 2.0f);
    run(0x000648B0, kEye, {5, 2, 3, 1}, 0.5f);
    EXPECT_EQ(rdf(0x004206D8), float(limit));
}

class Framing : public ViewLimits {
protected:
    void SetUp() override {
        ViewLimits::SetUp();
        // With the zero constant planted as 1.0, a frame size of 1.0 also counts as no frame.
        ImagePlanter().f32(0x001711FC, 2.0f).f32(0x00170570, 3.0f).f32(0x00172468, 1.5f).f32(0x00171084, 0.75f)
            .f32(0x0018AC58, 1.0f).f32(0x0042071C, 0.25f);  // the zero: selector byte 1 is off
        wrf(camera + Camera::kFieldOfView, 0.5f);
    }
    // (U / pi) asin(C / size / D), the argument held to [-1, 1].
    static double fit(double size, double d) { return 3.0 / 1.5 * std::asin(std::min(1.0, 2.0 / size / d)); }
};

TEST_F(Framing, FieldOfViewFits) {
    struct Case {
        const char* name;
        uint32_t handler;
        uint8_t by_fov;
        float size, d;
        uint8_t al;
        double want;
    };
    // The cap is the planted 0.75: size 1.25 at distance 2 gives 2 * asin(0.8), about 1.855, which
    // the capped fit cuts to 0.75 and the plain fit keeps. Rows that answer 0 expect the starting
    // 0.5 untouched.
    const Case cases[] = {
        {"capped fit below the cap", 0x00064EF0, 2, 2.0f, 8, 1, fit(2, 8)},
        {"capped fit at the cap", 0x00064EF0, 0, 1.25f, 2, 1, 0.75},
        {"capped fit, selector equal to the zero constant", 0x00064EF0, 1, 2.0f, 8, 0, 0.5},
        {"capped fit, frame size 0", 0x00064EF0, 2, 0.0f, 8, 0, 0.5},
        {"capped fit, frame size at the zero constant", 0x00064EF0, 2, 1.0f, 8, 0, 0.5},
        {"plain fit uncapped", 0x00065170, 1, 1.25f, 2, 1, fit(1.25, 2)},
        {"plain fit, frame size 0", 0x00065170, 2, 0.0f, 8, 0, 0.5},
        {"plain fit, too large for the distance: the widest", 0x00065170, 1, 1.5f, 1, 1, 3.0 / 1.5 * std::asin(1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shifted along y alone, so the distance from the eye is exactly d.
        const Vec4 target{1, 2 + c.d, 3, 1};
        // Restored for each row, otherwise a refused fit would show the previous row's result.
        wrf(camera + Camera::kFieldOfView, 0.5f);
        wr8(camera + 0x60, c.by_fov);
        wrf(camera + 0x5C, c.size);
        const Out out = run(c.handler, kEye, target, 0.5f);
        EXPECT_EQ(out.al, c.al);
        const float fov = rdf(camera + Camera::kFieldOfView);
        EXPECT_FALSE(std::isnan(fov));
        EXPECT_NEAR(fov, c.want, 1e-5);
        if (c.al) {
            EXPECT_TRUE(out.eye == kEye);
            EXPECT_TRUE(out.target == target);
        } else {
            EXPECT_TRUE(out.eye == kUntouched);
        }
    }
}

TEST_F(Framing, DistanceFitPutsTheEyeOnTheHomeLine) {
    wr8(camera + 0x60, 1);
    wrf(camera + 0x5C, 2.0f);
    wrf(camera + Camera::kFieldOfView, 2.0f);
    put_vec(camera + Camera::kHomeEye, {1, -10, 3, 1});
    const Vec4 target{1, 2, 3, 1};
    const Out out = run(0x00065020, kEye, target, 0.5f);
    EXPECT_EQ(out.al, 1);
    // 2.0 / 2.0 / sin(0.5) is about 2.086, so the eye stands at y = -0.086, on the line from the
    // target to the home eye.
    const double r = 2.0 / 2.0 / std::sin(0.25 * 2.0);
    EXPECT_TRUE(close_to(out.eye, {1, float(2 - r), 3, 1 - 0}));
    EXPECT_TRUE(out.target == target);
    // The selector works the other way round from the capped fit: the distance fit acts when the
    // byte equals the zero constant, here 1, and refuses 0.
    wr8(camera + 0x60, 0);
    EXPECT_EQ(run(0x00065020, kEye, target, 0.5f).al, 0);
    wr8(camera + 0x60, 1);
    wrf(camera + 0x5C, 1.0f);
    EXPECT_EQ(run(0x00065020, kEye, target, 0.5f).al, 0);
}

TEST_F(Framing, TypeOneRunsBothFitsAndOneActs) {
    const uint32_t one = heap(Camera::kBytes, 16);
    make_camera(one, type_with_list(1));
    camera = one;
    put_vec(one + Camera::kHomeEye, {1, -10, 3, 1});
    wrf(one + 0x5C, 2.0f);
    for (uint8_t by_fov : {2, 1}) {
        SCOPED_TRACE(int(by_fov));
        wr8(one + 0x60, by_fov);
        // The first pass overwrites the field of view, and the distance fit of the second pass
        // depends on it.
        wrf(one + Camera::kFieldOfView, 2.0f);
        const auto [eye, target] = walk(one, kEye, {1, 10, 3, 1}, 0.5f);
        if (by_fov == 2) {
            EXPECT_NEAR(rdf(one + Camera::kFieldOfView), fit(2, 8), 1e-5);
        } else {
            EXPECT_EQ(rdf(one + Camera::kFieldOfView), 2.0f);
            // Selector 1 leaves the field of view alone and moves the eye to y = 10 - 2.086, about
            // 7.914.
            EXPECT_NEAR(eye.y, 10 - 1.0 / std::sin(0.5), 1e-4);
        }
    }
}

TEST_F(Framing, CutsceneCameraFollowsThePlayingCutscene) {
    ImagePlanter().f32(0x001702F0, 0.875f);
    FakeFn position(0x000188F0, 0), rotation(0x00018970, 0), matrix(0x000F8080, 4), fov(0x00017680, 0);
    position.args(1).body([](const FakeCall& c) {
        put_vec(c.arg(0), {0, 0, 0, 1});
        g_eax = c.arg(0);
    });
    rotation.args(1).body([](const FakeCall& c) {
        put_vec(c.arg(0), {1, 0, 0, 0});
        g_eax = c.arg(0);
    });
    matrix.body([](const FakeCall& c) {
        // The matrix must be built from the very rotation that the rotation fake returned.
        EXPECT_TRUE(get_vec(c.ecx) == (Vec4{1, 0, 0, 0}));
        // Elements 0, 5, 10 and 15 are the diagonal, so this is the identity.
        for (uint32_t i = 0; i < 16; i++) wrf(c.arg(0) + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    });
    fov.body([](const FakeCall&) { vavodo_fpush(rdf(0x001702F0)); });
    wr8(view + CameraView::kCutsceneMode, 0);
    EXPECT_EQ(run(0x000640D0, kEye, {5, 5, 5, 1}, 0.5f).al, 0);
    // With the mode byte at 0 the handler answers 0 before asking the cutscene for a position.
    EXPECT_EQ(position.count(), 0u);
    wr8(view + CameraView::kCutsceneMode, 1);
    const Out out = run(0x000640D0, kEye, {5, 5, 5, 1}, 0.5f);
    EXPECT_EQ(out.al, 1);
    EXPECT_TRUE(out.eye == (Vec4{0, 0, 0, 1}));
    // One unit from the eye along the second matrix row, {0, 1, 0}; the incoming target of {5, 5,
    // 5} plays no part.
    EXPECT_TRUE(out.target == (Vec4{0, 1, 0, 2}));
    EXPECT_EQ(rdf(camera + Camera::kFieldOfView), 0.875f);
}

}  // namespace
