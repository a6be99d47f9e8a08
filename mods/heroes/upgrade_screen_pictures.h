// An extra hero's pictures written into a copy of the upgrade screens' menu
// file, and his own upgrade picture read from beside the program. The menu
// file is the whole file image in memory; every write lands inside one of
// its type-350 textures whose extent holds it. Game thread only.
#pragma once
#include <cstdint>

// The figure of `skin` as two 128 x 128 DXT5 textures, keys 54 (its top
// half) and 55; the file is left alone unless both are there whole.
void figure_put(int skin, uint8_t* image, uint64_t size);
// The ranged item picture (his own "upgitems/<key>_ranged.bmp" of 128 x 256,
// or for grosk his hand-0 weapon) with six glows into keys 17 to 22, and his
// melee weapon with four glows into keys 23 to 26, each a 128 x 256 DXT5
// texture; a key that is not one is skipped.
void upg_items_put(int skin, uint8_t* image, uint64_t size);
// His own upgrade picture "upgpics/<key>.bmp" (24 or 32 bits, at most
// 2048 x 2048) as 0x00RRGGBB pixels, top row first, from the C heap (the
// caller frees them) with its size, and when `signature` is given a number
// that changes with its size and pixels; null when it is missing or unusable.
uint32_t* upg_custom_load(int skin, int* width, int* height, uint32_t* signature);

// The textures written (type 350, 128-byte header, format byte at +12).
constexpr uint32_t kFigureTop = 54, kFigureBottom = 55;
constexpr uint32_t kRangedFirst = 17, kRangedKeys = 6;
constexpr uint32_t kMeleeFirst = 23, kMeleeKeys = 4;
constexpr uint8_t kFormatDxt5 = 19;
// The glow colours (0xRRGGBB) of the ranged and melee keys in order.
extern const uint32_t kRangedGlow[kRangedKeys];
extern const uint32_t kMeleeGlow[kMeleeKeys];
