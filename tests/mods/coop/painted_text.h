// Texts of the co-op HUD's bitmap font as a picture holds them: every set
// pixel of each glyph painted at its place in the text's colour.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mods/coop_hud/fonts.h"

namespace vavodo_test {

// The glyph of `c` in a font table (case folded for the strip font), null when it has none.
inline const uint8_t* font_glyph(bool panel_font, char c) {
    if (!panel_font && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const int count = panel_font ? kHudFontGlyphs : kPxFontGlyphs;
    for (int i = 0; i < count; i++) {
        const uint8_t* glyph = panel_font ? coop_font[i] : coop_px_font[i];
        if (glyph[0] == static_cast<uint8_t>(c)) return glyph;
    }
    return nullptr;
}

// Whether `pixels` (w x h) holds `text` at (x, y): the strip font at
// `scale` (coop_px_text), or the panel font at scale 2 (coop_hud_text).
inline testing::AssertionResult text_painted(const std::vector<uint32_t>& pixels, int w, int h, int x, int y,
                                             const std::string& text, int scale, uint32_t colour,
                                             bool panel_font = false) {
    if (static_cast<int>(pixels.size()) < w * h) return testing::AssertionFailure() << "no picture";
    const int block = scale < 6 ? scale : 6;
    int inked = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const uint8_t* glyph = font_glyph(panel_font, text[i]);
        if (!glyph) continue;
        for (int r = 0; r < 7; r++)
            for (int c = 0; c < 5; c++) {
                if (!(glyph[1 + r] & (0x10 >> c))) continue;
                for (int py = y + r * scale; py < y + r * scale + block; py++)
                    for (int px = x + static_cast<int>(i) * 6 * scale + c * scale;
                         px < x + static_cast<int>(i) * 6 * scale + (c + 1) * scale; px++) {
                        if (px < 0 || py < 0 || px >= w || py >= h) continue;
                        if (pixels[py * w + px] != colour)
                            return testing::AssertionFailure() << "'" << text << "': (" << px << ", " << py
                                                               << ") holds " << std::hex << pixels[py * w + px];
                        inked++;
                    }
            }
    }
    if (!inked) return testing::AssertionFailure() << "'" << text << "' leaves no pixel in the picture";
    return testing::AssertionSuccess();
}

}  // namespace vavodo_test
