// The scorers' helpers: the accept test with the switch, the facing test at
// its wrap points, the range and aim-word weight with its height factor,
// and the current-target bias.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "guest/targeting/targeting_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks the factors that go into a candidate's score: whether the aimer accepts it, whether one
// actor faces another, the weight from range, aim word and height, and the bias for the current
// target. The weight tests fake the facing test but run the accept test for real, so the brain
// fields set for acceptance matter there too. Planted constants are exact binary fractions, which
// lets products be compared for equality and traced back to their factors.
constexpr uint32_t kTwo = 0x00172208, kHeightLimit = 0x00172328, kAimMiddle = 0x0018AC9C, kAimFocus = 0x0019CA2C;
// Near and far in these names tell which side of a range the distance is on: below the limit takes
// the near factor, at or beyond it the far one.
constexpr uint32_t kAccepted = 0x0017221C, kMiddleFar = 0x00172220, kWideFar = 0x00172224, kMiddleNear = 0x00172228,
                   kWideNear = 0x0017222C, kInRange = 0x00172230, kNotFaced = 0x00172234, kClose = 0x00172248,
                   kFarSwitch = 0x00172258;
// The aim words as the image's floats hold them (planted odd).
constexpr float kNear = 3.375f, kMiddle = 2.25f, kWide = 1.25f;

class CandidateScoring : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        ImagePlanter()
            .f32(kTwo, 2.125f)
            .f64(kHeightLimit, 0.5)
            .f32(kAimMiddle, kMiddle)
            .f32(kAimFocus, 0.75f)
            .f32(kAccepted, 1.5f)
            .f32(kMiddleFar, 0.75f)
            .f32(kWideFar, 0.5625f)
            .f32(kMiddleNear, 1.375f)
            .f32(kWideNear, 1.125f)
            .f32(kInRange, 1.0625f)
            .f32(kNotFaced, 0.875f)
            .f32(kClose, 1.75f)
            .f32(kFarSwitch, 0.4375f);
    }
};

// Accept test.
TEST_F(CandidateScoring, AcceptTest) {
    const uint32_t a = actor(), b = actor(), other = actor();
    const uint32_t br = brain(a);
    // The byte at +0x238 picks one of the 120-byte records that start at +0x148.
    wr8(br + 0x238, 2);
    const uint32_t record = br + 0x148 + 2 * 120;
    FakeFn slots(0x000536A0, 4);
    bool record_takes = false;
    // Only the low byte is the answer. With 0x100 for a refusal, a test of the whole register
    // would wrongly see a yes.
    slots.body([&](const FakeCall&) { g_eax = record_takes ? 0x101 : 0x100; });
    // A match with the second or current target accepts at once, without asking the record. A
    // record without a slot list refuses, also without asking. The switch turns a record's refusal
    // into acceptance only while there is no current target.
    const struct {
        const char* what;
        uint32_t second, current;
        uint8_t has_slots;
        bool takes, switch_on;
        uint32_t accept;
        bool asked;
    } cases[] = {
        {"second target", b, other, 1, false, false, 1, false},
        {"current target", 0, b, 1, false, false, 1, false},
        {"record takes", 0, other, 1, true, false, 1, true},
        {"record refuses", 0, other, 1, false, false, 0, true},
        {"no slot list", 0, other, 0, true, false, 0, false},
        {"switch, no current target", 0, 0, 1, false, true, 1, true},
        {"switch, another target", 0, other, 1, false, true, 0, true},
    };
    for (const auto& c : cases) {
        // Emptied per case, since whether the record was asked is part of the expectation.
        slots.calls.clear();
        wr32(br + 0xA0, c.second);
        wr32(br + BrainField::kCurrentTarget, c.current);
        wr8(record + 0x70, c.has_slots);
        record_takes = c.takes;
        wr8(targeting::kAcceptAnySwitch, c.switch_on ? 1 : 0);
        EXPECT_EQ(GuestCall(0x00057820).ecx(br).args({b}).pops(4).result(Result::Eax).run().eax, c.accept) << c.what;
        ASSERT_EQ(slots.calls.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked) {
            EXPECT_EQ(slots.calls[0].ecx, record);
            EXPECT_EQ(slots.calls[0].arg(0), b);
        }
    }
    // A negative record index counts back from the array.
    wr8(br + 0x238, 0xFF);
    wr32(br + BrainField::kCurrentTarget, other);
    // This is the slot-list byte of record -1, at +0x140. Left at zero, it would end the test
    // before the record is asked.
    wr8(br + 0x148 - 120 + 0x70, 1);
    slots.calls.clear();
    GuestCall(0x00057820).ecx(br).args({b}).pops(4).result(Result::Eax).run();
    ASSERT_EQ(slots.calls.size(), 1u);
    EXPECT_EQ(slots.calls[0].ecx, br + 0x148 - 120);
}

// Facing test, the direction routine faked.
TEST_F(CandidateScoring, FacingTestWrapsAtPi) {
    // With pi taken as 3.25, a full turn is 6.5 and the wrap points are exact in binary.
    const double pi = 3.25;
    double angle = 0;
    FakeFn direction(0x000189F0, 0);
    direction.args(2).body([&](const FakeCall&) { vavodo_fpush(angle); });
    const uint32_t f = heap(16), o = heap(16);
    wrf(f, 1.0f), wrf(f + 4, 2.0f), wrf(o, 4.5f), wrf(o + 4, -1.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The heading is subtracted from the angle, the difference is brought back by a full turn when
    // past pi either way, and its size must be strictly below half. For -4.25 that gives 2.25,
    // inside 2.3. Without the wrap 4.25 would be outside. NaN fails even against 100.
    const struct {
        const char* what;
        double angle;
        float heading, half;
        uint32_t inside;
    } cases[] = {
        {"straight on", 0.5, 0.5f, 0.01f, 1},
        {"exactly pi, half pi", pi + 0.25, 0.25f, 3.25f, 0},
        {"exactly pi, half above", pi + 0.25, 0.25f, std::nextafter(3.25f, 4.0f), 1},
        {"past pi wraps", pi + 1.0, 0.0f, 2.3f, 1},  // 4.25 - 6.5 = -2.25
        {"past pi wraps, narrower", pi + 1.0, 0.0f, 2.25f, 0},
        {"below -pi wraps", -pi - 1.0, 0.0f, 2.3f, 1},
        {"negative within", -1.0, 0.0f, 1.01f, 1},
        {"NaN", nan, 0.0f, 100.0f, 0},
    };
    for (const auto& c : cases) {
        direction.calls.clear();
        angle = c.angle;
        // The two positions arrive in eax and ecx, only the heading and half angle on the stack,
        // and the caller removes those.
        GuestCallResult r = GuestCall(0x00057880)
                                .eax(f)
                                .ecx(o)
                                .args({vavodo_bits(c.heading), vavodo_bits(c.half)})
                                .pops(0)
                                .result(Result::Eax)
                                .run();
        EXPECT_EQ(r.eax, c.inside) << c.what;
        ASSERT_EQ(direction.calls.size(), 1u);
        // The differences run in opposite directions: x is the eax point minus the ecx point, 1 -
        // 4.5, while y is the ecx point minus the eax point, -1 - 2.
        EXPECT_EQ(direction.calls[0].args, (std::vector<uint32_t>{vavodo_bits(-3.5f), vavodo_bits(-3.0f)}));
    }
}

// Range and aim-word weight.
class AimWordWeight : public CandidateScoring {
protected:
    void SetUp() override {
        CandidateScoring::SetUp();
        a_ = actor();
        b_ = actor();
        // The owner is a block apart from the actor, so the test can tell limits read through the
        // brain from the aiming range read from the actor.
        own_ = heap(0x400);
        wr32(brain(a_) + BrainField::kOwner, own_);
        wrf(own_ + 0x330, 16.0f);
        wrf(own_ + 0x328, 20.0f);
        wrf(own_ + 0x344, 4.0f);
        // 15 lies below the owner's 16, which leaves room for distances outside the aiming range
        // but still within the owner's near limit.
        wrf(a_ + ActorField::kAimingRange, 15.0f);
        aim_point_ = heap(16);
        point_ = std::make_unique<FakeFn>(0, 0);
        point_->body([this](const FakeCall&) { g_eax = aim_point_; });
        // The aim point comes from a virtual call on the candidate, so the fake goes into its
        // table at 0x24 instead of at a fixed address.
        FakeVtable(rd32(b_)).slot(0x24, *point_);
        faced_ = std::make_unique<FakeFn>(0x00057880, 0);
        faced_->args(2).body([this](const FakeCall&) { g_eax = faces ? 1 : 0; });
    }
    double weight(float dist, float aim, uint32_t flag = 0) {
        return GuestCall(0x00057C90)
            .args({a_, b_, vavodo_bits(dist), vavodo_bits(aim), flag})
            .pops(20)
            .result(Result::X87)
            .run()
            .st0;
    }
    uint32_t a_ = 0, b_ = 0, own_ = 0, aim_point_ = 0;
    bool faces = true;
    std::unique_ptr<FakeFn> point_, faced_;
};

TEST_F(AimWordWeight, ByAimWordOutsideTheRange) {
    const uint32_t other = actor();
    // With another current target and no slot list, the accept test refuses, and the aim word
    // alone decides the starting weight.
    wr32(brain(a_) + BrainField::kCurrentTarget, other);
    // The distances are beyond 15, so no in-range factor mixes in. The middle word takes 1.375
    // below 16, and for the player below 20; the wide word takes 1.125 below 16 for anyone. A free
    // aimer stays at 1.0 whatever the word.
    const struct {
        const char* what;
        float dist, aim;
        uint32_t flag;
        bool b_is_player, free;
        double w;
    } cases[] = {
        {"free", 30, kNear, 0, false, true, 1.0},
        {"near word", 30, kNear, 0, false, false, 1.5},
        {"flag", 30, 0.0f, 0x100 | 1, false, false, 1.5},
        {"flag's upper bytes alone", 30, 0.0f, 0x100, false, false, 1.0},
        {"middle within own near", 15.5f, kMiddle, 0, false, false, 1.375},
        {"middle at own near", 16, kMiddle, 0, false, false, 0.75},
        {"middle within far, the player", 17, kMiddle, 0, true, false, 1.375},
        {"middle within far", 17, kMiddle, 0, false, false, 0.75},
        {"middle at far, the player", 20, kMiddle, 0, true, false, 0.75},
        {"wide within near", 15.5f, kWide, 0, false, false, 1.125},
        {"wide at near", 16, kWide, 0, false, false, 0.5625},
        {"other word", 30, 0.5f, 0, false, false, 1.0},
    };
    for (const auto& c : cases) {
        wr8(brain(a_) + BrainField::kFree, c.free ? 1 : 0);
        // The player pointer itself is switched, so b_ becomes the player without any change to
        // the actor.
        wr32(targeting::kPlayer, c.b_is_player ? b_ : player());
        EXPECT_EQ(weight(c.dist, c.aim, c.flag), c.w) << c.what;
    }
    // The accept test answering 1 weighs as accepted.
    wr32(targeting::kPlayer, player());
    // As current target, b_ is accepted at once, so the weight is 1.5 although the word 0.5 would
    // give 1.0.
    wr32(brain(a_) + BrainField::kCurrentTarget, b_);
    EXPECT_EQ(weight(30, 0.5f), 1.5);
}

TEST_F(AimWordWeight, WithinTheAimersRange) {
    wr8(brain(a_) + BrainField::kFree, 1);  // w starts at 1.0
    // Below 15 the weight gains 1.0625. The near word adds a second 1.0625, and 0.875 as well when
    // B does not face the aimer. Below 4 a wide word adds 1.75. Both limits are strict, so 15 and
    // 4 themselves get nothing extra.
    const struct {
        const char* what;
        float dist, aim;
        bool faces;
        double w;
    } cases[] = {
        {"at the range", 15, kNear, false, 1.0},
        {"near word, faced", 14.5f, kNear, true, 1.0625 * 1.0625},
        {"near word, not faced", 14.5f, kNear, false, 1.0625 * 0.875 * 1.0625},
        {"other word", 14.5f, kWide, false, 1.0625},
        {"close", 3.5f, kWide, false, 1.75 * 1.0625},
        {"at close", 4, kWide, false, 1.0625},
    };
    for (const auto& c : cases) {
        faces = c.faces;
        faced_->calls.clear();
        EXPECT_EQ(weight(c.dist, c.aim), c.w) << c.what;
        // The facing test is expected once for the near word in range; its roles matter, because B
        // is the one looking and A the point looked at.
        if (c.aim == kNear && c.dist < 15) {
            ASSERT_EQ(faced_->calls.size(), 1u);
            EXPECT_EQ(faced_->calls[0].eax, b_ + 0xF0) << "B faces";
            EXPECT_EQ(faced_->calls[0].ecx, a_ + 0xF0);
            EXPECT_EQ(faced_->calls[0].arg(0), rd32(b_ + 0xE8));
            // The half angle is 3.25 * 0.625 = 2.03125, passed as a float.
            EXPECT_EQ(faced_->calls[0].arg(1), vavodo_bits(static_cast<float>(3.25 * 0.625)));
        }
    }
}

TEST_F(AimWordWeight, HeightOverDistance) {
    wr8(brain(a_) + BrainField::kFree, 1);
    // The ratio is the height difference, sign dropped, over the distance. Above 0.5 it adds the
    // factor 2.125 - ratio: 6 / 10 = 0.6 gives 1.525. At 6 / 12 = 0.5 nothing is added.
    const struct {
        float z, height, dist;
        double w;
    } cases[] = {
        {10, 4, 30, 1.0},                          // 0.2
        {10, 4, 12, 1.0625},                        // exactly 0.5: in range only
        {10, 4, 10, 1.0625 * (2.125 - 0.6)},        // 0.6
        {4, 10, 10, 1.0625 * (2.125 - 0.6)},        // below: the same
        {10, 4, 20, 1.0},                           // 0.3, out of range
    };
    for (const auto& c : cases) {
        wrf(a_ + game_object::kPosition + 8, c.z);
        wrf(aim_point_ + 8, c.height);
        EXPECT_EQ(weight(c.dist, kWide), c.w) << c.z << " " << c.height << " " << c.dist;
    }
    // The aim point is asked of the candidate, not of the aimer.
    EXPECT_EQ(point_->calls.back().ecx, b_);
}

// Current-target bias.
TEST_F(CandidateScoring, CurrentTargetBias) {
    const uint32_t a = actor(), b = actor(), t = actor(), own = heap(0x400);
    wr32(brain(a) + BrainField::kOwner, own);
    wrf(own + 0x328, 20.0f);
    wrf(brain(a) + BrainField::kTargetBias, 1.5f);
    // The current target gets 1.5 * (2.0 - 1.375) = 0.9375 even at 1000, so distance does not
    // count for it. Another candidate is cut to 2.0 * 0.4375 = 0.875 only beyond 20, only while
    // the aimer has a target, and not if it is the player.
    const struct {
        const char* what;
        uint32_t target, candidate;
        float dist;
        double score;
    } cases[] = {
        {"the current target, far", 0, 0, 1000, 1.5 * (2.0 + (0.75 - 2.125))},
        {"another, far", 1, 2, 20.5f, 2.0 * 0.4375},
        {"another, at far", 1, 2, 20, 2.0},
        {"no current target", 3, 2, 30, 2.0},
        {"the player, far", 1, 4, 30, 2.0},
    };
    for (const auto& c : cases) {
        // Target 0 stands for b, 1 for t and other numbers for none; candidate 4 stands for the
        // player and other numbers for b.
        const uint32_t target = c.target == 0 ? b : c.target == 1 ? t : 0;
        const uint32_t candidate = c.candidate == 4 ? player() : b;
        wr32(brain(a) + BrainField::kCurrentTarget, target);
        GuestCallResult r = GuestCall(0x00057E90)
                                .args({a, candidate, vavodo_bits(c.dist), vavodo_bits(2.0f)})
                                .pops(16)
                                .result(Result::X87)
                                .run();
        EXPECT_EQ(r.st0, c.score) << c.what;
        // Besides the score in st0, the routine has to leave the target in ecx and the candidate
        // in edx.
        EXPECT_EQ(r.ecx, target) << c.what;
        EXPECT_EQ(r.edx, candidate) << c.what;
    }
}

}  // namespace
