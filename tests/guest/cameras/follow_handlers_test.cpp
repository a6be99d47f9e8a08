// The follow cameras' placing handlers: look-ahead target, height band,
// fixed-angle line (with its sine-0 guard), orbit turn and the two holds.
#include <gtest/gtest.h>

#include "handler_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

constexpr Vec4 kHead{0.5f, -0.25f, 1.5f, 0.125f};  // the head offset, planted odd
constexpr Vec4 kEye{10, 20, 7, 1}, kTarget{3, 4, 5, 1};

// Base for all the tests here: it fixes the head offset and the player, and lists the handlers
// they run. FixedAngleLine and OrbitTurn derive from it to add fakes for the matrix calls that
// only their handlers need checked.
class FollowHandlers : public HandlerBench {
protected:
    FollowHandlers()
        : HandlerBench({0x00063230, 0x00063770, 0x00064610, 0x000635D0, 0x00063C30, 0x00063C90}) {}
    void SetUp() override {
        HandlerBench::SetUp();
        put_vec(0x0019D1F4, kHead);
        place_player({1, 2, 3, 1}, 0.5f);
    }
    // Reads the player's position back from guest memory, so it follows place_player. With the
    // SetUp values it gives (1.5, 1.75, 4.5, 1.125); the expectations use x, y and z and set w
    // themselves.
    Vec4 head() const {
        const Vec4 p = get_vec(player + 0xF0);
        return {p.x + kHead.x, p.y + kHead.y, p.z + kHead.z, p.w + kHead.w};
    }
};

// The point lies 2 * momentum + look-ahead from the head along the player's heading, and the
// target moves toward it by min(rate * dt, 1). In the "eased" case the distance is 2, the point
// about (0.54, 3.51, 4.5), and the target goes half-way from (3, 4, 5) to about (1.77, 3.75,
// 4.75).
TEST_F(FollowHandlers, LookAheadEasesTheTargetTowardAPointAheadOfTheHead) {
    struct Case {
        const char* name;
        uint8_t framing;
        float momentum, look, rate, dt;
        uint8_t al;
        float t;  // the blend's fraction (-1: outputs untouched)
    };
    // The 0x80 row shows that any set bit in the framing byte counts, not just bit 0. The last row
    // gives a distance of 2 * 0.25 - 3 = -2.5, which puts the point behind the head.
    const Case cases[] = {
        {"framing on", 1, 0.5f, 1.0f, 2.0f, 0.25f, 0, -1},
        {"framing byte 0x80", 0x80, 0.5f, 1.0f, 2.0f, 0.25f, 0, -1},
        {"eased", 0, 0.5f, 1.0f, 2.0f, 0.25f, 1, 0.5f},
        {"rate x dt exactly 1", 0, 0.5f, 1.0f, 4.0f, 0.25f, 1, 1.0f},
        {"rate x dt above the cap", 0, 0.5f, 1.0f, 8.0f, 0.25f, 1, 1.0f},
        {"dt 0", 0, 0.5f, 1.0f, 2.0f, 0.0f, 1, 0.0f},
        {"momentum and look-ahead 0", 0, 0.0f, 0.0f, 4.0f, 0.25f, 1, 1.0f},
        {"negative look-ahead", 0, 0.25f, -3.0f, 4.0f, 0.25f, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(camera + Camera::kCombatFraming, c.framing);
        // Momentum is read from a fixed address rather than from the camera, so each case writes
        // it anew.
        wrf(0x0043B150, c.momentum);
        wrf(camera + Camera::kLookAhead, c.look);
        wrf(camera + Camera::kTargetRate, c.rate);
        const Out out = run(0x00063230, kEye, kTarget, c.dt);
        EXPECT_EQ(out.al, c.al);
        if (c.t < 0) {
            EXPECT_TRUE(out.eye == kUntouched);
            EXPECT_TRUE(out.target == kUntouched);
            continue;
        }
        const Vec4 h = head();
        const double d = 2.0 * c.momentum + c.look, hd = 0.5;
        const Vec4 a{float(h.x - d * std::sin(hd)), float(h.y + d * std::cos(hd)), h.z, 1};
        const Vec4 want{kTarget.x + (a.x - kTarget.x) * c.t, kTarget.y + (a.y - kTarget.y) * c.t,
                        kTarget.z + (a.z - kTarget.z) * c.t, 1};
        EXPECT_TRUE(close_to(out.target, want)) << out.target.x << " " << out.target.y << " " << out.target.z;
        EXPECT_TRUE(out.eye == kEye);
    }
}

// The band is measured from the player's z of 3, not from the head: floor 3 + 2 = 5, ceiling 5 + 3
// = 8. Outside it the eye is put on the nearer edge whatever dt is; inside, z moves toward the
// floor by rate * dt, so 7 with dt 0.25 becomes 7 + (5 - 7) * 0.5 = 6.
TEST_F(FollowHandlers, HeightBandCutsOutsideAndSinksInside) {
    wrf(camera + Camera::kEyeHeight, 2.0f);    // floor 5
    wrf(camera + Camera::kHeightRange, 3.0f);  // ceiling 8
    wrf(camera + Camera::kHeightRate, 2.0f);
    struct Case {
        const char* name;
        float z, dt, want;
    };
    // The edges decide the branch: 8.0 still counts as inside and sinks to 6.5, while 8.0001 is
    // cut to 8 even with dt 0.
    const Case cases[] = {
        {"above the ceiling: cut at once", 9.5f, 0.25f, 8.0f},
        {"just above the ceiling", 8.0001f, 0.0f, 8.0f},
        {"exactly at the ceiling: stays in the band", 8.0f, 0.25f, 6.5f},
        {"inside: sinks toward the floor", 7.0f, 0.25f, 6.0f},
        {"inside with dt 0", 7.0f, 0.0f, 7.0f},
        {"exactly at the floor", 5.0f, 0.25f, 5.0f},
        {"below the floor: raised at once", 1.0f, 0.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The eye goes in with w = 0.5 and must come out with w = 1, which shows that the handler
        // sets w itself.
        const Out out = run(0x00063770, {10, 20, c.z, 0.5f}, kTarget, c.dt);
        EXPECT_EQ(out.al, 1);
        EXPECT_TRUE(out.eye == (Vec4{10, 20, c.want, 1})) << out.eye.z;
        EXPECT_TRUE(out.target == kTarget);
    }
}

class FixedAngleLine : public FollowHandlers {
protected:
    void SetUp() override {
        FollowHandlers::SetUp();
        // This value, not the sine of the pitch, scales the target's drop below the head. At 0.375
        // it differs from sin 0.5, about 0.479, so mixing up the two would show.
        ImagePlanter().f32(0x0018AC58, 0.375f);
        // The rotation by (pitch, 0, yaw) of an identity: its second row is
        // the line's direction (cos p times the heading's, sin p up).
        rotate = std::make_unique<FakeFn>(0x00025800, 12);
        // Only the row at offset 16 is written; the matrix's other rows stay as the handler left
        // them.
        rotate->body([](const FakeCall& c) {
            const double p = as_float(c.arg(0)), y = as_float(c.arg(2));
            put_vec(c.ecx + 16, {float(-std::cos(p) * std::sin(y)), float(std::cos(p) * std::cos(y)), float(std::sin(p)), 0});
        });
    }
    void TearDown() override {
        rotate.reset();
        FollowHandlers::TearDown();
    }
    std::unique_ptr<FakeFn> rotate;
};

// The handler finds where the line through the head reaches the eye's height, v = (7 - 4.5) / sin
// 0.5, about 5.21, and returns the midpoint between that point and the given eye. The target is
// likewise averaged with a point look-ahead behind the head.
TEST_F(FixedAngleLine, EyeKeepsItsHeightOnTheLineAndTheTargetLiesBehindTheHead) {
    const float pitch = 0.5f, yaw = 0.75f, look = 2.0f;
    wrf(camera + Camera::kFixedPitch, pitch);
    wrf(camera + Camera::kFixedYaw, yaw);
    wrf(camera + Camera::kLookAhead, look);
    // The expected values do not involve dt: 0, 0.5 and 3 must all give the same half blend.
    for (float dt : {0.0f, 0.5f, 3.0f}) {
        SCOPED_TRACE(dt);
        const Out out = run(0x00064610, kEye, kTarget, dt);
        EXPECT_EQ(out.al, 1);
        ASSERT_GE(rotate->count(), 1u);
        // The raw word is compared, so the middle angle must be +0.0; -0.0 would fail.
        EXPECT_EQ(rotate->calls.back().args[1], 0u);
        const Vec4 h = head();
        const double nx = -std::cos(pitch) * std::sin(yaw), ny = std::cos(pitch) * std::cos(yaw), nz = std::sin(pitch);
        const double v = (kEye.z - h.z) / std::sin(double(pitch));
        const Vec4 e{float(h.x + v * nx), float(h.y + v * ny), float(h.z + v * nz), 1};
        EXPECT_TRUE(close_to(out.eye, {(kEye.x + e.x) / 2, (kEye.y + e.y) / 2, kEye.z, 1}, 2e-4f)) << out.eye.z;
        const Vec4 t{float(h.x - look * nx), float(h.y - look * ny), float(h.z - look * 0.375), 1};
        EXPECT_TRUE(close_to(out.target, {(kTarget.x + t.x) / 2, (kTarget.y + t.y) / 2, (kTarget.z + t.z) / 2, 1}));
    }
}

// The line's length is divided by the pitch's sine, so these pitches have no usable point and the
// handler returns 0 with both outputs untouched.
TEST_F(FixedAngleLine, PitchWithSineZeroKeepsThePairAndLogsOnce) {
    for (float pitch : {0.0f, -0.0f, std::nanf("")}) {
        SCOPED_TRACE(pitch);
        wrf(camera + Camera::kFixedPitch, pitch);
        testing::internal::CaptureStderr();
        const Out out = run(0x00064610, kEye, kTarget, 0.5f);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.al, 0);
        EXPECT_TRUE(out.eye == kUntouched);
        EXPECT_TRUE(out.target == kUntouched);
        // -0.0 equals 0.0f, so signbit is needed to pick out the first pass. The message is looked
        // for only there; the later passes check just the return value and outputs.
        if (pitch == 0.0f && !std::signbit(pitch)) {
            EXPECT_NE(log.find("[CAM] fixed pitch with sine 0"), std::string::npos);
        }
    }
}

// The two fakes work as a pair: the first writes the rotation's first two rows, the second
// multiplies a row vector by the whole matrix. The rows at offsets 32 and 48 therefore have to
// come from the handler.
class OrbitTurn : public FollowHandlers {
protected:
    void SetUp() override {
        FollowHandlers::SetUp();
        rotate = std::make_unique<FakeFn>(0x0002B680, 4);
        rotate->body([](const FakeCall& c) {
            const double a = as_float(c.arg(0));
            put_vec(c.ecx, {float(std::cos(a)), float(std::sin(a)), 0, 0});
            put_vec(c.ecx + 16, {float(-std::sin(a)), float(std::cos(a)), 0, 0});
        });
        transform = std::make_unique<FakeFn>(0x0002F710, 8);
        transform->body([](const FakeCall& c) {
            const Vec4 v = get_vec(c.arg(1));
            // The result is gathered locally before it is stored, so source and destination may be
            // the same vector.
            float o[4];
            for (int j = 0; j < 4; j++)
                o[j] = v.x * rdf(c.ecx + 4 * j) + v.y * rdf(c.ecx + 16 + 4 * j) + v.z * rdf(c.ecx + 32 + 4 * j) + rdf(c.ecx + 48 + 4 * j);
            put_vec(c.arg(0), {o[0], o[1], o[2], o[3]});
            g_eax = c.arg(0);
        });
    }
    void TearDown() override {
        rotate.reset();
        transform.reset();
        FollowHandlers::TearDown();
    }
    std::unique_ptr<FakeFn> rotate, transform;
};

// The eye's offset from the target is rotated about the vertical axis and added back. For angle 1
// the offset (7, 16) becomes about (-9.68, 14.54), placing the eye near (-6.68, 18.54) with z
// still 7.
TEST_F(OrbitTurn, OnlyTheOrbitModeTurnsTheEyeAboutTheTarget) {
    struct Case {
        uint32_t mode;
        float angle;
        uint8_t al;
    };
    // The odd w of 0.5 makes the addition visible: the transformed offset has w = 1, so the eye's
    // w ends as 1.5.
    const Vec4 target{3, 4, 5, 0.5f};
    // 0x107 has 7 in its low byte but must be refused, so the mode is compared as a full word.
    for (const Case& c : {Case{6, 1.0f, 0}, Case{8, 1.0f, 0}, Case{0x107, 1.0f, 0}, Case{7, 0.0f, 1}, Case{7, 1.0f, 1}}) {
        SCOPED_TRACE(c.mode);
        wr32(view + CameraView::kViewMode, c.mode);
        wrf(view + CameraView::kOrbitAngle, c.angle);
        const Out out = run(0x000635D0, kEye, target, 0.5f);
        EXPECT_EQ(out.al, c.al);
        if (c.al == 0) {
            EXPECT_TRUE(out.eye == kUntouched);
            continue;
        }
        const double vx = kEye.x - target.x, vy = kEye.y - target.y;
        const Vec4 want{float(vx * std::cos(c.angle) - vy * std::sin(c.angle) + target.x),
                        float(vx * std::sin(c.angle) + vy * std::cos(c.angle) + target.y), kEye.z, target.w + 1.0f};
        EXPECT_TRUE(close_to(out.eye, want));
        if (c.angle == 0.0f) {
            EXPECT_TRUE(out.eye == (Vec4{kEye.x, kEye.y, kEye.z, 1.5f}));
        }
        EXPECT_TRUE(out.target == target);
    }
}

// Each hold replaces one half of the shot with the value stored in the camera and passes the other
// half through: the first the eye, the second the target.
TEST_F(FollowHandlers, HoldsKeepTheLastWalksShot) {
    put_vec(camera + Camera::kEye, {40, 41, 42, 1});
    put_vec(camera + Camera::kTarget, {50, 51, 52, 1});
    Out out = run(0x00063C30, kEye, kTarget, 0.5f);
    EXPECT_EQ(out.al, 1);
    EXPECT_TRUE(out.eye == (Vec4{40, 41, 42, 1}));
    EXPECT_TRUE(out.target == kTarget);
    out = run(0x00063C90, kEye, kTarget, 0.5f);
    EXPECT_EQ(out.al, 1);
    EXPECT_TRUE(out.eye == kEye);
    EXPECT_TRUE(out.target == (Vec4{50, 51, 52, 1}));
}

// The second walk gets a different eye, target and dt, so equal results show that the shot comes
// from the camera's stored pair and not from the inputs. It uses its own camera because the
// bench's one was made with type 0.
TEST_F(FollowHandlers, TwoWalksOfTheHoldingTypeGiveTheSameShot) {
    const uint32_t held = heap(Camera::kBytes, 16);
    make_camera(held, type_with_list(4));
    put_vec(held + Camera::kEye, {40, 41, 42, 1});
    put_vec(held + Camera::kTarget, {50, 51, 52, 1});
    const auto first = walk(held, kEye, kTarget, 0.5f);
    const auto second = walk(held, {0, 0, 0, 1}, {9, 9, 9, 1}, 0.25f);
    EXPECT_TRUE(first.first == second.first);
    EXPECT_TRUE(first.second == second.second);
    EXPECT_TRUE(first.first == (Vec4{40, 41, 42, 1}));
    EXPECT_TRUE(first.second == (Vec4{50, 51, 52, 1}));
}

}  // namespace
