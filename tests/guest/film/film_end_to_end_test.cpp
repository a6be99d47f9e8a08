// A film in memory through the game core's in-memory open and close: three
// frames with one stereo track, decoded and advanced for five frames. The
// back end hears the decoded samples in order, later blocks faded into the
// one before; the film wraps to frame 1; every block goes back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "film_fixture.h"
#include "guest/film/picture_decoder.h"

using namespace vavodo_test;
using namespace film;

namespace {

constexpr uint32_t kMemLoaded = 0x6B2CC0, kMemBuffer = 0x6B2CC4, kMemHandle = 0x6B2CCC;
constexpr uint32_t kFrames = 3, kFrameBytes = 32, kPacketSamples = 64;

class FilmEndToEnd : public FilmTest {
protected:
    struct Fakes {
        FakeFn timer{0x001482B0, 0}, thread{0x000F9F56, 24}, mutex{0x000F8D77, 12}, event{0x000F8CD8, 16},
            resume{0x000F9DAB, 4}, wait_one{0x000F8F05, 8}, release{0x000F8DCF, 4}, close_handle{0x000F9C1D, 4},
            detach_one{0x001433F0, 0};
        FakeFn sound_decoder{0x00147530, 0};
    };
    std::unique_ptr<Fakes> fk;
    std::unique_ptr<FakeSoundBackEnd> back;
    std::vector<uint8_t> heard;
    uint32_t grant_buffer = 0, blocks_decoded = 0, clock = 100;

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
        back->ready.returns_eax(1);
        back->lock.body([this](const FakeCall& c) {  // 40 bytes at a time
            wr32(c.arg(1), grant_buffer);
            wr32(c.arg(2), 40);
            g_eax = 1;
        });
        back->unlock.body([this](const FakeCall& c) {
            for (uint32_t k = 0; k < c.arg(1); k++) heard.push_back(rd8(grant_buffer + k));
        });
        // The back end gives its open count back when its track closes.
        back->close.body([](const FakeCall&) { wr32(kFilmOpenTracks, rd32(kFilmOpenTracks) - 1); });
        // Block m: samples 100 m + i.
        fk->sound_decoder.args(10).body([this](const FakeCall& c) {
            for (uint32_t i = 0; i < 2048; i++) wr16(c.arg(6) + 2 * i, static_cast<uint16_t>(100 * blocks_decoded + i));
            blocks_decoded++;
            g_eax = 8;
        });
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
    uint32_t film_image() {
        const uint32_t tables = 44 + 12, frames_at = tables + 4 * (kFrames + 1);
        const uint32_t at = heap(frames_at + kFrameBytes * kFrames);
        const uint32_t header[11] = {0x694B4942, frames_at + kFrameBytes * kFrames - 8, kFrames, kFrameBytes, kFrames,
                                     32, 16, 30, 1, 0, 1};
        for (uint32_t k = 0; k < 11; k++) wr32(at + 4 * k, header[k]);
        wr32(at + 44, 8192);                                  // track size
        wr32(at + 48, 0x70000000u | 22050);                   // 16-bit stereo, playable, separate channels
        wr32(at + 52, 0);                                     // id 0
        for (uint32_t k = 0; k <= kFrames; k++) wr32(at + tables + 4 * k, (frames_at + kFrameBytes * k) | (k == 0));
        for (uint32_t k = 0; k < kFrames; k++) {
            const uint32_t frame = at + frames_at + kFrameBytes * k;
            wr32(frame + 0, 12);                  // packet: count and 8 bytes of data
            wr32(frame + 4, kPacketSamples * 2);  // 128 decoded bytes wanted
            wr32(frame + 16, 8);                  // luma length
        }
        return at;
    }
};

TEST_F(FilmEndToEnd, InMemoryFilmPlaysAndCloses) {
    wr8(kMemLoaded, 1);
    wr32(kMemBuffer, film_image());
    ASSERT_EQ(GuestCall(0x000E9200).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    const uint32_t f = rd32(kMemHandle);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(rd32(kFilmOpenTracks), 1u);
    std::vector<uint32_t> frames;
    for (uint32_t k = 0; k < 5; k++) {
        frames.push_back(rd32(f + film_obj::kCurrentFrame));
        EXPECT_EQ(GuestCall(0x00140190).args({f}).pops(4).result(Result::Eax).run().eax, 0u);
        GuestCall(0x001407D0).args({f}).pops(4).result(Result::None).run();
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 2, 3, 1, 2}));
    EXPECT_EQ(rd32(f + film_obj::kCurrentFrame), 3u);
    EXPECT_EQ(rd32(f + film_obj::kFramesDecoded), 5u);
    // Five blocks of 64 samples each, heard in order; from the second on the
    // first samples fade from the previous block's tail (its last 128).
    std::vector<uint8_t> want;
    for (uint32_t m = 0; m < 5; m++) {
        for (uint32_t i = 0; i < kPacketSamples; i++) {
            uint32_t v = 100 * m + i;
            if (m > 0) {
                const uint32_t tail = 100 * (m - 1) + (2048 - 128) + i;
                v = (tail * (128 - i) + (100 * m + i) * i) / 128;
            }
            want.push_back(static_cast<uint8_t>(v));
            want.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    EXPECT_EQ(heard, want);
    ASSERT_EQ(GuestCall(0x000E9240).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_TRUE(live.empty()) << live.size() << " blocks left";
    EXPECT_EQ(rd32(kFilmOpenTracks), 0u);
    EXPECT_EQ(rd32(kFilmSoundService), 0u);
}

}  // namespace
