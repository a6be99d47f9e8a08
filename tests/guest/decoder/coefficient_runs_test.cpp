// Code-word lookup in tree-coded tables, the coefficient run reader over
// written bit streams (table pairs, escapes, the end of block, runs past the
// limit, stalls), the channel drivers and the envelope remapping.
#include <gtest/gtest.h>

#include "code_table_writer.h"
#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace br = decoder::bit_reader;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {
using namespace decoder;

class CoefficientRuns : public CodecBench {
protected:
    void configure(uint32_t version = 2) {
        Format f;
        f.version = version;
        f.rate = version == 1 ? 22050 : 44100;
        const uint32_t cell = make(f);
        ASSERT_NE(cell, 0u);
        d = frame_decoder_of(cell);
        c = codec_of(cell);
        reader = d + fd::kReader;
        for (uint32_t k = 0; k < 2; k++) {
            const uint32_t rec = channel(k);
            wr32(rec + ch::kPairCodes, kPairs);
            wr32(rec + ch::kRunTable, kRuns);
            wr32(rec + ch::kLevelTable, kLevels);
            wr32(rec + ch::kCoefPtr, heap(2 * 2048));
            wr32(rec + ch::kCoefCount, 256);
            wr32(rec + ch::kCoded, 1);
        }
        // Pairs: "11" the end of block, "10" an escape, "0xx" the table pairs 2 to 5.
        CodeTableWriter({{"11", 1}, {"10", 0}, {"000", 2}, {"001", 3}, {"010", 4}, {"011", 5}}).plant(kPairs);
        const uint16_t runs[] = {0, 3, 7, 300}, levels[] = {5, 1, 2, 9};
        for (uint32_t i = 0; i < 4; i++) {
            wr16(kRuns + 2 * i, runs[i]);
            wr16(kLevels + 2 * i, levels[i]);
        }
    }
    uint32_t channel(uint32_t k) const { return rd32(c + cs::kChannels) + ch::kBytes * k; }
    void stream(BitWriter& w) {
        w.pad_to(static_cast<uint32_t>(w.bytes.size()) + 8);
        queue_packet(w.bytes, 8);
    }
    uint32_t triple() {
        return GuestCall(0x001574C3).args({d, channel(0), tally()}).pops(12).result(Result::Eax).run().eax;
    }
    uint32_t fill(uint32_t limit, uint32_t k = 0) {
        return GuestCall(0x0015761A).args({d, channel(k), 0, limit, tally()}).pops(20).result(Result::Eax).run().eax;
    }
    uint32_t tally() {
        if (tally_ == 0) tally_ = heap(4);
        return tally_;
    }
    int16_t coef(uint32_t k, uint32_t i) const { return static_cast<int16_t>(rd16(rd32(channel(k) + ch::kCoefPtr) + 2 * i)); }
    static constexpr uint32_t kPairs = 0x00400000, kRuns = 0x00401000, kLevels = 0x00402000;
    uint32_t d = 0, c = 0, reader = 0, tally_ = 0;
};

TEST_F(CoefficientRuns, CodeWordLookup) {
    configure();
    const uint32_t table = 0x00410000;
    // Leaves at the first step, at the eighth two-bit step and at the last one-bit step.
    const std::string zeros16(16, '0');
    CodeTableWriter({{"1", 3}, {"01", 7}, {"0000000000000001", 9}, {zeros16 + "000001", 11}}).plant(table);
    const uint32_t out = heap(12);
    struct Case {
        std::string bits;
        uint32_t length, symbol;
    } cases[] = {{"1", 1, 3}, {"01", 2, 7}, {"0000000000000001", 16, 9}, {"00000000000000011", 16, 9},
                 {zeros16 + "000001", 22, 11}};
    for (const Case& k : cases) {
        const uint32_t v = CodeTableWriter::value(k.bits) << (32 - k.bits.size());
        wr32(reader + br::kWindow, v | 0x155);  // bits past the 23 peeked are never looked at
        wr32(reader + br::kWindowBits, 32);
        wr32(reader + br::kBytesLeft, 0);
        wr32(out + 8, 0xEEEEEEEE);
        EXPECT_EQ(GuestCall(0x0015A41B).args({table, reader, out, out + 4, out + 8}).pops(20).result(Result::Eax).run().eax,
                  0u)
            << k.bits;
        EXPECT_EQ(rd32(out), k.length) << k.bits;
        EXPECT_EQ(rd32(out + 4), k.symbol) << k.bits;
        EXPECT_EQ(rd32(out + 8), ((v | 0x155) & 0xFFFFFE00u) << k.length) << k.bits;
        EXPECT_EQ(rd32(reader + br::kWindowBits), 32u);  // nothing consumed
    }
    // Twenty-two zeros meet no leaf: nothing written.
    wr32(reader + br::kWindow, 0);
    wr32(out, 0x77);
    EXPECT_EQ(GuestCall(0x0015A41B).args({table, reader, out, out + 4, 0}).pops(20).result(Result::Eax).run().eax,
              0x80040002u);
    EXPECT_EQ(rd32(out), 0x77u);
    // An escape leaf: symbol 1022 takes the third word after it.
    wr16(table, CodeTableWriter::leaf(2, 1022));
    wr16(table + 6, 0x1234);
    wr32(reader + br::kWindow, 0x00000000);
    EXPECT_EQ(GuestCall(0x0015A41B).args({table, reader, out, out + 4, 0}).pops(20).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(out + 4), 0x1234u);
    // A failing peek writes nothing.
    wr32(reader + br::kWindowBits, 0);
    wr32(out, 0x66);
    deliveries.push_back({{}, false, 0x80005555});
    sys().fetch.calls.clear();
    EXPECT_EQ(GuestCall(0x0015A41B).args({table, reader, out, out + 4, 0}).pops(20).result(Result::Eax).run().eax,
              0x80005555u);
    EXPECT_EQ(rd32(out), 0x66u);
}

TEST_F(CoefficientRuns, TheTriples) {
    configure();
    ASSERT_EQ(rd32(c + cs::kFrameLenLog2), 11u);
    BitWriter w;
    w.put(0b000, 3).put(0, 1);          // pair 2, sign bit 0: -5 at run 0
    w.put(0b001, 3).put(1, 1);          // pair 3: +1 after a run of 3
    w.put(0b10, 2).put(0x12345, 21);    // escape: level 18, run 0x1A2, positive
    w.put(0b11, 2);                     // end of block
    stream(w);
    wr16(c + cs::kCvPos, 0);
    EXPECT_EQ(triple(), 0u);
    EXPECT_EQ(rd32(c + cs::kCvRun), 0u);
    EXPECT_EQ(rd16(c + cs::kCvLevel), 5u);
    EXPECT_EQ(s32(c + cs::kCvSign), -1);
    EXPECT_EQ(triple(), 0u);
    EXPECT_EQ(rd32(c + cs::kCvRun), 3u);
    EXPECT_EQ(s32(c + cs::kCvSign), 0);
    EXPECT_EQ(triple(), 0u);
    EXPECT_EQ(rd16(c + cs::kCvLevel), 18u);
    EXPECT_EQ(rd32(c + cs::kCvRun), 0x1A2u);
    EXPECT_EQ(s32(c + cs::kCvSign), 0);
    EXPECT_EQ(rd32(d + fd::kCoefStep), 0u);
    wr16(c + cs::kCvPos, 10);
    EXPECT_EQ(triple(), 0u);
    EXPECT_EQ(rd32(c + cs::kCvRun), 245u);
    EXPECT_EQ(s32(c + cs::kLastCoefPos), -1);
    EXPECT_EQ(s32(c + cs::kBandEndPos), -1);
    // Any other step value reads nothing.
    wr32(d + fd::kCoefStep, 1);
    const uint32_t bits = rd32(reader + br::kWindowBits);
    EXPECT_EQ(triple(), 0u);
    EXPECT_EQ(rd32(reader + br::kWindowBits), bits);
}

TEST_F(CoefficientRuns, FillingTheCoefficients) {
    configure();
    BitWriter w;
    w.put(0b000, 3).put(0, 1);        // -5 at 0
    w.put(0b001, 3).put(1, 1);        // +1 at 4
    w.put(0b010, 3).put(1, 1);        // +2 at 12
    w.put(0b11, 2);                   // the end of block: 0 at 255
    stream(w);
    for (uint32_t i = 0; i < 256; i++) wr16(rd32(channel(0) + ch::kCoefPtr) + 2 * i, 0x7777);
    EXPECT_EQ(fill(256), 0u);
    EXPECT_EQ(coef(0, 0), -5);
    EXPECT_EQ(coef(0, 4), 1);
    EXPECT_EQ(coef(0, 12), 2);
    EXPECT_EQ(coef(0, 255), 0);
    EXPECT_EQ(coef(0, 5), 0x7777);  // skipped positions keep what was there
    EXPECT_EQ(rd16(c + cs::kCvPos), 256u);
    // At the limit already: nothing is read.
    EXPECT_EQ(fill(256), 0u);
}

TEST_F(CoefficientRuns, RunsReachingTheLimitWriteNothing) {
    configure();
    BitWriter w;
    w.put(0b011, 3).put(1, 1);  // run 300
    w.put(0b001, 3).put(1, 1);  // run 3
    stream(w);
    wr16(rd32(channel(0) + ch::kCoefPtr) + 2 * 255, 0x4444);
    EXPECT_EQ(fill(256), 0x80040002u);
    EXPECT_EQ(rd16(c + cs::kCvPos), 0u);
    EXPECT_EQ(coef(0, 255), 0x4444);
    // A run to exactly the limit is refused too.
    wr16(rd32(channel(0) + ch::kCoefPtr) + 2 * 3, 0x4444);
    EXPECT_EQ(fill(3), 0x80040002u);
    EXPECT_EQ(coef(0, 3), 0x4444);
}

TEST_F(CoefficientRuns, AStallBetweenTheEscapeAndItsPayload) {
    configure();
    BitWriter w;
    w.put(0b10, 2).put(0x12345, 21).pad_to(4);
    queue_packet({w.bytes[0]});  // the escape code and the payload's first six bits
    EXPECT_EQ(triple(), 0x80040004u);
    EXPECT_EQ(rd32(d + fd::kCoefStep), 3u);
    queue_packet({w.bytes[1], w.bytes[2], w.bytes[3]});
    sys().fetch.calls.clear();
    EXPECT_EQ(triple(), 0u);
    EXPECT_EQ(rd32(d + fd::kCoefStep), 0u);
    EXPECT_EQ(rd16(c + cs::kCvLevel), 18u);
    EXPECT_EQ(rd32(c + cs::kCvRun), 0x1A2u);
    EXPECT_EQ(rd32(reader + br::kWindowBits), 9u);  // the padding after the payload
}

TEST_F(CoefficientRuns, ChannelDrivers) {
    configure(1);
    BitWriter w;
    w.put(0b11, 2).pad_to(1);                       // channel 0: the end of block, 0 at 255
    w.put(0b000, 3).put(0, 1).put(0b000, 3).put(0, 1);  // channel 1: -5 at 0 and 1, then the bits run out
    queue_packet(w.bytes);
    wr32(tally(), 100);
    EXPECT_EQ(GuestCall(0x0015818D).args({d, rd32(c + cs::kChannels), tally()}).pops(12).result(Result::Eax).run().eax,
              0x80040004u);
    EXPECT_EQ(rd16(d + fd::kChannelIndex), 1u);
    EXPECT_EQ(rd32(reader + br::kWindowBits) % 8, 0u);  // channel 0 realigned
    EXPECT_EQ(rd32(tally()), 106u);                      // its 6 spare bits counted
    EXPECT_EQ(coef(1, 0), -5);
    EXPECT_EQ(coef(1, 1), -5);
    EXPECT_EQ(coef(0, 255), 0);
    // The rest arrives: channel 1 goes on from where it stood.
    BitWriter v;
    v.put(0b11, 2);
    v.pad_to(4);
    queue_packet(v.bytes);
    EXPECT_EQ(GuestCall(0x0015818D).args({d, rd32(c + cs::kChannels), tally()}).pops(12).result(Result::Eax).run().eax,
              0u);
    EXPECT_EQ(rd16(d + fd::kChannelIndex), 2u);
    EXPECT_EQ(rd16(c + cs::kCvPos), 0u);
    EXPECT_EQ(coef(1, 255), 0);
    // The one-channel driver: an uncoded channel reads nothing.
    wr32(channel(0) + ch::kCoded, 0);
    EXPECT_EQ(GuestCall(0x0015816D).args({d, channel(0), tally()}).pops(12).result(Result::Eax).run().eax, 0u);
    wr32(channel(0) + ch::kCoded, 1);
    wr16(c + cs::kCvPos, 0);
    BitWriter u;
    u.put(0b11, 2);
    u.pad_to(4);
    queue_packet(u.bytes);
    EXPECT_EQ(GuestCall(0x0015816D).args({d, channel(0), tally()}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd16(c + cs::kCvPos), 256u);  // not reset by the one-channel driver
}

TEST_F(CoefficientRuns, EnvelopeRemapping) {
    configure();
    const uint32_t v = rd32(channel(0) + ch::kLineEnvelope), n = rd32(c + cs::kFrameLen);
    auto plant = [&] {
        for (uint32_t i = 0; i < 2 * n; i++) wr32(v + 4 * i, 1000 + i);
    };
    auto remap = [&](uint32_t old, uint32_t fresh) {
        wr32(c + cs::kBlockIndex, 1);
        wr32(c + cs::kCurrentLayout + 4, old);
        wr32(c + cs::kCurrentLayout + 8, fresh);
        plant();
        GuestCall(0x001588D3).args({c, channel(0)}).pops(8).result(Result::None).run();
    };
    remap(512, 256);
    for (uint32_t i = 0; i < n; i++) ASSERT_EQ(rd32(v + 4 * i), 1000 + 2 * i) << i;
    remap(256, 512);
    for (uint32_t i = 0; i < n; i++) ASSERT_EQ(rd32(v + 4 * i), 1000 + i / 2) << i;
    remap(256, 256);
    for (uint32_t i = 0; i < n; i++) ASSERT_EQ(rd32(v + 4 * i), 1000 + i) << i;
    remap(128, 384);  // r = 3: the last frame_len mod 3 values stay
    for (uint32_t i = 0; i < n - n % 3; i++) ASSERT_EQ(rd32(v + 4 * i), 1000 + i / 3) << i;
    for (uint32_t i = n - n % 3; i < n; i++) ASSERT_EQ(rd32(v + 4 * i), 1000 + i) << i;
}

}  // namespace
