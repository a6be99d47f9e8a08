// The voice processor frame on fabricated voice lists in guest memory.
#include <cmath>
#include <cstring>
#include <vector>

#include "apu_fixture.h"
#include "runtime/env.h"

using apu_test::ApuTest;
using apu_test::kNotifiers;
using apu_test::kSge;

namespace VAVODO_TEST_FILE {

// The two pages back buffer offsets 0 to 0xFFF and 0x1000 to 0x1FFF. Page 1 lies below page 0 in
// memory, so an offset past 0xFFF can't be reached by simply adding it to kPage0.
constexpr uint32_t kPage0 = 0x00402000, kPage1 = 0x00400000;
constexpr uint32_t kFmtPcm16 = 0x50000000;
constexpr uint32_t kStereo = 1u << 27, kLoop = 1u << 25, kStream = 1u << 24, kMultipass = 1u << 21;
constexpr uint32_t kSilent = 0xFFF;

using bins_t = float[APU_BINS][APU_FRAME_SAMPLES];

// The fixture builds voices in guest memory, runs frames on them and leaves the mix in `bins` for
// the test to compare.
class VpTest : public ApuTest {
protected:
    void SetUp() override {
        ApuTest::SetUp();
        set_phys32(kSge, kPage0);
        set_phys32(kSge + 8, kPage1);
        for (const auto& row : voice_list_regs)
            for (uint32_t r : row) state->regs[r] = APU_NO_VOICE;
        // Process-wide values: LowVoicesUseHrtfBinsAndTheThreeDGain sets the first to 0.5, which
        // would halve low voices in later tests if it were not put back here.
        xbox_apu_3d_gain = 1.0f;
        xbox_apu_stream_gain = 1.0f;
    }

    apu_test::SavedSettings saved{"VAVODO_APU_NORAMP", "VAVODO_APU_STREAMTEST"};

    // PCM16 samples at the start of the buffer space (page 0 then page 1).
    void samples(const std::vector<int16_t>& s) {
        // Copied one sample at a time because sample 2048 starts at offset 0x1000, on the other
        // page. At most 4096 samples fit; later ones would wrap round and overwrite page 1.
        for (size_t i = 0; i < s.size(); i++) {
            uint32_t o = static_cast<uint32_t>(2 * i);
            uint32_t page = o < 0x1000 ? kPage0 : kPage1;
            memcpy(phys(page + (o & 0xFFF)), &s[i], 2);
        }
    }
    // A looping (or one-shot) buffer voice over `frames` frames; every slot
    // silent except slot 0 at full volume into bin 0 (slot i into bin i).
    void voice(uint32_t v, uint32_t frames, uint32_t format = kFmtPcm16 | kLoop) {
        set_word(v, 0x00, 0 | 1 << 5 | 2 << 10 | 3 << 16 | 4 << 21 | 5 << 26);
        // Slots 6 and 7 have their bins in this word, so a test that rewrites VD_FMT has to put 6
        // | 7 << 5 back in.
        set_word(v, VD_FMT, format | 6 | 7 << 5);
        set_word(v, VD_ENV0, 0);
        set_word(v, VD_STATE, VS_ACTIVE | VS_NEW);
        set_word(v, VD_BASE, 0);
        set_word(v, VD_END, frames - 1);
        set_word(v, VD_LOOP, 0);
        set_word(v, VD_CUR, 0);
        set_word(v, VD_PREL, 0);
        set_word(v, VD_NEXT, APU_NO_VOICE);
        volumes(v, {0, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent});
    }
    // A persistent stream voice whose list 0 is one segment of `s`.
    void stream_voice(uint32_t v, const std::vector<int16_t>& s) {
        // Stream data lives in its own page, apart from what samples() writes. The segment entry
        // at kSsl holds this physical address followed by the length in sample frames, not bytes.
        const uint32_t data = 0x00500000;
        memcpy(phys(data), s.data(), 2 * s.size());
        voice(v, static_cast<uint32_t>(s.size()), kFmtPcm16 | kStream | (1u << 23));
        state->ssl[v].base[0] = 0;
        state->ssl[v].count[0] = 1;
        set_phys32(apu_test::kSsl, data);
        set_phys32(apu_test::kSsl + 4, static_cast<uint32_t>(s.size()));
    }
    void frame() {
        // Voices add into the bins, so without clearing them a frame would still hold the previous
        // one's sound.
        memset(bins, 0, sizeof bins);
        mcpx_apu_vp_frame(state, bins);
        // Raised once per frame so that the next call counts as the directly following frame; gain
        // ramps depend on that.
        state->frame_counter++;
    }

    bins_t bins = {};
};

// Neighbouring samples differ, so an output taken from the wrong index shows. Sample 30 is exactly
// 0 and can't serve in a test for sound. From n = 359 on the values leave the 16-bit range and
// wrap, but they stay distinct for the 2048 used here.
std::vector<int16_t> ramp_samples(int n) {
    std::vector<int16_t> s(n);
    for (int i = 0; i < n; i++) s[i] = static_cast<int16_t>(i * 100 - 3000);
    return s;
}

// --- list walk ----------------------------------------------------------------

TEST_F(VpTest, EmptyListIsSkippedWithZeroStatistics) {
    // Stale counts are planted so that the zeros below must come from the frame itself.
    g_apu_list_n[0] = 7;
    g_apu_list_active[0] = 7;
    frame();
    for (int l = 0; l < 3; l++) {
        EXPECT_EQ(g_apu_list_n[l].load(), 0u);
        EXPECT_EQ(g_apu_list_active[l].load(), 0u);
    }
}

// Voice 80 is its own successor, so the walk would never reach an end marker. The cut at 256 stops
// it, and each visit counts both as a voice and as an active one.
TEST_F(VpTest, SelfLoopingListIsCutAt256Voices) {
    voice(80, 64);
    link(1, {80});
    set_word(80, VD_NEXT, (word(80, VD_NEXT) & 0xFFFF0000u) | 80);
    frame();
    EXPECT_EQ(g_apu_list_n[1].load(), 256u);
    EXPECT_EQ(g_apu_list_active[1].load(), 256u);
}

TEST_F(VpTest, InactiveVoiceGivesTheIdleReport) {
    voice(90, 64);
    set_word(90, VD_STATE, 0);
    link(0, {90});
    frame();
    EXPECT_EQ(reg(APU_FEDECMETH), 0x8000u);
    EXPECT_EQ(reg(APU_FEDECPARAM), 90u);
    EXPECT_EQ(reg(APU_FECTL) & 0xFE0, 0u);
    EXPECT_EQ(g_apu_list_n[0].load(), 1u);
    EXPECT_EQ(g_apu_list_active[0].load(), 0u);

    // Without this bit the idle report just fills in the method and parameter registers. With it
    // the report also sets the 0xFE0 bits in APU_FECTL and asks for an interrupt update. The
    // pending flag is cleared first so that the 1 comes from this frame.
    state->regs[APU_FETFORCE1] = 0x8000;
    state->irq_update_pending = 0;
    frame();
    EXPECT_EQ(reg(APU_FECTL) & 0xFE0, 0xFE0u);
    EXPECT_EQ(state->irq_update_pending.load(), 1);
}

TEST_F(VpTest, NextPointerIsReadBeforeTheVoiceIsProcessed) {
    // Voice 70 is a one-shot that ends in this frame; voice_off does not
    // touch its link, but the walk must still go on to 71 from the value
    // read first even if the descriptor's next field changes meanwhile.
    samples(ramp_samples(8));
    voice(70, 8, kFmtPcm16);
    voice(71, 8, kFmtPcm16 | kLoop);
    link(0, {70, 71});
    frame();
    EXPECT_EQ(g_apu_list_n[0].load(), 2u);
    EXPECT_EQ(reg(voice_list_regs[0][2]), APU_NO_VOICE);
}

TEST_F(VpTest, PausedVoiceKeepsItsEnvelopeAndAddsNothing) {
    samples(ramp_samples(64));
    voice(70, 64);
    set_word(70, VD_STATE, VS_ACTIVE | VS_PAUSED | 2u << 28);  // amplitude attack
    set_word(70, VD_ENV0, 10);
    // A counter that starts at 5 shows any envelope step. The buffer holds real samples, so the
    // silence checked below comes from the pause and not from empty data.
    set_word(70, VD_COUNTERS, 5);
    link(0, {70});
    frame();
    EXPECT_EQ(word(70, VD_COUNTERS), 5u);
    EXPECT_EQ(word(70, VD_STATE) >> 28, 2u);
    for (float x : bins[0]) EXPECT_EQ(x, 0.0f);
}

// --- resampler ------------------------------------------------------------------

TEST_F(VpTest, UnityPitchReproducesTheSamplesAcrossFrames) {
    auto s = ramp_samples(64);
    samples(s);
    voice(70, 64);
    link(0, {70});
    for (int f = 0; f < 3; f++) {
        frame();
        for (int k = 0; k < 32; k++) {
            // The third frame wraps: f = 2, k = 0 gives 64 % 64 = 0, the loop start. The
            // comparison can be exact because a 16-bit sample divided by 32768 fits a float
            // without rounding.
            int i = (f * 32 + k) % 64;
            ASSERT_EQ(bins[0][k], s[i] / 32768.0f) << "frame " << f << " k " << k;
        }
    }
}

TEST_F(VpTest, OctaveUpConsumesTwoSourceFramesPerOutput) {
    auto s = ramp_samples(256);
    samples(s);
    voice(70, 256);
    // 4096 pitch units are one octave, so the step is 2. The first frame uses up 64 source frames,
    // and the second has to go on at s[64].
    pitch(70, 4096);
    link(0, {70});
    frame();
    for (int k = 0; k < 32; k++) EXPECT_EQ(bins[0][k], s[2 * k] / 32768.0f) << k;
    frame();
    EXPECT_EQ(bins[0][0], s[64] / 32768.0f);
}

TEST_F(VpTest, OctaveDownInterpolatesHalfway) {
    auto s = ramp_samples(64);
    samples(s);
    voice(70, 64);
    pitch(70, -4096);
    link(0, {70});
    frame();
    for (int k = 0; k < 32; k++) {
        // At half speed output k lies at source position k / 2: output 5 is halfway between s[2]
        // and s[3]. The last output, 31, already needs s[16].
        float a = s[k / 2] / 32768.0f, b = s[k / 2 + 1] / 32768.0f;
        float want = (k & 1) ? a + 0.5f * (b - a) : a;
        EXPECT_EQ(bins[0][k], want) << k;
    }
}

TEST_F(VpTest, StepIsCappedAtSixteen) {
    auto s = ramp_samples(2048);
    samples(s);
    voice(70, 2048);
    // The pitch would give a step of almost 256, putting output 1 near s[256] instead of s[16].
    pitch(70, 32767);  // 2^8 before the cap
    link(0, {70});
    frame();
    EXPECT_EQ(bins[0][1], s[16] / 32768.0f);
    EXPECT_EQ(bins[0][2], s[32] / 32768.0f);
}

TEST_F(VpTest, FetchFailureMidFrameLeavesZerosAndClearsPrimed) {
    // A persistent stream with one 20-frame segment: once it is consumed the
    // fetch finds no data, and the rest of the frame is silence.
    stream_voice(75, std::vector<int16_t>(20, 8192));
    link(2, {75});
    // The counter runs on across tests, so the difference is what counts.
    uint32_t mixed = xbox_apu_stream_mixed.load();
    frame();
    EXPECT_EQ(xbox_apu_stream_mixed.load() - mixed, 1u);
    int nonzero = 0;
    for (int k = 0; k < 32; k++) nonzero += bins[0][k] != 0.0f;
    EXPECT_GT(nonzero, 0);
    EXPECT_LT(nonzero, 32);
    EXPECT_EQ(bins[0][31], 0.0f);
    EXPECT_EQ(state->fifo[75].primed, 0);
}

TEST_F(VpTest, StreamListIsReportedPlayedOnlyAfterItsLastFramesAreMixed) {
    // A persistent stream whose one list holds one segment of 256 frames:
    // the first refill queues all of them, yet the list counts as played
    // only in the frame that mixes the last of them. Every frame comes out
    // one to one but the very last, which the resampler holds when its next
    // fetch finds no data (the end of any stream or underrun).
    const std::vector<int16_t> s = ramp_samples(256);
    stream_voice(75, s);
    link(0, {75});
    // Entries are 16 bytes, four to a voice, after a 32-byte start. For voice 75 that is 32 + 16 *
    // 300 + 15 = byte 4847.
    const uint8_t* played = phys(kNotifiers + 32 + 16 * (4 * 75) + 15);
    for (int f = 0; f < 8; f++) {
        frame();
        for (int k = 0; k < 32; k++) {
            const int i = f * 32 + k;
            ASSERT_EQ(bins[0][k], i < 255 ? s[i] / 32768.0f : 0.0f) << "frame " << f << " k " << k;
        }
        // After frame 6, 224 of the 256 frames are mixed and 32 are still queued, so neither the
        // notifier nor the status bits may have changed.
        if (f < 7) {
            ASSERT_EQ(*played, 0) << "frames of the list still queued after frame " << f;
            ASSERT_EQ(reg(APU_ISTS) & 0x60, 0u) << f;
        }
    }
    EXPECT_EQ(*played, 1);
    EXPECT_EQ(reg(APU_ISTS) & 0x60, 0x60u);
    EXPECT_EQ(state->irq_update_pending.load(), 1);
    EXPECT_EQ(state->ssl[75].in_use, 1);
}

// The 40-frame clip fills all 32 outputs of the first frame, so that frame is heard although the
// voice is no longer active once it returns. The frame after it is silent.
TEST_F(VpTest, VoiceSwitchingOffMidFrameAddsNothing) {
    samples(ramp_samples(40));
    voice(70, 40, kFmtPcm16);
    link(0, {70});
    frame();  // the whole clip is fetched: the voice ends in this frame
    EXPECT_FALSE(word(70, VD_STATE) & VS_ACTIVE);
    EXPECT_NE(bins[0][1], 0.0f);
    // Voice end completes the notifier and raises the interrupt status.
    EXPECT_EQ(phys(kNotifiers + 32 + 16 * (4 * 70) + 14)[0], 1);
    EXPECT_EQ(reg(APU_ISTS) & 0x60, 0x60u);
    EXPECT_EQ(state->irq_update_pending.load(), 1);
    frame();
    for (float x : bins[0]) EXPECT_EQ(x, 0.0f);
}

TEST_F(VpTest, VoiceRunningOutWithinTheFrameAddsNothingAtAll) {
    // 40 frames at twice the rate end after 20 outputs: the voice is off by
    // then, so not even the frames produced before are mixed.
    samples(ramp_samples(40));
    voice(70, 40, kFmtPcm16);
    pitch(70, 4096);
    link(0, {70});
    frame();
    for (float x : bins[0]) ASSERT_EQ(x, 0.0f);
    EXPECT_FALSE(word(70, VD_STATE) & VS_ACTIVE);
}

// --- volumes and routing ------------------------------------------------------------

TEST_F(VpTest, VolumeSilenceAndAttenuation) {
    std::vector<int16_t> s(64, 16384);
    samples(s);
    voice(70, 64);
    volumes(70, {kSilent, 1280, kSilent, kSilent, kSilent, kSilent, 2560, kSilent});
    link(0, {70});
    frame();
    // The quotient is taken in float, the power in double and the result cut back to float.
    // EXPECT_EQ compares exact values, so another order of rounding could fail in the last bit.
    float tenth = static_cast<float>(std::pow(10.0, static_cast<double>(1280.0f / -1280.0f)));
    float hundredth = static_cast<float>(std::pow(10.0, static_cast<double>(2560.0f / -1280.0f)));
    EXPECT_EQ(bins[0][5], 0.0f);
    EXPECT_EQ(bins[1][5], 0.5f * tenth);
    EXPECT_EQ(bins[6][5], 0.5f * hundredth);
}

TEST_F(VpTest, HeadroomDividesByPowersOfTwo) {
    std::vector<int16_t> s(64, 16384);
    samples(s);
    voice(70, 64);
    // Headroom is an exponent: 3 divides by 2^3, and 0.5 becomes 0.0625.
    state->submix_headroom[0] = 3;
    link(0, {70});
    frame();
    EXPECT_EQ(bins[0][0], 0.5f / 8.0f);
}

// Voice 10 is in the range 0 to 63, so slot 0 goes to hrtf_bins[0] and not to bin 0 from its
// descriptor. HRTF headroom 1 halves 0.5, and the 3D gain halves it again to 0.125.
TEST_F(VpTest, LowVoicesUseHrtfBinsAndTheThreeDGain) {
    std::vector<int16_t> s(64, 16384);
    samples(s);
    voice(10, 64);
    state->hrtf_bins[0] = 20;
    state->hrtf_headroom = 1;
    xbox_apu_3d_gain = 0.5f;
    link(0, {10});
    frame();
    EXPECT_EQ(bins[0][0], 0.0f);
    EXPECT_EQ(bins[20][0], 0.5f / 2.0f * 0.5f);
}

// In stereo the even slots carry the left channel and the odd ones the right. Slots 0 and 2 add in
// bin 0 to 0.25 + 0.25 = 0.5, while slots 1 and 3 each give -0.5 in their own bins.
TEST_F(VpTest, MonoFeedsAllSlotsStereoSplitsEvenOdd) {
    std::vector<int16_t> st(128);
    for (int i = 0; i < 64; i++) {
        st[2 * i] = 8192;       // left 0.25
        st[2 * i + 1] = -16384;  // right -0.5
    }
    samples(st);
    voice(70, 64, kFmtPcm16 | kLoop | kStereo | 1u << 16);
    volumes(70, {0, 0, 0, 0, kSilent, kSilent, kSilent, kSilent});
    // Slots 0 and 2 share bin 0 and add.
    set_word(70, 0x00, 0 | 1 << 5 | 0 << 10 | 3 << 16 | 4 << 21 | 5 << 26);
    link(0, {70});
    frame();
    EXPECT_EQ(bins[0][3], 0.5f);
    EXPECT_EQ(bins[1][3], -0.5f);
    EXPECT_EQ(bins[3][3], -0.5f);

    samples(std::vector<int16_t>(64, 8192));
    voice(71, 64);
    volumes(71, {0, 0, 0, 0, 0, 0, 0, 0});
    // Writing the head register replaces voice 70 by 71 alone, since voice() gave 71 the end
    // marker as its successor.
    state->regs[voice_list_regs[0][0]] = 71;
    frame();
    for (int b = 0; b < 8; b++) EXPECT_EQ(bins[b][3], 0.25f) << b;
}

// --- ramp -------------------------------------------------------------------------

TEST_F(VpTest, GainChangeRampsAcrossConsecutiveFrames) {
    std::vector<int16_t> s(64, 16384);
    samples(s);
    voice(70, 64);
    link(0, {70});
    frame();
    EXPECT_EQ(bins[0][0], 0.5f);
    volumes(70, {1280, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent});
    frame();
    float g = static_cast<float>(std::pow(10.0, -1.0));
    // One thirty-second of the way from 1.0 to 0.1. Output k has gain 1 + d * (k + 1), so the
    // first output has already moved one step. The last is compared with g itself, as 1 + d * 32
    // might round differently.
    float d = (g - 1.0f) * 0.03125f;
    EXPECT_EQ(bins[0][0], 0.5f * (1.0f + d * 1.0f));
    EXPECT_EQ(bins[0][31], 0.5f * g);
    EXPECT_EQ(bins[0][30], 0.5f * (1.0f + d * 31.0f));
}

TEST_F(VpTest, GainJumpsAfterASkippedFrameOrBinChange) {
    std::vector<int16_t> s(64, 16384);
    samples(s);
    voice(70, 64);
    link(0, {70});
    frame();
    state->frame_counter++;  // a frame in which the voice was not mixed
    volumes(70, {1280, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent});
    frame();
    float g = static_cast<float>(std::pow(10.0, -1.0));
    EXPECT_EQ(bins[0][0], 0.5f * g);
    // A bin change also jumps.
    volumes(70, {0, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent});
    // This frame directly follows the last one, so the new bin alone prevents a ramp. A ramp from
    // 0.1 would start at about 0.064 instead of 0.5.
    set_word(70, 0x00, 9 | 1 << 5 | 2 << 10 | 3 << 16 | 4 << 21 | 5 << 26);
    frame();
    EXPECT_EQ(bins[9][0], 0.5f);
}

TEST_F(VpTest, NoRampSwitchAlwaysJumps) {
    // The two frames follow each other directly and keep the same bin, which would ramp with the
    // switch off.
    apu_test::set_setting("VAVODO_APU_NORAMP", "1");
    std::vector<int16_t> s(64, 16384);
    samples(s);
    voice(70, 64);
    link(0, {70});
    frame();
    volumes(70, {1280, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent});
    frame();
    EXPECT_EQ(bins[0][0], 0.5f * static_cast<float>(std::pow(10.0, -1.0)));
}

TEST_F(VpTest, EnvelopeScalesTheGain) {
    std::vector<int16_t> s(64, 16384);
    samples(s);
    voice(70, 64);
    set_word(70, VD_STATE, VS_ACTIVE | VS_NEW | 5u << 28);  // sustain
    // No earlier frame exists to ramp from, so the first output already carries the full factor:
    // 0.5 * 0.2 = 0.1.
    set_word(70, VD_ENVA, 51u << 24);                        // level 51/255 = 0.2
    link(0, {70});
    frame();
    EXPECT_EQ(bins[0][0], 0.5f * (51.0f / 255.0f));
}

// --- filter and multipass -------------------------------------------------------------

// The filter's recurrence, computed here on its own.
std::vector<float> svf_reference(const std::vector<float>& x, uint32_t w) {
    float F = std::clamp(std::exp2(static_cast<float>(static_cast<int16_t>(w & 0xFFFF)) / 4096.0f), 0.003906f, 1.0f);
    float Q = std::clamp(static_cast<float>(w >> 16) / 32768.0f, 0.079407f, 1.0f);
    float sc = std::sqrt(Q * 0.5f + 0.01f);
    float b = 0, l = 0;
    std::vector<float> y;
    for (float in : x) {
        float bp = b - 0.001f * b * b * b;
        float h = (in * sc - l) - Q * bp;
        b = F * h + bp;
        // Uses the band value just updated, so an impulse is heard in the same output: 0.5 in
        // gives about 0.127 out. Only the returned value is clamped; `l` carries on unclamped.
        l = F * b + l;
        y.push_back(std::clamp(l, -1.0f, 1.0f));
    }
    return y;
}

struct filter_case {
    uint32_t v;
    uint32_t mode;
    bool stereo;
    bool filtered;
};

class VpFilterTest : public VpTest, public ::testing::WithParamInterface<filter_case> {};

TEST_P(VpFilterTest, ImpulseResponseFollowsTheModeRules) {
    const filter_case& c = GetParam();
    std::vector<int16_t> s(c.stereo ? 128 : 64, 0);
    s[0] = 16384;
    if (c.stereo) s[1] = 16384;
    samples(s);
    voice(c.v, 64, kFmtPcm16 | kLoop | (c.stereo ? kStereo | 1u << 16 : 0));
    volumes(c.v, {0, 0, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent});
    set_word(c.v, VD_PREL, c.mode << 16);
    // The casts to uint16_t keep the sign bits of the negative exponents out of the upper half,
    // where they would overwrite the damping.
    uint32_t wa = 0x4000u << 16 | static_cast<uint16_t>(-2048), wb = 0x6000u << 16 | static_cast<uint16_t>(-4096);
    set_word(c.v, 0x74, wa);
    set_word(c.v, 0x78, wb);
    // Low voices are routed through this table; mapping 0 to 3 onto themselves lets the checks
    // read bins 0 and 1 for both ranges of voices.
    if (c.v <= 63) {
        for (int i = 0; i < 4; i++) state->hrtf_bins[i] = static_cast<uint8_t>(i);
    }
    link(0, {c.v});
    frame();
    std::vector<float> x(32, 0.0f);
    x[0] = 0.5f;
    std::vector<float> left = c.filtered ? svf_reference(x, wa) : x;
    // A stereo voice filters its right channel with the second word. A mono voice has a single
    // signal, filtered with the first word for both slots.
    std::vector<float> right = c.filtered ? svf_reference(x, c.stereo ? wb : wa) : x;
    for (int k = 0; k < 32; k++) {
        ASSERT_EQ(bins[0][k], left[k]) << k;
        ASSERT_EQ(bins[1][k], c.stereo ? right[k] : left[k]) << k;
    }
}

// Mode 1 filters in every combination listed. Mode 3 filters only the mono voice above 63, not the
// stereo one and not voice 10, and modes 0 and 2 leave the impulse as it is.
INSTANTIATE_TEST_SUITE_P(Modes, VpFilterTest,
                         ::testing::Values(filter_case{10, 1, false, true}, filter_case{10, 3, false, false},
                                           filter_case{10, 1, true, true}, filter_case{70, 1, true, true},
                                           filter_case{70, 3, true, false}, filter_case{70, 1, false, true},
                                           filter_case{70, 3, false, true}, filter_case{70, 2, false, false},
                                           filter_case{70, 0, false, false}));

// Voice 70 on list 0 fills bin 12 and voice 200 on list 2 reads it back as its source, chosen by
// the five bits from bit 16. This works within one frame only because list 0 is walked before list
// 2.
TEST_F(VpTest, MultipassReadsTheBinFilledInTheSameFrame) {
    std::vector<int16_t> s(64, 16384);
    samples(s);
    voice(70, 64);
    set_word(70, 0x00, 12 | 1 << 5 | 2 << 10 | 3 << 16 | 4 << 21 | 5 << 26);  // slot 0 into bin 12
    link(0, {70});
    voice(200, 64, kMultipass | 12u << 16 | 1u << 26);
    set_word(200, 0x00, 13 | 1 << 5 | 2 << 10 | 3 << 16 | 4 << 21 | 5 << 26);
    link(2, {200});
    frame();
    EXPECT_EQ(bins[13][4], 0.5f);
    EXPECT_EQ(bins[12][4], 0.0f);  // bit 26 cleared the source bin

    // Bit 26 is gone, so the source bin keeps its sound as well as feeding bin 13.
    set_word(200, VD_FMT, kMultipass | 12u << 16 | 6 | 7 << 5);
    frame();
    EXPECT_EQ(bins[13][4], 0.5f);
    EXPECT_EQ(bins[12][4], 0.5f);
}

}  // namespace
