// The hero pictures' own DXT1 and DXT5 codecs: the game's textures read
// into pictures and the made pictures written back into its menu files.
// Integer arithmetic only, so every host gives the same bytes.
//
// Pictures are rows of pixels, top row first. Block streams hold the blocks
// of one band of 4 rows left to right, bands top to bottom: ceil(width / 4)
// blocks a band, 8 bytes a DXT1 block and 16 a DXT5 block. A size that is
// not a multiple of 4 is accepted everywhere: the decoders write only the
// pixels inside the picture, and the encoders repeat its last column and row
// into the blocks that cross its edge.
#pragma once
#include <cstdint>

// Endpoint channels widened to 8 bits by truncating division (16 -> 131 and
// 32 -> 129, where replicating the top bits would give one more).
constexpr uint32_t dxt_widen5(uint32_t c) { return c * 255 / 31; }
constexpr uint32_t dxt_widen6(uint32_t g) { return g * 255 / 63; }

// DXT1 blocks to width x height pixels 0x00RRGGBB (the alpha byte 0 in both
// modes; index 3 of a three-colour block is black). Nothing for a size of 0.
void dxt1_decode(const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* out);
// DXT1 blocks to width x height pixels of the bytes R, G, B, A (index 3 of a
// three-colour block transparent black, every other pixel alpha 255); the
// number of bands read, 0 for a size of 0.
uint32_t dxt1a_decode(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
// Pixels 0xAARRGGBB (alpha ignored) to DXT1 blocks, every block in
// four-colour mode.
void dxt1_encode(const uint32_t* pixels, uint32_t width, uint32_t height, uint8_t* out);
// A picture 128 pixels wide and `height` rows high, 0xAARRGGBB, to DXT5
// blocks (32 a band).
constexpr uint32_t kDxt5Width = 128;
void dxt5_encode(const uint32_t* pixels, uint32_t height, uint8_t* out);
