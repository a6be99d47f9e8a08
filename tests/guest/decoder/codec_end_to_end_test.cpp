// The codec end to end: a container whose payloads carry codec packets with
// headers is opened by the real header walk (which creates and configures
// the codec), and decode requests through the decoder's slot 4 run the real
// driver, re-synchronisation, packet start, bit reader, decode step and
// frame step; the stages of the later parts are faked and check what the
// configuration laid out. The packets complete with the frames the faked
// output stage reported, and the release frees everything.
#include <gtest/gtest.h>

#include "codec_bench.h"
#include "container_builder.h"
#include "decoder_bench.h"
#include "guest/decoder/codec_layout.h"
#include "runtime/x87.h"

using namespace vavodo_test;
namespace ad = decoder::audio_decoder;
namespace cp = decoder::container_parser;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace ch = decoder::channel_record;
using CB = ContainerBuilder;

namespace VAVODO_TEST_FILE {
using namespace decoder;

const uint32_t kPacket = 1024, kCodecPacket = 64, kPerPayload = 3, kContainerPackets = 2, kBlock = 2048;

class CodecEndToEnd : public DecoderBench {
protected:
    void SetUp() override {
        DecoderBench::SetUp();
        run_real_parser();
        CB::plant_identifiers();
        plant_codec_constants();
        s_ = std::make_unique<Stages>();
        s_->parser_alloc.args(1).body([this](const FakeCall& c) {
            g_eax = heap(c.arg(0) ? c.arg(0) : 4);
            held.insert(g_eax);
        });
        s_->parser_free.args(1).body([this](const FakeCall& c) { held.erase(c.arg(0)); });
        sys().alloc.args(1).body([this](const FakeCall& c) {
            g_eax = heap(c.arg(0) ? c.arg(0) : 4);
            held.insert(g_eax);
        });
        sys().free_block.args(1).body([this](const FakeCall& c) { held.erase(c.arg(0)); });
        s_->noise.returns_eax(0);
        s_->tables.returns_eax(255);
        serve_file(file);
        // One block per frame: the side information closes it and codes both channels.
        s_->side.body([this](const FakeCall& c) {
            const uint32_t d = c.arg(0), codec = rd32(d + fd::kCodec);
            EXPECT_EQ(codec, codec_);
            wr32(d + fd::kSideState, fd::kSideFinished);
            wr32(d + fd::kBlocksComplete, 1);
            for (uint32_t k = 0; k < 2; k++) wr32(rd32(codec + cs::kChannels) + ch::kBytes * k + ch::kCoded, 1);
            g_eax = 0;
        });
        // The coefficients of both channels, where the later stages put them.
        s_->coef.body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(1), rd32(codec_ + cs::kChannels));
            for (uint32_t k = 0; k < 2; k++) {
                const uint32_t rec = c.arg(1) + ch::kBytes * k;
                wr32(rec + ch::kCoefPtr, rd32(rec + ch::kSpectrum));
            }
            g_eax = 0;
        });
        s_->gain.body([](const FakeCall&) { vavodo_fpush(0.5); });
        s_->spectrum.body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), codec_);
            EXPECT_EQ(c.arg(2), rd32(c.arg(1) + ch::kLineEnvelope));
            g_eax = 0;
        });
        // Each channel's signal, in channel order.
        s_->transform.body([this](const FakeCall& c) {
            const uint32_t rec = rd32(codec_ + cs::kChannels) + ch::kBytes * (transforms % 2);
            EXPECT_EQ(c.arg(0), codec_);
            EXPECT_EQ(c.arg(1), rd32(rec + ch::kSignalStart));
            transforms++;
            g_eax = 0;
        });
        s_->tail.returns_eax(0);
        s_->output_start.body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), codec_);
            available += kBlock;
            blocks_started++;
        });
        s_->output.body([this](const FakeCall& c) {
            const uint32_t want = rd16(c.arg(1)), give = want < available ? want : available;
            for (uint32_t i = 0; i < 2 * give; i++) wr16(c.arg(2) + 2 * i, static_cast<uint16_t>(produced * 2 + i));
            wr16(c.arg(1), static_cast<uint16_t>(give));
            available -= give;
            produced += give;
            g_eax = 0;
        });
    }
    void TearDown() override {
        s_.reset();
        DecoderBench::TearDown();
    }
    struct Stages {
        FakeFn parser_alloc{0x001017D0, 0}, parser_free{0x00101725, 0}, noise{0x00158553, 4}, tables{0x00159A7D, 4},
            side{0x00157BE7, 8}, coef{0x0015818D, 12}, gain{0x0015412B, 4}, spectrum{0x00107ACC, 12},
            transform{0x00159417, 16}, tail{0x0015541B, 8}, output_start{0x001547CB, 8}, output{0x00154AB0, 16};
    };
    uint32_t request(uint32_t o, uint32_t bytes, uint32_t* status) { return decode_packet(o, bytes, status, &last_out); }
    CB::Bytes file;
    std::set<uint32_t> held;
    std::unique_ptr<Stages> s_;
    uint32_t codec_ = 0, available = 0, produced = 0, blocks_started = 0, transforms = 0, last_out = 0;
};

TEST_F(CodecEndToEnd, CodecPacketsToPcmThroughTheDecoder) {
    CB::Format f;
    f.block = kCodecPacket;
    f.options = 0x02;  // packet headers, no block switching, envelope mode
    file = CB::file({CB::packet_layout(kContainerPackets, kPacket, kPacket), CB::stream(f)}, 0, 0);
    CB::put(file, CB::one_frame_codec_packets(kContainerPackets, kPerPayload, kCodecPacket, kPacket));
    uint32_t result = 1;
    const uint32_t o = create(params(kName, 0, 0, 0x4000), &result);
    ASSERT_EQ(result, 0u);
    ASSERT_EQ(GuestCall(0x0014FB72).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    const uint32_t parser = rd32(o + ad::kParser);
    const uint32_t cell = rd32(parser + cp::kCodecCell);
    ASSERT_NE(cell, 0u);
    codec_ = rd32(rd32(cell));
    EXPECT_EQ(rd32(codec_ + cs::kFrameLength), kBlock);
    EXPECT_EQ(rd32(codec_ + cs::kPacketHeaders), 1u);
    EXPECT_EQ(rd32(codec_ + cs::kPacketBits), kCodecPacket * 8);

    uint32_t status = 1;
    EXPECT_EQ(request(o, 0x4000, &status), 0x4000u);
    EXPECT_EQ(status, 0u);
    for (uint32_t i = 0; i < 0x2000; i++) ASSERT_EQ(rd16(last_out + 2 * i), static_cast<uint16_t>(i)) << i;
    // The rest of the data: fewer bytes than asked for, and the failed status of the end.
    const uint32_t rest = request(o, 0x10000, &status);
    EXPECT_EQ(rest, (kContainerPackets * kPerPayload * kBlock - 4096) * 4);
    EXPECT_EQ(status, 0x80004005u);
    EXPECT_EQ(blocks_started, kContainerPackets * kPerPayload);
    EXPECT_EQ(produced, kContainerPackets * kPerPayload * kBlock);
    EXPECT_EQ(rd32(parser + cp::kFramesOut), produced);
    // Every block ran the frame step's stages once, in order.
    EXPECT_EQ(s_->side.calls.size(), blocks_started);
    EXPECT_EQ(s_->spectrum.calls.size(), 2 * blocks_started);
    EXPECT_EQ(transforms, 2 * blocks_started);
    const std::vector<uint32_t> order = call_order({&s_->side, &s_->coef, &s_->output_start});
    for (size_t i = 0; i < order.size(); i++)
        EXPECT_EQ(order[i], (std::vector<uint32_t>{0x00157BE7, 0x0015818D, 0x001547CB})[i % 3]) << i;

    EXPECT_EQ(GuestCall(0x0014FEE1).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_TRUE(held.empty()) << held.size() << " blocks kept";
}

}  // namespace
