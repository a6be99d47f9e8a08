// The screen projection: the frustum way on a planted render view, the
// eye/target way on a planted camera and device projection whenever the view
// cannot be used, the depth value turned back into a distance, the pointer
// rule for the view, device and camera words, the two log lines, and the
// aim-dot picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/projection.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "view_scene.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kDeviceWord = ViewScene::kDeviceWord, kCameraWord = ViewScene::kCameraWord;
constexpr Vec kEye{10.0f, 20.0f, 5.0f}, kFwd = ViewScene::kFwd, kRight = ViewScene::kRight, kUp = ViewScene::kUp;
constexpr float kNear = ViewScene::kNear, kFarD = ViewScene::kFar;

class Projection : public CoopHudTest {
public:  // the cases' planters take the fixture
    void SetUp() override {
        CoopHudTest::SetUp();
        scene_ = {kEye, guest_ram(0x400), guest_ram(0x1000), guest_ram(0x100)};
        view_ = scene_.view;
        device_ = scene_.device;
        camera_ = scene_.camera;
        scene_.plant();
    }
    void plant_scene() const { scene_.plant(); }
    void plant_view(float width = 640.0f, float height = 480.0f, float n = kNear, float f = kFarD) const {
        scene_.plant_view(width, height, n, f);
    }
    void set_scales(float sx, float sy) const { scene_.set_scales(sx, sy); }
    void set_camera(Vec eye, Vec target) const { scene_.set_camera(eye, target); }

    struct Answer {
        int ok;
        float fx, fy;
    };
    static Answer project(Vec p, bool old = false) {
        Answer a{0, -7.0f, -7.0f};
        a.ok = old ? coop_project_old(p.x, p.y, p.z, &a.fx, &a.fy) : coop_project(p.x, p.y, p.z, &a.fx, &a.fy);
        return a;
    }

    ViewScene scene_{};
    uint32_t view_ = 0, device_ = 0, camera_ = 0;
};

TEST_F(Projection, FrustumWayPutsPointsWhereTheNearRectangleSeesThem) {
    struct Case {
        Vec point;
        float fx, fy, depth;
    };
    const Case cases[] = {
        {add(kEye, kFwd, 2 * kNear), 320.0f, 240.0f, 4.0f},                 // on the axis at twice the near distance
        {add(add(add(kEye, kFwd, 4), kRight, 1.6f), kUp, 1.2f), 480.0f, 120.0f, 4.0f},  // half way to the top right
        {add(add(add(kEye, kFwd, 50), kRight, -40.0f), kUp, -30.0f), 0.0f, 480.0f, 50.0f},  // the bottom-left corner
        {add(kEye, kFwd, 0.51f), 320.0f, 240.0f, 0.51f},  // just beyond a quarter of the near distance
    };
    for (const Case& c : cases) {
        coop_proj_z = -1.0f;
        const Answer a = project(c.point);
        ASSERT_EQ(a.ok, 1);
        EXPECT_NEAR(a.fx, c.fx, 1e-3f);
        EXPECT_NEAR(a.fy, c.fy, 1e-3f);
        EXPECT_NEAR(coop_proj_z, c.depth, 1e-4f);
    }
}

TEST_F(Projection, PointsBehindOrTooNearTheViewsEyeGoToTheEyeTargetWay) {
    // A quarter of the near distance in front is not enough for the frustum
    // way; behind the eye neither. The camera is 10 further back: its answer
    // has its own depth.
    for (const float along : {0.5f, -3.0f}) {
        const Answer a = project(add(kEye, kFwd, along));
        ASSERT_EQ(a.ok, 1) << along;
        EXPECT_NEAR(a.fx, 320.0f, 1e-3f);
        EXPECT_NEAR(a.fy, 240.0f, 1e-3f);
        EXPECT_NEAR(coop_proj_z, 10.0f + along, 1e-4f);
    }
    // Less than 0.5 in front of the camera's eye: no point, nothing written.
    coop_proj_z = 77.0f;
    const Answer none = project(add(kEye, kFwd, -9.6f));
    EXPECT_EQ(none.ok, 0);
    EXPECT_EQ(none.fx, -7.0f);
    EXPECT_EQ(none.fy, -7.0f);
    EXPECT_EQ(coop_proj_z, 77.0f);
    EXPECT_EQ(project(add(kEye, kFwd, -9.5f)).ok, 1);  // 0.5 in front is enough
}

TEST_F(Projection, AnUnusableViewIsLeftForTheEyeTargetWay) {
    struct Case {
        const char* what;
        float width, height, n, f;
        bool used;
    };
    const Case cases[] = {
        {"a 640 x 448 viewport", 640.0f, 448.0f, kNear, kFarD, false},
        {"a 641 wide viewport", 641.0f, 480.0f, kNear, kFarD, false},
        {"near 0.01", 640.0f, 480.0f, 0.01f, kFarD, false},
        {"near just above 0.01", 640.0f, 480.0f, 0.0101f, kFarD, true},
        {"far at near", 640.0f, 480.0f, kNear, kNear, false},
        {"far just beyond near", 640.0f, 480.0f, kNear, 2.01f, true},
    };
    // On the axis at 4: (320, 240) either way, 4 away by the frustum, 14 by
    // the camera.
    for (const Case& c : cases) {
        plant_view(c.width, c.height, c.n, c.f);
        const Answer a = project(add(kEye, kFwd, 4.0f));
        ASSERT_EQ(a.ok, 1) << c.what;
        EXPECT_NEAR(a.fx, 320.0f, 1e-2f) << c.what;
        EXPECT_NEAR(a.fy, 240.0f, 1e-2f) << c.what;
        EXPECT_NEAR(coop_proj_z, c.used ? 4.0f : 14.0f, 1e-2f) << c.what;
    }
    plant_view();
    set_switch("MK_COOP_OLDPROJECT", "1");
    project(add(kEye, kFwd, 2 * kNear));
    EXPECT_NEAR(coop_proj_z, 14.0f, 1e-4f);
}

TEST_F(Projection, EyeTargetWayMapsTheCameraAxesThroughTheDeviceScales) {
    // Looking down at 45 degrees along +y: right is +x, up is (0, 1, 1)/sqrt 2.
    const Vec eye{3.0f, 4.0f, 30.0f};
    set_camera(eye, add(eye, Vec{0, 1, -1}, 5.0f));
    const float s = 0.70710678f;
    const Vec fwd{0, s, -s}, up{0, s, s};
    struct Case {
        Vec point;
        float fx, fy, depth;
    };
    const Case cases[] = {
        {add(eye, fwd, 5.0f), 320.0f, 240.0f, 5.0f},
        {add(add(eye, fwd, 8.0f), kRight, 2.0f), 480.0f, 240.0f, 8.0f},  // 2 right at 8 with scale 2
        {add(add(eye, fwd, 4.0f), up, 0.5f), 320.0f, 120.0f, 4.0f},      // 0.5 up at 4 with scale 4
    };
    for (const Case& c : cases) {
        const Answer a = project(c.point, true);
        ASSERT_EQ(a.ok, 1);
        EXPECT_NEAR(a.fx, c.fx, 1e-3f);
        EXPECT_NEAR(a.fy, c.fy, 1e-3f);
        EXPECT_NEAR(coop_proj_z, c.depth, 1e-4f);
    }
    set_switch("MK_COOP_TAGFLIP", "1");
    EXPECT_NEAR(project(add(add(eye, fwd, 8.0f), kRight, 2.0f), true).fx, 160.0f, 1e-3f);
}

TEST_F(Projection, EyeTargetWayFailsWithoutItsInputs) {
    const Vec ahead = add(kEye, kFwd, 2.0f);
    struct Case {
        const char* what;
        void (*plant)(Projection&);
    };
    const Case cases[] = {
        {"no device", [](Projection&) { wr32(kDeviceWord, 0xFFFF); }},
        {"a device word of 0xFFFFFFF0", [](Projection&) { wr32(kDeviceWord, 0xFFFFFFF0u); }},
        {"a device whose matrix crosses 0x88000000", [](Projection&) { wr32(kDeviceWord, 0x87FFF800u); }},
        {"no camera", [](Projection&) { wr32(kCameraWord, 0xFFFF); }},
        {"a camera at 0x88000000", [](Projection&) { wr32(kCameraWord, 0x88000000u); }},
        {"eye on the target", [](Projection& t) { t.set_camera(kEye, add(kEye, kFwd, 0.00009f)); }},
        {"looking straight down", [](Projection& t) { t.set_camera(kEye, add(kEye, kUp, -5.0f)); }},
        {"x scale 0", [](Projection& t) { t.set_scales(0.0f, 4.0f); }},
        {"y scale negative", [](Projection& t) { t.set_scales(2.0f, -1.0f); }},
    };
    for (const Case& c : cases) {
        plant_scene();
        c.plant(*this);
        coop_proj_z = 77.0f;
        const Answer a = project(ahead, true);
        EXPECT_EQ(a.ok, 0) << c.what;
        EXPECT_EQ(a.fx, -7.0f) << c.what;
        EXPECT_EQ(coop_proj_z, 77.0f) << c.what;
    }
    // The last valid eye-to-target length and pitch still project.
    plant_scene();
    set_camera(kEye, add(kEye, kFwd, 0.00011f));
    EXPECT_EQ(project(ahead, true).ok, 1);
}

TEST_F(Projection, AViewOutsideGuestMemoryIsNotRead) {
    // The camera answers for the view; with the device word outside guest
    // memory too there is no point at all (and no read through either).
    for (const uint32_t view : {0x88000000u, 0x87FFFF00u, 0xFFFFu}) {
        coop_persp_obj = view;
        const Answer a = project(add(kEye, kFwd, 2 * kNear));
        ASSERT_EQ(a.ok, 1) << std::hex << view;
        EXPECT_NEAR(coop_proj_z, 14.0f, 1e-4f);
    }
    wr32(kDeviceWord, 0xFFFFFFF0u);
    EXPECT_EQ(project(add(kEye, kFwd, 2 * kNear)).ok, 0);
}

TEST_F(Projection, DepthValuesBecomeDistancesThroughTheDeviceProjection) {
    wrf(device_ + 0x878, 0.25f);
    wrf(device_ + 0x888, 3.0f);
    const float ulp = 1.0f / (1 << 25);  // of values from 0.25 to 0.5
    struct Case {
        float z, distance;
    };
    const Case cases[] = {
        {1.0f, 1e9f},
        {0.99999f, 1e9f},
        {std::nextafter(0.99999f, 0.0f), 3.0f / (std::nextafter(0.99999f, 0.0f) - 0.25f)},
        {0.75f, 6.0f},
        {0.25f, 1e9f},
        {0.25f + 3 * ulp, 1e9f},            // nearer the projection's z than 1e-7
        {0.25f + 4 * ulp, 25165824.0f},     // 3 / 2^-23
        {0.25f - 4 * ulp, -25165824.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(coop_depth_dist(c.z), c.distance) << c.z;
    wr32(kDeviceWord, 0xFFFFFFF0u);
    EXPECT_EQ(coop_depth_dist(0.75f), 1e9f);
}

TEST_F(Projection, TheLogLinesComeOncePerSecond) {
    set_switch("MK_COOP_PROJLOG", "1");
    set_switch("MK_COOP_CAMOBJLOG", "1");
    LogLines log;
    project(add(kEye, kFwd, 2 * kNear));
    project(add(kEye, kFwd, 2 * kNear));
    advance_ms(999);
    project(add(kEye, kFwd, 2 * kNear));
    advance_ms(1);
    wr32(kCameraWord, 0xFFFF);  // the eye/target way fails now
    project(add(kEye, kFwd, 2 * kNear));
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[PROJ] frustum 320.0,240.0 (4.0 away) | eye/target way  320.0,240.0 (14.0 away)\n"), 1u);
    EXPECT_EQ(count_of(text, "[PROJ] frustum 320.0,240.0 (4.0 away) | eye/target way (none) -1.0,-1.0"), 1u);
    EXPECT_EQ(count_of(text, "[CAMOBJ] player camera "), 2u);
    EXPECT_EQ(count_of(text, "[CAMOBJ] player camera 0000FFFF eye 0.0 0.0 0.0 target 0.0 0.0 0.0 | shot camera "), 1u);
    EXPECT_EQ(count_of(text, "[CAMOBJ] shot camera floats: | 98: "), 2u);
    EXPECT_EQ(count_of(text, " | 1F8: "), 2u);
    EXPECT_EQ(count_of(text, " | C8: 8.40 22.00 6.20 0.00"), 2u);  // c0
}

TEST_F(Projection, TheDotPictureIsAWhiteDiscWithADarkRim) {
    coop_dot_draw();
    auto at = [](uint32_t r, uint32_t c) { return coop_aimdot_px[r * kDotW + c]; };
    for (const uint32_t r : {0u, 127u})
        for (const uint32_t c : {0u, 63u}) EXPECT_EQ(at(r, c), 0u);
    for (const uint32_t r : {63u, 64u})
        for (const uint32_t c : {31u, 32u}) EXPECT_EQ(at(r, c), 0xF0FFFFFFu);
    EXPECT_EQ(at(63, 9), 0xF0FFFFFFu);   // 22.5 from the centre: white
    EXPECT_EQ(at(63, 8), 0xF0181818u);   // 23.5: the rim
    EXPECT_EQ(at(63, 2), 0xEF181818u);   // 29.5: the soft edge
    EXPECT_EQ(at(63, 1), 0u);            // 30.5: outside
    EXPECT_EQ(at(2, 31), 0u);            // rows count half: 30.75 up
    EXPECT_EQ(at(3, 31), 59u << 24 | 0x181818u);  // 30.25 up: a quarter left
}

}  // namespace VAVODO_TEST_FILE
