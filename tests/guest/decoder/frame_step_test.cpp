// The two frame steps over a configured stereo codec with their stages
// faked: the stages in order, the frame scale, the non-zero probes, the
// stereo sum and difference, the cleared spectrum tops, the block scale, the
// window state, and the resumption of each phase.
#include <gtest/gtest.h>

#include <bit>

#include "codec_bench.h"
#include "runtime/x87.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Fixture that drives the two frame step routines directly. The frame decoder, codec state and
// channel records are real guest memory, while the stages the steps call are fakes, so each test
// sets state, calls run() and reads back what the step itself changed.
class FrameStep : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        const uint32_t cell = make(Format{});
        d = frame_decoder_of(cell);
        c = codec_of(cell);
        N = rd32(c + cs::kFrameLen);
        // One past the last coded spectrum line: high - 1 is still coded, and the lines from high
        // up to N are the top.
        high = rd32(c + cs::kCodedHigh);
        tally = heap(4);
        ImagePlanter().f32(0x0018AC9C, 0.375f);
        f_ = std::make_unique<Fakes>();
        // The lambda reads side_state and side_status when it is called, so a test can change them
        // between runs without planting a new body.
        f_->side.body([this](const FakeCall&) {
            wr32(d + fd::kSideState, side_state);
            g_eax = side_status;
        });
        // The result goes back on the x87 stack, not in eax. One third has no exact float form, so
        // the scale read back must equal the double narrowed to float.
        f_->gain.body([this](const FakeCall& call) {
            EXPECT_EQ(call.arg(0), rd32(c + cs::kFrameGain));
            vavodo_fpush(1.0 / 3.0);
        });
        f_->coef.returns_eax(0);
        f_->spectrum.returns_eax(0);
        f_->transform.returns_eax(0x66);  // not looked at
        f_->levels.body([](const FakeCall&) { g_eax = 0; });
        for (uint32_t k = 0; k < 2; k++) {
            wr32(channel(k) + ch::kCoded, 1);
            wr32(channel(k) + ch::kCoefPtr, heap(4 * N));
            for (uint32_t i = 0; i < N; i++) {
                // No value here is zero (channel 0 holds 1.0 to 4.0, channel 1 holds 2.0 to 5.0),
                // so a line that a step clears can be told from one it left alone.
                wrf(spectrum(k) + 4 * i, static_cast<float>(k + 1) + 0.5f * static_cast<float>(i % 7));
            }
        }
        for (uint32_t i = 0; i < 5; i++) wrf(c + cs::kWinConsts + 4 * i, 0.125f * static_cast<float>(i + 1));
        wrf(c + cs::kWinConsts + 20, 9.0f);
    }
    void TearDown() override {
        // The fakes were made after the base set-up, so they go before the base fixture is taken
        // down.
        f_.reset();
        CodecBench::TearDown();
    }
    uint32_t run(uint32_t address) { return GuestCall(address).args({d, tally}).pops(8).result(Result::Eax).run().eax; }
    uint32_t channel(uint32_t k) const { return rd32(c + cs::kChannels) + ch::kBytes * k; }
    uint32_t spectrum(uint32_t k) const { return rd32(channel(k) + ch::kSpectrum); }
    float at(uint32_t k, uint32_t i) const { return rdf(spectrum(k) + 4 * i); }

    // The number beside each address is the bytes of arguments, four for each: 12 means arg(0) to
    // arg(2) can be read.
    struct Fakes {
        FakeFn side{0x00157BE7, 8}, gain{0x0015412B, 4}, coef{0x0015818D, 12}, spectrum{0x00107ACC, 12},
            transform{0x00159417, 16}, levels{0x001541D6, 16};
    };
    std::unique_ptr<Fakes> f_;
    uint32_t d = 0, c = 0, N = 0, high = 0, tally = 0;
    // State 6 with status 0 is what lets a step go on past the side information; tests change
    // either one to hold it back.
    uint32_t side_state = 6, side_status = 0;
};

TEST_F(FrameStep, EnvelopeModeRunsItsStagesInOrder) {
    wr32(c + cs::kStereoBit, 1);
    wr16(rd32(channel(0) + ch::kCoefPtr) + 2 * 7, 1);  // channel 0 has a nonzero coefficient
    // Taken before the run because the sum and difference overwrite both spectra in place: 3.5 and
    // 4.5 become 8 and -1.
    const float x5 = at(0, 5), y5 = at(1, 5);
    EXPECT_EQ(run(0x001528E3), 0u);
    EXPECT_EQ(rd32(d + fd::kFramePhase), 2u);
    // One coefficient call serves both channels. Both spectra come before either transform, since
    // the stereo sum and difference need the two of them complete.
    EXPECT_EQ(call_order({&f_->side, &f_->coef, &f_->gain, &f_->spectrum, &f_->transform}),
              (std::vector<uint32_t>{0x00157BE7, 0x0015818D, 0x0015412B, 0x00107ACC, 0x00107ACC, 0x00159417,
                                     0x00159417}));
    EXPECT_EQ(f_->side.calls[0].arg(1), tally);
    EXPECT_EQ(f_->coef.calls[0].arg(1), rd32(c + cs::kChannels));
    EXPECT_EQ(f_->coef.calls[0].arg(2), tally);
    EXPECT_EQ(f_->spectrum.calls[1].arg(1), channel(1));
    EXPECT_EQ(f_->spectrum.calls[1].arg(2), rd32(channel(1) + ch::kLineEnvelope));
    EXPECT_EQ(rdf(c + cs::kFrameScale), static_cast<float>(1.0 / 3.0));
    EXPECT_EQ(rd32(channel(0) + ch::kNonZero), 1u);
    EXPECT_EQ(rd32(channel(1) + ch::kNonZero), 0u);
    EXPECT_EQ(at(0, 5), x5 + y5);
    EXPECT_EQ(at(1, 5), x5 - y5);
    // Compared as raw words, so a negative zero would fail as well.
    for (uint32_t i = high; i < N; i++) ASSERT_EQ(rd32(spectrum(1) + 4 * i), 0u) << i;
    EXPECT_NE(rd32(spectrum(0) + 4 * (high - 1)), 0u);
    const float scale = static_cast<float>(0.375 / N);
    EXPECT_EQ(f_->transform.calls[0].arg(1), rd32(channel(0) + ch::kSignalStart));
    EXPECT_EQ(f_->transform.calls[0].arg(2), std::bit_cast<uint32_t>(scale));
    EXPECT_EQ(f_->transform.calls[0].arg(3), 0u);
    for (uint32_t k = 0; k < 2; k++)
        for (uint32_t i = 0; i < 5; i++)
            EXPECT_EQ(rdf(channel(k) + ch::kWindowState + 4 * i), 0.125f * static_cast<float>(i + 1));
    EXPECT_EQ(rd32(d + fd::kCoefStep), 0u);
}

// Moving on takes both a zero status and state 6. The first run has only the status and the second
// only the state, so the phase stays 0 in both.
TEST_F(FrameStep, SideInformationNotFinishedEndsTheCall) {
    side_state = 4;
    EXPECT_EQ(run(0x001528E3), 0u);
    EXPECT_EQ(rd32(d + fd::kFramePhase), 0u);
    EXPECT_TRUE(f_->coef.calls.empty());
    side_status = 0x80040004;
    side_state = 6;
    EXPECT_EQ(run(0x001528E3), 0x80040004u);
    EXPECT_EQ(rd32(d + fd::kFramePhase), 0u);
    // A phase above 2 does nothing.
    wr32(d + fd::kFramePhase, 3);
    EXPECT_EQ(run(0x001528E3), 0u);
    EXPECT_EQ(run(0x00152C09), 0u);
    EXPECT_EQ(f_->side.calls.size(), 2u);
}

// The uncoded channel counts as zero in the stereo step: with y = 3.5 the sum is 3.5 and the
// difference -3.5. Channel 0 now carries signal, so it is marked coded and gets a transform
// although its spectrum stage never ran.
TEST_F(FrameStep, SecondChannelOnlyCodedInStereo) {
    wr32(c + cs::kStereoBit, 1);
    wr32(channel(0) + ch::kCoded, 0);
    const float y3 = at(1, 3);
    EXPECT_EQ(run(0x001528E3), 0u);
    EXPECT_EQ(at(0, 3), y3);
    EXPECT_EQ(at(1, 3), -y3);
    EXPECT_EQ(rd32(channel(0) + ch::kCoded), 1u);
    EXPECT_EQ(f_->spectrum.calls.size(), 1u);
    EXPECT_EQ(f_->transform.calls.size(), 2u);
}

TEST_F(FrameStep, OutputStartedKeepsTheFlagsAndPhasesResume) {
    wr32(c + cs::kRunState, 1);
    // The value 7 is one the probe would not write: with a nonzero coefficient planted it would
    // store 1, so a surviving 7 shows that the probe was skipped.
    wr32(channel(0) + ch::kNonZero, 7);
    wr16(rd32(channel(0) + ch::kCoefPtr), 1);
    f_->spectrum.returns_eax(0x80040004);
    EXPECT_EQ(run(0x001528E3), 0x80040004u);
    EXPECT_EQ(rd32(channel(0) + ch::kNonZero), 7u);
    EXPECT_EQ(rd32(d + fd::kFramePhase), 2u);
    // Phase 2 runs again from its first step.
    f_->spectrum.returns_eax(0);
    EXPECT_EQ(run(0x001528E3), 0u);
    EXPECT_EQ(f_->side.calls.size(), 1u);
    EXPECT_EQ(f_->coef.calls.size(), 1u);
    // The gain is the first step of phase 2, so it is computed again on resumption, while the side
    // information and coefficients are not read twice.
    EXPECT_EQ(f_->gain.calls.size(), 2u);
    // A failing coefficient driver stays in phase 1.
    wr32(d + fd::kFramePhase, 1);
    f_->coef.returns_eax(0x80040002);
    EXPECT_EQ(run(0x001528E3), 0x80040002u);
    EXPECT_EQ(rd32(d + fd::kFramePhase), 1u);
}

TEST_F(FrameStep, VersionOneScaleIsTheLevelRoot) {
    // With this flag set the transform's scale comes from the stored root in place of 0.375 / N.
    wr32(c + cs::kFirstLevelFixed, 1);
    wrf(c + cs::kLevelSqrt, 0.8125f);
    run(0x001528E3);
    EXPECT_EQ(f_->transform.calls[0].arg(2), std::bit_cast<uint32_t>(0.8125f));
}

TEST_F(FrameStep, BandLevelCoding) {
    wr32(c + cs::kStereoBit, 1);
    wr32(c + cs::kEnergyMode, 0);
    f_->levels.body([this](const FakeCall& call) {
        // The spectrum arrives cleared up to the coded end; the stage writes one value.
        EXPECT_EQ(rd32(rd32(call.arg(2) + ch::kSpectrum) + 4 * (high - 1)), 0u);
        // Different values for each channel make the stereo result visible: 3 and 1 give 4 and 2.
        wrf(rd32(call.arg(2) + ch::kSpectrum) + 4 * 2, call.arg(2) == channel(0) ? 3.0f : 1.0f);
        // Compared as signed 16-bit values, so a coded low of 0 matches a stored -1.
        EXPECT_EQ(static_cast<int16_t>(rd16(c + cs::kCvPos)), static_cast<int16_t>(rd32(c + cs::kCodedLow) - 1));
        g_eax = 0;
    });
    const float above = at(0, high + 1);
    EXPECT_EQ(run(0x00152C09), 0u);
    EXPECT_EQ(call_order({&f_->side, &f_->gain, &f_->levels, &f_->transform}),
              (std::vector<uint32_t>{0x00157BE7, 0x0015412B, 0x001541D6, 0x001541D6, 0x00159417, 0x00159417}));
    EXPECT_EQ(f_->levels.calls[0].arg(0), c);
    EXPECT_EQ(f_->levels.calls[0].arg(1), d);
    EXPECT_EQ(f_->levels.calls[0].arg(3), tally);
    EXPECT_EQ(at(0, 2), 4.0f);
    EXPECT_EQ(at(1, 2), 2.0f);
    EXPECT_EQ(at(0, high + 1), above);  // above the coded end nothing is touched
    // No coefficient was written in this test, so the flag here does not come from a probe of
    // them.
    EXPECT_EQ(rd32(channel(0) + ch::kNonZero), 1u);
    EXPECT_EQ(rd16(d + fd::kChannelIndex), 2u);
}

// Unlike the envelope step, which computes the gain after the coefficients, this step does so even
// when the side information returns success with its state short of 6.
TEST_F(FrameStep, BandLevelScaleComesRightAfterTheSideInformation) {
    side_state = 5;
    EXPECT_EQ(run(0x00152C09), 0u);
    EXPECT_EQ(f_->gain.calls.size(), 1u);
    EXPECT_EQ(rdf(c + cs::kFrameScale), static_cast<float>(1.0 / 3.0));
    EXPECT_EQ(rd32(d + fd::kFramePhase), 0u);
}

TEST_F(FrameStep, BandLevelResumesAtTheFailingChannelAndRealignsVersionOne) {
    wr32(c + cs::kFirstLevelFixed, 1);
    const uint32_t bits = d + fd::kReader + bit_reader::kWindowBits;
    wr32(tally, 10);
    int calls = 0;
    f_->levels.body([&](const FakeCall&) {
        // Each call leaves 29 bits in the window, so a realignment to a byte drops 5 and leaves
        // 24. The second call, channel 1's first, is the one that fails.
        wr32(bits, 29);
        g_eax = ++calls == 2 ? 0x80040004u : 0u;
    });
    EXPECT_EQ(run(0x00152C09), 0x80040004u);
    EXPECT_EQ(rd16(d + fd::kChannelIndex), 1u);
    EXPECT_EQ(rd32(tally), 15u);  // 29 & 7 = 5 bits dropped after channel 0
    EXPECT_EQ(rd32(bits), 29u);  // the failing channel is not realigned
    EXPECT_EQ(run(0x00152C09), 0u);
    ASSERT_EQ(f_->levels.calls.size(), 3u);
    EXPECT_EQ(f_->levels.calls[2].arg(2), channel(1));
    // Only the successful retry of channel 1 adds its 5 bits: 10 + 5 + 5. Channel 0 is not decoded
    // again.
    EXPECT_EQ(rd32(tally), 20u);
    // Uncoded channels: silence and the flag cleared.
    wr32(d + fd::kFramePhase, 2);
    wr32(channel(1) + ch::kCoded, 0);
    wr32(channel(1) + ch::kNonZero, 1);
    run(0x00152C09);
    EXPECT_EQ(rd32(channel(1) + ch::kNonZero), 0u);
    for (uint32_t i = 0; i < N; i++) ASSERT_EQ(rd32(rd32(channel(1) + ch::kSignalStart) + 4 * i), 0u);
}

}  // namespace
