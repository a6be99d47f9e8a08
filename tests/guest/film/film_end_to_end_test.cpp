// A film in memory through the game core's in-memory open and close: three
// frames with one stereo track, decoded and advanced for five frames. Each
// frame's sound block goes through the real block decoder and transforms;
// the back end hears the decoded samples in order, later blocks faded into
// the one before; the film wraps to frame 1; every block goes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "film_disk.h"
#include "film_fixture.h"
#include "guest/film/picture_decoder.h"
#include "guest/spectral/spectral_bench.h"
#include "film_file_writer.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

constexpr uint32_t kMemLoaded = 0x6B2CC0, kMemBuffer = 0x6B2CC4, kMemHandle = 0x6B2CCC;
constexpr uint32_t kFrames = 3, kPacketSamples = 64, kBlockWords = 22;

class FilmEndToEnd : public FilmTest {
protected:
    struct Fakes {
        FakeFn timer{0x001482B0, 0}, thread{0x000F9F56, 24}, mutex{0x000F8D77, 12}, event{0x000F8CD8, 16},
            resume{0x000F9DAB, 4}, wait_one{0x000F8F05, 8}, release{0x000F8DCF, 4}, close_handle{0x000F9C1D, 4},
            detach_one{0x001433F0, 0};
    };
    std::unique_ptr<Fakes> fk;
    std::unique_ptr<FakeSoundBackEnd> back;
    std::mutex heard_lock;
    std::vector<uint8_t> heard;
    uint32_t grant_buffer = 0, clock = 100;

    void SetUp() override {
        FilmTest::SetUp();
        fk = std::make_unique<Fakes>();
        fk->timer.body([this](const FakeCall&) { g_eax = clock += 16; });
        fk->thread.returns_eax(0x7707);
        fk->mutex.returns_eax(0x3303);
        fk->event.returns_eax(0xE0E0);
        fk->wait_one.returns_eax(0);
        fk->release.returns_eax(1);
        fk->close_handle.returns_eax(1);
        grant_buffer = heap(64);
        back = std::make_unique<FakeSoundBackEnd>(heap(4));
        back->record(grant_buffer, &heard, &heard_lock);
        // The block decoder's tables and the transforms' constants.
        plant_sound_block_tables(ImagePlanter());
        plant_sound_setup_and_transforms(ImagePlanter(), ImagePlanter::natural());
        // The real plane decoder reads each frame's picture: its trees and
        // counts all 0, every block kind 0, drawn by the handler the planted
        // table names for it (a copy; the others permuted behind it).
        const uint32_t handlers[10] = {0x00145786, 0x00146104, 0x001461CE, 0x00145D63, 0x0014581D,
                                       0x00146267, 0x00145A08, 0x00145DEC, 0x00145AAF, 0x00145BF0};
        for (uint32_t k = 0; k < 10; k++) ImagePlanter().u32(kFilmKindJumps + 4 * k, handlers[k]);
        for (uint32_t t = 0; t < 16; t++) ImagePlanter().u8(kFilmTreeWidths + t, 3);
        // The last service's detach destroys it and gives its record back.
        fk->detach_one.args(1).body([this](const FakeCall& c) {
            wr32(c.edi + client::kMutex, 0);
            live.erase(c.eax - rd8(c.eax - 1));
            g_eax = 1;
        });
    }
    // Three frames of 32 x 16, each with a stereo block (16-bit, playable,
    // separate channels) and an all-zero picture.
    static std::vector<uint8_t> film_bytes(uint32_t padded_to = 0) {
        std::vector<std::vector<uint32_t>> frames;
        for (uint32_t k = 0; k < kFrames; k++)
            frames.push_back(film_frame(film_sound_block(k + 1, 2), kBlockWords, kPacketSamples * 2, {{0}, {0}, {0}}));
        return film_file({32, 16, 8192, 0x70000000u | 22050}, frames, padded_to);
    }
    uint32_t film_image() {
        const std::vector<uint8_t> bytes = film_bytes();
        const uint32_t at = heap(static_cast<uint32_t>(bytes.size()));
        vavodo_copy_in(at, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return at;
    }
    // Five decodes and advances: frames 1, 2, 3, 1, 2 and their sound
    // blocks (64 samples each) heard in order; from the second on the first
    // samples fade from the previous block's tail (its last 128): the sum
    // divided as unsigned 32-bit, its low half.
    void play_five_frames(uint32_t f) {
        std::vector<uint32_t> frames;
        for (uint32_t k = 0; k < 5; k++) {
            frames.push_back(rd32(f + film_obj::kCurrentFrame));
            EXPECT_EQ(GuestCall(0x00140190).args({f}).pops(4).result(Result::Eax).run().eax, 0u);
            GuestCall(0x001407D0).args({f}).pops(4).result(Result::None).run();
        }
        EXPECT_EQ(frames, (std::vector<uint32_t>{1, 2, 3, 1, 2}));
        EXPECT_EQ(rd32(f + film_obj::kCurrentFrame), 3u);
        EXPECT_EQ(rd32(f + film_obj::kFramesDecoded), 5u);
        const float pcm = 64.0f / 32.0f;
        const uint32_t played[5] = {1, 2, 3, 1, 2};
        ASSERT_EQ(heard.size(), 5u * 2 * kPacketSamples);
        for (uint32_t m = 0; m < 5; m++) {
            const std::vector<int32_t> now = film_block_samples(played[m], 2, pcm);
            const std::vector<int32_t> before = film_block_samples(played[m ? m - 1 : 0], 2, pcm);
            for (uint32_t i = 0; i < kPacketSamples; i++) {
                const int32_t v = film_faded_sample(now, m ? &before : nullptr, i);
                const int16_t got = static_cast<int16_t>(heard[2 * (m * kPacketSamples + i)] |
                                                         heard[2 * (m * kPacketSamples + i) + 1] << 8);
                ASSERT_NEAR(got, v, 1) << "block " << m << " sample " << i;
            }
        }
    }
};


TEST_F(FilmEndToEnd, InMemoryFilmPlaysAndCloses) {
    wr8(kMemLoaded, 1);
    wr32(kMemBuffer, film_image());
    ASSERT_EQ(GuestCall(0x000E9200).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    const uint32_t f = rd32(kMemHandle);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(rd32(kFilmOpenTracks), 1u);
    play_five_frames(f);
    ASSERT_EQ(GuestCall(0x000E9240).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_TRUE(live.empty()) << live.size() << " blocks left";
    EXPECT_EQ(rd32(kFilmOpenTracks), 0u);
    EXPECT_EQ(rd32(kFilmSoundService), 0u);
}

// The same film as a file of the game disc, opened by name through the film
// player's open with the default open and the file reader; its frames come
// through the reader's ring and direct reads.
class FilmFileEndToEnd : public FilmEndToEnd {
protected:
    FilmDisk disk;
    void lay_out_guest() override { disk.lay_out(false); }
    void TearDown() override {
        disk.tear_down();
        FilmEndToEnd::TearDown();
    }
};

TEST_F(FilmFileEndToEnd, FileFilmPlaysThroughTheReader) {
    // Padded past the ring of 8192 bytes the override asks for, so that the
    // film is read through the ring, not preloaded.
    const uint32_t padded = 20000;
    const std::vector<uint8_t> bytes = film_bytes(padded);
    disk.put("film.bin", std::string(bytes.begin(), bytes.end()));
    const char name[] = "D:\\film.bin";
    const uint32_t text = heap(sizeof name);
    vavodo_copy_in(text, name, sizeof name);
    wr32(kFilmBufferOverride, 1);
    const uint32_t f =
        GuestCall(0x0013E9E0).args({text, open_flag::kBufferOverride}).pops(8).result(Result::Eax).run().eax;
    ASSERT_NE(f, 0u) << film_guest_text(kFilmErrorText);
    const uint32_t r = f + film_obj::kReader;
    EXPECT_EQ(rd32(r + reader::kReadAt), 0x00147BA0u) << "the default open's table";
    EXPECT_EQ(rd32(r + reader::kFilmSize), padded);
    EXPECT_EQ(rd32(r + reader::kRingSize), 8192u);
    EXPECT_EQ(rd32(f + film_obj::kMemoryFrames), 0u) << "not preloaded";
    play_five_frames(f);
    EXPECT_EQ(rd32(r + reader::kError), 0u);
    EXPECT_GT(rd32(r + reader::kBytesRead), 0u);
    const size_t closes = fk->close_handle.count();
    GuestCall(0x00140990).args({f}).pops(4).result(Result::None).run();
    EXPECT_GT(fk->close_handle.count(), closes) << "the reader's file closed";
    EXPECT_TRUE(live.empty()) << live.size() << " blocks left";
}

}  // namespace
