// The weather world pass: ageing and removal, the camera follow of kind 1,
// the spawn centre and offsets, and the spawn loops with their bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "guest/scene/render_view.h"
#include "support/guest_call.h"
#include "weather_fixture.h"

using namespace vavodo_test;
using scene::RenderView;

namespace VAVODO_TEST_FILE {
using namespace weather_test;

struct Vec {
    float x, y, z, w;
};

Vec read_vec(uint32_t a) { return {rdf(a), rdf(a + 4), rdf(a + 8), rdf(a + 12)}; }

class WeatherWorld : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
        streak_weather();
        wrf(WeatherState::kDropInterval, 1.0e8f);
        wrf(WeatherState::kSplashInterval, 1.0e8f);
        wrf(WeatherState::kSecondInterval, 1.0e8f);
        wrf(WeatherState::kPreviousCamera + 12, 1.0f);
        view_ = heap(RenderView::kBytes);
        camera(3.0f, 4.0f, 5.0f);
        wrf(view_ + 0x444, 1.0f);  // looking along y
        wrf(view_ + RenderView::kVolume + scene::ViewVolume::kFov, 0.5f);
    }

    void camera(float x, float y, float z) {
        wrf(view_ + RenderView::kCameraPosition, x);
        wrf(view_ + RenderView::kCameraPosition + 4, y);
        wrf(view_ + RenderView::kCameraPosition + 8, z);
    }

    void pass(float dt) { GuestCall(0x0004D270).args({vavodo_bits(dt), view_}).pops(0).result(Result::None).run(); }

    // Drops with the given ages and lives, their x the index.
    void drops(const std::vector<std::pair<float, float>>& age_life) {
        uint32_t i = 0;
        for (const auto& [age, life] : age_life) {
            const uint32_t e = push(WeatherState::kDrops, {});
            wrf(e, static_cast<float>(i++));
            wrf(e + 0x28, age);
            wrf(e + 0x2C, life);
        }
    }

    // The spawners faked, each keeping the spawn vector it was given.
    void fake_spawners() {
        drop_ = std::make_unique<FakeFn>(0x0004C560, 0);
        drop_->args(7).body([this](const FakeCall& c) { drop_spawns.push_back(read_vec(c.arg(4))); });
        splash_ = std::make_unique<FakeFn>(0x0004C9A0, 0);
        splash_->args(2).body([this](const FakeCall& c) { splash_centres.push_back(read_vec(c.arg(0))); });
        second_ = std::make_unique<FakeFn>(0x0004CBC0, 0);
        second_->args(7).body([this](const FakeCall& c) { second_spawns.push_back(read_vec(c.arg(4))); });
    }

    uint32_t view_ = 0;
    std::unique_ptr<FakeFn> drop_, splash_, second_;
    std::vector<Vec> drop_spawns, splash_centres, second_spawns;
};

TEST_F(WeatherWorld, IdleIntervalSpawnsNothingAndTheAccumulatorStopsAtItsCap) {
    fake_spawners();
    for (int frame = 0; frame < 3; frame++) pass(0.5f);
    EXPECT_EQ(drop_->calls.size(), 0u);
    EXPECT_EQ(rdf(WeatherState::kDropAccumulator), kAccumulatorCap);
    EXPECT_EQ(rdf(WeatherState::kSplashAccumulator), 1.5f);  // not capped
}

TEST_F(WeatherWorld, AgeEqualToLifeSurvivesOnePass) {
    drops({{0.5f, 0.75f}});
    pass(0.25f);
    EXPECT_EQ(rd32(WeatherState::kDrops.used), 1u);
    EXPECT_EQ(rdf(element(WeatherState::kDrops, 0) + 0x28), 0.75f);
    pass(0.25f);
    EXPECT_EQ(rd32(WeatherState::kDrops.used), 0u);
}

TEST_F(WeatherWorld, ConsecutiveRemovalsVisitEachSurvivorOnce) {
    // Drops 1, 2 and 3 expire; 0, 4 and 5 survive, 4 and 5 moved into holes.
    drops({{0, 9}, {0, 0.125f}, {0, 0.125f}, {0, 0.125f}, {0, 9}, {0, 9}});
    pass(0.25f);
    ASSERT_EQ(rd32(WeatherState::kDrops.used), 3u);
    std::vector<float> xs;
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t e = element(WeatherState::kDrops, i);
        xs.push_back(rdf(e));
        EXPECT_EQ(rdf(e + 0x28), 0.25f) << i;
    }
    EXPECT_EQ(xs, (std::vector<float>{0, 5, 4}));
    EXPECT_EQ(rd32(WeatherState::kDrops.free), 1533u);
}

TEST_F(WeatherWorld, SplashesAndSecondDropsExpire) {
    push(WeatherState::kSplashes, {0, 0, 0, 0, vavodo_bits(kSplashDuration - 0.25f)});
    push(WeatherState::kSplashes, {0, 0, 0, 0, vavodo_bits(kSplashDuration - 0.125f)});
    const uint32_t second = push(WeatherState::kSecondDrops, {});
    wrf(second + 0x2C, 0.125f);
    pass(0.25f);
    EXPECT_EQ(rd32(WeatherState::kSplashes.used), 1u);
    EXPECT_EQ(rdf(element(WeatherState::kSplashes, 0) + 0x10), kSplashDuration);
    EXPECT_EQ(rd32(WeatherState::kSecondDrops.used), 0u);
}

TEST_F(WeatherWorld, StreakWeatherSpawnsAheadOfTheCamera) {
    fake_spawners();
    wrf(WeatherState::kDropInterval, 0.25f);
    wrf(WeatherState::kSplashInterval, 0.5f);
    pass(0.625f);  // two drop intervals and one splash interval
    ASSERT_EQ(drop_spawns.size(), 2u);
    ASSERT_EQ(splash_centres.size(), 1u);
    EXPECT_EQ(rdf(WeatherState::kDropAccumulator), 0.125f);
    EXPECT_EQ(rdf(WeatherState::kSplashAccumulator), 0.125f);
    // d = 12 - 12 x 0.5 = 6 along y from the camera.
    const Vec s = splash_centres[0];
    EXPECT_EQ(s.x, 3.0f);
    EXPECT_EQ(s.y, 10.0f);
    EXPECT_EQ(s.z, 5.0f);
    EXPECT_EQ(s.w, 7.0f);
    EXPECT_EQ(drop_spawns[0].w, 8.0f);  // plus the offset's 1.0
    const FakeCall& c = drop_->calls[0];
    EXPECT_EQ(c.arg(0), vavodo_bits(3.0f));
    EXPECT_EQ(c.arg(2), vavodo_bits(5.0f));
    EXPECT_EQ(c.arg(3), vavodo_bits(1.0f));
    EXPECT_FLOAT_EQ(rdf(c.arg(6)), static_cast<float>(std::tan(0.5 * kHalf)));  // F.z is 0
}

TEST_F(WeatherWorld, SpriteWeatherFollowsTheCameraAndUsesTheScriptedPoint) {
    fake_spawners();
    wr32(WeatherState::kKind, 1);
    drops({{0, 9}});
    const float scripted[4] = {100.0f, 200.0f, 300.0f, 2.0f};
    wr32(WeatherState::kScriptedOn, 1);
    for (uint32_t i = 0; i < 4; i++) wrf(WeatherState::kScriptedPoint + 4 * i, scripted[i]);
    wrf(WeatherState::kDropInterval, 0.5f);
    wrf(WeatherState::kSecondInterval, 0.5f);
    pass(0.625f);
    // Moved by the camera's whole position on the first frame (w: 1 - 1).
    const Vec moved = read_vec(element(WeatherState::kDrops, 0));
    EXPECT_EQ(moved.x, 3.0f);
    EXPECT_EQ(moved.y, 4.0f);
    EXPECT_EQ(moved.z, 5.0f);
    // Sideways of the view (forward y, up z): +x, times the offset 4.
    ASSERT_EQ(drop_spawns.size(), 1u);
    EXPECT_EQ(drop_spawns[0].x, 104.0f);
    EXPECT_EQ(drop_spawns[0].y, 200.0f);
    EXPECT_EQ(drop_spawns[0].z, 300.0f);
    EXPECT_EQ(drop_spawns[0].w, 2.0f);
    ASSERT_EQ(second_spawns.size(), 1u);
    EXPECT_EQ(second_spawns[0].y, 10.0f);  // the centre ahead of the camera
    EXPECT_EQ(splash_centres.size(), 0u);
    // The fall direction (1, 0, -0.7) normalised, the alternate one beside it.
    EXPECT_FLOAT_EQ(rdf(WeatherState::kFallDirection), static_cast<float>(1 / std::sqrt(1.49)));
    EXPECT_FLOAT_EQ(rdf(WeatherState::kFallDirection + 8), static_cast<float>(-0.7 / std::sqrt(1.49)));
    EXPECT_EQ(rdf(WeatherState::kUp + 8), 1.0f);
}

TEST_F(WeatherWorld, FullListStillSpendsTheAccumulator) {
    wrf(WeatherState::kDropInterval, 0.25f);
    wr32(WeatherState::kDrops.used, 1536);  // nothing to age: the end stays at the base
    wr32(WeatherState::kDrops.free, 0);
    wrf(WeatherState::kDropAccumulator, 0.0625f);
    pass(0.625f);
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(rdf(WeatherState::kDropAccumulator), 0.1875f);  // 0.6875 less two intervals
}

TEST_F(WeatherWorld, IntervalsTooSmallEndTheFrame) {
    fake_spawners();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const struct {
        const char* name;
        float interval;  // after the rate setter for the rate cases
        size_t attempts;
        float left;
    } cases[] = {
        {"zero", 0.0f, 1, 0.0f},
        {"denormal", denormal, 1, denormal},
        {"2^-20", 1.0f / 1048576, 1536, 1.0f / 1048576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drop_->calls.clear();
        wrf(WeatherState::kDropInterval, c.interval);
        wrf(WeatherState::kDropAccumulator, 0.0f);
        testing::internal::CaptureStderr();
        pass(0.5f);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(drop_->calls.size(), c.attempts);
        EXPECT_EQ(rdf(WeatherState::kDropAccumulator), c.left);
        if (&c == &cases[0]) {
            EXPECT_NE(log.find("[WEATHER] spawn interval 0 too small"), std::string::npos) << log;
        }
    }
    // An infinite rate through the script's setter gives the interval 0.
    GuestCall(0x0004B840).args({vavodo_bits(std::numeric_limits<float>::infinity())}).pops(0).result(Result::None).run();
    drop_->calls.clear();
    pass(0.5f);
    EXPECT_EQ(drop_->calls.size(), 1u);
    // The splash loop is bounded by its own list.
    wrf(WeatherState::kDropInterval, 1.0e8f);
    wrf(WeatherState::kSplashInterval, 1.0f / 1048576);
    wrf(WeatherState::kSplashAccumulator, 0.0f);
    pass(0.5f);
    EXPECT_EQ(splash_->calls.size(), 128u);
}

}  // namespace
