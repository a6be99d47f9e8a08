// A buffer played through the library's entries alone and mixed by the
// landed audio processor emulation: the device with its internal buffers,
// a 16-bit mono buffer over a ramp at -6 dB, a frequency change, a one-shot
// buffer played to its end through the voice-end path on the timer thread,
// and the device's release.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "playback_fixture.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace {

const uint32_t kRampSamples = 2048;

int16_t ramp(uint32_t i) { return static_cast<int16_t>((i % kRampSamples) * 16 - 16384); }

class PlaybackE2E : public PlaybackTest {
protected:
    // The output of one channel for a normalised sample: the voice's gain,
    // the sum in the bin, the conversion of the frame pass.
    static int16_t output(float sample, float gain) {
        return static_cast<int16_t>(std::clamp(sample * gain, -1.0f, 1.0f) * 32767.0f);
    }
    static float normalised(int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); }
    // The emulation's gain for a 12-bit attenuation in 1/64 dB and a mix
    // bin headroom of h: 10^(attenuation / -1280) / 2^h.
    static float gain(uint32_t attenuation, uint32_t h) {
        const float a = static_cast<float>(std::pow(10.0, static_cast<double>(static_cast<float>(attenuation) / -1280.0f)));
        return a / static_cast<float>(1u << h);
    }
    // The library's attenuation of a slot for a level in hundredths of a dB.
    static uint32_t attenuation(int32_t level) { return static_cast<uint32_t>(-level) * 64 / 100; }

    uint32_t mono_format() {
        const uint32_t format = heap(20);
        ImagePlanter().u16(format, 1).u16(format + 2, 1).u32(format + 4, 48000).u32(format + 8, 96000);
        ImagePlanter().u16(format + 12, 2).u16(format + 14, 16);
        return format;
    }
    // A 2D buffer over `samples` of the ramp; its public pointer.
    uint32_t ramp_buffer(uint32_t device, uint32_t samples) {
        const uint32_t desc = heap(24), out = heap(4);
        ImagePlanter().words(desc, {24, 0, 0, mono_format(), 0, 0});
        EXPECT_EQ(GuestCall(0x0012B824).args({device, desc, out, 0}).pops(16).result(Result::Eax).run().eax, 0u);
        const uint32_t buffer = rd32(out);
        const uint32_t data = heap(2 * samples, 4096);
        for (uint32_t i = 0; i < samples; i++) wr16(data + 2 * i, static_cast<uint16_t>(ramp(i)));
        EXPECT_EQ(GuestCall(0x0012B4EA).args({buffer, data, 2 * samples}).pops(12).result(Result::Eax).run().eax, 0u);
        return buffer;
    }
    uint32_t call(uint32_t entry, std::initializer_list<uint32_t> args) {
        return GuestCall(entry).args(args).pops(4 * static_cast<uint32_t>(args.size())).result(Result::Eax).run().eax;
    }
    // The frame's 32 samples of the left and right channel.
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
    // The processor's current offset of the buffer's first hardware voice.
    uint32_t current_offset(uint32_t buffer) {
        const uint32_t voice = rd32(buffer - 28 + 32), handle = rd16(voice + 0x0C);
        return rd32(rd32(0x00134860) + 128 * handle + 0x58) & 0xFFFFFF;
    }
    uint32_t status(uint32_t buffer) {
        const uint32_t word = heap(4);
        EXPECT_EQ(call(0x0012A079, {buffer, word}), 0u);
        return rd32(word);
    }
};

TEST_F(PlaybackE2E, ALoopingBufferIsMixedAtItsVolumeAndFollowsItsFrequency) {
    const uint32_t device = create_device();
    ASSERT_NE(device, 0u);
    EXPECT_EQ(rd32(dsound::kDevicePointer), device - 8);
    EXPECT_EQ(rd32(device - 8 + 4), 6u);  // its own, the caller's, four internal buffers

    const uint32_t buffer = ramp_buffer(device, kRampSamples);
    ASSERT_EQ(call(0x00129ED1, {buffer, static_cast<uint32_t>(-600)}), 0u);
    ASSERT_EQ(call(0x00129FB1, {buffer, 0, 0, 1}), 0u);

    // Volume -600 below the buffer's default headroom of 600, bins 0 and 1
    // at volume 0, the bins' headroom 1; the internal buffers add silence.
    const float g = gain(attenuation(-600 - 600), 1);
    uint32_t position = 0;
    for (int f = 0; f < 16; f++) {
        const Frame out = mixed_frame();
        for (uint32_t k = 0; k < 32; k++, position++) {
            const int16_t want = output(normalised(ramp(position)), g);
            ASSERT_EQ(out.left[k], want) << "frame " << f << " sample " << k;
            ASSERT_EQ(out.right[k], want) << "frame " << f << " sample " << k;
        }
    }
    const uint32_t before = current_offset(buffer);
    for (int f = 0; f < 16; f++) mixed_frame();
    const uint32_t full_rate = current_offset(buffer) - before;
    position += 16 * 32;

    // Half the rate: the offset advances half as fast and the output
    // follows the ramp at half steps, interpolated between its samples.
    ImagePlanter().f32(0x0017D3D0, 1.0f / 48000.0f);  // the library's rate-to-ratio scale
    ASSERT_EQ(call(0x0012ADC6, {buffer, 24000}), 0u);
    for (int f = 0; f < 8; f++) {
        const Frame out = mixed_frame();
        for (uint32_t k = 0; k < 32; k++) {
            const uint32_t half = 32 * f + k, at = position + half / 2;
            const float a = normalised(ramp(at)), b = normalised(ramp(at + 1));
            const float sample = (half & 1) ? a + 0.5f * (b - a) : a;
            ASSERT_EQ(out.left[k], output(sample, g)) << "frame " << f << " sample " << k;
        }
    }
    const uint32_t middle = current_offset(buffer);
    for (int f = 0; f < 16; f++) mixed_frame();
    const uint32_t half_rate = current_offset(buffer) - middle;
    EXPECT_EQ(full_rate, 512u);
    EXPECT_EQ(half_rate, 256u);
}

// A one-shot buffer plays to its end: the processor reports the voice idle
// and raises line 5, the timer thread runs the library's interrupt routine
// and DPC, and the status answers "not playing" without a forced stop.
// Releasing the game's device reference then stops the internal buffers
// and destroys the device.
TEST_F(PlaybackE2E, AOneShotBufferEndsThroughTheVoiceEndPathAndTheDeviceIsReleased) {
    testing::internal::CaptureStderr();
    const uint32_t device = create_device();
    ASSERT_NE(device, 0u);
    const uint32_t buffer = ramp_buffer(device, 256);
    ASSERT_EQ(call(0x00129FB1, {buffer, 0, 0, 0}), 0u);
    EXPECT_EQ(status(buffer) & 1, 1u);
    const float g = gain(attenuation(-600), 1);
    const Frame first = mixed_frame();
    EXPECT_EQ(first.left[5], output(normalised(ramp(5)), g));

    bool stopped = false;
    for (int pass = 0; pass < 64 && !stopped; pass++) {
        mixed_frame();
        kernel_timer_tick();
        stopped = (status(buffer) & 1) == 0;
    }
    EXPECT_TRUE(stopped);

    EXPECT_EQ(call(0x00128C92, {buffer}), 0u);
    EXPECT_EQ(rd32(device - 8 + 4), 6u);
    // The release waits for the internal buffers to stop, calling the
    // device's work routine between its status queries; the processor and
    // the timer thread take their turns there, as their threads would.
    int turns = 0;
    FakeFn work(0x00128E39, 4);
    work.body([&](const FakeCall& c) {
        turns++;
        mixed_frame();
        kernel_timer_tick();
        vavodo_push32(c.arg(0));
        vavodo_push32(0x00128E39);
        sub_00128E39();
    });
    EXPECT_EQ(call(0x00128C77, {device}), 0u);
    EXPECT_LT(turns, 64);
    EXPECT_EQ(rd32(dsound::kDevicePointer), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("stuck stopping"), std::string::npos);
}

}  // namespace
