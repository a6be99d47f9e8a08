// A stream written by the CodecStreamWriter decoded to PCM end to end: a
// container of 8000 Hz mono band-level packets with headers opened through
// the decoder and decoded by its slot 4 through the real configuration,
// packet start, decode step, frame step, side information, coefficient runs,
// band-level spectrum, block transform, block set-up, output start with its
// start-up skip, overlap tail store and table-window output. Only the noise
// set-up and the envelope tables of the configuration are faked. Every
// sample after the skip must equal within 1 the PCM the host computes from
// the frames written; the stream and its negation (every coefficient's sign
// turned) give PCM of opposite sign within 1, silence gives zeros, a frame
// reaches its own block and, through its stored tail, the next one only, and
// the sizes add up to the samples the stream holds after the skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "codec_bench.h"
#include "codec_stream_writer.h"
#include "container_builder.h"
#include "decoder_bench.h"
#include "guest/decoder/codec_layout.h"
#include "written_stream_bench.h"

using namespace vavodo_test;
namespace ad = decoder::audio_decoder;
namespace cp = decoder::container_parser;
namespace cs = decoder::codec_state;
using CB = ContainerBuilder;
using W = CodecStreamWriter;

namespace VAVODO_TEST_FILE {
using namespace decoder;

const uint32_t kBlock = WrittenStreamSetup::kBlock;

class WrittenStream : public DecoderBench {
protected:
    void SetUp() override {
        DecoderBench::SetUp();
        run_real_parser();
        CB::plant_identifiers();
        stream.plant(heap(64));
        s_ = std::make_unique<Stages>();
        for (FakeFn* a : {&s_->parser_alloc, &sys().alloc})
            a->args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) ? c.arg(0) : 4); });
        s_->parser_free.args(1);
        sys().free_block.args(1);
        s_->noise.returns_eax(0);
        s_->tables.returns_eax(255);
        serve_file(file);
    }
    void TearDown() override {
        s_.reset();
        DecoderBench::TearDown();
    }
    void write(const std::vector<W::Frame>& frames, uint32_t field_width, uint32_t len_log2) {
        file = WrittenStreamSetup::file(frames, field_width, len_log2);
    }
    // Opens the file and decodes it to its end; the codec's fields are read on the way.
    std::vector<int16_t> decode() {
        uint32_t result = 1;
        const uint32_t o = create(params(kName, 0, 0, 0x4000), &result);
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(GuestCall(0x0014FB72).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
        codec_ = rd32(rd32(rd32(rd32(o + ad::kParser) + cp::kCodecCell)));
        std::vector<int16_t> pcm;
        uint32_t status = 0, out = 0;
        for (uint32_t n = 0; status == 0 && n < 64; n++) {
            const uint32_t bytes = decode_packet(o, 0x400, &status, &out);
            sizes.push_back(bytes);
            for (uint32_t i = 0; i < bytes / 2; i++) pcm.push_back(static_cast<int16_t>(rd16(out + 2 * i)));
        }
        last_status = status;
        // The band table the configuration built for the block, before the close releases it.
        const uint32_t bands = rd32(rd32(codec_ + cs::kBandCounts)), table = rd32(codec_ + cs::kBandTables);
        edges.clear();
        for (uint32_t k = 0; k <= bands; k++) edges.push_back(static_cast<int32_t>(rd32(table + 4 * k)));
        EXPECT_EQ(GuestCall(0x0014FEE1).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
        return pcm;
    }
    // The host's PCM of the frames, over the band table the last decode built.
    std::vector<int32_t> reference_pcm(const std::vector<W::Frame>& frames) const {
        EXPECT_EQ(edges, WrittenStreamSetup::edges());
        return stream.reference(frames);
    }
    struct Stages {
        FakeFn parser_alloc{0x001017D0, 0}, parser_free{0x00101725, 0}, noise{0x00158553, 4}, tables{0x00159A7D, 4};
    };
    WrittenStreamSetup stream;
    std::vector<int32_t> edges;
    CB::Bytes file;
    std::unique_ptr<Stages> s_;
    std::vector<uint32_t> sizes;
    uint32_t codec_ = 0, last_status = 0;
};

std::vector<W::Frame> five_frames(int32_t sign) { return WrittenStreamSetup::five_frames(sign); }

TEST_F(WrittenStream, PcmOfTheStreamAndItsNegation) {
    const uint32_t field_width = 10, len_log2 = 9;
    write(five_frames(1), field_width, len_log2);
    ASSERT_GE(W::packets(five_frames(1), WrittenStreamSetup::kCodecPacket, field_width, len_log2).size(), 2u);
    const std::vector<int16_t> a = decode();
    ASSERT_EQ(rd32(codec_ + cs::kLevelCount), 4u);
    ASSERT_EQ(rd32(codec_ + cs::kFrameLenLog2), len_log2);
    ASSERT_EQ(rd32(codec_ + cs::kPacketFieldWidth), field_width);
    EXPECT_EQ(rd32(codec_ + cs::kOutputFn), 0x00157458u);
    const std::vector<uint32_t> sizes_a = sizes;
    EXPECT_EQ(last_status, 0x80004005u);
    // A first frame that codes no channel makes the start-up skip one block;
    // the request meeting the end completes short.
    EXPECT_EQ(a.size(), 4u * kBlock);
    ASSERT_FALSE(sizes_a.empty());
    EXPECT_LT(sizes_a.back(), 0x400u);
    uint32_t total = 0, nonzero = 0;
    for (uint32_t s : sizes_a) total += s;
    EXPECT_EQ(total, 2 * a.size());
    for (int16_t x : a) {
        nonzero += x != 0;
        EXPECT_GT(x, -32768);
        EXPECT_LT(x, 32767);
    }
    EXPECT_GT(nonzero, kBlock);
    sizes.clear();
    write(five_frames(-1), field_width, len_log2);
    const std::vector<int16_t> b = decode();
    EXPECT_EQ(sizes, sizes_a);
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); i++) ASSERT_LE(std::abs(a[i] + b[i]), 1) << i;
}

// Every delivered sample against the PCM the host computes from the frames
// written, after the blocks the start-up skip takes.
TEST_F(WrittenStream, PcmFollowsTheFramesWritten) {
    struct Row {
        const char* what;
        std::vector<W::Frame> frames;
        uint32_t skipped_blocks;
        bool clamps;  // PCM reaches both ends of the 16-bit range
    };
    std::vector<W::Frame> lone(5, W::Frame{false, 0, {}, {}}), quiet_start = five_frames(1);
    lone[2] = five_frames(1)[4];
    quiet_start[0] = W::Frame{true, 4, {36, 37, 38, 35}, {}};
    const Row rows[] = {
        {"five frames", five_frames(1), 1, false},
        {"their negation", five_frames(-1), 1, false},
        {"one frame among silent ones", lone, 1, false},
        {"a first frame coded without coefficients", quiet_start, 2, false},
        {"loud frames", WrittenStreamSetup::loud_frames(), 1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        write(r.frames, 10, 9);
        const std::vector<int16_t> pcm = decode();
        const std::vector<int32_t> want = reference_pcm(r.frames);
        ASSERT_EQ(want.size(), r.frames.size() * kBlock);
        ASSERT_EQ(pcm.size(), want.size() - r.skipped_blocks * kBlock);
        int32_t peak = 0;
        for (size_t i = 0; i < pcm.size(); i++) {
            const int32_t w = want[i + r.skipped_blocks * kBlock];
            peak = std::max(peak, std::abs(w));
            ASSERT_LE(std::abs(pcm[i] - w), 1) << i << ": " << pcm[i] << " against " << w;
        }
        EXPECT_GT(peak, 200);
        const bool top = std::count(pcm.begin(), pcm.end(), 32767) > 0, bottom = std::count(pcm.begin(), pcm.end(), -32768) > 0;
        EXPECT_EQ(top && bottom, r.clamps);
    }
}

// The start-up skip by the first frame: two frame lengths only when it codes
// its channel and every coefficient is zero, else one block.
TEST_F(WrittenStream, TheStartUpSkipFollowsTheFirstFrame) {
    struct Row {
        const char* what;
        W::Frame first;
        uint32_t blocks;
    };
    const Row rows[] = {
        {"coded, no coefficients", {true, 4, {36, 37, 38, 35}, {}}, 3},
        {"coded, one coefficient", {true, 4, {36, 37, 38, 35}, {{7, 1}}}, 4},
        {"silent", {false, 0, {}, {}}, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<W::Frame> frames = five_frames(1);
        frames[0] = r.first;
        write(frames, 10, 9);
        EXPECT_EQ(decode().size(), r.blocks * kBlock);
        EXPECT_EQ(last_status, 0x80004005u);
    }
}

// One coded frame among silent ones: its block reaches the output in the
// block it is decoded for and, through its stored tail, the next one only.
TEST_F(WrittenStream, AFrameReachesItsBlockAndTheNext) {
    std::vector<W::Frame> frames(5, W::Frame{false, 0, {}, {}});
    frames[2] = five_frames(1)[4];
    write(frames, 10, 9);
    const std::vector<int16_t> pcm = decode();
    ASSERT_EQ(pcm.size(), 4u * kBlock);
    // The skip took the silent first frame's block: delivered block b is frame b + 1's.
    const bool reached[4] = {false, true, true, false};
    for (uint32_t b = 0; b < 4; b++) {
        uint32_t nonzero = 0;
        for (uint32_t i = 0; i < kBlock; i++) nonzero += pcm[b * kBlock + i] != 0;
        if (reached[b])
            EXPECT_GT(nonzero, kBlock / 2) << b;
        else
            EXPECT_EQ(nonzero, 0u) << b;
    }
}

TEST_F(WrittenStream, SilentFramesGiveZeros) {
    write(std::vector<W::Frame>(5, W::Frame{false, 0, {}, {}}), 10, 9);
    const std::vector<int16_t> pcm = decode();
    EXPECT_EQ(pcm.size(), 4u * kBlock);
    for (size_t i = 0; i < pcm.size(); i++) ASSERT_EQ(pcm[i], 0) << i;
    EXPECT_EQ(last_status, 0x80004005u);
}

}  // namespace
