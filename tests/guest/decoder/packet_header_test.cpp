// The packet and payload header readers over packets laid out in a decoder's
// ring; short fetches of every field give "data missing".
#include <gtest/gtest.h>

#include "decoder_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
namespace cp = decoder::container_parser;

namespace VAVODO_TEST_FILE {
using namespace decoder;

class PacketHeader : public DecoderBench {
protected:
    using Bytes = std::vector<uint8_t>;
    uint32_t packet(uint32_t p) { return GuestCall(0x00151A20).args({p}).pops(0).result(Result::Eax).run().eax; }
    uint32_t payload(uint32_t p) { return GuestCall(0x00151E28).args({p}).pops(4).result(Result::Eax).run().eax; }
    // A packet of `size` bytes starting with `head`.
    uint32_t over(const Bytes& head, uint32_t size = 2048) {
        Bytes b = head;
        b.resize(size, 0);
        const uint32_t p = parser_over(b);
        wr32(p + cp::kPacketSize, size);
        return p;
    }
};

TEST_F(PacketHeader, PacketHeaderCases) {
    struct Row {
        const char* what;
        Bytes head;
        uint32_t result;
    };
    const Row rows[] = {
        {"correction, multiple payloads, 0x5D", {0x82, 0xAA, 0xBB, 0x01, 0x5D, 1, 2, 3, 4, 5, 6, 0x82}, 0},
        {"opaque", {0x90}, 0},
        {"correction length 3", {0x83, 0, 0, 0}, 1},
        {"bits 5-6 set", {0xA2, 0, 0, 0}, 1},
        {"packet length kind 2", {0x40, 0x5D, 0x34, 0x12, 1, 2, 3, 4, 5, 6}, 0},
        {"packet length kind 1", {0x20, 0x5D}, 1},
        {"packet length kind 3", {0x60, 0x5D}, 1},
        {"padding kind 3", {0x18, 0x5D}, 1},
        {"property 0x59", {0x00, 0x59, 1, 2, 3, 4, 5, 6}, 0},
        {"property 0x51", {0x00, 0x51}, 1},
        {"property stream kind 2", {0x00, 0x9D}, 1},
        {"property object number kind 2", {0x00, 0x6D}, 1},
        {"property replicated kind 2", {0x00, 0x5E}, 1},
        {"payload flags 0x80", {0x01, 0x5D, 1, 2, 3, 4, 5, 6, 0x80}, 1},
        {"payload flags kind 3", {0x01, 0x5D, 1, 2, 3, 4, 5, 6, 0xC2}, 1},
        {"payload flags kind 0", {0x01, 0x5D, 1, 2, 3, 4, 5, 6, 0x02}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(packet(over(r.head)), r.result);
    }
    EXPECT_EQ(packet(0), 2u);
}

TEST_F(PacketHeader, TheFieldsOfAPacket) {
    const uint32_t p = over({0x82, 0xAA, 0xBB, 0x4B, 0x59, 0x00, 0x08, 0x77, 0x66, 0x55, 0x44, 0x05,
                             0x11, 0x22, 0x33, 0x44, 0x0A, 0x00, 0x43});
    // kinds 0x4B: multiple, sequence kind 1, padding kind 1, length kind 2
    wr32(p + cp::kSequence, 0x99);
    ASSERT_EQ(packet(p), 0u);
    EXPECT_EQ(rd32(p + cp::kFlagsOffset), 3u);
    EXPECT_EQ(rd32(p + cp::kCorrectionPresent), 1u);
    EXPECT_EQ(rd8(p + cp::kCorrectionLength), 2u);
    EXPECT_EQ(rd8(p + cp::kOffsetWidth), 2u);
    EXPECT_EQ(rd8(p + cp::kOffsetKind), 2u);
    EXPECT_EQ(rd32(p + cp::kLengthFieldOffset), 5u);
    EXPECT_EQ(rd32(p + cp::kPacketLength), 0x0800u);
    EXPECT_EQ(rd32(p + cp::kSequenceOffset), 7u);
    EXPECT_EQ(rd32(p + cp::kSequence), 0x77u);
    EXPECT_EQ(rd32(p + cp::kPaddingOffset), 8u);
    EXPECT_EQ(rd32(p + cp::kPaddingLength), 0x66u);
    EXPECT_EQ(rd32(p + cp::kPacketTime), 0x11054455u);
    EXPECT_EQ(rd16(p + cp::kPacketDuration), 0x3322u);
    EXPECT_EQ(rd32(p + cp::kPayloadFlagsOffset), 15u);
    EXPECT_EQ(rd8(p + cp::kPayloadLengthKind), 1u);
    EXPECT_EQ(rd8(p + cp::kPayloadLengthWidth), 1u);
    EXPECT_EQ(rd32(p + cp::kPayloadCount), 0x04u);
    EXPECT_EQ(rd32(p + cp::kPacketOffset), 16u);
}

// Every fetch of the packet header comes back short at the end of the data.
TEST_F(PacketHeader, ShortFetchesAreDataMissing) {
    const Bytes full{0x82, 0xAA, 0xBB, 0x4B, 0x59, 0x00, 0x08, 0x77, 0x66, 0x55, 0x44, 0x05, 0x11, 0x22, 0x33, 0x44};
    for (size_t cut = 0; cut < full.size(); cut++) {
        SCOPED_TRACE(cut);
        const uint32_t p = parser_over(Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
        EXPECT_EQ(packet(p), 3u);
    }
}

// A single payload without a packet length: 2048 - (15 + 0 + 8) bytes of data.
TEST_F(PacketHeader, ASinglePayloadFillsThePacket) {
    Bytes b{0x00, 0x5D, 1, 2, 3, 4, 5, 6, 0x85, 0x07, 0x10, 0x00, 0x00, 0x00, 0x08, 0x40, 0x00, 0x00, 0x00,
            0x78, 0x56, 0x34, 0x12};
    const uint32_t p = over(b);
    ASSERT_EQ(packet(p), 0u);
    EXPECT_EQ(rd32(p + cp::kPacketOffset), 8u);
    ASSERT_EQ(payload(p), 0u);
    EXPECT_EQ(rd8(p + cp::kPayloadStream), 1u);
    EXPECT_EQ(rd8(p + cp::kPayloadObject), 7u);
    EXPECT_EQ(rd32(p + cp::kPayloadObjectOffset), 0x10u);
    EXPECT_EQ(rd8(p + cp::kReplicatedLength), 8u);
    EXPECT_EQ(rd32(p + cp::kPayloadObjectSize), 0x40u);
    EXPECT_EQ(rd32(p + cp::kPayloadTime), 0x12345678u);
    EXPECT_EQ(rd16(p + cp::kPayloadDataLength), 2025u);
    EXPECT_EQ(rd16(p + cp::kPayloadBytes), 2025u);
    EXPECT_EQ(rd16(p + cp::kPayloadStart), 8u);
    EXPECT_EQ(rd32(p + cp::kPacketOffset), 2048u);
    EXPECT_EQ(payload(0), 2u);
}

TEST_F(PacketHeader, GroupedPayloadsAndPacketEnds) {
    // Multiple payloads with one-byte lengths; the first a grouped payload (J = 1): its nonzero
    // data byte marks sub-lengths, the u16 behind it (its low byte the payload length) counts them.
    Bytes b{0x01, 0x5D, 1, 2, 3, 4, 5, 6, 0x43, 0x01, 0x02, 0x2A, 0x00, 0x00, 0x00, 0x01, 0x05, 0x10, 0x01};
    const uint32_t p = over(b, 64);
    ASSERT_EQ(packet(p), 0u);
    ASSERT_EQ(payload(p), 0u);
    EXPECT_EQ(rd8(p + cp::kPayloadCompressed), 1u);
    EXPECT_EQ(rd32(p + cp::kPayloadTime), 0x2Au);
    EXPECT_EQ(rd32(p + cp::kPayloadObjectOffset), 0u);
    EXPECT_EQ(rd16(p + cp::kPayloadBytes), 0x0110u);
    EXPECT_EQ(rd16(p + cp::kPayloadDataLength), 0x10u);
    EXPECT_EQ(rd16(p + cp::kPayloadSpan), 4u + 1 + 3 + 0x10 + 1);
    // A payload that ends at the packet's end with two more announced: 6.
    wr32(p + cp::kPacketOffset, 9);
    wr32(p + cp::kPacketSize, 9 + 25);
    wr32(p + cp::kPayloadIndex, 0);
    EXPECT_EQ(payload(p), 6u);
    wr32(p + cp::kPacketOffset, 9);
    wr32(p + cp::kPayloadIndex, 2);
    EXPECT_EQ(payload(p), 0u);  // the last payload may end there
    wr32(p + cp::kPacketOffset, 9);
    wr32(p + cp::kPacketSize, 9 + 24);
    EXPECT_EQ(payload(p), 6u);  // past the end
    // Short: the payload header cut anywhere is data missing.
    for (uint32_t cut = 9; cut < 19; cut++) {
        SCOPED_TRACE(cut);
        const uint32_t q = parser_over(Bytes(b.begin(), b.begin() + cut));
        ASSERT_EQ(packet(q), 0u);
        wr32(q + cp::kPacketSize, 64);
        EXPECT_EQ(payload(q), 3u);
    }
}

TEST_F(PacketHeader, TheLengthReadEntryIsUnreached) { expect_unreached({0x00152078}); }

}  // namespace
