// A buffer voice of the pool over the real sound library and the audio
// processor emulation: acquired (made and reset), routed to the front pair,
// given a wave source's in-memory entry and played: the frame pass mixes it.
#include <cstdint>

#include "../dsound/playback_fixture.h"
#include "guest/sound/runtime_layout.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace {

const uint32_t kSamples = 4096;

class VoicePlaybackE2E : public PlaybackTest {
protected:
    void TearDown() override {
        wr32(0x00139F74, 0);
        PlaybackTest::TearDown();
    }
};

TEST_F(VoicePlaybackE2E, AnAcquiredBufferVoicePlaysAWaveSourceEntry) {
    const uint32_t device = create_device();
    ASSERT_NE(device, 0u);
    const uint32_t runtime = heap(288, 16);
    for (uint32_t k = 0; k < 288; k += 4) wr32(runtime + k, 0);
    for (uint32_t l = 0x14; l < 0x14 + 13 * 8; l += 8) audio_runtime::list_init(runtime + l);
    wr32(runtime + 8, 1);
    wr32(runtime + 0x10, device);
    wr32(runtime + 0x80, 4);
    wr32(0x00139F74, runtime);
    FakeFn alloc(0x00137197, 8);
    alloc.body([this](const FakeCall& c) {
        g_eax = heap(c.arg(1), 16);
        for (uint32_t k = 0; k < c.arg(1); k++) wr8(g_eax + k, 0);
    });

    const uint32_t out = heap(4);
    ASSERT_EQ(GuestCall(0x001350C4).ecx(runtime).args({0, 1, 1, out}).pops(16).result(Result::Eax).run().eax, 0u);
    const uint32_t voice = rd32(out);
    ASSERT_NE(voice, 0u);
    ASSERT_NE(rd32(voice + 28), 0u) << "a buffer of the library";
    EXPECT_EQ(rd32(runtime + 0x80), 3u);
    EXPECT_EQ(rd32(voice + 16), 2u);

    // Front left and right at full level.
    const uint32_t pairs = heap(16), routing = heap(8);
    wr32(pairs, 0);
    wr32(pairs + 4, 0);
    wr32(pairs + 8, 1);
    wr32(pairs + 12, 0);
    wr32(routing, 2);
    wr32(routing + 4, pairs);
    ASSERT_EQ(GuestCall(0x00136F84).args({voice, routing}).pops(8).result(Result::Eax).run().eax, 0u);

    // An in-memory source: its header's data area holds a stereo square wave.
    const uint32_t header = heap(64 + 4 * kSamples, 4096), source = heap(124, 16), entry = heap(24);
    wr32(header + 32, 64);
    wr32(header + 36, 4 * kSamples);
    for (uint32_t i = 0; i < 2 * kSamples; i++) wr16(header + 64 + 2 * i, (i / 64) % 2 ? 0x2000 : 0xE000);
    wr32(source + 24, header);
    wr32(entry + 8, 0);
    wr32(entry + 12, 4 * kSamples);
    ASSERT_EQ(GuestCall(0x0013728A).ecx(source).args({rd32(voice + 28), entry}).pops(8).result(Result::Eax).run().eax,
              0u);
    const Frame before = mixed_frame();
    for (uint32_t k = 0; k < 32; k++) ASSERT_EQ(before.left[k], 0) << "before play, sample " << k;
    EXPECT_EQ(GuestCall(0x00136DB5).ecx(voice).pops(0).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(GuestCall(0x00136F3A).ecx(voice).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x00136DB5).ecx(voice).pops(0).result(Result::Eax).run().eax, 1u) << "playing";

    int loud = 0;
    for (int f = 0; f < 8; f++) {
        const Frame mixed = mixed_frame();
        for (uint32_t k = 0; k < 32; k++) loud += mixed.left[k] != 0 && mixed.right[k] != 0;
    }
    EXPECT_GT(loud, 0) << "the frame pass mixed nothing";
}

}  // namespace
