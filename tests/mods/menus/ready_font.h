// Test fixture: the game's font 3 as the co-op select's Ready picture reads
// it from guest memory, as one image for a guest address `base` in the
// contiguous window: the font record (+0: +8 loaded, +10 glyph height, +0xC
// the glyph table), its texture holder (+0x100: +0x10 the texture), the
// texture (+0x200: +4 width, +8 height, +0x30 the data's physical address,
// +0x38 the format word, 8-bit alpha), the glyph table (+0x300: first code
// 32, 96 glyphs, their records), the 20-byte glyph records (+0x400: x0, y0,
// x1, y1, u16 advance) and the swizzled texels (+0x8000). The glyphs of
// "Ready. Press Continue to begin" are 5 x 7 patterns drawn 2 x 2 in cells
// 14 wide from y 2, their rectangles 10 x 14, advance 12; a space has no
// rectangle and advance 6. The two guest words naming the font are the
// caller's (ready_font_words).
#pragma once
#include <cstdint>
#include <string>

namespace vavodo_test {

struct ReadyFont {
    static constexpr uint32_t kRecord = 0, kHolder = 0x100, kTexture = 0x200, kTable = 0x300, kGlyphs = 0x400;
    static constexpr uint32_t kData = 0x8000, kTexW = 250, kTexH = 30, kBytes = kData + 0x2000;
    static constexpr uint32_t kGlyphHeight = 16, kFormatWord = 0xA0000029u | 0x19u << 8;

    // Texel index of (x, y) in the 250 x 30 texture: x and y bits interleaved
    // from bit 0, an x bit first, while each axis has bits (8 for x, 5 for y).
    static uint32_t texel_index(uint32_t x, uint32_t y) {
        uint32_t index = 0, bit = 0;
        for (uint32_t level = 0; level < 8; level++) {
            index |= ((x >> level) & 1) << bit++;
            if (level < 5) index |= ((y >> level) & 1) << bit++;
        }
        return index;
    }

    static std::string image(uint32_t base) {
        std::string b(kBytes, '\0');
        const auto put32 = [&b](uint32_t at, uint32_t v) {
            for (int i = 0; i < 4; i++) b[at + i] = char(v >> (8 * i));
        };
        const auto put16 = [&b](uint32_t at, uint32_t v) { b[at] = char(v), b[at + 1] = char(v >> 8); };
        put16(kRecord + 8, 1);
        put16(kRecord + 10, kGlyphHeight);
        put32(kRecord + 0xC, base + kTable);
        put32(kHolder + 0x10, base + kTexture);
        put32(kTexture + 4, kTexW);
        put32(kTexture + 8, kTexH);
        put32(kTexture + 0x30, base + kData - 0x80000000u);
        put32(kTexture + 0x38, kFormatWord);
        put32(kTable, 32);
        put32(kTable + 4, 96);
        put32(kTable + 8, base + kGlyphs);
        struct Glyph {
            char code;
            const char* rows[7];
        } glyphs[] = {
            {'R', {"1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"}},
            {'P', {"1111.", "1...1", "1...1", "1111.", "1....", "1....", "1...."}},
            {'C', {".111.", "1...1", "1....", "1....", "1....", "1...1", ".111."}},
            {'e', {".....", ".....", ".111.", "1...1", "11111", "1....", ".111."}},
            {'a', {".....", ".....", ".111.", "....1", ".1111", "1...1", ".1111"}},
            {'d', {"....1", "....1", ".1111", "1...1", "1...1", "1...1", ".1111"}},
            {'y', {".....", ".....", "1...1", "1...1", ".1111", "....1", ".111."}},
            {'.', {".....", ".....", ".....", ".....", ".....", ".22..", ".22.."}},
            {'r', {".....", ".....", "1.11.", "11..1", "1....", "1....", "1...."}},
            {'s', {".....", ".....", ".1111", "1....", ".111.", "....1", "1111."}},
            {'o', {".....", ".....", ".111.", "1...1", "1...1", "1...1", ".111."}},
            {'n', {".....", ".....", "1.11.", "11..1", "1...1", "1...1", "1...1"}},
            {'t', {".1...", ".1...", "1111.", ".1...", ".1...", ".1..1", "..11."}},
            {'i', {"..1..", ".....", ".11..", "..1..", "..1..", "..1..", ".111."}},
            {'u', {".....", ".....", "1...1", "1...1", "1...1", "1..11", ".11.1"}},
            {'b', {"1....", "1....", "1.11.", "11..1", "1...1", "1...1", "1111."}},
            {'g', {".....", ".....", ".1111", "1...1", ".1111", "....1", ".111."}},
        };
        uint32_t cell = 0;
        for (const Glyph& g : glyphs) {
            const uint32_t x0 = 14 * cell++, y0 = 2;
            const uint32_t rec = kGlyphs + 20 * uint32_t(g.code - 32);
            put32(rec, x0), put32(rec + 4, y0), put32(rec + 8, x0 + 10), put32(rec + 12, y0 + 14);
            put16(rec + 16, 12);
            for (uint32_t r = 0; r < 7; r++)
                for (uint32_t c = 0; c < 5; c++) {
                    const char v = g.rows[r][c];
                    if (v == '.') continue;
                    const char alpha = char(v == '1' ? 255 : 160);
                    for (uint32_t k = 0; k < 4; k++)
                        b[kData + texel_index(x0 + 2 * c + (k & 1), y0 + 2 * r + (k >> 1))] = alpha;
                }
        }
        put16(kGlyphs + 16, 6);  // the space
        return b;
    }
};

}  // namespace vavodo_test
