// One film sound track opened on the game's real sound library and the
// landed audio processor emulation: the device the set-up probes and the
// open makes, the buffer with the track's memory and format, its silence,
// and everything given back at the close.
#include <gtest/gtest.h>

#include <memory>

#include "guest/dsound/playback_fixture.h"
#include "guest/film/film_layout.h"
#include "guest/film/sound_track_layout.h"
#include "sound_library_fakes.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;
using namespace film::sound_track;

class FilmTrackOnTheLibrary : public PlaybackTest {
protected:
    // The film's sound memory from the guest C runtime's heap, faked over
    // the test heap.
    struct RuntimeHeap {
        FakeFn allocate{0x001017D0, 0}, release{0x00101725, 0};
    };
    std::unique_ptr<RuntimeHeap> runtime;
    uint32_t released = 0;

    void SetUp() override {
        PlaybackTest::SetUp();
        runtime = std::make_unique<RuntimeHeap>();
        runtime->allocate.args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0), 4096); });
        runtime->release.args(1).body([this](const FakeCall&) { released++; });
        plant_no_sound_device();
        wr32(kFilmAllocHook, 0);
    }
    void TearDown() override {
        runtime.reset();
        PlaybackTest::TearDown();
    }
};

TEST_F(FilmTrackOnTheLibrary, OpenMakesTheBufferWithItsMemoryAndFormat) {
    ASSERT_EQ(GuestCall(0x00148F30).args({0}).pops(4).result(Result::Eax).run().eax, kFilmTrackOpen);
    EXPECT_EQ(rd32(kFilmSoundDevice), 0xFFFFFFFFu) << "the probe's device released";
    const uint32_t t = heap(kBytes), film_record = heap(64);
    vavodo_fill(film_record, 0, 64);
    ASSERT_EQ(GuestCall(kFilmTrackOpen)
                  .args({t, 22050, 16, 2, 0, film_record})
                  .pops(24)
                  .result(Result::Eax)
                  .run()
                  .eax,
              1u);
    const uint32_t buffer = rd32(t + kBuffer), memory = rd32(t + kMemory), size = rd32(t + kSize);
    ASSERT_NE(buffer, 0u);
    ASSERT_NE(memory, 0u);
    EXPECT_NE(rd32(kFilmSoundDevice), 0xFFFFFFFFu);
    EXPECT_EQ(size, 53248u);  // 88200 x 0.6 = 52920, up to 1024
    // The library's lock hands out the track's own memory, silenced.
    const uint32_t regions = heap(16);
    ASSERT_EQ(GuestCall(0x0012A0D1)
                  .args({buffer, 0, size, regions, regions + 4, regions + 8, regions + 12, 0})
                  .pops(32)
                  .result(Result::Eax)
                  .run()
                  .eax,
              0u);
    EXPECT_EQ(rd32(regions), memory);
    EXPECT_EQ(rd32(regions + 4), size);
    EXPECT_EQ(rd32(regions + 8), 0u);
    for (uint32_t k = 0; k < size; k += 509) ASSERT_EQ(rd8(memory + k), 0u) << k;
    GuestCall(0x00128C8D)
        .args({buffer, rd32(regions), rd32(regions + 4), rd32(regions + 8), rd32(regions + 12)})
        .pops(20)
        .result(Result::Eax)
        .run();
    // Not playing before its pre-fill; the library agrees.
    const uint32_t status = heap(4);
    wr32(status, 0xEEEEEEEE);
    GuestCall(0x0012A079).args({buffer, status}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(rd32(status), 0u);
    // The close gives the buffer, its memory and the device back.
    EXPECT_EQ(GuestCall(rd32(t + 4 * 7)).args({t}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(t + kBuffer), 0u);
    EXPECT_EQ(released, 1u);
    EXPECT_EQ(rd32(kFilmSoundTracksOpen), 0u);
    EXPECT_EQ(rd32(kFilmSoundDevice), 0xFFFFFFFFu);
}

}  // namespace
