// The frame thread's passes with a fake clock and a scripted output device:
// pacing, cushion, stall resync, start conditions, the DSP mixdown and the
// interrupt update; and the real thread's start, idle and wake-up.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apu_clock_fixture.h"
#include "apu_fixture.h"
#include "platform/audio_sinks.h"
#include "runtime/env.h"

using apu_test::ApuTest;
using apu_test::FakeClock;
using apu_test::kSge;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace VAVODO_TEST_FILE {

// Entry 0 of the scatter-gather table is pointed at this page in SetUp, so a voice whose base is 0
// reads its samples from here.
constexpr uint32_t kPage0 = 0x00402000;

// Runs the frame passes on the test's own thread, with time moved by FakeClock and sound sent to
// the two scripted devices. One pass is a frame of 32 samples and eight passes make a period of
// 256, which lasts 5.33 ms at 48 kHz; the counts in the tests rest on these numbers.
class FrameTest : public ApuTest {
protected:
    void SetUp() override {
        ApuTest::SetUp();
        FakeClock::install();
        apu_throttle_reset_for_tests();
        apu_output_reset_for_tests();
        apu_mixer_reset_for_tests();
        // The output now points at members of the fixture, so TearDown has to take the pointers
        // back before the fixture goes away.
        apu_output_use_for_tests(&device, &wave);
        wave.auto_done = true;
        set_phys32(kSge, kPage0);
        g_apu_feheld = 0;
        for (auto& n : g_apu_list_n) n.store(0);  // the voice tests' walks leave their counts
    }
    void TearDown() override {
        // The output is reset while the scripted devices are still in place, and after that it
        // loses its pointers to them.
        apu_output_reset_for_tests();
        apu_output_use_for_tests(nullptr, nullptr);
        apu_mixer_reset_for_tests();
        FakeClock::remove();
        ApuTest::TearDown();
    }
    // Hides the C library's setenv within the fixture. The throttle is reset after the change, so
    // a setting can also be switched between two passes, as the hold-skip test does.
    void setenv(const char* name, const char* value) {
        apu_test::set_setting(name, value);
        apu_throttle_reset_for_tests();
    }

    apu_test::SavedSettings saved{"VAVODO_AUDIO_CUSHION", "VAVODO_APU_HOLDSKIP", "VAVODO_APU_MIXDOWN_ALL",
                                  "VAVODO_AUDIO_DUMP", "VAVODO_AUDIO_OUT"};
    void open_output() {
        std::lock_guard<std::recursive_mutex> hold(state->lock);
        mcpx_apu_monitor_init(state);
    }
    void passes(int n) {
        std::unique_lock<std::recursive_mutex> hold(state->lock);
        // The pass is given the lock object itself, so it can let go of the lock while it waits. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        for (int i = 0; i < n; i++) ASSERT_TRUE(apu_frame_pass(state, hold));
    }
    // Sets the state directly, past the register interface. TitleLatchStartsFrames covers the
    // route through register writes.
    void start() {
        state->paused = 0;
        state->regs[APU_SECTL] = 0x18;
    }

    plat_fault_audio_device device;
    plat_fault_wave_device wave;
};

// --- pacing -------------------------------------------------------------------

TEST_F(FrameTest, DeadlinePacingGives187AndAHalfPeriodsPerSecond) {
    // Below the cushion a period comes without a wait, and without waits the fake clock stands
    // still, so the loop below needs the cushion off to end.
    setenv("VAVODO_AUDIO_CUSHION", "0");
    open_output();
    state->paused = 0;
    int64_t t0 = FakeClock::us.load();
    while (FakeClock::us.load() - t0 < 10000000) passes(8);
    // 48000 / 256 = 187.5 periods a second, so ten seconds give 1875. The first period is due at
    // once and the loop looks at the clock only between periods, hence the small band.
    uint32_t periods = g_apu_periods.load();
    EXPECT_GE(periods, 1874u);
    EXPECT_LE(periods, 1877u);
}

TEST_F(FrameTest, StallOverOneHundredMsResyncsWithoutABurst) {
    setenv("VAVODO_AUDIO_CUSHION", "0");
    open_output();
    state->paused = 0;
    passes(8 * 20);
    // 500 ms is 93 whole periods. Without the resync they would all be overdue and come with no
    // wait between them.
    FakeClock::advance_ms(500);
    int waits = FakeClock::waits.load();
    uint32_t before = g_apu_periods.load();
    passes(8 * 3);
    // One period at once after the resync, then the deadline paces again.
    EXPECT_EQ(g_apu_periods.load() - before, 3u);
    EXPECT_EQ(FakeClock::waits.load() - waits, 2);
}

TEST_F(FrameTest, ShortStallCatchesUpInsteadOfResyncing) {
    setenv("VAVODO_AUDIO_CUSHION", "0");
    open_output();
    state->paused = 0;
    passes(8 * 20);
    // 50 / 5.33 = 9.4, so nine deadlines have passed and the tenth is still ahead. The stall is
    // under 100 ms, so the old deadlines stay in force.
    FakeClock::advance_ms(50);
    int waits = FakeClock::waits.load();
    passes(8 * 9);
    EXPECT_EQ(FakeClock::waits.load() - waits, 0);  // 50 ms behind: 9 periods at once
}

// A null value leaves the setting alone, which tests the default; `cushion` is the queue depth
// that must result from the text.
struct cushion_case {
    const char* value;
    int cushion;  // 0: off
};

class CushionTest : public FrameTest, public ::testing::WithParamInterface<cushion_case> {};

TEST_P(CushionTest, ProducesAtOnceBelowTheCushion) {
    if (GetParam().value) setenv("VAVODO_AUDIO_CUSHION", GetParam().value);
    open_output();
    state->paused = 0;
    device.drains = false;  // every period stays queued
    passes(8 * 16);
    EXPECT_EQ(device.depth, 16);
    // Period k finds k queued: below the cushion it comes at once, from
    // there on each waits for its deadline (the very first deadline is now).
    int c = GetParam().cushion;
    // With a cushion of 5, periods 0 to 4 come at once and 5 to 15 wait, which is 11 waits. With
    // the cushion off only period 0 is free, which leaves 15.
    EXPECT_EQ(FakeClock::waits.load(), c == 0 ? 15 : 16 - c);
}

// Unset gives 5, 20 is capped at 14, and a negative value turns the cushion off just as 0 does.
INSTANTIATE_TEST_SUITE_P(Values, CushionTest,
                         ::testing::Values(cushion_case{nullptr, 5}, cushion_case{"20", 14}, cushion_case{"3", 3},
                                           cushion_case{"0", 0}, cushion_case{"-2", 0}));

TEST_F(FrameTest, CushionFillUsesNoWaitWhileTheQueueIsLow) {
    open_output();
    state->paused = 0;
    device.depth = 0;
    passes(8 * 10);
    EXPECT_EQ(FakeClock::waits.load(), 0);
    // Five queued periods reach the default cushion, so production goes back to its deadlines.
    device.depth = 5;
    passes(8 * 2);
    EXPECT_GT(FakeClock::waits.load(), 0);
}

TEST_F(FrameTest, StarvationIsCountedAndReportedAfterThirtySeconds) {
    open_output();
    start();
    device.depth = 0;
    CaptureStderr();
    // The empty queue keeps these 40 periods free of waits, so the clock does not move and they
    // all fall into one second.
    passes(8 * 40);  // 320 frames in this second: the later periods count
    FakeClock::advance_ms(29000);
    passes(8);
    EXPECT_EQ(GetCapturedStderr().find("ran dry"), std::string::npos);
    // Now 31 s have gone by, past the thirty that 29 s had not reached. The reported total must
    // still be 15, although two more periods run at 29 s and 31 s.
    FakeClock::advance_ms(2000);
    CaptureStderr();
    passes(8);
    std::string log = GetCapturedStderr();
    // Frames 201..320 ran in the first second: periods 26..40 starved.
    EXPECT_TRUE(log.find("[APU] the sound output ran dry 15 time(s) (refilled)\n") != std::string::npos) << log;
}

// --- start conditions -------------------------------------------------------------

TEST_F(FrameTest, TitleLatchStartsFrames) {
    open_output();
    // A new state is paused, and the two register writes alone must release it.
    EXPECT_EQ(state->paused, 1);
    xbox_apu_w32(APU_BASE + APU_FECTL, 0);
    xbox_apu_w32(APU_BASE + APU_SECTL, 0x18);
    EXPECT_EQ(state->paused, 0);
    passes(8);
    EXPECT_EQ(g_apu_periods.load(), 1u);
}

TEST_F(FrameTest, WithoutSectlBitsOnlyTheOutputRuns) {
    open_output();
    state->paused = 0;
    // A voice at the head of the first list gives a walk something to count, so the 0 below shows
    // that no walk took place.
    state->regs[voice_list_regs[0][0]] = 5;
    passes(8);
    EXPECT_EQ(g_apu_list_n[0].load(), 0u);
    EXPECT_EQ(g_apu_periods.load(), 1u);
    EXPECT_EQ(state->frame_counter, 8u);
}

TEST_F(FrameTest, HeldFrontEndCountsAndHoldSkipSkipsTheVoices) {
    open_output();
    start();
    // With 0x20 set, each frame adds one to g_apu_feheld, while the lists are still walked unless
    // the hold-skip setting is on.
    state->regs[APU_FECTL] = 0x20;
    state->regs[voice_list_regs[0][0]] = 5;
    set_word(5, VD_STATE, 0);
    set_word(5, VD_NEXT, APU_NO_VOICE);
    passes(8);
    EXPECT_EQ(g_apu_feheld.load(), 8u);
    // Eight passes leave 1 here, not 8, so the value is no running total of one visit per frame.
    EXPECT_EQ(g_apu_list_n[0].load(), 1u);
    setenv("VAVODO_APU_HOLDSKIP", "1");
    // Back to 0, so that a walk during the next eight passes would show.
    g_apu_list_n[0] = 0;
    passes(8);
    EXPECT_EQ(g_apu_feheld.load(), 16u);
    EXPECT_EQ(g_apu_list_n[0].load(), 0u);
    EXPECT_EQ(g_apu_periods.load(), 2u);
}

TEST_F(FrameTest, InterruptUpdateAfterTheFrame) {
    open_output();
    start();
    state->regs[APU_IEN] = 0x11;
    state->regs[APU_FECTL] = 0xE0;
    // The request is planted by hand here; the pass must both act on it and clear it.
    state->irq_update_pending = 1;
    passes(1);
    EXPECT_EQ(reg(APU_ISTS) & 0x10, 0x10u);
    EXPECT_EQ(g_apu_irq_line.load(), 1u);
    EXPECT_EQ(state->irq_update_pending.load(), 0);
}

TEST_F(FrameTest, VoiceEndRaisesTheNotifierAndTheInterrupt) {
    open_output();
    start();
    state->regs[APU_IEN] = 0x41;
    // 16 samples are fewer than the 32 of a frame, so the voice runs out within the single pass
    // below.
    for (int i = 0; i < 16; i++) {
        int16_t x = 1000;
        memcpy(phys(kPage0 + 2 * i), &x, 2);
    }
    set_word(70, VD_FMT, 0x50000000);
    set_word(70, VD_STATE, VS_ACTIVE | VS_NEW);
    // The end is the index of the last sample, not the count.
    set_word(70, VD_END, 15);
    set_word(70, VD_NEXT, APU_NO_VOICE);
    state->regs[voice_list_regs[0][0]] = 70;
    passes(1);
    // A voice has its first notifier record at 4 times its number, here 280. Records are 16 bytes
    // long and begin 32 bytes into the area; byte 15 is the last of the record.
    EXPECT_EQ(phys(apu_test::kNotifiers + 32 + 16 * 280 + 15)[0], 1);
    EXPECT_EQ(g_apu_irq_line.load(), 1u);
    EXPECT_EQ(reg(APU_ISTS) & 0x41, 0x41u);
}

// --- DSP mixdown ------------------------------------------------------------------

TEST_F(FrameTest, MixdownSumsEvenAndOddBinsClampsAndTruncates) {
    float bins[APU_BINS][APU_FRAME_SAMPLES] = {};
    bins[0][0] = 0.25f;
    bins[2][0] = 0.25f;
    bins[1][0] = -0.5f;
    bins[0][1] = -3.0f;
    bins[1][1] = 0.99999f;
    bins[30][2] = 0.1f;
    // Frame 3 fills samples 3 * 32 = 96 to 127 of the period, so the checks look at slots from 96
    // on.
    state->frame_counter = 3;
    // A stale value: the mixdown has to overwrite the slot, not add to it.
    state->period[96][0] = 111;
    mcpx_apu_dsp_frame(state, bins);
    // Bins 0 and 2 add up to 0.5 on the left; bin 1 alone makes the right channel.
    EXPECT_EQ(state->period[96][0], static_cast<int16_t>(0.5f * 32767.0f));
    EXPECT_EQ(state->period[96][1], static_cast<int16_t>(-0.5f * 32767.0f));
    // -3.0 is clamped to -1.0 before scaling. On the right, 0.99999 * 32767 = 32766.67 is cut to
    // 32766, not rounded up.
    EXPECT_EQ(state->period[97][0], -32767);
    EXPECT_EQ(state->period[97][1], 32766);
    EXPECT_EQ(state->period[98][0], static_cast<int16_t>(0.1f * 32767.0f));
    EXPECT_EQ(state->period[0][0], 0);  // other slots untouched

    setenv("VAVODO_APU_MIXDOWN_ALL", "0");
    // At 0 the setting leaves out bin 2, so the left falls from 0.5 to 0.25, and bin 30, so slot
    // 98 turns silent.
    mcpx_apu_dsp_frame(state, bins);
    EXPECT_EQ(state->period[96][0], static_cast<int16_t>(0.25f * 32767.0f));
    EXPECT_EQ(state->period[98][0], 0);
}

TEST_F(FrameTest, DumpHoldsEachPeriodAndNothingPlaysWithoutTheQueueDevice) {
    std::string path = ::testing::TempDir() + "apu_dump_test.raw";
    setenv("VAVODO_AUDIO_DUMP", path.c_str());
    // Without a library the queue device cannot be used. The dump must fill all the same, and the
    // wave device must not step in.
    device.lib = nullptr;
    open_output();
    start();
    std::vector<int16_t> ramp(512);
    for (int i = 0; i < 512; i++) {
        // The ramp runs from -16384 to 16320, which fits 16 bits, and no two samples are equal, so
        // a shift by even one frame would show.
        ramp[i] = static_cast<int16_t>(i * 64 - 16384);
        memcpy(phys(kPage0 + 2 * i), &ramp[i], 2);
    }
    set_word(70, VD_FMT, 0x50000000 | 1u << 25);
    set_word(70, VD_STATE, VS_ACTIVE | VS_NEW);
    set_word(70, VD_END, 511);
    set_word(70, VD_NEXT, APU_NO_VOICE);
    // Slot 0 at full volume, every other slot silent; all into bin 0.
    set_word(70, 0x60, 0xFFFF000F);
    set_word(70, 0x64, 0xFFFFFFFF);
    set_word(70, 0x68, 0xFFFFFFFF);
    set_word(70, 0x00, 0);
    state->regs[voice_list_regs[0][0]] = 70;
    // 16 passes of 32 samples play the 512 samples once and make two periods, which at 4 bytes a
    // stereo frame is the 2048 bytes expected.
    passes(16);
    apu_output_reset_for_tests();  // closes the dump
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 2048u);
    for (int i = 0; i < 512; i++) {
        int16_t l, r;
        memcpy(&l, &bytes[4 * i], 2);
        memcpy(&r, &bytes[4 * i + 2], 2);
        float x = ramp[i] / 32768.0f;
        // Samples are divided by 32768 on the way in and multiplied by 32767 on the way out, then
        // truncated, so -16384 comes back as -16383.
        ASSERT_EQ(l, static_cast<int16_t>(x * 32767.0f)) << i;
        ASSERT_EQ(r, 0) << i;
    }
    EXPECT_EQ(wave.writes, 0);
    std::remove(path.c_str());
}

// --- the real thread ------------------------------------------------------------------

class FrameThreadTest : public FrameTest {
protected:
    // Frames come from the thread that mcpx_apu_init_standalone starts, not from passes(), but
    // still go to the scripted devices.
    void SetUp() override {
        FrameTest::SetUp();
        apu_state_destroy(state);  // init_standalone makes its own
        state = nullptr;
        // Real waits on the frozen fake clock: once the queue holds the
        // cushion the thread waits for a deadline that never comes, with the
        // lock released.
        g_apu_wait_ms = FakeClock::saved_wait;
        device.drains = false;
    }
    void TearDown() override {
        // The running thread uses the scripted devices, so it is stopped before the base teardown
        // detaches them.
        apu_shutdown_for_tests(live);
        state = apu_state_create(nullptr);  // for the base class's teardown
        FrameTest::TearDown();
    }
    MCPXAPUState* live = nullptr;
};

TEST_F(FrameThreadTest, StartsPausedAndIdleThenTheMixerWakesIt) {
    CaptureStderr();
    live = static_cast<MCPXAPUState*>(mcpx_apu_init_standalone(reinterpret_cast<uintptr_t>(g_xbox_mem_offset)));
    std::string log = GetCapturedStderr();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(log.find("[APU] DSP GP/EP initialized (STUBBED - passthrough mode)\n") != std::string::npos);
    EXPECT_TRUE(log.find("[APU] MCPX APU initialized (standalone)\n") != std::string::npos);
    EXPECT_TRUE(log.find("[APU]   VP: 256 max voices, 32 samples/frame\n") != std::string::npos);
    {
        std::lock_guard<std::recursive_mutex> hold(live->lock);
        // Read right after init has returned, with no waiting, so the thread must already count as
        // idle by then.
        EXPECT_EQ(live->idle, 1);
    }
    EXPECT_EQ(g_apu_periods.load(), 0u);
    EXPECT_EQ(apu_current_state(), live);

    std::vector<int16_t> clip(2 * 48000, 100);
    int v = apu_mixer_alloc_voice();
    g_mixer_voices[v].samples = clip.data();
    g_mixer_voices[v].size = static_cast<uint32_t>(clip.size() * 2);
    g_mixer_voices[v].rate = 48000;
    // With the default cushion of 5 and a queue that does not drain, five periods come without a
    // deadline, which is the number the loop below waits for.
    apu_mixer_play(v, 1);
    // Periods come even though the title never wrote 0x2000.
    while (g_apu_periods.load() < 5) std::this_thread::yield();
    // The guest side is never shut out: methods and register writes go
    // through while the thread runs.
    for (int i = 0; i < 200; i++) {
        xbox_apu_w32(APU_BASE + APU_VP_BASE + 0x2F8, 5);
        xbox_apu_w32(APU_BASE + APU_IEN, 0);
    }
    // If the thread kept the lock, the loop above would hang, so getting here is the check.
    SUCCEED();
}

}  // namespace
