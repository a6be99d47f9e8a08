// The output: choice of device, the restart rules of the queue device, the
// waveOut buffers, muting and the post-mix hook, on scripted devices.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "apu_clock_fixture.h"
#include "apu_settings.h"
#include "platform/audio_sinks.h"
#include "runtime/env.h"

using apu_test::FakeClock;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace VAVODO_TEST_FILE {

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search resumes one character past each hit, so overlapping matches count too: "aa" in
    // "aaa" gives 2.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// Runs the output code against two scripted devices and a fake clock, so failures, full queues and
// elapsed time are set by the test. mcpx_apu_monitor_init is left to each test, which can script
// the devices and settings before the output opens.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeClock::install();
        apu_output_reset_for_tests();
        apu_mixer_reset_for_tests();
        apu_output_use_for_tests(&device, &wave);
        state = apu_state_create(nullptr);
        g_audio_muted = 0;
        xbox_apu_post_mix = nullptr;
    }
    // The output is reset while the scripted devices are still attached, and only then are the
    // pointers dropped, because the devices are members that end with the fixture. The settings
    // come back later still, when `saved` is destroyed.
    void TearDown() override {
        apu_output_reset_for_tests();
        apu_output_use_for_tests(nullptr, nullptr);
        apu_mixer_reset_for_tests();
        apu_state_destroy(state);
        FakeClock::remove();
        g_audio_muted = 0;
        xbox_apu_post_mix = nullptr;
    }
    // One completed period through the output.
    void period() {
        // Frame 7 is the last of the eight that make up a period, so a single call completes one.
        state->frame_counter = 7;
        // The call is made with the state lock held once; the waveOut wait has to give it up while
        // it sleeps.
        std::lock_guard<std::recursive_mutex> hold(state->lock);
        mcpx_apu_monitor_frame(state);
    }
    void fill_period(int16_t value) {
        for (auto& f : state->period) f[0] = f[1] = value;
    }

    plat_fault_audio_device device;
    plat_fault_wave_device wave;
    apu_test::SavedSettings saved{"VAVODO_AUDIO_OUT"};
    MCPXAPUState* state = nullptr;
};

TEST_F(OutputTest, QueueDeviceIsChosenFirst) {
    CaptureStderr();
    mcpx_apu_monitor_init(state);
    std::string log = GetCapturedStderr();
    EXPECT_TRUE(has(log, "[XA2] using fault.dll\n"));
    EXPECT_TRUE(has(log, "[XA2] XAudio2 initialized (48000 Hz stereo 16-bit, 16 x 1024-sample buffers)\n"));
    EXPECT_TRUE(has(log, "[APU] Using the XAudio2 / SDL audio backend\n"));
    EXPECT_EQ(xa2_is_active(), 1);
    fill_period(1234);
    period();
    ASSERT_EQ(device.accepted, 1);
    // One period is 256 stereo frames, which makes 512 samples.
    EXPECT_EQ(device.last.size(), 512u);
    EXPECT_EQ(device.last[0], 1234);
    EXPECT_EQ(state->period[0][0], 0);  // cleared after submission
    EXPECT_EQ(g_apu_periods.load(), 1u);
}

TEST_F(OutputTest, MissingLibraryFallsBackToWaveOut) {
    device.lib = nullptr;
    CaptureStderr();
    mcpx_apu_monitor_init(state);
    std::string log = GetCapturedStderr();
    EXPECT_TRUE(has(log, "[XA2] XAudio2Create failed: 0x80004001\n"));
    EXPECT_TRUE(has(log, "[APU] XAudio2 unavailable, falling back to waveOut\n"));
    EXPECT_TRUE(has(log, "[APU] waveOut audio output initialized (48kHz stereo 16-bit, 4 buffers)\n"));
    EXPECT_EQ(xa2_is_active(), 0);
    wave.auto_done = true;
    period();
    EXPECT_EQ(wave.writes, 1);
}

// Pairs the open stage that is made to fail with the log line that must name it.
struct stage_case {
    int stage;
    const char* line;
};

class OutputStageTest : public OutputTest, public ::testing::WithParamInterface<stage_case> {};

TEST_P(OutputStageTest, EachOpenStageFailureIsNamed) {
    device.fail_stage = GetParam().stage;
    device.fail_code = 0x88890008;
    // With -1 each open fails until the field is set back to 0.
    device.fail_opens = -1;
    CaptureStderr();
    mcpx_apu_monitor_init(state);
    std::string log = GetCapturedStderr();
    EXPECT_TRUE(has(log, GetParam().line)) << log;
    EXPECT_TRUE(has(log, "[APU] XAudio2 unavailable, falling back to waveOut\n"));
    // The device never came up, so no shutdown may be reported for it.
    EXPECT_FALSE(has(log, "[XA2] Shut down"));
}

INSTANTIATE_TEST_SUITE_P(Stages, OutputStageTest,
                         ::testing::Values(stage_case{PLAT_AUDIO_STAGE_COM, "[XA2] CoInitializeEx failed: 0x88890008\n"},
                                           stage_case{PLAT_AUDIO_STAGE_CREATE, "[XA2] XAudio2Create failed: 0x88890008\n"},
                                           stage_case{PLAT_AUDIO_STAGE_MASTER,
                                                      "[XA2] CreateMasteringVoice failed: 0x88890008\n"},
                                           stage_case{PLAT_AUDIO_STAGE_SOURCE,
                                                      "[XA2] CreateSourceVoice failed: 0x88890008\n"},
                                           stage_case{PLAT_AUDIO_STAGE_START, "[XA2] Start failed: 0x88890008\n"}));

TEST_F(OutputTest, WaveOutOpenFailureLeavesSilence) {
    device.lib = nullptr;
    wave.open_error = 2;
    CaptureStderr();
    mcpx_apu_monitor_init(state);
    std::string log = GetCapturedStderr();
    EXPECT_TRUE(has(log, "[APU] waveOutOpen failed (error 2)\n"));
    period();
    EXPECT_EQ(wave.writes, 0);
    EXPECT_EQ(device.submits, 0);
    // The counter advances for a completed period even when no device takes it.
    EXPECT_EQ(g_apu_periods.load(), 1u);
}

TEST_F(OutputTest, CriticalErrorRestartsOnceAndTheNextPeriodIsSubmitted) {
    mcpx_apu_monitor_init(state);
    // The error is raised between periods and acted on by the next one, which reopens the device
    // before submitting. Neither period is lost: two opens, two accepted submissions.
    device.raise_critical(0x88890004);
    CaptureStderr();
    fill_period(77);
    period();
    period();
    std::string log = GetCapturedStderr();
    EXPECT_EQ(count(log, "[XA2] audio device error 0x88890004: restarting the sound output\n"), 1);
    EXPECT_TRUE(has(log, "[XA2] sound output restarted (1 so far)\n"));
    EXPECT_EQ(device.opens, 2);
    EXPECT_EQ(device.accepted, 2);
    // The first period carried 77 and was cleared after its submission, so the second one starts
    // with 0.
    EXPECT_EQ(device.last[0], 0);
}

TEST_F(OutputTest, CriticalErrorCodeZeroStillCounts) {
    mcpx_apu_monitor_init(state);
    // A code of 0 is logged as 1, so an error that arrives without a code is still reported.
    device.raise_critical(0);
    CaptureStderr();
    period();
    EXPECT_TRUE(has(GetCapturedStderr(), "[XA2] audio device error 0x00000001"));
}

TEST_F(OutputTest, TwoFailuresWithinTwoSecondsGiveOneRestart) {
    mcpx_apu_monitor_init(state);
    device.fail_submits = 2;
    CaptureStderr();
    period();
    FakeClock::advance_ms(1000);
    period();
    std::string log = GetCapturedStderr();
    // Both failures are logged, at 0 ms and 1000 ms, but the second falls within two seconds of
    // the first restart and rebuilds nothing. The two opens are the initial one and that single
    // restart.
    EXPECT_EQ(count(log, "[XA2] submit failed 0x80004005: restarting the sound output\n"), 2);
    EXPECT_EQ(g_xa2_rebuilds.load(), 1u);
    EXPECT_EQ(device.opens, 2);
}

TEST_F(OutputTest, QueueFullRestartsOnlyAfter750Ms) {
    mcpx_apu_monitor_init(state);
    // A depth of 16 equals the number of buffers, so the queue counts as full and the period is
    // not submitted. The first period that meets a full queue starts the time measurement.
    device.depth = 16;
    CaptureStderr();
    period();
    FakeClock::advance_ms(700);
    period();
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(device.accepted, 0);
    CaptureStderr();
    // 700 + 51 gives 751 ms since the queue was first seen full, just past the 750 ms limit.
    FakeClock::advance_ms(51);
    period();
    std::string log = GetCapturedStderr();
    EXPECT_TRUE(has(log, "[XA2] sound output stopped consuming (queue full for 751 ms): restarting it\n")) << log;
    EXPECT_EQ(g_xa2_rebuilds.load(), 1u);
}

TEST_F(OutputTest, QueueThatDrainsAgainForgetsTheFullTime) {
    mcpx_apu_monitor_init(state);
    device.depth = 16;
    period();
    FakeClock::advance_ms(700);
    // Seeing room at 700 ms has to clear the start time. The queue is full again at 800 ms, and a
    // start time kept from 0 ms would exceed 750 ms there and cause a restart.
    device.depth = 3;
    period();
    device.depth = 16;
    FakeClock::advance_ms(100);
    CaptureStderr();
    period();
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(OutputTest, FailedRestartPlaysNothingAndRetriesEveryTwoSeconds) {
    mcpx_apu_monitor_init(state);
    device.fail_submits = 1;
    device.fail_stage = PLAT_AUDIO_STAGE_MASTER;
    device.fail_opens = -1;
    CaptureStderr();
    period();  // submit fails, restart fails
    std::string log = GetCapturedStderr();
    EXPECT_TRUE(has(log, "[XA2] sound output could not be restarted; will try again\n"));
    EXPECT_EQ(xa2_is_active(), 0);
    // Taken after the failed restart, so the difference below counts only the later attempts.
    int opens = device.opens;
    for (int i = 0; i < 10; i++) {
        FakeClock::advance_ms(500);
        period();
    }
    EXPECT_EQ(device.opens - opens, 2);  // at 2 s and 4 s... of 5 s
    EXPECT_EQ(device.accepted, 0);
    device.fail_opens = 0;
    // The loop ended at 5 s with its last attempt at 4 s, so 7 s is past the next one due.
    FakeClock::advance_ms(2000);
    // This period brings the device back but is not itself submitted; the one after it is the
    // first to be accepted.
    period();
    EXPECT_EQ(xa2_is_active(), 1);
    period();
    EXPECT_EQ(device.accepted, 1);
}

TEST_F(OutputTest, OutputZeroUsesWaveOutWithTheMixerOnly) {
    apu_test::set_setting("VAVODO_AUDIO_OUT", "0");
    CaptureStderr();
    mcpx_apu_monitor_init(state);
    std::string log = GetCapturedStderr();
    EXPECT_TRUE(has(log, "[XA2] audio output disabled (VAVODO_AUDIO_OUT=0)\n"));
    EXPECT_EQ(device.opens, 0);
    // 4096 stereo frames, twice what one waveOut period takes, so the clip cannot run out during
    // the test. The size field below is in bytes, hence two for each sample.
    std::vector<int16_t> clip(2 * 4096, 300);
    int v = apu_mixer_alloc_voice();
    g_mixer_voices[v].samples = clip.data();
    g_mixer_voices[v].size = static_cast<uint32_t>(clip.size() * 2);
    g_mixer_voices[v].rate = 48000;
    apu_mixer_play(v, 0);
    // The hook would write into the processor's period; waveOut never carries it.
    xbox_apu_post_mix = [](int16_t* f, int n) {
        for (int i = 0; i < 2 * n; i++) f[i] = 5555;
    };
    // The clip holds 300, the processor's period 9999 and the hook writes 5555, so the value found
    // in the buffer tells which source it came from.
    fill_period(9999);
    wave.auto_done = true;
    period();
    ASSERT_EQ(wave.writes, 1);
    for (size_t i = 0; i < wave.last.size(); i++) ASSERT_EQ(wave.last[i], 300) << i;
    // The position counts frames with 16 fractional bits. A 48000 Hz clip moves one whole frame
    // for each output frame, so a waveOut period of 2048 frames ends at 2048 << 16.
    EXPECT_EQ(g_mixer_voices[v].position, 2048u << 16);
}

TEST_F(OutputTest, WaveOutDropsAPeriodWhoseBufferIsStillPlaying) {
    device.lib = nullptr;
    mcpx_apu_monitor_init(state);
    wave.owned[0] = true;  // the device never hands buffer 0 back
    // The wait gives the state lock up: another thread can take it.
    static MCPXAPUState* s;
    // Static, because the sleep callback below captures nothing and can only reach static
    // variables.
    static std::atomic<int> free_while_sleeping;
    s = state;
    free_while_sleeping = 0;
    FakeClock::on_sleep = [] {
        // The lock is recursive, so try_lock on the sleeping thread would succeed even if the lock
        // were still held. Only another thread can show that it was given up.
        std::thread t([] {
            if (s->lock.try_lock()) {
                free_while_sleeping++;
                s->lock.unlock();
            }
        });
        // Joining here makes sure the helper has released the lock before the wait takes it back.
        t.join();
    };
    CaptureStderr();
    period();
    std::string log = GetCapturedStderr();
    // The wait gives up after 51 sleeps, and the lock was free during each of them.
    EXPECT_EQ(FakeClock::sleeps.load(), 51);
    EXPECT_EQ(free_while_sleeping.load(), 51);
    EXPECT_EQ(wave.writes, 0);
    EXPECT_EQ(g_waveout_dropped.load(), 1u);
    EXPECT_TRUE(has(log, "[APU] waveOut buffer 0 still playing: period dropped (1 so far)\n")) << log;
    // The next period moves on only when the buffer comes back.
    wave.owned[0] = false;
    FakeClock::on_sleep = nullptr;
    period();
    EXPECT_EQ(wave.writes, 1);
}

TEST_F(OutputTest, WaveOutWaitsForABufferThatComesBack) {
    device.lib = nullptr;
    mcpx_apu_monitor_init(state);
    wave.owned[0] = true;
    static plat_fault_wave_device* w;
    w = &wave;
    FakeClock::on_sleep = [] {
        // Hands buffer 0 back during the third sleep; the wait must notice it then instead of
        // running on to its limit of 51.
        if (FakeClock::sleeps.load() == 3) w->owned[0] = false;
    };
    period();
    EXPECT_EQ(FakeClock::sleeps.load(), 3);
    EXPECT_EQ(wave.writes, 1);
    EXPECT_EQ(g_waveout_dropped.load(), 0u);
}

TEST_F(OutputTest, MutedSubmitsSilenceAndHoldsMixerPositions) {
    mcpx_apu_monitor_init(state);
    std::vector<int16_t> clip(2 * 4096, 300);
    int v = apu_mixer_alloc_voice();
    g_mixer_voices[v].samples = clip.data();
    g_mixer_voices[v].size = static_cast<uint32_t>(clip.size() * 2);
    g_mixer_voices[v].rate = 48000;
    apu_mixer_play(v, 0);
    static int hook_calls;
    hook_calls = 0;
    // Counts only calls that pass a full period of 256 frames, so a call with another length would
    // also fail the check below.
    xbox_apu_post_mix = [](int16_t*, int n) { hook_calls += n == 256; };
    g_audio_muted = 1;
    fill_period(1000);
    period();
    ASSERT_EQ(device.accepted, 1);
    for (int16_t x : device.last) ASSERT_EQ(x, 0);
    // The position stays put while muted, so the clip later resumes where it was instead of having
    // run on silently.
    EXPECT_EQ(g_mixer_voices[v].position, 0u);
    EXPECT_EQ(hook_calls, 0);
    g_audio_muted = 0;
    fill_period(1000);
    period();
    // The period's 1000 and the clip's 300 are added, which gives 1300.
    EXPECT_EQ(device.last[0], 1300);
    EXPECT_EQ(hook_calls, 1);
    // Only the unmuted period moved the clip, by 256 frames with 16 fractional bits.
    EXPECT_EQ(g_mixer_voices[v].position, 256u << 16);
}

TEST_F(OutputTest, OnlyTheEighthFrameCompletesAPeriod) {
    mcpx_apu_monitor_init(state);
    // Frames 0 to 6 leave the period open: nothing is counted and nothing is submitted.
    for (uint32_t f = 0; f < 7; f++) {
        state->frame_counter = f;
        mcpx_apu_monitor_frame(state);
    }
    EXPECT_EQ(g_apu_periods.load(), 0u);
    EXPECT_EQ(device.submits, 0);
}

TEST_F(OutputTest, QueuedPeriodsAnswerMinusOneWhenDown) {
    // -1 tells a device that is down from one whose queue is empty, both before the first open and
    // after a shutdown.
    EXPECT_EQ(xa2_queued_periods(), -1);
    mcpx_apu_monitor_init(state);
    device.depth = 4;
    EXPECT_EQ(xa2_queued_periods(), 4);
    xa2_shutdown();
    EXPECT_EQ(xa2_queued_periods(), -1);
    EXPECT_EQ(xa2_submit_samples(&state->period[0][0], 256), 0);
}

}  // namespace
