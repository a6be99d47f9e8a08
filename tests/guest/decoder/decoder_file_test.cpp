// A decoder over a real container file: the ContainerBuilder's bytes written
// into the game folder, opened and read ahead through the system library and
// the kernel's file services, the header walked, and the payload pulled
// through the fetch routine by a decode request.
#include <gtest/gtest.h>

#include <memory>

#include "../xapi/xapi_disk_fixture.h"
#include "container_builder.h"
#include "guest/decoder/decoder_layout.h"

using namespace vavodo_test;
namespace ad = decoder::audio_decoder;
using CB = ContainerBuilder;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Runs the decoder from opening to release over a container of two packets on the emulated disk,
// so the file is really read and the header really parsed. The fixture fakes what lies around that
// path: memory, the parser's release, the cancel and the codec. The test writes the file, creates
// the object, pumps until the restart flag shows the header was walked, then calls the fetch
// routine directly and compares the collected bytes. The fakes must be in place before the
// creation.
class DecoderFile : public XapiDiskTest {
protected:
    void SetUp() override {
        XapiDiskTest::SetUp();
        fakes_ = std::make_unique<Fakes>();
        // A request for 0 bytes is given 4, so it still gets a block of its own and not a null
        // answer.
        for (FakeFn* a : {&fakes_->alloc, &fakes_->parser_alloc})
            a->args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) ? c.arg(0) : 4, 2048); });
        fakes_->free_block.args(1);
        fakes_->parser_release.args(1);
        fakes_->cancel.returns_eax(1);
        fakes_->codec.body([](const FakeCall& c) {
            wr32(c.arg(0), 0x00310000);
            g_eax = 0;
        });
        const uint32_t t = kDecoderVtable;
        wr32(t + slot::kRelease, 0x0014FEE1);
        wr32(t + slot::kRestart, 0x0014FDF1);
        CB::plant_identifiers();
    }
    // The fakes go before the base fixture is torn down, the reverse of the order in SetUp.
    void TearDown() override {
        fakes_.reset();
        XapiDiskTest::TearDown();
    }
    struct Fakes {
        FakeFn alloc{0x00107E93, 0}, free_block{0x000FFDE6, 0}, parser_alloc{0x001017D0, 0},
            parser_release{0x00101725, 0}, codec{0x00152122, 44}, codec_release{0x0015219C, 4}, cancel{0x00107747, 4};
    };
    std::unique_ptr<Fakes> fakes_;
};

TEST_F(DecoderFile, AContainerFileReadAheadAndDelivered) {
    const uint32_t kPacket = 1024;
    CB::Format f;
    f.block = 32;
    // The values run from 1 to 96 without a repeat, so a lost, moved or doubled byte shows in the
    // comparison.
    CB::Bytes data(96);
    for (uint32_t i = 0; i < 96; i++) data[i] = static_cast<uint8_t>(i + 1);
    CB::Bytes file = CB::file({CB::packet_layout(2, kPacket, kPacket), CB::stream(f)}, 0, 0);
    for (const CB::Bytes& p : {CB::packet(1, data, kPacket), CB::packet(1, data, kPacket)})
        file.insert(file.end(), p.begin(), p.end());
    write_all(game / "tune.bin", std::string(file.begin(), file.end()));

    const uint32_t params = heap(16), out = heap(4);
    wr32(params + 0, text("d:\\tune.bin"));
    wr32(params + 12, 0x4000);
    ASSERT_EQ(GuestCall(0x0014FF1E).args({params, out}).pops(8).result(Result::Eax).run().eax, 0u);
    const uint32_t o = rd32(out);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(rd8(o + ad::kHandleBorrowed), 0u);
    // Each pump moves the reading on by a step. The loop gives up after four, and the assertion
    // after it tells success from running out of turns.
    for (int i = 0; i < 4 && (rd32(o + ad::kFlags) & decoder_flags::kRestartDecoding) == 0; i++)
        GuestCall(0x0014FB72).args({o}).pops(4).result(Result::Eax).run();
    ASSERT_NE(rd32(o + ad::kFlags) & decoder_flags::kRestartDecoding, 0u);
    EXPECT_EQ(rd32(o + format_info::kPacketSize), kPacket);
    // The read offset has reached the file's size, so both packets were read ahead before the
    // first fetch.
    EXPECT_EQ(rd32(o + ad::kReadOffset), static_cast<uint32_t>(file.size()));

    const uint32_t words = heap(8), buffer = heap(128), parser = rd32(o + ad::kParser);
    CB::Bytes got;
    // A fetch writes an address to the first word and a byte count to the second; a count of 0
    // ends the payload. The limit of 50 keeps a routine that never answers 0 from hanging the
    // test.
    for (int i = 0; i < 50; i++) {
        GuestCall(0x001507DF).args({words, words + 4, parser, buffer}).pops(16).result(Result::Eax).run();
        const uint32_t n = rd32(words + 4);
        if (n == 0) break;
        for (uint32_t k = 0; k < n; k++) got.push_back(rd8(rd32(words) + k));
    }
    // Two packets of 96 bytes give 192, joined without the headers or padding between them.
    CB::Bytes expected = data;
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(GuestCall(0x0014FEE1).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
}

}  // namespace
