// The rating meter: the step in each band at its lower limit, the perfect
// phase's start, run and end, the negative meter, the tuning made sure of;
// the gain to the ceiling; the penalty per band and during the phase; the
// band limits through a permuted table (bands 4, 5 and a word that is no
// case, logged); the factor lookups; the progress step with and without the load.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/log_once.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Steps, raises and penalises a meter in a hand-filled guest record and compares the stored floats
// exactly, which works because the chosen values are binary fractions. The meter at +0x04 picks a
// band and the band a factor; the timer at +0x5C marks the perfect phase, which holds off decay
// and penalty while it stays above K0. The byte at +0 says whether the tuning is in place, and
// code about to use a factor checks it first. The record carries over between calls, so a call may
// start from the meter the last one left.
constexpr float kL1 = 20.5f, kL2 = 40.5f, kL3 = 60.5f, kK0 = 0.0625f;

class RatingMeter : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x00171084, kL1).f32(0x00175320, kL2).f32(0x00175324, kL3).f32(0x0018AC58, kK0)
            .f32(0x001752A8, 100.25f).f32(0x00170590, 1.5f);
        p_ = heap(840);
        wr8(p_, 1);
        // The loss per unit of time before the band's factor: a step of 0.5 takes 2 x 0.5 = 1,
        // times that factor.
        wrf(p_ + 0x08, 2.0f);
        // Lower bands use later entries: a meter below L1 decays by entry 3, one at L1 by entry 2,
        // one at L2 by entry 1.
        const float decay[] = {0.5f, 0.75f, 1.25f, 1.5f}, penalty[] = {0.25f, 0.375f, 0.625f, 0.875f};
        for (uint32_t i = 0; i < 4; i++) {
            wrf(p_ + 0x34 + 4 * i, decay[i]);
            wrf(p_ + 0x48 + 4 * i, penalty[i]);
        }
        wrf(p_ + 0x60, 10.0f);
    }
    void step(float dt) { GuestCall(0x0009DF70).ecx(p_).args({vavodo_bits(dt)}).pops(4).run(); }
    void penalty() { GuestCall(0x0009DEC0).ecx(p_).args({0x5A5A5A5A}).pops(4).run(); }
    void gain(float amount) { GuestCall(0x0009D9D0).ecx(p_).args({vavodo_bits(amount)}).pops(4).run(); }
    uint32_t p_ = 0;
};

// The phase runs only while the timer is above K0: 0.5625 - 0.5 leaves exactly 0.0625, so it ends
// and the meter drops to 0. Reaching L3 takes the plain loss, 60.5 - 1 = 59.5, and sets the timer
// from +0x60.
TEST_F(RatingMeter, TheStepByBandAndThePerfectPhase) {
    struct Case {
        float meter, timer, meter_after, timer_after;
        uint8_t aura;
    };
    for (const Case& c : {
             Case{10.0f, 0.0f, 8.5f, 0.0f, 0},          // below L1: x +0x40
             Case{kL1, 0.0f, 19.25f, 0.0f, 0},         // at L1: x +0x3C
             Case{kL2, 0.0f, 39.75f, 0.0f, 0},         // at L2: x +0x38
             Case{kL3, 0.0f, 59.5f, 10.0f, 1},         // at L3: the phase starts, the plain rate still taken
             Case{kL3, kK0, 59.5f, 10.0f, 1},          // a timer at K0 is no phase
             Case{50.0f, 5.0f, 50.0f, 4.5f, 1},        // the phase runs: no decay
             Case{50.0f, 0.25f, 0.0f, -0.25f, 0},      // below dt: ends in this step
             Case{50.0f, 0.5625f, 0.0f, kK0, 0},       // ends exactly at K0
             Case{-3.0f, 0.0f, 0.0f, 0.0f, 0},         // negative: 0
             Case{1.0f, 0.0f, 0.0f, 0.0f, 0},          // decays below K0: 0
         }) {
        wrf(p_ + 0x04, c.meter);
        wrf(p_ + 0x5C, c.timer);
        // Neither 0 nor 1, so the step has to write the byte in each case to pass.
        wr8(0x0043B191, 0x77);
        step(0.5f);
        EXPECT_EQ(rdf(p_ + 0x04), c.meter_after) << c.meter << " " << c.timer;
        EXPECT_EQ(rdf(p_ + 0x5C), c.timer_after) << c.meter << " " << c.timer;
        EXPECT_EQ(rd8(0x0043B191), c.aura) << c.meter << " " << c.timer;
    }
}

// The fake leaves the byte at +0 alone, so the 1 found there was written by the step itself, and
// the second step then skips the load.
TEST_F(RatingMeter, TheTuningIsMadeSureOfOnce) {
    FakeFn tuning(0x0009D8E0, 0);
    for (float meter : {10.0f, kL1, kL2}) {
        wr8(p_, 0);
        tuning.calls.clear();
        wrf(p_ + 0x04, meter);
        wrf(p_ + 0x5C, 0.0f);
        step(0.5f);
        ASSERT_EQ(tuning.count(), 1u) << meter;
        EXPECT_EQ(tuning.calls[0].ecx, p_);
        EXPECT_EQ(rd8(p_), 1u);
        step(0.5f);
        EXPECT_EQ(tuning.count(), 1u) << meter;
    }
    wr8(p_, 0);
    tuning.calls.clear();
    wrf(p_ + 0x04, kL3);
    step(0.5f);
    EXPECT_EQ(tuning.count(), 0u) << "the top band reads no factor";
}

// A gain is multiplied by 1.5 before it is added: 10 + 4 x 1.5 = 16. 99 + 3 is cut to the ceiling
// of 100.25, while 10 - 30 = -20 shows that a gain has no floor at 0.
TEST_F(RatingMeter, GainPenaltyAndTheNegativeMeter) {
    struct Gain {
        float meter, amount, after;
    };
    for (const Gain& c : {Gain{10.0f, 4.0f, 16.0f}, Gain{99.0f, 2.0f, 100.25f}, Gain{100.0f, 0.125f, 100.1875f},
                          Gain{10.0f, -20.0f, -20.0f}}) {
        wrf(p_ + 0x04, c.meter);
        gain(c.amount);
        EXPECT_EQ(rdf(p_ + 0x04), c.after) << c.meter << " " << c.amount;
    }
    // The meter still stands at -20 from the last gain. The factor 0.875 brings it closer to 0, to
    // -17.5, and the step after that sets it to 0.
    wrf(p_ + 0x5C, 0.0f);
    penalty();
    EXPECT_EQ(rdf(p_ + 0x04), -17.5f) << "x +0x54";
    step(0.5f);
    EXPECT_EQ(rdf(p_ + 0x04), 0.0f);

    struct Penalty {
        float meter, timer, after;
    };
    // The lowest limit for penalties is K0: from there the factor is 0.625, from L1 0.375 and from
    // L2 0.25. A timer of exactly K0 gives no shelter, so 50 falls to 12.5.
    for (const Penalty& c : {Penalty{kK0, 0.0f, kK0 * 0.625f}, Penalty{kL1, 0.0f, kL1 * 0.375f},
                             Penalty{kL2, 0.0f, kL2 * 0.25f}, Penalty{20.0f, 0.0f, 12.5f},
                             Penalty{50.0f, 1.0f, 50.0f}, Penalty{50.0f, kK0, 12.5f}}) {
        wrf(p_ + 0x04, c.meter);
        wrf(p_ + 0x5C, c.timer);
        penalty();
        EXPECT_EQ(rdf(p_ + 0x04), c.after) << c.meter << " " << c.timer;
    }
    FakeFn tuning(0x0009D8E0, 0);
    for (float meter : {-1.0f, kK0, kL1, kL2}) {
        wr8(p_, 0);
        wrf(p_ + 0x04, meter);
        wrf(p_ + 0x5C, 0.0f);
        penalty();
        EXPECT_EQ(rd8(p_), 1u) << meter;
    }
    EXPECT_EQ(tuning.count(), 4u);
}

TEST_F(RatingMeter, TheBandLimitsAndFactors) {
    FakeFn elsewhere(0x0009DA0C, 4);
    elsewhere.body([](const FakeCall&) { vavodo_fpush(-7.0); });
    // One word each for bands 0 to 4, shuffled so that the limit has to come from the word. Band 3
    // gets an address that is no case; it is called as a function, and the fake's -7 becomes the
    // answer.
    ImagePlanter().words(0x0009DA34, {0x0009DA22, 0x0009DA2B, 0x0009DA10, 0x0009DA0C, 0x0009DA19});
    struct Case {
        uint32_t band;
        float limit;
    };
    // The message is logged once until this reset, so an earlier test in the same process could
    // otherwise have used it up.
    vavodo_log_once_reset_for_tests();
    testing::internal::CaptureStderr();
    // Bands 5 and 0xFFFFFFFF lie past the five table words and give K0, so a negative band must
    // not index the table backwards.
    for (const Case& c : {Case{0, kL1}, Case{1, kK0}, Case{2, kL3}, Case{3, -7.0f}, Case{4, kL2}, Case{5, kK0},
                          Case{0xFFFFFFFF, kK0}}) {
        const GuestCallResult r = GuestCall(0x0009DA00).args({c.band}).pops(4).result(Result::X87).run();
        EXPECT_EQ(r.st0, static_cast<double>(c.limit)) << c.band;
        if (c.band != 3) {
            EXPECT_EQ(g_eax, c.band);
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(elsewhere.count(), 1u);
    EXPECT_NE(log.find("[HERO] band table word 0009DA0C for band 3 names no limit"), std::string::npos) << log;

    FakeFn tuning(0x0009D8E0, 0);
    // With the byte at 0 the first lookup loads the tuning and the next two do not; clearing it
    // again brings the second load. The planted factors survive because the fake load writes
    // nothing.
    wr8(p_, 0);
    EXPECT_EQ(GuestCall(0x0009DE60).ecx(p_).args({3}).pops(4).result(Result::X87).run().st0, 1.5);
    EXPECT_EQ(tuning.count(), 1u);
    EXPECT_EQ(GuestCall(0x0009DE60).ecx(p_).args({0}).pops(4).result(Result::X87).run().st0, 0.5);
    EXPECT_EQ(GuestCall(0x0009DE90).ecx(p_).args({1}).pops(4).result(Result::X87).run().st0, 0.375);
    wr8(p_, 0);
    EXPECT_EQ(GuestCall(0x0009DE90).ecx(p_).args({3}).pops(4).result(Result::X87).run().st0, 0.875);
    EXPECT_EQ(tuning.count(), 2u);
}

// The load runs only when the byte at 0x0043B410 is 0; the meter step is called once either way,
// with the time passed on bit for bit.
TEST_F(RatingMeter, TheProgressStep) {
    FakeFn load(0x0009DA50, 0), meter(0x0009DF70, 4);
    meter.args(1);
    for (uint8_t loaded : {0, 1}) {
        wr8(0x0043B410, loaded);
        load.calls.clear();
        meter.calls.clear();
        GuestCall(0x0009E080).ecx(p_).args({vavodo_bits(0.25f)}).pops(4).run();
        EXPECT_EQ(load.count(), loaded == 0 ? 1u : 0u);
        ASSERT_EQ(meter.count(), 1u);
        EXPECT_EQ(meter.calls[0].ecx, p_);
        EXPECT_EQ(meter.calls[0].arg(0), vavodo_bits(0.25f));
    }
}

}  // namespace
