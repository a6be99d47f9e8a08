// The co-op HUD's own 5 x 7 bitmap font and its two painters, the word for
// "DOWN" in the font's letters, and the special-move name popup taken by the
// extra player whose move opened it.
#pragma once
#include <cstdint>

// Glyph tables: 8-byte entries, byte 0 the character, bytes 1 to 7 its rows
// from the top (bit 4 the leftmost pixel). The strip font holds 'A'-'Z',
// '0'-'9' and '/'; the panel font the digits, A D E I L N O P R S W Y, ':'
// and '/'.
constexpr int kPxFontGlyphs = 37, kHudFontGlyphs = 24;
extern const uint8_t coop_px_font[kPxFontGlyphs][8];
extern const uint8_t coop_font[kHudFontGlyphs][8];

// Game thread: `text` into a strip picture 280 x 68 at (x, y), each font
// pixel a block of `scale` columns and min(scale, 6) rows; letters of either
// case, digits and '/' are drawn, every character advances 6 x scale;
// pixels outside the picture are not written.
void coop_px_text(uint32_t* picture, int x, int y, const char* text, int scale, uint32_t colour);
// Game thread: `text` into player 2's panel being redrawn (coop_hud_px) at
// (x, y) at scale 2; only the panel font's characters are drawn, every
// character advances 12; pixels outside the picture are not written.
void coop_hud_text(int x, int y, const char* text, uint32_t colour);
// The translated word for "DOWN" in the strip font's letters (upper case,
// accents taken off), or "" when it holds a character the font lacks. The
// result stays valid for three further calls.
const char* coop_px_word();
// The guest address of the name the live slot's hero gives special move
// `move`, else of the popup text `text` with the extra heroes' names put in;
// 0 none.
uint32_t coop_name_text(uint32_t move, uint32_t text);
// Test entry: makes move `move`'s name the live slot's to show; returns the
// hero's own name text it took (0 none).
uint32_t coop_test_name(uint32_t move);

// Special-move names (move_names.cpp): sub_000CCB30, the override of the
// game's name popup, gives the popup to the extra player whose move opened
// it (coop_p2name_* of coop_state.h).

// Tests: the word buffers back to their start.
void coop_hud_fonts_reset_for_tests();
