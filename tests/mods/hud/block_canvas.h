// A text canvas for the HUD's tests whose letters are known, so drawn tip
// pictures are the same on every host.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "window/overlay_canvas.h"

namespace vavodo_test {

// A text canvas whose letters are known: each unit a block of px / 2 - 1 by
// px pixels in a grey of its own, measured as px / 2 per unit by px.
class BlockCanvas : public overlay_canvas {
public:
    std::vector<std::u16string> texts;
    void fill(const overlay_target& target, overlay_rect rect, uint32_t rgb) override {
        overlay_fill_pixels(target, rect, rgb);
    }
    overlay_size measure(const std::u16string& text, const overlay_font& font) override {
        return {int(text.size()) * (font.px / 2), font.px};
    }
    void text(const overlay_target& target, overlay_rect rect, const std::u16string& text, uint32_t, uint32_t rgb,
              const overlay_font& font) override {
        texts.push_back(text);
        const int cell = font.px / 2;
        for (size_t i = 0; i < text.size(); i++) {
            const uint32_t g = grey(text[i]);
            const uint32_t v = ((rgb >> 16 & 0xFF) * g / 255) << 16 | ((rgb >> 8 & 0xFF) * g / 255) << 8 | (rgb & 0xFF) * g / 255;
            const int left = rect.left + int(i) * cell;
            overlay_fill_pixels(target, {left, rect.top, left + cell - 1, rect.top + font.px}, v);
        }
    }
    static uint32_t grey(char16_t c) { return 0x40 + uint32_t(c) * 37 % 0xC0; }
};

}  // namespace vavodo_test
