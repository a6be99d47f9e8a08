// The screen fade: the five states stepped over time (fade in, shown, fade
// out to covered, the clamps) with the image's 0.0 and 1.0 planted odd and
// its jump table read at run time; the clamped amount; the draw's colour
// and alpha, and nothing drawn while shown.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "guest/text/screen_fade.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using text::ScreenFade;

namespace VAVODO_TEST_FILE {

// The image's 0.0 and 1.0 are 0.125 and 1.25 here (ImagePlanter::roles()).
constexpr float kZero = 0.125f, kOne = 1.25f, kScale = 100.5f;

// Keeps one fade object in guest memory: a test plants its state, amount and speed, runs a guest
// routine by address with the object in ecx, and reads the fields back.
class ScreenFadeTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // With odd bounds and scale, a result worked out from a literal 0.0 or 1.0 would not match
        // the expected values.
        ImagePlanter().roles().f32(ScreenFade::kAlphaScale, kScale);
        // Five words inside the routine, in an order unlike the states'.
        ImagePlanter().words(ScreenFade::kStepTable, {0x0003EC79, 0x0003EC5A, 0x0003EC6E, 0x0003EC9E, 0x0003ECA8});
        fade_ = heap(16);
    }
    // Writes three fields and leaves the colour bytes alone, so a colour set once holds over
    // several plants. The state goes in as raw bits, which lets -1 be planted.
    void plant(int32_t state, float amount, float speed) {
        wr32(fade_ + ScreenFade::kState, static_cast<uint32_t>(state));
        wrf(fade_ + ScreenFade::kAmount, amount);
        wrf(fade_ + ScreenFade::kSpeed, speed);
    }
    // The float travels as its bit pattern in one stack word, which the routine itself pops.
    void step(float dt) { GuestCall(0x0003EC40).ecx(fade_).args({std::bit_cast<uint32_t>(dt)}).pops(4).run(); }
    int32_t state() const { return static_cast<int32_t>(rd32(fade_ + ScreenFade::kState)); }
    float amount() const { return rdf(fade_ + ScreenFade::kAmount); }
    uint32_t fade_ = 0;
};

// A bound must be passed, not just reached, to change state. From 0.75 at speed 2.0, a step of
// 0.25 gives exactly 1.25 and stays in state 1; the next gives 1.75, which is cut to 1.25 and
// moves to state 2.
TEST_F(ScreenFadeTest, StatesOverTime) {
    // The state and amount expected after a step of dt.
    struct Step {
        float dt;
        int32_t state;
        float amount;
    };
    struct Case {
        const char* name;
        int32_t state;
        float amount, speed;
        std::vector<Step> steps;
    } cases[] = {
        {"fade in reaches 1.0 without passing it, then shows", 1, 0.75f, 2.0f,
         {{0.25f, 1, 1.25f}, {0.25f, 2, kOne}, {0.25f, 2, kOne}}},
        {"fade in from the covered amount", 1, 0.0f, 4.0f, {{0.125f, 1, 0.5f}, {0.1875f, 1, 1.25f}, {0.0625f, 2, kOne}}},
        {"fade out below 0.0, then two frames to covered", 3, 0.25f, 2.0f,
         {{0.25f, 4, kZero}, {0.25f, 5, kZero}, {0.25f, 0, kZero}, {0.25f, 0, kZero}}},
        {"fade out to exactly 0.0 stays fading", 3, 0.625f, 2.0f, {{0.25f, 3, kZero}, {0.25f, 4, kZero}}},
        {"fade out from an unfinished fade in", 1, 0.5f, 1.0f, {{0.25f, 1, 0.75f}}},
        {"covered does nothing", 0, 0.5f, 2.0f, {{0.25f, 0, 0.5f}}},
        {"state 6 does nothing", 6, 0.5f, 2.0f, {{0.25f, 6, 0.5f}}},
        {"state -1 does nothing", -1, 0.5f, 2.0f, {{0.25f, -1, 0.5f}}},
        {"shown does nothing", 2, 0.5f, 2.0f, {{0.25f, 2, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant(c.state, c.amount, c.speed);
        // Steps run on from each other; only a new case plants the object again. The values are
        // exact in binary, so plain equality is enough.
        for (const Step& s : c.steps) {
            step(s.dt);
            EXPECT_EQ(state(), s.state);
            EXPECT_EQ(amount(), s.amount);
        }
    }
}

// These inputs are inexact in binary, so rounding the product to float before the sum could change
// the last bit. The expected value rounds once, at the end.
TEST_F(ScreenFadeTest, FadeInSumsInDoublePrecision) {
    const float a = 0.1f, speed = 0.3f, dt = 0.7f;
    plant(1, a, speed);
    step(dt);
    EXPECT_EQ(amount(), static_cast<float>(static_cast<double>(a) + static_cast<double>(speed) * dt));
}

TEST_F(ScreenFadeTest, StepFollowsAWordOutsideTheRoutine) {
    // The fake pops 4 because a jump leaves the step's own argument for the target to remove.
    FakeFn elsewhere(0x0016FE50, 4);
    // State s uses entry s - 1, so entry 2 belongs to state 3.
    wr32(ScreenFade::kStepTable + 4 * 2, elsewhere.address());
    plant(3, 0.5f, 2.0f);
    step(0.25f);
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].ecx, fade_);
    EXPECT_EQ(elsewhere.calls[0].ra, 0x00012345u) << "a jump: the step's caller";
    EXPECT_EQ(amount(), 0.5f);
    // State 1 has its own entry and still adds: 0.5 + 2.0 x 0.25 = 1.0, with no further call to
    // the fake.
    plant(1, 0.5f, 2.0f);
    step(0.25f);
    EXPECT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(amount(), 1.0f);
}

TEST_F(ScreenFadeTest, ClampedAmount) {
    struct Case {
        float amount, clamped;
    } cases[] = {{2.0f, kOne}, {kOne, kOne}, {1.0f, 1.0f}, {0.5f, 0.5f}, {kZero, kZero}, {0.0f, kZero}, {-1.0f, kZero}};
    for (const Case& c : cases) {
        plant(0, c.amount, 0);
        EXPECT_EQ(GuestCall(0x0003EC00).ecx(fade_).result(Result::X87).run().st0, c.clamped) << c.amount;
    }
    // NaN compares false with both bounds, so it comes back unclamped.
    plant(0, std::nanf(""), 0);
    EXPECT_TRUE(std::isnan(GuestCall(0x0003EC00).ecx(fade_).result(Result::X87).run().st0));
}

TEST_F(ScreenFadeTest, ColourAndDraw) {
    FakeFn rectangle(0x000E11B0, 0);
    rectangle.args(5);
    // Only the low byte of each argument is kept: 0xAB12 gives 0x12.
    GuestCall(0x0003EBE0).ecx(fade_).args({0xAB12, 0x1234, 0xFFFFFF56}).pops(12).run();
    EXPECT_EQ(rd8(fade_ + ScreenFade::kRed), 0x12);
    EXPECT_EQ(rd8(fade_ + ScreenFade::kGreen), 0x34);
    EXPECT_EQ(rd8(fade_ + ScreenFade::kBlue), 0x56);
    EXPECT_EQ(rd8(fade_ + 0xF), 0);
    // Alpha is (1.25 - amount) x 100.5, truncated, using the amount as stored and not the clamped
    // one.
    struct Case {
        int32_t state;
        float amount;
        uint32_t alpha;
    } cases[] = {
        {0, 0.0f, 125},           // 100.5 x 1.25 = 125.625, truncated
        {1, kOne, 0},             // fully shown
        {3, 0.25f, 100},          // 100.5 x 1.0
        {4, 1.75f, 0xCE},         // above 1.0: -50.25 truncated to -50, its low byte
        {5, -1.0f, 226},          // below 0.0: 100.5 x 2.25 = 226.125
    };
    for (const Case& c : cases) {
        plant(c.state, c.amount, 0);
        GuestCall(0x0003ECD0).ecx(fade_).run();
        ASSERT_FALSE(rectangle.calls.empty());
        // Red sits in the lowest byte, then green, blue and alpha at the top.
        EXPECT_EQ(rectangle.calls.back().args, (std::vector<uint32_t>{0, 0, 640, 480, 0x00563412 | c.alpha << 24}))
            << c.amount;
    }
    // The fake's record keeps growing, so the shown state is checked by the count not moving.
    const size_t drawn = rectangle.calls.size();
    for (float amount : {0.0f, 0.5f, 2.0f}) {
        plant(2, amount, 0);
        GuestCall(0x0003ECD0).ecx(fade_).run();
    }
    EXPECT_EQ(rectangle.calls.size(), drawn) << "shown: nothing drawn";
}

}  // namespace
