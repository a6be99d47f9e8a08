// The film's sound output: the device set-up and its probe, opening tracks
// (sizes, format, memory, settings, silence), the volume, pan and mix-bin
// settings, closing, a second track on the same device, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "film_fixture.h"
#include "guest/film/sound_track_layout.h"
#include "sound_library_fakes.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;
using namespace film::sound_track;

// set_up() answers kOpen itself, the address open() then calls, or 0 when there is no opener to
// hand out.
constexpr uint32_t kSetUp = 0x00148F30, kOpen = 0x00148C70;
// Planted in the image by SetUp and used by hundredths(), so the guest's conversion and the
// expected values rest on the same factors. kK1 stays a float because the image word is an f32.
constexpr float kK1 = 1.0f / 30000.0f;
constexpr double kK2 = 1900.0;

// Expected library level for a linear volume: 1900 x log10(v / 30000), rounded to a whole number
// and floored at -10000. 300 gives 1900 x -2 = -3800, 1 gives -8507, and 32767 gives 73, above
// zero because it exceeds 30000.
int32_t hundredths(int32_t v) {
    if (v > 32767) v = 32767;
    // Zero leaves before the logarithm, which would be minus infinity and has no int32_t value.
    if (v == 0) return -10000;
    const double level = kK2 * std::log10(static_cast<double>(kK1) * v);
    const int32_t db = static_cast<int32_t>(std::nearbyint(level));
    return db < -10000 ? -10000 : db;
}

// The fakes count calls over a whole test, so later expectations include the device probe made by
// set_up(0). A test that opens tracks calls set_up first, since that plants the create routine the
// opener needs.
class SoundOutput : public FilmTest {
protected:
    std::unique_ptr<SoundLibraryFakes> lib;
    uint32_t film_record = 0;

    void SetUp() override {
        FilmTest::SetUp();
        lib = std::make_unique<SoundLibraryFakes>();
        plant_no_sound_device();
        ImagePlanter().f32(0x0018AC98, kK1).f64(0x0018AC90, kK2);
        // A zeroed film record carries no frame count or rate, so a track opened with it is
        // pre-filled by one chunk. Tests wanting a longer pre-fill write the fields themselves.
        film_record = heap(64);
        vavodo_fill(film_record, 0, 64);
    }
    void TearDown() override {
        // Reverse of SetUp: the fakes go while the base fixture they were built on still stands.
        lib.reset();
        FilmTest::TearDown();
    }
    static uint32_t set_up(uint32_t d) { return GuestCall(kSetUp).args({d}).pops(4).result(Result::Eax).run().eax; }
    // Six stack arguments, 24 bytes, popped by the routine. The film record comes last, and the
    // fifth argument is a recognisable filler.
    uint32_t open(uint32_t t, uint32_t rate, uint32_t bits, uint32_t channels) {
        return GuestCall(kOpen)
            .args({t, rate, bits, channels, 0x5E5E5E5E, film_record})
            .pops(24)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // The record and 16 bytes beyond it start as 0xEE, so a test can tell a field the opener
    // cleared from one it never touched, and notice a write past kBytes.
    uint32_t track() {
        const uint32_t t = heap(kBytes + 16);
        vavodo_fill(t, 0xEE, kBytes + 16);
        return t;
    }
    // Calls routine k through the address stored in the track's own record, so the track must have
    // been opened successfully first. The track is the first argument, and `pops` counts its 4
    // bytes too.
    static uint32_t slot(uint32_t t, uint32_t k, std::initializer_list<uint32_t> rest, uint32_t pops) {
        std::vector<uint32_t> args = {t};
        args.insert(args.end(), rest.begin(), rest.end());
        return GuestCall(rd32(t + 4 * k)).args(args).pops(pops).result(Result::Eax).run().eax;
    }
};

// One sequence over shared device words: each step starts from what the previous one left, unless
// plant_no_sound_device resets them, and the creation counts run on through the test.
TEST_F(SoundOutput, DeviceSetUp) {
    // No device: the player makes its own, probed once and released.
    EXPECT_EQ(set_up(0), kOpen);
    EXPECT_EQ(rd32(kFilmCreateDevice), 0x0012B9DEu);
    EXPECT_EQ(rd32(kFilmOwnDevice), 1u);
    ASSERT_EQ(lib->create_device.count(), 1u);
    // The second argument is the address of the device word itself, so the library's answer lands
    // there directly. The word is back at 0xFFFFFFFF once the probe's device is released.
    EXPECT_EQ(lib->create_device.calls[0].args, (std::vector<uint32_t>{0, kFilmSoundDevice, 0}));
    ASSERT_EQ(lib->release_device.count(), 1u);
    EXPECT_EQ(lib->release_device.calls[0].arg(0), lib->device);
    EXPECT_EQ(rd32(kFilmSoundDevice), 0xFFFFFFFFu);
    // A failing probe: no opener.
    lib->device_result = 0x80004005u;
    EXPECT_EQ(set_up(0), 0u);
    EXPECT_EQ(lib->release_device.count(), 1u);
    // The game's device: kept, nothing made.
    plant_no_sound_device();
    EXPECT_EQ(set_up(0x6000), kOpen);
    EXPECT_EQ(rd32(kFilmSoundDevice), 0x6000u);
    EXPECT_EQ(rd32(kFilmOwnDevice), 0u);
    // Two creations so far, the good probe and the failing one; being given the game's device adds
    // none.
    EXPECT_EQ(lib->create_device.count(), 2u);
    // Another device: refused while the image fixes the first, else taken.
    wr32(kFilmDeviceFixed, 1);
    EXPECT_EQ(set_up(0x7000), 0u);
    EXPECT_EQ(rd32(kFilmSoundDevice), 0x6000u);
    EXPECT_EQ(set_up(0x6000), kOpen) << "the same device passes";
    wr32(kFilmDeviceFixed, 0);
    EXPECT_EQ(set_up(0x7000), kOpen);
    EXPECT_EQ(rd32(kFilmSoundDevice), 0x7000u);
    // Tracks open: no probe.
    wr32(kFilmSoundTracksOpen, 1);
    wr32(kFilmSoundDevice, 0xFFFFFFFFu);
    // A probe would succeed here, so only the unchanged creation count below shows that none was
    // made.
    lib->device_result = 0;
    EXPECT_EQ(set_up(0), kOpen);
    EXPECT_EQ(lib->create_device.count(), 2u);
}

// 44100 Hz stereo 16-bit: the sizes, the format handed to the library, the
// memory, the settings applied, the buffer silenced, the pre-fill.
TEST_F(SoundOutput, OpenSizesFormatAndSettings) {
    set_up(0);
    wr32(film_record + 8, 300);  // frames x den x B / num: ten seconds, more than the buffer
    // With the 300 frames above this gives 300 x 1 x 176400 / 30 = 1764000 bytes, so the pre-fill
    // is cut to the buffer's 106496.
    wr32(film_record + 20, 30);
    wr32(film_record + 24, 1);
    const uint32_t t = track();
    std::vector<uint32_t> description, format;
    // Replaces the default fake, so it must also hand out the buffer and answer 0. The six
    // description words and the format behind word 3 are copied while the call runs.
    lib->create_buffer.body([&](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), lib->device);
        for (uint32_t k = 0; k < 6; k++) description.push_back(rd32(c.arg(1) + 4 * k));
        const uint32_t f = rd32(c.arg(1) + 12);
        for (uint32_t k = 0; k < 18; k += 2) format.push_back(rd16(f + k));
        wr32(c.arg(2), lib->next_buffer);
        g_eax = 0;
    });
    // Fills the memory with 0x55 as it is handed over, so the zeros checked at the end must have
    // been written afterwards.
    lib->memory.body([&](const FakeCall& c) {
        lib->buffer_memory = c.arg(1);
        lib->buffer_size = c.arg(2);
        vavodo_fill(c.arg(1), 0x55, c.arg(2));
    });
    ASSERT_EQ(open(t, 44100, 16, 2), 1u);
    EXPECT_EQ(rd32(kFilmSoundTracksOpen), 1u);
    EXPECT_EQ(lib->create_device.count(), 2u) << "the probe, then the device of the first track";
    // Word 3 is the pointer to the format, whose value isn't fixed, so it is compared with itself.
    // The first word, 24, is the size of the six words.
    EXPECT_EQ(description, (std::vector<uint32_t>{24, 0xA0, 0, description[3], 0, 0}));
    // Nine 16-bit halves of a PCM wave format: tag 1, 2 channels, the rate and the bytes per
    // second each as low and high half, 4 bytes a frame, 16 bits, no extra bytes.
    EXPECT_EQ(format, (std::vector<uint32_t>{1, 2, 44100 & 0xFFFF, 44100 >> 16, 176400 & 0xFFFF, 176400 >> 16, 4,
                                             16, 0}));
    // 0.6 seconds at 176400 bytes a second is 105840, and 106496 = 104 x 1024 is the next multiple
    // of 1024. The chunk, 8960 = 35 x 256, is the next multiple of 256 above a twentieth of a
    // second, 8820. The threshold is nine tenths of the size, rounded down.
    EXPECT_EQ(rd32(t + kSize), 106496u);
    EXPECT_EQ(rd32(t + kChunk), 8960u);
    EXPECT_EQ(rd32(t + kThreshold), 95846u);
    EXPECT_EQ(rd32(t + kDelivery), 8960u);
    EXPECT_EQ(rd32(t + kGapLimit), 540u);
    EXPECT_EQ(rd32(t + kBuffer), lib->next_buffer);
    EXPECT_EQ(lib->buffer_size, 106496u);
    EXPECT_EQ(rd32(t + kMemory), lib->buffer_memory);
    EXPECT_EQ(rd32(t + kOffered), 106496u);
    EXPECT_EQ(rd32(t + kPrefill), 106496u);
    EXPECT_EQ(rd32(t + kOn), 1u);
    EXPECT_EQ(rd32(t + kVolume), 32767u);
    EXPECT_EQ(rd32(t + kPan), 32767u);
    EXPECT_EQ(rd32(t + kPlaying), 0u);
    EXPECT_EQ(rd32(t + kWritePos), 0u);
    // The record begins with ten routine addresses, the ones slot() calls by index: 3 sets the
    // volume, 4 the pan, 7 closes, 8 sets the mix bins and 9 their volumes.
    const uint32_t rows[10] = {0x00148630, 0x001487C0, 0x00148900, 0x00148990, 0x001489C0,
                               0x00148B70, 0x00148AD0, 0x00148BE0, 0x001489F0, 0x00148A30};
    for (uint32_t k = 0; k < 10; k++) EXPECT_EQ(rd32(t + 4 * k), rows[k]) << k;
    EXPECT_EQ(rd32(t + 100), 0u) << "cleared";
    EXPECT_EQ(rd32(t + kBytes), 0xEEEEEEEEu) << "nothing past the record";
    // The settings: rate, volume, headroom 0, the six default mix bins.
    ASSERT_EQ(lib->frequency.count(), 1u);
    EXPECT_EQ(lib->frequency.calls[0].args, (std::vector<uint32_t>{lib->next_buffer, 44100}));
    EXPECT_EQ(static_cast<int32_t>(lib->volume.calls[0].arg(1)), hundredths(32767));
    EXPECT_EQ(lib->headroom.calls[0].args, (std::vector<uint32_t>{lib->next_buffer, 0}));
    ASSERT_EQ(lib->bins_seen.size(), 1u);
    EXPECT_EQ(lib->bins_seen[0], (std::vector<std::pair<uint32_t, int32_t>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
    EXPECT_EQ(lib->mix_volumes.count(), 0u);
    // The whole buffer silenced.
    for (uint32_t k = 0; k < 106496; k += 997) ASSERT_EQ(rd8(lib->buffer_memory + k), 0u) << k;
    // The stride of 997 last lands on byte 105682, so the final byte is checked by itself.
    EXPECT_EQ(rd8(lib->buffer_memory + 106495), 0u);
}

// 8-bit mono: the delivery doubled, silence 0x80, the pre-fill one chunk
// without the film's rate.
TEST_F(SoundOutput, EightBitTrack) {
    set_up(0);
    lib->memory.body([&](const FakeCall& c) {
        lib->buffer_memory = c.arg(1);
        lib->buffer_size = c.arg(2);
    });
    const uint32_t t = track();
    ASSERT_EQ(open(t, 22050, 8, 1), 1u);
    // 22050 bytes a second: 0.6 seconds is 13230, rounded up to 13 x 1024 = 13312.
    EXPECT_EQ(rd32(t + kSize), 13312u);
    EXPECT_EQ(rd32(t + kChunk), 1280u);
    EXPECT_EQ(rd32(t + kDelivery), 2560u);
    EXPECT_EQ(rd32(t + kOffered), 1280u);
    for (uint32_t k = 0; k < 13312; k += 331) ASSERT_EQ(rd8(lib->buffer_memory + k), 0x80u) << k;
}

TEST_F(SoundOutput, VolumePanAndMixBins) {
    set_up(0);
    const uint32_t t = track();
    ASSERT_EQ(open(t, 44100, 16, 2), 1u);
    // `stored` is what the record keeps and `sent` what the library gets. 40000 is stored clamped
    // to 32767, while 0xFFFFFFFB, -5 as a signed value, is stored unchanged and sent as the floor.
    const struct {
        uint32_t in, stored;
        int32_t sent;
    } volumes[] = {{0, 0, -10000}, {40000, 32767, hundredths(32767)}, {1, 1, hundredths(1)}, {300, 300, hundredths(300)},
                   {0xFFFFFFFBu, 0xFFFFFFFBu, -10000}};
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.in);
        slot(t, 3, {v.in}, 8);
        EXPECT_EQ(rd32(t + kVolume), v.stored);
        EXPECT_EQ(static_cast<int32_t>(lib->volume.calls.back().arg(1)), v.sent);
    }
    slot(t, 4, {70000}, 8);
    EXPECT_EQ(rd32(t + kPan), 65536u);
    slot(t, 4, {65536}, 8);
    EXPECT_EQ(rd32(t + kPan), 65536u);
    // Twelve bins, 20 to 31, are offered; the record keeps the first eight, 20 to 27.
    const uint32_t bins = heap(4 * 12);
    for (uint32_t k = 0; k < 12; k++) wr32(bins + 4 * k, 20 + k);
    slot(t, 8, {bins, 12}, 12);
    EXPECT_EQ(rd32(t + kMixBinCount), 8u);
    std::vector<std::pair<uint32_t, int32_t>> eight;
    for (uint32_t k = 0; k < 8; k++) eight.push_back({20 + k, 0});
    EXPECT_EQ(lib->bins_seen.back(), eight);
    slot(t, 8, {bins, 0}, 12);
    EXPECT_EQ(lib->bins_seen.back().size(), 6u) << "count 0: the six defaults";
    const uint32_t linear = heap(4 * 9);
    // Nine values for eight places: the last is dropped, 50000 is clamped like 32767, and 0 goes
    // to the floor.
    const uint32_t values[9] = {0, 32767, 100, 50000, 1, 2, 3, 4, 5};
    for (uint32_t k = 0; k < 9; k++) wr32(linear + 4 * k, values[k]);
    slot(t, 9, {bins, linear, 9}, 16);
    EXPECT_EQ(rd32(t + kMixVolumeCount), 8u);
    ASSERT_EQ(lib->volumes_seen.size(), 1u);
    ASSERT_EQ(lib->volumes_seen[0].size(), 8u);
    for (uint32_t k = 0; k < 8; k++) {
        EXPECT_EQ(lib->volumes_seen[0][k].first, 20 + k);
        EXPECT_EQ(lib->volumes_seen[0][k].second, hundredths(static_cast<int32_t>(values[k]))) << k;
    }
    EXPECT_EQ(lib->volumes_seen[0][0].second, -10000);
    // Later settings send the volume list again.
    slot(t, 3, {500}, 8);
    EXPECT_EQ(lib->volumes_seen.size(), 2u);
}

// Two tracks share the device the first one made; it goes with the last close.
TEST_F(SoundOutput, SecondTrackUsesTheSameDevice) {
    set_up(0);
    const uint32_t a = track(), b = track();
    ASSERT_EQ(open(a, 44100, 16, 2), 1u);
    // A different handle for the second buffer, so the stop and release checks below can tell
    // which track's buffer was closed.
    lib->next_buffer = 0x00B1F000;
    ASSERT_EQ(open(b, 22050, 16, 1), 1u);
    EXPECT_EQ(lib->create_device.count(), 2u) << "the probe and one device";
    EXPECT_EQ(lib->create_buffer.calls[1].arg(0), lib->device);
    EXPECT_EQ(rd32(kFilmSoundTracksOpen), 2u);
    EXPECT_EQ(slot(a, 7, {}, 4), 1u);
    EXPECT_EQ(rd32(a + kBuffer), 0u);
    EXPECT_EQ(rd32(a + kPaused), 1u);
    EXPECT_EQ(lib->stop.calls[0].arg(0), 0x00B0F000u);
    EXPECT_EQ(lib->release_buffer.calls[0].arg(0), 0x00B0F000u);
    EXPECT_EQ(lib->release_device.count(), 1u) << "the probe's only";
    // Track b is still open, so closing a leaves the shared device in place.
    EXPECT_EQ(rd32(kFilmSoundDevice), lib->device);
    slot(a, 7, {}, 4);
    EXPECT_EQ(lib->release_buffer.count(), 1u) << "a closed track is left as it is";
    slot(b, 7, {}, 4);
    EXPECT_EQ(lib->release_device.count(), 2u);
    EXPECT_EQ(rd32(kFilmSoundDevice), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kFilmSoundTracksOpen), 0u);
    EXPECT_TRUE(live.empty()) << "both buffers' memory given back";
}

// A failed device or buffer creation gives back what the open took.
TEST_F(SoundOutput, FailedCreationsGiveEverythingBack) {
    set_up(0);
    lib->buffer_result = 0x80004005u;
    EXPECT_EQ(open(track(), 44100, 16, 2), 0u);
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(rd32(kFilmSoundTracksOpen), 0u);
    EXPECT_EQ(lib->release_device.count(), 2u) << "the probe's and the open's device";
    EXPECT_EQ(rd32(kFilmSoundDevice), 0xFFFFFFFFu);
    // Buffer creation works again, so the next refusal comes from the device alone. The buffer
    // count of 1 below shows no buffer is asked for without a device.
    lib->buffer_result = 0;
    lib->device_result = 0x80004005u;
    EXPECT_EQ(open(track(), 44100, 16, 2), 0u);
    EXPECT_EQ(rd32(kFilmSoundTracksOpen), 0u);
    EXPECT_EQ(lib->create_buffer.count(), 1u);
    wr32(kFilmCreateDevice, 0);  // no create routine
    EXPECT_EQ(open(track(), 44100, 16, 2), 0u);
    EXPECT_EQ(rd32(kFilmSoundTracksOpen), 0u);
}

// Formats from a damaged track table and a failed allocation: refused,
// nothing left taken.
TEST_F(SoundOutput, FormatFaultsRefused) {
    set_up(0);
    // The last three cases overflow 32 bits: 3579140 x 2 x 600 = 4294968000 is just above 2^32,
    // and 2^31 channels of 2 bytes wrap to a frame of 0 bytes.
    const struct {
        uint32_t rate, bits, channels;
    } bad[] = {{0, 16, 2}, {44100, 0, 2}, {44100, 16, 0}, {44100, 24, 2}, {44100, 7, 1},
               {0x7FFFFFFF, 16, 2}, {3579140, 16, 1}, {0x80000000u, 16, 0x80000000u}};
    // Capture starts before the loop so the refusal messages are collected; GetCapturedStderr
    // below ends it and looks for the first case's text.
    testing::internal::CaptureStderr();
    for (const auto& f : bad) {
        SCOPED_TRACE(testing::Message() << f.rate << " " << f.bits << " " << f.channels);
        EXPECT_EQ(open(track(), f.rate, f.bits, f.channels), 0u);
        EXPECT_EQ(rd32(kFilmSoundTracksOpen), 0u);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[FILM] sound track format 0 Hz, 16 bits, 2 channels refused"),
              std::string::npos);
    EXPECT_EQ(lib->create_device.count(), 1u) << "only the set-up's probe";
    EXPECT_TRUE(live.empty());
    // The last rate whose 0.6 seconds fit: 3579139 x 2 x 600 < 2^32.
    EXPECT_EQ(open(track(), 3579139, 16, 1), 1u);
    runtime_refuses = true;
    EXPECT_EQ(open(track(), 44100, 16, 2), 0u) << "no sound memory";
    // The one open track is the 3579139 Hz one; the refused open leaves the count alone and stops
    // before asking for a buffer.
    EXPECT_EQ(rd32(kFilmSoundTracksOpen), 1u);
    EXPECT_EQ(lib->create_buffer.count(), 1u);
}

}  // namespace
