// Combat contacts: the segment crossing with its output on the stack, the
// alternative contact position, and the separation of two characters (the
// shared push, the immovable and the already pushed, the special contact
// state). The state and mass queries, the set-position slot, the position
// forwarder and the contact list are faked; the vector routines are real.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game_bodies.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

constexpr float kMargin = 0.5f, kShare = 0.5f;

TEST_F(ActorBodiesBench, TheSegmentCrossingWritesTheOutputArgument) {
    const uint32_t pts = heap(16 * 5), out = pts + 64;
    auto point = [&](uint32_t i, float x, float y, float z) {
        wrf(pts + 16 * i, x);
        wrf(pts + 16 * i + 4, y);
        wrf(pts + 16 * i + 8, z);
    };
    struct Case {
        float a1x, a1y, a2x, a2y, b1x, b1y, b2x, b2y;
        uint32_t crosses;
        float x, y;
    };
    const Case cases[] = {
        {0, 0, 4, 4, 0, 4, 4, 0, 1, 2, 2},  // an X
        {0, 0, 4, 4, 4, 4, 6, 0, 1, 4, 4},  // meeting at an end point
        {0, 0, 2, 2, 3, 5, 5, 3, 0, 4, 4},  // the lines cross past the ends
        {4, 4, 0, 0, 4, 0, 0, 4, 1, 2, 2},  // ends given the other way round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b1x * 10 + c.b1y);
        point(0, c.a1x, c.a1y, 0);
        point(1, c.a2x, c.a2y, 7.5f);
        point(2, c.b1x, c.b1y, 0);
        point(3, c.b2x, c.b2y, 0);
        g_esi = pts + 16;
        g_edi = pts + 48;
        const GuestCallResult r =
            GuestCall(0x000B8F90).ecx(pts).edx(pts + 32).args({out}).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax & 0xFF, c.crosses);
        EXPECT_EQ(rdf(out), c.x);
        EXPECT_EQ(rdf(out + 4), c.y);
        EXPECT_EQ(rdf(out + 8), 7.5f);
        EXPECT_EQ(rdf(out + 12), 1.0f);
        EXPECT_EQ(r.ecx, vavodo_bits(c.x));
        EXPECT_EQ(r.edx, vavodo_bits(c.y));
    }
    // Parallel segments: a non-finite point never crosses.
    point(0, 0, 0, 0);
    point(1, 4, 4, 0);
    point(2, 0, 1, 0);
    point(3, 4, 5, 0);
    g_esi = pts + 16;
    g_edi = pts + 48;
    const GuestCallResult r =
        GuestCall(0x000B8F90).ecx(pts).edx(pts + 32).args({out}).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax & 0xFF, 0u);
    EXPECT_FALSE(std::isfinite(rdf(out)));
}

TEST_F(ActorBodiesBench, TheContactPositionStoreTakesFourWords) {
    const uint32_t c = heap(0x600);
    GuestCall(0x000B9110).ecx(c).args({1, 2, 3, 4}).pops(16).result(Result::None).run();
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(c + 0x540 + 4 * i), i + 1);
}

class Separation : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter().f32(0x0017429C, kMargin).f32(0x0017AFE0, kShare);
        x_ = make_one(0, 0, 2);
        y_ = make_one(3, 0, 2);
        special_ = std::make_unique<FakeFn>(0x00086BE0, 0);
        special_->args(1).body([this](const FakeCall& c) { g_eax = specials_.count(c.arg(0)) ? 1 : 0x100; });
        mass_ = std::make_unique<FakeFn>(0x000DD500, 0);
        mass_->body([this](const FakeCall& c) { vavodo_fpush(masses_.count(c.ecx) ? masses_[c.ecx] : 1.0); });
        set_position_ = std::make_unique<FakeFn>(0, 12);
        FakeVtable(kActorVtable).slot(0x28, *set_position_);
        place_ = std::make_unique<FakeFn>(0x000181C0, 4);
        place_->body([this](const FakeCall& c) {
            placed_.push_back({c.ecx, rdf(c.arg(0)), rdf(c.arg(0) + 4), rdf(c.arg(0) + 8)});
        });
        list_ = std::make_unique<FakeFn>(0x000C77E0, 4);
    }
    uint32_t make_one(float x, float y, float z) {
        const uint32_t a = actor();
        wrf(a + game_object::kPosition, x);
        wrf(a + game_object::kPosition + 4, y);
        wrf(a + game_object::kPosition + 8, z);
        wrf(a + game_object::kPosition + 12, 1.0f);
        wrf(a + 0x2AC, 1.0f);
        return a;
    }
    void separate() {
        g_edi = x_;
        g_esi = y_;
        GuestCall(0x000B9140).args({0x4C15}).pops(0).result(Result::None).run();
    }
    struct Placed {
        uint32_t who;
        float x, y, z;
        bool operator==(const Placed&) const = default;
    };
    uint32_t x_ = 0, y_ = 0;
    std::set<uint32_t> specials_;
    std::map<uint32_t, double> masses_;
    std::vector<Placed> placed_;
    std::unique_ptr<FakeFn> special_, mass_, set_position_, place_, list_;
};

// X at (0, 0), Y at (3, 0), radii 1: o = |0.5 + 2 - 3| = 0.5; s = 0.25; the
// direction X - Y normalised in the plane to the image's one K: D = (-0.25 K,
// 0, zero x 0.25).
TEST_F(Separation, EqualMassesShareThePush) {
    separate();
    const float k = rdf(kOneConstant), dx = -0.25f * k, dz = rdf(kZeroConstant) * 0.25f;
    // Each gets D x m x (K / t), t = 2.
    const float f = k / 2.0f;
    ASSERT_EQ(placed_.size(), 2u);
    EXPECT_EQ(placed_[0], (Placed{y_, 3.0f - dx * f, 0.0f, 2.0f - dz * f})) << "Y first";
    EXPECT_EQ(placed_[1], (Placed{x_, dx * f, 0.0f, 2.0f + dz * f}));
    EXPECT_TRUE(rd32(y_ + game_object::kFlags) & 0x08);
    EXPECT_FALSE(rd32(x_ + game_object::kFlags) & 0x08);
    ASSERT_EQ(list_->calls.size(), 1u);
    EXPECT_EQ(list_->calls[0].ecx, 0x4C15u);
    EXPECT_EQ(list_->calls[0].arg(0), y_);
    EXPECT_TRUE(set_position_->calls.empty());
}

TEST_F(Separation, AnImmovableOrPushedYLeavesTheWholePushToX) {
    for (const bool pushed : {false, true}) {
        SCOPED_TRACE(pushed);
        set_position_->calls.clear();
        masses_[y_] = pushed ? 1.0 : -1.0;
        wr32(y_ + game_object::kFlags, pushed ? 0x08u : 0u);
        separate();
        ASSERT_EQ(set_position_->calls.size(), 1u);
        const FakeCall& c = set_position_->calls[0];
        EXPECT_EQ(c.ecx, x_);
        EXPECT_EQ(as_float(c.arg(0)), -0.25f * rdf(kOneConstant));
        EXPECT_EQ(as_float(c.arg(2)), 2.0f + rdf(kZeroConstant) * 0.25f);
        EXPECT_EQ(rd32(y_ + game_object::kFlags), pushed ? 0x08u : 0u) << "Y's flag unchanged";
        EXPECT_TRUE(list_->calls.empty());
        EXPECT_TRUE(placed_.empty());
    }
}

TEST_F(Separation, AnImmovableXPushesYAway) {
    masses_[x_] = -0.5;
    separate();
    ASSERT_EQ(set_position_->calls.size(), 1u);
    EXPECT_EQ(set_position_->calls[0].ecx, y_);
    EXPECT_EQ(as_float(set_position_->calls[0].arg(0)), 3.0f + 0.25f * rdf(kOneConstant));
    EXPECT_TRUE(rd32(y_ + game_object::kFlags) & 0x08);
    ASSERT_EQ(list_->calls.size(), 1u);
    EXPECT_EQ(list_->calls[0].arg(0), y_);
}

TEST_F(Separation, TheSpecialContactStateMeasuresFromTheContactPosition) {
    // X's contact position at (2.5, 0): o = |2.5 - 0.5| = 2; s = 1; the
    // direction from the real positions.
    wrf(x_ + 0x540, 2.5f);
    wrf(x_ + 0x544, 0.0f);
    specials_.insert(x_);
    masses_[y_] = -1.0;
    separate();
    ASSERT_EQ(set_position_->calls.size(), 1u);
    EXPECT_EQ(as_float(set_position_->calls[0].arg(0)), -rdf(kOneConstant));
    // Out of that state the contact position is not read.
    specials_.clear();
    set_position_->calls.clear();
    separate();
    EXPECT_EQ(as_float(set_position_->calls[0].arg(0)), -0.25f * rdf(kOneConstant));
}

TEST_F(Separation, CharactersThatDoNotOverlapArePushedToo) {
    wrf(y_ + game_object::kPosition, 5.0f);  // o = |2.5 - 5| = 2.5
    masses_[y_] = -1.0;
    separate();
    EXPECT_EQ(as_float(set_position_->calls[0].arg(0)), -1.25f * rdf(kOneConstant));
}

TEST_F(Separation, AtTheSameXAndYThePushIsNotHorizontal) {
    wrf(y_ + game_object::kPosition, 0.0f);
    wrf(y_ + game_object::kPosition + 8, 5.0f);  // above X: o = |2.5 - 0| = 2.5
    masses_[y_] = -1.0;
    separate();
    ASSERT_EQ(set_position_->calls.size(), 1u);
    const FakeCall& c = set_position_->calls[0];
    EXPECT_EQ(as_float(c.arg(0)), 0.0f);
    EXPECT_EQ(as_float(c.arg(1)), 0.0f);
    EXPECT_EQ(as_float(c.arg(2)), 2.0f + rdf(kZeroConstant) * 1.25f) << "z replaced by zero x s";
}

}  // namespace
