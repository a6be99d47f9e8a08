// Drawing the program's option pages over the game's Options screen: every
// text, marker and bar is a copy of one of the game's own menu elements in
// guest memory of ours, drawn through the game's element draw, so the pages
// look like the game's menus and every element hook applies to them.
// Game thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mods/menus/option_pages.h"

// The game fixes' Options screen draw: 1 when the program drew the screen
// (the game's drawing is skipped), 0 when the game draws its own page.
int mk_opt_draw(uint32_t screen);

// Take the next element slot (nothing with every slot used), copy the
// template, set position, width (when not 0), colour and text, and draw it.
// mm_text uses the main menu's text element and keeps its x.
void text_el(uint32_t templ, int x, int y, int width, uint32_t colour, const char* text);
void mm_text(int y, uint32_t colour, const char* text);
// The translation of a program text ("template" 0x01 "argument" carries an
// argument) written into the frame's text area: its guest address.
uint32_t word(const char* text);
// A value marker (its two elements) around (x, y).
void marker(int x, int y, bool selected);
// The value part of a row at y.
void draw_value(const opt_row* row, int y, bool selected);
// Page 6's words for what is held on a pad (XInput button bits, triggers,
// sticks): the names joined by blanks, "-" when nothing.
void pad_held_text(uint16_t buttons, uint8_t lt, uint8_t rt, int16_t lx, int16_t ly, int16_t rx, int16_t ry, char* out,
                   size_t size);

// Tests: this file's state back to its start (its blocks given back).
void option_draw_reset_for_tests();
