// The storm step frame by frame, and the wind accessors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "runtime/guest_math.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"
#include "weather_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weather_test;

// Drives the storm step at 0x0004D9F0 one frame at a time and checks strength, wind, phases and
// flash state after each call, then checks the small wind accessors. Rotation, flash and streak
// query are fakes, so a test decides whether streak weather holds and sees what the flash routine
// was given. The step's result tells its paths apart: 0 when still, 2 when idle, 1 for a frame
// without a flash, and the flash routine's own result otherwise. Tests set phases and factors by
// hand before each step, because a step changes them.
class Storm : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
        GuestCall(0x0004D940).pops(0).result(Result::None).run();
        // Set after the start-up call so that it holds. At 6 the phases used below, up to 4.0, do
        // not restart unless a test lowers the limit.
        wrf(StormState::kPhaseLimit, 6.0f);
        wr32(WeatherState::kNoFlash, 1);
        // M x Rz(tilt) of the identity the step builds.
        rotate_ = std::make_unique<FakeFn>(0x0002B680, 4);
        // Writes the rotation without reading the matrix it is given, which equals the product
        // only because that matrix is the identity. Angles are computed in double and rounded to
        // float once.
        rotate_->body([](const FakeCall& c) {
            const double t = std::bit_cast<float>(c.arg(0));
            const float cs = static_cast<float>(std::cos(t)), sn = static_cast<float>(std::sin(t));
            const float rows[16] = {cs, sn, 0, 0, -sn, cs, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            for (uint32_t i = 0; i < 16; i++) wrf(c.ecx + 4 * i, rows[i]);
        });
        flash_ = std::make_unique<FakeFn>(0x00021B00, 0);
        // 0x77 is none of the step's own results, so seeing it come back shows that the flash
        // routine's value was passed on.
        flash_->args(3).returns_eax(0x77);
        streaks_ = std::make_unique<FakeFn>(0x00043C00, 0);
        streaks_->returns_eax(1);
    }

    uint32_t step(float dt) { return GuestCall(0x0004D9F0).args({vavodo_bits(dt)}).pops(0).result(Result::Eax).run().eax; }

    std::unique_ptr<FakeFn> rotate_, flash_, streaks_;
};

TEST_F(Storm, StillAndIdleModes) {
    wrf(StormState::kStrength, 0.5f);
    wrf(StormState::kWind, 3.0f);
    wr32(StormState::kMode, 0);
    EXPECT_EQ(step(0.25f), 0u);
    EXPECT_EQ(rdf(StormState::kStrength), 0.0f);
    // Mode 0 puts the wind back to (0, 0, 0, 1) whatever it held before.
    const float still[4] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(StormState::kWind + 4 * i), still[i]);

    wr32(StormState::kMode, 3);
    GuestSnapshot before;
    EXPECT_EQ(step(0.25f), 2u);
    // Idle mode may write nothing except the 64 bytes below the stack pointer, which the call
    // itself uses.
    EXPECT_EQ(before.changes({{g_esp - 64, g_esp}}, false), "");
    EXPECT_EQ(rotate_->calls.size() + flash_->calls.size() + streaks_->calls.size(), 0u);
}

TEST_F(Storm, NegativeSineIsScaledAndSlowsThePhase) {
    // The sine of 4.0 is about -0.76. A negative sine is multiplied by kStrengthRate, while a
    // positive one is used as it is in the strong-storm test.
    wrf(StormState::kStrengthPhase, 4.0f);
    wrf(StormState::kSpeedFactor, 0.0f);  // the phase stays where it is
    wrf(StormState::kSwingPhase, 0.0f);
    EXPECT_EQ(step(0.0f), 1u);
    const float strength = static_cast<float>(rc_sin(4.0)) * kStrengthRate;
    EXPECT_EQ(rdf(StormState::kStrength), strength);
    EXPECT_EQ(rdf(StormState::kSpeedFactor), 1.0f);
    // No swing: the base direction (1, 0, 0) scaled by the strength.
    EXPECT_FLOAT_EQ(rdf(StormState::kWind), strength);
    EXPECT_EQ(rdf(StormState::kWind + 4), 0.0f);
    EXPECT_EQ(flash_->calls.size(), 0u);
    EXPECT_EQ(rd32(WeatherState::kNoFlash), 1u);
}

TEST_F(Storm, StrengthAtTheThresholdStartsNoFlashAndARunningOneFades) {
    // Plants the threshold at exactly the strength this phase gives. Equal is not above, so no new
    // flash starts and the streak query is not even made.
    ImagePlanter().f32(WeatherImage::kFlashThreshold, static_cast<float>(rc_sin(0.5)));
    wrf(StormState::kStrengthPhase, 0.5f);
    wrf(StormState::kSpeedFactor, 0.0f);
    wrf(StormState::kFlashLevel, 0.5f);
    wr32(StormState::kFlashRunning, 1);
    wr32(WeatherState::kNoFlash, 0);
    // A flash that is already running goes on below the threshold, so the step still returns the
    // flash routine's value.
    EXPECT_EQ(step(0.25f), 0x77u);
    EXPECT_EQ(rdf(StormState::kFlashLevel), 0.375f);  // 0.5 - 0.5 x 0.25
    EXPECT_EQ(rdf(StormState::kSpeedFactor), 1.0f);
    ASSERT_EQ(flash_->calls.size(), 1u);
    EXPECT_EQ(flash_->calls[0].arg(0), vavodo_bits(0.375f));
    EXPECT_EQ(flash_->calls[0].arg(1), 0x3F19999Au);
    EXPECT_EQ(flash_->calls[0].arg(2), vavodo_bits(1.0f));
    EXPECT_EQ(streaks_->calls.size(), 0u);
    EXPECT_EQ(rd32(WeatherState::kNoFlash), 0u);
    // Faded below zero (0.125): level 0, then the next frame ends the flash.
    wrf(StormState::kFlashLevel, 0.1875f);
    wrf(StormState::kSpeedFactor, 0.0f);
    // 0.1875 - 0.125 leaves 0.0625, which is still positive, yet the stored level is 0. The flash
    // routine is called for this frame as well.
    EXPECT_EQ(step(0.25f), 0x77u);
    EXPECT_EQ(rdf(StormState::kFlashLevel), 0.0f);
    // Each step sets the speed factor again, so it must be zeroed before every frame that should
    // keep the phase at 0.5.
    wrf(StormState::kSpeedFactor, 0.0f);
    EXPECT_EQ(step(0.25f), 1u);
    EXPECT_EQ(rd32(WeatherState::kNoFlash), 1u);
    EXPECT_EQ(rd32(StormState::kFlashRunning), 0u);
}

TEST_F(Storm, StrongStormFlashesOnlyInStreakWeather) {
    wrf(StormState::kStrengthPhase, 1.5f);  // sine near 1, above the threshold
    wrf(StormState::kSpeedFactor, 0.0f);
    // Strength is high enough, but the streak query answers 0, so the flash state stays as it was
    // and the step returns 1.
    streaks_->returns_eax(0);
    EXPECT_EQ(step(0.125f), 1u);
    EXPECT_EQ(streaks_->calls.size(), 1u);
    EXPECT_EQ(rd32(WeatherState::kNoFlash), 1u);
    EXPECT_EQ(rd32(StormState::kFlashRunning), 0u);
    // Above the threshold the factor becomes 2, against 1 for weaker frames, with or without a
    // flash.
    EXPECT_EQ(rdf(StormState::kSpeedFactor), 2.0f);

    streaks_->returns_eax(1);
    wrf(StormState::kSpeedFactor, 0.0f);
    EXPECT_EQ(step(0.125f), 0x77u);
    const float strength = static_cast<float>(rc_sin(1.5));
    EXPECT_EQ(rd32(WeatherState::kNoFlash), 0u);
    EXPECT_EQ(rd32(StormState::kFlashRunning), 1u);
    // The product is formed in double and rounded to float once; the exact comparison depends on
    // that.
    EXPECT_EQ(rdf(StormState::kFlashLevel), static_cast<float>(strength * static_cast<double>(kFlashGain)));
    EXPECT_EQ(flash_->calls.size(), 1u);
}

TEST_F(Storm, PhasesPastTheLimitRestartAtZero) {
    wrf(StormState::kPhaseLimit, 1.0f);
    wrf(StormState::kSwingPhase, 0.9375f);   // + 0.75 x 0.25 = 1.125
    wrf(StormState::kStrengthPhase, 0.5f);   // + 0.875 x 0.25 = 0.71875
    step(0.25f);
    // The phase starts again at 0 and does not keep the 0.125 by which it passed the limit. The
    // other phase is still below the limit and simply advances.
    EXPECT_EQ(rdf(StormState::kSwingPhase), 0.0f);
    EXPECT_EQ(rdf(StormState::kStrengthPhase), 0.71875f);
    EXPECT_EQ(rotate_->calls.size(), 1u);
}

TEST_F(Storm, Accessors) {
    GuestCallResult r = GuestCall(0x0004DD10)
                            .args({vavodo_bits(0.25f), vavodo_bits(0.5f), vavodo_bits(0.75f), vavodo_bits(2.0f)})
                            .pops(0)
                            .result(Result::Regs)
                            .run();
    // The setter's registers are checked too: the fourth argument is left in eax, the second in
    // ecx and the third in edx.
    EXPECT_EQ(r.eax, vavodo_bits(2.0f));
    EXPECT_EQ(r.ecx, vavodo_bits(0.5f));
    EXPECT_EQ(r.edx, vavodo_bits(0.75f));
    EXPECT_EQ(rdf(StormState::kBaseDirection + 8), 0.75f);

    const struct {
        float z;
        double result;
    } cases[] = {{0.0f, 0.5 * kOne}, {kOne, 0.0}};
    // Only z differs between the cases. At 0 the result is the strength 0.5 times kOne, and at
    // kOne it drops to exactly 0.
    for (const auto& c : cases) {
        wrf(StormState::kStrength, 0.5f);
        const float base[4] = {1.0f, 0.0f, c.z, 1.0f};
        for (uint32_t i = 0; i < 4; i++) wrf(StormState::kBaseDirection + 4 * i, base[i]);
        r = GuestCall(0x0004DD40).pops(0).result(Result::X87).run();
        EXPECT_EQ(r.st0, c.result);
        EXPECT_EQ(r.edx, 0u);
        EXPECT_LT(r.eax, g_esp);  // a local of the returned frame
    }

    const uint32_t out = heap(16);
    // The third word is a NaN, which never compares equal as a float, so the copy is written and
    // checked as raw words.
    const uint32_t wind[4] = {0x3F000000, 0xBF800000, 0x7FC00001, 0x12345678};
    for (uint32_t i = 0; i < 4; i++) wr32(StormState::kWind + 4 * i, wind[i]);
    r = GuestCall(0x0004DDC0).args({out}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, out);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(out + 4 * i), wind[i]);
}

}  // namespace
