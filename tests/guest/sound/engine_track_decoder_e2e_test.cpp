// A compressed music track of a bank end to end at the playing sound's level:
// the sound's play prepares its tracks, which take the play event (from the
// track's event list, or the record's own without one), gives the track its
// source, entry, stream voice and loop passes, and opens its stream over the
// real decoder, and starts it; the sound's updates then service the track, whose pump reads
// the container ahead and submits the PCM the (faked) codec produced, in
// order, across the event's loop passes. The voice's own routines and the
// bank's source lookup are stood in for.
#include <gtest/gtest.h>

#include <memory>

#include "track_decoder_bench.h"

using namespace vavodo_test;
namespace ps = audio_runtime::playing;
namespace tp = audio_runtime::track_player;
namespace sr = audio_runtime::sound_record;

namespace VAVODO_TEST_FILE {
using namespace audio_runtime;

const uint32_t kListOffset = 0x40;

class EngineTrackDecoderEndToEnd : public TrackDecoderBench {
protected:
    void SetUp() override {
        TrackDecoderBench::SetUp();
        v_ = std::make_unique<SourceLookup>();
        runtime = heap(288);
        wr32(kInstance, runtime);
        bank = heap(def_bank::kBytes);
        data = heap(0x100);
        record = heap(sr::kBytes);
        wr32(bank + def_bank::kData, data);
        wr32(bank + def_bank::kParameter, 0x100);
        wr32(sound + ps::kBank, bank);
        wr32(sound + ps::kRecord, record);
        wr32(sound + ps::kTracks, t);
        audio_runtime::list_init(runtime + runtime::kPlayingSounds);
        wr8(record + sr::kTrackCount, 1);
        // The source is a streamed one: its format block's first word.
        const uint32_t block = rd32(source + wave_source::kFormat);
        wr32(block + format_block::kFlags, wave_source::kStreamed);
        v_->find_source.returns_eax(source);
        v_->source_ref.returns_eax(1);
        fake_the_voice();
    }
    void TearDown() override {
        wr32(kInstance, 0);
        v_.reset();
        TrackDecoderBench::TearDown();
    }
    // A play event of kind 0 in the bank data at `at`: wave, source index, loops.
    void plant_play_event(uint32_t at, uint16_t wave, uint16_t source_index, uint16_t loops) {
        wr8(at + 0, 0);
        wr8(at + 4, 4);
        wr8(at + 5, 0);
        wr16(at + 6, loops);
        wr16(at + 8, wave);
        wr16(at + 10, source_index);
    }
    struct SourceLookup {
        FakeFn find_source{0x001360E5, 4}, source_ref{0x001373AC, 4}, pitch{0x00128CA8, 4};
    };
    std::unique_ptr<SourceLookup> v_;
    uint32_t runtime = 0, bank = 0, data = 0, record = 0;
};

// Both ways a track finds its play event, each a table row: from its event
// list (one loop pass: the payload twice) and, without a list, the record's
// own event built from its wave word (no loop: once).
TEST_F(EngineTrackDecoderEndToEnd, APreparedMusicTrackPlaysItsDecodedPayloadThroughTheUpdates) {
    struct Row {
        bool listed;
        uint16_t wave, source_index, loops;
    };
    for (const Row& r : {Row{true, 2, 1, 1}, Row{false, 5, 3, 0}}) {
        SCOPED_TRACE(r.listed ? "listed" : "own event");
        for (uint32_t k = 0; k < tp::kBytes; k += 4) wr32(t + k, 0);
        audio_runtime::list_init(t + tp::kEvents);
        wr16(sound + ps::kState, sound_state::kSetUp);
        played.clear();
        f_->end.calls.clear();
        f_->submit.calls.clear();
        v_->find_source.calls.clear();
        voice_fakes_->voice.calls.clear();
        completions.clear();
        if (r.listed) {
            const uint32_t list = heap(4);
            wr32(list, kListOffset << 8 | 1);
            wr32(t + tp::kEventRecord, list);
            plant_play_event(data + kListOffset, r.wave, r.source_index, r.loops);
        } else {
            wr32(record + sr::kTrackTable, static_cast<uint32_t>(r.source_index) << 16 | r.wave);
        }
        const std::vector<uint8_t> expected = lay_out_container(r.loops + 1);

        EXPECT_EQ(GuestCall(0x00139DE7).ecx(sound).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(rd16(sound + ps::kState), sound_state::kPlaying);
        EXPECT_EQ(rd32(runtime + runtime::kPlayingSounds), sound + ps::kLink) << "on the playing list";
        ASSERT_EQ(v_->find_source.calls.size(), 1u);
        EXPECT_EQ(v_->find_source.calls[0].ecx, bank);
        EXPECT_EQ(v_->find_source.calls[0].arg(0), r.source_index);
        EXPECT_EQ(rd32(t + tp::kSource), source);
        EXPECT_EQ(rd16(t + tp::kEntryIndex), r.wave);
        ASSERT_EQ(voice_fakes_->voice.calls.size(), 1u);
        EXPECT_EQ(voice_fakes_->voice.calls[0].ecx, runtime);
        EXPECT_EQ(voice_fakes_->voice.calls[0].arg(1), 0x40000001u) << "a stream voice";
        EXPECT_EQ(rd32(t + tp::kVoice), voice);
        EXPECT_EQ(rd32(voice + track_voice::kSource), source);
        EXPECT_EQ(rd32(t + tp::kLoopPasses), r.loops);
        EXPECT_EQ(rd16(t + tp::kFlags) & tp::kPaused, 0u) << "started";
        const uint32_t decoder = rd32(t + tp::kDecoder);
        ASSERT_NE(decoder, 0u) << "the track opened its decoder";
        EXPECT_EQ(rd32(decoder + decoder::audio_decoder::kRingSize), 8 * kStreamPacket);

        pump_until_end([&] { GuestCall(0x00139BF9).ecx(sound).pops(0).result(Result::None).run(); });
        EXPECT_EQ(played, expected);
        ASSERT_FALSE(f_->end.calls.empty());
        // After the end, later updates submit and end nothing more.
        const size_t submitted = f_->submit.calls.size(), ended = f_->end.calls.size();
        for (int k = 0; k < 3; k++) GuestCall(0x00139BF9).ecx(sound).pops(0).result(Result::None).run();
        EXPECT_EQ(f_->submit.calls.size(), submitted);
        EXPECT_EQ(f_->end.calls.size(), ended);
        EXPECT_EQ(rd32(t + tp::kLoopPasses), 0u);
        EXPECT_EQ(rd16(t + tp::kFlags) & tp::kReleased, 0u) << "the voice still plays";
        // The decoder released and the sound off the list before the next row.
        GuestCall(0x0014FEE1).args({decoder}).pops(4).result(Result::Eax).run();
        audio_runtime::list_unlink(sound + ps::kLink);
    }
}

}  // namespace
