// A decoder end to end over a container the ContainerBuilder lays out: made
// through its one way in, its file read by the read-ahead (the file calls
// answering from the container's bytes), the header opened by the real walk,
// and a decode request whose (faked) driver pulls the audio stream's payload
// through the real fetch routine; then the release frees everything.
#include <gtest/gtest.h>

#include "container_builder.h"
#include "decoder_bench.h"
#include "runtime/guest_calls.h"

using namespace vavodo_test;
namespace ad = decoder::audio_decoder;
namespace cp = decoder::container_parser;
using CB = ContainerBuilder;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Runs a decoder from creation to release on a container held in memory, with real parsing and
// payload fetching between faked system calls and a faked codec. The read fake copies from the
// file member and queues a completion for the decoder to collect; the header walk then hands the
// fetch routine to the codec's creation. The test's driver calls that routine until it gives no
// more bytes and fills the request's packet. The file member is read at call time, so a test must
// fill it before creating the decoder.
class DecoderEndToEnd : public DecoderBench {
protected:
    void SetUp() override {
        DecoderBench::SetUp();
        run_real_parser();
        CB::plant_identifiers();
        parts_ = std::make_unique<Parts>();
        // These two pop nothing, being cleaned up by their caller, so their single argument has to
        // be declared. A request for 0 bytes still gets a real address.
        parts_->alloc.args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) ? c.arg(0) : 4); });
        parts_->release.args(1);
        parts_->codec.body([](const FakeCall& c) {
            // A marker handle: the driver faked in the test never looks behind it.
            wr32(c.arg(0), 0x00310000);
            g_eax = 0;
        });
        // The file read: the container's bytes at the overlapped offset, completed at once.
        sys().read_file.body([this](const FakeCall& c) {
            // The fifth argument is the overlapped structure, whose offset field lies 8 bytes in.
            const uint32_t offset = rd32(c.arg(4) + 8);
            uint32_t n = 0;
            for (; n < c.arg(2) && offset + n < file.size(); n++) wr8(c.arg(1) + n, file[offset + n]);
            // At the end of the file n is less than was asked for, and the decoder learns of the
            // short read from this completion, not from the call's result of 1.
            completions.push_back({n, 0});
            reads.push_back({offset, c.arg(2)});
            g_eax = 1;
        });
    }
    void TearDown() override {
        parts_.reset();
        DecoderBench::TearDown();
    }
    struct Parts {
        FakeFn alloc{0x001017D0, 0}, release{0x00101725, 0}, codec{0x00152122, 44}, codec_release{0x0015219C, 4};
    };
    CB::Bytes file;
    std::vector<std::pair<uint32_t, uint32_t>> reads;
    std::unique_ptr<Parts> parts_;
};

TEST_F(DecoderEndToEnd, PayloadFromTheFileToTheCodecsFetch) {
    const uint32_t kPacket = 1024;
    CB::Format f;
    f.block = 16;
    // Stream 2's 60 bytes lie between the two audio pieces and must not turn up in the output.
    const CB::Bytes a(100, 0x11), skipped(60, 0x22), b(40, 0x33);
    file = CB::file({CB::packet_layout(3, kPacket, kPacket), CB::stream(f)}, 0, 0);
    // Taken before the packets are appended, so it is the header's size and the first packet's
    // offset.
    const uint32_t data_start = static_cast<uint32_t>(file.size());
    for (const CB::Bytes& p : {CB::packet(1, a, kPacket), CB::packet(2, skipped, kPacket), CB::packet(1, b, kPacket)})
        file.insert(file.end(), p.begin(), p.end());

    uint32_t result = 1;
    const uint32_t o = create(params(kName, 0, 0, 0x4000), &result);
    ASSERT_NE(o, 0u);
    ASSERT_EQ(result, 0u);
    ASSERT_EQ(GuestCall(0x0014FB72).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    const uint32_t word = heap(4);
    GuestCall(0x0014FC17).args({o, word}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(rd32(word), 2u);
    EXPECT_EQ(rd32(o + ad::kFlags) & decoder_flags::kRestartDecoding, decoder_flags::kRestartDecoding);
    GuestCall(0x0014FCAC).args({o, word}).pops(8).result(Result::Eax).run();
    // The full file size: the header plus 3 * 1024 bytes of packets.
    EXPECT_EQ(rd32(word), data_start + 3 * kPacket);
    EXPECT_EQ(rd32(o + format_info::kRateCode), 1u);
    EXPECT_EQ(rd32(o + format_info::kChannels), 2u);
    ASSERT_EQ(parts_->codec.calls.size(), 1u);
    const uint32_t parser = rd32(o + ad::kParser);
    EXPECT_EQ(parts_->codec.calls[0].arg(1), parser);
    // The codec receives the fetch routine with the parser as its context, the same pair the
    // driver uses below.
    EXPECT_EQ(parts_->codec.calls[0].arg(2), 0x001507DFu);
    // Opening the header stops exactly at the first packet, with no payload consumed.
    EXPECT_EQ(rd32(parser + cp::kReadPos), data_start);
    ASSERT_GE(reads.size(), 1u);
    // The first read starts at 0 and asks for half of the 0x4000 ring.
    EXPECT_EQ(reads[0], (std::pair<uint32_t, uint32_t>{0, 0x2000}));

    // The driver stands in for the codec: it pulls every block through the fetch routine.
    FakeFn driver(0x0014F9B5, 8);
    const uint32_t words = heap(8), buffer = heap(128);
    driver.body([=](const FakeCall& c) {
        const uint32_t pkt = c.arg(1), parser = rd32(c.arg(0) + ad::kParser);
        uint32_t out = rd32(pkt + audio_packet::kBuffer), total = 0;
        // The bound ends the test even if the fetch never reports 0 bytes.
        for (int i = 0; i < 100; i++) {
            vavodo_icall_args(0x001507DF, 0x00012345, {words, words + 4, parser, buffer});
            const uint32_t n = rd32(words + 4);
            if (n == 0) break;
            // The bytes are taken from the address the fetch returned, which need not be the
            // buffer passed in.
            for (uint32_t k = 0; k < n; k++) wr8(out + k, rd8(rd32(words) + k));
            out += n;
            total += n;
        }
        wr32(rd32(pkt + audio_packet::kCompletedSize), total);
        wr32(rd32(pkt + audio_packet::kStatus), 0);
        g_eax = 0;
    });
    const uint32_t pkt = heap(audio_packet::kBytes), out = heap(0x400), size = heap(4), status = heap(4);
    wr32(pkt + audio_packet::kBuffer, out);
    wr32(pkt + audio_packet::kMaxBytes, 0x400);
    wr32(pkt + audio_packet::kCompletedSize, size);
    wr32(pkt + audio_packet::kStatus, status);
    EXPECT_EQ(GuestCall(0x0014FE35).args({o, 0, pkt}).pops(12).result(Result::Eax).run().eax, 0u);
    // 100 + 40 bytes of stream 1, joined across the skipped packet.
    ASSERT_EQ(rd32(size), 140u);
    for (uint32_t i = 0; i < 140; i++) ASSERT_EQ(rd8(out + i), i < 100 ? 0x11u : 0x33u) << i;

    EXPECT_EQ(GuestCall(0x0014FEE1).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    // The release must give up the codec and the file handle once each.
    EXPECT_EQ(parts_->codec_release.calls.size(), 1u);
    EXPECT_GE(parts_->release.calls.size(), 1u);
    EXPECT_EQ(sys().close_handle.calls.size(), 1u);
}

}  // namespace
