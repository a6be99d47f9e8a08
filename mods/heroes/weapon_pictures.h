// The upgrade screens' item pictures: a skin's weapon drawn from its mesh
// into the item picture, and the item picture with a coloured glow. Both
// pictures are 128 x 256 pixels 0xAARRGGBB, top row first, process-wide
// and overwritten by every call. Game thread only.
#pragma once
#include <cstdint>

constexpr uint32_t kItemWidth = 128, kItemHeight = 256;
constexpr uint32_t kItemPixels = kItemWidth * kItemHeight;
// The current item picture (a drawn weapon, or a custom picture copied in).
extern uint32_t upg_items_pic[kItemPixels];
// The item picture with its glow, the input of the DXT5 encoder.
extern uint32_t upg_items_o2[kItemPixels];

// 1 when the item picture now holds the weapon of `skin`'s hand (0 or 1),
// 0 when it has none that can be drawn (the picture unchanged).
int weapon_picture(int skin, int hand);
// The glowed picture from the item picture with a glow of `colour`
// (0xRRGGBB); colour 0 copies it unchanged.
void item_glow(uint32_t colour);

// The 256 x 512 drawing reduced into the item picture: each pixel from its
// 2 x 2 samples, alpha the quarter of their sum and colour the mean of the
// drawn ones (0 where none is drawn).
void weapon_reduce(const uint32_t* drawn);
