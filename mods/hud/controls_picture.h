// The keyboard-and-mouse controls picture that replaces the game's loading
// screen pad pictures: a keyboard with the bound keys lit, a large mouse with
// the bound buttons lit, and a legend of key caps with arrows pointing at the
// places of the picture. Drawn with the picture rules of prompts.h, on the
// render thread only (the layout, segment list and scratch pictures are
// shared).
#pragma once
#include <cstdint>

#include "mods/hud/prompts.h"

// One key of the keyboard, in key units (y downward), with up to three
// virtual-key codes (0: none) that light it.
struct key_record {
    float x, y, width, height;
    char label[8];
    uint32_t codes[3];
};
constexpr int kKbKeyCount = 71;
// The 71 keys, 15 units wide and 6 units tall.
const key_record* kb_keys();

// The layout of a key's label in pixels: the scale (pixels per glyph unit),
// the text's width and the top-left corner of its first 4 x 6 cell.
struct kb_label_place {
    float scale, width, x, y;
};
kb_label_place kb_label_layout(const key_record& key, float x0, float y0, float unit);

// The whole controls picture of the game's loading picture `variant`
// (0 "loadl2", 1 "loadl3", anything else "loadl4"), cleared first.
void kb_picture(uint32_t* pixels, uint32_t width, uint32_t height, int variant);
// The keyboard with its top-left key corner at (x0, y0), `unit` pixels a key
// unit; a key is lit when one of its codes is among the `key_count` codes.
void kb_draw_keyboard(uint32_t* pixels, uint32_t width, uint32_t height, float x0, float y0, float unit,
                      const uint32_t* keys, int key_count);
// The large mouse centred on (cx, cy), `size` pixels across; flag bits 0 left,
// 1 right, 2 wheel, 3 X1, 4 X2 mark the bound buttons.
void kb_draw_mouse(uint32_t* pixels, uint32_t width, uint32_t height, float cx, float cy, float size,
                   uint32_t flags);
// A rounded rectangle with corners (x0, y0)-(x1, y1): a vertical gradient
// colour_a to colour_b when glow is 0, else only its outer glow in colour_a.
void kb_rrect(uint32_t* pixels, uint32_t width, uint32_t height, float x0, float y0, float x1, float y1,
              float radius, uint32_t colour_a, uint32_t colour_b, float opacity, float glow);
// A horizontal arrow from x0 to its tip x_tip at height y, pointing right.
void kb_arrow(uint32_t* pixels, uint32_t width, uint32_t height, float x0, float x_tip, float y);
// An n x n picture laid over the picture with its top-left pixel at (x, y);
// the parts outside the picture are left out.
void kb_paste(uint32_t* pixels, uint32_t width, uint32_t height, const uint32_t* source, int n, int x, int y);
