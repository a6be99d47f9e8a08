// The stroke font of the drawn prompt labels: glyphs as polylines on a 4 x 6
// cell (y downward), the pen advancing 5.2 units a character, turned into the
// segments of a stroke_list and drawn with the picture rules of prompts.h.
#pragma once
#include <cstdint>

#include "mods/hud/prompts.h"

// Glyph codes of the arrows and the two pad symbols (the symbols only as the
// first byte of a pr_text_fit text).
constexpr char kGlyphArrowUp = 1, kGlyphArrowDown = 2, kGlyphArrowLeft = 3, kGlyphArrowRight = 4;
constexpr char kGlyphMenu = 5, kGlyphView = 6;

// Appends the segments of a NUL-terminated text, the first cell's origin at
// (x, y), `scale` units per glyph unit. Surplus segments beyond 512 are
// dropped silently.
void pr_text_add(stroke_list& list, const char* text, float x, float y, float scale);
// Lays a text out centred on (0, 0), `height` tall, shrunk uniformly to at
// most max_width wide. A first byte 5 or 6 draws that pad symbol alone.
void pr_text_fit(stroke_list& list, const char* text, float max_width, float height);
// 1 when the normalised point lies on the strokes of the label "R2".
int pr_glyphs(float x, float y);
// A rounded key with a text label over the whole picture (cleared first),
// colours 0xRRGGBB.
void pr_keytxt(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t outer_colour, uint32_t inner_colour,
               const char* text, uint32_t ink_colour);
// The label segments of the last pr_keytxt.
const stroke_list& pr_keytxt_strokes();
