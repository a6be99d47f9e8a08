// The host mixer: 64 voices of 16-bit clips mixed into the output period.
#include <gtest/gtest.h>

#include <vector>

#include "audio/apu.h"

namespace VAVODO_TEST_FILE {

// The mixer's voices and the mute flag are global, so they are reset before and after each test.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        apu_mixer_reset_for_tests();
        g_audio_muted = 0;
    }
    void TearDown() override {
        apu_mixer_reset_for_tests();
        g_audio_muted = 0;
    }
    // Allocates a voice and loads `clip` into it.
    int load(const std::vector<int16_t>& clip, uint32_t channels, uint32_t rate, float volume = 1.0f) {
        int i = apu_mixer_alloc_voice();
        EXPECT_GE(i, 0);
        apu_mixer_voice* v = apu_mixer_get_voice(static_cast<uint32_t>(i));
        // The voice keeps a pointer into the caller's vector, so the clip has to live and stay
        // unresized for as long as the voice is rendered.
        v->samples = clip.data();
        // The size is in bytes, two for each sample.
        v->size = static_cast<uint32_t>(clip.size() * 2);
        v->channels = channels;
        v->rate = rate;
        v->volume = volume;
        // Comes last, because the position is checked against the size and the channel count set
        // above.
        EXPECT_TRUE(apu_mixer_set_position(static_cast<uint32_t>(i), 0));
        return i;
    }
    std::vector<int16_t> render(int frames) {
        // Starts from silence, so that the result holds just what the mixer adds; two samples for
        // each frame.
        std::vector<int16_t> out(2 * frames, 0);
        mixer_render(out.data(), frames);
        return out;
    }
};

// `step` is how far a voice moves for each output frame, in 1/65536 of a clip frame; 65536 means
// one frame.
struct step_case {
    uint32_t rate;
    uint64_t step;
};

class MixerStepTest : public MixerTest, public ::testing::WithParamInterface<step_case> {};

TEST_P(MixerStepTest, PositionAdvancesByRateOver48k) {
    // Long enough for the fastest case: at 192 kHz, 256 output frames use 1024 clip frames.
    std::vector<int16_t> clip(2 * 100000, 1);
    int i = load(clip, 2, GetParam().rate);
    apu_mixer_play(i, 0);
    render(1);
    EXPECT_EQ(g_mixer_voices[i].position, GetParam().step);
    render(255);
    // The step is rounded down once and then added each frame: 44100 * 65536 / 48000 = 60211.2
    // counts as 60211, and the lost fraction is not made up later.
    EXPECT_EQ(g_mixer_voices[i].position, 256 * GetParam().step);
}

// 96 kHz and 192 kHz overflow a 32-bit rate x 65536.
INSTANTIATE_TEST_SUITE_P(Rates, MixerStepTest,
                         ::testing::Values(step_case{44100, 60211}, step_case{48000, 65536},
                                           step_case{22050, 30105}, step_case{96000, 131072},
                                           step_case{192000, 262144}));

TEST_F(MixerTest, HighRateKeepsPitch) {
    std::vector<int16_t> clip(2 * 1024);
    // Each frame holds its own number, so the output tells which frame was read. At 96 kHz every
    // second one is used: 0, 2, 4 and so on.
    for (int f = 0; f < 1024; f++) clip[2 * f] = clip[2 * f + 1] = static_cast<int16_t>(f);
    int i = load(clip, 2, 96000);
    apu_mixer_play(i, 0);
    auto out = render(8);
    for (int j = 0; j < 8; j++) EXPECT_EQ(out[2 * j], 2 * j) << j;
}

TEST_F(MixerTest, NonLoopingClipEndsMidPeriod) {
    std::vector<int16_t> clip(2 * 100, 1000);
    int i = load(clip, 2, 48000);
    apu_mixer_play(i, 0);
    EXPECT_EQ(g_mixer_active_count.load(), 1);
    auto out = render(256);
    EXPECT_EQ(out[2 * 99], 1000);
    for (int j = 100; j < 256; j++) ASSERT_EQ(out[2 * j], 0) << j;
    // Reaching the end stops the voice within the same render, takes it out of the active count
    // and rewinds it to 0.
    EXPECT_EQ(g_mixer_active_count.load(), 0);
    EXPECT_EQ(g_mixer_voices[i].playing, 0);
    EXPECT_EQ(g_mixer_voices[i].position, 0u);
}

TEST_F(MixerTest, ClipEndingExactlyAtThePeriodEndStops) {
    std::vector<int16_t> clip(2 * 256, 5);
    int i = load(clip, 2, 48000);
    apu_mixer_play(i, 0);
    // The end must be noticed in this render, not at the start of the next, or the voice would
    // count as active with nothing left to play.
    render(256);
    EXPECT_EQ(g_mixer_voices[i].playing, 0);
    EXPECT_EQ(g_mixer_voices[i].position, 0u);
    EXPECT_EQ(g_mixer_active_count.load(), 0);
}

TEST_F(MixerTest, LoopingClipWrapsAndEndsAtFrame56) {
    std::vector<int16_t> clip(2 * 100);
    for (int f = 0; f < 100; f++) clip[2 * f] = clip[2 * f + 1] = static_cast<int16_t>(f + 1);
    int i = load(clip, 2, 48000);
    apu_mixer_play(i, 1);
    auto out = render(256);
    EXPECT_EQ(out[2 * 100], 1);
    // 256 frames are two rounds of 100 and 56 more, so the last output frame is clip frame 55,
    // which holds 56, and the position is then 56.
    EXPECT_EQ(out[2 * 255], 56);
    EXPECT_EQ(g_mixer_voices[i].position >> 16, 56u);
    EXPECT_EQ(g_mixer_voices[i].playing, 1);
}

TEST_F(MixerTest, MonoFeedsBothChannelsWithVolumeTruncated) {
    std::vector<int16_t> clip(64, 1001);
    int i = load(clip, 1, 48000, 0.5f);
    apu_mixer_play(i, 0);
    auto out = render(4);
    // 1001 * 0.5 = 500.5, cut to 500 and not rounded up.
    EXPECT_EQ(out[0], 500);
    EXPECT_EQ(out[1], 500);
}

TEST_F(MixerTest, LoudVoicesSaturate) {
    std::vector<int16_t> up(2 * 64, 30000), down(2 * 64, -30000);
    int a = load(up, 2, 48000), b = load(up, 2, 48000);
    apu_mixer_play(a, 0);
    apu_mixer_play(b, 0);
    auto out = render(4);
    // 30000 + 30000 = 60000 goes past the 16-bit range and must stop at its edge, not wrap round
    // to a negative value.
    EXPECT_EQ(out[0], 32767);
    // Needed because only 4 of the 64 frames have been played: the loud positive voices would
    // still sound and cancel out the negative ones.
    apu_mixer_reset_for_tests();
    a = load(down, 2, 48000);
    b = load(down, 2, 48000);
    apu_mixer_play(a, 0);
    apu_mixer_play(b, 0);
    out = render(4);
    EXPECT_EQ(out[0], -32768);
}

TEST_F(MixerTest, PlayWhileMutedIsDropped) {
    std::vector<int16_t> clip(2 * 64, 100);
    int i = load(clip, 2, 48000);
    g_audio_muted = 1;
    apu_mixer_play(i, 0);
    // Taking the mute off again must not start the voice later: the request was dropped, not put
    // off.
    g_audio_muted = 0;
    EXPECT_EQ(g_mixer_voices[i].playing, 0);
    EXPECT_EQ(g_mixer_active_count.load(), 0);
    EXPECT_EQ(render(4)[0], 0);
}

TEST_F(MixerTest, SetPositionRoundsDownAndRejectsOutOfRange) {
    std::vector<int16_t> clip(2 * 64, 0);
    int i = load(clip, 2, 48000);
    EXPECT_TRUE(apu_mixer_set_position(i, 9));  // stereo frame = 4 bytes
    // 9 / 4 = 2 whole frames, and the position keeps the frame number above 16 bits of fraction.
    EXPECT_EQ(g_mixer_voices[i].position, 2u << 16);
    // The clip is 64 * 4 = 256 bytes, so 256 is the first position past its end.
    EXPECT_FALSE(apu_mixer_set_position(i, 256));
    g_mixer_voices[i].channels = 3;
    // Even position 0 is refused when the channel count is not one the mixer can play.
    EXPECT_FALSE(apu_mixer_set_position(i, 0));
}

TEST_F(MixerTest, SixtyFourVoicesThenNone) {
    static std::vector<int16_t> clip(4, 0);
    for (int n = 0; n < 64; n++) {
        int i = apu_mixer_alloc_voice();
        ASSERT_EQ(i, n);
        // The clip is set before the next allocation, as load() does, so that the slot counts as
        // taken.
        g_mixer_voices[i].samples = clip.data();
    }
    EXPECT_EQ(apu_mixer_alloc_voice(), -1);
    EXPECT_EQ(apu_mixer_get_voice(64), nullptr);
}

// Every way a voice starts and stops leaves the active count where the
// frame thread can sleep again: p play, s stop, e render past the clip's end.
TEST_F(MixerTest, ActiveCountReturnsToZeroWhateverTheOrder) {
    // The count is of voices, not of calls: a second p on a playing voice adds nothing, and an s
    // after the clip has ended or after another s takes nothing away.
    const struct {
        const char* steps;
        int32_t active;  // after the steps
    } rows[] = {
        {"p", 1}, {"pp", 1}, {"pps", 0}, {"ps", 0}, {"pss", 0}, {"s", 0},
        {"ppe", 0}, {"pep", 1}, {"pes", 0}, {"psp", 1},
    };
    // 100 frames, so the 256 frames rendered by one e are sure to reach the end.
    std::vector<int16_t> clip(2 * 100, 3);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.steps);
        apu_mixer_reset_for_tests();
        int i = load(clip, 2, 48000);
        for (const char* c = row.steps; *c; c++) {
            if (*c == 'p') apu_mixer_play(i, 0);
            if (*c == 's') apu_mixer_stop(i);
            if (*c == 'e') render(256);
        }
        EXPECT_EQ(g_mixer_active_count.load(), row.active);
        apu_mixer_play(APU_MIXER_VOICES, 0);  // out of range: nothing
        apu_mixer_stop(APU_MIXER_VOICES);
        EXPECT_EQ(g_mixer_active_count.load(), row.active);
    }
}

TEST_F(MixerTest, StopKeepsPositionAndClip) {
    std::vector<int16_t> clip(2 * 1000, 7);
    int i = load(clip, 2, 48000);
    apu_mixer_play(i, 0);
    render(10);
    apu_mixer_stop(i);
    EXPECT_EQ(g_mixer_active_count.load(), 0);
    // Ten frames at 48 kHz move the voice exactly ten clip frames, and stopping does not rewind it
    // as reaching the end does.
    EXPECT_EQ(g_mixer_voices[i].position, 10u << 16);
    EXPECT_EQ(render(4)[0], 0);
    apu_mixer_play(i, 0);  // resumes where it stopped
    render(1);
    EXPECT_EQ(g_mixer_voices[i].position, 11u << 16);
    // A stopped voice still owns its slot, so a new allocation must not hand it out.
    EXPECT_NE(apu_mixer_alloc_voice(), i);
}

}  // namespace
