// Payload delivery over packets laid out in a decoder's ring, read through
// the real packet and payload header readers: plain payloads in blocks of at
// most 128 bytes a fetch, partial last blocks, other streams and opaque
// packets skipped, grouped payloads, the next packet not yet read, the end.
#include <gtest/gtest.h>

#include "container_builder.h"
#include "decoder_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
namespace cp = decoder::container_parser;

namespace VAVODO_TEST_FILE {
using namespace decoder;

using Bytes = std::vector<uint8_t>;
const uint32_t kPacket = 1024;

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A packet with one payload of `data` (plain: J = 8; grouped: J = 1).
Bytes single(uint8_t stream, const Bytes& data, bool grouped = false) {
    return ContainerBuilder::packet(stream, data, kPacket, grouped);
}
// A packet with two plain payloads with one-byte lengths.
Bytes pair(uint8_t s1, const Bytes& d1, uint8_t s2, const Bytes& d2) {
    Bytes p{0x41, 0x5D};
    put16(p, kPacket);
    p.insert(p.end(), {1, 0, 0, 0, 2, 0, 0x42});
    for (const auto& [s, d] : {std::pair<uint8_t, const Bytes&>{s1, d1}, {s2, d2}}) {
        p.insert(p.end(), {s, 7, 0, 0, 0, 0, 8, 0x40, 0, 0, 0, 0x10, 0, 0, 0, static_cast<uint8_t>(d.size())});
        p.insert(p.end(), d.begin(), d.end());
    }
    p.resize(kPacket, 0xEE);
    return p;
}
Bytes pattern(uint32_t n, uint8_t seed) {
    Bytes b(n);
    for (uint32_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(seed + i * 3);
    return b;
}

class PayloadDelivery : public DecoderBench {
protected:
    // A parser at the first of `packets` (all read, `last` of them the walk's end).
    uint32_t over(const std::vector<Bytes>& packets, uint32_t align, uint32_t last = 0xFFFFFFFF) {
        Bytes file;
        for (const Bytes& p : packets) file.insert(file.end(), p.begin(), p.end());
        const uint32_t p = parser_over(file);
        wr32(p + cp::kPacketSize, kPacket);
        wr32(p + cp::kFormatBlockAlign, align);
        wr16(p + cp::kStreamNumber, 1);
        wr32(p + cp::kNextPacketPos, 0);
        wr32(p + cp::kLastPacketPos, (last == 0xFFFFFFFF ? static_cast<uint32_t>(packets.size()) - 1 : last) * kPacket);
        wr32(p + cp::kParseState, 3);
        return p;
    }
    struct Got {
        uint32_t result, count;
        Bytes bytes;
    };
    Got fetch(uint32_t p) {
        const uint32_t data = heap(4), count = heap(4), buffer = heap(128);
        const uint32_t r = GuestCall(0x001507DF).args({data, count, p, buffer}).pops(16).result(Result::Eax).run().eax;
        Got g{r, rd32(count), {}};
        if (g.count) { EXPECT_EQ(rd32(data), buffer); }
        for (uint32_t i = 0; i < g.count; i++) g.bytes.push_back(rd8(buffer + i));
        return g;
    }
    // All the bytes until a fetch gives 3 with a count of 0; the results of each fetch with bytes.
    Bytes drain(uint32_t p, std::vector<std::pair<uint32_t, uint32_t>>* fetches = nullptr) {
        Bytes all;
        for (int i = 0; i < 1000; i++) {
            const Got g = fetch(p);
            if (g.count == 0) {
                EXPECT_EQ(g.result, 3u);
                break;
            }
            if (fetches) fetches->push_back({g.result, g.count});
            all.insert(all.end(), g.bytes.begin(), g.bytes.end());
        }
        return all;
    }
};

TEST_F(PayloadDelivery, APlainPayloadComesInBlocksOfAtMost128Bytes) {
    const Bytes data = pattern(900, 1);
    const uint32_t p = over({single(1, data)}, 300);
    std::vector<std::pair<uint32_t, uint32_t>> fetches;
    EXPECT_EQ(drain(p, &fetches), data);
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{3, 128}, {0, 128}, {0, 44}, {3, 128}, {0, 128},
                                                              {0, 44},  {3, 128}, {0, 128}, {0, 44}};
    EXPECT_EQ(fetches, expected);
    EXPECT_EQ(fetch(p).count, 0u);  // past the end, again
}

// A last block shorter than the block size is delivered whole and delivery
// stops at the payload's end.
TEST_F(PayloadDelivery, APartialLastBlockEndsAtThePayload) {
    for (const uint32_t n : {700u, 299u, 301u, 1u}) {
        SCOPED_TRACE(n);
        const Bytes data = pattern(n, 9), next = pattern(40, 100);
        const uint32_t p = over({single(1, data), single(1, next)}, 300);
        std::vector<std::pair<uint32_t, uint32_t>> fetches;
        Bytes expected = data;
        expected.insert(expected.end(), next.begin(), next.end());
        EXPECT_EQ(drain(p, &fetches), expected);
    }
}

TEST_F(PayloadDelivery, OtherStreamsAndOpaquePacketsAreSkipped) {
    const Bytes mine = pattern(64, 5), theirs = pattern(32, 200), after = pattern(16, 50);
    Bytes opaque(kPacket, 0x11);
    opaque[0] = 0x92;
    const uint32_t p = over({pair(2, theirs, 1, mine), opaque, single(3, theirs), single(1, after)}, 16);
    Bytes expected = mine;
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(drain(p), expected);
}

TEST_F(PayloadDelivery, TheNextPacketNotYetReadAnswersNothing) {
    const Bytes first = pattern(32, 1);
    const uint32_t p = over({single(1, first)}, 32, 1);  // two packets announced, one in the ring
    const Got g = fetch(p);
    EXPECT_EQ(g.result, 3u);
    EXPECT_EQ(g.bytes, first);
    const Got none = fetch(p);
    EXPECT_EQ(none.result, 0u);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(rd32(p + cp::kNextPacketPos), kPacket);
    EXPECT_EQ(rd32(p + cp::kParseState), 3u);
}

// Grouped payloads: sub-payloads led by their length byte.
TEST_F(PayloadDelivery, GroupedPayloads) {
    Bytes data{10};
    const Bytes a = pattern(10, 1), b = pattern(28, 60);
    data.insert(data.end(), a.begin(), a.end());
    data.push_back(28);
    data.insert(data.end(), b.begin(), b.end());
    ASSERT_EQ(data.size(), 40u);
    const uint32_t p = over({single(1, data, true)}, 16);
    const Got first = fetch(p);
    EXPECT_EQ(first.result, 3u);
    EXPECT_EQ(first.bytes, a);
    EXPECT_EQ(rd16(p + cp::kSubOffset), 11u);
    EXPECT_EQ(rd16(p + cp::kPayloadBytes), 40u);
    const Got second = fetch(p);
    EXPECT_EQ(second.result, 3u);
    EXPECT_EQ(second.bytes, Bytes(b.begin(), b.begin() + 16));
    const Got third = fetch(p);
    EXPECT_EQ(third.result, 3u);
    EXPECT_EQ(third.bytes, Bytes(b.begin() + 16, b.end()));
    EXPECT_EQ(fetch(p).count, 0u);
}

TEST_F(PayloadDelivery, ASubPayloadLengthNotInTheRingAnswersNothing) {
    Bytes data{4, 1, 2, 3, 4};
    const uint32_t p = over({single(1, data, true)}, 16);
    EXPECT_EQ(fetch(p).count, 4u);
    // The next length byte lies past what was read: nothing, and payload_pos stays.
    wr8(p + cp::kSubState, 3);
    wr16(p + cp::kPayloadBytes, 100);
    const uint32_t o = rd32(p + cp::kByteSource);
    wr32(o + decoder::audio_decoder::kReadOffset, rd32(p + cp::kPayloadPos));
    const uint32_t pos = rd32(p + cp::kPayloadPos);
    const Got g = fetch(p);
    EXPECT_EQ(g.result, 0u);
    EXPECT_EQ(g.count, 0u);
    EXPECT_EQ(rd32(p + cp::kPayloadPos), pos);
}

TEST_F(PayloadDelivery, BadArgumentsAndMachineStates) {
    const uint32_t data = heap(4), count = heap(4), buffer = heap(128);
    wr32(data, 5);
    wr32(count, 5);
    EXPECT_EQ(GuestCall(0x001507DF).args({data, count, 0, buffer}).pops(16).result(Result::Eax).run().eax, 0x80070057u);
    EXPECT_EQ(rd32(data), 0u);
    EXPECT_EQ(rd32(count), 0u);
    EXPECT_EQ(GuestCall(0x001507DF).args({0, count, heap(352), buffer}).pops(16).result(Result::Eax).run().eax,
              0x80070057u);
    const uint32_t p = over({single(1, pattern(8, 0))}, 8);
    for (const uint32_t s : {0u, 1u, 2u, 6u, 7u, 10u}) {
        wr32(p + cp::kParseState, s);
        g_esi = p;
        EXPECT_EQ(GuestCall(0x0014FF72).pops(0).result(Result::Eax).run().eax, 17u) << s;
    }
    wr32(p + cp::kParseState, 3);
    wr32(p + cp::kNextPacketPos, kPacket + 1);
    wr32(p + cp::kLastPacketPos, kPacket);
    g_esi = p;
    EXPECT_EQ(GuestCall(0x0014FF72).pops(0).result(Result::Eax).run().eax, 6u);
    expect_unreached({0x0014FF7D, 0x0014FFB5, 0x00150001, 0x00150024});
}

// A packet ending past the 32-bit positions ends the walk (found by the fuzz
// target: the next position wrapped to the file's start, for ever); the last
// one ending at the last position is looked for in the ring.
TEST_F(PayloadDelivery, APacketPastThe32BitPositionsEndsTheWalk) {
    const uint32_t p = over({single(1, pattern(8, 0))}, 8);
    wr32(p + cp::kLastPacketPos, 0xFFFFFFFFu);
    wr32(p + cp::kNextPacketPos, 0xFFFFFFFFu - kPacket + 1);
    g_esi = p;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GuestCall(0x0014FF72).pops(0).result(Result::Eax).run().eax, 6u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[DECODER] packet at 4294966272 runs past the 32-bit positions"),
              std::string::npos);
    EXPECT_EQ(rd32(p + cp::kNextPacketPos), 0xFFFFFFFFu - kPacket + 1);
    wr32(p + cp::kNextPacketPos, 0xFFFFFFFFu - kPacket);
    g_esi = p;
    EXPECT_EQ(GuestCall(0x0014FF72).pops(0).result(Result::Eax).run().eax, 18u);  // not in the ring
}

// A header that gave no packet size (found by the fuzz target: a container
// without a packet layout) ends the walk at once: stepping by 0 bytes it never
// left its first packet. A size of 1 steps on.
TEST_F(PayloadDelivery, NoPacketSizeEndsTheWalk) {
    const uint32_t p = over({single(1, pattern(8, 0))}, 8);
    wr32(p + cp::kPacketSize, 0);
    wr32(p + cp::kLastPacketPos, 0x151);
    g_esi = p;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GuestCall(0x0014FF72).pops(0).result(Result::Eax).run().eax, 6u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[DECODER] no packet size: no packets read"), std::string::npos);
    EXPECT_EQ(rd32(p + cp::kNextPacketPos), 0u);
    EXPECT_EQ(fetch(p).count, 0u);
    wr32(p + cp::kPacketSize, 1);
    wr32(p + cp::kLastPacketPos, 0);
    wr32(p + cp::kParseState, 3);
    g_esi = p;
    GuestCall(0x0014FF72).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(p + cp::kNextPacketPos), 1u);
}

}  // namespace
