// The host's text renderer for the overlay pictures (GDI on Windows; none on
// other hosts).
#pragma once
#include <cstdint>

struct plat_text_style {
    int px;            // character height in pixels
    int weight;        // 400 normal, 700 bold
    const char* face;  // font face name
    uint32_t rgb;      // red in bits 16..23, blue in 0..7
    uint32_t flags;    // DrawText flags
};

// Draws one line of text into (left, top, right, bottom) of a top-down
// 32-bit picture, antialiased over what is there. False when the host draws
// no text.
bool plat_draw_text(uint32_t* pixels, int width, int height, int left, int top, int right, int bottom,
                    const char16_t* text, const plat_text_style& style);

// The size of one line of text in the style's font (the advance width and the
// line height). False, and 0 x 0, when the host draws no text.
bool plat_measure_text(const char16_t* text, const plat_text_style& style, int* width, int* height);
