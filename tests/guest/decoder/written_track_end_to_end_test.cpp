// A written stream as a compressed music track: the track's stream opens the
// real decoder over the container, the pump reads it ahead and decodes it
// through the real codec into the packets it submits to the voice's stream
// (recorded), and the PCM played is, pass by pass, the PCM the host computes
// from the frames written after the start-up skip; a loop pass restarts the
// decoder, and the stream is told the data ended once the last pass has
// played.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "written_track_bench.h"

using namespace vavodo_test;
namespace tp = audio_runtime::track_player;
using W = CodecStreamWriter;

namespace VAVODO_TEST_FILE {
using namespace audio_runtime;

using WrittenTrack = WrittenTrackBench;

TEST_F(WrittenTrack, EveryPassPlaysTheStreamsPcm) {
    for (uint32_t loops : {0u, 1u}) {
        SCOPED_TRACE(loops);
        for (uint32_t k = 0; k < tp::kBytes; k += 4) wr32(t + k, 0);
        wr32(t + tp::kSource, source);
        wr32(t + tp::kVoice, voice);
        wr16(t + tp::kPreloadAfter, 0xFFFF);
        wr32(t + tp::kLoopPasses, loops);
        played.clear();
        f_->end.calls.clear();
        f_->submit.calls.clear();
        const std::vector<W::Frame> f = WrittenStreamSetup::five_frames(1);
        file = WrittenStreamSetup::file(f);
        const std::vector<int32_t> want = stream.reference(f);

        ASSERT_EQ(GuestCall(0x00139498).ecx(sound).args({t}).pops(4).result(Result::Eax).run().eax, 0u);
        const uint32_t decoder = rd32(t + tp::kDecoder);
        ASSERT_NE(decoder, 0u);
        const auto pump = [&] { GuestCall(0x00139643).ecx(sound).args({t}).pops(4).result(Result::Eax).run(); };
        pump_until_end(pump);
        ASSERT_FALSE(f_->end.calls.empty()) << "the stream told the data ended";
        // After the end, later pumps submit and end nothing more.
        const size_t submitted = f_->submit.calls.size(), ended = f_->end.calls.size();
        for (int k = 0; k < 3; k++) pump();
        EXPECT_EQ(f_->submit.calls.size(), submitted);
        EXPECT_EQ(f_->end.calls.size(), ended);
        // A pass of 2048 samples fills whole packets, so every byte submitted was decoded.
        const std::vector<int16_t> pcm = played_samples();
        const size_t skip = WrittenStreamSetup::kBlock, pass = want.size() - skip;
        ASSERT_EQ(pcm.size(), (loops + 1) * pass);
        for (size_t i = 0; i < pcm.size(); i++)
            ASSERT_LE(std::abs(pcm[i] - want[skip + i % pass]), 1) << i;
        EXPECT_EQ(rd32(t + tp::kLoopPasses), 0u);
        GuestCall(0x0014FEE1).args({decoder}).pops(4).result(Result::Eax).run();
    }
}

}  // namespace
