// A compressed streamed track end to end over the real decoder: the track's
// opening creates the decoder over a container the ContainerBuilder lays out
// (the wave source's file read through faked file calls), the pump reads it
// ahead and opens its header, the decode requests' (faked) driver takes the
// payload blocks through the real fetch routine as its PCM, and the packets
// submitted to the stream carry them in order, across a loop pass.
#include <gtest/gtest.h>

#include "track_decoder_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace audio_runtime;

using TrackDecoderEndToEnd = TrackDecoderBench;

TEST_F(TrackDecoderEndToEnd, ThePayloadPlaysInOrderAcrossALoopPass) {
    wr32(t + track_player::kSource, source);
    wr32(t + track_player::kVoice, voice);
    wr16(t + track_player::kPreloadAfter, 0xFFFF);
    wr32(t + track_player::kLoopPasses, 1);
    const std::vector<uint8_t> expected = lay_out_container(2);

    EXPECT_EQ(GuestCall(0x00139498).ecx(sound).args({t}).pops(4).result(Result::Eax).run().eax, 0u);
    const uint32_t decoder = rd32(t + track_player::kDecoder);
    ASSERT_NE(decoder, 0u);
    EXPECT_EQ(rd32(decoder + decoder::audio_decoder::kRingSize), 8 * kStreamPacket);
    pump_until_end([&] { GuestCall(0x00139643).ecx(sound).args({t}).pops(4).result(Result::Eax).run(); });
    EXPECT_EQ(played, expected);
    EXPECT_FALSE(f_->end.calls.empty());
    EXPECT_EQ(rd32(t + track_player::kLoopPasses), 0u);
}

}  // namespace
