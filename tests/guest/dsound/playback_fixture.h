// Playback through the library's public entries and the landed audio
// processor emulation: the guest machine of DSoundTest with a published
// processor state, the frame pass on a fake clock, the kernel timer thread
// stepped by hand, and the image data the device's start-up and the buffer
// and stream paths read (virtual tables naming the library's own routines,
// the public stream's among them, the default listeners, the internal
// buffers' format, the default mix-bin lists, the engine's start-up words).
//
// The guest layout is laid out with VAVODO_AC97_READY set, as the game's
// start-up does: the runtime reports the codec ready and arms the AC97 write
// trap, so a channel reset the library starts completes on its write. Under
// the thread sanitizer the trap cannot run (the sanitizer's own atomics sit
// in the instructions the trap would fault on), so there the codec-ready bit
// is set in the aperture and the stall service the library waits with
// clears the channels' reset bits instead.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/apu.h"
#include "audio/apu_clock_fixture.h"
#include "dsound_fixture.h"
#include "dsp_doorbell.h"
#include "guest/dsound/apu_waits.h"
#include "kernel/timer_thread.h"
#include "platform/audio_sinks.h"
#include "runtime/address_space.h"
#include "runtime/diagnostics.h"
#include "runtime/env.h"

// Whether this build runs under the thread sanitizer.
#if defined(__SANITIZE_THREAD__)
#define VAVODO_PLAYBACK_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VAVODO_PLAYBACK_UNDER_TSAN 1
#endif
#endif
#ifndef VAVODO_PLAYBACK_UNDER_TSAN
#define VAVODO_PLAYBACK_UNDER_TSAN 0
#endif

namespace vavodo_test {

class PlaybackTest : public DSoundTest {
protected:
    // The internal buffers' format (16-bit mono at 48 kHz) and 64 bytes of
    // their silence; the game's formats go elsewhere.
    static constexpr uint32_t kInternalFormat = 0x00133A48, kInternalData = 0x00133A08;
    static constexpr uint32_t kSpeakerOverride = 0x001340E0;
    static constexpr uint32_t kSystemTimeSlot = 0x0016FFC4;

    void SetUp() override {
        codec_ready_layout(true);
        DSoundTest::SetUp();
        if (!VAVODO_PLAYBACK_UNDER_TSAN) { ASSERT_EQ(g_ac97_veh, 1) << "the layout armed no AC97 write trap"; }
        dsound::apu_waits_reset_for_tests();
        apu_test::FakeClock::install();
        mk_clock_overrides_for_tests({system_time, moving_perf, apu_test::FakeClock::freq});
        mk_clock_override_for_tests(moving_tick);
        apu_throttle_reset_for_tests();
        apu_output_reset_for_tests();
        apu_mixer_reset_for_tests();
        apu_output_use_for_tests(&device_, &wave_);
        wave_.auto_done = true;
        timer_thread_reset_for_tests();
        kernel_timer_autostart_for_tests(false);
        name_dsp_doorbell();

        state_ = apu_state_create(reinterpret_cast<uint8_t*>(g_xbox_mem_offset));
        ASSERT_NE(state_, nullptr);
        apu_state_publish(state_);
        plant_library_tables();
        if (VAVODO_PLAYBACK_UNDER_TSAN) codec_ready_without_trap();
    }
    void TearDown() override {
        g_connected_isr[VECTOR_APU].store(0);
        timer_thread_reset_for_tests();
        stall_.reset();
        apu_state_publish(nullptr);
        apu_state_destroy(state_);
        apu_output_reset_for_tests();
        apu_output_use_for_tests(nullptr, nullptr);
        apu_mixer_reset_for_tests();
        apu_test::FakeClock::remove();
        forget_dsp_doorbell();
        DSoundTest::TearDown();
        codec_ready_layout(false);
    }

    // The variable the layout reads to arm the AC97 write trap and report
    // the codec ready; left unset under the thread sanitizer. The layout
    // then traps the audio processor's register window too, so the runtime's
    // handler that emulates those accesses goes in first.
    static void codec_ready_layout(bool on) {
        if (VAVODO_PLAYBACK_UNDER_TSAN) return;
        if (on) mk_diagnostics_install();
        mk_setenv("VAVODO_AC97_READY", on ? "1" : nullptr);
        mk_env_reset_for_tests();
    }
    // What the trap does, done by hand where it cannot run: the codec-ready
    // bit, and a channel reset that completes at the library's first stall.
    void codec_ready_without_trap() {
        wr32(0xFEC00130, rd32(0xFEC00130) | 0x100);
        stall_ = std::make_unique<SlotFake>(dsound::kSlotStall, 4);
        stall_->body([](const FakeCall&) {
            for (uint32_t k = 0; k < 2; k++) {
                const uint32_t control = 0xFEC00100 + rd32(0x001340A0 + 4 * k) + 0x0B;
                wr8(control, rd8(control) & ~2u);
            }
        });
    }

    // What the start-up, the objects and the voice paths read of the image.
    void plant_library_tables() {
        const struct {
            uint32_t table;
            uint32_t slots[9];
        } tables[] = {
            {0x00185124, {0x0012A371, 0x00128BD3, 0x0012AFE5}},  // device
            {0x0018513C, {0x0012A4FC, 0x00128BD3, 0x00128BE0}},  // voice record
            {0x00185148, {0x0012A83B, 0x0012919D, 0x001291E4}},  // buffer
            {0x00185188, {0x0012B809, 0x00128BD3, 0x00128BE0}},  // buffer settings
            {0x00185194, {0x0012B728, 0x00128BD3, 0x00128BE0}},  // stream settings
            {0x0018517C, {0x00129995, 0x00128BD3, 0x00128BE0}},  // the base
            {0x001851A8, {0x0012CC71, 0x00128BD3, 0x00128BE0}},  // manager
            {0x00185224, {0x00130D01, 0x00128BD3, 0x00128BE0}},  // sound heap
            // Buffer voice: destroy, references, prepare, notifier 3,
            // schedule, cancel and deliver an event.
            {0x001851D8,
             {0x0012FA1F, 0x00128BD3, 0x00128BE0, 0, 0x0012D2B9, 0x0012F225, 0x0012F307, 0x0012F336, 0x0012F9D0}},
            // Stream voice: destroy, references, format change, notification
            // handler, schedule, cancel and deliver an event.
            {0x001851FC,
             {0x0013073A, 0x00128BD3, 0x00128BE0, 0, 0x001304A5, 0x001303DE, 0x0012FF24, 0x0012FF53, 0x001306EF}},
            // The public stream: references, information, status, packet
            // submission, discontinuity and flush.
            {0x00185160, {0x0012966C, 0x001296B3, 0x00129701, 0x00129802, 0x00129853, 0x00129768, 0x001297B5}},
        };
        ImagePlanter planter;
        for (const auto& t : tables)
            for (uint32_t k = 0; k < 9; k++)
                if (t.slots[k]) planter.u32(t.table + 4 * k, t.slots[k]);
        planter.u16(kInternalFormat, 1).u16(kInternalFormat + 2, 1).u32(kInternalFormat + 4, 48000);
        planter.u32(kInternalFormat + 8, 96000).u16(kInternalFormat + 12, 2).u16(kInternalFormat + 14, 16);
        planter.u32(kSpeakerOverride, 0x00000001);
        // Default 2D mix-bin lists by channel count: front left and right.
        const uint32_t pairs = heap(16), list = heap(8);
        planter.words(pairs, {0, 0, 1, 0});
        planter.u8(list, 2).u32(list + 4, pairs);
        planter.u32(0x001339F8, list).u32(0x001339FC, list);
        // The engine's start-up: memory block sizes, channel block offsets,
        // the 3D bins table.
        planter.u32(0x00134078, 0x2000).u32(0x0013407C, 0x4000).u32(0x001340A0, 0x00).u32(0x001340A4, 0x70);
        planter.u32(0x001338E8, heap(32));
        // The processor's list registers per list.
        for (uint32_t l = 0; l < 3; l++)
            for (uint32_t k = 0; k < 3; k++) planter.u32(0x00133F5C + 12 * l + 4 * k, voice_list_regs[l][k]);
    }

    // One pass of the frame thread; the frames it mixed (left, right).
    void frame() {
        std::unique_lock<std::recursive_mutex> hold(state_->lock);
        ASSERT_TRUE(apu_frame_pass(state_, hold));
    }

    // One pass of the frame thread and the 32 samples it left of the left
    // and right channel.
    struct Frame {
        int16_t left[32], right[32];
    };
    Frame mixed_frame() {
        const uint32_t slot = (state_->frame_counter % 8) * 32;
        frame();
        Frame f;
        for (uint32_t k = 0; k < 32; k++) {
            f.left[k] = state_->period[slot + k][0];
            f.right[k] = state_->period[slot + k][1];
        }
        return f;
    }

    // The device through its creation entry: its public pointer.
    uint32_t create_device() {
        const uint32_t out = heap(4);
        const uint32_t status = GuestCall(0x0012B9DE).args({0, out, 0}).pops(12).result(Result::Eax).run().eax;
        EXPECT_EQ(status, 0u);
        return rd32(out);
    }

    static uint64_t system_time() {
        return 0x01D9000000000000ull + 10 * static_cast<uint64_t>(apu_test::FakeClock::us.load());
    }
    // A performance counter that moves on at every read (1 us), on top of
    // the frame pacing's fake clock.
    static uint64_t moving_perf() {
        static std::atomic<uint64_t> reads{0};
        return apu_test::FakeClock::perf() + reads.fetch_add(1);
    }

    // A millisecond tick that moves on at every read, so that the library's
    // bounded waits on the effects processor (which nothing emulates) end.
    static uint64_t moving_tick() {
        static std::atomic<uint64_t> reads{0};
        return apu_test::FakeClock::tick() + reads.fetch_add(1);
    }

    MCPXAPUState* state_ = nullptr;
    plat_fault_audio_device device_;
    plat_fault_wave_device wave_;
    std::unique_ptr<SlotFake> stall_;
};

}  // namespace vavodo_test
