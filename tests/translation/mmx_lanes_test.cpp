// MMX and SSE integer lanes at their saturation, sign and shift-count
// boundaries, one table per family. Operands are written lane by lane.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "runtime/guest_mmx.h"

namespace VAVODO_TEST_FILE {

// Checks the packed integer operations against tables of operands and expected results worked out
// by hand. Operands are built from lists of lane values, lowest lane first, at 8, 16 or 32 bits a
// lane, and lanes left out of a list are zero. Each table goes through one loop that calls the
// operation and compares all 64 bits, so a carry leaking into a neighbouring lane fails too. The
// operations with another signature, such as shuffles and mask extraction, are checked one by one
// at the end. No guest fixture is used, since operands and results are passed as plain values.
uint64_t lanes(unsigned bits, std::initializer_list<uint64_t> v) {
    // Shifting 1ull by 64 is undefined in C++, so a full-width lane gets its mask spelled out.
    uint64_t r = 0, mask = bits == 64 ? ~0ull : (1ull << bits) - 1;
    unsigned i = 0;
    // W({0x0001, 0x7FFF}) gives 0x7FFF0001. A list must not hold more than 64 / bits values, or
    // the shift count would reach 64.
    for (uint64_t x : v) r |= (x & mask) << (bits * i++);
    return r;
}
uint64_t B(std::initializer_list<uint64_t> v) { return lanes(8, v); }
uint64_t W(std::initializer_list<uint64_t> v) { return lanes(16, v); }
uint64_t D(std::initializer_list<uint64_t> v) { return lanes(32, v); }

struct Binary {
    const char* name;
    uint64_t (*fn)(uint64_t, uint64_t);
    // The order matters for subtraction, shifts, packs and pandn: a is the operand worked on, and
    // for shifts b is the count.
    uint64_t a, b, expected;
};

void run(const Binary* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const Binary& c = cases[i];
        EXPECT_EQ(c.fn(c.a, c.b), c.expected) << c.name << std::hex << " of 0x" << c.a << ", 0x" << c.b;
    }
}
// The table has to be an array in scope; on a pointer the sizeof division would give a wrong
// count.
#define RUN(table) run(table, sizeof(table) / sizeof(table[0]))

// Read as signed bytes, the pairs are -1 + 1, 127 + 1, -128 - 1, 1 - 1, -128 + 1 and 127 - 1, so
// one pair of operands covers wrapping, both signed limits and the unsigned limit.
const uint64_t kBa = B({0xFF, 0x7F, 0x80, 0x01, 0x80, 0x7F, 0, 0});
const uint64_t kBb = B({0x01, 0x01, 0xFF, 0xFF, 0x01, 0xFF, 0, 0});
const uint64_t kWa = W({0xFFFF, 0x7FFF, 0x8000, 0x0001});
const uint64_t kWb = W({0x0001, 0x0001, 0xFFFF, 0xFFFF});
// For subtraction past each signed limit: 0x8000 - 1 wraps to 0x7FFF but saturates to 0x8000, and
// 0x7FFF - 0xFFFF wraps to 0x8000, saturates to 0x7FFF as signed and to 0 as unsigned.
const uint64_t kWc = W({0x8000, 0x7FFF, 0, 0});
const uint64_t kWd = W({0x0001, 0xFFFF, 0, 0});

TEST(MmxLanes, AddAndSubtract) {
    // Lane 2 tells the three byte additions apart: 0x80 + 0xFF is 0x17F, which wraps to 0x7F,
    // saturates to 0x80 as -128 - 1, and to 0xFF as 128 + 255.
    const Binary cases[] = {
        {"paddb", vavodo_paddb, kBa, kBb, B({0x00, 0x80, 0x7F, 0x00, 0x81, 0x7E, 0, 0})},
        {"paddsb", vavodo_paddsb, kBa, kBb, B({0x00, 0x7F, 0x80, 0x00, 0x81, 0x7E, 0, 0})},
        {"paddusb", vavodo_paddusb, kBa, kBb, B({0xFF, 0x80, 0xFF, 0xFF, 0x81, 0xFF, 0, 0})},
        {"psubb", vavodo_psubb, kBa, kBb, B({0xFE, 0x7E, 0x81, 0x02, 0x7F, 0x80, 0, 0})},
        {"psubsb", vavodo_psubsb, kBa, kBb, B({0xFE, 0x7E, 0x81, 0x02, 0x80, 0x7F, 0, 0})},
        {"psubusb", vavodo_psubusb, kBa, kBb, B({0xFE, 0x7E, 0x00, 0x00, 0x7F, 0x00, 0, 0})},
        {"paddw", vavodo_paddw, kWa, kWb, W({0x0000, 0x8000, 0x7FFF, 0x0000})},
        {"paddsw", vavodo_paddsw, kWa, kWb, W({0x0000, 0x7FFF, 0x8000, 0x0000})},
        {"paddusw", vavodo_paddusw, kWa, kWb, W({0xFFFF, 0x8000, 0xFFFF, 0xFFFF})},
        {"psubw", vavodo_psubw, kWc, kWd, W({0x7FFF, 0x8000, 0, 0})},
        {"psubsw", vavodo_psubsw, kWc, kWd, W({0x8000, 0x7FFF, 0, 0})},
        {"psubusw", vavodo_psubusw, kWa, kWb, W({0xFFFE, 0x7FFE, 0, 0})},
        {"psubusw", vavodo_psubusw, kWc, kWd, W({0x7FFF, 0, 0, 0})},
        {"paddd", vavodo_paddd, D({0xFFFFFFFF, 0x7FFFFFFF}), D({1, 1}), D({0, 0x80000000})},
        {"psubd", vavodo_psubd, D({0, 0x80000000}), D({1, 1}), D({0xFFFFFFFF, 0x7FFFFFFF})},
        {"paddq", vavodo_paddq, 0x00000000FFFFFFFFull, 1, 0x0000000100000000ull},
        {"paddq", vavodo_paddq, ~0ull, 1, 0},
        // the last sums and differences that do not saturate, beside ones that do
        {"paddsb", vavodo_paddsb, B({0x7E, 0x81, 0x7F, 0x80}), B({0x01, 0xFF, 0x01, 0xFF}), B({0x7F, 0x80, 0x7F, 0x80})},
        {"paddusb", vavodo_paddusb, B({0xFE, 0x80, 0x80, 0xFF}), B({0x01, 0x7F, 0x80, 0xFF}), B({0xFF, 0xFF, 0xFF, 0xFF})},
        {"psubsb", vavodo_psubsb, B({0x81, 0x7E, 0x80, 0x7F}), B({0x01, 0xFF, 0x01, 0xFF}), B({0x80, 0x7F, 0x80, 0x7F})},
        {"psubusb", vavodo_psubusb, B({0x01, 0x00, 0xFF, 0x7F}), B({0x01, 0x01, 0xFE, 0x80}), B({0x00, 0x00, 0x01, 0x00})},
        {"paddsw", vavodo_paddsw, W({0x7FFE, 0x8001, 0x4000, 0xC000}), W({0x0001, 0xFFFF, 0x4000, 0xC000}),
         W({0x7FFF, 0x8000, 0x7FFF, 0x8000})},
        {"paddusw", vavodo_paddusw, W({0xFFFE, 0x8000, 0x8000, 0x7FFF}), W({0x0001, 0x7FFF, 0x8000, 0x8000}),
         W({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF})},
        {"psubsw", vavodo_psubsw, W({0x8001, 0x7FFE, 0x0000, 0xFFFF}), W({0x0001, 0xFFFF, 0x8000, 0x7FFF}),
         W({0x8000, 0x7FFF, 0x7FFF, 0x8000})},
        {"psubusw", vavodo_psubusw, W({0x8000, 0x0000, 0xFFFF, 0x7FFF}), W({0x8000, 0x0001, 0xFFFE, 0x8000}),
         W({0x0000, 0x0000, 0x0001, 0x0000})},
    };
    RUN(cases);
}

TEST(MmxLanes, Multiply) {
    // Squaring 0xFFFF separates the high-word multiplies: as -1 the product is 1 with high word 0,
    // as 65535 it is 0xFFFE0001 with high word 0xFFFE.
    const uint64_t a = W({0x8000, 0x7FFF, 0xFFFF, 0x0100});
    // pmaddwd adds neighbouring products: 0x40000000 + 0x3FFF0001 = 0x7FFF0001. Four factors of
    // 0x8000 give 0x80000000, a sum that wraps past the signed 32-bit limit instead of saturating.
    const Binary cases[] = {
        {"pmullw", vavodo_pmullw, a, a, W({0x0000, 0x0001, 0x0001, 0x0000})},
        {"pmulhw", vavodo_pmulhw, a, a, W({0x4000, 0x3FFF, 0x0000, 0x0001})},
        {"pmulhw", vavodo_pmulhw, W({0x8000, 0x7FFF}), W({0x7FFF, 0xFFFF}), W({0xC000, 0xFFFF, 0, 0})},
        {"pmulhuw", vavodo_pmulhuw, a, a, W({0x4000, 0x3FFF, 0xFFFE, 0x0001})},
        {"pmaddwd", vavodo_pmaddwd, a, a, D({0x7FFF0001, 0x00010001})},
        {"pmaddwd", vavodo_pmaddwd, W({0x8000, 0x8000, 0x8000, 0xFFFF}), W({0x8000, 0x8000, 0x7FFF, 0x0001}),
         D({0x80000000, 0xC0007FFF})},
    };
    RUN(cases);
}

TEST(MmxLanes, PackAndUnpack) {
    // The second digit of each byte is its position and the first tells which operand it came
    // from, so a misplaced byte shows in the result.
    const uint64_t lo = B({0, 1, 2, 3, 4, 5, 6, 7}), hi = B({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17});
    // Packs put the first operand in the low half. Both byte packs read their source as signed
    // words: 0x0080 is 128, giving 0x7F signed and 0x80 unsigned, while 0xFF7F is -129, giving
    // 0x80 and 0x00.
    const Binary cases[] = {
        {"packsswb", vavodo_packsswb, W({0x0080, 0xFF7F, 0x007F, 0xFF80}), W({0x7FFF, 0x8000, 0x0000, 0xFFFF}),
         B({0x7F, 0x80, 0x7F, 0x80, 0x7F, 0x80, 0x00, 0xFF})},
        {"packuswb", vavodo_packuswb, W({0x0080, 0xFF7F, 0x007F, 0xFF80}), W({0x7FFF, 0x8000, 0x0000, 0xFFFF}),
         B({0x80, 0x00, 0x7F, 0x00, 0xFF, 0x00, 0x00, 0x00})},
        {"packssdw", vavodo_packssdw, D({0x00008000, 0xFFFF7FFF}), D({0x00007FFF, 0xFFFFFFFF}),
         W({0x7FFF, 0x8000, 0x7FFF, 0xFFFF})},
        {"punpcklbw", vavodo_punpcklbw, lo, hi, B({0x00, 0x10, 0x01, 0x11, 0x02, 0x12, 0x03, 0x13})},
        {"punpckhbw", vavodo_punpckhbw, lo, hi, B({0x04, 0x14, 0x05, 0x15, 0x06, 0x16, 0x07, 0x17})},
        {"punpcklwd", vavodo_punpcklwd, lo, hi, W({0x0100, 0x1110, 0x0302, 0x1312})},
        {"punpckhwd", vavodo_punpckhwd, lo, hi, W({0x0504, 0x1514, 0x0706, 0x1716})},
        {"punpckldq", vavodo_punpckldq, lo, hi, D({0x03020100, 0x13121110})},
        {"punpckhdq", vavodo_punpckhdq, lo, hi, D({0x07060504, 0x17161514})},
    };
    RUN(cases);
}

TEST(MmxLanes, ShiftsUpToAndBeyondTheLaneWidth) {
    // Lanes with and without the top bit show what moves in from the left: psraw by 1 turns 0x8001
    // into 0xC000, psrlw into 0x4000. From the lane width on, the logical shifts give 0 and the
    // arithmetic ones fill the lane with its sign.
    const uint64_t w = W({0x8001, 0x0001, 0xFFFF, 0x7FFF});
    const uint64_t d = D({0x80000001, 0x7FFFFFFF});
    const uint64_t q = 0x8000000000000001ull;
    // The low 32 bits are zero, so a count cut to 32 bits would be a shift by 0 and return the
    // operand unchanged.
    const uint64_t huge = 0x100000000ull;  // the whole count counts, not its low bits
    const Binary cases[] = {
        {"psllw", vavodo_psllw, w, 0, w},
        {"psllw", vavodo_psllw, w, 1, W({0x0002, 0x0002, 0xFFFE, 0xFFFE})},
        {"psllw", vavodo_psllw, w, 15, W({0x8000, 0x8000, 0x8000, 0x8000})},
        {"psllw", vavodo_psllw, w, 16, 0},
        {"psllw", vavodo_psllw, w, huge, 0},
        {"psrlw", vavodo_psrlw, w, 1, W({0x4000, 0x0000, 0x7FFF, 0x3FFF})},
        {"psrlw", vavodo_psrlw, w, 0, w},
        {"psrlw", vavodo_psrlw, w, 15, W({0x0001, 0x0000, 0x0001, 0x0000})},
        {"psrlw", vavodo_psrlw, w, 16, 0},
        {"psraw", vavodo_psraw, w, 0, w},
        {"psraw", vavodo_psraw, w, 1, W({0xC000, 0x0000, 0xFFFF, 0x3FFF})},
        {"psraw", vavodo_psraw, w, 15, W({0xFFFF, 0x0000, 0xFFFF, 0x0000})},
        {"psraw", vavodo_psraw, w, 16, W({0xFFFF, 0x0000, 0xFFFF, 0x0000})},
        {"psraw", vavodo_psraw, w, huge, W({0xFFFF, 0x0000, 0xFFFF, 0x0000})},
        {"pslld", vavodo_pslld, d, 1, D({0x00000002, 0xFFFFFFFE})},
        {"pslld", vavodo_pslld, d, 0, d},
        {"pslld", vavodo_pslld, d, 31, D({0x80000000, 0x80000000})},
        {"pslld", vavodo_pslld, d, 32, 0},
        {"psrld", vavodo_psrld, d, 1, D({0x40000000, 0x3FFFFFFF})},
        {"psrld", vavodo_psrld, d, 0, d},
        {"psrld", vavodo_psrld, d, 31, D({0x00000001, 0x00000000})},
        {"psrld", vavodo_psrld, d, 32, 0},
        {"psrad", vavodo_psrad, d, 1, D({0xC0000000, 0x3FFFFFFF})},
        {"psrad", vavodo_psrad, d, 0, d},
        {"psrad", vavodo_psrad, d, 31, D({0xFFFFFFFF, 0x00000000})},
        {"psrad", vavodo_psrad, d, 32, D({0xFFFFFFFF, 0x00000000})},
        {"psrad", vavodo_psrad, d, 40, D({0xFFFFFFFF, 0x00000000})},
        {"psrad", vavodo_psrad, d, huge, D({0xFFFFFFFF, 0x00000000})},
        {"psllq", vavodo_psllq, q, 0, q},
        {"psllq", vavodo_psllq, q, 1, 2},
        {"psllq", vavodo_psllq, q, 63, 0x8000000000000000ull},
        {"psllq", vavodo_psllq, q, 64, 0},
        {"psrlq", vavodo_psrlq, q, 1, 0x4000000000000000ull},
        {"psrlq", vavodo_psrlq, q, 0, q},
        {"psrlq", vavodo_psrlq, q, 63, 1},
        {"psrlq", vavodo_psrlq, q, 64, 0},
        {"psrlq", vavodo_psrlq, q, huge, 0},
    };
    RUN(cases);
}

TEST(MmxLanes, LogicAndCompares) {
    // Together the two patterns hold all four pairings of a set and a clear bit. pandn inverts its
    // first operand, so only the bits clear in m and set in n survive.
    const uint64_t m = 0xFF00FF00FF00FF00ull, n = 0x0F0F0F0F0F0F0F0Full;
    // The greater-than compares are signed: 0x80 is not above 0x7F, but 0x00 is above 0xFF, which
    // is -1. Lanes left out of both operands are equal zeros, so the equality rows expect all ones
    // there.
    const Binary cases[] = {
        {"pand", vavodo_pand, m, n, 0x0F000F000F000F00ull},
        {"pandn", vavodo_pandn, m, n, 0x000F000F000F000Full},
        {"por", vavodo_por, m, n, 0xFF0FFF0FFF0FFF0Full},
        {"pxor", vavodo_pxor, m, n, 0xF00FF00FF00FF00Full},
        {"pcmpgtb", vavodo_pcmpgtb, B({0x80, 0x7F, 0x00, 0xFF}), B({0x7F, 0x80, 0xFF, 0x00}), B({0, 0xFF, 0xFF, 0})},
        {"pcmpeqb", vavodo_pcmpeqb, B({0x80, 0x7F, 0x00, 0xFF}), B({0x7F, 0x80, 0xFF, 0x00}),
         B({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"pcmpgtw", vavodo_pcmpgtw, W({0x8000, 0x7FFF, 0x0000, 0xFFFF}), W({0x7FFF, 0x8000, 0xFFFF, 0x0000}),
         W({0, 0xFFFF, 0xFFFF, 0})},
        {"pcmpeqw", vavodo_pcmpeqw, W({0x8000, 0x7FFF}), W({0x8000, 0x7FFE}), W({0xFFFF, 0, 0xFFFF, 0xFFFF})},
        {"pcmpgtd", vavodo_pcmpgtd, D({0x80000000, 0x7FFFFFFF}), D({0x7FFFFFFF, 0x80000000}), D({0, 0xFFFFFFFF})},
        {"pcmpeqd", vavodo_pcmpeqd, D({0x80000000, 5}), D({0x80000000, 6}), D({0xFFFFFFFF, 0})},
        // equal lanes, lanes one apart and lanes apart in the top or the low bit only
        {"pcmpeqb", vavodo_pcmpeqb, B({0x80, 0x01, 0x7F, 0xFF, 0xFE, 0x00, 0x80, 0x01}),
         B({0x00, 0x00, 0x7F, 0xFF, 0xFF, 0x00, 0x80, 0x00}), B({0, 0, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0})},
        {"pcmpeqw", vavodo_pcmpeqw, W({0x8000, 0x0001, 0x7FFF, 0xFFFF}), W({0x0000, 0x0000, 0x7FFF, 0xFFFE}),
         W({0, 0, 0xFFFF, 0})},
        {"pcmpeqd", vavodo_pcmpeqd, D({0x80000000, 0x00000001}), D({0, 0}), 0},
        {"pcmpgtb", vavodo_pcmpgtb, B({0x7F, 0x7F, 0x80, 0x81, 0x00, 0x00, 0xFF, 0xFF}),
         B({0x7F, 0x7E, 0x80, 0x80, 0x00, 0xFF, 0xFF, 0xFE}), B({0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF})},
        {"pcmpgtw", vavodo_pcmpgtw, W({0x7FFF, 0x7FFF, 0x8001, 0x8000}), W({0x7FFF, 0x7FFE, 0x8000, 0x8000}),
         W({0, 0xFFFF, 0xFFFF, 0})},
        {"pcmpgtd", vavodo_pcmpgtd, D({0x80000001, 0x7FFFFFFF}), D({0x80000000, 0x7FFFFFFF}), D({0xFFFFFFFF, 0})},
    };
    RUN(cases);
}

TEST(MmxLanes, SseIntegerExtensions) {
    // Averages round up, (0 + 1 + 1) / 2 = 1, and 0xFF with 0xFF needs a ninth bit before halving.
    // psadbw sums unsigned distances into one number: 255 + 255 + 16 = 0x20E, and eight times 255
    // is 0x7F8.
    const Binary cases[] = {
        {"pavgb", vavodo_pavgb, B({0xFF, 0x00, 0x01, 0xFE}), B({0xFF, 0x01, 0x02, 0xFF}), B({0xFF, 0x01, 0x02, 0xFF})},
        {"pavgw", vavodo_pavgw, W({0xFFFF, 0, 1}), W({0xFFFF, 1, 2}), W({0xFFFF, 1, 2, 0})},
        {"pmaxub", vavodo_pmaxub, B({0x80, 0x7F}), B({0x7F, 0x80}), B({0x80, 0x80})},
        {"pminub", vavodo_pminub, B({0x80, 0x7F}), B({0x7F, 0x80}), B({0x7F, 0x7F})},
        {"pmaxub", vavodo_pmaxub, B({0xFF, 0x00, 0x81, 0x80}), B({0xFE, 0x01, 0x81, 0x00}), B({0xFF, 0x01, 0x81, 0x80})},
        {"pminub", vavodo_pminub, B({0xFF, 0x00, 0x81, 0x80}), B({0xFE, 0x01, 0x81, 0x00}), B({0xFE, 0x00, 0x81, 0x00})},
        {"pmaxsw", vavodo_pmaxsw, W({0x8000, 0x7FFF, 0xFFFF}), W({0x7FFF, 0x8000, 0x0000}), W({0x7FFF, 0x7FFF, 0, 0})},
        {"pminsw", vavodo_pminsw, W({0x8000, 0x7FFF, 0xFFFF}), W({0x7FFF, 0x8000, 0x0000}),
         W({0x8000, 0x8000, 0xFFFF, 0})},
        {"psadbw", vavodo_psadbw, B({0xFF, 0x00, 0x10}), B({0x00, 0xFF, 0x20}), 0x20E},
        {"psadbw", vavodo_psadbw, ~0ull, 0, 0x7F8},
        {"psadbw", vavodo_psadbw, B({0x80, 0x7F, 0x01, 0xFE, 5, 5, 0, 0xFF}), B({0x7F, 0x80, 0xFE, 0x01, 5, 4, 0xFF, 0}), 0x3FB},
        {"pmaxsw", vavodo_pmaxsw, W({0x8001, 0x1234, 0xFFFF, 0x7FFE}), W({0x8000, 0x1234, 0xFFFE, 0x7FFF}),
         W({0x8001, 0x1234, 0xFFFF, 0x7FFF})},
        {"pminsw", vavodo_pminsw, W({0x8001, 0x1234, 0xFFFF, 0x7FFE}), W({0x8000, 0x1234, 0xFFFE, 0x7FFF}),
         W({0x8000, 0x1234, 0xFFFE, 0x7FFE})},
    };
    RUN(cases);
    const uint64_t w = W({0x1111, 0x2222, 0x3333, 0x4444});
    // Each result lane takes two bits of the selector, lowest first: 0x1B holds 3, 2, 1, 0, which
    // reverses the words.
    EXPECT_EQ(vavodo_pshufw(w, 0x1B), W({0x4444, 0x3333, 0x2222, 0x1111}));
    EXPECT_EQ(vavodo_pshufw(w, 0x00), W({0x1111, 0x1111, 0x1111, 0x1111}));
    // Bytes 0, 2, 4 and 7 have their top bit set: 1 + 4 + 16 + 128 = 0x95.
    EXPECT_EQ(vavodo_pmovmskb(B({0x80, 0x7F, 0xFF, 0x00, 0x80, 0x00, 0x00, 0x81})), 0x95u);
    EXPECT_EQ(vavodo_pmovmskb(~0ull), 0xFFu);
    for (unsigned i = 0; i < 8; i++)  // each byte's top bit alone, among all the low bits
        EXPECT_EQ(vavodo_pmovmskb(0x7F7F7F7F7F7F7F7Full | 0x80ull << (8 * i)), 1u << i) << i;
    EXPECT_EQ(vavodo_pextrw(w, 2), 0x3333u);
    EXPECT_EQ(vavodo_pextrw(w, 6), 0x3333u);  // the index counts modulo 4
    // Only the low half of the 32-bit source, 0x1234, goes in; the other three lanes stay as they
    // were.
    EXPECT_EQ(vavodo_pinsrw(w, 0xABCD1234, 1), W({0x1111, 0x1234, 0x3333, 0x4444}));
}

}  // namespace
