// MMX and SSE integer instructions on 64-bit values, named after the
// instructions: every saturation, signedness rule and shift count of the
// guest processor. Operands and results are the register contents as
// uint64_t (lane 0 in the low bits).
//
// The lanes are worked on inside the 64-bit word (masks keep carries and
// borrows from crossing lanes) or lane by lane in straight-line code, never
// through arrays in memory: translated converters run these per pixel group.
#pragma once
#include <cstdint>
#include <utility>

// Lane masks and the per-lane carry, borrow and overflow bits of W-bit lanes.
template <unsigned W>
struct VavodoLanes {
    static constexpr uint64_t max = (uint64_t{1} << W) - 1;  // one lane's all ones
    static constexpr uint64_t low = ~uint64_t{0} / max;                                 // bit 0 of each lane
    static constexpr uint64_t top = low << (W - 1);                                     // bit W-1 of each lane

    // Each lane all ones where its top bit is set in c, else 0.
    static uint64_t spread(uint64_t c) { return ((c & top) >> (W - 1)) * max; }
    static uint64_t add(uint64_t a, uint64_t b) { return ((a & ~top) + (b & ~top)) ^ ((a ^ b) & top); }
    static uint64_t sub(uint64_t a, uint64_t b) { return ((a | top) - (b & ~top)) ^ ((a ^ ~b) & top); }
    // Top bit of a lane: the unsigned carry out of a + b (sum s), the borrow out of a - b (difference d).
    static uint64_t carry(uint64_t a, uint64_t b, uint64_t s) { return (a & b) | ((a | b) & ~s); }
    static uint64_t borrow(uint64_t a, uint64_t b, uint64_t d) { return (~a & b) | (~(a ^ b) & d); }
    // The signed limit a lane overflowing towards a's sign takes.
    static uint64_t limit(uint64_t a) { return ~top ^ spread(a); }

    static uint64_t add_signed(uint64_t a, uint64_t b) {
        const uint64_t s = add(a, b), over = spread(~(a ^ b) & (a ^ s));
        return (s & ~over) | (limit(a) & over);
    }
    static uint64_t sub_signed(uint64_t a, uint64_t b) {
        const uint64_t d = sub(a, b), over = spread((a ^ b) & (a ^ d));
        return (d & ~over) | (limit(a) & over);
    }
    static uint64_t add_unsigned(uint64_t a, uint64_t b) {
        const uint64_t s = add(a, b);
        return s | spread(carry(a, b, s));
    }
    static uint64_t sub_unsigned(uint64_t a, uint64_t b) {
        const uint64_t d = sub(a, b);
        return d & ~spread(borrow(a, b, d));
    }
    // All ones where a lane of a is above that of b.
    static uint64_t above_unsigned(uint64_t a, uint64_t b) { return spread(borrow(b, a, sub(b, a))); }
    static uint64_t above_signed(uint64_t a, uint64_t b) { return above_unsigned(a ^ top, b ^ top); }
    static uint64_t equal(uint64_t a, uint64_t b) {
        const uint64_t x = a ^ b;
        return spread(~(((x & ~top) + ~top) | x));  // the top bit stays clear only for a zero lane
    }
    static uint64_t pick(uint64_t mask, uint64_t a, uint64_t b) { return (a & mask) | (b & ~mask); }

    // Shifts by n below W; the arithmetic one copies each lane's sign into the n bits it frees.
    static uint64_t shift_left(uint64_t a, unsigned n) { return (a << n) & (low * ((max << n) & max)); }
    static uint64_t shift_right(uint64_t a, unsigned n) { return (a >> n) & (low * (max >> n)); }
    static uint64_t shift_right_signed(uint64_t a, unsigned n) {
        return shift_right(a, n) | (((a >> (W - 1)) & low) * ((max << (W - n)) & max));
    }

    // The OR of lane(i) for each lane index i, written out.
    template <class F, std::size_t... I>
    static uint64_t each(F lane, std::index_sequence<I...>) {
        return (lane(static_cast<unsigned>(I)) | ...);
    }
    template <class F>
    static uint64_t each(F lane) {
        return each(lane, std::make_index_sequence<64 / W>{});
    }
    // op on each pair of lanes (given zero-extended), its low W bits kept.
    template <class F>
    static uint64_t zip(uint64_t a, uint64_t b, F op) {
        return each([&](unsigned i) { return (uint64_t{op((a >> (W * i)) & max, (b >> (W * i)) & max)} & max) << (W * i); });
    }
};
using VavodoBytes = VavodoLanes<8>;
using VavodoWords = VavodoLanes<16>;
using VavodoDwords = VavodoLanes<32>;

// --- add and subtract --------------------------------------------------------
inline uint64_t vavodo_paddb(uint64_t a, uint64_t b) { return VavodoBytes::add(a, b); }
inline uint64_t vavodo_paddw(uint64_t a, uint64_t b) { return VavodoWords::add(a, b); }
inline uint64_t vavodo_paddd(uint64_t a, uint64_t b) { return VavodoDwords::add(a, b); }
inline uint64_t vavodo_paddq(uint64_t a, uint64_t b) { return a + b; }
inline uint64_t vavodo_paddsb(uint64_t a, uint64_t b) { return VavodoBytes::add_signed(a, b); }
inline uint64_t vavodo_paddsw(uint64_t a, uint64_t b) { return VavodoWords::add_signed(a, b); }
inline uint64_t vavodo_paddusb(uint64_t a, uint64_t b) { return VavodoBytes::add_unsigned(a, b); }
inline uint64_t vavodo_paddusw(uint64_t a, uint64_t b) { return VavodoWords::add_unsigned(a, b); }
inline uint64_t vavodo_psubb(uint64_t a, uint64_t b) { return VavodoBytes::sub(a, b); }
inline uint64_t vavodo_psubw(uint64_t a, uint64_t b) { return VavodoWords::sub(a, b); }
inline uint64_t vavodo_psubd(uint64_t a, uint64_t b) { return VavodoDwords::sub(a, b); }
inline uint64_t vavodo_psubsb(uint64_t a, uint64_t b) { return VavodoBytes::sub_signed(a, b); }
inline uint64_t vavodo_psubsw(uint64_t a, uint64_t b) { return VavodoWords::sub_signed(a, b); }
inline uint64_t vavodo_psubusb(uint64_t a, uint64_t b) { return VavodoBytes::sub_unsigned(a, b); }
inline uint64_t vavodo_psubusw(uint64_t a, uint64_t b) { return VavodoWords::sub_unsigned(a, b); }

// --- multiply ------------------------------------------------------------------
inline int32_t vavodo_signed_word(uint64_t x) { return static_cast<int16_t>(static_cast<uint16_t>(x)); }
inline uint64_t vavodo_pmullw(uint64_t a, uint64_t b) {
    return VavodoWords::zip(a, b, [](uint64_t x, uint64_t y) { return x * y; });
}
inline uint64_t vavodo_pmulhw(uint64_t a, uint64_t b) {
    return VavodoWords::zip(a, b, [](uint64_t x, uint64_t y) {
        return static_cast<uint64_t>((vavodo_signed_word(x) * vavodo_signed_word(y)) >> 16);
    });
}
inline uint64_t vavodo_pmulhuw(uint64_t a, uint64_t b) {
    return VavodoWords::zip(a, b, [](uint64_t x, uint64_t y) { return (x * y) >> 16; });
}
// Each dword: the sum of the two signed word products (0x8000 * 0x8000 twice wraps to 0x80000000).
inline uint64_t vavodo_pmaddwd(uint64_t a, uint64_t b) {
    auto product = [&](unsigned i) {
        return int64_t{vavodo_signed_word(a >> (16 * i))} * vavodo_signed_word(b >> (16 * i));
    };
    const uint32_t lo = static_cast<uint32_t>(product(0) + product(1));
    const uint32_t hi = static_cast<uint32_t>(product(2) + product(3));
    return (uint64_t{hi} << 32) | lo;
}

// --- pack and unpack -------------------------------------------------------------
// Lane i of the result from lane i of a (the low half) or i - half of b, saturated to [least, most].
template <unsigned From, unsigned To>
inline uint64_t vavodo_pack(uint64_t a, uint64_t b, int64_t least, int64_t most) {
    return VavodoLanes<To>::each([&](unsigned i) {
        const unsigned half = 32 / To;
        const uint64_t source = i < half ? a >> (From * i) : b >> (From * (i - half));
        const uint64_t sign = uint64_t{1} << (From - 1), field = VavodoLanes<From>::max;
        const int64_t v = static_cast<int64_t>(((source & field) ^ sign)) - static_cast<int64_t>(sign);
        const int64_t s = v < least ? least : v > most ? most : v;
        return (static_cast<uint64_t>(s) & VavodoLanes<To>::max) << (To * i);
    });
}
inline uint64_t vavodo_packsswb(uint64_t a, uint64_t b) { return vavodo_pack<16, 8>(a, b, -128, 127); }
inline uint64_t vavodo_packuswb(uint64_t a, uint64_t b) { return vavodo_pack<16, 8>(a, b, 0, 255); }
inline uint64_t vavodo_packssdw(uint64_t a, uint64_t b) { return vavodo_pack<32, 16>(a, b, -32768, 32767); }
// The four bytes (two words) of a 32-bit value spread to every other byte (word).
inline uint64_t vavodo_spread_words(uint64_t x) { return (x | x << 16) & 0x0000FFFF0000FFFFull; }
inline uint64_t vavodo_spread_bytes(uint64_t x) {
    const uint64_t w = vavodo_spread_words(x);
    return (w | w << 8) & 0x00FF00FF00FF00FFull;
}
// Interleaved lanes of the low (from 0) or high (from 32) halves: a0 b0 a1 b1 ...
inline uint64_t vavodo_punpcklbw(uint64_t a, uint64_t b) {
    return vavodo_spread_bytes(a & 0xFFFFFFFFu) | vavodo_spread_bytes(b & 0xFFFFFFFFu) << 8;
}
inline uint64_t vavodo_punpcklwd(uint64_t a, uint64_t b) {
    return vavodo_spread_words(a & 0xFFFFFFFFu) | vavodo_spread_words(b & 0xFFFFFFFFu) << 16;
}
inline uint64_t vavodo_punpckldq(uint64_t a, uint64_t b) { return (a & 0xFFFFFFFFu) | b << 32; }
inline uint64_t vavodo_punpckhbw(uint64_t a, uint64_t b) { return vavodo_spread_bytes(a >> 32) | vavodo_spread_bytes(b >> 32) << 8; }
inline uint64_t vavodo_punpckhwd(uint64_t a, uint64_t b) { return vavodo_spread_words(a >> 32) | vavodo_spread_words(b >> 32) << 16; }
inline uint64_t vavodo_punpckhdq(uint64_t a, uint64_t b) { return a >> 32 | (b & 0xFFFFFFFF00000000ull); }

// --- shifts: the count is the whole 64-bit operand; counts beyond the lane
// width clear the lane (logical) or fill it with the sign (arithmetic) -------------
inline uint64_t vavodo_psllw(uint64_t a, uint64_t n) { return n > 15 ? 0 : VavodoWords::shift_left(a, static_cast<unsigned>(n)); }
inline uint64_t vavodo_pslld(uint64_t a, uint64_t n) { return n > 31 ? 0 : VavodoDwords::shift_left(a, static_cast<unsigned>(n)); }
inline uint64_t vavodo_psllq(uint64_t a, uint64_t n) { return n > 63 ? 0 : a << n; }
inline uint64_t vavodo_psrlw(uint64_t a, uint64_t n) { return n > 15 ? 0 : VavodoWords::shift_right(a, static_cast<unsigned>(n)); }
inline uint64_t vavodo_psrld(uint64_t a, uint64_t n) { return n > 31 ? 0 : VavodoDwords::shift_right(a, static_cast<unsigned>(n)); }
inline uint64_t vavodo_psrlq(uint64_t a, uint64_t n) { return n > 63 ? 0 : a >> n; }
inline uint64_t vavodo_psraw(uint64_t a, uint64_t n) { return VavodoWords::shift_right_signed(a, n > 15 ? 15 : static_cast<unsigned>(n)); }
inline uint64_t vavodo_psrad(uint64_t a, uint64_t n) { return VavodoDwords::shift_right_signed(a, n > 31 ? 31 : static_cast<unsigned>(n)); }

// --- logic -------------------------------------------------------------------------
inline uint64_t vavodo_pand(uint64_t a, uint64_t b) { return a & b; }
inline uint64_t vavodo_pandn(uint64_t a, uint64_t b) { return ~a & b; }
inline uint64_t vavodo_por(uint64_t a, uint64_t b) { return a | b; }
inline uint64_t vavodo_pxor(uint64_t a, uint64_t b) { return a ^ b; }

// --- compares: all ones where true; greater is signed --------------------------------
inline uint64_t vavodo_pcmpeqb(uint64_t a, uint64_t b) { return VavodoBytes::equal(a, b); }
inline uint64_t vavodo_pcmpeqw(uint64_t a, uint64_t b) { return VavodoWords::equal(a, b); }
inline uint64_t vavodo_pcmpeqd(uint64_t a, uint64_t b) { return VavodoDwords::equal(a, b); }
inline uint64_t vavodo_pcmpgtb(uint64_t a, uint64_t b) { return VavodoBytes::above_signed(a, b); }
inline uint64_t vavodo_pcmpgtw(uint64_t a, uint64_t b) { return VavodoWords::above_signed(a, b); }
inline uint64_t vavodo_pcmpgtd(uint64_t a, uint64_t b) { return VavodoDwords::above_signed(a, b); }

// --- SSE integer extensions --------------------------------------------------------------
// (x + y + 1) >> 1 per lane as (x | y) - ((x ^ y) >> 1), which never borrows across lanes.
inline uint64_t vavodo_pavgb(uint64_t a, uint64_t b) { return (a | b) - (((a ^ b) >> 1) & ~VavodoBytes::top); }
inline uint64_t vavodo_pavgw(uint64_t a, uint64_t b) { return (a | b) - (((a ^ b) >> 1) & ~VavodoWords::top); }
inline uint64_t vavodo_pmaxub(uint64_t a, uint64_t b) { return VavodoBytes::pick(VavodoBytes::above_unsigned(a, b), a, b); }
inline uint64_t vavodo_pminub(uint64_t a, uint64_t b) { return VavodoBytes::pick(VavodoBytes::above_unsigned(a, b), b, a); }
inline uint64_t vavodo_pmaxsw(uint64_t a, uint64_t b) { return VavodoWords::pick(VavodoWords::above_signed(a, b), a, b); }
inline uint64_t vavodo_pminsw(uint64_t a, uint64_t b) { return VavodoWords::pick(VavodoWords::above_signed(a, b), b, a); }
// The sum of the eight absolute byte differences in the low word; the rest 0.
inline uint64_t vavodo_psadbw(uint64_t a, uint64_t b) {
    const uint64_t above = VavodoBytes::above_unsigned(a, b);
    const uint64_t d = VavodoBytes::pick(above, a, b) - VavodoBytes::pick(above, b, a);  // each lane max - min
    const uint64_t pairs = (d & 0x00FF00FF00FF00FFull) + ((d >> 8) & 0x00FF00FF00FF00FFull);
    const uint64_t quads = (pairs & 0x0000FFFF0000FFFFull) + ((pairs >> 16) & 0x0000FFFF0000FFFFull);
    return (quads & 0xFFFFFFFFu) + (quads >> 32);
}
// Word i of the result is word (order >> 2i) & 3 of a.
inline uint64_t vavodo_pshufw(uint64_t a, uint8_t order) {
    return VavodoWords::each([&](unsigned i) { return ((a >> (16 * ((order >> (2 * i)) & 3))) & 0xFFFF) << (16 * i); });
}
// The top bit of each byte, byte i in bit i: the multiplier moves bit 8i to
// bit 56 + i, and no two of its partial products meet.
inline uint32_t vavodo_pmovmskb(uint64_t a) {
    return static_cast<uint32_t>((((a >> 7) & VavodoBytes::low) * 0x0102040810204080ull) >> 56);
}
inline uint32_t vavodo_pextrw(uint64_t a, uint8_t index) {
    return static_cast<uint32_t>((a >> (16 * (index & 3))) & 0xFFFF);
}
inline uint64_t vavodo_pinsrw(uint64_t a, uint32_t v, uint8_t index) {
    unsigned s = 16 * (index & 3);
    return (a & ~(uint64_t{0xFFFF} << s)) | (uint64_t{v & 0xFFFF} << s);
}
