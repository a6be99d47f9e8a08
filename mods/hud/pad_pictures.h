// Pad button pictures: any of the 16 pad buttons in the console's Xbox
// family, the Xbox One family or the PlayStation family, drawn over a whole
// prompt texture from a few shapes (a disc with a letter, a rounded key with
// a word, the PlayStation face symbols and right trigger).
#pragma once
#include <cstdint>
#include <vector>

#include "mods/hud/prompts.h"

// Draws `button` (1 to 16) of family `kind` (1 PlayStation, 3 Xbox One,
// any other the Xbox pad) over the whole picture; any other button leaves
// the picture as it is.
void pr_pad_src(uint32_t* pixels, uint32_t width, uint32_t height, int button, int kind);

// A disc button (picture cleared first) in `fill` with a `rim`, and a label
// `size` tall in `ink` unless the label is empty.
void pr_round(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t fill, uint32_t rim, const char* label,
              uint32_t ink, float size);
// The label segments of the last pr_round.
const stroke_list& pr_round_strokes();

// Point tests of the PlayStation symbols at a normalised point; params are
// {s, t}: 1 inside, 0 outside.
int pr_ring(float x, float y, const float params[2]);
int pr_cross(float x, float y, const float params[2]);
int pr_square(float x, float y, const float params[2]);
int pr_triangle(float x, float y, const float params[2]);

// The sheet of every drawn pad picture (families Xbox, PlayStation, Xbox One
// in bands of 96 rows, each button at 64 x 64 above 32 x 32, laid over grey).
constexpr int kPrSheetWidth = 1024, kPrSheetHeight = 288;
std::vector<uint32_t> pr_sheet_make();
// The sheet as a 32-bit BMP with rows from the top; false when it cannot be written.
bool pr_sheet_write(const char* file_name);
// Run at every overlay call: with MK_PRDUMP, writes "prdump.bmp" once per process.
void pr_sheet_tick();

// Tests only: the sheet may be written again.
void pad_pictures_reset_for_tests();
