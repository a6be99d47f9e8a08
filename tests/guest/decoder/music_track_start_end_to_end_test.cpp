// The start of a compressed music track's road: a bank written by
// `SoundBuilder` whose one entry plays wave 0 of the wave source "music", a
// wave file whose entry 0 is the written stream's container, made a wave
// source through the stream entry and found by the bank by name; the entry
// started through the start entry makes the playing sound, prepares its
// track, opens its stream and the decoder over the wave file at the entry's
// data, and the sound's updates pump the PCM of the written frames to the
// voice's stream (recorded), pass by pass. The voice's own routines and the
// event scheduling are stood in for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../sound/sound_builder.h"
#include "../sound/wave_file_builder.h"
#include "written_track_bench.h"

using namespace vavodo_test;
using namespace audio_runtime;
namespace ps = audio_runtime::playing;
namespace tp = audio_runtime::track_player;

namespace {

const uint32_t kBase = 0x200, kPacketMs = 10, kBlockBytes = 1024;

class MusicTrackStart : public WrittenTrackBench {
protected:
    void SetUp() override {
        WrittenTrackBench::SetUp();
        run_real_source();
        v_ = std::make_unique<VoiceFakes>();
        v_->alloc.body([this](const FakeCall& c) {
            g_eax = heap(c.arg(1), 16);
            for (uint32_t k = 0; k < c.arg(1); k++) wr8(g_eax + k, 0);
        });
        runtime = heap(288, 16);
        for (uint32_t l = 0x14; l < 0x14 + 13 * 8; l += 8) list_init(runtime + l);
        wr32(runtime + runtime::kReferences, 1);
        wr32(runtime + runtime::kStreamBudget, 2);
        wr32(kInstance, runtime);
        v_->voice.body([this](const FakeCall& c) {
            wr32(c.arg(3), voice);
            g_eax = 0;
        });
        v_->playing.returns_eax(1);
        v_->take_event.body([this](const FakeCall&) { g_eax = heap(64); });
        v_->activate.returns_eax(0);
        v_->run_now.returns_eax(0);
    }
    void TearDown() override {
        wr32(kInstance, 0);
        v_.reset();
        WrittenTrackBench::TearDown();
    }

    // The wave file: entry 0 the container, 16-bit mono at 48 kHz, so that
    // a packet of `kPacketMs` is one block.
    static WaveFileBuilder wave_file(const CB::Bytes& container) {
        WaveFileBuilder w;
        const uint32_t format = 0x80000000u | 48000u << 5 | 1u << 2 | wave_entry::kKindDecoded;
        w.name("music").streamed(true).block(kBlockBytes).base(kBase);
        w.entry({0, format, std::string(container.begin(), container.end())});
        return w;
    }
    // The wave file made a wave source through the stream entry, the file
    // served from `file`.
    uint32_t wave_source() {
        const uint32_t description = heap(16), out = heap(4);
        wr32(description, kHandle);
        wr32(description + 4, kBase);
        wr32(description + 8, kPacketMs);
        wr32(description + 12, 4 * kPacketMs);
        EXPECT_EQ(GuestCall(0x001349E0).args({runtime + 8, description, out}).pops(12).result(Result::Eax).run().eax,
                  0u);
        return rd32(out);
    }
    // The bank: entry "theme" of one sound whose one track plays wave 0 of
    // the wave source "music" with `loops` loop passes.
    uint32_t bank_of(uint16_t loops) {
        SoundBuilder b;
        SoundEvent play(0);
        play.steps(loops).u16(8, 0).u16(10, 0);
        b.entry("theme", b.sound({.tracks = {{play}}}));
        b.wave_reference("music");
        const std::string bytes = b.bytes();
        const uint32_t data = heap(static_cast<uint32_t>(bytes.size()), 16), out = heap(4);
        vavodo_copy_in(data, bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(GuestCall(0x0013499D).args({runtime + 8, data, 7, out}).pops(16).result(Result::Eax).run().eax, 0u);
        return rd32(out);
    }

    struct VoiceFakes {
        FakeFn alloc{0x00137197, 8}, free{0x001371E1, 8}, voice{0x001350C4, 16}, buffer_format{0x0012ADAA, 8},
            stream_format{0x0012AF6B, 8}, volume{0x0013886D, 4}, pitch_set{0x001387CE, 4}, playing{0x00136DB5, 0},
            take_event{0x001353DC, 0}, activate{0x001389BE, 4}, run_now{0x001390F4, 8};
    };
    std::unique_ptr<VoiceFakes> v_;
    uint32_t runtime = 0;
};

// Without a loop pass the track plays the stream once; with one, twice,
// the decoder restarted at the end of the first pass.
TEST_F(MusicTrackStart, AStartedBankEntryPlaysItsCompressedWaveThroughTheUpdates) {
    const std::vector<CodecStreamWriter::Frame> f = WrittenStreamSetup::five_frames(1);
    const WaveFileBuilder w = wave_file(WrittenStreamSetup::file(f));
    const std::string bytes = w.bytes();
    file.assign(bytes.begin(), bytes.end());
    const std::vector<int32_t> want = stream.reference(f);
    const uint32_t src = wave_source();
    ASSERT_NE(src, 0u);
    for (uint16_t loops : {0, 1}) {
        SCOPED_TRACE(loops);
        played.clear();
        f_->end.calls.clear();
        f_->submit.calls.clear();
        f_->make_context.calls.clear();
        f_->pcm.calls.clear();
        const uint32_t bank = bank_of(loops);
        ASSERT_NE(bank, 0u);

        const uint32_t out = heap(4);
        ASSERT_EQ(GuestCall(0x00134C0B).args({bank, 0, 0, 0, out}).pops(20).result(Result::Eax).run().eax, 0u);
        const uint32_t s = rd32(out);
        ASSERT_NE(s, 0u);
        EXPECT_EQ(rd16(s + ps::kState), sound_state::kPlaying);
        EXPECT_EQ(rd32(runtime + runtime::kPlayingSounds), s + ps::kLink) << "on the playing list";
        const uint32_t track = rd32(s + ps::kTracks);
        ASSERT_NE(track, 0u);
        EXPECT_EQ(rd32(track + tp::kSource), src) << "the bank found the source by name";
        EXPECT_EQ(rd16(track + tp::kEntryIndex), 0u);
        EXPECT_EQ(rd32(track + tp::kVoice), voice);
        EXPECT_EQ(rd32(track + tp::kLoopPasses), loops);
        ASSERT_EQ(f_->make_context.calls.size(), 1u);
        EXPECT_EQ(f_->make_context.calls[0].arg(1), kBlockBytes) << "a packet of the source's packet time";
        const uint32_t format = f_->make_context.calls[0].arg(0);
        const auto made = std::find_if(f_->pcm.calls.begin(), f_->pcm.calls.end(),
                                       [&](const FakeCall& c) { return c.arg(3) == format; });
        ASSERT_NE(made, f_->pcm.calls.end());
        EXPECT_EQ(made->args, (std::vector<uint32_t>{1, 48000, 16, format})) << "the stream's format: the entry's";
        const uint32_t decoder = rd32(track + tp::kDecoder);
        ASSERT_NE(decoder, 0u) << "the track opened its decoder";
        EXPECT_EQ(rd32(decoder + decoder::audio_decoder::kRingSize), 8 * kBlockBytes) << "eight packets read ahead";

        pump_until_end([&] { GuestCall(0x00139BF9).ecx(s).pops(0).result(Result::None).run(); });
        ASSERT_FALSE(f_->end.calls.empty()) << "the stream told the data ended";
        // A pass of 2048 samples fills whole packets, so every byte submitted was decoded.
        const std::vector<int16_t> pcm = played_samples();
        const size_t skip = WrittenStreamSetup::kBlock, pass = want.size() - skip;
        ASSERT_EQ(pcm.size(), (loops + 1u) * pass);
        for (size_t i = 0; i < pcm.size(); i++) ASSERT_LE(std::abs(pcm[i] - want[skip + i % pass]), 1) << i;
        EXPECT_EQ(rd32(track + tp::kLoopPasses), 0u);
        GuestCall(0x0014FEE1).args({decoder}).pops(4).result(Result::Eax).run();
        list_unlink(s + ps::kLink);
    }
}

}  // namespace
