// The codec's bit reader: bytes from the fetch routine into a 32-bit window,
// most significant bit first, with the codec packet headers' sequence check;
// peeks, checks, skips and reads of up to 32 bits; the default fetch routine
// that hands over one pending buffer.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace br = bit_reader;
namespace cs = codec_state;
namespace fd = frame_decoder;

namespace {

const int32_t kFetchLimit = static_cast<int32_t>(br::kFetchBufferBytes);

struct Reader {
    uint32_t r;
    uint32_t get(uint32_t f) const { return rd32(r + f); }
    void set(uint32_t f, uint32_t v) const { wr32(r + f, v); }
    int32_t left() const { return rds32(r + br::kBytesLeft); }
    uint32_t bits() const { return get(br::kWindowBits); }
    // One byte from `byte_ptr`, counted off `bytes_left`.
    uint32_t take_byte() const {
        const uint32_t at = get(br::kBytePtr);
        set(br::kBytePtr, at + 1);
        set(br::kBytesLeft, get(br::kBytesLeft) - 1);
        return rd8(at);
    }
    void push_byte(uint32_t b) const {
        set(br::kWindow, (get(br::kWindow) << 8) | b);
        set(br::kWindowBits, bits() + 8);
    }
    // Bytes into the window until more than 24 bits are there.
    void fill() const {
        while (left() > 0) {
            push_byte(take_byte());
            if (bits() > 24) break;
        }
    }
    // Header bits of a codec packet: 0 when the stream's packets carry none.
    uint32_t header_bits() const {
        const uint32_t codec = rd32(get(br::kOwner) + fd::kCodec);
        if (rd32(codec + cs::kPacketHeaders) == 0) return 0;
        return (rd32(codec + cs::kPacketFieldWidth) + codec_packet::kHeaderExtraBits) & 0xFF;
    }
};

uint32_t big_endian(uint32_t at) {
    return static_cast<uint32_t>(rd8(at)) << 24 | static_cast<uint32_t>(rd8(at + 1)) << 16 |
           static_cast<uint32_t>(rd8(at + 2)) << 8 | rd8(at + 3);
}

uint32_t mask(uint32_t n) { return rd32(kMaskTable + 4 * n); }

uint32_t refill(uint32_t reader, uint32_t return_address) {
    return with_scratch_word([&](uint32_t scratch) { vavodo_call_args(sub_00154EC6, return_address, {reader, scratch}); });
}

// The start every peek and skip shares: the window topped up, and refilled
// when the bytes ran out with 24 bits or fewer in it. False with `status`
// negative when the refill failed.
bool top_up(const Reader& R, uint32_t return_address, uint32_t& status) {
    status = 0;
    if (R.bits() > 24) return true;
    R.fill();
    if (R.bits() <= 24 && R.left() <= 0) {
        status = refill(R.r, return_address);
        if (negative(status)) return false;
    }
    return true;
}

}  // namespace

// (reader, headers on): eax the reader; pops 8.
void sub_00154E72() {
    const Reader R{vavodo_arg(0)};
    for (uint32_t f = br::kFetchFn; f <= br::kWindowBits; f += 4) R.set(f, 0);
    R.set(br::kLastSequence, 15);
    R.set(br::kHeadersOn, vavodo_arg(1));
    R.set(br::kFirstPacket, 1);
    g_eax = R.r;
    vavodo_ret(8);
}

// (reader): eax the reader; pops 4.
void sub_00154EAD() {
    const Reader R{vavodo_arg(0)};
    R.set(br::kWindow, 0);
    R.set(br::kWindowBits, 0);
    R.set(br::kBytesLeft, 0);
    R.set(br::kFirstPacket, 1);
    g_eax = R.r;
    vavodo_ret(4);
}

// (reader, remaining out): eax the fetch status, 0 when nothing came,
// 0x80040001 on a break in the packet numbers; pops 8. The delivered count
// is held to the 128-byte buffer and the header skip never leaves it
// negative, so the window never takes bytes past what was delivered.
void sub_00154EC6() {
    const Reader R{vavodo_arg(0)};
    const uint32_t remaining = vavodo_arg(1);
    vavodo_icall_args(R.get(br::kFetchFn), 0x00154EC7,
                      {R.r + br::kBytePtr, R.r + br::kBytesLeft, R.get(br::kFetchCtx), R.r + br::kFetchBuffer});
    const uint32_t s = g_eax;
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(8);
    };
    if (negative(s)) return answer(s);
    R.set(br::kBytePtr, R.r + br::kFetchBuffer);
    if (R.left() > kFetchLimit) {
        VAVODO_LOG_ONCE("[DECODER] fetch routine reported %d bytes; the buffer holds 128\n", R.left());
        R.set(br::kBytesLeft, br::kFetchBufferBytes);
    } else if (R.left() < 0) {
        R.set(br::kBytesLeft, 0);
    }
    const uint32_t owner = R.get(br::kOwner);
    if (R.left() == 0) {
        wr32(owner + fd::kStarved, 1);
        wr32(remaining, 0);
        return answer(0);
    }
    wr32(owner + fd::kStarved, 0);
    uint32_t drop = 0;
    if (s == br::kNewPacket) {
        R.set(br::kPacketStart, R.get(br::kBytePtr));
        R.set(br::kPacketBytes, R.get(br::kBytesLeft));
        if (R.get(br::kHeadersOn) == 0) {
            R.set(br::kPacketWord, (R.get(br::kPacketWord) + 1) & 0x3FF);
        } else {
            const uint32_t h = R.header_bits();
            R.set(br::kPacketWord, big_endian(R.get(br::kBytePtr)));
            R.set(br::kBytesLeft, R.get(br::kBytesLeft) - h / 8);
            if (R.left() < 0) R.set(br::kBytesLeft, 0);
            R.set(br::kBytePtr, R.get(br::kBytePtr) + h / 8);
            drop = h % 8;
            const uint32_t previous = R.get(br::kLastSequence);
            R.set(br::kLastSequence, R.get(br::kPacketWord) >> codec_packet::kNumberShift);
            if (R.get(br::kFirstPacket) != 0) {
                R.set(br::kFirstPacket, 0);
            } else {
                const int32_t step = static_cast<int32_t>(R.get(br::kLastSequence) - previous);
                if (step != 1 && step != -15) {
                    wr32(remaining, 0);
                    R.set(br::kBytePtr, R.get(br::kPacketStart) + 4);
                    const int32_t behind = rds32(R.r + br::kPacketBytes) - 4;
                    R.set(br::kBytesLeft, static_cast<uint32_t>(behind < 0 ? 0 : behind));
                    R.set(br::kWindow, R.get(br::kPacketWord));
                    R.set(br::kWindowBits, 32 - h);
                    return answer(codec_status::kOutOfSequence);
                }
            }
        }
    }
    while (R.left() > 0 && R.bits() <= 24) {
        const uint32_t b = R.take_byte() & (0xFFu >> drop);
        R.set(br::kWindow, (R.get(br::kWindow) << (8 - drop)) | b);
        R.set(br::kWindowBits, R.bits() + 8 - drop);
        drop = 0;
    }
    wr32(remaining, R.get(br::kBytesLeft));
    answer(s);
}

// (reader): pops 4. Back to the first bit after the current packet's header.
void sub_00155052() {
    const Reader R{vavodo_arg(0)};
    const uint32_t h = R.header_bits(), start = R.get(br::kPacketStart);
    R.set(br::kBytePtr, start + h / 8 + 1);
    R.set(br::kBytesLeft, R.get(br::kPacketBytes) - h / 8 - 1);
    R.set(br::kWindow, rd8(start + h / 8) & (0xFFu >> (h % 8)));
    R.set(br::kWindowBits, 8 - h % 8);
    vavodo_ret(4);
}

// (reader, n, out): eax the status; up to n bits left-aligned, nothing
// consumed; pops 12.
void sub_001550B1() {
    const Reader R{vavodo_arg(0)};
    const uint32_t n = vavodo_arg(1), out = vavodo_arg(2);
    uint32_t status;
    if (top_up(R, 0x001550B2, status)) {
        const uint32_t w = R.bits() < n ? R.bits() : n;
        wr32(out, (R.get(br::kWindow) >> ((R.bits() - w) & 31)) << ((32 - w) & 31));
    }
    g_eax = status;
    vavodo_ret(12);
}

// (reader, n, out): eax the status or 0x80040004; exactly n bits
// left-aligned, nothing consumed; pops 12.
void sub_00155132() {
    const Reader R{vavodo_arg(0)};
    const uint32_t n = vavodo_arg(1), out = vavodo_arg(2);
    uint32_t status;
    if (top_up(R, 0x00155133, status)) {
        if (R.bits() < n)
            status = codec_status::kTooFewBits;
        else
            wr32(out, (R.get(br::kWindow) >> ((R.bits() - n) & 31)) << ((32 - n) & 31));
    }
    g_eax = status;
    vavodo_ret(12);
}

// (reader, n): eax 0 when n bits can be read, else the refill's status or
// 0x80040004; pops 8.
void sub_001551B6() {
    const Reader R{vavodo_arg(0)};
    const uint32_t n = vavodo_arg(1);
    auto available = [&] { return R.bits() + 8 * R.get(br::kBytesLeft); };
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(8);
    };
    if (available() >= n) return answer(0);
    if (R.bits() <= 24) R.fill();
    const uint32_t status = refill(R.r, 0x001551B7);
    if (negative(status)) return answer(status);
    answer(available() < n ? codec_status::kTooFewBits : status);
}

// (reader, n): eax the status or 0x80040004; pops 8.
void sub_00155225() {
    const Reader R{vavodo_arg(0)};
    const uint32_t n = vavodo_arg(1);
    uint32_t status;
    if (top_up(R, 0x00155226, status)) {
        if (R.bits() < n)
            status = codec_status::kTooFewBits;
        else
            R.set(br::kWindowBits, R.bits() - n);
    }
    g_eax = status;
    vavodo_ret(8);
}

// (reader, n, out): eax 0, 0x80040004 or the refill's status; n (1 to 32)
// bits right-aligned; pops 12.
void sub_0015533D() {
    const Reader R{vavodo_arg(0)};
    const uint32_t n = vavodo_arg(1), out = vavodo_arg(2);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(12);
    };
    if (R.bits() <= 24 && R.left() <= 0) {
        const uint32_t s = refill(R.r, 0x0015533E);
        if (negative(s)) return answer(s);
    }
    const int32_t c = R.left();
    const uint32_t bytes_bits = 8 * static_cast<uint32_t>(c);
    if (bytes_bits < n && bytes_bits + R.bits() < n) {
        wr32(out, 0);
        return answer(codec_status::kTooFewBits);
    }
    if (n <= R.bits()) {
        R.set(br::kWindowBits, R.bits() - n);
        wr32(out, (R.get(br::kWindow) >> (R.bits() & 31)) & mask(n));
        return answer(0);
    }
    const uint32_t rem = n - R.bits(), high = R.get(br::kWindow) & mask(R.bits());
    if (c >= 4) {
        const uint32_t at = R.get(br::kBytePtr);
        R.set(br::kWindow, big_endian(at));
        R.set(br::kBytePtr, at + 4);
        R.set(br::kBytesLeft, R.get(br::kBytesLeft) - 4);
        R.set(br::kWindowBits, 32 - rem);
        wr32(out, (R.get(br::kWindow) >> ((32 - rem) & 31)) | (high << (rem & 31)));
        return answer(0);
    }
    vavodo_call_args(sub_00155297, 0x0015533F, {R.r, rem, high, out});
    answer(g_eax);
}

// (reader, n, high, out): eax the refill's status; n bits below `high`
// across a refill; pops 16.
void sub_00155297() {
    const Reader R{vavodo_arg(0)};
    const uint32_t n = vavodo_arg(1), high = vavodo_arg(2), out = vavodo_arg(3);
    R.set(br::kWindow, 0);
    R.set(br::kWindowBits, 0);
    while (R.left() > 0) R.push_byte(R.take_byte());
    uint32_t remaining = 0;
    const uint32_t s = with_scratch_word([&](uint32_t scratch) {
        vavodo_call_args(sub_00154EC6, 0x00155298, {R.r, scratch});
        remaining = rd32(scratch);
    });
    if (!negative(s) && remaining != 0)
        while (R.bits() < n && R.left() > 0) R.push_byte(R.take_byte());
    wr32(out, ((R.get(br::kWindow) >> ((R.bits() - n) & 31)) & mask(n)) | (high << (n & 31)));
    R.set(br::kWindowBits, R.bits() - n);
    g_eax = s;
    vavodo_ret(16);
}

// (data pointer out, count out, frame decoder, buffer): eax 3, or 0x80070057
// for a missing argument; pops 16. Hands over the pending buffer once.
void sub_00152E87() {
    const uint32_t data = vavodo_arg(0), count = vavodo_arg(1), ctx = vavodo_arg(2);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(16);
    };
    if (ctx == 0 || data == 0 || count == 0) {
        if (data != 0 && (ctx == 0 || count == 0)) wr32(data, 0);
        if (count != 0) wr32(count, 0);
        return answer(codec_status::kBadArgument);
    }
    if (const uint32_t pending = rd32(ctx + fd::kPendingBuffer)) {
        wr32(data, pending);
        wr32(count, rd16(ctx + fd::kPendingLength));
        wr32(ctx + fd::kPendingBuffer, 0);
        wr16(ctx + fd::kPendingLength, 0);
    }
    answer(bit_reader::kNewPacket);
}
