// A buffer voice of the pool over the real sound library and the audio
// processor emulation: acquired (made and reset), routed to the front pair,
// given a wave source's in-memory entry and played: the frame pass mixes it.
// The second case starts from a wave file on the game disc, read through the
// system library and the kernel's file services, and from a bank image.
#include <cstdint>
#include <memory>
#include <string>

#include "../dsound/playback_fixture.h"
#include "game_bodies.h"
#include "../xapi/xapi_disk_fixture.h"
#include "guest/sound/runtime_layout.h"
#include "support/fake_fn.h"
#include "wave_file_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kSamples = 4096;
const uint32_t kInstance = 0x00139F74, kHandleBias = 8;

// Sample i of a stereo square wave, both channels alike.
uint16_t square(uint32_t i) { return (i / 64) % 2 ? 0x2000 : 0xE000; }

class VoicePlaybackE2E : public PlaybackTest {
protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        sound_bodies_alone();
        alloc_ = std::make_unique<FakeFn>(0x00137197, 8);
        free_ = std::make_unique<FakeFn>(0x001371E1, 8);
        // The runtime's memory from the test's heap (the game's process heap
        // is not made here), zeroed as the heap classes ask; a freed block
        // stays with the test heap.
        alloc_->body([this](const FakeCall& c) {
            g_eax = heap(c.arg(1), 512);
            for (uint32_t k = 0; k < c.arg(1); k++) wr8(g_eax + k, 0);
        });
    }
    void TearDown() override {
        free_.reset();
        alloc_.reset();
        wr32(kInstance, 0);
        PlaybackTest::TearDown();
    }

    // The runtime as its creation leaves it, on the library's own device,
    // with a budget of four buffer voices.
    uint32_t plant_runtime() {
        const uint32_t device = create_device();
        EXPECT_NE(device, 0u);
        const uint32_t runtime = heap(288, 16);
        for (uint32_t k = 0; k < 288; k += 4) wr32(runtime + k, 0);
        for (uint32_t l = 0x14; l < 0x14 + 13 * 8; l += 8) audio_runtime::list_init(runtime + l);
        wr32(runtime + 8, 1);
        wr32(runtime + 0x10, device);
        wr32(runtime + 0x80, 4);
        wr32(kInstance, runtime);
        return runtime;
    }
    // A buffer voice from the pool, routed to front left and right at full level.
    uint32_t routed_buffer_voice(uint32_t runtime) {
        const uint32_t out = heap(4);
        EXPECT_EQ(GuestCall(0x001350C4).ecx(runtime).args({0, 1, 1, out}).pops(16).result(Result::Eax).run().eax, 0u);
        const uint32_t voice = rd32(out);
        if (voice == 0) return 0;
        const uint32_t pairs = heap(16), routing = heap(8);
        wr32(pairs, 0);
        wr32(pairs + 4, 0);
        wr32(pairs + 8, 1);
        wr32(pairs + 12, 0);
        wr32(routing, 2);
        wr32(routing + 4, pairs);
        EXPECT_EQ(GuestCall(0x00136F84).args({voice, routing}).pops(8).result(Result::Eax).run().eax, 0u);
        return voice;
    }
    // Silent before the play, then the voice plays and the frames mix it.
    void play_and_expect_sound(uint32_t voice) {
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

    // A wave file on the game disc with one stereo 16-bit entry of `rate`
    // behind a base offset, opened by the system library and made a wave
    // source through the stream entry.
    uint32_t source_from_disc(GameFolders& folders, uint32_t runtime, uint32_t rate, WaveFileBuilder& file) {
        plant_library_thread_data();
        const uint32_t kBase = 0x400;
        std::string wave;
        for (uint32_t i = 0; i < 2 * kSamples; i++) {
            wave += static_cast<char>(square(i) & 0xFF);
            wave += static_cast<char>(square(i) >> 8);
        }
        file.name("ambience").base(kBase).entry({0, WaveFileBuilder::pcm16(2, rate), wave});
        write_all(folders.game / "ambience.wav", file.bytes());
        const std::string path = "D:\\ambience.wav";
        const uint32_t path_text = heap(static_cast<uint32_t>(path.size()) + 1);
        vavodo_copy_in(path_text, path.c_str(), static_cast<uint32_t>(path.size()) + 1);
        const uint32_t handle = GuestCall(0x000F9A92)
                                    .args({path_text, 0x80000000u, 1, 0, 3, 0x60000000u, 0})
                                    .pops(28)
                                    .result(Result::Eax)
                                    .run()
                                    .eax;
        EXPECT_NE(handle, 0xFFFFFFFFu);
        const uint32_t description = heap(16), out = heap(4);
        wr32(description, handle);
        wr32(description + 4, kBase);
        wr32(description + 8, 100);
        wr32(description + 12, 250);
        EXPECT_EQ(GuestCall(0x001349E0).args({runtime + kHandleBias, description, out}).pops(12).result(Result::Eax)
                      .run().eax,
                  0u);
        return rd32(out);
    }
    // A bank image: one wave-source name ("ambience"), no name index to
    // build; `entries` play entries and their sound records follow.
    uint32_t bank_image(uint32_t entries) {
        const uint32_t data = heap(0x400, 16);
        for (uint32_t k = 0; k < 0x400; k += 4) wr32(data + k, 0);
        wr32(data + 8, 0x300);
        wr8(data + 24, 1);
        wr16(data + 28, static_cast<uint16_t>(entries));
        wr16(data + 30, 1);
        for (uint32_t i = 0; i < 8; i++) wr8(data + 0x300 + i, static_cast<uint8_t>("ambience"[i]));
        return data;
    }
    uint32_t bank_from(uint32_t runtime, uint32_t data) {
        const uint32_t out = heap(4);
        EXPECT_EQ(GuestCall(0x0013499D).args({runtime + kHandleBias, data, 0x400, out}).pops(16).result(Result::Eax)
                      .run().eax,
                  0u);
        return rd32(out);
    }

    std::unique_ptr<FakeFn> alloc_, free_;
};

TEST_F(VoicePlaybackE2E, AnAcquiredBufferVoicePlaysAWaveSourceEntry) {
    const uint32_t runtime = plant_runtime();
    const uint32_t voice = routed_buffer_voice(runtime);
    ASSERT_NE(voice, 0u);
    ASSERT_NE(rd32(voice + 28), 0u) << "a buffer of the library";
    EXPECT_EQ(rd32(runtime + 0x80), 3u);
    EXPECT_EQ(rd32(voice + 16), 2u);

    // An in-memory source: its header's data area holds a stereo square wave.
    const uint32_t header = heap(64 + 4 * kSamples, 4096), source = heap(124, 16), entry = heap(24);
    wr32(header + 32, 64);
    wr32(header + 36, 4 * kSamples);
    for (uint32_t i = 0; i < 2 * kSamples; i++) wr16(header + 64 + 2 * i, square(i));
    wr32(source + 24, header);
    wr32(entry + 8, 0);
    wr32(entry + 12, 4 * kSamples);
    ASSERT_EQ(GuestCall(0x0013728A).ecx(source).args({rd32(voice + 28), entry}).pops(8).result(Result::Eax).run().eax,
              0u);
    play_and_expect_sound(voice);
}

// From the disc: a wave file with one 22.05 kHz stereo entry behind a base
// offset, whose table lies past the first header read, opened by the system
// library; through the stream entries it becomes a wave source and a bank
// image a bank; the bank's wave-source name finds the source, whose entry a
// pooled buffer voice plays.
TEST_F(VoicePlaybackE2E, AWaveFileAndABankImageEndInAMixedVoice) {
    GameFolders folders;
    const uint32_t runtime = plant_runtime();
    WaveFileBuilder file;
    const uint32_t source = source_from_disc(folders, runtime, 22050, file);
    ASSERT_NE(source, 0u);
    EXPECT_EQ(rd32(runtime + 0x44), source + 88);
    const uint32_t data = bank_image(0), out = heap(4);
    const uint32_t bank = bank_from(runtime, data);
    ASSERT_NE(bank, 0u);
    EXPECT_EQ(rd32(runtime + 0x4C), bank + 12);
    EXPECT_EQ(rd32(bank + 4), data);
    EXPECT_EQ(rd32(bank + 8), 0x400u) << "the image's size";
    ASSERT_NE(rd32(bank + 48), 0u) << "the wave-source cache";

    // The name lookup steps the source until its header is in.
    ASSERT_EQ(GuestCall(0x00135343).ecx(runtime).args({data + 0x300, out}).pops(8).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(rd32(out), source);
    EXPECT_EQ(rd8(source + 96) & 4, 4u) << "loaded";
    const uint32_t header = rd32(source + 24);
    ASSERT_NE(header, 0u);
    EXPECT_EQ(rd32(header + 16), file.table_offset()) << "the whole header, read the second time";

    const uint32_t format = heap(20);
    const uint32_t entry = GuestCall(0x0013740F).ecx(source).args({0, format}).pops(8).result(Result::Eax).run().eax;
    ASSERT_EQ(entry, header + file.table_offset());
    EXPECT_EQ(rd16(format), 1u);          // PCM
    EXPECT_EQ(rd16(format + 2), 2u);      // stereo
    EXPECT_EQ(rd32(format + 4), 22050u);
    EXPECT_EQ(rd16(format + 14), 16u);
    for (uint32_t i = 0; i < 8; i++)
        ASSERT_EQ(rd16(header + rd32(header + 32) + rd32(entry + 8) + 2 * i), square(i)) << "sample " << i;

    const uint32_t voice = routed_buffer_voice(runtime);
    ASSERT_NE(voice, 0u);
    ASSERT_EQ(GuestCall(0x0013728A).ecx(source).args({rd32(voice + 28), entry}).pops(8).result(Result::Eax).run().eax,
              0u);
    play_and_expect_sound(voice);
}

// A bank entry started through the stream entry over the real library: the
// start rule, the playing sound's creation and set-up and its track's
// preparation leave a buffer voice with the disc wave's entry, its pitch and
// level, the sound playing on the runtime's list; the stop entry stops it.
// The track service and the update are the next part's, faked here.
TEST_F(VoicePlaybackE2E, ABankEntryStartsABufferedSoundAndStops) {
    GameFolders folders;
    const uint32_t runtime = plant_runtime();
    WaveFileBuilder file;
    const uint32_t source = source_from_disc(folders, runtime, 22050, file);
    ASSERT_NE(source, 0u);
    // Entry 0: sound 0, one track whose event list holds a kind-2 event
    // and then the play event of wave 0 of wave source 0.
    const uint32_t data = bank_image(1);
    const uint32_t record = data + 48 + 16;
    wr16(data + 48 + 2, 0);
    wr32(data + 48 + 8, 0xFFFFFFFF);
    wr32(record, 0x200);              // the track table
    wr16(record + 4, 0x0203);         // attenuation 3, send level 1
    wr16(record + 6, static_cast<uint16_t>(-40));
    wr8(record + 8, 1);
    wr8(record + 9, 0xFF);
    wr8(record + 10, 255);
    wr16(record + 14, 9);
    wr32(data + 0x200, 0x220u << 8 | 2);
    wr8(data + 0x220, 2);             // kind 2, no payload
    wr8(data + 0x228, 0);             // the play event: wave 0, source 0
    wr8(data + 0x228 + 4, 4);
    const uint32_t bank = bank_from(runtime, data);
    ASSERT_NE(bank, 0u);

    FakeFn service(0x001396EE, 4), update(0x00139BF9, 0);
    service.returns_eax(0);
    const uint32_t out = heap(4);
    wr32(out, 0xA5A5A5A5);
    ASSERT_EQ(GuestCall(0x00134C0B).args({bank, 0, 0, 0, out}).pops(20).result(Result::Eax).run().eax, 0u);
    const uint32_t sound = rd32(out);
    ASSERT_NE(sound, 0u);
    EXPECT_EQ(rd32(sound), bank);
    EXPECT_EQ(rd32(sound + 4), record);
    EXPECT_EQ(rd16(sound + 46), 2u) << "playing";
    EXPECT_EQ(rd32(runtime + 0x5C), sound + 24) << "on the playing list";
    EXPECT_EQ(rd32(bank + 20), sound + 16) << "on the bank's list";
    EXPECT_EQ(rd32(sound + 36), 2u) << "the creator's reference and the playing list's";
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].ecx, sound);
    EXPECT_EQ(service.calls[0].arg(0), 170000u);

    const uint32_t track = rd32(sound + 48);
    ASSERT_NE(track, 0u);
    EXPECT_EQ(rd32(track + 80), source);
    EXPECT_EQ(rd32(rd32(bank + 48)), source) << "the bank cached the source";
    const uint32_t voice = rd32(track + 4);
    ASSERT_NE(voice, 0u);
    EXPECT_EQ(rd32(voice + 20), source);
    const uint32_t buffer = rd32(voice + 28);
    ASSERT_NE(buffer, 0u) << "a buffer voice";
    EXPECT_EQ(rd32(voice + 44) & 1, 0u) << "no loop passes: plays once";
    const uint32_t pitch = GuestCall(0x00128CA8).args({22050}).pops(4).result(Result::Eax).run().eax;
    EXPECT_EQ(rd16(track + 28), pitch & 0xFFFF);
    EXPECT_EQ(rd16(track) & 1, 0u) << "the start unpaused the prepared track";

    // The sound's voice plays the entry's bytes: started by hand here (the
    // event that does it is the next part's), the frames mix the wave.
    play_and_expect_sound(voice);

    // Stopped with "update now": released when finished, updated once.
    ASSERT_EQ(GuestCall(0x00134C45).args({bank, 0, 2, 0}).pops(16).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd16(sound + 46), 7u) << "stopping";
    ASSERT_EQ(update.calls.size(), 1u);
    EXPECT_EQ(update.calls[0].ecx, sound);
    EXPECT_EQ(rd32(sound + 40) & 1, 1u);
}

}  // namespace
