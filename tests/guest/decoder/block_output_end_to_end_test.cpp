// The block output end to end: a container of codec packets opened through
// the decoder, decode requests through its slot 4 running the real driver,
// decode step, block set-up with its window choice, output start with the
// start-up skip, PCM request loop and overlap tail store. The frame's side
// information, spectrum and transform are faked (the transform writes a known
// signal per block and channel), and so is the two-channel output routine: a
// stand-in that walks the three phases as the output routines do and checks,
// at each block's first sample, the tail the store left from the previous
// block against a reference over the planted falling window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "codec_bench.h"
#include "container_builder.h"
#include "decoder_bench.h"
#include "guest/decoder/codec_layout.h"
#include "overlap_reference.h"
#include "runtime/vavodo.h"
#include "runtime/x87.h"

using namespace vavodo_test;
namespace ad = decoder::audio_decoder;
namespace cp = decoder::container_parser;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace ch = decoder::channel_record;
namespace bl = decoder::block_layout;
using CB = ContainerBuilder;

namespace VAVODO_TEST_FILE {
using namespace decoder;

const uint32_t kPacket = 1024, kCodecPacket = 64, kPerPayload = 3, kContainerPackets = 2, kBlock = 2048;
const uint32_t kWindow2048 = 0x0015F198, kOutputStereo = 0x00156ADD;

class BlockOutputEndToEnd : public DecoderBench {
protected:
    void SetUp() override {
        DecoderBench::SetUp();
        run_real_parser();
        CB::plant_identifiers();
        plant_codec_constants();
        for (uint32_t i = 0; i < kBlock; i++) {
            window.push_back(static_cast<float>(std::sin(3.14159265358979 * (i + 0.5) / (2.0 * kBlock))));
            wrf(kWindow2048 + 4 * i, window.back());
        }
        const uint32_t record = heap(64);
        for (uint32_t i = 0; i < 16; i++) wrf(record + 4 * i, 0.125f * static_cast<float>(i + 1));
        wr32(0x001631D0 + 4 * (kBlock / 128), record);
        s_ = std::make_unique<Stages>();
        for (FakeFn* a : {&s_->parser_alloc, &sys().alloc})
            a->args(1).body([this](const FakeCall& c) {
                g_eax = heap(c.arg(0) ? c.arg(0) : 4);
                held.insert(g_eax);
            });
        for (FakeFn* f : {&s_->parser_free, &sys().free_block})
            f->args(1).body([this](const FakeCall& c) { held.erase(c.arg(0)); });
        s_->noise.returns_eax(0);
        s_->tables.returns_eax(255);
        serve_file(file);
        // One block per frame, block parameters and both channels coded; the
        // block is set up as the side information does it.
        s_->side.body([this](const FakeCall& c) {
            const uint32_t d = c.arg(0), codec = rd32(d + fd::kCodec);
            wr32(codec + cs::kCurrentLayout + bl::kBlockParamsCoded, 1);
            vavodo_call_args(sub_00153E54, 0x00157BED, {codec});
            EXPECT_EQ(g_eax, 0u);
            wr32(d + fd::kSideState, fd::kSideFinished);
            wr32(d + fd::kBlocksComplete, 1);
            for (uint32_t k = 0; k < 2; k++) wr32(channel(k) + ch::kCoded, 1);
            g_eax = 0;
        });
        s_->coef.body([this](const FakeCall& c) {
            for (uint32_t k = 0; k < 2; k++) wr32(c.arg(1) + ch::kBytes * k + ch::kCoefPtr, rd32(channel(k) + ch::kSpectrum));
            g_eax = 0;
        });
        s_->gain.body([](const FakeCall&) { vavodo_fpush(0.5); });
        s_->spectrum.returns_eax(0);
        // Each channel's signal of the block, in channel order.
        s_->transform.body([this](const FakeCall& c) {
            const uint32_t k = transforms % 2, block = transforms / 2;
            EXPECT_EQ(c.arg(1), rd32(channel(k) + ch::kSignalStart));
            for (uint32_t i = 0; i < kBlock; i++) wrf(c.arg(1) + 4 * i, signal(block, k, i));
            transforms++;
            g_eax = 0;
        });
        s_->output.body([this](const FakeCall& c) { output(c); });
    }
    void TearDown() override {
        s_.reset();
        DecoderBench::TearDown();
    }
    int32_t rds(uint32_t offset) const { return static_cast<int32_t>(rd32(codec_ + offset)); }
    uint32_t channel(uint32_t k) const { return rd32(codec_ + cs::kChannels) + ch::kBytes * k; }
    static float signal(uint32_t block, uint32_t k, uint32_t i) {
        return static_cast<float>(20000.0 * std::sin(0.013 * (i + 1) * (block + 1) + k) + 3.25 * k);
    }
    // The tail a whole block of `block` leaves.
    std::vector<int32_t> tail_of(uint32_t block, uint32_t k) const {
        std::vector<float> s;
        for (uint32_t i = 0; i < kBlock; i++) s.push_back(signal(block, k, i));
        return block_tail(s, window);
    }
    // The stand-in output routine: the phases of both channels from channel
    // 0's position, signal forwards in phase 1, backwards after.
    void output(const FakeCall& c) {
        EXPECT_EQ(c.arg(0), codec_);
        const uint32_t want = rd16(c.arg(2));
        const int32_t p = static_cast<int16_t>(rd16(channel(0) + ch::kOutPos));
        const int32_t e1 = rds(cs::kPhase1End), e3 = rds(cs::kPhase3End);
        const uint32_t give = std::min<uint32_t>(want, static_cast<uint32_t>(e3 - p));
        if (give > 0 && p == 0) check_tail();
        for (uint32_t k = 0; k < 2; k++) {
            const uint32_t rec = channel(k);
            uint32_t sp = rd32(rec + ch::kSignalPtr);
            for (uint32_t i = 0; i < give; i++) sp = static_cast<int32_t>(p + i) < e1 ? sp + 4 : sp - 4;
            wr32(rec + ch::kSignalPtr, sp);
            wr16(rec + ch::kOutPos, static_cast<uint16_t>(p + static_cast<int32_t>(give)));
        }
        for (uint32_t i = 0; i < 2 * give; i++) wr16(c.arg(1) + 2 * i, static_cast<uint16_t>(produced * 2 + i));
        wr16(c.arg(2), static_cast<uint16_t>(give));
        produced += give;
        g_eax = 0;
    }
    void check_tail() {
        const uint32_t block = transforms / 2 - 1;  // this block's transform ran
        blocks_output.push_back(block);
        if (block == 0) return;
        for (uint32_t k = 0; k < 2; k++) {
            const uint32_t rec = channel(k), start = rd32(rec + ch::kTailStart), signs = rd32(rec + ch::kSignBase);
            EXPECT_EQ(rd32(rec + ch::kTailPtr), start);
            const std::vector<int32_t> want = tail_of(block - 1, k);
            for (uint32_t j = 0; j < kBlock; j++) {
                const uint32_t sign = (rd16(signs + 2 * (j / 16)) >> (15 - j % 16)) & 1;
                const int32_t got = static_cast<int32_t>(rd16(start + 4 * j)) - (sign ? 65536 : 0);
                if (got != want[j]) {
                    ADD_FAILURE() << "block " << block << " channel " << k << " tail value " << j << ": " << got
                                  << " != " << want[j];
                    return;
                }
            }
            tails_checked++;
        }
    }
    struct Stages {
        FakeFn parser_alloc{0x001017D0, 0}, parser_free{0x00101725, 0}, noise{0x00158553, 4}, tables{0x00159A7D, 4},
            side{0x00157BE7, 8}, coef{0x0015818D, 12}, gain{0x0015412B, 4}, spectrum{0x00107ACC, 12},
            transform{0x00159417, 16}, output{kOutputStereo, 16};
    };
    uint32_t request(uint32_t o, uint32_t bytes, uint32_t* status) { return decode_packet(o, bytes, status, &last_out); }
    CB::Bytes file;
    std::vector<float> window;
    std::vector<uint32_t> blocks_output;
    std::set<uint32_t> held;
    std::unique_ptr<Stages> s_;
    uint32_t codec_ = 0, produced = 0, transforms = 0, tails_checked = 0, last_out = 0;
};

TEST_F(BlockOutputEndToEnd, AStreamSkipsTwoFrameLengthsAndCarriesEachTailIntoTheNextBlock) {
    CB::Format f;
    f.block = kCodecPacket;
    f.options = 0x02;  // packet headers, no block switching
    file = CB::file({CB::packet_layout(kContainerPackets, kPacket, kPacket), CB::stream(f)}, 0, 0);
    CB::put(file, CB::one_frame_codec_packets(kContainerPackets, kPerPayload, kCodecPacket, kPacket));
    uint32_t result = 1;
    const uint32_t o = create(params(kName, 0, 0, 0x4000), &result);
    ASSERT_EQ(result, 0u);
    ASSERT_EQ(GuestCall(0x0014FB72).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    const uint32_t parser = rd32(o + ad::kParser);
    codec_ = rd32(rd32(rd32(parser + cp::kCodecCell)));
    ASSERT_EQ(rd32(codec_ + cs::kFrameLength), kBlock);
    ASSERT_EQ(rd32(codec_ + cs::kOutputFn), kOutputStereo);

    uint32_t status = 1;
    EXPECT_EQ(request(o, 0x4000, &status), 0x4000u);
    EXPECT_EQ(status, 0u);
    for (uint32_t i = 0; i < 0x2000; i++) ASSERT_EQ(rd16(last_out + 2 * i), static_cast<uint16_t>(i)) << i;
    EXPECT_EQ(rd32(codec_ + cs::kRunState), 1u);
    EXPECT_EQ(rd32(codec_ + cs::kSkipLeft), 0u);
    // The first two blocks gave nothing; the rest completes short at the end of the data.
    const uint32_t frames = kContainerPackets * kPerPayload;
    const uint32_t rest = request(o, 0x10000, &status);
    EXPECT_EQ(rest, ((frames - 2) * kBlock - 4096) * 4);
    EXPECT_EQ(status, 0x80004005u);
    EXPECT_EQ(produced, (frames - 2) * kBlock);
    EXPECT_EQ(blocks_output, (std::vector<uint32_t>{2, 3, 4, 5}));
    EXPECT_EQ(tails_checked, 2 * 4u);
    // The block set-up chose the 2048 windows and their constants for every block.
    EXPECT_EQ(rd32(codec_ + cs::kRiseWinPtr), kWindow2048);
    EXPECT_EQ(rd32(codec_ + cs::kFallWinPtr), kWindow2048 + 4 * kBlock);
    EXPECT_EQ(rdf(codec_ + cs::kWinConsts), 0.125f);
    EXPECT_EQ(rds(cs::kTailEnd), 2 * static_cast<int32_t>(kBlock));

    EXPECT_EQ(GuestCall(0x0014FEE1).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_TRUE(held.empty()) << held.size() << " blocks kept";
}

}  // namespace
