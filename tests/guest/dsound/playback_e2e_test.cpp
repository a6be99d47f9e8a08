// A buffer played through the library's entries alone and mixed by the
// landed audio processor emulation: the device with its internal buffers,
// a 16-bit mono buffer over a ramp at -6 dB (below the default headroom,
// then with the headroom at 0), a frequency change, a one-shot buffer
// played to its end through the voice-end path on the timer thread, and the
// device's release.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "playback_fixture.h"
#include "playback_levels.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kRampSamples = 2048;

int16_t ramp(uint32_t i) { return static_cast<int16_t>((i % kRampSamples) * 16 - 16384); }

class PlaybackE2E : public PlaybackTest {
protected:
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

    // Volume -600 below the buffer's default headroom of 600 (1200 in all:
    // attenuation 768), bins 0 and 1 at volume 0, the bins' headroom 1; the
    // internal buffers add silence. With the headroom taken to 0 the
    // caller's -600 alone remains: attenuation 384, 10^(-384/1280). The
    // emulation moves a voice to a new gain across one frame, in 32 equal
    // steps from the old gain, the last sample at the new gain itself.
    uint32_t position = 0;
    const auto expect_ramp = [&](int frames, float from, float g) {
        for (int f = 0; f < frames; f++) {
            const Frame out = mixed_frame();
            const float step = (g - from) * (1.0f / 32.0f);
            for (uint32_t k = 0; k < 32; k++, position++) {
                const float at = (f > 0 || k == 31) ? g : from + step * static_cast<float>(k + 1);
                const int16_t want = output(normalised(ramp(position)), at);
                ASSERT_EQ(out.left[k], want) << "frame " << f << " sample " << k;
                ASSERT_EQ(out.right[k], want) << "frame " << f << " sample " << k;
            }
        }
    };
    const float with_headroom = gain(attenuation(-600 - 600), 1);
    expect_ramp(8, with_headroom, with_headroom);
    ASSERT_EQ(call(0x00129F5D, {buffer, 0}), 0u);
    EXPECT_EQ(attenuation(-600), 384u);
    const float g = gain(attenuation(-600), 1);
    expect_ramp(8, with_headroom, g);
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

    // 256 samples are eight frames; past them the processor has the voice
    // idle and line 5 raised, but the library learns of it only through its
    // interrupt routine and DPC, which the timer thread runs.
    for (int pass = 0; pass < 16; pass++) mixed_frame();
    EXPECT_EQ(status(buffer) & 1, 1u);
    EXPECT_NE(g_connected_isr[VECTOR_APU].load(), 0u);
    bool stopped = false;
    for (int pass = 0; pass < 64 && !stopped; pass++) {
        kernel_timer_tick();
        stopped = (status(buffer) & 1) == 0;
        mixed_frame();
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

// The keystream of the effects images, written here from its description
// with the library's stand-in seed and feedback bits: a 64-bit register
// shifting right, its new top bit the XOR of four bits.
struct Keystream {
    uint64_t state = 0;
    void step(uint64_t seed) {
        if (seed != 0) state = seed;
        const uint64_t feedback = (state ^ state >> 1 ^ state >> 3 ^ state >> 4) & 1;
        state = state >> 1 | feedback << 63;
    }
    // The base key: the seed, then 80 steps.
    uint64_t start() {
        step(0x2D6B9F415A17C3E9ull);
        for (int i = 0; i < 80; i++) step(0);
        return state;
    }
    // Scrambles plain bytes so that the block key `s` turns them back.
    std::vector<uint8_t> scramble(const std::vector<uint8_t>& plain, uint64_t s) {
        const uint64_t k = start();
        step(k);
        std::vector<uint8_t> out(plain.size());
        for (size_t i = 0; i < plain.size(); i++) {
            const uint8_t ki = static_cast<uint8_t>(k >> 8 * (i % 8)), si = static_cast<uint8_t>(s >> 8 * (i % 8));
            step(0);
            const uint8_t t = plain[i] ^ static_cast<uint8_t>(state) ^ ki;
            out[i] = static_cast<uint8_t>(t + ki * si);
        }
        return out;
    }
};

// An effects image read from a file through the loader: counts A and C,
// one entry over two section bytes and its key, scrambled as stored. The
// processor's image area then holds the plain sections, the entry is
// relocated, and a reverb listener with the commit hands the reverb
// effect's range to the mailbox with command 2.
TEST_F(PlaybackE2E, AnEffectsImageFromAFileFeedsTheReverbEffect) {
    const uint32_t device = create_device();
    ASSERT_NE(device, 0u);
    const uint32_t a = 1, c = 1, f = 0x818 + 4 * (a + c), size = f + 8 + 32 + 8;
    const uint32_t area_offset = 0x1200, section_length = 2;
    const uint64_t key = 0x1122334455667788ull;
    std::vector<uint8_t> image(size, 0);
    auto put = [&image](uint32_t at, uint32_t v) {
        for (int b = 0; b < 4; b++) image[at + b] = static_cast<uint8_t>(v >> 8 * b);
    };
    put(0x804, a);
    put(0x80C, c);
    put(0x814, 0x00ABCDEF);
    const std::vector<uint8_t> section = {0x5C, 0xA3};
    Keystream stream;
    const uint64_t base_key = Keystream().start();
    const std::vector<uint8_t> scrambled = stream.scramble(section, key);
    image[0x818] = scrambled[0];
    image[0x819] = scrambled[1];
    put(f, 1);
    put(f + 4, 0);
    const uint32_t entry = f + 8;
    put(entry + 0, 0x100);
    put(entry + 4, section_length);
    put(entry + 8, area_offset);
    put(entry + 16, 0x200);
    put(entry + 24, 0x300);
    std::vector<uint8_t> plain_key(8);
    for (int b = 0; b < 8; b++) plain_key[b] = static_cast<uint8_t>(key >> 8 * b);
    const std::vector<uint8_t> stored_key = Keystream().scramble(plain_key, base_key);
    for (int b = 0; b < 8; b++) image[entry + 32 + b] = stored_key[b];

    // The file routines serve the image.
    FakeFn create(0x000F9A92, 28), file_size(0x000F9A57, 8), read(0x000F95E9, 20), close(0x000F9C1D, 4);
    create.returns_eax(0x64);
    file_size.returns_eax(size);
    read.body([&image](const FakeCall& call) {
        for (size_t i = 0; i < image.size(); i++) wr8(call.arg(1) + static_cast<uint32_t>(i), image[i]);
        wr32(call.arg(3), static_cast<uint32_t>(image.size()));
        g_eax = 1;
    });
    close.returns_eax(1);
    const uint32_t name = heap(16), location = heap(8), out = heap(4);
    ImagePlanter().cstr(name, "D:\\fx.bin").words(location, {0, 0});
    ASSERT_EQ(call(0x0012A16F, {name, location, 0, out}), 0u);
    EXPECT_EQ(close.calls.size(), 1u);

    const uint32_t m = rd32(dsound::kMemoryBlocks + 16 * 12);
    EXPECT_EQ(rd8(m + 0x818), section[0]);
    EXPECT_EQ(rd8(m + 0x819), section[1]);
    const uint32_t manager = rd32(device - 8 + 12), object = rd32(manager + 0x14);
    const uint32_t copy = rd32(object + 0x20), map = rd32(object + 8);
    ASSERT_EQ(rd32(copy), 1u);
    EXPECT_EQ(rd32(copy + 8 + 0), 0x100u + rd32(rd32(object + 12) + 4) + 0xFE8397E8u);
    EXPECT_EQ(rd32(copy + 8 + 8), area_offset + 0xFE82F9E8u - 4 * a);
    EXPECT_EQ(rd32(copy + 8 + 16), 0x200u + 0xFE836000u);
    EXPECT_EQ(rd32(copy + 8 + 24), 0x300u + rd32(map + 20) - 0xC000u);
    EXPECT_EQ(rd32(out), rd32(m + 0x838));
    EXPECT_EQ(rd32(m + 0x814), 0x00ABCDEFu);

    // The reverb listener with its immediate commit.
    const uint32_t reverb = heap(48);
    for (uint32_t k = 0; k < 12; k++) wr32(reverb + 4 * k, rd32(rd32(device - 8 + 8) + 0x74 + 4 * k));
    wr32(m + 0x810, 0);
    ASSERT_EQ(call(0x0012B4CA, {device, reverb, 0}), 0u);
    EXPECT_EQ(rd32(m + 0x810), 2u);
    EXPECT_EQ(rd32(m + 0x808), area_offset + 16);
    EXPECT_EQ(rd32(m + 0x80C), (280u + 264 - 16) / 4);
}

// An empty file whose size query leaves no error goes on to the download
// with 0 bytes, which refuses it before copying anything.
TEST_F(PlaybackE2E, AnEmptyEffectsImageIsRefusedBeforeAnyCopy) {
    ASSERT_NE(create_device(), 0u);
    FakeFn create(0x000F9A92, 28), file_size(0x000F9A57, 8), read(0x000F95E9, 20), close(0x000F9C1D, 4);
    FakeFn last_error(0x000F9FD1, 0), copy(0x00130F63, 12);
    create.returns_eax(0x64);
    read.body([](const FakeCall& call) {
        wr32(call.arg(3), 0);
        g_eax = 1;
    });
    const uint32_t name = heap(16);
    ImagePlanter().cstr(name, "D:\\fx.bin");
    EXPECT_EQ(call(0x0012A16F, {name, 0, 0, 0}), 0x88780032u);
    EXPECT_TRUE(copy.calls.empty());
    EXPECT_EQ(close.calls.size(), 1u);
}

}  // namespace
