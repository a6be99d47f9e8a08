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
#include <vector>

#include "../sound/music_track_road.h"
#include "written_track_bench.h"

using namespace vavodo_test;
namespace ps = audio_runtime::playing;
namespace tp = audio_runtime::track_player;

namespace VAVODO_TEST_FILE {
using namespace audio_runtime;

using Road = MusicTrackRoad;

class MusicTrackStart : public WrittenTrackBench {
protected:
    void SetUp() override {
        WrittenTrackBench::SetUp();
        run_real_source();
        fake_the_voice();
        f_runtime_ = std::make_unique<RuntimeFakes>();
        f_runtime_->alloc.body([this](const FakeCall& c) { g_eax = heap(c.arg(1), 16); });
        runtime = Road::plant_runtime(heap_fn(), 0);
    }
    void TearDown() override {
        wr32(kInstance, 0);
        f_runtime_.reset();
        WrittenTrackBench::TearDown();
    }
    Road::Heap heap_fn() {
        return [this](uint32_t n, uint32_t align) { return heap(n, align); };
    }

    // The runtime's allocation from the test heap.
    struct RuntimeFakes {
        FakeFn alloc{0x00137197, 8}, free{0x001371E1, 8};
    };
    std::unique_ptr<RuntimeFakes> f_runtime_;
    uint32_t runtime = 0;
};

// Without a loop pass the track plays the stream once; with one, twice,
// the decoder restarted at the end of the first pass.
TEST_F(MusicTrackStart, AStartedBankEntryPlaysItsCompressedWaveThroughTheUpdates) {
    const std::vector<CodecStreamWriter::Frame> f = WrittenStreamSetup::five_frames(1);
    file = Road::wave_file(WrittenStreamSetup::file(f));
    const std::vector<int32_t> want = stream.reference(f);
    const uint32_t src = Road::wave_source(heap_fn(), runtime, kHandle);
    ASSERT_NE(src, 0u);
    for (uint16_t loops : {0, 1}) {
        SCOPED_TRACE(loops);
        played.clear();
        f_->end.calls.clear();
        f_->submit.calls.clear();
        f_->make_context.calls.clear();
        f_->pcm.calls.clear();
        const uint32_t bank = Road::bank(heap_fn(), runtime, loops, 0);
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
        EXPECT_EQ(f_->make_context.calls[0].arg(1), Road::kBlockBytes) << "a packet of the source's packet time";
        const uint32_t format = f_->make_context.calls[0].arg(0);
        const auto made = std::find_if(f_->pcm.calls.begin(), f_->pcm.calls.end(),
                                       [&](const FakeCall& c) { return c.arg(3) == format; });
        ASSERT_NE(made, f_->pcm.calls.end());
        EXPECT_EQ(made->args, (std::vector<uint32_t>{1, 48000, 16, format})) << "the stream's format: the entry's";
        const uint32_t decoder = rd32(track + tp::kDecoder);
        ASSERT_NE(decoder, 0u) << "the track opened its decoder";
        EXPECT_EQ(rd32(decoder + decoder::audio_decoder::kRingSize), 8 * Road::kBlockBytes) << "eight packets read ahead";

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
