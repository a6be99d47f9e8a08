// The weather tests' bench: the image floats planted at odd values, the
// game's random numbers scripted and counted, the world's weather queries
// and the screen flash faked, and particle lists laid out in the test heap.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "guest/scene/weather.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace weather_test {

using scene::StormState;
using scene::WeatherImage;
using scene::WeatherList;
using scene::WeatherState;
using vavodo_test::FakeFn;

// Odd image values (none is the image's own).
constexpr float kZero = 0.125f, kOne = 1.25f, kHalf = 0.625f;  // the shared roles
constexpr float kColourScale = 200.0f;
constexpr float kSplashDuration = 2.5f;
constexpr float kAreaScale = 3.0f, kIntervalScale = 0.25f, kSpeedScale = 5.0f;
constexpr float kHeadScale = 0.375f, kTailScale = 0.8125f;
constexpr float kAccumulatorCap = 0.75f;
constexpr float kHeightMargin = 2.0f;
constexpr float kFlashSpeedFactor = 1.5f;
constexpr float kNearSplash = 100.0f, kFarSplash = 400.0f;
constexpr float kSplashPointSize = 3.5f, kSpriteSize = 6.5f;
constexpr float kCentreDistance = 12.0f;
constexpr float kSidewaysOffset = 4.0f;
constexpr float kSwingRate = 0.75f, kStrengthRate = 0.875f, kFlashThreshold = 0.375f, kFlashGain = 1.75f,
                kFlashFade = 0.5f;

// The image floats the weather reads, each at its odd value.
inline void plant_weather_image() {
    const vavodo_test::ImagePlanter image;
    image.roles();
    image.f32(WeatherImage::kColourScale, kColourScale)
        .f32(WeatherImage::kSplashDuration, kSplashDuration)
        .f32(WeatherImage::kSplashPointSize, kSplashPointSize)
        .f32(WeatherImage::kNearSplash, kNearSplash)
        .f32(WeatherImage::kFarSplash, kFarSplash)
        .f32(WeatherImage::kCentreDistance, kCentreDistance)
        .f32(WeatherImage::kSpriteSize, kSpriteSize)
        .f32(WeatherImage::kAreaScale, kAreaScale)
        .f32(WeatherImage::kIntervalScale, kIntervalScale)
        .f32(WeatherImage::kSpeedScale, kSpeedScale)
        .f32(WeatherImage::kHeadAlphaScale, kHeadScale)
        .f32(WeatherImage::kTailAlphaScale, kTailScale)
        .f32(WeatherImage::kAccumulatorCap, kAccumulatorCap)
        .f32(WeatherImage::kSidewaysOffset, kSidewaysOffset)
        .f32(WeatherImage::kHeightMargin, kHeightMargin)
        .f32(WeatherImage::kFlashSpeedFactor, kFlashSpeedFactor)
        .f32(WeatherImage::kSwingRate, kSwingRate)
        .f32(WeatherImage::kStrengthRate, kStrengthRate)
        .f32(WeatherImage::kFlashThreshold, kFlashThreshold)
        .f32(WeatherImage::kFlashGain, kFlashGain)
        .f32(WeatherImage::kFlashFade, kFlashFade)
        .words(WeatherImage::kAltBase, {vavodo_bits(0.25f), vavodo_bits(-0.5f), vavodo_bits(0.75f),
                                        vavodo_bits(1.5f)});
}

// Ground heights for spawned streak drops: every second drop, the first
// included, meets the ground after 2.5 frames of `dt` falling at 9 units a
// second, the others far below. The frame each short-lived drop was
// spawned in is kept.
struct AlternateGround {
    AlternateGround(const int& spawn_frame, float frame_seconds) : frame(spawn_frame), dt(frame_seconds) {}

    const int& frame;
    float dt;
    std::vector<int> short_lived;
    uint32_t queries = 0;

    void answer(const vavodo_test::FakeCall& c) {
        if (queries++ % 2 == 0) {
            short_lived.push_back(frame);
            vavodo_fpush(rdf(c.arg(0) + 8) - 9.0 * 2.5 * dt);
        } else {
            vavodo_fpush(-100.0);
        }
    }
};

class WeatherTest : public vavodo_test::GuestCodeTest {
protected:
    void SetUp() override {
        vavodo_test::GuestCodeTest::SetUp();
        plant_weather_image();
        random_ = std::make_unique<FakeFn>(0x000F8980, 0);
        random_->body([this](const vavodo_test::FakeCall&) {
            double v = 0.5;
            if (!randoms.empty()) {
                v = randoms.front();
                randoms.pop_front();
            }
            draws++;
            vavodo_fpush(v);
        });
    }

    // An empty list of `capacity` places in the test heap.
    void open_list(const WeatherList& list, uint32_t capacity) {
        const uint32_t base = heap(capacity * list.element_bytes + 16);
        wr32(list.base, base);
        wr32(list.end, base);
        wr32(list.free, capacity);
        wr32(list.used, 0);
    }

    // Streak weather with its three lists empty at their full sizes.
    void streak_weather() {
        wr32(WeatherState::kKind, 0);
        for (const WeatherList& l : {WeatherState::kDrops, WeatherState::kSecondDrops, WeatherState::kSplashes})
            open_list(l, l.capacity);
    }

    // Appends an element with the given words (the rest 0); its address.
    static uint32_t push(const WeatherList& list, std::initializer_list<uint32_t> words) {
        const uint32_t e = scene::append_element(list);
        uint32_t o = 0;
        for (uint32_t w : words) {
            wr32(e + o, w);
            o += 4;
        }
        return e;
    }

    static uint32_t element(const WeatherList& list, uint32_t i) {
        return rd32(list.base) + list.element_bytes * i;
    }

    std::deque<double> randoms;
    int draws = 0;

private:
    std::unique_ptr<FakeFn> random_;
};

}  // namespace weather_test
