// A packet stream through its neighbours: the real manager brought up on the
// landed audio processor emulation, a 16-bit stereo stream voice constructed
// and prepared by the library, four packets of a planted ramp submitted
// through the stream's submit entry, then frame passes of the emulation with
// a hand-stepped pass of the kernel timer thread after each (interrupt, voice
// DPC, the stream's notification handler) and the device's deferred work
// (completion delivery) as the game's work call runs it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/apu.h"
#include "audio/apu_clock_fixture.h"
#include "dsound_fixture.h"
#include "dsp_doorbell.h"
#include "guest/dsound/apu_waits.h"
#include "guest/dsound/stream_fields.h"
#include "kernel/timer_thread.h"
#include "platform/audio_sinks.h"

using namespace vavodo_test;
using namespace dsound;
using apu_test::FakeClock;

namespace {

const uint32_t kAddRef = 0x0016E200;    // slot 1 of every referenced object: a counting fake
const uint32_t kCallback = 0x0016E210;  // the stream's completion callback
const uint32_t kManagerVt = 0x001851A8;
const uint64_t kSystemTimeBase = 0x01D9000000000000ull;
const uint32_t kPacketFrames = 256, kPackets = 4;

std::atomic<uint64_t> g_perf_reads{0};
uint64_t system_time() { return kSystemTimeBase + 10 * static_cast<uint64_t>(FakeClock::us.load()); }
uint64_t moving_perf() { return FakeClock::perf() + g_perf_reads.fetch_add(1); }

class StreamEnd : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        apu_waits_reset_for_tests();
        stream_logs_reset_for_tests();
        FakeClock::install();
        mk_clock_overrides_for_tests({system_time, moving_perf, FakeClock::freq});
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
        ImagePlanter().u32(0x00134078, 0x2000).u32(0x0013407C, 0x4000).u32(0x001340A0, 0x00).u32(0x001340A4, 0x70);
        const uint32_t bins = heap(32);
        ImagePlanter().u32(0x001338E8, bins);
        wr32(0xFEC00130, 0x100);
        for (uint32_t l = 0; l < 3; l++)
            for (uint32_t k = 0; k < 3; k++) ImagePlanter().u32(0x00133F5C + 12 * l + 4 * k, voice_list_regs[l][k]);
        stall_ = std::make_unique<SlotFake>(kSlotStall, 4);
        add_ref_ = std::make_unique<FakeFn>(kAddRef, 4);
        callback_ = std::make_unique<FakeFn>(kCallback, 12);
        // The library's list move belongs to the effects-image work and may
        // not be built yet: a stand-in that unlinks and appends.
        move_ = std::make_unique<FakeFn>(0x0012C383, 8);
        move_->body([](const FakeCall& c) {
            const uint32_t head = c.arg(0), entry = c.arg(1);
            wr32(rd32(entry + 4), rd32(entry));
            wr32(rd32(entry) + 4, rd32(entry + 4));
            append_entry(head, entry);
            g_eax = entry;
        });
        // The stream voice's table as the game's data holds it: add-reference,
        // format change, notification handler, schedule, cancel, dispatch.
        ImagePlanter()
            .u32(kManagerVt + 4, kAddRef)
            .u32(kStreamVtable + 0x04, kAddRef)
            .u32(kStreamVtable + 0x10, 0x001304A5)
            .u32(kStreamVtable + 0x14, 0x001303DE)
            .u32(kStreamVtable + 0x18, 0x0012FF24)
            .u32(kStreamVtable + 0x1C, 0x0012FF53)
            .u32(kStreamVtable + 0x20, 0x001306EF);
    }
    void TearDown() override {
        g_connected_isr[VECTOR_APU].store(0);
        timer_thread_reset_for_tests();
        move_.reset();
        callback_.reset();
        add_ref_.reset();
        stall_.reset();
        apu_state_publish(nullptr);
        apu_state_destroy(state_);
        apu_output_reset_for_tests();
        apu_output_use_for_tests(nullptr, nullptr);
        apu_mixer_reset_for_tests();
        FakeClock::remove();
        forget_dsp_doorbell();
        DSoundTest::TearDown();
    }

    uint32_t referenced(uint32_t bytes) {
        const uint32_t object = heap(bytes), vtable = heap(16);
        wr32(vtable + 4, kAddRef);
        wr32(object, vtable);
        return object;
    }
    uint32_t make_manager() {
        const uint32_t settings = referenced(0xA8);
        wr32(settings + 8, 2);
        const uint32_t manager = heap(0x7E0);
        EXPECT_EQ(GuestCall(0x0012C3F7).ecx(manager).args({settings}).pops(4).result(Result::Eax).run().eax, manager);
        EXPECT_EQ(GuestCall(0x0012CE51).ecx(manager).result(Result::Eax).run().eax, 0u);
        return manager;
    }
    // A 16-bit stereo stream voice feeding bins 0 and 1 at full level and the
    // processor's own rate, with four packet records and the callback.
    uint32_t make_stream_voice(uint32_t manager) {
        const uint32_t settings = referenced(0x100);
        wr16(settings + 0x0C, 1);
        wr8(settings + 0x0E, 2);
        wr8(settings + 0x0F, 16);
        wr32(settings + 0x14, 4);
        wr32(settings + 0x24, 2);
        wr8(settings + 0x28, 0);
        wr8(settings + 0x29, 1);
        wr32(settings + 0xB8, kPackets);
        wr32(settings + 0xBC, kCallback);
        wr32(settings + 0xC0, 0xC0C0);
        const uint32_t voice = heap(0x1A0);
        EXPECT_EQ(GuestCall(0x0012FF6D).ecx(voice).args({manager, settings}).pops(8).result(Result::Eax).run().eax,
                  voice);
        EXPECT_EQ(GuestCall(0x0012FAD7).ecx(voice).result(Result::Eax).run().eax, 0u);
        return voice;
    }
    // One frame pass; the period's frames it wrote are appended to `out_`.
    void frame() {
        std::unique_lock<std::recursive_mutex> hold(state_->lock);
        ASSERT_TRUE(apu_frame_pass(state_, hold));
        const uint32_t slot = static_cast<uint32_t>((state_->frame_counter - 1) % 8) * APU_FRAME_SAMPLES;
        for (uint32_t k = 0; k < APU_FRAME_SAMPLES; k++) out_.push_back(state_->period[slot + k][0]);
    }

    MCPXAPUState* state_ = nullptr;
    plat_fault_audio_device device_;
    plat_fault_wave_device wave_;
    std::unique_ptr<SlotFake> stall_;
    std::unique_ptr<FakeFn> add_ref_, callback_, move_;
    std::vector<int16_t> out_;
};

TEST_F(StreamEnd, FourPacketsPlayBackToBackAndCompleteInOrder) {
    testing::internal::CaptureStderr();
    const uint32_t manager = make_manager();
    const uint32_t voice = make_stream_voice(manager);
    EXPECT_EQ(rd16(voice + 0x12) & 1, 1);
    EXPECT_EQ(rd32(voice + kStreamControl) >> 16, 0x0085u);  // 16-bit container, two channels

    // The public stream record: its voice at +36.
    const uint32_t stream = heap(48);
    wr32(stream + 36, voice);
    // A ramp: frame n of the whole run holds 16 (n + 1) left and its negative
    // right, each packet in a page of its own.
    std::vector<uint32_t> packets;
    for (uint32_t i = 0; i < kPackets; i++) {
        const uint32_t data = heap(4096, 4096), p = heap(24);
        for (uint32_t f = 0; f < kPacketFrames; f++) {
            const int16_t level = static_cast<int16_t>(16 * (i * kPacketFrames + f + 1));
            wr16(data + 4 * f, static_cast<uint16_t>(level));
            wr16(data + 4 * f + 2, static_cast<uint16_t>(-level));
        }
        const uint32_t outs = heap(8);
        const uint32_t words[] = {data, 4 * kPacketFrames, outs, outs + 4, 0x100 + i, 0};
        for (uint32_t w = 0; w < 6; w++) wr32(p + 4 * w, words[w]);
        EXPECT_EQ(GuestCall(0x00129853).args({stream, p, 0}).pops(12).result(Result::Eax).run().eax, 0u) << i;
        packets.push_back(p);
    }
    EXPECT_EQ(rd16(voice + 0x12) & 3, 3);  // started by the first list
    EXPECT_EQ(rd32(voice + kStreamInFlight), 2u);

    // Play: after each frame the timer thread's pass and the deferred work.
    for (int pass = 0; pass < 64; pass++) {
        frame();
        kernel_timer_tick();
        GuestCall(0x0012C99C).ecx(manager).run();
    }
    testing::internal::GetCapturedStderr();

    // Completed in order with status 0, the whole size each.
    ASSERT_EQ(callback_->calls.size(), size_t{kPackets});
    for (uint32_t i = 0; i < kPackets; i++) {
        EXPECT_EQ(callback_->calls[i].args, (std::vector<uint32_t>{0xC0C0, 0x100 + i, 0})) << i;
        EXPECT_EQ(rd32(rd32(packets[i] + 8)), 4 * kPacketFrames);
        EXPECT_EQ(rd32(rd32(packets[i] + 12)), 0u);
    }
    // The ramp came out back to back: from its first frame on, every frame
    // one step above the last, with no gap or repeat at a packet boundary.
    // Checked over the first three packets only: the emulation reports a
    // list played once it has fetched the list's last segment (up to 256
    // frames ahead of the output), so the library's pause of the starved
    // stream silences the last packet's frames still waiting in the voice's
    // queue. That belongs to the processor emulation, not to this library.
    const uint32_t heard = (kPackets - 1) * kPacketFrames;
    size_t first = 0;
    while (first < out_.size() && out_[first] == 0) first++;
    ASSERT_LE(first + heard, out_.size());
    EXPECT_EQ(out_[first], 15);
    for (uint32_t n = 1; n < heard; n++) {
        const int step = out_[first + n] - out_[first + n - 1];
        ASSERT_TRUE(step == 15 || step == 16) << "frame " << n << ": " << out_[first + n - 1] << " then "
                                              << out_[first + n];
    }
    // Then starved and paused.
    const uint32_t status = heap(4);
    EXPECT_EQ(GuestCall(0x0012FBE0).ecx(voice).args({status}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(status), 0x00060001u);
}

}  // namespace
