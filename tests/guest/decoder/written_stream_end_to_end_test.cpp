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
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "codec_bench.h"
#include "codec_stream_writer.h"
#include "container_builder.h"
#include "decoder_bench.h"
#include "guest/decoder/codec_layout.h"
#include "written_stream_reference.h"

using namespace vavodo_test;
using namespace decoder;
namespace ad = decoder::audio_decoder;
namespace cp = decoder::container_parser;
namespace cs = decoder::codec_state;
using CB = ContainerBuilder;
using W = CodecStreamWriter;

namespace {

const uint32_t kPacket = 1024, kCodecPacket = 64, kBlock = 512, kWindow512 = 0x00162198;

class WrittenStream : public DecoderBench {
protected:
    void SetUp() override {
        DecoderBench::SetUp();
        run_real_parser();
        CB::plant_identifiers();
        plant_codec_constants();
        // The FFT's recurrence starts from the image's one and half and turns by
        // pi, so that the block transform is the one the reference computes.
        ImagePlanter::natural().roles();
        ImagePlanter().f64(0x00168280, std::numbers::pi);
        // Frequencies for four bands at 8000 Hz with the natural one.
        for (uint32_t j = 0; j < 25; j++) wr16(0x0016364C + 2 * j, static_cast<uint16_t>(125 + 1125 * j));
        W::plant();
        for (uint32_t i = 0; i < kBlock; i++) {
            window.push_back(static_cast<float>(std::sin(std::numbers::pi * (i + 0.5) / (2.0 * kBlock))));
            wrf(kWindow512 + 4 * i, window.back());
        }
        // The block record of 512: the transform's angles.
        const double a0 = a1 - a3;
        const uint32_t record = heap(64);
        const double v[] = {-std::sin(a1), std::cos(a1), std::sin(a0), std::cos(a0), -std::sin(a3), std::cos(a3)};
        for (uint32_t i = 0; i < 6; i++) wrf(record + 4 * i, static_cast<float>(v[i]));
        wrf(record + 40, static_cast<float>(-2 * std::sin(a3)));
        wr32(0x001631D0 + 4 * (kBlock / 128), record);
        for (uint32_t i = 0; i < 72; i++) wrf(0x00163218 + 4 * i, 0.5f + 0.125f * static_cast<float>(i));
        ImagePlanter().f32(0x00185D98, 0.8125f);
        // Frame gains above the low range: a mantissa per level and an exponent per eight levels.
        // The last level loud enough for PCM and tails to clamp.
        for (uint32_t l = 0; l < 146; l++) wrf(0x001633B8 + 4 * l, l == 145 ? 12000.0f : 96.0f + 0.25f * static_cast<float>(l));
        for (uint32_t j = 0; j < 19; j++) wrf(0x00163600 + 4 * j, 2.0f + 0.5f * static_cast<float>(j));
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
    // The file of `frames` in codec packets, two container packets' worth.
    void write(const std::vector<W::Frame>& frames, uint32_t field_width, uint32_t len_log2) {
        CB::Format f;
        f.channels = 1;
        f.rate = 8000;
        f.byte_rate = 1000;
        f.block = kCodecPacket;
        f.samples = kBlock;
        f.options = 0x03;
        const auto codec_packets = W::packets(frames, kCodecPacket, field_width, len_log2);
        const uint32_t per_payload = kPacket / kCodecPacket / 2;
        const uint32_t count = static_cast<uint32_t>((codec_packets.size() + per_payload - 1) / per_payload);
        file = CB::file({CB::packet_layout(count, kPacket, kPacket), CB::stream(f)}, 0, 0);
        for (uint32_t p = 0; p < count; p++) {
            CB::Bytes payload;
            for (uint32_t k = p * per_payload; k < (p + 1) * per_payload && k < codec_packets.size(); k++)
                payload.insert(payload.end(), codec_packets[k].begin(), codec_packets[k].end());
            const CB::Bytes packet = CB::packet(1, payload, kPacket);
            file.insert(file.end(), packet.begin(), packet.end());
        }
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
    // The host's PCM of the frames, over the band table the frequencies
    // planted give at 8000 Hz (the one the last decode built).
    std::vector<int32_t> reference_pcm(const std::vector<W::Frame>& frames) const {
        WrittenStreamReference r;
        r.edges = {0, 20, 200, 380, 512};
        EXPECT_EQ(edges, r.edges);
        r.window = window;
        r.a1 = a1;
        r.a3 = a3;
        r.block_scale = static_cast<float>(static_cast<double>(rdf(0x0018AC9C)) / kBlock);
        return r.pcm(frames);
    }
    struct Stages {
        FakeFn parser_alloc{0x001017D0, 0}, parser_free{0x00101725, 0}, noise{0x00158553, 4}, tables{0x00159A7D, 4};
    };
    const double a3 = 2 * std::numbers::pi / kBlock, a1 = 0.7 / kBlock;
    std::vector<float> window;
    std::vector<int32_t> edges;
    CB::Bytes file;
    std::unique_ptr<Stages> s_;
    std::vector<uint32_t> sizes;
    uint32_t codec_ = 0, last_status = 0;
};

// Five frames: silence, one coefficient, two, an escape, and a last frame
// of escapes long enough to start in one codec packet and end in the next.
std::vector<W::Frame> five_frames(int32_t sign) {
    W::Frame last{true, 30, {37, 38, 39, 38}, {}};
    for (uint32_t k = 0; k < 18; k++) last.coefficients.push_back({10 * k + 2, sign * static_cast<int32_t>(20 + 7 * k)});
    return {W::Frame{false, 0, {}, {}},
            W::Frame{true, 20, {36, 38, 38, 39}, {{4, sign * 1}}},
            W::Frame{true, 25, {41, 40, 40, 41}, {{0, sign * 5}, {8, -sign * 2}}},
            W::Frame{true, 12, {36, 36, 37, 36}, {{3, sign * 300}, {11, sign * 9}}},
            last};
}

TEST_F(WrittenStream, PcmOfTheStreamAndItsNegation) {
    const uint32_t field_width = 10, len_log2 = 9;
    write(five_frames(1), field_width, len_log2);
    ASSERT_GE(W::packets(five_frames(1), kCodecPacket, field_width, len_log2).size(), 2u);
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
    std::vector<W::Frame> lone(5, W::Frame{false, 0, {}, {}}), quiet_start = five_frames(1), loud = five_frames(1);
    lone[2] = five_frames(1)[4];
    // The last gain of the tables (planted loud) and the widest levels: PCM and tails clamp.
    for (uint32_t f : {2u, 3u}) {
        loud[f] = W::Frame{true, 144, {36, 36, 37, 36}, {}};
        for (uint32_t k = 0; k < 18; k++)
            loud[f].coefficients.push_back({7 * k + 1, (k % 3 == 0 ? -1 : 1) * static_cast<int32_t>(511 - 9 * k)});
    }
    quiet_start[0] = W::Frame{true, 4, {36, 37, 38, 35}, {}};
    const Row rows[] = {
        {"five frames", five_frames(1), 1, false},
        {"their negation", five_frames(-1), 1, false},
        {"one frame among silent ones", lone, 1, false},
        {"a first frame coded without coefficients", quiet_start, 2, false},
        {"loud frames", loud, 1, true},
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
