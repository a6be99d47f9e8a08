// The sound-track decoder's record: transform size by rate, interleaved
// channels, the buffers registered in order, the band table and the scale.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "film_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

constexpr uint32_t kBandEdges = 0x008E4B60, kGain = 0x0018AC9C;

class DecoderSetup : public FilmTest {
protected:
    void SetUp() override {
        FilmTest::SetUp();
        // Ascending edges; the last ones above any nyquist of the cases.
        std::vector<uint32_t> edges;
        for (uint32_t k = 0; k < 25; k++) edges.push_back(101 + 1000 * k);
        for (uint32_t k = 0; k < 25; k++) ImagePlanter().u32(kBandEdges + 4 * k, edges[k]);
        ImagePlanter().f32(kGain, 3.375f);
    }
    static uint32_t set_up(uint32_t rate, uint32_t channels, uint32_t flags) {
        return GuestCall(0x001477F0).ecx(rate).args({channels, flags}).pops(8).result(Result::Eax).run().eax;
    }
};

// The sizes each case registers, in the order band table, index area,
// table area, tail, output; the registry faked so that every buffer gets an
// address of its own.
TEST_F(DecoderSetup, RegistersTheBuffersOfTheRate) {
    struct Case {
        uint32_t rate, channels, flags;
        uint32_t transform_size, block_bytes, channels_kept, bands;
        std::vector<uint32_t> sizes;
    };
    const Case cases[] = {
        // 22050 stereo, separate channels: half 512, root of 512 is 23 (22.6).
        {22050, 2, 1, 1024, 4096, 2, 11, {12 * 4, 25 * 4, 5120, 2048, 4096}},
        // Interleaved: rate 44100, N' 2048, half 1024, nyquist 22050.
        {22050, 2, 0, 2048, 4096, 1, 22, {23 * 4, 34 * 4, 4095, 2048, 4096}},
        {44100, 1, 1, 2048, 4096, 1, 22, {23 * 4, 34 * 4, 10240, 2048, 4096}},  // root of 1024: 32
        {44099, 1, 1, 1024, 2048, 1, 22, {23 * 4, 25 * 4, 5120, 1024, 2048}},
        {22049, 1, 1, 512, 1024, 1, 11, {12 * 4, 18 * 4, 2560, 512, 1024}},     // root of 256: 16
        {22050, 1, 0, 1024, 2048, 1, 11, {12 * 4, 25 * 4, 2047, 1024, 2048}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.channels << " " << c.flags);
        FakeFn registration(0x00012000, 8);
        std::vector<uint32_t> sizes, buffers;
        registration.body([&](const FakeCall& call) {
            sizes.push_back(call.arg(1));
            buffers.push_back(heap(call.arg(1) + 4));
            wr32(call.arg(0), buffers.back());
        });
        const uint32_t record = set_up(c.rate, c.channels, c.flags);
        ASSERT_NE(record, 0u);
        EXPECT_EQ(sizes, c.sizes);
        ASSERT_EQ(buffers.size(), 5u);
        EXPECT_EQ(rd32(record + audio_decoder::kTransformSize), c.transform_size);
        EXPECT_EQ(rd32(record + audio_decoder::kBlockBytes), c.block_bytes);
        EXPECT_EQ(rd32(record + audio_decoder::kOverlapBytes), c.block_bytes / 16);
        EXPECT_EQ(rd32(record + audio_decoder::kChannels), c.channels_kept);
        EXPECT_EQ(rd32(record + audio_decoder::kFirstBlock), 1u);
        EXPECT_EQ(rd32(record + audio_decoder::kBandCount), c.bands);
        EXPECT_EQ(rd32(record + audio_decoder::kFlags), c.flags);
        EXPECT_EQ(rd32(record + audio_decoder::kBandTable), buffers[0]);
        EXPECT_EQ(rd32(record + audio_decoder::kTransformIndex), buffers[1]);
        EXPECT_EQ(rd32(record + audio_decoder::kTransformTables), buffers[2]);
        EXPECT_EQ(rd32(record + audio_decoder::kTail), buffers[3]);
        EXPECT_EQ(rd32(record + audio_decoder::kOutput), buffers[4]);
        EXPECT_EQ(rd32(buffers[1]), 0u);
        EXPECT_EQ(rd32(buffers[0] + 4 * c.bands), c.transform_size / 2);
        EXPECT_EQ(rdf(record + audio_decoder::kScale),
                  static_cast<float>(3.375 / std::sqrt(static_cast<double>(c.transform_size))));
        for (uint32_t k = 0x34; k < 0x40; k += 4) EXPECT_EQ(rd32(record + k), 0u);
    }
}

// Bins: edge x half / nyquist; a bin of 0 is stored as 1; all 25 edges below
// nyquist give 25 bands.
TEST_F(DecoderSetup, BandTable) {
    const uint32_t edges[25] = {1, 43, 44, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000,
                                1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100, 22049};
    for (uint32_t k = 0; k < 25; k++) ImagePlanter().u32(kBandEdges + 4 * k, edges[k]);
    const uint32_t record = set_up(44100, 1, 1);  // half 1024, nyquist 22050
    ASSERT_NE(record, 0u);
    EXPECT_EQ(rd32(record + audio_decoder::kBandCount), 25u);
    const uint32_t table = rd32(record + audio_decoder::kBandTable);
    EXPECT_EQ(rd32(table + 0), 1u);   // 1024 / 22050 = 0, stored 1
    EXPECT_EQ(rd32(table + 4), 1u);   // 44032 / 22050 = 1
    EXPECT_EQ(rd32(table + 8), 2u);   // 45056 / 22050 = 2
    EXPECT_EQ(rd32(table + 4 * 24), 1023u);
    EXPECT_EQ(rd32(table + 4 * 25), 1024u);
    // An edge at nyquist ends the bands.
    ImagePlanter().u32(kBandEdges + 4 * 3, 22050);
    const uint32_t second = set_up(44100, 1, 1);
    EXPECT_EQ(rd32(second + audio_decoder::kBandCount), 3u);
    EXPECT_EQ(rd32(rd32(second + audio_decoder::kBandTable) + 12), 1024u);
}

// With the real registry: the buffers lie behind the 64-byte header in
// their order, inside the block.
TEST_F(DecoderSetup, BuffersFollowTheHeader) {
    const uint32_t record = set_up(22050, 2, 1);
    ASSERT_NE(record, 0u);
    const uint32_t raw = record - rd8(record - 1);
    ASSERT_EQ(live.count(raw), 1u);
    const uint32_t end = raw + live[raw];
    const uint32_t offsets[] = {audio_decoder::kBandTable, audio_decoder::kTransformIndex,
                                audio_decoder::kTransformTables, audio_decoder::kTail,
                                audio_decoder::kOutput};
    uint32_t at = record + 64;
    for (uint32_t offset : offsets) {
        EXPECT_GE(rd32(record + offset), at);
        at = rd32(record + offset);
    }
    EXPECT_LE(at + rd32(record + audio_decoder::kBlockBytes), end);
    EXPECT_EQ(rd32(kFilmRequestCount), 0u);
    EXPECT_EQ(rd32(kFilmRequestTotal), 0u);
}

// The root of half rounds by the control word: 22.6 chopped is 22.
TEST_F(DecoderSetup, RootRoundsByTheControlWord) {
    FakeFn registration(0x00012000, 8);
    std::vector<uint32_t> sizes;
    registration.body([&](const FakeCall& call) {
        sizes.push_back(call.arg(1));
        wr32(call.arg(0), heap(call.arg(1) + 4));
    });
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word = saved | 0x0C00;
    set_up(22050, 2, 1);
    g_fp_control_word = saved;
    ASSERT_EQ(sizes.size(), 5u);
    EXPECT_EQ(sizes[1], 24u * 4);
}

TEST_F(DecoderSetup, FailedBlockAnswersZeroWithTheRegistryEmpty) {
    runtime_refuses = true;
    EXPECT_EQ(set_up(22050, 2, 1), 0u);
    EXPECT_EQ(rd32(kFilmRequestCount), 0u);
    EXPECT_EQ(rd32(kFilmRequestTotal), 0u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// Sound blocks hold one or two channels: other counts from a track table are
// refused before anything is registered, so the open drops the track.
TEST_F(DecoderSetup, ChannelCountsOtherThanOneAndTwoRefused) {
    {
        FakeFn registration(0x00012000, 8);
        testing::internal::CaptureStderr();
        for (const uint32_t channels : {0u, 3u, 0x80000001u}) {
            EXPECT_EQ(set_up(22050, channels, 1), 0u) << channels;
            EXPECT_EQ(set_up(22050, channels, 0), 0u) << channels;
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[FILM] sound track of 0 channels refused"), std::string::npos);
        EXPECT_EQ(registration.count(), 0u);
    }
    for (const uint32_t channels : {1u, 2u}) EXPECT_NE(set_up(22050, channels, 1), 0u) << channels;
}

}  // namespace
