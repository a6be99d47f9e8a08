// The bit reader over codec packets a BitWriter wrote and the bench's fetch
// routine serves: the window's refills, the fast and the refilling reads,
// the packet headers' sequence check, peeks, checks, skips, the restart,
// starvation, and the delivered counts held to the fetch buffer.
#include <gtest/gtest.h>

#include "codec_bench.h"

using namespace vavodo_test;
namespace br = decoder::bit_reader;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Calls the guest's bit reader routines by address and judges them by their status, the word they
// write out and the reader fields left in guest memory. reader() builds a decoder, its codec state
// and a reader that are linked to each other, and the tests then either queue deliveries for the
// fetch routine or plant the window and byte fields directly. The helpers read(), refill() and
// peek() pass a guest word for the result and copy it back. State carries over from one call to
// the next, so the order of calls within a test matters. The codec's header setting and field
// width must be in place before a packet start is parsed.
class BitReader : public CodecBench {
protected:
    // A frame decoder with its codec state and an initialised reader.
    uint32_t reader(bool headers, uint32_t field_width = 8) {
        // Each call allocates a new decoder and codec, so a test that calls reader() twice starts
        // its second part with a reader that shares no state with the first. decoder_ and codec_
        // then point to the new pair.
        decoder_ = heap(fd::kBytes);
        codec_ = heap(cs::kBytes);
        wr32(decoder_ + fd::kCodec, codec_);
        wr32(codec_ + cs::kPacketHeaders, headers ? 1 : 0);
        wr32(codec_ + cs::kPacketFieldWidth, field_width);
        const uint32_t r = decoder_ + fd::kReader;
        // The initialiser takes the reader and the header switch and hands the reader's address
        // back in eax. The fetch routine, its context and the owner are set afterwards by the
        // test.
        EXPECT_EQ(GuestCall(0x00154E72).args({r, headers ? 1u : 0u}).pops(8).result(Result::Eax).run().eax, r);
        wr32(r + br::kFetchFn, kFetch);
        wr32(r + br::kFetchCtx, 0x00AB0000);
        wr32(r + br::kOwner, decoder_);
        return r;
    }
    // The return value is the guest's status and the bits come back through value. A failed read
    // is judged by both, so callers compare the status before they trust the value.
    uint32_t read(uint32_t r, uint32_t n, uint32_t* value) {
        const uint32_t out = heap(4);
        const uint32_t s = GuestCall(0x0015533D).args({r, n, out}).pops(12).result(Result::Eax).run().eax;
        *value = rd32(out);
        return s;
    }
    // remaining is optional, but the guest is given a valid word to write to in either case.
    uint32_t refill(uint32_t r, uint32_t* remaining = nullptr) {
        const uint32_t out = heap(4);
        const uint32_t s = GuestCall(0x00154EC6).args({r, out}).pops(8).result(Result::Eax).run().eax;
        if (remaining) *remaining = rd32(out);
        return s;
    }
    uint32_t peek(uint32_t address, uint32_t r, uint32_t n, uint32_t* value) {
        const uint32_t out = heap(4);
        // The marker makes a peek that leaves its output unwritten distinguishable from one that
        // writes 0.
        wr32(out, 0xCCCCCCCC);
        const uint32_t s = GuestCall(address).args({r, n, out}).pops(12).result(Result::Eax).run().eax;
        *value = rd32(out);
        return s;
    }
    uint32_t decoder_ = 0, codec_ = 0;
};

TEST_F(BitReader, InitialisationAndReset) {
    const uint32_t r = reader(true);
    EXPECT_EQ(rd32(r + br::kLastSequence), 15u);
    EXPECT_EQ(rd32(r + br::kHeadersOn), 1u);
    EXPECT_EQ(rd32(r + br::kFirstPacket), 1u);
    // All the fields are made to differ from their reset values, so each check below shows a write
    // by the reset. The packet word is the exception: it has to survive.
    wr32(r + br::kWindow, 5);
    wr32(r + br::kWindowBits, 3);
    wr32(r + br::kBytesLeft, 9);
    wr32(r + br::kFirstPacket, 0);
    wr32(r + br::kPacketWord, 0x12345678);
    EXPECT_EQ(GuestCall(0x00154EAD).args({r}).pops(4).result(Result::Eax).run().eax, r);
    EXPECT_EQ(rd32(r + br::kWindow), 0u);
    EXPECT_EQ(rd32(r + br::kWindowBits), 0u);
    EXPECT_EQ(rd32(r + br::kBytesLeft), 0u);
    EXPECT_EQ(rd32(r + br::kFirstPacket), 1u);
    EXPECT_EQ(rd32(r + br::kPacketWord), 0x12345678u);
}

TEST_F(BitReader, TheEdgeCasesOfTheRead) {
    // 12 bits and nothing left: the refill brings 2 bytes and the read takes 20 of 28.
    uint32_t r = reader(false), v = 0;
    wr32(r + br::kWindow, 0xABC);
    wr32(r + br::kWindowBits, 12);
    deliveries.push_back({{0xDE, 0xF1}, false, 0});
    // The window grows to the 28 bits 0xABCDEF1. The top 20 are 0xABCDE, and the 8 bits of 0xF1
    // stay behind.
    EXPECT_EQ(read(r, 20, &v), 0u);
    EXPECT_EQ(v, 0xABCDEu);
    EXPECT_EQ(rd32(r + br::kWindowBits), 8u);
    EXPECT_EQ(rd32(decoder_ + fd::kStarved), 0u);

    // 12 bits and 2 bytes left, n = 28: the 12 bits as the high part, the rest across a refill.
    r = reader(false);
    wr32(r + br::kWindow, 0x123);
    wr32(r + br::kWindowBits, 12);
    wr8(r + br::kFetchBuffer, 0x45);
    wr8(r + br::kFetchBuffer + 1, 0x67);
    wr32(r + br::kBytePtr, r + br::kFetchBuffer);
    wr32(r + br::kBytesLeft, 2);
    deliveries.push_back({{0x89, 0xAB}, false, 0});
    // 12 bits and two bytes make exactly 28, so the value is 0x123 followed by 0x4567. The
    // delivery is fetched within the same read and leaves its 16 bits, 0x89AB, in the window.
    EXPECT_EQ(read(r, 28, &v), 0u);
    EXPECT_EQ(v, 0x1234567u);
    EXPECT_EQ(rd32(r + br::kWindowBits), 16u);
    EXPECT_EQ(rd32(r + br::kWindow) & 0xFFFF, 0x89ABu);

    // 32 valid bits, n = 32: the whole window, none left.
    r = reader(false);
    wr32(r + br::kWindow, 0xCAFEF00D);
    wr32(r + br::kWindowBits, 32);
    // A full-width read is a case of its own, because x86 masks a 32-bit shift count to five bits
    // and a shift by 32 would change nothing.
    EXPECT_EQ(read(r, 32, &v), 0u);
    EXPECT_EQ(v, 0xCAFEF00Du);
    EXPECT_EQ(rd32(r + br::kWindowBits), 0u);
}

// Three rounds of the widths 1 to 32 make 3 * 528 = 1584 bits, or 198 bytes, so values start at
// many different bit offsets and cross many packet ends.
TEST_F(BitReader, ReadsOfEveryWidthAcrossPackets) {
    BitWriter w;
    std::vector<std::pair<uint32_t, uint32_t>> values;
    uint32_t seed = 0x9E3779B9;
    for (int round = 0; round < 3; round++)
        for (uint32_t n = 1; n <= 32; n++) {
            // The generator starts from a fixed seed, so every run tests the same values.
            seed = seed * 1664525 + 1013904223;
            // Shifting 1u by 32 is undefined, so the full width skips the mask. The narrower
            // values are masked because they are compared whole with what the reader returns.
            const uint32_t v = n == 32 ? seed : seed & ((1u << n) - 1);
            values.push_back({n, v});
            w.put(v, n);
        }
    // Eight zero bytes follow the last value, which keeps the final checks and reads away from the
    // end of the data.
    w.pad_to(static_cast<uint32_t>(w.bytes.size()) + 8);
    // Deliveries of 7 bytes, then of 4 (the least one check tops 32 bits up
    // from), then of 128: every read path meets a delivery's end.
    for (uint32_t chunk : {7u, 4u, 128u}) {
        // The padding can leave packets of the previous pass unfetched, and the next reader would
        // receive them first.
        deliveries.clear();
        for (size_t at = 0; at < w.bytes.size(); at += chunk)
            queue_packet(std::vector<uint8_t>(w.bytes.begin() + at,
                                              w.bytes.begin() + std::min(w.bytes.size(), at + chunk)));
        const uint32_t r = reader(false);
        for (const auto& [n, expected] : values) {
            uint32_t v = 0;
            // As the stages do: a check first, which refills across the packet's end
            // (a refill at a packet's start passes the fetch's 3 on).
            const uint32_t checked = GuestCall(0x001551B6).args({r, n}).pops(8).result(Result::Eax).run().eax;
            ASSERT_TRUE(checked == 0 || checked == 3) << chunk << " " << n << " " << checked;
            const uint32_t status = read(r, n, &v);
            ASSERT_TRUE(status == 0 || status == 3) << chunk << " " << n << " " << status;
            ASSERT_EQ(v, expected) << chunk << " " << n;
        }
    }
}

TEST_F(BitReader, PacketCountWithoutHeaders) {
    const uint32_t r = reader(false);
    // 0x3FF is the largest ten-bit value. After a packet start without headers the word is 0 and
    // not 0x400.
    wr32(r + br::kPacketWord, 0x3FF);
    deliveries.push_back({{1, 2, 3}, true, 3});
    EXPECT_EQ(refill(r), 3u);
    EXPECT_EQ(rd32(r + br::kPacketWord), 0u);
    EXPECT_EQ(rd32(r + br::kPacketBytes), 3u);
    EXPECT_EQ(rd32(r + br::kPacketStart), r + br::kFetchBuffer);
}

TEST_F(BitReader, HeadersAndTheirSequenceNumbers) {
    struct Case {
        uint32_t field_width, skip_bytes, dropped_bits;
    } widths[] = {{5, 2, 0}, {6, 2, 1}, {8, 2, 3}};
    // A header takes 4 + 4 + (field width + 3) bits, so the three widths give 16, 17 and 19 bits.
    // Past whole bytes that is 0, 1 and 3 bits, the dropped_bits of each case.
    for (const Case& k : widths) {
        const uint32_t r = reader(true, k.field_width);
        BitWriter w;
        w.header(15, 2, 0, k.field_width).put(0x5A, 8).put(0x3C, 8).pad_to(8);
        queue_packet(w.bytes);
        uint32_t remaining = 0;
        EXPECT_EQ(refill(r, &remaining), 3u);
        // The header's first byte holds the number 15 and the frame count 2, which makes 0xF2 at
        // the top of the packet word.
        EXPECT_EQ(rd32(r + br::kPacketWord) >> 24, 0xF2u);
        // A new reader already holds 15 as its last number, and the packet numbered 15 is still
        // accepted, because the first packet has no predecessor to follow.
        EXPECT_EQ(rd32(r + br::kLastSequence), 15u);
        EXPECT_EQ(rd32(r + br::kFirstPacket), 0u);
        // The window starts at the first bit after the header.
        EXPECT_EQ(rd32(r + br::kWindowBits) % 8, (8 - k.dropped_bits) % 8) << k.field_width;
        uint32_t v = 0;
        EXPECT_EQ(read(r, 16, &v), 0u);
        EXPECT_EQ(v, 0x5A3Cu) << k.field_width;
        EXPECT_EQ(rd32(r + br::kPacketStart), r + br::kFetchBuffer);
    }
}

TEST_F(BitReader, SequenceBreakStandsBehindTheNewHeader) {
    const uint32_t r = reader(true, 8);
    const struct {
        uint32_t number;
        bool breaks;
    } packets[] = {{3, false}, {4, false}, {15, true}, {0, false}, {2, true}};
    // The first packet may carry any number. After that 4 follows 3, 15 breaks, 0 follows 15
    // because the number has four bits, and 2 breaks as 1 was due.
    for (const auto& p : packets) {
        deliveries.clear();
        BitWriter w;
        w.header(p.number, 1, 0, 8).put(0xA5, 8).pad_to(6);
        queue_packet(w.bytes);
        // The preset 77 shows that a break writes 0 to the remaining count instead of leaving it
        // alone.
        uint32_t remaining = 77;
        const uint32_t s = refill(r, &remaining);
        if (p.breaks) {
            EXPECT_EQ(s, 0x80040001u) << p.number;
            EXPECT_EQ(remaining, 0u);
            // Four of the six bytes are in the window and two are left. The header took 19 of the
            // 32 bits, so 13 stay valid: the 8 payload bits and 5 of padding. Decoding can go on
            // from there after the error.
            EXPECT_EQ(rd32(r + br::kBytePtr), r + br::kFetchBuffer + 4);
            EXPECT_EQ(rd32(r + br::kBytesLeft), 2u);
            EXPECT_EQ(rd32(r + br::kWindow), rd32(r + br::kPacketWord));
            EXPECT_EQ(rd32(r + br::kWindowBits), 32u - 19u);
        } else {
            EXPECT_EQ(s, 3u) << p.number;
        }
        // The new number is stored even when it breaks the sequence. Without that, the 0 after the
        // 15 would be reported as a second break.
        EXPECT_EQ(rd32(r + br::kLastSequence), p.number);
        // Emptying the window and the byte count makes the next refill begin with a new packet,
        // while the last number and the cleared first-packet flag carry over.
        wr32(r + br::kWindowBits, 0);
        wr32(r + br::kBytesLeft, 0);
    }
}

TEST_F(BitReader, Peeks) {
    // Without headers at the end of the stream: the 5 bits there, left-aligned, status 0.
    uint32_t r = reader(false), v = 0;
    wr32(r + br::kWindow, 0x16);
    wr32(r + br::kWindowBits, 5);
    // 0x16 is 10110 in five bits, and moved to the top of a 32-bit word it reads 0xB0000000. The
    // peek takes nothing, so all 5 bits are still valid, but the empty fetch marks the decoder as
    // starved.
    EXPECT_EQ(peek(0x001550B1, r, 8, &v), 0u);
    EXPECT_EQ(v, 0xB0000000u);
    EXPECT_EQ(rd32(r + br::kWindowBits), 5u);
    EXPECT_EQ(rd32(decoder_ + fd::kStarved), 1u);
    // With headers: fewer bits than asked for leave out unwritten.
    r = reader(true);
    wr32(r + br::kWindow, 0x16);
    wr32(r + br::kWindowBits, 5);
    EXPECT_EQ(peek(0x00155132, r, 8, &v), 0x80040004u);
    EXPECT_EQ(v, 0xCCCCCCCCu);
    EXPECT_EQ(peek(0x00155132, r, 5, &v), 0u);
    EXPECT_EQ(v, 0xB0000000u);
    // Bytes left top the window up without a refill.
    wr8(r + br::kFetchBuffer, 0xF0);
    wr32(r + br::kBytePtr, r + br::kFetchBuffer);
    wr32(r + br::kBytesLeft, 1);
    // The 5 bits 10110 are followed by the 8 bits 11110000. Left-aligned, these 13 bits make
    // 0xB7800000.
    EXPECT_EQ(peek(0x00155132, r, 13, &v), 0u);
    EXPECT_EQ(v, 0xB7800000u);
    EXPECT_EQ(sys().fetch.calls.size(), 4u);  // each peek short of bits with no bytes left refilled
}

TEST_F(BitReader, CheckAndSkip) {
    const uint32_t r = reader(false);
    wr32(r + br::kWindow, 0xFF);
    wr32(r + br::kWindowBits, 8);
    wr32(r + br::kBytePtr, r + br::kFetchBuffer);
    wr32(r + br::kBytesLeft, 2);
    auto check = [&](uint32_t n) { return GuestCall(0x001551B6).args({r, n}).pops(8).result(Result::Eax).run().eax; };
    auto skip = [&](uint32_t n) { return GuestCall(0x00155225).args({r, n}).pops(8).result(Result::Eax).run().eax; };
    // The 8 window bits and the two waiting bytes cover 24 bits, so no fetch may happen. The
    // values of those bytes do not matter, as only counts are compared here.
    EXPECT_EQ(check(24), 0u);
    EXPECT_TRUE(sys().fetch.calls.empty());
    deliveries.push_back({{0x11}, false, 0});
    EXPECT_EQ(check(32), 0u);  // 24 bits there: the refill brings the byte that makes 32
    EXPECT_EQ(sys().fetch.calls.size(), 1u);
    EXPECT_EQ(rd32(r + br::kWindowBits), 32u);
    // The window already holds 32 bits and no delivery is queued, so 40 bits cannot be provided.
    EXPECT_EQ(check(40), 0x80040004u);
    EXPECT_EQ(skip(20), 0u);
    EXPECT_EQ(rd32(r + br::kWindowBits), 12u);
    // A skip that asks for more than is there must consume nothing. The skip of exactly 12 that
    // follows relies on it.
    EXPECT_EQ(skip(13), 0x80040004u);
    EXPECT_EQ(skip(12), 0u);
    EXPECT_EQ(rd32(r + br::kWindowBits), 0u);
}

TEST_F(BitReader, RestartAtTheCurrentPacket) {
    const uint32_t r = reader(true, 6);  // 17 header bits: two bytes and one bit
    const uint32_t start = heap(16);
    for (uint32_t i = 0; i < 8; i++) wr8(start + i, static_cast<uint8_t>(0xF0 + i));
    // The packet start points to a block outside the fetch buffer, which shows that the restart
    // follows the stored pointer.
    wr32(r + br::kPacketStart, start);
    wr32(r + br::kPacketBytes, 8);
    GuestCall(0x00155052).args({r}).pops(4).result(Result::None).run();
    // The 17 header bits use two bytes and the top bit of the third. That byte is 0xF2, so 0x72
    // remains with 7 valid bits, and the pointer stands on the fourth byte with 5 left.
    EXPECT_EQ(rd32(r + br::kBytePtr), start + 3);
    EXPECT_EQ(rd32(r + br::kBytesLeft), 5u);
    EXPECT_EQ(rd32(r + br::kWindow), 0x72u);
    EXPECT_EQ(rd32(r + br::kWindowBits), 7u);
    // The reader itself was initialised with headers on. Changing only the codec's setting is
    // enough to make the restart begin at the packet's first byte.
    wr32(codec_ + cs::kPacketHeaders, 0);
    GuestCall(0x00155052).args({r}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(r + br::kBytePtr), start + 1);
    EXPECT_EQ(rd32(r + br::kWindow), 0xF0u);
    EXPECT_EQ(rd32(r + br::kWindowBits), 8u);
}

TEST_F(BitReader, StarvationAndFetchFailures) {
    const uint32_t r = reader(false);
    uint32_t v = 0;
    // With nothing queued the read fails, gives 0 as its value and marks the decoder as starved.
    EXPECT_EQ(read(r, 4, &v), 0x80040004u);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(rd32(decoder_ + fd::kStarved), 1u);
    deliveries.push_back({{}, false, 0x80001234});
    // A failure status from the fetch reaches the caller unchanged.
    EXPECT_EQ(read(r, 4, &v), 0x80001234u);
    deliveries.push_back({{0x9C}, false, 0});
    // New data ends the starvation: the top four bits of 0x9C give 9 and the flag is cleared.
    EXPECT_EQ(read(r, 4, &v), 0u);
    EXPECT_EQ(v, 9u);
    EXPECT_EQ(rd32(decoder_ + fd::kStarved), 0u);
}

TEST_F(BitReader, DeliveredCountsStayInsideTheFetchBuffer) {
    // A fetch reporting 200 bytes: the reader takes the 128 the buffer holds.
    uint32_t r = reader(false);
    std::vector<uint8_t> bytes(128);
    for (uint32_t i = 0; i < 128; i++) bytes[i] = static_cast<uint8_t>(i);
    deliveries.push_back({bytes, false, 0});
    report_count(200);
    uint32_t remaining = 0;
    EXPECT_EQ(refill(r, &remaining), 0u);
    EXPECT_EQ(remaining, 124u);  // four bytes went into the window
    EXPECT_EQ(rd32(r + br::kBytesLeft), 124u);
    report_count(0);
    uint32_t v = 0;
    // Reading back 0 to 127 shows that the limit lost no byte, and the failing read after the loop
    // shows that none of the other 72 reported bytes were taken.
    for (uint32_t i = 0; i < 128; i++) {
        ASSERT_EQ(read(r, 8, &v), 0u);
        ASSERT_EQ(v, i);
    }
    EXPECT_EQ(read(r, 32, &v), 0x80040004u);

    // A 1-byte packet under a 3-byte header: nothing is left to read.
    r = reader(true, 13);  // 24 header bits
    // One byte less a three-byte header would be -2, which as an unsigned count would allow reads
    // far beyond the buffer. The count has to stop at 0.
    deliveries.push_back({{0x10}, true, 3});
    EXPECT_EQ(refill(r, &remaining), 3u);
    EXPECT_EQ(s32(r + br::kBytesLeft), 0);
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(read(r, 8, &v), 0x80040004u);
}

TEST_F(BitReader, DefaultFetchHandsOverThePendingBufferOnce) {
    const uint32_t d = heap(fd::kBytes), data = heap(4), count = heap(4), buffer = heap(128);
    wr32(d + fd::kPendingBuffer, 0x00123400);
    // With its top bit set, the 16-bit length shows whether it is widened without a sign: the
    // count must come out as 0x0000FFFF.
    wr16(d + fd::kPendingLength, 0xFFFF);
    auto fetch = [&](uint32_t a, uint32_t b, uint32_t c) {
        return GuestCall(0x00152E87).args({a, b, c, buffer}).pops(16).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(fetch(data, count, d), 3u);
    EXPECT_EQ(rd32(data), 0x00123400u);
    EXPECT_EQ(rd32(count), 0xFFFFu);
    EXPECT_EQ(rd32(d + fd::kPendingBuffer), 0u);
    EXPECT_EQ(rd16(d + fd::kPendingLength), 0u);
    wr32(data, 7);
    // The first call cleared the pending buffer, so a second one still returns 3 but leaves the
    // data pointer as the caller set it.
    EXPECT_EQ(fetch(data, count, d), 3u);
    EXPECT_EQ(rd32(data), 7u);
    wr32(data, 7);
    wr32(count, 7);
    // 0x80070057 is the Windows code E_INVALIDARG. When one of the three arguments is null, the
    // outputs that were given are still set to 0, so a caller does not keep stale values.
    EXPECT_EQ(fetch(data, count, 0), 0x80070057u);
    EXPECT_EQ(rd32(data), 0u);
    EXPECT_EQ(rd32(count), 0u);
    wr32(count, 7);
    EXPECT_EQ(fetch(0, count, d), 0x80070057u);
    EXPECT_EQ(rd32(count), 0u);
    wr32(data, 7);
    EXPECT_EQ(fetch(data, 0, d), 0x80070057u);
    EXPECT_EQ(rd32(data), 0u);
}

}  // namespace
