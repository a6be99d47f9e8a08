// The host's own sound devices: the queue device (XAudio2 on Windows, the
// real-time null output on Linux), the WAV output and the four-buffer device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/apu.h"
#include "platform/audio_out.h"
#include "platform/audio_sinks.h"
#include "runtime/env.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

// Does nothing: the devices want a callback when they are opened, and these tests do not look at
// what it reports.
void critical(uint32_t) {}

// Waits (without a time bound of its own: ctest's timeout guards it) until
// `done` holds.
template <class F>
void until(F done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Plays four periods on the host's real device, so apart from the open and submit results the
// checks allow for playback going on at the same time.
TEST(HostOutput, QueueDeviceOpensAndAcceptsSubmissions) {
    plat_audio_device* d = plat_audio_queue_device();
    const char* lib = d->library();
    ASSERT_NE(lib, nullptr);
    printf("queue device library: %s\n", lib);
    plat_audio_open_result r = d->open(critical);
    // A host without any playback device (Wine on a machine with no sound
    // card: give ALSA a null default device) fails cleanly at the mastering voice.
    if (r.stage == PLAT_AUDIO_STAGE_MASTER) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no playback device: 0x" << std::hex << r.code;
    // Failing at the mastering voice was skipped above; failing at another stage is a real error.
    ASSERT_EQ(r.stage, PLAT_AUDIO_OPENED) << std::hex << r.code;
    // Static, so the samples stay valid for as long as the device may read them, whether or not it
    // copies them.
    static int16_t period[4][256][2];
    for (int b = 0; b < 4; b++)
        for (int i = 0; i < 256; i++) period[b][i][0] = period[b][i][1] = static_cast<int16_t>(i * 10);
    for (int b = 0; b < 4; b++) EXPECT_EQ(d->submit(&period[b][0][0], 256), 0u);
    EXPECT_GE(d->queued(), 0);
    // A range, not exactly 4: the device may have finished some periods already, as each lasts
    // only 5.33 ms.
    EXPECT_LE(d->queued(), 4);
    until([&] { return d->queued() == 0; });
    d->close();
    // A closed device answers -1, which tells it apart from an open one with an empty queue, which
    // answers 0.
    EXPECT_EQ(d->queued(), -1);
}

TEST(HostOutput, OutputChoosesTheHostQueueDevice) {
    MCPXAPUState* s = apu_state_create(nullptr);
    apu_output_reset_for_tests();
    testing::internal::CaptureStderr();
    mcpx_apu_monitor_init(s);
    std::string log = testing::internal::GetCapturedStderr();
    if (log.find("CreateMasteringVoice failed") != std::string::npos) {
        // The skip below leaves the test at once, so the output and the state are cleaned up here
        // first, in the same order as at the end.
        apu_output_reset_for_tests();
        apu_state_destroy(s);
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no playback device";
    }
    EXPECT_NE(log.find("[APU] Using the XAudio2 / SDL audio backend\n"), std::string::npos) << log;
    EXPECT_EQ(xa2_is_active(), 1);
    for (int i = 0; i < 3; i++) {
        // Frame 7 is the last of the eight frames in a period, so each call reaches the point
        // where a full period is ready. It is set anew each round to stay there.
        s->frame_counter = 7;
        mcpx_apu_monitor_frame(s);
    }
    // How many are left depends on timing; what matters is that the answer is not the -1 of a
    // closed device.
    EXPECT_GE(xa2_queued_periods(), 0);
    apu_output_reset_for_tests();
    apu_state_destroy(s);
}

TEST(HostOutput, RealTimeQueueDrainsOneBufferAtATime) {
    plat_rt_queue_device d("rt-test");
    ASSERT_EQ(d.open(critical).stage, PLAT_AUDIO_OPENED);
    static int16_t frames[4800][2];
    EXPECT_EQ(d.submit(&frames[0][0], 4800), 0u);  // 100 ms
    EXPECT_EQ(d.submit(&frames[0][0], 256), 0u);
    // The first buffer lasts 100 ms, so both are still queued here as long as this thread gets
    // back within that time.
    EXPECT_EQ(d.queued(), 2);
    // On a busy machine both may be gone by the time this thread looks again.
    until([&] { return d.consumed() >= 1; });
    // One buffer is done, so at most the short one of 256 frames (5.33 ms) can remain.
    EXPECT_LE(d.queued(), 1);
    until([&] { return d.queued() == 0; });
    d.close();
    // A submission after close is refused with an error, not queued.
    EXPECT_EQ(d.submit(&frames[0][0], 256), PLAT_AUDIO_E_FAIL);
}

TEST(HostOutput, WavOutputWritesAPlayableFile) {
    std::string path = ::testing::TempDir() + "apu_host_output_test.wav";
    {
        plat_rt_queue_device d("wav", path.c_str());
        ASSERT_EQ(d.open(critical).stage, PLAT_AUDIO_OPENED);
        int16_t frames[256][2];
        for (int i = 0; i < 256; i++) {
            // Left counts up and right counts down, so swapped channels would show in the sample
            // read back below.
            frames[i][0] = static_cast<int16_t>(i);
            frames[i][1] = static_cast<int16_t>(-i);
        }
        d.submit(&frames[0][0], 256);
        d.submit(&frames[0][0], 256);
        // The file is read only after the close and the end of this scope, when the sizes in its
        // header have to be final.
        d.close();
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
    // 44 bytes of header, then two periods of 256 frames at 4 bytes each: 2 * 1024 = 2048.
    ASSERT_EQ(b.size(), 44u + 2048u);
    EXPECT_EQ(std::string(b.data(), 4), "RIFF");
    EXPECT_EQ(std::string(b.data() + 8, 8), "WAVEfmt ");
    uint32_t rate, data;
    // In a plain 44-byte WAV header the sample rate is at byte 24 and the length of the data at
    // byte 40.
    memcpy(&rate, &b[24], 4);
    memcpy(&data, &b[40], 4);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(data, 2048u);
    int16_t s;
    // Skips the header and five whole frames, then the left sample of frame 5, to land on its
    // right sample, which was written as -5.
    memcpy(&s, &b[44 + 4 * 5 + 2], 2);
    EXPECT_EQ(s, -5);
    std::remove(path.c_str());
}

TEST(HostOutput, WavOutputThatCannotBeCreatedFailsToOpen) {
    // The folder does not exist, so the file cannot be created. The open must report this itself,
    // before a submission is made.
    plat_rt_queue_device d("wav", "/nonexistent-folder/x/y.wav");
    EXPECT_NE(d.open(critical).stage, PLAT_AUDIO_OPENED);
}

TEST(HostOutput, RealTimeWaveBuffersComeBackAndAreNotRewrittenWhileOwned) {
    plat_rt_wave_device w;
    ASSERT_EQ(w.open(), 0u);
    static int16_t frames[PLAT_WAVE_FRAMES][2];
    EXPECT_EQ(w.write(0, &frames[0][0]), 0u);
    EXPECT_TRUE(w.busy(0));
    // Has to run while buffer 0 is still playing: a write to a buffer the device owns is refused,
    // and the same write works once busy() turns false.
    EXPECT_NE(w.write(0, &frames[0][0]), 0u);
    until([&] { return !w.busy(0); });
    EXPECT_EQ(w.write(0, &frames[0][0]), 0u);
}

TEST(HostOutput, RealTimeWaveOpenCanFail) {
    // The constructor's argument is the code that open() is made to return.
    plat_rt_wave_device w(2);
    EXPECT_EQ(w.open(), 2u);
}

TEST(HostOutput, HostWaveDeviceOpens) {
    plat_wave_device* w = plat_audio_wave_device();
    uint32_t r = w->open();
    printf("wave device open: %u\n", r);
    if (r != 0) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no wave device on this host";
    static int16_t frames[PLAT_WAVE_FRAMES][2];
    EXPECT_EQ(w->write(0, &frames[0][0]), 0u);
    // Waits for the buffer to come back, so that the test does not end in the middle of playback.
    until([&] { return !w->busy(0); });
}

}  // namespace
