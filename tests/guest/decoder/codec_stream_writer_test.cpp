// The stream writer's frames read back by the real band-level frame step:
// side information, band levels and coefficient runs (pairs and escapes)
// land where the writer put them, and its packets carry the headers the
// packet start reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "codec_bench.h"
#include "codec_stream_writer.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace ch = decoder::channel_record;
using W = CodecStreamWriter;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Fixture around one mono codec whose band edges and gain table are planted by hand. The expected
// lines can then be worked out from the written Frame and the codec's own frame scale.
class StreamWriter : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        // Both stages are replaced by fakes that return 0, so the spectrum that read_back compares
        // holds the scaled coefficients and not the output of a transform.
        f_ = std::make_unique<Stages>();
        f_->block_setup.returns_eax(0);
        f_->transform.returns_eax(0);
        tally = heap(4);
        // A straight ramp that read_back repeats as a formula, so a look-up at a wrong index shows
        // up as a wrong gain. Entry 7, for example, is 1.375.
        for (uint32_t i = 0; i < 72; i++) wrf(0x00163218 + 4 * i, 0.5f + 0.125f * static_cast<float>(i));
        ImagePlanter().f32(0x00185D98, 0.8125f);
        Format f;
        f.channels = 1;
        f.options = 0x01;
        const uint32_t cell = make(f);
        ASSERT_NE(cell, 0u);
        d = frame_decoder_of(cell);
        c = codec_of(cell);
        W::plant();
        const uint32_t t = rd32(c + cs::kBandTables);
        // Six edges bound five bands. The two counts written below must agree with them and with
        // the five levels of each coded frame.
        for (uint32_t i = 0; i < 6; i++) wr32(t + 4 * i, kEnds[i]);
        wr32(rd32(c + cs::kBandCounts), 5);
        wr32(c + cs::kLevelCount, 5);
    }
    void TearDown() override {
        // The fakes were installed after the base set-up, so they are released before the base
        // tear-down.
        f_.reset();
        CodecBench::TearDown();
    }
    uint32_t channel() const { return rd32(c + cs::kChannels); }
    float at(uint32_t i) const { return rdf(rd32(channel() + ch::kSpectrum) + 4 * i); }
    uint32_t band_of(uint32_t i) const {
        uint32_t b = 0;
        while (i >= kEnds[b + 1]) b++;
        return b;
    }
    // Decodes the next frame of the stream through the frame step and checks what it left.
    void read_back(const W::Frame& frame) {
        // The step leaves the phase at 2, so both states go back to 0 before each frame. The
        // stream position is left alone, which makes the next call read the next frame.
        wr32(d + fd::kFramePhase, 0);
        wr32(d + fd::kSideState, 0);
        // A failed ASSERT leaves only this helper, so the calling test still goes on to its next
        // row.
        ASSERT_EQ(GuestCall(0x00152C09).args({d, tally}).pops(8).result(Result::Eax).run().eax, 0u);
        ASSERT_EQ(rd32(d + fd::kFramePhase), 2u);
        EXPECT_EQ(rd32(channel() + ch::kCoded), frame.coded ? 1u : 0u);
        if (!frame.coded) return;
        EXPECT_EQ(rd32(c + cs::kFrameGain), frame.gain + 1);
        EXPECT_EQ(rd32(c + cs::kFieldWidth), W::field_width(frame.gain + 1));
        int32_t top = frame.levels[0];
        for (uint32_t k = 0; k < 5; k++) {
            EXPECT_EQ(static_cast<int32_t>(rd32(rd32(channel() + ch::kBandLevels) + 4 * k)), frame.levels[k]) << k;
            top = std::max(top, frame.levels[k]);
        }
        const double scale = static_cast<double>(rdf(c + cs::kFrameScale));
        // Lines without a coefficient must read back as 0. Only the first 64 lines are compared,
        // so the rows must keep their positions below 64.
        std::vector<int32_t> want(64, 0);
        for (const W::Coefficient& x : frame.coefficients) want[x.pos] = x.value;
        for (uint32_t i = 0; i < 64; i++) {
            // The distance below the loudest band picks the ramp entry, and every four steps halve
            // the gain. With levels 36, 38, 43, 40, 40, band 0 has distance 7 and gain scale *
            // 1.375 / 2, so its coefficient -5 becomes -3.4375 * scale.
            const uint32_t dist = static_cast<uint32_t>(top - frame.levels[band_of(i)]);
            const float gain = static_cast<float>(scale * static_cast<double>(0.5f + 0.125f * static_cast<float>(dist)) /
                                                  static_cast<double>(1u << (dist >> 2)));
            EXPECT_EQ(at(i), static_cast<float>(static_cast<double>(gain) * want[i])) << i;
        }
    }
    static constexpr uint32_t kEnds[] = {0, 4, 8, 16, 32, 2048};
    struct Stages {
        FakeFn block_setup{0x00153E54, 4}, transform{0x00159417, 16};
    };
    std::unique_ptr<Stages> f_;
    uint32_t d = 0, c = 0, tally = 0;
};

TEST_F(StreamWriter, FramesReadBackThroughTheFrameStep) {
    struct Row {
        const char* what;
        W::Frame frame;
    };
    // The order matters: the last row is read straight after the one-bit silent frame, from
    // whatever state an uncoded frame leaves.
    const Row rows[] = {
        {"pairs of every sign", {true, 10, {36, 38, 43, 40, 40}, {{0, -5}, {4, 1}, {12, 2}}}},
        {"an escape at a far position", {true, 20, {36, 37, 36, 41, 41}, {{3, 9}, {40, -300}}}},
        {"escapes only, gain across a 127 code", {true, 140, {41, 41, 42, 39, 38}, {{1, 6}, {2, -1}, {63, 400}}}},
        {"levels only", {true, 0, {36, 36, 35, 34, 36}, {}}},
        {"silent", {false, 0, {}, {}}},
        {"after a silent frame", {true, 3, {37, 37, 37, 37, 37}, {{0, 5}, {1, -9}}}},
    };
    // The frames back to back in one stream.
    BitWriter w;
    for (const Row& r : rows) W::frame(w, r.frame, rd32(c + cs::kFrameLenLog2));
    // Eight spare bytes follow the last frame, so a look-up that peeks past a short code word
    // still finds bits.
    w.pad_to(static_cast<uint32_t>(w.bytes.size()) + 8);
    queue_packet(w.bytes);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        read_back(r.frame);
    }
}

TEST_F(StreamWriter, ASilentFrameIsOneBit) {
    BitWriter w;
    W::frame(w, W::Frame{false, 0, {}, {}}, 11);
    EXPECT_EQ(w.bit_count(), 1u);
    EXPECT_EQ(w.bit(0), 0u);
}

TEST_F(StreamWriter, PacketsCarryTheirHeaders) {
    // Three frames of known size in packets of 8 bytes with a 5-bit offset
    // field (header 13 bits, room 51): the second frame runs into packet 2.
    const std::vector<W::Frame> frames = {{true, 0, {36, 36, 36, 36, 36}, {}},  // 1 + 7 + 5 + 2 = 15 bits
                                          {true, 0, {36, 36, 36, 36, 36}, {{200, 1}}},
                                          {false, 0, {}, {}}};
    const auto packets = W::packets(frames, 8, 2, 11, 15);
    BitWriter all;
    for (const W::Frame& f : frames) W::frame(all, f, 11);
    // The frames take 15, 42 and 1 bits, 58 in all. Packet 1 has room for 51, which leaves 7 for
    // packet 2.
    ASSERT_EQ(all.bit_count(), 15u + (15 + 2 + 13 + 11 + 1) + 1);
    ASSERT_EQ(packets.size(), 2u);
    for (const auto& p : packets) EXPECT_EQ(p.size(), 8u);
    // Reads n bits, highest bit first, starting at bit `from` of the packet.
    auto field = [&](const std::vector<uint8_t>& p, uint32_t from, uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = from; i < from + n; i++) v = v << 1 | ((p[i / 8] >> (7 - i % 8)) & 1);
        return v;
    };
    EXPECT_EQ(field(packets[0], 0, 4), 15u);
    // The count covers the frames that begin in a packet: two here and one in packet 2, where the
    // tail of the second frame is not counted.
    EXPECT_EQ(field(packets[0], 4, 4), 2u);
    EXPECT_EQ(field(packets[0], 8, 5), 0u);
    EXPECT_EQ(field(packets[1], 0, 4), 0u);  // the numbers count modulo 16
    EXPECT_EQ(field(packets[1], 4, 4), 1u);
    // The offset is the length of that tail, 58 - 1 - 51 = 6 bits, so the third frame begins at
    // bit 13 + 6 = 19.
    EXPECT_EQ(field(packets[1], 8, 5), all.bit_count() - 1 - 51);
    for (uint32_t b = 0; b < all.bit_count(); b++)
        EXPECT_EQ(b < 51 ? field(packets[0], 13 + b, 1) : field(packets[1], 13 + b - 51, 1), all.bit(b)) << b;
}

}  // namespace
