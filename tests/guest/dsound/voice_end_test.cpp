// The end of a voice through its neighbours: a buffer voice of the real
// manager, taken and programmed into the landed audio processor emulation,
// plays to its end in the voice processor; the emulation's idle-voice report
// raises line 5, and one pass of the kernel timer thread runs the library's
// interrupt routine and its voice DPC, which take the voice out of both
// lists and service it once from the completion list.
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

using namespace vavodo_test;
using apu_test::FakeClock;

namespace VAVODO_TEST_FILE {
using namespace dsound;

const uint32_t kAddRef = 0x0016E200;        // slot 1 of every referenced object: a counting fake
const uint32_t kBufferVt = 0x001851D8;      // the buffer voice's table (image data)
const uint32_t kManagerVt = 0x001851A8;
const uint32_t kBufferService = 0x0012F225;  // the game's slot 5 of a buffer voice: its notifier-3 handler
const uint64_t kSystemTimeBase = 0x01D9000000000000ull;

std::atomic<uint64_t> g_perf_reads{0};
uint64_t system_time() { return kSystemTimeBase + 10 * static_cast<uint64_t>(FakeClock::us.load()); }
// A performance counter that moves on at every read (1 us), on top of the
// frame pacing's fake clock.
uint64_t moving_perf() { return FakeClock::perf() + g_perf_reads.fetch_add(1); }

class VoiceEnd : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        apu_waits_reset_for_tests();
        // The sound heap's references go through its virtual table (image data).
        ImagePlanter().u32(kVtHeap + 4, 0x00128BD3).u32(kVtHeap + 8, 0x00128BE0);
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
        // What the engine start-up reads of the image: memory block sizes,
        // the mix-bin table, a codec that is ready.
        ImagePlanter().u32(0x00134078, 0x2000).u32(0x0013407C, 0x4000).u32(0x001340A0, 0x00).u32(0x001340A4, 0x70);
        const uint32_t bins = heap(32);
        ImagePlanter().u32(0x001338E8, bins);
        wr32(0xFEC00130, 0x100);
        // The processor's list registers per list (image data).
        for (uint32_t l = 0; l < 3; l++)
            for (uint32_t k = 0; k < 3; k++) ImagePlanter().u32(0x00133F5C + 12 * l + 4 * k, voice_list_regs[l][k]);
        stall_ = std::make_unique<SlotFake>(kSlotStall, 4);
        add_ref_ = std::make_unique<FakeFn>(kAddRef, 4);
        service_ = std::make_unique<FakeFn>(kBufferService, 0);
        ImagePlanter().u32(kManagerVt + 4, kAddRef).u32(kBufferVt + 4, kAddRef).u32(kBufferVt + 0x14, kBufferService);
    }
    void TearDown() override {
        g_connected_isr[VECTOR_APU].store(0);
        timer_thread_reset_for_tests();
        service_.reset();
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

    // An object whose slot 1 is the counting add-reference.
    uint32_t referenced(uint32_t bytes) {
        const uint32_t object = heap(bytes), vtable = heap(16);
        wr32(vtable + 4, kAddRef);
        wr32(object, vtable);
        return object;
    }
    // The manager as the device start-up makes it: constructed and set up.
    uint32_t make_manager() {
        const uint32_t settings = referenced(0xA8);
        wr32(settings + 8, 2);  // speaker configuration
        const uint32_t manager = heap(0x7E0);
        EXPECT_EQ(GuestCall(0x0012C3F7).ecx(manager).args({settings}).pops(4).result(Result::Eax).run().eax, manager);
        EXPECT_EQ(GuestCall(0x0012CE51).ecx(manager).result(Result::Eax).run().eax, 0u);
        return manager;
    }
    // A 16-bit stereo buffer voice feeding bins 0 and 1 at -6 dB, pitch -1000.
    uint32_t make_voice(uint32_t manager) {
        const uint32_t settings = referenced(0xE0);
        wr16(settings + 0x0C, 1);
        wr8(settings + 0x0E, 2);
        wr8(settings + 0x0F, 16);
        wr32(settings + 0x14, 4);
        wr32(settings + 0x18, static_cast<uint32_t>(-1000));
        wr32(settings + 0x1C, static_cast<uint32_t>(-600));
        wr32(settings + 0x24, 2);
        wr8(settings + 0x28, 0);
        wr8(settings + 0x29, 1);
        const uint32_t voice = heap(352);
        EXPECT_EQ(GuestCall(0x0012F350).ecx(voice).args({manager, settings}).pops(8).result(Result::Eax).run().eax,
                  voice);
        EXPECT_EQ(GuestCall(0x0012D2B9).ecx(voice).result(Result::Eax).run().eax, 0u);
        return voice;
    }
    // One pass of the frame thread.
    void frame() {
        std::unique_lock<std::recursive_mutex> hold(state_->lock);
        ASSERT_TRUE(apu_frame_pass(state_, hold));
    }
    uint32_t descriptor(uint32_t handle, uint32_t word) const { return rd32(rd32(0x00134860) + 128 * handle + word); }

    MCPXAPUState* state_ = nullptr;
    plat_fault_audio_device device_;
    plat_fault_wave_device wave_;
    std::unique_ptr<SlotFake> stall_;
    std::unique_ptr<FakeFn> add_ref_, service_;
};

TEST_F(VoiceEnd, AVoicePlayedToItsEndLeavesBothListsAndIsServicedOnce) {
    testing::internal::CaptureStderr();
    const uint32_t manager = make_manager();
    ASSERT_EQ(xbox_GetConnectedInterrupt(VECTOR_APU), 0x001347B0u);
    const uint32_t voice = make_voice(manager);

    // Taken and programmed: the descriptor holds the voice's words.
    ASSERT_EQ(GuestCall(0x0012E389).ecx(voice).result(Result::Eax).run().eax, 0u);
    const uint32_t h = rd16(voice + 0x0C);
    EXPECT_EQ(h, 64u);
    EXPECT_EQ(rd16(voice + 0x12), 0x0001);
    EXPECT_EQ(descriptor(h, 0x00), 0x14830820u);  // bins 0-5 in slots 0-5
    EXPECT_EQ(descriptor(h, 0x04), 0x580100E6u);  // 16-bit stereo, bins 6 and 7
    EXPECT_EQ(descriptor(h, 0x60), 0x180F180Fu);  // -6 dB on slots 0 and 1, silence elsewhere
    EXPECT_EQ(descriptor(h, 0x64), 0xFFFFFFFFu);
    EXPECT_EQ(descriptor(h, 0x68), 0xFFFFFFFFu);
    EXPECT_EQ(descriptor(h, 0x7C) >> 16, 0xFC18u);  // pitch -1000
    EXPECT_EQ(descriptor(h, 0x1C) & 0xFFFF, 0xFFFFu);

    // Started as the start routine will: its data mapped, base and end
    // given, voice-on at the top of the 2D list, the voice in manager list 0.
    const uint32_t data = heap(4096, 4096);
    const uint32_t range =
        GuestCall(0x00130C16).ecx(manager + 0x300).args({data, 256}).pops(8).result(Result::Eax).run().eax;
    ASSERT_NE(range, 0u);
    apu_write(0xFE820120, 1u << 16);
    apu_write(0xFE8202F8, h);
    apu_write(0xFE8203A0, uint32_t{rd16(range + 8)} << 12);
    apu_write(0xFE8203DC, 63);
    apu_write(0xFE820124, h);
    const uint32_t head = manager + 0x728, entry = voice + 0x4C;
    wr32(entry, head);
    wr32(entry + 4, head);
    wr32(head, entry);
    wr32(head + 4, entry);
    wr8(voice + 0x65, 0);
    wr16(voice + 0x12, 0x0003);
    EXPECT_EQ(xbox_apu_r32(0xFE802054), h);

    // It plays to its end; the next list walk reports it idle (method
    // 0x8000 with the front end held) and raises line 5.
    auto reported = [] { return (xbox_apu_r32(0xFE801100) & 0xF00) == 0xF00; };
    for (int pass = 0; pass < 400 && !reported(); pass++) frame();
    ASSERT_TRUE(reported());
    EXPECT_EQ(xbox_apu_r32(0xFE801300), 0x8000u);
    EXPECT_EQ(xbox_apu_r32(0xFE801304), h);
    EXPECT_EQ(g_apu_irq_line.load(), 1u);
    EXPECT_EQ(descriptor(h, 0x54) & VS_ACTIVE, 0u);
    EXPECT_TRUE(service_->calls.empty());

    // One pass of the timer thread: the interrupt routine, then the DPC.
    kernel_timer_tick();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(xbox_apu_r32(0xFE802054), 0xFFFFu);     // out of the processor's list
    EXPECT_EQ(descriptor(h, 0x7C) & 0xFFFF, h);       // linked to itself
    EXPECT_EQ(rd8(voice + 0x65), 0xFF);               // out of the library's
    EXPECT_EQ(rd32(head), head);
    EXPECT_EQ(rd32(entry), entry);
    EXPECT_EQ(rd8(rd32(voice + 0x68) + 16 * 3 + 15), 1);  // notifier 3 done
    ASSERT_EQ(service_->calls.size(), 1u);                // from the completion list
    EXPECT_EQ(service_->calls[0].ecx, voice);
    EXPECT_EQ(rd32(manager + 0x740), manager + 0x740);
    EXPECT_EQ(rd32(manager + 0x758), 0u);
    EXPECT_EQ(rd32(manager + 0x324), 0u);
}

}  // namespace
