/*
 * Converts single characters between code page 1252 and UTF-16 and changes their case by range
 * tests and fixed offsets. The byte case functions go through the wide ones: byte to wide, case
 * change, then back to a byte. The only data is a constant table, so calls may come in any order
 * and from any thread.
 */
#include "kernel/text_tables.h"

namespace {

// Bytes 0x80..0x9F of code page 1252; the rest of the page is Latin-1.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

bool in(uint16_t u, uint16_t lo, uint16_t hi) {
    return u >= lo && u <= hi;
}

}  // namespace

uint16_t text_ansi_to_wide(uint8_t c) {
    if (c >= 0x80 && c <= 0x9F) return kCp1252High[c - 0x80];
    return c;
}

uint8_t text_wide_to_ansi(uint16_t u) {
    if (u < 0x80 || in(u, 0xA0, 0xFF)) return static_cast<uint8_t>(u);
    // 0x20AC is found at index 0 and gives 0x80. The undefined bytes survive too, since 0x81
    // stands in the table for itself.
    for (int i = 0; i < 32; i++)
        if (kCp1252High[i] == u) return static_cast<uint8_t>(0x80 + i);
    return '?';
}

uint16_t text_wide_upper(uint16_t u) {
    if (in(u, 'a', 'z')) return u - 0x20;
    if (u < 0x80) return u;
    if (in(u, 0xE0, 0xFE) && u != 0xF7) return u - 0x20;
    if (u == 0xFF) return 0x178;
    if (in(u, 0x100, 0x17F)) {
        // Latin Extended-A: pairs of capital and small letter, with the
        // dotted and dotless i and the final letters as exceptions.
        if (u == 0x131) return 'I';
        if (u == 0x130 || u == 0x138 || u == 0x149 || u == 0x178) return u;
        if (u == 0x17F) return 'S';
        // In these ranges capitals are even, so 0x101 becomes 0x100. The remaining pairs are
        // shifted by one: 0x13A becomes 0x139.
        bool odd_small = in(u, 0x100, 0x137) || in(u, 0x14A, 0x177);
        if (odd_small) return (u & 1) ? u - 1 : u;
        return (u & 1) ? u : u - 1;  // 0x139..0x148 and 0x179..0x17E: small letters are even
    }
    if (in(u, 0x3B1, 0x3C9) && u != 0x3C2) return u - 0x20;
    // Final sigma shares the capital 0x3A3 with 0x3C3; subtracting 0x20 would give the unassigned
    // 0x3A2.
    if (u == 0x3C2) return 0x3A3;
    if (in(u, 0x3AC, 0x3AC)) return 0x386;
    if (in(u, 0x3AD, 0x3AF)) return u - 0x25;
    if (u == 0x3CC) return 0x38C;
    if (in(u, 0x3CD, 0x3CE)) return u - 0x3F;
    if (in(u, 0x430, 0x44F)) return u - 0x20;
    if (in(u, 0x450, 0x45F)) return u - 0x50;
    if (in(u, 0xFF41, 0xFF5A)) return u - 0x20;
    return u;
}

uint16_t text_wide_lower(uint16_t u) {
    if (in(u, 'A', 'Z')) return u + 0x20;
    if (u < 0x80) return u;
    if (in(u, 0xC0, 0xDE) && u != 0xD7) return u + 0x20;
    if (u == 0x178) return 0xFF;
    if (in(u, 0x100, 0x17F)) {
        // One way only: text_wide_upper turns 'i' into 'I', not back into 0x130.
        if (u == 0x130) return 'i';
        if (u == 0x131 || u == 0x138 || u == 0x149 || u == 0x17F) return u;
        bool even_capital = in(u, 0x100, 0x137) || in(u, 0x14A, 0x177);
        if (even_capital) return (u & 1) ? u : u + 1;
        return (u & 1) ? u + 1 : u;  // 0x139..0x148 and 0x179..0x17E: capitals are odd
    }
    if (in(u, 0x391, 0x3A9) && u != 0x3A2) return u + 0x20;
    if (u == 0x386) return 0x3AC;
    if (in(u, 0x388, 0x38A)) return u + 0x25;
    if (u == 0x38C) return 0x3CC;
    if (in(u, 0x38E, 0x38F)) return u + 0x3F;
    if (in(u, 0x410, 0x42F)) return u + 0x20;
    if (in(u, 0x400, 0x40F)) return u + 0x50;
    if (in(u, 0xFF21, 0xFF3A)) return u + 0x20;
    return u;
}

uint8_t text_byte_upper(uint8_t c) {
    uint16_t w = text_wide_upper(text_ansi_to_wide(c));
    uint8_t b = text_wide_to_ansi(w);
    // A '?' from any other character means the result has no byte in the code page, so the input
    // is kept. Normally 0xFF goes to capital 0x178 and comes back as 0x9F.
    return (b == '?' && c != '?') ? c : b;
}

uint8_t text_byte_lower(uint8_t c) {
    uint16_t w = text_wide_lower(text_ansi_to_wide(c));
    uint8_t b = text_wide_to_ansi(w);
    return (b == '?' && c != '?') ? c : b;
}
