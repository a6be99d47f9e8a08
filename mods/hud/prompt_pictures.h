// The prompt pictures: the game's prompt textures recognised by content (the
// loading screens' controls pictures, the lit face buttons, the pressed left
// trigger) or by signature (the button pictures of the actions), and put in
// their place a picture file, the drawn key, mouse button or pad button bound
// to the action, or nothing. Render thread only (the texture observer and the
// overlay callback), one picture at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mods/hud/prompts.h"

// One recognised picture: its size, the grid of cells per side, and per cell
// the mean alpha, red, green and blue of the game's picture (0 to 255), cells
// in rows from the top. A row not yet measured on the game's pictures never
// matches.
constexpr int kPrSigRows = 7;
constexpr int kPrSigMaxCells = 16 * 16;
struct pr_sig_row {
    const char* name;
    int32_t width, height, grid;
    int32_t measured;
    uint8_t cells[kPrSigMaxCells * 4];
};
// The seven recognised pictures (prompt_cells.inc): 0 "loadl2", 1 "loadl3",
// 2 "loadl4", 3 "lit_square", 4 "lit_cross", 5 "lit_triangle", 6 "l2_pressed".
// Tests plant measured rows here; the reset puts the table's own back.
extern pr_sig_row s_pr_sig[kPrSigRows];

// The index of the recognised picture (0 to 6) or -1: the measured row of the
// picture's size whose cells differ least (below 3.0 per channel on average).
int pr_which(const uint32_t* pixels, int32_t width, int32_t height);
// The same over any table of rows (the tests' own measured rows).
int pr_which_in(const pr_sig_row* rows, int count, const uint32_t* pixels, int32_t width, int32_t height);

// The action a button picture's signature stands for, -1 for any other.
int pr_sig_action(uint32_t signature);

// The key or mouse button bound to `action` over the whole picture; nothing
// when the action has no key.
void pr_bound(uint32_t* pixels, int32_t width, int32_t height, int action);
// The pad button bound to `action` in the family of `kind` over the whole
// picture; nothing for no button, and nothing for the Xbox family when the
// action keeps its default button (the game's own picture is right).
void pr_pad_bound(uint32_t* pixels, int32_t width, int32_t height, int action, int kind);
// The pad button of `action` after MK_PADSRC ("action:button" pairs, each
// optionally followed by a comma; the last pair of the action wins).
int pr_pad_button(int action);

// A replacement picture file: a 32-bit BMP of 1 to 2048 pixels each way, its
// pixels at the offset the header names, as 0xAARRGGBB words with rows from
// the top, from the C heap (the caller frees it); null for anything else.
uint32_t* pr_bmp_parse(const uint8_t* bytes, size_t size, int32_t* width, int32_t* height);
// The file beside the program read and parsed the same way.
uint32_t* pr_bmp_load(const char* name, int32_t* width, int32_t* height);

// Tests only: the tick, the replacement cache and the dump counter back to
// their start.
void prompt_pictures_reset_for_tests();
