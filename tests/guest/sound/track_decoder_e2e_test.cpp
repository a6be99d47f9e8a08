// A compressed streamed track end to end over the real decoder: the track's
// opening creates the decoder over a container the ContainerBuilder lays out
// (the wave source's file read through faked file calls), the pump reads it
// ahead and opens its header, the decode requests' (faked) driver takes the
// payload blocks through the real fetch routine as its PCM, and the packets
// submitted to the stream carry them in order, across a loop pass.
#include <gtest/gtest.h>

#include <memory>

#include "../decoder/container_builder.h"
#include "../decoder/decoder_bench.h"
#include "guest/sound/track_stream.h"

using namespace vavodo_test;
using namespace audio_runtime;
using namespace track_stream;
namespace sc = audio_runtime::stream_context;
using CB = ContainerBuilder;

namespace {

class TrackDecoderEndToEnd : public DecoderBench {
protected:
    static constexpr uint32_t kStreamPacket = 0x100, kContainerPacket = 512;

    void SetUp() override {
        DecoderBench::SetUp();
        run_real_parser();
        CB::plant_identifiers();
        f_ = std::make_unique<Fakes>();
        f_->parser_alloc.args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) ? c.arg(0) : 4); });
        f_->parser_release.args(1);
        f_->codec.body([](const FakeCall& c) {
            wr32(c.arg(0), 0x00310000);
            g_eax = 0;
        });
        sys().read_file.body([this](const FakeCall& c) {
            const uint32_t offset = rd32(c.arg(4) + 8);
            uint32_t n = 0;
            for (; n < c.arg(2) && offset + n < file.size(); n++) wr8(c.arg(1) + n, file[offset + n]);
            completions.push_back({n, 0});
            g_eax = 1;
        });
        // The decode driver: the payload bytes the fetch routine hands out are the PCM.
        const uint32_t words = heap(8), buffer = heap(128);
        f_->driver.body([=](const FakeCall& c) {
            const uint32_t pkt = c.arg(1), parser = rd32(c.arg(0) + decoder::audio_decoder::kParser);
            const uint32_t max = rd32(pkt + packet::kMaxBytes);
            uint32_t out = rd32(pkt + packet::kBuffer), total = 0;
            while (total < max) {
                vavodo_icall_args(0x001507DF, 0x00012345, {words, words + 4, parser, buffer});
                const uint32_t n = rd32(words + 4);
                if (n == 0) break;
                for (uint32_t k = 0; k < n; k++) wr8(out + k, rd8(rd32(words) + k));
                out += n;
                total += n;
            }
            wr32(rd32(pkt + packet::kCompletedSize), total);
            wr32(rd32(pkt + packet::kStatus), 0);
            g_eax = 0;
        });
        sound = heap(64);
        t = heap(88);
        const uint32_t source = heap(64), entry = heap(24), header = heap(64), block = heap(64);
        wr32(t + track::kSource, source);
        wr16(t + track::kPreloadAfter, 0xFFFF);
        wr32(t + track::kLoopPasses, 1);
        wr32(source + wave_source::kFile, kHandle);
        wr32(source + wave_source::kHeader, header);
        wr32(source + wave_source::kFormat, block);
        wr32(block + format_block::kBlockSize, 4);
        wr32(entry + wave_entry::kFormat, wave_entry::kKindDecoded);
        wr32(entry + wave_entry::kDataLength, 0x9000);
        f_->entry.returns_eax(entry);
        f_->packet_size.returns_eax(kStreamPacket);
        f_->make_context.body([this](const FakeCall& c) {
            context = heap(sc::kBytes);
            wr32(context + sc::kBuffer, heap(2 * c.arg(1)));
            wr32(context + sc::kPacketBytes, c.arg(1));
            wr32(c.arg(2), context);
            g_eax = 0;
        });
        const uint32_t voice = heap(64), stream = heap(16), svt = heap(64);
        wr32(t + track::kVoice, voice);
        wr32(voice + kVoiceStream, stream);
        wr32(stream, svt);
        FakeVtable(svt).slot(stream_slot::kSubmit, f_->submit).slot(stream_slot::kEnd, f_->end);
        f_->submit.body([this](const FakeCall& c) {
            const uint32_t pkt = c.arg(1);
            for (uint32_t i = 0; i < rd32(pkt + packet::kMaxBytes); i++) played.push_back(rd8(rd32(pkt) + i));
            wr32(rd32(pkt + packet::kStatus), sc::kReadPendingStatus);
            g_eax = 0;
        });
    }
    void TearDown() override {
        f_.reset();
        DecoderBench::TearDown();
    }
    struct Fakes {
        FakeFn parser_alloc{0x001017D0, 0}, parser_release{0x00101725, 0}, codec{0x00152122, 44},
            codec_release{0x0015219C, 4}, driver{0x0014F9B5, 8}, entry{0x0013740F, 8}, packet_size{0x0013752B, 8},
            pcm{0x00128CF3, 16}, make_context{0x00135299, 12}, notify{0x00138F14, 8}, work{0x0012A146, 0},
            submit{0x00160060, 12}, end{0x00160070, 4};
    };
    CB::Bytes file;
    std::vector<uint8_t> played;
    uint32_t sound = 0, t = 0, context = 0;
    std::unique_ptr<Fakes> f_;
};

TEST_F(TrackDecoderEndToEnd, ThePayloadPlaysInOrderAcrossALoopPass) {
    CB::Format f;
    f.block = 64;
    CB::Bytes a(kStreamPacket), b(kStreamPacket);
    for (uint32_t i = 0; i < kStreamPacket; i++) {
        a[i] = static_cast<uint8_t>(i);
        b[i] = static_cast<uint8_t>(0x80 + i / 2);
    }
    file = CB::file({CB::packet_layout(2, kContainerPacket, kContainerPacket), CB::stream(f)}, 0, 0);
    for (const CB::Bytes& p : {CB::packet(1, a, kContainerPacket), CB::packet(1, b, kContainerPacket)})
        file.insert(file.end(), p.begin(), p.end());

    EXPECT_EQ(GuestCall(0x00139498).ecx(sound).args({t}).pops(4).result(Result::Eax).run().eax, 0u);
    const uint32_t decoder = rd32(t + track::kDecoder);
    ASSERT_NE(decoder, 0u);
    EXPECT_EQ(rd32(decoder + decoder::audio_decoder::kRingSize), 8 * kStreamPacket);
    for (int round = 0; round < 40 && f_->end.calls.empty(); round++) {
        GuestCall(0x00139643).ecx(sound).args({t}).pops(4).result(Result::Eax).run();
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t s = slot_at(context, i);
            if (rd32(s + sc::kMarker) != sc::kMarkerNoData) wr32(s, 0);
        }
    }
    std::vector<uint8_t> expected;
    for (int pass = 0; pass < 2; pass++) {
        expected.insert(expected.end(), a.begin(), a.end());
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(played, expected);
    EXPECT_FALSE(f_->end.calls.empty());
    EXPECT_EQ(rd32(t + track::kLoopPasses), 0u);
}

}  // namespace
