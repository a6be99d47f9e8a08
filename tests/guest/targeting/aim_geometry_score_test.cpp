// The geometry scorer: the range and candidate-kind rejections, the view
// mode with the candidate's factors, and the facing mode's elevation bands
// and angle window; the vector length and arc cosine are the real ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "guest/targeting/targeting_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kPlayerObject = 0x0043B160, kViewSetting = 0x0043B188;
constexpr uint32_t kRejected = 0x00170334, kOwnTarget = 0x001705F8, kMarked = 0x00170580, kOneAnd = 0x0018AC68,
                   kBand5 = 0x00171338, kAngleWindow = 0x00170450;
constexpr uint32_t kT1 = 0x0017231C, kT2 = 0x00172318, kT3 = 0x00170580, kT4 = 0x001711A0, kT5 = 0x0017058C,
                   kT6 = 0x00172314;
constexpr double kPi = 3.25;  // the bench's odd pi

class AimGeometryScore : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        const uint32_t q0 = heap(0x100), record = heap(0x400);
        wr32(kPlayerObject, q0);
        wr32(q0 + 4, record);
        wrf(record + 0x340, 40.0f);
        q0_ = q0;
        ImagePlanter()
            .f32(kRejected, -7.5f)
            .f32(kOwnTarget, 9.25f)
            .f32(kMarked, 0.5f)
            .f32(kOneAnd, 1.125f)
            .f32(kBand5, 0.875f)
            .f32(kAngleWindow, 0.5f)
            .f32(kT1, 10.0f)
            .f32(kT2, -10.0f)
            .f32(kT4, -10.0f)
            .f32(kT5, 10.0f)
            .f32(kT6, -10.0f);
        a_ = actor();
        b_ = actor();
        wr32(b_ + game_object::kClassFlags, 0x200);
        wr32(b_ + ActorField::kType, 0x2F);
        type_ = std::make_unique<FakeFn>(0x0006CAB0, 0);
        type_->args(1).body([this](const FakeCall& c) { g_eax = c.arg(0) == 0x2F ? type_record_ : 0; });
        abs_ = std::make_unique<FakeFn>(0x0003C3E0, 0);
        abs_->args(1).body([](const FakeCall& c) {
            float v;
            const uint32_t bits = c.arg(0);
            std::memcpy(&v, &bits, 4);
            vavodo_fpush(std::fabs(static_cast<double>(v)));
        });
        o_ = vec(3, 4, 12);
        facing_ = vec(0.1f, 0.05f, 7);
        view_ = vec(1, 2, 3);
    }
    uint32_t vec(float x, float y, float z) {
        const uint32_t v = heap(16);
        wrf(v, x), wrf(v + 4, y), wrf(v + 8, z), wrf(v + 12, 1.0f);
        return v;
    }
    double score(float dist, float cosine = 0.5f) {
        return GuestCall(0x00056890)
            .args({a_, b_, vavodo_bits(99.0f), vavodo_bits(dist), vavodo_bits(cosine), 3, o_, facing_, view_})
            .pops(36)
            .result(Result::X87)
            .run()
            .st0;
    }
    uint32_t q0_ = 0, a_ = 0, b_ = 0, o_ = 0, facing_ = 0, view_ = 0, type_record_ = 0;
    std::unique_ptr<FakeFn> type_, abs_;
};

TEST_F(AimGeometryScore, RangeAndKindRejections) {
    ImagePlanter().f32(kViewSetting, 1.0f);  // the view mode
    EXPECT_EQ(score(40.5f), -7.5);
    EXPECT_NE(score(40.0f), -7.5) << "at the range";
    for (uint32_t flags : {0x200u, 0x20u}) {
        wr32(b_ + game_object::kClassFlags, flags);
        EXPECT_NE(score(10.0f), -7.5) << flags;
    }
    wr32(b_ + game_object::kClassFlags, ~0x220u);
    EXPECT_EQ(score(10.0f), -7.5);
}

TEST_F(AimGeometryScore, ViewModeScoresTheUnitDirectionAgainstTheView) {
    ImagePlanter().f32(kViewSetting, std::nextafter(0.625f, 1.0f));  // just above the half
    // V = (3, 4) x 1.25 / 5 = (0.75, 1.0); against (1, 2, 3): 2.75.
    EXPECT_EQ(score(10.0f), 2.75);
    wr32(b_ + ActorField::kFlags49C, 0x40);
    EXPECT_EQ(score(10.0f), 2.75 * 0.5) << "a marked character";
    type_record_ = heap(0x180);
    wrf(type_record_ + 0x13C, 1.5f);
    EXPECT_EQ(score(10.0f), 2.75 * 0.5 * 1.5) << "its type's factor";
    wr32(b_ + game_object::kClassFlags, 0x20);
    EXPECT_EQ(score(10.0f), 2.75 * 1.5) << "the marked factor needs a character";
    // No horizontal offset: V stays (0, 0, 0).
    o_ = vec(0, 0, 5);
    EXPECT_EQ(score(10.0f), 0.0);
    ImagePlanter().f32(kViewSetting, 0.625f);
    EXPECT_NE(score(10.0f), 0.0) << "at the half: the facing mode";
}

TEST_F(AimGeometryScore, FacingModeBandsAndWindow) {
    ImagePlanter().f32(kViewSetting, 0.0f);
    const double elev = std::acos(5.0 / 13.0);        // 1.176
    const double a2 = std::acos(static_cast<double>(3.0f * 0.1f) + 4.0 * static_cast<double>(0.05f));
    const double v = (40.0 - 10.0) / 40.0;
    const double x = 0.5 * (1.125 + v * v);
    const float window_above = static_cast<float>(a2 / kPi * 1.01), window_below = static_cast<float>(a2 / kPi * 0.99);
    const float above = static_cast<float>(elev / kPi * 0.99), below = static_cast<float>(elev / kPi * 1.01);
    const struct {
        const char* what;
        float t1, t2, t3, t4, t5, t6, window;
        double expected;
    } cases[] = {
        {"inside every band", 10, -10, 10, -10, 10, -10, window_above, x},
        {"above t1", above, -10, 10, -10, 10, -10, window_above, -7.5},
        {"above t3", 10, -10, above, -10, 10, -10, window_above, x * 1.125},
        {"below t4", 10, -10, 10, below, 10, -10, window_above, x * 1.125},
        {"above t5", 10, -10, 10, -10, above, -10, window_above, x * 0.875},
        {"below t6", 10, -10, 10, -10, 10, below, window_above, x * 0.875},
        {"below t2", 10, below, 10, -10, 10, -10, window_above, -7.5},
        {"outside the window", 10, -10, 10, -10, 10, -10, window_below, -7.5},
    };
    for (const auto& c : cases) {
        ImagePlanter().f32(kT1, c.t1).f32(kT2, c.t2).f32(kT3, c.t3).f32(kT4, c.t4).f32(kT5, c.t5).f32(kT6, c.t6).f32(
            kAngleWindow, c.window);
        EXPECT_DOUBLE_EQ(score(10.0f), c.expected) << c.what;
    }
    // Below the aimer the elevation is negative.
    ImagePlanter().f32(kT1, 10).f32(kT2, -10).f32(kT3, 10).f32(kT4, -above).f32(kT5, 10).f32(kT6, -10).f32(kAngleWindow, window_above);
    o_ = vec(3, 4, -12);
    EXPECT_DOUBLE_EQ(score(10.0f), x * 1.125);
    // The candidate's factors weigh the range part only (the marked factor is
    // the word of t3, planted 10 here).
    wr32(b_ + ActorField::kFlags49C, 0x40);
    EXPECT_DOUBLE_EQ(score(10.0f), 0.5 * (1.125 + v * v * 10.0) * 1.125);
    // The object's own actor.
    wr32(q0_ + 0x9C, b_);
    EXPECT_EQ(score(10.0f), 9.25);
}

// With the arc cosine and the absolute value faked to exact values: an
// elevation on t5 or t6 keeps X, on t3 or t4 it takes the middle band's
// factor; |a2| equal to the window rejects.
TEST_F(AimGeometryScore, ValuesExactlyOnTheBounds) {
    ImagePlanter().f32(kViewSetting, 0.0f);
    std::vector<double> angles;
    FakeFn acos_fake(0x000FF834, 0);
    acos_fake.body([&](const FakeCall&) {
        vavodo_fpop();
        vavodo_fpush(angles.front());
        angles.erase(angles.begin());
    });
    double turn = 0;
    abs_->body([&](const FakeCall&) { vavodo_fpush(turn); });
    const double v = (40.0 - 10.0) / 40.0, x = 0.5 * (1.125 + v * v);
    // P = 3.25: 0.5 P = 1.625, 0.25 P = 0.8125.
    ImagePlanter().f32(kT1, 10).f32(kT2, -10).f32(kT3, 0.5f).f32(kT4, -0.5f).f32(kT5, 0.25f).f32(kT6, -0.25f);
    ImagePlanter().f32(kAngleWindow, 0.5f);
    const struct {
        double elev, turn, expected;
    } cases[] = {
        {0.8125, 1.0, x},            // on t5
        {-0.8125, 1.0, x},           // on t6
        {1.625, 1.0, x * 0.875},     // on t3
        {-1.625, 1.0, x * 0.875},    // on t4
        {0.5, 1.625, -7.5},          // |a2| on the window
        {0.5, std::nextafter(1.625, 0.0), x},
    };
    for (const auto& c : cases) {
        // O.z >= 0, so elev keeps the sign of what the arc cosine answers.
        angles = {c.elev, 0.25};
        turn = c.turn;
        EXPECT_EQ(score(10.0f), c.expected) << c.elev << " " << c.turn;
        EXPECT_TRUE(angles.empty());
    }
}

}  // namespace
