// The road of one compressed music track over the real sound library and
// the audio processor emulation: a bank written by `SoundBuilder` whose entry
// plays wave 0 of the wave source "music", a wave file whose entry 0 is a
// written stream's container (16-bit mono PCM at the processor's 48 kHz);
// the entry started through the start entry takes a stream voice of the
// library, the track opens its stream context and the decoder, and the
// runtime's pump, run once a frame, decodes packets into the library's
// stream, whose samples the frame pass mixes at the track's level, sample
// for sample the PCM the host computes from the frames written, pass by
// pass. Only the file and memory calls of the system library, the runtime's
// allocation, its event pool and its scheduler (which runs every event at
// once) are stood in for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "../decoder/decoder_bench.h"
#include "../decoder/written_stream_bench.h"
#include "../dsound/playback_fixture.h"
#include "game_bodies.h"
#include "../dsound/playback_levels.h"
#include "guest/sound/runtime_layout.h"
#include "kernel/timer_thread.h"
#include "music_track_road.h"

using namespace vavodo_test;
namespace ps = audio_runtime::playing;
namespace tp = audio_runtime::track_player;

namespace VAVODO_TEST_FILE {
using namespace audio_runtime;

using Road = MusicTrackRoad;

const uint16_t kAttenuation = 5;
const uint32_t kEventHandlers = 0x0013867D, kPlay = 0x00138439, kFinish = 0x0013864F;
const uint32_t kSchedule = 0x0016FF10;  // the runtime's schedule slot: code where no routine lies

class MusicTrackPlayback : public PlaybackTest {
protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        sound_bodies_alone();
        files_ = std::make_unique<DecoderFileFakes>([this](uint32_t n) { return heap(n); }, completions_, blocks_);
        files_->serve_file(file_);
        f_ = std::make_unique<Fakes>();
        f_->alloc.body([this](const FakeCall& c) {
            g_eax = heap(c.arg(1), 512);
            for (uint32_t k = 0; k < c.arg(1); k++) wr8(g_eax + k, 0);
        });
        f_->parser_alloc.args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) ? c.arg(0) : 4); });
        f_->parser_release.args(1);
        f_->cancel.returns_eax(1);
        f_->take_event.body([this](const FakeCall&) { g_eax = heap(64); });
        // The runtime's scheduler: every event runs at once through the
        // runtime's event handler; the play event's kind leads to the play.
        f_->schedule.body([](const FakeCall& c) {
            vavodo_icall_args(0x00138398, 0x00012345, {c.arg(0), c.arg(1)});
            g_eax = 0;
        });
        for (uint32_t k = 0; k < 15; k++) ImagePlanter().u32(kEventHandlers + 4 * k, k == 0 ? kPlay : kFinish);
        plant_decoder_vtable();
        ContainerBuilder::plant_identifiers();
        stream_.plant(heap(64));
        stages_ = std::make_unique<WrittenStreamStages>();
        // The runtime on the library's device, its scheduler's slot planted.
        const uint32_t device = create_device();
        ASSERT_NE(device, 0u);
        const uint32_t table = heap(16);
        wr32(table, kSchedule);
        runtime_ = Road::plant_runtime(heap_fn(), device, table);
    }
    void TearDown() override {
        wr32(kInstance, 0);
        stages_.reset();
        f_.reset();
        files_.reset();
        PlaybackTest::TearDown();
    }

    Road::Heap heap_fn() {
        return [this](uint32_t n, uint32_t align) { return heap(n, align); };
    }
    // One frame: the frame pass (its left samples kept), the timer thread's
    // pass and the runtime's pump.
    void pass() {
        const uint32_t slot = (state_->frame_counter % 8) * APU_FRAME_SAMPLES;
        frame();
        for (uint32_t k = 0; k < APU_FRAME_SAMPLES; k++) left_.push_back(state_->period[slot + k][0]);
        kernel_timer_tick();
        GuestCall(0x00135CAB).pops(0).result(Result::None).run();
    }
    // The entry started with `loops` loop passes and mixed for 200 frames:
    // what the frame pass made of the track is the decoded PCM of every pass
    // at the track's level, the record's attenuation below the library's
    // default headroom of 600, the bins' headroom 1.
    void plays_passes(uint16_t loops) {
        const std::vector<CodecStreamWriter::Frame> frames = WrittenStreamSetup::loud_frames();
        const std::vector<int32_t> want = stream_.reference(frames);
        file_ = Road::wave_file(WrittenStreamSetup::file(frames));
        const uint32_t source = Road::wave_source(heap_fn(), runtime_, DecoderFileFakes::kHandle);
        ASSERT_NE(source, 0u);
        const uint32_t bank = Road::bank(heap_fn(), runtime_, loops, kAttenuation), out = heap(4);
        ASSERT_NE(bank, 0u);
        ASSERT_EQ(GuestCall(0x00134C0B).args({bank, 0, 0, 0, out}).pops(20).result(Result::Eax).run().eax, 0u);
        const uint32_t s = rd32(out);
        ASSERT_NE(s, 0u);
        const uint32_t track = rd32(s + ps::kTracks);
        EXPECT_EQ(rd32(track + tp::kSource), source) << "the bank found the source by name";
        ASSERT_NE(rd32(track + tp::kDecoder), 0u) << "the track opened its decoder";
        const uint32_t voice = rd32(track + tp::kVoice);
        ASSERT_NE(voice, 0u);
        EXPECT_NE(rd32(voice + track_voice::kStream), 0u) << "a stream of the library";
        for (int k = 0; k < 200; k++) pass();

        const float g = gain(attenuation(-static_cast<int32_t>(16 * kAttenuation) - 600), 1);
        const size_t skip = WrittenStreamSetup::kBlock;
        std::vector<int16_t> heard;
        for (uint32_t p = 0; p <= loops; p++)
            for (size_t i = skip; i < want.size(); i++)
                heard.push_back(output(normalised(static_cast<int16_t>(want[i])), g));
        int32_t peak = 0;
        for (int16_t v : heard) peak = std::max(peak, std::abs(int32_t{v}));
        EXPECT_GT(peak, 5000) << "loud enough that the level shows";
        const size_t first = first_sound(left_), first_heard = first_sound(heard);
        ASSERT_LT(first, left_.size()) << "the frame pass mixed nothing";
        ASSERT_GE(first, first_heard);
        const size_t start = first - first_heard;
        // The output runs to the data's end: the stream stops only once the
        // last packet's frames have left the voice's queue. The very last
        // frame is the one the resampler holds when its next fetch finds no
        // data, and it goes; after it nothing is heard.
        const size_t played = heard.size() - 1;
        ASSERT_LE(start + played, left_.size());
        for (size_t n = 0; n < played; n++)
            ASSERT_LE(std::abs(left_[start + n] - heard[n]), 1) << "sample " << n << " of " << heard.size();
        EXPECT_EQ(first_sound(left_, start + played), left_.size()) << "heard after the data's end";
        EXPECT_EQ(rd32(track + tp::kLoopPasses), 0u);
        // The sound finished with its last pass: the track gave its voice,
        // stream context and decoder back, and the library's stream has
        // stopped (it can take a packet; neither playing nor paused).
        EXPECT_EQ(rd16(s + ps::kState), sound_state::kFinished);
        EXPECT_EQ(rd16(track + tp::kFlags) & tp::kReleased, tp::kReleased);
        EXPECT_EQ(rd32(track + tp::kContext), 0u);
        EXPECT_EQ(rd32(track + tp::kDecoder), 0u);
        const uint32_t status = heap(4);
        GuestCall(0x00129802).args({rd32(voice + track_voice::kStream), status}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(rd32(status), 1u);
        EXPECT_EQ(rd32(runtime_ + runtime::kPlayingSounds), runtime_ + runtime::kPlayingSounds)
            << "off the playing list";
    }
    static size_t first_sound(const std::vector<int16_t>& out, size_t from = 0) {
        while (from < out.size() && out[from] == 0) from++;
        return from;
    }

    struct Fakes {
        FakeFn alloc{0x00137197, 8}, free{0x001371E1, 8}, parser_alloc{0x001017D0, 0}, parser_release{0x00101725, 0},
            cancel{0x00107747, 4}, take_event{0x001353DC, 0}, schedule{kSchedule, 8};
    };
    std::deque<DecoderFileFakes::Completion> completions_;
    std::vector<uint32_t> blocks_;
    std::vector<uint8_t> file_;
    std::unique_ptr<DecoderFileFakes> files_;
    std::unique_ptr<Fakes> f_;
    std::unique_ptr<WrittenStreamStages> stages_;
    WrittenStreamSetup stream_;
    std::vector<int16_t> left_;
    uint32_t runtime_ = 0;
};

// Without a loop pass the track plays the stream once; with one, twice,
// the decoder restarted at the end of the first pass. At the end the track
// tells the stream that no more data comes: the stream stops once its
// packets have played, every frame of the last one heard, and nothing is
// heard after the last pass.
TEST_F(MusicTrackPlayback, WithoutALoopPassTheMixedStreamIsTheDecodedPcmOnce) { plays_passes(0); }
TEST_F(MusicTrackPlayback, ALoopPassRestartsTheDecoderAndThePcmIsMixedTwice) { plays_passes(1); }

}  // namespace
