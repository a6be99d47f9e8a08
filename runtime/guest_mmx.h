// MMX and SSE integer instructions on 64-bit values, named after the
// instructions: every saturation, signedness rule and shift count of the
// guest processor. Operands and results are the register contents as
// uint64_t (lane 0 in the low bits).
#pragma once
#include <cstdint>
#include <cstring>

// Applies `op` lane by lane to a and b taken as lanes of type L.
template <class L, class F>
inline uint64_t vavodo_mmx_zip(uint64_t a, uint64_t b, F op) {
    L x[8 / sizeof(L)], y[8 / sizeof(L)];
    std::memcpy(x, &a, 8);
    std::memcpy(y, &b, 8);
    for (unsigned i = 0; i < 8 / sizeof(L); i++) x[i] = static_cast<L>(op(x[i], y[i]));
    uint64_t r;
    std::memcpy(&r, x, 8);
    return r;
}

inline int32_t vavodo_sat_i8(int32_t v) { return v < -128 ? -128 : v > 127 ? 127 : v; }
inline int32_t vavodo_sat_i16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }
inline int32_t vavodo_sat_u8(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
inline int32_t vavodo_sat_u16(int32_t v) { return v < 0 ? 0 : v > 65535 ? 65535 : v; }

// --- add and subtract --------------------------------------------------------
inline uint64_t vavodo_paddb(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint8_t>(a, b, [](uint32_t x, uint32_t y) { return x + y; }); }
inline uint64_t vavodo_paddw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint16_t>(a, b, [](uint32_t x, uint32_t y) { return x + y; }); }
inline uint64_t vavodo_paddd(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x + y; }); }
inline uint64_t vavodo_paddq(uint64_t a, uint64_t b) { return a + b; }
inline uint64_t vavodo_paddsb(uint64_t a, uint64_t b) { return vavodo_mmx_zip<int8_t>(a, b, [](int32_t x, int32_t y) { return vavodo_sat_i8(x + y); }); }
inline uint64_t vavodo_paddsw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<int16_t>(a, b, [](int32_t x, int32_t y) { return vavodo_sat_i16(x + y); }); }
inline uint64_t vavodo_paddusb(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint8_t>(a, b, [](int32_t x, int32_t y) { return vavodo_sat_u8(x + y); }); }
inline uint64_t vavodo_paddusw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint16_t>(a, b, [](int32_t x, int32_t y) { return vavodo_sat_u16(x + y); }); }
inline uint64_t vavodo_psubb(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint8_t>(a, b, [](uint32_t x, uint32_t y) { return x - y; }); }
inline uint64_t vavodo_psubw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint16_t>(a, b, [](uint32_t x, uint32_t y) { return x - y; }); }
inline uint64_t vavodo_psubd(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x - y; }); }
inline uint64_t vavodo_psubsb(uint64_t a, uint64_t b) { return vavodo_mmx_zip<int8_t>(a, b, [](int32_t x, int32_t y) { return vavodo_sat_i8(x - y); }); }
inline uint64_t vavodo_psubsw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<int16_t>(a, b, [](int32_t x, int32_t y) { return vavodo_sat_i16(x - y); }); }
inline uint64_t vavodo_psubusb(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint8_t>(a, b, [](int32_t x, int32_t y) { return vavodo_sat_u8(x - y); }); }
inline uint64_t vavodo_psubusw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint16_t>(a, b, [](int32_t x, int32_t y) { return vavodo_sat_u16(x - y); }); }

// --- multiply ------------------------------------------------------------------
inline uint64_t vavodo_pmullw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<int16_t>(a, b, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * y) & 0xFFFF; }); }
inline uint64_t vavodo_pmulhw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<int16_t>(a, b, [](int32_t x, int32_t y) { return (x * y) >> 16; }); }
inline uint64_t vavodo_pmulhuw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint16_t>(a, b, [](uint32_t x, uint32_t y) { return (x * y) >> 16; }); }
// Each dword: the sum of the two signed word products (0x8000 * 0x8000 twice wraps to 0x80000000).
inline uint64_t vavodo_pmaddwd(uint64_t a, uint64_t b) {
    int16_t x[4], y[4];
    std::memcpy(x, &a, 8);
    std::memcpy(y, &b, 8);
    uint32_t lo = static_cast<uint32_t>(int64_t{x[0]} * y[0] + int64_t{x[1]} * y[1]);
    uint32_t hi = static_cast<uint32_t>(int64_t{x[2]} * y[2] + int64_t{x[3]} * y[3]);
    return (uint64_t{hi} << 32) | lo;
}

// --- pack and unpack -------------------------------------------------------------
inline uint64_t vavodo_packsswb(uint64_t a, uint64_t b) {
    int16_t w[8];
    std::memcpy(w, &a, 8);
    std::memcpy(w + 4, &b, 8);
    uint64_t r = 0;
    for (int i = 0; i < 8; i++) r |= uint64_t{static_cast<uint8_t>(vavodo_sat_i8(w[i]))} << (8 * i);
    return r;
}
inline uint64_t vavodo_packuswb(uint64_t a, uint64_t b) {
    int16_t w[8];
    std::memcpy(w, &a, 8);
    std::memcpy(w + 4, &b, 8);
    uint64_t r = 0;
    for (int i = 0; i < 8; i++) r |= uint64_t{static_cast<uint8_t>(vavodo_sat_u8(w[i]))} << (8 * i);
    return r;
}
inline uint64_t vavodo_packssdw(uint64_t a, uint64_t b) {
    int32_t d[4];
    std::memcpy(d, &a, 8);
    std::memcpy(d + 2, &b, 8);
    uint64_t r = 0;
    for (int i = 0; i < 4; i++) r |= uint64_t{static_cast<uint16_t>(d[i] < -32768 ? -32768 : d[i] > 32767 ? 32767 : d[i])} << (16 * i);
    return r;
}
// Interleaves lanes of `bits` width from the low (from 0) or high (from 32) halves: a0 b0 a1 b1 ...
inline uint64_t vavodo_punpck(uint64_t a, uint64_t b, unsigned bits, unsigned from) {
    uint64_t mask = bits == 32 ? 0xFFFFFFFFu : (uint64_t{1} << bits) - 1;
    uint64_t r = 0;
    for (unsigned i = 0; i < 32 / bits; i++) {
        r |= ((a >> (from + i * bits)) & mask) << (2 * i * bits);
        r |= ((b >> (from + i * bits)) & mask) << ((2 * i + 1) * bits);
    }
    return r;
}
inline uint64_t vavodo_punpcklbw(uint64_t a, uint64_t b) { return vavodo_punpck(a, b, 8, 0); }
inline uint64_t vavodo_punpcklwd(uint64_t a, uint64_t b) { return vavodo_punpck(a, b, 16, 0); }
inline uint64_t vavodo_punpckldq(uint64_t a, uint64_t b) { return vavodo_punpck(a, b, 32, 0); }
inline uint64_t vavodo_punpckhbw(uint64_t a, uint64_t b) { return vavodo_punpck(a, b, 8, 32); }
inline uint64_t vavodo_punpckhwd(uint64_t a, uint64_t b) { return vavodo_punpck(a, b, 16, 32); }
inline uint64_t vavodo_punpckhdq(uint64_t a, uint64_t b) { return vavodo_punpck(a, b, 32, 32); }

// --- shifts: the count is the whole 64-bit operand; counts beyond the lane
// width clear the lane (logical) or fill it with the sign (arithmetic) -------------
inline uint64_t vavodo_psllw(uint64_t a, uint64_t n) { return n > 15 ? 0 : vavodo_mmx_zip<uint16_t>(a, 0, [n](uint32_t x, uint32_t) { return x << n; }); }
inline uint64_t vavodo_pslld(uint64_t a, uint64_t n) { return n > 31 ? 0 : vavodo_mmx_zip<uint32_t>(a, 0, [n](uint32_t x, uint32_t) { return x << n; }); }
inline uint64_t vavodo_psllq(uint64_t a, uint64_t n) { return n > 63 ? 0 : a << n; }
inline uint64_t vavodo_psrlw(uint64_t a, uint64_t n) { return n > 15 ? 0 : vavodo_mmx_zip<uint16_t>(a, 0, [n](uint32_t x, uint32_t) { return x >> n; }); }
inline uint64_t vavodo_psrld(uint64_t a, uint64_t n) { return n > 31 ? 0 : vavodo_mmx_zip<uint32_t>(a, 0, [n](uint32_t x, uint32_t) { return x >> n; }); }
inline uint64_t vavodo_psrlq(uint64_t a, uint64_t n) { return n > 63 ? 0 : a >> n; }
inline uint64_t vavodo_psraw(uint64_t a, uint64_t n) {
    unsigned s = n > 15 ? 15 : static_cast<unsigned>(n);
    return vavodo_mmx_zip<int16_t>(a, 0, [s](int32_t x, int32_t) { return x >> s; });
}
inline uint64_t vavodo_psrad(uint64_t a, uint64_t n) {
    unsigned s = n > 31 ? 31 : static_cast<unsigned>(n);
    return vavodo_mmx_zip<int32_t>(a, 0, [s](int32_t x, int32_t) { return x >> s; });
}

// --- logic -------------------------------------------------------------------------
inline uint64_t vavodo_pand(uint64_t a, uint64_t b) { return a & b; }
inline uint64_t vavodo_pandn(uint64_t a, uint64_t b) { return ~a & b; }
inline uint64_t vavodo_por(uint64_t a, uint64_t b) { return a | b; }
inline uint64_t vavodo_pxor(uint64_t a, uint64_t b) { return a ^ b; }

// --- compares: all ones where true; greater is signed --------------------------------
inline uint64_t vavodo_pcmpeqb(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint8_t>(a, b, [](uint32_t x, uint32_t y) { return x == y ? 0xFFu : 0u; }); }
inline uint64_t vavodo_pcmpeqw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint16_t>(a, b, [](uint32_t x, uint32_t y) { return x == y ? 0xFFFFu : 0u; }); }
inline uint64_t vavodo_pcmpeqd(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x == y ? 0xFFFFFFFFu : 0u; }); }
inline uint64_t vavodo_pcmpgtb(uint64_t a, uint64_t b) { return vavodo_mmx_zip<int8_t>(a, b, [](int32_t x, int32_t y) { return x > y ? -1 : 0; }); }
inline uint64_t vavodo_pcmpgtw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<int16_t>(a, b, [](int32_t x, int32_t y) { return x > y ? -1 : 0; }); }
inline uint64_t vavodo_pcmpgtd(uint64_t a, uint64_t b) { return vavodo_mmx_zip<int32_t>(a, b, [](int32_t x, int32_t y) { return x > y ? -1 : 0; }); }

// --- SSE integer extensions --------------------------------------------------------------
inline uint64_t vavodo_pavgb(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint8_t>(a, b, [](uint32_t x, uint32_t y) { return (x + y + 1) >> 1; }); }
inline uint64_t vavodo_pavgw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint16_t>(a, b, [](uint32_t x, uint32_t y) { return (x + y + 1) >> 1; }); }
inline uint64_t vavodo_pmaxub(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint8_t>(a, b, [](uint32_t x, uint32_t y) { return x > y ? x : y; }); }
inline uint64_t vavodo_pminub(uint64_t a, uint64_t b) { return vavodo_mmx_zip<uint8_t>(a, b, [](uint32_t x, uint32_t y) { return x < y ? x : y; }); }
inline uint64_t vavodo_pmaxsw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<int16_t>(a, b, [](int32_t x, int32_t y) { return x > y ? x : y; }); }
inline uint64_t vavodo_pminsw(uint64_t a, uint64_t b) { return vavodo_mmx_zip<int16_t>(a, b, [](int32_t x, int32_t y) { return x < y ? x : y; }); }
// The sum of the eight absolute byte differences in the low word; the rest 0.
inline uint64_t vavodo_psadbw(uint64_t a, uint64_t b) {
    uint32_t sum = 0;
    for (int i = 0; i < 8; i++) {
        int32_t d = static_cast<int32_t>((a >> (8 * i)) & 0xFF) - static_cast<int32_t>((b >> (8 * i)) & 0xFF);
        sum += static_cast<uint32_t>(d < 0 ? -d : d);
    }
    return sum;
}
// Word i of the result is word (order >> 2i) & 3 of a.
inline uint64_t vavodo_pshufw(uint64_t a, uint8_t order) {
    uint64_t r = 0;
    for (int i = 0; i < 4; i++) r |= ((a >> (16 * ((order >> (2 * i)) & 3))) & 0xFFFF) << (16 * i);
    return r;
}
// The top bit of each byte, byte i in bit i.
inline uint32_t vavodo_pmovmskb(uint64_t a) {
    uint32_t r = 0;
    for (int i = 0; i < 8; i++) r |= static_cast<uint32_t>((a >> (8 * i + 7)) & 1) << i;
    return r;
}
inline uint32_t vavodo_pextrw(uint64_t a, uint8_t index) {
    return static_cast<uint32_t>((a >> (16 * (index & 3))) & 0xFFFF);
}
inline uint64_t vavodo_pinsrw(uint64_t a, uint32_t v, uint8_t index) {
    unsigned s = 16 * (index & 3);
    return (a & ~(uint64_t{0xFFFF} << s)) | (uint64_t{v & 0xFFFF} << s);
}
