// Keyboard and mouse prompt pictures: a key cap carrying the key's name and
// a small mouse with one button lit, each drawn whole over its picture.
#pragma once
#include <cstdint>

#include "mods/hud/prompts.h"

// The two lines of a key's label (Windows virtual-key code): the small top
// line (may be empty) and the main line.
struct pr_label {
    char top[8];
    char main[8];
};
pr_label pr_key_label(uint32_t code);

// The key cap of `code` over the whole picture (cleared first; nothing more
// when a dimension is below 1).
void pr_keycap(uint32_t* pixels, int32_t width, int32_t height, uint32_t code);
// The label segments of the last pr_keycap.
const stroke_list& pr_keycap_strokes();

// Mouse buttons of pr_mouse: 0 left, 1 right, 2 wheel, 3 first side button,
// 4 and above the second side button.
enum : int { kMouseLeft = 0, kMouseRight = 1, kMouseWheel = 2, kMouseX1 = 3, kMouseX2 = 4 };
// The mouse with `button` lit over the whole picture (cleared first).
void pr_mouse(uint32_t* pixels, int32_t width, int32_t height, int button);
// 1 when the normalised point lies on the mouse's face (the large mouse of
// the controls picture has the same shape).
bool pr_mouse_in_face(float x, float y);
