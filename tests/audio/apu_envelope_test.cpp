/*
 * Steps voice_step_envelope frame by frame and checks the returned factor together with the state,
 * counter and level left in guest memory. The states run 0 off, 1 delay, 2 attack, 3 hold, 4
 * decay, 5 sustain, 6 release and 7 forced release, and the pitch envelope uses the same numbers
 * in fields of its own. A test plants a state and a counter, steps, then reads the words back.
 * Decay and release are compared with reference formulas kept here.
 */
#include <cmath>
#include <cstring>

#include "apu_fixture.h"

using apu_test::ApuTest;

namespace VAVODO_TEST_FILE {

constexpr uint32_t V = 12;

// Comparing bit patterns also tells 0.0 from -0.0, which comparing floats does not.
uint32_t bits(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

class EnvelopeTest : public ApuTest {
protected:
    // The masks pick the amplitude's share of words it has in common with the pitch envelope: the
    // low half of the counters and the top four bits of the state.
    float amp() { return voice_step_envelope(state, V, VD_ENV0, VD_ENVA, VD_AREL, VD_CUR, 0x0000FFFF, 0xF0000000); }
    float pitch() {
        return voice_step_envelope(state, V, VD_PENV0, VD_PENVA, VD_PREL, VD_END, 0xFFFF0000, 0x0F000000);
    }
    uint32_t amp_state() { return word(V, VD_STATE) >> 28; }
    uint32_t amp_counter() { return word(V, VD_COUNTERS) & 0xFFFF; }
    uint32_t amp_level() { return word(V, VD_CUR) >> 24; }
    void start(uint32_t amp_state, uint32_t counter) {
        // Overwrites the whole word, so the pitch envelope's state becomes 0 as well.
        set_word(V, VD_STATE, (amp_state << 28) | VS_ACTIVE);
        set_word(V, VD_COUNTERS, counter);
    }
};

TEST_F(EnvelopeTest, OffAndDelay) {
    start(0, 77);
    // An envelope that is off gives full level, not silence.
    EXPECT_EQ(amp(), 1.0f);
    EXPECT_EQ(amp_counter(), 0u);
    EXPECT_EQ(amp_level(), 255u);
    // A delay counter of 2 gives three silent frames: two count down to 0, and the third moves on
    // to attack.
    start(1, 2);
    for (uint32_t expected : {1u, 0u}) {
        EXPECT_EQ(amp(), 0.0f);
        EXPECT_EQ(amp_counter(), expected);
        EXPECT_EQ(amp_state(), 1u);
        EXPECT_EQ(amp_level(), 0u);
    }
    EXPECT_EQ(amp(), 0.0f);
    EXPECT_EQ(amp_state(), 2u);
}

TEST_F(EnvelopeTest, AttackRateZeroHoldsAtOnce) {
    set_word(V, VD_ENV0, 0);
    set_word(V, VD_ENVA, 0x00003000);  // hold 3
    start(2, 0);
    EXPECT_EQ(amp(), 1.0f);
    EXPECT_EQ(amp_state(), 3u);
    // Hold lengths count in units of 16 frames: 3 * 16 = 48.
    EXPECT_EQ(amp_counter(), 48u);
    EXPECT_EQ(amp_level(), 255u);
}

TEST_F(EnvelopeTest, AttackRateOneRisesOverSixteenFrames) {
    set_word(V, VD_ENV0, 1);
    set_word(V, VD_ENVA, 0x00002000);
    start(2, 0);
    // Runs to 16 inclusive, since the frame that reaches 255 is also the one that enters hold. At
    // c = 8 the value is 127.5: the factor is 0.5 and the stored level is cut to 127.
    for (uint32_t c = 0; c <= 16; c++) {
        float value = static_cast<float>(c * 255) / 16.0f;
        EXPECT_EQ(bits(amp()), bits(value / 255.0f)) << c;
        EXPECT_EQ(amp_level(), static_cast<uint32_t>(value));
        if (c < 16) {
            EXPECT_EQ(amp_state(), 2u);
            EXPECT_EQ(amp_counter(), c + 1);
        }
    }
    EXPECT_EQ(amp_state(), 3u);
    EXPECT_EQ(amp_counter(), 32u);
}

TEST_F(EnvelopeTest, HoldCountsDownIntoDecay) {
    set_word(V, VD_ENVA, 0x80000005);
    start(3, 1);
    EXPECT_EQ(amp(), 1.0f);
    EXPECT_EQ(amp_counter(), 0u);
    EXPECT_EQ(amp(), 1.0f);
    EXPECT_EQ(amp_state(), 4u);
    // The decay rate of 5 from the low bits of VD_ENVA, times 16.
    EXPECT_EQ(amp_counter(), 80u);
}

// The decay's value as the hardware computes it: exponent in single
// precision, the power in double, the result in single.
float decay_reference(uint32_t r, uint32_t c) {
    // The subtraction is signed because a counter above r * 16 must give a negative exponent. With
    // r = 3, counter 48 gives 255 and counter 47 about 218.8.
    float exponent = static_cast<float>((static_cast<int>(r) * 16 - static_cast<int>(c)) * 4096) / static_cast<float>(r);
    return static_cast<float>(std::pow(0.999888002872467, static_cast<double>(exponent)) * 255.0);
}

TEST_F(EnvelopeTest, DecaySequenceIsBitExact) {
    const uint32_t r = 3, sustain = 0x40;
    set_word(V, VD_ENVA, (sustain << 24) | r);
    start(4, r * 16);
    uint32_t c = r * 16;
    // The bound only stops a decay that never ends. Here counter 39 gives about 64.4, still above
    // 64.2, and counter 38 gives about 55.3, which passes to sustain; the next frame returns 64 /
    // 255.
    for (int frame = 0; frame < 200; frame++) {
        float expected = decay_reference(r, c);
        float got = amp();
        ASSERT_EQ(bits(got), bits(expected / 255.0f)) << frame;
        if (expected > static_cast<float>(sustain) + 0.2f && expected <= 255.0f) {
            EXPECT_EQ(amp_level(), static_cast<uint32_t>(expected));
            EXPECT_EQ(amp_counter(), (c - 1) & 0xFFFF);
            c = (c - 1) & 0xFFFF;
            continue;
        }
        EXPECT_EQ(amp_state(), 5u);
        break;
    }
    EXPECT_EQ(amp_state(), 5u);
    EXPECT_EQ(bits(amp()), bits(static_cast<float>(sustain) / 255.0f));
    EXPECT_EQ(amp_level(), sustain);
}

TEST_F(EnvelopeTest, DecayRateZeroAndFullSustain) {
    set_word(V, VD_ENVA, 0x40000000);
    start(4, 5);
    EXPECT_EQ(amp(), 0.0f);
    EXPECT_EQ(amp_state(), 5u);
    set_word(V, VD_ENVA, 0xFF000004);
    start(4, 64);
    EXPECT_EQ(amp(), 1.0f);  // 255 is not above 255.2
    EXPECT_EQ(amp_state(), 5u);
}

// A counter above the decay's start gives a value above 255: that goes to
// sustain like a value at the sustain level, counter and level untouched.
TEST_F(EnvelopeTest, DecayValueAbove255GoesToSustain) {
    // kLevel is a marker that no decay value here produces, so it shows whether the level was
    // written.
    const uint32_t r = 3, sustain = 0x40, kLevel = 0x11;
    const struct {
        uint32_t counter;
        bool decays_on;  // else to sustain with counter and level as they were
    } rows[] = {
        {r * 16 - 1, true},   // below 255
        {r * 16, true},       // exactly 255
        {r * 16 + 1, false},  // above
        {0xFFFF, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.counter);
        set_word(V, VD_ENVA, (sustain << 24) | r);
        set_word(V, VD_CUR, kLevel << 24);
        start(4, row.counter);
        const float value = decay_reference(r, row.counter);
        EXPECT_EQ(bits(amp()), bits(value / 255.0f));
        EXPECT_EQ(amp_state(), row.decays_on ? 4u : 5u);
        EXPECT_EQ(amp_counter(), row.decays_on ? row.counter - 1 : row.counter);
        EXPECT_EQ(amp_level(), row.decays_on ? static_cast<uint32_t>(value) : kLevel);
    }
}

float release_reference(uint32_t level, uint32_t r, uint32_t c) {
    // x runs from 0 at the start of the release to 1 at its end. Level 200 with r = 2 and c = 16
    // gives x = 0.5 and a result of about 0.0248.
    float x = 1.0f - static_cast<float>(c) / static_cast<float>(r * 16);
    double curve = x < 0.0f ? 1.0 : std::pow(2.7182817459106445, -6.91 * static_cast<double>(x < 1.0f ? x : 1.0f));
    return static_cast<float>(level * curve / 255.0);
}

TEST_F(EnvelopeTest, ReleaseSequenceThenForceReleaseSwitchesOff) {
    const uint32_t r = 2;
    set_word(V, VD_AREL, r);
    set_word(V, VD_CUR, 0xC8000000);  // level 200
    start(6, r * 16);
    for (uint32_t c = r * 16; c > 0; c--) {
        ASSERT_EQ(bits(amp()), bits(release_reference(200, r, c))) << c;
        EXPECT_EQ(amp_counter(), c - 1);
        // The stored level stays at the value the release began from, because the curve is scaled
        // by it on each frame.
        EXPECT_EQ(amp_level(), 200u);
    }
    EXPECT_EQ(amp(), 0.0f);
    EXPECT_EQ(amp_state(), 7u);
    // Entering forced release leaves the voice active; the following step switches it off.
    EXPECT_EQ(word(V, VD_STATE) & VS_ACTIVE, VS_ACTIVE);
    EXPECT_EQ(amp(), 0.0f);
    EXPECT_EQ(word(V, VD_STATE) & VS_ACTIVE, 0u);
}

TEST_F(EnvelopeTest, ReleaseCounterAboveItsRateKeepsTheLevel) {
    set_word(V, VD_AREL, 1);
    set_word(V, VD_CUR, 0x80000000);
    // Rate 1 starts its release at 16, so 40 makes x negative and the curve stays at 1.
    start(6, 40);
    EXPECT_EQ(bits(amp()), bits(static_cast<float>(128 * 1.0 / 255.0)));
}

TEST_F(EnvelopeTest, ReleaseRateZeroForcesRelease) {
    set_word(V, VD_AREL, 0);
    start(6, 10);
    EXPECT_EQ(amp(), 0.0f);
    EXPECT_EQ(amp_state(), 7u);
}

TEST_F(EnvelopeTest, PitchForceReleaseNeverSwitchesOff) {
    set_word(V, VD_STATE, 0x07000000 | VS_ACTIVE);
    for (int i = 0; i < 3; i++) EXPECT_EQ(pitch(), 0.0f);
    EXPECT_EQ(word(V, VD_STATE), 0x07000000u | VS_ACTIVE);
}

TEST_F(EnvelopeTest, PitchEnvelopeUsesItsOwnFields) {
    set_word(V, VD_PENV0, 2);
    set_word(V, VD_STATE, 0x02000000);
    // The low half is all ones, so an increment made there by mistake would carry and show.
    set_word(V, VD_COUNTERS, 0x0010FFFF);  // pitch counter 16, amplitude counter untouched
    EXPECT_EQ(bits(pitch()), bits(static_cast<float>(16 * 255) / 32.0f / 255.0f));
    EXPECT_EQ(word(V, VD_COUNTERS), 0x0011FFFFu);
    EXPECT_EQ(word(V, VD_END) >> 24, 127u);
}

TEST_F(EnvelopeTest, UnknownStateLogsEveryFrame) {
    set_word(V, VD_STATE, 0x90000000);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(amp(), 0.0f);
    EXPECT_EQ(amp(), 0.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[APU] Unknown envelope state 0x9\n[APU] Unknown envelope state 0x9\n");
}

}  // namespace
